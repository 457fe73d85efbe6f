#pragma once
// The windows of the share distribution rules: the list
// "Перераспределение с л.с. на долю" ("A_T_NACHPERDOLA"), docked into the
// account editor by its account, with the service filter above the grid and
// the sum of the percents below it, and the rule's card ("A_T_NACHPERDOLA_E").
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QCheckBox;
class QComboBox;
class QLabel;
class LookupEdit;

namespace billing {

refbooks::BookDescription shareRulesBook();
// Registers both windows.
void registerShareDistributionWindows();

class ShareRulesList : public refbooks::BookList {
    Q_OBJECT
public:
    ShareRulesList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    // "расчеты по всем услугам", then every service group by name; the
    // group's USLUGS_ID as the item's data.
    QComboBox *groupFilter; // sComboBox1
    QLabel *percentSum;     // FooterPercent: the sum of the shown percents
    // Chooses the filter entry of `groupId` (-1: all groups) and reopens.
    void filterByGroup(int groupId);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillGroups();
    void applyFilter();
    void updateSum();
};

class ShareRuleEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    ShareRuleEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    LookupEdit *groupName;       // USLUGS_NAME, its button opens "A_S_USLUGS"
    QSpinBox *groupKey;          // NACHPERDOLA_USLUGS_ID (hidden)
    QComboBox *sourceShare;      // DOLI_NAME1
    QComboBox *targetShare;      // DOLI_NAME2
    QSpinBox *sourceKey;         // NACHPERDOLA_DOLI_ID1 (hidden)
    QSpinBox *targetKey;         // NACHPERDOLA_DOLI_ID2 (hidden)
    QLineEdit *descriptionEdit;  // NACHPERDOLA_OPISANIE, read-only
    QCheckBox *chargesCheck;     // NACHPERDOLA_NACH "Перераспределять начисления"
    QCheckBox *benefitsCheck;    // NACHPERDOLA_LG "Перераспределять льготы"

    // Sets the group as a choice in the lookup would.
    void setGroup(int groupId);

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;

private:
    void chooseGroup();
    void fillShares(int account);
    int account() const;
};

} // namespace billing
