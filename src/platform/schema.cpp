#include "schema.h"

#include "schemaupdate.h"

#include "dropdatabase.h"
#include "fbdb.h"
#include "grants.h"

#include <firebird/Interface.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace schema {
namespace {

QString objectName(const QString &base)
{
    // Firebird 3 names are at most 31 characters.
    if (base.size() <= 31)
        return base;
    const QByteArray h = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Md5).toHex();
    return base.left(24) + '_' + QString::fromLatin1(h.left(6));
}

QStringList existing(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString().trimmed();
    q.transaction()->commit();
    return out;
}

void run(fb::Database &db, const QString &stmt, const QString &where)
{
    try {
        fb::executeDdl(db, stmt);
    } catch (const fb::Error &e) {
        throw fb::Error(QStringLiteral("%1: %2\n%3").arg(where, e.message(), stmt.left(400)),
                        e.gdsCode(), e.sqlCode());
    }
}

// A statement of the code in the transaction `tr`; a failure rolls it
// back and names the statement.
void runCode(fb::Transaction &tr, const QString &stmt, const QString &where)
{
    try {
        tr.executeImmediate(stmt);
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: %2\n%3").arg(where, e.message(), stmt.left(400)), e.gdsCode(),
                        e.sqlCode());
    }
}

// The code of a file committed, the transaction going on for the next.
void commitCode(fb::Transaction &tr, const QString &where)
{
    try {
        tr.commitRetaining();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: %2").arg(where, e.message()), e.gdsCode(), e.sqlCode());
    }
}

const QLatin1String kSchemaRoot(":/db");

QString rootOf(const QString &root) { return root.isEmpty() ? QString(kSchemaRoot) : root; }

} // namespace

namespace {

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

// The closing character of a q'<open>...<close>' string.
QChar qStringClose(QChar open)
{
    switch (open.unicode()) {
    case '(': return QChar(')');
    case '[': return QChar(']');
    case '{': return QChar('}');
    case '<': return QChar('>');
    default: return open;
    }
}

} // namespace

