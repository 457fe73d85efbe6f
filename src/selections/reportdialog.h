#pragma once
// The protocol of the report dialogs. A report command clears `Accepted`,
// shows the dialog modally (windows::showModal), goes on only when it is 1
// and then reads the dialog's results, which stay as they are until the
// dialog is shown again:
//
//     auto *d = windows::instanceAs<selections::PeriodSelectionDialog>("AViborPeriod");
//     d->Accepted = 0;
//     windows::showModal(d);
//     if (d->Accepted != 1) return;
//     ... d->MonthFrom, d->YearFrom, d->PeriodNameFrom, d->MonthTo ..., d->otborId()
//
// The results are also Qt properties of the same names ("Accepted",
// "PeriodMonth", "PeriodYear", "PeriodName", "MonthFrom", "YearFrom",
// "PeriodNameFrom", "MonthTo", "YearTo", "PeriodNameTo", "OTBOR_ID",
// "OTBOR_NAME"), so a caller that does not know the class reads them with
// property().
//
// The selection field ("Выборка"): the key OTBOR_ID (0 none, -1 every
// account, -1000 the cross selection, else a saved selection) and its name
// OTBOR_NAME; the name takes no typing, its button (or F4) chooses in the
// list "A_T_OTBOR", Delete sets -1, "Перекрестная выборка" sets -1000. On OK
// a dialog with the field runs the selection step (runSelectionStep): the
// current user's report account list in both databases then holds what the
// report reads through selectionJoin. A cancelled cross chooser leaves the
// lists as they were and `Accepted` 0.
//
// Periods: sComboBox1 (the period of a single-period dialog, the first of a
// range) and sComboBox2 (the last of a range) list T_PERIODS by year and
// month (periodcombos.h); with no period at all the dialog says so and
// closes without a result. A range whose first period is later than its last
// is refused with "Начальный период не может быть позже конечного.".
#include "selections/periodcombos.h"

#include <QDialog>
#include <functional>
#include <memory>

class LookupEdit;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace selections {

class ListWriter;

class ReportDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Accepted MEMBER Accepted)
    Q_PROPERTY(int PeriodMonth MEMBER PeriodMonth)
    Q_PROPERTY(int PeriodYear MEMBER PeriodYear)
    Q_PROPERTY(QString PeriodName MEMBER PeriodName)
    Q_PROPERTY(int MonthFrom MEMBER MonthFrom)
    Q_PROPERTY(int YearFrom MEMBER YearFrom)
    Q_PROPERTY(QString PeriodNameFrom MEMBER PeriodNameFrom)
    Q_PROPERTY(int MonthTo MEMBER MonthTo)
    Q_PROPERTY(int YearTo MEMBER YearTo)
    Q_PROPERTY(QString PeriodNameTo MEMBER PeriodNameTo)
    Q_PROPERTY(int OTBOR_ID READ otborId)
    Q_PROPERTY(QString OTBOR_NAME READ otborName)
public:
    // 1 after OK, 0 after "Отмена" or a cancelled cross chooser; Esc and the
    // close box leave what the opener set.
    int Accepted = 0;

    // Single-period dialogs: the chosen period (month from 0).
    int PeriodMonth = 0;
    int PeriodYear = 0;
    QString PeriodName;
    // Range dialogs: the first and the last period.
    int MonthFrom = 0;
    int YearFrom = 0;
    QString PeriodNameFrom;
    int MonthTo = 0;
    int YearTo = 0;
    QString PeriodNameTo;
    // Months and years parallel to the items of the period combos, rebuilt
    // on every show (PeriodMonths / PeriodYears).
    PeriodLists periods;

    QComboBox *fromCombo = nullptr;       // sComboBox1: the period, or the first of a range
    QComboBox *toCombo = nullptr;         // sComboBox2: the last of a range
    QSpinBox *otborKey = nullptr;         // OTBOR_ID (hidden)
    LookupEdit *otborNameEdit = nullptr;  // OTBOR_NAME
    QPushButton *crossButton = nullptr;   // "Перекрестная выборка"
    QPushButton *okButton = nullptr;      // "Ок"
    QPushButton *cancelButton = nullptr;  // "Отмена"

    // The selection key (0 in a dialog without the field) and its name.
    int otborId() const;
    QString otborName() const;
    // What a command puts into the report variable "otbor":
    // "Наименование выборки: " and the selection's name.
    QString selectionCaption() const;

    // The range as chosen, year × 12 + month (for comparisons and queries).
    int fromIndex() const { return YearFrom * 12 + MonthFrom; }
    int toIndex() const { return YearTo * 12 + MonthTo; }

    void ok();
    void cancel();
    // The selection field's button: the list "A_T_OTBOR" in choice mode.
    void chooseSelection();
    // "Перекрестная выборка": key -1000.
    void chooseCrossSelection();
    // Clears the selection field (0 and empty).
    void clearSelection();

    static const QString kCrossSelectionName; // "Перекрестная выборка"

    // Called on OK once the periods and the dialog's own results are stored,
    // before the selection step: a command starts there what needs no
    // account list (a read on a connection of its own), so that it runs
    // while the lists are written. Set and emptied by the opener. False
    // ends the dialog as cancelled (Accepted 0, no selection step): the
    // opener has told the user why.
    std::function<bool()> beforeSelectionStep;
    // Set by an opener that builds while the lists are written: the
    // selection step of OK then starts the write on it (ListWriter::start),
    // and the opener waits for it. Set and emptied by the opener.
    std::shared_ptr<ListWriter> listWriter;

protected:
    enum class Periods { None, Single, Range };

    ReportDialog(const QString &instanceName, const QString &caption, QWidget *parent);

    // The rows of the dialog, top to bottom; subclasses add their inputs here
    // between the periods and the selection.
    QVBoxLayout *body = nullptr;
    QFormLayout *form = nullptr;

    // Building blocks, called by the subclass's constructor in this order.
    void addPeriods(Periods kind, PeriodPreselect preselect, const QString &label1, const QString &label2 = {});
    void addSelection(const char *crossButtonName);
    void addButtons(const char *okName = "sButtonOk", const char *cancelName = "sButtonCencel");
    // Enter and Shift+Enter walk the inputs (a refused date keeps the focus),
    // F12 is OK.
    void setFieldKeys(bool on) { m_fieldKeys = on; }
    // The selection field is emptied on every show (default) or kept.
    void setSelectionKept(bool kept) { m_selectionKept = kept; }

    // Refusals of OK, each saying why; true keeps the dialog open.
    virtual bool inputRefused();
    // The dialog's own results, stored on OK before the selection step.
    virtual void storeResults() {}
    // The selection step of OK; false when the cross chooser was cancelled.
    virtual bool selectionStep();
    // What the dialog reads on show, after the periods; false: no result.
    virtual bool prepareShow() { return true; }
    // Called whenever the dialog closes, by any way.
    virtual void afterClose() {}

    Periods periodKind() const { return m_periods; }

    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

public:
    void done(int r) override;

private:
    void storePeriods();
    Periods m_periods = Periods::None;
    PeriodPreselect m_preselect = PeriodPreselect::Current;
    bool m_fieldKeys = false;
    bool m_selectionKept = false;
};

// Shows `d` modally and tells whether the user accepted it (its OK, not a
// close or Cancel).
bool showAndAccept(ReportDialog *d);

// The dialogs' window and field captions.
QPushButton *dialogButton(QWidget *parent, const char *name, const QString &text);

} // namespace selections
