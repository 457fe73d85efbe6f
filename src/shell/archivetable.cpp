#include "archivetable.h"

#include "platform/fbdb.h"
#include "textservices.h"
#include "failurewords.h"

#include <QUuid>

namespace archivetable {

QList<Row> read(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select ARHIV_MONTH, ARHIV_YEAR, ARHIV_FILE from T_ARHIV_MONTH "
                            "where ARHIV_MADE is not null order by ARHIV_YEAR, ARHIV_MONTH"));
    q.open();
    QList<Row> out;
    for (; !q.eof(); q.next())
        out << Row{int(q.field(0).toInt()), int(q.field(1).toInt()), q.field(2).toString().trimmed()};
    q.transaction()->commit();
    q.close();
    return out;
}

Row find(fb::Database &main, int month0, int year)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select ARHIV_FILE from T_ARHIV_MONTH where ARHIV_YEAR = ? and ARHIV_MONTH = ? "
                            "and ARHIV_MADE is not null"));
    q.setParam(0, year);
    q.setParam(1, month0);
    q.open();
    Row r{month0, year, QString()};
    if (!q.eof())
        r.file = q.field(0).toString().trimmed();
    q.transaction()->commit();
    q.close();
    return r;
}

void record(fb::Database &main, fb::Transaction &tr, int month0, int year, const QString &file, const QString &mark)
{
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("update or insert into T_ARHIV_MONTH (ARHIV_YEAR, ARHIV_MONTH, ARHIV_FILE, ARHIV_MADE, "
                            "ARHIV_MARK) values (?, ?, ?, current_timestamp, ?) matching (ARHIV_YEAR, ARHIV_MONTH)"));
    q.setParam(0, year);
    q.setParam(1, month0);
    q.setParam(2, file);
    q.setParam(3, mark.isEmpty() ? fb::Value() : fb::Value(mark));
    q.exec();
}

QString begin(fb::Database &main, int month0, int year, const QString &file)
{
    const QString mark = QUuid::createUuid().toString(QUuid::WithBraces);
    fb::Transaction tr(&main);
    tr.start();
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("update or insert into T_ARHIV_MONTH (ARHIV_YEAR, ARHIV_MONTH, ARHIV_FILE, ARHIV_MADE, "
                            "ARHIV_MARK) values (?, ?, ?, null, ?) matching (ARHIV_YEAR, ARHIV_MONTH)"));
    q.setParam(0, year);
    q.setParam(1, month0);
    q.setParam(2, file);
    q.setParam(3, mark);
    q.exec();
    tr.commit();
    return mark;
}

QList<Begun> begun(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select ARHIV_MONTH, ARHIV_YEAR, ARHIV_FILE, ARHIV_MARK from T_ARHIV_MONTH "
                            "where ARHIV_MADE is null order by ARHIV_YEAR, ARHIV_MONTH"));
    q.open();
    QList<Begun> out;
    for (; !q.eof(); q.next())
        out << Begun{int(q.field(0).toInt()), int(q.field(1).toInt()), q.field(2).toString().trimmed(),
                     q.field(3).toString().trimmed()};
    q.transaction()->commit();
    q.close();
    return out;
}

void forget(fb::Database &main, int month0, int year, const QString &mark)
{
    fb::execute(main,
                QStringLiteral("delete from T_ARHIV_MONTH where ARHIV_YEAR = ? and ARHIV_MONTH = ? "
                               "and ARHIV_MADE is null and ARHIV_MARK is not distinct from ?"),
                {year, month0, mark.isEmpty() ? fb::Value() : fb::Value(mark)});
}

QString markIn(fb::Database &db, int month0, int year)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'T_ARHIV_MONTH' "
                            "and RDB$FIELD_NAME = 'ARHIV_MARK'"));
    q.open();
    const bool has = q.field(0).toInt() > 0;
    q.transaction()->commit();
    q.close();
    if (!has)
        return QString();
    q.setSql(QStringLiteral("select ARHIV_MARK from T_ARHIV_MONTH where ARHIV_YEAR = ? and ARHIV_MONTH = ?"));
    q.setParam(0, year);
    q.setParam(1, month0);
    q.open();
    const QString mark = q.eof() ? QString() : q.field(0).toString().trimmed();
    q.transaction()->commit();
    q.close();
    return mark;
}

QList<DatabaseEntry> serverArchives(const QString &mainPath, QString *error)
{
    QList<DatabaseEntry> out;
    const int sep = dblist::lastSeparator(mainPath);
    const QString prefix = sep >= 0 ? mainPath.left(sep + 1) : QString();
    try {
        fb::Database db(mainPath);
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
        for (const Row &r : read(db))
            out << DatabaseEntry{MonthNameNominative(r.month0 + 1) + QLatin1Char(' ') + QString::number(r.year),
                                 prefix + r.file};
        db.close();
    } catch (const fb::Error &e) {
        out.clear();
        if (error)
            *error = failurewords::text(e, mainPath);
    }
    return out;
}

} // namespace archivetable
