#pragma once
// The edit window of a described book: key "Код", code "ID", name and the
// member's fields on the page "Основная информация", the buttons
// "Записать", "Ок", "Закрыть". EditDialogBase gives the caption modes, the
// change mark, the close question and the keys; this class loads the row,
// checks the input and writes it through <TABLE>_I / <TABLE>_U.
//
// A member that needs more derives from it, adds inputs in its constructor
// (named after their columns: they are written by name) and overrides the
// virtual steps.
#include "bookdescription.h"
#include "shell/editdialog.h"
#include "shell/numberedit.h"
#include "platform/fbdb.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <optional>

class QFormLayout;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QLineEdit;

namespace refbooks {

class BookList;

class BookEditor : public EditDialogBase {
    Q_OBJECT
public:
    BookEditor(const BookDescription &description, QWidget *parent = nullptr);

    const BookDescription &description() const { return m_desc; }

    // Set by a docked list before a new row: the parent's key, written into
    // the parent-key column of new rows. Cleared by the list otherwise.
    std::optional<int> ParentKey;
    // The list that opened the window; it is moved to each written row.
    QPointer<BookList> Caller;

    // The shown name of a reference to `table`: "S_TIPCITY" -> "TIPCITY_NAME".
    static QString usageStemName(const QString &table);
    // The name input of the lookup field `f` of `d`: the book's shown name
    // (usageStemName) for the first lookup of that book, and the field's own
    // for a further one ("ASSIST_RS_STREET_ID" of T_ASSIST -> "RS_STREET_NAME"),
    // so that every lookup writes its own key and name only.
    static QString lookupNameOf(const BookDescription &d, const EditField &f);

    // The input of a column, nullptr when the window has none.
    QWidget *input(const QString &column) const;

    QTabWidget *pages;          // PageControl1
    QWidget *mainPage;          // TabSheet1 "Основная информация" (scrolls when long)
    QWidget *extraPage;         // TabSheet2 "Дополнительная информация"
    QFormLayout *fieldsLayout;  // the labels and inputs of the first page
    QSpinBox *keyEdit;          // <X>_NPP, read-only
    IntegerEdit *codeEdit = nullptr; // <X>_ID
    QLineEdit *nameEdit = nullptr; // <X>_NAME (or the member's name column)
    QPushButton *saveButton;    // sButtonSave "Записать"
    QPushButton *okButton;      // sButtonOk "Ок"
    QPushButton *closeButton;   // sButtonCencel "Закрыть"

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    void writeRow(bool insert) override;
    bool saveAllowed() override;
    QStringList fieldTables() const override;
    fieldrules::OutsideValue outsideValue(const QString &related) const override;

    // The value of a column as the inputs hold it (for columns without an
    // input: what the row had when loaded).
    virtual fb::Value columnValue(const QString &column) const;
    // Checks of the typed values; each refusal shows its message.
    virtual bool inputValid();
    // Writes what hangs on the row in the same transaction, after the row
    // itself (`npp` its key, also for a new row).
    virtual void writeMore(fb::Transaction &tr, int npp, bool insert)
    {
        Q_UNUSED(tr);
        Q_UNUSED(npp);
        Q_UNUSED(insert);
    }

    // The row as loaded (every column of the table and the joined names).
    QHash<QString, fb::Value> m_row;

private:
    void addField(const EditField &f);
    void chooseLookup(const EditField &f);
    const EditField *fieldOf(const QString &column) const;
    struct TableColumn {
        QString name;
        bool computed = false;
        int scale = 0;      // decimals of a NUMERIC column
    };
    const QList<TableColumn> &tableColumns();

    BookDescription m_desc;
    QHash<QString, QWidget *> m_inputs;
    QList<TableColumn> m_tableColumns;
    quint64 m_columnsGen = 0;

    fb::Transaction IBTransactionSelect;
    fb::Query IBQuerySelect;
    fb::Transaction IBTransactionIBStoredProcElement;
    fb::StoredProc IBStoredProcElement;
};

} // namespace refbooks
