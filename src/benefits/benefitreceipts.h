#pragma once
// Money received for a benefit of the book as a whole, per month paid for,
// with the payment order and the payer (T_OPLLG): the register "A_T_OPLLG"
// ("Оплата льгот", main menu "Ввод > Льготы > Ввод оплат по льготам в
// разрезе льгот"), with the total of every payment under the grid, and its
// editor "A_T_OPLLG_E" ("Оплата льготы"). Nothing is required: a payment
// without a benefit, a month (stored as -1) or an amount is kept as typed. A
// new payment's year is the one last shown in the window. The register lives
// for one period: the month change empties it (T_OPLLG_DALL).
#include "platform/decimal.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class IntegerEdit;

class LookupEdit;
class QLabel;
class QSpinBox;

namespace benefits {

class BenefitReceiptsList : public refbooks::BookList {
    Q_OBJECT
public:
    BenefitReceiptsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    QLabel *footerTotal; // FooterTotal: the sum of every payment in the register
    Decimal total() const;
    void chooseRow() override {} // never opened for choosing

private:
    void updateTotal();
};

class BenefitReceiptEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    BenefitReceiptEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    LookupEdit *benefitName; // LG_NAME
    QSpinBox *benefitKey;    // OPLLG_LG_ID, hidden
    IntegerEdit *year;       // OPLLG_YEAR

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    void hideEvent(QHideEvent *e) override;

private:
    void chooseBenefit();
    int m_lastYear = 0;
};

refbooks::BookDescription benefitReceiptsBook();

} // namespace benefits
