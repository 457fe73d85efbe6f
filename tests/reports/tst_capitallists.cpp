// The lists by house for the capital-repair subsidy: flat labels, the six
// groups with each subtotal on its group's last printed row, a page per
// house, the current user's list.
#include "housefixture.h"

#include "reports/capitallists.h"
#include "shell/accounttexts.h"
#include "reports/frame.h"
#include "reports/ownerlists.h"

using namespace fixture;
using namespace housefixture;

namespace {

int owner(int account, const QString &surname, int owns = 1, int archived = 0)
{
    return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_PRVLAD,"
                                     " GILEC_ARHIVE) values (?, ?, 'И', 'О', ?, ?) returning GILEC_NPP"),
                      {account, surname, owns, archived}));
}

void share(int account, int resident, const char *area, int num, int den)
{
    run(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_OP, DOLI_CHISL, DOLI_ZNAM) values (?, ?, ?, ?, ?)"),
        {account, resident, dec(area), num, den});
}

int book(const char *table, const char *stem, int code, const QString &name)
{
    return int(scalar(QStringLiteral("insert into %1 (%2_ID, %2_NAME) values (?, ?) returning %2_NPP")
                          .arg(QLatin1String(table), QLatin1String(stem)),
                      {code, name}));
}

} // namespace

class TestCapitalLists : public QObject {
    Q_OBJECT
    Base f;

private slots:
    void init()
    {
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        app().ReportHouseId = -1;
        app().HideMainPageHeader = false;
        chooseSelection(0);
    }
    void cleanup() { f.stop(); }

