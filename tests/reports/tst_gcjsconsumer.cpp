// The consumer, charges and family files for the city subsidy centre, their
// report lists, the district runs and the list of citizens entitled to
// benefits, on a small office of three accounts.
#include "../selections/selectionfixture.h"

#include "platform/codepage.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "reports/gcjscommands.h"
#include "reports/gcjsconsumerexport.h"
#include "reports/lossexport.h"
#include "reports/lossfields.h"
#include "platform/reportpreview.h"
#include "selections/gcjsdialogs.h"
#include "killchild.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace fixture;

namespace {

// Every date the run derives comes from this one through the fixed clock: the run folders start
// with 532024 (day 5, month 3, no zeros added) and the lines with 05032024. Change it and the
// expected paths and lines must change too.
const QDate kDay(2024, 3, 5);

// Finds the Report folder beside the sources and steps up from it. The chosen-district test uses
// the result as the program folder.
QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

// Deletes the preview windows that a command leaves open. topLevelWidgets() returns a list of its
// own, so deleting a window does not disturb the loop.
void closePreviews()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<report::PreviewWindow *>(w))
            delete w;
}

// Returns an empty array both for an empty file and for one that cannot be opened, so a test that
// expects no content has to check separately that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the expected bytes of a file: fields joined by tabs, each line in the OEM code page and
// closed by CR LF. The last line is closed as well, so splitting a whole file at CR LF gives one
// empty entry more than there are lines.
QByteArray oemLines(const QList<QStringList> &lines)
{
    QByteArray out;
    for (const QStringList &fields : lines)
        out += AnsiToOemText(fields.join(QLatin1Char('\t'))) + "\r\n";
    return out;
}

// Fills up to the width with spaces and, through the last argument, cuts longer text down to it,
// so the result is `width` QChars long in either case.
QString pad(const QString &t, int width) { return t.leftJustified(width, QLatin1Char(' '), true); }

