#include "tablenames.h"

#include "bookregistry.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"

#include <QShowEvent>

namespace refbooks {

int fillTableNames(fb::Database &db)
{
    const QStringList read{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    fb::Transaction trExp(&db, read);
    fb::Query IBQueryExp(&db, &trExp);
    IBQueryExp.setSql(QStringList{QStringLiteral(" select rdb$relation_name from rdb$relations "),
                                  QStringLiteral(" where (rdb$system_flag=0) and (rdb$view_source is null) "),
                                  QStringLiteral(" order by rdb$relation_name asc; ")});
    IBQueryExp.open();
    QStringList tables;
    for (const auto &row : IBQueryExp.rows())
        tables << row.at(0).toString();
    trExp.commit();

    // One reading of the book decides for the whole fill.
    fb::Transaction trBook(&db, read);
    fb::Query IBQueryNAMETABLEMY(&db, &trBook);
    IBQueryNAMETABLEMY.setSql(QStringList{QStringLiteral(" Select * from S_NAMETABLEMY "),
                                          QStringLiteral(" order by NAMETABLEMY_NAMEENG asc; ")});
    IBQueryNAMETABLEMY.open();
    QStringList known;
    const int eng = IBQueryNAMETABLEMY.fieldIndex(QStringLiteral("NAMETABLEMY_NAMEENG"));
    for (const auto &row : IBQueryNAMETABLEMY.rows())
        known << row.at(eng).toString().toUpper();
    trBook.commit();

    fb::Transaction trWrite(&db, read);
    fb::StoredProc IBStoredProcElement(&db, &trWrite);
    int added = 0;
    for (const QString &table : tables) {
        const QString name = QString(table).remove(QLatin1Char(' '));
        if (known.contains(name.toUpper()))
            continue;
        IBStoredProcElement.clearParams();
        IBStoredProcElement.setProcName(QStringLiteral("S_NAMETABLEMY_I"));
        IBStoredProcElement.setParam(QStringLiteral("NAMETABLEMY_ID"), 0);
        IBStoredProcElement.setParam(QStringLiteral("NAMETABLEMY_NAMEENG"), name);
        IBStoredProcElement.setParam(QStringLiteral("NAMETABLEMY_NAMERUS"), QString());
        IBStoredProcElement.execCommit();
        ++added;
    }
    return added;
}

void TableNamesList::showEvent(QShowEvent *e)
{
    // The grid shows the book as it was; the rows added show at the next reopen.
    BookList::showEvent(e);
    if (!e->spontaneous())
        fillTableNames(app().IBDatabase1);
}

BookDescription tableNamesBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_NAMETABLEMY");
    d.caption = QStringLiteral("Наименование таблицы");
    d.listQuery = QStringLiteral("select * from S_NAMETABLEMY");
    d.columns = {{"NAMETABLEMY_ID", "Код"},
                 {"NAMETABLEMY_NAMEENG", "Наименование|английское"},
                 {"NAMETABLEMY_NAMERUS", "Наименование|русское"}};
    d.protection = Protection::Whole;
    d.deleteCheck = DeleteCheck::None;
    d.hasName = false; // either name may stay empty
    d.uniqueCode = false; // every row the fill adds has code 0
    d.fields = {{"NAMETABLEMY_NAMEENG", "Наименование на англиском"},
                {"NAMETABLEMY_NAMERUS", "Наименование на русском"}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> BookList * {
        return new TableNamesList(desc, parent);
    };
    return d;
}

} // namespace refbooks
