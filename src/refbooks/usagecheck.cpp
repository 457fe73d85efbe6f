#include "usagecheck.h"

#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "refbooks/bookregistry.h"
#include "refbooks/importclaims.h"

#include <QSet>
#include <utility>

#include <algorithm>

namespace usage {

QString tableStem(const QString &table)
{
    return table.trimmed().mid(2);
}

const QStringList &skippedTables()
{
    static const QStringList names{
        "T_LGPOTERIFULL", "T_LGPOTERIFULLPER", "T_LG_LEGEND", "T_LG_SALDO_IN", "T_LG_SALDO_IN_LS",
        "T_LG_SALDO_OUT", "T_MDNACH", "T_NACH", "T_NACHFULL", "T_NACHFULLPER", "T_NACHPERDOLA",
        "T_NACHPERRUK", "T_NUMLS_KOMNAT", "T_OPLAT", "T_PER_LS", "T_RNACH", "T_SALDO_IN", "T_SALDO_IN_LS",
        "T_SALDO_OUT", "T_SPRAVKI_RASHET", "T_STAVKIPER_RASHET", "T_STAVKIPER_STAVKI", "T_STAVKI_ARHIV",
        "T_SUBSIDPER", "T_SUBSIDPERLS", "T_SUBSID_NACH", "T_SUBSID_OPLAT", "T_SUBSID_SALDO_IN",
        "T_SUBSID_SALDO_IN_LS", "T_SUBSID_SALDO_OUT", "T_SUBSNACHLS", "T_SUBSOPLATLS", "T_USERSSESION",
        "VS_GILEC", "VS_LG", "VS_LGOTU"};
    return names;
}

const QList<IrregularReference> &irregularReferences()
{
    // The street of the bank details of a managing organisation is a second
    // street column, named apart from the rule; so is the roof material of a
    // house. The values of a house's characteristics spell the book's stem
    // otherwise than the book does.
    static const QList<IrregularReference> list{
        {"S_STREET", "T_ASSIST", "ASSIST_RS_STREET_ID"},
        {"S_MATERIAL", "T_ADRES", "ADRES_MATERIALKR_ID"},
        {"S_HARAKTERS", "T_ADRES_HARAKTER", "ADRES_HARAKTER_HARACTERS_ID"},
        // The three documents of a person's benefit are numbered.
        {"S_DOCLGS", "T_LGOTU", "LGOTU_DOCLGS1_ID"},
        {"S_DOCLGS", "T_LGOTU", "LGOTU_DOCLGS2_ID"},
        {"S_DOCLGS", "T_LGOTU", "LGOTU_DOCLGS3_ID"},
    };
    return list;
}

namespace {

// Rows bound to a personal account name it "<STEM>_NOMLS_ID".
bool irregularMatch(const QString &refTable, const QString &table, const QString &column)
{
    if (refTable == QLatin1String("T_LS") && column.endsWith(QLatin1String("_NOMLS_ID"))
        && column == tableStem(table) + QLatin1String("_NOMLS_ID"))
        return true;
    for (const IrregularReference &r : irregularReferences())
        if (r.book == refTable && r.table == table && r.column == column)
            return true;
    return false;
}

bool tableExists(fb::Database &db, fb::Transaction &tr, const QString &name)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"));
    q.setParam(0, name);
    q.open();
    return !q.isEmpty();
}

} // namespace

