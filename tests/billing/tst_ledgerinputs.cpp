// The tables that feed a period's ledger besides the calculated charges
// (payments, penalties, benefit and subsidy rows, recalculation documents,
// certificate rows, meter readings): every whole-table delete that the month
// change and the clearing of tables call exists, takes no parameter and
// empties its own table only; the insert procedures take their inputs in the
// order the windows pass them; money keeps its kopecks exactly.
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// The table is stated beside the procedure because it can't be derived from the name:
// T_SUBSID_PER_DALL empties T_SUBSIDPER, and T_PENI_IN_D_ALL spells its suffix differently from
// T_OPLAT_DALL. Two procedures may share one table, as the two T_SPRAVKI_GILEC ones do.
struct Clearing {
    const char *procedure;
    const char *table;
};

// Every delete-all the month change and the clearing of tables run by name,
// with the table it must empty.
const Clearing kClearings[] = {
    {"T_OPLAT_DALL", "T_OPLAT"},
    {"T_OPLATLS_DALL", "T_OPLATLS"},
    {"T_PAY_REESTR_DALL", "T_PAY_REESTR"},
    {"T_PENI_IN_D_ALL", "T_PENI_IN"},
    {"T_PENI_OPLAT_D_ALL", "T_PENI_OPLAT"},
    {"T_PENI_NACH_D_ALL", "T_PENI_NACH"},
    {"T_PENI_OUT_D_ALL", "T_PENI_OUT"},
    {"T_LGOPLAT_DALL", "T_LGOPLAT"},
    {"T_LG_SALDO_IN_DALL", "T_LG_SALDO_IN"},
    {"T_SUBSID_NACH_DALL", "T_SUBSID_NACH"},
    {"T_SUBSID_PER_DALL", "T_SUBSIDPER"},
    {"T_SUBSID_OPLAT_DALL", "T_SUBSID_OPLAT"},
    {"T_SUBSID_SALDO_IN_DALL", "T_SUBSID_SALDO_IN"},
    {"T_STAVKIPER_DALL", "T_STAVKIPER"},
    {"T_PER_LS_DALL", "T_PER_LS"},
    {"T_SPRAVKI_USLUG_DALL_SPR", "T_SPRAVKI_USLUG"},
    {"T_SPRAVKI_GILEC_DALL_SPR", "T_SPRAVKI_GILEC"},
    {"T_SPRAVKI_GILEC_DALL", "T_SPRAVKI_GILEC"},
    {"T_SPRAVKI_RASHET_DALL_SPR", "T_SPRAVKI_RASHET"},
    {"T_SPRAVKI_RASHET_DALL", "T_SPRAVKI_RASHET"},
    {"T_SPRAVKI_DALL", "T_SPRAVKI"},
    {"T_NACHFULLPER_DALL", "T_NACHFULLPER"},
    {"T_LGPOTERIFULLPER_DALL", "T_LGPOTERIFULLPER"},
    {"T_SHVV_D_ALL", "T_SHVV"},
    {"T_NACHPERRUK_D_ALL", "T_NACHPERRUK"},
    // Made before these tables; they must keep working beside the new ones.
    {"T_NACHFULL_DALL", "T_NACHFULL"},
    {"T_LGPOTERIFULL_DALL", "T_LGPOTERIFULL"},
    {"T_SALDO_IN_DALL", "T_SALDO_IN"},
    {"T_SALDO_OUT_DALL", "T_SALDO_OUT"},
    {"T_LG_SALDO_OUT_DALL", "T_LG_SALDO_OUT"},
    {"T_SUBSID_SALDO_OUT_DALL", "T_SUBSID_SALDO_OUT"},
};

} // namespace

