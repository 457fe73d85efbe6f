/*
 * Lists the accounts of one house in a grid, with the residents, shares and benefits of the
 * current account beside it, and leads from a row to the editor, the closed month, deletion or a
 * choice handed back to an opener. Showing the window fills the houses and opens one. Grid loads
 * go through reopen(), which stores the SQL and its parameters so that later re-reads repeat the
 * same narrowed list. Rows are recognised again by LS_NPP through LocateNpp, not by position. The
 * rest registers the windows, a recount hook and the command that derives the flags of all
 * accounts.
 */
#include "accounts/accountlist.h"

#include "shell/addresstexts.h"
#include "accounts/accounteditor.h"
#include "accounts/closedmonth.h"
#include "accounts/listreports.h"
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/admincommands.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "selections/reportaccounts.h"
#include "selections/selectionsql.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/mainmenu.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "shell/failurewords.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace accounts {

namespace {

// Marked rows red; a flag cell holding its code in the flag's colour.
class ColouredAccounts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Must be the same model that is set as the source: colours are looked up in it by field name
    // with the proxy's own row and column. Null switches the colouring off.
    fb::QueryModel *rows = nullptr;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::BackgroundRole || !rows)
            return QIdentityProxyModel::data(index, role);
        static const QHash<QString, QColor> flagColours{
            {"LS_ESTDOLI", QColor(0x80, 0x80, 0x00)},   {"LS_ESTLGOTI", QColor(0xFF, 0xFF, 0x00)},
            {"LS_ESTKWSHET", QColor(0x00, 0x00, 0xFF)}, {"LS_ESTDOMSHET", QColor(0x00, 0x80, 0x00)},
            {"LS_ESTRUKPER", QColor(0x80, 0x80, 0x00)}, {"LS_ESTSPRPER", QColor(0x00, 0xFF, 0xFF)},
            {"LS_ESTPRAVILA", QColor(0xA6, 0xCA, 0xF0)}};
        // Flags are tried before the mark, so in a marked row a flag cell that holds its code
        // keeps the flag's colour while the other cells turn red.
        for (const FlagFilter &f : flagFilters())
            if (index.column() == rows->fieldIndex(QString::fromLatin1(f.column))
                && rows->value(index.row(), QString::fromLatin1(f.column)).toString() == f.code)
                return flagColours.value(QString::fromLatin1(f.column));
        if (rows->value(index.row(), QStringLiteral("LS_POMETKA")).toInt() == 1)
            return QColor(0xFF, 0x00, 0x00);
        // An empty value leaves the view its normal background.
        return {};
    }
};

} // namespace

// Joins the parts in a fixed order: street type, street, then дом, квартал, корпус and строение.
// The street brings its own leading space, so with an empty type the text starts with a space. How
// a number and its letters are written is left to housePartText().
QString houseText(const QString &streetType, const QString &street, int dom, const QString &domLetters, int kvartal,
                  const QString &kvartalLetters, int korpus, const QString &korpusLetters, int stroen,
                  const QString &stroenLetters)
{
    QString t;
    if (!streetType.isEmpty())
        t += streetType;
    if (!street.isEmpty())
        t += QStringLiteral(" ") + street;
    // Each number part by the one rule of a house's text.
    auto part = [&](const char *label, int n, const QString &letters) {
        t += housePartText(QString::fromUtf8(label), n, letters);
    };
    part(" д.", dom, domLetters);
    part(" кварт.", kvartal, kvartalLetters);
    part(" кор.", korpus, korpusLetters);
    part(" стр.", stroen, stroenLetters);
    return t;
}

