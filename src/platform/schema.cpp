#include "schema.h"

#include "fbdb.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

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

namespace {

void generateKey(fb::Database &db, const QString &table, const QString &key,
                 const QStringList &gens, const QStringList &trigs)
{
    const QString gen = objectName(QStringLiteral("GEN_") + table);
    if (!gens.contains(gen))
        run(db, QStringLiteral("CREATE GENERATOR %1").arg(gen), table);
    const QString bi = objectName(table + QStringLiteral("_BI"));
    if (!trigs.contains(bi))
        run(db, QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
                               "BEGIN\n  IF (NEW.%3 IS NULL) THEN NEW.%3 = GEN_ID(%4, 1);\nEND")
                    .arg(bi, table, key, gen),
            table);
}

struct KeyedTable {
    QString table;
    QString key;
    QStringList inputs; // the other stored columns in declared order
    QStringList insertInputs; // those of them a new row is given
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
        "iif(rf.rdb$description starting with :MARK, 1, 0) from rdb$relation_fields rf "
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
    };
    QList<QPair<QString, QList<Col>>> all;
    for (; !q.eof(); q.next()) {
        const QString t = q.field(0).toString();
        if (all.isEmpty() || all.last().first != t)
            all.append({t, {}});
        all.last().second.append({q.field(1).toString(), q.field(2).toInt() != 0, q.field(3).toInt() != 0});
    }
    q.transaction()->commit();
    QList<KeyedTable> keyed;
    for (const auto &[t, cols] : all) {
        if (!(t.startsWith(QLatin1String("T_")) || t.startsWith(QLatin1String("S_"))))
            continue;
        const QString key = t.mid(2) + QStringLiteral("_NPP");
        KeyedTable k{t, {}, {}, {}};
        for (const Col &c : cols) {
            if (c.name == key) {
                if (c.computed)
                    throw fb::Error(QStringLiteral("%1: ключ %2 не может быть вычисляемым").arg(t, key));
                k.key = key;
            } else if (!c.computed) {
                k.inputs << c.name;
                if (!c.notInserted)
                    k.insertInputs << c.name;
            }
        }
        if (!k.key.isEmpty())
            keyed.append(k);
    }
    return keyed;
}

} // namespace

void generateTableObjects(fb::Database &db)
{
    const QStringList procs = existing(db, QStringLiteral("select rdb$procedure_name from rdb$procedures"));
    const QStringList gens = existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"));
    const QStringList trigs = existing(db, QStringLiteral("select rdb$trigger_name from rdb$triggers"));

    for (const KeyedTable &kt : keyedTables(db)) {
        const QString &table = kt.table;
        const QString &key = kt.key;
        const QStringList &inputs = kt.inputs;
        generateKey(db, table, key, gens, trigs);
        const QString gen = objectName(QStringLiteral("GEN_") + table);

        QStringList decl, sets;
        for (const QString &c : inputs) {
            decl << QStringLiteral("  %1 TYPE OF COLUMN %2.%1").arg(c, table);
            sets << QStringLiteral("%1 = :%1").arg(c);
        }
        QStringList insertDecl, values;
        for (const QString &c : kt.insertInputs) {
            insertDecl << QStringLiteral("  %1 TYPE OF COLUMN %2.%1").arg(c, table);
            values << ':' + c;
        }
        const QString pi = objectName(table + QStringLiteral("_I"));
        if (!procs.contains(pi)) {
            QString body = QStringLiteral("CREATE PROCEDURE %1%2\nRETURNS (NPP_OUT INTEGER)\nAS\nBEGIN\n"
                                          "  NPP_OUT = GEN_ID(%3, 1);\n"
                                          "  INSERT INTO %4 (%5) VALUES (%6);\nEND")
                               .arg(pi, insertDecl.isEmpty() ? QString() : "(\n" + insertDecl.join(",\n") + ")",
                                    gen, table, (QStringList{key} + kt.insertInputs).join(", "),
                                    (QStringList{QStringLiteral(":NPP_OUT")} + values).join(", "));
            run(db, body, table);
        }
        const QString pu = objectName(table + QStringLiteral("_U"));
        if (!procs.contains(pu) && !inputs.isEmpty()) {
            QString body = QStringLiteral("CREATE PROCEDURE %1(\n  %2 TYPE OF COLUMN %3.%2,\n%4)\nAS\nBEGIN\n"
                                          "  UPDATE %3 SET %5 WHERE %2 = :%2;\nEND")
                               .arg(pu, key, table, decl.join(",\n"), sets.join(", "));
            run(db, body, table);
        }
        const QString pd = objectName(table + QStringLiteral("_D"));
        if (!procs.contains(pd))
            run(db, QStringLiteral("CREATE PROCEDURE %1(%2 TYPE OF COLUMN %3.%2)\nAS\nBEGIN\n"
                                   "  DELETE FROM %3 WHERE %2 = :%2;\nEND")
                        .arg(pd, key, table),
                table);
    }
}

