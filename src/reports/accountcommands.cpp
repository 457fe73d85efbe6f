/*
 * Offers the printed documents of one account as menu commands and carries them out: certificates,
 * the account copy, register extracts, reconciliations, subsidy papers, claims and notices. A
 * typical command empties the report variables it will print, reads the residents, lets the clerk
 * tick them in a modal list, fills app().reportVars and hands a report kind and template to the
 * report engine; claims and notices fill an RTF template instead. The variables, the check list
 * dialog and several fields of the account editor are shared between commands and keep their
 * values after a document. So the variables are emptied before the first dialog, and both they and
 * the editor's fields must be filled before the report is built.
 */
#include "reports/accountcommands.h"
#include "passport/certificatetexts.h"
#include "billing/waitingrebuilds.h"

#include "accounts/accounteditor.h"
#include "accounts/amountsdue.h"
#include "passport/certificates.h"
#include "passport/formfiles.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "platform/rtftemplate.h"
#include "reports/accountdocuments.h"
#include "reports/accountreports.h"
#include "reports/epdcommand.h"
#include "reports/epdoptions.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "selections/reportdialogs.h"
#include "shell/accounttexts.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/reportlookup.h"
#include "shell/smalldialogs.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <optional>
#include <QListWidget>

namespace reports {

namespace {

using Params = QList<fb::Value>;


// An invalid date or one before 1900 comes back as a null QDate, so a placeholder date is treated
// like no date: 30.12.1899 is dropped, 01.01.1900 is kept.
QDate dateOf(const fb::Query &q, const char *f)
{
    const QDate d = q.field(QLatin1String(f)).toDate();
    return d.isValid() && d >= QDate(1900, 1, 1) ? d : QDate();
}

// The variables belong to the whole program and outlive the document that set them; insert
// replaces an earlier value under the same name.
void setVar(const QString &name, const QVariant &v) { app().reportVars.insert(name, v); }
// Stores an empty string under each name instead of removing it, so the name stays defined while
// the previous document's text is gone.
void clearVars(const QStringList &names)
{
    for (const QString &n : names)
        setVar(n, QString());
}

void error(const QString &textOf, QWidget *parent)
{
    msg::show(QStringLiteral("Ошибка"), textOf, msg::Icon::Error, int(msg::Button::Ok), parent);
}

const QString kNoResidents = QStringLiteral("Нет жильцов в л.с");
const QString kNoOrganisation = QStringLiteral("Нет информации об организации");

// ------------------------------------------------------------ residents

enum class ResidentOrder { None, Kinship };

// Residents of one account, read in a single query. The left joins keep a resident whose kinship,
// residence type or document kind is not filled in. The order of the result matters later: the
// check list is matched back to these rows by position.
QList<DocumentResident> readResidents(int ls, bool currentOnly, ResidentOrder order)
{
    QString sql = QStringLiteral(
        "select T_GILEC.GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_POL_ID, GILEC_ARHIVE, GILEC_DATAROG, "
        "GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_KEM, GILEC_DOCUDLICHNOST_DATE, "
        "GILEC_TSJB_DATE, GILEC_DOLI_ID, GILEC_PRVLAD, RODSTVO_NAME, TIPPROG_NAME, DOCUDLICHNOST_NAME "
        "from T_GILEC "
        "left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
        "left join S_TIPPROG on (GILEC_TIPPROG_ID = TIPPROG_NPP) "
        "left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
        "where (GILEC_NOMLS_ID = ?) ");
    // A null archive mark counts as a current resident; without coalesce the comparison with null
    // would not be true and such rows would drop out.
    if (currentOnly)
        sql += QStringLiteral("and (coalesce(GILEC_ARHIVE, 0) <> 1) ");
    // Within one RODSTVO_ID the key decides, so residents of equal kinship keep a stable order
    // from one reading to the next.
    sql += order == ResidentOrder::Kinship ? QStringLiteral("order by RODSTVO_ID, GILEC_NPP")
                                           : QStringLiteral("order by GILEC_NPP");
    auto q = fb::fetchedSelect(app().IBDatabase1, sql, {ls});
    QList<DocumentResident> out;
    for (q->first(); !q->eof(); q->next()) {
        DocumentResident r;
        r.npp = int(integer(*q, "GILEC_NPP"));
        r.surname = text(*q, "GILEC_NAMEF");
        r.givenName = text(*q, "GILEC_NAMEI");
        r.patronymic = text(*q, "GILEC_NAMEO");
        r.residenceType = text(*q, "TIPPROG_NAME");
        r.kinship = text(*q, "RODSTVO_NAME");
        r.archived = integer(*q, "GILEC_ARHIVE") == 1;
        // Null becomes -1, which keeps "not filled in" apart from a stored 0; the share and the
        // tenure below follow the same convention.
        r.sex = q->field(QStringLiteral("GILEC_POL_ID")).isNull() ? -1 : int(integer(*q, "GILEC_POL_ID"));
        r.birth = dateOf(*q, "GILEC_DATAROG");
        r.docKind = text(*q, "DOCUDLICHNOST_NAME");
        r.docSeries = text(*q, "GILEC_DOCUDLICHNOST_SER");
        r.docNumber = text(*q, "GILEC_DOCUDLICHNOST_NOMER");
        r.docIssuer = text(*q, "GILEC_DOCUDLICHNOST_KEM");
        r.docDate = dateOf(*q, "GILEC_DOCUDLICHNOST_DATE");
        r.membershipDate = dateOf(*q, "GILEC_TSJB_DATE");
        r.shareNpp = q->field(QStringLiteral("GILEC_DOLI_ID")).isNull() ? -1 : int(integer(*q, "GILEC_DOLI_ID"));
        r.tenure = q->field(QStringLiteral("GILEC_PRVLAD")).isNull() ? -1 : int(integer(*q, "GILEC_PRVLAD"));
        out << r;
    }
    return out;
}

// The check list refilled with the residents, unticked.
void fillList(const QList<DocumentResident> &rows, ResidentLineForm form)
{
    // The dialog is reused between documents, so rows, keys and ticks of the last use are removed
    // first. Items, keyList and ItemKeys are filled in step: position i in all three stands for
    // rows[i], and showList relies on that. SingleChoice is switched off because several residents
    // may be ticked.
    CheckListDialog *dlg = AOtchetSpisokChek();
    dlg->keyList->clear();
    dlg->clearItems();
    dlg->ItemKeys.clear();
    dlg->SingleChoice = false;
    for (const DocumentResident &r : rows) {
        dlg->addItem(documentResidentLine(r, form), false);
        dlg->keyList->addItem(QString::number(r.npp));
        dlg->ItemKeys.append(r.npp);
    }
}

// Shows the list as it stands (ticks kept); the ticked rows in list order,
// nullopt when cancelled. A caption is put back to "Список" afterwards.
std::optional<QList<DocumentResident>> showList(const QList<DocumentResident> &rows, const QString &caption = {})
{
    // `rows` must be the list last given to fillList, in the same order, because ticks are read by
    // position: ticks at 0 and 2 of A, B, C return A and C. Accepting with nothing ticked gives an
    // empty list, which is not the same as nullopt, and callers treat the two differently.
    CheckListDialog *dlg = AOtchetSpisokChek();
    if (!caption.isEmpty())
        dlg->setWindowTitle(caption);
    // Reset before showing: the dialog object keeps the flag, and a true left from an earlier
    // document would make a cancelled list look accepted.
    dlg->Accepted = false;
    windows::showModal(dlg);
    if (!caption.isEmpty())
        dlg->setWindowTitle(QStringLiteral("Список"));
    if (!dlg->Accepted)
        return std::nullopt;
    QList<DocumentResident> ticked;
    for (int i = 0; i < rows.size(); ++i)
        if (dlg->isChecked(i))
            ticked << rows[i];
    return ticked;
}

// For documents that ask once. Those that ask twice about the same residents call fillList once
// and showList two times, so the ticks of the first question are still there at the second.
std::optional<QList<DocumentResident>> chooseResidents(const QList<DocumentResident> &rows, ResidentLineForm form)
{
    fillList(rows, form);
    return showList(rows);
}

// ------------------------------------------------------------ organisation

struct Organisation {
    // False when T_ASSIST has no row; the texts are then empty and npp is 0.
    bool found = false;
    int npp = 0;
    QString name, nameGenitive, director, directorPost, directorBasis, phone, rsPhone, accountant;
};

// Takes the row with the lowest ASSIST_NPP when there are several. Without a row it returns the
// defaults and says nothing: a caller that does not test `found` prints blanks, while
// organisationOrTell stops the document with a message.
Organisation readOrganisation()
{
    auto q = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select first 1 T_ASSIST.* from T_ASSIST order by ASSIST_NPP"));
    Organisation o;
    if (q->isEmpty())
        return o;
    o.found = true;
    o.npp = int(integer(*q, "ASSIST_NPP"));
    o.name = text(*q, "ASSIST_NAMEFULL");
    o.nameGenitive = text(*q, "ASSIST_NAMEFULL_ROD");
    o.director = text(*q, "ASSIST_DIREKTOR");
    o.directorPost = text(*q, "ASSIST_DIREKTORDOLJ");
    o.directorBasis = text(*q, "ASSIST_DIREKTOROSNOV");
    o.phone = text(*q, "ASSIST_TELEFON");
    o.rsPhone = text(*q, "ASSIST_RS_TELEFON");
    o.accountant = text(*q, "ASSIST_GLBUH");
    return o;
}

// "org", "adres", "directorfio", "directordolj" of the certificates.
// The organisation, or nothing after telling that there is none.
std::optional<Organisation> organisationOrTell(QWidget *parent)
{
    Organisation org = readOrganisation();
    if (!org.found) {
        error(kNoOrganisation, parent);
        return std::nullopt;
    }
    return org;
}

// With no organisation read, its three variables are overwritten with empty text, while the
// account's address is filled in all the same.
void setOrganisationVars(const Organisation &o, int ls)
{
    setVar(QStringLiteral("org"), o.name);
    setVar(QStringLiteral("adres"), AccountAddress(ls));
    setVar(QStringLiteral("directorfio"), o.director);
    setVar(QStringLiteral("directordolj"), o.directorPost);
}

// Reads a field from the values of the editor's card, not through a query of its own.
QString cardText(const accounts::AccountEditor &ed, const char *field)
{
    return ed.cardValues().value(QLatin1String(field)).toString();
}

// The last step of most commands. The kind is stored in the editor first, because
// accountReportInput builds the report's input from the editor; report variables and other editor
// fields must be filled before this call.
report::PreviewWindow *showKind(accounts::AccountEditor &ed, const QString &kind, const QString &templateName)
{
    ed.AccountReportKind = kind;
    return showAccountReport(accountReportInput(ed), templateName, &ed);
}

// The current period of the settings: stored month (from 0) and year.
QPair<int, int> currentPeriod()
{
    // The month counts from 0, so {2, 2024} is March 2024, and callers add 1 before asking for a
    // month's name. Without a settings row the result is {0, 0}.
    auto q = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
    if (q->isEmpty())
        return {0, 0};
    return {int(integer(*q, "GLOBAL_SETTINGS_MONTH")), int(integer(*q, "GLOBAL_SETTINGS_YEAR"))};
}

// A bound "in" list: " (?, ?, ?) " with the keys appended to `params`.
QString keyList(const QList<DocumentResident> &rows, Params &params)
{
    // Marks and keys are added in step, since parameters are bound by position: whatever stands
    // earlier in the SQL must already be in `params`. With the account key in it and residents 7
    // and 9, the text is " (?, ?) " and the parameters are account, 7, 9. An empty list would give
    // "()", which is not valid SQL, so callers return before that.
    QStringList marks;
    for (const DocumentResident &r : rows) {
        marks << QStringLiteral("?");
        params << r.npp;
    }
    return QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ");
}

// ------------------------------------------------------------ the copy and the extracts

// A template printed by itself over the account's row, the residents listed
// and the rooms (frDBDataSet1 ... 3).
report::PreviewWindow *showWithDataSources(accounts::AccountEditor &ed, const QString &templateName,
                                           const fb::Query &residents)
{
    // Used where the template walks through rows itself instead of going through
    // showAccountReport. The report is created over app().reportVars, so the caller fills the
    // variables first. A template that does not load ends the command with nullptr.
    report::Report rep(app().reportVars);
    if (!loadReportTemplate(rep, templateName, &ed))
        return nullptr;
    // The house and the books are left joined, so an account without an address or with unfilled
    // codes still yields its row.
    auto account = fb::fetchedSelect(app().IBDatabase1,
                          QStringLiteral("select T_LS.*, T_ADRES.*, STREET_NAME, TIPGILFOND_NAME, FORMASOBSTV_NAME "
                                         "from T_LS left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                                         "left join S_STREET on (ADRES_STREET_ID = STREET_NPP) "
                                         "left join S_TIPGILFOND on (LS_TIPGILFOND_ID = TIPGILFOND_NPP) "
                                         "left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID = FORMASOBSTV_NPP) "
                                         "where LS_NPP = ?"),
                          {ed.EditNpp});
    // Always the open account's rooms, whatever an earlier copy read.
    auto rooms = fb::fetchedSelect(app().IBDatabase1,
                        QStringLiteral("select T_NUMLS_KOMNAT.*, TIPKOMNAT_NAME from T_NUMLS_KOMNAT "
                                       "left join S_TIPKOMNAT on (NUMLS_KOMNAT_TIPKOMNAT_ID = TIPKOMNAT_NPP) "
                                       "where NUMLS_KOMNAT_NOMLS_ID = ? order by NUMLS_KOMNAT_NPP"),
                        {ed.EditNpp});
    // The three sources are locals registered by address, so the report has to be prepared before
    // this function returns; the preview gets the prepared result.
    report::QueryDataSource accountSource(*account), residentSource(residents), roomSource(*rooms);
    rep.setDataSource(QStringLiteral("frDBDataSet1"), &accountSource);
    rep.setDataSource(QStringLiteral("frDBDataSet2"), &residentSource);
    rep.setDataSource(QStringLiteral("frDBDataSet3"), &roomSource);
    // Failures while preparing or showing are reported here and turned into nullptr. The queries
    // above stand outside the try, so their exceptions go on to the caller.
    try {
        return showReportPreview(rep.prepare(), &ed);
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

} // namespace

// ------------------------------------------------------------ the menu

void registerAccountCommands()
{
    // Both are handed over as callbacks: the account editor gets the builder of its reports menu,
    // the passport part the function that shows its certificates. This has to run before either is
    // asked for a report.
    accounts::AccountEditor::setReportsMenuBuilder(
        [](accounts::AccountEditor &ed, QMenu &menu) { fillAccountReportsMenu(ed, menu); });
    passport::setCertificateShower(&showPassportCertificate);
}

// Needs no open account editor: the input that accountReportInput would take from one is filled by
// hand, with the same account key as EditNpp and CardNpp. The template is the stem with ".frf"
// added.
report::PreviewWindow *showPassportCertificate(const QString &kind, const QString &templateStem, int lsNpp,
                                               int residentNpp, QWidget *parent)
{
    AccountReportInput in;
    in.AccountReportKind = kind;
    in.CertificateResidentNpp = residentNpp;
    in.EditNpp = lsNpp;
    in.CardNpp = lsNpp;
    return showAccountReport(in, templateStem + QStringLiteral(".frf"), parent);
}

// Adds one action per document. The Latin object name identifies an action independently of its
// Russian caption.
void fillAccountReportsMenu(accounts::AccountEditor &ed, QMenu &menu)
{
    // The handlers run long after this function has returned, so they copy this pointer; a capture
    // by reference would refer to a dead parameter or local.
    accounts::AccountEditor *editor = &ed;
    auto item = [&](const char *name, const QString &caption, std::function<void()> run) {
        QAction *a = menu.addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // An entry given an empty function would still appear in the menu, but disabled.
        a->setEnabled(bool(run));
        // The editor is the context object of the connection, so Qt drops the handler together
        // with it. A click runs nothing while EditNpp is 0 or less, or when the ledger is not
        // reported ready.
        if (run)
            QObject::connect(a, &QAction::triggered, editor, [editor, run] {
                // Some documents read the ledger before they build (the debt
                // of a claim, the amount of an answer): the accounts waiting
                // for their rebuild are rebuilt before any of them runs.
                if (editor->EditNpp > 0 && billing::ledgerReadyToRead(editor))
                    run();
            });
    };
    using R = ResidentCertificateCommand;
    item("NFLS", QStringLiteral("Копия финансово-лицевого счета"), [editor] { printAccountCopy(*editor); });
    item("SprJil", QStringLiteral("Справка об отсутствии задолженности"),
         [editor] { printResidentCertificate(*editor, R::NoDebt); });
    item("N9", QStringLiteral("Справка об оплате коммунальных услуг"),
         [editor] { printResidentCertificate(*editor, R::Payment); });
    item("N1", QStringLiteral("Справка о балансовой стоимости"), [editor] { printBalanceValue(*editor); });
    item("N5", QStringLiteral("Справка в комитет муниципального жилья"),
         [editor] { printResidentCertificate(*editor, R::Municipal); });
    item("N2", QStringLiteral("Выписка из домовой книги (1)"), [editor] { printRegisterExtract(*editor, false); });
    item("N21", QStringLiteral("Выписка из домовой книги (2)"), [editor] { printRegisterExtract(*editor, true); });
    item("N3", QStringLiteral("Акт сверки"), [editor] { printReconciliation(*editor, false); });
    item("N27", QStringLiteral("Акт сверки по услугам"), [editor] { printReconciliation(*editor, true); });
    // The page of amounts due is brought up first, and the document is printed from it, not from
    // the account key.
    item("NEPD", QStringLiteral("ЕПД"), [editor] { epd::printEpdForAccount(*editor->showAmountsDuePage()); });
    item("NEJD", QStringLiteral("Единый жилищный документ"), [editor] { printHousingDocument(*editor); });
    item("N6", QStringLiteral("Акт сверки для субсидий"), [editor] { printSubsidyAct(*editor); });
    item("N7", QStringLiteral("Ответ на запрос на предоставление субсидий"), [editor] { printSubsidyAnswer(*editor); });
    item("NSubsidNach", QStringLiteral("Справка по начислениям в субсидии"),
         [editor] { printSubsidyCharges(*editor); });
    // The last argument selects the paper and is passed down to the text and template choices: 0
    // for the claim here, 1 for the notice in the next entry.
    item("N25", QStringLiteral("Претензия"), [editor] { printDebtorNotice(*editor, 0); });
    item("N26", QStringLiteral("Уведомление"), [editor] { printDebtorNotice(*editor, 1); });
}

namespace {

// The debt the claims count: the opening balance of the period and slice
// the page "К оплате - оплачено" shows (outside the shares, all shares or
// one share), the certificate and rate slices left out. Empty when the
// period has no rows.
struct ShownDebt {
    // The month counts from 0, as the page gives it. `share` keeps the page's own code: a positive
    // value is one share's key, -3 stands for all shares, other negative values for the rows
    // outside the shares.
    int month = 0, year = 0, share = -1;
    QString accountNumber;
    Decimal debt;
};

// `page`: the editor's page "К оплате - оплачено" when the caller has it
// shown already (showing it again would ask its guard again).
std::optional<ShownDebt> shownOpeningDebt(accounts::AccountEditor &ed, accounts::AmountsDuePage *page = nullptr)
{
    // Showing the page is a visible side effect, and it is also what supplies the period and the
    // slice: the debt follows what the clerk sees there, not the period of the settings.
    if (!page)
        page = ed.showAmountsDuePage();
    ShownDebt d;
    d.month = page->periodMonth();
    d.year = page->periodYear();
    d.share = page->currentSlice().share;
    // The order of these three matches the question marks of the SQL below; the key of a single
    // share may follow as the fourth.
    Params p{ed.EditNpp, d.month, d.year};
    QString sql = QStringLiteral("select sum(KOPLATE_SALDO_IN) as VHDOLG from T_KOPLATE where (KOPLATE_NOMLS_ID = ?) "
                                 "and (KOPLATE_SETTINGS_MONTH = ?) and (KOPLATE_SETTINGS_YEAR = ?) ");
    // -3 takes the rows that belong to a share, other negative values the rows with no share, and
    // a positive key just that share. For 0 no condition is added, so rows with and without a
    // share are summed together. Share 5, for example, adds "KOPLATE_DOLI_ID = ?" and binds 5.
    if (d.share == -3) {
        sql += QStringLiteral("and (KOPLATE_DOLI_ID > 1) ");
    } else if (d.share < 0) {
        sql += QStringLiteral("and (coalesce(KOPLATE_DOLI_ID, -1) < 1) ");
    } else if (d.share > 0) {
        sql += QStringLiteral("and (KOPLATE_DOLI_ID = ?) ");
        p << d.share;
    }
    // In both columns null is read as -1, so null and values below 1 mean an ordinary row; a row
    // that carries a certificate or rate key is left out of the sum.
    sql += QStringLiteral("and (coalesce(KOPLATE_SPRAVKI_ID, -1) < 1) and (coalesce(KOPLATE_STAVKIPER_ID, -1) < 1)");
    // T_KOPLATE is read through the IBDatabaseNach connection, while the account number below
    // comes from IBDatabase1; the two cannot be joined in this one select.
    auto q = fb::fetchedSelect(app().IBDatabaseNach, sql, p);
    if (q->isEmpty())
        return std::nullopt;
    d.debt = amount(*q, "VHDOLG");
    auto number = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select LS_NOMLS from T_LS where LS_NPP = ?"),
                                    {ed.EditNpp});
    d.accountNumber = number->isEmpty() ? QString() : text(*number, "LS_NOMLS");
    return d;
}

} // namespace

// ------------------------------------------------------------ certificates for residents

report::PreviewWindow *printResidentCertificate(accounts::AccountEditor &ed, ResidentCertificateCommand which)
{
    // The three commands share one path and one report kind, "SprJil". `which` decides whose names
    // are offered, how the list lines look, the wording and the template file.
    const int ls = ed.EditNpp;
    const bool municipal = which == ResidentCertificateCommand::Municipal;
    // A certificate of no debt never certifies what the ledger contradicts:
    // an account that owes something (counted as the claims count it) is
    // printed only when the clerk, told the debt, asks for it all the same.
    if (which == ResidentCertificateCommand::NoDebt) {
        if (const auto shown = shownOpeningDebt(ed)) {
            // An empty text means there is nothing to ask and the certificate goes ahead.
            // Otherwise an answer other than "Yes" ends the command before a variable has been
            // touched.
            const QString asked = debtBeforeNoDebtCertificateText(shown->accountNumber, shown->debt);
            if (!asked.isEmpty() &&
                msg::show(QStringLiteral("ВНИМАНИЕ"), asked, msg::Icon::Warning,
                          int(msg::Button::Yes) | int(msg::Button::No), &ed) != msg::Button::Yes)
                return nullptr;
        }
    }
    // Emptied before the list is shown, so a cancelled certificate does not leave the previous
    // resident's name or address behind.
    clearVars({QStringLiteral("komu"), QStringLiteral("on1"), QStringLiteral("on2"), QStringLiteral("org"),
               QStringLiteral("adres"), QStringLiteral("directorfio"), QStringLiteral("directordolj")});
    // The municipal certificate offers current residents in key order; the other two offer
    // archived residents as well, ordered by kinship.
    const QList<DocumentResident> rows =
        readResidents(ls, municipal, municipal ? ResidentOrder::None : ResidentOrder::Kinship);
    // Having no residents stops the municipal certificate alone. The other two show an empty list
    // and can still be accepted.
    if (municipal && rows.isEmpty()) {
        error(kNoResidents, &ed);
        return nullptr;
    }
    const auto ticked = chooseResidents(
        rows, which == ResidentCertificateCommand::NoDebt ? ResidentLineForm::WithoutKey : ResidentLineForm::WithKey);
    // This catches cancelling, not an empty choice: accepted without ticks, the certificate is
    // still made, and the wording functions receive an empty list.
    if (!ticked)
        return nullptr;
    // Translates the menu command into the rule that the wording functions understand. What is
    // neither NoDebt nor Payment falls to Municipal, and the template choice below is built the
    // same way, so a new command would need a branch in both.
    const ResidentCertificate rule = which == ResidentCertificateCommand::NoDebt    ? ResidentCertificate::NoDebt
                                     : which == ResidentCertificateCommand::Payment ? ResidentCertificate::Payment
                                                                                    : ResidentCertificate::Municipal;
    const auto wording = residentWording(rule, *ticked);
    setVar(QStringLiteral("on1"), wording.first);
    setVar(QStringLiteral("on2"), wording.second);
    setVar(QStringLiteral("komu"), recipientText(rule, *ticked));
    // The organisation is not checked here: without one, its name and director print as blanks and
    // no message appears.
    setOrganisationVars(readOrganisation(), ls);
    const QString templateName = which == ResidentCertificateCommand::NoDebt    ? QStringLiteral("SprJil.frf")
                                 : which == ResidentCertificateCommand::Payment ? QStringLiteral("SprJil2.frf")
                                                                                : QStringLiteral("SprVMunicip.frf");
    return showKind(ed, QStringLiteral("SprJil"), templateName);
}

// ------------------------------------------------------------ balance value

report::PreviewWindow *printBalanceValue(accounts::AccountEditor &ed)
{
    const int ls = ed.EditNpp;
    // Lists the variables that are set further down. They are emptied together at the start
    // because the command can stop at several points, and another account's figures must not
    // remain in them. A variable added below belongs in this list too.
    const QStringList printed{"komu",         "on1",      "on3",       "GILEC_TSJB_DATE", "ADRES_MATERIAL",
                              "ADRES_ETAG",   "LS_BALANSST", "LS_BALANSSTIS", "LS_SUMMPAI", "LS_DATEPAI",
                              "org",          "adres",    "LS_OP",     "LS_GP",           "LS_OPSLET",
                              "LS_KOMLS",     "komnat",   "directorfio", "directordolj"};
    clearVars(printed);
    const QList<DocumentResident> rows = readResidents(ls, false, ResidentOrder::None);
    if (rows.isEmpty()) {
        error(kNoResidents, &ed);
        return nullptr;
    }
    const auto ticked = chooseResidents(rows, ResidentLineForm::WithKey);
    // An empty choice ends the command like a cancelled one, since last() below needs at least one
    // resident.
    if (!ticked || ticked->isEmpty())
        return nullptr;
    // The resident ticked last, read again: gone meanwhile means no certificate.
    auto last = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select GILEC_TSJB_DATE from T_GILEC where GILEC_NPP = ?"),
                       {ticked->last().npp});
    if (last->isEmpty()) {
        error(kNoResidents, &ed);
        return nullptr;
    }
    // The ticked list is const, so a copy takes the membership date just read. Only the last
    // resident's date is refreshed; the others keep what readResidents found.
    QList<DocumentResident> chosen = *ticked;
    chosen.last().membershipDate = dateOf(*last, "GILEC_TSJB_DATE");

