#include "refbooks/importclaims.h"

#include "platform/fbhelpers.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/sessions.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace usage {

namespace {

// Keys read or taken away per statement.
constexpr int kChunk = 100;

// Whether a run lives, by the sessions' one rule, with the run's session
// stamp for a judge that cannot see the run's attachments; a claim of a run
// with no session left is judged by its attachments and heartbeat alone.
const QString kClaimAlive = QStringLiteral(
    " PROGRAM_RUN_ALIVE(C.BOOK_CLAIM_RUN, C.BOOK_CLAIM_DB_USER, "
    " (select max(S.USERSSESION_STAMP) from T_USERSSESION S where S.USERSSESION_RUN = C.BOOK_CLAIM_RUN), ?) ");

bool claimsTableExists(fb::Database &db, fb::Transaction &tr)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select 1 from rdb$relations where rdb$relation_name = 'T_BOOK_CLAIM' "));
    q.open();
    return !q.isEmpty();
}

// Clears the claims of runs that are gone in `tr` (read committed, waiting
// for nobody), those of one row when `book` is given. Another user clearing
// the same claims this moment is no failure: they go either way.
void clearGoneClaims(fb::Database &db, fb::Transaction &tr, const QString &book = {}, qint64 key = 0)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" delete from T_BOOK_CLAIM C where C.BOOK_CLAIM_RUN is distinct from PROGRAM_RUN() ")
             + (book.isEmpty() ? QString() : QStringLiteral(" and C.BOOK_CLAIM_BOOK = ? and C.BOOK_CLAIM_KEY = ? "))
             + QStringLiteral(" and ") + kClaimAlive + QStringLiteral(" = 0 "));
    int p = 0;
    if (!book.isEmpty()) {
        q.setParam(p++, book);
        q.setParam(p++, key);
    }
    q.setParam(p, sessions::kStaleAfterSeconds);
    try {
        q.exec();
    } catch (const fb::Error &e) {
        if (!e.isLockConflict())
            throw;
    }
}

QString elementText(fb::Database &db, const QString &book, qint64 key)
{
    return QStringLiteral("Элемент справочника \"%1\" под кодом %2").arg(TableRusName(db, book)).arg(key);
}

} // namespace

ImportClaims::ImportClaims(fb::Database &db, const QString &command) : m_db(db), m_command(command) {}

ImportClaims::~ImportClaims()
{
    release();
}

QList<ImportClaims::Row> ImportClaims::namedKnown(const QString &table, const QHash<QString, fb::Value> &values) const
{
    QList<Row> out;
    for (const GivenReference &r : m_books.named(table, values))
        out.append({r.book, r.keyColumn, r.key});
    return out;
}

QList<ImportClaims::Row> ImportClaims::named(const QString &table, const QHash<QString, fb::Value> &values)
{
    // The catalogue read in a transaction of its own, only for columns not
    // met before.
    std::optional<fb::Transaction> tr;
    m_books.learn(m_db, table, values, [&]() -> fb::Transaction & {
        tr.emplace(&m_db, QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                      QStringLiteral("nowait"), QStringLiteral("read")});
        tr->start();
        return *tr;
    });
    if (tr)
        tr->commit();
    return namedKnown(table, values);
}

void ImportClaims::note(const QString &table, const QHash<QString, fb::Value> &values)
{
    for (const Row &r : named(table, values)) {
        const auto id = qMakePair(r.book, r.key);
        if (m_seen.contains(id))
            continue;
        m_seen.insert(id);
        m_pending.append(r);
    }
}

