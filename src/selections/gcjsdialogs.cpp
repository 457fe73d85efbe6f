/*
 * Two settings dialogs share one class here, told apart by the `charges` flag, next to a plain
 * read-only text window and the function that registers them by name. The constructor builds the
 * controls, and prepareShow() refills the district and period lists from the database. The radio
 * buttons steer which list is enabled, and inputRefused() rejects an incomplete district choice.
 * The caller then reads the result through the const getters, which tolerate the controls that one
 * variant does not create. District names and keys sit in two combo boxes that must keep the same
 * order, since they are matched by index.
 */
#include "selections/gcjsdialogs.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace selections {

GcjsSettingsDialog::GcjsSettingsDialog(bool charges, QWidget *parent)
    : ReportDialog(charges ? QStringLiteral("AViborGCJSNach") : QStringLiteral("AViborGCJS"),
                   charges ? QStringLiteral("Настройка отчета ГЦЖС по начислениям")
                           : QStringLiteral("Настройка отчета ГЦЖС"),
                   parent)
{
    // The benefit controls belong to this variant only. With `charges` set, rentBox, allCorrected,
    // chosenCorrected and correctedPeriod stay null, so code that reads them has to check first.
    if (!charges) {
        rentBox = new QCheckBox(QStringLiteral("Включить потери от льгот по услуге НАЕМ в отчет"), this);
        rentBox->setObjectName(QStringLiteral("NAEM"));
        rentBox->setChecked(true);
        form->addRow(rentBox);
    }

    // Radio buttons with the same parent exclude one another. The separate group boxes therefore
    // keep the district choice independent of the period choice below. No district button is
    // checked here, so districtScope() gives None until the user picks one.
    auto *districtGroup = new QGroupBox(this);
    auto *dl = new QVBoxLayout(districtGroup);
    const auto radio = [](QGroupBox *g, QVBoxLayout *l, const char *name, const QString &text) {
        auto *r = new QRadioButton(text, g);
        r->setObjectName(QLatin1String(name));
        l->addWidget(r);
        return r;
    };
    allTogether = radio(districtGroup, dl, "sRadioButton1",
                        QStringLiteral("Формировать отчет вцелом по всем районам (один файл на все районы)"));
    eachSeparately = radio(districtGroup, dl, "sRadioButton2",
                           QStringLiteral("Формировать отчет по каждому району отдельно (на каждый район отдельный файл)"));
    chosenDistrict = radio(districtGroup, dl, "sRadioButton3", QStringLiteral("Формировать отчет по выбранному району"));
    auto *districtRow = new QFormLayout;
    districtName = new QComboBox(districtGroup);
    districtName->setObjectName(QStringLiteral("sComboBoxRaion_Name"));
    districtName->setEditable(false);
    districtCode = new QComboBox(districtGroup);
    districtCode->setObjectName(QStringLiteral("sComboBoxRaion_ID"));
    // The hidden box carries the key of the district shown by name at the same index.
    districtCode->hide();
    // The link runs one way, from name to key. Changing the key box alone would not move the
    // visible name.
    connect(districtName, &QComboBox::currentIndexChanged, districtCode, &QComboBox::setCurrentIndex);
    districtRow->addRow(QStringLiteral("Район"), districtName);
    dl->addLayout(districtRow);
    form->addRow(districtGroup);

    if (!charges) {
        auto *periodGroup = new QGroupBox(QStringLiteral("Только для корректировки по льготам"), this);
        auto *pl = new QVBoxLayout(periodGroup);
        allCorrected = radio(periodGroup, pl, "sRadioButton4",
                             QStringLiteral("Формировать отчет по всем скорректированным периодам"));
        chosenCorrected = radio(periodGroup, pl, "sRadioButton5", QStringLiteral("Формировать отчет по выбранному периоду"));
        // Unlike the district choice this one has a default, so there is nothing about periods for
        // inputRefused() to check.
        allCorrected->setChecked(true);
        auto *periodRow = new QFormLayout;
        correctedPeriod = new QComboBox(periodGroup);
        correctedPeriod->setObjectName(QStringLiteral("sComboBoxPeriod_Name"));
        correctedPeriod->setEditable(false);
        periodRow->addRow(QStringLiteral("Период"), correctedPeriod);
        pl->addLayout(periodRow);
        form->addRow(periodGroup);
        for (QRadioButton *r : {allCorrected, chosenCorrected})
            connect(r, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    } else {
        temporaryBox = new QCheckBox(QStringLiteral("Учитывать в отчете временнопроживающих"), this);
        temporaryBox->setObjectName(QStringLiteral("sCheckBoxVrPr"));
        form->addRow(temporaryBox);
    }
    // A change of choice emits toggled for the button released and for the one pressed, so
    // updateEnabled() may run twice. It only derives state from the buttons, so the repetition
    // changes nothing.
    for (QRadioButton *r : {allTogether, eachSeparately, chosenDistrict})
        connect(r, &QRadioButton::toggled, this, [this] { updateEnabled(); });

    addSelection("sButton1");
    addButtons("sButtonOk", "sButton2");
    setSelectionKept(true);
    // The signals fire on a change only, so the first state has to be set by hand. With no
    // district button checked the district list starts disabled.
    updateEnabled();
}

// The lists follow the radio buttons: a list can be used only while its "chosen" button is
// checked. Disabling keeps the current entry, so districtId() still returns a key when another
// scope is selected; look at districtScope() first.
void GcjsSettingsDialog::updateEnabled()
{
    districtName->setEnabled(chosenDistrict->isChecked());
    // One null check serves both pointers, because the constructor creates correctedPeriod and
    // chosenCorrected together.
    if (correctedPeriod)
        correctedPeriod->setEnabled(chosenCorrected->isChecked());
}

DistrictScope GcjsSettingsDialog::districtScope() const
{
    if (allTogether->isChecked())
        return DistrictScope::AllTogether;
    if (eachSeparately->isChecked())
        return DistrictScope::EachSeparately;
    if (chosenDistrict->isChecked())
        return DistrictScope::Chosen;
    return DistrictScope::None;
}

// The key is stored as text in the hidden box and parsed back. With "12" at the current index the
// result is 12; with an empty list the text does not parse and the result is -1.
int GcjsSettingsDialog::districtId() const
{
    bool ok = false;
    const int v = districtCode->currentText().toInt(&ok);
    return ok && districtName->currentIndex() >= 0 ? v : -1;
}

QString GcjsSettingsDialog::districtNameText() const { return districtName->currentText(); }
bool GcjsSettingsDialog::includeRent() const { return rentBox && rentBox->isChecked(); }
// The charges dialog has no period buttons, so there the answer is true and correctedPeriodName()
// is empty.
bool GcjsSettingsDialog::allCorrectedPeriods() const { return !chosenCorrected || !chosenCorrected->isChecked(); }
QString GcjsSettingsDialog::correctedPeriodName() const { return correctedPeriod ? correctedPeriod->currentText() : QString(); }
bool GcjsSettingsDialog::countTemporaryResidents() const { return temporaryBox && temporaryBox->isChecked(); }

// The left joins keep accounts without a house or district, and the where clause then drops them.
// Distinct works on the pair, so two districts of the same name with different keys remain two
// entries.
QList<QPair<QString, int>> GcjsSettingsDialog::districts()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" distinct RAION_NAME, RAION_NPP "),
                         QStringLiteral(" from "), QStringLiteral(" T_LS "),
                         QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "),
                         QStringLiteral(" left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "),
                         QStringLiteral(" where RAION_NPP is not null "), QStringLiteral(" ORDER BY RAION_NAME ")});
    q.open();
    QList<QPair<QString, int>> out;
    // The rows are copied into plain values before the commit, so the result does not depend on
    // the query or its transaction.
    for (const auto &row : q.rows())
        out.append({row.at(0).toString(), int(row.at(1).toInt())});
    q.transaction()->commit();
    return out;
}

