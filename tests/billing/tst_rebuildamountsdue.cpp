// The rebuild of one account's amounts due against fixture bodies of the
// ledger selectables: slices and their texts, rounding and the bank
// percentage, idempotence, opening balances of shares, the all-or-nothing
// run, payments, penalties and the accrual copy.
#include "dbtest.h"
#include "billing/rebuildamountsdue.h"
#include "ledgerfixtures.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QtTest>
#include <stdexcept>

using testsupport::addLedgerRow;
using Row = QMap<QString, fb::Value>;

namespace {

// The text form keeps values such as 2.345 exact, so the rounding tests see a true half and not a
// nearby double. The result of the parse is dereferenced at once, so the argument has to be a
// well-formed decimal.
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Names under which the tests add fixture rows. In T_KOPLATE the rows of kWhole get
// KOPLATE_DOLI_ID 0, those of kOutside get 1 and those of kShares get the share's own key. Rows of
// kCertificates and kRates also get 0 there and differ by their certificate or rate key.
const char *const kWhole = "NACH_OPLAT_USL_ONELS";
const char *const kShares = "NACH_OPLAT_USL_ONELS_DOLI";
const char *const kOutside = "NACH_OPLAT_USL_ONELS_NODOLI";
const char *const kCertificates = "NACH_OPLAT_USL_ONELS_SPRAVKI";
const char *const kRates = "NACH_OPLAT_USL_ONELS_STAVKI";
const char *const kPayments = "OPLAT_USL_ONELS";
const char *const kPenalties = "NACH_OPLAT_PENI";

// A service line as a selectable returns it.
Row line(int uslug, const QString &name, const char *due = "0", const char *bank = "0", const char *percent = "0")
{
    // The three service keys differ on purpose, so that a mixed-up column shows: service 1 has
    // USLUG_NPP 1, USLUG_ID 10 and USLUGS_ID 101. T_SALDO_OUT is expected to hold 1, that is
    // USLUG_NPP.
    return Row{{"USLUG_NPP", uslug},
               {"USLUG_ID", uslug * 10},
               {"USLUG_NAME", name},
               {"USLUG_NAMEEPD", name + QStringLiteral(" (ЕПД)")},
               {"USLUGS_ID", 100 + uslug},
               {"USLUG_BANKPROCENT", dec(percent)},
               {"SUMM_USLUG", dec(due)},
               {"BANKPROCENT_KOPLATE", dec(bank)}};
}

// Takes the row by value, so the caller's row stays as it was. An existing column is overwritten
// and a new one added, and calls nest to set several columns.
Row with(Row r, const QString &col, const fb::Value &v)
{
    r.insert(col, v);
    return r;
}

} // namespace

