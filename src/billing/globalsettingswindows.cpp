#include "globalsettingswindows.h"

#include "globalsettings.h"
#include "period.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/numberedit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace billing {

using refbooks::EditField;
using refbooks::FieldKind;

namespace {

const char *const kMonth = "GLOBAL_SETTINGS_MONTH";
const char *const kYear = "GLOBAL_SETTINGS_YEAR";
const char *const kDays = "GLOBAL_SETTINGS_KOLDNEY";
const char *const kArchive = "GLOBAL_SETTINGS_ARHIVE";
const char *const kHeating = "GLOBAL_SETTINGS_RASHET_LG_VLADO";
const char *const kMaintenance = "GLOBAL_SETTINGS_RASHET_LG_VLAD";
const char *const kRate = "GLOBAL_SETTINGS_STAVKAREFEN";
const char *const kJournal = "GLOBAL_SETTINGS_REGLAMENTDO";
const char *const kSplit = "GLOBAL_SETTINGS_STAVKIVTORGIL";

const QString kNameLabel = QStringLiteral("Название");
const QString kRateLabel = QStringLiteral("Ставка рефинансирования");

// The year of a period makes its first day and its archive's four-digit name.
const int kFirstYear = 1900;
const int kLastYear = 9999;

void refuse(QWidget *parent, QWidget *input, const QString &text)
{
    msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
    if (input)
        input->setFocus(Qt::OtherFocusReason);
}

} // namespace

const QStringList &monthChoiceNames()
{
    static const QStringList names{
        QStringLiteral("январь"), QStringLiteral("февраль"), QStringLiteral("март"),    QStringLiteral("апрель"),
        QStringLiteral("май"),    QStringLiteral("июнь"),    QStringLiteral("июль"),    QStringLiteral("август"),
        QStringLiteral("сентябрь"), QStringLiteral("октябрь"), QStringLiteral("ноябрь"), QStringLiteral("декабрь")};
    return names;
}

