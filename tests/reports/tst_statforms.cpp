// The statistics forms: the rounding of their figures, the title, the output
// names, the workbook, and the figures of form 22-ЖКХ on a small ledger that
// shows each rule.
#include "statformsfixture.h"

#include "platform/xlsxfile.h"
#include "reports/statforms/form22.h"
#include "reports/statforms/statform.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "shell/mainform.h"
#include "waitguard.h"

#include <QAction>
#include <QMenuBar>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace fixture;
using namespace statforms;
using namespace statformsfixture;

namespace {

// Reads a literal as an exact decimal, so ledger amounts such as "1234.5" never pass through a
// double. The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// A ledger line of the charges database.
struct Line {
    // The fields are filled by position in ledger(), so their order is part of every call there:
    // house, account, code, month, year, seven amounts, area, residents, then the three ids.
    // Months count from zero: 10 is November, 0 is January.
    int house;
    const char *account;
    int code, month, year;
    const char *toPay = "0", *paid = "0", *benefit = "0", *benefitPer = "0", *subsidy = "0", *subsidyPer = "0",
               *opening = "0";
    // The area and the two resident counts are stored on each line, so they can differ from period
    // to period for one account.
    const char *area = "0";
    int permanent = 0, temporary = 0;
    // Zero means none. A nonzero value in one of these takes the line out of the form's figures,
    // as the 90000-rouble lines of ledger() check.
    int share = 0, certificate = 0, rate = 0;
};

// Writes to the charges database, not the main one where addStove and addHouseWith put their rows.
// The values must keep the order of the column list, since they are bound by position.
void addLine(const Line &l)
{
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUGS_ID_GCJS,"
                       " KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT,"
                       " KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER,"
                       " KOPLATE_SALDO_IN, KOPLATE_LS_OP, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG, KOPLATE_DOLI_ID,"
                       " KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID)"
                       " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {l.house, QString::fromLatin1(l.account), l.code, l.month, l.year, dec(l.toPay), dec(l.paid), dec(l.benefit),
         dec(l.benefitPer), dec(l.subsidy), dec(l.subsidyPer), dec(l.opening), dec(l.area), l.permanent, l.temporary,
         l.share, l.certificate, l.rate},
        &chargesDb());
}

// Returns the generated row number PLITA_NPP, not the code passed in. A house refers to that row
// number, so the result goes on to addHouseWith.
int addStove(int code)
{
    return int(scalar(QStringLiteral("insert into S_PLITA (PLITA_ID, PLITA_NAME) values (?, ?) returning PLITA_NPP"),
                      {code, QStringLiteral("плита %1").arg(code)}));
}

// Chutes and lifts are passed as values rather than ints so that a null can be stored, which
// stands for a count never entered and differs from zero. The stove is a row number from addStove,
// or -1 for a house that has none.
int addHouseWith(const fb::Value &chutes, const fb::Value &lifts, int stove)
{
    return int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA, ADRES_MUSPROV, ADRES_LIFT, ADRES_PLITA_ID)"
                                     " values (1, ?, ?, ?) returning ADRES_NPP"),
                      {chutes, lifts, stove}));
}

// A template with three sheets as the office might keep it.
void makeTemplate(const QString &path, int sheets = 3)
{
    // The QVERIFY at the end returns only from this helper. The calling test goes on, though it is
    // already marked as failed.
    XlsxFile f(path);
    XlsxFile::Style framed;
    framed.border = true;
    for (int s = 1; s <= sheets; ++s) {
        f.addSheet(QStringLiteral("Раздел %1").arg(s));
        f.writeStyled(0, 0, QStringLiteral("Форма 22-ЖКХ, раздел %1").arg(s), framed);
        // XlsxFile counts rows and columns from 0 and FilledForm from 1, so (33, 41) here is the
        // cell (34, 42) that the tests fill, AP34 in the sheet: A to Z are 26 columns and P is the
        // sixteenth after them.
        f.writeStyled(33, 41, QString(), framed);
    }
    QVERIFY(f.close());
}

// Gives a cell's figure for comparison. QVERIFY cannot be used in a function that returns a value,
// so a missing cell or one of another kind gives -999999, a figure no test expects, and the
// caller's QCOMPARE fails.
double number(const FilledForm &f, int sheet, int row, int col)
{
    const auto c = f.cell(sheet, row, col);
    // The kind is checked too, so a whole number stored as Integer does not pass for a Number
    // cell.
    if (!c || c->kind != xlsx::CellValue::Number) {
        qWarning("no number at %d (%d, %d)", sheet, row, col);
        return -999999;
    }
    return c->number;
}

// The counterpart of number() for counts: a resident count stored as a floating figure is refused
// even when its value is right.
qint32 integer(const FilledForm &f, int sheet, int row, int col)
{
    const auto c = f.cell(sheet, row, col);
    if (!c || c->kind != xlsx::CellValue::Integer) {
        qWarning("no integer at %d (%d, %d)", sheet, row, col);
        return -999999;
    }
    return c->integer;
}

// The six cells of a row of sheet 3.
struct RowFigures {
    // The four amounts are in thousands of roubles rounded to two decimals, so 300 roubles is 0.3.
    // Area and residents are given as they are.
    double toPay, paid, benefits, subsidies, area;
    qint32 residents;
};

} // namespace

// Each test starts on its own database through init() and cleanup(), so tests may delete rows and
// change the application's folders. The tests that need charges call ledger() first; the others
// run without it.
class StatFormsTest : public QObject {
    Q_OBJECT
    Base f;
    // Row numbers that ledger() gets from the database. They are 0 until it has run, so a test
    // must call it before using one as a house choice.
    int houseA = 0, houseB = 0, houseC = 0;

