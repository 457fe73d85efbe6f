#pragma once
// The windows of the corrections by hand, members of the reference-book
// family: the lists "Ручной перерасчет" (A_T_NACHPERRUK) and "Ручной ввод
// сальдо" (A_T_SALDOPERRUK) with their cards, docked by the account editor
// with the account's key (and the first also by a balance-transfer card with
// its document). Saving and deleting go through manualrecalc.h, one
// transaction each.
#include "billing/manualrecalc.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QComboBox;
class QLabel;
class LookupEdit;

namespace billing {

refbooks::BookDescription manualRecalcBook();  // T_NACHPERRUK "Ручной перерасчет"
refbooks::BookDescription manualBalanceBook(); // T_SALDOPERRUK "Ручной ввод сальдо"

class ManualEntryList : public refbooks::BookList {
    Q_OBJECT
public:
    ManualEntryList(const refbooks::BookDescription &d, ManualKind kind, QWidget *parent = nullptr);

    ManualKind kind() const { return m_kind; }
    // Only the rows of one balance-transfer document (a card's page).
    void setDocumentFilter(int document);
    // The service-group filter of the opening balances: 0 all groups, else
    // the index of the group in the box.
    void chooseServiceFilter(int index);

    void deleteRow() override;

    QLabel *footerSum;                    // the sum of the rows under the grid
    QComboBox *serviceFilter = nullptr;   // sComboBoxUslugs (opening balances only)

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillServiceFilter();
    void updateFooter();
    void applyFilters();
    ManualKind m_kind;
    int m_document = 0; // 0: no document filter
    QList<int> m_serviceCodes; // per entry of serviceFilter after the first
    int m_serviceCode = 0;     // 0: all groups
    bool m_filterFilled = false;
};

class ManualEntryEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    ManualEntryEditor(const refbooks::BookDescription &d, ManualKind kind, QWidget *parent = nullptr);

    QSpinBox *groupKey;      // <STEM>_USLUGS_ID, hidden
    LookupEdit *groupName;   // USLUGS_NAME "Услуга"
    QLineEdit *sumEdit;      // <STEM>_SUMMA "Сумма"
    QLineEdit *basisEdit;    // <STEM>_OSNOV "Основание"
    QComboBox *shareCombo;   // DOLI_NAME "Доля"
    QSpinBox *documentKey;   // <STEM>_DOC_ID, hidden
    QList<int> ShareKeys;    // the keys of shareCombo's entries, same index

    // The entry as the card holds it.
    ManualEntry entry() const;
    void chooseGroup();

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    void writeRow(bool insert) override;

private:
    void fillShares(int account, int selectKey, bool byKey);
    QSpinBox *accountKey() const;
    ManualKind m_kind;
};

} // namespace billing
