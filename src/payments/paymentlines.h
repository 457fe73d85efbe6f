#pragma once
// The payment lines of an account, docked by the account editor's page
// "История расчетов":
// - "A_T_OPLAT" ("Распределение оплаты по услугам"): the lines with the share
//   and service filters; its commands change lines only under
//   AdminComputedEdit (the lines are the spread's, not typed), through the
//   line editor "A_T_OPLAT_E";
// - "AOplatsLSReestrUslug" ("Оплаты по услугам") and "AOplatsLSReestr"
//   ("Оплаты по реестрам"): read-only views of the lines with their payment
//   and register, and of the payments with their register, with the value of
//   the cell under the mouse in "GridHint".
// The account comes through the hidden key control the host fills and
// reaches the server as a bound parameter.
#include "billing/chargelists.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QTableView;

namespace fb {
class QueryModel;
}

namespace payments {

class SumFooter;

class LineList : public billing::ComputedRowsList {
    Q_OBJECT
public:
    LineList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
};

class LineEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    LineEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

protected:
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

refbooks::BookDescription linesBook();

// A read-only view of an account's payments.
class PaymentsView : public QDialog {
    Q_OBJECT
public:
    struct Column {
        QString field, title;
        bool sum = false;
    };
    PaymentsView(const QString &name, const QString &caption, const QString &keyName, const QString &sql,
                 const QList<Column> &columns, QWidget *parent = nullptr);

    // Reads the account's rows again.
    void reopen();
    int rowCount() const;

    QSpinBox *accountKey;  // hidden, named after the account column
    QTableView *grid;      // cxGrid1DBTableView1
    SumFooter *footer;
    QLineEdit *gridHint;   // GridHint
    fb::QueryModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    QString m_sql;
    QList<Column> m_columns;
    fb::QueryModel *m_model;
};

PaymentsView *makeLinesView(QWidget *parent);    // "AOplatsLSReestrUslug"
PaymentsView *makePaymentsView(QWidget *parent); // "AOplatsLSReestr"

} // namespace payments