// Three accounts: 1001 (two residents and a temporary one, charges of three
// services with a loss and a basis-7 row, four months of amounts due), 1002
// (area 0: a share and an owner without one) and 1003 (a house without a
// district, no residents).
void fillOffice()
{
    // Key and code differ here (key 1, code 5), as they do for the street (1 and 123) and the flat
    // type (1 and 2). The files must show the code, \"005\" or \"00123\", so a field that wrote
    // the key would not match.
    run("insert into S_RAION (RAION_NPP, RAION_ID, RAION_NAME, RAION_KODGCJS) values (1, 5, 'Центральный', 77)");
    run("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 123, 'Ленина')");
    run("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_ID) values (1, 1)");
    run("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID, TIPKW_NAME) values (1, 2, 'отдельная')");
    run("insert into S_TIPZU (TIPZU_NPP, TIPZU_ID, TIPZU_NAME) values (1, 1, 'Домофон')");
    run("insert into S_PLITA (PLITA_NPP, PLITA_ID, PLITA_NAME) values (2, 2, 'Газовая')");
    run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (1, 1, 'глава')");
    run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (2, 2, 'жена')");
    run("insert into T_ASSIST (ASSIST_NPP, ASSIST_TIPGILFOND_ID, ASSIST_NAMEENG, ASSIST_KODGCJS) values (1, 1, 'dom', 77)");
    // The month counts from 0, so 1 is February 2008. That gives \"022008\" in the lines and
    // \"0208\" in the file names, and makes January 2008 the latest of the four months of debt.
    run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 1, GLOBAL_SETTINGS_YEAR = 2008");
    // House 5а with district 1; accounts 1001 and 1002 live here. The next house gets no district
    // at all, which is what puts account 1003 into the run without a district.
    run("insert into T_ADRES (ADRES_NPP, ADRES_RAION_ID, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
        "ADRES_KORPUS_CIFRA) values (1, 1, 1, 5, 'а', 2)");
    run("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA) "
        "values (2, 1, 9, 7, 'А')");
    // The area of 54.25 is twice the share of 27.125 entered below for resident 100, which makes
    // his share 0.5. The two residents counted here leave out the temporary one.
    run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_KVPROG_ALL, "
        "LS_KVVIB_ALL, LS_OP, LS_GP, LS_TIPKW_ID, LS_FORMASOBSTV_ID, LS_TIPZU_ID, LS_PLITA_ID) "
        "values (10, '1001', '5001', 1, 12, 2, 1, 0, 54.25, 30.10, 1, 2, 1, 2)");
    run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_OP, LS_GP) "
        "values (11, '1002', '5002', 1, 14, 1, 0, 0)");
    run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_OP, LS_GP) "
        "values (12, '1003', '', 2, 3, 0, 40, 20)");
    // Values in the order of the insert below: key, account key, the three names, relationship,
    // owner flag, kind of residence and payer flag. Resident 102 is the temporary one (1 instead
    // of -1). Only 101 has the payer flag, and she is the one expected as payer and as first
    // family line of account 1001.
    const char *residents[] = {
        "(100, 10, 'Иванов', 'Иван', 'Иванович', 1, 1, -1, 0)",
        "(101, 10, 'Иванова', 'Мария', 'Петровна', 2, 0, -1, 1)",
        "(102, 10, 'Гость', 'Павел', 'Ильич', 2, 0, 1, 0)",
        "(103, 11, 'Петров', 'Олег', 'Юрьевич', 1, 1, -1, 0)",
        "(104, 11, 'Сидоров', 'Петр', 'Ильич', 2, 1, -1, 0)",
    };
    for (const char *r : residents)
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                           "GILEC_RODSTVO_ID, GILEC_PRVLAD, GILEC_TIPPROG_ID, GILEC_EPD) values ") +
            QString::fromUtf8(r));
    run("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_OP) values (10, 100, 27.125)");
    // Resident 103 has a share of 10 but his account has an area of 0, so the share cannot be
    // worked out. Resident 104 is an owner with no row here. These are the two findings the error
    // file lists.
    run("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_OP) values (11, 103, 10)");
    // Key, own code and the centre's code. Charges refer to the own code: 201 goes out as 002 and
    // 203 as 001, while 202, with centre code 8, makes no line in the charges file and adds
    // nothing to the totals.
    const int services[][3] = {{1, 201, 2}, {2, 202, 8}, {3, 203, 1}};
    for (const auto &s : services)
        run("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_ID_GCJS) values (?, ?, ?)", {s[0], s[1], s[2]});
    // Quantity, rate and sum stay text until Decimal parses them, so values such as 54.3215 reach
    // the database without passing through binary floating point.
    struct Row {
        int ls, service, basis;
        const char *qty, *rate, *sum;
        int kind;
    };
    // Service 201 joins bases 1 and 2: quantity 54.3215 + 10 is written as 64.32 and the sum is
    // 100 + 50 = 150. Its basis-7 row of 40 stays out unless temporary residents are asked for,
    // when the account's total grows from 350 to 390.
    const Row charges[] = {
        {10, 201, 1, "54.3215", "23.45", "100.00", 1}, {10, 201, 2, "10", "12.5", "50.00", 2},
        {10, 201, 7, "5", "8", "40.00", 3},            {10, 202, 1, "1", "30", "30.00", 1},
        {10, 203, 1, "54.25", "3.6875", "200.00", 0},
    };
    for (const Row &c : charges)
        run("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUGS_ID, NACHFULL_ZACHTONACH_ID, "
            "NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_SUMMA, NACHFULL_VIDNACH_ID) values (?, ?, ?, ?, ?, ?, ?)",
            {c.ls, c.service, c.basis, *Decimal::parse(QString::fromLatin1(c.qty)),
             *Decimal::parse(QString::fromLatin1(c.rate)), *Decimal::parse(QString::fromLatin1(c.sum)), c.kind});
    // The loss is taken off the charge: 150 - 20 = 130 for service 201. For service 203 the loss
    // of 250 is larger than the charge of 200, and the expected result is 0, not a negative
    // amount.
    run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_ZACHTONACH_ID, "
        "LGPOTERIFULL_SUMMA) values (10, 201, 1, 20)");
    run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_ZACHTONACH_ID, "
        "LGPOTERIFULL_SUMMA) values (10, 203, 1, 250)");
    // January 2008: opening debt 1500 of the whole account, then 1000, 0,
    // 500 and 0 over the four months (a share's row splits the account again
    // and adds nothing to either).
    const auto koplate = [](int month0, int year, const char *sum, const char *saldo, int doli) {
        // These rows go to the charges database, hence the last argument; the other rows of this
        // office go to the default one.
        run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
            "values (10, ?, ?, ?, ?, ?, 0, 0)",
            {month0, year, *Decimal::parse(QString::fromLatin1(sum)), *Decimal::parse(QString::fromLatin1(saldo)), doli},
            &chargesDb());
    };
    // With the opening debt of 1500 and two months that are not zero, the result is 1500 / ((1000
    // + 500) / 2) = 2.00 months, written as \"020\". If the share's row below were counted too, it
    // would be 2200 / 950, about 2.3.
    koplate(0, 2008, "1000", "1500", 0);
    koplate(0, 2008, "400", "700", 5);
    koplate(10, 2007, "500", "0", 0);
    koplate(11, 2006, "900", "0", 0); // a year too early
}

const QString kDate = QStringLiteral("05032024");

// The consumer lines in account order, for a centre code already padded to five digits. Tests for
// a part of the office take lines out by index: 0 and 1 are the accounts of the house with a
// district, 2 is the one without. An account without residents has blank names but still gets its
// line.
QList<QStringList> expectedConsumers(const QString &kod)
{
    const QString blank30 = QString(30, QLatin1Char(' '));
    return {
        {kDate, kod, "005", pad("Иванова", 30), pad("Мария", 30), pad("Петровна", 30), "00123", pad("5а", 8),
         pad("", 5), pad("2", 6), pad("12", 10), "0000005001", pad("1001", 20), "022008", "1", "2", "2", "02", "02",
         "005425", "003010", "1", "2", "000035000", "000013000", "020"},
        {kDate, kod, "005", pad("Петров", 30), pad("Олег", 30), pad("Юрьевич", 30), "00123", pad("5а", 8), pad("", 5),
         pad("2", 6), pad("14", 10), "0000005002", pad("1002", 20), "022008", "1", "0", "0", "01", "01", "000000",
         "000000", "0", "0", "000000000", "000000000", "000"},
        {kDate, kod, "000", blank30, blank30, blank30, "00123", pad("7А", 8), pad("", 5), pad("", 6), pad("3", 10),
         "0000000000", pad("1003", 20), "022008", "1", "0", "0", "00", "00", "004000", "002000", "0", "0",
         "000000000", "000000000", "000"},
    };
}

