#include "services.h"

#include "kindsetupwindow.h"
#include "gridhint.h"
#include "servicerules.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "refbooks/declaredbook.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

namespace {

const QString kServicesSelect = QStringLiteral(
    " select S_USLUG.*, VIDNACH_NAME, S_DANET1.DANET_NAME as DANET_SALDO, S_DANET2.DANET_NAME as DANET_DOBR, "
    " S_DANET3.DANET_NAME as DANET_SUBSID, S_DANET4.DANET_NAME as DANET_LG, S_DANET5.DANET_NAME as DANET_KOP "
    " from S_USLUG left join S_VIDNACH on (USLUG_VIDNACH_ID=VIDNACH_NPP) "
    " left join S_DANET S_DANET1 on (USLUG_SALDO=S_DANET1.DANET_ID) "
    " left join S_DANET S_DANET2 on (USLUG_DOBR=S_DANET2.DANET_ID) "
    " left join S_DANET S_DANET3 on (USLUG_SUBSID=S_DANET3.DANET_ID) "
    " left join S_DANET S_DANET4 on (USLUG_LG=S_DANET4.DANET_ID) "
    " left join S_DANET S_DANET5 on (USLUG_KOP=S_DANET5.DANET_ID) ");

const char *const kFlagColumns[] = {"USLUG_SALDO", "USLUG_DOBR", "USLUG_SUBSID", "USLUG_LG", "USLUG_KOP", "USLUG_END"};

bool rowExists(int npp)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select 1 from S_USLUG where USLUG_NPP = ? "));
    q.setParam(0, npp);
    q.open();
    const bool found = !q.isEmpty();
    q.transaction()->commit();
    return found;
}

} // namespace

BookDescription servicesBook()
{
    // The card's inputs with their rules come from SERVICE_COLUMNS
    // (db/main/s03b_services.sql). The list stays written here: its flags
    // read the yes/no book by value, which no note says.
    BookDescription d = declaredBook(QStringLiteral("S_USLUG"), QStringLiteral("SERVICE_COLUMNS"),
                                     QStringLiteral("Группа услуг"));
    d.listQuery = kServicesSelect + QStringLiteral("\n order by USLUG_NAME ");
    d.columns = {{"USLUG_ID", "Код"},
                 {"USLUG_NAME", "Наименование", 200},
                 {"VIDNACH_NAME", "Вид расчета", 150},
                 {"USLUG_BANKPROCENT", "Процент банка"},
                 {"DANET_SALDO", "Вести сальдо"},
                 {"DANET_DOBR", "Добровольная"},
                 {"DANET_SUBSID", "Распределять|субсидию"},
                 {"DANET_LG", "Распределять|льготу"},
                 {"DANET_KOP", "Распределять копейку"}};
    d.protection = Protection::Partial;
    d.protectedCommands = CmdNew | CmdCopy | CmdDelete;
    d.deleteCheck = DeleteCheck::None;
    d.uniqueCode = false; // the book does not hold its codes unique
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ServiceList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ServiceEditor(desc, p); };
    return d;
}

// ---------------------------------------------------------------- the list

ServiceList::ServiceList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    attachGridHint(grid);
    auto *bottom = findChild<QWidget *>(QStringLiteral("Panel2"));
    auto *buttons = qobject_cast<QHBoxLayout *>(bottom->layout());
    kindSetupButton = new QPushButton(QStringLiteral("Записать тип расчета по услугам в лицевые счета"), bottom);
    kindSetupButton->setObjectName(QStringLiteral("sBitBtn1"));
    kindSetupButton->setAutoDefault(false);
    writeButton = new QPushButton(QStringLiteral("Записать услугу/и в л.с."), bottom);
    writeButton->setObjectName(QStringLiteral("sButton4"));
    writeButton->setAutoDefault(false);
    writeButton->hide(); // kept for the administrator's own use; never shown
    buttons->insertWidget(buttons->count() - 1, kindSetupButton);
    buttons->insertWidget(buttons->count() - 1, writeButton);
    connect(kindSetupButton, &QPushButton::clicked, this, [] { windows::open(QStringLiteral("AViborUslugZapisLS")); });
    connect(writeButton, &QPushButton::clicked, this, &ServiceList::writeServicesIntoAccounts);
}