// Builds the controls and connects them. No accounts are read here; that waits for showEvent().
AccountList::AccountList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("A_T_LS"));
    setWindowTitle(QStringLiteral("Выбор лицевого счета"));
    resize(1000, 600);
    KeyFieldName = QStringLiteral("LS_NPP");
    auto *top = new QVBoxLayout(this);

    auto *houseRow = new QHBoxLayout;
    top->addLayout(houseRow);
    m_houses = new QComboBox(this);
    m_houses->setObjectName(QStringLiteral("ADRES_BOX"));
    m_houses->setEditable(false);
    // A hidden twin of the house box: entry i holds the ADRES_NPP of the house at entry i of
    // m_houses. The two must be filled and cleared together, or a house would open another house's
    // accounts.
    m_houseKeys = new QComboBox(this);
    m_houseKeys->setObjectName(QStringLiteral("ADRES_KEYS"));
    m_houseKeys->hide();
    // The key of the house wanted by the opener, -1 for none. The range is set before the value
    // because a spin box starts at 0 and would raise -1 to 0.
    m_houseKey = new QSpinBox(this);
    m_houseKey->setObjectName(QStringLiteral("LS_ADRES_ID"));
    m_houseKey->setRange(-1, std::numeric_limits<int>::max());
    m_houseKey->setValue(-1);
    m_houseKey->hide();
    houseRow->addWidget(new QLabel(QStringLiteral("Дом"), this));
    houseRow->addWidget(m_houses, 1);
    // Adding the first entry to an empty combo box already changes its index. Without the
    // m_filling check, filling the box would run a query before the house to show is settled.
    connect(m_houses, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            selectHouse(i);
    });
    // A key that is not in the list changes nothing here; showEvent() looks the key up again once
    // the houses are filled.
    connect(m_houseKey, &QSpinBox::valueChanged, this, [this](int key) {
        const int i = m_houseKeys->findText(QString::number(key));
        if (i >= 0 && !m_filling)
            m_houses->setCurrentIndex(i);
    });

    auto *flagRow = new QGridLayout;
    top->addLayout(flagRow);
    int n = 0;
    for (const FlagFilter &f : flagFilters()) {
        auto *c = new QCheckBox(f.caption, this);
        c->setObjectName(QString::fromLatin1(f.column) + QStringLiteral("_FILTER"));
        // clicked comes from the user only, not from setChecked(), so code can change a tick
        // without starting a query. The selection's box relies on this as well.
        connect(c, &QCheckBox::clicked, this, [this] { flagsChanged(); });
        flagRow->addWidget(c, n / 4, n % 4);
        m_flags << c;
        ++n;
    }
    m_selectionKey = forms::makeKeyEdit(this, QStringLiteral("OTBOR_ID"));
    m_selectionName = new LookupEdit(this);
    m_selectionName->setObjectName(QStringLiteral("OTBOR_NAME"));
    m_selectionName->installEventFilter(this);
    connect(m_selectionName, &LookupEdit::buttonClicked, this, [this] { chooseSelection(); });
    m_selection = new QCheckBox(QStringLiteral("Включить отбор"), this);
    m_selection->setObjectName(QStringLiteral("OtborCheck"));
    m_selection->setEnabled(false); // until a selection is chosen
    connect(m_selection, &QCheckBox::clicked, this, [this] { selectionToggled(); });
    // The flags stand four to a row, so flag number 5, counted from 0, lands in row 1, column 1.
    // Row 2 is free for the selection as long as there are no more than eight flags.
    flagRow->addWidget(m_selectionName, 2, 0, 1, 2);
    flagRow->addWidget(m_selection, 2, 2);

    auto *split = new QSplitter(this);
    top->addWidget(split, 1);
    m_grid = new QTableView(split);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = new fb::QueryModel(this);
    auto *colours = new ColouredAccounts(this);
    colours->rows = m_model;
    colours->setSourceModel(m_model);
    m_grid->setModel(colours);
    forms::setupGrid(m_grid);
    // Rows must stay in the query's order: the row of the view's current index is used directly as
    // a row of m_model throughout this class.
    m_grid->setSortingEnabled(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_grid, &QTableView::clicked, this, [this] { refreshSidePanel(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (LookupMode)
            chooseAccount();
        else
            openAccount();
    });
    auto *side = new QWidget(split);
    auto *sideLayout = new QVBoxLayout(side);
    // Creates one side grid and its model. The model pointer is taken by reference, so the member
    // passed in is set here and refreshSidePanel() can load it later.
    auto sideGrid = [&](const char *name, fb::QueryModel *&model) {
        auto *g = new QTableView(side);
        g->setObjectName(QString::fromLatin1(name));
        model = new fb::QueryModel(this);
        g->setModel(model);
        forms::setupGrid(g);
        sideLayout->addWidget(g);
        return g;
    };
    m_residents = sideGrid("GridResidents", m_residentsModel);
    m_shares = sideGrid("GridShares", m_sharesModel);
    m_benefits = sideGrid("GridBenefits", m_benefitsModel);

    auto *bottom = new QHBoxLayout;
    top->addLayout(bottom);
    bottom->addWidget(new QLabel(QStringLiteral("Л.С."), this));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("SearchNomls"));
    bottom->addWidget(m_number);
    connect(m_number, &QLineEdit::returnPressed, this, [this] { searchNumber(m_number->text()); });
    bottom->addWidget(new QLabel(QStringLiteral("Кв."), this));
    m_flat = new QLineEdit(this);
    m_flat->setObjectName(QStringLiteral("SearchFlat"));
    bottom->addWidget(m_flat);
    connect(m_flat, &QLineEdit::returnPressed, this, [this] { searchFlat(m_flat->text()); });
    m_reasonLabel = new QLabel(QStringLiteral("Причина"), this);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("LS_POMETKATEXT"));
    // As long as its declared column: a longer reason is refused in words
    // when it would be written, never cut as it is typed.
    fieldrules::declare(m_reason, fieldrules::Kind::None, QStringLiteral("Причина"));
    m_reasonLabel->hide();
    m_reason->hide();
    // editingFinished comes on Return and again when the focus leaves. writeMarkReason() empties
    // the field, so the second signal finds no text and writes nothing. A reason longer than the
    // column stops at checkForm().
    connect(m_reason, &QLineEdit::editingFinished, this, [this] {
        if (m_reason->isVisible() && !m_reason->text().isEmpty()
            && fieldrules::checkForm(m_reason->parentWidget(), {{m_reason->objectName(), textLimit(m_reason->objectName())}}))
            writeMarkReason();
    });
    bottom->addWidget(m_reasonLabel);
    bottom->addWidget(m_reason);
    auto button = [&](const char *name, const char *text, auto slot) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so Return in a search field would otherwise
        // press one of them too.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
        return b;
    };
    button("NewButton", "Новый", [this] { newAccount(); });
    button("OpenButton", "Открыть л.с.", [this] { openAccount(); });
    button("CopyButton", "Копировать", [this] { copyAccount(); });
    button("MarkButton", "Выделить л.с.", [this] { toggleMark(); });
    button("RefreshButton", "Обновить", [this] { reopenOn(currentNpp()); });
    button("ArchiveButton", "Открыть архив л.с.", [this] { openClosedMonth(); });

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("новый"), this, [this] { newAccount(); });
    m_menu->addAction(QStringLiteral("изменить"), this, [this] { openAccount(); });
    m_menu->addAction(QStringLiteral("копировать"), this, [this] { copyAccount(); });
    m_delete = m_menu->addAction(QStringLiteral("удалить"), this, [this] { deleteAccount(); });
    // The item's visibility is the switch for deleting: deleteAccount() does nothing while it is
    // hidden, and chooserInDeleteMode() finds the item by this object name.
    m_delete->setObjectName(QString::fromLatin1(mainmenu::kAccountDeleteItem));
    m_delete->setVisible(false);
    m_choose = m_menu->addAction(QStringLiteral("выбрать"), this, [this] { chooseAccount(); });
    m_menu->addAction(QStringLiteral("Открыть архив"), this, [this] { openClosedMonth(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Decided at each opening of the menu, since LookupMode can change between two showings of
        // the same window.
        m_choose->setVisible(LookupMode);
        m_menu->popup(m_grid->viewport()->mapToGlobal(p));
    });
}