QList<DeclaredColumn> parseColumnList(const QString &text)
{
    static const QRegularExpression column(
        QStringLiteral("^(\\w+)\\s+((?:DOUBLE\\s+PRECISION|[A-Z]+)(?:\\s*\\(\\s*(\\d+)(?:\\s*,\\s*(\\d+))?\\s*\\))?)"
                       "(?:\\s+(?:DEFAULT|NOT|CHECK|COLLATE|CHARACTER)\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QList<DeclaredColumn> out;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        // The comment starts at the first "--" outside a quoted default.
        qsizetype cut = -1;
        bool quoted = false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted && raw[i] == QLatin1Char('-') && i + 1 < raw.size() && raw[i + 1] == QLatin1Char('-')) {
                cut = i;
                break;
            }
        }
        QString code = (cut < 0 ? raw : raw.left(cut)).trimmed();
        if (code.endsWith(QLatin1Char(',')))
            code.chop(1);
        code = code.trimmed();
        if (code.isEmpty())
            continue; // a line of comment only
        const auto m = column.match(code);
        if (!m.hasMatch())
            throw fb::Error(QStringLiteral("не одно определение столбца в строке \"%1\"").arg(raw.trimmed()));
        DeclaredColumn c;
        c.name = m.captured(1).toUpper();
        c.definition = code;
        c.type = m.captured(2).simplified().toUpper();
        const QString base = c.type.section(QLatin1Char('('), 0, 0).trimmed();
        if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR"))
            c.length = m.captured(3).toInt();
        if (base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL"))
            c.scale = m.captured(4).toInt();
        if (cut >= 0)
            for (const QString &note : raw.mid(cut + 2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!note.trimmed().isEmpty())
                    c.notes << note.trimmed();
        for (const QString &note : std::as_const(c.notes))
            if (note.startsWith(QLatin1String("not written")))
                c.written = false;
            else if (note == QLatin1String("kopecks when read"))
                c.kopecksWhenRead = true;
        out << c;
    }
    return out;
}

namespace {

// One list form of a column-list template's written columns.
QString columnListForm(const QString &text, const QString &form, const QString &table, const QString &name)
{
    QStringList parts;
    for (const DeclaredColumn &c : parseColumnList(text)) {
        if (form == QLatin1String("COLUMNS") && table.isEmpty()) {
            parts << c.definition;
            continue;
        }
        // A value a buffer keeps unrounded: the buffer holds it with four
        // decimals, and the rounding below is exact for those only.
        const bool kopecks = c.kopecksWhenRead;
        if (kopecks && (c.scale > 4 || !c.type.startsWith(QLatin1String("NUMERIC"), Qt::CaseInsensitive)))
            throw fb::Error(QStringLiteral("столбец %1 списка %2 округляется при чтении, но он не NUMERIC "
                                           "с 4 знаками после запятой или меньше")
                                .arg(c.name, name));
        // A buffer's own copy of the list: what can be looked up again by a
        // key the row keeps is left out, so that the row stays narrow.
        if (form == QLatin1String("KEPT") && table.isEmpty()) {
            if (kopecks)
                parts << c.name + QStringLiteral(" NUMERIC(18,4)");
            else if (!c.notes.contains(QLatin1String("known from a key")))
                parts << c.definition;
            continue;
        }
        if (!c.written)
            continue;
        if (form == QLatin1String("NAMES"))
            parts << c.name;
        else if (form == QLatin1String("READ"))
            // The ledger's own rounding to kopecks, half to even, exact for
            // four decimals (why, beside LEDGER_LS_TO_BUFFER in
            // db/main/s24_recalc.sql).
            parts << (kopecks ? QStringLiteral("CAST(%1 * 0.999 + CAST(%1 * 50 AS BIGINT) * 0.00002 AS NUMERIC(18,2)) AS %1")
                                    .arg(c.name)
                              : c.name);
        else if (form == QLatin1String("VALUES"))
            parts << QLatin1Char(':') + c.name;
        else if (form == QLatin1String("SETS"))
            parts << QStringLiteral("%1 = :%1").arg(c.name);
        else if (form == QLatin1String("PARAMS") && !table.isEmpty())
            parts << QStringLiteral("%1 TYPE OF COLUMN %2.%1").arg(c.name, table);
        else
            throw fb::Error(QStringLiteral("у списка столбцов %1 нет вида %2%3")
                                .arg(name, form, table.isEmpty() ? QString() : QStringLiteral("(%1)").arg(table)));
    }
    if (parts.isEmpty())
        throw fb::Error(QStringLiteral("в шаблоне %1 нет записываемых столбцов").arg(name));
    const bool lines = form == QLatin1String("PARAMS") || form == QLatin1String("COLUMNS")
                       || form == QLatin1String("KEPT");
    return parts.join(lines ? QStringLiteral(",\n  ") : QStringLiteral(", "));
}

} // namespace

namespace {

// Templates of the schema files, so that a family of near-alike statements is
// written once. "CREATE TEMPLATE NAME (P1, P2) AS <text>" keeps a text;
// "EXPAND NAME (P1 = 'value', P2 = q'[value]')" runs it with every {P1} and
// {P2} replaced by the values given. A template without parameters is a
// piece: {NAME} stands for its text in any template or value. Every
// parameter must be given, once; a {NAME} that is neither is refused, so a
// misspelt name fails the schema instead of reaching the server.
class SchemaTemplates {
public:
    // True when `stmt` is a template statement; `out` is then the statement
    // to run (empty after a definition).
    bool handle(const QString &stmt, QString *out)
    {
        static const QRegularExpression define(
            QStringLiteral("^CREATE\\s+TEMPLATE\\s+(\\w+)\\s*(?:\\(([^)]*)\\))?\\s*AS\\s(.*)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression expand(QStringLiteral("^EXPAND\\s+(\\w+)\\s*\\((.*)\\)$"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = define.match(stmt); m.hasMatch()) {
            Def d;
            for (const QString &p : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                d.params << p.trimmed().toUpper();
            d.text = m.captured(3).trimmed();
            const QString name = m.captured(1).toUpper();
            if (m_defs.contains(name))
                throw fb::Error(QStringLiteral("шаблон %1 объявлен дважды").arg(name));
            m_defs.insert(name, d);
            out->clear();
            return true;
        }
        static const QRegularExpression templateWord(QStringLiteral("^(EXPAND|CREATE\\s+TEMPLATE)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const auto m = expand.match(stmt);
        if (!m.hasMatch()) {
            // No statement of the server starts so: a malformed one is told here.
            if (templateWord.match(stmt).hasMatch())
                throw fb::Error(QStringLiteral("неверное объявление или применение шаблона"));
            return false;
        }
        const QString name = m.captured(1).toUpper();
        const auto it = m_defs.constFind(name);
        if (it == m_defs.constEnd() || it->params.isEmpty())
            throw fb::Error(QStringLiteral("нет шаблона с параметрами %1").arg(name));
        const QHash<QString, QString> values = arguments(m.captured(2), name);
        for (const QString &p : it->params)
            if (!values.contains(p))
                throw fb::Error(QStringLiteral("шаблону %1 не дан параметр %2").arg(name, p));
        for (auto v = values.begin(); v != values.end(); ++v)
            if (!it->params.contains(v.key()))
                throw fb::Error(QStringLiteral("у шаблона %1 нет параметра %2").arg(name, v.key()));
        *out = fill(it->text, values, 0);
        return true;
    }

private:
    struct Def {
        QStringList params;
        QString text;
    };
    QHash<QString, Def> m_defs;

    // NAME = 'text' pairs, the text in quotes ('' for one) or q'<open>...<close>'.
    static QHash<QString, QString> arguments(const QString &s, const QString &tpl)
    {
        QHash<QString, QString> out;
        qsizetype i = 0;
        const qsizetype n = s.size();
        auto skip = [&] {
            while (i < n && s[i].isSpace())
                ++i;
        };
        auto fail = [&tpl, &s, &i]() -> QHash<QString, QString> {
            throw fb::Error(QStringLiteral("неверные параметры шаблона %1 у \"%2\"").arg(tpl, s.mid(i, 40)));
        };
        skip();
        while (i < n) {
            const qsizetype start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
                ++i;
            const QString key = s.mid(start, i - start).toUpper();
            skip();
            if (key.isEmpty() || i >= n || s[i] != QLatin1Char('='))
                return fail();
            ++i;
            skip();
            QString value;
            if (i + 2 < n && (s[i] == QLatin1Char('q') || s[i] == QLatin1Char('Q')) && s[i + 1] == QLatin1Char('\'')) {
                const QChar close = qStringClose(s[i + 2]);
                const qsizetype from = i + 3;
                qsizetype end = from;
                while (end + 1 < n && !(s[end] == close && s[end + 1] == QLatin1Char('\'')))
                    ++end;
                if (end + 1 >= n)
                    return fail();
                value = s.mid(from, end - from);
                i = end + 2;
            } else if (i < n && s[i] == QLatin1Char('\'')) {
                ++i;
                for (;;) {
                    if (i >= n)
                        return fail();
                    if (s[i] == QLatin1Char('\'')) {
                        if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += s[i++];
                }
            } else {
                return fail();
            }
            if (out.contains(key))
                return fail();
            out.insert(key, value);
            skip();
            if (i < n) {
                if (s[i] != QLatin1Char(','))
                    return fail();
                ++i;
                skip();
            }
        }
        return out;
    }

    QString fill(const QString &text, const QHash<QString, QString> &values, int depth) const
    {
        if (depth > 8)
            throw fb::Error(QStringLiteral("шаблоны схемы вложены слишком глубоко"));
        // {NAME}, or a list form of a column-list piece: {NAME:FORM} or {NAME:FORM(ARG)}.
        static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)(?::(\\w+)(?:\\((\\w+)\\))?)?\\}"));
        QString out;
        qsizetype last = 0;
        auto it = placeholder.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString name = m.captured(1).toUpper();
            QString with;
            if (!m.captured(2).isEmpty()) {
                const auto d = m_defs.constFind(name);
                if (d == m_defs.constEnd() || !d->params.isEmpty())
                    throw fb::Error(QStringLiteral("нет списка столбцов {%1}").arg(m.captured(1)));
                with = columnListForm(fill(d->text, {}, depth + 1), m.captured(2).toUpper(), m.captured(3).toUpper(),
                                      name);
            } else if (const auto v = values.constFind(name); v != values.constEnd()) {
                with = fill(*v, values, depth + 1);
            } else if (const auto d = m_defs.constFind(name); d != m_defs.constEnd() && d->params.isEmpty()) {
                with = fill(d->text, {}, depth + 1);
                // A piece that ends in a comment (a column list's notes) must
                // not comment out what follows it.
                if (with.mid(with.lastIndexOf(QLatin1Char('\n')) + 1).contains(QLatin1String("--")))
                    with += QLatin1Char('\n');
            } else {
                throw fb::Error(QStringLiteral("нет шаблона или параметра {%1}").arg(m.captured(1)));
            }
            out += QStringView(text).mid(last, m.capturedStart() - last);
            out += with;
            last = m.capturedEnd();
        }
        out += QStringView(text).mid(last);
        return out;
    }
};

} // namespace

namespace {

QStringList expandWith(SchemaTemplates &templates, const QStringList &statements)
{
    QStringList out;
    for (const QString &stmt : statements) {
        QString expanded;
        try {
            if (!templates.handle(stmt, &expanded))
                out << stmt;
            else if (!expanded.isEmpty())
                out << expanded;
        } catch (const fb::Error &e) {
            throw fb::Error(QStringLiteral("%1\n%2").arg(e.message(), stmt.left(400)));
        }
    }
    return out;
}

} // namespace

QStringList expandTemplates(const QStringList &statements)
{
    SchemaTemplates templates;
    return expandWith(templates, statements);
}

QStringList splitStatements(const QString &script)
{
    // One pass over the characters: a terminator counts only outside strings,
    // quoted names and comments. Comments before a statement are dropped;
    // those inside it (PSQL bodies) stay with it.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    bool started = false; // cur holds more than white space
    const qsizetype n = script.size();
    auto finish = [&] {
        const QString stmt = cur.trimmed();
        cur.clear();
        started = false;
        if (stmt.isEmpty())
            return;
        const auto m = setTerm.match(stmt);
        if (m.hasMatch())
            term = m.captured(1);
        else
            out << stmt;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = script[i];
        // Comments.
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            qsizetype end = i;
            while (end < n && script[end] != '\n' && script[end] != '\r')
                ++end;
            if (started)
                cur += script.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            if (started)
                cur += script.mid(i, end - i);
            i = end;
            continue;
        }
        // Strings and quoted names.
        if (c == '\'' || c == '"') {
            qsizetype end = i + 1;
            while (end < n) {
                if (script[end] == c) {
                    if (end + 1 < n && script[end + 1] == c) {
                        end += 2; // '' or "" inside
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            cur += script.mid(i, end - i);
            started = true;
            i = end;
            continue;
        }
        if ((c == 'q' || c == 'Q') && i + 2 < n && script[i + 1] == '\''
            && (i == 0 || !isIdentChar(script[i - 1]))) {
            const QChar close = qStringClose(script[i + 2]);
            qsizetype end = i + 3;
            while (end < n && !(script[end] == close && end + 1 < n && script[end + 1] == '\''))
                ++end;
            end = std::min(n, end + 2);
            cur += script.mid(i, end - i);
            started = true;
            i = end;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(term)) {
            finish();
            i += term.size();
            continue;
        }
        if (c.isSpace()) {
            if (started)
                cur += c;
            ++i;
            continue;
        }
        cur += c;
        started = true;
        ++i;
    }
    finish();
    return out;
}

void executeTogether(fb::Transaction &tr, const QStringList &statements,
                     const std::function<void(const QString &)> &one)
{
    // Each statement a string of the block: its quotes doubled. A block's
    // text stays well below what the server takes in one statement.
    constexpr qsizetype kBlockStatements = 100;
    constexpr qsizetype kBlockBytes = 48 * 1024;
    qsizetype from = 0;
    while (from < statements.size()) {
        QString block = QStringLiteral("EXECUTE BLOCK AS BEGIN\n");
        qsizetype bytes = 0;
        qsizetype to = from;
        while (to < statements.size() && to - from < kBlockStatements) {
            const QString &stmt = statements.at(to);
            const qsizetype size = stmt.toUtf8().size();
            if (to > from && bytes + size > kBlockBytes)
                break;
            bytes += size;
            block += QStringLiteral("EXECUTE STATEMENT '") + QString(stmt).replace(QLatin1Char('\''), QStringLiteral("''"))
                     + QStringLiteral("';\n");
            ++to;
        }
        block += QStringLiteral("END");
        try {
            if (to - from == 1)
                tr.executeImmediate(statements.at(from));
            else
                tr.executeImmediate(block);
        } catch (const fb::Error &) {
            // The block is undone: the statements alone tell which failed.
            for (qsizetype i = from; i < to; ++i)
                one(statements.at(i));
            throw;
        }
        from = to;
    }
}

namespace {

// The key's generator is made at once; its trigger too, or added to `later`
// when given (see runLater).
void generateKey(fb::Database &db, const QString &table, const QString &key,
                 const QStringList &gens, const QStringList &trigs, QList<QPair<QString, QString>> *later = nullptr)
{
    const QString gen = objectName(QStringLiteral("GEN_") + table);
    if (!gens.contains(gen))
        run(db, QStringLiteral("CREATE GENERATOR %1").arg(gen), table);
    const QString bi = objectName(table + QStringLiteral("_BI"));
    const QString trigger = QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
                                           "BEGIN\n  IF (NEW.%3 IS NULL) THEN NEW.%3 = GEN_ID(%4, 1);\nEND")
                                .arg(bi, table, key, gen);
    if (trigs.contains(bi))
        return;
    if (later)
        later->append({trigger, table});
    else
        run(db, trigger, table);
}

// Statements that depend on nothing but committed tables and generators,
// and not on one another (a table's key trigger and its generated
// procedures), made a hundred to a transaction: each commit of a definition
// is several trips to a server.
void runLater(fb::Database &db, const QList<QPair<QString, QString>> &statements)
{
    for (qsizetype from = 0; from < statements.size(); from += 100) {
        fb::Transaction tr(&db);
        tr.start();
        const qsizetype to = std::min(from + 100, statements.size());
        QStringList texts;
        QHash<QString, QString> tableOf;
        for (qsizetype i = from; i < to; ++i) {
            texts << statements.at(i).first;
            tableOf.insert(statements.at(i).first, statements.at(i).second);
        }
        const QString *current = &texts.first();
        try {
            // A block of statements is one round to a server (their commit
            // is most of the rest).
            executeTogether(tr, texts, [&](const QString &stmt) {
                current = &stmt;
                tr.executeImmediate(stmt);
            });
            tr.commit();
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            throw fb::Error(QStringLiteral("%1: %2\n%3").arg(tableOf.value(*current), e.message(), current->left(400)),
                            e.gdsCode(), e.sqlCode());
        }
        db.releasePrepared();
    }
}

struct KeyedTable {
    QString table;
    QString key;
    QStringList inputs; // the other stored columns in declared order
    QStringList insertInputs; // those of them a new row is given
    QHash<QString, QString> defaults; // a column's declared default, without the word DEFAULT
};

// A column whose description starts with this is filled by the server (a
// trigger, a later step), so the generated insert procedure does not take it.
const QLatin1String kNotInserted("not inserted");

// Tables with our key convention: a column "<STEM>_NPP", where it stands in
// the table. Computed columns are neither written nor passed.
QList<KeyedTable> keyedTables(fb::Database &db, const QString &only = {})
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(
        "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), "
        "iif(f.rdb$computed_blr is null, 0, 1), "
        "iif(rf.rdb$description starting with :MARK, 1, 0), "
        "cast(coalesce(rf.rdb$default_source, f.rdb$default_source) as varchar(8000)) from rdb$relation_fields rf "
        "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
        "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where coalesce(r.rdb$system_flag,0)=0 and r.rdb$view_blr is null "
        "and (cast(:ONLY as varchar(63)) is null or rf.rdb$relation_name = :ONLY2) "
        "order by rf.rdb$relation_name, rf.rdb$field_position"));
    q.setParam(QStringLiteral("ONLY"), only.isEmpty() ? fb::Value() : fb::Value(only));
    q.setParam(QStringLiteral("ONLY2"), only.isEmpty() ? fb::Value() : fb::Value(only));
    q.setParam(QStringLiteral("MARK"), QString(kNotInserted));
    q.open();
    struct Col {
        QString name;
        bool computed;
        bool notInserted;
        QString defaultSource;
    };
    QList<QPair<QString, QList<Col>>> all;
    for (; !q.eof(); q.next()) {
        const QString t = q.field(0).toString();
        if (all.isEmpty() || all.last().first != t)
            all.append({t, {}});
        all.last().second.append({q.field(1).toString(), q.field(2).toInt() != 0, q.field(3).toInt() != 0,
                                  q.field(4).isNull() ? QString() : q.field(4).toString()});
    }
    q.transaction()->commit();
    QList<KeyedTable> keyed;
    for (const auto &[t, cols] : all) {
        if (!(t.startsWith(QLatin1String("T_")) || t.startsWith(QLatin1String("S_"))))
            continue;
        const QString key = t.mid(2) + QStringLiteral("_NPP");
        KeyedTable k{t, {}, {}, {}, {}};
        for (const Col &c : cols) {
            if (c.name == key) {
                if (c.computed)
                    throw fb::Error(QStringLiteral("%1: ключ %2 не может быть вычисляемым").arg(t, key));
                k.key = key;
            } else if (!c.computed) {
                k.inputs << c.name;
                if (!c.notInserted)
                    k.insertInputs << c.name;
                static const QRegularExpression word(QStringLiteral("^\\s*DEFAULT\\s+"),
                                                     QRegularExpression::CaseInsensitiveOption);
                const QString value = QString(c.defaultSource).remove(word).trimmed();
                if (!value.isEmpty() && value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
                    k.defaults.insert(c.name, value);
            }
        }
        if (!k.key.isEmpty())
            keyed.append(k);
    }
    return keyed;
}

} // namespace

namespace {

// One generated object: its name, its kind and the statement that makes it.
struct GeneratedObject {
    QString name;
    bool trigger = false;
    QString table;
    QString statement;
};

// The key triggers and procedures every keyed table is given (their
// generators made at once where `makeGenerators`, a generator being no code).
QList<GeneratedObject> generatedObjects(fb::Database &db, bool makeGenerators)
{
    const QStringList gens = makeGenerators
                                 ? existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"))
                                 : QStringList();
    QList<GeneratedObject> out;
    for (const KeyedTable &kt : keyedTables(db)) {
        const QString &table = kt.table;
        const QString &key = kt.key;
        const QStringList &inputs = kt.inputs;
        const QString gen = objectName(QStringLiteral("GEN_") + table);
        if (makeGenerators && !gens.contains(gen))
            run(db, QStringLiteral("CREATE GENERATOR %1").arg(gen), table);
        const QString bi = objectName(table + QStringLiteral("_BI"));
        out.append({bi, true, table,
                    QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
                                   "BEGIN\n  IF (NEW.%3 IS NULL) THEN NEW.%3 = GEN_ID(%4, 1);\nEND")
                        .arg(bi, table, key, gen)});

        QStringList decl, sets;
        for (const QString &c : inputs) {
            decl << QStringLiteral("  %1 TYPE OF COLUMN %2.%1").arg(c, table);
            sets << QStringLiteral("%1 = :%1").arg(c);
        }
        QStringList insertDecl, values;
        for (const QString &c : kt.insertInputs) {
            insertDecl << QStringLiteral("  %1 TYPE OF COLUMN %2.%1").arg(c, table);
            // A caller that passes no value (a NULL, or a parameter it does
            // not know of, as every writer older than a new column) gets the
            // column's declared default, as an INSERT that leaves the column
            // out would: the server puts a default only into a column the
            // statement does not name. The line break ends a comment the
            // default's text may carry.
            const auto d = kt.defaults.constFind(c);
            values << (d == kt.defaults.cend() ? ':' + c : QStringLiteral("COALESCE(:%1, %2\n)").arg(c, *d));
        }
        const QString pi = objectName(table + QStringLiteral("_I"));
        {
            QString body = QStringLiteral("CREATE PROCEDURE %1%2\nRETURNS (NPP_OUT INTEGER)\nAS\nBEGIN\n"
                                          "  NPP_OUT = GEN_ID(%3, 1);\n"
                                          "  INSERT INTO %4 (%5) VALUES (%6);\nEND")
                               .arg(pi, insertDecl.isEmpty() ? QString() : "(\n" + insertDecl.join(",\n") + ")",
                                    gen, table, (QStringList{key} + kt.insertInputs).join(", "),
                                    (QStringList{QStringLiteral(":NPP_OUT")} + values).join(", "));
            out.append({pi, false, table, body});
        }
        const QString pu = objectName(table + QStringLiteral("_U"));
        if (!inputs.isEmpty()) {
            QString body = QStringLiteral("CREATE PROCEDURE %1(\n  %2 TYPE OF COLUMN %3.%2,\n%4)\nAS\nBEGIN\n"
                                          "  UPDATE %3 SET %5 WHERE %2 = :%2;\nEND")
                               .arg(pu, key, table, decl.join(",\n"), sets.join(", "));
            out.append({pu, false, table, body});
        }
        const QString pd = objectName(table + QStringLiteral("_D"));
        out.append({pd, false, table,
                    QStringLiteral("CREATE PROCEDURE %1(%2 TYPE OF COLUMN %3.%2)\nAS\nBEGIN\n"
                                   "  DELETE FROM %3 WHERE %2 = :%2;\nEND")
                        .arg(pd, key, table)});
    }
    return out;
}

// What the server keeps of a generated statement as the object's source:
// a procedure's text after its "AS" line, a trigger's from its "AS".
QString storedSource(const GeneratedObject &g)
{
    const qsizetype as = g.statement.indexOf(g.trigger ? QStringLiteral(" AS\n") : QStringLiteral("\nAS\n"));
    return as < 0 ? QString() : g.statement.mid(as + (g.trigger ? 1 : 4));
}

} // namespace

void generateTableObjects(fb::Database &db)
{
    const QStringList procs = existing(db, QStringLiteral("select rdb$procedure_name from rdb$procedures"));
    const QStringList trigs = existing(db, QStringLiteral("select rdb$trigger_name from rdb$triggers"));
    QList<QPair<QString, QString>> later;
    for (const GeneratedObject &g : generatedObjects(db, true))
        if (!(g.trigger ? trigs : procs).contains(g.name))
            later.append({g.statement, g.table});
    runLater(db, later);
}

QStringList generatedObjectsAsMade(fb::Database &db, const QSet<QString> &madeByHand)
{
    // The stored texts and the parameters (name, direction, column) in order.
    QHash<QString, QString> source;
    for (const QString &sql : {QStringLiteral("select trim(rdb$procedure_name), rdb$procedure_source from rdb$procedures "
                                              "where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null"),
                               QStringLiteral("select trim(rdb$trigger_name), rdb$trigger_source from rdb$triggers "
                                              "where coalesce(rdb$system_flag, 0) = 0 and rdb$trigger_type = 1 "
                                              "and rdb$trigger_inactive = 0 and rdb$trigger_sequence = 0")}) {
        fb::Query q(&db);
        q.setSql(sql);
        q.open();
        for (; !q.eof(); q.next())
            source.insert(q.field(0).toString(), q.field(1).isNull() ? QString() : q.field(1).toString());
        q.transaction()->commit();
    }
    QHash<QString, QStringList> params;
    {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select trim(rdb$procedure_name), trim(rdb$parameter_name), rdb$parameter_type, "
                                "coalesce(rdb$parameter_mechanism, 0), trim(coalesce(rdb$relation_name, '')), "
                                "trim(coalesce(rdb$field_name, '')) from rdb$procedure_parameters "
                                "where rdb$package_name is null "
                                "order by rdb$procedure_name, rdb$parameter_type, rdb$parameter_number"));
        q.open();
        for (; !q.eof(); q.next())
            params[q.field(0).toString()]
                << QStringLiteral("%1 %2 %3 %4.%5")
                       .arg(q.field(1).toString())
                       .arg(q.field(2).toInt())
                       .arg(q.field(3).toInt())
                       .arg(q.field(4).toString(), q.field(5).toString());
        q.transaction()->commit();
    }
    QStringList out;
    for (const GeneratedObject &g : generatedObjects(db, false)) {
        if (madeByHand.contains(g.name))
            continue;
        const auto stored = source.constFind(g.name);
        if (stored == source.cend() || *stored != storedSource(g))
            continue;
        if (!g.trigger) {
            // The inputs as the statement declares them: "X TYPE OF COLUMN T.X".
            static const QRegularExpression input(QStringLiteral("(\\w+) TYPE OF COLUMN (\\w+)\\.(\\w+)"));
            const QString head = g.statement.left(g.statement.indexOf(QStringLiteral("\nAS\n")));
            QStringList expected;
            for (auto m = input.globalMatch(head); m.hasNext();) {
                const auto one = m.next();
                expected << QStringLiteral("%1 0 1 %2.%3").arg(one.captured(1), one.captured(2), one.captured(3));
            }
            if (head.contains(QLatin1String("RETURNS (NPP_OUT INTEGER)")))
                expected << QStringLiteral("NPP_OUT 1 0 .");
            if (params.value(g.name) != expected)
                continue;
        }
        out << g.name;
    }
    return out;
}

