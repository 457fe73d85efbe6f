#include "archivetable.h"

#include "platform/fbdb.h"
#include "textservices.h"

namespace archivetable {

QList<Row> read(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select ARHIV_MONTH, ARHIV_YEAR, ARHIV_FILE from T_ARHIV_MONTH "
                            "order by ARHIV_YEAR, ARHIV_MONTH"));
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
    q.setSql(QStringLiteral("select ARHIV_FILE from T_ARHIV_MONTH where ARHIV_YEAR = ? and ARHIV_MONTH = ?"));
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

void record(fb::Database &main, fb::Transaction &tr, int month0, int year, const QString &file)
{
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("update or insert into T_ARHIV_MONTH (ARHIV_YEAR, ARHIV_MONTH, ARHIV_FILE, ARHIV_MADE) "
                            "values (?, ?, ?, current_timestamp) matching (ARHIV_YEAR, ARHIV_MONTH)"));
    q.setParam(0, year);
    q.setParam(1, month0);
    q.setParam(2, file);
    q.exec();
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
            *error = e.message();
    }
    return out;
}

} // namespace archivetable
