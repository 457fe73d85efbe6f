#include "organisation.h"

#include "platform/office.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QSpinBox>
#include <QButtonGroup>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

void applyOrganisationState(int headerKind, const QString &firstAccountDigits)
{
    app().EpdHeaderKind = headerKind;
    app().FirstAccountNumber = firstAccountDigits;
}

QString letterheadPath()
{
    return QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf"));
}

namespace {

EditField number(const char *column, const char *label)
{
    EditField f{QString::fromLatin1(column), QString::fromUtf8(label), FieldKind::Integer};
    f.minimum = 0;
    f.maximum = 1000;
    return f;
}

EditField flag(const char *column, const char *label)
{
    EditField f{QString::fromLatin1(column), QString::fromUtf8(label), FieldKind::Integer};
    f.minimum = 0;
    f.maximum = 1;
    return f;
}

} // namespace

BookDescription organisationBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_ASSIST");
    d.caption = QStringLiteral("Управляющая организация");
    d.hasCode = false;
    d.uniqueCode = false;
    d.nameColumn = QStringLiteral("ASSIST_NAMEKR");
    d.nameLabel = QStringLiteral("Наименование краткое");
    d.listQuery = QStringLiteral(" select ASSIST_NPP, ASSIST_NAMEKR from T_ASSIST ");
    d.columns = {{"ASSIST_NAMEKR", "Наименование"}};
    d.deleteCheck = DeleteCheck::None;
    EditField street2 = lookupField("ASSIST_RS_STREET_ID", "Улица (Рассчетная группа)", "S_STREET");
    d.fields = {lookupField("ASSIST_STREET_ID", "Улица", "S_STREET"),
                number("ASSIST_DOM_CIFRA", "Номер дома"),
                captioned(textField("ASSIST_DOM_BUKVA", "буква"), "Номер дома, буква"),
                number("ASSIST_KORPUS_CIFRA", "Корпус"),
                captioned(textField("ASSIST_KORPUS_BUKVA", "буква"), "Корпус, буква"),
                number("ASSIST_STROEN_CIFRA", "Строение"),
                captioned(textField("ASSIST_STROEN_BUKVA", "буква"), "Строение, буква"),
                lookupField("ASSIST_RAION_ID", "Район", "S_RAION"),
                lookupField("ASSIST_OKRUG_ID", "Округ", "S_OKRUG"),
                lookupField("ASSIST_GCJS_ID", "ГЦЖС", "S_GCJS"),
                textField("ASSIST_NAMEFULL", "Наименование полное"),
                textField("ASSIST_NUMDOG_GCJS", "Номер договора ГЦЖС"),
                EditField{"ASSIST_DATEDOG_GCJS", "Дата договора ГЦЖС", FieldKind::Date},
                textField("ASSIST_NAMERS", "Наименование для Р/С"),
                textField("ASSIST_RS", "Р/С", fieldrules::Kind::SettlementAccount, "BANK_BIK"),
                lookupField("ASSIST_BANK_ID", "Банк", "S_BANK"),
                textField("ASSIST_DIREKTOR", "Директор"),
                textField("ASSIST_DIREKTORDOLJ", "Должность директора"),
                lookupField("ASSIST_TIPGILFOND_ID", "Тип жилфонда", "S_TIPGILFOND"),
                textField("ASSIST_GLBUH", "Главный бухгалтер"),
                textField("ASSIST_KASSIR", "Кассир"),
                textField("ASSIST_INN", "ИНН", fieldrules::Kind::Inn),
                textField("ASSIST_KPP", "КПП", fieldrules::Kind::Kpp),
                textField("ASSIST_NAMEENG", "Наим. орг. латин. буквами"),
                textField("ASSIST_DIREKTOROSNOV", "На основании чего действует"),
                captioned(textField("ASSIST_TELEFON", "Телефон"), "Телефон организации"),
                EditField{"ASSIST_KODGCJS", "Код, присвоенный ГЦЖС", FieldKind::Integer},
                street2,
                captioned(number("ASSIST_RS_DOM_CIFRA", "Номер дома"), "Расчетная группа: номер дома"),
                captioned(textField("ASSIST_RS_DOM_BUKVA", "буква"), "Расчетная группа: номер дома, буква"),
                captioned(number("ASSIST_RS_KORPUS_CIFRA", "Корпус"), "Расчетная группа: корпус"),
                captioned(textField("ASSIST_RS_KORPUS_BUKVA", "буква"), "Расчетная группа: корпус, буква"),
                captioned(number("ASSIST_RS_STROEN_CIFRA", "Строение"), "Расчетная группа: строение"),
                captioned(textField("ASSIST_RS_STROEN_BUKVA", "буква"), "Расчетная группа: строение, буква"),
                captioned(textField("ASSIST_RS_TELEFON", "Телефон"), "Расчетная группа: телефон"),
                textField("ASSIST_FIRSTLS", "Первые цифры л.с.", fieldrules::Kind::Digits),
                flag("ASSIST_GCJSRAION", "Реквизиты ГЦЖС заполняются для каждого района отдельно"),
                textField("ASSIST_NDOG_RAD", "№ договора с МГРС (Радио)"),
                textField("ASSIST_NDOG_ANT", "№ догов. с Мостел. (Антенна)"),
                flag("ASSIST_REKLAMA_EPD", "Не отображать рекламу на платежках"),
                textField("ASSIST_KBK", "КБК", fieldrules::Kind::Digits),
                textField("ASSIST_OKATO", "ОКАТО", fieldrules::Kind::Digits),
                textField("ASSIST_OKUD", "ОКУД", fieldrules::Kind::Digits),
                textField("ASSIST_OKPO", "ОКПО", fieldrules::Kind::Okpo),
                textField("ASSIST_OKVED", "ОКВЭД"),
                textField("ASSIST_OKOGU", "ОКОГУ", fieldrules::Kind::Digits),
                textField("ASSIST_OKOPF", "ОКОПФ", fieldrules::Kind::Digits),
                textField("ASSIST_OKFS", "ОКФС", fieldrules::Kind::Digits),
                textField("ASSIST_OKTMO", "ОКТМО", fieldrules::Kind::Digits),
                textField("ASSIST_INDEX", "Индекс", fieldrules::Kind::Digits),
                textField("ASSIST_NAMEFULL_ROD", "Наименование в\nродительном падеже")};
    d.makeList = [](QWidget *p, const BookDescription &desc) { return new OrganisationList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new OrganisationEditor(desc, p); };
    return d;
}