    void flatLabel_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("label");
        QTest::newRow("7") << 7 << QString() << " кв.7";
        QTest::newRow("7 б") << 7 << "б" << " кв.7 б";
        QTest::newRow("0 б") << 0 << "б" << " б";
        QTest::newRow("none") << 0 << QString() << QString();
    }
    void flatLabel()
    {
        QFETCH(int, number);
        QFETCH(QString, letter);
        QFETCH(QString, label);
        QCOMPARE(reports::capitalFlatLabel(number, letter), label);
    }

    // Two houses: rows by group then flat, each subtotal on its group's last
    // printed row, flats of settlement type 3 or with second housing left
    // out; the second house on a new page numbered from 1, with the title
    // bands and not the page header there.
    void flatsByGroupAndHousePages()
    {
        const int mun = 1, priv = 2; // the book's own rows
        const int sep = book("S_TIPKW", "TIPKW", 1, QStringLiteral("отдельная")),
                  kom = book("S_TIPKW", "TIPKW", 2, QStringLiteral("коммунальная")),
                  other = book("S_TIPKW", "TIPKW", 3, QStringLiteral("общежитие"));
        const int no = book("S_PRVTORJIL", "PRVTORJIL", 0, QStringLiteral("нет")),
                  yes = book("S_PRVTORJIL", "PRVTORJIL", 1, QStringLiteral("есть"));
        const int h1 = addHouse(1), h2 = addHouse(2);
        auto flat = [&](int house, int n, const QString &letter, int form, int type, int second, const char *op) {
            return account(house, n, letter,
                           {{"LS_FORMASOBSTV_ID", form}, {"LS_TIPKW_ID", type}, {"LS_PRVTORJIL_ID", second},
                            {"LS_OP", dec(op)}, {"LS_GP", dec("10")}});
        };
        // Group 1 (мун, отдельная): flats 3 and 9; group 3 (прив, отдельная):
        // flat 5; flat 9 of group 1 is the highest flat, flat 5 stands
        // between in flat order.
        flat(h1, 9, {}, mun, sep, no, "40");
        flat(h1, 5, {}, priv, sep, no, "30");
        flat(h1, 3, {}, mun, sep, no, "20");
        flat(h1, 7, QStringLiteral("б"), mun, kom, no, "15");
        flat(h1, 4, {}, mun, other, no, "99"); // settlement type 3
        flat(h1, 6, {}, mun, sep, yes, "99");  // second housing
        flat(h2, 1, {}, priv, kom, no, "50");
        app().HideMainPageHeader = true;
        auto r = reports::prepareKind(QStringLiteral("spisoklskapital"), QStringLiteral("spisoklskapital.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        QStringList rows;
        for (const auto &l : showings(*r, QStringLiteral("DetailData1")))
            rows << QStringList{l.value("row1"), l.value("row2"), l.value("row3"), l.value("row5"), l.value("row7"),
                                l.value("row8")}
                        .join(QLatin1Char('|'));
        QCOMPARE(rows, (QStringList{"1| кв.3|муниципальная|20,00||", "2| кв.9|муниципальная|40,00|60,00|20,00",
                                    "3| кв.7 б|муниципальная|15,00|15,00|10,00",
                                    "4| кв.5|приватизированная|30,00|30,00|10,00",
                                    "1| кв.1|приватизированная|50,00|50,00|10,00"}));
        const auto footers = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(footers.size(), 2);
        QCOMPARE(footers[0].value("housetotalop"), QStringLiteral("105,00"));
        QCOMPARE(footers[1].value("housetotalop"), QStringLiteral("50,00"));
        for (int page = 0; page < 2; ++page) {
            QStringList bands;
            for (const auto &b : r->pages[page].bands)
                bands << b.name;
            QVERIFY2(!bands.contains(QStringLiteral("MainPageHeader")), qPrintable(bands.join(',')));
            QCOMPARE(bands.mid(0, 2), (QStringList{"ReportTitle1", "MasterData1"}));
        }
        QCOMPARE(app().HideMainPageHeader, false);
    }

    // No listed flat: the footers with zero totals and no title.
    void noRows()
    {
        const int h1 = addHouse(1);
        account(h1, 1, {}, {{"LS_OP", dec("40")}});
        auto r = reports::prepareKind(QStringLiteral("spisoklskapital"), QStringLiteral("spisoklskapital.frf"));
        QVERIFY(r);
        QVERIFY(showings(*r, QStringLiteral("ReportTitle1")).isEmpty());
        const auto footers = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(footers.size(), 1);
        QCOMPARE(footers[0].value("housetotalop"), QStringLiteral("0,00"));
    }

    void texts()
    {
        QCOMPARE(reports::ownerFlatLabel(7, QStringLiteral("б")), QStringLiteral("7 б"));
        QCOMPARE(reports::ownerFlatLabel(0, QStringLiteral("б")), QStringLiteral(" б"));
        QCOMPARE(reports::percentText(dec("1"), dec("3")), QStringLiteral("33,33%"));
        QCOMPARE(reports::percentText(dec("1"), dec("0")), QString());
        QCOMPARE(reports::basisText(QStringLiteral("12"), QStringLiteral("7-А")), QStringLiteral("Ордер: 12, Договор: 7-А"));
        QCOMPARE(reports::basisText(QString(), QStringLiteral("7-А")), QStringLiteral("Договор: 7-А"));
    }

    // Over all houses each house's percentages and "sti7" add to 100 against
    // its own area; shares of a shared account give a row each; an account
    // without an owner "Неизвестный собственник"; contract codes 0, 3 and 10
    // are not listed; a house of area 0 prints no percentages.
    void ownersAgainstEachHousesArea()
    {
        const int h1 = addHouse(1), h2 = addHouse(2), h3 = addHouse(3);
        const int a1 = account(h1, 1, {}, {{"LS_PRIVAT_ID", 1}, {"LS_OP", dec("40")}});
        const int a2 = account(h1, 2, {}, {{"LS_PRIVAT_ID", 4}, {"LS_OP", dec("30")}});
        account(h1, 3, {}, {{"LS_PRIVAT_ID", 3}, {"LS_OP", dec("30")}}); // not listed, counts in the area
        const int a4 = account(h2, 1, {}, {{"LS_PRIVAT_ID", 9}, {"LS_OP", dec("50")}});
        account(h2, 2, {}, {{"LS_PRIVAT_ID", 1}, {"LS_OP", dec("30")}});
        const int a6 = account(h3, 1, {}, {{"LS_PRIVAT_ID", 1}, {"LS_OP", dec("0")}});
        owner(a1, QStringLiteral("Иванов"));
        owner(a1, QStringLiteral("Ушедший"), 1, 1);
        share(a2, owner(a2, QStringLiteral("Петров")), "20", 2, 3);
        share(a2, owner(a2, QStringLiteral("Сидоров")), "10", 1, 3);
        share(a4, owner(a4, QStringLiteral("Козлов")), "25", 1, 2);
        owner(a6, QStringLiteral("Нулев"));
        app().ReportHouseId = -1;
        auto r = reports::prepareKind(QStringLiteral("spisoklssobstveniki"), QStringLiteral("spisoklssobstveniki.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 3);
        QStringList rows;
        for (const auto &l : showings(*r, QStringLiteral("DetailData1")))
            rows << QStringList{l.value("row1"), l.value("row2"), l.value("row3"), l.value("row4"), l.value("row5")}.join('|');
        QCOMPARE(rows, (QStringList{"1|1|Иванов И О|40,00|40,00%", "2|2|Петров И О|20,00|20,00%",
                                    "3|2|Сидоров И О|10,00|10,00%", "1|1|Козлов И О|25,00|31,25%",
                                    "2|2|Неизвестный собственник|30,00|37,50%", "1|1|Нулев И О|0,00|"}));
        const auto f = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(f.size(), 3);
        auto footer = [&](int house) {
            QStringList out;
            for (int k = 1; k <= 3; ++k)
                out << f[house].value(QStringLiteral("footarea%1").arg(k)) + QLatin1Char('|') +
                           f[house].value(QStringLiteral("footshare%1").arg(k));
            return out;
        };
        QCOMPARE(footer(0), (QStringList{"70,00|70,00%", "30,00|30,00%", "100,00|100,00%"}));
        QCOMPARE(footer(1), (QStringList{"55,00|68,75%", "25,00|31,25%", "80,00|100,00%"}));
        QCOMPARE(footer(2), (QStringList{"0,00|", "0,00|", "0,00|"}));
    }

    // A chosen house none of whose flats is privatised: still its title and
    // its address, and its footers against its own area (nothing owned, all
    // of it not); over all houses with none listed, no percentages at all.
    void ownersOfAHouseWithoutListedFlats()
    {
        const int h1 = addHouse(1);
        account(h1, 1, {}, {{"LS_PRIVAT_ID", 0}, {"LS_OP", dec("200.50")}});
        account(h1, 2, {}, {{"LS_PRIVAT_ID", 3}, {"LS_OP", dec("63.25")}});
        app().ReportHouseId = h1;
        auto r = reports::prepareKind(QStringLiteral("spisoklssobstveniki"), QStringLiteral("spisoklssobstveniki.frf"));
        QVERIFY(r);
        QCOMPARE(showings(*r, QStringLiteral("ReportTitle1")).size(), 1);
        QVERIFY(showings(*r, QStringLiteral("DetailData1")).isEmpty());
        const QString address = HouseAddressText(h1);
        QVERIFY(!address.isEmpty());
        QVERIFY2(r->texts().join('|').contains(address), qPrintable(r->texts().join('|')));
        const auto f = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(f.size(), 1);
        QStringList footer;
        for (int k = 1; k <= 3; ++k)
            footer << f[0].value(QStringLiteral("footarea%1").arg(k)) + QLatin1Char('|') +
                          f[0].value(QStringLiteral("footshare%1").arg(k));
        QCOMPARE(footer, (QStringList{"0,00|0,00%", "263,75|100,00%", "263,75|100,00%"}));

        app().ReportHouseId = -1;
        r = reports::prepareKind(QStringLiteral("spisoklssobstveniki"), QStringLiteral("spisoklssobstveniki.frf"));
        QVERIFY(r);
        const auto all = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].value("footshare3"), QString());
    }

    // One house: names of owners and payers, dates, the basis; a resident
    // of the flat who neither owns nor pays is left out.
    void ownersAndBasis()
    {
        const int h1 = addHouse(1), h2 = addHouse(2);
        const int a1 = account(h1, 4, {}, {{"LS_ETAG_CIFRA", 2}, {"LS_OP", dec("40")}, {"LS_GP", dec("30")},
                                           {"LS_ORDER", QStringLiteral("12")}, {"LS_DOGOVOR", QStringLiteral("7-А")}});
        account(h1, 5, {}, {{"LS_OP", dec("20")}, {"LS_GP", dec("10")}});
        account(h2, 1, {}, {{"LS_OP", dec("99")}});
        const int o1 = owner(a1, QStringLiteral("Иванов"));
        run(QStringLiteral("update T_GILEC set GILEC_DATAPRIB = ? where GILEC_NPP = ?"), {QDate(2001, 2, 3), o1});
        const int p1 = owner(a1, QStringLiteral("Плательщиков"), 0);
        run(QStringLiteral("update T_GILEC set GILEC_EPD = 1 where GILEC_NPP = ?"), {p1});
        owner(a1, QStringLiteral("Жилец"), 0);
        app().ReportHouseId = h1;
        auto r = reports::prepareKind(QStringLiteral("spisoklssob_osnprog"), QStringLiteral("spisoklssob_osnprog.frf"));
        QVERIFY(r);
        const auto l = showings(*r, QStringLiteral("DetailData1"));
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].value("row4"), QStringLiteral("Иванов И О, Плательщиков И О"));
        QCOMPARE(l[0].value("row7"), QStringLiteral("03.02.2001"));
        QCOMPARE(l[0].value("row8"), QStringLiteral("Ордер: 12, Договор: 7-А"));
        QCOMPARE(l[1].value("row4"), QStringLiteral("Неизвестный собственник"));
        QCOMPARE(l[1].value("row1"), QStringLiteral("2"));
        QCOMPARE(showings(*r, QStringLiteral("DetailFooter1"))[0].value("foot5"), QStringLiteral("60,00"));
    }

    // A row per resident, the flat's figures on the first only; the share
    // fraction and the current-benefit mark of each.
    void ownersAndResidents()
    {
        const int h1 = addHouse(1);
        const int a1 = account(h1, 4, {}, {{"LS_PRIVAT_ID", 4}, {"LS_OP", dec("60")}, {"LS_KPROG_ALL", 3}, {"LS_KVVIB_ALL", 1}});
        const int o1 = owner(a1, QStringLiteral("Иванов"));
        share(a1, o1, "30", 1, 2);
        const int r2 = owner(a1, QStringLiteral("Иванова"), 0);
        run(QStringLiteral("insert into T_LGOTU (LGOTU_GILEC_ID, LGOTU_ARHIVE) values (?, 0)"), {r2});
        owner(a1, QStringLiteral("Выбывший"), 0, 1); // left, not an owner
        app().ReportHouseId = h1;
        auto r = reports::prepareKind(QStringLiteral("spisoklssob_ssovmesnprog"), QStringLiteral("spisoklssob_ssovmesnprog.frf"));
        QVERIFY(r);
        const auto l = showings(*r, QStringLiteral("DetailData1"));
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].value("row1"), QStringLiteral("1"));
        QCOMPARE(l[0].value("row7"), QStringLiteral("1/2"));
        QCOMPARE(l[0].value("row8"), QStringLiteral("2"));
        QCOMPARE(l[0].value("row11"), QStringLiteral("Нет"));
        QCOMPARE(l[1].value("row1"), QString());
        QCOMPARE(l[1].value("row6"), QString());
        QCOMPARE(l[1].value("row4"), QStringLiteral("Иванова И О"));
        QCOMPARE(l[1].value("row11"), QStringLiteral("Да"));
    }

    // Two entrances each starting with first-floor flats: "Итого 1 этаж" per
    // entrance, "Всего по 1 подъезду", and the house without its first
    // floors ("st4_2") the whole ("st4_3") less the first floors ("st4_1");
    // a share row "Доля 1/2" and the second-housing area.
    void byEntrance()
    {
        const int h1 = addHouse(1);
        auto flat = [&](int n, int entrance, int floorType, const char *op, const Columns &more = {}, int second = 0) {
            Columns c{{"LS_PD_CIFRA", entrance}, {"LS_ETAJNOST_ID", floorType}, {"LS_PRVTORJIL_ID", second},
                      {"LS_OP", dec(op)}, {"LS_KPROG_ALL", 1}};
            c += more;
            return account(h1, n, {}, c);
        };
        flat(1, 1, 1, "30");
        const int a2 = flat(2, 1, 1, "40", {{"LS_PRIVAT_ID", 4}});
        share(a2, owner(a2, QStringLiteral("Петров")), "40", 1, 2);
        flat(3, 1, 2, "50", {}, 5);
        flat(4, 2, 1, "35");
        flat(5, 2, 2, "45");
        app().ReportHouseId = h1;
        auto r = reports::prepareKind(QStringLiteral("spisoklssob_podezd"), QStringLiteral("spisoklssob_podezd.frf"));
        QVERIFY(r);
        QStringList rows;
        for (const auto &l : showings(*r, QStringLiteral("DetailData1")))
            rows << QStringList{l.value("row1"), l.value("row2"), l.value("row3"), l.value("row4"), l.value("row9")}.join('|');
        QCOMPARE(rows, (QStringList{"1|1||30,00|0,00", "2|2|Доля 1/2|40,00|0,00", "||Итого 1 этаж|70,00|0,00",
                                    "3|3||50,00|50,00", "||Всего по 1 подъезду|120,00|50,00", "4|4||35,00|0,00",
                                    "||Итого 1 этаж|35,00|0,00", "5|5||45,00|0,00", "||Всего по 2 подъезду|80,00|0,00"}));
        const auto f = showings(*r, QStringLiteral("DetailFooter1"));
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].value("footst4_1"), QStringLiteral("105,00"));
        QCOMPARE(f[0].value("footst4_2"), QStringLiteral("95,00"));
        QCOMPARE(f[0].value("footst4_3"), QStringLiteral("200,00"));
        QCOMPARE(app().reportVars.value(QStringLiteral("OP_D")).toString(), QStringLiteral("200,00"));
    }

    // Ownership documents: a page per house with its own title and summary,
    // lines numbered from 1 per house, the flat text; an account outside
    // the chosen selection is not listed.
    void ownershipDocuments()
    {
        const int h1 = addHouse(1), h2 = addHouse(2);
        const int a1 = account(h1, 3, {}, {{"LS_ORDER", QStringLiteral("О-1")}, {"LS_DOGOVOR", QStringLiteral("Д-1")}});
        const int a2 = account(h1, 0, QStringLiteral("б"), {{"LS_ORDER", QStringLiteral("О-2")}});
        const int a3 = account(h2, 5, {}, {{"LS_DOGOVOR", QStringLiteral("Д-3")}});
        account(h2, 6, {}, {{"LS_ORDER", QStringLiteral("чужой")}});
        listFor(1, {a1, a2, a3});
        chooseSelection(5);
        app().ReportHouseId = -1;
        auto r = reports::prepareKind(QStringLiteral("spisoklsdoc"), QStringLiteral("spisoklsdoc.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        QStringList rows;
        for (const auto &l : showings(*r, QStringLiteral("DetailData1")))
            rows << QStringList{l.value("row1"), l.value("row2"), l.value("row3")}.join('|');
        QCOMPARE(rows, (QStringList{"1| б|О-2 ", "2|3|О-1 Д-1", "1|5| Д-3"}));
        QCOMPARE(showings(*r, QStringLiteral("ReportSummary1")).size(), 2);
        QCOMPARE(showings(*r, QStringLiteral("ReportTitle1")).size(), 2);
    }
};

QTEST_MAIN(TestCapitalLists)
#include "tst_capitallists.moc"
