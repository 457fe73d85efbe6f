#pragma once
// The spreading editor: the part every window that spreads a sum over an
// account's amounts due shows the same way (the payment card, and the
// opening-balance, recalculation, benefit and subsidy entries, each with its
// SpreadVariant and its grid columns):
//
// - the periods of the charges database ("DBGridEhPeriods"), standing on the
//   latest after every opening;
// - the due-slice list ("sComboBoxKOplate") with its three hidden key lists
//   ("sComboBoxKOplate_DOLA_ID", "..._Spravki_ID", "..._STAVKIPER_ID");
// - the amounts-due grid of the period and slice ("DBGridEhKoplate1") with
//   its yellow footer of sums and the cell hint "GridHint";
// - the marks: a click in "Выбор|распределять" takes a row out of the
//   proportional spread or back in (only where the host allows and the row
//   has no sum given by hand), a click in "Выбор|сумма" asks the sum for the
//   row in "A_KOPLATE_RASPREDSUMMA" and takes the row out of the
//   proportional spread. The marks stay in the editor (MarkBook), keyed by
//   period, service and slice, until the host clears them.
//
// The host sets the account, reads rows() and marks() to spread, and hands
// back the entry's stored lines (setEntryLines) for the column of its sums.
#include "accounts/amountsdue.h"
#include "payments/paymentstore.h"
#include "payments/spread.h"
#include "platform/fbdb.h"

#include <QAbstractTableModel>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;

namespace payments {

// A column of the amounts-due grid.
struct DueColumn {
    enum Kind {
        Field,      // a column of T_KOPLATE
        YesNo,      // a 0/1 column of T_KOPLATE as "да"/"нет"
        Current,    // the open entry's sum on the row
        SpreadMark, // "распределять"
        ManualSum,  // the sum given by hand
    };
    Kind kind = Field;
    QString field;
    QString title;       // "upper|lower": two-level title
    bool footer = false; // summed in the footer
};

// The payment card's columns.
QList<DueColumn> paymentDueColumns();

class DueRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DueRowsModel(const QList<DueColumn> &columns, const MarkBook *marks, QObject *parent = nullptr);
    void load(const fb::Query &q, const QList<DueRow> &rows);
    void clear();
    void setCurrent(const QList<Decimal> &sums);
    void marksChanged();

    int rowCount(const QModelIndex &p = {}) const override;
    int columnCount(const QModelIndex &p = {}) const override;
    QVariant data(const QModelIndex &i, int role = Qt::DisplayRole) const override;
    QVariant headerData(int s, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    const QList<DueColumn> &columns() const { return m_cols; }
    // The value of a cell as a number (money columns), for the footer.
    Decimal amount(int row, int column) const;
    QString footer(int column) const;

private:
    QList<DueColumn> m_cols;
    const MarkBook *m_marks;
    QList<DueRow> m_rows;
    QVector<QVector<fb::Value>> m_values; // per row, per Field/YesNo column
    QList<Decimal> m_current;
};

class SpreadingEditor : public QWidget {
    Q_OBJECT
public:
    SpreadingEditor(const SpreadVariant &variant, const QList<DueColumn> &columns, QWidget *parent = nullptr);

    const SpreadVariant &variant() const { return m_variant; }
    // The further condition on the rows shown (an entry's choice of
    // services); takes effect with the next load.
    void setRowCondition(const QString &condition) { m_variant.rowCondition = condition; }

    // The account shown: 0 or below closes the periods and the amounts due;
    // otherwise the periods (on the latest) and the slice list ("весь л/с")
    // are read anew and, unless `load` is false or loading is on, the amounts
    // due shown.
    void setAccount(int account, bool load = true);
    int account() const { return m_account; }
    // While on, changes of the period or the slice load nothing (a stored
    // entry being put into the window).
    void setLoading(bool on) { m_loading = on; }

    bool hasPeriods() const;
    int periodMonth() const;
    int periodYear() const;
    QString periodName() const;
    // Puts the periods grid on that period; false, on the last period, when
    // there is none.
    bool selectPeriod(int month, int year);

    const QList<accounts::DueSlice> &slices() const { return m_slices; }
    int sliceIndex() const;
    // The visible and the three hidden lists on item `index`.
    void setSliceIndex(int index);
    // The chosen item's keys (the whole account when none is chosen).
    accounts::DueSlice currentSlice() const;

    // The amounts due of the chosen period and slice (with `allShares`:
    // every share row), then the entry's sums and the footer.
    void load(bool allShares = false);
    // Everything closed and emptied; the marks cleared.
    void clear();
    const QList<DueRow> &rows() const { return m_rows; }

    MarkBook &marks() { return m_marks; }
    const MarkBook &marks() const { return m_marks; }
    // Whether a click in "распределять" changes the mark.
    void setMarkToggleAllowed(bool on) { m_toggleAllowed = on; }
    // The entry's stored lines; their sums show per row.
    void setEntryLines(const QList<EntryLine> &lines);
    // The sum of the manual sums of the rows shown.
    Decimal manualTotal() const { return m_marks.manualTotal(m_rows); }

    // What a click in a cell of the amounts-due grid does.
    void clickCell(int row, int column);
    // The column of a kind (the first), -1 when the grid has none.
    int columnOf(DueColumn::Kind kind) const;

    DueRowsModel *model() const { return m_model; }

    QLabel *periodsHint;        // the hint over the periods
    QTableView *periodsGrid;    // DBGridEhPeriods
    QComboBox *sliceBox;        // sComboBoxKOplate
    QComboBox *shareKeys;       // sComboBoxKOplate_DOLA_ID, hidden
    QComboBox *certificateKeys; // sComboBoxKOplate_Spravki_ID, hidden
    QComboBox *rateKeys;        // sComboBoxKOplate_STAVKIPER_ID, hidden
    QTableView *dueGrid;        // DBGridEhKoplate1
    QTableWidget *dueFooter;    // the yellow footer
    QLineEdit *gridHint;        // GridHint

signals:
    void rowsLoaded();
    void marksChanged();

private:
    void periodChosen();
    void updateFooter();
    void syncFooterWidths();

    SpreadVariant m_variant;
    int m_account = 0;
    bool m_loading = false;
    bool m_toggleAllowed = true;
    fb::QueryModel *m_periods;
    QList<accounts::DueSlice> m_slices;
    QList<DueRow> m_rows;
    QList<EntryLine> m_entry;
    MarkBook m_marks;
    DueRowsModel *m_model;
};

} // namespace payments
