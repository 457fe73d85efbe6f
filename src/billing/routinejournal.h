#pragma once
// The journal of routine operations (S_REGLAMENTDO): what the office has to
// do periodically, with its state. The journal "AREGLAMENTDO" (main menu
// "Сервис > Журнал регламентных операций") and its editor
// "A_S_REGLAMENTDO_E" are members of the reference-book window family.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <QColor>

class QCheckBox;
class QTimeEdit;

namespace billing {

// Status 0 "В процессе", 1 "Выполнено", 2 "Не выполнено".
const QStringList &routineStatusNames();
// The colour of a row by its status (invalid: the grid's own).
QColor routineStatusColour(int status);

// Sets the status of one operation; nothing is written when it has that
// status already. True when the row changed.
bool setRoutineStatus(fb::Database &db, int npp, int status);

refbooks::BookDescription routineJournalBook();

class RoutineJournal : public refbooks::BookList {
    Q_OBJECT
public:
    enum class View { Visible, InProgress, Everything };

    RoutineJournal(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    View view() const { return m_view; }
    // The pop-up "Изменить статус": the current row gets `status`.
    void changeStatus(int status);

    QCheckBox *showAllBox;     // "Показать все"
    QCheckBox *inProgressBox;  // "Только в процессе"
    QCheckBox *hiddenBox;      // "Показать невидимые"
    QAction *showAllAction, *inProgressAction, *hiddenAction;
    QAction *statusActions[3]; // "В процессе", "Выполнено", "Не выполнено"

private:
    void setView(View v);
    View m_view = View::Visible;
};

class RoutineEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    RoutineEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    QTimeEdit *timeEdit; // REGLAMENTDO_VREMA

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

void registerRoutineJournal();

} // namespace billing
