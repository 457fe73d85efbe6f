// The benefit-correction export and the lost-income and correction commands
// of the city subsidy centre, driven through their dialog on a small office:
// two districts, a house without a district, one corrected month.
#include "../selections/selectionfixture.h"

#include "platform/codepage.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "reports/gcjslosscommands.h"
#include "reports/lossexport.h"
#include "selections/gcjsdialogs.h"
#include "shell/richtextwindow.h"
#include "killchild.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QPushButton>

using namespace fixture;

namespace {

// One date serves both as the clock set in init() and as the argument of the direct writeRunFolder
// calls, so the folder names can be written out in the tests. Day, month and year are joined
// without padding and a run number follows: 5 March 2026 gives 532026_0, then 532026_1.
const QDate kDay(2026, 3, 5);

// Finds the Report folder relative to this source and steps up one level. The result becomes
// ProgramFolder; lostIncomeReports points that folder elsewhere to make a template go missing.
QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

// The parse result is dereferenced unchecked, so callers must pass a well-formed number with a
// decimal point, such as "-4.50".
Decimal money(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// Gives an empty array both for an empty file and for one that cannot be opened. A test that
// expects empty content therefore has to check the file's presence separately, as runFolders does
// with filesUnder.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `folder`, relative, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    // Without QDir::Hidden, dot files such as .run.lock are left out on Unix, so the expected
    // lists name only the run's own files.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. QStringList sorts by character code, so digits come before
    // capitals and capitals before small letters: "55_307..." stands before "Error/...", and
    // "Error/b.txt" before "a_0.txt".
    out.sort();
    return out;
}

// One correction row of T_LGPOTERIFULLPER in short form. Amounts are texts so that they reach
// Decimal exactly, without passing through a double; a take-back is a negative sum and the
// recalculated charge a second, positive row.
struct Row {
    // The benefit is the key given to addHolder as `lgotu`; the service is the S_USLUGS id (201 to
    // 205), not the code written to the export.
    int lgotu, service;
    const char *sum, *old, *now, *volume, *rate;
    int order;
    // Rows that leave these out fall in March 2007. The month counts from 1 here, unlike the
    // settings and T_PLGOT, where March is 2.
    int month = 3, year = 2007;
};

void addRow(int npp, const Row &r, int account)
{
    // The values are bound by position and must keep the order of the thirteen columns. The period
    // name is made from the month, "Март" for 3 and "Май" for anything else, so a row in a third
    // month would need a new name here: correctedPeriods is tested against these names.
    run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NPP, LGPOTERIFULLPER_LGOTU_ID, "
                       "LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUGS_ID, LGPOTERIFULLPER_SUMMA, "
                       "LGPOTERIFULLPER_SUMMAOLD, LGPOTERIFULLPER_SUMMANEW, LGPOTERIFULLPER_NASKOLKONACH, "
                       "LGPOTERIFULLPER_TARIF, LGPOTERIFULLPER_VIDNACH_ID, LGPOTERIFULLPER_MONTH_A, "
                       "LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_NAMEPERIOD_A) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {npp, r.lgotu, account, r.service, money(r.sum), money(r.old), money(r.now), money(r.volume), money(r.rate),
         r.order, r.month, r.year,
         QStringLiteral("%1 %2").arg(r.month == 3 ? QStringLiteral("Март") : QStringLiteral("Май")).arg(r.year)});
}

// A holder of a benefit with complete papers on a flat of `house`.
void addHolder(int account, int house, int flat, int gilec, int lgotu, const char *op)
{
    // The account's visible number and payment code come from its key: account 10 gets 1010 and
    // 5010. LS_OP takes `op`, the area the benefit area is checked against.
    run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, "
                       "LS_OP, LS_GP, LS_TIPGILFOND_ID, LS_TIPKW_ID, LS_FORMASOBSTV_ID) "
                       "values (?, ?, ?, ?, ?, 2, ?, 30, 1, 1, 9)"),
        {account, QString::number(1000 + account), QString::number(5000 + account), house, flat, money(op)});
    run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                       "GILEC_DATAROG, GILEC_POL_ID) values (?, ?, 'Иванов', 'Иван', 'Иванович', '1950-05-03', 1)"),
        {gilec, account});
    // The document number '777' must be filled for a build without errors. Tests that want an
    // error line set LGOTU_NOMER1 to null afterwards.
    run(QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
                       "LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_ORG1) values "
                       "(?, ?, ?, 1, 1, 1, 'АБ', '777', '2005-01-10', 'Соцзащита')"),
        {lgotu, account, gilec});
}

