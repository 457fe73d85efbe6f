/*
 * Describes the list of services charged on one account and supplies its list window, which adds
 * two filter boxes to the book family's common list. Showing the window resets the query pieces
 * and refills the boxes; a choice in a box then goes through filterChanged, which rewrites the two
 * filter conditions and reopens a visible list. listSql and listParams both read those pieces, so
 * the order of the conditions and the order of the bound keys have to be changed together.
 */
#include "accounts/accountservices.h"

#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace refbooks;

namespace accounts {

namespace {

// Left joins keep a service row in the list when its book row is missing. The text stops before
// any condition, which listSql appends.
const QString kSelect = QStringLiteral(
    " select T_LS_USLUG.*, USLUG_NAME, VIDNACH_NAME from T_LS_USLUG "
    " left join S_USLUG on (LS_USLUG_USLUG_ID=USLUG_NPP) "
    " left join S_VIDNACH on (LS_USLUG_VIDNACH_ID=VIDNACH_NPP) ");
// The account's own condition when no host gave a select of its own.
const QString kOwnCondition = QStringLiteral(" where (LS_USLUG_NOMLS_ID = ?) ");
const QString kOwnOrder = QStringLiteral(" order by LS_USLUG_USLUG_ID ");

constexpr int kAllServices = -1;
constexpr int kAllKinds = -2;

} // namespace

BookDescription accountServicesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_LS_USLUG");
    d.caption = QStringLiteral("Услуги по л/с");
    d.listQuery = kSelect;
    d.columns = {{"USLUG_NAME", "Услуга", 250}, {"VIDNACH_NAME", "Вид начисления", 200}};
    // The rows carry no code or name of their own; the name column is the one joined from S_USLUG.
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.nameColumn = QStringLiteral("USLUG_NAME");
    d.uniqueCode = false;
    EditField service{"LS_USLUG_USLUG_ID", "Услуга", FieldKind::Lookup};
    service.lookupTable = QStringLiteral("S_USLUG");
    EditField kind{"LS_USLUG_VIDNACH_ID", "Вид начисления", FieldKind::Lookup};
    kind.lookupTable = QStringLiteral("S_VIDNACH");
    d.fields = {service, kind};
    d.parentKeyColumn = QStringLiteral("LS_USLUG_NOMLS_ID");
    d.deleteCheck = DeleteCheck::None;
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new AccountServiceList(desc, p); };
    return d;
}

AccountServiceList::AccountServiceList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelFilter"));
    // One choice a line: both show their whole texts.
    auto *row = new QVBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    serviceCombo = new QComboBox(bar);
    serviceCombo->setObjectName(QStringLiteral("sComboBoxUslug_Name"));
    kindCombo = new QComboBox(bar);
    kindCombo->setObjectName(QStringLiteral("sComboBoxVidnach_Name"));
    row->addWidget(serviceCombo, 1);
    row->addWidget(kindCombo, 1);
    // The cast relies on BookList laying itself out in a QVBoxLayout; the bar becomes its second
    // item.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, bar);
    connect(serviceCombo, &QComboBox::currentIndexChanged, this, &AccountServiceList::filterChanged);
    connect(kindCombo, &QComboBox::currentIndexChanged, this, &AccountServiceList::filterChanged);
}

int AccountServiceList::account() const
{
    return parentFilter ? parentFilter->value() : -1;
}

void AccountServiceList::showEvent(QShowEvent *e)
{
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and keeps the user's filters; a show by the program starts afresh.
    if (!e->spontaneous()) {
        // The host's texts when it gave them, our own otherwise.
        BaseSelectText = property("ListSqlBase").toString();
        OrderText = BaseSelectText.isEmpty() ? kOwnOrder : property("ListSqlOrder").toString();
        ServiceFilterText.clear();
        KindFilterText.clear();
        fillFilters();
    }
    // The base comes last, so that it meets texts and boxes already set for this showing.
    BookList::showEvent(e);
}

void AccountServiceList::fillFilters()
{
    // Clearing and adding items changes the current index, and without the flag such a change
    // would run filterChanged on half-filled boxes. Keys and entries are appended in step, since
    // an entry's position finds its key.
    m_filling = true;
    serviceCombo->clear();
    ServiceKeys.clear();
    serviceCombo->addItem(QStringLiteral("расчеты по всем услугам"));
    ServiceKeys.append(kAllServices);
    kindCombo->clear();
    KindKeys.clear();
    kindCombo->addItem(QStringLiteral("расчеты по всем видам начислений"));
    KindKeys.append(kAllKinds);
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select distinct USLUG_NAME, USLUG_NPP from T_LS_USLUG "
                            " join S_USLUG on (LS_USLUG_USLUG_ID=USLUG_NPP) "
                            " where LS_USLUG_NOMLS_ID = ? order by USLUG_NAME, USLUG_NPP "));
    q.setParam(0, account());
    q.open();
    for (const auto &r : q.rows()) {
        serviceCombo->addItem(r.at(0).toString());
        ServiceKeys.append(int(r.at(1).toInt()));
    }
    q.close();
    q.setSql(QStringLiteral(" select VIDNACH_NAME, VIDNACH_NPP from S_VIDNACH order by VIDNACH_NAME "));
    q.open();
    for (const auto &r : q.rows()) {
        kindCombo->addItem(r.at(0).toString());
        KindKeys.append(int(r.at(1).toInt()));
    }
    q.transaction()->commit();
    serviceCombo->setCurrentIndex(0);
    kindCombo->setCurrentIndex(0);
    m_filling = false;
}

void AccountServiceList::filterChanged()
{
    if (m_filling)
        return;
    const int service = ServiceKeys.value(serviceCombo->currentIndex(), kAllServices);
    const int kind = KindKeys.value(kindCombo->currentIndex(), kAllKinds);
    // With ServiceKeys {-1, 12}, index 1 gives 12 and sets the condition; index 0 gives -1 and
    // leaves it empty.
    ServiceFilterText = service == kAllServices ? QString() : QStringLiteral(" and (LS_USLUG_USLUG_ID= ?) ");
    KindFilterText = kind == kAllKinds ? QString() : QStringLiteral(" and (LS_USLUG_VIDNACH_ID= ?) ");
    if (isVisible())
        reopen();
}

QString AccountServiceList::listSql() const
{
    QStringList lines{BaseSelectText.isEmpty() ? kSelect + kOwnCondition : BaseSelectText, ServiceFilterText,
                      KindFilterText, OrderText};
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// The keys follow the question marks of listSql: account, service, kind. For account 57, service
// 12 and all kinds the result is {57, 12}. A host's select gets no account from here, so it must
// carry its own.
QList<fb::Value> AccountServiceList::listParams() const
{
    QList<fb::Value> params;
    if (BaseSelectText.isEmpty())
        params << account();
    if (!ServiceFilterText.isEmpty())
        params << ServiceKeys.value(serviceCombo->currentIndex(), kAllServices);
    if (!KindFilterText.isEmpty())
        params << KindKeys.value(kindCombo->currentIndex(), kAllKinds);
    return params;
}

void registerAccountServiceWindows()
{
    registerBook(accountServicesBook());
}

} // namespace accounts
