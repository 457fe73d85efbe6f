#include "rates.h"

#include "houses.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

QString accountRateName(const QString &service, const QString &accountNumber)
{
    return service + QStringLiteral(" для л.с. ") + accountNumber;
}

namespace {

BookDescription tariffBook(const QString &table, const QString &caption, const QString &visibleAll, int decimals)
{
    BookDescription d;
    d.table = table;
    d.caption = caption;
    const QString stem = table.mid(2);
    d.listQuery = QStringLiteral(" select  %1.*,  USLUG_NAME  from  %1  left join S_USLUG on (%2_USLUG_ID=USLUG_NPP) ")
                      .arg(table, stem);
    d.columns = {{stem + "_NAME", "Наименование ставки"}, {stem + "_TARIF", "Тариф"}, {"USLUG_NAME", "Услуга"}};
    d.nameLabel = QStringLiteral("Название");
    d.uniqueCode = false;
    EditField tarif{stem + "_TARIF", "Тариф", FieldKind::Decimal};
    tarif.rule = fieldrules::Kind::NonNegative; // neither a rate nor a norm is below zero
    tarif.decimals = decimals; // what may be typed; a stored value keeps all its places
    EditField service{stem + "_USLUG_ID", "Услуга", FieldKind::Lookup};
    service.lookupTable = QStringLiteral("S_USLUG");
    service.required = true;
    EditField visible{stem + "_VISIBLE", "Используемая в расчетах ставка", FieldKind::Integer};
    visible.minimum = 0;
    visible.maximum = 1;
    d.fields = {tarif, service, visible};
    // New, copy and delete need administrator setup mode; edit stays open.
    d.protection = Protection::Partial;
    d.protectedCommands = CmdNew | CmdCopy | CmdDelete;
    d.deleteCheck = DeleteCheck::None;
    d.makeList = [visibleAll](QWidget *p, const BookDescription &desc) {
        auto *l = new TariffList(desc, p);
        l->usedOnlyBox->setObjectName(visibleAll);
        return l;
    };
    return d;
}

// The check box of the "used" flag replaces the integer input.
class VisibleBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
};

} // namespace

BookDescription ratesBook()
{
    BookDescription d = tariffBook(QStringLiteral("T_STAVKI"), QStringLiteral("Ставки"), QStringLiteral("STAVKI_VISIBLEALL"), 2);
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new TariffEditor(desc, 2, p); };
    return d;
}

BookDescription normsBook()
{
    BookDescription d = tariffBook(QStringLiteral("T_NORMPOTR"), QStringLiteral("Нормы потребления"),
                                   QStringLiteral("NORMPOTR_VISIBLEALL"), 3);
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new TariffEditor(desc, 3, p); };
    return d;
}

// ---------------------------------------------------------------- rate and norm lists

TariffList::TariffList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    // The service on a line of its own, so that its whole name shows.
    auto *rows = new QVBoxLayout(top);
    rows->setContentsMargins(2, 2, 2, 2);
    auto *h = new QHBoxLayout;
    rows->addLayout(h);
    h->addWidget(new QLabel(QStringLiteral("Услуга"), top));
    serviceBox = new QComboBox(top);
    serviceBox->setObjectName(QStringLiteral("sComboBoxUSL"));
    serviceBox->setEditable(false); // only choosing works
    h->addWidget(serviceBox, 1);
    usedOnlyBox = new QCheckBox(QStringLiteral("Отображать только используемые в расчетах ставки"), top);
    rows->addWidget(usedOnlyBox);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, top);

    gridHint = new QLineEdit(this);
    gridHint->setObjectName(QStringLiteral("GridHint"));
    gridHint->setReadOnly(true);
    QFont f = gridHint->font();
    f.setBold(true);
    gridHint->setFont(f);
    static_cast<QVBoxLayout *>(layout())->insertWidget(3, gridHint);
    installGridHint(grid, gridHint);

    recalcButton = new QPushButton(QStringLiteral("Полный перерасчет"), this);
    recalcButton->setObjectName(QStringLiteral("sButton3"));
    recalcButton->setAutoDefault(false);
    if (auto *bottom = findChild<QWidget *>(QStringLiteral("Panel2")))
        static_cast<QHBoxLayout *>(bottom->layout())->insertWidget(2, recalcButton);
    // One entry point for the full recalculation: enabled once registered.
    auto enable = [this] { recalcButton->setEnabled(windows::isRegistered(QString::fromLatin1(kFullRecalculation))); };
    enable();
    connect(windows::notifier(), &windows::Notifier::changed, this, enable);
    connect(recalcButton, &QPushButton::clicked, this, [] { windows::open(QString::fromLatin1(kFullRecalculation)); });

    connect(serviceBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            applyFilter();
    });
    connect(usedOnlyBox, &QCheckBox::clicked, this, [this] { applyFilter(); });
}

