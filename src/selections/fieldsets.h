#pragma once
// The field-set dialogs of the configurable reports and their files.
//
//   "AViborField"      FieldSetDialog    the columns of the configurable account
//                                        and resident report, title, selection
//   "AViborFieldShah"  ServiceSetDialog  the services of the configurable
//                                        chessboard, title, selection
//   "AViborPeriodShah" ChessPeriodDialog the chessboard's period range and
//                                        kind of charges
//
// A field set (*.vib) is the captions of the ticked items, one a line, in
// list order, in code page 1251 with CR LF, nothing else; it lies in the
// folder "Viborki" of the program's folder (or of the working folder when
// the program's cannot be written). Loading ticks every item whose caption
// is a line of the file, within the list's tick limit, in list order.
#include "selections/reportdialog.h"

#include <QListWidget>
#include <optional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace fb { class Database; }

namespace selections {

namespace fieldsets {
// "Viborki" under the program's folder, made when missing; under the
// working folder when the program's folder takes no files.
QString folder();
// Writes the captions (cp1251, CR LF) through a temporary file, so a failed
// write leaves the old file whole; false with `error` saying why.
bool write(const QString &path, const QStringList &captions, QString *error = nullptr);
// The lines of a field set; nothing (and `error`) when the file cannot be
// read or is no text (holds NUL bytes).
std::optional<QStringList> read(const QString &path, QString *error = nullptr);
} // namespace fieldsets

// A list of items to tick with a limit: a tick beyond it is undone (with
// `limitWarning`, when set, shown as a warning).
class TickList : public QListWidget {
    Q_OBJECT
public:
    TickList(const QString &name, int limit, QWidget *parent = nullptr);
    int limit() const { return m_limit; }
    QString limitWarning;

    void setItems(const QStringList &captions);
    QStringList captions() const;
    bool isTicked(int row) const;
    void setTicked(int row, bool on);
    void untickAll();
    QList<int> tickedRows() const;
    QStringList tickedCaptions() const;
    // Ticks every unticked item whose caption is one of `lines`, in list
    // order, while the limit allows; the warning once when it stopped one.
    // Items already ticked stay ticked. Returns how many were left unticked
    // for the limit.
    int tickCaptions(const QStringList &lines);

private:
    void itemTicked(QListWidgetItem *item);
    int m_limit;
    bool m_setting = false;
};

// An account or resident column of the configurable report.
struct FieldChoice {
    QString caption;
    QString column;
};

// The account fields (the key, then the declaration's "fields" notes) and
// the 22 resident fields, in list order.
const QList<FieldChoice> &accountFieldItems();
const QList<FieldChoice> &residentFieldItems();

// "Выбор полей" of the configurable account and resident report. Its ticks,
// title, boxes and selection stay from one use to the next.
class FieldSetDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit FieldSetDialog(QWidget *parent = nullptr);
    QTabWidget *pages;
    TickList *accountList;        // CheckListBoxLS "Поля л.с.", at most 10
    TickList *residentList;       // CheckListBoxJilec "Поля по жильцам", at most 9
    QPushButton *saveAccountSet;  // sButton1 "Сохранить выборку по л.с."
    QPushButton *loadAccountSet;  // sButton2 "Загрузить выборку по л.с."
    QPushButton *saveResidentSet; // sButton3 "Сохранить выборку по жильцам"
    QPushButton *loadResidentSet; // sButton4 "Загрузить выборку по жильцам"
    QLineEdit *titleEdit;         // Title "Заголовок отчета"
    QCheckBox *byResidentsBox;    // CheckBoxJilec "Формировать отчет по жильцам"
    QCheckBox *byFlatsBox;        // CheckBoxKW "Формировать отчет по квартирам"

    // Results: the ticked columns in list order, the title and the boxes.
    QList<FieldChoice> accountFields() const;
    QList<FieldChoice> residentFields() const;
    QString title() const;
    bool byResidents() const;
    bool byFlats() const;

    // Save and load of a list's set through the file dialogs; false when
    // nothing was written or read.
    bool saveSet(TickList *list);
    bool loadSet(TickList *list);

protected:
    bool prepareShow() override;
    // Only a chosen selection is written into the lists.
    bool selectionStep() override;
};

// A service of the chessboard.
struct ServiceChoice {
    QString name;      // USLUGS_NAME
    int gcjsCode = 0;  // USLUGS_ID_GCJS
    int group = 0;     // USLUGS_USLUG_ID
};

// The kind of charges of the chessboard (the radio buttons of "AViborPeriodShah").
enum class ChargeVariant { Full, Shares, Certificates, Rates };

// The distinct city-centre codes of the services charged from `from` to `to`
// (year × 12 + month) in the kind of charges, by code.
QList<int> chargedServiceCodes(fb::Database &charges, int from, int to, ChargeVariant variant);
// The rows to tick for `codes`: for each code the first service with that
// code, at most `limit`; `stopped` tells that a further one was left out.
QList<int> rowsForCodes(const QList<int> &codes, const QList<ServiceChoice> &services, int limit, bool *stopped);

// "Выбор полей" of the configurable chessboard: the services (at most 20).
class ServiceSetDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit ServiceSetDialog(QWidget *parent = nullptr);
    TickList *serviceList;        // CheckListBoxRus "Поля л.с."
    QList<ServiceChoice> services; // parallel to the list (CheckListBoxLAField, ...USLUGNPP)
    QPushButton *saveSetButton;   // sButton1 "Сохранить выборку"
    QPushButton *loadSetButton;   // sButton2 "Загрузить выборку"
    QPushButton *markChargedButton; // sButton3 "Отметить расчитываемые услуги"
    QLineEdit *titleEdit;         // Title "Заголовок отчета"

    QList<ServiceChoice> tickedServices() const;
    QString title() const;

    bool saveSet();
    bool loadSet();
    // Ticks the services charged in the period range and kind of charges
    // that "AViborPeriodShah" holds.
    void markCharged();

    static QList<ServiceChoice> readServices(fb::Database &main);

protected:
    bool prepareShow() override;
};

// "Выбор периода" of the chessboard: range (current period matched in any
// letter case) and the kind of charges.
class ChessPeriodDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit ChessPeriodDialog(QWidget *parent = nullptr);
    QRadioButton *fullButton;         // sFull "Полные начисления"
    QRadioButton *sharesButton;       // sDoli "Долевые начисления"
    QRadioButton *certificatesButton; // sPerSpravki "Начисления перерасчета по справкам"
    QRadioButton *ratesButton;        // sPerStavki "Начисления перерасчета по ставкам"
    ChargeVariant variant() const;
};

void registerFieldSetDialogs();

} // namespace selections
