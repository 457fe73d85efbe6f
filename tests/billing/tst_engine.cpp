// The server calculation of charges and benefits: the worked accounts A and B
// kopeck-exact, a benefit of one half on a three-person flat, the fall-back to
// the norm (and a meter's reading after months by the norm, a replaced
// meter's too), the rate precedence, idempotence and scope, percent
// services, the house meter, and the list of services the calculation
// cannot charge; the bank percentage group's total to the last unit.
#include "dbtest.h"
#include "billing/monthchange.h"
#include "billing/rebuildamountsdue.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "reports/epdrules.h"
#include "shell/transferdb.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Period March 2010, house 1, services ТО (area, social-norm split), heating
// (area) and cold water (persons, norm 6.935); account A (101): 54.3 m², three
// residents; account B (102): 47.8 m², two residents, cold water by its flat
// meter 112.400 → 127.650.
const char *const kFixture[] = {
    "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2010, GLOBAL_SETTINGS_KOLDNEY = 31",
    "insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (1, 1)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (1, 2, 'ТО', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (2, 3, 'Отопление', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (3, 4, 'ХВС', -1, 1, 0)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_NAME_SHORT, USLUGS_USLUG_ID) values (11, 'ТО', 'Содержание', 1)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (12, 'Отопление', 2)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (13, 'ХВС', 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (1, 1, 1, 1, 1)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (2, 1, 1, 0, 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (3, 2, 1, 0, 4)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 14.37, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (2, 19.84, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 17.52, 2, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 21.60, 3, 1)",
    "insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) values (1, 6.935, 3, 1)",
    "insert into T_LS (LS_NPP, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) values (101, 1, 1, 54.3, 3, 3)",
    "insert into T_LS (LS_NPP, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) values (102, 1, 2, 47.8, 2, 2)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 3, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 3, 2)",
    "insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, "
    " SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 102, 3, 2, 112.4, 127.65)",
};

// The charge rows of an account: service|code|kind|for what|quantity|tariff|sum|share.
const char *const kChargeRows =
    "select NACHFULL_USLUG_ID || '|' || NACHFULL_USLUGS_ID || '|' || NACHFULL_VIDNACH_ID || '|' || "
    " NACHFULL_ZACHTONACH_ID || '|' || NACHFULL_NASKOLKONACH || '|' || NACHFULL_TARIF || '|' || NACHFULL_SUMMA || '|' || "
    " NACHFULL_DOLI_ID || '|' || NACHFULL_NASKOLKONACH_M || '|' || NACHFULL_SUMMA_M "
    "from T_NACHFULL where NACHFULL_NOMLS_ID = ? order by NACHFULL_USLUG_ID, NACHFULL_DOLI_ID, NACHFULL_ZACHTONACH_ID";

const char *const kBenefitRows =
    "select LGPOTERIFULL_USLUG_ID || '|' || LGPOTERIFULL_ZACHTONACH_ID || '|' || LGPOTERIFULL_NASKOLKONACH || '|' || "
    " LGPOTERIFULL_TARIF || '|' || LGPOTERIFULL_SUMMA || '|' || LGPOTERIFULL_LG_ID || '|' || LGPOTERIFULL_GILEC_ID || '|' || "
    " LGPOTERIFULL_DOP_LGOTU "
    "from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = ? "
    "order by LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_ZACHTONACH_ID, LGPOTERIFULL_LGOTU_ID";

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    fb::Database *m_main = nullptr;

    void exec(const QString &sql, const QList<fb::Value> &params = {}) { fb::execute(*m_main, sql, params); }
    void call(const char *proc, int account = 0)
    {
        if (account)
            exec(QStringLiteral("execute procedure %1 (?)").arg(QLatin1String(proc)), {account});
        else
            exec(QStringLiteral("execute procedure %1").arg(QLatin1String(proc)));
    }
    QStringList rows(const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::dump(sql, params, m_main);
    }
    QString value(const QString &sql, const QList<fb::Value> &params = {})
    {
        const QStringList r = rows(sql, params);
        return r.isEmpty() ? QString() : r.first();
    }
    QStringList charges(int account) { return rows(QString::fromLatin1(kChargeRows), {account}); }
    QStringList benefits(int account) { return rows(QString::fromLatin1(kBenefitRows), {account}); }

    // Account B's cold water as a new office bills it from January 2024:
    // 180.00 a cubic metre, a norm of 1.5 for each of its two residents
    // (3 m³, 540.00, a month by the norm), its meter last read at 100 in
    // December and not read in January.
    void waterFromJanuary()
    {
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2024, "
                            " GLOBAL_SETTINGS_KOLDNEY = 31, GLOBAL_SETTINGS_NAME = 'Январь 2024'"));
        exec(QStringLiteral("update T_STAVKI set STAVKI_TARIF = 180 where STAVKI_USLUG_ID = 3"));
        exec(QStringLiteral("update T_NORMPOTR set NORMPOTR_TARIF = 1.5 where NORMPOTR_USLUG_ID = 3"));
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_OLD = 100, SHETCHIK_POKAZ_NEW = 0 "
                            "where SHETCHIK_NOMLS_ID = 102"));
    }
    // Account B's cold water with the worked example's rate and norm, from
    // October 2023: three residents, 6.935 m³ each at 21.60 (20.805 m³,
    // 449.39, a month by the norm), its meter last read at 100 and not read
    // in October.
    void waterFromOctober()
    {
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 9, GLOBAL_SETTINGS_YEAR = 2023, "
                            " GLOBAL_SETTINGS_KOLDNEY = 31, GLOBAL_SETTINGS_NAME = 'Октябрь 2023'"));
        exec(QStringLiteral("update T_LS set LS_KPROG = 3, LS_KPROG_ALL = 3 where LS_NPP = 102"));
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_OLD = 100, SHETCHIK_POKAZ_NEW = 0 "
                            "where SHETCHIK_NOMLS_ID = 102"));
    }
    // Account B's October water recalculated, as the runs write their rows,
    // each "shet|quantity|tariff|sum|days|kind": the reversal of the month's
    // row (SHET 0) or the month computed again (1), with the month's
    // quantity and tariff and the days' part of its sum; kind 1 by
    // certificate, 2 a rate recalculation.
    void writeOctoberRecalculation(const QStringList &rows)
    {
        for (const QString &row : rows) {
            const QStringList r = row.split(QLatin1Char('|'));
            const int kind = r[5].toInt();
            exec(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                " NACHFULLPER_NASKOLKONACH, NACHFULLPER_TARIF, NACHFULLPER_SUMMA, NACHFULLPER_ZACHTONACH_ID, "
                                " NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, NACHFULLPER_YEAR_A, "
                                " NACHFULLPER_MONTH_A, NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_SHET, "
                                " NACHFULLPER_TIPPER_ID, NACHFULLPER_VIDNACH_ID, NACHFULLPER_USLUGS_ID) "
                                "values (102, 3, ?, ?, ?, 1, 0, ?, ?, 2023, 10, ?, 31, ?, ?, 0, 13)"),
                 {r[1], r[2], r[3], kind == 1 ? 1 : -1, kind == 2 ? 1 : -1, r[4].toInt(), r[0].toInt(), kind});
        }
    }

    // Account B's water rows: kind|quantity|sum|share.
    QStringList water(fb::Database *db = nullptr)
    {
        return testsupport::dump(QStringLiteral("select NACHFULL_VIDNACH_ID || '|' || NACHFULL_NASKOLKONACH || '|' || "
                                                " NACHFULL_SUMMA || '|' || NACHFULL_DOLI_ID from T_NACHFULL "
                                                "where NACHFULL_NOMLS_ID = 102 and NACHFULL_USLUG_ID = 3 "
                                                "order by NACHFULL_DOLI_ID desc"),
                                 {}, db ? db : m_main);
    }
    // The reading typed for account B's meter this month.
    void read(const char *reading)
    {
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = ? where SHETCHIK_NOMLS_ID = 102"),
             {QString::fromLatin1(reading)});
    }
    // Account B charged, then the month closed: by the program's month
    // change, or, where the archive and the ledger's carry are not what a
    // test looks at, by what the change does to the engine's inputs alone
    // (the next period, then the meters' month step).
    void chargeAndClose(bool wholeChange = true)
    {
        call("RASHET_NACH_LS_ONE", 102);
        if (wholeChange) {
            closeMonth();
            return;
        }
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_YEAR = GLOBAL_SETTINGS_YEAR "
                            " + iif(GLOBAL_SETTINGS_MONTH = 11, 1, 0), GLOBAL_SETTINGS_MONTH = mod(GLOBAL_SETTINGS_MONTH + 1, 12)"));
        call("NEW_MONTH_SHETCHIK", 2);
    }
    // The month closed by the program's month change, as charged last.
    void closeMonth()
    {
        billing::MonthChange change(*m_main, billing::DatabaseLocation::forLocalFile(m_set->mainPath()));
        QCOMPARE(change.run({}), billing::MonthChange::Result::Done);
    }
    // Account B's water line of the open month: billed quantity|metered consumption.
    QString waterLine()
    {
        return value(QStringLiteral("select N_NASKOLKONACH || '|' || FAKTOBRASH from NACH_OPLAT_USL_ONELS(102, "
                                    " (select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS), "
                                    " (select GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS)) where USLUG_NPP = 3"));
    }

    // Account A's benefit: one grant of half off maintenance and communal
    // services, for three persons, to its permanent owner-resident.
    void grantHalf(int lgotu = 1, const char *coefficient = "0.5", int lg = 1)
    {
        if (value(QStringLiteral("select count(*) from T_GILEC where GILEC_NPP = 501")) == QLatin1String("0"))
            exec(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_PRVLAD) "
                                "values (501, 101, 0, 1)"));
        exec(QStringLiteral("insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, "
                            " LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU) values (?, 'Ветеран труда', 1, ?, 1, 1, 1, ?)"),
             {lg, QString::fromLatin1(coefficient), QString::fromLatin1(coefficient)});
        exec(QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
                            " LGOTU_DATNLG) values (?, 101, 501, ?, 3, '2009-01-01')"),
             {lgotu, lg});
    }

