#pragma once
// The account editor's "Отчеты" (PopupMenuOtcheti): the certificates for
// residents, the balance-value certificate, the copy of the financial account
// and the house-register extracts, the reconciliation statements, the single
// housing document, the two documents for the subsidy centre, and the debtor
// claim and notice.
//
// Each command gathers residents, period or share into report variables and
// the editor's report fields, names the kind and hands it to the editor's
// report engine (accountreports.h); the copy and the extracts print their
// template over three named data sources instead; the claim and the notice
// are RTF letters filled without a word processor. The wordings are plain
// functions (accountdocuments.h). Every command first empties the variables
// its document prints, and every key reaches SQL bound.
#include "platform/decimal.h"

#include <QString>

class QMenu;
class QWidget;

namespace accounts {
class AccountEditor;
}
namespace report {
class PreviewWindow;
}

namespace reports {

// Installs the menu builder of the account editor and the passport-office
// certificates' way to this engine (called at start).
void registerAccountCommands();
// A passport-office certificate of `kind` ("SprSostSemi" ...) for the account
// and the resident, by the account editor's report engine.
report::PreviewWindow *showPassportCertificate(const QString &kind, int lsNpp, int residentNpp,
                                               QWidget *parent = nullptr);
// Fills `menu` with the items in their order, each running its command on
// `editor`'s open account.
void fillAccountReportsMenu(accounts::AccountEditor &editor, QMenu &menu);

// The commands; the preview, or null when the command ended without one.
enum class ResidentCertificateCommand { NoDebt, Payment, Municipal };
report::PreviewWindow *printResidentCertificate(accounts::AccountEditor &ed, ResidentCertificateCommand which);
report::PreviewWindow *printBalanceValue(accounts::AccountEditor &ed);
report::PreviewWindow *printAccountCopy(accounts::AccountEditor &ed);
report::PreviewWindow *printRegisterExtract(accounts::AccountEditor &ed, bool second);
report::PreviewWindow *printReconciliation(accounts::AccountEditor &ed, bool byServices);
report::PreviewWindow *printHousingDocument(accounts::AccountEditor &ed);
report::PreviewWindow *printSubsidyAct(accounts::AccountEditor &ed);
report::PreviewWindow *printSubsidyAnswer(accounts::AccountEditor &ed);
// "Справка по начислениям в субсидии": the residents to name ("КОМУ ВЫДАНА
// СПРАВКА"), the month before's subsidised charges under the page's slice,
// the page's period and slice of the account, with or without the debt.
report::PreviewWindow *printSubsidyCharges(accounts::AccountEditor &ed);

// "Претензия" (kind 0) and "Уведомление" (kind 1) for the period and slice
// of the page "К оплате - оплачено"; the path of the copy, empty when none
// was made.
QString printDebtorNotice(accounts::AccountEditor &ed, int kind);

// Makes, fills and opens one claim or notice: the template "Report/<stem>.rtf"
// and the copy "ReportSave/<stem>_<dd.MM.yyyy>_<n>.rtf" of the data folder,
// else of the program folder. A template that is no RTF is told with its
// name; no copy anywhere gives "Невозможно создание файла! Обратитесь к
// разработчикам.". Only a written copy gets the closing message and is
// opened. `month` 1..12; `share` the slice's share key.
QString makeDebtorNotice(int lsNpp, int month, int year, const Decimal &debt, int share, int kind,
                         QWidget *parent = nullptr);

} // namespace reports