// One temporary database serves the whole run, so rows written by one test are still there for the
// next. A test that depends on exact contents must set them up itself, as the money test does by
// deleting from T_OPLAT first.
class TestLedgerInputs : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    // Owned here as a raw pointer and opened on a path taken from m_set, which is why m_set has to
    // outlive it.
    fb::Database *m_main = nullptr;

    // Returns the first column of the first row. An empty result gives -1, which can't be mistaken
    // for a count of 0. Parameters are bound by position, in the order of the list.
    qint64 scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(m_main);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const qint64 v = q.isEmpty() ? -1 : q.field(0).toInt();
        // The value is taken out before the commit, because the commit ends the transaction the
        // cursor belongs to.
        q.transaction()->commit();
        return v;
    }
    // The table name is joined into the text because SQL can't bind an identifier as a parameter.
    // The names passed in come from kClearings.
    qint64 count(const QString &table) { return scalar(QStringLiteral("select count(*) from ") + table); }

    // A row through the table's insert procedure, with no input given.
    int insertEmptyRow(const QString &table)
    {
        // Relies on the naming rule that a table's insert procedure is the table name plus _I, and
        // that it returns the new key in NPP_OUT. T_OPLAT therefore goes through T_OPLAT_I. A
        // table added to kClearings must follow both rules.
        fb::StoredProc sp(m_main);
        sp.setProcName(table + QStringLiteral("_I"));
        sp.execCommit();
        return int(sp.output(QStringLiteral("NPP_OUT")).toInt());
    }
    QStringList inputsOf(const QString &procedure)
    {
        // A procedure that doesn't exist gives an empty list, just like one without inputs, so a
        // caller expecting no inputs has to check existence separately.
        fb::Query q(m_main);
        // Parameter type 0 selects inputs and leaves out outputs such as NPP_OUT. The parameter
        // number gives the declared order, and trim removes the blank padding of the system name
        // columns.
        q.setSql(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                                "where rdb$procedure_name = ? and rdb$parameter_type = 0 "
                                "order by rdb$parameter_number"));
        q.setParam(0, procedure);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.field(0).toString();
        q.transaction()->commit();
        return out;
    }

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them runs without an
    // open database.
    void initTestCase()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        m_main = new fb::Database(m_set->mainPath());
        // The character set belongs to the connection, so it has to be set before open.
        m_main->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_main->open();
    }
    void cleanupTestCase()
    {
        // The connection goes before the set that supplied its path. Both pointers start as null,
        // so this also works when the set-up stopped half way.
        delete m_main;
        delete m_set;
    }

    // Every table holds a row; each delete-all then empties its own table and
    // leaves every other one as it was.
    void everyClearingEmptiesOnlyItsTable()
    {
        // A table cleared by two procedures is listed once here; otherwise it would be filled and
        // counted twice in each round.
        QStringList tables;
        for (const Clearing &c : kClearings)
            if (!tables.contains(QLatin1String(c.table)))
                tables << QLatin1String(c.table);
        // Each round refills what the round before emptied, so the order of kClearings doesn't
        // matter. T_SPRAVKI_GILEC_DALL finds a row again although T_SPRAVKI_GILEC_DALL_SPR has
        // just removed them.
        for (const Clearing &c : kClearings) {
            const QString proc = QLatin1String(c.procedure);
            // This has to come before the check for parameters: inputsOf returns an empty list for
            // an absent procedure too, and that check alone would pass.
            QVERIFY2(scalar(QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name = ?"),
                            {proc}) == 1,
                     qPrintable(proc + QStringLiteral(" is missing")));
            QVERIFY2(inputsOf(proc).isEmpty(), qPrintable(proc + QStringLiteral(" takes parameters")));
            QHash<QString, qint64> before;
            // An empty table would prove nothing, since 0 rows before and 0 after look the same
            // whether the procedure works or not. A row is added only where there is none, so the
            // tables don't grow from round to round.
            for (const QString &t : tables) {
                if (count(t) == 0)
                    QVERIFY(insertEmptyRow(t) > 0);
                // Counted after the fill, so the number includes the row just added and is at
                // least 1.
                before[t] = count(t);
            }
            fb::StoredProc sp(m_main);
            sp.setProcName(proc);
            sp.execCommit();
            // The full list is walked again after the procedure has been committed: the
            // procedure's own table must be at 0 and the others at the count noted before. The
            // message names both the procedure and the table.
            for (const QString &t : tables) {
                const qint64 n = count(t);
                if (t == QLatin1String(c.table))
                    QVERIFY2(n == 0, qPrintable(proc + QStringLiteral(" left rows in ") + t));
                else
                    QVERIFY2(n == before[t], qPrintable(proc + QStringLiteral(" touched ") + t));
            }
        }
    }

    // The windows bind these inputs in this order.
    void insertInputsInCallersOrder_data()
    {
        // The inputs are one string with single spaces between the names, which is the form the
        // test builds from the database. A name that is absent, added or moved makes the strings
        // differ.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("inputs");
        QTest::newRow("payment line") << "T_OPLAT_I"
                                      << "OPLAT_PAY_REESTR_ID OPLAT_OPLATLS_ID OPLAT_NOMLS_ID OPLAT_USLUG_ID "
                                         "OPLAT_SUMMA OPLAT_MONTH OPLAT_YEAR OPLAT_NAMEPERIOD OPLAT_DOLA_ID "
                                         "OPLAT_SPRAVKI_ID OPLAT_STAVKIPER_ID OPLAT_USLUGS_ID OPLAT_BANKPROCENT_OPLAT";
        // The sum stands after the period here, but before the month in T_OPLAT_I. Binding by
        // position with the other procedure's order would put the sum into the month.
        QTest::newRow("payment") << "T_OPLATLS_I"
                                 << "OPLATLS_PAY_REESTR_ID OPLATLS_NOMLS_ID OPLATLS_MONTH OPLATLS_YEAR "
                                    "OPLATLS_NAMEPERIOD OPLATLS_SUMM OPLATLS_DOLA_ID OPLATLS_SPRAVKI_ID "
                                    "OPLATLS_STAVKIPER_ID OPLATLS_BANKPROCENT_OPLAT OPLATLS_DATE OPLATLS_RUK "
                                    "OPLATLS_KOMMENT OPLATLS_RASPRSALDOOUT OPLATLS_RASPRDOLI OPLATLS_PENA_OPLAT";
        // The totals are recounted, never passed on insert or on update.
        QTest::newRow("register insert") << "T_PAY_REESTR_I"
                                         << "PAY_REESTR_DATE PAY_REESTR_SUMMA PAY_REESTR_LS PAY_REESTR_BANKPR "
                                            "PAY_REESTR_NOMPP PAY_REESTR_BANK_ID PAY_REESTR_BANKPRNACH PAY_REESTR_NOBANK";
        // The same eight inputs as the insert, behind the row's key, so each position moves by
        // one: the date is first on insert and second on update.
        QTest::newRow("register update") << "T_PAY_REESTR_U"
                                         << "PAY_REESTR_NPP PAY_REESTR_DATE PAY_REESTR_SUMMA PAY_REESTR_LS "
                                            "PAY_REESTR_BANKPR PAY_REESTR_NOMPP PAY_REESTR_BANK_ID "
                                            "PAY_REESTR_BANKPRNACH PAY_REESTR_NOBANK";
        QTest::newRow("opening penalty") << "T_PENI_IN_I"
                                         << "PENI_IN_NOMLS_ID PENI_IN_SUMMA PENI_IN_DOLI_ID PENI_IN_NACHNACHTO "
                                            "PENI_IN_NACHNACHTOPRED";
        QTest::newRow("penalty payment") << "T_PENI_OPLAT_I"
                                         << "PENI_OPLAT_NOMLS_ID PENI_OPLAT_SUMMA PENI_OPLAT_DOLI_ID "
                                            "PENI_OPLAT_REESTR_NOMPP PENI_OPLAT_REESTR_DATE PENI_OPLAT_PAY_REESTR_ID";
        QTest::newRow("benefit opening balance")
            << "T_LG_SALDO_IN_I"
            << "LG_SALDO_IN_NOMLS_ID LG_SALDO_IN_USLUG_ID LG_SALDO_IN_SUMMA LG_SALDO_IN_USLUGS_ID "
               "LG_SALDO_IN_LS_ID LG_SALDO_IN_DOLI_ID";
        QTest::newRow("subsidy charge") << "T_SUBSID_NACH_I"
                                        << "SUBSID_NACH_SUBSNACHLS_ID SUBSID_NACH_NOMLS_ID SUBSID_NACH_USLUG_ID "
                                           "SUBSID_NACH_SUMMA SUBSID_NACH_BEGIN SUBSID_NACH_END SUBSID_NACH_USLUGS_ID";
        // The same order as the benefit opening balance, but it stops after LS_ID: there is no
        // DOLI_ID input here.
        QTest::newRow("subsidy opening balance")
            << "T_SUBSID_SALDO_IN_I"
            << "SUBSID_SALDO_IN_NOMLS_ID SUBSID_SALDO_IN_USLUG_ID SUBSID_SALDO_IN_SUMMA SUBSID_SALDO_IN_USLUGS_ID "
               "SUBSID_SALDO_IN_LS_ID";
        QTest::newRow("recalculation entry") << "T_PER_LS_I"
                                             << "PER_LS_NOMLS_ID PER_LS_SUMM PER_LS_DOLA_ID PER_LS_SPRAVKI_ID "
                                                "PER_LS_STAVKIPER_ID PER_LS_MONTH PER_LS_YEAR";
        // DNEY_A and DNEY_M are easily confused: the first is the seventh input, the second the
        // thirteenth.
        QTest::newRow("certificate month") << "T_SPRAVKI_RASHET_I"
                                           << "SPRAVKI_RASHET_NOMLS_ID SPRAVKI_RASHET_SPRAVKI_ID SPRAVKI_RASHET_YEAR_A "
                                              "SPRAVKI_RASHET_MONTH_A SPRAVKI_RASHET_DATEN_A SPRAVKI_RASHET_DATEE_A "
                                              "SPRAVKI_RASHET_DNEY_A SPRAVKI_RASHET_NAMEPERIOD_A "
                                              "SPRAVKI_RASHET_NAMEFILE_A SPRAVKI_RASHET_NAMEPUT_A "
                                              "SPRAVKI_RASHET_RASCHET_A SPRAVKI_RASHET_FILEDA SPRAVKI_RASHET_DNEY_M "
                                              "SPRAVKI_RASHET_GOST";
        // Three date inputs stand side by side, so a swapped pair would raise no type error; this
        // comparison of names is what shows it.
        QTest::newRow("rate recalculation") << "T_STAVKIPER_I"
                                            << "STAVKIPER_STAVKIPER STAVKIPER_DATBEG STAVKIPER_DATEND "
                                               "STAVKIPER_DATREG STAVKIPER_OTBOR_ID";
        QTest::newRow("manual recalculation") << "T_NACHPERRUK_I"
                                              << "NACHPERRUK_NOMLS_ID NACHPERRUK_SUMMA NACHPERRUK_USLUGS_ID "
                                                 "NACHPERRUK_OSNOV NACHPERRUK_DOLI_ID NACHPERRUK_DOC_ID";
        // The same six inputs in the same order as the manual recalculation above, apart from the
        // prefix. Code that handles both kinds of document can bind them alike as long as the two
        // rows agree.
        QTest::newRow("manual balance") << "T_SALDOPERRUK_I"
                                        << "SALDOPERRUK_NOMLS_ID SALDOPERRUK_SUMMA SALDOPERRUK_USLUGS_ID "
                                           "SALDOPERRUK_OSNOV SALDOPERRUK_DOLI_ID SALDOPERRUK_DOC_ID";
        QTest::newRow("balance transfer") << "T_PERERBRSALDO_I" << "PERERBRSALDO_OSNOV PERERBRSALDO_NUMLS_ID";
        // The two share keys differ only in their last digit and stand next to each other, so
        // their order is part of the contract.
        QTest::newRow("share rule") << "T_NACHPERDOLA_I"
                                    << "NACHPERDOLA_NOMLS_ID NACHPERDOLA_PROCENT NACHPERDOLA_USLUGS_ID "
                                       "NACHPERDOLA_OSNOV NACHPERDOLA_OPISANIE NACHPERDOLA_DOLI_ID1 "
                                       "NACHPERDOLA_DOLI_ID2 NACHPERDOLA_NACH NACHPERDOLA_LG";
        // The old reading comes before the new one. Swapped, the two would still be accepted as
        // numbers, but their difference would change sign.
        QTest::newRow("meter reading") << "T_SHVV_I"
                                       << "SHVV_NOMLS_ID SHVV_SHETCHIKGROUP_ID SHVV_POKAZ_OLD SHVV_POKAZ_NEW";
    }
    void insertInputsInCallersOrder()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, inputs);
        // Names and order of the inputs are compared, not their types or the outputs. An absent
        // procedure gives an empty string and so fails here as well.
        QCOMPARE(inputsOf(procedure).join(' '), inputs);
    }

    // Money is exact to the kopeck: sums of tenths do not drift, whether the
    // value arrives exact or as a floating-point number, and the registers'
    // totals keep their own procedure.
    void moneyKeepsKopecksExact()
    {
        // Rows left by the clearing test would spoil the counts and sums below.
        fb::execute(*m_main, QStringLiteral("delete from T_OPLAT"));
        // The first argument of Decimal counts hundredths, so these are 0.10, 0.20, 0.1, 0.2 and
        // -0.60, which add up to exactly 0. In binary floating point 0.1 + 0.2 is
        // 0.30000000000000004, so a value stored unrounded would leave a remainder.
        for (const fb::Value &v : {fb::Value(Decimal(10, 2)), fb::Value(Decimal(20, 2)), fb::Value(0.1),
                                   fb::Value(0.2), fb::Value(Decimal(-60, 2))}) {
            fb::StoredProc sp(m_main);
            sp.setProcName(QStringLiteral("T_OPLAT_I"));
            // Inputs are set by name, so the rest can stay unset. The key 7 is what the query
            // below selects by.
            sp.setParam(QStringLiteral("OPLAT_NOMLS_ID"), 7);
            sp.setParam(QStringLiteral("OPLAT_SUMMA"), v);
            sp.execCommit();
        }
        fb::Query q(m_main);
        q.setSql(QStringLiteral("select sum(OPLAT_SUMMA), count(*) from T_OPLAT where OPLAT_NOMLS_ID = 7"));
        q.open();
        QCOMPARE(q.field(0).toDecimal(2), Decimal(0, 2));
        // Shows that the zero above comes from five stored rows.
        QCOMPARE(q.field(1).toInt(), 5);
        q.transaction()->commit();
        // Both forms must be stored as the same value: two rows equal 0.10 and two equal 0.20,
        // which makes 4. The row of -0.60 is not in the list.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT where OPLAT_SUMMA in (0.10, 0.20)")), 4);

        // The sum below has no account filter, so the five rows from the first part have to go
        // first.
        fb::execute(*m_main, QStringLiteral("delete from T_OPLAT"));
        for (const char *s : {"0.10", "0.20"}) {
            fb::StoredProc sp(m_main);
            sp.setProcName(QStringLiteral("T_OPLAT_I"));
            sp.setParam(QStringLiteral("OPLAT_SUMMA"), *Decimal::parse(QLatin1String(s)));
            sp.execCommit();
        }
        fb::Query s(m_main);
        s.setSql(QStringLiteral("select sum(OPLAT_SUMMA) from T_OPLAT"));
        s.open();
        QCOMPARE(s.field(0).toDecimal(2), Decimal(30, 2));
        // The text is checked besides the value, because it must keep the scale: 0.30 and not 0.3.
        QCOMPARE(s.field(0).toString(), QStringLiteral("0.30"));
        s.transaction()->commit();

        fb::StoredProc reg(m_main);
        reg.setProcName(QStringLiteral("T_PAY_REESTR_I"));
        reg.setParam(QStringLiteral("PAY_REESTR_DATE"), QDate(2010, 1, 15));
        // 123456789012 hundredths are 1234567890.12. The unscaled number doesn't fit into 32 bits,
        // so a conversion through a plain int on the way would show up.
        reg.setParam(QStringLiteral("PAY_REESTR_SUMMA"), Decimal(123456789012, 2));
        reg.execCommit();
        // The totals procedure finds its register by this key, so it can run only after the insert
        // has returned it.
        const int key = int(reg.output(QStringLiteral("NPP_OUT")).toInt());
        fb::StoredProc totals(m_main);
        totals.setProcName(QStringLiteral("T_PAY_REESTR_U_SUMMALS"));
        totals.setParam(QStringLiteral("PAY_REESTR_NPP"), key);
        totals.setParam(QStringLiteral("PAY_REESTR_SUMMAALL"), Decimal(30, 2));
        totals.setParam(QStringLiteral("PAY_REESTR_LSALL"), 2);
        totals.setParam(QStringLiteral("PAY_REESTR_SUMMAALLBANK"), Decimal(1, 2));
        totals.setParam(QStringLiteral("PAY_REESTR_PENA"), Decimal(5, 2));
        totals.execCommit();
        fb::Query r(m_main);
        r.setSql(QStringLiteral("select PAY_REESTR_SUMMA, PAY_REESTR_SUMMAALL, PAY_REESTR_LSALL, PAY_REESTR_PENA, "
                                "PAY_REESTR_BANK_ID from T_PAY_REESTR where PAY_REESTR_NPP = ?"));
        r.setParam(0, key);
        r.open();
        // Read after the totals were written, so this also shows that the totals procedure left
        // the register's own sum as it was inserted.
        QCOMPARE(r.field(0).toString(), QStringLiteral("1234567890.12"));
        QCOMPARE(r.field(1).toString(), QStringLiteral("0.30"));
        QCOMPARE(r.field(2).toInt(), 2);
        // 5 hundredths must come back as 0.05, with the zero after the point kept.
        QCOMPARE(r.field(3).toString(), QStringLiteral("0.05"));
        r.transaction()->commit();
    }

    // Every money column of these tables is NUMERIC(18,2).
    void moneyColumnsHoldKopecks_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // The column name also serves as the name of the test row, so it should be unique in this
        // list; the table prefix in each name sees to that.
        const char *cols[][2] = {
            {"T_OPLAT", "OPLAT_SUMMA"},
            {"T_OPLAT", "OPLAT_BANKPROCENT_OPLAT"},
            {"T_OPLATLS", "OPLATLS_SUMM"},
            {"T_OPLATLS", "OPLATLS_BANKPROCENT_OPLAT"},
            {"T_OPLATLS", "OPLATLS_PENA_OPLAT"},
            {"T_PAY_REESTR", "PAY_REESTR_SUMMA"},
            {"T_PAY_REESTR", "PAY_REESTR_SUMMAALL"},
            {"T_PAY_REESTR", "PAY_REESTR_SUMMAALLBANK"},
            {"T_PAY_REESTR", "PAY_REESTR_PENA"},
            {"T_PENI_IN", "PENI_IN_SUMMA"},
            {"T_PENI_IN", "PENI_IN_NACHNACHTO"},
            {"T_PENI_OPLAT", "PENI_OPLAT_SUMMA"},
            {"T_LGOPLAT", "LGOPLAT_SUMMA"},
            {"T_LG_SALDO_IN", "LG_SALDO_IN_SUMMA"},
            {"T_SUBSID_NACH", "SUBSID_NACH_SUMMA"},
            {"T_SUBSIDPER", "SUBSIDPER_SUMMA"},
            {"T_SUBSID_OPLAT", "SUBSID_OPLAT_SUMMA"},
            {"T_SUBSID_SALDO_IN", "SUBSID_SALDO_IN_SUMMA"},
            {"T_PER_LS", "PER_LS_SUMM"},
            {"T_NACHPERRUK", "NACHPERRUK_SUMMA"},
            {"T_SALDOPERRUK", "SALDOPERRUK_SUMMA"},
        };
        for (const auto &c : cols)
            QTest::newRow(c[1]) << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1]);
    }
    void moneyColumnsHoldKopecks()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        fb::Query q(m_main);
        // Firebird keeps precision and scale with the domain and not with the table column, hence
        // the join from the column through its field source to rdb$fields.
        q.setSql(QStringLiteral("select f.rdb$field_precision, f.rdb$field_scale from rdb$relation_fields rf "
                                "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                "where rf.rdb$relation_name = ? and rf.rdb$field_name = ?"));
        q.setParam(0, table);
        q.setParam(1, column);
        q.open();
        // Without a row there would be no precision to read, so a wrong table or column name is
        // reported by name first.
        QVERIFY2(!q.isEmpty(), qPrintable(table + '.' + column + QStringLiteral(" is missing")));
        QCOMPARE(q.field(0).toInt(), 18);
        // Penalties are kept to the thousandth, every other sum in kopecks.
        const bool penalty = column.startsWith(QLatin1String("PENI_")) && column.endsWith(QLatin1String("_SUMMA"));
        // The scale is stored as a negative power of ten: -2 is two decimals, -3 is three.
        // PENI_IN_SUMMA and PENI_OPLAT_SUMMA meet both conditions and need -3; PENI_IN_NACHNACHTO
        // lacks the ending and PAY_REESTR_PENA the prefix, so both need -2.
        QCOMPARE(q.field(1).toInt(), penalty ? -3 : -2);
        q.transaction()->commit();
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc file has to be included at the end.
QTEST_MAIN(TestLedgerInputs)
#include "tst_ledgerinputs.moc"