refbooks::BookDescription globalSettingsBook()
{
    refbooks::BookDescription d;
    d.table = QStringLiteral("T_GLOBAL_SETTINGS");
    d.caption = QStringLiteral("Глобальные настройки");
    d.listQuery = QStringLiteral("select T_GLOBAL_SETTINGS.*, MONTH_NAME from T_GLOBAL_SETTINGS "
                                 "left join S_MONTH on (GLOBAL_SETTINGS_MONTH=MONTH_ID)");
    d.columns = {{"GLOBAL_SETTINGS_NAME", "Наименование"},
                 {"MONTH_NAME", "Месяц"},
                 {"GLOBAL_SETTINGS_YEAR", "Год"},
                 {"GLOBAL_SETTINGS_KOLDNEY", "Кол-во дней в периоде"}};
    d.hasCode = false;
    d.uniqueCode = false;
    d.nameLabel = kNameLabel;
    d.nameRequired = false; // a period may stay unnamed
    d.deleteCheck = refbooks::DeleteCheck::None; // no table names a settings row

    EditField month = editField(kMonth, QStringLiteral("Месяц"), FieldKind::Choice);
    month.items = monthChoiceNames();
    EditField year = editField(kYear, QStringLiteral("Год"), FieldKind::Integer);
    year.minimum = kFirstYear;
    year.maximum = kLastYear;
    year.required = true;
    EditField days = editField(kDays, QStringLiteral("Кол-во дней в периоде"), FieldKind::Integer);
    days.minimum = 1;
    days.maximum = 31;
    days.required = true;
    EditField journal = editField(kJournal, QStringLiteral("Регламентный журнал"), FieldKind::Choice);
    journal.items = QStringList{QStringLiteral("Скрыт"), QStringLiteral("Видим")};
    EditField split = editField(kSplit, QStringLiteral("Разделить индивидуальные ставки второе/единственное жилье"),
                            FieldKind::Choice);
    split.items = QStringList{QStringLiteral("Нет"), QStringLiteral("Да")};
    EditField rate = editField(kRate, kRateLabel, FieldKind::Decimal, fieldrules::Kind::NonNegative);
    rate.decimals = 3;
    d.fields = {month,
                year,
                days,
                editField(kArchive, QStringLiteral("Архивная база"), FieldKind::YesNo),
                editField(kHeating, QStringLiteral("По отоплению"), FieldKind::YesNo),
                editField(kMaintenance, QStringLiteral("По Технич/Обслуж."), FieldKind::YesNo),
                rate,
                journal,
                split};
    d.makeEditor = [](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookEditor * {
        return new GlobalSettingsEditor(desc, parent);
    };
    return d;
}

GlobalSettingsEditor::GlobalSettingsEditor(const refbooks::BookDescription &description, QWidget *parent)
    : BookEditor(description, parent)
{
    auto combo = [this](const char *column) { return qobject_cast<QComboBox *>(input(QLatin1String(column))); };
    auto spin = [this](const char *column) { return qobject_cast<IntegerEdit *>(input(QLatin1String(column))); };
    monthCombo = combo(kMonth);
    yearEdit = spin(kYear);
    daysEdit = spin(kDays);
    archiveCombo = combo(kArchive);
    heatingOwnerCombo = combo(kHeating);
    maintenanceOwnerCombo = combo(kMaintenance);
    refinancingRateEdit = qobject_cast<QLineEdit *>(input(QLatin1String(kRate)));
    routineJournalCombo = combo(kJournal);
    splitRatesCombo = combo(kSplit);

    // The month is chosen from its list, never typed; it is written as its
    // item index.
    monthCombo->setObjectName(QStringLiteral("MONTH_NAME"));
    monthCombo->setEditable(false);
    // The two owner-only switches stand together under their heading.
    ownerBenefitGroup = new QGroupBox(QStringLiteral("Считать льготу только на собственника"), mainPage);
    ownerBenefitGroup->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QFormLayout(ownerBenefitGroup);
    int groupRow = -1;
    for (QComboBox *c : {heatingOwnerCombo, maintenanceOwnerCombo}) {
        int row = -1;
        QFormLayout::ItemRole role;
        fieldsLayout->getWidgetPosition(c, &row, &role);
        if (groupRow < 0)
            groupRow = row;
        QFormLayout::TakeRowResult taken = fieldsLayout->takeRow(row);
        QWidget *label = taken.labelItem ? taken.labelItem->widget() : nullptr;
        delete taken.labelItem;
        delete taken.fieldItem;
        groupLayout->addRow(label, c);
    }
    fieldsLayout->insertRow(groupRow, ownerBenefitGroup);

    // The journal switch is kept but not shown.
    fieldsLayout->setRowVisible(routineJournalCombo, false);
}

void GlobalSettingsEditor::afterClear()
{
    BookEditor::afterClear();
    // A new row starts from the open period with every switch off.
    const AppContext &a = app();
    const int month0 = a.CurrentPeriodMonth >= 0 && a.CurrentPeriodMonth < 12 ? a.CurrentPeriodMonth : 0;
    const int year = qBound(kFirstYear, a.CurrentPeriodYear, kLastYear);
    monthCombo->setCurrentIndex(month0);
    yearEdit->setValue(year);
    daysEdit->setValue(daysInMonth(month0, year));
    for (QComboBox *c : {archiveCombo, heatingOwnerCombo, maintenanceOwnerCombo, routineJournalCombo, splitRatesCombo})
        c->setCurrentIndex(0);
    if (auto *n = qobject_cast<NumberEdit *>(refinancingRateEdit))
        n->setValue(Decimal(0, 3));
}

void GlobalSettingsEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const fb::Value rate = m_row.value(QLatin1String(kRate));
    if (auto *n = qobject_cast<NumberEdit *>(refinancingRateEdit))
        n->setValue(rate.isNull() ? Decimal(0, 3) : rate.toDecimal());
}

bool GlobalSettingsEditor::inputValid()
{
    // What is typed must make a period: a month chosen, a year and the days
    // filled within their ranges (the fields' own rules, BookEditor).
    if (monthCombo->currentIndex() < 0 || monthCombo->currentIndex() > 11) {
        refuse(this, monthCombo, fieldrules::requiredRefusal(fieldrules::captionOf(monthCombo)));
        return false;
    }
    return BookEditor::inputValid();
}

void GlobalSettingsEditor::writeRow(bool insert)
{
    GlobalSettings s;
    s.npp = insert ? -1 : keyEdit->value();
    s.name = nameEdit->text();
    s.month0 = monthCombo->currentIndex();
    s.year = yearEdit->value();
    s.days = daysEdit->value();
    auto flag = [](QComboBox *c) { return qMax(0, c->currentIndex()); };
    s.archive = flag(archiveCombo);
    s.benefitHeatingOwnerOnly = flag(heatingOwnerCombo);
    s.benefitMaintenanceOwnerOnly = flag(maintenanceOwnerCombo);
    s.routineJournal = flag(routineJournalCombo);
    s.splitIndividualRates = flag(splitRatesCombo);
    // The field refused a wrong text before: what it holds is the rate.
    if (auto *n = qobject_cast<NumberEdit *>(refinancingRateEdit))
        s.refinancingRate = n->valueOrZero();
    if (!saveGlobalSettings(s)) {
        refuseWrite();
        return;
    }
    keyEdit->setValue(s.npp);
    if (Caller && Caller->isVisible())
        Caller->reopenOn(s.npp);
}

void registerWindows()
{
    refbooks::registerBook(globalSettingsBook());
}

} // namespace billing