void ServiceList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous())
        KindChanged = false;
    BookList::showEvent(e);
    if (!e->spontaneous())
        ChangedServices.clear();
}

void ServiceList::hideEvent(QHideEvent *e)
{
    BookList::hideEvent(e);
    if (e->spontaneous() || isDocked())
        return;
    if (KindChanged) {
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Вы изменили тип расчета некоторых услуг. Вы можете внести эти изменения в лицевые счета."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        windows::open(QStringLiteral("AViborUslugZapisLS"));
    }
    KindChanged = false;
}

void ServiceList::serviceWritten(int npp, bool inserted, bool kindChanged)
{
    if (inserted) {
        KindChanged = true;
        ChangedServices.append(npp);
    } else if (kindChanged) {
        KindChanged = true;
        if (!ChangedServices.contains(npp))
            ChangedServices.append(npp);
    }
}

void ServiceList::writeServicesIntoAccounts()
{
    const QString caption = QStringLiteral("ВНИМАНИЕ");
    const int yesNo = int(msg::Button::Yes) | int(msg::Button::No);
    auto ask = [&](const QString &text) {
        return msg::show(caption, text, msg::Icon::Question, yesNo, this) == msg::Button::Yes;
    };
    if (!ask(QStringLiteral("Внимание!!! Вы запустили мастер обработки лицевых счетов на внесение в выбранные лицевые "
                            "счета услуг и свойств для этих услуг на основе данного справочника!!! Продолжать?")))
        return;
    if (rowCount() == 0)
        return;
    int service = currentKey();
    const QString name = value(currentRow(), QStringLiteral("USLUG_NAME")).toString();
    if (ask(QStringLiteral("Внести в лицевые счета свойства для всех услуг?? (нажмите Да). Если только для услуги  ")
            + name + QStringLiteral("(нажмите Нет)")))
        service = -1;
    fb::Database &db = app().IBDatabase1;
    auto call = [&](int house) {
        fb::Transaction tr(&db);
        fb::StoredProc sp(&db, &tr);
        sp.setProcName(QStringLiteral("R_ADD_USLUGLS"));
        sp.setParam(QStringLiteral("ADRES_ID"), house);
        sp.setParam(QStringLiteral("VHUSLUG_ID"), service);
        sp.execProc();
        tr.commit();
    };
    if (ask(QStringLiteral("Внести в лицевые счета выбранные услуги по всем адресам?? (нажмите Да). Если надо выбрать "
                           "конкретные адреса (нажмите Нет)"))) {
        call(-1);
        return;
    }
    CheckListDialog *dlg = AOtchetSpisokChek();
    dlg->clearItems();
    dlg->ItemKeys.clear();
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select T_ADRES.*, STREET_NAME from T_ADRES "
                                " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            dlg->addItem(houseListText(q), false);
            dlg->ItemKeys.append(int(q.field(QStringLiteral("ADRES_NPP")).toInt()));
        }
        tr.commit();
    }
    dlg->Accepted = false;
    windows::showModal(dlg);
    if (!dlg->Accepted)
        return;
    for (int row : dlg->checkedRows())
        call(dlg->ItemKeys.value(row));
}

// ---------------------------------------------------------------- the editor