void AccountList::openClosedMonth()
{
    const int npp = currentNpp();
    if (npp < 0)
        return;
    openClosedMonthFromList(npp, windowTitle(), [this, npp] { reopenOn(npp); }, this);
}

// The LS_NPP under the cursor, or -1 when there is no current row or the list is empty. Callers
// test for a negative result before they act.
int AccountList::currentNpp() const
{
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return -1;
    return int(m_model->value(row, QStringLiteral("LS_NPP")).toInt());
}

int AccountList::houseCount() const { return m_houses->count(); }

// Read from the hidden key box, not from m_houses, so the key box has to be moved first whenever
// the house changes. Without a house the result is -1.
int AccountList::currentHouse() const
{
    return m_houseKeys->currentIndex() < 0 ? -1 : m_houseKeys->currentText().toInt();
}

// The ticks come in the order of flagFilters(), because the constructor created the boxes in that
// order. houseListSql() and selectionListSql() get them as a bare list without column names.
QList<bool> AccountList::tickedFlags() const
{
    QList<bool> t;
    for (QCheckBox *c : m_flags)
        t << c->isChecked();
    return t;
}

void AccountList::fillHouses()
{
    // Holds back selectHouse() while both boxes are emptied and refilled. The caller then picks
    // the house and opens its accounts.
    m_filling = true;
    m_houses->clear();
    m_houseKeys->clear();
    fb::Query q(&app().IBDatabase1);
    // The left joins keep a house whose street or street type is not found. Houses are ordered by
    // street key, not by street name.
    q.setSql(QStringLiteral(
        "select DISTINCT ADRES_NPP, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, "
        "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, ADRES_STREET_ID, "
        "STREET_NAME, TIPSTREET_NAME from T_ADRES left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
        "left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "
        "order by ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, "
        "ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA"));
    q.open();
    for (; !q.eof(); q.next()) {
        auto s = [&](const char *f) { return q.field(QString::fromLatin1(f)).toString(); };
        auto i = [&](const char *f) { return int(q.field(QString::fromLatin1(f)).toInt()); };
        m_houses->addItem(houseText(s("TIPSTREET_NAME"), s("STREET_NAME"), i("ADRES_DOM_CIFRA"), s("ADRES_DOM_BUKVA"),
                                    i("ADRES_KVARTAL_CIFRA"), s("ADRES_KVARTAL_BUKVA"), i("ADRES_KORPUS_CIFRA"),
                                    s("ADRES_KORPUS_BUKVA"), i("ADRES_STROEN_CIFRA"), s("ADRES_STROEN_BUKVA")));
        m_houseKeys->addItem(QString::number(i("ADRES_NPP")));
    }
    q.transaction()->commit();
    m_filling = false;
}