QList<Finding> findReferences(fb::Database &db, const QString &refTable, qint64 npp)
{
    fb::Transaction tr(&db, {"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    const QList<Finding> found = findReferences(db, tr, refTable, npp);
    tr.commit();
    return found;
}

QList<Finding> findReferences(fb::Database &db, fb::Transaction &tr, const QString &refTable, qint64 npp)
{
    const QString ref = refTable.trimmed().toUpper();
    const QString refStem = tableStem(ref);
    // The user tables with their columns, in column order.
    fb::Query cols(&db, &tr);
    cols.setSql(QStringList{
        QStringLiteral(" select r.rdb$relation_name, f.rdb$field_name from rdb$relations r "),
        QStringLiteral(" join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name "),
        QStringLiteral(" where (r.rdb$system_flag = 0) and (r.rdb$view_source is null) "),
        QStringLiteral(" order by r.rdb$relation_name asc, f.rdb$field_position asc ")});
    cols.open();
    QHash<QString, QSet<QString>> columnsOf;
    QList<QPair<QString, QString>> ordered;
    for (const auto &row : cols.rows()) {
        const QString t = row.at(0).toString().remove(' ');
        const QString c = row.at(1).toString().remove(' ');
        columnsOf[t].insert(c);
        ordered.append({t, c});
    }
    QList<Finding> found;
    for (const auto &[t, c] : ordered) {
        if (skippedTables().contains(t.toUpper()))
            continue;
        const QString stem = tableStem(t);
        if (c != stem + QLatin1Char('_') + refStem + QLatin1String("_ID") && !irregularMatch(ref, t, c))
            continue;
        Finding f{t, c, {}};
        const QString key = stem + QLatin1String("_NPP");
        fb::Query q(&db, &tr);
        if (columnsOf.value(t).contains(key)) {
            q.setSql(QStringList{QStringLiteral(" select distinct %1 from %2 ").arg(key, t),
                                 QStringLiteral(" where %1 = ? ").arg(c), QStringLiteral(" order by %1 ").arg(key)});
            q.setParam(0, npp);
            q.open();
            for (const auto &row : q.rows())
                f.keys.append(row.at(0).toInt());
            if (f.keys.isEmpty())
                continue;
        } else {
            q.setSql(QStringLiteral(" select count(*) from %1 where %2 = ? ").arg(t, c));
            q.setParam(0, npp);
            q.open();
            if (q.field(0).toInt() == 0)
                continue;
        }
        found.append(f);
    }
    return found;
}

DeleteOutcome deleteUnlessUsed(fb::Database &db, const QString &refTable, qint64 npp, const QString &deleteProc,
                               const QString &keyParam)
{
    DeleteOutcome out;
    // Read committed, waiting for nobody: a writer that gives the element to
    // a row holds it until it commits, so the delete meets such a hold at
    // once; what the check then reads is every use committed before, and
    // every later writer meets the delete.
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    try {
        fb::inTransaction(tr, [&] {
            fb::callProcedure(db, tr, deleteProc, {{keyParam, npp}});
            // An import under way claims the rows it names instead of
            // holding them (ImportClaims): its claim, committed before it
            // writes, is read here, after the delete has taken the row.
            const QString claimed = claimedRowText(db, tr, refTable.trimmed().toUpper(), npp);
            if (!claimed.isEmpty()) {
                out.result = DeleteOutcome::Busy;
                out.busyWords = claimed;
                tr.rollback();
                return;
            }
            out.findings = findReferences(db, tr, refTable, npp);
            if (!out.findings.isEmpty()) {
                out.result = DeleteOutcome::Used;
                tr.rollback();
            }
        });
    } catch (const fb::Error &e) {
        if (!e.isLockConflict())
            throw;
        out = DeleteOutcome{DeleteOutcome::Busy, {}, busyElementText()};
    }
    return out;
}

QString busyElementText()
{
    return QStringLiteral("Этот элемент справочника сейчас записывает другой пользователь (указывает его в "
                          "лицевом счете или изменяет). Элемент не удален: повторите удаление позже.");
}

bool isHeldBook(const QString &table)
{
    const QString t = table.trimmed().toUpper();
    // Accounts and what the engine computes are no books: no book list
    // deletes them, and their keys in imports and fixtures may name nothing.
    // The centre's service codes are named by their code (<X>_USLUGS_ID
    // holds USLUGS_ID, not the row's key): a column naming them is no key.
    if (t == QLatin1String("T_LS") || t == QLatin1String("S_USLUGS") || skippedTables().contains(t))
        return false;
    // A book the program describes: a user deletes its rows through its list.
    if (refbooks::registeredBook(t))
        return true;
    // Without the registry (a tool, a test of the writer alone) the
    // reference books are the S_ tables and the irregular references' books.
    if (t.startsWith(QLatin1String("S_")))
        return true;
    for (const IrregularReference &r : irregularReferences())
        if (r.book == t)
            return true;
    return false;
}

QList<GivenReference> givenReferences(fb::Database &db, fb::Transaction &tr, const QString &table,
                                      const QHash<QString, fb::Value> &values, const QHash<QString, fb::Value> &before)
{
    const QString t = table.trimmed().toUpper();
    const QString prefix = tableStem(t) + QLatin1Char('_');
    // The keys given anew, with the books their columns may name.
    struct Candidate {
        QString column;
        qint64 key;
        QStringList books;
    };
    QList<Candidate> candidates;
    QSet<QString> names;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString column = it.key().toUpper();
        if (it.value().isNull() || it.value().toInt() < 1)
            continue;
        const qint64 key = it.value().toInt();
        const auto was = before.constFind(it.key());
        if (was != before.cend() && !was.value().isNull() && was.value().toInt() == key)
            continue;
        QStringList books;
        for (const IrregularReference &r : irregularReferences())
            if (r.table == t && r.column == column)
                books << r.book;
        if (books.isEmpty() && column.startsWith(prefix) && column.endsWith(QLatin1String("_ID"))
            && column.size() > prefix.size() + 3) {
            const QString stem = column.mid(prefix.size(), column.size() - prefix.size() - 3);
            books << QStringLiteral("S_") + stem << QStringLiteral("T_") + stem;
        }
        books.erase(std::remove_if(books.begin(), books.end(), [](const QString &b) { return !isHeldBook(b); }),
                    books.end());
        if (books.isEmpty())
            continue;
        for (const QString &b : std::as_const(books))
            names.insert(b);
        candidates.append({column, key, books});
    }
    QList<GivenReference> out;
    if (candidates.isEmpty())
        return out;
    // The books that exist with their key column, from the catalogue.
    const QStringList list(names.cbegin(), names.cend());
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select trim(rdb$relation_name) from rdb$relation_fields "
                            " where rdb$relation_name in (%1) ")
                 .arg(fb::placeholders(list.size()))
             + QStringLiteral(" and trim(rdb$field_name) = substring(trim(rdb$relation_name) from 3) || '_NPP' "));
    for (int i = 0; i < list.size(); ++i)
        q.setParam(i, list.at(i));
    q.open();
    QSet<QString> books;
    for (const auto &row : q.rows())
        books.insert(row.at(0).toString());
    q.close();
    for (const Candidate &c : std::as_const(candidates))
        for (const QString &b : c.books)
            if (books.contains(b)) {
                out.append({c.column, b, tableStem(b) + QStringLiteral("_NPP"), c.key});
                break;
            }
    return out;
}

