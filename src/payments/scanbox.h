#pragma once
// The scan box of the payment lists ("EditScan"): the line a barcode scanner
// types the ЕПД's code into, one character at a time, usually ended by Enter.
// A part of a code can already read as another account, so the box hands a
// text on only once it is complete: on Enter, or after a short pause once it
// is as long as a code (a scanner set to send no Enter). What was typed
// stays in the box until the list takes it.
#include <QLineEdit>

class QTimer;

namespace payments {

class ScanBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ScanBox(QWidget *parent = nullptr);

    // The pause after which a text of a code's length counts as complete.
    void setPause(int ms);
    int pause() const;

signals:
    // A complete text (never empty).
    void entered(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void textTyped(const QString &text);
    QTimer *m_pause;
};

} // namespace payments
