/*
 * Runs the lost-income and benefit-correction commands from the settings dialog through to the
 * printed reports. A command reads the organisation's row, shows the dialog and turns the answer
 * into a Scope: one pass for the whole organisation or one per district. Each pass fills the
 * argument struct, calls the export build and reads the outcome back from the shared AppContext:
 * ReportKind, the line lists and the benefit rows under lossExport. The next build reuses that
 * state, so results are taken out first. A lost-income run over the organisation stores its rows
 * at once; the other runs gather them and store after the last build.
 */
#include "reports/gcjslosscommands.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "reports/benefitlosses.h"
#include "reports/frame.h"
#include "selections/gcjsdialogs.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRadioButton>
#include <QSet>

namespace reports {

namespace {

const QString kAttention = QStringLiteral("ВНИМАНИЕ");
const QString kInfo = QStringLiteral("Орвета:Кверант");
const QString kPrintSoon = QStringLiteral("Сейчас будет сформирован отчет для печати.");
// The numbers a day's correction folders may take.
constexpr int kLastFolderNumber = 10000;

// The hook lives in a function-local static, so it is built on first use and returned by reference
// for both the setter and showReport. An empty function means that no hook is set.
std::function<void(const QString &, const QString &)> &reportHook()
{
    static std::function<void(const QString &, const QString &)> h;
    return h;
}

// One report of a run; false when the user cancelled the template choice
// (or nothing could be built): the command ends there.
bool showReport(const QString &kind, const QString &templateName)
{
    if (reportHook())
        reportHook()(kind, templateName);
    // A null result from runKind becomes false. Callers pass that up as the end of the whole
    // command, not just of this one report.
    return runKind(kind, templateName) != nullptr;
}

// The defaults stand when T_ASSIST has no row: an empty contract number, and a dialog preset to
// the organisation as a whole.
struct LossOrganisation {
    QString contractNo;     // ASSIST_NUMDOG_GCJS
    bool byDistricts = false; // ASSIST_GCJSRAION 1
};

// Reads one row at most. A null number becomes an empty string, and byDistricts is true for the
// value 1 alone, so null, 0 and 2 all leave it false. The commit ends the transaction before the
// caller opens the modal dialog, so none is held while the user decides.
LossOrganisation readOrganisation(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 ASSIST_NUMDOG_GCJS, ASSIST_GCJSRAION, ASSIST_TIPGILFOND_ID from T_ASSIST"));
    q.open();
    LossOrganisation o;
    if (!q.isEmpty()) {
        o.contractNo = q.field(0).isNull() ? QString() : q.field(0).toString().trimmed();
        o.byDistricts = !q.field(1).isNull() && q.field(1).toInt() == 1;
    }
    q.transaction()->commit();
    return o;
}

// The month counts from 0 here but from 1 in CorrectedPeriod: March is 2 in this struct and 3 in
// that one. Values passed between the two need the shift by one.
struct CurrentPeriod {
    QString name;
    int month = 0; // 0 for January
    int year = 0;
};

// An empty table leaves the defaults: no name, month 0, year 0. Callers read the period just
// before storing, not at the start of the run.
CurrentPeriod readCurrentPeriod(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_NAME, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR "
                            " from T_GLOBAL_SETTINGS"));
    q.open();
    CurrentPeriod p;
    if (!q.isEmpty()) {
        p.name = q.field(0).isNull() ? QString() : q.field(0).toString();
        p.month = int(q.field(1).toInt());
        p.year = int(q.field(2).toInt());
    }
    q.transaction()->commit();
    return p;
}

// The dialog, preset from the organisation's way of reporting; null when
// the user did not accept it.
selections::GcjsSettingsDialog *askSettings(const LossOrganisation &org)
{
    // The window comes from the registry by name and nothing here deletes it. If it is missing,
    // the exception ends the command and is reported by guarded().
    auto *d = windows::instanceAs<selections::GcjsSettingsDialog>(QStringLiteral("AViborGCJS"));
    if (!d)
        throw std::runtime_error("Нет окна параметров отчета AViborGCJS");
    (org.byDistricts ? d->eachSeparately : d->allTogether)->setChecked(true);
    // Cleared before showing, so that an acceptance left from an earlier use of the window cannot
    // count as an answer to this one. Only the exact value 1 is taken as accepted.
    d->Accepted = 0;
    windows::showModal(d);
    if (d->Accepted != 1)
        return nullptr;
    // Set after acceptance only, so a cancelled dialog leaves the report variable as it was. A
    // selection id of 0 means no selection and gives an empty caption.
    app().reportVars.insert(QStringLiteral("otbor"), d->otborId() != 0 ? d->selectionCaption() : QString());
    return d;
}