// Runs a list query and shows it. The SQL and parameters are kept for reopenOn() and for the
// re-read after a deletion; parameter i fills the i-th placeholder, counted from 0.
void AccountList::reopen(const QString &sql, const QList<fb::Value> &params)
{
    // Outside lookup mode the account under the cursor replaces LocateNpp, so a re-read stays on
    // it. This must be read before the load replaces the rows. In lookup mode, or with no current
    // row, LocateNpp stands as it was set.
    const int keep = currentNpp();
    if (keep > 0 && !LookupMode)
        LocateNpp = keep;
    m_sql = sql;
    m_params = params;
    fb::Query q(&app().IBDatabase1);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.open();
    m_model->load(q);
    q.transaction()->commit();
    // The declared columns in the declared order, whatever the query's order:
    // a column added to the table never pushes the flags out of sight.
    QSet<int> shown;
    // Sections are moved by visual position while logical indexes stay as the query gave them. A
    // column at logical 5 that is declared first moves to place 0 and is still column 5 for the
    // model. A declared column the query lacks is skipped without using up a place.
    QHeaderView *header = m_grid->horizontalHeader();
    int place = 0;
    for (const auto &t : accountListColumns()) {
        const int logical = m_model->fieldIndex(t.first);
        if (logical < 0)
            continue;
        m_model->setHeader(t.first, t.second);
        shown << logical;
        header->moveSection(header->visualIndex(logical), place++);
    }
    // Visibility is set for every column on each load, as the next query may bring other columns
    // at these positions. A hidden column can still be read from the model by name.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnHidden(c, !shown.contains(c));
    // After a change of house the old account is usually absent: findRow() gives a negative row
    // and the first row is taken. An empty list gets no current row.
    int row = m_model->findRow(QStringLiteral("LS_NPP"), LocateNpp);
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    // The index is made by the grid's own model, the colouring proxy, because a view accepts only
    // indexes of the model it shows.
    if (row >= 0)
        m_grid->setCurrentIndex(m_grid->model()->index(row, m_model->fieldIndex(QStringLiteral("LS_NOMLS"))));
}

// Re-reads the list and the side panel after something may have changed in the database. Repeating
// the stored query keeps the flags or selection it was built with; only before the first query is
// one built from the house and the ticks.
void AccountList::reopenOn(int npp)
{
    LocateNpp = npp;
    if (m_sql.isEmpty())
        reopen(houseListSql(currentHouse(), tickedFlags()));
    else
        reopen(m_sql, m_params);
    refreshSidePanel();
}

// The key box moves first, because currentHouse() reads the key from it for the query on the next
// line.
void AccountList::selectHouse(int index)
{
    m_houseKeys->setCurrentIndex(index);
    reopen(houseListSql(currentHouse()));
    refreshSidePanel();
}

// Each click builds the query anew from the house and all ticks together, not from the one box
// that changed.
void AccountList::flagsChanged() { reopen(houseListSql(currentHouse(), tickedFlags())); }