QStringList GcjsSettingsDialog::correctedPeriods()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" distinct LGPOTERIFULLPER_NAMEPERIOD_A "),
                         QStringLiteral(" from "), QStringLiteral(" t_lgpoterifullper "),
                         QStringLiteral(" ORDER BY LGPOTERIFULLPER_NAMEPERIOD_A ")});
    q.open();
    QStringList out;
    for (const auto &row : q.rows())
        out << row.at(0).toString();
    q.transaction()->commit();
    return out;
}

// Refills the lists from the database and puts them back on their first entry, so an earlier
// choice of district or period is not kept. The radio buttons are left as they were. An empty list
// does not stop the dialog: inputRefused() deals with a missing district.
bool GcjsSettingsDialog::prepareShow()
{
    districtName->clear();
    districtCode->clear();
    for (const auto &d : districts()) {
        // The key goes in before the name. The first name added to an empty box becomes current
        // and signals index 0, which the key box can follow only if it already has that entry.
        districtCode->addItem(QString::number(d.second));
        districtName->addItem(d.first);
    }
    districtName->setCurrentIndex(districtName->count() > 0 ? 0 : -1);
    // Set explicitly, because setCurrentIndex() on the name box emits nothing when the index is
    // already 0.
    districtCode->setCurrentIndex(districtName->currentIndex());
    if (correctedPeriod) {
        correctedPeriod->clear();
        correctedPeriod->addItems(correctedPeriods());
        correctedPeriod->setCurrentIndex(correctedPeriod->count() > 0 ? 0 : -1);
    }
    updateEnabled();
    return true;
}

// True means refused. A single district needs a usable key, so Chosen with an empty district list
// is turned down, while the other two scopes pass without looking at the list.
bool GcjsSettingsDialog::inputRefused()
{
    const DistrictScope scope = districtScope();
    if (scope == DistrictScope::None || (scope == DistrictScope::Chosen && districtId() < 0)) {
        msg::warning(QStringLiteral("Выберите, как формировать отчет по районам."));
        return true;
    }
    return false;
}

GcjsReportTextWindow::GcjsReportTextWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("APrintOtchetGCJS"));
    setWindowTitle(QStringLiteral("Отчет"));
    text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("RichEdit6"));
    text->setReadOnly(true);
    auto *l = new QVBoxLayout(this);
    l->addWidget(text);
    resize(640, 480);
}

void registerGcjsDialogs()
{
    // The name given here equals the object name the window sets for itself.
    windows::registerWindow(QStringLiteral("APrintOtchetGCJS"),
                            [](QWidget *p) -> QWidget * { return new GcjsReportTextWindow(p); });
    // The flag has to agree with the name: the constructor passes "AViborGCJS" to ReportDialog for
    // false and "AViborGCJSNach" for true.
    windows::registerWindow(QStringLiteral("AViborGCJS"), [](QWidget *p) { return new GcjsSettingsDialog(false, p); });
    windows::registerWindow(QStringLiteral("AViborGCJSNach"), [](QWidget *p) { return new GcjsSettingsDialog(true, p); });
}

} // namespace selections
