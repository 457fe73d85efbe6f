#pragma once
// The managing organisation (T_ASSIST, one row) and its bank accounts
// (T_ASSIST_RS).
#include "refbooks/booklist.h"
#include "refbooks/bookeditor.h"

class QPushButton;
class QRadioButton;

namespace housing {

refbooks::BookDescription organisationBook();         // T_ASSIST "Управляющая организация"
refbooks::BookDescription organisationAccountsBook(); // T_ASSIST_RS "Расчетные счета"

// What the main window takes from the organisation: the header kind of the
// documents (0 simple, 1 from шапка.rtf) and the first digits of account
// numbers. A save applies them at once.
void applyOrganisationState(int headerKind, const QString &firstAccountDigits);

// The path of the letterhead file: <DbFolder>/Report/шапка.rtf.
QString letterheadPath();

class OrganisationList : public refbooks::BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    void newRow() override;
    void copyRow() override;
};

class OrganisationEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    OrganisationEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QRadioButton *simpleHeader;   // "Простая шапка"
    QRadioButton *fileHeader;     // "Шапка из файла"
    QPushButton *openHeaderButton; // "Открыть шапку для редактирования"
    QWidget *accountsPanel;       // the page "Расчетные счета"

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    void writeRow(bool insert) override;
};

} // namespace housing