void TariffList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        m_filling = true;
        serviceBox->clear();
        serviceKeys.clear();
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select S_USLUG.*  from S_USLUG order by USLUG_NAME"));
        q.open();
        for (; !q.eof(); q.next()) {
            serviceBox->addItem(q.field(QStringLiteral("USLUG_NAME")).toString());
            serviceKeys << int(q.field(QStringLiteral("USLUG_NPP")).toInt());
        }
        q.transaction()->commit();
        if (!serviceKeys.isEmpty())
            serviceBox->setCurrentIndex(0);
        m_filling = false;
        filterConditions.clear();
        filterParams.clear();
        if (!serviceKeys.isEmpty()) {
            const QString stem = description().stem();
            filterConditions << stem + QStringLiteral("_USLUG_ID = ?");
            filterParams << serviceKeys.at(0);
            if (usedOnlyBox->isChecked())
                filterConditions << stem + QStringLiteral("_VISIBLE = 1");
        }
    }
    BookList::showEvent(e);
}

void TariffList::hideEvent(QHideEvent *e)
{
    // Closed, the list goes back to its base text.
    filterConditions.clear();
    filterParams.clear();
    BookList::hideEvent(e);
}

void TariffList::applyFilter()
{
    if (serviceKeys.isEmpty() || serviceBox->currentIndex() < 0)
        return;
    const QString stem = description().stem();
    filterConditions = {stem + QStringLiteral("_USLUG_ID = ?")};
    filterParams = {serviceKeys.at(serviceBox->currentIndex())};
    if (usedOnlyBox->isChecked())
        filterConditions << stem + QStringLiteral("_VISIBLE = 1");
    reopen();
}

// ---------------------------------------------------------------- rate and norm editors

TariffEditor::TariffEditor(const BookDescription &d, int decimals, QWidget *parent)
    : BookEditor(d, parent), m_decimals(decimals)
{
    // The flag is a check box written as 1 or 0.
    const QString column = d.stem() + QStringLiteral("_VISIBLE");
    if (auto *flag = findChild<IntegerEdit *>(column)) {
        flag->hide();
        auto *box = new QCheckBox(QStringLiteral("Используемая в расчетах ставка"), mainPage);
        box->setObjectName(column + QStringLiteral("_BOX"));
        fieldsLayout->labelForField(flag) ? fieldsLayout->labelForField(flag)->hide() : void();
        fieldsLayout->addRow(box);
        connect(box, &QCheckBox::toggled, flag, [flag](bool on) { flag->setValue(on ? 1 : 0); });
        connect(flag, &NumberEdit::valueChanged, box, [box, flag] { box->setChecked(flag->value() != 0); });
    }
    auto *note = new QLabel(d.table == QLatin1String("T_NORMPOTR")
                                ? QStringLiteral("Внимание! Если Вы указываете тариф по дополнительной площади, то он должен быть равен тарифу по соновной площади")
                                : QStringLiteral("Внимание! Если Вы указываете тариф по дополнительной площади, то он должен быть равен тарифу по основной площади"),
                            mainPage);
    note->setObjectName(QStringLiteral("Label5"));
    note->setWordWrap(true);
    fieldsLayout->addRow(note);
}

bool TariffEditor::inputValid()
{
    return BookEditor::inputValid();
}

void TariffEditor::showRow()
{
    // The stored tariff is shown and kept at its full precision; the card's
    // decimals limit only what is typed.
    BookEditor::showRow();
}

// ---------------------------------------------------------------- house and account rates

