/*
 * Builds the SQL for an account's monthly charges and penalties, loads the rows into table models
 * and shows them on a page with a period list and a choice of slices. A slice narrows the account
 * to its shares, one certificate or one rate recalculation, and its three numbers become
 * conditions in the two SQL builders. `fill` has to run first: it sets the account, loads the
 * periods and slices and runs the first query. After that a click or key in the period grid, or
 * another slice, leads back to `amountsDueQuery`, which reloads the three models and then the
 * footers. The slices and the current period's name come from the main database, the periods,
 * charges and penalties from the charges database.
 */
#include "accounts/amountsdue.h"
#include "billing/waitingrebuilds.h"

#include "platform/decimal.h"
#include "shell/formservices.h"
#include "shell/appcontext.h"
#include "platform/fbhelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace accounts {

namespace {

// Asks Firebird's own catalogue, so a query on a table that some databases lack can be skipped
// instead of failing. The names are compared as stored there, hence the upper case at the callers.
// A count returns one row even when nothing matches, so field 0 is read without a test for an
// empty result.
bool columnExists(fb::Database &db, const QString &table, const QString &column)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = ? and rdb$field_name = ?"));
    q.setParam(0, table);
    q.setParam(1, column);
    q.open();
    const bool yes = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return yes;
}

// `text` has to end with an open parenthesis, the column, the operator and an opening quote; the
// value, the closing quote and the parenthesis are added here. With month 3, " and
// (KOPLATE_SETTINGS_MONTH= '" becomes " and (KOPLATE_SETTINGS_MONTH= '3') ". The value is an
// integer, so it cannot contain a quote that would end the literal early.
QString cond(const char *text, qint64 value)
{
    return QString::fromLatin1(text) + QString::number(value) + QStringLiteral("') ");
}

// Needs the three GILEC_NAME fields in the query's select list, which is why the share and
// certificate queries both join T_GILEC.
QString names(const fb::Query &q)
{
    return q.field(QStringLiteral("GILEC_NAMEF")).toString() + QLatin1Char(' ') +
           q.field(QStringLiteral("GILEC_NAMEI")).toString() + QLatin1Char(' ') +
           q.field(QStringLiteral("GILEC_NAMEO")).toString();
}