BookDescription organisationAccountsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_ASSIST_RS");
    d.caption = QStringLiteral("Расчетные счета");
    d.hasCode = false;
    d.uniqueCode = false;
    d.nameColumn = QStringLiteral("ASSIST_RS_NAMESHETA");
    d.nameLabel = QStringLiteral("Наименование счета");
    d.listQuery = QStringLiteral(" select  T_ASSIST_RS.*  from  T_ASSIST_RS ");
    d.columns = {{"ASSIST_RS_NAMESHETA", "Наименование счета"}, {"ASSIST_RS_NAMEBANK", "Банк"}, {"ASSIST_RS_NUMBERSHETA", "Р/С"}};
    d.parentKeyColumn = QStringLiteral("ASSIST_RS_ASSIST_ID");
    d.deleteCheck = DeleteCheck::None;
    d.fields = {textField("ASSIST_RS_NUMBERSHETA", "Расчетный счет", fieldrules::Kind::SettlementAccount,
                          "ASSIST_RS_BIKBANK"),
                textField("ASSIST_RS_KORESPSHETA", "Кассовый счет", fieldrules::Kind::Digits),
                textField("ASSIST_RS_NAMEBANK", "Банк"),
                textField("ASSIST_RS_BIKBANK", "БИК", fieldrules::Kind::Bik),
                textField("ASSIST_RS_ASSIST_NAME", "Полное наим. организации")};
    return d;
}

