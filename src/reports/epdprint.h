#pragma once
// The print commands of the single payment document (ЕПД): "Отчеты" > "ЕПД"
// of the main menu (N29) for the whole base or a selection, and "Платежки"
// of one account in the account editor. Both ask the options window
// (epdoptions.h), choose the ledger rows with selectLedgerRows and run the
// variant through the build frame.
#include "reports/epdrules.h"
#include "reports/frame.h"

#include <memory>

class QWidget;

namespace accounts {
class AmountsDuePage;
}
namespace report {
class PreparedReport;
class PreviewWindow;
}

namespace reports::epd {

// What the main-menu print says when no document answers the options; with
// the share slices asked for together with the certificate or the
// rate-recalculation slices it says where those recalculations are: an
// account billed by shares has them on its shares' bills, never on bills of
// their own.
QString noMatchingDocumentText(const EpdOptions &o = EpdOptions());

// The two passes of the main-menu print after its dialogs. `whole` is null
// when the run ended (a cancelled template choice, a refused percentage):
// the share pass then does not run. `shares` is null when the share pass
// has no rows.
struct MainMenuRun {
    std::shared_ptr<report::PreparedReport> whole, shares;
    int shareRows = 0; // the ledger rows the share pass printed from
};
MainMenuRun prepareMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection, int month, int year,
                               QWidget *parent = nullptr);

// The two passes of the main-menu print straight into PDF files, the share
// pass (when it has rows) into `sharesPdf`: each page goes into its file as
// it is made, so a run of the whole base holds one document's rows and a
// page or two, not the period's rows and pages. A pass not `built` wrote
// nothing (see reports::writeKindPdf); the share pass is left out as
// prepareMainMenuEpd leaves it out.
struct MainMenuFiles {
    KindPdf whole, shares;
};
MainMenuFiles writeMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection, int month, int year,
                               const QString &wholePdf, const QString &sharesPdf, QWidget *parent = nullptr);

// The two passes of the main-menu print, each into a preview of compact
// pages (reports::previewKindAsMade): a preview opens at its first page as
// soon as that is made, and holds its pages compactly, so the whole base's
// documents fit a preview. The previews opened; the share pass is left out
// as prepareMainMenuEpd leaves it out.
QList<report::PreviewWindow *> previewMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection,
                                                  int month, int year, QWidget *parent = nullptr,
                                                  const std::function<void(report::PreviewWindow &)> &onPage = {});

// "Отчеты" > "ЕПД": the period and selection dialog, the options, both
// passes, each shown in a preview of its own (previewMainMenuEpd). The
// previews shown.
QList<report::PreviewWindow *> printEpdForSelection(QWidget *parent = nullptr);

// One account's documents for a period and a due slice (the page's share,
// certificate and rate-recalculation codes), always one per sheet: one
// document per slice that has rows. Null when the run ended.
std::shared_ptr<report::PreparedReport> prepareAccountEpd(const QString &kind, const EpdOptions &o, qint64 account,
                                                         int month, int year, int share, int certificate, int rate,
                                                         QWidget *parent = nullptr);

// "Платежки" of the amounts-due page (and "ЕПД" of the editor's "Отчеты"
// after it brought the page to the front): the options, then the account's
// documents for the page's period and slice. The preview, or null.
report::PreviewWindow *printEpdForAccount(accounts::AmountsDuePage &page);

// The subsidy certificate's PrevMonthSubsidyCharges: the month before
// (months from 0) of the account under the same slice codes as the
// certificate's own rows, over the services of S_USLUG with USLUG_SUBSID 1.
Decimal previousMonthSubsidyCharges(qint64 account, int month, int year, int share, int certificate, int rate);

// "reklama" of the templates: ASSIST_REKLAMA_EPD of the organisation (1: no
// advertisement on the documents), 0 without an organisation row.
void setAdvertisementVariable();

// Registers the menu item "N29" and the page's "Платежки".
void registerEpdCommands();

} // namespace reports::epd