void generateMissingKeys(fb::Database &db)
{
    const QStringList gens = existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"));
    const QStringList trigs = existing(db, QStringLiteral("select rdb$trigger_name from rdb$triggers"));
    for (const KeyedTable &kt : keyedTables(db))
        generateKey(db, kt.table, kt.key, gens, trigs);
}

void generateMissingKeys(fb::Database &db, const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    const QStringList gens = existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"));
    const QStringList trigs = existing(db, QStringLiteral("select rdb$trigger_name from rdb$triggers"));
    for (const QString &table : tables)
        for (const KeyedTable &kt : keyedTables(db, table.toUpper()))
            generateKey(db, kt.table, kt.key, gens, trigs);
}

void raiseKeyGenerators(fb::Database &db, const QStringList &tables)
{
    const QStringList gens = existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"));
    for (const QString &table : tables) {
        for (const KeyedTable &kt : keyedTables(db, table.toUpper())) {
            const QString gen = objectName(QStringLiteral("GEN_") + kt.table);
            if (!gens.contains(gen))
                continue;
            auto value = [&](const QString &sql) {
                fb::Query q(&db);
                q.setSql(sql);
                q.open();
                const qint64 v = q.field(0).isNull() ? 0 : q.field(0).toInt();
                q.transaction()->commit();
                return v;
            };
            const qint64 current = value(QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(gen));
            const qint64 highest = value(QStringLiteral("select max(%1) from %2").arg(kt.key, kt.table));
            // The generator steps outside any transaction, at once.
            if (highest > current)
                value(QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(gen).arg(highest - current));
        }
    }
}

