// The configurable account and resident report: columns from the field-set
// dialog, the residents of each account under a selection whose resident
// conditions are joined by "ИЛИ", numbering per flat, running totals per
// house, hidden memos of the unused columns.
#include "housefixture.h"

#include "reports/accountresidentreport.h"
#include "reports/frame.h"
#include "reports/housewalk.h"
#include "selections/fieldsets.h"

#include <QCheckBox>
#include <QSpinBox>

using namespace fixture;
using namespace housefixture;

namespace {

// Ticks are set by row index, so the list is refilled from items first and row i stands for
// items[i]. The match is on the column name, not on the caption shown to the user. A requested
// column that items lacks is passed over without a failure, so a misspelt name would show up only
// in the printed result.
void tick(selections::TickList *list, const QList<selections::FieldChoice> &items, const QStringList &columns)
{
    QStringList captions;
    for (const auto &i : items)
        captions << i.caption;
    list->setItems(captions);
    list->untickAll();
    for (const QString &c : columns)
        for (int i = 0; i < items.size(); ++i)
            if (items[i].column == c)
                list->setTicked(i, true);
}

} // namespace

class TestAccountResidents : public QObject {
    Q_OBJECT
    Base f;

private slots:
    void init()
    {
        // The report variables belong to the application object and outlive a single test, so they
        // are emptied before the next report is built.
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
    }
    void cleanup() { f.stop(); }

    void fieldTexts()
    {
        QCOMPARE(reports::fieldText(fb::Value(dec("45.5"))), QStringLiteral("45,50"));
        QCOMPARE(reports::fieldText(fb::Value(qint64(3))), QStringLiteral("3"));
        // 30.12.1899 is day zero of the old date type and counts as no date, so it prints blank
        // like the null value below.
        QCOMPARE(reports::fieldText(fb::Value(QDate(1899, 12, 30))), QString());
        QCOMPARE(reports::fieldText(fb::Value(QDate(2001, 2, 3))), QStringLiteral("03.02.2001"));
        QCOMPARE(reports::fieldText(fb::Value()), QString());
        // The type decides, not the look: a text made of digits is not numeric and so would not be
        // totalled.
        QVERIFY(!reports::isNumericValue(fb::Value(QStringLiteral("12"))));
    }

    void ownResidentsUnderAnOrSelection()
    {
        const int h1 = addHouse(1), h2 = addHouse(2);
        const int a1 = account(h1, 1, {}, {{"LS_OP", dec("40")}});
        const int a2 = account(h1, 2, {}, {{"LS_OP", dec("30.5")}});
        const int a3 = account(h2, 1, {}, {{"LS_OP", dec("10")}});
        const int a4 = account(h2, 2, {}, {{"LS_OP", dec("99")}}); // not listed
        addResident(a1, QStringLiteral("Иванов"));
        addResident(a1, QStringLiteral("Петров"));
        // Сидоров meets neither condition and must not appear although the flat itself is listed.
        addResident(a1, QStringLiteral("Сидоров"));
        addResident(a2, QStringLiteral("Петров"));
        addResident(a3, QStringLiteral("Иванов"));
        addResident(a4, QStringLiteral("Иванов"));
        // The 1 joins the two conditions by "or". Joined by "and" they would find nobody, since
        // one resident cannot have both surnames.
        const int sel = addSelection(QStringLiteral("Жильцы"), 1); // "ИЛИ"
        addCondition(sel, QStringLiteral("GILEC_NAMEF"), QStringLiteral("="), QStringLiteral("Иванов"));
        addCondition(sel, QStringLiteral("GILEC_NAMEF"), QStringLiteral("="), QStringLiteral("Петров"));
        listFor(1, {a1, a2, a3});

        auto *d = windows::instanceAs<selections::FieldSetDialog>(QStringLiteral("AViborField"));
        QVERIFY(d);
        tick(d->accountList, selections::accountFieldItems(), {QStringLiteral("LS_NOMLS"), QStringLiteral("LS_OP")});
        tick(d->residentList, selections::residentFieldItems(), {QStringLiteral("POL_NAME")});
        d->byResidentsBox->setChecked(true);
        d->byFlatsBox->setChecked(true);
        // A spin box clamps what it is given to its range, so the range is widened before the key
        // is set.
        d->otborKey->setMinimum(-100000);
        d->otborKey->setValue(sel);

        auto r = reports::prepareKind(QStringLiteral("lsjilec"), QStringLiteral("lsjilec.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        QStringList people;
        for (const auto &l : showings(*r, QStringLiteral("DetailData1")))
            people << l.value("resnum") + QLatin1Char(' ') + l.value("resfio");
        // Numbers restart with the flat: a1 gives 1 and 2, a2 gives 1, a3 gives 1. The blanks
        // after the surname are part of the printed text; addResident was given a surname only.
        QCOMPARE(people, (QStringList{"1 Иванов  ", "2 Петров  ", "1 Петров  ", "1 Иванов  "}));
        const auto totals = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(totals.size(), 2);
        // 40 + 30.50 = 70.50 for the first house. The second starts again from zero and shows
        // 10.00, without the 99 of the account left out of the list.
        QCOMPARE(totals[0].value("total2"), QStringLiteral("70,50"));
        QCOMPARE(totals[1].value("total2"), QStringLiteral("10,00"));
        QCOMPARE(totals[0].value("total1"), QStringLiteral("0")); // a text column has no total
        const auto header = showings(*r, QStringLiteral("MasterHeader1"));
        QVERIFY(!header.isEmpty());
        QCOMPARE(header[0].value("memo14"), QStringLiteral("Общая площадь л/с"));
        QVERIFY(header[0].contains("memo15"));  // column 3 stays
        QVERIFY(!header[0].contains("memo19")); // columns 4 … 10 hidden
    }

    // Every field the dialog offers is a column the report's walk reads, a
    // card lookup's book name included: none prints blank for want of a join.
    void everyOfferedFieldIsReadByTheWalk()
    {
        // LS_ZONA_ID holds the generated key ZONA_NPP, not the 7 stored in ZONA_ID, so the key is
        // taken from the insert.
        const int zone = int(scalar(QStringLiteral("insert into S_ZONA (ZONA_ID, ZONA_NAME) values (7, 'центр') "
                                                    "returning ZONA_NPP")));
        account(addHouse(1), 1, {}, {{"LS_ZONA_ID", zone}, {"LS_KUHN", dec("8.5")}});
        QStringList missing, read;
        int accounts = 0;
        reports::walkHouses(reports::houseWalkQuery(false, -1), [&](const reports::WalkHouse &h) {
            for (const reports::AccountRow &a : h.accounts) {
                ++accounts;
                for (const selections::FieldChoice &f : selections::accountFieldItems())
                    if (!a.has(f.column))
                        missing << f.caption + QStringLiteral(": ") + f.column;
                read << a.text(QStringLiteral("ZONA_NAME")) << reports::fieldText(a.value(QStringLiteral("LS_KUHN")));
            }
        });
        // Without this check a walk that met no account would leave the list of missing columns
        // empty and the test would pass for nothing.
        QCOMPARE(accounts, 1);
        QCOMPARE(missing, QStringList());
        QCOMPARE(read, (QStringList{QStringLiteral("центр"), QStringLiteral("8,50")}));
    }
};

QTEST_MAIN(TestAccountResidents)
#include "tst_accountresidents.moc"
