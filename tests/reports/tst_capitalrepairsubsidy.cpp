// The capital-repair subsidy workbook: the cell map over accounts and
// shares of one house or all, the user's list under a selection, values as
// text with two decimals, the template's own cells and formulas kept, and
// the refusals that write nothing.
#include "statformsfixture.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "platform/xlsxtemplate.h"
#include "reports/capitalrepairsubsidy.h"
#include "shell/accounttexts.h"

#include <QFile>
#include <QJsonArray>
#include <QComboBox>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace fixture;
using namespace statformsfixture;

namespace {

// Adds one row to a code book and returns its generated key. The table and the column stem are
// spliced into the SQL, as identifiers cannot be bound as parameters; only the code is bound. The
// name is a constant 'x'.
int book(const char *table, const char *stem, int code)
{
    return int(scalar(QStringLiteral("insert into %1 (%2_ID, %2_NAME) values (?, 'x') returning %2_NPP")
                          .arg(QLatin1String(table), QLatin1String(stem)),
                      {code}));
}

// The parse result is dereferenced without a check, so the text must be a valid decimal with a
// point, such as "50" or "7.50".
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// Keys of the book rows that the accounts refer to. init() fills it by position with a braced
// list, so the order of the fields here must match the order of the values there; swapping two of
// them would still compile.
struct Books {
    int deal0, deal1, deal4, deal10, second0, second1, flat1, flat2, floorA, floorB;
};

// Inserts an account and returns its LS_NPP. Each account gets the same number '1', so the
// returned key is what tells them apart. The values are bound by position and must stay in the
// order of the column list; the three areas are total, surplus and living.
int account(int house, const fb::Value &deal, int second, int flat, int floors, const char *op, const char *surplus,
            const char *living, int closed = 0)
{
    return int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_PRIVAT_ID, LS_PRVTORJIL_ID, LS_TIPKW_ID, "
                                     "LS_ETAJNOST_ID, LS_OP, LS_IZLPL, LS_GP, LS_ZAS) values ('1', ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                     "returning LS_NPP"),
                      {house, deal, second, flat, floors, dec(op), dec(surplus), dec(living), closed}));
}

// A share carries its own second-housing mark and areas, apart from those of its account. That
// lets one account be split between both marks, as init() does with 20 and 15 out of 35.
void share(int account, int second, const char *op, const char *surplus)
{
    run(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_PRVTORJIL_ID, DOLI_OP, DOLI_IZL) values (?, ?, ?, ?)"),
        {account, second, dec(op), dec(surplus)});
}

QString templatePath() { return QDir(app().DbFolder).filePath(QStringLiteral("Report/subskapit.xlsx")); }

// QFile::copy refuses to overwrite an existing file, so the folder is made and an earlier template
// removed first. A failed QVERIFY here returns from this helper only; the calling test goes on to
// its next line.
void putTemplate()
{
    QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
    QFile::remove(templatePath());
    QVERIFY(QFile::copy(shippedTemplate(QStringLiteral("subskapit.xlsx")), templatePath()));
}

// Cells are keyed by row and column, both counted from 1 as in the sheet. A cell that is not in
// the map gives the text of a default value and raises no error.
QString textOf(const xlsx::SheetCells &cells, int row, int col)
{
    return cells.value({row, col}).text;
}

// An area cell: a number (never a text), as "221.00"; "<text ...>" for a text.
QString areaOf(const xlsx::SheetCells &cells, int row)
{
    // Column 4 is the sheet's column D, where the areas stand.
    const xlsx::CellValue v = cells.value({row, 4});
    // The kind is checked before the value, so an area stored as the text "50.00" comes back as
    // "<text 50.00>" and cannot pass for the number 50.
    if (v.kind != xlsx::CellValue::Number)
        return QStringLiteral("<text %1>").arg(v.text);
    return QString::number(v.number, 'f', 2);
}

} // namespace

