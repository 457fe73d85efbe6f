#pragma once
// The list window of a described book: the grid of the list query with the
// commands New, Edit, Copy, Delete and Choose (popup menu and keys), "Реестр"
// (print preview of the grid) and "Обновить". It serves the main menu, the
// lookup protocol (LookupList) and docking into a page of a parent's editor.
//
// A member that needs more derives from it and overrides the virtual
// commands.
#include "bookdescription.h"
#include "platform/fbdb.h"
#include "shell/lookup.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;

namespace report {
class PreparedReport;
}

namespace refbooks {

class BookEditor;

class BookList : public QDialog, public LookupList {
    Q_OBJECT
public:
    BookList(const BookDescription &description, QWidget *parent = nullptr);

    const BookDescription &description() const { return m_desc; }

    // Commands, with their guards and questions.
    virtual void newRow();
    virtual void editRow();
    virtual void copyRow();
    virtual void deleteRow();
    virtual void chooseRow();
    void refresh();          // "Обновить"
    void printRegister();    // "Реестр": the preview of the grid

    // The register as the print makes it: the caption, the grid's visible
    // column titles and its rows.
    std::shared_ptr<report::PreparedReport> prepareRegister() const;

    // Reopens the list query (keeping the current row, or in lookup mode the
    // opener's key) and stands on LocateNpp.
    void reopen();
    // Reopens and stands on `key` (after the edit window wrote it).
    void reopenOn(int key);

    // Docking: the list fills `panel` and shows the rows whose parent-key
    // column holds `parentKey`; new rows get that key. Esc does not close it.
    // A list that several hosts dock moves into the panel of the last one.
    // Its inputs are no values of the host: they stay out of the host's
    // change mark, and the host's keys leave them alone.
    virtual void dock(QWidget *panel, int parentKey);
    bool isDocked() const { return m_docked; }

    // The grid's rows, the current row's key (-1 without rows).
    int rowCount() const;
    int currentRow() const;
    int currentKey() const;
    void setCurrentRow(int row);
    fb::Value value(int row, const QString &field) const;

    // The book's edit window ("A_<TABLE>_E").
    BookEditor *editor() const;

    // The sums the register print adds up under its rows, each under its
    // column (by field); none unless a member shows totals of its own.
    virtual QList<QPair<QString, Decimal>> registerTotals() const { return {}; }

    QTableView *grid;          // DBGridEh1
    QPushButton *printButton;  // sButton1 "Реестр"
    QPushButton *refreshButton; // sButton2 "Обновить"
    QMenu *popupMenu;          // PopupMenu1
    QAction *newAction, *editAction, *copyAction, *deleteAction, *chooseAction; // Nnew .. Nvibor
    QSpinBox *parentFilter = nullptr; // hidden, named after the parent-key column

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // The list query's text and its bound parameters (the described query,
    // filtered by the parent's key when docked); members with filters of
    // their own override them.
    virtual QString listSql() const;
    virtual QList<fb::Value> listParams() const;
    // More condition after the parent filter of a docked list (" and (...)").
    virtual QString extraCondition() const { return {}; }
    // Opens the edit window on `npp` (-1: new); editMode as the editor takes it.
    void openEditor(int npp, std::optional<bool> editMode);

    // The delete of a list whose rows go through a writer of their own
    // (entries, registers, payments, rate documents, readings): nothing in an
    // archive or an empty list, then "Удалить текущую запись?", the cursor
    // moved off the row, `remove(key)` under the wait cursor, the reopen.
    // What `remove` throws reaches the caller before the reopen. True when
    // the row went.
    bool deleteCurrentThrough(const std::function<void(int key)> &remove);
    // The question every delete asks; true on "Да".
    bool confirmDelete();
    // The cursor goes to the next row, or to the one before when the row
    // about to go is the last; the reopen comes back there.
    void moveOffCurrentRow();

    // Conditions a member adds to the list query (joined by "and", after the
    // parent's key), their bound values in order, and its order clause.
    QStringList filterConditions;
    QList<fb::Value> filterParams;
    QString orderClause;

    fb::Transaction IBTransactionSelect;
    fb::Query IBQuerySelect;
    fb::Transaction IBTransactionDelete;
    fb::StoredProc IBStoredProcDelete;

private:
    void enterPressed();
    void applyColumns();
    void locate(int key);
    bool deleteChecked(int key);

    BookDescription m_desc;
    fb::QueryModel *m_model;
    bool m_docked = false;
    bool m_columnsApplied = false;
};

} // namespace refbooks