// ---------------------------------------------------------------- list

namespace {
bool refuseSecond(OrganisationList *l)
{
    if (l->rowCount() == 0)
        return false;
    msg::warning(QStringLiteral("Может быть только одна управляющая организация! Либо удалите информацию по уже "
                                "имеющейся организации. Либо измените ее!"));
    return true;
}
} // namespace

void OrganisationList::newRow()
{
    if (!archiveGuard(this) || refuseSecond(this))
        return;
    BookList::newRow();
}

void OrganisationList::copyRow()
{
    if (!archiveGuard(this) || refuseSecond(this))
        return;
    BookList::copyRow();
}

// ---------------------------------------------------------------- editor

OrganisationEditor::OrganisationEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    // Its many fields with long captions: wide enough that the names of the
    // street, district and bank read beside them.
    resize(900, 700);
    auto *group = new QGroupBox(QStringLiteral("Настройка вида справок"), mainPage);
    auto *v = new QVBoxLayout(group);
    simpleHeader = new QRadioButton(QStringLiteral("Простая шапка"), group);
    simpleHeader->setObjectName(QStringLiteral("RadioButtonSimple"));
    fileHeader = new QRadioButton(QStringLiteral("Шапка из файла"), group);
    fileHeader->setObjectName(QStringLiteral("RadioButtonFile"));
    openHeaderButton = new QPushButton(QStringLiteral("Открыть шапку для редактирования"), group);
    openHeaderButton->setObjectName(QStringLiteral("sButtonShapka"));
    openHeaderButton->setAutoDefault(false);
    v->addWidget(simpleHeader);
    v->addWidget(fileHeader);
    v->addWidget(openHeaderButton);
    fieldsLayout->addRow(group);
    connect(openHeaderButton, &QPushButton::clicked, this, [this] { office::openDocumentOrTell(letterheadPath(), this); });
    for (QRadioButton *b : {simpleHeader, fileHeader})
        connect(b, &QRadioButton::clicked, this, [this] { markChanges(); });

    // The bank accounts of the organisation, docked once it is written.
    extraPage->setObjectName(QStringLiteral("TabSheetRS"));
    pages->setTabText(pages->indexOf(extraPage), QStringLiteral("Расчетные счета"));
    auto *l = new QVBoxLayout(extraPage);
    l->setContentsMargins(0, 0, 0, 0);
    accountsPanel = new QWidget(extraPage);
    accountsPanel->setObjectName(QStringLiteral("PanelRS"));
    l->addWidget(accountsPanel);
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (pages->widget(index) != extraPage || keyEdit->value() <= 0)
            return;
        if (auto *list = windows::instanceAs<BookList>(QStringLiteral("A_T_ASSIST_RS")))
            list->dock(accountsPanel, keyEdit->value());
    });
}

void OrganisationEditor::afterClear()
{
    BookEditor::afterClear();
    // Neither header choice is marked for a new organisation.
    for (QRadioButton *b : {simpleHeader, fileHeader}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void OrganisationEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const bool file = m_row.value(QStringLiteral("ASSIST_SHAPKA")).toInt() != 0;
    fileHeader->setChecked(file);
    simpleHeader->setChecked(!file);
}

fb::Value OrganisationEditor::columnValue(const QString &column) const
{
    // "Простая шапка" writes 0, anything else (even no choice) 1.
    if (column == QLatin1String("ASSIST_SHAPKA"))
        return simpleHeader->isChecked() ? 0 : 1;
    return BookEditor::columnValue(column);
}

void OrganisationEditor::writeRow(bool insert)
{
    BookEditor::writeRow(insert);
    if (writeRefused())
        return;
    auto *first = qobject_cast<QLineEdit *>(input(QStringLiteral("ASSIST_FIRSTLS")));
    applyOrganisationState(simpleHeader->isChecked() ? 0 : 1, first ? first->text() : QString());
}

} // namespace housing