namespace {

// The book and the key as the words name them.
QString elementWords(fb::Database &db, const GivenReference &r)
{
    return QStringLiteral("Элемент справочника \"%1\" под кодом %2").arg(TableRusName(db, r.book)).arg(r.key);
}

// Waits until the transaction of the user who holds the row ends (a second
// transaction of this connection reads the row as it is committed then);
// false when he holds it past the wait.
bool waitForHolder(fb::Database &db, const GivenReference &r)
{
    fb::Transaction wait(&db, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait"),
                               QStringLiteral("lock_timeout=10"), QStringLiteral("read")});
    try {
        fb::inTransaction(wait, [&] {
            fb::Query q(&db, &wait);
            q.setSql(QStringLiteral(" select %1 from %2 where %1 = ? ").arg(r.keyColumn, r.book));
            q.setParam(0, r.key);
            q.open();
        });
    } catch (const fb::Error &e) {
        if (e.isLockConflict())
            return false;
        throw;
    }
    return true;
}

} // namespace

QString holdGivenReferences(fb::Database &db, fb::Transaction &tr, const QList<GivenReference> &refs)
{
    // Always in the same order, so that two writers holding several rows
    // never wait for each other in a circle.
    QList<GivenReference> ordered = refs;
    std::sort(ordered.begin(), ordered.end(), [](const GivenReference &a, const GivenReference &b) {
        return a.book != b.book ? a.book < b.book : a.key < b.key;
    });
    for (const GivenReference &r : std::as_const(ordered)) {
        // The row is held by this transaction, or another user holds it this
        // moment (he writes it, gives it to his own row, or deletes it): his
        // transaction is waited for, and the row taken again as he left it.
        for (int attempt = 0;; ++attempt) {
            bool there = false;
            try {
                fb::Query q(&db, &tr);
                q.setSql(QStringLiteral(" select %1 from %2 where %1 = ? with lock ").arg(r.keyColumn, r.book));
                q.setParam(0, r.key);
                q.open();
                there = !q.isEmpty();
                q.close();
            } catch (const fb::Error &e) {
                if (!e.isLockConflict())
                    throw;
                if (attempt < 20 && waitForHolder(db, r))
                    continue;
                return elementWords(db, r)
                    + QStringLiteral(" сейчас изменяет или удаляет другой пользователь. "
                                     "Изменения не записаны: повторите запись позже.");
            }
            if (!there)
                return elementWords(db, r)
                    + QStringLiteral(" удален другим пользователем. Изменения не записаны: выберите другой элемент.");
            break;
        }
    }
    return {};
}

