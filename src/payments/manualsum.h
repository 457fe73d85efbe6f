#pragma once
// "Сумма" ("A_KOPLATE_RASPREDSUMMA"): the sum a spreading editor gives one
// service by hand. It checks and writes nothing: the caller clears
// `Accepted`, sets `Summa`, shows it and reads both back. Negative sums are
// valid. "Ок" and F12 accept, "Закрыть" clears `Accepted`, Esc and the close
// box leave it as the caller set it.
#include "platform/decimal.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace payments {

class ManualSumDialog : public QDialog {
    Q_OBJECT
public:
    explicit ManualSumDialog(QWidget *parent = nullptr);

    QLineEdit *sumEdit;         // Summa
    QPushButton *okButton;      // sButtonOk "Ок"
    QPushButton *closeButton;   // sButtonCencel "Закрыть"
    bool Accepted = false;

    Decimal summa() const;
    void setSumma(const Decimal &v);
    void ok();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
};

// The caller protocol in one call: the dialog on `current`; the accepted sum
// rounded to kopecks, or nothing.
std::optional<Decimal> askManualSum(const Decimal &current);

} // namespace payments