// A null date gives an empty text, so the slice's label keeps its caption with nothing after it.
// The left join on T_STAVKIPER yields such nulls when the recalculation's row is not found.
QString shortDate(const fb::Value &v)
{
    if (v.isNull())
        return QString();
    const QDate d = v.toDate();
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Tests the type the value holds, not its column: a null or a text is no number. The grids align
// by it and `hintText` decides by it whether to round.
bool isNumber(const fb::Value &v)
{
    const auto &s = v.storage();
    return std::holds_alternative<qint64>(s) || std::holds_alternative<Decimal>(s) || std::holds_alternative<double>(s);
}

// Each numeric type is tested in its own form, without a conversion. Null and text count as not
// negative and so keep the normal colours.
bool isNegative(const fb::Value &v)
{
    const auto &s = v.storage();
    if (const auto *i = std::get_if<qint64>(&s))
        return *i < 0;
    if (const auto *d = std::get_if<Decimal>(&s))
        return d->isNegative();
    if (const auto *f = std::get_if<double>(&s))
        return *f < 0;
    return false;
}

// The decimals a rate or quantity really has: its scale less the zeros at
// its end, never under the kopecks' two.
int ownDecimals(const Decimal &d)
{
    int decimals = d.scale();
    qint64 units = d.units();
    // Works on the unscaled integer: 6.9350 is 69350 at scale 4, one zero goes, and 6935 at scale
    // 3 stops the loop, giving 3. For 5.0000 the loop ends at 2 decimals although zeros remain,
    // and the same limit ends it for a zero value. A scale of 2 or less comes back unchanged.
    while (decimals > 2 && units % 10 == 0) {
        units /= 10;
        --decimals;
    }
    return decimals;
}

// Each entry gives the query's field, the group title, the column's own title and, where set, the
// sum flag. The flag does two things: the footer adds the column up, and its decimals are shown
// with exactly two places. Rates and quantities go without it, since a total of them means nothing
// and two places would cut them.
const QList<DueColumn> kDue1{
    {QStringLiteral("KOPLATE_USLUG_NAME_EPD"), {}, QStringLiteral("Услуга")},
    {QStringLiteral("KOPLATE_SALDO_IN"), {}, QStringLiteral("Вх.сальдо"), true},
    {QStringLiteral("KOPLATE_TARIF"), QStringLiteral("Начисления"), QStringLiteral("тариф")},
    {QStringLiteral("KOPLATE_N_NASKOLKONACH"), QStringLiteral("Начисления"), QStringLiteral("на сколько")},
    {QStringLiteral("KOPLATE_NACHFULL"), QStringLiteral("Начисления"), QStringLiteral("начислено"), true},
    {QStringLiteral("KOPLATE_NACHFULLPER"), QStringLiteral("Начисления"), QStringLiteral("перерасчет"), true},
    {QStringLiteral("KOPLATE_L_TARIF"), QStringLiteral("Льготы"), QStringLiteral("тариф")},
    {QStringLiteral("KOPLATE_L_NASKOLKONACH"), QStringLiteral("Льготы"), QStringLiteral("на сколько")},
    {QStringLiteral("KOPLATE_LGPOTERIFULL"), QStringLiteral("Льготы"), QStringLiteral("начислено"), true},
    {QStringLiteral("KOPLATE_LGPOTERIFULLPER"), QStringLiteral("Льготы"), QStringLiteral("перерасчет"), true},
};
// Filled from the same result as the first list. ITOGONACH and KOPLATE_PROCENT are not columns of
// T_KOPLATE but aliases computed in `amountsDueSql`, so a rename has to be made in both places.
const QList<DueColumn> kDue2{
    {QStringLiteral("KOPLATE_USLUG_NAME_EPD"), {}, QStringLiteral("Услуга")},
    {QStringLiteral("KOPLATE_OPLAT_OPLAT"), {}, QStringLiteral("Оплачено"), true},
    {QStringLiteral("ITOGONACH"), QStringLiteral("ИТОГО"), QStringLiteral("начислено"), true},
    {QStringLiteral("KOPLATE_SUMM_USLUG"), QStringLiteral("ИТОГО"), QStringLiteral("к оплате"), true},
    {QStringLiteral("KOPLATE_BANKPROCENT_KOPLATE"), QStringLiteral("% банка"), QStringLiteral("к оплате"), true},
    {QStringLiteral("KOPLATE_BANKPROCENT_OPLAT"), QStringLiteral("% банка"), QStringLiteral("оплачено"), true},
    {QStringLiteral("KOPLATE_PROCENT"), {}, QStringLiteral("К оплате с %банка"), true},
    {QStringLiteral("KOPLATE_SALDO_OUT"), {}, QStringLiteral("Сальдо исх."), true},
};
const QList<DueColumn> kPeni{
    {QStringLiteral("PENI_IN"), {}, QStringLiteral("Вх.сальдо"), true},
    {QStringLiteral("PENI_NACH"), {}, QStringLiteral("Начислено"), true},
    {QStringLiteral("PENI_OPLAT"), {}, QStringLiteral("Оплачено"), true},
    {QStringLiteral("PENI_OUT"), {}, QStringLiteral("Исх.сальдо"), true},
};

QTableView *makeGrid(const QString &name, QAbstractItemModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without tracking, mouse moves arrive while a button is held down and not otherwise, and the
    // hints of `eventFilter` would not follow the pointer.
    g->setMouseTracking(true);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Two-level titles and a long one ("К оплате с %банка") read whole.
    forms::keepTitlesWhole(g);
    // A row of one line, a long service's name cut short: the services of
    // an account are in view together on a laptop's screen.
    g->setWordWrap(false);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

// The totals row is a table of its own under the grid, so it stays in view while the grid scrolls.
// `columns` must equal the column count of the model above it, because `updateFooters` writes one
// item for each of the model's columns.
QTableWidget *makeFooter(const QString &name, int columns, QWidget *parent)
{
    auto *f = new QTableWidget(1, columns, parent);
    f->setObjectName(name);
    f->horizontalHeader()->hide();
    f->verticalHeader()->hide();
    f->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row height is set before the fixed height below, which is computed from row 0.
    f->verticalHeader()->setDefaultSectionSize(f->fontMetrics().height() + 6);
    f->setFixedHeight(f->rowHeight(0) + 4);
    f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setStyleSheet(QStringLiteral("QTableWidget { background: yellow; }"));
    return f;
}

} // namespace

namespace {

// One item per share, per certificate (when the main database keeps
// certificates) and per run of equal rate recalculations of the account.
QList<DueSlice> accountSlices(fb::Database &main, int account)
{
    QList<DueSlice> out;
    {
        // The items carry their key in one of three places, in the order share, certificate, rate
        // recalculation, with -1 in the others. Share 17 becomes 17, -1, -1 and certificate 42
        // becomes -1, 42, -1; the SQL builders tell the kinds apart by this alone.
        fb::Query q(&main);
        q.setSql(QStringList{QStringLiteral(" select "),
                             QStringLiteral(" T_DOLI.*, t_doli.doli_chisl||'/'||t_doli.doli_znam as DOLI_CHISLZNAM,"),
                             QStringLiteral(" GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO "), QStringLiteral(" from "),
                             QStringLiteral(" T_DOLI "),
                             QStringLiteral(" left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "),
                             QStringLiteral(" where "), QStringLiteral(" (DOLI_NOMLS_ID= ?) ")}
                     .join(QLatin1Char('\n')));
        q.setParam(0, account);
        q.open();
        for (q.first(); !q.eof(); q.next())
            out.append({q.field(QStringLiteral("DOLI_CHISLZNAM")).toString() + QStringLiteral(" доля, ") +
                            QStringLiteral("владелец ") + names(q),
                        int(q.field(QStringLiteral("DOLI_NPP")).toInt()), -1, -1});
        q.transaction()->commit();
    }
    // Certificates join once their table is the full one.
    if (columnExists(main, QStringLiteral("T_SPRAVKI"), QStringLiteral("SPRAVKI_GILECKOMU_ID"))) {
        fb::Query q(&main);
        q.setSql(QStringLiteral(" select T_SPRAVKI.SPRAVKI_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_SPRAVKI "
                                " left join T_GILEC on (SPRAVKI_GILECKOMU_ID=GILEC_NPP) where (SPRAVKI_NOMLS_ID= ?) "));
        q.setParam(0, account);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const int npp = int(q.field(QStringLiteral("SPRAVKI_NPP")).toInt());
            out.append({QStringLiteral("справка на перерасчет № ") + QString::number(npp) +
                            QStringLiteral(" ,кому выдана ") + names(q),
                        -1, npp, -1});
        }
        q.transaction()->commit();
    }
    // Both tests are needed: the query reads the table T_STAVKIPER and also the link column in
    // T_NACHFULLPER, and would fail if either were absent.
    if (tableExists(main, QStringLiteral("T_STAVKIPER"))
        && columnExists(main, QStringLiteral("T_NACHFULLPER"), QStringLiteral("NACHFULLPER_STAVKIPER_ID"))) {
        fb::Query q(&main);
        q.setSql(QStringLiteral(" select NACHFULLPER_STAVKIPER_ID, T_STAVKIPER.STAVKIPER_NPP, T_STAVKIPER.STAVKIPER_DATBEG,"
                                " T_STAVKIPER.STAVKIPER_DATEND, T_STAVKIPER.STAVKIPER_DATREG from T_NACHFULLPER "
                                " left join T_STAVKIPER on (NACHFULLPER_STAVKIPER_ID=STAVKIPER_NPP) "
                                " where (NACHFULLPER_NOMLS_ID= ?) and (NACHFULLPER_STAVKIPER_ID<> -1) "));
        q.setParam(0, account);
        q.open();
        // Only neighbouring repeats of one recalculation are dropped.
        bool any = false;
        // `any` is kept beside `last` because a missing recalculation is read as key 0, which
        // equals the starting value of `last` and would be dropped as a repeat on the first row.
        // Keys 5, 5, 8, 5 give three items: 5, 8 and 5 again.
        qint64 last = 0;
        for (q.first(); !q.eof(); q.next()) {
            const fb::Value key = q.field(QStringLiteral("STAVKIPER_NPP"));
            const qint64 npp = key.isNull() ? 0 : key.toInt();
            if (any && npp == last)
                continue;
            any = true;
            last = npp;
            out.append({QStringLiteral("справка на перерасчет ставок № ") + QString::number(npp) +
                            QStringLiteral(" , дата начала пер. ") + shortDate(q.field(QStringLiteral("STAVKIPER_DATBEG"))) +
                            QStringLiteral(" , дата оконч. пер. ") + shortDate(q.field(QStringLiteral("STAVKIPER_DATEND"))) +
                            QStringLiteral(" , дата справки ") + shortDate(q.field(QStringLiteral("STAVKIPER_DATREG"))),
                        -1, -1, int(npp)});
        }
        q.transaction()->commit();
    }
    return out;
}

} // namespace

