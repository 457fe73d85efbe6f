#include "houses.h"
#include "shell/addresstexts.h"

#include "organisation.h"
#include "rates.h"
#include "accounts/accountstore.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "refbooks/declaredbook.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/formservices.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QSpinBox>
#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

QString houseLabel(const HouseParts &h)
{
    QString s;
    if (!h.street.isEmpty())
        s += QLatin1Char(' ') + h.street;
    // A number part by the one rule of a house's text ("д.14В"); letters
    // with no number to stand after keep a blank before them.
    auto part = [&s](const char *prefix, int number, const QString &letter) {
        if (number != 0)
            s += housePartText(QString::fromUtf8(prefix), number, letter);
        else if (!letter.isEmpty())
            s += QLatin1Char(' ') + letter;
    };
    part(" д.", h.dom, h.domLetter);
    part(" кварт.", h.kvartal, h.kvartalLetter);
    part(" кор.", h.korpus, h.korpusLetter);
    part(" стр.", h.stroen, h.stroenLetter);
    return s;
}

QList<QPair<int, QString>> houseAccounts(fb::Database &main, int adresNpp)
{
    QList<QPair<int, QString>> out;
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select LS_NPP, LS_NOMLS from T_LS where LS_ADRES_ID = ? "));
    q.setParam(0, adresNpp);
    q.open();
    for (; !q.eof(); q.next())
        out.append({int(q.field(0).toInt()), q.field(1).toString()});
    q.transaction()->commit();
    return out;
}

HouseAccountsDeletion deleteHouseAccounts(fb::Database &main, fb::Database &charges, int adresNpp,
                                          const std::function<void()> &beforeCharges)
{
    HouseAccountsDeletion result;
    const accounts::Period period{app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName};
    // All accounts in one transaction over both databases, each behind a
    // savepoint: an account whose money refuses it (checked inside, after its
    // rows are deleted) is undone alone; a failure undoes every account.
    fb::Transaction tr(&main, accounts::deleteTransactionParams());
    tr.addDatabase(&charges);
    tr.start();
    auto onBoth = [&tr, &main, &charges](const char *sql) {
        for (fb::Database *db : {&main, &charges}) {
            fb::Query q(db, &tr);
            q.setSql(QString::fromLatin1(sql));
            q.exec();
        }
    };
    QStringList deleted;
    try {
        fb::inTransaction(tr, [&] {
            fb::Query list(&main, &tr);
            list.setSql(QStringLiteral(" select LS_NPP, LS_NOMLS from T_LS where LS_ADRES_ID = ? order by LS_NPP "));
            list.setParam(0, adresNpp);
            list.open();
            QList<QPair<int, QString>> all;
            for (; !list.eof(); list.next())
                all.append({int(list.field(0).toInt()), list.field(1).toString()});
            list.close();
            for (const auto &a : all) {
                onBoth("SAVEPOINT DELETE_ACCOUNT");
                const QStringList refs = accounts::deleteAccountIn(main, charges, tr, a.first, period, beforeCharges);
                if (refs.isEmpty()) {
                    onBoth("RELEASE SAVEPOINT DELETE_ACCOUNT ONLY");
                    deleted << a.second;
                } else {
                    onBoth("ROLLBACK TO SAVEPOINT DELETE_ACCOUNT");
                    onBoth("RELEASE SAVEPOINT DELETE_ACCOUNT ONLY");
                    result.refused << a.second + QStringLiteral(": на лицевой счет ссылаются ") + refs.join(QStringLiteral(", "));
                }
            }
        });
    } catch (const fb::Error &e) {
        if (e.isLockConflict())
            throw fb::Error(accounts::busyAccountText(), e.gdsCode(), e.sqlCode());
        throw;
    }
    result.deleted = deleted;
    return result;
}

// ---------------------------------------------------------------- grid hint

namespace {

class GridHintFilter : public QObject {
public:
    GridHintFilter(QTableView *grid, QLineEdit *hint) : QObject(grid), m_grid(grid), m_hint(hint) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::MouseMove && e->type() != QEvent::ToolTip)
            return false;
        const QPoint pos = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent *>(e)->position().toPoint()
                                                          : static_cast<QHelpEvent *>(e)->pos();
        const QModelIndex i = m_grid->indexAt(pos);
        if (!i.isValid())
            return false;
        const QString text = hintText(i.data(Qt::DisplayRole));
        m_hint->setText(text);
        // The tooltip is shown anew only when the pointer enters another cell.
        if (i != m_last || e->type() == QEvent::ToolTip) {
            m_last = i;
            QToolTip::showText(m_grid->viewport()->mapToGlobal(pos), text, m_grid);
        }
        return e->type() == QEvent::ToolTip;
    }

