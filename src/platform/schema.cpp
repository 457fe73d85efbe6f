#include "schema.h"

#include "fbdb.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*(\\S+)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = script.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // "SET TERM ^ ;" (and its closing "SET TERM ; ^") switch the terminator.
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive)) {
            QString rest = t.mid(8).trimmed();
            if (rest.endsWith(term))
                rest.chop(term.size());
            rest = rest.trimmed();
            if (!rest.isEmpty()) {
                if (!cur.trimmed().isEmpty())
                    out << cur.trimmed();
                cur.clear();
                term = rest;
                continue;
            }
        }
        if (cur.isEmpty() && (t.isEmpty() || t.startsWith(QLatin1String("--"))))
            continue;
        cur += line + '\n';
        if (t.endsWith(term)) {
            QString s = cur.trimmed();
            s.chop(term.size());
            s = s.trimmed();
            if (!s.isEmpty())
                out << s;
            cur.clear();
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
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

// Tables with our key convention and their columns in declared order.
QList<QPair<QString, QStringList>> keyedTables(fb::Database &db, const QString &only = {})
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(
        "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name) from rdb$relation_fields rf "
        "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
        "where coalesce(r.rdb$system_flag,0)=0 and r.rdb$view_blr is null "
        "and (cast(:ONLY as varchar(63)) is null or rf.rdb$relation_name = :ONLY2) "
        "order by rf.rdb$relation_name, rf.rdb$field_position"));
    q.setParam(QStringLiteral("ONLY"), only.isEmpty() ? fb::Value() : fb::Value(only));
    q.setParam(QStringLiteral("ONLY2"), only.isEmpty() ? fb::Value() : fb::Value(only));
    q.open();
    QList<QPair<QString, QStringList>> out;
    for (; !q.eof(); q.next()) {
        const QString t = q.field(0).toString();
        if (out.isEmpty() || out.last().first != t)
            out.append({t, {}});
        out.last().second << q.field(1).toString();
    }
    q.transaction()->commit();
    QList<QPair<QString, QStringList>> keyed;
    for (const auto &[t, cols] : out) {
        if (!(t.startsWith(QLatin1String("T_")) || t.startsWith(QLatin1String("S_"))))
            continue;
        if (!cols.isEmpty() && cols.first() == t.mid(2) + QStringLiteral("_NPP"))
            keyed.append({t, cols});
    }
    return keyed;
}

} // namespace

void generateTableObjects(fb::Database &db)
{
    const QStringList procs = existing(db, QStringLiteral("select rdb$procedure_name from rdb$procedures"));
    const QStringList gens = existing(db, QStringLiteral("select rdb$generator_name from rdb$generators"));
    const QStringList trigs = existing(db, QStringLiteral("select rdb$trigger_name from rdb$triggers"));

    for (const auto &[table, columns] : keyedTables(db)) {
        const QString key = columns.first();
        const QStringList inputs = columns.mid(1);
        generateKey(db, table, key, gens, trigs);
        const QString gen = objectName(QStringLiteral("GEN_") + table);

        QStringList decl, values, sets;
        for (const QString &c : inputs) {
            decl << QStringLiteral("  %1 TYPE OF COLUMN %2.%1").arg(c, table);
            values << ':' + c;
            sets << QStringLiteral("%1 = :%1").arg(c);
        }
        const QString pi = objectName(table + QStringLiteral("_I"));
        if (!procs.contains(pi)) {
            QString body = QStringLiteral("CREATE PROCEDURE %1%2\nRETURNS (NPP_OUT INTEGER)\nAS\nBEGIN\n"
                                          "  NPP_OUT = GEN_ID(%3, 1);\n"
                                          "  INSERT INTO %4 (%5) VALUES (%6);\nEND")
                               .arg(pi, decl.isEmpty() ? QString() : "(\n" + decl.join(",\n") + ")",
                                    gen, table, (QStringList{key} + inputs).join(", "),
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
                for (const auto &[t, cols] : keyedTables(db, table))
                    generateKey(db, t, cols.first(), {}, {});
            }
        }
    }
    generateTableObjects(db);
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    QDir dir(folder);
    const QStringList all = dir.entryList(QDir::Files);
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

void createDatabaseSet(const QString &folder, const CreateOptions &opt)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString main = dir.filePath(kMainFile);
    const QString nach = dir.filePath(kChargesFile);
    const QString calc = dir.filePath(kCalcFile);
    for (const QString &f : {main, nach, calc})
        if (QFileInfo::exists(findFileNoCase(folder, QFileInfo(f).fileName())))
            throw fb::Error(QStringLiteral("Файл базы данных уже существует: %1").arg(f));

    const QDate today = QDate::currentDate();
    const int year = opt.periodYear > 0 ? opt.periodYear : today.year();
    const int month0 = opt.periodMonth0 >= 0 ? opt.periodMonth0 : today.month() - 1;

    auto build = [&](const QString &path, const QString &kind) {
        fb::Database::create(path, opt.forcedWrites);
        fb::Database db(path);
        db.open();
        applySchema(db, kind);
        if (kind == QLatin1String("main")) {
            // The first period of a new working set is the one given (or today's).
            fb::Query q(&db);
            q.setSql(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH=:M, "
                                    "GLOBAL_SETTINGS_YEAR=:Y, GLOBAL_SETTINGS_NAME="
                                    "(select MONTH_NAME from S_MONTH where MONTH_ID=:M2) || ' ' || :YT"));
            q.setParam(QStringLiteral("M"), month0);
            q.setParam(QStringLiteral("Y"), year);
            q.setParam(QStringLiteral("M2"), month0);
            q.setParam(QStringLiteral("YT"), QString::number(year));
            q.execCommit();
        }
        db.close();
    };
    try {
        build(main, QStringLiteral("main"));
        build(nach, QStringLiteral("nach"));
        // The calculation database has the main schema: a copy of the new file.
        if (!QFile::copy(main, calc))
            throw fb::Error(QStringLiteral("Не удалось создать %1").arg(calc));
    } catch (...) {
        // Leave no half-made set behind.
        for (const QString &f : {main, nach, calc})
            QFile::remove(f);
        throw;
    }
}

} // namespace schema