// The full calculation has to stay first, as `fill` selects index 0 and queries the first slice.
// The three fixed items are there for any account, so the list is never empty. Their share values
// -1, -3 and 1 are codes which `amountsDueSql` and `penaltiesSql` turn into conditions.
QList<DueSlice> dueSlices(fb::Database &main, int account)
{
    return QList<DueSlice>{{QStringLiteral("полный расчет с долями"), -1, -1, -1},
                           {QStringLiteral("расчет только долей"), -3, -3, -3},
                           {QStringLiteral("расчет только л.с. без долей"), 1, -1, -1}}
           + accountSlices(main, account);
}

// Offers the same shares, certificates and recalculations as `dueSlices`, but under other fixed
// items: the whole account, and the account without shares when the caller asks for it. There is
// no item for the shares alone.
QList<DueSlice> spreadSlices(fb::Database &main, int account, bool withoutShares)
{
    QList<DueSlice> out{{QStringLiteral("весь л/с"), -1, -1, -1}};
    if (withoutShares)
        out.append({QStringLiteral("только л/с без долей"), 1, -1, -1});
    return out + accountSlices(main, account);
}

// Returns the statement in pieces for the caller to join with line breaks. The computed columns
// follow SQL's rule for nulls: one null operand makes the whole of ITOGONACH or KOPLATE_PROCENT
// null, and the cell is then empty and left out of the total.
QStringList amountsDueSql(int account, int month, int year, const DueSlice &s)
{
    QStringList l{QStringLiteral(" select "), QStringLiteral(" T_KOPLATE.*, "),
                  QStringLiteral(" KOPLATE_NACHFULL+KOPLATE_NACHFULLPER-KOPLATE_LGPOTERIFULL-KOPLATE_LGPOTERIFULLPER-"
                                 "KOPLATE_SUBSID_NACH-KOPLATE_SUBSIDPER as ITOGONACH, "),
                  QStringLiteral(" KOPLATE_SUMM_USLUG+KOPLATE_BANKPROCENT_KOPLATE as KOPLATE_PROCENT "),
                  QStringLiteral(" from "), QStringLiteral(" T_KOPLATE "), QStringLiteral(" where ")};
    l << cond(" (KOPLATE_NOMLS_ID= '", account) << cond(" and (KOPLATE_SETTINGS_MONTH= '", month)
      << cond(" and (KOPLATE_SETTINGS_YEAR= '", year);
    if (s.share == -1)
        l << cond(" and (KOPLATE_DOLI_ID< '", 1);
    else if (s.share == -3)
        l << cond(" and (KOPLATE_DOLI_ID> '", 1);
    else if (s.share > 0)
        l << cond(" and (KOPLATE_DOLI_ID= '", s.share);
    // Unlike the share, these two links are restricted in every slice, so rows of a certificate or
    // a recalculation do not mix into the plain account. Certificate 42 gives SPRAVKI_ID = 42 with
    // STAVKIPER_ID < 1, while a share's slice gives < 1 for both. A row with a null link fails
    // either comparison and is not returned.
    l << (s.certificate <= 0 ? cond(" and (KOPLATE_SPRAVKI_ID< '", 1) : cond(" and (KOPLATE_SPRAVKI_ID= '", s.certificate));
    l << (s.rateRecalculation <= 0 ? cond(" and (KOPLATE_STAVKIPER_ID< '", 1)
                                   : cond(" and (KOPLATE_STAVKIPER_ID= '", s.rateRecalculation));
    l << QStringLiteral(" ORDER BY KOPLATE_USLUG_NPP ");
    return l;
}

