#pragma once
// The windows of saved selections, members of the reference-book family:
//   "A_T_OTBOR" / "A_T_OTBOR_E"     the selections ("Отбор"), filtered by group;
//                                   the editor's page "Условия отбора" docks
//                                   the conditions;
//   "A_T_OTBORUSL" / "A_T_OTBORUSL_E" the conditions of one selection;
//   "A_S_OTBORUSL_GROUP" / "_E"     the groups selections are filed under
//                                   ("Группа льгот"), a plain book.
// Selections and their conditions are every user's working tools: they are
// kept also in an archive database, where the groups are not.
#include "platform/fbdb.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "selections/fieldcatalogue.h"

class BlankDateEdit;
class LookupEdit;
class QComboBox;
class QLineEdit;
class QSpinBox;
class IntegerEdit;
class NumberEdit;

namespace selections {

// Deletes a selection and its conditions in one transaction.
void deleteSelection(fb::Database &main, int key);

// A list whose commands meet no archive guard: New, Copy and Choose as the
// family has them otherwise; Delete asks and calls `deleteKey`.
class UnguardedList : public refbooks::BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    void newRow() override;
    void copyRow() override;
    void deleteRow() override;
    void chooseRow() override;

protected:
    // Deletes the row `key` (the family's <TABLE>_D by default).
    virtual void deleteKey(int key);
};

// "A_T_OTBOR": the selections by name, narrowed by the group combo "Группа".
class SelectionList : public UnguardedList {
    Q_OBJECT
public:
    SelectionList(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    QComboBox *groupFilter; // sComboBoxOtborGroup: "все отборы", then every group
    QComboBox *groupKeys;   // sComboBoxOtborGroupID (hidden): -1, then the groups' keys
    // Refills the group combo and stands on "все отборы".
    void fillGroups();

protected:
    void showEvent(QShowEvent *e) override;
    void deleteKey(int key) override;

private:
    void groupChosen(int index);
    bool m_filling = false;
};

// "A_T_OTBOR_E": name, code, "Как объединять условия", group; the page
// "Условия отбора" docks "A_T_OTBORUSL" once the selection is written.
class SelectionEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    SelectionEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    QWidget *conditionsPanel; // PanelOTBORUSL

protected:
    void afterClear() override;
    void showRow() override;
    bool saveAllowed() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void pageChanged(int index);
};

// "A_T_OTBORUSL_E": one condition. The caption chooses the value control and
// the operators from the field catalogue; the condition text follows every
// change.
class ConditionEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    ConditionEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QComboBox *groupBox;        // sComboBoxGroup "Группы характеристик"
    QComboBox *captionBox;      // OTBORUSL_NAME "Наименование"
    QComboBox *fieldBox;        // OTBORUSL_Field (hidden)
    QComboBox *operatorBox;     // OTBORUSL_ZNAK "Знак"
    QComboBox *sqlOperatorBox;  // OTBORUSL_ZNAKE (hidden)
    IntegerEdit *integerEdit;   // OTBORUSL_INTEGER
    QLineEdit *stringEdit;      // OTBORUSL_STRING
    LookupEdit *referenceName;  // OTBORUSL_SPR_NAME
    QSpinBox *referenceKey;     // OTBORUSL_SPR_VALUE (hidden)
    NumberEdit *fractionEdit;   // OTBORUSL_DOUBLE
    QComboBox *yesNoBox;        // OTBORUSL_DANET "нет"/"да"
    BlankDateEdit *dateEdit;    // OTBORUSL_DATE
    QLineEdit *conditionText;   // OTBORUSL_TEXT "Строка условия" (read-only)

    // The field of the chosen caption; nullptr when none is chosen.
    const CatalogueField *currentField() const;
    // The value control the caption's kind shows.
    QWidget *valueControl() const;
    // The value as the condition text writes it.
    QString valueText() const;
    // "Группы характеристик": the captions of a group, nothing chosen.
    void groupChosen(int index);
    // A caption chosen: values reset, the kind's control and operators shown.
    void captionChosen(int index);
    // The picker of the reference value.
    void chooseReference();
    void rebuildText();
    // What a save writes into a column.
    fb::Value columnValue(const QString &column) const override;

protected:
    void afterClear() override;
    void showRow() override;
    bool saveAllowed() override;
    bool inputValid() override;

private:
    void showKind(const CatalogueField *f);
    bool m_loading = false; // values being put in place: the text waits
    bool m_filling = false; // combos being refilled: no choice is made
};

// The descriptions of the three books.
refbooks::BookDescription selectionsBook();
refbooks::BookDescription conditionsBook();
refbooks::BookDescription conditionGroupsBook();

} // namespace selections
