// The field-set dialogs and their files, the chessboard's services and
// periods, and the settings of the city-centre reports.
#include "selectionfixture.h"
#include "tablerows.h"

#include "platform/codepage.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "selections/fieldsets.h"
#include "selections/gcjsdialogs.h"
#include "selections/reportaccounts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace selections;
using namespace fixture;

namespace {

// Runs one modal use of a dialog. The step has to be queued before showModal(), which does not
// return until the dialog closes, so a step must end by clicking OK or Cancel.
void showWith(ReportDialog *d, const std::function<void(ReportDialog *)> &step)
{
    // The same dialog object is shown several times within a test, so a 1 left by an earlier OK
    // must not pass for the result of this use.
    d->Accepted = 0;
    onNextModal([d, step](QWidget *w) {
        // On a mismatch QCOMPARE returns from the lambda, so the step is run only against the
        // dialog that was asked for.
        QCOMPARE(w, static_cast<QWidget *>(d));
        step(d);
    });
    windows::showModal(d);
}

// Reads the file without the Text flag, so CRLF pairs reach the comparison unchanged. A file that
// cannot be opened gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces whatever the file held, since WriteOnly truncates. The data is flushed when f goes out
// of scope, so a test can load the file right after the call. A failed QVERIFY leaves this helper
// but not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds the expected bytes of a set file: one caption per line, with CRLF after the last one too.
// For example {"Код"} gives three letter bytes and CRLF, five bytes in all.
QByteArray cp1251Lines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += cp::toCp1251(l) + "\r\n";
    return out;
}

// Takes the service's own code and its GCJS code apart, so a test can give them different values
// and see which one a dialog returns. The result is the key the database generated.
int addService(int code, int gcjs, const QString &name)
{
    return int(scalar(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (?, ?, ?) "
                                     "returning USLUGS_NPP"),
                      {code, gcjs, name}));
}

// A charged row of a service code in a period, of a share when `share` > 0.
void addCharge(int month0, int year, int gcjs, int share = 0)
{
    // Months count from 0, so 0 is January and 11 is December. The row goes to the charges
    // database under the fixed account id 1, which need not exist as an account for the marking
    // tests to find the service.
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                       "KOPLATE_USLUGS_ID_GCJS, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
                       "values (1, ?, ?, ?, ?, 0, 0)"),
        {month0, year, gcjs, share}, &chargesDb());
}

} // namespace

// QtTest runs init() and cleanup() around each test function and around each of its data rows, so
// database content does not carry over. Dialogs are fetched by window name and keep their ticks
// between showings, which is why tests clear a list before relying on it. The moc include at the
// end of the file is needed because this Q_OBJECT class is declared in a .cpp.
class TestFieldSetDialogs : public QObject {
    Q_OBJECT
    Base base;
    // Made once for the whole run. init() clears just the Viborki folder in it, so other files
    // written here outlive their test, and a new test should use a file name of its own.
    QTemporaryDir program;

    FieldSetDialog *fields() { return windows::instanceAs<FieldSetDialog>(QStringLiteral("AViborField")); }
    ServiceSetDialog *services() { return windows::instanceAs<ServiceSetDialog>(QStringLiteral("AViborFieldShah")); }
    // Only composes the path. Whether the folder exists depends on the code under test.
    QString viborki() const { return QDir(program.path()).filePath(QStringLiteral("Viborki")); }

private slots:
    // Points both folders at the temporary directory again before each test, which also undoes the
    // change made by folderFallsBackToTheWorkingFolder().
    void init()
    {
        base.start();
        app().ProgramFolder = program.path();
        app().CurrentFolder = program.path();
        // The folder must be absent at the start, or the check that showing the dialog creates it
        // would prove nothing.
        QDir(viborki()).removeRecursively();
    }
    void cleanup() { base.stop(); }