// The runs the dialog asks for: the whole organisation (no district), or a
// list of districts.
struct Scope {
    bool organisation = true;
    bool chosen = false; // one district the user chose
    QList<GcjsDistrict> districts;
};

// Any scope other than the two district cases keeps the defaults: organisation true and an empty
// list. In both district cases the list comes from the database and may be empty, for example when
// no account lies in the chosen district; the callers then build nothing.
Scope scopeOf(const selections::GcjsSettingsDialog &d, const LossOrganisation &org)
{
    Scope s;
    switch (d.districtScope()) {
    case selections::DistrictScope::EachSeparately:
        s.organisation = false;
        s.districts = gcjsDistricts(app().IBDatabase1, org.contractNo);
        break;
    case selections::DistrictScope::Chosen:
        s.organisation = false;
        s.chosen = true;
        // The district's key goes in as onlyKey, so a single choice still arrives as a list and
        // runs through the same loop as the district-by-district case.
        s.districts = gcjsDistricts(app().IBDatabase1, org.contractNo, d.districtId());
        break;
    default:
        break;
    }
    return s;
}

// A null district stands for the whole organisation. The raionId is -1 both there and for the
// houses without a district, so args.district is what tells the two apart. All three fields are
// written on either path, because the callers reuse one args object from district to district.
void applyDistrict(LossExportArgs &args, const GcjsDistrict *d, const LossOrganisation &org)
{
    if (!d) {
        args.district = LossExportArgs::AllDistricts;
        args.raionId = -1;
        args.contractNo = org.contractNo;
        return;
    }
    args.district = d->withoutDistrict ? LossExportArgs::WithoutDistrict : LossExportArgs::OneDistrict;
    args.raionId = d->key;
    args.contractNo = d->contractNo;
}

// Describes the run for the store, still without rows or period. The chosen flag counts only when
// organisation is false. lossRunStores() is asked about this description before anything is built.
LossStoreRun storeRunOf(const Scope &scope, int selectionId)
{
    LossStoreRun run;
    run.recipient = LossExportArgs::Centre;
    run.selectionId = selectionId;
    run.scope = scope.organisation ? LossStoreRun::Organisation
                                   : (scope.chosen ? LossStoreRun::ChosenDistrict : LossStoreRun::DistrictByDistrict);
    return run;
}

// ------------------------------------------------------------ lost income

