/*
 * Drives two menu commands: one exports consumer data per organisation or per district and prints
 * three statements after each export, the other prints the list of benefit holders. Data passes
 * between the steps through app(): the export or fillBenefitHolders leaves lists and report
 * variables there, and the report kinds are run afterwards. Because the next export clears those
 * lists, the statements of one run have to be built before the next run starts. Both commands
 * first show a modal dialog and do nothing further unless it was accepted.
 */
#include "reports/gcjscommands.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "reports/frame.h"
#include "reports/gcjsconsumerexport.h"
#include "selections/gcjsdialogs.h"
#include "selections/selectionsql.h"
#include "shell/application.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"

#include <QApplication>
#include <QRadioButton>
#include <QScopeGuard>

namespace gcjs {

namespace {

// A null date becomes an empty string, so a missing document or birth date still adds its entry to
// the holder lists.
QString dateText(const fb::Value &v)
{
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// A number of 0, which is also what a null reads as here, is left out: 12 and "а" give "12а", 0
// and "а" give just "а".
QString numberAndLetter(const fb::Value &number, const fb::Value &letter)
{
    const int n = intOf(number);
    return (n != 0 ? QString::number(n) : QString()) + textOf(letter);
}

// Prints the three statements of the run that just ended; false when a
// template choice was cancelled (the command ends there).
bool printRun()
{
    msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Сейчас будут сформированы отчеты для печати."),
              msg::Icon::Warning);
    // The first two entries run the same kind on different templates, so the one build block
    // serves both the detailed and the combined statement.
    const std::pair<const char *, const char *> reports[] = {
        {"sveddohod", "sveddohod.frf"}, {"sveddohod", "sveddohod_svod.frf"}, {"sveddohodlicam", "sveddohodlicam.frf"}};
    for (const auto &[kind, name] : reports) {
        app().ReportFileName = QString::fromLatin1(name);
        // runKind gives null when nothing was built; the remaining statements are then skipped and
        // the caller ends the whole command.
        if (!reports::runKind(QString::fromLatin1(kind), QString::fromLatin1(name)))
            return false;
    }
    return true;
}

} // namespace

QList<DistrictRun> districtRuns(fb::Database &db)
{
    fb::Query q(&db);
    // Left joins keep accounts whose house has no district, or which have no house; they collapse
    // into one row of nulls, which "nulls first" puts at the head.
    q.setSql(QStringLiteral(" select distinct RAION_NPP, RAION_NAME, RAION_KODGCJS from T_LS "
                            " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                            " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "
                            " order by RAION_NAME nulls first, RAION_NPP nulls first"));
    q.open();
    QList<DistrictRun> out;
    for (const auto &r : q.rows()) {
        DistrictRun d;
        // The null district gets key -1, which runConsumerCommand turns into the scope
        // WithoutDistrict.
        d.raionNpp = intOf(r[0], -1);
        d.name = textOf(r[1]);
        d.kodGcjs = r[0].isNull() ? 0 : intOf(r[2]);
        out << d;
    }
    q.transaction()->commit();
    return out;
}

// Fills parallel lists: each row appends one entry to every list below, so index i means the same
// benefit in all of them. A new field must likewise be appended for each row, even when its value
// is empty.
void fillBenefitHolders(fb::Database &db, int selectionId, int userId, BenefitHolderArrays &h)
{
    h.clear();
    QString sql = QStringLiteral(
        "select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, LS_KW_CIFRA, LS_KW_BUKVA, LS_NOMLS, GILEC_NOMERPENSSTRAX, "
        " DOCUDLICHNOST_NAME, GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_DATE, "
        " GILEC_DOCUDLICHNOST_KEM, POL_NAME, GILEC_DATAROG, TIPKW_NAME, FORMASOBSTV_NAME, LS_TELEFON, LS_ADRES_ID, "
        " LG_KODLG_GCGS, LG_NAZVLG, STREET_NAME, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "
        " ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA "
        " from T_LGOTU "
        " left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "
        " left join S_LG on (LGOTU_LG_ID=LG_NPP) "
        " left join T_LS on (LGOTU_NOMLS_ID=LS_NPP) "
        " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
        " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
        " left join S_TIPKW on (LS_TIPKW_ID=TIPKW_NPP) "
        " left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID=FORMASOBSTV_NPP) "
        " left join S_POL on (GILEC_POL_ID=POL_NPP) "
        " left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ");
    QList<fb::Value> params;
    // The selection id only switches the restriction on; the accounts themselves come from the
    // list kept for `userId`.
    if (selectionId != 0) {
        const selections::SqlPart j = selections::selectionJoin(QStringLiteral("LS_NPP"), userId);
        sql += j.sql;
        params = j.params;
    }
    sql += QStringLiteral(" ORDER BY LS_KW_CIFRA,LS_KW_BUKVA,ADRES_STREET_ID,ADRES_DOM_CIFRA,ADRES_DOM_BUKVA,"
                          "ADRES_KORPUS_CIFRA,ADRES_KORPUS_BUKVA,ADRES_STROEN_CIFRA,ADRES_STROEN_BUKVA,LG_ID,LGOTU_NPP ");
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    // The indexes of r follow the order of the select list above, so a column inserted in its
    // middle shifts all the later ones.
    q.openEach([&h](const QVector<fb::Value> &r) {
        h.FullName << textOf(r[0]) + QLatin1Char(' ') + textOf(r[1]) + QLatin1Char(' ') + textOf(r[2]);
        h.Flat << numberAndLetter(r[3], r[4]);
        h.AccountNumber << textOf(r[5]);
        h.PensionNumber << textOf(r[6]);
        h.DocumentKind << textOf(r[7]);
        h.DocumentSeries << textOf(r[8]);
        h.DocumentNumber << textOf(r[9]);
        h.DocumentDate << dateText(r[10]);
        h.DocumentIssuer << textOf(r[11]);
        h.Sex << textOf(r[12]).left(1);
        h.BirthDate << dateText(r[13]);
        h.FlatType << textOf(r[14]);
        h.Ownership << textOf(r[15]);
        h.Telephone << textOf(r[16]);
        h.HouseKey << intOf(r[17]);
        h.BenefitCode << intOf(r[18]);
        h.BenefitName << textOf(r[19]);
        // The quarter is joined to the house without a separator, and the labels for building and
        // structure are printed even when their parts are empty: street "Лесная", house 12 "а",
        // building 2 give "Лесная д.12а к.2 стр.".
        const QString house = numberAndLetter(r[21], r[22]) + numberAndLetter(r[23], r[24]);
        h.Address << textOf(r[20]) + QStringLiteral(" д.") + house + QStringLiteral(" к.") +
                         numberAndLetter(r[25], r[26]) + QStringLiteral(" стр.") + numberAndLetter(r[27], r[28]);
    });
    q.transaction()->commit();
}

// Asks for the scope, then exports and prints once for the whole organisation or once per
// district, and shows the collected log at the end. A failed export or an unbuilt statement ends
// the command at once, without the remaining districts and without the log window.
void runConsumerCommand()
{
    AppContext &a = app();
    FormRichText *log = formRichText();
    log->clearLines();
    int byDistrict = 0, kodGcjs = 0;
    {
        // With no row in T_ASSIST both values stay 0, so the dialog opens on "all together" and
        // the organisation's code is 0.
        fb::Query q(&a.IBDatabase1);
        q.setSql(QStringLiteral("select first 1 ASSIST_GCJSRAION, ASSIST_KODGCJS from T_ASSIST"));
        q.open();
        if (!q.isEmpty()) {
            byDistrict = intOf(q.field(0));
            kodGcjs = intOf(q.field(1));
        }
        q.transaction()->commit();
    }
    auto *d = windows::instanceAs<selections::GcjsSettingsDialog>(QStringLiteral("AViborGCJSNach"));
    if (!d)
        return;
    (byDistrict == 1 ? d->eachSeparately : d->allTogether)->setChecked(true);
    // Reset before showing, so that only the answer given in this showing counts.
    d->Accepted = 0;
    windows::showModal(d);
    if (d->Accepted != 1)
        return;
    report::Variables &vars = a.reportVars;
    if (d->otborId() != 0)
        vars.insert(QStringLiteral("otbor"), d->selectionCaption());
    // Emptied first, so an organisation-wide run doesn't print the district name left by an
    // earlier run.
    vars.insert(QStringLiteral("raion"), QString());

    ConsumerArgs args;
    args.includeTemporary = d->countTemporaryResidents();
    args.selectionId = d->otborId();
    if (d->districtScope() == selections::DistrictScope::AllTogether) {
        args.scope = ConsumerArgs::Organisation;
        // The organisation's run carries the code from T_ASSIST; a district's run carries the
        // district's own code instead.
        args.kodGcjs = kodGcjs;
        if (!ExportConsumerInfoGcjs(args).written || !printRun())
            return;
    } else {
        QList<DistrictRun> runs = districtRuns(a.IBDatabase1);
        // A chosen district is found by filtering the same list, so one that no account's house
        // belongs to leaves no runs and only the log appears.
        if (d->districtScope() == selections::DistrictScope::Chosen) {
            const int chosen = d->districtId();
            runs.removeIf([chosen](const DistrictRun &r) { return r.raionNpp != chosen; });
        }
        // `args` is reused between the runs: the selection and the temporary-resident choice stay,
        // while scope, key and code are set anew for each district.
        for (const DistrictRun &r : std::as_const(runs)) {
            const QString raion = QStringLiteral("(Район ") + r.name + QLatin1Char(')');
            vars.insert(QStringLiteral("raion"), raion);
            log->addLine(raion);
            args.scope = r.raionNpp < 0 ? ConsumerArgs::WithoutDistrict : ConsumerArgs::OneDistrict;
            args.raionNpp = r.raionNpp;
            args.kodGcjs = r.kodGcjs;
            if (!ExportConsumerInfoGcjs(args).written || !printRun())
                return;
        }
    }
    windows::showModal(log);
}

// Fills the holder lists in app().lossExport first and runs the kind second.
void runBenefitHoldersCommand()
{
    AppContext &a = app();
    auto *d = windows::instanceAs<selections::ReportDialog>(QStringLiteral("ASvodKoplateVibor1"));
    if (!d)
        return;
    d->Accepted = 0;
    windows::showModal(d);
    if (d->Accepted != 1)
        return;
    if (d->otborId() != 0)
        a.reportVars.insert(QStringLiteral("otbor"), d->selectionCaption());
    {
        // The inner block ends before the report is built, so the guard takes the wait cursor away
        // before the preview opens, and also when the query throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        fillBenefitHolders(a.IBDatabase1, d->otborId(), a.CurrentUserId, a.lossExport.holderArrays);
    }
    a.ReportFileName = QStringLiteral("lgotniki.frf");
    reports::runKind(QStringLiteral("lgotniki"), QStringLiteral("lgotniki.frf"));
}

// Each action catches exceptions itself and hands them to the error handler, so a database error
// in a command doesn't travel on into the code that triggered the action.
void registerGcjsCommands()
{
    windows::registerAction(QStringLiteral("NPotrKU"), [] {
        try {
            runConsumerCommand();
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
    });
    windows::registerAction(QStringLiteral("N8"), [] {
        try {
            runBenefitHoldersCommand();
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
    });
}

} // namespace gcjs
