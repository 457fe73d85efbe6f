#pragma once
// The windows of the settings row of the open period: the list
// "A_T_GLOBAL_SETTINGS" (main menu "Сервис > Глобальные настройки") and its
// edit window "A_T_GLOBAL_SETTINGS_E", both members of the reference-book
// window family. The edit window chooses the month from a list and takes only
// numbers for the year, the day count and the refinancing rate; its save goes
// through saveGlobalSettings, so the caption, the archive mode and the ledger
// inserts follow the row at once.
#include "refbooks/bookeditor.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace billing {

// The twelve month names as the month list shows them, item index = month
// counted from 0 ("январь" .. "декабрь").
const QStringList &monthChoiceNames();

// The description of both windows (with the hand-written edit window).
refbooks::BookDescription globalSettingsBook();

class GlobalSettingsEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    GlobalSettingsEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QComboBox *monthCombo;           // MONTH_NAME "Месяц"
    IntegerEdit *yearEdit;           // GLOBAL_SETTINGS_YEAR "Год"
    IntegerEdit *daysEdit;           // GLOBAL_SETTINGS_KOLDNEY "Кол-во дней в периоде"
    QComboBox *archiveCombo;         // GLOBAL_SETTINGS_ARHIVE "Архивная база"
    QGroupBox *ownerBenefitGroup;    // "Считать льготу только на собственника"
    QComboBox *heatingOwnerCombo;    // GLOBAL_SETTINGS_RASHET_LG_VLADO "По отоплению"
    QComboBox *maintenanceOwnerCombo; // GLOBAL_SETTINGS_RASHET_LG_VLAD "По Технич/Обслуж."
    QLineEdit *refinancingRateEdit;  // GLOBAL_SETTINGS_STAVKAREFEN "Ставка рефинансирования"
    QComboBox *routineJournalCombo;  // GLOBAL_SETTINGS_REGLAMENTDO, hidden
    QComboBox *splitRatesCombo;      // GLOBAL_SETTINGS_STAVKIVTORGIL

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    bool inputValid() override;
};

// Registers the windows of this subsystem; main() calls it once at start.
void registerWindows();

} // namespace billing
