#pragma once
// The log window "Сообщение": the one shared window in which actions list what
// they found and long batches write their steps with times. The user prints
// the lines (template RichLines), saves them to a file, and, when the writer
// showed them, runs the window's own follow-up actions: sending residents and
// benefits whose dates have ended to the archive, or deleting payments whose
// spread does not match them.
#include "platform/decimal.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QTextEdit;

#include <functional>

namespace fb {
class Database;
class Transaction;
}
namespace report {
class PreviewWindow;
}

namespace richtext {

// Which of the found records go to the archive.
enum class ArchiveScope { All, Residents, TemporaryResidents, Benefits };

// The update statements of a scope, in the order they run; the date before
// which records are archived is the parameter :D.
QStringList archiveStatements(ArchiveScope scope);
// Recounts the head counts of one account inside the archive's transaction;
// set by the accounts' part at start (empty: no recount).
using AccountRecount = std::function<void(fb::Database &db, fb::Transaction &tr, int account)>;
AccountRecount &archiveRecount();
// Runs them on `db` in one transaction, then recounts every account whose
// rows they changed. Returns the rows changed. `midway` lets tests fail it
// after each statement ("updated") and before the commit ("recounted"); on
// any failure nothing is changed and the error passes on.
int runArchive(fb::Database &db, ArchiveScope scope, const QDate &before,
               const std::function<void(const QString &step)> &midway = {});

// A payment whose spread over services (T_OPLAT) does not add up to its own
// amount (T_OPLATLS).
struct UnspreadPayment {
    qint64 account = 0;
    qint64 payment = 0;
    Decimal spread;   // sum of its spread rows
    Decimal amount;   // the payment's own amount (0 when the payment row is gone)
};
// Per account and payment, those whose spread and amount differ at four decimals.
QList<UnspreadPayment> findUnspreadPayments(fb::Database &db);
// Deletes their spread rows and the payments in one transaction; on an error
// nothing is deleted and the error passes on.
void deleteUnspreadPayments(fb::Database &db, const QList<UnspreadPayment> &payments);
QString describe(const UnspreadPayment &p);

// The lines as rich text (RTF, code page 1251), as the save writes them.
QByteArray toRtf(const QStringList &lines);

} // namespace richtext

class FormRichText : public QDialog {
    Q_OBJECT
public:
    explicit FormRichText(QWidget *parent = nullptr);

    // Writers: clear, add lines (or steps with the time), show modally.
    void clearLines();
    void addLine(const QString &line);
    void addStep(const QString &text, const QTime &at = QTime::currentTime());
    QStringList lines() const;

    // The date of the archive actions; the writer that shows "Действия" sets it.
    QDate archiveDate;

    QTextEdit *logEdit;                 // RichEdit1
    QPushButton *printButton;           // sButton1 "Печать"
    QPushButton *okButton;              // sButton2 "Ок"
    QPushButton *saveButton;            // sButton3 "Сохранить в файл"
    QPushButton *actionsButton;         // sButton4 "Действия"
    QPushButton *deleteUnspreadButton;  // sButton5 "Удалить неразнесенные оплаты"
    QMenu *actionsMenu;                 // PopupMenu1
    QAction *archiveAllAction, *archiveResidentsAction, *archiveTemporaryAction, *archiveBenefitsAction;

    void print();
    void saveToFile();
    void archive(richtext::ArchiveScope scope);
    void deleteUnspreadPayments();
    // The preview of the last print, while it is open.
    QPointer<report::PreviewWindow> lastPreview;

    // Shown from a modal window (with show() or modally), the log becomes its
    // child and comes in front of it.
    void setVisible(bool visible) override;
    // Shows the log without modality, in front of every other window and
    // active: the one way a writer shows its lines beside the windows it
    // opened (a preview, a card) rather than behind them.
    void showInFront();

protected:
    void hideEvent(QHideEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
};

// The shared instance (made on first use).
FormRichText *formRichText();