// Picks a selection without applying it: the list changes only when the box beside it is ticked. A
// cancelled chooser leaves the earlier choice in place, and a key that is not positive keeps the
// box disabled.
void AccountList::chooseSelection()
{
    const auto c = lookup::choose(QStringLiteral("A_T_OTBOR"), m_selectionKey->value());
    if (!c)
        return;
    m_selectionKey->setValue(c->npp);
    m_selectionName->setText(c->name);
    m_selection->setEnabled(c->npp > 0);
}

void AccountList::clearSelection()
{
    m_selectionName->clear();
    m_selectionKey->setValue(-1);
    m_selection->setEnabled(false);
    // The list is re-read only if the selection was in force. setChecked() sends no clicked
    // signal, so selectionToggled() does not run and the house's accounts have to be opened here.
    if (m_selection->isChecked()) {
        m_selection->setChecked(false);
        reopen(houseListSql(currentHouse()));
        refreshSidePanel();
    }
}

// Override cursors are stacked, so each way out of this method must restore the cursor exactly
// once. A new early return needs its own restore.
void AccountList::selectionToggled()
{
    const int key = m_selectionKey->value();
    const int user = app().CurrentUserId;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (m_selection->isChecked()) {
            // The user's list in both databases, then this house's accounts
            // in it. Cancelled in the cross chooser, or refused while the
            // amounts due it reads wait for an account held elsewhere (the
            // user told which): the house's accounts, without the selection.
            if (!selections::FillReportAccounts(key, user)) {
                QApplication::restoreOverrideCursor();
                m_selection->setChecked(false);
                return;
            }
            selections::FillReportAccountsNach(key, user);
            // True only if both condition texts are empty; a selection with nothing but a
            // condition on the amounts due still counts as having conditions.
            const bool noConditions = selections::SelectionCondition(key).isEmpty()
                                      && selections::SelectionConditionKoplate(key).isEmpty();
            const selections::SqlPart list = selectionListSql(currentHouse(), user, tickedFlags(), noConditions);
            reopen(list.sql, list.params);
        } else {
            reopen(houseListSql(currentHouse()));
        }
    } catch (const selections::SelectionRefused &e) {
        // Restored before the message, so the user does not answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        m_selection->setChecked(false);
        msg::show(QStringLiteral("Внимание"), e.text(), msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    refreshSidePanel();
}

bool AccountList::eventFilter(QObject *o, QEvent *e)
{
    // The selection's name: F4 opens the selections, Delete forgets the choice.
    if (o == m_selectionName && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_F4) {
            m_selectionName->clickButton();
            return true;
        }
        // The key is consumed here. Passed on, Delete could reach the dialog's keyPressEvent(),
        // where it starts the deletion of an account.
        if (key == Qt::Key_Delete) {
            clearSelection();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Fills the three side grids for the account under the cursor. With no current account they are
// emptied, so that the rows of an earlier one do not stay on view.
void AccountList::refreshSidePanel()
{
    const int npp = currentNpp();
    if (npp < 0) {
        m_residentsModel->clear();
        m_sharesModel->clear();
        m_benefitsModel->clear();
        return;
    }
    // Each statement passed in must have exactly one placeholder, the account's key. The titles
    // are set after the load, once the model has the query's fields.
    auto load = [&](fb::QueryModel *model, const QString &sql, const QList<QPair<QString, QString>> &titles) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        q.setParam(0, npp);
        q.open();
        model->load(q);
        q.transaction()->commit();
        for (const auto &t : titles)
            model->setHeader(t.first, t.second);
    };
    // Archived residents are left out. In SQL a null compared with <> is not true, so a row whose
    // GILEC_ARHIVE is null does not appear either; LGOTU_ARHIVE below works the same way.
    load(m_residentsModel,
         QStringLiteral("select GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_TIPPROG_ID, "
                        "GILEC_RASHCET, DANET_NAME from T_GILEC left join S_DANET on (GILEC_PRVLAD=DANET_ID) "
                        "where GILEC_NOMLS_ID = ? and GILEC_ARHIVE <> 1 order by GILEC_NPP"),
         {{"GILEC_NAMEF", "Фамилия"}, {"GILEC_NAMEI", "Имя"}, {"GILEC_NAMEO", "Отчество"}, {"DANET_NAME", "Собственник"}});
    // The share is put together by the server: numerator 1 and denominator 3 read "1/3". The left
    // join keeps a share whose resident is not found, with empty names.
    load(m_sharesModel,
         QStringLiteral("select T_DOLI.DOLI_NPP, t_doli.doli_chisl||'/'||t_doli.doli_znam as DOLI_CHISLZNAM, "
                        "GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_DOLI left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "
                        "where DOLI_NOMLS_ID = ? order by DOLI_NPP"),
         {{"DOLI_CHISLZNAM", "Доля"}, {"GILEC_NAMEF", "фамилия"}, {"GILEC_NAMEI", "Имя"}, {"GILEC_NAMEO", "Отчество"}});
    load(m_benefitsModel,
         QStringLiteral("select T_LGOTU.LGOTU_NPP, LG_NAZVLG, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_LGOTU "
                        "left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) left join S_LG on (LGOTU_LG_ID=LG_NPP) "
                        "where LGOTU_NOMLS_ID = ? and LGOTU_ARHIVE <> 1 order by LGOTU_NPP"),
         {{"LG_NAZVLG", "Льгота"}, {"GILEC_NAMEF", "Фамилия"}, {"GILEC_NAMEI", "Имя"}, {"GILEC_NAMEO", "Отчество"}});
}

// Goes to the first loaded row whose number begins with the text, ignoring case: "12" stops at
// "120" if that comes first. Accounts outside the present list are not found, and a miss is
// reported only by the result.
bool AccountList::searchNumber(const QString &text)
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->value(r, QStringLiteral("LS_NOMLS")).toString().startsWith(text, Qt::CaseInsensitive)) {
            m_grid->setCurrentIndex(m_grid->model()->index(r, m_model->fieldIndex(QStringLiteral("LS_NOMLS"))));
            m_grid->setFocus();
            refreshSidePanel();
            return true;
        }
    return false;
}

