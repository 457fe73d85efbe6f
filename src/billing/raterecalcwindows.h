#pragma once
// The rate recalculation on screen, members of the reference-book family:
//
// - "A_T_STAVKIPER" ("Перерасчет ставок"): the documents with the sums of
//   their results and a footer of both; a delete takes the document's rate
//   lines, month rows and results with it in one transaction.
// - "A_T_STAVKIPER_E": the document with its pages "Ставки" (the rate lines),
//   "Расчеты начислений по перерасчету" and "Расчет льгот по перерасчету"
//   (the result rows), docked when shown. "Рассчитать" writes the month rows
//   (raterecalc.h) and shows the run window.
// - "A_T_STAVKIPER_STAVKI" / "_E" ("Ставка для перерасчета"): the rate lines.
// - "A_T_STAVKIPER_RASHET" / "_E" ("Информация о перерасчете"): the month
//   rows; the editor refuses a month to be calculated with impossible days.
// - "A_PererashetStavki" ("Перерасчет ставок"): the run window with the month
//   rows docked; "Продолжить перерасчет" runs the recalculation under the wait
//   window on connections of its own.
#include "billing/monthrowwindows.h"
#include "billing/raterecalc.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class LookupEdit;

namespace billing {

inline const char *const kRateDocumentList = "A_T_STAVKIPER";
inline const char *const kRateLinesList = "A_T_STAVKIPER_STAVKI";
inline const char *const kRateMonthsList = "A_T_STAVKIPER_RASHET";
inline const char *const kRateRunWindow = "A_PererashetStavki";

class RateDocumentList : public refbooks::BookList {
    Q_OBJECT
public:
    RateDocumentList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    void deleteRow() override;
    Decimal chargesTotal() const;
    Decimal benefitsTotal() const;
    // The register print adds both result columns up, as the footer does.
    QList<QPair<QString, Decimal>> registerTotals() const override;

    QLabel *footerTotal;        // the sums of both result columns
    QPushButton *reportButton;  // sButton3 "Отчет по рассчитанным данным", no action

private:
    void updateTotal();
};

class RateDocumentEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    RateDocumentEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "Рассчитать".
    void calculate();

    QPushButton *calculateButton;   // sButton1 "Рассчитать"
    QPlainTextEdit *descriptionEdit; // STAVKIPER_STAVKIPER
    QWidget *ratesPanel;            // Panel_STAVKIPER_STAVKI
    QWidget *chargesPanel;          // Panel_NACHFULLPER
    QWidget *benefitsPanel;         // Panel_LGPOTERIFULLPER

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    void hideEvent(QHideEvent *e) override;

private:
    void dockPage(int index);
};

// The text of a house from its parts, as the rate line shows it.
QString rateLineHouseText(const QHash<QString, fb::Value> &row);

class RateLineEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    RateLineEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QSpinBox *houseKey;     // STAVKIPER_STAVKI_ADRES_ID
    LookupEdit *houseName;  // ADRES_NAME
    QSpinBox *firstKey;     // STAVKIPER_STAVKI_NOMLSN_ID
    LookupEdit *firstName;  // LS_NOMLSN
    QSpinBox *lastKey;      // STAVKIPER_STAVKI_NOMLSK_ID
    LookupEdit *lastName;   // LS_NOMLSK

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void chooseHouse();
    void chooseAccount(QSpinBox *key, LookupEdit *name);
};

class RateMonthList : public refbooks::BookList {
    Q_OBJECT
public:
    RateMonthList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class RateMonthEditor : public MonthRowEditorOf<refbooks::BookEditor> {
    Q_OBJECT
public:
    RateMonthEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class RateRunWindow : public MonthRunWindow {
    Q_OBJECT
public:
    explicit RateRunWindow(QWidget *parent = nullptr);

    // Docks the month rows of `document` and shows the window over `over`
    // (the document editor), which stays usable.
    void showDocument(int document, QWidget *over);
    int document() const { return m_document; }
    RateMonthList *monthList() const;

    // "Продолжить перерасчет".
    void run();

    QPushButton *printButton; // sButton1 "Печать", no action

protected:
    void dockRows() override;

private:
    int m_document = 0;
};

struct RecalcRunOptions;
// The copies of a run folder made with `options` (gbak copies under
// DbFolder/Rashet), and those of the program's set.
std::unique_ptr<RateCopies> rateCopies(RecalcRunOptions options);
std::unique_ptr<RateCopies> programRateCopies();

refbooks::BookDescription rateDocumentsBook();
refbooks::BookDescription rateLinesBook();
refbooks::BookDescription rateMonthsBook();

// Registers the lists, editors and the run window.
void registerRateRecalcWindows();

} // namespace billing