namespace {

const QString kRatesSelect = QStringLiteral(
    " select  T_STAVKIDOM.*,S_USLUG.USLUG_NAME,  T_LS1.LS_NOMLS as LS_NOMLSN,  T_LS2.LS_NOMLS as LS_NOMLSK, "
    " T_LS3.LS_NOMLS as LS_NOMLS  from  T_STAVKIDOM  left join S_USLUG on (STAVKIDOM_USLUG_ID=USLUG_NPP) "
    " LEFT JOIN T_LS T_LS1 on (STAVKIDOM_NOMLSN_ID=T_LS1.LS_NPP)  LEFT JOIN T_LS T_LS2 on (STAVKIDOM_NOMLSK_ID=T_LS2.LS_NPP) "
    " LEFT JOIN T_LS T_LS3 on (STAVKIDOM_NOMLS=T_LS3.LS_NPP) ");

BookDescription rateTableBook(bool accountMode)
{
    BookDescription d;
    d.table = QStringLiteral("T_STAVKIDOM");
    d.caption = QStringLiteral("Ставки по дому");
    d.hasCode = false;
    d.uniqueCode = false;
    d.listQuery = kRatesSelect;
    if (accountMode)
        d.columns = {{"USLUG_NAME", "Услуга"}, {"STAVKIDOM_NAME", "Наименование"}, {"STAVKIDOM_STAVKA_TARIF", "Тариф"}};
    else
        d.columns = {{"USLUG_NAME", "Услуга"},
                     {"STAVKIDOM_NAME", "Наименование"},
                     {"LS_NOMLSN", "Интерва л/с|начало"},
                     {"LS_NOMLSK", "Интерва л/с|конец"},
                     {"LS_NOMLS", "Один л/с"},
                     {"STAVKIDOM_STAVKA_TARIF", "Тариф"}};
    d.parentKeyColumn = accountMode ? QStringLiteral("STAVKIDOM_NOMLS") : QStringLiteral("STAVKIDOM_ADRES_ID");
    d.deleteCheck = DeleteCheck::None;
    EditField service{"STAVKIDOM_USLUG_ID", "Услуга", FieldKind::Lookup};
    service.lookupTable = QStringLiteral("S_USLUG");
    service.required = true;
    EditField selection{"STAVKIDOM_INTERVALNOMLS_ID", "Тип отбора", FieldKind::Choice};
    selection.items = {QStringLiteral("По всему адресу"), QStringLiteral("По интервалу квартир(Л/Счетов)"),
                       QStringLiteral("По лицевому счету")};
    EditField tarif{"STAVKIDOM_STAVKA_TARIF", "Тариф", FieldKind::Decimal};
    tarif.rule = fieldrules::Kind::NonNegative;
    EditField kind{"STAVKIDOM_TIPSTAVKA", "Тип ставки", FieldKind::Choice};
    kind.items = {QStringLiteral("Ставка по площадям"), QStringLiteral("Ставка по людям"),
                  QStringLiteral("Ставка по домовому прибору учета"), QStringLiteral("Ставка по квартирному прибору учета"),
                  QStringLiteral("Ставка по антенне/з.у.")};
    EditField mark{"STAVKIDOM_VTORGIL", "Вторжилье", FieldKind::Lookup};
    mark.lookupTable = QStringLiteral("S_PRVTORJIL");
    d.fields = {service, selection, tarif, kind, mark};
    d.makeList = [accountMode](QWidget *p, const BookDescription &desc) { return new HouseRateList(desc, accountMode, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new HouseRateEditor(desc, p); };
    return d;
}

} // namespace

BookDescription houseRatesBook()
{
    return rateTableBook(false);
}

BookDescription accountRatesBook()
{
    return rateTableBook(true);
}

void registerHouseRateAliases()
{
    const BookDescription account = completed(accountRatesBook());
    const BookDescription house = completed(houseRatesBook());
    for (const char *name : {kAccountRatesList, "A_T_STAVKIDOMNEW"})
        windows::registerWindow(QString::fromLatin1(name), [account](QWidget *p) -> QWidget * {
            auto *l = new HouseRateList(account, true, p);
            l->setWindowFlag(Qt::Window);
            return l;
        });
    windows::registerWindow(QString::fromLatin1(kHouseRatesList), [house](QWidget *p) -> QWidget * {
        auto *l = new HouseRateList(house, false, p);
        l->setWindowFlag(Qt::Window);
        return l;
    });
}

void convertHouseRates()
{
    fb::Transaction tr(&app().IBDatabase1);
    fb::StoredProc sp(&app().IBDatabase1, &tr);
    sp.setProcName(QStringLiteral("SPEC_T_STAVKIDOM_VTJIL"));
    fb::inTransaction(tr, [&] { sp.execProc(); });
    msg::info(QStringLiteral("Домовые ставки преобразованы"));
}

HouseRateList::HouseRateList(const BookDescription &d, bool accountMode, QWidget *parent)
    : BookList(d, parent), m_accountMode(accountMode)
{
    setObjectName(accountMode ? QStringLiteral("A_T_STAVKIDOMNEW") : QStringLiteral("A_T_STAVKIDOM"));
    orderClause = accountMode ? QStringLiteral(" order by USLUG_NAME ") : QStringLiteral(" ORDER By USLUG_NAME ");
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(2, 2, 2, 2);
    serviceBox = new QComboBox(top);
    serviceBox->setObjectName(accountMode ? QStringLiteral("sComboBoxUslug_Name") : QStringLiteral("sComboBoxUslugs_Name"));
    h->addWidget(serviceBox, 1);
    if (!accountMode) {
        accountBox = new QComboBox(top);
        accountBox->setObjectName(QStringLiteral("sComboBoxLS_Name"));
        h->addWidget(accountBox, 1);
        connect(accountBox, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                applyFilter();
        });
    }
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, top);
    connect(serviceBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            applyFilter();
    });
}