private slots:
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        m_main = new fb::Database(m_set->mainPath());
        m_main->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_main->open();
        for (const char *sql : kFixture)
            exec(QString::fromUtf8(sql));
    }
    void cleanup()
    {
        delete m_main;
        delete m_set;
        m_main = nullptr;
        m_set = nullptr;
    }

    // Accounts A and B as worked out by hand, through the all-accounts run
    // and through each account's own run alike.
    void workedExamples_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("each account") << false;
        QTest::newRow("all accounts") << true;
    }
    void workedExamples()
    {
        QFETCH(bool, all);
        if (all) {
            call("RASHET_NACH_LS_ALL");
        } else {
            call("RASHET_NACH_LS_ONE", 101);
            call("RASHET_NACH_LS_ONE", 102);
        }
        QCOMPARE(charges(101), (QStringList{"1|11|0|1|54.0000|14.3700|775.98|0|0.0000|0.00",
                                            "1|11|0|2|0.3000|19.8400|5.95|0|0.0000|0.00",
                                            "2|12|0|3|54.3000|17.5200|951.34|0|0.0000|0.00",
                                            "3|13|0|1|20.8050|21.6000|449.39|0|0.0000|0.00"}));
        QCOMPARE(charges(102), (QStringList{"1|11|0|1|42.0000|14.3700|603.54|0|0.0000|0.00",
                                            "1|11|0|2|5.8000|19.8400|115.07|0|0.0000|0.00",
                                            "2|12|0|3|47.8000|17.5200|837.46|0|0.0000|0.00",
                                            "3|13|2|3|15.2500|21.6000|329.40|0|0.0000|0.00"}));
        QCOMPARE(value(QStringLiteral("select sum(NACHFULL_SUMMA) from T_NACHFULL where NACHFULL_NOMLS_ID = 101")),
                 QStringLiteral("2182.66"));
        QCOMPARE(value(QStringLiteral("select sum(NACHFULL_SUMMA) from T_NACHFULL where NACHFULL_NOMLS_ID = 102")),
                 QStringLiteral("1885.47"));
    }


    // Quantity by basis: kind, meters, counts, norm, split, items and flags.
    void quantityByBasis_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("account");
        QTest::addColumn<int>("service");
        QTest::addColumn<QStringList>("expected"); // for what|quantity|tariff|sum|kind
        QTest::newRow("temporary resident") << "update T_LS set LS_KVPROG_ALL = 1 where LS_NPP = 101" << 101 << 3
                                            << QStringList{"1|20.8050|21.6000|449.39|0", "7|6.9350|21.6000|149.80|0"};
        QTest::newRow("temporarily absent") << "update T_LS set LS_KVVIB_ALL = 1 where LS_NPP = 101" << 101 << 3
                                            << QStringList{"1|13.8700|21.6000|299.59|0"};
        QTest::newRow("absent keeps the social norm") << "update T_LS set LS_KVVIB_ALL = 1 where LS_NPP = 101" << 101 << 1
                                                      << QStringList{"1|54.0000|14.3700|775.98|0", "2|0.3000|19.8400|5.95|0"};
        QTest::newRow("nobody registered: all over the norm")
            << "update T_LS set LS_KPROG_ALL = 0 where LS_NPP = 101" << 101 << 1 << QStringList{"2|54.3000|19.8400|1077.31|0"};
        QTest::newRow("nobody registered: no persons") << "update T_LS set LS_KPROG_ALL = 0 where LS_NPP = 101" << 101 << 3
                                                       << QStringList{};
        QTest::newRow("within the norm: no surplus row") << "update T_LS set LS_OP = 50 where LS_NPP = 101" << 101 << 1
                                                         << QStringList{"1|50.0000|14.3700|718.50|0"};
        QTest::newRow("no surplus rate: the main one")
            << "update T_STAVKI set STAVKI_VISIBLE = 0 where STAVKI_ID = 2" << 101 << 1
            << QStringList{"1|54.0000|14.3700|775.98|0", "2|0.3000|14.3700|4.31|0"};
        QTest::newRow("living area") << "update S_USLUG_CALC set USLUG_CALC_PLOSHAD = 2 where USLUG_CALC_USLUG_ID = 2; "
                                        "update T_LS set LS_GP = 40.1 where LS_NPP = 101"
                                     << 101 << 2 << QStringList{"3|40.1000|17.5200|702.55|0"};
        QTest::newRow("radio points") << "update S_USLUG_CALC set USLUG_CALC_BAZA = 5 where USLUG_CALC_USLUG_ID = 2; "
                                         "update S_USLUGS set USLUGS_ID_GCJS = 9 where USLUGS_ID = 12; "
                                         "update T_LS set LS_RAD = 2 where LS_NPP = 101"
                                      << 101 << 2 << QStringList{"3|2.0000|17.5200|35.04|0"};
        QTest::newRow("antennas") << "update S_USLUG_CALC set USLUG_CALC_BAZA = 5 where USLUG_CALC_USLUG_ID = 2; "
                                     "update S_USLUGS set USLUGS_ID_GCJS = 8 where USLUGS_ID = 12; "
                                     "update T_LS set LS_ANT = 0 where LS_NPP = 101"
                                  << 101 << 2 << QStringList{};
        QTest::newRow("no locking device") << "update S_USLUG_CALC set USLUG_CALC_BAZA = 5 where USLUG_CALC_USLUG_ID = 2; "
                                              "update S_USLUGS set USLUGS_ID_GCJS = 10 where USLUGS_ID = 12"
                                           << 101 << 2 << QStringList{};
        QTest::newRow("a locking device") << "update S_USLUG_CALC set USLUG_CALC_BAZA = 5 where USLUG_CALC_USLUG_ID = 2; "
                                             "update S_USLUGS set USLUGS_ID_GCJS = 10 where USLUGS_ID = 12; "
                                             "update T_LS set LS_TIPZU_ID = 2 where LS_NPP = 101"
                                          << 101 << 2 << QStringList{"3|1.0000|17.5200|17.52|0"};
        QTest::newRow("one item") << "update S_USLUG_CALC set USLUG_CALC_BAZA = 5 where USLUG_CALC_USLUG_ID = 2" << 101 << 2
                                  << QStringList{"3|1.0000|17.5200|17.52|0"};
        QTest::newRow("switched off by a flag")
            << "update S_USLUG_CALC set USLUG_CALC_PRIZNAK = 'LS_LIFT' where USLUG_CALC_USLUG_ID = 2" << 101 << 2
            << QStringList{};
        QTest::newRow("switched on by a flag")
            << "update S_USLUG_CALC set USLUG_CALC_PRIZNAK = 'LS_LIFT' where USLUG_CALC_USLUG_ID = 2; "
               "update T_LS set LS_LIFT = 1 where LS_NPP = 101"
            << 101 << 2 << QStringList{"3|54.3000|17.5200|951.34|0"};
        QTest::newRow("flag value in the list")
            << "update S_USLUG_CALC set USLUG_CALC_PRIZNAK = 'LS_FORMASOBSTV_ID', USLUG_CALC_PRIZNAK_VAL = '2, 5' "
               "where USLUG_CALC_USLUG_ID = 2; update T_LS set LS_FORMASOBSTV_ID = 5 where LS_NPP = 101"
            << 101 << 2 << QStringList{"3|54.3000|17.5200|951.34|0"};
        QTest::newRow("flag value not in the list")
            << "update S_USLUG_CALC set USLUG_CALC_PRIZNAK = 'LS_FORMASOBSTV_ID', USLUG_CALC_PRIZNAK_VAL = '2, 5' "
               "where USLUG_CALC_USLUG_ID = 2; update T_LS set LS_FORMASOBSTV_ID = 25 where LS_NPP = 101"
            << 101 << 2 << QStringList{};
        QTest::newRow("kind from the service") << "update T_LS_USLUG set LS_USLUG_VIDNACH_ID = -1; "
                                                  "update S_USLUG set USLUG_VIDNACH_ID = 2 where USLUG_NPP = 3"
                                               << 102 << 3 << QStringList{"3|15.2500|21.6000|329.40|2"};
        QTest::newRow("two meters, one unread")
            << "insert into T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, "
               " SHETCHIK_POKAZ_NEW) values (102, 3, 2, 10, 0)"
            << 102 << 3 << QStringList{"1|13.8700|21.6000|299.59|0"};
        QTest::newRow("two meters read")
            << "insert into T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, "
               " SHETCHIK_POKAZ_NEW) values (102, 3, 2, 10, 12.5)"
            << 102 << 3 << QStringList{"3|17.7500|21.6000|383.40|2"};
        QTest::newRow("halves away from zero") << "update T_STAVKI set STAVKI_TARIF = 14.35 where STAVKI_USLUG_ID = 2" << 101
                                               << 2 << QStringList{"3|54.3000|14.3500|779.21|0"};
        QTest::newRow("no norm: per person") << "delete from T_NORMPOTR" << 101 << 3
                                             << QStringList{"1|3.0000|21.6000|64.80|0"};
    }
    void quantityByBasis()
    {
        QFETCH(QString, change);
        QFETCH(int, account);
        QFETCH(int, service);
        QFETCH(QStringList, expected);
        for (const QString &sql : change.split(QStringLiteral("; ")))
            exec(sql);
        call("RASHET_NACH_LS_ONE", account);
        QCOMPARE(rows(QStringLiteral("select NACHFULL_ZACHTONACH_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_SUMMA, "
                                     " NACHFULL_VIDNACH_ID from T_NACHFULL where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUG_ID = ? "
                                     "order by NACHFULL_ZACHTONACH_ID"),
                      {account, service}),
                 expected);
    }


    // The benefit tables take their inputs in the order the windows pass them.
    void benefitProcedureInputs_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("inputs");
        QTest::newRow("S_LG_I") << "S_LG_I"
                                << "LG_NOMLG,LG_KATEG,LG_KODLG_GCGS,LG_NAZVLG,LG_TEHOB_PLOSHAD_ID,LG_TEHOB,LG_OPLG_PLOSHAD_ID,"
                                   "LG_OPLG,LG_OTOPL_PLOSHAD_ID,LG_KU_CHEL_ID,LG_KU,LG_MUSOR,LG_RADIO,LG_ANTENNA,LG_NOMPOST,"
                                   "LG_TIPLG_ID,LG_DOCPRAVO,LG_DOPLGDLA_ID,LG_ELEKTROEN,LG_LG_GROUP_ID,LG_FEDMUNIC";
        QTest::newRow("S_LG_U") << "S_LG_U"
                                << "LG_NPP,LG_NOMLG,LG_KATEG,LG_KODLG_GCGS,LG_NAZVLG,LG_TEHOB_PLOSHAD_ID,LG_TEHOB,"
                                   "LG_OPLG_PLOSHAD_ID,LG_OPLG,LG_OTOPL_PLOSHAD_ID,LG_KU_CHEL_ID,LG_KU,LG_MUSOR,LG_RADIO,"
                                   "LG_ANTENNA,LG_NOMPOST,LG_TIPLG_ID,LG_DOCPRAVO,LG_DOPLGDLA_ID,LG_ELEKTROEN,LG_LG_GROUP_ID,"
                                   "LG_FEDMUNIC";
        QTest::newRow("T_LGOTUKU_I") << "T_LGOTUKU_I"
                                     << "LGOTUKU_NOMLS_ID,LGOTUKU_LGOTU_ID,LGOTUKU_GILEC_ID,LGOTUKU_GILECNAKOGO_ID,LGOTUKU_KU,"
                                        "LGOTUKU_MUSOR,LGOTUKU_ARHIVE";
        QTest::newRow("T_LGOTUDOLI_I") << "T_LGOTUDOLI_I"
                                       << "LGOTUDOLI_NOMLS_ID,LGOTUDOLI_LGOTU_ID,LGOTUDOLI_DOLA_ID,LGOTUDOLI_RASPOPLG,"
                                          "LGOTUDOLI_RASTTEHOB,LGOTUDOLI_RASPOTOPL,LGOTUDOLI_RASPKU,LGOTUDOLI_GILEC_ID,"
                                          "LGOTUDOLI_GILEC_DOLI_ID,LGOTUDOLI_ARHIVE";
        QTest::newRow("T_LGOTU_I")
            << "T_LGOTU_I"
            << "LGOTU_NOMLS_ID,LGOTU_GILEC_ID,LGOTU_LG_ID,LGOTU_EGD,LGOTU_KOLVOCHEL,LGOTU_DATNLG,LGOTU_DATKLG,LGOTU_MONTH,"
               "LGOTU_YEAR,LGOTU_KOLCHELLG,LGOTU_DOCLGS1_ID,LGOTU_SERIA1,LGOTU_NOMER1,LGOTU_DOC_ORG1,LGOTU_DOC_DATEVID1,"
               "LGOTU_DOC_DATEOKONCH1,LGOTU_DOCLGS2_ID,LGOTU_SERIA2,LGOTU_NOMER2,LGOTU_DOC_ORG2,LGOTU_DOC_DATEVID2,"
               "LGOTU_DOC_DATEOKONCH2,LGOTU_DOCLGS3_ID,LGOTU_SERIA3,LGOTU_NOMER3,LGOTU_DOC_ORG3,LGOTU_DOC_DATEVID3,"
               "LGOTU_DOC_DATEOKONCH3,LGOTU_ESTRASHCET,LGOTU_ARHIVE";
        QTest::newRow("T_LGPOTERIFULL_I")
            << "T_LGPOTERIFULL_I"
            << "LGPOTERIFULL_LG_ID,LGPOTERIFULL_USLUG_ID,LGPOTERIFULL_NOMLS_ID,LGPOTERIFULL_NASKOLKONACH,LGPOTERIFULL_TARIF,"
               "LGPOTERIFULL_SUMMA,LGPOTERIFULL_ZACHTONACH_ID,LGPOTERIFULL_DOLI_ID,LGPOTERIFULL_GILEC_ID,"
               "LGPOTERIFULL_VIDNACH_ID,LGPOTERIFULL_LGOTU_ID,LGPOTERIFULL_USLUGS_ID,LGPOTERIFULL_DOP_LGOTU,"
               "LGPOTERIFULL_NASKOLKONACH_M,LGPOTERIFULL_SUMMA_M";
    }
    void benefitProcedureInputs()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, inputs);
        QCOMPARE(rows(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                                     "where rdb$procedure_name = ? and rdb$parameter_type = 0 order by rdb$parameter_number"),
                      {procedure})
                     .join(QLatin1Char(',')),
                 inputs);
    }

    // The seeds the engine gives meaning to.
    void seeds()
    {
        QCOMPARE(rows(QStringLiteral("select VIDNACH_NPP || ' ' || VIDNACH_NAME from S_VIDNACH order by 1")),
                 (QStringList{"0 по тарифу/нормативу", "1 по общедомовому прибору учета", "2 по квартирным приборам учета"}));
        QCOMPARE(rows(QStringLiteral("select ZACHTONACH_NPP || ' ' || ZACHTONACH_NAME from S_ZACHTONACH order by ZACHTONACH_NPP")),
                 (QStringList{"1 в пределах соц. нормы", "2 сверх соц. нормы", "3 без деления", "7 временно проживающие"}));
        QCOMPARE(rows(QStringLiteral("select RASHET_SN(0) || ' ' || RASHET_SN(1) || ' ' || RASHET_SN(2) || ' ' || RASHET_SN(4) "
                                     "from RDB$DATABASE")),
                 QStringList{"0.0000 33.0000 42.0000 72.0000"});
        // A new meaning added by the office takes a key past the seeded ones.
        exec(QStringLiteral("insert into S_ZACHTONACH (ZACHTONACH_ID, ZACHTONACH_NAME) values (8, 'прочее')"));
        QCOMPARE(value(QStringLiteral("select ZACHTONACH_NPP from S_ZACHTONACH where ZACHTONACH_ID = 8")), QStringLiteral("8"));
    }

    // Recalculation rows take the current code of their service.
    void recalculationRowsTakeTheCurrentCode()
    {
        exec(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_USLUGS_ID) "
                            "values (101, 2, 99)"));
        exec(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID, "
                            " LGPOTERIFULLPER_USLUGS_ID) values (101, 3, 99)"));
        call("RASHET_ZAMENA_USLUG_NACHPER", 101);
        call("RASHET_ZAMENA_USLUG_LGOTPER", 101);
        QCOMPARE(value(QStringLiteral("select NACHFULLPER_USLUGS_ID from T_NACHFULLPER")), QStringLiteral("12"));
        QCOMPARE(value(QStringLiteral("select LGPOTERIFULLPER_USLUGS_ID from T_LGPOTERIFULLPER")), QStringLiteral("13"));
    }

    // A meter not read yet this period sends the service to the norm.
    void unreadMeterChargesByTheNorm()
    {
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = 0 where SHETCHIK_NOMLS_ID = 102"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(charges(102).last(), QStringLiteral("3|13|0|1|13.8700|21.6000|299.59|0|0.0000|0.00"));
        // No meter at all: the same.
        exec(QStringLiteral("delete from T_SHETCHIK"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(charges(102).last(), QStringLiteral("3|13|0|1|13.8700|21.6000|299.59|0|0.0000|0.00"));
    }

    // Half off for three persons on account A, worked by hand:
    // ТО: min(SN 54, area 54.3) × 3 / 3 = 54 m² × 14.37 × 0.5 = 387.99;
    // heating: 54 m² × 17.52 × 0.5 = 473.04;
    // cold water: min(20.805 / 3, 6.935) × 3 = 20.805 m³ × 21.60 × 0.5 = 224.694 → 224.69.
    void halfBenefitOnAThreePersonFlat()
    {
        grantHalf();
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        QCOMPARE(benefits(101), (QStringList{"1|1|54.0000|14.3700|387.99|1|501|0", "2|3|54.0000|17.5200|473.04|1|501|0",
                                             "3|1|20.8050|21.6000|224.69|1|501|0"}));
        // Running it again leaves the same one set.
        call("RASHET_LGOT_LS_ONE", 101);
        QCOMPARE(benefits(101).size(), 3);
        QCOMPARE(value(QStringLiteral("select sum(LGPOTERIFULL_SUMMA) from T_LGPOTERIFULL")), QStringLiteral("1085.72"));
    }

    void benefitRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        const QStringList half{"1|1|54.0000|14.3700|387.99|1|501|0", "2|3|54.0000|17.5200|473.04|1|501|0",
                               "3|1|20.8050|21.6000|224.69|1|501|0"};
        QTest::newRow("archived grant") << "update T_LGOTU set LGOTU_ARHIVE = 1" << QStringList{};
        QTest::newRow("archived holder") << "update T_GILEC set GILEC_ARHIVE = 1" << QStringList{};
        QTest::newRow("ended before the period") << "update T_LGOTU set LGOTU_DATKLG = '2010-02-28'" << QStringList{};
        QTest::newRow("ends within the period") << "update T_LGOTU set LGOTU_DATKLG = '2010-03-01'" << half;
        QTest::newRow("starts after the period") << "update T_LGOTU set LGOTU_DATNLG = '2010-04-01'" << QStringList{};
        QTest::newRow("owners only, holder owns")
            << "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_RASHET_LG_VLAD = 1, GLOBAL_SETTINGS_RASHET_LG_VLADO = 1" << half;
        QTest::newRow("owners only, holder does not own")
            << "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_RASHET_LG_VLAD = 1; update T_GILEC set GILEC_PRVLAD = 0"
            << QStringList{"2|3|54.0000|17.5200|473.04|1|501|0", "3|1|20.8050|21.6000|224.69|1|501|0"};
        QTest::newRow("one person")
            << "update T_LGOTU set LGOTU_KOLVOCHEL = 1"
            << QStringList{"1|1|18.0000|14.3700|129.33|1|501|0", "2|3|18.0000|17.5200|157.68|1|501|0",
                           "3|1|6.9350|21.6000|74.90|1|501|0"};
        QTest::newRow("communal spread to one member")
            << "insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, LGOTUKU_GILECNAKOGO_ID, "
               " LGOTUKU_KU) values (101, 1, 501, 501, 1)"
            << QStringList{"1|1|54.0000|14.3700|387.99|1|501|0", "2|3|18.0000|17.5200|157.68|1|501|0",
                           "3|1|6.9350|21.6000|74.90|1|501|0"};
        QTest::newRow("a second, smaller grant counts nothing")
            << "insert into S_LG (LG_NPP, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU) "
               " values (2, 1, 0.3, 1, 1, 0.3); "
               "insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL) "
               " values (2, 101, 501, 2, 3)"
            << half;
        QTest::newRow("an additional benefit adds on top, capped at the charge")
            << "insert into S_LG (LG_NPP, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU, "
               " LG_DOPLGDLA_ID) values (2, 1, 0.6, 1, 1, 0, 1); "
               "insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL) "
               " values (2, 101, 501, 2, 3)"
            << QStringList{"1|1|54.0000|14.3700|387.99|1|501|0", "1|1|54.0000|14.3700|387.99|2|501|1",
                           "2|3|54.0000|17.5200|473.04|1|501|0", "3|1|20.8050|21.6000|224.69|1|501|0"};
        QTest::newRow("coefficient above one counts as whole")
            << "update S_LG set LG_KU = 1.5" << QStringList{"1|1|54.0000|14.3700|387.99|1|501|0",
                                                          "2|3|54.0000|17.5200|946.08|1|501|0",
                                                          "3|1|20.8050|21.6000|449.39|1|501|0"};
        // A holder away himself keeps his area benefits only, whatever spread
        // rows are left: the persons' fallback is for a present holder.
        const QStringList areaOnly{"1|1|54.0000|14.3700|387.99|1|501|0"};
        QTest::newRow("holder temporarily absent")
            << "update T_GILEC set GILEC_TIPPROG_ID = 2; update T_LS set LS_KVVIB = 1, LS_KVVIB_ALL = 1" << areaOnly;
        QTest::newRow("holder temporarily absent, spread rows left")
            << "update T_GILEC set GILEC_TIPPROG_ID = 2; "
               "insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, LGOTUKU_GILECNAKOGO_ID, "
               " LGOTUKU_KU) values (101, 1, 501, 501, 1)"
            << areaOnly;
        QTest::newRow("holder counted away by a certificate")
            << "insert into T_RASHET_VIB (VIB_GILEC_ID, VIB_ABSENT) values (501, 1)" << areaOnly;
        QTest::newRow("service without benefits") << "update S_USLUG set USLUG_LG = 0 where USLUG_NPP <> 2"
                                                  << QStringList{"2|3|54.0000|17.5200|473.04|1|501|0"};
    }
    void benefitRules()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        grantHalf();
        for (const QString &sql : change.split(QStringLiteral("; ")))
            exec(sql);
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ALL");
        QCOMPARE(benefits(101), expected);
    }

    // House and account rates before the book rate, most specific first.
    void ratePrecedence_data()
    {
        QTest::addColumn<QString>("houseRows"); // level:type:second-residence:tariff, ...
        QTest::addColumn<int>("secondResidenceSwitch");
        QTest::addColumn<QString>("tariff");
        QTest::newRow("book rate") << "" << 0 << "17.5200";
        QTest::newRow("house") << "0:0:0:18" << 0 << "18.0000";
        QTest::newRow("house saved without a choice") << "-1:0:0:18" << 0 << "18.0000";
        QTest::newRow("flat range beats house") << "0:0:0:18,1:0:0:19" << 0 << "19.0000";
        QTest::newRow("flat range not covering") << "0:0:0:18,1:0:0:19:8:9" << 0 << "18.0000";
        QTest::newRow("range given backwards") << "0:0:0:18,1:0:0:19:9:1" << 0 << "19.0000";
        QTest::newRow("account beats range") << "0:0:0:18,1:0:0:19,2:0:0:20" << 0 << "20.0000";
        QTest::newRow("another account's rate") << "0:0:0:18,2:0:0:20:0:0:102" << 0 << "18.0000";
        QTest::newRow("rate of the basis beats any basis") << "0:0:0:18,0:1:0:21" << 0 << "21.0000";
        QTest::newRow("rate of another basis is skipped") << "0:2:0:22" << 0 << "17.5200";
        QTest::newRow("level before basis") << "0:1:0:21,1:0:0:19" << 0 << "19.0000";
        QTest::newRow("second residence ignored when off") << "0:0:3:23" << 0 << "23.0000";
        QTest::newRow("second residence of the account") << "0:0:0:18,0:0:3:23" << 1 << "23.0000";
        QTest::newRow("second residence of another kind") << "0:0:4:24" << 1 << "17.5200";
        QTest::newRow("ties go to the lowest key") << "0:0:0:18,0:0:0:25" << 0 << "18.0000";
    }
    void ratePrecedence()
    {
        QFETCH(QString, houseRows);
        QFETCH(int, secondResidenceSwitch);
        QFETCH(QString, tariff);
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_STAVKIVTORGIL = ?"), {secondResidenceSwitch});
        exec(QStringLiteral("update T_LS set LS_PRVTORJIL_ID = 3, LS_KW_CIFRA = 7 where LS_NPP = 101"));
        int key = 100;
        for (const QString &row : houseRows.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList f = row.split(QLatin1Char(':'));
            const int from = f.size() > 4 ? f[4].toInt() : 1;
            const int to = f.size() > 5 ? f[5].toInt() : 10;
            const int account = f.size() > 6 ? f[6].toInt() : 101;
            exec(QStringLiteral("insert into T_STAVKIDOM (STAVKIDOM_NPP, STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, "
                                " STAVKIDOM_INTERVALNOMLS_ID, STAVKIDOM_TIPSTAVKA, STAVKIDOM_VTORGIL, STAVKIDOM_STAVKA_TARIF, "
                                " STAVKIDOM_LS_KWN, STAVKIDOM_LS_KWK, STAVKIDOM_NOMLS) values (?, 1, 2, ?, ?, ?, ?, ?, ?, ?)"),
                 {key++, f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3], from, to, account});
        }
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(value(QStringLiteral("select NACHFULL_TARIF from T_NACHFULL where NACHFULL_NOMLS_ID = 101 "
                                      "and NACHFULL_USLUG_ID = 2")),
                 tariff);
    }

    // Each account run twice leaves one set; a closed account and an ended
    // service get nothing; the percent run keeps the other rows.
    void idempotenceAndScope()
    {
        grantHalf();
        for (int i = 0; i < 2; ++i) {
            call("RASHET_NACH_LS_ONE", 101);
            call("RASHET_LGOT_LS_ONE", 101);
            call("RASHET_NACH_USL_OTHER_PR", 101);
        }
        QCOMPARE(charges(101).size(), 4);
        QCOMPARE(benefits(101).size(), 3);
        call("RASHET_NACH_LS_ONE", 102);
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(charges(102).size(), 4); // another account's run leaves these alone

        exec(QStringLiteral("update T_LS set LS_ZAS = 1 where LS_NPP = 101"));
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        QCOMPARE(charges(101), QStringList{});
        QCOMPARE(benefits(101), QStringList{});

        // Ended in February 2010 (month from 0): no row in March; ending in March keeps it.
        exec(QStringLiteral("update S_USLUG set USLUG_END = 1, USLUG_ENDMONTH = 1, USLUG_ENDYEAR = 2010 where USLUG_NPP = 2"));
        call("RASHET_NACH_LS_ALL");
        QCOMPARE(rows(QStringLiteral("select distinct NACHFULL_USLUG_ID from T_NACHFULL order by 1")), (QStringList{"1", "3"}));
        exec(QStringLiteral("update S_USLUG set USLUG_ENDMONTH = 2 where USLUG_NPP = 2"));
        call("RASHET_NACH_LS_ALL");
        QCOMPARE(rows(QStringLiteral("select distinct NACHFULL_USLUG_ID from T_NACHFULL order by 1")),
                 (QStringList{"1", "2", "3"}));
    }

    // A percent service over ТО and heating less their benefits.
    void percentService()
    {
        grantHalf();
        exec(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_TIP) values (4, 5, 'Комиссия', 1)"));
        exec(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (14, 'Комиссия', 4)"));
        exec(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 2, 4, 1)"));
        exec(QStringLiteral("insert into S_USLUG_USL (USLUG_USL_ID, USLUG_USL_USLUG_ID, USLUG_USL_NACH, USLUG_USL_LGOT) "
                            "values (11, 4, 1, 1)"));
        exec(QStringLiteral("insert into S_USLUG_USL (USLUG_USL_ID, USLUG_USL_USLUG_ID, USLUG_USL_NACH, USLUG_USL_LGOT) "
                            "values (12, 4, 1, 0)"));
        exec(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 4, 0)"));
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        call("RASHET_NACH_USL_OTHER_PR", 101);
        call("RASHET_NACH_USL_OTHER_PR", 101);
        // (775.98 + 5.95 − 387.99) + 951.34 = 1345.28; 2 % = 26.9056 → 26.91.
        QCOMPARE(charges(101).last(), QStringLiteral("4|14|0|3|1345.2800|2.0000|26.91|0|0.0000|0.00"));
        QCOMPARE(charges(101).size(), 5);
    }

    // The house meter's rest after the flat meters, shared by the area.
    void houseMeter()
    {
        exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                            " SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, -1, 3, 1, 1000, 1100)"));
        exec(QStringLiteral("update T_LS_USLUG set LS_USLUG_VIDNACH_ID = 1 where LS_USLUG_NOMLS_ID = 101 and LS_USLUG_USLUG_ID = 3"));
        call("RASHET_ZAPOLNEN_DOM_SH", 1);
        // 100 − 15.25 of B's flat meter = 84.75 over A's 54.3 m².
        QCOMPARE(rows(QStringLiteral("select DOMSH_OBEM || '|' || DOMSH_OSTATOK || '|' || DOMSH_PLOSHAD || '|' || DOMSH_EDINICA "
                                     "from T_DOMSH")),
                 QStringList{"100.0000|84.7500|54.3000|1.56077348"});
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(charges(101).last(), QStringLiteral("3|13|1|3|84.7500|21.6000|1830.60|0|0.0000|0.00"));
        // The house's own area for meters is the denominator when it is given.
        exec(QStringLiteral("update T_ADRES set ADRES_SHETCHIK_PLOSHAD = 100 where ADRES_NPP = 1"));
        call("RASHET_ZAPOLNEN_DOM_SH", 1);
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(charges(101).last(), QStringLiteral("3|13|1|3|46.0193|21.6000|994.02|0|0.0000|0.00"));
        // Without the house meter's data the service goes by its basis.
        exec(QStringLiteral("delete from T_DOMSH"));
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(charges(101).last(), QStringLiteral("3|13|0|1|20.8050|21.6000|449.39|0|0.0000|0.00"));
    }

    // Code 2 is the surplus rate only of a service split by the social norm:
    // a service whose only rate is numbered 2 charges it, and one with rates
    // 2 and 5 takes the lowest code; the split service keeps 2 for the surplus.
    void rateNumberedTwo_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("rates"); // code:tariff, ...
        QTest::addColumn<QStringList>("charges");
        QTest::newRow("only rate numbered 2") << 2 << "2:17.52"
                                              << QStringList{"2|12|0|3|54.3000|17.5200|951.34|0|0.0000|0.00"};
        QTest::newRow("lowest code wins") << 2 << "5:18,2:17.52"
                                          << QStringList{"2|12|0|3|54.3000|17.5200|951.34|0|0.0000|0.00"};
        QTest::newRow("split keeps 2 as surplus") << 1 << "1:14.37,2:19.84"
                                                  << QStringList{"1|11|0|1|54.0000|14.3700|775.98|0|0.0000|0.00",
                                                                 "1|11|0|2|0.3000|19.8400|5.95|0|0.0000|0.00"};
    }
    void rateNumberedTwo()
    {
        QFETCH(int, service);
        QFETCH(QString, rates);
        QFETCH(QStringList, charges);
        exec(QStringLiteral("delete from T_STAVKI where STAVKI_USLUG_ID = ?"), {service});
        for (const QString &r : rates.split(QLatin1Char(',')))
            exec(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (?, ?, ?, 1)"),
                 {r.section(':', 0, 0).toInt(), r.section(':', 1, 1), service});
        call("RASHET_NACH_LS_ONE", 101);
        QStringList got;
        for (const QString &r : rows(QString::fromLatin1(kChargeRows), {101}))
            if (r.startsWith(QString::number(service) + QLatin1Char('|')))
                got << r;
        QCOMPARE(got, charges);
        QVERIFY(rows(QStringLiteral("select PRICHINA from RASHET_CHECK_LS(101) where USLUG_NPP = ?"), {service}).isEmpty());
    }

    // A service with no rate gets no row and is listed for the account.
    void serviceWithoutRateIsListed()
    {
        exec(QStringLiteral("update T_STAVKI set STAVKI_VISIBLE = 0 where STAVKI_USLUG_ID = 2"));
        exec(QStringLiteral("delete from T_NORMPOTR"));
        call("RASHET_NACH_LS_ONE", 101);
        QCOMPARE(rows(QStringLiteral("select distinct NACHFULL_USLUG_ID from T_NACHFULL order by 1")), (QStringList{"1", "3"}));
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP, USLUG_NAME, PRICHINA from RASHET_CHECK_LS(101)")),
                 (QStringList{"2|Отопление|нет тарифа", "3|ХВС|нет норматива"}));
        QCOMPARE(value(QStringLiteral("select TARIF_OSN from RASHET_TARIF_TEHOB(101, 0, 0, 1)")), QStringLiteral("14.3700"));
    }


    // The ledger lines of account A with its benefit, and of account B with
    // its flat meter.
    void ledgerLines()
    {
        grantHalf();
        call("RASHET_NACH_LS_ALL");
        call("RASHET_LGOT_LS_ALL");
        call("RASHET_NACH_USL_OTHER_PR_ALL");
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP, USLUG_NAMEEPD, USLUGS_ID, VIDNACH_ID, SUMMA_NACHFULL_SUMMA, NACHFULL_TARIF, "
                                     " N_NASKOLKONACH, SUMMA_LGPOTERIFULL_SUMMA, L_NASKOLKONACH, L_TARIF, SUMM_USLUG, "
                                     " SUM_SALDO_OUT, SUM_LG_SALDO_OUT_SUMMA, SUM_SALDO_OUT_LS, FAKTOBRASH "
                                     "from NACH_OPLAT_USL_ONELS(101, 2, 2010)")),
                 (QStringList{"1|Содержание|11|0|781.9300|14.3700|54.3000|387.9900|54.0000|14.3700|393.9400|393.9400|"
                              "387.9900|393.9400|0.0000",
                              "2|Отопление|12|0|951.3400|17.5200|54.3000|473.0400|54.0000|17.5200|478.3000|478.3000|"
                              "473.0400|478.3000|0.0000",
                              "3|ХВС|13|0|449.3900|21.6000|20.8050|224.6900|20.8050|21.6000|224.7000|224.7000|"
                              "224.6900|224.7000|0.0000"}));
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP, VIDNACH_ID, SUMM_USLUG, FAKTOBRASH from NACH_OPLAT_USL_ONELS(102, 2, 2010)")),
                 (QStringList{"1|0|718.6100|0.0000", "2|0|837.4600|0.0000", "3|2|329.4000|15.2500"}));
        // Without shares there is no part outside them.
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP from NACH_OPLAT_USL_ONELS_NODOLI(101, 2, 2010)")), QStringList{});
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP from NACH_OPLAT_USL_ONELS_DOLI(101, 2, 2010)")), QStringList{});
    }


    // The ledger of an account that is not there writes nothing and says
    // which account it could not find.
    void ledgerOfAMissingAccountNamesIt()
    {
        QString said;
        try {
            exec(QStringLiteral("execute procedure LEDGER_LS_TO_BUFFER(999, 2, 2010, 'Март 2010')"));
        } catch (const fb::Error &e) {
            said = e.message();
        }
        QVERIFY2(said.contains(QStringLiteral("Лицевой счет с кодом 999 не найден")), qPrintable(said));
        QCOMPARE(value(QStringLiteral("select count(*) from T_LS_BUFFER")), QStringLiteral("0"));
        // An account that is there goes through.
        exec(QStringLiteral("execute procedure LEDGER_LS_TO_BUFFER(101, 2, 2010, 'Март 2010')"));
        QCOMPARE(value(QStringLiteral("select count(*) from T_LS_BUFFER")), QStringLiteral("1"));
    }

    // A bank percentage group's total (p * due / (100 - p) in units of
    // 1e-10, halves to the even unit) exact to the last unit, against 128-bit
    // integer arithmetic: percentages of four decimals, amounts due from
    // kopecks to millions and below zero, and halves that stay and that go up.
    void bankTotalIsExactToTheLastUnit()
    {
        struct Case {
            qint64 p4, due4; // the percentage and the amount due, in units of 1e-4
        };
        QList<Case> cases{{0, 1234567}, {15000, 1000000}, {999999, 1234}, {576, 122}, {576, 366}, {576, -366},
                          {8768, 363}, {16960, 24}};
        quint64 seed = 20101;
        const auto next = [&seed](quint64 below) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return qint64((seed >> 17) % below);
        };
        for (int i = 0; i < 300; ++i)
            cases << Case{next(100000), (i % 4 == 0 ? -1 : 1) * next(i % 3 == 0 ? 100000000000ULL : 100000000ULL)};
        fb::Transaction tr(m_main);
        tr.start();
        fb::Query q(m_main, &tr);
        q.setSql(QStringLiteral("select LEDGER_BANK_TOTAL(?, ?) from RDB$DATABASE"));
        for (const Case &c : std::as_const(cases)) {
            const __int128 num = __int128(c.p4) * c.due4 * 1000000;
            const __int128 den = 1000000 - c.p4;
            __int128 whole = (num < 0 ? -num : num) / den;
            const __int128 rest = (num < 0 ? -num : num) % den;
            if (2 * rest > den || (2 * rest == den && (whole & 1) == 1))
                ++whole;
            const qint64 expected = qint64(num < 0 ? -whole : whole);
            q.setParam(0, Decimal(c.p4, 4));
            q.setParam(1, Decimal(c.due4, 4));
            q.open();
            const qint64 got = q.field(0).toInt();
            q.close();
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("p %1, due %2: %3, exact %4")
                                     .arg(Decimal(c.p4, 4).toString(), Decimal(c.due4, 4).toString())
                                     .arg(got)
                                     .arg(expected)));
        }
        tr.commit();
    }

    // Payments for this month and for another, a certificate's payment, a
    // subsidy, a benefit settlement, and the penalties of the account.
    void paymentsSubsidiesAndPenalties()
    {
        grantHalf();
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        const char *const setup[] = {
            "insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_DATE) values (7, '2010-03-15')",
            "insert into T_OPLAT (OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, OPLAT_USLUG_ID, OPLAT_SUMMA, "
            " OPLAT_MONTH, OPLAT_YEAR, OPLAT_DOLA_ID, OPLAT_SPRAVKI_ID, OPLAT_STAVKIPER_ID, OPLAT_USLUGS_ID, "
            " OPLAT_BANKPROCENT_OPLAT) values (7, 70, 101, 1, 300, 2, 2010, -1, -1, -1, 11, 3.00)",
            "insert into T_OPLAT (OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, OPLAT_USLUG_ID, OPLAT_SUMMA, "
            " OPLAT_MONTH, OPLAT_YEAR, OPLAT_DOLA_ID, OPLAT_SPRAVKI_ID, OPLAT_STAVKIPER_ID, OPLAT_USLUGS_ID, "
            " OPLAT_BANKPROCENT_OPLAT) values (7, 71, 101, 1, 50, 1, 2010, -1, -1, -1, 11, 0.50)",
            "insert into T_OPLAT (OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, OPLAT_USLUG_ID, OPLAT_SUMMA, "
            " OPLAT_MONTH, OPLAT_YEAR, OPLAT_DOLA_ID, OPLAT_SPRAVKI_ID, OPLAT_STAVKIPER_ID, OPLAT_USLUGS_ID, "
            " OPLAT_BANKPROCENT_OPLAT) values (7, 72, 101, 2, 20, 2, 2010, -1, 5, -1, 12, 0)",
            "insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID) values (101, 10.5, 0)",
            "insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, PENI_NACH_SUMMA, PENI_NACH_NACH_IN_SUMMA, "
            " PENI_NACH_NACHPRED_IN_SUMMA) values (101, -1, 2.25, 500, 400)",
            "insert into T_PENI_OPLAT (PENI_OPLAT_NOMLS_ID, PENI_OPLAT_SUMMA, PENI_OPLAT_DOLI_ID) values (101, 20, -1)",
            "insert into T_SUBSID_NACH (SUBSID_NACH_NOMLS_ID, SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA) values (101, 3, 100)",
            "insert into T_LGOPLAT (LGOPLAT_NOMLS_ID, LGOPLAT_USLUG_ID, LGOPLAT_SUMMA) values (101, 1, 387.99)",
        };
        for (const char *sql : setup)
            exec(QString::fromUtf8(sql));
        // ТО: 781.93 − 387.99 − 350 paid = 43.94; heating: the certificate's
        // payment is off the line but in its balance; cold water: less the subsidy.
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP, SUM_OPLAT_OPLAT_SUMMA, SUMM_OPLAT_PERPER, SUMM_OPLAT_PEROTER, "
                                     " SUMM_OPLAT_PERALL, BANKPROCENT_OPLAT, SUMM_USLUG, SUM_SALDO_OUT, SUMM_SUBSID_SALDO_OUT, "
                                     " SUMM_LGOPLAT, SUM_LG_SALDO_OUT_SUMMA, SUMM_DOLG_JILOPLATE "
                                     "from NACH_OPLAT_USL_ONELS(101, 2, 2010)")),
                 (QStringList{"1|350.0000|300.0000|50.0000|300.0000|3.5000|393.9400|43.9400|0.0000|387.9900|0.0000|0.0000",
                              "2|0.0000|0.0000|0.0000|0.0000|0.0000|478.3000|458.3000|0.0000|0.0000|473.0400|0.0000",
                              "3|0.0000|0.0000|0.0000|0.0000|0.0000|124.7000|124.7000|100.0000|0.0000|224.6900|0.0000"}));
        QCOMPARE(rows(QStringLiteral("select SPRAVKI_NPP, USLUG_NPP, SUM_OPLAT_OPLAT_SUMMA, SUM_SALDO_OUT "
                                     "from NACH_OPLAT_USL_ONELS_SPRAVKI(101, 2, 2010)")),
                 QStringList{"5|2|20.0000|-20.0000"});
        QCOMPARE(rows(QStringLiteral("select USLUG_NPP, USLUGS_ID, USLUG_NAMEEPD, SUM_OPLAT_OPLAT_SUMMA, SUMM_OPLAT_PEROTER, "
                                     " SUMM_OPLAT_PERPER, SUMM_OPLAT_PERALL, PAY_REESTR_NPP, PAY_REESTR_DATE, OPLATLS_ID, "
                                     " OPLAT_MONTH, OPLAT_YEAR, DOLI_ID from OPLAT_USL_ONELS(101, 2, 2010)")),
                 (QStringList{"1|11|Содержание|300.0000|0.0000|300.0000|300.0000|7|15.03.2010|70|2|2010|-1",
                              "1|11|Содержание|50.0000|50.0000|0.0000|0.0000|7|15.03.2010|71|1|2010|-1",
                              "2|12|Отопление|20.0000|0.0000|20.0000|20.0000|7|15.03.2010|72|2|2010|-1"}));
        // Share keys below 1 are one: in 10.50 + 2.25 − 20 paid = −7.25, carried negative.
        QCOMPARE(rows(QStringLiteral("select * from NACH_OPLAT_PENI(101, 2, 2010)")),
                 QStringList{"-1|10.5000|2.2500|20.0000|-7.2500|500.0000|400.0000"});
    }

    // With one share the share's and the outside part's closing balances,
    // as the rebuild writes them, sum to the whole account's.
    void oneShareBalancesSumToTheWhole()
    {
        exec(QStringLiteral("update T_LS set LS_RASCHETDOLI = 1, LS_KPROG = 1, LS_NOMLS = '101' where LS_NPP = 101"));
        exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (2, 101, 20.3, 2)"));
        exec(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_DOLI_ID) "
                            "values (101, 1, 100.25, 2)"));
        exec(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_DOLI_ID) "
                            "values (101, 2, -40.10, -1)"));
        grantHalf();
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        const QString whole = value(QStringLiteral("select sum(SUM_SALDO_OUT) from NACH_OPLAT_USL_ONELS(101, 2, 2010)"));
        QCOMPARE(whole, QStringLiteral("%1").arg(value(QStringLiteral(
            "select cast(sum(NACHFULL_SUMMA) - (select sum(LGPOTERIFULL_SUMMA) from T_LGPOTERIFULL) + 60.15 as numeric(18,4)) "
            "from T_NACHFULL"))));
        QCOMPARE(rows(QStringLiteral("select distinct DOLI_NPP from NACH_OPLAT_USL_ONELS_DOLI(101, 2, 2010)")), QStringList{"2"});
        QCOMPARE(rows(QStringLiteral("select count(*) from NACH_OPLAT_USL_ONELS_NODOLI(101, 2, 2010)")), QStringList{"3"});

        fb::Database charges(m_set->chargesPath());
        charges.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges.open();
        billing::RebuildAmountsDue rebuild(*m_main, charges, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
        rebuild.run(101, false);
        QCOMPARE(value(QStringLiteral("select cast(sum(SALDO_OUT_SUMMA) as numeric(18,4)) from T_SALDO_OUT "
                                      "where SALDO_OUT_NOMLS_ID = 101")),
                 whole);
        QVERIFY(value(QStringLiteral("select count(distinct SALDO_OUT_DOLI_ID) from T_SALDO_OUT")) == QLatin1String("2"));
    }


    // What was booked to a share the account no longer has (its charges, a
    // recalculation, a payment) counts with the part outside the shares: the
    // closing balances the rebuild and the server's ledger carry still sum to
    // the whole account's, and the outside lines show the orphaned money.
    void moneyOfADeletedShareStaysInTheClosingBalance()
    {
        exec(QStringLiteral("update T_LS set LS_RASCHETDOLI = 1, LS_KPROG = 1, LS_NOMLS = '101' where LS_NPP = 101"));
        exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (2, 101, 10.3, 1)"));
        exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (3, 101, 10.0, 1)"));
        call("RASHET_NACH_LS_ONE", 101);
        exec(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, "
                            " NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, NACHFULLPER_SHET) "
                            "values (101, 2, 50.00, 3, -1, -1, 1)"));
        exec(QStringLiteral("insert into T_OPLAT (OPLAT_NOMLS_ID, OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_MONTH, OPLAT_YEAR, "
                            " OPLAT_DOLA_ID) values (101, 1, 30.00, 2, 2010, 3)"));
        exec(QStringLiteral("delete from T_DOLI where DOLI_NPP = 3"));

        const QString whole = value(QStringLiteral("select sum(SUM_SALDO_OUT) from NACH_OPLAT_USL_ONELS(101, 2, 2010)"));
        QCOMPARE(value(QStringLiteral("select sum(SUM_SALDO_OUT) from ("
                                      " select SUM_SALDO_OUT from NACH_OPLAT_USL_ONELS_DOLI(101, 2, 2010) union all "
                                      " select SUM_SALDO_OUT from NACH_OPLAT_USL_ONELS_NODOLI(101, 2, 2010))")),
                 whole);
        QCOMPARE(value(QStringLiteral("select sum(SUM_SALDO_OUT_LS) from NACH_OPLAT_USL_ONELS(101, 2, 2010)")),
                 value(QStringLiteral("select sum(SUM_SALDO_OUT) from NACH_OPLAT_USL_ONELS_NODOLI(101, 2, 2010)")));
        QCOMPARE(value(QStringLiteral("select sum(SUM_OPLAT_OPLAT_SUMMA) || '|' || sum(SUMMA_NACHFULLPER_SUMMA) "
                                      "from NACH_OPLAT_USL_ONELS_NODOLI(101, 2, 2010)")),
                 QStringLiteral("30.0000|50.0000"));

        fb::Database charges(m_set->chargesPath());
        charges.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges.open();
        billing::RebuildAmountsDue rebuild(*m_main, charges, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
        rebuild.run(101, false);
        const QString rows = QStringLiteral("select SALDO_OUT_USLUG_ID || '|' || SALDO_OUT_DOLI_ID || '|' || SALDO_OUT_SUMMA "
                                            "from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = 101 order by 1");
        const QStringList byRebuild = this->rows(rows);
        QCOMPARE(value(QStringLiteral("select cast(sum(SALDO_OUT_SUMMA) as numeric(18,4)) from T_SALDO_OUT "
                                      "where SALDO_OUT_NOMLS_ID = 101")),
                 whole);
        // The server's ledger writes the same closing balances.
        exec(QStringLiteral("delete from T_SALDO_OUT"));
        exec(QStringLiteral("execute procedure LEDGER_LS_TO_BUFFER(101, 2, 2010, 'Март 2010')"));
        QCOMPARE(this->rows(rows), byRebuild);
    }

    // A rate recalculation replayed over a closed month for an account whose
    // benefit holder is present leaves its rows in the rate slice: the
    // charge's recalculation and the benefit's (+5.35). The benefit's
    // closing balance holds the slice's recalculation, in the rebuild and in
    // the server's ledger alike; the benefit statements show it; and the
    // month change opens the next month with it.
    void aRateSlicesBenefitRecalculationReachesTheNextMonth()
    {
        grantHalf();
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        exec(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, "
                            " NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, NACHFULLPER_SHET) "
                            "values (101, 1, 10.70, 0, -1, 9, 1)"));
        exec(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID, "
                            " LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_DOLI_ID, LGPOTERIFULLPER_SPRAVKI_ID, "
                            " LGPOTERIFULLPER_STAVKIPER_ID, LGPOTERIFULLPER_SHET) values (101, 1, 5.35, 0, -1, 9, 1)"));
        QCOMPARE(rows(QStringLiteral("select STAVKIPER_NPP, USLUG_NPP, SUMMA_LGPOTERIFULLPER_SUMMA "
                                     "from NACH_OPLAT_USL_ONELS_STAVKI(101, 2, 2010)")),
                 QStringList{"9|1|5.3500"});

        // Maintenance: 387.99 of the month's benefit and the slice's 5.35.
        const QString benefitBalances = QStringLiteral(
            "select LG_SALDO_OUT_USLUG_ID || '|' || LG_SALDO_OUT_DOLI_ID || '|' || LG_SALDO_OUT_SUMMA "
            "from T_LG_SALDO_OUT where LG_SALDO_OUT_NOMLS_ID = 101 order by LG_SALDO_OUT_USLUG_ID");
        const QStringList expected{"1|-1|393.34", "2|-1|473.04", "3|-1|224.69"};
        fb::Database charges(m_set->chargesPath());
        charges.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges.open();
        {
            billing::RebuildAmountsDue rebuild(*m_main, charges, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
            rebuild.run(101, false);
        }
        QCOMPARE(rows(benefitBalances), expected);
        exec(QStringLiteral("delete from T_LG_SALDO_OUT"));
        exec(QStringLiteral("execute procedure LEDGER_LS_TO_BUFFER(101, 2, 2010, 'Март 2010')"));
        QCOMPARE(rows(benefitBalances), expected);

        // The benefit statements: the slice's recalculation beside the
        // month's benefit, and the line adds up to the closing balance.
        for (const char *statement : {"SVOD_LGOT_USLUG", "SVOD_LG_LS"}) {
            const QStringList lines = testsupport::dump(
                QStringLiteral("select SALDO_IN, NACH, PERER, OPLAT, SALDO_OUT from %1(2, 2010)").arg(QLatin1String(statement)),
                {}, &charges);
            QVERIFY2(!lines.isEmpty(), statement);
            const QString expectedFirst = QLatin1String(statement) == QLatin1String("SVOD_LG_LS")
                ? QStringLiteral("0.00|1085.7200|5.35|0.00|1091.07")
                : QStringLiteral("0.00|387.9900|5.35|0.00|393.34");
            QCOMPARE(lines.first(), expectedFirst);
        }
        charges.close();

        // The month change carries it into April's opening balance.
        billing::MonthChange change(*m_main, billing::DatabaseLocation::forLocalFile(m_set->mainPath()));
        QCOMPARE(change.run({}), billing::MonthChange::Result::Done);
        QCOMPARE(rows(QStringLiteral("select LG_SALDO_IN_USLUG_ID || '|' || LG_SALDO_IN_SUMMA from T_LG_SALDO_IN "
                                     "where LG_SALDO_IN_NOMLS_ID = 101 order by LG_SALDO_IN_USLUG_ID")),
                 (QStringList{"1|393.34", "2|473.04", "3|224.69"}));
    }

    // By shares a benefit reduces the holder's own part and the shares it
    // is spread to, for the kinds of charge the spread names.
    void benefitSpreadOverShares()
    {
        exec(QStringLiteral("update T_LS set LS_RASCHETDOLI = 1, LS_KPROG = 1 where LS_NPP = 101"));
        exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (2, 101, 20.3, 2)"));
        grantHalf();
        exec(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_LGOTU_ID, LGOTUDOLI_DOLA_ID, "
                            " LGOTUDOLI_RASTTEHOB, LGOTUDOLI_GILEC_ID) values (101, 1, 2, 1, 501)"));
        call("RASHET_NACH_LS_ONE", 101);
        call("RASHET_LGOT_LS_ONE", 101);
        // Rest: ТО within its norm 18 m² → 129.33, heating 34 m² → 297.84, water 6.935 m³ → 74.90;
        // the share: ТО 20.3 m² × 14.37 × 0.5 = 145.8555 → 145.86, nothing else.
        QCOMPARE(rows(QStringLiteral("select LGPOTERIFULL_DOLI_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_NASKOLKONACH, "
                                     " LGPOTERIFULL_SUMMA from T_LGPOTERIFULL order by 1, 2")),
                 (QStringList{"-1|1|18.0000|129.33", "-1|2|34.0000|297.84", "-1|3|6.9350|74.90", "2|1|20.3000|145.86"}));
        // An archived spread reaches nothing.
        exec(QStringLiteral("update T_LGOTUDOLI set LGOTUDOLI_ARHIVE = 1"));
        call("RASHET_LGOT_LS_ONE", 101);
        QCOMPARE(rows(QStringLiteral("select distinct LGPOTERIFULL_DOLI_ID from T_LGPOTERIFULL")), QStringList{"-1"});
    }

    // By shares: each share and the rest of the account, their areas and
    // persons; the social norm shared by persons.
    void chargesByShares()
    {
        exec(QStringLiteral("update T_LS set LS_RASCHETDOLI = 1, LS_KPROG = 1 where LS_NPP = 101"));
        exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (2, 101, 20.3, 2)"));
        call("RASHET_NACH_LS_ONE", 101);
        // Share: 20.3 m², 2 persons, norm 54 × 2/3 = 36 → all within; rest: 34 m², norm 18 → 16 over.
        QCOMPARE(charges(101), (QStringList{"1|11|0|1|18.0000|14.3700|258.66|-1|0.0000|0.00",
                                            "1|11|0|2|16.0000|19.8400|317.44|-1|0.0000|0.00",
                                            "1|11|0|1|20.3000|14.3700|291.71|2|0.0000|0.00",
                                            "2|12|0|3|34.0000|17.5200|595.68|-1|0.0000|0.00",
                                            "2|12|0|3|20.3000|17.5200|355.66|2|0.0000|0.00",
                                            "3|13|0|1|6.9350|21.6000|149.80|-1|0.0000|0.00",
                                            "3|13|0|1|13.8700|21.6000|299.59|2|0.0000|0.00"}));
    }

    // A metered flat whose meter was not read in January pays the norm then
    // (3 m³, 540.00); February's reading, 7 m³ since December, bills the 4
    // the norm did not: 7 m³ paid for 7 used. Charging February again, alone,
    // with every account, or in the calculation database that a
    // recalculation by certificate copies the account into, bills the same
    // 4; the line keeps the consumption behind it for the ЕПД to show. March,
    // unread again, pays the norm, and April's reading sets off March's norm
    // alone.
    void aReadingAfterTheNormBillsWhatTheNormDidNot()
    {
        waterFromJanuary();
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        chargeAndClose();

        // February: the meter still starts from December's 100.
        QCOMPARE(value(QStringLiteral("select SHETCHIK_POKAZ_OLD from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102")),
                 QStringLiteral("100.0000"));
        read("107");
        const QStringList february{"2|4.0000|720.00|0"};
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), february);
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), february);
        call("RASHET_NACH_LS_ALL");
        QCOMPARE(water(), february);
        QCOMPARE(waterLine(), QStringLiteral("4.0000|7.0000"));

        // The ledger line as the rebuild writes it, and the ЕПД's quantity.
        fb::Database charges(m_set->chargesPath());
        charges.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges.open();
        {
            billing::RebuildAmountsDue rebuild(*m_main, charges, billing::LedgerPeriod{1, 2024, QStringLiteral("Февраль 2024")});
            rebuild.run(102, false);
        }
        const QStringList ledger = testsupport::dump(
            QStringLiteral("select KOPLATE_N_NASKOLKONACH, KOPLATE_FAKTOBRASH, KOPLATE_NACHFULL from T_KOPLATE "
                           "where KOPLATE_NOMLS_ID = 102 and KOPLATE_USLUG_NPP = 3"),
            {}, &charges);
        QCOMPARE(ledger, QStringList{"4.0000|7.0000|720.0000"});
        charges.close();
        reports::epd::EpdRow line;
        line.Q = *Decimal::parse(QStringLiteral("4"));
        line.metered = *Decimal::parse(QStringLiteral("7"));
        QCOMPARE(reports::epd::quantityText(line), QString(QStringLiteral("7,00") + QChar(0x2212) +
                                                           QStringLiteral("3,00\n(по норме)")));

        // The recalculation by certificate charges the account in the
        // calculation database, which the transfer fills from this one.
        {
            fb::Database calc(m_set->calcPath());
            calc.setParams({QStringLiteral("lc_ctype=UTF8")});
            // The transfer opens both databases and closes both when done.
            transferdb::transferAccount(*m_main, calc, 102);
            m_main->open();
            calc.open();
            fb::execute(calc, QStringLiteral("execute procedure RASHET_NACH_LS_ONE (102)"));
            QCOMPARE(water(&calc), february);
            calc.close();
        }
        chargeAndClose();

        // March: no reading, the norm again; April: 112, 5 m³ since
        // February's 107, less March's 3. February's set-off is not taken twice.
        QCOMPARE(value(QStringLiteral("select SHETCHIK_POKAZ_OLD from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102")),
                 QStringLiteral("107.0000"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        chargeAndClose(false);
        read("112");
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|2.0000|360.00|0"});
        QCOMPARE(waterLine(), QStringLiteral("2.0000|5.0000"));
    }

    // Two meters of the water, one read in January and one not: the whole
    // service goes by the norm, and the month change keeps the read meter's
    // opening reading too, so that February's readings measure both from
    // December: 4 + 4 m³ less January's 3.
    void aMeterReadInAMonthByTheNormIsMeasuredFromItsLastBilledReading()
    {
        waterFromJanuary();
        exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                            " SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 102, 3, 2, 200, 202)"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        chargeAndClose();
        QCOMPARE(rows(QStringLiteral("select SHETCHIK_POKAZ_OLD || '|' || SHETCHIK_POKAZ_NEW from T_SHETCHIK "
                                     "where SHETCHIK_NOMLS_ID = 102 order by SHETCHIK_POKAZ_OLD")),
                 (QStringList{"100.0000|0.0000", "200.0000|0.0000"}));
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + 4 where SHETCHIK_NOMLS_ID = 102"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|5.0000|900.00|0"});
        // Read in full, the month change carries both readings on.
        chargeAndClose(false);
        QCOMPARE(rows(QStringLiteral("select SHETCHIK_POKAZ_OLD from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102 "
                                     "order by SHETCHIK_POKAZ_OLD")),
                 (QStringList{"104.0000", "204.0000"}));
    }

    // The months by the norm before a reading, what the reading shows used
    // since the last one, the rows it bills; then the next month's reading
    // and its rows: nothing the norm billed beyond the use is carried on,
    // and nothing is billed below nothing.
    void readingsAfterMonthsByTheNorm_data()
    {
        QTest::addColumn<int>("normMonths");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QStringList>("billed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("nextBilled");
        QTest::newRow("read on time: all of it") << 0 << false << "107" << QStringList{"2|7.0000|1260.00|0"}
                                                 << "7.0000|7.0000" << "110" << QStringList{"2|3.0000|540.00|0"};
        QTest::newRow("two months by the norm: 10 less 6") << 2 << false << "110" << QStringList{"2|4.0000|720.00|0"}
                                                           << "4.0000|10.0000" << "111"
                                                           << QStringList{"2|1.0000|180.00|0"};
        QTest::newRow("the norm billed more: nothing, and nothing carried")
            << 1 << false << "102" << QStringList{} << "0.0000|2.0000" << "105" << QStringList{"2|3.0000|540.00|0"};
        // A share of one of the two residents takes half the use and half
        // the set-off; by the norm each share was billed 1.5.
        QTest::newRow("by shares: 7 less 3, half each") << 1 << true << "107"
                                                        << QStringList{"2|2.0000|360.00|2", "2|2.0000|360.00|-1"}
                                                        << "4.0000|7.0000" << "108"
                                                        << QStringList{"2|0.5000|90.00|2", "2|0.5000|90.00|-1"};
    }
    void readingsAfterMonthsByTheNorm()
    {
        QFETCH(int, normMonths);
        QFETCH(bool, shares);
        QFETCH(QString, reading);
        QFETCH(QStringList, billed);
        QFETCH(QString, line);
        QFETCH(QString, next);
        QFETCH(QStringList, nextBilled);
        waterFromJanuary();
        if (shares) {
            exec(QStringLiteral("update T_LS set LS_RASCHETDOLI = 1, LS_KPROG = 1 where LS_NPP = 102"));
            exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (2, 102, 20, 1)"));
        }
        for (int i = 0; i < normMonths; ++i)
            chargeAndClose(false);
        read(reading.toLatin1().constData());
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), billed);
        QCOMPARE(waterLine(), line);
        QCOMPARE(value(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_SUMMA < 0 or NACHFULL_NASKOLKONACH < 0")),
                 QStringLiteral("0"));
        chargeAndClose(false);
        read(next.toLatin1().constData());
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), nextBilled);
    }

    // A meter replaced while the water went by the norm: January by the norm
    // (the old meter, last read at 100, unread), a new meter fitted at 10,
    // its months by the norm while it waits, then its reading of 15. The
    // reading bills its 5 m³ less only the norm of the months it covers, so
    // the months since the new meter was fitted bill exactly its 5 m³
    // (900.00), the reading's month 2 m³ (360.00); January's norm was the
    // old meter's and stays as billed. Replaced three ways, as an office
    // does it: the card's meter given a new number and opening reading; the
    // old row deleted and a new one added; the old row deleted and a month
    // gone by with no meter before the new one. Each month is closed by the
    // program's month change.
    void aReplacedMetersReadingSetsOffOnlyItsOwnMonths_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("months"); // the water billed each month, January first
        QTest::addColumn<int>("newMeterMonths"); // the last months, since the new meter was fitted
        QTest::newRow("the card's meter edited") << "card" << QStringList{"540.00", "540.00", "360.00"} << 2;
        QTest::newRow("the old row deleted, a new one added")
            << "row" << QStringList{"540.00", "540.00", "360.00"} << 2;
        QTest::newRow("a month with no meter") << "gap" << QStringList{"540.00", "540.00", "540.00", "360.00"} << 2;
    }
    void aReplacedMetersReadingSetsOffOnlyItsOwnMonths()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, months);
        QFETCH(int, newMeterMonths);
        waterFromJanuary();
        const QString oldMeter = value(QStringLiteral("select SHETCHIK_NPP from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102"));
        // The meter list's and card's own writes.
        auto fitNew = [&] {
            exec(QStringLiteral("execute procedure T_SHETCHIK_I (1, 102, 3, 'ВК-2', 10, 10, 2)"));
        };
        auto removeOld = [&] { exec(QStringLiteral("execute procedure T_SHETCHIK_D (?)"), {oldMeter}); };
        QStringList billed;
        auto chargeMonth = [&] {
            call("RASHET_NACH_LS_ONE", 102);
            billed << value(QStringLiteral("select coalesce(sum(NACHFULL_SUMMA), 0) from T_NACHFULL "
                                           "where NACHFULL_NOMLS_ID = 102 and NACHFULL_USLUG_ID = 3"));
        };

        // January by the norm; after its charge the meter is replaced.
        chargeMonth();
        if (way == QLatin1String("card")) {
            exec(QStringLiteral("execute procedure T_SHETCHIK_U (?, 1, 102, 3, 'ВК-2', 10, 10, 2)"), {oldMeter});
        } else if (way == QLatin1String("row")) {
            removeOld();
            fitNew();
        } else {
            removeOld();
        }
        closeMonth();
        if (way == QLatin1String("gap")) {
            // February with no meter at all, by the norm; the new one comes at its end.
            QCOMPARE(value(QStringLiteral("select count(*) from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102")),
                     QStringLiteral("0"));
            chargeMonth();
            fitNew();
            closeMonth();
        }
        // The new meter waits a month from 10, by the norm.
        QCOMPARE(rows(QStringLiteral("select SHETCHIK_POKAZ_OLD || '|' || SHETCHIK_POKAZ_NEW from T_SHETCHIK "
                                     "where SHETCHIK_NOMLS_ID = 102")),
                 QStringList{"10.0000|0.0000"});
        chargeMonth();
        closeMonth();

        // Its reading: 5 m³ since it was fitted, less its month by the norm.
        read("15");
        chargeMonth();
        QCOMPARE(water(), QStringList{"2|2.0000|360.00|0"});
        QCOMPARE(waterLine(), QStringLiteral("2.0000|5.0000"));
        // Charged again, the month sets off the same month once.
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|2.0000|360.00|0"});
        QCOMPARE(billed, months);
        Decimal sinceFitted;
        for (const QString &m : billed.mid(billed.size() - newMeterMonths))
            sinceFitted += *Decimal::parse(m);
        QCOMPARE(sinceFitted.toString(2), QStringLiteral("900.00"));

        // The next month's reading measures from 15 with nothing left to set off.
        chargeAndClose();
        read("16");
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|1.0000|180.00|0"});
    }

    // Two meters of the water, one of them replaced while both waited: the
    // norm of the months before the replacement is not the new pair's; the
    // month after it, with both meters waiting from their new readings, is.
    void aReadingOfTwoMetersSetsOffOnlyTheMonthsOfTheSameTwo()
    {
        waterFromJanuary();
        exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                            " SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 102, 3, 2, 200, 0)"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        // After January's charge the meter at 200 is replaced by one fitted at 20.
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_NOMER = 'ВК-3', SHETCHIK_POKAZ_OLD = 20, SHETCHIK_POKAZ_NEW = 20 "
                            "where SHETCHIK_NOMLS_ID = 102 and SHETCHIK_POKAZ_OLD = 200"));
        closeMonth();
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        chargeAndClose();
        // 4 m³ on the old one since December's 100, 2 on the new since 20:
        // 6 less February's 3.
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + "
                            " iif(SHETCHIK_POKAZ_OLD = 100, 4, 2) where SHETCHIK_NOMLS_ID = 102"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|3.0000|540.00|0"});
        QCOMPARE(waterLine(), QStringLiteral("3.0000|6.0000"));
    }

    // The norm a reading sets off is what the resident was finally billed
    // by the norm: October by the norm (20.805 m³, 449.39), then a
    // recalculation of October, then November's reading of 30 m³ since the
    // last one. One of the three away October 1-10 by a certificate gives
    // back 48.32 (2.2371 m³): November bills 30 less the 18.5679 m³ October
    // was finally billed, 11.4321 m³ (246.93), and the two months come to
    // 648.00, the 30 m³ measured; whether the certificate came in November
    // or in October itself (kept past the month change that cleared its
    // rows). No water those days gives back 10 days of the whole norm; a
    // rate changed alone gives back no water.
    void aReadingSetsOffTheNormFinallyBilled_data()
    {
        QTest::addColumn<QStringList>("recalculation");
        QTest::addColumn<bool>("inOctober");
        QTest::addColumn<QString>("november");
        QTest::addColumn<QString>("line");
        const QStringList away{"0|20.805|21.60|-144.96|10|1", "1|13.87|21.60|96.64|10|1"};
        QTest::newRow("one away, certificate in November") << away << false << "2|11.4321|246.93|0" << "11.4321|30.0000";
        QTest::newRow("one away, certificate in October") << away << true << "2|11.4321|246.93|0" << "11.4321|30.0000";
        QTest::newRow("no water those days")
            << QStringList{"0|20.805|21.60|-144.96|10|1", "1|20.805|21.60|0.00|10|1"} << false
            << "2|15.9063|343.58|0" << "15.9063|30.0000";
        QTest::newRow("the rate raised")
            << QStringList{"0|20.805|21.60|-449.39|31|2", "1|20.805|23.00|478.52|31|2"} << true
            << "2|9.1950|198.61|0" << "9.1950|30.0000";
        QTest::newRow("nothing recalculated") << QStringList{} << false << "2|9.1950|198.61|0" << "9.1950|30.0000";
    }
    void aReadingSetsOffTheNormFinallyBilled()
    {
        QFETCH(QStringList, recalculation);
        QFETCH(bool, inOctober);
        QFETCH(QString, november);
        QFETCH(QString, line);
        waterFromOctober();
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|20.8050|449.39|0"});
        if (inOctober)
            writeOctoberRecalculation(recalculation);
        closeMonth();
        QCOMPARE(value(QStringLiteral("select count(*) from T_NACHFULLPER")), QStringLiteral("0"));
        if (!inOctober)
            writeOctoberRecalculation(recalculation);
        read("130");
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{november});
        QCOMPARE(waterLine(), line);
        // Charged again, November sets off the same once.
        call("RASHET_NACH_LS_ALL");
        QCOMPARE(water(), QStringList{november});
        // The next reading has nothing left to set off.
        chargeAndClose();
        read("131");
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|1.0000|21.60|0"});
    }

    // The clerk corrects the opening reading of the meter that waited: the
    // same row with the same number is the same meter, so its reading still
    // covers January. Meter А-1 last read at 100, not read in January (3 m³
    // by the norm, 540.00); in February its opening reading corrected to
    // 101 and 106 typed, on the card or in the readings' editor: February
    // bills the 5 m³ less January's 3, 2 m³ (360.00), 5 m³ in all for 5
    // used.
    void aCorrectedOpeningReadingKeepsTheMonthsItCovers_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::newRow("the card") << "execute procedure T_SHETCHIK_U (?, 1, 102, 3, 'А-1', 101, 106, 2)";
        QTest::newRow("the readings' editor") << "execute procedure T_SHETCHIK_U_POKAZ (?, 101, 106, 1)";
    }
    void aCorrectedOpeningReadingKeepsTheMonthsItCovers()
    {
        QFETCH(QString, procedure);
        waterFromJanuary();
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_NOMER = 'А-1' where SHETCHIK_NOMLS_ID = 102"));
        const QString meter = value(QStringLiteral("select SHETCHIK_NPP from T_SHETCHIK where SHETCHIK_NOMLS_ID = 102"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"0|3.0000|540.00|0"});
        closeMonth();
        exec(procedure, {meter});
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|2.0000|360.00|0"});
        QCOMPARE(waterLine(), QStringLiteral("2.0000|5.0000"));
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|2.0000|360.00|0"});
    }

    // A month by the norm recorded by an older program, which kept no
    // readings with it, is set off as it was.
    void aNormMonthRecordedWithoutReadingsIsSetOffAsBefore()
    {
        waterFromJanuary();
        call("RASHET_NACH_LS_ONE", 102);
        exec(QStringLiteral("update T_SHNORM set SHNORM_SHETCHIK = null"));
        chargeAndClose(false);
        read("107");
        call("RASHET_NACH_LS_ONE", 102);
        QCOMPARE(water(), QStringList{"2|4.0000|720.00|0"});
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