bool isCodeStatement(const QString &stmt)
{
    static const QRegularExpression code(
        QStringLiteral("^(CREATE\\s+OR\\s+ALTER|CREATE|ALTER|RECREATE)\\s+(PROCEDURE|TRIGGER|VIEW|FUNCTION|EXCEPTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return code.match(stmt).hasMatch();
}

void applySchema(fb::Database &db, const QString &kind, const Progress &progress)
{
    applySchemaFrom(db, QString(kSchemaRoot), kind, SchemaPart::All, progress);
}

void applySchemaFrom(fb::Database &db, const QString &root, const QString &kind, SchemaPart part,
                     const Progress &progress)
{
    // The books both databases keep come first, then the database's own files.
    QStringList files;
    for (const QString &folder : {QStringLiteral("common"), kind}) {
        QDir dir(root + QLatin1Char('/') + folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    if (files.size() <= 1)
        throw fb::Error(QStringLiteral("Нет файлов схемы базы данных: %1").arg(kind));
    // The templates of the files both databases share serve every later file
    // (the ledger's column lists, say); a database's own file keeps its
    // templates to itself.
    // The code (a thousand procedures, triggers and views) goes in one
    // transaction per file, each statement in one round to the engine:
    // through a server the rounds and the commits, not the engine's work,
    // were most of its time. What a statement makes, the next of the same
    // transaction sees.
    std::unique_ptr<fb::Transaction> codeTr;
    if (part == SchemaPart::Code) {
        codeTr = std::make_unique<fb::Transaction>(&db);
        codeTr->start();
    }
    SchemaTemplates shared;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        if (progress)
            progress(QStringLiteral("схема %1/%2").arg(QFileInfo(QFileInfo(path).path()).fileName(), name));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw fb::Error(QStringLiteral("Не читается файл схемы %1").arg(name));
        const QString text = QString::fromUtf8(f.readAll());
        QStringList statements;
        try {
            if (QFileInfo(QFileInfo(path).path()).fileName() == QLatin1String("common")) {
                statements = expandWith(shared, splitStatements(text));
            } else {
                SchemaTemplates own = shared;
                statements = expandWith(own, splitStatements(text));
            }
        } catch (const fb::Error &e) {
            throw fb::Error(QStringLiteral("%1: %2").arg(kind + '/' + name, e.message()));
        }
        for (const QString &stmt : std::as_const(statements)) {
            if (part == SchemaPart::Code && !isCodeStatement(stmt))
                continue;
            if (codeTr) {
                runCode(*codeTr, stmt, kind + '/' + name);
                continue;
            }
            run(db, stmt, kind + '/' + name);
            // A new table gets its key generator and trigger at once, so that
            // the seeds further down can insert without naming keys.
            static const QRegularExpression createTable(
                QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
            const auto m = createTable.match(stmt);
            if (m.hasMatch()) {
                const QString table = m.captured(1).toUpper();
                for (const KeyedTable &kt : keyedTables(db, table))
                    generateKey(db, kt.table, kt.key, {}, {});
            }
        }
        if (codeTr)
            commitCode(*codeTr, kind + '/' + name);
    }
    if (codeTr)
        codeTr->commit();
    if (progress)
        progress(QStringLiteral("процедуры таблиц"));
    generateTableObjects(db);
}

QSet<QString> codeObjectNames(const QString &root, const QString &kind)
{
    static const QRegularExpression code(
        QStringLiteral("^(?:CREATE\\s+OR\\s+ALTER|CREATE|ALTER|RECREATE)\\s+(?:PROCEDURE|TRIGGER)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> out;
    SchemaTemplates shared;
    for (const QString &folder : {QStringLiteral("common"), kind}) {
        QDir dir(root + QLatin1Char('/') + folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                throw fb::Error(QStringLiteral("Не читается файл схемы %1").arg(name));
            const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
            QStringList expanded;
            if (folder == QLatin1String("common")) {
                expanded = expandWith(shared, statements);
            } else {
                SchemaTemplates own = shared;
                expanded = expandWith(own, statements);
            }
            for (const QString &stmt : std::as_const(expanded))
                if (const auto m = code.match(stmt); m.hasMatch())
                    out.insert(m.captured(1).toUpper());
        }
    }
    return out;
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    QDir dir(folder);
    // The name as written wins over its variants in other cases.
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    const QStringList all = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &f : all)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return dir.filePath(name);
}

bool isOurDatabase(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select 1 from rdb$relations where rdb$relation_name='T_GLOBAL_SETTINGS'"));
    q.open();
    const bool ok = !q.isEmpty();
    q.transaction()->commit();
    return ok;
}

QString schemaHash(const QString &root)
{
    // Each file counts under its name in the program's resources (":/db/…"),
    // so a copy of the schema files elsewhere gives the hash the program
    // built from them gives.
    QCryptographicHash h(QCryptographicHash::Sha1);
    QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    for (const QString &f : files) {
        QFile file(QDir(root).filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        h.addData(QString(QStringLiteral(":/db/") + f).toUtf8());
        h.addData(file.readAll());
    }
    return QString::fromLatin1(h.result().toHex().left(12));
}

QString schemaVersion()
{
    static const QString version = schemaHash(QString(kSchemaRoot));
    return version;
}

const QList<DeclaredColumn> &declaredColumns(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QList<DeclaredColumn>> lists;
    const QMutexLocker lock(&mutex);
    const QString key = name.toUpper();
    if (const auto it = lists.constFind(key); it != lists.constEnd())
        return *it;
    const QRegularExpression define(
        QStringLiteral("^CREATE\\s+TEMPLATE\\s+%1\\s+AS\\s(.*)$").arg(QRegularExpression::escape(key)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QDirIterator it(QString(kSchemaRoot), {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        if (!text.contains(key, Qt::CaseInsensitive))
            continue;
        for (const QString &stmt : splitStatements(text))
            if (const auto m = define.match(stmt); m.hasMatch())
                return *lists.insert(key, parseColumnList(m.captured(1)));
    }
    throw fb::Error(QStringLiteral("нет списка столбцов %1 в файлах схемы").arg(key));
}

QString databaseMark(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select rdb$description from rdb$database"));
    q.open();
    const QString mark = q.isEmpty() ? QString() : q.field(0).toString().trimmed();
    q.transaction()->commit();
    return mark;
}

QString expectedMark(const QString &kind)
{
    return QStringLiteral("domschet %1 %2").arg(kind, schemaVersion());
}

QString markOf(const QString &kind, const QString &schemaRoot)
{
    return schemaRoot.isEmpty() ? expectedMark(kind) : QStringLiteral("domschet %1 %2").arg(kind, schemaHash(schemaRoot));
}

QString checkSet(const QString &folder)
{
    for (const QString &name : {kMainFile, kChargesFile, kCalcFile}) {
        const QString path = findFileNoCase(folder, name);
        if (!QFileInfo(path).isFile())
            return QStringLiteral("Нет файла базы данных: %1").arg(path);
    }
    return setVersionProblem(setDatabases(findFileNoCase(folder, kMainFile), findFileNoCase(folder, kChargesFile),
                                          findFileNoCase(folder, kCalcFile)));
}

QString setVersionProblem(const QList<SetDatabase> &dbs)
{
    const SetVersion v = setVersion(dbs);
    if (!v.problem.isEmpty())
        return v.problem;
    if (v.newer())
        return newerSetText(v.newest);
    if (v.interrupted)
        return QStringLiteral("Обновление баз данных до версии %1 было прервано; его нужно завершить.")
            .arg(programVersion());
    if (v.older())
        return QStringLiteral("База данных создана более старой версией программы (версия схемы %1, программе нужна "
                              "версия %2); её нужно обновить.")
            .arg(v.version)
            .arg(programVersion());
    return {};
}

namespace {

QString fbText(Firebird::IStatus *st)
{
    char buf[2048];
    Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(buf, sizeof buf, st);
    return QString::fromUtf8(buf).trimmed();
}

// Attaches with the client library itself, for what the data layer has no
// call for: the forced-writes flag (set at attachment), a small page cache
// for a short visit, and dropping a database that a failed creation left on
// a server. `work` runs on the attachment before it is left.
using RawWork = std::function<void(Firebird::IAttachment *, Firebird::ThrowStatusWrapper *)>;
void attachAndDo(const QString &name, int forceWrite, bool drop, const RawWork &work = {})
{
    using namespace Firebird;
    IMaster *master = Firebird::fb_get_master_interface();
    IStatus *status = master->getStatus();
    ThrowStatusWrapper st(status);
    IXpbBuilder *dpb = nullptr;
    IProvider *prov = nullptr;
    QString failure;
    QVector<qint64> codes;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        QString user = QStringLiteral("SYSDBA"), password;
        if (fb::Database::isRemoteName(name)) {
            user = qEnvironmentVariable("DOMSCHET_DB_USER", qEnvironmentVariable("ISC_USER"));
            password = qEnvironmentVariable("DOMSCHET_DB_PASSWORD", qEnvironmentVariable("ISC_PASSWORD"));
        }
        if (!user.isEmpty())
            dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
        if (!password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        if (forceWrite >= 0)
            dpb->insertInt(&st, isc_dpb_force_write, forceWrite);
        dpb->insertInt(&st, isc_dpb_num_buffers, 64);
        // Named as every attachment of the program, or a set's check of the
        // program's version turns it away.
        dpb->insertString(&st, isc_dpb_process_name, fb::programIdentity().toUtf8().constData());
        prov = master->getDispatcher();
        IAttachment *att = prov->attachDatabase(&st, name.toUtf8().constData(), dpb->getBufferLength(&st),
                                                dpb->getBuffer(&st));
        try {
            if (work)
                work(att, &st);
            if (drop)
                att->dropDatabase(&st); // frees the interface
            else
                att->detach(&st);
        } catch (...) {
            att->release();
            throw;
        }
    } catch (const FbException &e) {
        failure = fbText(e.getStatus());
        // The server's codes go with its text, so that a failure is told
        // in words by its kind and the text is known as the server's.
        for (const intptr_t *v = e.getStatus()->getErrors(); v && v[0] != isc_arg_end;
             v += v[0] == isc_arg_cstring ? 3 : 2)
            if (v[0] == isc_arg_gds)
                codes << v[1];
    }
    if (prov)
        prov->release();
    if (dpb)
        dpb->dispose();
    status->dispose();
    if (!failure.isEmpty())
        throw fb::Error(QStringLiteral("%1: %2").arg(name, failure), codes.value(0), 0, codes);
}

QStringList setFiles() { return {kMainFile, kChargesFile, kCalcFile}; }

void syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw fb::Error(QStringLiteral("Не удалось записать на диск %1").arg(path));
    }
    ::close(fd);
}

// A copied main database gets its own period, in the one short attachment
// that also switches forced writes on; the update finds its row only in a
// database that carries this schema's mark, so a damaged template is told.
void finishCopiedMain(const QString &path, bool forcedWrites, int year, int month0, const QString &root)
{
    const QByteArray mark = markOf(QStringLiteral("main"), root).toUtf8();
    const QByteArray yearText = QByteArray::number(year);
    bool found = false;
    attachAndDo(path, forcedWrites ? 1 : -1, false, [&](Firebird::IAttachment *att, Firebird::ThrowStatusWrapper *st) {
        using namespace Firebird;
        ITransaction *tra = att->startTransaction(st, 0, nullptr);
        IStatement *stmt = nullptr;
        IMessageMetadata *in = nullptr;
        try {
            stmt = att->prepare(st, tra, 0,
                                "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = cast(? as integer), "
                                "GLOBAL_SETTINGS_YEAR = cast(? as integer), GLOBAL_SETTINGS_NAME = "
                                "(select lower(MONTH_NAME) from S_MONTH where MONTH_ID = cast(? as integer)) || ' ' || "
                                "cast(? as varchar(8)) "
                                "where (select cast(rdb$description as varchar(200)) from rdb$database) = "
                                "cast(? as varchar(200))",
                                3, 0);
            in = stmt->getInputMetadata(st);
            QByteArray buf(int(in->getMessageLength(st)), '\0');
            auto *b = reinterpret_cast<unsigned char *>(buf.data());
            auto setInt = [&](unsigned i, int v) {
                *reinterpret_cast<ISC_LONG *>(b + in->getOffset(st, i)) = v;
                *reinterpret_cast<short *>(b + in->getNullOffset(st, i)) = 0;
            };
            auto setText = [&](unsigned i, const QByteArray &v) {
                unsigned char *p = b + in->getOffset(st, i);
                *reinterpret_cast<ISC_USHORT *>(p) = ISC_USHORT(v.size());
                std::memcpy(p + 2, v.constData(), size_t(v.size()));
                *reinterpret_cast<short *>(b + in->getNullOffset(st, i)) = 0;
            };
            setInt(0, month0);
            setInt(1, year);
            setInt(2, month0);
            setText(3, yearText);
            setText(4, mark);
            stmt->execute(st, tra, in, b, nullptr, nullptr);
            found = stmt->getAffectedRecords(st) == 1;
            in->release();
            in = nullptr;
            stmt->free(st); // frees the interface
            stmt = nullptr;
            tra->commit(st); // frees the interface
        } catch (...) {
            if (in)
                in->release();
            if (stmt)
                stmt->release();
            tra->release();
            throw;
        }
    });
    if (!found)
        throw fb::Error(QStringLiteral("Шаблон баз данных испорчен: %1 не несет отметки %2")
                            .arg(path, QString::fromUtf8(mark)));
}

void setPeriod(fb::Database &db, int year, int month0)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH=:M, "
                            "GLOBAL_SETTINGS_YEAR=:Y, GLOBAL_SETTINGS_NAME="
                            "(select lower(MONTH_NAME) from S_MONTH where MONTH_ID=:M2) || ' ' || :YT"));
    q.setParam(QStringLiteral("M"), month0);
    q.setParam(QStringLiteral("Y"), year);
    q.setParam(QStringLiteral("M2"), month0);
    q.setParam(QStringLiteral("YT"), QString::number(year));
    q.execCommit();
}

// Fills a new, empty database statement by statement; its mark comes last,
// so that a database without it was not finished.
void fillByStatements(const QString &name, const QString &kind, int year, int month0, const Progress &progress,
                      const QString &root)
{
    fb::Database db(name);
    db.open();
    const QString file = name.section(QRegularExpression(QStringLiteral("[/\\\\:]")), -1);
    applySchemaFrom(db, rootOf(root), kind, SchemaPart::All,
                    progress ? Progress([&](const QString &step) { progress(file + QStringLiteral(": ") + step); })
                             : Progress());
    if (kind == QLatin1String("main"))
        setPeriod(db, year, month0);
    // A database made from older schema files (a test's) has no table of
    // versions: the hash in its mark is all it carries, as such sets did;
    // nor the program's role, which came later.
    if (root.isEmpty()) {
        recordMadeVersion(db);
        grants::grantProgramRights(db);
    }
    run(db, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(markOf(kind, root)), kind);
    db.close();
}

// A set on a server: the files cannot be made beside their place and moved,
// so they are created where they stay, the main database last, and dropped
// again when anything fails.
void createOnServer(const QString &folder, const CreateOptions &opt, int year, int month0)
{
    const QChar sep = folder.contains('\\') ? QChar('\\') : QChar('/');
    const QString prefix = folder.endsWith(sep) ? folder : folder + sep;
    QStringList made;
    try {
        for (const QString &file : {kChargesFile, kCalcFile, kMainFile}) {
            const QString name = prefix + file;
            // Filled with writes the server need not wait for (thousands of
            // statements, each committed), then switched to synchronous
            // writes as the set is to run.
            fb::Database::create(name, false);
            made << name;
            fillByStatements(name, file == kChargesFile ? QStringLiteral("nach") : QStringLiteral("main"), year,
                             month0, opt.progress, opt.schemaRoot);
            if (opt.forcedWrites)
                attachAndDo(name, 1, false);
        }
    } catch (...) {
        for (const QString &name : made) {
            try {
                attachAndDo(name, -1, true);
            } catch (...) {
            }
        }
        throw;
    }
}

QString templateDirName(const QString &root = {}) { return root.isEmpty() ? schemaVersion() : schemaHash(root); }

const QFileDevice::Permissions kWorkingFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup;

bool templateComplete(const QString &folder)
{
    for (const QString &f : setFiles())
        if (!QFileInfo(QDir(folder).filePath(f)).isFile())
            return false;
    return true;
}

// Moves a complete set made in `from` to `target`: a folder not there yet is
// the renamed working folder itself; into a folder that exists, the main
// database, by which a set is found and registered, goes last.
void moveIntoPlace(QTemporaryDir &from, const QString &target, bool fresh, const Progress &progress)
{
    if (fresh) {
        if (!QDir().rename(from.path(), target))
            throw fb::Error(QStringLiteral("Не удалось перенести базы данных в %1").arg(target));
        from.setAutoRemove(false);
        // The temporary folder was private; the set's folder is an ordinary one.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
        return;
    }
    const QDir dir(from.path());
    QStringList moved;
    for (const QString &name : {kCalcFile, kChargesFile, kMainFile}) {
        const QString to = QDir(target).filePath(name);
        if (progress)
            progress(QStringLiteral("Перенос %1").arg(name));
        if (!QFile::rename(dir.filePath(name), to)) {
            for (const QString &m : moved)
                QFile::remove(m);
            throw fb::Error(QStringLiteral("Не удалось перенести базу данных в %1").arg(to));
        }
        moved << to;
    }
}

} // namespace

void setForcedWrites(const QString &path, bool on) { attachAndDo(path, on ? 1 : 0, false); }

void setBackupLock(const QString &path, bool on)
{
    attachAndDo(path, -1, false, [on](Firebird::IAttachment *att, Firebird::ThrowStatusWrapper *st) {
        Firebird::ITransaction *tra = att->startTransaction(st, 0, nullptr);
        try {
            att->execute(st, tra, 0, on ? "ALTER DATABASE BEGIN BACKUP" : "ALTER DATABASE END BACKUP", 3, nullptr,
                         nullptr, nullptr, nullptr);
            tra->commit(st); // frees the interface
        } catch (...) {
            tra->release();
            throw;
        }
    });
}

void dropDatabase(const QString &name) { attachAndDo(name, -1, true); }

QString templateRoot()
{
    const QString env = qEnvironmentVariable("DOMSCHET_TEMPLATE_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        cache = QDir::tempPath();
    return cache + QStringLiteral("/domschet/templates");
}

bool templateReady() { return templateComplete(templateRoot() + '/' + templateDirName()); }

QString templateFolder(const Progress &progress) { return templateFolderOf({}, progress); }

QString templateFolderOf(const QString &schemaRoot, const Progress &progress)
{
    const QString root = templateRoot();
    const QString folder = root + '/' + templateDirName(schemaRoot);
    // The folder appears by one rename once complete, so a complete-looking
    // one needs no lock.
    if (templateComplete(folder))
        return folder;
    if (!QDir().mkpath(root))
        throw fb::Error(QStringLiteral("Не удалось создать папку %1").arg(root));
    QLockFile lock(folder + QStringLiteral(".lock"));
    // Never stale by age: on a busy machine the making takes minutes, and a
    // waiter that took the lock over would work beside the maker. One that
    // died is still noticed, by its process being gone.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (progress)
            progress(QStringLiteral("Ожидание шаблона баз данных, который делает другая программа…"));
        if (!lock.lock())
            throw fb::Error(QStringLiteral("Не удалось занять %1.lock").arg(folder));
    }
    if (templateComplete(folder))
        return folder;
    QDir(folder).removeRecursively(); // what someone else left half-deleted
    if (progress)
        progress(QStringLiteral("Создание шаблона баз данных (один раз для этой версии схемы)…"));
    CreateOptions opt;
    opt.forcedWrites = false;
    opt.periodYear = kTemplateYear;
    opt.periodMonth0 = kTemplateMonth0;
    opt.byStatements = true;
    opt.progress = progress;
    opt.schemaRoot = schemaRoot;
    createDatabaseSet(folder, opt);
    for (const QString &f : setFiles())
        QFile::setPermissions(QDir(folder).filePath(f), QFileDevice::ReadOwner | QFileDevice::ReadUser
                                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Templates of schema versions nobody has made for a month go.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    for (const QFileInfo &other : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (other.fileName() != templateDirName(schemaRoot) && other.lastModified().toUTC() < old) {
            QDir d(other.absoluteFilePath());
            for (const QString &f : d.entryList(QDir::Files))
                QFile::setPermissions(d.filePath(f), kWorkingFile);
            d.removeRecursively();
        }
    return folder;
}

bool finishInterruptedCreation(const QString &folder)
{
    // Into a folder that existed, the complete files are moved one by one:
    // the calculation database, the charges database, the main database. A
    // creation cut between the moves left the first ones in place and the
    // rest in its working folder; those are moved in now.
    const QDir target(folder);
    if (fb::Database::isRemoteName(folder) || !target.exists() || QFileInfo::exists(findFileNoCase(folder, kMainFile))
        || !QFileInfo::exists(target.filePath(kCalcFile)))
        return false;
    const bool chargesInPlace = QFileInfo::exists(target.filePath(kChargesFile));
    const QStringList rest = chargesInPlace ? QStringList{kMainFile} : QStringList{kChargesFile, kMainFile};
    for (const QFileInfo &work : target.entryInfoList({QStringLiteral(".set.creating-*")},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QDir w(work.absoluteFilePath());
        QStringList here = w.entryList(QDir::Files | QDir::Hidden);
        here.sort();
        QStringList want = rest;
        want.sort();
        if (here != want)
            continue;
        // Only the creation's own files: every one carries this schema's mark.
        try {
            for (const auto &[path, kind] :
                 {std::pair{target.filePath(kCalcFile), QStringLiteral("main")},
                  std::pair{chargesInPlace ? target.filePath(kChargesFile) : w.filePath(kChargesFile), QStringLiteral("nach")},
                  std::pair{w.filePath(kMainFile), QStringLiteral("main")}}) {
                fb::Database db(path);
                db.open();
                if (databaseMark(db) != expectedMark(kind))
                    return false;
            }
        } catch (const fb::Error &) {
            return false;
        }
        for (const QString &name : rest)
            if (!QFile::rename(w.filePath(name), target.filePath(name)))
                return false;
        QDir().rmdir(work.absoluteFilePath());
        return true;
    }
    return false;
}

void createDatabaseSet(const QString &folder, const CreateOptions &opt)
{
    const QDate today = QDate::currentDate();
    const int year = opt.periodYear > 0 ? opt.periodYear : today.year();
    const int month0 = opt.periodMonth0 >= 0 ? opt.periodMonth0 : today.month() - 1;
    if (fb::Database::isRemoteName(folder)) {
        createOnServer(folder, opt, year, month0);
        return;
    }

    // The set is made in a temporary folder beside its place and moved there
    // only when complete, so that an interrupted creation leaves no set that
    // looks usable. The temporary folder goes on every failure.
    const QString target = QDir(folder).absolutePath();
    for (const QString &name : setFiles()) {
        const QString f = findFileNoCase(target, name);
        if (QFileInfo::exists(f))
            throw fb::Error(QStringLiteral("Файл базы данных уже существует: %1").arg(f));
    }
    const QFileInfo targetInfo(target);
    const bool fresh = !targetInfo.exists();
    const QString home = fresh ? targetInfo.absolutePath() : target;
    if (!QDir().mkpath(home))
        throw fb::Error(QStringLiteral("Не удалось создать папку %1").arg(home));
    const QString stem = QStringLiteral(".") + (fresh ? targetInfo.fileName() : QStringLiteral("set"))
        + QStringLiteral(".creating-");
    // A creation that was killed leaves its working folder behind; one older
    // than an hour belongs to nobody any more.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &old : QDir(home).entryInfoList({stem + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (old.lastModified().toUTC() < stale)
            QDir(old.absoluteFilePath()).removeRecursively();
    // The template first: made while nothing of this set exists yet.
    const QString tpl = opt.byStatements ? QString() : templateFolderOf(opt.schemaRoot, opt.progress);
    QTemporaryDir tmp(home + QLatin1Char('/') + stem + QStringLiteral("XXXXXX"));
    if (!tmp.isValid())
        throw fb::Error(QStringLiteral("Не удалось создать временную папку в %1").arg(home));
    const QDir dir(tmp.path());
    const QString main = dir.filePath(kMainFile);
    const QString nach = dir.filePath(kChargesFile);
    const QString calc = dir.filePath(kCalcFile);

    if (opt.byStatements) {
        fb::Database::create(main, opt.forcedWrites);
        fillByStatements(main, QStringLiteral("main"), year, month0, opt.progress, opt.schemaRoot);
        fb::Database::create(nach, opt.forcedWrites);
        fillByStatements(nach, QStringLiteral("nach"), year, month0, opt.progress, opt.schemaRoot);
    } else {
        if (opt.progress)
            opt.progress(QStringLiteral("Копирование шаблона баз данных"));
        for (const QString &f : {kMainFile, kChargesFile}) {
            if (!QFile::copy(QDir(tpl).filePath(f), dir.filePath(f)))
                throw fb::Error(QStringLiteral("Не удалось скопировать шаблон %1 в %2")
                                    .arg(QDir(tpl).filePath(f), dir.filePath(f)));
            QFile::setPermissions(dir.filePath(f), kWorkingFile);
        }
        if (opt.progress)
            opt.progress(QStringLiteral("Установка периода"));
        finishCopiedMain(main, opt.forcedWrites, year, month0, opt.schemaRoot);
        if (opt.forcedWrites) {
            if (opt.progress)
                opt.progress(QStringLiteral("Включение синхронной записи"));
            setForcedWrites(nach, true);
        }
    }
    // The calculation database has the main schema: a copy of the new file.
    if (opt.progress)
        opt.progress(QStringLiteral("Создание %1").arg(kCalcFile));
    if (!QFile::copy(main, calc))
        throw fb::Error(QStringLiteral("Не удалось создать %1").arg(calc));
    QFile::setPermissions(calc, kWorkingFile);
    if (opt.forcedWrites && !opt.byStatements) {
        // The copies went through the system's cache: on the disk before the
        // set is moved into place, as a set written with forced writes is.
        if (opt.progress)
            opt.progress(QStringLiteral("Запись на диск"));
        for (const QString &f : setFiles())
            syncToDisk(dir.filePath(f));
    }
    if (opt.progress)
        opt.progress(QStringLiteral("Перенос баз данных в %1").arg(target));
    moveIntoPlace(tmp, target, fresh, opt.progress);
}

} // namespace schema