void lostIncome(bool byResidents)
{
    AppContext &a = app();
    LossExportState &state = a.lossExport;
    // Set before the dialog is shown, and for both variants of the report.
    state.LossExportWideDocNumbers = true;
    const LossOrganisation org = readOrganisation(a.IBDatabase1);
    selections::GcjsSettingsDialog *d = askSettings(org);
    if (!d)
        return;
    // One args object serves every pass. Only its district fields change between passes, through
    // applyDistrict().
    LossExportArgs args;
    args.recipient = LossExportArgs::Centre;
    args.byResidents = byResidents;
    args.includeRent = d->includeRent();
    args.selectionId = d->otborId();
    if (!byResidents) {
        // Switched on only once the dialog is accepted and only for the variant that is not by
        // residents, so a cancelled dialog leaves the flag and the counters alone.
        state.LossExportOverflowLog = true;
        state.resetCounters();
    }
    const Scope scope = scopeOf(*d, org);
    const QString kind = byResidents ? QStringLiteral("poterilgotpojilcam") : QStringLiteral("poterilgot");
    const QStringList templates = byResidents ? QStringList{QStringLiteral("poterilgotpojilcam.frf")}
                                              : QStringList{QStringLiteral("poterilgot.frf"), QStringLiteral("poterilgot_svod.frf")};
    LossStoreRun store = storeRunOf(scope, args.selectionId);
    // Decided once, before the first build. When false, no rows are collected and
    // storeBenefitLosses() is not reached on any path.
    const bool stores = !byResidents && lossRunStores(store);
    // Closes the organisation run and the run without districts: the overflow flag goes off and
    // the counters are reset, undoing what was set after the dialog. The variant by residents
    // never set them and is left alone.
    const auto endRun = [&] {
        if (!byResidents) {
            state.LossExportOverflowLog = false;
            state.resetCounters();
        }
    };

    // One build and its reports; false ends the command. A district whose
    // files could not be written leaves the run's rows incomplete.
    bool complete = true;
    const auto buildAndShow = [&](const GcjsDistrict *district, bool storeNow) {
        // The kind is set afresh before each build because it is also an output: the build may
        // leave "nopoterilgot" there when there is nothing to print. Without this line one
        // district's empty result would carry over to the next.
        applyDistrict(args, district, org);
        a.ReportKind = kind;
        const LossExportResult r = BuildLossExport(args);
        if (!r.written)
            complete = false;
        // Nothing to print and nothing written both return true, so the remaining districts still
        // run. They differ in one point: an unwritten district has cleared complete, which later
        // prevents storing, while an empty one has not.
        if (a.ReportKind == QLatin1String("nopoterilgot") || !r.written)
            return true;
        // The summary rows are appended here, before the next district's build reuses the shared
        // array.
        if (stores)
            store.benefitSlots += state.arrays.LossBenefitSummary;
        // Only the organisation run passes storeNow. Its rows are stored before any report is
        // shown, so cancelling the template afterwards does not take them back.
        if (storeNow && stores) {
            const CurrentPeriod p = readCurrentPeriod(a.IBDatabase1);
            store.settingsName = p.name;
            store.settingsMonth = p.month;
            store.settingsYear = p.year;
            storeBenefitLosses(a.IBDatabase1, a.IBDatabaseNach, store);
        }
        msg::show(kInfo, kPrintSoon, msg::Icon::Warning);
        for (const QString &t : templates)
            if (!showReport(kind, t))
                return false;
        return true;
    };

    if (scope.organisation) {
        // The return value is not needed, since there is only one pass and endRun() follows in
        // either case.
        buildAndShow(nullptr, true);
        endRun();
        return;
    }
    if (scope.districts.isEmpty()) {
        endRun();
        return;
    }
    for (const GcjsDistrict &district : scope.districts) {
        if (!buildAndShow(&district, false))
            return; // a cancelled template: the later districts are not built, nothing is stored
        // Resets the counters between districts, as was done before the first one.
        if (!byResidents)
            state.resetCounters();
    }
    // Every district built: their rows together, once.
    if (stores && complete && !store.benefitSlots.isEmpty()) {
        // Reached only when each district was written and at least one left rows. With districts A
        // and B giving 3 and 4 rows, a single call stores all 7; if B's files failed, A's 3 are
        // not stored either.
        const CurrentPeriod p = readCurrentPeriod(a.IBDatabase1);
        store.settingsName = p.name;
        store.settingsMonth = p.month;
        store.settingsYear = p.year;
        storeBenefitLosses(a.IBDatabase1, a.IBDatabaseNach, store);
    }
    if (!byResidents)
        state.LossExportOverflowLog = false;
}

// ------------------------------------------------------------ corrections

QString periodKey(const CorrectedPeriod &p)
{
    return QStringLiteral("%1-%2").arg(p.year, 4, 10, QLatin1Char('0')).arg(p.month, 2, 10, QLatin1Char('0'));
}

// Carries one correction command through all its districts and periods. The constructor copies
// what it needs from the dialog, run() walks the periods, period() handles one of them, and
// keepSlots() and storeAll() hold the benefit rows back until the last period is done. An object
// is meant for one run(), since its summary and rows only grow.
class CorrectionRun {
public:
    CorrectionRun(bool byResidents, const LossOrganisation &org, selections::GcjsSettingsDialog &d)
        : m_byResidents(byResidents), m_org(org), m_scope(scopeOf(d, org))
    {
        m_args.recipient = LossExportArgs::Centre;
        m_args.byResidents = byResidents;
        m_args.includeRent = d.includeRent();
        m_args.selectionId = d.otborId();
        // An empty name means no filter for correctedPeriods(), which then returns every corrected
        // period.
        m_onlyName = d.allCorrectedPeriods() ? QString() : d.correctedPeriodName();
        // The order matters: the store description needs m_scope and the selection id, and
        // m_stores needs the finished description.
        m_store = storeRunOf(m_scope, m_args.selectionId);
        m_stores = !byResidents && lossRunStores(m_store);
    }