    // November 2023 to February 2024, both ends included. The span crosses a year end, so the
    // start month 10 is greater than the end month 1 and a comparison of months alone would find
    // nothing.
    RunParameters range() const
    {
        RunParameters p;
        p.monthFrom = 10;
        p.yearFrom = 2023;
        p.periodNameFrom = QStringLiteral("Ноябрь 2023");
        p.monthTo = 1;
        p.yearTo = 2024;
        p.periodNameTo = QStringLiteral("Февраль 2024");
        return p;
    }

    // Compares one row of sheet 3 through its six columns. The first mismatch returns from here
    // only, so later rows of the test are still checked and may report failures of their own.
    void checkRow(const FilledForm &form, int row, const RowFigures &e)
    {
        QCOMPARE(number(form, 3, row, 42), e.toPay);
        QCOMPARE(number(form, 3, row, 57), e.paid);
        QCOMPARE(number(form, 3, row, 71), e.benefits);
        QCOMPARE(number(form, 3, row, 88), e.subsidies);
        QCOMPARE(number(form, 3, row, 146), e.area);
        QCOMPARE(integer(form, 3, row, 157), e.residents);
    }

    // Three houses: A with a chute and a lift and stove code 1; B with a
    // chute, no lift, stove code 2; C with its chute count never entered.
    // Account 1 lives in A, 2 in B, 3 in C.
    void ledger()
    {
        // The stove codes 1 and 2 are what separate row 48 from row 50 for gas. The houses keep
        // the row numbers returned here.
        const int stove1 = addStove(1), stove2 = addStove(2);
        houseA = addHouseWith(1, 1, stove1);
        houseB = addHouseWith(1, 0, stove2);
        // The null chute count is the point of this house: despite its two lifts, its refuse and
        // lift charges must go to row 40 with those of houses lacking either, and a plain
        // comparison with null in SQL would lose it from both rows.
        houseC = addHouseWith(fb::Value(), 2, -1);
        for (int m : {10, 11})
            addLine({houseA, "1", 1, m, 2023, "1000", "800", "100", "10", "50", "10", "200", "50", 2, 1});
        // With the two lines above, this makes three periods of 1000 roubles for one account: 3.0
        // due, 2.4 paid, 3 x (100 + 10) = 0.33 benefits and 3 x (50 + 10) = 0.18 subsidies in row
        // 34.
        addLine({houseA, "1", 1, 0, 2024, "1000", "800", "100", "10", "50", "10", "200", "50", 2, 1});
        // A share, a certificate, a rate recalculation, and periods outside.
        addLine({houseA, "1", 1, 10, 2023, "90000", "90000", "0", "0", "0", "0", "0", "50", 2, 1, 1, 0, 0});
        // The amounts of the lines to be left out are far above the rest, so one that slips in
        // adds 90 to a figure of about 3 and cannot be hidden by rounding.
        addLine({houseA, "1", 1, 10, 2023, "90000", "90000", "0", "0", "0", "0", "0", "50", 2, 1, 0, 3, 0});
        addLine({houseA, "1", 1, 10, 2023, "90000", "90000", "0", "0", "0", "0", "0", "50", 2, 1, 0, 0, 2});
        // March 2024, one month after the range ends. The opening balance is large as well, to
        // show that sheet 2 leaves it out too.
        addLine({houseA, "1", 1, 2, 2024, "90000", "90000", "0", "0", "0", "0", "90000", "50", 2, 1});
        // October 2023, one month before the range begins.
        addLine({houseA, "1", 1, 9, 2023, "90000", "90000", "0", "0", "0", "0", "90000", "50", 2, 1});
        // Refuse removal and lifts: two codes of one account count its area once.
        addLine({houseA, "1", 2, 10, 2023, "300", "300", "0", "0", "0", "0", "0", "50", 2, 1});
        // Same account and month as the line above under another code. The amounts add up to 0.6,
        // but area 50 and 3 residents must appear once in row 38, not as 100 and 6.
        addLine({houseA, "1", 48, 10, 2023, "300", "300", "0", "0", "0", "0", "0", "50", 2, 1});
        // House B has no lift, so this charge belongs to row 40 while the same code in house A
        // goes to row 38.
        addLine({houseB, "2", 2, 0, 2024, "200", "100", "0", "0", "0", "0", "0", "40", 1, 0});
        addLine({houseC, "3", 45, 1, 2024, "100", "100", "0", "0", "0", "0", "0", "30", 3, 0});
        // Gas by stove type.
        addLine({houseA, "1", 20, 11, 2023, "70", "0", "0", "0", "0", "0", "0", "50", 2, 1});
        // Same code as the line above but stove code 2, so it goes to row 50 instead of row 48.
        addLine({houseB, "2", 20, 0, 2024, "80", "0", "0", "0", "0", "0", "0", "40", 1, 0});
        // Rounding of thousands.
        addLine({houseB, "2", 5, 10, 2023, "1234.5", "0", "0", "0", "0", "0", "0", "40", 1, 0});
        // An area that changed between periods counts twice.
        addLine({houseC, "3", 6, 10, 2023, "12345", "0", "0", "0", "0", "0", "0", "30", 3, 0});
        // A line with no money still brings its area and residents: row 51 shows 30 + 31 = 61 and
        // 3 + 3 = 6.
        addLine({houseC, "3", 26, 11, 2023, "0", "0", "0", "0", "0", "0", "0", "31", 3, 0});
    }

private slots:
    // Qt Test calls this before every test function and every data row, and cleanup() after it,
    // also when the test has failed.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // The stored double decides, not the decimal as written: 0.015 is held as slightly less
        // than the half and goes down, while 0.025 in the next row is held as slightly more and
        // goes up.
        QTest::newRow("half below stays") << 0.015 << 0.01;
        QTest::newRow("half above goes up") << 0.025 << 0.03;
        // The divisions by 1000 repeat how the form turns roubles into thousands, so the input
        // carries the same binary error as a real figure.
        QTest::newRow("1234.5 roubles") << 1234.5 / 1000 << 1.23;
        QTest::newRow("12345 roubles") << 12345.0 / 1000 << 12.35;
        QTest::newRow("1234567.895 roubles") << 1234567.895 / 1000 << 1234.57;
        // Negative values round as the mirror of positive ones, away from zero here, not towards
        // the greater number.
        QTest::newRow("negative") << -0.025 << -0.03;
        QTest::newRow("whole") << 42.0 << 42.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("tiny") << 0.004 << 0.0;
        QTest::newRow("large") << 98765432.105 << 98765432.11;
        // Already a two-decimal value, which rounding must give back unchanged.
        QTest::newRow("8620 roubles") << 8620.0 / 1000 << 8.62;
        QTest::newRow("3195.73 roubles") << 3195.73 / 1000 << 3.2;
        QTest::newRow("negative 8620 roubles") << -8620.0 / 1000 << -8.62;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        // Without a second argument roundTo2 picks its own path; the next line forces the software
        // one, so both are tested even where the processor has extended precision.
        QCOMPARE(roundTo2(value), rounded);
        QCOMPARE(roundTo2(value, RoundingPath::Software), rounded);
        // The very double of the two-decimal value, as a reader of the cell
        // gets it back: not one a unit off it.
        const auto shortest = [](double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); };
        // QCOMPARE treats doubles that differ by a tiny fraction as equal, so it would accept a
        // neighbour of 8.62. The shortest text that reads back to the same double tells the two
        // apart.
        QCOMPARE(shortest(roundTo2(value)), shortest(rounded));
        QCOMPARE(shortest(roundTo2(value, RoundingPath::Software)), shortest(rounded));
    }

    // The software path agrees with the extended precision on many values.
    void roundingPathsAgree()
    {
        if (!hardwareExtendedPrecision())
            QSKIP("no extended precision here to compare with");
        // A fixed seed makes the values the same on every run, so a failure can be repeated. The
        // unsigned multiplication is meant to wrap.
        quint64 seed = 12345;
        for (int i = 0; i < 200000; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of such a generator repeat quickly, so they are shifted away. The rest
            // is brought into -50000000000 to 49999999999, which gives both signs.
            const qint64 kopecks = qint64(seed >> 24) % 100000000000LL - 50000000000LL;
            // Three shapes of input: three decimals, where about one value in ten ends in 5 and
            // sits at a half; five decimals, like kopecks turned into thousands of roubles; and
            // the first shifted by 0.005.
            for (double x : {double(kopecks) / 1000, double(kopecks) / 100000, double(kopecks) / 1000 + 0.005}) {
                const double a = roundTo2(x), b = roundTo2(x, RoundingPath::Software);
                // Compared exactly, since a difference of one binary unit between the paths
                // already counts as disagreement.
                if (a != b)
                    QFAIL(qPrintable(QStringLiteral("%1: %2 and %3").arg(x, 0, 'g', 17).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17)));
            }
        }
    }

    void titleTexts()
    {
        Organisation o;
        o.postcode = QStringLiteral("101000");
        o.streetName = QStringLiteral("Мясницкая");
        o.houseNumber = 5;
        o.houseLetters = QStringLiteral("а");
        o.buildingNumber = 2;
        // House letters follow the house number without a space, and the text starts with a space.
        QCOMPARE(titleAddressText(o), QStringLiteral(" 101000 г.Москва Мясницкая д.5а кор.2"));
        o.postcode.clear();
        o.structureLetters = QStringLiteral("Б");
        // Without a postcode the leading space stays single, and the structure letters attach to
        // the building number.
        QCOMPARE(titleAddressText(o), QStringLiteral(" г.Москва Мясницкая д.5а кор.2Б"));
        // An organisation with nothing filled in still yields the city, with no "д." or "кор."
        // left hanging.
        QCOMPARE(titleAddressText(Organisation()), QStringLiteral(" г.Москва"));

        RunParameters p;
        p.periodNameFrom = QStringLiteral("Январь 2011");
        p.periodNameTo = QStringLiteral("Январь 2011");
        FilledForm form;
        writeTitle(form, form22Layout(), p, std::nullopt);
        // The period name is split into month and year: "Январь 2011" becomes the month for cells
        // 74 and 75 and the last two digits of the year for cell 92.
        QCOMPARE(form.cell(1, 9, 74)->text, QStringLiteral("за Январь - "));
        QCOMPARE(form.cell(1, 9, 75)->text, QStringLiteral("Январь"));
        QCOMPARE(form.cell(1, 9, 92)->text, QStringLiteral("11"));
        QCOMPARE(form.sheets().value(1).size(), 3); // no organisation: the period only
        form.selectSheet(3);
        writeSignature(form, form22Layout(), std::nullopt);
        // Selecting a sheet does not by itself create it in the model. Only a written cell does,
        // and without an organisation the signature writes none.
        QVERIFY(!form.sheets().contains(3));

        o.okpo = QStringLiteral("01234567");
        o.oktmo = QStringLiteral("45000000");
        o.director = QStringLiteral("Иванов И.И.");
        writeTitle(form, form22Layout(), p, o);
        QCOMPARE(form.cell(1, 24, 17)->kind, xlsx::CellValue::Text);
        // Kept as text, since a number would lose the leading zero.
        QCOMPARE(form.cell(1, 24, 17)->text, QStringLiteral("01234567"));
        QCOMPARE(form.cell(1, 24, 127)->text, QStringLiteral("45000000"));
        // A field the organisation has not filled is still written, as an empty text, so the cell
        // exists in the model. The same holds for cell (68, 25) of the signature below.
        QCOMPARE(form.cell(1, 24, 110)->text, QString());
        form.selectSheet(3);
        writeSignature(form, form22Layout(), o);
        QCOMPARE(form.cell(3, 62, 25)->text, QStringLiteral("Иванов И.И."));
        QVERIFY(form.cell(3, 68, 25).has_value());
    }

    void organisationRow()
    {
        run(QStringLiteral("delete from T_ASSIST"));
        // An empty table is a normal case and gives no organisation rather than a failure.
        QVERIFY(!readOrganisation(mainDb()).has_value());
        const int street = int(scalar(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Мясницкая') returning STREET_NPP")));
        // The street is stored as a row number and must come back as its name. The columns left
        // out stay null, and the address is expected to skip them.
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_STREET_ID, ASSIST_DOM_CIFRA, ASSIST_OKPO, ASSIST_DIREKTOR)"
                           " values (1, ?, 7, '00112233', 'Петров')"),
            {street});
        const auto o = readOrganisation(mainDb());
        QVERIFY(o.has_value());
        QCOMPARE(titleAddressText(*o), QStringLiteral(" г.Москва Мясницкая д.7"));
        QCOMPARE(o->okpo, QStringLiteral("00112233"));
        QCOMPARE(o->director, QStringLiteral("Петров"));
    }

    void outputNames()
    {
        QTemporaryDir dir;
        const QDate day(2024, 3, 5);
        // Empty files are enough, because only the names count. Each file closes at the end of its
        // pass.
        for (int n = 0; n <= 4; ++n) {
            QFile file(dir.filePath(QStringLiteral("22jkh_05.03.2024_%1.xlsx").arg(n)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Numbers 0 to 4 are taken for this day, so the first free one is 5.
        QCOMPARE(nextFreeOutputName(dir.path(), QStringLiteral("22jkh_"), day), dir.filePath(QStringLiteral("22jkh_05.03.2024_5.xlsx")));
        for (int n = 5; n <= 1000; ++n) {
            QFile file(dir.filePath(QStringLiteral("22jkh_05.03.2024_%1.xlsx").arg(n)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // With 0 to 1000 all taken the search gives up and returns an empty name, which a caller
        // must check before writing.
        QCOMPARE(nextFreeOutputName(dir.path(), QStringLiteral("22jkh_"), day), QString());
        // The numbering belongs to the prefix and the day together, so another form starts at 0 in
        // the same folder.
        QCOMPARE(nextFreeOutputName(dir.path(), QStringLiteral("26jkh_"), day), dir.filePath(QStringLiteral("26jkh_05.03.2024_0.xlsx")));
    }

    void workbookOnlyWhenWhole()
    {
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("22jkh.xlsx"));
        makeTemplate(tpl);
        FilledForm form;
        form.selectSheet(3);
        form.putNumber(34, 42, 1.23);
        QString error;
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        QVERIFY2(writeWorkbook(tpl, form, 3, out, &error), qPrintable(error));
        QVERIFY(QFileInfo::exists(out));
        // The workbook is built in a ".part" file beside the target and renamed at the end, so
        // after success none may remain.
        QVERIFY(!QFileInfo::exists(out + QStringLiteral(".part")));
        // A file of the name is never replaced.
        QVERIFY(!writeWorkbook(tpl, form, 3, out, &error));

        // A template lacking a sheet the form fills: told, nothing written.
        const QString two = dir.filePath(QStringLiteral("two.xlsx"));
        makeTemplate(two, 2);
        const QString out2 = dir.filePath(QStringLiteral("out2.xlsx"));
        QVERIFY(!writeWorkbook(two, form, 3, out2, &error));
        // The message must name both the template and the missing sheet, so that the user knows
        // which file to replace.
        QVERIFY2(error.contains(two) && error.contains(QStringLiteral("нет листа 3")), qPrintable(error));
        // The pattern also matches "out2.xlsx.part", so a leftover partial file fails the test as
        // well.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("out2*")}, QDir::Files).isEmpty());
        // No template at all.
        QVERIFY(!writeWorkbook(dir.filePath(QStringLiteral("none.xlsx")), form, 3, out2, &error));
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("out2*")}, QDir::Files).isEmpty());
    }

    // The workbook file of a run killed at any step of its writing: the
    // name is either free or holds the whole workbook, never part of one,
    // and the next run writes it.
    void workbookSurvivesAKillAtEachStep()
    {
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("22jkh.xlsx"));
        makeTemplate(tpl);
        const QString out = dir.filePath(QStringLiteral("22jkh_01.02.2024_0.xlsx"));
        // The names of the points where writeWorkbook calls workbookStepHook(), in the order of
        // the work. Only after "renamed" does the output name exist.
        for (const char *step : {"filled", "part", "saved", "renamed"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The child is this same program started with "--write-child", which main() hands to
            // writeChildMain. A separate process is needed because it is killed without any
            // cleanup of its own.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--write-child"), tpl, out, QString::fromLatin1(step)});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            // Waits until the child reports that it has stopped at the step. The loop also ends
            // when the child exits or stays silent for the guard time, and the check below then
            // fails with what it said.
            while (!said.contains("at ") && child.state() == QProcess::Running && child.waitForReadyRead(testsupport::waitGuardMs))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains("at "), said.constData());
            // On Unix this sends SIGKILL, so no destructor runs and the disk stays as it was at
            // that step.
            child.kill();
            QVERIFY(child.waitForFinished());

            xlsx::Template back;
            if (qstrcmp(step, "renamed") == 0) {
                // Killed after the rename: the whole workbook.
                QVERIFY2(back.open(out), qPrintable(back.error()));
                QVERIFY(QString::fromUtf8(back.part(back.sheetPart(3))).contains(QStringLiteral("<c r=\"AP34\"")));
                // The name must be freed first, since writeWorkbook refuses to replace an existing
                // file and the next run below uses the same one.
                QVERIFY(QFile::remove(out));
            } else {
                QVERIFY2(!QFileInfo::exists(out), step);
            }
            // The next run writes over what the killed one left beside it.
            FilledForm form;
            form.selectSheet(3);
            // A value other than the child's 1.23, so finding 4.56 proves that the workbook comes
            // from this run and not from the remains of the killed one.
            form.putNumber(34, 42, 4.56);
            QString error;
            QVERIFY2(writeWorkbook(tpl, form, 3, out, &error), qPrintable(error));
            QVERIFY(!QFileInfo::exists(out + QStringLiteral(".part")));
            QVERIFY2(back.open(out), qPrintable(back.error()));
            QVERIFY(QString::fromUtf8(back.part(back.sheetPart(3))).contains(QStringLiteral("4.56")));
            // Leaves the name free for the next step of the loop.
            QVERIFY(QFile::remove(out));
        }
    }

    void form22AllHouses()
    {
        ledger();
        FilledForm form;
        fillForm22(form, range(), mainDb(), chargesDb());
        // The signature goes on sheet 3 straight after the fill in workbookHoldsTheModel, with no
        // sheet selected in between, so the fill must leave this sheet current.
        QCOMPARE(form.currentSheet(), 3);
        // Sheet 2: paid; benefits and subsidies; opening balances of the four months.
        QCOMPARE(number(form, 2, 29, 49), 3.2);
        // The benefits 0.33 and subsidies 0.18 of row 34 together.
        QCOMPARE(number(form, 2, 49, 49), 0.51);
        // Three opening balances of 200 roubles. The 90000 of October and March must not be in it.
        QCOMPARE(number(form, 2, 60, 49), 0.6);
        // Row 34 counts the account once per period.
        checkRow(form, 34, {3.0, 2.4, 0.33, 0.18, 150, 9});
        checkRow(form, 38, {0.6, 0.6, 0, 0, 50, 3});
        // B has no lift, C's chute count was never entered.
        checkRow(form, 40, {0.3, 0.2, 0, 0, 70, 4});
        checkRow(form, 43, {1.23, 0, 0, 0, 40, 1});
        // Rows with no charges hold written zeros. An absent cell would come back from number() as
        // -999999 and fail.
        checkRow(form, 44, {0, 0, 0, 0, 0, 0});
        checkRow(form, 45, {0, 0, 0, 0, 0, 0});
        checkRow(form, 46, {0, 0, 0, 0, 0, 0});
        checkRow(form, 48, {0.07, 0, 0, 0, 50, 3});
        checkRow(form, 50, {0.08, 0, 0, 0, 40, 1});
        // 12345 / 1000 is 12.345, whose double lies just above the half, so it rounds up to 12.35.
        checkRow(form, 51, {12.35, 0, 0, 0, 61, 6});
    }

    void form22OneHouse()
    {
        ledger();
        RunParameters p = range();
        p.houseId = houseB;
        FilledForm form;
        fillForm22(form, p, mainDb(), chargesDb());
        // Only the 100 roubles paid under code 2 belong to house B.
        QCOMPARE(number(form, 2, 29, 49), 0.1);
        QCOMPARE(number(form, 2, 49, 49), 0.0);
        // House B has no charge of code 1, and no row 38 either because it lacks a lift. A choice
        // of house that finds nothing gives zeros, not missing cells.
        checkRow(form, 34, {0, 0, 0, 0, 0, 0});
        checkRow(form, 38, {0, 0, 0, 0, 0, 0});
        checkRow(form, 40, {0.2, 0.1, 0, 0, 40, 1});
        // The rows of all houses stay whole.
        checkRow(form, 43, {1.23, 0, 0, 0, 40, 1});
        // This row comes from house C although B was chosen: rows 43 and 51 ignore the house
        // choice, while rows 34 to 40 and the gas rows follow it.
        checkRow(form, 51, {12.35, 0, 0, 0, 61, 6});
        checkRow(form, 48, {0, 0, 0, 0, 0, 0});
        checkRow(form, 50, {0.08, 0, 0, 0, 40, 1});

        p.houseId = houseA;
        FilledForm a;
        fillForm22(a, p, mainDb(), chargesDb());
        checkRow(a, 38, {0.6, 0.6, 0, 0, 50, 3});
        checkRow(a, 40, {0, 0, 0, 0, 0, 0});
        checkRow(a, 34, {3.0, 2.4, 0.33, 0.18, 150, 9});
    }

    void runWritesTheWorkbook()
    {
        ledger();
        // The order of these periods sets the list positions that answerDialogs picks below: 0 is
        // November 2023 and 3 is February 2024.
        for (auto [m, y, n] : {std::tuple{10, 2023, "Ноябрь 2023"}, {11, 2023, "Декабрь 2023"}, {0, 2024, "Январь 2024"},
                               {1, 2024, "Февраль 2024"}})
            addPeriod(m, y, QString::fromUtf8(n));
        QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
        const QString tpl = QDir(app().DbFolder).filePath(QStringLiteral("Report/22jkh.xlsx"));
        // Records the files that the program hands to the office for opening, so the test can
        // check them.
        office::Recorder opened;
        // A marker value, so the check after the first run shows that the period was really set,
        // even though that run ends without a workbook.
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("было"));

        // No template in the data folder nor in the program's: told where
        // it was looked for, nothing written.
        QTemporaryDir bareProgram;
        app().ProgramFolder = bareProgram.path();
        {
            msg::Script boxes;
            // Choices for the dialogs to come: first period, last period, and the first entry of
            // the house list, which means all houses. They must be set before windows::open, which
            // shows the dialogs.
            answerDialogs(0, 3, 0);
            QVERIFY(windows::open(QStringLiteral("N221")));
            QCOMPARE(boxes.texts().size(), 1);
            const QString text = boxes.texts().first();
            QVERIFY2(text.startsWith(QStringLiteral("Невозможно создание файла!\n")), qPrintable(text));
            QVERIFY2(text.contains(QDir::toNativeSeparators(tpl)), qPrintable(text));
            QVERIFY2(text.contains(QDir::toNativeSeparators(bareProgram.filePath(QStringLiteral("Report/22jkh.xlsx")))),
                     qPrintable(text));
            QVERIFY(savedFiles().isEmpty());
        }
        QCOMPARE(app().reportVars.value(QStringLiteral("period")).toString(),
                 QStringLiteral("с Ноябрь 2023 по Февраль 2024"));
        // -1 stands for all houses, the entry chosen at position 0.
        QCOMPARE(app().ReportHouseId, -1);

        // Without the template in the data folder (a clerk whose data folder
        // is a folder of their own): the program's template serves.
        app().ProgramFolder = QFileInfo(shippedTemplate()).absolutePath() + QStringLiteral("/..");
        QVERIFY(QFileInfo::exists(QDir(app().ProgramFolder).filePath(QStringLiteral("Report/22jkh.xlsx"))));
        {
            // This inner recorder takes the opened file for the length of the block. The outer one
            // stays empty and later holds just the second workbook.
            office::Recorder fromProgram;
            msg::Script boxes;
            answerDialogs(0, 3, 0);
            QVERIFY(windows::open(QStringLiteral("N221")));
            QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'|')));
            QCOMPARE(fromProgram.opened().size(), 1);
            // The shipped form's sheets are wide: each prints on landscape
            // pages, its whole width on one page across.
            const QJsonObject pages = readBack(fromProgram.opened().first()).value(QStringLiteral("pages")).toObject();
            QCOMPARE(pages.size(), 3);
            // The last two numbers are pages across and pages down: 1 fixes the width to a single
            // page and 0 leaves the height free.
            for (auto it = pages.begin(); it != pages.end(); ++it)
                QCOMPARE(it.value().toArray(), (QJsonArray{QStringLiteral("landscape"), true, 1, 0}));
            QVERIFY(QFile::remove(fromProgram.opened().first()));
        }

        makeTemplate(tpl);
        const QString stem = QStringLiteral("22jkh_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QDir save(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave")));
        // Takes the numbers 0 to 4 of today, so the next run has to write number 5 and must leave
        // these files alone.
        for (int n = 0; n <= 4; ++n) {
            QFile file(save.filePath(stem + QStringLiteral("_%1.xlsx").arg(n)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            msg::Script boxes;
            answerDialogs(0, 3, 0);
            QVERIFY(windows::open(QStringLiteral("N221")));
            QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'|')));
        }
        const QString written = save.filePath(stem + QStringLiteral("_5.xlsx"));
        QCOMPARE(opened.opened(), QStringList{written});
        xlsx::Template back;
        QVERIFY2(back.open(written), qPrintable(back.error()));
        QVERIFY(QString::fromUtf8(back.part(back.sheetPart(3))).contains(QStringLiteral("<c r=\"AP34\"")));
        // The wait cursor is a stack in Qt, so any unbalanced set would still show here. The same
        // check follows the failing and the cancelled runs.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // A failure before the workbook is written leaves no file.
        beforeWorkbookHook() = [] { throw std::runtime_error("сбой"); };
        {
            msg::Script boxes;
            answerDialogs(0, 3, 0);
            // The exception may be handled inside windows::open or come through it. Either is
            // accepted; what counts is the state left behind.
            try {
                windows::open(QStringLiteral("N221"));
            } catch (const std::exception &) {
            }
        }
        // The hook outlives this test, so it must be cleared or later runs would fail in the same
        // place.
        beforeWorkbookHook() = nullptr;
        // The five empty files and the workbook numbered 5. The failed run added none.
        QCOMPARE(savedFiles().size(), 6);
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // A cancelled house dialog writes nothing and keeps the house.
        app().ReportHouseId = 77;
        {
            msg::Script boxes;
            // -1 cancels the house dialog, after the period dialog has already been answered.
            answerDialogs(0, 3, -1);
            QVERIFY(windows::open(QStringLiteral("N221")));
        }
        QCOMPARE(app().ReportHouseId, 77);
        QCOMPARE(savedFiles().size(), 6);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // A cancelled period dialog leaves the variables.
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("было"));
        {
            // The last argument cancels the period dialog, so the choices before it must have no
            // effect.
            answerDialogs(0, 3, 0, true);
            QVERIFY(windows::open(QStringLiteral("N221")));
        }
        QCOMPARE(app().reportVars.value(QStringLiteral("period")).toString(), QStringLiteral("было"));
        QCOMPARE(savedFiles().size(), 6);
    }

    // The main menu's item, chosen as a user chooses it: the dialogs
    // answered, the workbook written from the shipped template and read back.
    void menuItemWritesTheWorkbook()
    {
        ledger();
        for (auto [m, y, n] : {std::tuple{10, 2023, "Ноябрь 2023"}, {11, 2023, "Декабрь 2023"}, {0, 2024, "Январь 2024"},
                               {1, 2024, "Февраль 2024"}})
            addPeriod(m, y, QString::fromUtf8(n));
        run(QStringLiteral("delete from T_ASSIST"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_OKPO, ASSIST_DIREKTOR) values (1, '0012', 'Петров')"));
        QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
        QVERIFY(QFile::copy(shippedTemplate(), QDir(app().DbFolder).filePath(QStringLiteral("Report/22jkh.xlsx"))));

        MainForm::showSplash = false;
        auto main = std::make_unique<MainForm>(); // it drops the connections it finds
        // The tests' own connections have to be opened again, because the dialogs and the fill
        // read both databases.
        mainDb().open();
        chargesDb().open();
        // Gives the menu items their commands. The items are checked for being enabled only after
        // this.
        program::registerAllWindows();
        auto *item = main->menuBar()->findChild<QAction *>(QStringLiteral("N221"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Форма 22-жкх"));
        QVERIFY(item->isEnabled());
        // Its neighbour, form 26-ЖКХ, has its command too.
        auto *next = main->menuBar()->findChild<QAction *>(QStringLiteral("N261"));
        QVERIFY(next && next->isEnabled());

        office::Recorder opened;
        {
            msg::Script boxes;
            answerDialogs(0, 3, 0);
            // Goes through the menu action itself and not windows::open, so the link between the
            // item and its command is tested as well.
            item->trigger();
            QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'|')));
        }
        QCOMPARE(savedFiles().size(), 1);
        const QString written = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave/") + savedFiles().first());
        QCOMPARE(opened.opened(), QStringList{written});
        QVERIFY(written.endsWith(QStringLiteral("_0.xlsx")));
        const QJsonObject cells = readBack(written).value(QStringLiteral("cells")).toObject();
        // The keys are sheet, row and column, counted from 1 as in the model, and the first
        // element of each entry is the cell's value.
        const auto at = [&cells](const char *key) { return cells.value(QLatin1String(key)).toArray().at(0); };
        QCOMPARE(at("1:9:74").toString(), QStringLiteral("за Ноябрь - "));
        QCOMPARE(at("1:9:75").toString(), QStringLiteral("Февраль"));
        QCOMPARE(at("1:9:92").toString(), QStringLiteral("24"));
        // The leading zeros show that the code reached the file as text.
        QCOMPARE(at("1:24:17").toString(), QStringLiteral("0012"));
        QCOMPARE(at("3:38:42").toDouble(), 0.6);
        QCOMPARE(at("3:51:42").toDouble(), 12.35);
        QCOMPARE(at("3:40:157").toInt(), 4);
        QCOMPARE(at("3:62:25").toString(), QStringLiteral("Петров"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        main.reset();
    }

    // The shipped template filled with a whole form: every cell of the
    // model at its row and column with its type, the template's other
    // cells, merged ranges and frames as they were.
    void workbookHoldsTheModel()
    {
        ledger();
        run(QStringLiteral("delete from T_ASSIST"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_OKPO, ASSIST_DIREKTOR, ASSIST_TELEFON)"
                           " values (1, '01234567', 'Иванов', '123-45-67')"));
        FilledForm form;
        RunParameters p = range();
        const auto org = readOrganisation(mainDb());
        // The order matters: title, then figures, then signature, since the fill leaves the sheet
        // current that the signature belongs to.
        writeTitle(form, form22Layout(), p, org);
        fillForm22(form, p, mainDb(), chargesDb());
        writeSignature(form, form22Layout(), org);

        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        QString error;
        QVERIFY2(writeWorkbook(shippedTemplate(), form, 3, out, &error), qPrintable(error));
        // The template is read by the same reader as the result, so whatever the reader does to a
        // value affects both sides alike.
        const QJsonObject before = readBack(shippedTemplate());
        const QJsonObject after = readBack(out);
        // An empty result has to fail at once. If both files read back empty, the comparison of
        // merged ranges and the last loop would pass without checking a cell.
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.value(QStringLiteral("merged")), before.value(QStringLiteral("merged")));
        const QJsonObject cellsBefore = before.value(QStringLiteral("cells")).toObject();
        const QJsonObject cellsAfter = after.value(QStringLiteral("cells")).toObject();
        int written = 0;
        for (auto s = form.sheets().cbegin(); s != form.sheets().cend(); ++s)
            for (auto c = s->cbegin(); c != s->cend(); ++c) {
                const QString key = QStringLiteral("%1:%2:%3").arg(s.key()).arg(c.key().first).arg(c.key().second);
                const QJsonArray got = cellsAfter.value(key).toArray();
                // Each entry holds the value, the cell type in the file, the type the reader gave
                // it, and the frame, in this order.
                QVERIFY2(!got.isEmpty(), qPrintable(key));
                // The template's frame of the cell stays (none where the
                // template has no cell).
                const QJsonArray was = cellsBefore.value(key).toArray();
                QCOMPARE(got.at(3).toString(), was.isEmpty() ? QString() : was.at(3).toString());
                switch (c->kind) {
                case xlsx::CellValue::Text:
                    if (!c->text.isEmpty()) // an empty text reads back as no value
                        QCOMPARE(got.at(1).toString(), QStringLiteral("s"));
                    QCOMPARE(got.at(0).toString(), c->text);
                    break;
                case xlsx::CellValue::Number:
                    QCOMPARE(got.at(1).toString(), QStringLiteral("n"));
                    QCOMPARE(got.at(0).toDouble(), c->number);
                    break;
                case xlsx::CellValue::Integer:
                    // The file marks whole and fractional figures alike as "n", so only the
                    // reader's own type shows that a resident count was stored without a fraction.
                    QCOMPARE(got.at(2).toString(), QStringLiteral("int"));
                    QCOMPARE(got.at(0).toInt(), c->integer);
                    break;
                }
                ++written;
            }
        // The 60 are the ten filled rows of sheet 3 with six cells each. The total keeps the loop
        // from passing on a form that was filled only in part.
        QCOMPARE(written, 12 + 3 + 60 + 2); // title, sheet 2, sheet 3, signature
        QCOMPARE(cellsAfter.value(QStringLiteral("1:24:17")).toArray().at(0).toString(), QStringLiteral("01234567"));
        // Every other cell of the template is as it was.
        for (auto it = cellsBefore.begin(); it != cellsBefore.end(); ++it) {
            const QStringList k = it.key().split(u':');
            // Cells of the model were compared above and are meant to differ from the template.
            if (form.cell(k[0].toInt(), k[1].toInt(), k[2].toInt()))
                continue;
            QCOMPARE(cellsAfter.value(it.key()), it.value());
        }
    }

    // The grouped fill writes exactly what the composed queries give, for
    // every house choice and a few ranges.
    void groupedEqualsComposed()
    {
        ledger();
        // A line of no house and of no code, and a house-less account.
        addLine({-5, "9", 2, 11, 2023, "10.01", "3.33", "1.11", "0", "0", "0", "7.77", "12.5", 1, 1});
        run(QStringLiteral("update T_KOPLATE set KOPLATE_USLUGS_ID_GCJS = null where KOPLATE_LS_NOMLS = '9'"), {},
            &chargesDb());
        // Amounts below a kopeck and an area with four decimals, so that rounding at different
        // moments in the two fills would show.
        addLine({houseB, "2", 48, 11, 2023, "0.005", "0.015", "0.025", "0", "0", "0", "0", "40.1234", 1, 0});
        struct Range {
            int mf, yf, mt, yt;
        };
        // The four ranges are the usual one, a single month, ten years that also take in the
        // October and March lines, and June 2024, which has no lines.
        for (const Range r : {Range{10, 2023, 1, 2024}, Range{10, 2023, 10, 2023}, Range{0, 2020, 11, 2030},
                              Range{5, 2024, 5, 2024}})
            for (int house : {-1, houseA, houseB, houseC, 999}) {
                RunParameters p = range();
                p.monthFrom = r.mf;
                p.yearFrom = r.yf;
                p.monthTo = r.mt;
                p.yearTo = r.yt;
                p.houseId = house;
                FilledForm grouped, composed;
                fillForm22(grouped, p, mainDb(), chargesDb());
                fillForm22Composed(composed, p, mainDb(), chargesDb());
                QCOMPARE(grouped.currentSheet(), 3);
                // The sets of sheets and of cells are compared before the values, so a cell
                // written by only one of the two fills is found too.
                QCOMPARE(grouped.sheets().keys(), composed.sheets().keys());
                for (int sheet : composed.sheets().keys()) {
                    const auto &a = grouped.sheets().value(sheet);
                    const auto &b = composed.sheets().value(sheet);
                    QCOMPARE(a.keys(), b.keys());
                    // Equality of the cells is exact, with no tolerance, and the message prints 17
                    // digits so that a difference in the last binary place can be seen.
                    for (auto it = b.cbegin(); it != b.cend(); ++it)
                        QVERIFY2(a.value(it.key()) == it.value(),
                                 qPrintable(QStringLiteral("house %1, sheet %2 (%3, %4): %5 and %6")
                                                .arg(house)
                                                .arg(sheet)
                                                .arg(it.key().first)
                                                .arg(it.key().second)
                                                .arg(a.value(it.key()).number, 0, 'g', 17)
                                                .arg(it.value().number, 0, 'g', 17)));
                }
            }
    }

    void form22PeriodBounds()
    {
        ledger();
        // November alone: one line of code 1.
        RunParameters p = range();
        // Start and end are now the same month, which must still be counted. One line of code 1
        // remains: 1000 due, 800 paid, 110 benefits and 60 subsidies.
        p.monthTo = 10;
        p.yearTo = 2023;
        FilledForm form;
        fillForm22(form, p, mainDb(), chargesDb());
        checkRow(form, 34, {1.0, 0.8, 0.11, 0.06, 50, 3});
        // February alone: the chute-less house C only.
        p.monthFrom = 1;
        p.yearFrom = 2024;
        p.monthTo = 1;
        p.yearTo = 2024;
        FilledForm feb;
        fillForm22(feb, p, mainDb(), chargesDb());
        // Only the line of code 45 falls in February: 100 roubles, area 30, 3 residents. The code
        // 1 line of January is outside, so row 34 is zero.
        checkRow(feb, 40, {0.1, 0.1, 0, 0, 30, 3});
        checkRow(feb, 34, {0, 0, 0, 0, 0, 0});
    }
};

