#pragma once
// The account editor "Лицевой счет": the card of one account, its lookups and
// field rules, the share-mode warnings, the consistency check on opening, and
// the commands "Записать", "Рассчитать" and "Ок". The business rules live in
// accountrecord.h and accountstore.h; this window collects and shows.
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "accounts/reportfields.h"
#include "accounts/editorpages.h"
#include "shell/editdialog.h"

#include <functional>

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class LookupEdit;

namespace accounts {

class AmountsDuePage;
class ClosedMonthPanel;
class DockingPage;

class AccountEditor : public EditDialogBase, public EditorReportFields {
    Q_OBJECT
public:
    explicit AccountEditor(QWidget *parent = nullptr);

    bool DropSharesOnSave = false;
    bool ResetResidentSharesOnSave = false;
    bool CalculateOnSave = false;

    // "Записать": refusals tell the user and return false; the window stays
    // open with its values.
    bool saveCard();
    // "Рассчитать": the write, then the account's calculation. Other windows
    // call it too. False when refused or failed.
    bool calculate();
    // "Ок" and F12: calculate, then close when that succeeded.
    void okCommand();

    // The card as the inputs hold it, and back.
    Card cardValues() const;
    void setCardValues(const Card &card);
    // The rule of one changed field, as typing runs it.
    void applyRules();

    QPlainTextEdit *errorMemo() const { return m_memo; }
    // What showing does beyond the common edit window: the new account's
    // starting values, or the consistency check of an existing one.
    void prepareCard();
    // The lookup of one reference field ("TIPZU" for TIPZU_NAME).
    void runLookup(const QString &stem);
    // The head counts of the open account as the database holds them after a
    // recount (a resident or share written or deleted elsewhere): the card
    // shows them, and a save or calculation keeps them. They are no change
    // of the card.
    void refreshHeadCounts();

    // The page "К оплате - оплачено": brought to the front (filled for the
    // account when another page was open), and what the prints read of it.
    AmountsDuePage *showAmountsDuePage();
    AmountsDuePage *amountsDuePage() const { return m_duePage; }

    // "Отчеты" (PopupMenuOtcheti): the report part fills the menu once, the
    // first time the button is pressed (the print commands live with the
    // report engine, which this library does not link).
    using ReportsMenuBuilder = std::function<void(AccountEditor &, QMenu &)>;
    static void setReportsMenuBuilder(ReportsMenuBuilder builder);
    QMenu *reportsMenu() const { return m_reportsMenu; }
    // Fills the menu when it is still empty.
    void prepareReportsMenu();

protected:
    void loadRow() override;
    void showRow() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool writeChecked(bool calculateAfter);
    void contractChanged(int oldKind, int newKind);
    void sharedCalculationChanged(int value);
    void setSharesButton();
    // The editor's closing: first pages, docked lists closed, EditNpp 0.
    void closingSteps();
    // Tab highlighting and the page shown.
    void pageDispatch();
    Card m_loaded;
    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_shares = nullptr; // "Доли" of the input page
    QTabWidget *m_cardPages = nullptr;
    DockingPage *m_inputPage = nullptr;
    DockingPage *m_historyPage = nullptr;
    // The pages of the account's certificate recalculation rows.
    QList<QPair<DockingHost *, DockingDescription>> m_rowPages;
    AmountsDuePage *m_duePage = nullptr;
    QMenu *m_reportsMenu = nullptr;
    ClosedMonthPanel *m_closedMonth = nullptr;
    bool m_keyPreview = true; // the window looks at keys on their way
    bool m_filling = false;
    QString m_areas; // the areas the total area was last computed from
};

// The books of the card's reference fields: stem -> list window.
QList<QPair<QString, QString>> cardLookups();

// After the residents or shares of `accountNpp` were recounted: the account
// editor, when it is open on that account, shows the new counts.
void headCountsChanged(int accountNpp);

} // namespace accounts