    // A set file stores captions, not columns. Two fields that share a caption therefore cannot be
    // told apart on loading, and both get ticked.
    void savedSetIsCp1251WithCrlfAndLoadsBack()
    {
        FieldSetDialog *d = fields();
        // The folder is made when the dialog is shown.
        showWith(d, [](ReportDialog *dl) { dl->cancelButton->click(); });
        QVERIFY(QDir(viborki()).exists());

        d->accountList->untickAll();
        for (int row : {9, 11, 55}) // "Телефон", "Договор" (LS_DOGOVOR), "Договор" (PRIVAT_NAME)
            d->accountList->setTicked(row, true);
        const QString path = QDir(viborki()).filePath(QStringLiteral("дом.vib"));
        {
            // Answers the file dialog with the given path and records what was asked. The block
            // ends its life before the next script is made, so the request count covers this save
            // alone.
            filechoice::Script files;
            files.answer(path);
            QVERIFY(d->saveSet(d->accountList));
            QCOMPARE(files.requests().size(), 1);
            QCOMPARE(files.requests()[0].mode, filechoice::Request::Save);
            QCOMPARE(files.requests()[0].folder, viborki());
            QCOMPARE(files.requests()[0].fileName, QStringLiteral(".vib"));
        }
        // One line per ticked row in list order, so the shared caption is written twice, once for
        // row 11 and once for row 55.
        QCOMPARE(bytesOf(path), cp1251Lines({QStringLiteral("Телефон"), QStringLiteral("Договор"), QStringLiteral("Договор")}));

        // A set naming "Договор" once ticks both items of that caption.
        writeBytes(path, cp1251Lines({QStringLiteral("Договор"), QStringLiteral("Нет такого поля")}));
        d->accountList->untickAll();
        // Row 0 is not named in the file. That it is still ticked afterwards shows that loading
        // adds to the ticks instead of replacing them.
        d->accountList->setTicked(0, true);
        {
            filechoice::Script files;
            files.answer(path);
            QVERIFY(d->loadSet(d->accountList));
        }
        // Row 9 was saved at first, but the file has since been rewritten without it. The caption
        // that matches no field is passed over without failing the load.
        QCOMPARE(d->accountList->tickedRows(), (QList<int>{0, 11, 55}));
        const QList<FieldChoice> chosen = d->accountFields();
        QCOMPARE(chosen.size(), 3);
        QCOMPARE(chosen[1].column, QStringLiteral("LS_DOGOVOR"));
        QCOMPARE(chosen[2].column, QStringLiteral("PRIVAT_NAME"));
        // A cancelled dialog reads nothing.
        filechoice::Script files;
        // No answer is queued here, and that stands for a cancelled file dialog: loadSet() returns
        // false and the three ticks remain.
        QVERIFY(!d->loadSet(d->accountList));
        QCOMPARE(d->accountList->tickedRows().size(), 3);
    }

    void listsHoldTheirFields()
    {
        // The account's come from its declaration: the key first, a field
        // by its caption there, a lookup by its book's name.
        const QList<FieldChoice> &account = accountFieldItems();
        QCOMPARE(account.first().column, QStringLiteral("LS_NPP"));
        QCOMPARE(account.first().caption, QStringLiteral("Код"));
        QCOMPARE(account[1].column, QStringLiteral("LS_NOMLS"));
        // Finds the first field with the caption. An unknown caption gives an empty string, so the
        // comparison fails with a readable message. It is no use for a repeated caption such as
        // "Договор", where the second field would stay hidden.
        auto columnOf = [&](const QString &caption) {
            for (const FieldChoice &f : account)
                if (f.caption == caption)
                    return f.column;
            return QString();
        };
        QCOMPARE(columnOf(QStringLiteral("Пай выплачен полностью")), QStringLiteral("LS_DATEPAI"));
        QCOMPARE(columnOf(QStringLiteral("Каналы ТВ")), QStringLiteral("KOLVOKANALTV_NAME"));
        QCOMPARE(columnOf(QStringLiteral("Над чем квартира")), QStringLiteral("NADCHEMNAHODKW_NAME"));
        QCOMPARE(residentFieldItems().size(), 22);
        QCOMPARE(residentFieldItems()[9].caption, QStringLiteral("№ карты пенс. страх."));
        // The list has one row per declared field, which is what lets the other tests address
        // fields by row number.
        QCOMPARE(fields()->accountList->count(), account.size());
        QCOMPARE(fields()->residentList->count(), 22);
    }