void applySchema(fb::Database &db, const QString &kind)
{
    // The books both databases keep come first, then the database's own files.
    QStringList files;
    for (const QString &folder : {QStringLiteral("common"), kind}) {
        QDir dir(QStringLiteral(":/db/") + folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    if (files.size() <= 1)
        throw fb::Error(QStringLiteral("Нет файлов схемы базы данных: %1").arg(kind));
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw fb::Error(QStringLiteral("Не читается файл схемы %1").arg(name));
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString &stmt : splitStatements(text)) {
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
    }
    generateTableObjects(db);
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

QString schemaVersion()
{
    static const QString version = [] {
        QCryptographicHash h(QCryptographicHash::Sha1);
        QDirIterator it(QStringLiteral(":/db"), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            h.addData(f.toUtf8());
            h.addData(file.readAll());
        }
        return QString::fromLatin1(h.result().toHex().left(12));
    }();
    return version;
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

QString checkSet(const QString &folder)
{
    const QList<QPair<QString, QString>> files{
        {kMainFile, QStringLiteral("main")}, {kChargesFile, QStringLiteral("nach")}, {kCalcFile, QStringLiteral("main")}};
    for (const auto &[name, kind] : files) {
        const QString path = findFileNoCase(folder, name);
        if (!QFileInfo(path).isFile())
            return QStringLiteral("Нет файла базы данных: %1").arg(path);
        QString mark;
        try {
            fb::Database db(path);
            db.open();
            mark = databaseMark(db);
        } catch (const fb::Error &e) {
            return QStringLiteral("Файл базы данных не открывается: %1\n%2").arg(path, e.message());
        }
        if (mark != expectedMark(kind))
            return mark.startsWith(QLatin1String("domschet "))
                ? QStringLiteral("Файл базы данных создан другой версией схемы (%1, нужна %2): %3")
                      .arg(mark, expectedMark(kind), path)
                : QStringLiteral("Файл базы данных создан не до конца или не программой: %1").arg(path);
    }
    return {};
}

void createDatabaseSet(const QString &folder, const CreateOptions &opt)
{
    // The set is made in a temporary folder beside its place and moved there
    // only when complete, so that an interrupted creation leaves no set that
    // looks usable. The temporary folder goes on every failure.
    const QString target = QDir(folder).absolutePath();
    for (const QString &name : {kMainFile, kChargesFile, kCalcFile}) {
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
    QTemporaryDir tmp(home + QLatin1Char('/') + stem + QStringLiteral("XXXXXX"));
    if (!tmp.isValid())
        throw fb::Error(QStringLiteral("Не удалось создать временную папку в %1").arg(home));
    const QDir dir(tmp.path());
    const QString main = dir.filePath(kMainFile);
    const QString nach = dir.filePath(kChargesFile);
    const QString calc = dir.filePath(kCalcFile);

    const QDate today = QDate::currentDate();
    const int year = opt.periodYear > 0 ? opt.periodYear : today.year();
    const int month0 = opt.periodMonth0 >= 0 ? opt.periodMonth0 : today.month() - 1;

    auto build = [&](const QString &path, const QString &kind) {
        fb::Database::create(path, opt.forcedWrites);
        fb::Database db(path);
        db.open();
        applySchema(db, kind);
        if (kind == QLatin1String("main")) {
            // The first period of a new working set is the one given (or
            // today's), named as the month change names the next one: the
            // month in lower case, a blank, the year.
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
        // The mark comes last: a database without it was not finished.
        run(db, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(expectedMark(kind)), kind);
        db.close();
    };
    build(main, QStringLiteral("main"));
    build(nach, QStringLiteral("nach"));
    // The calculation database has the main schema: a copy of the new file.
    if (!QFile::copy(main, calc))
        throw fb::Error(QStringLiteral("Не удалось создать %1").arg(calc));

    if (fresh) {
        if (!QDir().rename(tmp.path(), target))
            throw fb::Error(QStringLiteral("Не удалось перенести базы данных в %1").arg(target));
        tmp.setAutoRemove(false);
        // The temporary folder was private; the set's folder is an ordinary one.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
        return;
    }
    // Into a folder that exists: the main database, by which a set is found
    // and registered, is moved last.
    QStringList moved;
    for (const QString &name : {kCalcFile, kChargesFile, kMainFile}) {
        const QString to = QDir(target).filePath(name);
        if (!QFile::rename(dir.filePath(name), to)) {
            for (const QString &m : moved)
                QFile::remove(m);
            throw fb::Error(QStringLiteral("Не удалось перенести базу данных в %1").arg(to));
        }
        moved << to;
    }
}

} // namespace schema