// Takes the same slice as `amountsDueSql`, but T_PENI is filtered by share alone here, so
// certificates and recalculations need the special conditions at the end.
QStringList penaltiesSql(int account, int month, int year, const DueSlice &s)
{
    QStringList l{QStringLiteral(" select "), QStringLiteral(" T_PENI.* "), QStringLiteral(" from "),
                  QStringLiteral(" T_PENI "), QStringLiteral(" where ")};
    l << cond(" (PENI_NOMLS_ID= '", account) << cond(" and (PENI_SETTINGS_MONTH= '", month)
      << cond(" and (PENI_SETTINGS_YEAR= '", year);
    if (s.share == -1)
        l << cond(" and (PENI_DOLI_ID< '", 1);
    else if (s.share == -3)
        l << cond(" and (PENI_DOLI_ID> '", 0);
    else if (s.share > 0)
        l << cond(" and (PENI_DOLI_ID= '", s.share);
    // Certificates and rate recalculations have no penalties.
    if (s.certificate > 0)
        l << cond(" and (PENI_DOLI_ID= '", -999);
    // The key -999 is added to the share condition with "and", so the query still runs and comes
    // back without rows as long as no penalty carries that key. The penalty grid is thus emptied
    // by the ordinary load, with no separate path for these slices.
    if (s.rateRecalculation > 0)
        l << cond(" and (PENI_DOLI_ID= '", -999);
    return l;
}