// District 1 ("Тверской", contract 77) with account 10; district 2
// ("Арбат", contract 88) with account 20; a house without a district with
// account 30. One corrected month, March 2007 (and May 2007 for account 10).
void fillOffice()
{
    run("insert into S_RAION (RAION_NPP, RAION_ID, RAION_NAME, RAION_NUMDOG_GCJS) values (1, 5, 'Тверской', '77')");
    run("insert into S_RAION (RAION_NPP, RAION_ID, RAION_NAME, RAION_NUMDOG_GCJS) values (2, 6, 'Арбат', '88')");
    run("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 123, 'Ленина')");
    run("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_ID) values (1, 1)");
    run("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID) values (1, 2)");
    run("insert into S_FORMASOBSTV (FORMASOBSTV_NPP, FORMASOBSTV_ID) values (9, 3)");
    // Contract 55 belongs to the organisation. It heads the whole-organisation files and those of
    // the house without a district, while districts 1 and 2 use their own 77 and 88.
    run("insert into T_ASSIST (ASSIST_NPP, ASSIST_TIPGILFOND_ID, ASSIST_NUMDOG_GCJS, ASSIST_GCJSRAION) "
        "values (1, 2, '55', 0)");
    run("insert into T_ADRES (ADRES_NPP, ADRES_RAION_ID, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (1, 1, 1, 5)");
    run("insert into T_ADRES (ADRES_NPP, ADRES_RAION_ID, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (2, 2, 1, 7)");
    // ADRES_RAION_ID is left out and so stays null, which is what makes account 30 belong to no
    // district.
    run("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (3, 1, 9)");
    run("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (1, 11, 'Удостоверение')");
    run("insert into S_LG (LG_NPP, LG_KODLG_GCGS, LG_NAZVLG) values (1, 10, 'Ветеран труда')");
    // Each triple is the key, the id that rows refer to and the centre's code. A row with service
    // 202 is thus code 46, and 204 is code 7.
    const int services[][3] = {{1, 201, 2}, {2, 202, 46}, {3, 203, 8}, {4, 204, 7}, {5, 205, 10}};
    for (const auto &s : services)
        run("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_ID_GCJS) values (?, ?, ?)", {s[0], s[1], s[2]});
    addHolder(10, 1, 12, 100, 1000, "60");
    addHolder(20, 2, 3, 200, 2000, "60");
    addHolder(30, 3, 4, 300, 3000, "60");
    // Account 10: a take-back and a new row per service; code 7 cancels out,
    // codes 8 and 10 are never the centre's.
    const Row rows10[] = {
        {1000, 201, "-100.00", "-100.00", "-100.00", "54.30", "12.5", 0},
        {1000, 201, "80.00", "0", "80.00", "54.30", "12.5", 1},
        {1000, 202, "-10.00", "-10.00", "-10.00", "3.5", "45.678", 1},
        {1000, 202, "25.50", "0", "25.50", "3.5", "45.678", 1},
        {1000, 204, "-30.00", "-30.00", "-30.00", "1", "30", 0},
        {1000, 204, "30.00", "0", "30.00", "1", "30", 0},
        {1000, 203, "5.00", "0", "5.00", "1", "5", 0},
        {1000, 205, "7.00", "0", "7.00", "1", "7", 0},
    };
    // The key runs on over all accounts, since the rows share one table: eight from rows10, then
    // five more.
    int npp = 1;
    for (const Row &r : rows10)
        addRow(npp++, r, 10);
    // The only row outside March. It gives district 1 two corrected periods while the other
    // accounts have one, which the folder, report and numbering checks depend on.
    addRow(npp++, {1000, 201, "12.00", "0", "12.00", "54.30", "12.5", 0, 5, 2007}, 10);
    // March adds up to −4.50 for account 10 without codes 8 and 10, +10.00 for account 20 and
    // +5.00 for account 30, so the whole organisation comes to 10.50.
    addRow(npp++, {2000, 201, "-50.00", "-50.00", "-50.00", "40", "12.5", 0}, 20);
    addRow(npp++, {2000, 201, "60.00", "0", "60.00", "40", "12.5", 0}, 20);
    addRow(npp++, {3000, 201, "-20.00", "-20.00", "-20.00", "40", "12.5", 0}, 30);
    addRow(npp++, {3000, 201, "25.00", "0", "25.00", "40", "12.5", 0}, 30);
}

// Answers the modal windows of a command: the settings dialog through
// `configure` and OK, the log window closed with its lines kept.
struct Driver {
    QTimer timer;
    // May be replaced between two commands: the timer reads it at each tick, so the next settings
    // dialog gets the new choice.
    std::function<void(selections::GcjsSettingsDialog *)> configure;
    QList<QStringList> logs;
    bool cancel = false;
    Driver()
    {
        // The lambda keeps `this`, so a Driver must stay where it was made. The connection ends
        // with the timer, and a Driver that leaves its scope no longer answers anything.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The command under test blocks inside a modal window's own event loop, where the
            // timer still fires. That lets the answer come from here while the test function waits
            // for the command to return.
            QWidget *w = QApplication::activeModalWidget();
            // No modal window is up yet or it is not shown; a later tick tries again.
            if (!w || !w->isVisible())
                return;
            if (auto *d = qobject_cast<selections::GcjsSettingsDialog *>(w)) {
                if (cancel) {
                    d->cancelButton->click();
                    return;
                }
                // An unset `configure` accepts the dialog with whatever it shows.
                if (configure)
                    configure(d);
                d->okButton->click();
            } else if (auto *log = qobject_cast<FormRichText *>(w)) {
                // The lines are copied before the window is hidden, so the test can still count
                // the logs once the command has moved on.
                logs << log->lines();
                log->hide();
            }
        });
        // Started only after the handler is connected. The short interval keeps each modal window
        // open for just a few milliseconds.
        timer.start(5);
    }
};