    // House, address and areas of the saved account, one row: never two houses.
    auto account = fb::fetchedSelect(app().IBDatabase1,
                          QStringLiteral("select T_LS.*, ADRES_NPP, ADRES_ETAG, MATERIAL_NAME, BALKON_ID from T_LS "
                                         "left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                                         "left join S_MATERIAL on (ADRES_MATERIAL_ID = MATERIAL_NPP) "
                                         "left join S_BALKON on (LS_BALKON_ID = BALKON_NPP) where LS_NPP = ?"),
                          {ls});
    // A null ADRES_NPP shows that the left join found no house for the account. The certificate
    // describes the house, so it is not printed without one.
    if (account->isEmpty() || account->field(QStringLiteral("ADRES_NPP")).isNull()) {
        error(QStringLiteral("Нет домов"), &ed);
        return nullptr;
    }
    auto rooms = fb::fetchedSelect(app().IBDatabase1,
                        QStringLiteral("select TIPKOMNAT_NAME from T_NUMLS_KOMNAT "
                                       "left join S_TIPKOMNAT on (NUMLS_KOMNAT_TIPKOMNAT_ID = TIPKOMNAT_NPP) "
                                       "where NUMLS_KOMNAT_NOMLS_ID = ? order by NUMLS_KOMNAT_NPP"),
                        {ls});
    // Unlike the checks around it, this one does not stop the document: the clerk is told, and the
    // certificate is printed with an empty list of room types.
    if (rooms->isEmpty())
        error(QStringLiteral("Нет комнат"), &ed);
    QStringList roomTypes;
    for (rooms->first(); !rooms->eof(); rooms->next())
        roomTypes << text(*rooms, "TIPKOMNAT_NAME");
    // The last check that can stop the certificate comes before the first variable is filled, so a
    // refusal leaves all of them empty.
    const auto found = organisationOrTell(&ed);
    if (!found)
        return nullptr;
    const Organisation &org = *found;