private:
    // A number with a fraction as "0.00", with the separator the grid shows.
    static QString hintText(const QVariant &v)
    {
        const QString s = v.toString().trimmed();
        QString plain = s;
        plain.remove(QChar(0x00A0)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
        if (!plain.contains(QLatin1Char('.')))
            return s;
        const auto dec = Decimal::parse(plain);
        if (!dec)
            return s;
        return dec->roundedToKopecks().toStringComma(2);
    }
    QTableView *m_grid;
    QLineEdit *m_hint;
    QPersistentModelIndex m_last;
};

} // namespace

void installGridHint(QTableView *grid, QLineEdit *hint)
{
    grid->setMouseTracking(true);
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->installEventFilter(new GridHintFilter(grid, hint));
}

// ---------------------------------------------------------------- the book

BookDescription housesBook()
{
    // The card's inputs with their rules, the list's columns and the books
    // its list joins come from HOUSE_COLUMNS (db/main/s04_housing.sql); here
    // only what the declaration does not say.
    BookDescription d = declaredBook(QStringLiteral("T_ADRES"), QStringLiteral("HOUSE_COLUMNS"), QStringLiteral("Адрес"));
    d.uniqueCode = false;
    d.makeList = [](QWidget *p, const BookDescription &desc) { return new HouseList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new HouseEditor(desc, p); };
    return d;
}

// ---------------------------------------------------------------- the list

HouseList::HouseList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    // Within a district the houses follow the street key, then the numbers.
    orderClause = QStringLiteral(" order by RAION_NAME, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                 "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA ");
    gridHint = new QLineEdit(this);
    gridHint->setObjectName(QStringLiteral("GridHint"));
    gridHint->setReadOnly(true);
    QFont f = gridHint->font();
    f.setBold(true);
    gridHint->setFont(f);
    static_cast<QVBoxLayout *>(layout())->insertWidget(2, gridHint);
    installGridHint(grid, gridHint);

    deleteAccountsAction = popupMenu->addAction(QStringLiteral("удалить л.с. по адресу"));
    deleteAccountsAction->setObjectName(QStringLiteral("NDelLSAdr"));
    deleteAccountsAction->setVisible(false);
    connect(deleteAccountsAction, &QAction::triggered, this, [this] { deleteHouseAccountsOfCurrent(); });
}

bool HouseList::eventFilter(QObject *o, QEvent *e)
{
    // The administrator's chord shows the account deletion for the rest of the run.
    if (o == grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_D && k->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) {
            deleteAccountsAction->setVisible(true);
            return true;
        }
    }
    return BookList::eventFilter(o, e);
}

void HouseList::chooseRow()
{
    if (!archiveGuard(this))
        return;
    if (rowCount() == 0)
        return;
    const int row = currentRow();
    HouseParts h;
    h.street = value(row, QStringLiteral("STREET_NAME")).toString();
    h.dom = int(value(row, QStringLiteral("ADRES_DOM_CIFRA")).toInt());
    h.domLetter = value(row, QStringLiteral("ADRES_DOM_BUKVA")).toString();
    h.kvartal = int(value(row, QStringLiteral("ADRES_KVARTAL_CIFRA")).toInt());
    h.kvartalLetter = value(row, QStringLiteral("ADRES_KVARTAL_BUKVA")).toString();
    h.korpus = int(value(row, QStringLiteral("ADRES_KORPUS_CIFRA")).toInt());
    h.korpusLetter = value(row, QStringLiteral("ADRES_KORPUS_BUKVA")).toString();
    h.stroen = int(value(row, QStringLiteral("ADRES_STROEN_CIFRA")).toInt());
    h.stroenLetter = value(row, QStringLiteral("ADRES_STROEN_BUKVA")).toString();
    ChosenNpp = currentKey();
    ChosenName = houseLabel(h);
    LookupMode = false;
    Chosen = true;
    accept();
}

