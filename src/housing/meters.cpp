#include "meters.h"

#include "gridhint.h"
#include "meterreadings.h"
#include "servicerules.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "refbooks/declaredbook.h"
#include "shell/appcontext.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

namespace {
QString quoted(int key)
{
    return QStringLiteral("'%1'").arg(key); // our own integer keys, never typed text
}

void refuseWithError(QWidget *parent, const QString &text)
{
    msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
}
} // namespace

BookDescription metersBook()
{
    // Inputs, grid columns and the list's joins come from METER_COLUMNS
    // (db/main/s03b_services.sql); here only what the declaration does not say.
    BookDescription d = declaredBook(QStringLiteral("T_SHETCHIK"), QStringLiteral("METER_COLUMNS"),
                                     QStringLiteral("Счетчики"));
    d.deleteCheck = DeleteCheck::None;
    d.uniqueCode = false;
    return d;
}

// ---------------------------------------------------------------- the list

MeterList::MeterList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    attachGridHint(grid);
    setObjectName(QStringLiteral("A_T_SHETCHIKDOM"));
    // Created before the editor, so that a host looking the names up finds
    // the list's own controls, not its editor's.
    accountKeyBox = new QSpinBox(this);
    accountKeyBox->setObjectName(QStringLiteral("SHETCHIK_NOMLS_ID"));
    accountKeyBox->setRange(-1, INT_MAX);
    accountKeyBox->setValue(-1);
    accountKeyBox->hide();
    houseKeyBox = new QSpinBox(this);
    houseKeyBox->setObjectName(QStringLiteral("SHETCHIK_ADRES_ID"));
    houseKeyBox->setRange(-1, INT_MAX);
    houseKeyBox->setValue(-1);
    houseKeyBox->hide();
    auto *box = static_cast<QVBoxLayout *>(layout());
    typeCombo = new QComboBox(this);
    typeCombo->setObjectName(QStringLiteral("sComboBoxSHETCHIK_Name"));
    serviceCombo = new QComboBox(this);
    serviceCombo->setObjectName(QStringLiteral("sComboBoxUslug_Name"));
    box->insertWidget(1, typeCombo);
    box->insertWidget(2, serviceCombo);
    connect(typeCombo, &QComboBox::currentIndexChanged, this, &MeterList::filterChanged);
    connect(serviceCombo, &QComboBox::currentIndexChanged, this, &MeterList::filterChanged);
    MeterSqlBase = d.listQuery;
    // Typed characters do not search in this list.
    chooseAction->setVisible(false);
}

void MeterList::setAccountContext(int house, int account)
{
    HouseKey = house;
    AccountKey = account;
    MeterSqlOwn = QStringLiteral(" where (SHETCHIK_NOMLS_ID= %1) ").arg(quoted(account));
    MeterSqlHouse = QStringLiteral(" or (SHETCHIK_NOMLS_ID= '-1') and (SHETCHIK_TIPSHETCHIK_ID= '1') and (SHETCHIK_ADRES_ID= %1) ")
                        .arg(quoted(house));
    MeterSqlOrder = QStringLiteral(" order by SHETCHIK_TIPSHETCHIK_ID ");
}

void MeterList::setHouseContext(int house)
{
    HouseKey = house;
    AccountKey = -1;
    MeterSqlOwn = QStringLiteral(" where (SHETCHIK_ADRES_ID= %1) and (SHETCHIK_TIPSHETCHIK_ID= '1') ").arg(quoted(house));
    MeterSqlHouse.clear();
    MeterSqlOrder.clear();
}

void MeterList::setReadingContext(int house, int account)
{
    HouseKey = house;
    AccountKey = account;
    MeterSqlOwn = QStringLiteral(" where (SHETCHIK_NOMLS_ID= %1) ").arg(quoted(account));
    MeterSqlHouse.clear();
    MeterSqlOrder.clear();
}

void MeterList::dock(QWidget *panel, int parentKey)
{
    // The host names itself in the key controls: an account (the account
    // card) docks the account's meters, a house without an account (the
    // house card) the house's meters; one that sets its context itself
    // (the reading editor) leaves both controls alone.
    if (accountKeyBox->value() > 0)
        setAccountContext(houseKeyBox->value(), accountKeyBox->value());
    else if (houseKeyBox->value() > 0)
        setHouseContext(houseKeyBox->value());
    BookList::dock(panel, parentKey);
}