ServiceEditor::ServiceEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    auto box = [this](const char *column, const QString &text) {
        auto *b = new QCheckBox(text, mainPage);
        b->setObjectName(QLatin1String(column));
        fieldsLayout->addRow(b);
        return b;
    };
    saldoBox = box("USLUG_SALDO", QStringLiteral("Вести сальдо по услуге"));
    voluntaryBox = box("USLUG_DOBR", QStringLiteral("Добровольная оплата по услуге"));
    subsidyBox = box("USLUG_SUBSID", QStringLiteral("Распределять субсидию (если сумма субсидии пришла общей суммой по "
                                                    "всем услугам) на эту услугу"));
    benefitBox = box("USLUG_LG", QStringLiteral("Распределять льготу по услуге"));
    kopeckBox = box("USLUG_KOP", QStringLiteral("Распределять на услугу копейку при вводе оплат или субсидий"));
    endBox = box("USLUG_END", QStringLiteral("Услуга расчитывается до нижеуказанного периода"));
    typeCombo = qobject_cast<QComboBox *>(input(QStringLiteral("USLUG_TIP")));
    // The end period follows its box; move it under the box.
    for (const char *c : {"USLUG_ENDMONTH", "USLUG_ENDYEAR"}) {
        QWidget *w = input(QLatin1String(c));
        QWidget *label = fieldsLayout->labelForField(w);
        fieldsLayout->takeRow(w);
        fieldsLayout->addRow(label, w);
    }

    membersPage = new QWidget;
    membersPage->setObjectName(QStringLiteral("TabSheet3"));
    auto *l = new QVBoxLayout(membersPage);
    l->setContentsMargins(0, 0, 0, 0);
    membersPanel = new QWidget(membersPage);
    membersPanel->setObjectName(QStringLiteral("PanelUSL"));
    l->addWidget(membersPanel);
    pages->insertTab(1, membersPage, QStringLiteral("Список услуг для 5%"));
    pages->setTabVisible(1, false);

    // How the calculation reckons the service; written with the card.
    calcPage = new QWidget;
    calcPage->setObjectName(QStringLiteral("TabSheetCalc"));
    auto *calcForm = new QFormLayout(calcPage);
    auto choice = [this, calcForm](const char *name, const QString &label, const auto &items) {
        auto *c = new QComboBox(calcPage);
        c->setObjectName(QLatin1String(name));
        for (const auto &item : items)
            c->addItem(item.second, item.first);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        calcForm->addRow(label, c);
        return c;
    };
    basisBox = choice("USLUG_CALC_BAZA", QStringLiteral("Начислять"), calcBasisChoices());
    areaBox = choice("USLUG_CALC_PLOSHAD", QStringLiteral("Площадь"), calcAreaChoices());
    socialNormBox = new QCheckBox(
        QStringLiteral("Делить площадь по социальной норме (сверх нормы - по ставке с кодом 2)"), calcPage);
    socialNormBox->setObjectName(QStringLiteral("USLUG_CALC_SOCNORMA"));
    calcForm->addRow(socialNormBox);
    benefitKindBox = choice("USLUG_CALC_LGKAT", QStringLiteral("Льгота по услуге как"), calcBenefitChoices());
    flagBox = choice("USLUG_CALC_PRIZNAK", QStringLiteral("Начислять, если у л/с есть"), calcFlagChoices());
    flagValuesEdit = new QLineEdit(calcPage);
    flagValuesEdit->setObjectName(QStringLiteral("USLUG_CALC_PRIZNAK_VAL"));
    flagValuesEdit->setPlaceholderText(QStringLiteral("пусто - значение 1 и больше"));
    calcForm->addRow(QStringLiteral("Значения признака (через запятую)"), flagValuesEdit);
    auto *note = new QLabel(QStringLiteral("Без записи на этой странице услуга начисляется по общей площади л/с."), calcPage);
    note->setWordWrap(true);
    calcForm->addRow(note);
    pages->insertTab(pages->indexOf(extraPage), calcPage, QStringLiteral("Расчет"));
    // The area only matters while the service is reckoned by area.
    auto areaOnly = [this] {
        const bool byArea = basisBox->currentData().toInt() == 1;
        areaBox->setEnabled(byArea);
        socialNormBox->setEnabled(byArea);
    };
    connect(basisBox, &QComboBox::currentIndexChanged, this, areaOnly);

    connect(typeCombo, &QComboBox::currentIndexChanged, this, [this](int i) { showMembersPage(i == 1); });
    connect(endBox, &QCheckBox::toggled, this, [this] { enableEndPeriod(); });
    connect(pages, &QTabWidget::currentChanged, this, &ServiceEditor::pageChanged);
    enableEndPeriod();
}

void ServiceEditor::showMembersPage(bool visible)
{
    pages->setTabVisible(pages->indexOf(membersPage), visible);
}

void ServiceEditor::enableEndPeriod()
{
    input(QStringLiteral("USLUG_ENDMONTH"))->setEnabled(endBox->isChecked());
    input(QStringLiteral("USLUG_ENDYEAR"))->setEnabled(endBox->isChecked());
}

void ServiceEditor::pageChanged(int index)
{
    if (pages->widget(index) != membersPage)
        return;
    if (auto *members = windows::instanceAs<BookList>(QStringLiteral("A_S_USLUG_USL")))
        members->dock(membersPanel, keyEdit->value());
}

