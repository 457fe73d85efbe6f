// The books the system keeps for its own bookkeeping: yes/no values, kinds of
// account range, positions, employees of the suppliers and user rights.
#include "bookeditor.h"
#include "bookregistry.h"
#include "guardedlists.h"
#include "plainbook.h"

#include <QSpinBox>

namespace refbooks {

namespace {

// A new employee belongs to the supplier whose editor docked the list, and
// to no supplier (0) when the list was opened on its own.
class EmployeeEditor : public BookEditor {
public:
    using BookEditor::BookEditor;

protected:
    void afterClear() override
    {
        BookEditor::afterClear();
        if (!ParentKey)
            if (auto *s = qobject_cast<QSpinBox *>(input(QStringLiteral("SOTRUDNIK_POSTAVSHIKS_ID"))))
                s->setValue(0);
    }
};

} // namespace

BookDescription yesNoBook()
{
    // Yes/no columns store the code (0, 1), not the key. Every change waits
    // for the protection, even on an empty list.
    BookDescription d =
        codeNameBook(QStringLiteral("S_DANET"), QStringLiteral("Да/Нет"), Protection::Whole, DeleteCheck::None);
    d.makeList = makeListOf<ProtectionFirstList>();
    return d;
}

BookDescription accountRangeKindsBook()
{
    return codeNameBook(QStringLiteral("S_INTERVALNOMLS"), QStringLiteral("Интервал л/с"), Protection::Whole,
                        DeleteCheck::None);
}

BookDescription positionsBook()
{
    return codeNameBook(QStringLiteral("S_DOLGNOST"), QStringLiteral("Должности"), Protection::None, DeleteCheck::None);
}

BookDescription employeesBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_SOTRUDNIK");
    d.caption = QStringLiteral("Сотрудник");
    d.listQuery = QStringLiteral("select\nS_SOTRUDNIK.*,\nDOLGNOST_NAME\nfrom \nS_SOTRUDNIK \n"
                                 "left join S_DOLGNOST on (SOTRUDNIK_DOLGNOST_ID=DOLGNOST_NPP) ");
    d.columns = {{"SOTRUDNIK_FAMILIA_INICIALU", "ФИО", 110},
                 {"DOLGNOST_NAME", "Должность", 92},
                 {"SOTRUDNIK_TELEPHONE", "Телефон", 83}};
    d.deleteCheck = DeleteCheck::None;
    d.hasCode = false;
    d.nameColumn = QStringLiteral("SOTRUDNIK_FIO_FULL");
    d.nameLabel = QStringLiteral("ФИО");
    d.nameRequired = false; // an employee may be written with no name at all
    // The supplier's editor docks the list and gives new employees its key.
    d.parentKeyColumn = QStringLiteral("SOTRUDNIK_POSTAVSHIKS_ID");
    EditField position{"SOTRUDNIK_DOLGNOST_ID", "Должность", FieldKind::Lookup};
    position.lookupTable = QStringLiteral("S_DOLGNOST");
    d.fields = {position,
                {"SOTRUDNIK_FAMILIA_INICIALU", "ФИО (инициалы)"},
                {"SOTRUDNIK_TELEPHONE", "Телефон"}};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new EmployeeEditor(desc, parent);
    };
    return d;
}

BookDescription userRightsBook()
{
    return codeNameBook(QStringLiteral("S_RULLS"), QStringLiteral("Права пользователей"), Protection::None,
                        DeleteCheck::None);
}

QList<BookDescription> systemBooks()
{
    return {yesNoBook(), accountRangeKindsBook(), positionsBook(), employeesBook(), userRightsBook()};
}

} // namespace refbooks
