#pragma once
// The benefit rows of the period that other parts compute and the account
// editor shows:
//
// - "A_T_LGPOTERIFULL" ("Расчет льгот"): the calculated benefits of one
//   account (the account editor's "Льготы: Начисление") or of one person's
//   benefit (its editor's page "Начисленные льготы"), with the share and
//   service filters, and its editor "A_T_LGPOTERIFULL_E" ("Начисление
//   льготы");
// - "A_T_LGOPLAT" ("оплата льгот"): the benefit payments of one account per
//   service (the account editor's "Льготы: Оплата"), and "A_T_LGOPLAT_E".
//
// Both are the engine's rows: outside the administrator's mode
// (AdminComputedEdit) "новый", "изменить", "копировать" and "удалить" do
// nothing and say nothing. A row added by hand lasts until the account is
// calculated again or the month changes.
#include "benefitforms.h"
#include "billing/chargelists.h"

class QLineEdit;

namespace benefits {

// A computed-rows list whose commands work only for the administrator.
class AdminRowsList : public billing::ComputedRowsList {
    Q_OBJECT
public:
    using ComputedRowsList::ComputedRowsList;
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
};

class CalculatedBenefitsList : public AdminRowsList {
    Q_OBJECT
public:
    CalculatedBenefitsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // The account's rows, ordered by benefit name (the account editor).
    void dock(QWidget *panel, int account) override;
    // The rows of one person's benefit, ordered by service; the filters
    // still offer the account's shares and services.
    void dockBenefit(QWidget *panel, int account, int benefit);
    // The person's benefit the list shows (0 for the whole account): what a
    // new row is written for.
    int benefitKey() const { return m_benefit > 0 ? m_benefit : 0; }

protected:
    QString listSql() const override;
    QList<fb::Value> listParams() const override;

private:
    int m_benefit = -1;
};

// The editors of both lists: the account shown by its number (disabled), the
// centre's service named by its code.
class CalculatedBenefitEditor : public billing::ComputedRowEditor {
    Q_OBJECT
public:
    CalculatedBenefitEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QLineEdit *accountNumber; // NOMLS_NAME
    KeyedChoice share;        // DOLI_NAME / LGPOTERIFULL_DOLI_ID
    KeyedChoice resident;     // GILEC_NAME / LGPOTERIFULL_GILEC_ID
    QSpinBox *benefitKey;     // LGPOTERIFULL_LGOTU_ID, hidden

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void fillChoices(int account);
    int m_shareKey = 0;
    int m_residentKey = 0;
};

class BenefitPaymentEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    BenefitPaymentEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    QLineEdit *accountNumber; // NOMLS_NAME

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

refbooks::BookDescription calculatedBenefitsBook();
refbooks::BookDescription benefitPaymentsBook();

} // namespace benefits