// Each test starts from the account that init() builds in fresh databases: charge rows go in
// through the fixtures in m_main, a rebuild runs, and the results are read back as text from
// m_nach and, for closing and opening balances, from m_main. Tests can thus run in any order.
class TestRebuildAmountsDue : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    // Both connections are created by init() and deleted by cleanup() ahead of m_set, which
    // supplied the paths they have open.
    fb::Database *m_main = nullptr;
    fb::Database *m_nach = nullptr;
    int m_account = 0;
    int m_share1 = 0, m_share2 = 0;
    // The month counts from 0, so 10 is November, in line with the period's name. The same number
    // goes into KOPLATE_SETTINGS_MONTH and to the procedures that empty a period.
    const billing::LedgerPeriod m_period{10, 2006, QStringLiteral("Ноябрь 2006")};

    // Returns the first column of the first row as a number, so the query has to yield a row, as
    // the count queries here do. Parameters are bound by position from 0.
    int scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&db);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const int v = int(q.field(0).toInt());
        q.transaction()->commit();
        return v;
    }
    // Always works on the main database. The statement must end in a returning clause that names
    // the new key, which is why it is opened like a query and read from field 0.
    int insert(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(m_main);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const int key = int(q.field(0).toInt());
        // Other transactions, the rebuild's among them, see the new row only after this commit.
        q.transaction()->commit();
        return key;
    }
    // All rows of a query as text, to compare states of the databases.
    QStringList dump(fb::Database &db, const QString &sql)
    {
        return testsupport::dump(sql, {}, &db);
    }
    // Snapshot of the tables a rebuild may touch, six in the charges database and the rest in the
    // main one. The selects include the keys, so equal snapshots mean that rows were not even
    // deleted and written anew with the same values. Passing false leaves out T_SALDO_IN, for a
    // test that changes this table itself between two snapshots.
    QStringList ledgerState(bool withOpeningBalances = true)
    {
        return dump(*m_nach, QStringLiteral("select * from T_KOPLATE order by KOPLATE_NPP"))
            + dump(*m_nach, QStringLiteral("select * from T_LS order by LS_NPP"))
            + dump(*m_nach, QStringLiteral("select * from T_KOPLATEOPLAT order by KOPLATEOPLAT_NPP"))
            + dump(*m_nach, QStringLiteral("select * from T_PENI order by PENI_NPP"))
            + dump(*m_nach, QStringLiteral("select * from T_PENI_NACH order by PENI_NACH_NPP"))
            + dump(*m_nach, QStringLiteral("select * from T_PERIODS"))
            + dump(*m_main, QStringLiteral("select * from T_SALDO_OUT order by SALDO_OUT_NPP"))
            + dump(*m_main, QStringLiteral("select * from T_LG_SALDO_OUT order by LG_SALDO_OUT_NPP"))
            + dump(*m_main, QStringLiteral("select * from T_SUBSID_SALDO_OUT order by SUBSID_SALDO_OUT_NPP"))
            + dump(*m_main, QStringLiteral("select * from T_PENI_OUT order by PENI_OUT_NPP"))
            + (withOpeningBalances ? dump(*m_main, QStringLiteral("select * from T_SALDO_IN order by SALDO_IN_NPP"))
                                   : QStringList());
    }
    // Makes a new object for each call, so a second rebuild knows of the first only through the
    // databases. Tests that set beforeLine or reuse one object after a failure build it
    // themselves.
    void rebuild(int account, bool bulk = false)
    {
        billing::RebuildAmountsDue r(*m_main, *m_nach, m_period);
        r.run(account, bulk);
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row of
    // openingBalancesOfShares() sees the balance of another.
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        m_main = new fb::Database(m_set->mainPath());
        m_nach = new fb::Database(m_set->chargesPath());
        // The connection character set has to be set before open(). The statements carry Cyrillic
        // literals, and the results are compared with Cyrillic texts.
        m_main->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_nach->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_main->open();
        m_nach->open();
        testsupport::installLedgerFixtures(*m_main);

        const int street = insert(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Садовая') returning STREET_NPP"));
        const int raion = insert(QStringLiteral("insert into S_RAION (RAION_NAME) values ('Центральный') returning RAION_NPP"));
        // House 14, letter В, building 2, together with flat 41а from the account, gives the
        // address text "Садовая д.14В стр.2 кв.41а" that the slices test expects.
        const int house = insert(QStringLiteral(
            "insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_STROEN_CIFRA, ADRES_RAION_ID) "
            "values (?, 14, 'В', 2, ?) returning ADRES_NPP"), {street, raion});
        // The account and its first share get different forms of ownership, so a share that
        // wrongly took over the account's text would show.
        const int form = insert(QStringLiteral(
            "insert into S_FORMASOBSTV (FORMASOBSTV_NAME) values ('муниципальная') returning FORMASOBSTV_NPP"));
        const int formShare = insert(QStringLiteral(
            "insert into S_FORMASOBSTV (FORMASOBSTV_NAME) values ('частная') returning FORMASOBSTV_NPP"));
        // The areas are chosen for their third and fourth decimals: 54.305 is an exact half and is
        // expected as 54.30, while 40.0051 lies just above the half and is expected as 40.01.
        m_account = insert(QStringLiteral(
            "insert into T_LS (LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_OP, LS_GP, "
            " LS_KPROG_ALL, LS_KVPROG_ALL, LS_KVVIB_ALL, LS_TELEFON, LS_FORMASOBSTV_ID, LS_EPDPODOLAM) "
            "values ('1001', '77-001', ?, 41, 'а', 54.305, 40.0051, 3, 1, 0, '123-45-67', ?, 1) returning LS_NPP"),
                           {house, form});
        // This resident has both flags set, the next one neither. The whole account's texts, and
        // the penalties with share key -1, are expected to name this one as the holder.
        const int ivanov = insert(QStringLiteral(
            "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD, GILEC_PRVLAD) "
            "values (?, 'Иванов', 'Иван', 'Иванович', 1, 1) returning GILEC_NPP"), {m_account});
        const int petrova = insert(QStringLiteral(
            "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
            "values (?, 'Петрова', 'Анна', 'Сергеевна', 0) returning GILEC_NPP"), {m_account});
        // The area has four decimals because a share's area is expected unrounded, 18.1017, unlike
        // the account's.
        m_share1 = insert(QStringLiteral(
            "insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_FORMASOBSTV_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, "
            " DOLI_GP, DOLI_PPROG, DOLI_VPROG, DOLI_VVIB) values (?, ?, ?, 1, 3, 18.1017, 13.335, 1, 0, 0) "
            "returning DOLI_NPP"), {m_account, petrova, formShare});
        // The second share belongs to the first resident and has no form of ownership of its own.
        m_share2 = insert(QStringLiteral(
            "insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_PPROG) "
            "values (?, ?, 1, 3, 18.1017, 2) returning DOLI_NPP"), {m_account, ivanov});
        // Resident and share refer to each other, so the resident goes in first and gets the
        // share's key afterwards. Only this resident is bound to a share in this way; the owner of
        // the second share is not, and that share is therefore expected to count no benefit
        // holders although its owner has a benefit.
        fb::execute(*m_main, QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {m_share1, petrova});
        fb::execute(*m_main, QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_ARHIVE) values (?, ?, 0)"),
                    {m_account, petrova});
        fb::execute(*m_main, QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_ARHIVE) values (?, ?, 0)"),
                    {m_account, ivanov});
        // An archived benefit of a resident who also has a current one. The whole account's count
        // is expected to stay at 2, so this row must not add to it.
        fb::execute(*m_main, QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_ARHIVE) values (?, ?, 1)"),
                    {m_account, ivanov});
    }
    void cleanup()
    {
        delete m_main;
        delete m_nach;
        delete m_set;
    }

    // In KOPLATE_DOLI_ID the values 0 and 1 already mean the whole account and the part outside
    // shares, so a real share with such a key could not be told apart from them. The growing keys
    // also fix the row order that slicesAndTheirTexts() relies on.
    void shareKeysStartAtTwo()
    {
        QVERIFY(m_share1 >= 2);
        QVERIFY(m_share2 > m_share1);
    }

    void slicesAndTheirTexts()
    {
        // Two services with four slices each make the 8 rows expected below.
        for (int u : {1, 2}) {
            const QString name = u == 1 ? QStringLiteral("Содержание") : QStringLiteral("Отопление");
            addLedgerRow(*m_main, kWhole, m_account, u, line(u, name, "30.00"));
            addLedgerRow(*m_main, kShares, m_account, u, with(line(u, name, "10.00"), "DOLI_NPP", m_share1));
            // Both shares feed the same selectable for the same account, so the second one is
            // entered under 11 and 12 where the first has 1 and 2.
            addLedgerRow(*m_main, kShares, m_account, 10 + u, with(line(u, name, "10.00"), "DOLI_NPP", m_share2));
            addLedgerRow(*m_main, kOutside, m_account, u, line(u, name, "10.00"));
        }
        rebuild(m_account);

        fb::Query q(m_nach);
        // The checks below address the columns by their position in this list, from 0 for
        // KOPLATE_USLUG_NPP to 19 for KOPLATE_SETTINGS_NAME. A column added in the middle shifts
        // every index after it.
        q.setSql(QStringLiteral(
            "select KOPLATE_USLUG_NPP, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_LS_NOMLS, "
            " KOPLATE_LS_CODE, KOPLATE_ADRES_NAME, KOPLATE_FIOSOBSTVENNIK, KOPLATE_FORMASOBSTV_NAME, KOPLATE_LS_OP, "
            " KOPLATE_LS_GP, KOPLATE_LS_KPROG, KOPLATE_KOL_LG, KOPLATE_DOM_CIFRA, KOPLATE_STROEN_CIFRA, "
            " KOPLATE_ULICA_NAME, KOPLATE_RAION_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_NAME "
            "from T_KOPLATE order by KOPLATE_USLUG_NPP, KOPLATE_DOLI_ID"));
        q.open();
        QCOMPARE(q.rowCount(), 8);
        const QString address = QStringLiteral("Садовая д.14В стр.2 кв.41а");
        const QString owner = QStringLiteral("Иванов Иван Иванович");
        // The sort by service and then by share key puts the slices of the first service in rows 0
        // to 3 and those of the second in rows 4 to 7.
        for (int u = 0; u < 2; ++u) {
            const int base = u * 4;
            // Whole account, outside shares (key 1), then the two shares.
            QCOMPARE(q.value(base, 1).toInt(), 0);
            QCOMPARE(q.value(base, 4).toString(), QStringLiteral("1001"));
            QCOMPARE(q.value(base, 7).toString(), owner);
            QCOMPARE(q.value(base, 8).toString(), QStringLiteral("муниципальная"));
            QCOMPARE(q.value(base, 9).toDecimal(), dec("54.30"));
            QCOMPARE(q.value(base, 10).toDecimal(), dec("40.01"));
            QCOMPARE(q.value(base, 11).toInt(), 3);
            QCOMPARE(q.value(base, 12).toInt(), 2);
            QCOMPARE(q.value(base + 1, 1).toInt(), 1);
            QCOMPARE(q.value(base + 1, 4).toString(), QStringLiteral("1001"));
            QCOMPARE(q.value(base + 2, 1).toInt(), m_share1);
            // The fraction comes from DOLI_CHISL and DOLI_ZNAM and is appended to the account
            // number only; KOPLATE_LS_CODE keeps the bare number for shares too.
            QCOMPARE(q.value(base + 2, 4).toString(), QStringLiteral("1001, 1/3 доля"));
            QCOMPARE(q.value(base + 2, 5).toString(), QStringLiteral("1001"));
            QCOMPARE(q.value(base + 2, 7).toString(), QStringLiteral("Петрова Анна Сергеевна"));
            QCOMPARE(q.value(base + 2, 8).toString(), QStringLiteral("частная"));
            QCOMPARE(q.value(base + 2, 9).toDecimal(), dec("18.1017")); // a share's area as stored
            QCOMPARE(q.value(base + 2, 11).toInt(), 1);
            QCOMPARE(q.value(base + 2, 12).toInt(), 1); // one benefit holder bound to the share
            QCOMPARE(q.value(base + 3, 1).toInt(), m_share2);
            QCOMPARE(q.value(base + 3, 4).toString(), QStringLiteral("1001, 1/3 доля"));
            QCOMPARE(q.value(base + 3, 7).toString(), owner);
            QCOMPARE(q.value(base + 3, 12).toInt(), 0);
        }
        // These values are the same in all slices. Certificate and rate keys are 0 here, since no
        // row came from those two selectables.
        for (int r = 0; r < q.rowCount(); ++r) {
            QCOMPARE(q.value(r, 2).toInt(), 0);
            QCOMPARE(q.value(r, 3).toInt(), 0);
            QCOMPARE(q.value(r, 6).toString(), address);
            QCOMPARE(q.value(r, 13).toInt(), 14);
            QCOMPARE(q.value(r, 14).toInt(), 2);
            QCOMPARE(q.value(r, 15).toString(), QStringLiteral("Садовая"));
            QCOMPARE(q.value(r, 16).toString(), QStringLiteral("Центральный"));
            QCOMPARE(q.value(r, 17).toInt(), 10);
            QCOMPARE(q.value(r, 18).toInt(), 2006);
            QCOMPARE(q.value(r, 19).toString(), QStringLiteral("Ноябрь 2006"));
        }
        q.transaction()->commit();

        // The account's card of the period, with its areas in kopecks.
        QCOMPARE(dump(*m_nach, QStringLiteral("select LS_NPP, LS_NOMLS, LS_KODPAY, LS_OP, LS_GP, LS_SETTINGS_MONTH, "
                                              "LS_SETTINGS_YEAR, LS_SETTINGS_NAME from T_LS")),
                 QStringList{QStringLiteral("%1|1001|77-001|54.30|40.01|10|2006|Ноябрь 2006").arg(m_account)});
    }

    // The same row goes through two selectables, so a difference in the results can only come from
    // the slice. Exact halves go to the even digit: 1.015 becomes 1.02 and 2.345 becomes 2.34.
    void roundingOfTheLineValues()
    {
        Row r = line(1, QStringLiteral("Содержание"), "1.015");
        r.insert("SUM_SALDO_IN_SUMMA", dec("2.345"));
        // The full accrual is the one value that depends on the slice: the whole account keeps
        // 10.0040, while the part outside shares is rounded to kopecks and shows 10.0000.
        r.insert("SUMMA_NACHFULL_SUMMA", dec("10.004"));
        // The tariff is rounded to two decimals although its column shows four, so 14.3750 is
        // expected as 14.3800. The amount on the next line stays unrounded at 3.3333.
        r.insert("NACHFULL_TARIF", dec("14.3750"));
        r.insert("SUMM_OPLAT_PERPER", dec("3.3333"));
        addLedgerRow(*m_main, kWhole, m_account, 1, r);
        addLedgerRow(*m_main, kOutside, m_account, 1, r);
        rebuild(m_account);
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_DOLI_ID, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, "
                                              "KOPLATE_NACHFULL, KOPLATE_TARIF, KOPLATE_OPLAT_PERPER from T_KOPLATE "
                                              "order by KOPLATE_DOLI_ID")),
                 (QStringList{QStringLiteral("0|1.02|2.34|10.0040|14.3800|3.3333"),
                              QStringLiteral("1|1.02|2.34|10.0000|14.3800|3.3333")}));
    }

    // Lines of one percentage are settled as a group, so that their bank amounts add up to the
    // amount for the group's total. The kopecks lost by rounding each line on its own end up in
    // one line.
    void bankPercentPerGroupOfEqualPercent()
    {
        // Three lines of 10.00 at 2 percent carry 0.20 each, 0.60 together. The expected sum is
        // 0.61, which fits 30.00 * 2 / (100 - 2) = 0.6122 rounded, and the third line takes the
        // missing kopeck as 0.21.
        for (int i = 0; i < 3; ++i)
            addLedgerRow(*m_main, kWhole, m_account, i, line(i + 1, QStringLiteral("Услуга"), "10.00", "0.20", "2"));
        // A group of one that already agrees: 99.00 * 1 / (100 - 1) is 1.00, so nothing is
        // shifted. It also shows that the 2 percent group does not spill over into another
        // percentage.
        addLedgerRow(*m_main, kWhole, m_account, 3, line(4, QStringLiteral("Услуга"), "99.00", "1.00", "1"));
        // At 100 percent the divisor 100 - 100 would be 0. The expected result is the server's own
        // amount, only rounded, from 1.235 to 1.24.
        addLedgerRow(*m_main, kOutside, m_account, 0, line(5, QStringLiteral("Сбор"), "5.00", "1.235", "100"));
        rebuild(m_account);
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_BANKPROCENT_KOPLATE from T_KOPLATE where "
                                              "KOPLATE_DOLI_ID = 0 order by KOPLATE_NPP")),
                 (QStringList{"0.20", "0.20", "0.21", "1.00"}));
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_BANKPROCENT_KOPLATE, KOPLATE_BANKPROCENT from T_KOPLATE "
                                              "where KOPLATE_DOLI_ID = 1")),
                 QStringList{QStringLiteral("1.24|100.0000")});
    }

    void twoRebuildsLeaveOneSet()
    {
        // The two closing balances differ so that their targets can be told apart: for the whole
        // account SUM_SALDO_OUT_LS goes to T_SALDO_OUT as 12.34, while SUM_SALDO_OUT goes to the
        // line in T_KOPLATE as 40.00.
        addLedgerRow(*m_main, kWhole, m_account, 1,
                     with(with(line(1, QStringLiteral("Содержание"), "30.00"), "SUM_SALDO_OUT_LS", dec("12.345")),
                          "SUM_SALDO_OUT", dec("40.005")));
        // A closing balance of nothing leaves no row.
        addLedgerRow(*m_main, kWhole, m_account, 2, line(2, QStringLiteral("Отопление"), "20.00"));
        // For a share, T_SALDO_OUT is filled from SUM_SALDO_OUT, here 5.50, and the row carries
        // the share's key where the whole account has -1.
        addLedgerRow(*m_main, kShares, m_account, 1,
                     with(with(line(1, QStringLiteral("Содержание"), "10.00"), "DOLI_NPP", m_share1),
                          "SUM_SALDO_OUT", dec("5.5")));
        addLedgerRow(*m_main, kPenalties, m_account, 1,
                     Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_OUT", dec("1.5")}, {"SUMM_PENI_NACH", dec("0.5")}});
        rebuild(m_account);
        const QStringList first = ledgerState();
        rebuild(m_account);
        // Two whole-account lines and one share line make 3; a second run that only added would
        // leave 6.
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE")), 3);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PERIODS")), 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_LS")), 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PENI")), 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_RASPRED = 1 "
                                                "and KOPLATE_RASPREDSUMMA = 0")), 3);
        QCOMPARE(dump(*m_main, QStringLiteral("select SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                                              "SALDO_OUT_DOLI_ID from T_SALDO_OUT order by SALDO_OUT_DOLI_ID")),
                 (QStringList{QStringLiteral("%1|1|12.34|-1").arg(m_account),
                              QStringLiteral("%1|1|5.50|%2").arg(m_account).arg(m_share1)}));
        QCOMPARE(dump(*m_main, QStringLiteral("select PENI_OUT_SUMMA, PENI_OUT_DOLI_ID from T_PENI_OUT")),
                 QStringList{QStringLiteral("1.50|-1")});
        // The line's closing balance is the one the server computed.
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_SALDO_OUT from T_KOPLATE where KOPLATE_USLUG_NPP = 1 "
                                              "and KOPLATE_DOLI_ID = 0")),
                 QStringList{QStringLiteral("40.00")});
        // Only the keys moved on.
        QCOMPARE(ledgerState().size(), first.size());
    }

    void bulkAddsOnTopOfAnEmptiedPeriod()
    {
        addLedgerRow(*m_main, kWhole, m_account, 1, line(1, QStringLiteral("Содержание"), "30.00"));
        fb::execute(*m_main, QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_SUMMA) values (?, 1.25)"),
                    {m_account});
        // The first bulk run meets an empty period, so there is nothing of this account to replace
        // yet.
        rebuild(m_account, true);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE")), 1);
        // The caller empties the period, then rebuilds in bulk: no duplicates.
        for (const char *proc : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH", "T_PENI_NACH_DLSA"})
            fb::execute(*m_nach, QStringLiteral("execute procedure %1(?, ?)").arg(QLatin1String(proc)),
                        {m_period.month0, m_period.year});
        rebuild(m_account, true);
        // A count of 1 rules out both a leftover of the first bulk run and a row that the second
        // one failed to write.
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE")), 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_LS")), 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PENI_NACH")), 1);
    }

    void openingBalancesOfShares_data()
    {
        QTest::addColumn<int>("share");     // as stored; 1000 stands for a share that is gone
        QTest::addColumn<int>("manual");    // the manual balance entry
        QTest::addColumn<int>("shareAfter");
        QTest::newRow("share 0 stays") << 0 << 7 << 0;
        QTest::newRow("whole account stays") << -1 << 7 << -1;
        // The value -2 is only a marker. Qt Test calls the data function before init(), so the key
        // of this test's share does not exist yet and the test function fills it in.
        QTest::newRow("existing share stays") << -2 << 7 << -2;
        // The balance moves to the whole account, key -1, but keeps its amount and its manual
        // entry. That entry is 8 here and 7 in the other rows.
        QTest::newRow("share gone moves to the whole account") << 1000 << 8 << -1;
    }
    void openingBalancesOfShares()
    {
        QFETCH(int, share);
        QFETCH(int, manual);
        QFETCH(int, shareAfter);
        if (share == -2)
            share = shareAfter = m_share1;
        // No charge rows are added in this test, so the opening balance has to be put right even
        // for an account without a single line.
        fb::execute(*m_main, QStringLiteral(
            "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
            " SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) values (?, 1, 100.50, 101, 0, ?, ?)"),
                    {m_account, share, manual});
        rebuild(m_account);
        // The second run shows that the correction is stable: a balance already moved to -1 stays
        // there and is not doubled.
        rebuild(m_account);
        QCOMPARE(dump(*m_main, QStringLiteral("select SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID, SALDO_IN_SUMMA "
                                              "from T_SALDO_IN")),
                 QStringList{QStringLiteral("%1|%2|100.50").arg(shareAfter).arg(manual)});
    }

    // Covers both databases and also the correction of opening balances, which has to be undone
    // together with the lines when the run fails.
    void aFailureLeavesTheEarlierRows()
    {
        addLedgerRow(*m_main, kWhole, m_account, 1,
                     with(line(1, QStringLiteral("Содержание"), "30.00"), "SUM_SALDO_OUT_LS", dec("7.00")));
        addLedgerRow(*m_main, kWhole, m_account, 2, line(2, QStringLiteral("Отопление"), "20.00"));
        addLedgerRow(*m_main, kPenalties, m_account, 1, Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_OUT", dec("2")}});
        // Share 1000 does not exist, so the first rebuild moves this balance to the whole account
        // before the snapshot is taken.
        fb::execute(*m_main, QStringLiteral(
            "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_DOLI_ID, "
            " SALDO_IN_SALDOPERRUK_ID) values (?, 1, 3.00, 1000, 5)"), {m_account});
        rebuild(m_account);
        // What the first run moved is part of the state to keep.
        const QStringList before = ledgerState(false);
        // Guards against comparing two empty snapshots. The rows set up above should give seven
        // entries: two lines, the account's card, the period, one penalty, one closing balance and
        // one closing penalty.
        QVERIFY(before.size() > 5);

        // The server now returns other values, and a share of an opening
        // balance is gone again; the run fails while writing its second line.
        fb::execute(*m_main, QStringLiteral("update %1 set SUMM_USLUG = 99, SUM_SALDO_OUT_LS = 1")
                                 .arg(testsupport::fixtureTable(kWhole)));
        // Points the balance at a missing share once more. If the failed run kept its correction,
        // the table would show -1 instead of 1001.
        fb::execute(*m_main, QStringLiteral("update T_SALDO_IN set SALDO_IN_DOLI_ID = 1001"));
        const QStringList saldoIn = dump(*m_main, QStringLiteral("select * from T_SALDO_IN"));
        billing::RebuildAmountsDue r(*m_main, *m_nach, m_period);
        // The hook receives the number of lines already written, so 1 means that the first line is
        // in place and the second is about to follow.
        r.beforeLine = [](int written) {
            if (written == 1)
                throw std::runtime_error("connection lost");
        };
        // The exception has to reach the caller with its own type, not wrapped into an fb::Error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.run(m_account, false));
        QCOMPARE(ledgerState(false), before);
        QCOMPARE(dump(*m_main, QStringLiteral("select * from T_SALDO_IN")), saldoIn);

        // The same object works again once the cause is gone.
        r.beforeLine = nullptr;
        r.run(m_account, false);
        // Both lines read 99.00 because the update above had no condition and changed both fixture
        // rows.
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_SUMM_USLUG from T_KOPLATE order by KOPLATE_USLUG_NPP")),
                 (QStringList{"99.00", "99.00"}));
    }

    // In a bulk run the unit that is kept or dropped is the account: finished ones stay, the
    // failing one leaves nothing, and those after it are not started.
    void bulkRunKeepsEachAccountWhole()
    {
        const int second = insert(QStringLiteral("insert into T_LS (LS_NOMLS) values ('2002') returning LS_NPP"));
        const int third = insert(QStringLiteral("insert into T_LS (LS_NOMLS) values ('3003') returning LS_NPP"));
        for (int acc : {m_account, second, third})
            for (int u : {1, 2})
                addLedgerRow(*m_main, kWhole, acc, u,
                             with(line(u, QStringLiteral("Услуга"), "10.00"), "SUM_SALDO_OUT_LS", dec("1.00")));
        billing::RebuildAmountsDue r(*m_main, *m_nach, m_period);
        // Counts over all accounts, unlike the hook's own argument, which is ignored. With two
        // lines each, calls 1 and 2 belong to the first account and call 4 comes before the second
        // line of the second one.
        int calls = 0;
        // The second account fails at its second line.
        r.beforeLine = [&calls](int) {
            if (++calls == 4)
                throw std::runtime_error("disk full");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.runBulk({m_account, second, third}, 10));
        QCOMPARE(dump(*m_nach, QStringLiteral("select distinct KOPLATE_NOMLS_ID from T_KOPLATE")),
                 QStringList{QString::number(m_account)});
        // The closing balances live in the other database and have to stop at the same account as
        // the lines do.
        QCOMPARE(dump(*m_main, QStringLiteral("select distinct SALDO_OUT_NOMLS_ID from T_SALDO_OUT")),
                 QStringList{QString::number(m_account)});
        QCOMPARE(dump(*m_nach, QStringLiteral("select LS_NPP from T_LS")), QStringList{QString::number(m_account)});
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PERIODS")), 1);

        // Once the cause is gone the rest of the accounts follow.
        r.beforeLine = nullptr;
        // The first account is left out because its rows were kept. The second argument is 1 here
        // and was 10 above, and the results have to be complete in both cases.
        r.runBulk({second, third}, 1);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE")), 6);
        QCOMPARE(scalar(*m_main, QStringLiteral("select count(*) from T_SALDO_OUT")), 6);
        // The counter runs on over both calls and leaves out what was rolled back: 2 lines of the
        // first account plus 4 from the second call make 6, without the one line the second
        // account lost.
        QCOMPARE(r.linesWritten(), qint64(6));
    }

    // Here the database itself rejects a row, where aFailureLeavesTheEarlierRows() throws from the
    // hook. The failed statement must not leave either connection in a state that blocks the next
    // run.
    void aServerErrorMidwayLeavesTheEarlierRows()
    {
        addLedgerRow(*m_main, kWhole, m_account, 1,
                     with(line(1, QStringLiteral("Содержание"), "30.00"), "SUM_SALDO_OUT_LS", dec("7.00")));
        addLedgerRow(*m_main, kWhole, m_account, 2, line(2, QStringLiteral("Отопление"), "20.00"));
        billing::RebuildAmountsDue r(*m_main, *m_nach, m_period);
        r.run(m_account, false);
        const QStringList before = ledgerState();
        // The charges database refuses the second line of the next run.
        fb::executeDdl(*m_nach, QStringLiteral("ALTER TABLE T_KOPLATE ADD CONSTRAINT KOPLATE_TEST_LIMIT "
                                               "CHECK (KOPLATE_SUMM_USLUG < 1000)"));
        // Only the second service goes over the limit of 1000, so the first line is accepted
        // before the error comes. The closing balance changes with it, to show that the main
        // database is rolled back as well.
        fb::execute(*m_main, QStringLiteral("update %1 set SUMM_USLUG = 5000, SUM_SALDO_OUT_LS = 9 where USLUG_NPP = 2")
                                 .arg(testsupport::fixtureTable(kWhole)));
        QVERIFY_THROWS_EXCEPTION(fb::Error, r.run(m_account, false));
        QCOMPARE(ledgerState(), before);
        // The same object goes on as soon as the server takes the rows.
        fb::execute(*m_main, QStringLiteral("update %1 set SUMM_USLUG = 500").arg(testsupport::fixtureTable(kWhole)));
        r.run(m_account, false);
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_SUMM_USLUG from T_KOPLATE order by KOPLATE_USLUG_NPP")),
                 (QStringList{"500.00", "500.00"}));
        // The first service kept its 7.00, since the update to 9 was limited to service 2.
        QCOMPARE(dump(*m_main, QStringLiteral("select SALDO_OUT_SUMMA from T_SALDO_OUT order by SALDO_OUT_USLUG_ID")),
                 (QStringList{"7.00", "9.00"}));
    }

    void anUnknownAccountIsRefused()
    {
        // The charge rows exist but T_LS has no such account, so the refusal has to come from the
        // missing account and not from a lack of charges.
        addLedgerRow(*m_main, kWhole, 99999, 1, line(1, QStringLiteral("Содержание"), "30.00"));
        const QStringList before = ledgerState();
        billing::RebuildAmountsDue r(*m_main, *m_nach, m_period);
        try {
            r.run(99999, false);
            // Reached only if run() returns normally; without it the test would pass when nothing
            // is thrown.
            QFAIL("an unknown account was rebuilt");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("99999")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("не найден")));
        }
        // The refusal comes without any trace, not even a row in T_PERIODS.
        QCOMPARE(ledgerState(), before);
    }

    // Both accounts get rows in both selectables, so whether a slice appears depends only on the
    // account's own rows in the main database's tables.
    void certificateAndRateSlicesOnlyWhereTheAccountHasThem()
    {
        const int other = insert(QStringLiteral("insert into T_LS (LS_NOMLS) values ('2002') returning LS_NPP"));
        for (int acc : {m_account, other}) {
            addLedgerRow(*m_main, kCertificates, acc, 1, with(line(1, QStringLiteral("Содержание"), "1"), "SPRAVKI_NPP", 31));
            addLedgerRow(*m_main, kRates, acc, 1, with(line(1, QStringLiteral("Содержание"), "1"), "STAVKIPER_NPP", 41));
        }
        // A row in T_SPRAVKI is what opens the certificate slice for this account; the other
        // account gets none.
        fb::execute(*m_main, QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?)"), {m_account});
        // A rate recalculation's row of benefits for the account; a
        // certificate's charge row of the other account does not open the gate.
        fb::execute(*m_main, QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, "
                                            "LGPOTERIFULLPER_STAVKIPER_ID) values (?, 41)"), {m_account});
        fb::execute(*m_main, QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_STAVKIPER_ID, "
                                            "NACHFULLPER_SPRAVKI_ID) values (?, -1, 5)"), {other});
        // Neither -1 nor 0 counts as a rate recalculation, so the other account's rate slice stays
        // closed in spite of its two rows here.
        fb::execute(*m_main, QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_STAVKIPER_ID) "
                                            "values (?, 0)"), {other});
        rebuild(m_account);
        rebuild(other);
        // Only the first account appears. Its certificate line carries key 31 with rate 0, its
        // rate line key 41 with certificate 0, and the certificate line was written first.
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATE_NOMLS_ID, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, "
                                              "KOPLATE_STAVKIPER_ID from T_KOPLATE order by KOPLATE_NOMLS_ID, KOPLATE_NPP")),
                 (QStringList{QStringLiteral("%1|0|31|0").arg(m_account), QStringLiteral("%1|0|0|41").arg(m_account)}));
    }

    void paymentsPenaltiesAndAccrual()
    {
        // The payment's month counts from 0 as well, so month 0 of 2006 becomes the name "Январь
        // 2006". The amount is another exact half, with 100.005 expected as 100.00.
        addLedgerRow(*m_main, kPayments, m_account, 1,
                     Row{{"USLUG_NPP", 1}, {"USLUG_NAME", QStringLiteral("Содержание")},
                         {"SUM_OPLAT_OPLAT_SUMMA", dec("100.005")}, {"PAY_REESTR_NPP", 9},
                         {"PAY_REESTR_DATE", QDate(2006, 11, 3)}, {"OPLATLS_ID", 77}, {"OPLAT_MONTH", 0},
                         {"OPLAT_YEAR", 2006}, {"DOLI_ID", m_share1}});
        addLedgerRow(*m_main, kPenalties, m_account, 1, Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_IN", dec("4.445")}});
        // A closing penalty of zero still gives a row in T_PENI, with the absent opening amount
        // shown as 0.00, but none in T_PENI_OUT.
        addLedgerRow(*m_main, kPenalties, m_account, 2, Row{{"PENI_DOLI_ID", m_share1}, {"SUMM_PENI_OUT", dec("0")}});
        // One accrual for the whole account, key -1, and one for the first share, so the copy has
        // to find a different holder for each.
        for (int i = 0; i < 2; ++i)
            fb::execute(*m_main, QStringLiteral(
                "insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, PENI_NACH_SUMMA, PENI_NACH_KOLDNZ, "
                " PENI_NACH_DOLGFIRST) values (?, ?, ?, 30, '2006-10-01')"),
                        {m_account, i == 0 ? -1 : m_share1, i == 0 ? dec("1.10") : dec("2.20")});
        rebuild(m_account);
        QCOMPARE(dump(*m_nach, QStringLiteral("select KOPLATEOPLAT_OPLAT_NAME, KOPLATEOPLAT_OPLAT_MONTH, "
                                              "KOPLATEOPLAT_OPLAT, KOPLATEOPLAT_LS_CODE, KOPLATEOPLAT_PAY_REESTR_DATE, "
                                              "KOPLATEOPLAT_DOLI_ID from T_KOPLATEOPLAT")),
                 QStringList{QStringLiteral("Январь 2006|0|100.00|1001|03.11.2006|%1").arg(m_share1)});
        QCOMPARE(dump(*m_nach, QStringLiteral("select PENI_DOLI_ID, PENI_FIOSOBSTVENNIK, PENI_LS_CODE, PENI_IN "
                                              "from T_PENI order by PENI_NPP")),
                 (QStringList{QStringLiteral("-1|Иванов Иван Иванович|1001|4.44"),
                              QStringLiteral("%1|Петрова Анна Сергеевна|1001|0.00").arg(m_share1)}));
        QCOMPARE(scalar(*m_main, QStringLiteral("select count(*) from T_PENI_OUT")), 0);
        // Every accrual row is copied, each with its holder.
        QCOMPARE(dump(*m_nach, QStringLiteral("select PENI_NACH_DOLI_ID, PENI_NACH_SUMMA, PENI_NACH_FIOSOBSTVENNIK, "
                                              "PENI_NACH_LS_CODE, PENI_NACH_KOLDNZ, PENI_NACH_DOLGFIRST from T_PENI_NACH "
                                              "order by PENI_NACH_NPP")),
                 (QStringList{QStringLiteral("-1|1.100|Иванов Иван Иванович|1001|30|01.10.2006"),
                              QStringLiteral("%1|2.200|Петрова Анна Сергеевна|1001|30|01.10.2006").arg(m_share1)}));
        // Accrual rows removed from the main database leave the copy alone.
        fb::execute(*m_main, QStringLiteral("delete from T_PENI_NACH"));
        rebuild(m_account);
        // The earlier copy of 2 rows is neither cleared when the source is empty nor doubled by
        // the second run.
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PENI_NACH")), 2);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRebuildAmountsDue)
#include "tst_rebuildamountsdue.moc"