void HouseList::deleteHouseAccountsOfCurrent()
{
    if (rowCount() == 0)
        return;
    if (!app().AdminSetupMode) {
        msg::warning(QStringLiteral("Удалять лицевые счета дома можно только в режиме настройки администратора.\n")
                     + adminModeHint());
        return;
    }
    if (!archiveGuard(this))
        return;
    const int house = currentKey();
    const auto accounts = houseAccounts(app().IBDatabase1, house);
    if (msg::show(QStringLiteral("ВНИМАНИЕ"),
                  QStringLiteral("Удалить л.с. по данному адресу?\nЛицевых счетов по адресу: %1").arg(accounts.size()),
                  msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this)
        != msg::Button::Yes)
        return;
    if (accounts.isEmpty())
        return;
    const HouseAccountsDeletion r = deleteHouseAccounts(app().IBDatabase1, app().IBDatabaseNach, house);
    FormRichText *log = formRichText();
    log->clearLines();
    log->addLine(QStringLiteral("Удалены лицевые счета: %1").arg(r.deleted.isEmpty() ? QStringLiteral("нет") : r.deleted.join(QStringLiteral(", "))));
    if (!r.refused.isEmpty()) {
        log->addLine(QStringLiteral("Не удалены:"));
        for (const QString &l : r.refused)
            log->addLine(l);
    }
    windows::showModal(log);
    log->clearLines();
    reopen();
}

// ---------------------------------------------------------------- the card

namespace {
struct PageSpec {
    const char *caption;
    const char *panel;
    const char *list;
};
const PageSpec kPages[] = {
    {"Характеристики", "PanelADRES_HARAKTER", "A_T_ADRES_HARAKTER"},
    {"ЦТП", "PanelADRES_CTPS", "A_T_CTPT"},
    {"Вводы", "PanelADRES_VVODS", "A_T_VVODT"},
    {"Поставщики", "PanelADRES_POSTAVSHIKS", "A_T_POSTAVSHIKT"},
    {"Ставки", "Panel_STAVKIDOM", kHouseRatesList},
    {"Услуги", "PanelADRES_POSTAVSHIKTUSL", "A_T_POSTAVSHIKTUSL"},
    {"Общедомовые счетчики", "PanelADRES_SHETCHIKDOM", "A_T_SHETCHIKDOM"},
};
} // namespace

HouseEditor::HouseEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    mainPage->setObjectName(QStringLiteral("TabSheet1"));
    // The extra page of the family gives way to the house's own pages.
    pages->removeTab(pages->indexOf(extraPage));
    extraPage->hide();
    int n = 2;
    for (const PageSpec &p : kPages) {
        auto *page = new QWidget(pages);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(n++));
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QWidget(page);
        panel->setObjectName(QString::fromLatin1(p.panel));
        l->addWidget(panel);
        const int index = pages->addTab(page, QString::fromUtf8(p.caption));
        // "Услуги" stays hidden: nothing in the card shows it.
        if (QLatin1String(p.list) == QLatin1String("A_T_POSTAVSHIKTUSL"))
            pages->setTabVisible(index, false);
        m_docked.append({QString::fromLatin1(p.list), panel});
    }
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { dockPage(index); });
}

QWidget *HouseEditor::pagePanel(int page) const
{
    return page >= 1 && page <= m_docked.size() ? m_docked.at(page - 1).second : nullptr;
}

void HouseEditor::dockPage(int index)
{
    if (index < 1 || index > m_docked.size())
        return;
    // Only a written house has lists of its own; the family asks first.
    if (!forms::captionIsEdit(windowTitle()))
        return;
    const auto &[name, panel] = m_docked.at(index - 1);
    if (!windows::isRegistered(name))
        return;
    QWidget *w = windows::instance(name);
    if (!w)
        return;
    // A list shared with other hosts (the meters, which the account card
    // docks too) takes its host from its published key inputs: this house,
    // and no account, whatever host docked it last.
    if (auto *key = w->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_ADRES_ID")))
        key->setValue(keyEdit->value());
    if (auto *acc = w->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_NOMLS_ID")))
        acc->setValue(-1);
    if (auto *list = qobject_cast<BookList *>(w))
        list->dock(panel, keyEdit->value());
    else {
        w->setParent(panel, Qt::Widget);
        if (!panel->layout())
            (new QVBoxLayout(panel))->setContentsMargins(0, 0, 0, 0);
        panel->layout()->addWidget(w);
        w->hide();
        w->show();
    }
}

// ---------------------------------------------------------------- registration

void registerHouseWindows()
{
    for (const BookDescription &d :
         {housesBook(), substationsBindingBook(), waterInputsBindingBook(), serviceOrgsBindingBook(),
          suppliersBindingBook(), ratesBook(), houseRatesBook(), normsBook(),
          organisationBook(), organisationAccountsBook()})
        registerBook(d);
    // The account editor's button and other hosts know the account rates
    // under the house rates' name.
    registerHouseRateAliases();
    windows::registerAction(QStringLiteral("N11"), [] {
        if (admin::confirmWritingCommand(QStringLiteral("Преобразовать домовые ставки")))
            convertHouseRates();
    });
}

} // namespace housing