void ImportClaims::insertClaims(const QList<Row> &rows)
{
    // Read committed, waiting for nobody: the claims are seen by every
    // delete that reads them after this commit.
    fb::Transaction tr(&m_db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    fb::inTransaction(tr, [&] {
        clearGoneClaims(m_db, tr);
        fb::Query q(&m_db, &tr);
        q.setSql(QStringLiteral(
            " insert into T_BOOK_CLAIM (BOOK_CLAIM_BOOK, BOOK_CLAIM_KEY, BOOK_CLAIM_RUN, BOOK_CLAIM_DB_USER, "
            " BOOK_CLAIM_USER_NAME, BOOK_CLAIM_COMMAND, BOOK_CLAIM_SINCE) "
            " values (?, ?, PROGRAM_RUN(), CURRENT_USER, coalesce(nullif(cast(? as varchar(150)), ''), CURRENT_USER), "
            " ?, CURRENT_TIMESTAMP) returning BOOK_CLAIM_NPP "));
        const QString user = app().UserFio.trimmed().left(150);
        const QString command = m_command.left(250);
        QList<qint64> made;
        for (const Row &r : rows) {
            q.setParam(0, r.book);
            q.setParam(1, r.key);
            q.setParam(2, user);
            q.setParam(3, command);
            q.open();
            made.append(q.field(0).toInt());
        }
        tr.commit();
        m_claims.append(made);
    });
}

QSet<QPair<QString, qint64>> ImportClaims::missing(const QList<Row> &rows)
{
    // Read as committed, waiting for a writer of the row under way: a delete
    // that came before the claim is waited for, and its row found gone.
    QSet<QPair<QString, qint64>> there;
    QSet<QPair<QString, qint64>> held;
    QHash<QString, QList<Row>> byBook;
    for (const Row &r : rows)
        byBook[r.book].append(r);
    auto read = [&](const QString &book, const QString &keyColumn, const QList<qint64> &keys) {
        fb::Transaction tr(&m_db, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                   QStringLiteral("wait"), QStringLiteral("lock_timeout=10"), QStringLiteral("read")});
        fb::inTransaction(tr, [&] {
            fb::Query q(&m_db, &tr);
            q.setSql(QStringLiteral(" select %1 from %2 where %1 in (%3) ")
                         .arg(keyColumn, book, fb::placeholders(keys.size())));
            for (int i = 0; i < keys.size(); ++i)
                q.setParam(i, keys.at(i));
            q.open();
            for (const auto &row : q.rows())
                there.insert(qMakePair(book, row.at(0).toInt()));
        });
    };
    for (auto it = byBook.cbegin(); it != byBook.cend(); ++it) {
        const QList<Row> &list = it.value();
        for (int from = 0; from < list.size(); from += kChunk) {
            QList<qint64> keys;
            for (int i = from; i < std::min<int>(from + kChunk, int(list.size())); ++i)
                keys.append(list.at(i).key);
            try {
                read(it.key(), list.first().keyColumn, keys);
            } catch (const fb::Error &e) {
                if (!e.isLockConflict())
                    throw;
                // Some row of the chunk is held past the wait: each alone.
                for (qint64 k : std::as_const(keys)) {
                    try {
                        read(it.key(), list.first().keyColumn, {k});
                    } catch (const fb::Error &one) {
                        if (!one.isLockConflict())
                            throw;
                        held.insert(qMakePair(it.key(), k));
                    }
                }
            }
        }
    }
    QSet<QPair<QString, qint64>> out;
    for (const Row &r : rows) {
        const auto id = qMakePair(r.book, r.key);
        if (!there.contains(id))
            out.insert(id);
    }
    for (const auto &id : std::as_const(held))
        m_refused.insert(id, elementText(m_db, id.first, id.second)
                                 + QStringLiteral(" сейчас изменяет или удаляет другой пользователь."));
    return out;
}

