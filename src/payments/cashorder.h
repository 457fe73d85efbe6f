#pragma once
// "Приходно кассовый ордер" ("APrihodnik"): the cash receipt order of a
// payment. The payment cards fill it ("Приходник") from the payment, the
// organisation (T_ASSIST) and the account's payer flagged for the ЕПД; the
// cashier may correct any field and prints it: "Печать" puts the window's
// values into the report variables and shows the template "PrKassa.frf"
// (our PrKassa.rpt, the order with its tear-off receipt) in the preview,
// from which it is printed or saved as PDF.
//
// The number, "В том числе", "Приложение" and "Структурное подразделение"
// are typed by the cashier alone and stay from one order to the next; the
// day, month and year of the receipt are those of the moment the order was
// filled, whatever date is typed later.
#include "platform/decimal.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <memory>

class BlankDateEdit;
class QLineEdit;
class QPushButton;

namespace report {
class PreparedReport;
class PreviewWindow;
}

namespace payments {

// The amount of an order in figures and words: whole roubles (cut towards
// zero), kopecks (the rest times 100, rounded), the kopecks as printed
// (always two digits, "04", as a cashier writes them), the amount in words.
struct OrderAmount {
    qint64 roubles = 0;
    qint64 kopecks = 0;
    QString kopecksText;
    QString words;
};
OrderAmount orderAmount(const Decimal &amount);

class CashReceiptOrder : public QDialog {
    Q_OBJECT
public:
    explicit CashReceiptOrder(QWidget *parent = nullptr);

    // What "Приходник" puts in: organisation, payer, today, "50.1", the
    // ground for the period paid, the amount.
    void fillFromPayment(int account, const Decimal &amount, const QString &periodName, const QDateTime &now);

    // The eighteen report variables of the order, in the order printed.
    QList<QPair<QString, QVariant>> reportValues() const;
    // The variables set, the template found and built: the order as it will
    // print; nothing when no template was chosen or it is faulty (told).
    std::shared_ptr<report::PreparedReport> prepare();
    // "Печать": the prepared order in the preview. False when nothing was shown.
    bool print();

    // Set by the filling, not shown.
    int OrderDay = 0;
    QString OrderMonthName;
    int OrderYear = 0;

    QLineEdit *numberEdit;          // nomer "Номер"
    BlankDateEdit *dateEdit;        // datepr "Дата"
    QLineEdit *organisationEdit;    // ASSIST_NAMEFULL "Организация"
    QLineEdit *debitEdit;           // DebetShet "Дебет"
    QLineEdit *amountEdit;          // summa "Сумма"
    QLineEdit *payerEdit;           // PrinatoOt "Принято от"
    QLineEdit *groundsEdit;         // Osnovanie "Основание"
    QLineEdit *includingEdit;       // VtomChisle "В том числе"
    QLineEdit *attachmentEdit;      // Prilogenie "Приложение"
    QLineEdit *chiefAccountantEdit; // GlBuhg "Гл. бухгалтер"
    QLineEdit *cashierEdit;         // Kassir "Кассир"
    QLineEdit *departmentEdit;      // StrPodr "Структурное подразделение"
    QPushButton *printButton;       // "Печать"
    QPushButton *closeButton;       // "Закрыть"

    // The preview of the last print.
    QPointer<report::PreviewWindow> lastPreview;
};

} // namespace payments