QString MeterList::listSql() const
{
    if (MeterSqlOwn.trimmed().isEmpty())
        return MeterSqlBase + QStringLiteral("\n where 1=0 "); // no context, no rows
    // A filter narrows both branches of the "or".
    QStringList lines{MeterSqlBase, MeterSqlOwn, MeterTypeFilter, MeterServiceFilter};
    if (!MeterSqlHouse.trimmed().isEmpty())
        lines << MeterSqlHouse << MeterTypeFilter << MeterServiceFilter;
    lines << MeterSqlOrder;
    lines.removeAll(QString());
    return lines.join('\n');
}

void MeterList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        MeterTypeFilter.clear();
        MeterServiceFilter.clear();
        fillFilters();
    }
    BookList::showEvent(e);
}

void MeterList::fillFilters()
{
    m_filling = true;
    auto fill = [](QComboBox *c, QList<int> &keys, const QString &all, const QString &sql) {
        c->clear();
        keys.clear();
        c->addItem(all);
        keys.append(-1);
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            c->addItem(q.field(1).toString());
            keys.append(int(q.field(0).toInt()));
        }
        q.transaction()->commit();
        c->setCurrentIndex(0);
    };
    fill(serviceCombo, ServiceKeys, QStringLiteral("расчеты по всем услугам"),
         QStringLiteral("select USLUG_NPP, USLUG_NAME from S_USLUG order by USLUG_NAME"));
    fill(typeCombo, TypeKeys, QStringLiteral("расчеты по всем типам счетчиков"),
         QStringLiteral("select TIPSHETCHIK_NPP, TIPSHETCHIK_NAME from S_TIPSHETCHIK order by TIPSHETCHIK_NAME"));
    m_filling = false;
}

void MeterList::filterChanged()
{
    if (m_filling)
        return;
    const int type = TypeKeys.value(typeCombo->currentIndex(), -1);
    const int service = ServiceKeys.value(serviceCombo->currentIndex(), -1);
    MeterTypeFilter = type == -1 ? QString() : QStringLiteral(" and (SHETCHIK_TIPSHETCHIK_ID= %1) ").arg(quoted(type));
    MeterServiceFilter = service == -1 ? QString() : QStringLiteral(" and (SHETCHIK_USLUG_ID= %1) ").arg(quoted(service));
    if (isVisible())
        reopen();
}

bool MeterList::houseMeterGuard()
{
    if (AccountKey != -1 && rowCount() > 0
        && value(currentRow(), QStringLiteral("SHETCHIK_TIPSHETCHIK_ID")).toInt() == kHouseMeter) {
        msg::show(QStringLiteral("ВНИМАНИЕ"), kHouseMeterRefusal, msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    return true;
}

void MeterList::passContext()
{
    if (auto *ed = qobject_cast<MeterEditor *>(editor())) {
        ed->setContext(HouseKey, AccountKey);
    }
}

void MeterList::newRow()
{
    passContext();
    BookList::newRow();
}

void MeterList::editRow()
{
    if (rowCount() == 0 || !houseMeterGuard())
        return;
    passContext();
    BookList::editRow();
}

void MeterList::copyRow()
{
    if (!archiveGuard(this) || rowCount() == 0 || !houseMeterGuard())
        return;
    passContext();
    BookList::copyRow();
}

void MeterList::deleteRow()
{
    if (rowCount() == 0 || !archiveGuard(this) || !houseMeterGuard())
        return;
    bool held = false;
    deleteCurrentThrough([&](int key) {
        fb::Database &db = app().IBDatabase1;
        fb::Transaction &tr = IBTransactionDelete;
        try {
            fb::inTransaction(tr, [&] {
                // The account's row first, as every write of its meters.
                fb::Query q(&db, &tr);
                q.setSql(QStringLiteral(" select SHETCHIK_NOMLS_ID from T_SHETCHIK where SHETCHIK_NPP = ? "));
                q.setParam(0, key);
                q.open();
                const int account = q.isEmpty() ? -1 : int(q.field(0).toInt());
                q.close();
                lockAccountRow(db, tr, account);
                IBStoredProcDelete.clearParams();
                IBStoredProcDelete.setProcName(QStringLiteral("T_SHETCHIK_D"));
                IBStoredProcDelete.setParam(QStringLiteral("SHETCHIK_NPP"), key);
                IBStoredProcDelete.execProc();
            });
        } catch (const fb::Error &e) {
            if (!e.isLockConflict())
                throw;
            held = true;
        }
    });
    if (held)
        refuseWithError(this, kAccountMetersHeld);
}

// ---------------------------------------------------------------- the editor

MeterEditor::MeterEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    houseKey = new QSpinBox(mainPage);
    houseKey->setObjectName(QStringLiteral("SHETCHIK_ADRES_ID"));
    houseKey->setRange(-1, INT_MAX);
    houseKey->hide();
    accountKey = new QSpinBox(mainPage);
    accountKey->setObjectName(QStringLiteral("SHETCHIK_NOMLS_ID"));
    accountKey->setRange(-1, INT_MAX);
    accountKey->setValue(-1);
    accountKey->hide();
    // The type follows from the context; it is only shown.
    if (QWidget *type = input(QStringLiteral("TIPSHETCHIK_NAME")))
        type->setEnabled(false);
}

void MeterEditor::setContext(int house, int account)
{
    m_house = house;
    m_account = account;
    houseKey->setValue(house);
    accountKey->setValue(account);
}

void MeterEditor::afterClear()
{
    // The context survives the clearing for a new row.
    BookEditor::afterClear();
    houseKey->setValue(m_house);
    accountKey->setValue(m_account);
}

void MeterEditor::showRow()
{
    BookEditor::showRow();
    // Never taken from the row: a copy lands in the current context.
    houseKey->setValue(m_house);
    accountKey->setValue(m_account);
}

fb::Value MeterEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("SHETCHIK_ADRES_ID"))
        return houseKey->value();
    if (column == QLatin1String("SHETCHIK_NOMLS_ID"))
        return accountKey->value();
    if (column == QLatin1String("SHETCHIK_TIPSHETCHIK_ID"))
        return meterTypeFor(accountKey->value());
    return BookEditor::columnValue(column);
}