int ImportClaims::claim()
{
    if (m_pending.isEmpty())
        return int(m_refused.size());
    QList<Row> rows = std::exchange(m_pending, {});
    holdStepReached(QStringLiteral("claiming"));
    const qsizetype before = m_claims.size();
    insertClaims(rows);
    const QList<qint64> made = m_claims.mid(before);
    const QSet<QPair<QString, qint64>> gone = missing(rows);
    if (!gone.isEmpty()) {
        // A row not there is not claimed: its claim goes again at once.
        QList<qint64> drop;
        for (int i = 0; i < rows.size(); ++i) {
            const auto id = qMakePair(rows.at(i).book, rows.at(i).key);
            if (!gone.contains(id))
                continue;
            drop.append(made.at(i));
            if (!m_refused.contains(id))
                m_refused.insert(id, elementText(m_db, id.first, id.second)
                                         + QStringLiteral(" удален другим пользователем."));
        }
        fb::Transaction tr(&m_db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        fb::inTransaction(tr, [&] {
            fb::Query q(&m_db, &tr);
            q.setSql(QStringLiteral(" delete from T_BOOK_CLAIM where BOOK_CLAIM_NPP in (%1) ")
                         .arg(fb::placeholders(drop.size())));
            for (int i = 0; i < drop.size(); ++i)
                q.setParam(i, drop.at(i));
            q.exec();
        });
        for (qint64 k : std::as_const(drop))
            m_claims.removeOne(k);
    }
    holdStepReached(QStringLiteral("claimed"));
    return int(m_refused.size());
}

QString ImportClaims::refusal(const QString &table, const QHash<QString, fb::Value> &values) const
{
    if (m_refused.isEmpty())
        return {};
    QList<Row> rows = namedKnown(table, values);
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.book != b.book ? a.book < b.book : a.key < b.key;
    });
    for (const Row &r : std::as_const(rows)) {
        const auto words = m_refused.constFind(qMakePair(r.book, r.key));
        if (words != m_refused.cend())
            return words.value();
    }
    return {};
}

void ImportClaims::release()
{
    m_seen.clear();
    m_pending.clear();
    m_refused.clear();
    if (m_claims.isEmpty())
        return;
    const QList<qint64> claims = std::exchange(m_claims, {});
    try {
        fb::Transaction tr(&m_db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        fb::inTransaction(tr, [&] {
            for (int from = 0; from < claims.size(); from += kChunk) {
                const QList<qint64> part = claims.mid(from, kChunk);
                fb::Query q(&m_db, &tr);
                q.setSql(QStringLiteral(" delete from T_BOOK_CLAIM where BOOK_CLAIM_NPP in (%1) ")
                             .arg(fb::placeholders(part.size())));
                for (int i = 0; i < part.size(); ++i)
                    q.setParam(i, part.at(i));
                q.exec();
            }
        });
    } catch (const std::exception &) {
        // Left behind (the connection lost, the program going down): a claim
        // of a run that is gone counts for nothing and is cleared by the
        // next claimer or delete.
    }
}

QString claimedRowText(fb::Database &db, fb::Transaction &tr, const QString &book, qint64 key)
{
    if (!claimsTableExists(db, tr))
        return {};
    clearGoneClaims(db, tr, book, key);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select first 1 C.BOOK_CLAIM_USER_NAME, C.BOOK_CLAIM_COMMAND from T_BOOK_CLAIM C "
                            " where C.BOOK_CLAIM_BOOK = ? and C.BOOK_CLAIM_KEY = ? and ")
             + kClaimAlive + QStringLiteral(" = 1 order by C.BOOK_CLAIM_NPP "));
    q.setParam(0, book);
    q.setParam(1, key);
    q.setParam(2, sessions::kStaleAfterSeconds);
    q.open();
    if (q.isEmpty())
        return {};
    const QString user = q.field(0).toString().trimmed();
    const QString command = q.field(1).toString().trimmed();
    // The user's name may end in a point ("Иванов И.И."): it stands inside
    // the brackets, not before the sentence's own point.
    return QStringLiteral("Этот элемент справочника сейчас указывает загрузка \"%1\" (ее выполняет пользователь "
                          "%2). Элемент не удален: повторите удаление после окончания загрузки.")
        .arg(command, user);
}

} // namespace usage