    const auto wording = balanceWording(chosen);
    setVar(QStringLiteral("komu"), balanceRecipientText(chosen));
    setVar(QStringLiteral("on1"), wording.first);
    setVar(QStringLiteral("on3"), wording.second);
    setVar(QStringLiteral("GILEC_TSJB_DATE"), membershipText(chosen));
    setVar(QStringLiteral("ADRES_MATERIAL"), text(*account, "MATERIAL_NAME"));
    setVar(QStringLiteral("ADRES_ETAG"), integer(*account, "ADRES_ETAG"));
    setVar(QStringLiteral("LS_BALANSST"), roublesText(amount(*account, "LS_BALANSST")));
    setVar(QStringLiteral("LS_BALANSSTIS"), roublesText(amount(*account, "LS_BALANSSTIS")));
    setVar(QStringLiteral("LS_SUMMPAI"), roublesText(amount(*account, "LS_SUMMPAI")));
    setVar(QStringLiteral("LS_DATEPAI"), DateText(dateOf(*account, "LS_DATEPAI")));
    // The genitive form of the name is preferred here; the plain name stands in when none was
    // entered.
    setVar(QStringLiteral("org"), org.nameGenitive.isEmpty() ? org.name : org.nameGenitive);
    setVar(QStringLiteral("adres"), AccountAddress(ls));
    setVar(QStringLiteral("LS_OP"), areaText(amount(*account, "LS_OP")));
    setVar(QStringLiteral("LS_GP"), areaText(amount(*account, "LS_GP")));
    setVar(QStringLiteral("LS_OPSLET"), areaText(amount(*account, "LS_OPSLET")));
    const int count = int(integer(*account, "LS_KOMLS"));
    setVar(QStringLiteral("LS_KOMLS"), roomCountText(count));
    // Null in LS_SUZELRAZ is passed as -1, so that the wording can tell "not filled in" from a
    // stored 0.
    setVar(QStringLiteral("komnat"), roomsWording(count, roomTypes, integer(*account, "BALKON_ID"),
                                                  account->field(QStringLiteral("LS_SUZELRAZ")).isNull()
                                                      ? -1
                                                      : integer(*account, "LS_SUZELRAZ"),
                                                  amount(*account, "LS_PPODS")));
    setVar(QStringLiteral("directorfio"), org.director);
    setVar(QStringLiteral("directordolj"), org.directorPost);
    return showKind(ed, QStringLiteral("sprbalans"), QStringLiteral("sprbalans.frf"));
}

// ------------------------------------------------------------ copy and extracts

report::PreviewWindow *printAccountCopy(accounts::AccountEditor &ed)
{
    // Two questions are asked over one list: first to whom the copy is issued, then which
    // residents appear in it. The list is filled once, so the second question opens with the ticks
    // of the first.
    const int ls = ed.EditNpp;
    clearVars({QStringLiteral("adrls"), QStringLiteral("directorfio"), QStringLiteral("directordolj"),
               QStringLiteral("org"), QStringLiteral("sobstvennik")});
    // Set apart from the texts above because this one is a number: 0 stands for no organisation
    // until the key is known.
    setVar(QStringLiteral("id_org"), 0);
    const QList<DocumentResident> rows = readResidents(ls, false, ResidentOrder::Kinship);
    fillList(rows, ResidentLineForm::Blanks);
    const auto issuedTo = showList(rows, QStringLiteral("КОМУ ВЫДАНА СПРАВКА"));
    // Accepting with nobody ticked is allowed here, and "sobstvennik" then prints empty. The
    // second question does insist on a tick, because its residents become the key list of the
    // query.
    if (!issuedTo)
        return nullptr;
    QStringList names;
    // Case 3 is the dative, the form needed after "issued to".
    for (const DocumentResident &r : *issuedTo)
        names << DeclineFio(r.fio(), 3);
    const auto listed = showList(rows, QStringLiteral("ЖИЛЬЦЫ В СПРАВКУ"));
    if (!listed || listed->isEmpty())
        return nullptr;
    setVar(QStringLiteral("adrls"), AccountAddress(ls));
    const Organisation org = readOrganisation();
    setVar(QStringLiteral("directorfio"), org.director);
    setVar(QStringLiteral("directordolj"), org.directorPost);
    setVar(QStringLiteral("org"), org.name);
    setVar(QStringLiteral("id_org"), org.npp);
    setVar(QStringLiteral("sobstvennik"), names.join(QStringLiteral(", ")));
    // The account key goes in first because its question mark stands before the key list in the
    // SQL; keyList appends the residents after it.
    Params p{ls};
    const QString in = keyList(*listed, p);
    auto residents = fb::fetchedSelect(
        app().IBDatabase1,
        QStringLiteral("select T_GILEC.*, POL_NAME, TIPPROG_NAME, PRUB_NAME, RODSTVO_NAME, PRIZL_NAME, "
                       "DOCUDLICHNOST_NAME, DOLI_NPP, DOLI_NOMER from T_GILEC "
                       "left join T_DOLI on (GILEC_DOLI_ID = DOLI_NPP) "
                       "left join S_POL on (GILEC_POL_ID = POL_NPP) "
                       "left join S_TIPPROG on (GILEC_TIPPROGVIP_ID = TIPPROG_NPP) "
                       "left join S_PRUB on (GILEC_PRUB_ID = PRUB_NPP) "
                       "left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
                       "left join S_PRIZL on (GILEC_PRIZL_ID = PRIZL_NPP) "
                       "left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
                       "where (GILEC_NOMLS_ID = ?) and GILEC_NPP in")
            + in + QStringLiteral("order by RODSTVO_ID, GILEC_NPP"),
        p);
    return showWithDataSources(ed, QStringLiteral("fls.frf"), *residents);
}

report::PreviewWindow *printRegisterExtract(accounts::AccountEditor &ed, bool second)
{
    // Both extracts read the same residents with the same query; `second` changes only the
    // template.
    const int ls = ed.EditNpp;
    clearVars({QStringLiteral("directorfio"), QStringLiteral("directordolj"), QStringLiteral("org")});
    setVar(QStringLiteral("id_org"), 0);
    const Organisation org = readOrganisation();
    setVar(QStringLiteral("directorfio"), org.director);
    setVar(QStringLiteral("directordolj"), org.directorPost);
    setVar(QStringLiteral("org"), org.name);
    setVar(QStringLiteral("id_org"), org.npp);
    const QList<DocumentResident> rows = readResidents(ls, false, ResidentOrder::Kinship);
    const auto ticked = chooseResidents(rows, ResidentLineForm::WithKey);
    // Cancelling and an empty choice end alike: without a resident the query below would get an
    // empty key list.
    if (!ticked || ticked->isEmpty())
        return nullptr;
    Params p{ls};
    const QString in = keyList(*ticked, p);
    // S_TIPPROG is joined twice under aliases, because a resident refers to it through two
    // columns: TIPPROG_NAME comes through GILEC_TIPPROG_ID and TIPPROGVIP_NAME through
    // GILEC_TIPPROGVIP_ID. In printAccountCopy the name TIPPROG_NAME comes through the second
    // column, so the two queries are not interchangeable.
    auto residents = fb::fetchedSelect(
        app().IBDatabase1,
        QStringLiteral("select T_GILEC.*, POL_NAME, PRUB_NAME, RODSTVO_NAME, PRIZL_NAME, DOCUDLICHNOST_NAME, "
                       "DOLI_NPP, DOLI_NOMER, GRAJDANSTVO_NAME, VOEN_NAME, "
                       "S_TIPPROG1.TIPPROG_NAME as TIPPROG_NAME, S_TIPPROG2.TIPPROG_NAME as TIPPROGVIP_NAME "
                       "from T_GILEC "
                       "left join T_DOLI on (GILEC_DOLI_ID = DOLI_NPP) "
                       "left join S_POL on (GILEC_POL_ID = POL_NPP) "
                       "left join S_TIPPROG S_TIPPROG1 on (GILEC_TIPPROG_ID = S_TIPPROG1.TIPPROG_NPP) "
                       "left join S_TIPPROG S_TIPPROG2 on (GILEC_TIPPROGVIP_ID = S_TIPPROG2.TIPPROG_NPP) "
                       "left join S_PRUB on (GILEC_PRUB_ID = PRUB_NPP) "
                       "left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
                       "left join S_PRIZL on (GILEC_PRIZL_ID = PRIZL_NPP) "
                       "left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
                       "left join S_GRAJDANSTVO on (GILEC_GRAJDANSTVO_ID = GRAJDANSTVO_NPP) "
                       "left join S_VOEN on (GILEC_VOEN_ID = VOEN_NPP) "
                       "where (GILEC_NOMLS_ID = ?) and GILEC_NPP in")
            + in + QStringLiteral("order by RODSTVO_ID, GILEC_NPP"),
        p);
    return showWithDataSources(ed, second ? QStringLiteral("vipdop_dom.frf") : QStringLiteral("vip_dom.frf"),
                               *residents);
}

// ------------------------------------------------------------ reconciliations

report::PreviewWindow *printReconciliation(accounts::AccountEditor &ed, bool byServices)
{
    // The plain statement and the one by services share the dialog, the variables and the editor's
    // fields; `byServices` selects just the report kind and its template at the end.
    clearVars({QStringLiteral("directorfio"), QStringLiteral("directordolj"), QStringLiteral("org"),
               QStringLiteral("dola")});
    const Organisation org = readOrganisation();
    setVar(QStringLiteral("directorfio"), org.director);
    setVar(QStringLiteral("directordolj"), org.directorPost);
    setVar(QStringLiteral("org"), org.name);

    auto *dlg = windows::instanceAs<selections::ReconciliationDialog>(QStringLiteral("AViborAktSverki"));
    if (!dlg)
        return nullptr;
    // The previous statement's range, empty at the first one of a run.
    dlg->dateFrom->setDate(ed.ReconcileDateFrom);
    dlg->dateTo->setDate(ed.ReconcileDateTo);
    // Accepted is a number in this dialog, and 1 means confirmed. It is reset because the window
    // instance may be used again and would otherwise keep the last answer.
    dlg->Accepted = 0;
    windows::showModal(dlg);
    if (dlg->Accepted != 1)
        return nullptr;
    // Two ranges are kept side by side: this one is derived from the months and years chosen,
    // while the payment range below takes the two dates exactly as they stand in the dialog. They
    // are stored only after confirmation, so a cancelled dialog leaves the previous statement's
    // range in place.
    const auto range = reconcileRange(dlg->MonthFrom, dlg->YearFrom, dlg->MonthTo, dlg->YearTo);
    ed.ReconcileDateFrom = range.first;
    ed.ReconcileDateTo = range.second;
    ed.PaymentDateFrom = dlg->dateFrom->date();
    ed.PaymentDateTo = dlg->dateTo->date();
    // The share's key goes to the editor for the report's input, and its displayed name goes into
    // the variable "dola" for the printed line.
    ed.ReconcileShareNpp = dlg->chosenShare();
    setVar(QStringLiteral("dola"), shareLineText(ed.ReconcileShareNpp, dlg->shareName->currentText()));
    return byServices ? showKind(ed, QStringLiteral("aktsverkiuslugs"), QStringLiteral("aktsverkiuslugs.frf"))
                      : showKind(ed, QStringLiteral("aktsverki"), QStringLiteral("aktsverki.frf"));
}

// ------------------------------------------------------------ single housing document

report::PreviewWindow *printHousingDocument(accounts::AccountEditor &ed)
{
    // The list is filled once and shown twice, as in printAccountCopy: the applicants first, then
    // the residents to be printed, with the first ticks kept.
    const int ls = ed.EditNpp;
    setVar(QStringLiteral("p5"), QString());
    const QList<DocumentResident> rows = readResidents(ls, false, ResidentOrder::None);
    fillList(rows, ResidentLineForm::WithKey);
    const auto applicants = showList(rows, QStringLiteral("КОМУ ВЫДАНА СПРАВКА"));
    if (!applicants)
        return nullptr;
    QStringList names;
    for (const DocumentResident &r : *applicants)
        names << r.fio();
    // Names and phone share one variable: two applicants A and B with phone 123 give "A, B, тел.
    // 123".
    setVar(QStringLiteral("p5"), names.join(QStringLiteral(", ")) + QStringLiteral(", тел. ") + cardText(ed, "LS_TELEFON"));
    const auto listed = showList(rows, QStringLiteral("ЖИЛЬЦЫ В СПРАВКУ"));
    // An empty choice goes on here, unlike in printAccountCopy: the keys are handed over in
    // ed.EjdResidents, and this function builds no key list for SQL.
    if (!listed)
        return nullptr;
    // The field lives in the editor between documents, so the residents of an earlier one are
    // removed before the new keys go in.
    ed.EjdResidents.clear();
    for (const DocumentResident &r : *listed)
        ed.EjdResidents << r.npp;
    return showKind(ed, QStringLiteral("ejd"), QStringLiteral("ejd.frf"));
}

// ------------------------------------------------------------ subsidy centre

namespace {

// The dialog lets several residents be ticked, but one applicant is needed: the first ticked in
// list order, which is the one with the lowest key. Cancelling and ticking nobody both give
// nullopt.
std::optional<DocumentResident> chooseApplicant(accounts::AccountEditor &ed)
{
    const QList<DocumentResident> rows = readResidents(ed.EditNpp, false, ResidentOrder::None);
    const auto ticked = chooseResidents(rows, ResidentLineForm::WithKey);
    if (!ticked || ticked->isEmpty())
        return std::nullopt;
    return ticked->first();
}

QString addressWithPhone(accounts::AccountEditor &ed)
{
    return AccountAddress(ed.EditNpp) + QStringLiteral(", тел.:") + cardText(ed, "LS_TELEFON");
}

// The stored month counts from 0 and the month names from 1: {0, 2024} asks for the name of month
// 1 and adds " 2024".
QString periodText(const QPair<int, int> &period)
{
    return MonthNameNominative(period.first + 1) + QLatin1Char(' ') + QString::number(period.second);
}

// The document's numbered variables "s1" .. "s<last>" and `more` emptied,
// then the applicant chosen.
std::optional<DocumentResident> startSubsidyCentreDocument(accounts::AccountEditor &ed, int last, QStringList more = {})
{
    // With `last` 19 this adds s1 to s19 to the extra names. The subsidy-centre documents reuse
    // these numbers with different meanings, so what the previous one left has to go before the
    // new applicant is chosen.
    for (int i = 1; i <= last; ++i)
        more << QStringLiteral("s%1").arg(i);
    clearVars(more);
    return chooseApplicant(ed);
}

// Where a subsidy-centre document prints the organisation: its name, the
// director's post, the director in the genitive, its address and phone.
struct OrganisationVars {
    // The templates number their variables differently, so each document passes its own names.
    // They are given by position and are all plain strings, so a changed order would compile and
    // put texts in the wrong places: {"s7", "s8", "s19", "s16", "s17"} sends the name to s7 and
    // the phone to s17.
    const char *name, *post, *director, *address, *phone;
};

// Case 2 of DeclineFio is the genitive. The address comes from OrganisationAddress(), not from the
// organisation passed in.
void setCentreOrganisationVars(const Organisation &org, const OrganisationVars &v)
{
    setVar(QLatin1String(v.name), org.name);
    setVar(QLatin1String(v.post), org.directorPost);
    setVar(QLatin1String(v.director), DeclineFio(org.director, 2));
    setVar(QLatin1String(v.address), OrganisationAddress());
    setVar(QLatin1String(v.phone), org.phone);
}

} // namespace

report::PreviewWindow *printSubsidyAct(accounts::AccountEditor &ed)
{
    // Emptying up to s19 also covers s11, s12 and s13, which are not filled below: the s11 that
    // printSubsidyAnswer sets would otherwise show up in this act.
    const auto applicant = startSubsidyCentreDocument(ed, 19, {QStringLiteral("org")});
    if (!applicant)
        return nullptr;
    const DocumentResident &a = *applicant;
    setVar(QStringLiteral("s1"), a.fio());
    setVar(QStringLiteral("s18"), DeclineFio(a.fio(), 2));
    setVar(QStringLiteral("s2"), a.docSeries);
    setVar(QStringLiteral("s3"), a.docNumber);
    setVar(QStringLiteral("s4"), a.docIssuer);
    setVar(QStringLiteral("s5"), DateText(a.docDate));
    setVar(QStringLiteral("s6"), addressWithPhone(ed));
    setVar(QStringLiteral("s14"), AccountAddress(ed.EditNpp));
    setVar(QStringLiteral("s15"), cardText(ed, "LS_TELEFON"));
    // Asked after the applicant's variables are set; a refusal here leaves them filled until the
    // next subsidy-centre document empties them.
    const auto org = organisationOrTell(&ed);
    if (!org)
        return nullptr;
    setCentreOrganisationVars(*org, {"s7", "s8", "s19", "s16", "s17"});
    setVar(QStringLiteral("s9"), org->directorBasis);
    setVar(QStringLiteral("org"), org->name);
    // The date is built as the first day of the settings' period: {2, 2024} gives "01." followed
    // by the name of month 3 and 2024.
    setVar(QStringLiteral("s10"), QStringLiteral("01.") + periodText(currentPeriod()));
    return showKind(ed, QStringLiteral("SprGcjsAktSverki"), QStringLiteral("SprGcjsAktSverki.frf"));
}

report::PreviewWindow *printSubsidyAnswer(accounts::AccountEditor &ed)
{
    const auto applicant = startSubsidyCentreDocument(ed, 10);
    if (!applicant)
        return nullptr;
    const DocumentResident &a = *applicant;
    // The name is put in the dative, and s11 carries the matching dative word chosen by the
    // applicant's sex.
    setVar(QStringLiteral("s3"), DeclineFio(a.fio(), 3));
    setVar(QStringLiteral("s11"), passport::livingDative(a.sex));
    setVar(QStringLiteral("s4"), addressWithPhone(ed));
    const auto org = organisationOrTell(&ed);
    if (!org)
        return nullptr;
    setCentreOrganisationVars(*org, {"s2", "s1", "s7", "s9", "s10"});
    setVar(QStringLiteral("s8"), org->name);
    // The answer uses the period of the settings, not the one chosen on the page of amounts due,
    // which the claims go by.
    const auto period = currentPeriod();
    setVar(QStringLiteral("s5"), periodText(period));

    // When several shares name the applicant, the one with the lowest key is used.
    auto share = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select DOLI_NPP from T_DOLI where DOLI_GILEC_ID = ? order by DOLI_NPP"),
                        {a.npp});
    // The field stays in the editor between documents, so it is reset first: -1 says that the
    // applicant has no share.
    ed.ApplicantShareNpp = -1;
    Params p{ed.EditNpp, period.first, period.second};
    QString sql = QStringLiteral("select sum(KOPLATE_SUMM_USLUG) as KOPLATE_SUMM_USLUG from T_KOPLATE "
                                 "where (KOPLATE_NOMLS_ID = ?) and (KOPLATE_SETTINGS_MONTH = ?) "
                                 "and (KOPLATE_SETTINGS_YEAR = ?) "
                                 "and (coalesce(KOPLATE_SPRAVKI_ID, -1) < 1) and (coalesce(KOPLATE_STAVKIPER_ID, -1) < 1) ");
    // An applicant with a share gets that share's sum, with its key bound as the fourth parameter.
    // Without one, the sum is taken over the account's rows outside the shares.
    if (!share->isEmpty()) {
        ed.ApplicantShareNpp = int(integer(*share, "DOLI_NPP"));
        sql += QStringLiteral("and (KOPLATE_DOLI_ID = ?)");
        p << ed.ApplicantShareNpp;
    } else {
        sql += QStringLiteral("and (coalesce(KOPLATE_DOLI_ID, -1) < 1)");
    }
    auto due = fb::fetchedSelect(app().IBDatabaseNach, sql, p);
    const Decimal sum = due->isEmpty() ? Decimal() : amount(*due, "KOPLATE_SUMM_USLUG");
    setVar(QStringLiteral("s6"), amountInWords(sum));
    return showKind(ed, QStringLiteral("OtvetVGCGS"), QStringLiteral("OtvetVGCGS.frf"));
}