// Compares flat numbers as text from the start, so "1" fits 1, 10 and 12 and the first in list
// order wins. Unlike searchNumber(), a miss is told to the user, and the focus goes to the grid
// either way.
bool AccountList::searchFlat(const QString &text)
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->value(r, QStringLiteral("LS_KW_CIFRA")).toString().startsWith(text, Qt::CaseInsensitive)) {
            m_grid->setCurrentIndex(m_grid->model()->index(r, m_model->fieldIndex(QStringLiteral("LS_NOMLS"))));
            m_grid->setFocus();
            refreshSidePanel();
            return true;
        }
    msg::show(QStringLiteral("Внимание"), QStringLiteral("Квартира не найдена!"), msg::Icon::Warning,
              int(msg::Button::Ok), this);
    m_grid->setFocus();
    return false;
}

// The one way into the editor. The pair of values tells it the task: -1 with editMode true for a
// new account, a key with true for an existing one, a key with false for a copy.
void AccountList::openEditor(int npp, bool editMode, const QString &caption)
{
    auto *editor = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
    if (!editor)
        return;
    // The editor has to have these before it is shown, as it takes its account from them.
    editor->EditNpp = npp;
    editor->EditMode = editMode;
    editor->CallerCaption = caption;
    windows::showModal(editor);
    // The list is read again however the editor was left. An EditNpp that is not positive names no
    // account, so the list's current one is used instead.
    reopenOn(editor->EditNpp > 0 ? editor->EditNpp : currentNpp());
}

void AccountList::newAccount()
{
    if (ArchiveRefusesChange())
        return;
    openEditor(-1, true, windowTitle());
}

void AccountList::openAccount()
{
    const int npp = currentNpp();
    if (npp < 0)
        return;
    openEditor(npp, true, windowTitle() + QStringLiteral(" ") + AccountAddress(npp));
}

// The current account's key goes along as the source, while EditMode false marks the card as a
// copy.
void AccountList::copyAccount()
{
    if (ArchiveRefusesChange())
        return;
    const int npp = currentNpp();
    if (npp < 0)
        return;
    openEditor(npp, false, windowTitle());
}

// Hands the current row to the opener through the Chosen fields. They must be filled before
// close(), because closeEvent() empties the model they are read from.
void AccountList::chooseAccount()
{
    if (ArchiveRefusesChange())
        return;
    const int row = m_grid->currentIndex().row();
    if (row < 0)
        return;
    ChosenNpp = int(m_model->value(row, QStringLiteral("LS_NPP")).toInt());
    ChosenName = m_model->value(row, QStringLiteral("LS_NOMLS")).toString();
    ChosenFlat = int(m_model->value(row, QStringLiteral("LS_KW_CIFRA")).toInt());
    // Lookup mode ends with the choice; the opener has to set it again for the next one.
    LookupMode = false;
    Chosen = true;
    close();
}

