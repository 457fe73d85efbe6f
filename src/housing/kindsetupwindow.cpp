#include "kindsetupwindow.h"

#include "servicerules.h"
#include "services.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace housing {

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

void checkAll(QListWidget *l, bool on)
{
    for (int i = 0; i < l->count(); ++i)
        l->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

KindSetupWindow::KindSetupWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AViborUslugZapisLS"));
    setWindowTitle(QStringLiteral("Настройка записи типов расчета по услугам для каждого лицевого счета"));
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    auto column = [&](const char *labelName, const QString &label, QListWidget *&list, const char *listName,
                      QPushButton *&all, const char *allName, QPushButton *&none, const char *noneName) {
        auto *col = new QVBoxLayout;
        auto *l = new QLabel(label, this);
        l->setObjectName(QLatin1String(labelName));
        l->setWordWrap(true);
        col->addWidget(l);
        list = new QListWidget(this);
        list->setObjectName(QLatin1String(listName));
        col->addWidget(list, 1);
        auto *row = new QHBoxLayout;
        all = makeButton(this, allName, QStringLiteral("Выделить все"));
        none = makeButton(this, noneName, QStringLiteral("Снять выделение всего"));
        row->addWidget(all);
        row->addWidget(none);
        col->addLayout(row);
        lists->addLayout(col);
        return col;
    };
    column("sLabel3", QStringLiteral("Выберете адреса, в лицевые счета которых будут записаны типы расчета услуг из справочника"),
           houseList, "sCheckListBoxDom", checkAllHouses, "sButton1", uncheckAllHouses, "sButton3");
    QVBoxLayout *services =
        column("sLabel2", QStringLiteral("Выберете услуги, типы расчетов которых будут записаны из справочника в лицевые счета"),
               serviceList, "sCheckListBoxUslug", checkAllServices, "sButton5", uncheckAllServices, "sButton6");
    checkChangedButton =
        makeButton(this, "sButton7", QStringLiteral("Выделить только те услуги, по которым был изменен тип расчета"));
    services->addWidget(checkChangedButton);
    layout->addLayout(lists, 1);

    auto *group = new QGroupBox(
        QStringLiteral("В случае если тип расчета в спрачонике не совпадает с типом расчета в лицевом счете, то"), this);
    group->setObjectName(QStringLiteral("sGroupBox1"));
    auto *gl = new QVBoxLayout(group);
    replaceRadio = new QRadioButton(QStringLiteral("Заменять тип расчета в лицевом счете, типом расчета из справочника. "
                                                   "Добавлять услугу в такие л.с., в которых такой услуги нет"),
                                    group);
    replaceRadio->setObjectName(QStringLiteral("Zamena"));
    replaceRadio->setChecked(true);
    addOnlyRadio = new QRadioButton(QStringLiteral("Не заменять тип расчета в лицевом счете. Только добавлять услугу в "
                                                   "такие л.с., в которых данной услуги нет"),
                                    group);
    addOnlyRadio->setObjectName(QStringLiteral("NoZamena"));
    gl->addWidget(replaceRadio);
    gl->addWidget(addOnlyRadio);
    layout->addWidget(group);
    meterRuleBox = new QCheckBox(QStringLiteral("В случае наличия показаний по счетчику в л. с. - автоматически "
                                                "проставлять для такого л.с. тип расчета - По счетчику"),
                                 this);
    meterRuleBox->setObjectName(QStringLiteral("sCheckBoxSH"));
    meterRuleBox->setChecked(true);
    askBox = new QCheckBox(QStringLiteral("В случае неравенства типа расчета в л.с. и типа расчета в справочнике "
                                          "предоставлять Вам возможность изменения типа расчета в л.с."),
                           this);
    askBox->setObjectName(QStringLiteral("sCheckBoxRucLS"));
    layout->addWidget(meterRuleBox);
    layout->addWidget(askBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = makeButton(this, "sButtonOk", QStringLiteral("Ок"));
    cancelButton = makeButton(this, "sButton2", QStringLiteral("Отмена"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(checkAllHouses, &QPushButton::clicked, this, [this] { checkAll(houseList, true); });
    connect(uncheckAllHouses, &QPushButton::clicked, this, [this] { checkAll(houseList, false); });
    connect(checkAllServices, &QPushButton::clicked, this, [this] { checkAll(serviceList, true); });
    connect(uncheckAllServices, &QPushButton::clicked, this, [this] { checkAll(serviceList, false); });
    connect(checkChangedButton, &QPushButton::clicked, this, &KindSetupWindow::checkChanged);
    connect(okButton, &QPushButton::clicked, this, &KindSetupWindow::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(800, 560);
}

void KindSetupWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        fillLists();
}

void KindSetupWindow::fillLists()
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    houseList->clear();
    HouseKeys.clear();
    q.setSql(QStringList{
        QStringLiteral(" select T_ADRES.*, STREET_NAME, TIPSTREET_NAME, RAION_NAME from T_ADRES "),
        QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
        QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "),
        QStringLiteral(" left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "),
        QStringLiteral(" order by RAION_NAME, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, "),
        QStringLiteral(" ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA ")});
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        auto *item = new QListWidgetItem(houseListText(q), houseList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        HouseKeys.append(int(q.field(QStringLiteral("ADRES_NPP")).toInt()));
    }
    q.close();
    serviceList->clear();
    ServiceKeys.clear();
    q.setSql(QStringLiteral(" select USLUG_NPP, USLUG_NAME, VIDNACH_NAME from S_USLUG "
                            " left join S_VIDNACH on (USLUG_VIDNACH_ID=VIDNACH_NPP) order by USLUG_NAME "));
    q.open();
    const auto *services = windows::instanceAs<ServiceList>(QStringLiteral("A_S_USLUG"));
    for (q.first(); !q.eof(); q.next()) {
        QString text;
        const QString name = q.field(1).toString();
        const QString kind = q.field(2).toString();
        if (!name.isEmpty())
            text += ' ' + name;
        if (!kind.isEmpty())
            text += QStringLiteral("    ") + kind;
        const int key = int(q.field(0).toInt());
        auto *item = new QListWidgetItem(text, serviceList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(services && services->ChangedServices.contains(key) ? Qt::Checked : Qt::Unchecked);
        ServiceKeys.append(key);
    }
    tr.commit();
}

void KindSetupWindow::checkChanged()
{
    const auto *services = windows::instanceAs<ServiceList>(QStringLiteral("A_S_USLUG"));
    for (int i = 0; i < serviceList->count(); ++i)
        serviceList->item(i)->setCheckState(
            services && services->ChangedServices.contains(ServiceKeys.value(i)) ? Qt::Checked : Qt::Unchecked);
}

void KindSetupWindow::ok()
{
    if (auto *services = windows::instanceAs<ServiceList>(QStringLiteral("A_S_USLUG")))
        services->KindChanged = false;
    ChosenHouses.clear();
    ChosenServices.clear();
    for (int i = 0; i < houseList->count(); ++i)
        if (houseList->item(i)->checkState() == Qt::Checked)
            ChosenHouses.append(HouseKeys.value(i));
    for (int i = 0; i < serviceList->count(); ++i)
        if (serviceList->item(i)->checkState() == Qt::Checked)
            ChosenServices.append(ServiceKeys.value(i));

    KindSetup setup(app().IBDatabase1);
    setup.options.replace = replaceRadio->isChecked();
    setup.options.meterRule = meterRuleBox->isChecked();
    setup.options.askPerAccount = askBox->isChecked();
    auto *question = windows::instanceAs<KindQuestionWindow>(QStringLiteral("AZamenaVidNachLS"));
    setup.ask = [question](const KindQuestion &kq) {
        if (!question)
            return KindAnswer::Keep;
        question->accountLabel->setText(AccountAddress(kq.account));
        question->serviceLabel->setText(kq.serviceName);
        question->accountKindLabel->setText(kq.accountKindName);
        question->bookKindLabel->setText(kq.bookKindName);
        question->ReplaceThis = false;
        question->ReplaceForAll = false;
        question->KeepForAll = false;
        windows::showModal(question);
        if (question->ReplaceForAll)
            return KindAnswer::ReplaceForAll;
        if (question->KeepForAll)
            return KindAnswer::KeepForAll;
        return question->ReplaceThis ? KindAnswer::Replace : KindAnswer::Keep;
    };
    GaugeWindow *gauge = AGauge();
    setup.progress = [gauge](int, int done, int total) {
        if (done == 0) {
            gauge->start(total);
            gauge->show();
        }
        gauge->setProgress(done);
    };
    setup.run(ChosenHouses, ChosenServices);
    gauge->hide();
    accept();
}

KindQuestionWindow::KindQuestionWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AZamenaVidNachLS"));
    setWindowTitle(QStringLiteral("Замена типа расчета услуги в л.с."));
    auto *grid = new QGridLayout(this);
    auto pair = [&](int row, const char *name, const QString &text, const char *valueName) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        auto *v = new QLabel(this);
        v->setObjectName(QLatin1String(valueName));
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1, 1, 3);
        return v;
    };
    accountLabel = pair(0, "Label1", QStringLiteral("Л.с.:"), "LabelLS");
    serviceLabel = pair(1, "Label2", QStringLiteral("Услуга"), "LabelUslug");
    accountKindLabel = pair(2, "Label3", QStringLiteral("Тип расчета в л.с."), "LabelVidLS");
    auto *to = new QLabel(QStringLiteral("Заменить НА"), this);
    to->setObjectName(QStringLiteral("Label7"));
    grid->addWidget(to, 3, 0);
    bookKindLabel = pair(4, "Label5", QStringLiteral("Тип расчета в справочнике"), "LabelVidSpr");
    replaceButton = makeButton(this, "sButtonOk", QStringLiteral("Заменить"));
    keepButton = makeButton(this, "sButton2", QStringLiteral("Не заменять"));
    replaceAllButton = makeButton(this, "sButton1", QStringLiteral("Заменить для всех"));
    keepAllButton = makeButton(this, "sButton3", QStringLiteral("Не заменять для всех"));
    grid->addWidget(replaceButton, 5, 0);
    grid->addWidget(keepButton, 5, 1);
    grid->addWidget(replaceAllButton, 5, 2);
    grid->addWidget(keepAllButton, 5, 3);
    connect(replaceButton, &QPushButton::clicked, this, [this] { ReplaceThis = true; accept(); });
    connect(keepButton, &QPushButton::clicked, this, [this] { ReplaceThis = false; accept(); });
    connect(replaceAllButton, &QPushButton::clicked, this, [this] { ReplaceForAll = true; ReplaceThis = true; accept(); });
    connect(keepAllButton, &QPushButton::clicked, this, [this] { KeepForAll = true; ReplaceThis = false; accept(); });
}

void registerKindSetupWindows()
{
    windows::registerWindow(QStringLiteral("AViborUslugZapisLS"), [](QWidget *p) -> QWidget * {
        auto *w = new KindSetupWindow(p);
        w->setWindowFlag(Qt::Window);
        return w;
    });
    windows::registerWindow(QStringLiteral("AZamenaVidNachLS"), [](QWidget *p) -> QWidget * {
        auto *w = new KindQuestionWindow(p);
        w->setWindowFlag(Qt::Window);
        return w;
    });
}

} // namespace housing
