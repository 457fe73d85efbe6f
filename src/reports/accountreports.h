#pragma once
// The account editor's report engine: the certificates and statements a
// clerk prints for the account the editor shows ("Отчеты", "Отчеты ПС").
//
// It is a manual build of the report layer, nothing more: the kind and the
// editor's fields go in, the template's bands come out in the order the kind
// prescribes, so a test reads PreparedReport::bandNames() and textsOfBand()
// without a window. A print command of the editor follows one contract:
//
//     auto *ed = windows::instanceAs<accounts::AccountEditor>("A_T_LS_E");
//     app().reportVars.insert("directorfio", ...);      // 1. its variables
//     ed->ReconcileDateFrom = ...;                      // 2. the fields its kind reads
//     ed->AccountReportKind = "aktsverki";              // 3. the kind
//     reports::showAccountReport(reports::accountReportInput(*ed), "aktsverki.frf", ed); // 4.
//
// showAccountReport looks the template up (loadReportTemplate: the data
// folder's Report, the program's, then the user's choice; a cancelled choice
// ends the command), builds it and shows the preview, which does not block.
//
// The kinds, compared exactly (another value or letter case builds an empty
// document): the eleven of the standard certificate layout
// (standardAccountReportKinds), "SprGcjsAktSverki", "OtvetVGCGS",
// "aktsverki", "aktsverkiuslugs" and "ejd". Bands the template lacks are
// passed over. Amounts go into variables as text with two decimals and the
// decimal comma ("0,00"), dates as dd.MM.yyyy, an empty date as nothing;
// every value reaches SQL bound.
//
// The letterhead: for "sprbalans", "SprJil", "aktsverki", "aktsverkiuslugs",
// "SprGcjsAktSverki" and "OtvetVGCGS", while app().EpdHeaderKind is 1, the
// rich-text object "RichShapka" gets the RTF of "шапка.rtf" (the data
// folder's Report, then the program's, then the user's choice) each time it
// is printed; the template's own content stays when the file is not chosen
// or is no RTF. The shipped sample letterhead prints as it is, and the user
// is told once a session that it is the sample and where the office's own
// goes (noteSampleLetterhead).
#include "accounts/accountrecord.h"
#include "accounts/reportfields.h"
#include "platform/reportengine.h"

#include <QStringList>
#include <memory>

class QWidget;

namespace accounts {
class AccountEditor;
}
namespace report {
class PreviewWindow;
}

namespace reports {

// What the engine reads: the editor's report fields, the open account and
// the card as it stands (saved or not).
struct AccountReportInput : accounts::EditorReportFields {
    int EditNpp = 0;         // LS_NPP of the open account
    int CardNpp = 0;         // LS_NPP as the card shows it
    accounts::Card card;     // LS_NOMLS, LS_ADRES_ID, flat, floor, areas, yes/no lists ...
    QString TipGilFondName;  // the texts of the card's lookups
    QString FormaSobstvName;
};

// The input as the editor holds it now.
AccountReportInput accountReportInput(const accounts::AccountEditor &editor);

// The sixteen kinds in the order they are tested, and the eleven of the
// standard certificate layout.
const QStringList &accountReportKinds();
const QStringList &standardAccountReportKinds();
// The kinds whose "RichShapka" takes the letterhead file.
bool takesLetterhead(const QString &kind);

// The build of `in.AccountReportKind` on `r` (to be called as its
// onManualBuild, or from one).
void buildAccountReport(report::Report &r, const AccountReportInput &in);
// The before-print hook: the letterhead into "RichShapka" where the kind
// and app().EpdHeaderKind ask for it.
void fillLetterhead(report::ObjectEvent &e, const QString &kind, QWidget *parent = nullptr);
// Whether the letterhead's rich text is the shipped sample's
// ("Управляющая организация / Адрес, телефон").
bool isSampleLetterhead(const QString &html);
// Called with every letterhead about to print (certificates and the ЕПД's
// subsidy certificate alike): when it is the sample, the user is told, once
// a session, that it is and where the office's own letterhead goes.
void noteSampleLetterhead(const QString &html, const QString &path, QWidget *parent = nullptr);
// Tests: the next sample letterhead is told again.
void forgetSampleLetterheadNotice();
// Both hooks on `r`, with a copy of `in`.
void attachAccountReport(report::Report &r, const AccountReportInput &in, QWidget *parent = nullptr);

// Finds and loads the template and builds it. Null when the template was not
// found or could not be read (the user was told) or the build failed (the
// error handler was told).
std::shared_ptr<report::PreparedReport> prepareAccountReport(const AccountReportInput &in,
                                                             const QString &templateName,
                                                             QWidget *parent = nullptr);
// prepareAccountReport and the preview. Null when nothing was built.
report::PreviewWindow *showAccountReport(const AccountReportInput &in, const QString &templateName,
                                         QWidget *parent = nullptr);

// The statement by services has one column per month and a total column in
// 18 column pairs: a range of more than 17 months is refused. The refusal's
// text, empty when the range may be built.
QString serviceRangeRefusal(const QDate &from, const QDate &to);
// The same, told to the user; false when refused.
bool checkServiceRange(const QDate &from, const QDate &to);

// The account's address as the reconciliation statements print it: a
// leading blank, the street without its type, house, quarter, block and
// building parts, then " кв." and the flat with its letter.
QString reconcileAddress(int lsNpp);

} // namespace reports