DueModel::DueModel(const QList<DueColumn> &columns, QObject *parent) : QAbstractTableModel(parent), m_cols(columns) {}

// Fields are looked up by name once per load. A field the query does not return gives a column of
// nulls instead of an error, so a misspelt name in the column lists shows up as an empty column.
// The rows are kept in the model, which does not go back to the query afterwards.
void DueModel::load(const fb::Query &q)
{
    beginResetModel();
    m_rows.clear();
    QVector<int> idx;
    for (const DueColumn &c : m_cols)
        idx << q.fieldIndex(c.field);
    for (int r = 0; r < q.rowCount(); ++r) {
        QVector<fb::Value> row;
        for (int i : idx)
            row << (i >= 0 ? q.value(r, i) : fb::Value());
        m_rows << row;
    }
    endResetModel();
}

void DueModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int DueModel::rowCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_rows.size()); }
int DueModel::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_cols.size()); }

fb::Value DueModel::value(int row, int column) const { return m_rows.at(row).at(column); }

QVariant DueModel::data(const QModelIndex &i, int role) const
{
    if (!i.isValid())
        return {};
    const fb::Value &v = m_rows.at(i.row()).at(i.column());
    switch (role) {
    case Qt::DisplayRole:
        // Amounts with the decimal comma every grid shows, in kopecks; a
        // rate or a quantity (a norm of 6,935) with the decimals it has,
        // not padded to its column's four.
        if (const auto *d = std::get_if<Decimal>(&v.storage()))
            return d->toStringComma(m_cols.at(i.column()).sum ? 2 : ownDecimals(*d));
        // Integers, doubles and texts end up here with their own text form; the decimal comma
        // above applies to Decimal values.
        return v.isNull() ? QString() : v.toString();
    case Qt::ForegroundRole:
        return isNegative(v) ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::BackgroundRole:
        return isNegative(v) ? QVariant(QColor(Qt::white)) : QVariant();
    case Qt::TextAlignmentRole:
        return isNumber(v) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant DueModel::headerData(int s, Qt::Orientation o, int role) const
{
    // Row numbers, other roles and columns out of range are left to the base class.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || s < 0 || s >= m_cols.size())
        return QAbstractTableModel::headerData(s, o, role);
    // Two-level titles: the group over the column's own title.
    const DueColumn &c = m_cols.at(s);
    return c.group.isEmpty() ? c.title : c.group + QLatin1Char('\n') + c.title;
}

// Adds in Decimal, not in floating point, so the total agrees with the kopecks shown above it.
// Nulls are skipped and a column without the sum flag gives an empty text. All loaded rows count,
// whether scrolled into view or not.
QString DueModel::footer(int column) const
{
    if (!m_cols.at(column).sum)
        return QString();
    Decimal total;
    for (const auto &row : m_rows) {
        const fb::Value &v = row.at(column);
        if (!v.isNull())
            total += v.toDecimal();
    }
    return total.toStringComma(2);
}

// Gives the full text of a cell, above all of a service name cut short by the column. Fractional
// numbers are rounded to kopecks, even rates: a cell showing 6,938 has the hint 6,94. Integers are
// left out of the rounding so that they do not gain a ",00".
QString DueModel::hintText(int row, int column) const
{
    const fb::Value &v = m_rows.at(row).at(column);
    if (v.isNull())
        return QString();
    if (isNumber(v) && !std::holds_alternative<qint64>(v.storage()))
        return v.toDecimal().roundedToKopecks().toStringComma(2);
    return v.toString();
}

AmountsDuePage::AmountsDuePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet12"));
    auto *row = new QHBoxLayout(this);
    m_periods = new fb::QueryModel(this);
    m_periods->setHeader(QStringLiteral("PERIODS_NAME"), QStringLiteral("Период"));
    periodsGrid = makeGrid(QStringLiteral("DBGridEhPeriods"), m_periods, this);
    periodsGrid->setMaximumWidth(200);
    row->addWidget(periodsGrid);
    auto *right = new QVBoxLayout;
    row->addLayout(right, 1);
    sliceChoice = new QComboBox(this);
    sliceChoice->setObjectName(QStringLiteral("sComboBoxKOplate"));
    sliceChoice->setProperty("noSnapshot", true); // a view choice, not the card
    right->addWidget(sliceChoice);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl10"));
    right->addWidget(pages, 1);
    auto *duePage = new QWidget;
    auto *dueBox = new QVBoxLayout(duePage);
    dueBox->setContentsMargins(2, 2, 2, 2);
    dueBox->setSpacing(2);
    m_due1 = new DueModel(kDue1, this);
    m_due2 = new DueModel(kDue2, this);
    m_peni = new DueModel(kPeni, this);
    dueGrid1 = makeGrid(QStringLiteral("DBGridEhKoplate1"), m_due1, duePage);
    footer1 = makeFooter(QStringLiteral("FooterKoplate1"), int(kDue1.size()), duePage);
    dueGrid2 = makeGrid(QStringLiteral("DBGridEhKoplate2"), m_due2, duePage);
    footer2 = makeFooter(QStringLiteral("FooterKoplate2"), int(kDue2.size()), duePage);
    dueBox->addWidget(dueGrid1, 1);
    dueBox->addWidget(footer1);
    dueBox->addWidget(dueGrid2, 1);
    dueBox->addWidget(footer2);
    pages->addTab(duePage, QStringLiteral("Начисления"));
    auto *peniPage = new QWidget;
    auto *peniBox = new QVBoxLayout(peniPage);
    penaltyGrid = makeGrid(QStringLiteral("DBGridEhPeni"), m_peni, peniPage);
    penaltyFooter = makeFooter(QStringLiteral("FooterPeni"), int(kPeni.size()), peniPage);
    peniBox->addWidget(penaltyGrid, 1);
    peniBox->addWidget(penaltyFooter);
    pages->addTab(peniPage, QStringLiteral("Пени"));
    auto *bottom = new QHBoxLayout;
    gridHint = new QLineEdit(this);
    gridHint->setObjectName(QStringLiteral("GridHint"));
    gridHint->setReadOnly(true);
    bottom->addWidget(gridHint, 1);
    billsButton = new QPushButton(QStringLiteral("Платежки"), this);
    billsButton->setObjectName(QStringLiteral("sBitBtnPlatejki"));
    // Offered once the account is saved (it has slices then).
    billsButton->setEnabled(false);
    bottom->addWidget(billsButton);
    connect(billsButton, &QPushButton::clicked, this, [this] { printBills(); });
    right->addLayout(bottom);

    // Mouse events of a table view go to its viewport, so the hint filter sits there. The period
    // grid is filtered itself, because key events go to the view that has the focus.
    for (QTableView *g : {dueGrid1, dueGrid2, penaltyGrid})
        g->viewport()->installEventFilter(this);
    // Selecting a row from code triggers neither this signal nor a key release, so `fill` can
    // select the current period without starting a query.
    connect(periodsGrid, &QTableView::clicked, this, [this] { periodChosen(); });
    periodsGrid->installEventFilter(this);
    // The index is -1 when the box is empty, hence the range test before the slice is read.
    connect(sliceChoice, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < m_slices.size())
            amountsDueQuery(m_slices.at(i));
    });
}