    // The whole command; false when a cancelled template ended it.
    bool run()
    {
        AppContext &a = app();
        LossExportState &state = a.lossExport;
        // The organisation takes one list of periods over all accounts. The district branch asks
        // for a list per district, so each district is built only for the periods in which its own
        // accounts were corrected.
        if (m_scope.organisation) {
            // Qt keeps override cursors on an application-wide stack, so each set needs one
            // restore. The catch block restores the cursor before rethrowing; otherwise the wait
            // cursor would stay after guarded() has reported the error.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QList<CorrectedPeriod> periods;
            try {
                periods = correctedPeriods(a.IBDatabase1, nullptr, m_onlyName);
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
            // Only a message: the method goes on, the loop below has nothing to do and storeAll()
            // finds no rows.
            if (periods.isEmpty())
                msg::show(kAttention, QStringLiteral("Нет перерасчета льгот в текущем периоде!"), msg::Icon::Error);
            for (const CorrectedPeriod &p : periods)
                if (!period(nullptr, p))
                    return false;
            if (!m_byResidents) {
                state.LossExportOverflowLog = false;
                state.resetCounters();
            }
        } else {
            // std::as_const keeps the range loop from detaching the implicitly shared list, which
            // would copy it.
            for (const GcjsDistrict &district : std::as_const(m_scope.districts)) {
                const QList<CorrectedPeriod> periods = correctedPeriods(a.IBDatabase1, &district, m_onlyName);
                for (const CorrectedPeriod &p : periods) {
                    // The district heading is added once per period, so in the summary each
                    // "Период" line follows the district it belongs to.
                    if (!m_byResidents)
                        m_summary << QStringLiteral("Район: ") + district.name;
                    if (!period(&district, p))
                        return false;
                }
                if (!m_byResidents)
                    state.resetCounters();
            }
            if (!m_byResidents)
                state.LossExportOverflowLog = false;
        }
        // Both branches get here only after their last period. A cancelled template or an
        // exception leaves run() earlier, and then no period of the run is stored, not even those
        // already finished.
        storeAll();
        return true;
    }

    QStringList summary() const { return m_summary; }

private:
    bool m_byResidents;
    LossOrganisation m_org;
    Scope m_scope;
    LossCorrectionArgs m_args;
    QString m_onlyName;
    QStringList m_summary;
    LossStoreRun m_store;
    bool m_stores = false;
    // The rows of every corrected period, by period; a period one of whose
    // builds was withheld or failed is not stored.
    QMap<QString, std::pair<CorrectedPeriod, QList<LossBenefitSummaryRow>>> m_slots;
    // A key can be here and in m_slots at once. If district A's build for 2024-03 was kept and
    // district B's was withheld, A's rows sit in m_slots, but the key here makes storeAll() skip
    // the whole period.
    QSet<QString> m_incomplete;

    // Reads the rows from the shared state, so it has to run after the period's own build and
    // before the next one. Rows of several districts for the same month are joined under one key.
    // A period with nothing to report does not come here, so it adds no rows and blocks nothing.
    void keepSlots(const CorrectedPeriod &p, bool complete)
    {
        if (!m_stores)
            return;
        const QString key = periodKey(p);
        if (!complete) {
            m_incomplete.insert(key);
            return;
        }
        auto &entry = m_slots[key];
        entry.first = p;
        entry.second += app().lossExport.arrays.LossBenefitSummary;
    }

    // Makes one store call per period, each on a fresh copy of m_store, so rows and names do not
    // leak from one period to the next. The keys are year first and zero-padded, as in 2024-03, so
    // the map yields the periods in date order.
    void storeAll()
    {
        for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
            if (m_incomplete.contains(it.key()))
                continue;
            LossStoreRun run = m_store;
            run.correction = true;
            run.settingsName = it->first.name;
            // The store counts months from 0: a March period holds 3 and is stored as 2.
            run.settingsMonth = it->first.month - 1;
            run.settingsYear = it->first.year;
            run.benefitSlots = it->second;
            storeBenefitLosses(app().IBDatabase1, app().IBDatabaseNach, run);
        }
    }