// ------------------------------------------------------------ claims and notices

QString printDebtorNotice(accounts::AccountEditor &ed, int kind)
{
    // The debt, period and share come from the page of amounts due, which this call brings up.
    // `kind` is 0 for the claim and 1 for the notice.
    const auto shown = shownOpeningDebt(ed);
    if (!shown)
        return {};
    // Nothing to claim from an account that owes nothing.
    const QString told = noDebtText(kind, shown->accountNumber, shown->debt);
    // A text from noDebtText is the reason not to print: it is shown, and the empty result tells
    // the caller that no file was made.
    if (!told.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), told, msg::Icon::Information, int(msg::Button::Ok), &ed);
        return {};
    }
    // The page counts months from 0, makeDebtorNotice from 1: a shown 11 is passed as 12.
    return makeDebtorNotice(ed.EditNpp, shown->month + 1, shown->year, shown->debt, shown->share, kind, &ed);
}

// Works from keys and figures alone, so no open editor is needed. `month` counts from 1. Returns
// the path of the filled copy, or an empty string once the user has been told why there is none.
QString makeDebtorNotice(int lsNpp, int month, int year, const Decimal &debt, int share, int kind, QWidget *parent)
{
    const Organisation org = readOrganisation();
    // Filled by position, so the order here must follow the fields of DebtorOrganisation; swapped
    // texts would still compile.
    DebtorOrganisation o{org.name, OrganisationAddress(), org.director, org.directorPost, org.accountant, org.rsPhone};
    DebtorAccount a;
    auto account = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select LS_KW_CIFRA, LS_KW_BUKVA from T_LS where LS_NPP = ?"), {lsNpp});
    if (!account->isEmpty()) {
        a.flat = int(integer(*account, "LS_KW_CIFRA"));
        a.flatLetter = text(*account, "LS_KW_BUKVA");
    }
    a.addressShort = AccountAddressShort(lsNpp);
    Params p{lsNpp};
    QString ownersSql = QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC where (GILEC_NOMLS_ID = ?) ");
    // Only a key above 1 narrows the owners to one share. Other values, including the page's
    // negative codes, take the owners of the whole account.
    if (share > 1) {
        ownersSql += QStringLiteral("and (GILEC_DOLI_ID = ?) ");
        p << share;
    }
    // Of the residents, those with GILEC_PRVLAD equal to 1 who are not archived are named; a null
    // archive mark counts as not archived, while a null GILEC_PRVLAD leaves the resident out.
    ownersSql += QStringLiteral("and (coalesce(GILEC_ARHIVE, 0) <> 1) and (GILEC_PRVLAD = 1) order by GILEC_NPP");
    auto owners = fb::fetchedSelect(app().IBDatabase1, ownersSql, p);
    for (owners->first(); !owners->eof(); owners->next())
        a.owners << payerShortNameText(text(*owners, "GILEC_NAMEF"), text(*owners, "GILEC_NAMEI"),
                                       text(*owners, "GILEC_NAMEO"));
    const auto values = debtorNoticeValues(kind, o, a, month, year, debt);

    // One stem serves twice: with ".rtf" it finds the template, and by itself it is given to
    // fillTemplate for the copy.
    const QString stem = debtorNoticeStem(kind);
    // The template as every template is found (the data folder's Report
    // folder, else the program's); the filled copy goes only into the data
    // folder's ReportSave, never beside the program.
    const QString templatePath = reportTemplatePath(stem + QStringLiteral(".rtf"), app().DbFolder, app().ProgramFolder);
    // A missing template or an unset data folder skips the filling and ends at the general message
    // at the bottom.
    if (!templatePath.isEmpty() && !app().DbFolder.isEmpty()) {
        QString why;
        bool refused = false;
        // An empty path means no copy was made, and `refused` then tells the two cases apart: a
        // refusal comes with its own words in `why`, other failures get the general message. The
        // last argument names the sentences to be left out, as decided from the organisation's
        // details.
        const QString copy = rtf::fillTemplate(templatePath, QDir(app().DbFolder).filePath(QStringLiteral("ReportSave")),
                                               stem, values, &why, passport::today(), &refused,
                                               debtorNoticeSentencesLeftOut(o));
        if (!copy.isEmpty()) {
            passport::finishForm(copy, parent);
            return copy;
        }
        if (refused) {
            msg::show(QStringLiteral("Внимание"), why, msg::Icon::Error, int(msg::Button::Ok), parent);
            return {};
        }
    }
    // Reached when there was no template, no data folder, or the filling failed without a refusal.
    msg::show(QStringLiteral("Внимание"), QString::fromUtf8(passport::kCannotCreateText), msg::Icon::Error,
              int(msg::Button::Ok), parent);
    return {};
}