namespace {
// One printer is shared by all pages of the program and is empty until `setBillsPrinter` is
// called. A static inside a function is created at its first use, so it does not depend on the
// order in which other globals are set up.
AmountsDuePage::BillsPrinter &billsPrinter()
{
    static AmountsDuePage::BillsPrinter printer;
    return printer;
}
} // namespace

// A page already filled keeps its button as it is until the next `fill`, where the printer's
// presence is tested.
void AmountsDuePage::setBillsPrinter(BillsPrinter printer)
{
    billsPrinter() = std::move(printer);
}

void AmountsDuePage::printBills()
{
    // An account not yet saved has no slices to print.
    if (m_account > 0 && !m_slices.isEmpty() && billsPrinter())
        billsPrinter()(*this);
}

void AmountsDuePage::fill(int account)
{
    m_account = account;
    // What the page shows is the ledger: the accounts waiting for their
    // rebuild are rebuilt first, and while one stays held nothing is shown.
    if (!billing::ledgerReadyToRead(this)) {
        closeQueries();
        return;
    }
    fb::Database &nach = app().IBDatabaseNach;
    fb::Query q(&nach);
    q.setSql(QStringList{QStringLiteral("select "), QStringLiteral("T_PERIODS.*"), QStringLiteral("from "),
                         QStringLiteral("T_PERIODS"), QStringLiteral("order by PERIODS_YEAR,PERIODS_MONTH")}
                 .join(QLatin1Char('\n')));
    q.open();
    m_periods->load(q);
    q.transaction()->commit();
    // The month and year come along with T_PERIODS.* and stay in the model for `periodMonth` and
    // `periodYear`; the grid hides them and shows the name.
    for (int c = 0; c < m_periods->columnCount(); ++c)
        periodsGrid->setColumnHidden(c, c != m_periods->fieldIndex(QStringLiteral("PERIODS_NAME")));
    // The current period by its name, case-insensitively and as a prefix.
    int current = m_periods->rowCount() > 0 ? 0 : -1;
    QString name;
    {
        fb::Query g(&app().IBDatabase1);
        g.setSql(QStringLiteral(" select T_GLOBAL_SETTINGS.GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS "));
        g.open();
        if (!g.isEmpty())
            name = g.field(0).toString();
        g.transaction()->commit();
    }
    // The first match wins. With an empty or unknown name `current` stays at row 0, the earliest
    // period by year and month, or at -1 when there are no periods.
    for (int r = 0; r < m_periods->rowCount() && !name.isEmpty(); ++r)
        if (m_periods->value(r, QStringLiteral("PERIODS_NAME")).toString().startsWith(name, Qt::CaseInsensitive)) {
            current = r;
            break;
        }
    // Has to come before the query at the end: `periodMonth` and `periodYear` read the grid's
    // current row, and without one `amountsDueQuery` returns at once.
    if (current >= 0)
        periodsGrid->selectRow(current);
    // Adding the first item makes it current and would already run the query, and the call at the
    // end would run it again. With the signals blocked the query runs once, after the box is
    // complete.
    const QSignalBlocker block(sliceChoice);
    sliceChoice->clear();
    m_slices.clear();
    billsButton->setEnabled(account > 0 && m_periods->rowCount() > 0 && bool(billsPrinter()));
    if (account <= 0)
        return;
    m_slices = dueSlices(app().IBDatabase1, account);
    for (const DueSlice &s : m_slices)
        sliceChoice->addItem(s.text);
    sliceChoice->setCurrentIndex(0);
    amountsDueQuery(m_slices.first());
}