    // The steps of one corrected period; false when the command ends.
    bool period(const GcjsDistrict *district, const CorrectedPeriod &p)
    {
        AppContext &a = app();
        LossExportState &state = a.lossExport;
        // The period is published in AppContext before the build. The month counts from 0 there,
        // while m_args below takes it from 1 to 12: for March 2 and 3.
        a.CorrectedPeriodName = p.name;
        a.CorrectedPeriodMonth = p.month - 1;
        a.CorrectedPeriodYear = p.year;
        applyDistrict(m_args, district, m_org);
        m_args.correctedMonth = p.month;
        m_args.correctedYear = p.year;

        // The variant by residents is short: build, drop the lists, print one report. It writes no
        // files, adds no summary lines and keeps no rows.
        if (m_byResidents) {
            a.ReportKind = QStringLiteral("poterilgotpojilcam_korr");
            BuildLossCorrectionExport(m_args);
            releaseLists();
            if (a.ReportKind == QLatin1String("nopoterilgot_korr"))
                return true;
            return showReport(QStringLiteral("poterilgotpojilcam_korr"), QStringLiteral("poterilgotpojilcam.frf"));
        }

        m_summary << QStringLiteral("Период: ") + p.name;
        a.ReportKind = QStringLiteral("poterilgot_korr");
        BuildLossCorrectionExport(m_args);
        // The kind was set just above, so this value can only come from the build and means that
        // the period has nothing to report. The run goes on with the next one.
        if (a.ReportKind == QLatin1String("nopoterilgot_korr")) {
            releaseLists();
            return true;
        }
        // Copies are taken before releaseLists() clears the shared lists, and the rest of the
        // method works on them. The strings are implicitly shared, so this costs little, and
        // clearing the originals does not touch the copies.
        const QStringList lines = state.LossExportLines;
        const QStringList errors = state.LossExportErrors;
        const QStringList warnings = state.LossExportWarnings;
        releaseLists();

        bool withheld = false;
        if (!errors.isEmpty()) {
            msg::show(kAttention, QStringLiteral("Обнаружены ошибки!!"), msg::Icon::Error);
            // The log may still stand open (not modal) with an earlier
            // run's summary: shown again, it waits for the user.
            FormRichText *log = formRichText();
            log->hide();
            log->clearLines();
            for (const QString &l : errors)
                log->addLine(l);
            windows::showModal(log);
            // Anything but Yes withholds the report, including a box closed without an answer.
            withheld = msg::show(kAttention,
                                 QStringLiteral("Внимание!! Были ошибки!! Хотите сформировать файл и отчет ? Желательно "
                                                "не формировать отчет и файл, а сначала исправить ошибки. Нажмите - Нет, "
                                                "чтобы не формировать отчет."),
                                 msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No)) != msg::Button::Yes;
        }

        // The period's folder: the correction file (unless withheld), the
        // error and warning files even when empty.
        const QString parent = QDir(a.DbFolder).filePath(QStringLiteral("Logs/CorrectPoteri"));
        const QString contract = m_args.contractNo;
        QStringList paths;
        QString textName;
        try {
            // The folder number n is known only inside the callback, so the file names are made
            // there and textName is carried out by reference. For March 2024 and n = 2 the stem is
            // "32024_2", which gives "Error/errors32024_2_err.txt".
            lossexport::writeRunFolder(parent, lossexport::today(), kLastFolderNumber, [&](int n) {
                QList<lossexport::FolderFile> files;
                textName = correctionFileName(contract, p, n);
                const QString stem = QStringLiteral("%1%2_%3").arg(p.month).arg(p.year).arg(n);
                if (!withheld)
                    files.append({textName, lines, true});
                files.append({QStringLiteral("Error/errors%1_err.txt").arg(stem), errors, false});
                files.append({QStringLiteral("Error/predupr%1_pred.txt").arg(stem), warnings, false});
                return files;
            }, &paths);
        } catch (const lossexport::RunError &e) {
            // A failure to write ends this period only. It is noted in the summary and marked
            // incomplete, so its rows are not stored, and true lets the following periods run.
            msg::error(e.text());
            m_summary << QStringLiteral("Файлы периода не записаны: ") + e.text();
            keepSlots(p, false);
            return true;
        }
        // The paths are read by position, in the order in which the callback appended the files.
        // Normally that is text 0, errors 1, warnings 2; when withheld, the text file is absent
        // and errors move to 0 and warnings to 1. A change to the file list has to be matched
        // here.
        const QString textPath = withheld ? QString() : paths.value(0);
        const QString errorPath = paths.value(withheld ? 0 : 1);
        const QString warningPath = paths.value(withheld ? 1 : 2);
        a.reportVars.insert(QStringLiteral("gcjs_file"), textName);
        if (!errors.isEmpty())
            msg::show(kInfo, QStringLiteral("Создан файл ошибок. Путь к файлу: ") + QDir::toNativeSeparators(errorPath),
                      msg::Icon::Warning);
        if (!warnings.isEmpty())
            msg::show(kInfo,
                      QStringLiteral("Создан файл предупреждений. Путь к файлу: ") + QDir::toNativeSeparators(warningPath),
                      msg::Icon::Warning);
        m_summary << QStringLiteral("Файл ошибок. Путь к файлу: ") + QDir::toNativeSeparators(errorPath)
                  << QStringLiteral("Файл предупреждений. Путь к файлу: ") + QDir::toNativeSeparators(warningPath);
        // Done before the reports are shown. A withheld period is recorded as incomplete, which
        // also holds back the rows other districts have for that month.
        keepSlots(p, !withheld);
        if (withheld)
            return true;

