#pragma once
// The docked lists of an account's computed rows in the account editor's
// page "История расчетов", members of the reference-book window family:
//
// - "A_T_NACHFULL" ("Полное начисление"): the period's full charges of the
//   account, with the share and service filter bar, and its editor
//   "A_T_NACHFULL_E" for the administrator;
// - "A_T_NACHFULLPERSPR" ("Перерасчет начислений") and
//   "A_T_LGPOTERIFULLPERST" ("Перерасчет льгот"): the rows the rate
//   recalculation wrote (kind 2), with editors that change the sum alone.
//
// Computed rows are the engine's: outside the administrator's setup mode
// (AdminComputedEdit) the commands change nothing. The account comes through
// the hidden key control the host fills; every condition, the account's key
// included, reaches the server as a bound parameter.
#include "platform/decimal.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace billing {

// One item of the share box: the shown text and its code ("-1" whole
// account, "-2" without shares, "-3" shares only, else the share's key).
struct FilterItem {
    QString text;
    int code = -1;
};

// The share box of an account: the three fixed items, then one per share,
// "доля № <DOLI_NPP> ,вл. <surname> <I>. <O>." (the owner's initials).
QList<FilterItem> shareFilterItems(fb::Database &db, int account);
// The condition of a share code on `column` ("" for the whole account) and
// its bound value.
QString shareCondition(const QString &column, int code, QList<fb::Value> *params);

// The list of one account's computed rows: share and service filter bar
// (optional), the cell hint "GridHint", the footer total of the sum column,
// and the guards of computed data.
class ComputedRowsList : public refbooks::BookList {
    Q_OBJECT
public:
    // `prefix` is the column stem ("NACHFULL"); `typeCondition` a fixed
    // condition on the table's own columns ("" for none).
    ComputedRowsList(const refbooks::BookDescription &description, const QString &prefix, bool filterBar,
                     const QString &typeCondition, const QString &order, QWidget *parent = nullptr);

    // The filter bar (nullptr without it).
    QComboBox *shareBox = nullptr;       // sComboBoxKOplate
    QComboBox *shareCodes = nullptr;     // sComboBoxKOplate_DOLA_ID, hidden
    QComboBox *serviceBox = nullptr;     // sComboBoxUslugs_Name
    QComboBox *serviceCodes = nullptr;   // sComboBoxUslugs_ID, hidden
    QComboBox *periodBox = nullptr;      // sComboBoxPeriod: the corrected months' names
    QLineEdit *gridHint;                 // GridHint
    QLabel *footerTotal;                 // the yellow total of the sum column

    // The total of the sum column over the shown rows.
    Decimal total() const;
    // The column the share filter tests, when it is not "<prefix>_DOLI_ID".
    void setShareColumn(const QString &column) { m_shareColumn = column; }

protected:
    // Adds the period box to the filter bar: "расчеты по всем периодам",
    // then the names in "<prefix>_NAMEPERIOD_A" of the account's rows.
    void addPeriodFilter();
    QString prefix() const { return m_prefix; }
    void showEvent(QShowEvent *e) override;
    QString extraCondition() const override;
    // The account the list is docked for (-1 undocked).
    int account() const;
    // Deletes the current row through `procName` after the question; the
    // cursor goes to the next row (the previous one when it was the last).
    void deleteCurrent(const QString &procName);

private:
    void fillFilters();
    void applyFilters();
    void updateTotal();

    QString m_prefix;
    QString m_typeCondition;
    QString m_shareColumn;
};

// "Полное начисление".
class FullChargesList : public ComputedRowsList {
    Q_OBJECT
public:
    FullChargesList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
};

// The full charge editor: every column of the row; the share is chosen by
// its number, the centre service by its code.
// An editor of rows the calculation computes (charges, recalculations), as
// the administrator corrects them by hand: each write takes the money guard
// (refused beside another user's recalculation run, in its words).
class ComputedRowEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    using refbooks::BookEditor::BookEditor;

protected:
    void writeRow(bool insert) override;
    void writeMore(fb::Transaction &tr, int npp, bool insert) override;
};

class FullChargeEditor : public ComputedRowEditor {
    Q_OBJECT
public:
    FullChargeEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QLineEdit *accountNumber; // NOMLS_NAME, disabled
    QComboBox *shareBox;      // DOLI_NAME
    QComboBox *shareKeys;     // NACHFULL_DOLI_ID, hidden

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void loadShares(int account);
};

// "Перерасчет начислений" (with the filter bar) and "Перерасчет льгот".
class RateRecalcList : public ComputedRowsList {
    Q_OBJECT
public:
    RateRecalcList(const refbooks::BookDescription &description, const QString &prefix, bool filterBar,
                   const QString &editorName, QWidget *parent = nullptr);
    // A list of another recalculation type (`kind`) and order.
    RateRecalcList(const refbooks::BookDescription &description, const QString &prefix, bool filterBar,
                   const QString &editorName, int kind, const QString &order, QWidget *parent = nullptr);
    // "новый" makes nothing: a recalculation row is made by the run alone.
    void newRow() override;
    void editRow() override;
    // "копировать" writes a full copy of the current row with the edited sum.
    void copyRow() override;
    void deleteRow() override;

private:
    void openSumEditor(bool editMode);
    QString m_editorName;
};

// "Перерасчет начислений" ("A_T_NACHFULLPER") and "Перерасчет льгот"
// ("A_T_LGPOTERIFULLPER"): the recalculation rows of certificates, docked by
// three kinds of opener, told apart by the hidden key edits they fill:
// - a certificate (<P>_SPRAVKI_ID other than -1): that certificate's rows;
// - a rate recalculation (<P>_STAVKIPER_ID other than -1, account -1): its
//   rows, "Дата справки" from the rate recalculation;
// - an account alone (both -1): the account's rows of type 1.
// The filters (share, service, and in the benefit list the period) are
// filled from the account's type-1 rows whatever the opener; the opener's
// order ("ListSqlOrder" of the account editor) comes last.
class CertificateRecalcList : public RateRecalcList {
    Q_OBJECT
public:
    CertificateRecalcList(const refbooks::BookDescription &description, bool benefits, const QString &editorName,
                          QWidget *parent = nullptr);

    QSpinBox *certificateKey; // <P>_SPRAVKI_ID, hidden
    QSpinBox *rateKey;        // <P>_STAVKIPER_ID, hidden

    // Docks with every key at once; `order` is " order by ... " or empty.
    void dockRows(QWidget *panel, int account, int certificate, int rateRecalculation, const QString &order = {});

protected:
    QString listSql() const override;
    QList<fb::Value> listParams() const override;

private:
    QString m_byRateQuery; // the list query joining the rate recalculation
};

// The sum editor of a rate recalculation row: "Код" and "Сумма". An edit
// sends the key and the sum; a copy writes the whole row anew with the sum.
class RateSumEditor : public ComputedRowEditor {
    Q_OBJECT
public:
    RateSumEditor(const refbooks::BookDescription &description, const QString &objectName, QWidget *parent = nullptr);

protected:
    void writeRow(bool insert) override;
};

refbooks::BookDescription fullChargesBook();
refbooks::BookDescription rateChargesBook();
refbooks::BookDescription rateBenefitsBook();
refbooks::BookDescription certificateChargesBook();
refbooks::BookDescription certificateBenefitsBook();

// Registers the charge lists, the one-off charges with their grounds and the
// routine-operations journal; main() calls it once at start.
void registerListWindows();
// The charge lists alone.
void registerChargeLists();

} // namespace billing