// Returns -1 when no period is current, which `amountsDueQuery` takes as the sign to do nothing.
int AmountsDuePage::periodMonth() const
{
    const int r = periodsGrid->currentIndex().row();
    return r < 0 ? -1 : int(m_periods->value(r, QStringLiteral("PERIODS_MONTH")).toInt());
}

int AmountsDuePage::periodYear() const
{
    const int r = periodsGrid->currentIndex().row();
    return r < 0 ? -1 : int(m_periods->value(r, QStringLiteral("PERIODS_YEAR")).toInt());
}

// Without a valid choice a default slice is returned, so callers need no test of their own.
DueSlice AmountsDuePage::currentSlice() const
{
    const int i = sliceChoice->currentIndex();
    return i >= 0 && i < m_slices.size() ? m_slices.at(i) : DueSlice{};
}

// One T_KOPLATE result fills both upper models, so the same row number means the same service in
// both grids. With no period chosen it returns before touching anything, and the grids keep their
// rows. The slice is remembered at the end, after both loads went through, so a query that throws
// does not replace the one `reopen` would use.
void AmountsDuePage::amountsDueQuery(const DueSlice &slice)
{
    if (m_periods->rowCount() == 0 || periodMonth() < 0)
        return;
    fb::Database &nach = app().IBDatabaseNach;
    fb::Query k(&nach);
    k.setSql(amountsDueSql(m_account, periodMonth(), periodYear(), slice).join(QLatin1Char('\n')));
    k.open();
    m_due1->load(k);
    m_due2->load(k);
    k.transaction()->commit();
    fb::Query p(&nach);
    p.setSql(penaltiesSql(m_account, periodMonth(), periodYear(), slice).join(QLatin1Char('\n')));
    p.open();
    m_peni->load(p);
    p.transaction()->commit();
    m_openSlice = slice;
    m_open = true;
    updateFooters();
}