void ServiceEditor::afterClear()
{
    BookEditor::afterClear();
    for (QCheckBox *b : {saldoBox, voluntaryBox, subsidyBox, benefitBox, kopeckBox, endBox})
        b->setChecked(false);
    showMembersPage(false);
    LoadedKindId = -1;
    enableEndPeriod();
    showCalcSettings(CalcSettings());
}

void ServiceEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    QCheckBox *boxes[] = {saldoBox, voluntaryBox, subsidyBox, benefitBox, kopeckBox, endBox};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setChecked(m_row.value(QLatin1String(kFlagColumns[i])).toInt() == 1);
    const fb::Value kind = m_row.value(QStringLiteral("USLUG_VIDNACH_ID"));
    LoadedKindId = kind.isNull() ? -1 : int(kind.toInt());
    showMembersPage(typeCombo->currentIndex() == 1);
    enableEndPeriod();
    showCalcSettings(readCalcSettings(app().IBDatabase1, nullptr, EditNpp));
}

CalcSettings ServiceEditor::calcSettings() const
{
    CalcSettings s;
    s.basis = basisBox->currentIndex() < 0 ? 1 : basisBox->currentData().toInt();
    s.area = areaBox->currentIndex() < 0 ? 1 : areaBox->currentData().toInt();
    s.socialNorm = socialNormBox->isChecked() ? 1 : 0;
    s.benefitKind = benefitKindBox->currentIndex() < 0 ? 0 : benefitKindBox->currentData().toInt();
    s.flag = flagBox->currentIndex() < 0 ? QString() : flagBox->currentData().toString();
    s.flagValues = flagValuesEdit->text().trimmed();
    return s;
}

void ServiceEditor::showCalcSettings(const CalcSettings &s)
{
    auto pick = [](QComboBox *c, const QVariant &v) {
        const int i = c->findData(v);
        c->setCurrentIndex(i >= 0 ? i : 0);
    };
    pick(basisBox, s.basis);
    pick(areaBox, s.area);
    socialNormBox->setChecked(s.socialNorm == 1);
    pick(benefitKindBox, s.benefitKind);
    pick(flagBox, s.flag);
    flagValuesEdit->setText(s.flagValues);
}

void ServiceEditor::writeMore(fb::Transaction &tr, int npp, bool insert)
{
    // A service nobody set keeps having no row: the defaults hold.
    const CalcSettings s = calcSettings();
    if (insert && s == CalcSettings())
        return;
    writeCalcSettings(app().IBDatabase1, tr, npp, s);
}

fb::Value ServiceEditor::columnValue(const QString &column) const
{
    const QCheckBox *boxes[] = {saldoBox, voluntaryBox, subsidyBox, benefitBox, kopeckBox, endBox};
    for (int i = 0; i < 6; ++i)
        if (column == QLatin1String(kFlagColumns[i]))
            return boxes[i]->isChecked() ? 1 : 0;
    return BookEditor::columnValue(column);
}

bool ServiceEditor::inputValid()
{
    const bool inserting = !forms::captionIsEdit(windowTitle());
    const int npp = inserting ? 0 : keyEdit->value();
    const QString refusal = serviceSaveRefusal(app().IBDatabase1, npp, saldoBox->isChecked(), kopeckBox->isChecked());
    if (!refusal.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), refusal, msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    const QString calc = calcSettingsRefusal(calcSettings());
    if (!calc.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), calc, msg::Icon::Warning, int(msg::Button::Ok), this);
        forms::revealInput(flagValuesEdit);
        flagValuesEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return BookEditor::inputValid();
}

void ServiceEditor::writeRow(bool insert)
{
    const int kind = int(columnValue(QStringLiteral("USLUG_VIDNACH_ID")).toInt());
    BookEditor::writeRow(insert);
    const int npp = keyEdit->value();
    // A row another user deleted meanwhile, or one naming a book row he
    // deleted, was not written: nothing changed.
    if (writeRefused() || (!insert && !rowExists(npp)))
        return;
    if (auto *list = qobject_cast<ServiceList *>(Caller.data()))
        list->serviceWritten(npp, insert, kind != LoadedKindId);
    else if (auto *l = windows::instanceAs<ServiceList>(QStringLiteral("A_S_USLUG")))
        l->serviceWritten(npp, insert, kind != LoadedKindId);
}

} // namespace housing