// The Delete key leads here too, whether or not the menu item is shown, so the item's visibility
// is tested first.
void AccountList::deleteAccount()
{
    if (!m_delete->isVisible())
        return;
    const int npp = currentNpp();
    if (npp < 0)
        return;
    if (ArchiveRefusesChange())
        return;
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Вы уверены, что хотите удалить запись?"),
                  msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this) == msg::Button::No)
        return;
    // The second question names the address, so the user sees which account is meant. Only Yes
    // goes on.
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Удалить текущую запись? адрес ") + AccountAddress(npp),
                  msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this) != msg::Button::Yes)
        return;
    const int row = m_grid->currentIndex().row();
    const int neighbour = row + 1 < m_model->rowCount() ? row + 1 : row - 1;
    const int next = neighbour >= 0 ? int(m_model->value(neighbour, QStringLiteral("LS_NPP")).toInt()) : -1;
    try {
        // The qualifier is needed: inside this class the plain name finds the method itself, not
        // the function that deletes from both databases.
        accounts::deleteAccount(app().IBDatabase1, app().IBDatabaseNach, npp,
                                {app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName});
    } catch (const fb::Error &e) {
        // The program's refusals are said as they are; the server's failure
        // in words naming the account, its text logged.
        const QString account = QStringLiteral("л/с %1 (адрес %2)")
                                    .arg(m_model->value(row, QStringLiteral("LS_NOMLS")).toString().trimmed(),
                                         AccountAddress(npp));
        const QString words = failurewords::text(e, account);
        msg::show(QStringLiteral("ВНИМАНИЕ"),
                  failurewords::isServerText(e) ? QStringLiteral("Не удален %1: %2").arg(account, words) : words,
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        // After a failure the list is not re-read, and the cursor stays on the account.
        return;
    }
    LocateNpp = next;
    reopen(m_sql, m_params);
    refreshSidePanel();
}

// Turns the mark of the current row over: 1 becomes 0, anything else becomes 1. After marking, the
// reason field appears, and what is typed there is written by writeMarkReason().
void AccountList::toggleMark()
{
    const int row = m_grid->currentIndex().row();
    if (row < 0)
        return;
    const int npp = int(m_model->value(row, QStringLiteral("LS_NPP")).toInt());
    const bool marked = m_model->value(row, QStringLiteral("LS_POMETKA")).toInt() == 1;
    fb::StoredProc sp(&app().IBDatabase1);
    sp.setProcName(QStringLiteral("T_LS_U_POMETKA"));
    sp.setParam(QStringLiteral("LS_NPP"), npp);
    sp.setParam(QStringLiteral("LS_POMETKA"), marked ? 0 : 1);
    sp.setParam(QStringLiteral("LS_POMETKATEXT"), m_reason->text());
    sp.execCommit();
    // marked is the state before the write, so the field shows when the account has just been
    // marked and hides when the mark was removed.
    m_reason->setVisible(!marked);
    m_reasonLabel->setVisible(!marked);
    m_reason->clear();
    reopenOn(npp);
}

// The procedure takes mark and reason together, so 1 is sent again to keep the account marked
// while its reason is stored.
void AccountList::writeMarkReason()
{
    const int npp = currentNpp();
    if (npp < 0)
        return;
    fb::StoredProc sp(&app().IBDatabase1);
    sp.setProcName(QStringLiteral("T_LS_U_POMETKA"));
    sp.setParam(QStringLiteral("LS_NPP"), npp);
    sp.setParam(QStringLiteral("LS_POMETKA"), 1);
    sp.setParam(QStringLiteral("LS_POMETKATEXT"), m_reason->text());
    sp.execCommit();
    m_reason->clear();
    reopenOn(npp);
}

void AccountList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The list then stays as the user left it.
    if (e->spontaneous())
        return;
    KeyFieldName = QStringLiteral("LS_NPP");
    const int preset = m_houseKey->value();
    fillHouses();
    m_houses->setEnabled(!m_houseLocked);
    // A house the opener preset wins over the first house; kept to a house,
    // the chooser lists that house's accounts or, without one, none.
    int index = m_houseKeys->findText(QString::number(preset));
    // The key is matched as a whole text, so 5 does not find 15. An unknown preset falls back to
    // the first house only when the chooser is not locked; otherwise the index stays -1.
    if (index < 0 && !m_houseLocked && m_houses->count() > 0)
        index = 0;
    // Filling has already put the box on its first entry, so setting index 0 again would send no
    // signal. The signal is therefore held back in all cases and selectHouse() is called directly,
    // which opens the house exactly once.
    m_filling = true;
    m_houses->setCurrentIndex(index);
    m_filling = false;
    if (index >= 0) {
        selectHouse(index);
    } else if (m_houseLocked) {
        // With no entry selected currentHouse() gives -1, so the query is built from the preset
        // key itself.
        m_houseKeys->setCurrentIndex(-1);
        reopen(houseListSql(preset));
        refreshSidePanel();
    } else {
        m_model->clear();
    }
}