        msg::show(kInfo,
                  QStringLiteral("Создан файл отчета о выпадающих доходах. Путь к файлу: ") +
                      QDir::toNativeSeparators(textPath),
                  msg::Icon::Warning);
        m_summary << QStringLiteral("Файл отчета о выпадающих доходах. Путь к файлу: ") + QDir::toNativeSeparators(textPath);
        offerCopy(textPath);
        msg::show(kInfo, kPrintSoon, msg::Icon::Warning);
        // Cancelling either template returns false, which ends the whole command before
        // storeAll().
        for (const char *t : {"poterilgot.frf", "poterilgot_svod.frf"})
            if (!showReport(QStringLiteral("poterilgot_korr"), QString::fromLatin1(t)))
                return false;
        return true;
    }

    static void releaseLists()
    {
        LossExportState &state = app().lossExport;
        state.LossExportLines.clear();
        state.LossExportErrors.clear();
        state.LossExportWarnings.clear();
    }

    // Has its own catch because the report file already exists at this point: a failed copy is
    // shown to the user and the printing goes on.
    static void offerCopy(const QString &path)
    {
        try {
            lossexport::offerCopy(QStringLiteral("Сохранить файл отчета в другую папку?"), path);
        } catch (const lossexport::RunError &e) {
            msg::error(e.text());
        }
    }
};

void benefitCorrection(bool byResidents)
{
    AppContext &a = app();
    LossExportState &state = a.lossExport;
    if (!byResidents) {
        state.LossExportWideDocNumbers = true;
        formRichText()->clearLines();
    }
    const LossOrganisation org = readOrganisation(a.IBDatabase1);
    selections::GcjsSettingsDialog *d = askSettings(org);
    if (!d)
        return;
    if (!byResidents) {
        // Set after the dialog is accepted, so a cancelled dialog changes neither the flag nor the
        // counters. run() switches the flag off again once the last period is done.
        state.LossExportOverflowLog = true;
        state.resetCounters();
    }
    CorrectionRun run(byResidents, org, *d);
    // run() is called first and so executes for both variants; only the one not by residents goes
    // on to the summary.
    if (!run.run() || byResidents)
        return;
    const QStringList summary = run.summary();
    // Each period adds at least one line, so an empty summary means that no corrected period was
    // found in the chosen scope.
    if (summary.isEmpty()) {
        msg::show(kInfo, QStringLiteral("Нет корректировки льгот в данном расчетном периоде"), msg::Icon::Warning);
        return;
    }
    FormRichText *log = formRichText();
    log->clearLines();
    for (const QString &l : summary)
        log->addLine(l);
    log->showInFront();
}

// Every command passes through here, because Qt does not support exceptions that escape into its
// event loop. Errors derived from std::exception are reported and the application carries on.
void guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
}

} // namespace

