// The summaries by house over the shared house walk: numbering, the 22-sum
// test, the current user's list, the breakdowns and the flat walks, on a few
// houses that show each rule.
#include "housefixture.h"

#include "reports/frame.h"
#include "reports/housesummaries.h"

using namespace fixture;
using namespace housefixture;

class TestHouseSummaries : public QObject {
    Q_OBJECT
    Base f;

    std::shared_ptr<report::PreparedReport> prepare(const QString &kind, const QString &templ)
    {
        return reports::prepareKind(kind, templ);
    }

private slots:
    void init()
    {
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        app().ReportHouseId = -1;
        chooseSelection(0);
    }
    void cleanup() { f.stop(); }

    // Three houses, the second with every sum of its accounts at 0: two
    // lines numbered 1 and 2; the totals of the listed accounts only, and a
    // second user's list of the same accounts changes nothing.
    void svodpodomamNumbersPrintedHousesAndCountsTheUsersListOnce()
    {
        const int h1 = addHouse(1), h2 = addHouse(2), h3 = addHouse(3);
        const int a1 = account(h1, 1, {}, {{"LS_OP", dec("40.5")}, {"LS_KPROG_ALL", 2}, {"LS_GAZ", 1}});
        const int a2 = account(h1, 2, {}, {{"LS_OP", dec("30.25")}, {"LS_KPROG_ALL", 1}});
        const int a3 = account(h2, 1, {}, {});
        const int a4 = account(h3, 5, {}, {{"LS_OP", dec("50")}, {"LS_KVPROG_ALL", 3}, {"LS_GAZ", 1}});
        account(h3, 6, {}, {{"LS_OP", dec("99")}}); // not listed
        listFor(1, {a1, a2, a3, a4});
        listFor(2, {a1, a2, a3, a4}); // another user's list at the same time
        chooseSelection(5);
        app().ReportHouseId = h3; // left by a command that asked for a house
        auto r = prepare(QStringLiteral("svodpodomam"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{QStringLiteral("1 | д.1"), QStringLiteral("2 | д.3")}));
        const auto first = showings(*r, QStringLiteral("MasterData1")).first();
        QCOMPARE(first.value(QStringLiteral("line3")), QStringLiteral("2"));     // accounts
        QCOMPARE(first.value(QStringLiteral("line7")), QStringLiteral("70,75")); // total area
        const auto sum = showings(*r, QStringLiteral("ReportSummary1"));
        QCOMPARE(sum.size(), 1);
        QCOMPARE(sum[0].value(QStringLiteral("sum3")), QStringLiteral("4"));     // a1 … a4 once each
        QCOMPARE(sum[0].value(QStringLiteral("sum4")), QStringLiteral("3"));     // permanent residents
        QCOMPARE(sum[0].value(QStringLiteral("sum5")), QStringLiteral("3"));     // temporary residents
        QCOMPARE(sum[0].value(QStringLiteral("sum7")), QStringLiteral("120,75"));
        QCOMPARE(sum[0].value(QStringLiteral("sum17")), QStringLiteral("2")); // gas
        QCOMPARE(app().reportVars.value(QStringLiteral("nameotchet")).toString(), QStringLiteral("Сводная информация по домам"));

        // Without a selection every account counts.
        chooseSelection(0);
        r = prepare(QStringLiteral("svodpodomam"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(showings(*r, QStringLiteral("ReportSummary1"))[0].value(QStringLiteral("sum7")), QStringLiteral("219,75"));
    }

    // A selection that lists no account: the title alone, no line, no totals.
    void emptySelectionPrintsTheTitleOnly()
    {
        const int h1 = addHouse(1);
        account(h1, 1, {}, {{"LS_OP", dec("40")}});
        chooseSelection(5);
        for (const char *kind : {"svodpodomam", "svodpodomam_universal", "svodpodomam_min", "svodpodomam2"}) {
            app().UniversalBreakdown1 = QStringLiteral("Тип договора");
            const QString k = QString::fromLatin1(kind);
            auto r = prepare(k, k == QLatin1String("svodpodomam_universal") ? QStringLiteral("svodpodomam.frf")
                                                                               : k + QStringLiteral(".frf"));
            QVERIFY2(r, kind);
            QCOMPARE(showings(*r, QStringLiteral("ReportTitle1")).size(), 1);
            QVERIFY2(showings(*r, QStringLiteral("MasterData1")).isEmpty(), kind);
            QVERIFY2(showings(*r, QStringLiteral("ReportSummary1")).isEmpty(), kind);
        }
    }

    // Sub-lines by contract type and by rooms numbered "h.s" and the house
    // line after them.
    void subLinesByContractTypeAndRooms()
    {
        const int p1 = int(scalar(QStringLiteral("insert into S_PRIVAT (PRIVAT_ID, PRIVAT_NAME) values (1, 'Найм') returning PRIVAT_NPP")));
        const int p2 = int(scalar(QStringLiteral("insert into S_PRIVAT (PRIVAT_ID, PRIVAT_NAME) values (2, 'Собственность') returning PRIVAT_NPP")));
        const int h1 = addHouse(1), h2 = addHouse(2);
        account(h1, 1, {}, {{"LS_PRIVAT_ID", p1}, {"LS_KOMLS", 2}, {"LS_OP", dec("40")}});
        account(h2, 1, {}, {{"LS_PRIVAT_ID", p1}, {"LS_KOMLS", 1}, {"LS_OP", dec("30")}});
        account(h2, 2, {}, {{"LS_PRIVAT_ID", p2}, {"LS_KOMLS", 3}, {"LS_OP", dec("20")}});
        auto r = prepare(QStringLiteral("svodpodomam_tipsdelki"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{"1.1 | Найм", "1 | д.1", "2.1 | Найм", "2.2 | Собственность", "2 | д.2"}));
        QCOMPARE(app().reportVars.value(QStringLiteral("PoChemu")).toString(), QStringLiteral("Адрес/Тип договора"));
        r = prepare(QStringLiteral("svodpodomam_komnati"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{"1.1 | 2 комнат в л.с.", "1 | д.1", "2.1 | 1 комнат в л.с.",
                                         "2.2 | 3 комнат в л.с.", "2 | д.2"}));
    }

    // The universal summary: one breakdown numbers the second printed house
    // "2.1", "2.2", "2"; two give "2.1.1", "2.1.2", "2.1", then "2.2.1". A
    // house with no listed account takes no number.
    void universalNumbering()
    {
        const int p1 = int(scalar(QStringLiteral("insert into S_PRIVAT (PRIVAT_ID, PRIVAT_NAME) values (1, 'Найм') returning PRIVAT_NPP")));
        const int p2 = int(scalar(QStringLiteral("insert into S_PRIVAT (PRIVAT_ID, PRIVAT_NAME) values (2, 'Собственность') returning PRIVAT_NPP")));
        const int z1 = int(scalar(QStringLiteral("insert into S_ZONA (ZONA_ID, ZONA_NAME) values (1, 'Центр') returning ZONA_NPP")));
        const int z2 = int(scalar(QStringLiteral("insert into S_ZONA (ZONA_ID, ZONA_NAME) values (2, 'Окраина') returning ZONA_NPP")));
        const int h1 = addHouse(1), hEmpty = addHouse(2), h3 = addHouse(3);
        Q_UNUSED(hEmpty);
        account(h1, 1, {}, {{"LS_PRIVAT_ID", p1}, {"LS_ZONA_ID", z1}, {"LS_OP", dec("10")}});
        account(h3, 1, {}, {{"LS_PRIVAT_ID", p1}, {"LS_ZONA_ID", z1}, {"LS_OP", dec("10")}});
        account(h3, 2, {}, {{"LS_PRIVAT_ID", p1}, {"LS_ZONA_ID", z2}, {"LS_OP", dec("20")}});
        account(h3, 3, {}, {{"LS_PRIVAT_ID", p2}, {"LS_ZONA_ID", z1}, {"LS_OP", dec("30")}});

        app().UniversalBreakdown1 = QStringLiteral("Тип договора");
        app().UniversalBreakdown2 = QStringLiteral("Количество комнат"); // one value (0): one breakdown
        auto r = prepare(QStringLiteral("svodpodomam_universal"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{"1.1 | Найм", "1 | д.1", "2.1 | Найм", "2.2 | Собственность", "2 | д.3"}));
        QCOMPARE(app().reportVars.value(QStringLiteral("nameotchet")).toString(),
                 QStringLiteral("Сводная информация по домам в разрезе типов договора"));

        app().UniversalBreakdown2 = QStringLiteral("Тип зоны");
        r = prepare(QStringLiteral("svodpodomam_universal"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{"1.1.1 | Центр", "1.1 | Найм", "1 | д.1", "2.1.1 | Центр", "2.1.2 | Окраина",
                                         "2.1 | Найм", "2.2.1 | Центр", "2.2 | Собственность", "2 | д.3"}));
        QCOMPARE(app().reportVars.value(QStringLiteral("PoChemu")).toString(), QStringLiteral("Адрес/Тип зоны"));
        QCOMPARE(showings(*r, QStringLiteral("ReportSummary1"))[0].value(QStringLiteral("sum3")), QStringLiteral("4"));
    }

    // "Наличие субсидий" splits the accounts by their yes/no code; a house
    // whose accounts hold no value of the breakdown still takes the next
    // number for its house line.
    void universalYesNoAndHouseWithoutValues()
    {
        const int h1 = addHouse(1), h2 = addHouse(2), h3 = addHouse(3);
        account(h1, 1, {}, {{"LS_EXISTSUBSID", 1}, {"LS_OP", dec("10")}});
        account(h1, 2, {}, {{"LS_EXISTSUBSID", 0}, {"LS_OP", dec("20")}});
        account(h1, 3, {}, {{"LS_EXISTSUBSID", 1}, {"LS_OP", dec("5")}});
        account(h2, 1, {}, {{"LS_EXISTSUBSID", 7}, {"LS_OP", dec("8")}}); // no such code
        account(h3, 1, {}, {{"LS_EXISTSUBSID", 0}, {"LS_OP", dec("1")}});
        app().UniversalBreakdown1 = QStringLiteral("Наличие субсидий");
        app().UniversalBreakdown2 = QString();
        auto r = prepare(QStringLiteral("svodpodomam_universal"), QStringLiteral("svodpodomam.frf"));
        QVERIFY(r);
        QCOMPARE(lines(*r), (QStringList{"1.1 | нет", "1.2 | да", "1 | д.1", "2 | д.2", "3.1 | нет", "3 | д.3"}));
        const auto l = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(l[0].value(QStringLiteral("line7")), QStringLiteral("20,00"));
        QCOMPARE(l[1].value(QStringLiteral("line7")), QStringLiteral("15,00"));
        QCOMPARE(l[1].value(QStringLiteral("line3")), QStringLiteral("2"));
    }

    // Flats are counted on a change of number or letter; both accounts of a
    // flat count as accounts and people.
    void byCategoryCountsFlats()
    {
        const int h1 = addHouse(1);
        account(h1, 1, {}, {{"LS_TIPKW_ID", 0}, {"LS_PRIVAT_ID", 0}, {"LS_KPROG_ALL", 2}, {"LS_KOMKV", 2}, {"LS_OP", dec("40")}});
        account(h1, 1, {}, {{"LS_TIPKW_ID", 0}, {"LS_PRIVAT_ID", 0}, {"LS_KPROG_ALL", 1}, {"LS_KOMKV", 2}, {"LS_OP", dec("40")}});
        account(h1, 1, QStringLiteral("а"), {{"LS_TIPKW_ID", 1}, {"LS_PRIVAT_ID", 3}, {"LS_KVPROG_ALL", 1}, {"LS_KOMKV", 1}, {"LS_OP", dec("12.5")}});
        auto r = prepare(QStringLiteral("svodpodomam_min"), QStringLiteral("svodpodomam_min.frf"));
        QVERIFY(r);
        const auto l = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(l.size(), 1);
        const auto &v = app().reportVars;
        QCOMPARE(v.value(QStringLiteral("LS_COUNT")).toInt(), 3);
        QCOMPARE(v.value(QStringLiteral("KW_ALL")).toInt(), 2);
        QCOMPARE(v.value(QStringLiteral("KW_OTD")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("KW_KOM")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("KW_PRIVAT")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("LS_KOMNAT")).toInt(), 3);
        QCOMPARE(v.value(QStringLiteral("CH_ALL")).toInt(), 4);
        QCOMPARE(v.value(QStringLiteral("CH_OTD")).toInt(), 3);
        QCOMPARE(v.value(QStringLiteral("CH_PRIVAT")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("LS_OP")).toString(), QStringLiteral("52,50"));
    }

    // The house attributes of "svodpodomam2": an empty "GOD" without a
    // construction date, the year with one; totals of the printed houses.
    void forSubsidyHouseAttributes()
    {
        const int m = int(scalar(QStringLiteral("insert into S_MATERIAL (MATERIAL_ID, MATERIAL_NAME) values (1, 'Кирпич') returning MATERIAL_NPP")));
        const int h1 = addHouse(1), h2 = addHouse(2);
        run(QStringLiteral("update T_ADRES set ADRES_MATERIAL_ID = ?, ADRES_LIFT = 2, ADRES_PODESD = 3 where ADRES_NPP = ?"), {m, h1});
        run(QStringLiteral("update T_ADRES set ADRES_GOD_PSTR = ?, ADRES_PODESD = 1 where ADRES_NPP = ?"), {QDate(1965, 5, 1), h2});
        account(h1, 1, {}, {{"LS_OPS", dec("40")}, {"LS_PLITA_ID", 2}, {"LS_KOMKV", 2}});
        account(h1, 1, {}, {{"LS_OPS", dec("40")}, {"LS_PLITA_ID", 2}, {"LS_KOMKV", 2}});
        account(h2, 3, {}, {{"LS_OPS", dec("25")}, {"LS_VANNADUH", 1}, {"LS_KOMKV", 1}});
        auto r = prepare(QStringLiteral("svodpodomam2"), QStringLiteral("svodpodomam2.frf"));
        QVERIFY(r);
        const auto l = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].value(QStringLiteral("line3")), QString()); // GOD
        QCOMPARE(l[0].value(QStringLiteral("line4")), QStringLiteral("Кирпич"));
        QCOMPARE(l[0].value(QStringLiteral("line9")), QStringLiteral("1"));  // one flat
        QCOMPARE(l[0].value(QStringLiteral("line11")), QStringLiteral("1")); // electric stove
        QCOMPARE(l[0].value(QStringLiteral("line12")), QStringLiteral("40,00"));
        QCOMPARE(l[1].value(QStringLiteral("line3")), QStringLiteral("1965"));
        const auto s = showings(*r, QStringLiteral("ReportSummary1"));
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].value(QStringLiteral("sum8")), QStringLiteral("4"));  // entrances
        QCOMPARE(s[0].value(QStringLiteral("sum12")), QStringLiteral("65,00"));
        QCOMPARE(s[0].value(QStringLiteral("sum13")), QStringLiteral("1")); // baths
    }
};

QTEST_MAIN(TestHouseSummaries)
#include "tst_housesummaries.moc"