bool MeterEditor::inputValid()
{
    // The numbers themselves were checked by their fields before, the
    // texts against their columns' lengths by the field rules.
    Decimal readings[2];
    const char *columns[] = {"SHETCHIK_POKAZ_OLD", "SHETCHIK_POKAZ_NEW"};
    for (int i = 0; i < 2; ++i)
        if (auto *e = qobject_cast<NumberEdit *>(input(QLatin1String(columns[i]))))
            readings[i] = e->valueOrZero();
    const QString r = readingRefusal(readings[0], readings[1]);
    if (!r.isEmpty()) {
        refuseWithError(this, r);
        return false;
    }
    return true;
}

void MeterEditor::writeMore(fb::Transaction &tr, int npp, bool insert)
{
    BookEditor::writeMore(tr, npp, insert);
    // In the row's transaction: a held account undoes the row's write too.
    lockAccountRow(app().IBDatabase1, tr, accountKey->value());
}

void MeterEditor::writeRow(bool insert)
{
    try {
        BookEditor::writeRow(insert);
    } catch (const fb::Error &e) {
        if (!e.isLockConflict())
            throw;
        refuseWithError(this, kAccountMetersHeld);
        refuseWrite();
        return;
    }
    if (writeRefused())
        return; // a book row the meter names was deleted meanwhile: nothing written
    {
        // A row another user deleted meanwhile was not written.
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select 1 from T_SHETCHIK where SHETCHIK_NPP = ? "));
        q.setParam(0, keyEdit->value());
        q.open();
        const bool written = !q.isEmpty();
        q.transaction()->commit();
        if (!written)
            return;
    }
    // The written type shows at once.
    if (auto *s = qobject_cast<QSpinBox *>(input(QStringLiteral("SHETCHIK_TIPSHETCHIK_ID"))))
        s->setValue(meterTypeFor(accountKey->value()));
    const int account = accountKey->value();
    const int service = int(columnValue(QStringLiteral("SHETCHIK_USLUG_ID")).toInt());
    fb::Database &db = app().IBDatabase1;
    if (account > 0 && meterKindSwitchNeeded(db, account, service)) {
        msg::show(QStringLiteral("Внимание"), kMeterKindMessage, msg::Icon::Warning, int(msg::Button::Ok), this);
        switchToAccountMeters(db, account, service);
    }
}

void registerMeterWindows()
{
    const BookDescription d = completed(metersBook());
    windows::registerWindow(QStringLiteral("A_T_SHETCHIKDOM"), [d](QWidget *p) -> QWidget * {
        auto *l = new MeterList(d, p);
        l->setWindowFlag(Qt::Window);
        return l;
    });
    // The list finds its editor under the table's name.
    windows::registerWindow(d.editorName(), [d](QWidget *p) -> QWidget * {
        auto *e = new MeterEditor(d, p);
        e->setWindowFlag(Qt::Window);
        return e;
    });
}

} // namespace housing