// The left joins start from the accounts, so accounts whose house has no district give a row with
// a null key. That row becomes the withoutDistrict entry with key -1 and the organisation's
// contract number. With onlyKey set, the condition drops it, since null equals no key.
QList<GcjsDistrict> gcjsDistricts(fb::Database &main, const QString &organisationContract, int onlyKey)
{
    fb::Query q(&main);
    QString sql = QStringLiteral("select distinct RAION_NPP, RAION_NUMDOG_GCJS, RAION_NAME from T_LS "
                                 " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                                 " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) ");
    if (onlyKey >= 0)
        sql += QStringLiteral(" where (RAION_NPP = :K) ");
    q.setSql(sql);
    if (onlyKey >= 0)
        q.setParam(QStringLiteral("K"), onlyKey);
    q.open();
    QList<GcjsDistrict> out;
    for (const auto &row : q.rows()) {
        GcjsDistrict d;
        d.withoutDistrict = row.at(0).isNull();
        d.key = d.withoutDistrict ? -1 : int(row.at(0).toInt());
        // A district without a number of its own gets an empty string, not the organisation's
        // number.
        d.contractNo = d.withoutDistrict ? organisationContract
                                         : (row.at(1).isNull() ? QString() : row.at(1).toString().trimmed());
        d.name = row.at(2).isNull() ? QString() : row.at(2).toString();
        out << d;
    }
    q.transaction()->commit();
    return out;
}

// The SQL grows with the arguments: the joins to the district are added only when one is given.
// Distinct turns the many rows of a period into one, and the order is by year, month and name.
QList<CorrectedPeriod> correctedPeriods(fb::Database &main, const GcjsDistrict *district, const QString &onlyName)
{
    fb::Query q(&main);
    QString sql = QStringLiteral("select distinct LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, "
                                 " LGPOTERIFULLPER_NAMEPERIOD_A from T_LGPOTERIFULLPER ");
    if (district)
        sql += QStringLiteral(" left join T_LS on (LGPOTERIFULLPER_NOMLS_ID=LS_NPP) "
                              " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                              " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) ");
    // Rows of no corrected month (manual entries) belong to no period.
    sql += QStringLiteral(" where (LGPOTERIFULLPER_MONTH_A between 1 and 12) ");
    // The group without a district needs "is null", because a comparison with a bound key is never
    // true for null.
    if (district)
        sql += district->withoutDistrict ? QStringLiteral(" and (RAION_NPP is null) ")
                                         : QStringLiteral(" and (RAION_NPP = :K) ");
    if (!onlyName.isEmpty())
        sql += QStringLiteral(" and (LGPOTERIFULLPER_NAMEPERIOD_A = :NAME) ");
    sql += QStringLiteral(" order by 1, 2, 3");
    q.setSql(sql);
    // The parameter is bound under the same condition that put :K into the text, and likewise
    // :NAME below. The two pairs have to change together.
    if (district && !district->withoutDistrict)
        q.setParam(QStringLiteral("K"), district->key);
    if (!onlyName.isEmpty())
        q.setParam(QStringLiteral("NAME"), onlyName);
    q.open();
    QList<CorrectedPeriod> out;
    for (const auto &row : q.rows()) {
        CorrectedPeriod p;
        p.year = int(row.at(0).toInt());
        p.month = int(row.at(1).toInt());
        p.name = row.at(2).isNull() ? QString() : row.at(2).toString();
        out << p;
    }
    q.transaction()->commit();
    return out;
}

// The month appears twice, first with the last two digits of the year and then with the full year,
// and is not padded. Contract 123, March 2024 and n = 2 give "123_324_32024_2.txt".
QString correctionFileName(const QString &contractNo, const CorrectedPeriod &p, int n)
{
    const QString year = QString::number(p.year);
    return QStringLiteral("%1_%2%3_%2%4_%5.txt").arg(contractNo).arg(p.month).arg(year.right(2)).arg(year).arg(n);
}

// Replaces the previous hook; passing an empty function removes it, since showReport() tests it
// before the call.
void setGcjsReportHook(std::function<void(const QString &, const QString &)> hook)
{
    reportHook() = std::move(hook);
}

void runLostIncomeReport(bool byResidents)
{
    guarded([byResidents] { lostIncome(byResidents); });
}

void runBenefitCorrectionReport(bool byResidents)
{
    guarded([byResidents] { benefitCorrection(byResidents); });
}

// Binds the action names to the two entry points, where true selects the variant by residents.
void registerGcjsLossCommands()
{
    windows::registerAction(QStringLiteral("N120071"), [] { runLostIncomeReport(false); });
    windows::registerAction(QStringLiteral("NOtxhLgotiPoJil"), [] { runLostIncomeReport(true); });
    windows::registerAction(QStringLiteral("N120072"), [] { runBenefitCorrectionReport(false); });
    windows::registerAction(QStringLiteral("N64"), [] { runBenefitCorrectionReport(true); });
}

} // namespace reports