// To be called before the window is shown: showEvent() reads the key and the lock to pick the
// house and to disable the house box.
void AccountList::presetHouse(int house, bool locked)
{
    m_houseKey->setValue(house);
    m_houseLocked = locked;
}

void AccountList::hideEvent(QHideEvent *e)
{
    // The lock lasts one showing.
    if (!e->spontaneous()) {
        m_houseLocked = false;
        m_houses->setEnabled(true);
    }
    QDialog::hideEvent(e);
}

void AccountList::closeEvent(QCloseEvent *e)
{
    // currentNpp() gives -1 from here on, but LocateNpp is kept, so the next showing can return to
    // the same account if its house is opened.
    m_model->clear();
    // The editor is fetched only when its window is registered.
    if (auto *editor = windows::isRegistered(QStringLiteral("A_T_LS_E"))
                           ? windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"))
                           : nullptr)
        forms::clearFormForNew(editor);
    QDialog::closeEvent(e);
}

// Gets the keys that the focused control did not use up. Insert and Delete act through the same
// methods as the menu, so their refusals and questions apply here too.
void AccountList::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        newAccount();
        return;
    case Qt::Key_Delete:
        deleteAccount();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens or chooses an account only from the grid; in other controls it goes on to
        // the dialog's own handling.
        if (focusWidget() == m_grid) {
            if (LookupMode)
                chooseAccount();
            else
                openAccount();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Leaves through close(), so closeEvent() empties the list.
        close();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
    if (focusWidget() == m_grid && !LookupMode)
        refreshSidePanel();
}

// Runs RASHET_ESTLS for every account in key order. The reading and all the calls share one
// transaction, so the flags are not committed account by account.
void deriveFlagsOfAllAccounts(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
        q.open();
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("RASHET_ESTLS"));
        for (; !q.eof(); q.next()) {
            sp.setParam(QStringLiteral("NOMLS_ID"), q.field(0));
            sp.execProc();
        }
    });
}

// Tells whether an account list has its delete item switched on. The visibility asked for is the
// action's own, so the answer does not depend on the menu being open or the window being on
// screen.
bool chooserInDeleteMode()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *l = qobject_cast<AccountList *>(w)) {
            if (auto *a = l->findChild<QAction *>(QString::fromLatin1(mainmenu::kAccountDeleteItem)))
                if (a->isVisible())
                    return true;
        }
    }
    return false;
}

// The windows and the command are registered only if their names are still free, so a repeated
// call does not register them twice. The factories create a window when the registry asks for it,
// not here.
void registerWindows()
{
    if (!windows::isRegistered(QStringLiteral("A_T_LS")))
        windows::registerWindow(QStringLiteral("A_T_LS"), [](QWidget *p) { return new AccountList(p); });
    if (!windows::isRegistered(QStringLiteral("A_T_LS_E")))
        windows::registerWindow(QStringLiteral("A_T_LS_E"), [](QWidget *p) { return new AccountEditor(p); });
    registerListReports();
    // Residents the log window sends to the archive stop counting at once.
    richtext::archiveRecount() = [](fb::Database &db, fb::Transaction &tr, int account) {
        // Works in the transaction it is given, so the recount is committed or undone together
        // with the archiving that called for it.
        recountAccountIn(db, tr, account);
    };
    if (!windows::isRegistered(QStringLiteral("N83")))
        windows::registerAction(QStringLiteral("N83"), [] {
            // Asked before anything else, because the command writes to every account. A refusal
            // leaves the database and the cursor untouched.
            if (!admin::confirmWritingCommand(QStringLiteral("Добавить информацию в л.с. по долям, льготам, счетчикам")))
                return;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                deriveFlagsOfAllAccounts(app().IBDatabase1);
            } catch (...) {
                QApplication::restoreOverrideCursor();
                // The error goes on to the caller once the cursor is back to normal.
                throw;
            }
            QApplication::restoreOverrideCursor();
        });
}

} // namespace accounts