// One run over all accounts together, under the organisation's contract, as opposed to
// eachDistrict, which gives a run for each district and one for the houses without any.
void wholeOrganisation(selections::GcjsSettingsDialog *d) { d->allTogether->setChecked(true); }
void eachDistrict(selections::GcjsSettingsDialog *d) { d->eachSeparately->setChecked(true); }

// Counts stored rows of one sort whatever their period: 1 for corrections, 0 for the month's main
// run. T_PLGOT lies in the charges database, not in the one the office is filled in, hence the
// explicit chargesDb().
int plgotRows(int korr)
{
    return int(scalar(QStringLiteral("select count(*) from T_PLGOT where PLGOT_FORMIR_KORR = ?"), {korr}, &chargesDb()));
}

QList<lossexport::FolderFile> periodFiles(int n)
{
    // The names carry the folder number, so a test can tell which number a run took. The flag is
    // true for the report file, which is written in code page 866. The last file has no lines, so
    // that an empty file goes through the same steps as full ones.
    return {{QStringLiteral("55_307_32007_%1.txt").arg(n), {QStringLiteral("1"), QStringLiteral("4")}, true},
            {QStringLiteral("Error/errors32007_%1_err.txt").arg(n), {QStringLiteral("1. Ошибка")}, false},
            {QStringLiteral("Error/predupr32007_%1_pred.txt").arg(n), {}, false}};
}

// The child of the kill test: writes a period's folder and kills itself at a step.
int runChild(const QStringList &args)
{
    // The arguments are the program, --child, the target folder and the step. The hook has to be
    // set before the folder is written, or no step would end the process.
    const QString at = args.value(3);
    lossexport::setStepHook(testsupport::dieAt(at));
    lossexport::writeRunFolder(args.value(2), kDay, 10000, periodFiles, nullptr);
    return 3; // the step never came
}

} // namespace

// Tests at two levels. build() calls the correction builder directly, and its lines, errors and
// totals are then read from app().lossExport; the command tests run the whole path, with Driver
// answering the windows and the scripts answering messages and file choices. init() gives each
// test a fresh office, so tests may change or delete rows freely.
class TestLossCorrection : public QObject {
    Q_OBJECT
    Base f;
    // Kind and template of each report, in the order the hook is told of them. Tests that run
    // several commands clear it in between.
    QList<QPair<QString, QString>> m_reports;

    QString correctPoteri() const { return QDir(app().DbFolder).filePath(QStringLiteral("Logs/CorrectPoteri")); }

    void deletePreviews()
    {
        // topLevelWidgets() returns its own list, so deleting windows while walking it does not
        // disturb the loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                delete w;
    }