// ------------------------------------------------------------ subsidy charges certificate

report::PreviewWindow *printSubsidyCharges(accounts::AccountEditor &ed)
{
    // The certificate is addressed to the first resident ticked, but the benefits printed are
    // those of all the ticked residents together.
    const int ls = ed.EditNpp;
    const QList<DocumentResident> rows = readResidents(ls, false, ResidentOrder::Kinship);
    fillList(rows, ResidentLineForm::WithKey);
    const auto ticked = showList(rows, QStringLiteral("КОМУ ВЫДАНА СПРАВКА"));
    // At least one tick is required: the first resident is the recipient, and the benefits query
    // needs a key.
    if (!ticked || ticked->isEmpty())
        return nullptr;
    setVar(QStringLiteral("komu"), subsidyRecipientText(ticked->first()));

    // The live benefits of every ticked resident; keys bound.
    QStringList marks;
    Params keys;
    for (const DocumentResident &r : *ticked) {
        // One mark per key, added in step: three residents give "?, ?, ?" and three parameters.
        // The list cannot be empty here because of the check above.
        marks << QStringLiteral("?");
        keys << r.npp;
    }
    auto benefits = fb::fetchedSelect(app().IBDatabase1,
                           QStringLiteral("select LG_NAZVLG from T_LGOTU left join S_LG on (LGOTU_LG_ID = LG_NPP) "
                                          "where LGOTU_GILEC_ID in (%1) and coalesce(LGOTU_ARHIVE, 0) <> 1 "
                                          "order by LGOTU_NPP")
                               .arg(marks.join(QStringLiteral(", "))),
                           keys);
    QStringList names;
    for (benefits->first(); !benefits->eof(); benefits->next())
        names << text(*benefits, "LG_NAZVLG");
    setVar(QStringLiteral("lgoti"), benefitNamesText(names));

    const Organisation org = readOrganisation();
    setVar(QStringLiteral("directorfio"), org.director);
    setVar(QStringLiteral("directordolj"), org.directorPost);
    setVar(QStringLiteral("org"), org.name);

    accounts::AmountsDuePage *page = ed.showAmountsDuePage();
    const int month = page->periodMonth(), year = page->periodYear();
    // A negative month ends the command, since the ledger rows and sums below are taken for the
    // page's period.
    if (month < 0)
        return nullptr;
    const accounts::DueSlice slice = page->currentSlice();
    app().EpdBankPercent = Decimal::fromInt(-1);
    // The options window is not shown, but its options apply.
    epd::state().options = epd::currentEpdOptions();
    // Account, period, share, certificate and rate recalculation are the same here as in the
    // ledger filter below, so both describe the slice shown on the page.
    const Decimal before =
        epd::previousMonthSubsidyCharges(ls, month, year, slice.share, slice.certificate, slice.rateRecalculation);
    // The figure is stored in the editor and in the state of the payment documents, both before
    // the report is prepared.
    ed.PrevMonthSubsidyCharges = before;
    epd::state().PrevMonthSubsidyCharges = before;
    // Narrows the payment document's ledger rows to this account and slice. The selection is
    // shared state, so it must be in place before prepareKind and is dropped right after it.
    epd::selectLedgerRows(
        epd::oneAccountFilter(ls, month, year, slice.share, slice.certificate, slice.rateRecalculation));
    // "Да" prints "Задолженность отсутствует": for an account that owes, the
    // question names the debt (as the certificate of no debt counts it), so
    // that the clerk chooses it knowing the sum.
    const std::optional<ShownDebt> shown = shownOpeningDebt(ed, page);
    const QString owes = shown ? debtBeforeNoDebtCertificateText(shown->accountNumber, shown->debt,
                                                                 NoDebtDocument::SubsidyCertificate)
                               : QString();
    // The answer does not stop the command. "Yes" selects the kind that states no debt, and
    // anything else, closing the box included, the ordinary kind; both use the same template.
    const bool noDebt =
        msg::show(QStringLiteral("ВНИМАНИЕ"), owes.isEmpty() ? QStringLiteral("Указать нулевую сумму задолженности?") : owes,
                  owes.isEmpty() ? msg::Icon::Question : msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No),
                  &ed) == msg::Button::Yes;
    const QString kind = noDebt ? QStringLiteral("EPDSUBSIDNODOLG") : QStringLiteral("EPDSUBSID");
    // Prepared and shown in two steps, unlike the commands that end in showKind, so that the
    // ledger filter can be dropped between them.
    std::shared_ptr<report::PreparedReport> prepared = prepareKind(kind, QStringLiteral("EPDSUBSID.frf"), &ed);
    // Dropped before the result is tested, so neither a failed nor a successful preparation
    // returns with this account's filter still set for the next payment document.
    epd::state().filter.reset();
    if (!prepared)
        return nullptr;
    return showReportPreview(std::move(prepared), &ed);
}

} // namespace reports