class TestCapitalRepairSubsidy : public QObject {
    Q_OBJECT
    Base f;
    // Qt Test runs init() before each test function, so these keys are set anew for each one and
    // no test relies on those of the test before it.
    Books b{};
    int m_house = 0, m_other = 0;
    // Keys of the two accounts that the tests name later: m_first gives the expected address and
    // stands on the other user's list, m_listed is the one account on the list of user 1.
    int m_first = 0, m_listed = 0;

private slots:
    void init()
    {
        f.start();
        // The deal kinds and second-housing marks are the books' own rows
        // (key and code alike); the flat and floor types are ours.
        b = {0, 1, 4, 10, 0, 1, book("S_TIPKW", "TIPKW", 1), book("S_TIPKW", "TIPKW", 2),
             book("S_ETAJNOST", "ETAJNOST", 1), book("S_ETAJNOST", "ETAJNOST", 0)};
        m_house = addHouse(5);
        m_other = addHouse(7);
        // The areas are chosen so that sums can be told apart. This account alone gives D17 its
        // 50, D19 its surplus of 5 and D18 the difference of 45.
        m_first = account(m_house, b.deal0, b.second0, b.flat1, b.floorA, "50", "5", "30");
        account(m_house, b.deal0, b.second0, b.flat2, b.floorB, "40", "0", "25");
        m_listed = account(m_house, b.deal1, b.second0, b.flat1, b.floorA, "60", "10", "40");
        // An account of 35 held in two shares: 20 with the first mark and 15 with the second.
        // Together with the listed account's 60, the first share makes up the 80 expected in D28.
        const int shared = account(m_house, b.deal4, b.second0, b.flat1, b.floorA, "35", "0", "20");
        share(shared, b.second0, "20", "2");
        share(shared, b.second1, "15", "0");
        // The last argument sets LS_ZAS to 1. The area of 9 still counts in the total of D13, and
        // its share has an area of its own, 7, that differs from the account's.
        const int closed = account(m_house, b.deal4, b.second0, b.flat1, b.floorA, "9", "0", "5", 1);
        share(closed, b.second1, "7", "0");
        account(m_house, b.deal10, b.second0, b.flat1, b.floorA, "11", "0", "5");
        account(m_house, b.deal1, b.second1, b.flat1, b.floorA, "13", "0", "5");
        account(m_house, fb::Value(-1), b.second0, b.flat1, b.floorA, "3", "0", "1"); // no deal kind
        // The second house is far larger than the first, so an account that slips past the house
        // filter shows at once: the total would be 1221 and not 221.
        account(m_other, b.deal0, b.second0, b.flat1, b.floorA, "1000", "0", "500");
        run(QStringLiteral("insert into T_ASSIST (ASSIST_DIREKTORDOLJ, ASSIST_DIREKTOR) values ('Директор', 'Петров П.П.')"));
    }
    void cleanup() { f.stop(); }

    void cellMapOfOneHouse()
    {
        // The pair holds the house and the user whose list applies; -1 as the second value means
        // no selection.
        const xlsx::SheetCells c = reports::capitalSubsidyCells(mainDb(), {m_house, -1});
        QCOMPARE(textOf(c, 4, 1), AccountAddressShort(m_first));
        QCOMPARE(textOf(c, 51, 2), QStringLiteral("Директор"));
        QCOMPARE(textOf(c, 51, 3), QStringLiteral("Петров П.П."));
        // D13 is the sum of the house's eight accounts: 50 + 40 + 60 + 35 + 9 + 11 + 13 + 3 = 221,
        // the closed one and the one without a deal kind included. D28 is 60 + 20 = 80, D30 their
        // surplus 10 + 2 = 12, and D29 the rest, 68. Rows with nothing to add up are expected as
        // 0.00, not as absent cells.
        const QList<std::pair<int, const char *>> expected{
            {13, "221.00"}, {17, "50.00"}, {18, "45.00"}, {19, "5.00"},  {20, "0.00"},  {21, "0.00"},
            {22, "40.00"},  {23, "25.00"}, {24, "0.00"},  {25, "0.00"},  {26, "40.00"}, {27, "0.00"},
            {28, "80.00"},  {29, "68.00"}, {30, "12.00"}, {31, "0.00"},  {32, "0.00"},  {33, "9.00"},
            {34, "11.00"},  {35, "35.00"}};
        for (const auto &[row, value] : expected)
            QVERIFY2(areaOf(c, row) == QLatin1String(value),
                     qPrintable(QStringLiteral("D%1: %2").arg(row).arg(areaOf(c, row))));
        // The areas are numbers; the address and the signatory texts.
        for (auto it = c.constBegin(); it != c.constEnd(); ++it)
            QCOMPARE(it.value().kind, it.key().second == 4 ? xlsx::CellValue::Number : xlsx::CellValue::Text);
    }