namespace {

// The row of `table` whose key is `npp` as `tr` reads it, the columns `keep`
// takes (all without it); `lock` holds the row for the write that follows.
QHash<QString, fb::Value> readRow(fb::Database &db, fb::Transaction &tr, const QString &table, qint64 npp, bool lock,
                                  const std::function<bool(const QString &column)> &keep = {})
{
    QHash<QString, fb::Value> row;
    const QString t = table.trimmed().toUpper();
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select * from %1 where %2_NPP = ? %3 ").arg(t, tableStem(t), lock ? QStringLiteral("with lock") : QString()));
    q.setParam(0, npp);
    q.open();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            if (!keep || keep(q.columns().at(c).name))
                row.insert(q.columns().at(c).name, q.field(c));
    q.close();
    return row;
}

} // namespace

QHash<QString, fb::Value> storedRow(fb::Database &db, fb::Transaction &tr, const QString &table, qint64 npp)
{
    if (npp < 1)
        return {};
    return readRow(db, tr, table, npp, true);
}

namespace {
std::function<void(const QString &)> &holdStepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}
void holdStep(const QString &step)
{
    if (holdStepHook())
        holdStepHook()(step);
}
} // namespace

void setHoldStepHook(const std::function<void(const QString &step)> &hook)
{
    holdStepHook() = hook;
}

void holdStepReached(const QString &step)
{
    holdStep(step);
}

qint64 writeHoldingReferences(fb::Database &db, fb::Transaction &tr, const QString &table, qint64 npp,
                              const std::function<qint64()> &write, const std::function<bool(const QString &column)> &given)
{
    const QHash<QString, fb::Value> before = storedRow(db, tr, table, npp);
    const qint64 key = write();
    holdStep(QStringLiteral("written"));
    // What the row holds now, read back: the columns as the procedure wrote
    // them, whatever names the writer gave its inputs.
    const QHash<QString, fb::Value> written = readRow(db, tr, table, key, false, given);
    // Held last, so that the rows are held only until the commit that
    // follows: a delete checking the row's use meets the hold
    // (deleteUnlessUsed), and a delete committed before makes this write
    // refuse.
    const QString refusal = holdGivenReferences(db, tr, givenReferences(db, tr, table, written, before));
    if (!refusal.isEmpty())
        throw HoldRefused(refusal);
    holdStep(QStringLiteral("held"));
    return key;
}

TransactionHolds::TransactionHolds(fb::Database &db, fb::Transaction &tr) : m_db(db), m_tr(tr) {}

void TransactionHolds::restart()
{
    m_held.clear();
    m_pending.clear();
}

void BookColumns::learn(fb::Database &db, const QString &table, const QHash<QString, fb::Value> &values,
                        const std::function<fb::Transaction &()> &tr)
{
    const QString t = table.trimmed().toUpper();
    QHash<QString, QPair<QString, QString>> &columns = m_columns[t];
    // The columns met for the first time: which book each names, asked with
    // a key every book may have.
    QHash<QString, fb::Value> unknown;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!columns.contains(it.key().toUpper()))
            unknown.insert(it.key().toUpper(), qint64(1));
    if (unknown.isEmpty())
        return;
    for (auto it = unknown.cbegin(); it != unknown.cend(); ++it)
        columns.insert(it.key(), {});
    for (const GivenReference &r : givenReferences(db, tr(), t, unknown, {}))
        columns[r.column.toUpper()] = {r.book, r.keyColumn};
}

QList<GivenReference> BookColumns::named(const QString &table, const QHash<QString, fb::Value> &values) const
{
    QList<GivenReference> out;
    const auto columns = m_columns.constFind(table.trimmed().toUpper());
    if (columns == m_columns.cend())
        return out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QPair<QString, QString> book = columns->value(it.key().toUpper());
        if (book.first.isEmpty() || it.value().isNull() || it.value().toInt() < 1)
            continue;
        out.append({it.key().toUpper(), book.first, book.second, it.value().toInt()});
    }
    return out;
}

void TransactionHolds::note(const QString &table, const QHash<QString, fb::Value> &values)
{
    m_books.learn(m_db, table, values, [this]() -> fb::Transaction & { return m_tr; });
    for (const GivenReference &r : m_books.named(table, values)) {
        if (m_held.contains(qMakePair(r.book, r.key)))
            continue;
        m_held.insert(qMakePair(r.book, r.key));
        m_pending.append(r);
    }
}

void TransactionHolds::hold()
{
    if (m_pending.isEmpty())
        return;
    holdStep(QStringLiteral("written"));
    const QList<GivenReference> refs = std::exchange(m_pending, {});
    const QString refusal = holdGivenReferences(m_db, m_tr, refs);
    if (!refusal.isEmpty())
        throw HoldRefused(refusal);
    holdStep(QStringLiteral("held"));
}