// Repeats the last slice that was loaded, but for the period selected now. Before the first query,
// or after `closeQueries`, it does nothing.
void AmountsDuePage::reopen()
{
    if (m_open)
        amountsDueQuery(m_openSlice);
}

void AmountsDuePage::closeQueries()
{
    // Clearing the flag keeps a later `reopen` from bringing the rows back. The button stays off
    // until `fill` decides on it again.
    m_open = false;
    billsButton->setEnabled(false);
    m_due1->clear();
    m_due2->clear();
    m_peni->clear();
    updateFooters();
}

void AmountsDuePage::periodChosen()
{
    if (m_periods->rowCount() > 0 && m_account > 0)
        amountsDueQuery(currentSlice());
}

// Has to follow every load or clear, since the footers are plain tables with no link to the
// models. `setItem` takes ownership of the new item and deletes the one it replaces.
void AmountsDuePage::updateFooters()
{
    const QList<QPair<DueModel *, QTableWidget *>> pairs{{m_due1, footer1}, {m_due2, footer2}, {m_peni, penaltyFooter}};
    for (const auto &p : pairs)
        for (int c = 0; c < p.first->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(p.first->footer(c));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setBackground(QColor(Qt::yellow));
            p.second->setItem(0, c, item);
        }
}

bool AmountsDuePage::eventFilter(QObject *o, QEvent *e)
{
    // By the time a key is released the grid has handled the press and moved its current row, so
    // the new period is read. Returning false lets the event go on to the grid.
    if (o == periodsGrid && e->type() == QEvent::KeyRelease) {
        periodChosen();
        return false;
    }
    if (e->type() == QEvent::MouseMove) {
        for (QTableView *g : {dueGrid1, dueGrid2, penaltyGrid}) {
            if (o != g->viewport())
                continue;
            const auto *me = static_cast<QMouseEvent *>(e);
            const QModelIndex i = g->indexAt(me->position().toPoint());
            // Over the empty area below the rows the hint line keeps its last text.
            if (!i.isValid())
                return false;
            // The cast holds because the three grids in this loop are created with a DueModel; the
            // period grid has another model and must not be added here.
            const auto *m = static_cast<DueModel *>(g->model());
            const QString text = m->hintText(i.row(), i.column());
            // The tooltip is raised again when the cell changes, not on each movement of the mouse
            // inside one cell.
            if (m_lastHint != qMakePair(i.column(), i.row())) {
                m_lastHint = {i.column(), i.row()};
                g->setToolTip(text);
                QToolTip::showText(me->globalPosition().toPoint(), text, g);
            }
            gridHint->setText(text);
            return false;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace accounts