void HouseRateList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        m_filling = true;
        filterConditions.clear();
        filterParams.clear();
        const int parent = parentFilter ? parentFilter->value() : -1;
        serviceBox->clear();
        serviceKeys = {-1};
        serviceBox->addItem(QStringLiteral("расчеты по всем услугам"));
        fb::Query q(&app().IBDatabase1);
        if (m_accountMode) {
            q.setSql(QStringLiteral(" select  S_USLUG.*  from  S_USLUG  ORDER BY USLUG_NAME "));
        } else {
            q.setSql(QStringLiteral(" select Distinct USLUG_NAME, USLUG_NPP from T_STAVKIDOM "
                                    " left join S_USLUG on (STAVKIDOM_USLUG_ID=USLUG_NPP) where STAVKIDOM_ADRES_ID = ? "));
            q.setParam(0, parent);
        }
        q.open();
        for (; !q.eof(); q.next()) {
            serviceBox->addItem(q.field(QStringLiteral("USLUG_NAME")).toString());
            serviceKeys << int(q.field(QStringLiteral("USLUG_NPP")).toInt());
        }
        if (accountBox) {
            accountBox->clear();
            accountKeys = {-1};
            accountBox->addItem(QStringLiteral("все л.с."));
            fb::Query a(&app().IBDatabase1, q.transaction());
            a.setSql(QStringLiteral(" select Distinct T_LS3.LS_NOMLS as LS_NOMLS, T_LS3.LS_NPP as LS_NPP from T_STAVKIDOM "
                                    " LEFT JOIN T_LS T_LS3 on (STAVKIDOM_NOMLS=T_LS3.LS_NPP) "
                                    " where (STAVKIDOM_ADRES_ID = ?) and (STAVKIDOM_INTERVALNOMLS_ID = 2) "));
            a.setParam(0, parent);
            a.open();
            for (; !a.eof(); a.next()) {
                accountBox->addItem(a.field(0).toString());
                accountKeys << int(a.field(1).toInt());
            }
            accountBox->setCurrentIndex(0);
        }
        q.transaction()->commit();
        serviceBox->setCurrentIndex(0);
        m_filling = false;
    }
    BookList::showEvent(e);
}

void HouseRateList::applyFilter()
{
    filterConditions.clear();
    filterParams.clear();
    const int s = serviceBox->currentIndex();
    if (s > 0 && s < serviceKeys.size()) {
        filterConditions << QStringLiteral("STAVKIDOM_USLUG_ID = ?");
        filterParams << serviceKeys.at(s);
    }
    if (accountBox) {
        const int a = accountBox->currentIndex();
        if (a > 0 && a < accountKeys.size()) {
            filterConditions << QStringLiteral("STAVKIDOM_NOMLS = ?");
            filterParams << accountKeys.at(a);
        }
    }
    reopen();
}

void HouseRateList::prepareEditor()
{
    if (auto *e = qobject_cast<HouseRateEditor *>(editor()))
        e->setAccountMode(m_accountMode, m_accountMode && parentFilter ? parentFilter->value() : -1);
}

void HouseRateList::newRow()
{
    prepareEditor();
    BookList::newRow();
}