// Only account 1001 has charges, one line for each service code sent. The rate loses its fraction:
// 12.5 is written as 12 and 3.6875 as 3. For service 002, rate and kind are those of the basis-2
// row, not 23.45 and 1 from basis 1.
QList<QStringList> expectedCharges(const QString &kod)
{
    return {
        {kDate, kod, pad("1001", 20), "0000005001", "022008", "002", "000", "000006432", "000000012", "000015000",
         "000013000", "2"},
        {kDate, kod, pad("1001", 20), "0000005001", "022008", "001", "000", "000005425", "000000003", "000020000",
         "000000000", "0"},
    };
}

// The number after the period starts again at 01 for each account. Иванов's half of the account is
// written as 00005; the two owners of account 1002 get zeros because no share can be worked out
// for them.
QList<QStringList> expectedFamily(const QString &kod)
{
    return {
        {kDate, kod, "0000005001", pad("1001", 20), "022008", "01", pad("Иванова", 30), pad("Мария", 30),
         pad("Петровна", 30), pad("жена", 30), "0", "00000"},
        {kDate, kod, "0000005001", pad("1001", 20), "022008", "02", pad("Иванов", 30), pad("Иван", 30),
         pad("Иванович", 30), pad("глава", 30), "1", "00005"},
        {kDate, kod, "0000005002", pad("1002", 20), "022008", "01", pad("Петров", 30), pad("Олег", 30),
         pad("Юрьевич", 30), pad("глава", 30), "1", "00000"},
        {kDate, kod, "0000005002", pad("1002", 20), "022008", "02", pad("Сидоров", 30), pad("Петр", 30),
         pad("Ильич", 30), pad("жена", 30), "1", "00000"},
    };
}

// Adds `n` accounts of one house in one statement.
void addAccounts(int n)
{
    // Keys start at 1000, clear of the office's own 10 to 12. The new accounts have one resident
    // by count but no rows in T_GILEC, so they add to the totals of residents and area without
    // adding a family line.
    run(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_OP) "
                       "values (1000 + :i, '9' || :i, 1, 100 + :i, 1, 10); i = i + 1; end end")
            .arg(n));
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so every case starts
// from a fresh database set and the same three accounts. The exports read their databases, user,
// folder and report state from the global app(), which is why init has to reset that state as well
// as the data.
class TestGcjsConsumer : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

    // Calls the export itself, without the messages, log lines and copying of
    // ExportConsumerInfoGcjs. The context takes the loss-export state and report variables from
    // app(), where the tests look for the report lists and totals afterwards.
    gcjs::ConsumerResult runExport(const gcjs::ConsumerArgs &args)
    {
        gcjs::RunContext ctx{mainDb(), chargesDb(), app().lossExport, app().reportVars, app().DbFolder,
                             app().CurrentUserId, {}};
        return gcjs::writeRun(args, ctx);
    }

    // Arguments for a run over the whole office: the scope and the other options keep their
    // defaults, and centre code 77 appears as 00077 in the lines.
    static gcjs::ConsumerArgs organisation()
    {
        gcjs::ConsumerArgs a;
        a.kodGcjs = 77;
        return a;
    }

