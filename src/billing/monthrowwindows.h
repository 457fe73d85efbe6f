#pragma once
// The month rows on screen, shared by the certificates and the rate
// recalculation:
//
// - monthRowsBook(): the book of a month-row table.
// - MonthRowEditorOf<Base>: an editor of a month row over the editor `Base`
//   of its family; it refuses a row to be calculated whose days are
//   impossible, with the table's own refusal, and puts the cursor on the
//   first day.
// - MonthRunWindow: the run window, the month rows docked over its button
//   strip ("Продолжить перерасчет", any buttons of the caller's, "Закрыть",
//   "Ок"); shown over a modal editor without a modal loop, and back to its
//   own parent once closed. "Ок" and "Закрыть" close and write nothing.
#include "billing/monthrows.h"
#include "platform/messages.h"
#include "refbooks/bookdescription.h"

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QPushButton;

namespace billing {

// The book of a month-row table ("Информация о перерасчете"): the list's
// query, columns and the editor's fields; the caller adds its list and editor.
refbooks::BookDescription monthRowsBook(const MonthRowTable &table);

// Shows a month row's refusal and puts the cursor on the first day; false
// when the row was refused.
bool acceptMonthRow(const MonthRowTable &table, const MonthRow &row, QWidget *firstDay);

template <class Base>
class MonthRowEditorOf : public Base {
public:
    template <class Description>
    MonthRowEditorOf(MonthRowTable table, const Description &description, QWidget *parent)
        : Base(description, parent), m_table(std::move(table))
    {
    }

    // The row as the inputs hold it.
    MonthRow typedRow() const
    {
        return typedMonthRow(m_table, [this](const QString &column) { return this->columnValue(column); });
    }

protected:
    bool inputValid() override
    {
        // A month to be calculated is weighted by its days: impossible ones
        // would give wrong sums or a division by zero.
        if (!acceptMonthRow(m_table, typedRow(), this->input(m_table.column("DATEN_A"))))
            return false;
        return Base::inputValid();
    }

private:
    MonthRowTable m_table;
};

class MonthRunWindow : public QDialog {
    Q_OBJECT
public:
    // The window `name` with the title `title`, its rows docked in the panel
    // `panelName`.
    MonthRunWindow(const QString &name, const QString &title, const QString &panelName, QWidget *parent = nullptr);

    QWidget *monthsPanel;         // the docked month rows
    QPushButton *continueButton;  // sButton2 "Продолжить перерасчет"
    QPushButton *closeButton;     // sButtonCencel "Закрыть"
    QPushButton *okButton;        // sButtonOk "Ок"

protected:
    // A button of the strip after "Продолжить перерасчет".
    QPushButton *addButton(const char *name, const QString &text, int width);
    // Shows the window over `over`, which stays usable.
    void showOver(QWidget *over);
    // Docks the month rows in monthsPanel; called when the window is shown.
    virtual void dockRows() = 0;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    QPushButton *makeButton(const char *name, const QString &text, int width);
    QPointer<QWidget> m_home; // the parent it was made with
    QWidget *m_strip;
    QHBoxLayout *m_buttons;
    int m_added = 0; // buttons of the caller's
};

} // namespace billing