void HouseRateList::editRow()
{
    prepareEditor();
    BookList::editRow();
}

void HouseRateList::copyRow()
{
    prepareEditor();
    BookList::copyRow();
}

HouseRateEditor::HouseRateEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    setObjectName(QStringLiteral("A_T_STAVKIDOM_E"));
    auto addAccount = [this](const QString &key, const QString &name, const QString &label, const QString &flat,
                             bool lockHouse) {
        const forms::LookupPair pair = forms::makeLookupPair(mainPage, key, name);
        fieldsLayout->insertRow(3, label, pair.name);
        connect(pair.name, &LookupEdit::buttonClicked, this,
                [this, key, name, flat, lockHouse] { chooseAccount(key, name, flat, lockHouse); });
    };
    // A house rate's accounts lie in its house: the chooser keeps to it for
    // the range's ends as for the single account.
    addAccount(QStringLiteral("STAVKIDOM_NOMLS"), QStringLiteral("LS_NOMLS"), QStringLiteral("Один л/с"),
               QStringLiteral("STAVKIDOM_LS_KWO"), true);
    addAccount(QStringLiteral("STAVKIDOM_NOMLSK_ID"), QStringLiteral("LS_NOMLSK"), QStringLiteral("Конечная квартира"),
               QStringLiteral("STAVKIDOM_LS_KWK"), true);
    addAccount(QStringLiteral("STAVKIDOM_NOMLSN_ID"), QStringLiteral("LS_NOMLSN"), QStringLiteral("Начальная квартира"),
               QStringLiteral("STAVKIDOM_LS_KWN"), true);
    // Carried values: the code of the rate's origin and the flat numbers.
    for (const char *n : {"STAVKIDOM_STAVKA_TIP", "STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK", "STAVKIDOM_LS_KWO"})
        forms::makeKeyEdit(mainPage, QString::fromLatin1(n))->setRange(INT_MIN + 1, INT_MAX);
    if (auto *kind = qobject_cast<QComboBox *>(input(QStringLiteral("STAVKIDOM_TIPSTAVKA"))))
        kind->setEditable(false);
    // A chosen service names a new account rate whose name is still empty.
    if (auto *service = findChild<LookupEdit *>(QStringLiteral("USLUG_NAME")))
        connect(service, &QLineEdit::textChanged, this, [this] { serviceChosen(); });
}

void HouseRateEditor::setAccountMode(bool on, int account)
{
    m_accountMode = on;
    m_account = account;
    for (const char *n : {"STAVKIDOM_INTERVALNOMLS_ID", "LS_NOMLSN", "LS_NOMLSK", "LS_NOMLS"})
        if (QWidget *w = findChild<QWidget *>(QString::fromLatin1(n))) {
            w->setVisible(!on);
            if (QWidget *l = fieldsLayout->labelForField(w))
                l->setVisible(!on);
        }
}

void HouseRateEditor::afterClear()
{
    BookEditor::afterClear();
    for (const char *n : {"STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK", "STAVKIDOM_LS_KWO", "STAVKIDOM_STAVKA_TIP"})
        findChild<QSpinBox *>(QString::fromLatin1(n))->setValue(0);
    for (const char *n : {"STAVKIDOM_NOMLSN_ID", "STAVKIDOM_NOMLSK_ID"})
        findChild<QSpinBox *>(QString::fromLatin1(n))->setValue(-1);
    auto *one = findChild<QSpinBox *>(QStringLiteral("STAVKIDOM_NOMLS"));
    auto *kind = qobject_cast<QComboBox *>(input(QStringLiteral("STAVKIDOM_TIPSTAVKA")));
    // A new rate has no rate type: saved as 0, read as "any type".
    kind->setCurrentIndex(-1);
    if (m_accountMode) {
        one->setValue(m_account);
        findChild<QSpinBox *>(QStringLiteral("STAVKIDOM_STAVKA_TIP"))->setValue(4);
        qobject_cast<QComboBox *>(input(QStringLiteral("STAVKIDOM_INTERVALNOMLS_ID")))->setCurrentIndex(2);
        // The account's house.
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_ADRES_ID, LS_NOMLS from T_LS where LS_NPP = ? "));
        q.setParam(0, m_account);
        q.open();
        if (!q.isEmpty()) {
            if (auto *house = qobject_cast<QSpinBox *>(input(QStringLiteral("STAVKIDOM_ADRES_ID"))))
                house->setValue(int(q.field(0).toInt()));
            findChild<QLineEdit *>(QStringLiteral("LS_NOMLS"))->setText(q.field(1).toString());
        }
        q.transaction()->commit();
    } else if (EditNpp == -1) {
        one->setValue(0);
    }
}

void HouseRateEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    for (const char *n : {"STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK", "STAVKIDOM_LS_KWO", "STAVKIDOM_STAVKA_TIP",
                          "STAVKIDOM_NOMLSN_ID", "STAVKIDOM_NOMLSK_ID", "STAVKIDOM_NOMLS"})
        findChild<QSpinBox *>(QString::fromLatin1(n))->setValue(int(m_row.value(QString::fromLatin1(n)).toInt()));
    if (auto *kind = qobject_cast<QComboBox *>(input(QStringLiteral("STAVKIDOM_TIPSTAVKA"))))
        kind->setCurrentIndex(int(m_row.value(QStringLiteral("STAVKIDOM_TIPSTAVKA")).toInt()) - 1);
    if (auto *house = qobject_cast<QSpinBox *>(input(QStringLiteral("STAVKIDOM_ADRES_ID"))))
        house->setValue(int(m_row.value(QStringLiteral("STAVKIDOM_ADRES_ID")).toInt()));
    // The account numbers of the three account keys.
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
    for (const auto &[key, name] : {std::pair{"STAVKIDOM_NOMLSN_ID", "LS_NOMLSN"}, std::pair{"STAVKIDOM_NOMLSK_ID", "LS_NOMLSK"},
                                    std::pair{"STAVKIDOM_NOMLS", "LS_NOMLS"}}) {
        q.close();
        q.setParam(0, int(m_row.value(QString::fromLatin1(key)).toInt()));
        q.open();
        findChild<QLineEdit *>(QString::fromLatin1(name))->setText(q.isEmpty() ? QString() : q.field(0).toString());
    }
    q.transaction()->commit();
    // From the account editor a rate is always the account's own.
    if (m_accountMode)
        qobject_cast<QComboBox *>(input(QStringLiteral("STAVKIDOM_INTERVALNOMLS_ID")))->setCurrentIndex(2);
}

fb::Value HouseRateEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("STAVKIDOM_TIPSTAVKA")) {
        // The position in the list plus 1; 0 when no type is chosen.
        const int i = qobject_cast<QComboBox *>(input(column))->currentIndex();
        return i < 0 ? 0 : i + 1;
    }
    for (const char *n : {"STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK", "STAVKIDOM_LS_KWO", "STAVKIDOM_STAVKA_TIP",
                          "STAVKIDOM_NOMLSN_ID", "STAVKIDOM_NOMLSK_ID", "STAVKIDOM_NOMLS"})
        if (column == QLatin1String(n))
            return findChild<QSpinBox *>(column)->value();
    if (column == QLatin1String("STAVKIDOM_VTORGIL")) {
        const int v = int(BookEditor::columnValue(column).toInt());
        return v < 0 ? 0 : v;
    }
    return BookEditor::columnValue(column);
}

bool HouseRateEditor::inputValid()
{
    return BookEditor::inputValid();
}

void HouseRateEditor::serviceChosen()
{
    if (!m_accountMode || !nameEdit || !nameEdit->text().isEmpty())
        return;
    const QString service = findChild<QLineEdit *>(QStringLiteral("USLUG_NAME"))->text();
    if (service.isEmpty())
        return;
    nameEdit->setText(accountRateName(service, findChild<QLineEdit *>(QStringLiteral("LS_NOMLS"))->text()));
}

void HouseRateEditor::chooseAccount(const QString &keyColumn, const QString &nameColumn, const QString &flatColumn,
                                    bool lockHouse)
{
    auto *key = findChild<QSpinBox *>(keyColumn);
    const int house = qobject_cast<QSpinBox *>(input(QStringLiteral("STAVKIDOM_ADRES_ID")))->value();
    if (const auto c = lookup::chooseHouseAccount(house, key->value(), lockHouse)) {
        key->setValue(c->npp);
        findChild<QLineEdit *>(nameColumn)->setText(c->number);
        findChild<QSpinBox *>(flatColumn)->setValue(c->flat);
    }
    markChanges();
}

} // namespace housing