private slots:
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        // The databases must be open before fillOffice() at the end, which writes to both of them.
        testsupport::openAppOn(*m_set);
        app().CurrentUserId = 1;
        app().DbFolder = m_set->folder();
        app().reportVars.clear();
        // Error numbers continue from one run to the next within this state, so without a new one
        // a test would start numbering where the one before it stopped.
        app().lossExport = LossExportState();
        lossexport::setClock([] { return kDay; });
        // A hook left behind by a failed test would throw in the middle of an unrelated run, so it
        // is cleared here as well as in cleanup.
        gcjs::setStepHook({});
        fillOffice();
    }
    void cleanup()
    {
        gcjs::setStepHook({});
        // The chosen-district test registers all program windows; they are taken out again so that
        // the next test starts without them.
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        // Both connections are closed before the database set they are open on is released.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

    void debtMonths_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QStringList>("sums");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("ratio");
        // The opening debt is divided by the average of the months that are not zero: 1500 /
        // ((1000 + 500) / 2) = 2.00. The field holds tenths, hence 020.
        QTest::newRow("two months count") << "1500" << QStringList{"1000", "0", "500", "0"} << "020" << "2.00";
        // 1000 / 300 is 3.33, and the field keeps 33 tenths.
        QTest::newRow("a third") << "1000" << QStringList{"300", "300", "300", "300"} << "033" << "3.33";
        // The ratio stays negative at -5.00 for the report, while the field, which has only
        // digits, is zeros.
        QTest::newRow("negative opening") << "-500" << QStringList{"100", "0", "0", "0"} << "000" << "-5.00";
        // With nothing to divide by there is no ratio at all, which the empty string stands for
        // here; the field is still zeros.
        QTest::newRow("no amounts due") << "1500" << QStringList{"0", "0", "0", "0"} << "000" << "";
        // Two months are not zero, but their sum is, so the average is 0. Checking only for the
        // absence of such months would let this case divide by zero.
        QTest::newRow("sums cancel out") << "1500" << QStringList{"100", "-100", "0", "0"} << "000" << "";
    }
    void debtMonths()
    {
        QFETCH(QString, opening);
        QFETCH(QStringList, sums);
        QFETCH(QString, field);
        QFETCH(QString, ratio);
        std::array<Decimal, 4> s{};
        for (int i = 0; i < 4; ++i)
            s[i] = *Decimal::parse(sums[i]);
        LossExportState state;
        std::optional<Decimal> r;
        QCOMPARE(gcjs::debtMonthsField(*Decimal::parse(opening), s, state, &r), field);
        // An unset ratio is compared as an empty string, which keeps \"no ratio\" apart from a
        // ratio of 0.
        QCOMPARE(r ? r->toString() : QString(), ratio);
    }

    void previousMonthsCrossTheYear()
    {
        // Months count from 0 and the nearest comes first: before January 2024 come December (11)
        // to September (8) of 2023. From June (5), entry 1 is April (3) of the same year.
        const auto m = gcjs::previousMonths(0, 2024);
        QCOMPARE(m[0], std::make_pair(11, 2023));
        QCOMPARE(m[3], std::make_pair(8, 2023));
        QCOMPARE(gcjs::previousMonths(5, 2024)[1], std::make_pair(3, 2024));
    }

    void overflowingFieldIsZerosAndLogged()
    {
        gcjs::Account a;
        a.nomls = QStringLiteral("77");
        a.kodpay = QStringLiteral("12345678901"); // 11 digits in a field of 10
        gcjs::LineSettings s;
        s.day = kDay;
        LossExportState state;
        state.LossExportOverflowLog = true;
        // This text names the account in the message: the expected error starts with its number,
        // then these words, then the error itself.
        state.LossExportRowText = QStringLiteral("Л.С. 77");
        const gcjs::AccountLines l = gcjs::accountLines(s, a, {}, true, state);
        // Field 11 is the payment code. A code that is too long becomes all zeros and is not cut
        // to ten digits, since a cut code could be read as that of a different account.
        QCOMPARE(l.consumer.split(QLatin1Char('\t')).value(11), QStringLiteral("0000000000"));
        QCOMPARE(state.LossExportErrors.size(), 1);
        QVERIFY(state.LossExportErrors[0].startsWith(QStringLiteral("1. Л.С. 77. Ошибка: ")));
    }

    // The second run of the day takes folder number 1; the three files are
    // exactly the expected bytes, the error file has the share findings and
    // the warning file stays empty.
    void filesAreByteExact()
    {
        // This run takes folder number 0 and leaves two errors in the state, so the run checked
        // below has number 1 and its errors start at 3.
        const gcjs::ConsumerResult first = runExport(organisation());
        QVERIFY(first.written);
        const gcjs::ConsumerResult r = runExport(organisation());
        const QString folder = QDir(app().DbFolder).filePath(QStringLiteral("Logs/Nach/532024_1"));
        QCOMPARE(r.runFolder, folder);
        QCOMPARE(r.consumerPath, folder + QStringLiteral("/dom_potrebitel_0208_1.txt"));
        QCOMPARE(r.chargesPath, folder + QStringLiteral("/dom_nach_0208_1.txt"));
        QCOMPARE(r.familyPath, folder + QStringLiteral("/dom_semia_0208_1.txt"));
        QCOMPARE(r.errorPath, folder + QStringLiteral("/Error/errors_1.txt"));
        QCOMPARE(r.warningPath, folder + QStringLiteral("/Error/predupr_1.txt"));
        QCOMPARE(readAll(r.consumerPath), oemLines(expectedConsumers("00077")));
        QCOMPARE(readAll(r.chargesPath), oemLines(expectedCharges("00077")));
        QCOMPARE(readAll(r.familyPath), oemLines(expectedFamily("00077")));
        // The run number appears in the names only, so two runs over the same data give the same
        // consumer file.
        QCOMPARE(readAll(r.consumerPath), readAll(first.consumerPath));
        // A missing file would also read as empty, so its existence is checked before its content.
        QVERIFY(QFileInfo::exists(r.warningPath));
        QCOMPARE(readAll(r.warningPath), QByteArray());
        // The error numbers run on from the first run's.
        QCOMPARE(cp::fromCp1251(readAll(r.errorPath)),
                 QStringLiteral("3. Л.С. 1002. Ошибка: общая площадь лицевого счета равна нулю, доля площади не "
                                "посчитана\r\n"
                                "4. Л.С. 1002. Ошибка: для собственника Сидоров Петр Ильич не заведена доля! Будет "
                                "некорректно посчитана доля площади\r\n"));
        // Hidden files are listed too, so a working file left beside the three final ones would
        // fail the comparison.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names, (QStringList{"dom_nach_0208_1.txt", "dom_potrebitel_0208_1.txt", "dom_semia_0208_1.txt"}));

        const report::Variables &v = app().reportVars;
        QCOMPARE(v.value(QStringLiteral("file")).toString(), QStringLiteral("Файл: dom_potrebitel_0208_1.txt"));
        // The three counters are the lines of the consumer, charges and family files, in that
        // order.
        QCOMPARE(v.value(QStringLiteral("nach_kz")).toInt(), 3);
        QCOMPARE(v.value(QStringLiteral("nach_kz2")).toInt(), 2);
        QCOMPARE(v.value(QStringLiteral("nach_kz3")).toInt(), 4);
        // The account totals of the consumer file added up, 350.00 charged and 130.00 after
        // losses, both from account 1001.
        QCOMPARE(v.value(QStringLiteral("nach_summa1")).value<Decimal>(), Decimal(35000, 2));
        QCOMPARE(v.value(QStringLiteral("nach_summa2_2")).value<Decimal>(), Decimal(13000, 2));

        const GcjsExportStrings &g = app().lossExport.gcjsStrings;
        using L = GcjsExportStrings;
        QCOMPARE(g.list(L::Address),
                 (QStringList{"Ленина д. №5а корп. 2 кв. 12", "Ленина д. №5а корп. 2 кв. 14", "Ленина д. №7А кв. 3"}));
        QCOMPARE(g.list(L::PayerName)[0], QStringLiteral("Иванова Мария Петровна"));
        // The report lists keep bases 1 and 2 apart where the file joins them: 100 - 20 = 80 for
        // basis 1 and 50 for basis 2, with the rate in full as 12.5. The amount for code 1 is 0,
        // since its loss is larger than the charge.
        QCOMPARE(g.list(L::Codes2_43Basis1Amount)[0], QStringLiteral("80"));
        QCOMPARE(g.list(L::Codes2_43Basis2Amount)[0], QStringLiteral("50"));
        QCOMPARE(g.list(L::Codes2_43Basis2Rate)[0], QStringLiteral("12.5"));
        QCOMPARE(g.list(L::Code1Amount)[0], QStringLiteral("0"));
        QCOMPARE(g.list(L::DebtMonths), (QStringList{"2", "0", "0"}));
        // The person lists have one entry for each family line, in the order of the file, so the
        // 0.5 in second place belongs to Иванов.
        QCOMPARE(g.list(L::MemberShare), (QStringList{"0", "0.5", "0", "0"}));
        QCOMPARE(g.list(L::MemberOrdinal), (QStringList{"1", "2", "1", "2"}));
    }

    // An account billed by shares: its ledger has the whole account's rows,
    // the part outside the shares and each share's, which split the same
    // amounts again. The months of debt count the account once: field 26
    // and the report's list say what the debtors list by months of charges
    // (N107) says of the month the opening debt closed.
    void anAccountBilledBySharesCountsOnce()
    {
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_OP, LS_GP) "
            "values (13, '1004', '5004', 2, 20, 0, 60, 40)");
        // Key 0 marks the whole account's row. The rows with other keys repeat parts of the same
        // money and must not be added to it.
        const auto row = [](int month0, int year, int share, const char *due, const char *in, const char *out) {
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, KOPLATE_SETTINGS_MONTH, "
                "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_ID, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, "
                "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) values (13, '1004', ?, ?, 1, ?, ?, ?, ?, 0, 0)",
                {month0, year, *Decimal::parse(QString::fromLatin1(due)), *Decimal::parse(QString::fromLatin1(in)),
                 *Decimal::parse(QString::fromLatin1(out)), share},
                &chargesDb());
        };
        // October 2007 to January 2008, 1000 due a month: 250 outside the
        // shares (key 1), 500 and 250 on the two shares. The debt grows to
        // 2710 at the end of December.
        const std::pair<int, int> months[] = {{9, 2007}, {10, 2007}, {11, 2007}, {0, 2008}};
        // Each month opens with the closing debt of the month before. The export reads January's
        // opening and the debtors list reads December's closing, both 2710, so the two can be
        // compared.
        const char *opening[] = {"0", "1000", "1900", "2710"};
        const char *closing[] = {"1000", "1900", "2710", "3710"};
        for (int i = 0; i < 4; ++i) {
            row(months[i].first, months[i].second, 0, "1000", opening[i], closing[i]);
            row(months[i].first, months[i].second, 1, "250", "0", "250");
            row(months[i].first, months[i].second, 2, "500", "0", "500");
            row(months[i].first, months[i].second, 3, "250", "0", "250");
        }
        fb::Query q(&chargesDb());
        // Month 11 of 2007 is December, the month before the one whose opening debt the export
        // uses.
        q.setSql(QStringLiteral("select MONTHS from SVOD_KOPLATE_DOLG_NACH_N(11, 2007, 1)"));
        q.open();
        QCOMPARE(q.rows().size(), 1);
        const QString n107 = q.field(0).toDecimal(2).toString();
        q.transaction()->commit();
        // 2710 / 1000 = 2.71. Counting the shares' rows as well would double the due amounts to
        // 2000 a month and give about 1.36.
        QCOMPARE(n107, QStringLiteral("2.71"));

        const gcjs::ConsumerResult r = runExport(organisation());
        QVERIFY(r.written);
        const QStringList lines = cp::fromCp866(readAll(r.consumerPath)).split(QStringLiteral("\r\n"));
        // Three accounts of the office and the new one, plus the empty entry after the last line
        // end.
        QCOMPARE(lines.size(), 4 + 1);
        const QStringList fields = lines[3].split(QLatin1Char('\t'));
        QCOMPARE(fields.value(12), pad("1004", 20));
        // Index 25 is field 26. It keeps whole tenths, so 2.71 becomes 027, while the report list
        // compared below holds 2.71.
        QCOMPARE(fields.value(25), QStringLiteral("027"));
        const GcjsExportStrings &g = app().lossExport.gcjsStrings;
        using L = GcjsExportStrings;
        QCOMPARE(g.list(L::DebtMonths).value(3), n107);
    }

    // Names pasted with a combining diaeresis and with a character outside
    // the BMP: every file holds the composed letter and one '?' for the
    // other, and every fixed-width field keeps its width.
    void pastedNamesKeepTheFieldWidths()
    {
        // The letter arrives as е followed by a separate mark, two characters where the file has
        // one. It has to be composed before padding, or the field would come out one character
        // short.
        run("update T_GILEC set GILEC_NAMEF = ? where GILEC_NPP = 104", {QStringLiteral("Семе\u0308нова")});
        // This character takes two QChars in a QString. Replacing each of them would give two
        // question marks and shift the rest of the name.
        run("update T_GILEC set GILEC_NAMEI = ? where GILEC_NPP = 103", {QStringLiteral("Оле\U0001F600г")});
        const gcjs::ConsumerResult r = runExport(organisation());
        QVERIFY(r.written);
        QList<QStringList> consumers = expectedConsumers("00077");
        consumers[1][4] = pad("Оле?г", 30);
        QList<QStringList> family = expectedFamily("00077");
        family[2][7] = pad("Оле?г", 30);
        family[3][6] = pad("Семёнова", 30);
        QCOMPARE(readAll(r.consumerPath), oemLines(consumers));
        QCOMPARE(readAll(r.familyPath), oemLines(family));
        const QString errors = cp::fromCp1251(readAll(r.errorPath));
        // The error file is in code page 1251, not the OEM page of the other three, so the
        // composed letter is checked there too.
        QVERIFY2(errors.contains(QStringLiteral("для собственника Семёнова Петр Ильич")), qPrintable(errors));
    }

    // Temporary residents and basis 7 count when asked for.
    void temporaryResidentsIncluded()
    {
        gcjs::ConsumerArgs a = organisation();
        a.includeTemporary = true;
        const gcjs::ConsumerResult r = runExport(a);
        // The four usual family lines and the temporary resident of account 1001.
        QCOMPARE(r.familyLines, 5);
        const QStringList first = cp::fromCp866(readAll(r.consumerPath)).split(QStringLiteral("\r\n"))[0].split(QLatin1Char('\t'));
        // Index 18 is the number of residents, worked out from the account's three counters and
        // not from the family lines.
        QCOMPARE(first.value(18), QStringLiteral("03")); // 2 + 1 - 0
        // The basis-7 charge of 40.00 joins the 350.00.
        QCOMPARE(first.value(23), QStringLiteral("000039000"));
    }

    void summaryFromFiveHundredRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("499") << 499;
        QTest::newRow("500") << 500;
    }
    void summaryFromFiveHundredRows()
    {
        QFETCH(int, rows);
        // Three accounts are there already, so the total comes to exactly 499 or 500, on either
        // side of the limit.
        addAccounts(rows - 3);
        runExport(organisation());
        const GcjsExportStrings &g = app().lossExport.gcjsStrings;
        using L = GcjsExportStrings;
        for (int c = 0; c < L::AccountListCount; ++c)
            QCOMPARE(g.ConsumerAccountColumns[c].size(), rows < 500 ? rows : 1);
        if (rows < 500) {
            // The added accounts have no family rows, so only the four persons of the office are
            // listed.
            QCOMPARE(g.list(L::MemberName).size(), 4);
            return;
        }
        // A summary has no room for persons, so the person lists are emptied altogether.
        for (int c = 0; c < L::PersonListCount; ++c)
            QVERIFY(g.ConsumerPersonColumns[c].isEmpty());
        QCOMPARE(g.list(L::Address)[0], QStringLiteral("по всем л.с."));
        // Accounts 1001 and 1002 bring 2 + 1 residents, 1003 none, and each added account one.
        QCOMPARE(g.list(L::Residents)[0], QString::number(3 + 497));
        QCOMPARE(g.list(L::TotalArea)[0], QStringLiteral("5064.25")); // 54.25 + 0 + 40 + 497 × 10
        QCOMPARE(g.list(L::Charged)[0], QStringLiteral("350"));
        // Only account 1001 has a debt, so its 2 months are also the figure of the summary.
        QCOMPARE(g.list(L::DebtMonths)[0], QStringLiteral("2"));
    }

    // A district's run exports its accounts only; the houses without a
    // district make a row of their own with centre code 0.
    void districtRuns()
    {
        const QList<gcjs::DistrictRun> runs = gcjs::districtRuns(mainDb());
        // The office has one district; the second row is that of the houses without one. It comes
        // first, with -1 in place of a district key.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].raionNpp, -1);
        QCOMPARE(runs[0].kodGcjs, 0);
        QCOMPARE(runs[1].name, QStringLiteral("Центральный"));
        QCOMPARE(runs[1].kodGcjs, 77);

        gcjs::ConsumerArgs a;
        a.scope = gcjs::ConsumerArgs::WithoutDistrict;
        gcjs::ConsumerResult r = runExport(a);
        QCOMPARE(readAll(r.consumerPath), oemLines({expectedConsumers("00000")[2]}));
        a.scope = gcjs::ConsumerArgs::OneDistrict;
        a.raionNpp = 1;
        a.kodGcjs = 77;
        r = runExport(a);
        QCOMPARE(readAll(r.consumerPath), oemLines(expectedConsumers("00077").mid(0, 2)));
        // The district's family file equals that of the whole office, because the account left out
        // has no residents.
        QCOMPARE(readAll(r.familyPath), oemLines(expectedFamily("00077")));
    }

    // The current user's report account list narrows the run; another
    // user's list changes nothing.
    void selectionOfThisUserOnly()
    {
        // The second column is the account's key, not its number: 12 is account 1003 and 10 is
        // account 1001.
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, 12)");
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, 10)");
        gcjs::ConsumerArgs a = organisation();
        // Any list rows apply only once a selection is set. The rows above do not hold this
        // number; they are told apart by user, and the current user is 1.
        a.selectionId = 7;
        const gcjs::ConsumerResult r = runExport(a);
        QCOMPARE(readAll(r.consumerPath), oemLines({expectedConsumers("00077")[2]}));
        // The only account selected has no charges, so the run succeeds with an empty charges
        // file.
        QCOMPARE(r.chargesLines, 0);
    }

    // A failure after the first account leaves no file under a final name
    // and no run folder.
    void failureLeavesNothing()
    {
        // The step name carries the index of the account, counted from 0, so this throws once the
        // first account is reached.
        gcjs::setStepHook([](const QString &step) {
            if (step == QLatin1String("account:0"))
                throw std::runtime_error("injected");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runExport(organisation()));
        const QDir nach(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Nach")));
        QCOMPARE(nach.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // This failure comes later, when files already have their final names, so the run has to
        // take back those too and not only its working files.
        gcjs::setStepHook([](const QString &step) {
            if (step == QLatin1String("renamed:1"))
                throw std::runtime_error("injected");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runExport(organisation()));
        QCOMPARE(nach.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A run killed at any step of its folder is undone by the next one,
    // which takes the freed number and writes every file whole.
    void killAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        // The steps follow the order of a run: accounts, everything written, then the renaming of
        // the five files one by one, 0 to 4. The last case therefore dies with all files already
        // under their final names.
        for (const char *s : {"account:0", "account:2", "written", "renamed:0", "renamed:2", "renamed:4"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void killAtEachStep()
    {
        QFETCH(QString, step);
        // The child opens the same two databases by path, so this process lets go of them first
        // and opens them again before its own run.
        app().closeConnections();
        const QString killed =
            testsupport::runKilledChild({app().DbFolder, m_set->mainPath(), m_set->chargesPath()}, step);
        // An empty text means the child died at the step as asked; otherwise the text says what
        // went wrong.
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const QDir nach(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Nach")));
        // A killed process cannot clean up after itself, so its folder must still be there. This
        // shows that the kill came in the middle of a run, and the next run really has something
        // to undo.
        QCOMPARE(nach.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("532024_0")});

        app().IBDatabase1.open();
        app().IBDatabaseNach.open();
        const gcjs::ConsumerResult r = runExport(organisation());
        QVERIFY(r.written);
        // Number 0 again, not 1: the remains of the killed run do not use up a number.
        QCOMPARE(r.runFolder, nach.filePath(QStringLiteral("532024_0")));
        QStringList names;
        // Collects the run folder first and its Error folder second, hidden files included, so
        // leftovers of the killed run in either would show as extra names.
        for (const QString &sub : {QString(), QStringLiteral("/Error")})
            for (const QFileInfo &f : QDir(r.runFolder + sub).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                names << f.fileName();
        QCOMPARE(names, (QStringList{QStringLiteral("dom_nach_0208_0.txt"), QStringLiteral("dom_potrebitel_0208_0.txt"),
                                     QStringLiteral("dom_semia_0208_0.txt"), QStringLiteral("errors_0.txt"),
                                     QStringLiteral("predupr_0.txt")}));
        QCOMPARE(readAll(r.consumerPath), oemLines(expectedConsumers("00077")));
        QCOMPARE(readAll(r.chargesPath), oemLines(expectedCharges("00077")));
        QCOMPARE(readAll(r.familyPath), oemLines(expectedFamily("00077")));
    }

    // A folder that cannot be made is told by name; nothing is written.
    void unwritableFolderIsTold()
    {
        // A plain file takes the name of the Logs folder, so the folder cannot be created whatever
        // rights the test runs with.
        QFile blocker(QDir(app().DbFolder).filePath(QStringLiteral("Logs")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        msg::Script answers;
        const gcjs::ConsumerResult r = ExportConsumerInfoGcjs(organisation());
        QVERIFY(!r.written);
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY(answers.texts()[0].contains(QStringLiteral("Logs")));
        // The busy cursor must be gone after a failure too, or the whole application would keep
        // it.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The end of a run: the message, the seven log lines and the copy of
    // the three files into the chosen folder.
    void copiesAllThreeFiles()
    {
        msg::Script answers;
        // The answers are used in the order the messages appear: Ok for the notice that the files
        // are made, Yes to saving them elsewhere.
        answers.answer(msg::Button::Ok);
        answers.answer(msg::Button::Yes);
        filechoice::Script files;
        QTemporaryDir out;
        files.answer(out.filePath(QStringLiteral("mine.txt")));
        // The log window is shared, so lines from earlier runs are removed before the count below.
        formRichText()->clearLines();
        const gcjs::ConsumerResult r = ExportConsumerInfoGcjs(organisation());
        QVERIFY(r.written);
        QCOMPARE(answers.texts(),
                 (QStringList{"Созданы файлы отчетов, ошибок и предупреждений при формировании отчета. ",
                              "Сохранить файл отчета в другую папку?"}));
        QCOMPARE(formRichText()->lines().size(), 7);
        QCOMPARE(files.requests().size(), 1);
        QCOMPARE(files.requests()[0].mode, filechoice::Request::Save);
        // The chosen name goes to the consumer file only. The other two are copied into the same
        // folder under their own names.
        QCOMPARE(readAll(out.filePath(QStringLiteral("mine.txt"))), readAll(r.consumerPath));
        QCOMPARE(readAll(out.filePath(QStringLiteral("dom_nach_0208_0.txt"))), readAll(r.chargesPath));
        QCOMPARE(readAll(out.filePath(QStringLiteral("dom_semia_0208_0.txt"))), readAll(r.familyPath));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }


    // The chosen-district option makes one run, of that district only, with
    // its line in the log window before the run's seven; its three
    // statements are built after the run.
    void consumerCommandRunsTheChosenDistrict()
    {
        app().ProgramFolder = repoRoot();
        program::registerAllWindows();
        QStringList shown;
        // Runs when the command opens its settings dialog. A failed QVERIFY in here leaves only
        // this handler, not the test function, so the dialog is then neither filled in nor
        // confirmed.
        onNextModal([&shown](QWidget *w) {
            auto *g = qobject_cast<selections::GcjsSettingsDialog *>(w);
            QVERIFY(g);
            QVERIFY(g->allTogether->isChecked());
            g->chosenDistrict->setChecked(true);
            g->districtName->setCurrentIndex(0);
            // Must be set before the click on OK: the click starts the run, whose log window is
            // the next modal one.
            onNextModal([&shown](QWidget *log) {
                if (auto *l = qobject_cast<FormRichText *>(log))
                    shown = l->lines();
                log->hide();
            });
            g->okButton->click();
        });
        msg::Script answers;
        // Ok to the files made, No to copying them, Ok to the notice that the printed reports come
        // next, which is text 2 below.
        answers.answer(msg::Button::Ok);
        answers.answer(msg::Button::No);
        answers.answer(msg::Button::Ok);
        gcjs::runConsumerCommand();
        // The command leaves its printed reports open as previews; they are not needed for the
        // checks that follow.
        closePreviews();
        QCOMPARE(answers.texts().value(2), QStringLiteral("Сейчас будут сформированы отчеты для печати."));
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown[0], QStringLiteral("(Район Центральный)"));
        QCOMPARE(app().reportVars.value(QStringLiteral("raion")).toString(), QStringLiteral("(Район Центральный)"));
        const QDir nach(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Nach")));
        // A single folder shows that one run was made, not one for each district.
        QCOMPARE(nach.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("532024_0")});
        // Two addresses, those of accounts 1001 and 1002: the report lists hold the chosen
        // district only.
        QCOMPARE(app().lossExport.gcjsStrings.list(GcjsExportStrings::Address).size(), 2);
        QCOMPARE(app().ReportKind, QStringLiteral("sveddohodlicam"));
    }

    // Flat 1 of every house before flat 2 of any house; an empty birth date
    // prints empty; another user's list changes nothing.
    void benefitHolders()
    {
        run("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (3, 1, 1)");
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (20, '2001', 3, 2)");
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (21, '2002', 1, 1)");
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (22, '2003', 3, 1)");
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG) "
            "values (200, 20, 'А', 'Б', 'В', '1950-01-02')");
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
            "values (201, 21, 'Г', 'Д', 'Е')");
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
            "values (202, 22, 'Ж', 'З', 'И')");
        run("insert into S_LG (LG_NPP, LG_ID, LG_KODLG_GCGS, LG_NAZVLG) values (1, 1, 10, 'Ветеран')");
        // The account is read from the resident's own row, so each benefit is tied to the right
        // pair of account and resident.
        for (int g : {200, 201, 202})
            run("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) "
                "select GILEC_NOMLS_ID, GILEC_NPP, 1 from T_GILEC where GILEC_NPP = ?",
                {g});
        BenefitHolderArrays h;
        // Selection 0 means no account list, so all three holders are returned.
        gcjs::fillBenefitHolders(mainDb(), 0, 1, h);
        // Ordered by flat first and house second: house 1 flat 1, house 5а flat 1, then house 1
        // flat 2. Neither the keys nor the account numbers give this order.
        QCOMPARE(h.AccountNumber, (QStringList{"2003", "2002", "2001"}));
        QCOMPARE(h.BirthDate, (QStringList{"", "", "02.01.1950"}));
        // Parts of the address that are missing keep their labels, so house 1 prints \"к.\" and
        // \"стр.\" with nothing after them.
        QCOMPARE(h.Address, (QStringList{"Ленина д.1 к. стр.", "Ленина д.5а к.2 стр.", "Ленина д.1 к. стр."}));

        // Another user's list: this user's list (account 20 and one without
        // benefits) decides alone, and adds no empty entry.
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, 21)");
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, 20)");
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, 12)");
        // The same arrays are filled again. They must hold only the new result, so the three
        // entries of the first call have to be gone.
        gcjs::fillBenefitHolders(mainDb(), 5, 1, h);
        QCOMPARE(h.AccountNumber, QStringList{"2001"});
        QCOMPARE(h.FullName, QStringList{"А Б В"});
    }
};

// The child of the kill test: the real export over the test's databases,
// killed at a step.
int runChild(const QStringList &args)
{
    // Takes its arguments by position after --child: data folder, main database, charges database
    // and step, in the order the kill test passes them. This is a new process, so nothing that
    // init() set up is there, and user, clock and connections are set again here.
    AppContext &a = app();
    a.DbFolder = args.value(2);
    a.IBDatabase1.setDatabaseName(args.value(3));
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.setDatabaseName(args.value(4));
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.open();
    a.CurrentUserId = 1;
    // The same day as in the parent, or the folder left behind would have another name than the
    // one the test looks for.
    lossexport::setClock([] { return kDay; });
    gcjs::setStepHook(testsupport::dieAt(args.value(5)));
    // The report variables are local, as nobody reads them once the process is killed.
    report::Variables vars;
    gcjs::ConsumerArgs run;
    run.kodGcjs = 77;
    gcjs::RunContext ctx{a.IBDatabase1, a.IBDatabaseNach, a.lossExport, vars, a.DbFolder, a.CurrentUserId, {}};
    gcjs::writeRun(run, ctx);
    return 3; // the step never came
}

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Checked before Qt Test sees the arguments, since the child must run one export and not the
    // tests. The QApplication above is needed by both branches, and by the tests for their windows
    // and cursor.
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestGcjsConsumer t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gcjsconsumer.moc"