QString accountLine(fb::Database &db, qint64 npp)
{
    fb::Transaction tr(&db, {"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
    q.setParam(0, npp);
    q.open();
    const QString number = q.isEmpty() ? QString() : q.field(0).toString().trimmed();
    tr.commit();
    const QString address = AccountAddress(int(npp)).trimmed();
    return QStringLiteral("л/с %1 %2").arg(number.isEmpty() ? QStringLiteral("без номера") : number, address).trimmed();
}

QString TableRusName(fb::Database &db, const QString &name)
{
    fb::Transaction tr(&db, {"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    QString rus;
    if (tableExists(db, tr, QStringLiteral("S_NAMETABLEMY"))) {
        fb::Query q(&db, &tr);
        q.setSql(QStringList{QStringLiteral(" select NAMETABLEMY_NAMERUS FROM S_NAMETABLEMY "),
                             QStringLiteral(" where NAMETABLEMY_NAMEENG = ? ")});
        q.setParam(0, name);
        q.open();
        if (!q.isEmpty())
            rus = q.field(0).toString();
    }
    tr.commit();
    return rus.isEmpty() ? name : rus;
}

QStringList referenceLog(fb::Database &db, const QString &refTable, qint64 npp, const QList<Finding> &findings)
{
    QStringList lines;
    if (findings.isEmpty())
        return lines;
    const QString refRus = TableRusName(db, refTable);
    for (const Finding &f : findings) {
        const QString rus = TableRusName(db, f.table);
        lines << QStringLiteral("Внимание") << QStringLiteral("Удаляемый элемент справочника ") + refRus
              << QStringLiteral("под кодом ") + QString::number(npp)
              << QStringLiteral("указан в справочнике  ") + rus
              << QStringLiteral("прежде чем удалить этот элемент НЕОБХОДИМО удалить ссылку на него по следующим "
                                "элементам справочника ")
                     + rus;
        // An account is known by its number and address, not by its key.
        if (f.table == QLatin1String("T_LS"))
            for (qint64 k : f.keys)
                lines << accountLine(db, k);
        else
            for (qint64 k : f.keys)
                lines << QString::number(k);
        lines << QStringLiteral(" ");
    }
    return lines;
}

bool CheckReferenceUsage(const QString &refTable, qint64 npp)
{
    FormRichText *log = formRichText();
    log->clearLines();
    fb::Database &db = app().IBDatabase1;
    const QList<Finding> found = findReferences(db, refTable, npp);
    for (const QString &line : referenceLog(db, refTable.trimmed().toUpper(), npp, found))
        log->addLine(line);
    return found.isEmpty();
}

QList<qint64> accountsUsing(fb::Database &db, qint64 npp, const QString &refName)
{
    const QString column = QStringLiteral("LS_") + refName.trimmed().toUpper() + QStringLiteral("_ID");
    fb::Transaction tr(&db, {"read_committed", "rec_version", "nowait", "read"});
    fb::Query q(&db, &tr);
    q.setSql(QStringList{QStringLiteral(" select LS_NPP from T_LS "), QStringLiteral(" where %1 = ? ").arg(column),
                         QStringLiteral(" order by LS_NPP ")});
    q.setParam(0, npp);
    q.open();
    QList<qint64> keys;
    for (const auto &row : q.rows())
        keys.append(row.at(0).toInt());
    tr.commit();
    return keys;
}

QStringList accountUsageLines(const QList<qint64> &accounts, const std::function<QString(qint64)> &name)
{
    QStringList out{QStringLiteral("Внимание! Удаление невозможно, т.к. этот элемент справочника используется в л.с.:"),
                    QStringLiteral(" ")};
    for (qint64 a : accounts)
        out << (name ? name(a) : QString::number(a));
    out << QStringLiteral(" ") << QStringLiteral("Сначала удалите этот элемент справочника из перечисленных л.с.");
    return out;
}

bool CheckAccountReferenceUsage(qint64 npp, const QString &refName, QWidget *parent)
{
    Q_UNUSED(parent);
    const QList<qint64> accounts = accountsUsing(app().IBDatabase1, npp, refName);
    if (accounts.isEmpty())
        return false;
    MessageWindow *w = AMessageForm();
    w->clearLines();
    fb::Database &db = app().IBDatabase1;
    for (const QString &line : accountUsageLines(accounts, [&db](qint64 a) { return accountLine(db, a); }))
        w->addLine(line);
    windows::showModal(w);
    return true;
}

} // namespace usage