    // All houses add the other house; a selection keeps the user's list only.
    void allHousesAndSelection()
    {
        // With -1 for the house, both houses count: 221 + 1000 = 1221 in D13 and 50 + 1000 = 1050
        // in D17.
        const xlsx::SheetCells all = reports::capitalSubsidyCells(mainDb(), {-1, -1});
        QCOMPARE(areaOf(all, 13), QStringLiteral("1221.00"));
        QCOMPARE(areaOf(all, 17), QStringLiteral("1050.00"));
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, ?)"),
            {m_listed});
        // A row on another user's list. If the user were ignored, this account's 50 would raise
        // D13 from 60 to 110 and D17 from 0 to 50.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, ?)"),
            {m_first});
        const xlsx::SheetCells listed = reports::capitalSubsidyCells(mainDb(), {-1, 1});
        QCOMPARE(areaOf(listed, 13), QStringLiteral("60.00"));
        QCOMPARE(areaOf(listed, 17), QStringLiteral("0.00"));
        QCOMPARE(areaOf(listed, 28), QStringLiteral("60.00"));
    }

    // The command writes the cells into a copy of the template, keeps its
    // own cells and formulas, and opens it.
    void workbookReadBack()
    {
        putTemplate();
        // Snapshot of the template before the command runs, keyed "sheet:row:column". The
        // comparison at the end of the test is made against it.
        const QJsonObject before = readBack(templatePath()).value(QStringLiteral("cells")).toObject();
        office::Recorder rec;
        msg::Script script;
        // The handlers must be in place before the command starts, because its modal dialogs hold
        // up the test until they are answered. The one for the house dialog is set inside the
        // first, ahead of the ok() that leads to it.
        onNextModal([&](QWidget *w) {
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(d);
            onNextModal([&](QWidget *h) {
                auto *hd = qobject_cast<selections::HouseChoiceDialog *>(h);
                QVERIFY(hd);
                // The position of the house in the list is not known beforehand, so it is looked
                // up by its key in the code combo. The same index is then set in the name combo,
                // which relies on both combos listing the houses in one order.
                for (int i = 0; i < hd->houseCode->count(); ++i)
                    if (hd->houseCode->itemText(i) == QString::number(m_house))
                        hd->houseName->setCurrentIndex(i);
                hd->ok();
            });
            d->ok();
        });
        reports::runCapitalSubsidyWorkbook();
        // An empty script means that the command showed no message; if it did, the text is printed
        // with the failure.
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        QCOMPARE(app().ReportHouseId, m_house);
        QCOMPARE(rec.opened().size(), 1);
        const QString out = rec.opened()[0];
        QVERIFY(QFileInfo(out).fileName().startsWith(
            QStringLiteral("subskapit_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("_0")));
        QCOMPARE(savedFiles().size(), 1);
        const QJsonObject after = readBack(out).value(QStringLiteral("cells")).toObject();
        // Each cell is read back as an array whose first element is the value, so D17 is element 0
        // of "1:17:4".
        auto value = [&](int r, int c) { return after.value(QStringLiteral("1:%1:%2").arg(r).arg(c)).toArray().at(0); };
        QVERIFY2(value(17, 4).isDouble(), qPrintable(QJsonDocument(after.value(QStringLiteral("1:17:4")).toArray()).toJson()));
        QCOMPARE(value(17, 4).toDouble(), 50.0);
        // A zero area must be written as the number 0, neither left blank nor stored as text.
        QVERIFY(value(20, 4).isDouble());
        QCOMPARE(value(20, 4).toDouble(), 0.0);
        QCOMPARE(value(51, 3).toString(), QStringLiteral("Петров П.П."));
        // Every other cell of the template as it was, formulas included.
        QStringList written;
        for (int r : {4, 13, 51})
            written << QStringLiteral("1:%1:").arg(r);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            const QString key = it.key();
            // Cells that the command fills are passed over: the address in row 4, the signatory in
            // row 51, and column D from row 13 to row 35. For "1:17:4" the split gives row 17,
            // which lies in that range.
            if (key.startsWith(QStringLiteral("1:4:1")) || key == QStringLiteral("1:51:2") || key == QStringLiteral("1:51:3")
                || (key.endsWith(QStringLiteral(":4")) && key.split(':')[1].toInt() >= 13 && key.split(':')[1].toInt() <= 35))
                continue;
            QCOMPARE(after.value(key), it.value());
        }
        // Shows that formulas are read back as their text, so the loop above really did compare
        // formulas and not only constants.
        QVERIFY(before.value(QStringLiteral("1:37:5")).toArray().at(0).toString().startsWith(QStringLiteral("=VALUE(D18)")));
    }

    // A new set: the data folder has no Report. The command takes the
    // program's template and writes into the data folder's ReportSave; with
    // the template in neither folder the message names both places.
    void templateOfTheProgramFolder()
    {
        QTemporaryDir program;
        QVERIFY(program.isValid());
        const QString savedProgram = app().ProgramFolder;
        app().ProgramFolder = program.path();
        // A failed QVERIFY leaves the test early, so the program folder is put back by a guard and
        // not by a last line that might not be reached.
        const auto restore = qScopeGuard([&] { app().ProgramFolder = savedProgram; });
        // The test means something only if the data folder has no template of its own; otherwise
        // the fallback to the program folder would not be reached.
        QVERIFY(!QFileInfo::exists(QDir(app().DbFolder).filePath(QStringLiteral("Report/subskapit.xlsx"))));
        const xlsx::SheetCells cells = reports::capitalSubsidyCells(mainDb(), {-1, -1});
        QString error;
        QVERIFY(reports::capitalSubsidyWorkbook(app().DbFolder, program.path(), cells, &error).isEmpty());
        // The paths are turned to native separators to match the form in which the message prints
        // them.
        const QString inData = QDir::toNativeSeparators(QDir(app().DbFolder).filePath(QStringLiteral("Report/subskapit.xlsx")));
        const QString inProgram = QDir::toNativeSeparators(program.filePath(QStringLiteral("Report/subskapit.xlsx")));
        QVERIFY2(error.contains(inData) && error.contains(inProgram), qPrintable(error));
        QVERIFY(savedFiles().isEmpty());

        // From here on the template exists, but in the program folder only. The call above had to
        // come first, while neither folder had it.
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("Report")));
        QVERIFY(QFile::copy(shippedTemplate(QStringLiteral("subskapit.xlsx")),
                            program.filePath(QStringLiteral("Report/subskapit.xlsx"))));
        office::Recorder rec;
        msg::Script script;
        onNextModal([&](QWidget *w) {
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(d);
            onNextModal([&](QWidget *h) {
                auto *hd = qobject_cast<selections::HouseChoiceDialog *>(h);
                QVERIFY(hd);
                // The house dialog is accepted as it opens, since this test looks at where the
                // file goes and not at its figures.
                hd->ok();
            });
            d->ok();
        });
        reports::runCapitalSubsidyWorkbook();
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        QCOMPARE(rec.opened().size(), 1);
        QCOMPARE(QFileInfo(rec.opened()[0]).absolutePath(),
                 QFileInfo(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"))).absoluteFilePath());
        QCOMPARE(savedFiles().size(), 1);
        // The program folder is only read from: the workbook goes beside the data, and no
        // ReportSave appears next to the template.
        QVERIFY(!QFileInfo::exists(program.filePath(QStringLiteral("ReportSave"))));
    }

    // No template, or a folder that cannot be written: the message, nothing
    // written; a template that is no workbook is named.
    void refusals()
    {
        const QString save = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
        const xlsx::SheetCells cells = reports::capitalSubsidyCells(mainDb(), {-1, -1});
        QString error;
        // First case: putTemplate() has not been called yet, so the source file does not exist.
        QVERIFY(reports::writeCapitalSubsidyWorkbook(templatePath(), save, cells, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Невозможно создание файла!"));
        putTemplate();
        QDir().mkpath(save);
        // Second case: the template is there, but the output folder has lost its write permission.
        QFile::setPermissions(save, QFile::ReadOwner | QFile::ExeOwner);
        if (!QFileInfo(save).isWritable()) { // root writes anyway
            QVERIFY(reports::writeCapitalSubsidyWorkbook(templatePath(), save, cells, &error).isEmpty());
            QCOMPARE(error, QStringLiteral("Невозможно создание файла!"));
        }
        // Write permission returns before the third case, so that the failure there comes from the
        // template and not from the folder.
        QFile::setPermissions(save, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(templatePath());
        QFile bad(templatePath());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a workbook");
        bad.close();
        // Third case: a file exists under the right name but holds plain text. Here the message
        // must name the file, unlike the general text expected in the first two cases.
        QVERIFY(reports::writeCapitalSubsidyWorkbook(templatePath(), save, cells, &error).isEmpty());
        QVERIFY2(error.contains(QStringLiteral("subskapit.xlsx")), qPrintable(error));
        // Checked once at the end, this covers all three cases: none of them may leave a file
        // behind, not even a partial one.
        QVERIFY(savedFiles().isEmpty());
    }
};

// The application object is made before the tests because they open real dialogs, and widgets need
// a QApplication.
int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestCapitalRepairSubsidy tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_capitalrepairsubsidy.moc"
