#pragma once
// The settings of the reports and files for the city subsidy centre:
//   "AViborGCJS"     "Настройка отчета ГЦЖС" (lost income, benefit corrections)
//   "AViborGCJSNach" "Настройка отчета ГЦЖС по начислениям" (the consumers' report)
// Both choose the districts (all in one output, each in its own, or one
// district) and a selection of accounts, kept from one use to the next;
// OK runs the selection step (reportdialog.h).
#include "selections/reportdialog.h"

class QCheckBox;
class QRadioButton;
class QTextEdit;

namespace selections {

enum class DistrictScope {
    None,           // nothing chosen yet (refused on OK)
    AllTogether,    // sRadioButton1: one output for all districts
    EachSeparately, // sRadioButton2: one output per district
    Chosen,         // sRadioButton3: the district of sComboBoxRaion_Name
};

class GcjsSettingsDialog : public ReportDialog {
    Q_OBJECT
public:
    // `charges`: the consumers' report's dialog ("AViborGCJSNach").
    GcjsSettingsDialog(bool charges, QWidget *parent = nullptr);

    QCheckBox *rentBox = nullptr;        // NAEM (not in the consumers' dialog)
    QRadioButton *allTogether;           // sRadioButton1
    QRadioButton *eachSeparately;        // sRadioButton2
    QRadioButton *chosenDistrict;        // sRadioButton3
    QComboBox *districtName;             // sComboBoxRaion_Name "Район"
    QComboBox *districtCode;             // sComboBoxRaion_ID (hidden)
    QRadioButton *allCorrected = nullptr;   // sRadioButton4 (not in the consumers' dialog)
    QRadioButton *chosenCorrected = nullptr; // sRadioButton5
    QComboBox *correctedPeriod = nullptr;   // sComboBoxPeriod_Name "Период"
    QCheckBox *temporaryBox = nullptr;   // sCheckBoxVrPr (the consumers' dialog only)

    // Results.
    DistrictScope districtScope() const;
    int districtId() const;              // RAION_NPP of the chosen district; -1 none
    QString districtNameText() const;
    bool includeRent() const;            // "Включить потери от льгот по услуге НАЕМ в отчет"
    bool allCorrectedPeriods() const;    // "по всем скорректированным периодам"
    QString correctedPeriodName() const; // the chosen corrected period's name
    bool countTemporaryResidents() const;

    // The districts that have accounts, by name: (name, RAION_NPP).
    static QList<QPair<QString, int>> districts();
    // The names of the corrected periods, each once, by name.
    static QStringList correctedPeriods();

protected:
    bool prepareShow() override;
    bool inputRefused() override;

private:
    void updateEnabled();
};

// "Отчет" (instance "APrintOtchetGCJS"): a read-only page of formatted text
// for a city-centre report; `text` (RichEdit6) is filled by whoever shows it.
// No menu opens it yet.
class GcjsReportTextWindow : public QDialog {
    Q_OBJECT
public:
    explicit GcjsReportTextWindow(QWidget *parent = nullptr);
    QTextEdit *text; // RichEdit6
};

void registerGcjsDialogs();

} // namespace selections