    void tickLimits_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("warns");
        QTest::newRow("account fields") << "account" << 10 << false;
        QTest::newRow("resident fields") << "resident" << 9 << false;
        QTest::newRow("services") << "services" << 20 << true;
    }
    void tickLimits()
    {
        QFETCH(QString, which);
        QFETCH(int, limit);
        QFETCH(bool, warns);
        TickList *list = nullptr;
        if (which == QLatin1String("services")) {
            // The limit is 20 and the refused row is 21, so the table needs at least 22 services
            // for that row to exist.
            for (int i = 1; i <= 25; ++i)
                addService(i, i, QStringLiteral("Услуга %1").arg(i));
            // The service list is filled from the table when the dialog is shown, and cancelling
            // leaves it filled, so it can be ticked afterwards without a modal loop.
            showWith(services(), [](ReportDialog *dl) { dl->cancelButton->click(); });
            list = services()->serviceList;
        } else {
            list = which == QLatin1String("account") ? fields()->accountList : fields()->residentList;
            list->untickAll();
        }
        msg::Script script;
        for (int r = 0; r < limit; ++r)
            list->setTicked(r, true);
        // Reaching the limit exactly is still allowed and silent.
        QVERIFY(script.texts().isEmpty());
        // With a limit of 20, rows 0 to 19 are ticked and row 21 is tried. The tick must be taken
        // back, so the count stays at 20, and only the services list explains why.
        list->setTicked(limit + 1, true);
        QCOMPARE(list->tickedRows().size(), limit);
        QVERIFY(!list->isTicked(limit + 1));
        if (warns) {
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Нельзя выбрать больше 20-ти услуг!")});
            QCOMPARE(script.shown()[0].caption, QStringLiteral("Внимание"));
        } else {
            QVERIFY(script.texts().isEmpty());
        }
    }

    void loadingKeepsTheServiceLimit()
    {
        QStringList names;
        for (int i = 1; i <= 25; ++i) {
            // The numbers are padded to two digits, "01" to "25", so that sorting by name and by
            // number gives the same order and the expected rows do not depend on which one the
            // list uses.
            names << QStringLiteral("Услуга %1").arg(i, 2, 10, QLatin1Char('0'));
            // The GCJS code is the service code plus 100, so the 101 expected below cannot be
            // confused with the service's own code 1.
            addService(i, 100 + i, names.last());
        }
        ServiceSetDialog *d = services();
        showWith(d, [](ReportDialog *dl) { dl->cancelButton->click(); });
        QCOMPARE(d->serviceList->count(), 25);
        const QString path = QDir(program.path()).filePath(QStringLiteral("all.vib"));
        writeBytes(path, cp1251Lines(names));
        msg::Script script;
        filechoice::Script files;
        files.answer(path);
        // Loading succeeds even though five of the 25 names do not fit. The first 20 rows are
        // ticked, and the warning appears once, not once per refused name.
        QVERIFY(d->loadSet());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нельзя выбрать больше 20-ти услуг!")});
        QCOMPARE(d->serviceList->tickedRows().size(), 20);
        QCOMPARE(d->serviceList->tickedRows().last(), 19); // in list order
        QCOMPARE(d->tickedServices().first().gcjsCode, 101);
    }

    void unreadableSetsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // This row has to come before the next one: both use bad.vib, and once written the file
        // stays in the program folder.
        QTest::newRow("missing file") << QByteArray() << false;
        // The length is given because the data contains NUL bytes, at which a plain C string would
        // end. Seven letters, CRLF, two NULs and one more byte make 12.
        QTest::newRow("NUL bytes") << QByteArray("\xc4\xee\xe3\xee\xe2\xee\xf0\r\n\0\0\x01", 12) << true;
    }
    void unreadableSetsChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const QString path = QDir(program.path()).filePath(QStringLiteral("bad.vib"));
        if (exists)
            writeBytes(path, content);
        FieldSetDialog *d = fields();
        d->accountList->untickAll();
        // A tick set beforehand shows that a failed load neither clears the list nor applies part
        // of the file.
        d->accountList->setTicked(2, true);
        msg::Script script;
        filechoice::Script files;
        files.answer(path);
        QVERIFY(!d->loadSet(d->accountList));
        QCOMPARE(script.texts().size(), 1);
        // The message must name the file the way the user's system writes paths. The text is
        // passed to QVERIFY2 so that a failure prints it.
        QVERIFY2(script.texts()[0].contains(QDir::toNativeSeparators(path)), qPrintable(script.texts()[0]));
        QCOMPARE(d->accountList->tickedRows(), QList<int>{2});
    }

    void failedSaveSaysWhy()
    {
        FieldSetDialog *d = fields();
        d->accountList->untickAll();
        d->accountList->setTicked(1, true);
        // A folder where the file should be: nothing can be written there.
        const QString path = QDir(program.path()).filePath(QStringLiteral("taken.vib"));
        // A directory cannot be opened for writing as a file, so the save fails on any platform
        // without changing permissions.
        QVERIFY(QDir().mkpath(path));
        msg::Script script;
        filechoice::Script files;
        files.answer(path);
        QVERIFY(!d->saveSet(d->accountList));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts()[0].startsWith(QStringLiteral("Не удалось записать файл выборки ")));
        QVERIFY(QFileInfo(path).isDir());
        // Replacing a good set goes through a temporary file: the old one
        // is whole until the new one is complete.
        const QString good = QDir(program.path()).filePath(QStringLiteral("good.vib"));
        writeBytes(good, cp1251Lines({QStringLiteral("Ордер")}));
        QVERIFY(fieldsets::write(good, {QStringLiteral("Код")}));
        QCOMPARE(bytesOf(good), cp1251Lines({QStringLiteral("Код")}));
        // Hidden files are listed as well, so a temporary file left behind under a name containing
        // "good" would raise the count above 1.
        QCOMPARE(QDir(program.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("good")).size(), 1);
    }

    void folderFallsBackToTheWorkingFolder()
    {
        // A program folder below a plain file can hold no folder.
        const QString file = QDir(program.path()).filePath(QStringLiteral("plain"));
        writeBytes(file, "x");
        QTemporaryDir working;
        // The parent of "bin" is a file, so creating Viborki below it must fail. folder() then has
        // to return the one under CurrentFolder, and to have created it.
        app().ProgramFolder = QDir(file).filePath(QStringLiteral("bin"));
        app().CurrentFolder = working.path();
        QCOMPARE(fieldsets::folder(), QDir(working.path()).filePath(QStringLiteral("Viborki")));
        QVERIFY(QDir(QDir(working.path()).filePath(QStringLiteral("Viborki"))).exists());
    }

    void fieldDialogKeepsItsChoicesAndWritesOnlyAChosenSelection()
    {
        const int h = addHouse(1);
        // The last argument is the room count that LS_KOMLS is compared with: 1 for a1 and 3 for
        // a2. The condition "> 2" used later therefore keeps a2 alone.
        const int a1 = addAccount(QStringLiteral("1"), h, 1, QString(), 1);
        const int a2 = addAccount(QStringLiteral("2"), h, 2, QString(), 3);
        // Key -1 selects all accounts, which puts both into list 1 before the dialog is used.
        QVERIFY(runSelectionStep(-1));
        FieldSetDialog *d = fields();
        d->accountList->untickAll();
        showWith(d, [](ReportDialog *dl) {
            auto *f = static_cast<FieldSetDialog *>(dl);
            f->accountList->setTicked(1, true);
            f->residentList->setTicked(2, true);
            f->titleEdit->setText(QStringLiteral("Составной отчет"));
            f->byResidentsBox->setChecked(true);
            f->okButton->click();
        });
        QCOMPARE(d->Accepted, 1);
        // No selection: the lists stay as they were.
        QCOMPARE(listOf(1, mainDb()), sorted({a1, a2}));
        const int s = addSelection(QStringLiteral("Больше двух комнат"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        showWith(d, [s](ReportDialog *dl) {
            auto *f = static_cast<FieldSetDialog *>(dl);
            QCOMPARE(f->accountList->tickedRows(), QList<int>{1});
            QCOMPARE(f->title(), QStringLiteral("Составной отчет"));
            QVERIFY(f->byResidents());
            f->otborKey->setValue(s);
            f->okButton->click();
        });
        // An OK with a selection chosen rewrites list 1 in the main database and in the charges
        // database, and the two must agree.
        QCOMPARE(listOf(1, mainDb()), QList<int>{a2});
        QCOMPARE(listOf(1, chargesDb()), QList<int>{a2});
        showWith(d, [s](ReportDialog *dl) {
            QCOMPARE(dl->otborId(), s); // kept between uses
            dl->cancelButton->click();
        });
        // The last showing was cancelled, yet the ticks are still there: row 1 of the accounts is
        // LS_NOMLS and row 2 of the residents is POL_NAME.
        QCOMPARE(d->accountFields().first().column, QStringLiteral("LS_NOMLS"));
        QCOMPARE(d->residentFields().first().column, QStringLiteral("POL_NAME"));
    }

    // The services charged from November to February: those of the four
    // months across the new year, in the kind of charges chosen.
    void marksTheChargedServices_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QList<int>>("codes");
        // Service 4 is charged on a share and appears in both rows: full charges include shares,
        // while the shares variant leaves out rows whose share is 0.
        QTest::newRow("full charges") << int(ChargeVariant::Full) << QList<int>{2, 3, 4, 5};
        QTest::newRow("shares") << int(ChargeVariant::Shares) << QList<int>{4};
    }
    void marksTheChargedServices()
    {
        QFETCH(int, variant);
        QFETCH(QList<int>, codes);
        for (int i = 1; i <= 6; ++i)
            addService(i, i, QStringLiteral("Услуга %1").arg(i));
        addCharge(9, 2015, 1);  // October
        addCharge(10, 2015, 2); // November
        addCharge(11, 2015, 3);
        addCharge(0, 2016, 4, 7);
        addCharge(1, 2016, 5);  // February
        addCharge(2, 2016, 6);  // March
        auto *periods = windows::instanceAs<ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        // The range is set through the dialog's fields without showing it. With months counted
        // from 0, it runs from November 2015 to February 2016, and the October and March charges
        // lie just outside it on either side.
        periods->MonthFrom = 10;
        periods->YearFrom = 2015;
        periods->MonthTo = 1;
        periods->YearTo = 2016;
        (variant == int(ChargeVariant::Shares) ? periods->sharesButton : periods->fullButton)->setChecked(true);
        QCOMPARE(int(periods->variant()), variant);
        ServiceSetDialog *d = services();
        showWith(d, [](ReportDialog *dl) {
            auto *s = static_cast<ServiceSetDialog *>(dl);
            // Service 1 was charged in October only, so its tick has to disappear. Marking
            // replaces the ticks, unlike loading a set, which adds to them.
            s->serviceList->setTicked(0, true); // unticked by the marking
            s->markChargedButton->click();
            s->okButton->click();
        });
        QList<int> ticked;
        for (const ServiceChoice &s : d->tickedServices())
            ticked << s.gcjsCode;
        QCOMPARE(ticked, codes);
    }

    // The services charged are read from the ledger: while an account
    // waiting for its rebuild stays held by another user, the marking is
    // refused naming it, and the ticks stay as they were.
    void markingWaitsForNoHeldAccount()
    {
        addService(1, 1, QStringLiteral("Услуга 1"));
        // A charge inside the period matters here: without the refusal service 1 would be ticked,
        // so an empty result proves that the marking stopped.
        addCharge(0, 2016, 1);
        const int a = addAccount(QStringLiteral("17"));
        run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_SUMMA) values (?, 1)"), {a});
        run(QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {a});
        // Acts as the other user. The delete is left uncommitted, which keeps the account's
        // balance row held until the rollback at the end of the test.
        testsupport::RowHold other(base.set->mainPath());
        other.take(QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), a);
        auto *periods = windows::instanceAs<ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        periods->MonthFrom = periods->MonthTo = 0;
        periods->YearFrom = periods->YearTo = 2016;
        ServiceSetDialog *d = services();
        msg::Script script;
        showWith(d, [](ReportDialog *dl) {
            static_cast<ServiceSetDialog *>(dl)->markCharged();
            dl->cancelButton->click();
        });
        QCOMPARE(script.texts().size(), 1);
        // The message names the account by its number 17, not by the database key held in a.
        QVERIFY2(script.texts().at(0).contains(QStringLiteral("л/с 17 ждут пересчета")), qPrintable(script.texts().at(0)));
        QVERIFY(d->tickedServices().isEmpty());
        other.rollback();
    }

    void markingStopsAtTwentyInCodeOrder()
    {
        // Services are inserted from 25 down to 1, so insertion order is the reverse of code order
        // and taking the first rows found would give the wrong 20.
        for (int i = 25; i >= 1; --i) {
            addService(i, i, QStringLiteral("Услуга %1").arg(i));
            addCharge(0, 2016, i);
        }
        auto *periods = windows::instanceAs<ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        periods->MonthFrom = periods->MonthTo = 0;
        periods->YearFrom = periods->YearTo = 2016;
        periods->fullButton->setChecked(true);
        ServiceSetDialog *d = services();
        msg::Script script;
        showWith(d, [](ReportDialog *dl) {
            static_cast<ServiceSetDialog *>(dl)->markCharged();
            dl->cancelButton->click();
        });
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нельзя выбрать больше 20-ти услуг!")});
        QList<int> ticked;
        for (const ServiceChoice &s : d->tickedServices())
            ticked << s.gcjsCode;
        QCOMPARE(ticked.size(), 20);
        // Twenty different codes with a maximum of 20 can only be 1 to 20. Taking them by name
        // would fail, because "Услуга 25" sorts before "Услуга 3" and falls within the first 20.
        QCOMPARE(*std::max_element(ticked.begin(), ticked.end()), 20);
    }

    void chessPeriodsAndVariant()
    {
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Ноябрь 2015', 10, 2015)"),
            {}, &chargesDb());
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Февраль 2016', 1, 2016)"),
            {}, &chargesDb());
        auto *d = windows::instanceAs<ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        QVERIFY(d->fullButton->isChecked());
        showWith(d, [](ReportDialog *dl) {
            auto *c = static_cast<ChessPeriodDialog *>(dl);
            c->fromCombo->setCurrentIndex(0);
            c->toCombo->setCurrentIndex(1);
            c->ratesButton->setChecked(true);
            c->okButton->click();
        });
        QCOMPARE(d->Accepted, 1);
        // A period becomes one number, year * 12 + month from 0, so ranges across a new year
        // compare simply: November 2015 is 24190 and February 2016 is 24193.
        QCOMPARE(d->fromIndex(), 2015 * 12 + 10);
        QCOMPARE(d->toIndex(), 2016 * 12 + 1);
        QCOMPARE(d->variant(), ChargeVariant::Rates);
    }

    // ---- the city-centre settings

    void gcjsListsDistrictsWithAccountsAndCorrectedPeriods()
    {
        run(QStringLiteral("insert into S_RAION (RAION_NPP, RAION_NAME) values (1, 'Тверской')"));
        run(QStringLiteral("insert into S_RAION (RAION_NPP, RAION_NAME) values (2, 'Арбат')"));
        // No house refers to this district, so it must be missing from the list.
        run(QStringLiteral("insert into S_RAION (RAION_NPP, RAION_NAME) values (3, 'Без счетов')"));
        for (int raion : {1, 2}) {
            const int h = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA, ADRES_RAION_ID) values (?, ?) "
                                                    "returning ADRES_NPP"),
                                     {raion, raion}));
            // Two accounts per district check that a district is listed once, however many
            // accounts it has.
            addAccount(QString::number(raion), h);
            addAccount(QString::number(raion + 10), h);
        }
        // The repeated period must likewise appear once in the list.
        for (const char *p : {"Март 2016", "Январь 2016", "Март 2016"})
            run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NAMEPERIOD_A) values (?)"),
                {QString::fromUtf8(p)});
        auto *d = windows::instanceAs<GcjsSettingsDialog>(QStringLiteral("AViborGCJS"));
        QStringList districts, periods;
        msg::Script script;
        // Capturing by reference works because showWith() returns only after the dialog has
        // closed, while the locals are still alive.
        showWith(d, [&](ReportDialog *) {
            for (int i = 0; i < d->districtName->count(); ++i)
                districts << d->districtName->itemText(i);
            for (int i = 0; i < d->correctedPeriod->count(); ++i)
                periods << d->correctedPeriod->itemText(i);
            QVERIFY(d->rentBox->isChecked());
            QVERIFY(d->allCorrected->isChecked());
            QVERIFY(!d->allTogether->isChecked() && !d->eachSeparately->isChecked() && !d->chosenDistrict->isChecked());
            QVERIFY(!d->districtName->isEnabled());
            QVERIFY(!d->correctedPeriod->isEnabled());
            // No district option is preselected, so OK must show the message and keep the dialog
            // open. This is the single message expected below.
            d->okButton->click(); // no district scope yet
            QVERIFY(d->isVisible());
            d->chosenDistrict->setChecked(true);
            QVERIFY(d->districtName->isEnabled());
            d->districtName->setCurrentIndex(1);
            d->chosenCorrected->setChecked(true);
            QVERIFY(d->correctedPeriod->isEnabled());
            d->correctedPeriod->setCurrentIndex(1);
            // Switching to separate reports disables the district list but must not lose its
            // choice: after switching back, index 1 still gives "Тверской".
            d->eachSeparately->setChecked(true);
            QVERIFY(!d->districtName->isEnabled());
            d->chosenDistrict->setChecked(true);
            d->crossButton->click();
            d->otborKey->setValue(-1);
            d->otborNameEdit->setText(QStringLiteral("все"));
            d->okButton->click();
        });
        // Sorted by name, so "Арбат" with key 2 comes before "Тверской" with key 1. This is why
        // index 1 leads to district id 1.
        QCOMPARE(districts, (QStringList{QStringLiteral("Арбат"), QStringLiteral("Тверской")}));
        QCOMPARE(periods, (QStringList{QStringLiteral("Март 2016"), QStringLiteral("Январь 2016")}));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Выберите, как формировать отчет по районам.")});
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->districtScope(), DistrictScope::Chosen);
        QCOMPARE(d->districtId(), 1);
        QCOMPARE(d->districtNameText(), QStringLiteral("Тверской"));
        QVERIFY(!d->allCorrectedPeriods());
        QCOMPARE(d->correctedPeriodName(), QStringLiteral("Январь 2016"));
        // Key -1 takes in all accounts: two districts with two accounts each give 4.
        QCOMPARE(listOf(1, mainDb()).size(), 4);
        // The selection is still there at the next use.
        showWith(d, [](ReportDialog *dl) {
            QCOMPARE(dl->otborId(), -1);
            QCOMPARE(dl->otborName(), QStringLiteral("все"));
            dl->cancelButton->click();
        });
    }

    void gcjsChargesRefusesAChosenDistrictWhenThereIsNone()
    {
        auto *d = windows::instanceAs<GcjsSettingsDialog>(QStringLiteral("AViborGCJSNach"));
        // The charges window uses the same class but has no rent box or corrected periods. These
        // pointers are null there, so code shared by both windows must check them before use.
        QVERIFY(!d->rentBox && !d->correctedPeriod);
        msg::Script script;
        showWith(d, [](ReportDialog *dl) {
            auto *g = static_cast<GcjsSettingsDialog *>(dl);
            QCOMPARE(g->districtName->count(), 0);
            g->chosenDistrict->setChecked(true);
            // With an empty district list, choosing "one district" counts as no choice: the same
            // message appears and the dialog stays open until another option is taken.
            g->okButton->click();
            QVERIFY(g->isVisible());
            g->allTogether->setChecked(true);
            g->temporaryBox->setChecked(true);
            g->okButton->click();
        });
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Выберите, как формировать отчет по районам.")});
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->districtScope(), DistrictScope::AllTogether);
        QVERIFY(d->countTemporaryResidents());
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget is created, so it comes before the test
    // object. qExec() returns the number of failed tests, which makes the exit code non-zero on
    // failure.
    QApplication a(argc, argv);
    TestFieldSetDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportdialogs_fields.moc"