    // Runs the builder without the dialog. The contract is 77 for any scope, and `raion` has a
    // meaning only with OneDistrict.
    LossExportResult build(int month, int year, LossExportArgs::DistrictScope scope = LossExportArgs::AllDistricts,
                           int raion = -1)
    {
        LossCorrectionArgs args;
        args.contractNo = QStringLiteral("77");
        args.correctedMonth = month;
        args.correctedYear = year;
        args.district = scope;
        args.raionId = raion;
        AppContext &a = app();
        // The context works on the application's own export state, which is why the tests look for
        // the lines there and not in the returned result.
        lossexport::RunContext ctx{a.IBDatabase1, a.lossExport, a.reportVars, a.DbFolder, a.CurrentUserId, {}, {}};
        return lossexport::buildCorrection(args, ctx);
    }

private slots:
    void init()
    {
        // Comes first: the statements and the application state set below need the started
        // fixture.
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        // Error numbering goes on from the count kept in this state, so a leftover from an earlier
        // test would shift the expected numbers.
        app().lossExport = LossExportState();
        app().ReportKind.clear();
        // Without a fixed clock the folder names would change with the day the tests run.
        lossexport::setClock([] { return kDay; });
        m_reports.clear();
        reports::setGcjsReportHook([this](const QString &k, const QString &t) { m_reports.append({k, t}); });
        // The settings count months from 0, so March 2026 is month 2. It is the month of the run,
        // distinct from the corrected months of 2007.
        run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Март 2026', GLOBAL_SETTINGS_MONTH = 2, "
            "GLOBAL_SETTINGS_YEAR = 2026");
        fillOffice();
    }
    void cleanup()
    {
        formRichText()->hide();
        deletePreviews();
        // The hook holds `this` and is taken out before the fixture stops.
        reports::setGcjsReportHook({});
        // A command that sets a wait cursor has to restore it on each way out, early returns
        // included; this catches one that stays behind.
        QVERIFY(!QApplication::overrideCursor());
        f.stop();
    }

    // The service records, the trailer and the report rows of one build.
    void records()
    {
        const LossExportResult r = build(3, 2007, LossExportArgs::OneDistrict, 1);
        const QStringList lines = app().lossExport.LossExportLines;
        // One line for the holder, one for the benefit, two for the services and the trailer. The
        // first character of each line tells its kind, 1 to 4.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith(QLatin1Char('1')));
        QCOMPARE(lines[0].size(), 317);
        QVERIFY(lines[1].startsWith(QStringLiteral("202010")));
        QCOMPARE(lines[1].size(), 258); // narrow document numbers unless asked
        // Take-back −100 and new 80: discount 100 + 80 − 20; "-" at 35.
        QCOMPARE(lines[2], QStringLiteral("3032007000201250010108600000016000-00000200000000000"));
        // Fixed width matters more than it seems: the volume 54.30 + 54.30 stands in the line as
        // 010860 and the rate 12.5 as 01250, both in hundredths, padded with zeros.
        QCOMPARE(lines[2].size(), 52);
        // The sign takes the first place of the correction field instead of widening it, so a
        // negative amount leaves the line at 52 characters.
        QCOMPARE(lines[2].at(34), QLatin1Char('-'));
        // Code 46 goes as 3; the rate rounded; a positive correction.
        QCOMPARE(lines[3], QStringLiteral("3032007000304568010007000000005100000000155000000001"));
        // Trailer: one holder, one benefit, two services, −4.50.
        QCOMPARE(lines[4], QStringLiteral("40000077000000010000000100000002-00000000450"));
        // −100 + 80 − 10 + 25.50 gives −4.50, written in hundredths. The amount field has 12
        // places with its sign, so the trailer keeps 44 characters for either sign.
        QCOMPARE(lines[4].size(), 44);
        // Codes 2 and 46 remain. Code 7 adds up to zero and gets no line, and codes 8 and 10 are
        // left out altogether.
        QCOMPARE(r.services, 2);
        // Equals the number of lines, trailer included: five here, and one in nothingToCorrect,
        // where the trailer stands alone.
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_kz")).toString(), QStringLiteral("5"));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_summa")).value<Decimal>(), money("-4.50"));

        // The cancelled-out service counts in its group; the area comes from
        // the take-back row; the total carries the correction.
        const auto &summary = app().lossExport.arrays.LossBenefitSummary;
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary[0].groups[0], money("180"));  // code 2: 100 + 80
        QCOMPARE(summary[0].groups[3], money("60"));   // code 7: 30 + 30
        // The groups add absolute amounts: 10 + 25.50 for this service, although its correction is
        // 15.50.
        QCOMPARE(summary[0].groups[4], money("35.50")); // code 46
        QCOMPARE(summary[0].correction, money("-4.50"));
        QCOMPARE(summary[0].total, money("271.00"));   // 275.50 − 4.50
        QCOMPARE(summary[0].benefitArea, money("54.30"));

        // Stricter checks than the monthly file's: the benefit area above the
        // account's is an error with the centre's text, no stock comparison.
        const QStringList errors = app().lossExport.LossExportErrors;
        // The account's area is 60, above the 54.30 of the benefit, and the document number is
        // filled, so neither check fires. checksOfTheCorrection spoils both.
        QVERIFY2(errors.size() == 0, qPrintable(errors.join('\n')));
    }

    void checksOfTheCorrection()
    {
        // Just below the 54.30 of the take-back row, so a difference of 0.05 already has to be
        // reported.
        run("update T_LS set LS_OP = 54.25 where LS_NPP = 10");
        run("update T_LGOTU set LGOTU_NOMER1 = null where LGOTU_NPP = 1000");
        // Set after init() has cleared the state and before the build, which must add to the count
        // and not restart it: the two errors become 5 and 6.
        app().lossExport.LossExportErrorCount = 4; // the numbering goes on
        build(3, 2007, LossExportArgs::OneDistrict, 1);
        const QStringList errors = app().lossExport.LossExportErrors;
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(QStringLiteral("5. Адрес")));
        // The correction quotes the account as ",Л.С. <number>", no blank before it.
        QVERIFY2(errors[0].contains(QStringLiteral(",Л.С. ")) && !errors[0].contains(QStringLiteral(", Л.С. ")),
                 qPrintable(errors[0]));
        QVERIFY(errors[0].endsWith(QStringLiteral(". Ошибка: нулевое значение - номер документа 1 на льготы")));
        QVERIFY(errors[1].startsWith(QStringLiteral("6. ")));
        // The text is compared to the letter, with the blank at its end.
        QVERIFY(errors[1].endsWith(QStringLiteral(". Ошибка: площадь лицевого счета меньге, чем площадь, на которую "
                                                  "рассчитывается льгота ")));
        // The number missing beside the document's other papers is warned of too.
        QCOMPARE(app().lossExport.LossExportWarnings.size(), 1);
    }

    void nothingToCorrect()
    {
        // No row exists for July 2001. The build still returns a trailer with the contract and
        // zeros in every other field, so an empty result has to be told by `services`, not by the
        // absence of lines.
        const LossExportResult r = build(7, 2001);
        QCOMPARE(r.services, 0);
        QCOMPARE(app().lossExport.LossExportLines,
                 QStringList{QStringLiteral("40000077000000000000000000000000000000000000")});
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_kz")).toString(), QStringLiteral("1"));
        msg::Script script;
        // The kind is set beforehand because the build changes it: with nothing to correct it gets
        // the prefix "no", which the last check looks for.
        app().ReportKind = QStringLiteral("poterilgot_korr");
        LossCorrectionArgs args;
        args.correctedMonth = 7;
        args.correctedYear = 2001;
        BuildLossCorrectionExport(args);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нет записей по корректировке льгот.")});
        QCOMPARE(app().ReportKind, QStringLiteral("nopoterilgot_korr"));
    }

    // The chosen period's name is bound, whatever it holds; a district's
    // periods are those of its accounts.
    void correctedPeriodsOfAChoice()
    {
        const auto names = [](const QList<reports::CorrectedPeriod> &l) {
            QStringList out;
            for (const auto &p : l)
                out << QStringLiteral("%1 %2.%3").arg(p.name).arg(p.month).arg(p.year);
            return out;
        };
        // A null district means all accounts and an empty name all periods. March 2007 comes once
        // although several rows and accounts share it.
        QCOMPARE(names(reports::correctedPeriods(mainDb(), nullptr, {})),
                 (QStringList{QStringLiteral("Март 2007 3.2007"), QStringLiteral("Май 2007 5.2007")}));
        QCOMPARE(names(reports::correctedPeriods(mainDb(), nullptr, QStringLiteral("Май 2007"))),
                 QStringList{QStringLiteral("Май 2007 5.2007")});
        // Pasted into the statement, this text would close the literal and match every row. Bound,
        // it is merely a name no period has, so the list is empty.
        QVERIFY(reports::correctedPeriods(mainDb(), nullptr, QStringLiteral("x') or ('1'='1")).isEmpty());
        const QList<reports::GcjsDistrict> districts = reports::gcjsDistricts(mainDb(), QStringLiteral("55"));
        // Two districts from S_RAION and one entry for the houses without a district, which takes
        // the contract passed in.
        QCOMPARE(districts.size(), 3);
        for (const reports::GcjsDistrict &d : districts) {
            const QStringList periods = names(reports::correctedPeriods(mainDb(), &d, {}));
            if (d.withoutDistrict) {
                QCOMPARE(d.contractNo, QStringLiteral("55"));
                QCOMPARE(periods, QStringList{QStringLiteral("Март 2007 3.2007")});
            } else if (d.key == 1) {
                QCOMPARE(d.contractNo, QStringLiteral("77"));
                QCOMPARE(periods.size(), 2);
            } else {
                QCOMPARE(d.contractNo, QStringLiteral("88"));
                QCOMPARE(periods, QStringList{QStringLiteral("Март 2007 3.2007")});
            }
        }
        // A given key narrows the list to that district, and the entry without a district goes
        // too.
        QCOMPARE(reports::gcjsDistricts(mainDb(), QStringLiteral("55"), 2).size(), 1);
    }

    // A folder a killed run left (its lock held by nobody) goes on the next
    // run; a run that cannot write leaves nothing under a final name.
    void runFolders()
    {
        const QString parent = correctPoteri();
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/532026_0/Error")));
        QFile lock(parent + QStringLiteral("/532026_0/.run.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lock file has content but is closed again, so nobody holds it. That is what marks
        // the folder as abandoned, not the mere presence or absence of the file.
        lock.write("999999\n");
        lock.close();
        // An unfinished file of the killed run. The exact list checked below shows that it is gone
        // and was not taken over.
        QFile part(parent + QStringLiteral("/532026_0/a.txt.part"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.close();
        QStringList paths;
        const QString folder = lossexport::writeRunFolder(parent, kDay, 3, [](int n) {
            return QList<lossexport::FolderFile>{{QStringLiteral("a_%1.txt").arg(n), {QStringLiteral("Ж")}, true},
                                                 {QStringLiteral("Error/b.txt"), {}, false}};
        }, &paths);
        // The abandoned folder's number is used again; had it counted as taken, the run would have
        // moved on to 532026_1.
        QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("532026_0"));
        QCOMPARE(filesUnder(folder), (QStringList{QStringLiteral("Error/b.txt"), QStringLiteral("a_0.txt")}));
        QCOMPARE(readAll(paths[0]), cp::toCp866(QStringLiteral("Ж")) + QByteArray("\r\n"));
        // No lines means no bytes, not a lone CR LF.
        QCOMPARE(readAll(paths[1]), QByteArray());
        // Every number taken.
        for (int n = 1; n <= 3; ++n)
            QVERIFY(QDir().mkpath(parent + QStringLiteral("/532026_%1").arg(n)));
        // Number 0 holds the finished run and 1 to 3 are bare folders without a lock. Those count
        // as taken and are not reclaimed, so the limit of 3 is exhausted and the writer throws.
        QVERIFY_THROWS_EXCEPTION(lossexport::RunError,
                                 lossexport::writeRunFolder(parent, kDay, 3, [](int) { return QList<lossexport::FolderFile>{}; }, nullptr));
    }

    // A period's folder killed at any step is undone by the next run, which
    // takes its number and writes every file whole.
    void killAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        // The names must be steps the writer really reports; otherwise the child runs to its end
        // and returns 3. With three files, a stop at rename 0 or 1 falls in the middle of the
        // renaming.
        for (const char *s : {"written", "renamed:0", "renamed:1"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void killAtEachStep()
    {
        QFETCH(QString, step);
        // The child is this same program started through main() with --child. An empty text means
        // it died at the step; anything else says what went wrong.
        const QString killed = testsupport::runKilledChild({correctPoteri()}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        QStringList paths;
        const QString folder = lossexport::writeRunFolder(correctPoteri(), kDay, 10000, periodFiles, &paths);
        // Only one folder, with number 0: the next run cleared what the child left instead of
        // leaving it beside a new 532026_1.
        QCOMPARE(QDir(correctPoteri()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("532026_0")});
        QCOMPARE(filesUnder(folder), (QStringList{QStringLiteral("55_307_32007_0.txt"),
                                                  QStringLiteral("Error/errors32007_0_err.txt"),
                                                  QStringLiteral("Error/predupr32007_0_pred.txt")}));
        QCOMPARE(readAll(paths[0]), QByteArray("1\r\n4\r\n"));
    }

    // The whole-organisation correction command: one folder per period, the
    // file in 866 with CR LF, byte for byte what the build made.
    void correctionCommandWritesFiles()
    {
        // The month's main run stored before: the correction leaves it.
        run("insert into T_PLGOT (PLGOT_SETTINGS_MONTH, PLGOT_SETTINGS_YEAR, PLGOT_FORMIR_MONTH, "
            "PLGOT_FORMIR_YEAR, PLGOT_FORMIR_KORR, PLGOT_VSEGOCHEL) values (2, 2026, 2, 2026, 0, 1)",
            {}, &chargesDb());
        Driver driver;
        driver.configure = wholeOrganisation;
        msg::Script script;
        // Stands in for the file dialog, which would otherwise wait for a user.
        filechoice::Script files;
        reports::runBenefitCorrectionReport(false);
        const QStringList folders = QDir(correctPoteri()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // March takes number 0 and May number 1, in the order of the periods.
        QCOMPARE(folders, (QStringList{QStringLiteral("532026_0"), QStringLiteral("532026_1")}));
        QCOMPARE(filesUnder(QDir(correctPoteri()).filePath(QStringLiteral("532026_0"))),
                 (QStringList{QStringLiteral("55_307_32007_0.txt"), QStringLiteral("Error/errors32007_0_err.txt"),
                              QStringLiteral("Error/predupr32007_0_pred.txt")}));
        const QByteArray text = readAll(QDir(correctPoteri()).filePath(QStringLiteral("532026_0/55_307_32007_0.txt")));
        const QList<QByteArray> lines = text.split('\n');
        // Each holder has two lines, one of its own and one for the benefit: 3 × 2 + 4 services +
        // 1 trailer = 11, and the split adds an empty piece after the last line feed.
        QCOMPARE(lines.size(), 12); // three holders, four services, the trailer, then the empty end
        // Stops before that empty piece, which has no CR.
        for (int i = 0; i + 1 < lines.size(); ++i)
            QVERIFY(lines[i].endsWith('\r'));
        // −4.50 + 10.00 + 5.00 = 10.50. A positive sum has a zero where the minus would stand.
        QCOMPARE(lines[10], QByteArray("40000055000000030000000300000004000000001050\r"));
        QVERIFY(text.contains(cp::toCp866(QStringLiteral("Иванов"))));
        // The reports of each period, in order; the summary at the end.
        QCOMPARE(m_reports.size(), 4);
        // Two periods with two templates each; both reports of a period come before those of the
        // next.
        QCOMPARE(m_reports[0], qMakePair(QStringLiteral("poterilgot_korr"), QStringLiteral("poterilgot.frf")));
        QCOMPARE(m_reports[1], qMakePair(QStringLiteral("poterilgot_korr"), QStringLiteral("poterilgot_svod.frf")));
        const QStringList summary = formRichText()->lines();
        QCOMPARE(summary.first(), QStringLiteral("Период: Март 2007"));
        QVERIFY(summary.contains(QStringLiteral("Период: Май 2007")));
        QVERIFY(script.texts().contains(QStringLiteral("Сохранить файл отчета в другую папку?")));
        // The correction's rows are stored under their own period.
        QCOMPARE(plgotRows(1), 2);
        QCOMPARE(plgotRows(0), 1);
        // Two dates are kept apart here: the settings columns hold the corrected March 2007 and
        // the FORMIR columns the month of the run, March 2026. Both months are 2, counted from 0.
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_PLGOT where PLGOT_SETTINGS_MONTH = 2 and "
                                           "PLGOT_SETTINGS_YEAR = 2007 and PLGOT_FORMIR_MONTH = 2 and "
                                           "PLGOT_FORMIR_YEAR = 2026"),
                            {}, &chargesDb())),
                 1);
        formRichText()->hide();
    }

    // Error lines and the answer No: only the error and warning files.
    void withheldFile()
    {
        run("update T_LGOTU set LGOTU_NOMER1 = null where LGOTU_NPP = 1000");
        // Leaves March alone, so the command makes one folder and asks its questions once.
        run("delete from T_LGPOTERIFULLPER where LGPOTERIFULLPER_MONTH_A = 5");
        Driver driver;
        driver.configure = wholeOrganisation;
        msg::Script script;
        // Answers are used in the order given: first the message that errors were found, then the
        // question whether to go on.
        script.answer(msg::Button::Ok); // "Обнаружены ошибки!!"
        script.answer(msg::Button::No);
        filechoice::Script files;
        reports::runBenefitCorrectionReport(false);
        const QString folder = QDir(correctPoteri()).filePath(QStringLiteral("532026_0"));
        QCOMPARE(filesUnder(folder), (QStringList{QStringLiteral("Error/errors32007_0_err.txt"),
                                                  QStringLiteral("Error/predupr32007_0_pred.txt")}));
        const QByteArray errors = readAll(QDir(folder).filePath(QStringLiteral("Error/errors32007_0_err.txt")));
        QVERIFY(errors.startsWith(cp::toCp1251(QStringLiteral("1. Адрес"))));
        QVERIFY(errors.endsWith("\r\n"));
        // The error log is a modal window that the Driver closes. The summary is read from the
        // window itself afterwards and is not among these logs.
        QCOMPARE(driver.logs.size(), 1);
        const QStringList summary = formRichText()->lines();
        QVERIFY(summary.contains(QStringLiteral("Файл ошибок. Путь к файлу: ") +
                                 QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("Error/errors32007_0_err.txt")))));
        // The summary must not announce a report file that was not written.
        for (const QString &l : summary)
            QVERIFY(!l.startsWith(QStringLiteral("Файл отчета о выпадающих доходах")));
        QVERIFY(m_reports.isEmpty());
        // Withholding the file also withholds the reports and the stored rows, so T_PLGOT never
        // describes a file that does not exist.
        QCOMPARE(plgotRows(1), 0);
        formRichText()->hide();
    }

    // By benefit holder: one report per period, no file, nothing stored.
    void byResidentsCommand()
    {
        Driver driver;
        driver.configure = wholeOrganisation;
        msg::Script script;
        filechoice::Script files;
        reports::runBenefitCorrectionReport(true);
        const QPair<QString, QString> report{QStringLiteral("poterilgotpojilcam_korr"), QStringLiteral("poterilgotpojilcam.frf")};
        // One template for each of the two periods. Kind and template are the same both times,
        // since the period is not part of what the hook records.
        QCOMPARE(m_reports, (QList<QPair<QString, QString>>{report, report}));
        // The state is that of the last period built. Its rows replaced March's, which is why only
        // account 10 with its 12.00 is left.
        QCOMPARE(app().CorrectedPeriodName, QStringLiteral("Май 2007"));
        QCOMPARE(app().lossExport.arrays.LossResidentRows.size(), 1);
        QCOMPARE(app().lossExport.arrays.LossResidentRows[0].correction, money("12.00"));
        QVERIFY(!QDir(correctPoteri()).exists());
        QCOMPARE(plgotRows(1), 0);
        QVERIFY(script.texts().isEmpty());
    }

    void noCorrectedPeriod()
    {
        run("delete from T_LGPOTERIFULLPER");
        Driver driver;
        driver.configure = wholeOrganisation;
        msg::Script script;
        reports::runBenefitCorrectionReport(false);
        // Both messages are expected, in this order, and the command ends without creating a
        // folder.
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Нет перерасчета льгот в текущем периоде!"),
                                              QStringLiteral("Нет корректировки льгот в данном расчетном периоде")}));
        QVERIFY(!QDir(correctPoteri()).exists());
    }

    // Each district numbers its error lines from 1; two periods of one
    // district go on; the house without a district runs for its accounts.
    void districts()
    {
        // Every holder now has one error per period. No answer is scripted here, and the report
        // files are still written, unlike in withheldFile.
        run("update T_LGOTU set LGOTU_NOMER1 = null");
        Driver driver;
        driver.configure = eachDistrict;
        msg::Script script;
        filechoice::Script files;
        reports::runBenefitCorrectionReport(false);
        QStringList firstLines;
        const QStringList folders = QDir(correctPoteri()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 4); // district 1: two periods; district 2; no district
        QStringList names;
        for (const QString &f : folders) {
            // The folder's number (in the order the districts came) ends the name.
            for (const QString &file : filesUnder(QDir(correctPoteri()).filePath(f))) {
                // The part before the first full stop is the number of the file's first error: "1.
                // Адрес..." gives "1". Report names are cut before the folder number, so the check
                // does not depend on the order of the districts.
                if (file.endsWith(QLatin1String("_err.txt")))
                    firstLines << cp::fromCp1251(readAll(QDir(correctPoteri()).filePath(f + QLatin1Char('/') + file)))
                                      .section(QLatin1Char('.'), 0, 0);
                else if (!file.startsWith(QLatin1String("Error/")))
                    names << file.section(QLatin1Char('_'), 0, 2);
            }
        }
        // The folder list is not sorted by contract, so both lists are sorted before comparing. A
        // name holds the contract, the month with a two-digit year and the month with the full
        // year: 77_507_52007 is May 2007 for contract 77.
        names.sort();
        // Contracts: the district's, the organisation's for the houses without one.
        QCOMPARE(names, (QStringList{QStringLiteral("55_307_32007"), QStringLiteral("77_307_32007"),
                                     QStringLiteral("77_507_52007"), QStringLiteral("88_307_32007")}));
        // District 1's second period goes on from its first; the others start at 1.
        firstLines.sort();
        QCOMPARE(firstLines, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                          QStringLiteral("2")}));
        const QStringList summary = formRichText()->lines();
        QCOMPARE(summary.count(QStringLiteral("Район: Тверской")), 2);
        // count() compares whole lines, so this finds only the entry with an empty district name
        // and not the lines of the named districts.
        QCOMPARE(summary.count(QStringLiteral("Район: ")), 1);
        // Every district built: each period's rows once, together.
        QCOMPARE(int(scalar(QStringLiteral("select sum(PLGOT_VLADELCEV) from T_PLGOT where PLGOT_FORMIR_KORR = 1 "
                                           "and PLGOT_SETTINGS_MONTH = 2"),
                            {}, &chargesDb())),
                 3);
        formRichText()->hide();
    }

    // The lost-income command: kinds and templates in order; a cancelled
    // template stops the later districts.
    void lostIncomeReports()
    {
        // The monthly command reads its own table, T_LGPOTERIFULL, which fillOffice leaves alone.
        // One row per holder gives each district something to report.
        run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NPP, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, "
            "LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA) values (1, 1000, 201, 54, 12.5, 100)");
        run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NPP, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, "
            "LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA) values (2, 2000, 201, 40, 12.5, 80)");
        run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NPP, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, "
            "LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA) values (3, 3000, 201, 40, 12.5, 70)");
        const QDir poteri(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Poteri")));
        {
            // Each part has its own Driver in its own block, so two timers never answer the same
            // dialog.
            Driver driver;
            driver.configure = wholeOrganisation;
            msg::Script script;
            filechoice::Script files;
            reports::runLostIncomeReport(false);
            QCOMPARE(m_reports, (QList<QPair<QString, QString>>{{QStringLiteral("poterilgot"), QStringLiteral("poterilgot.frf")},
                                                                 {QStringLiteral("poterilgot"), QStringLiteral("poterilgot_svod.frf")}}));
            QVERIFY(script.texts().contains(QStringLiteral("Сейчас будет сформирован отчет для печати.")));
            QCOMPARE(plgotRows(0), 1);
            // Another whole run replaces its rows; previews store nothing more.
            m_reports.clear();
            reports::runLostIncomeReport(false);
            // Still one row after the second run, not two: the earlier row of the same month is
            // replaced.
            QCOMPARE(plgotRows(0), 1);
            m_reports.clear();
            reports::runLostIncomeReport(true);
            QCOMPARE(m_reports, (QList<QPair<QString, QString>>{
                                    {QStringLiteral("poterilgotpojilcam"), QStringLiteral("poterilgotpojilcam.frf")}}));
        }
        deletePreviews();
        // Starts the next part from an empty table, so that a count of 0 proves the run stored
        // nothing.
        run("delete from T_PLGOT", {}, &chargesDb());
        {
            // One district, then a selection: T_PLGOT stays as it was.
            Driver driver;
            driver.configure = [](selections::GcjsSettingsDialog *d) {
                d->chosenDistrict->setChecked(true);
                d->districtName->setCurrentIndex(0);
            };
            msg::Script script;
            filechoice::Script files;
            reports::runLostIncomeReport(false);
            // A run over one district covers only part of the office and must not be stored as the
            // month's result.
            QCOMPARE(plgotRows(0), 0);
            // All accounts together, but narrowed by a selection. That is a partial run as well,
            // so again nothing is stored.
            driver.configure = [](selections::GcjsSettingsDialog *d) {
                d->allTogether->setChecked(true);
                d->otborKey->setValue(-1);
                d->otborNameEdit->setText(QStringLiteral("все"));
            };
            reports::runLostIncomeReport(false);
            QCOMPARE(plgotRows(0), 0);
        }
        deletePreviews();
        {
            // A missing template, its choice cancelled: no later district, no store.
            app().ProgramFolder = QDir(app().DbFolder).filePath(QStringLiteral("none"));
            m_reports.clear();
            Driver driver;
            // The selection is set back to 0 and its name cleared, so that what is not stored
            // below is due to the template alone.
            driver.configure = [](selections::GcjsSettingsDialog *d) {
                d->eachSeparately->setChecked(true);
                d->otborKey->setValue(0);
                d->otborNameEdit->clear();
            };
            msg::Script script;
            filechoice::Script files;
            // Counted beforehand because the earlier parts have already left folders here.
            const qsizetype before = poteri.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
            reports::runLostIncomeReport(false);
            // The first district's first report is the last one tried: neither its second template
            // nor the other districts are reached.
            QCOMPARE(m_reports.size(), 1);
            // The first district's files were written before its template was looked for, so one
            // folder remains though the run stopped.
            QCOMPARE(poteri.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before + 1);
            QCOMPARE(plgotRows(0), 0);
        }
        // District by district, every district built: stored once.
        app().ProgramFolder = repoRoot();
        {
            Driver driver;
            driver.configure = eachDistrict;
            msg::Script script;
            filechoice::Script files;
            reports::runLostIncomeReport(false);
            // The table was empty before, so the sum covers this run only: one holder in each of
            // the three parts. Had each district replaced the rows of the one before, it would be
            // 1.
            QCOMPARE(int(scalar(QStringLiteral("select sum(PLGOT_VLADELCEV) from T_PLGOT"), {}, &chargesDb())), 3);
        }
    }
};

// A main of its own, because the program also serves as the child of the kill test.
int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Checked before QtTest sees the arguments, as --child is not an option it knows. value(1) is
    // empty when there are none, so a plain start goes on to the tests.
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestLossCorrection t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_losscorrection.moc"