// "--write-child <template> <output> <step>": writes a small filled form
// into the template at <output> and stops at <step> for good.
static int writeChildMain(char **argv)
{
    const QString tpl = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    // Copied into a byte array so that the comparison in the hook is of the text, not of pointers.
    const QByteArray stop = argv[4];
    FilledForm form;
    form.selectSheet(3);
    form.putNumber(34, 42, 1.23);
    // The hook runs inside writeWorkbook, so stopping here freezes the write halfway with its
    // files as they are.
    workbookStepHook() = [stop](const char *step) {
        if (stop != step)
            return;
        std::printf("at %s\n", step);
        // Output to a pipe is buffered. Without the flush the parent would never see the line and
        // would wait until its guard time ran out.
        std::fflush(stdout);
        // pause() returns after a handled signal, so it is called again until the parent kills the
        // process.
        for (;;)
            ::pause();
    };
    QString error;
    const bool ok = writeWorkbook(tpl, form, 3, out, &error);
    // Reached only when no step had the given name. The parent finds no "at " in this line and
    // prints it as its failure message.
    std::printf("finished: %d %s\n", ok, qPrintable(error));
    return 0;
}

int main(int argc, char **argv)
{
    // Checked before the application object is built, so the child needs no display and Qt Test
    // does not see these arguments. Five arguments are the program, the switch and its three
    // values.
    if (argc >= 5 && qstrcmp(argv[1], "--write-child") == 0)
        return writeChildMain(argv);
    QApplication qa(argc, argv);
    StatFormsTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_statforms.moc"
