#pragma once
// Service codes of the city centre (S_USLUGS, "Услуга"): the list filtered by
// calculation rule that chooses by USLUGS_ID, and the editor that keeps
// USLUGS_ID and the centre's code unique.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QComboBox;
class QPushButton;

namespace housing {

class ServiceCodeList : public refbooks::BookList {
    Q_OBJECT
public:
    ServiceCodeList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QComboBox *ruleCombo;          // sComboBoxUSL (names)
    QList<int> RuleKeys;           // sComboBoxUSLId, index for index
    QPushButton *recalcButton;     // sButton3 "Полный перерасчет"
    bool FilterAdjusted = false;

    void chooseRow() override;
    // The rule chosen now (-1 without rules).
    int currentRule() const;

protected:
    void showEvent(QShowEvent *e) override;
    QString listSql() const override;
    QList<fb::Value> listParams() const override;

private:
    void fillRules();
    bool m_filling = false;
};

class ServiceCodeEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    using BookEditor::BookEditor;

protected:
    bool inputValid() override;
};

} // namespace housing
