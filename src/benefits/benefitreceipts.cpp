/*
 * Lists the payments received for benefits with their sum in a footer, and edits one payment in a
 * window that adds a benefit chooser to the described fields. The description at the end ties the
 * two together through its factories. The benefit is held as a hidden key with a visible name:
 * loadRow adds the name to the loaded row, showRow puts both into the inputs, and columnValue
 * hands the key back. loadRow therefore has to run before showRow. The year passes from one
 * showing of the window to the next through m_lastYear.
 */
#include "benefitreceipts.h"

#include "benefitforms.h"
#include "billing/monthchange.h"
#include "platform/formwidgets.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>

namespace benefits {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

// ------------------------------------------------------------ list

BenefitReceiptsList::BenefitReceiptsList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent)
{
    resize(520, 460);
    footerTotal = new QLabel(this);
    footerTotal->setObjectName(QStringLiteral("FooterTotal"));
    footerTotal->setAutoFillBackground(true);
    footerTotal->setStyleSheet(QStringLiteral("background: yellow"));
    footerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->indexOf(grid) + 1, footerTotal);
    // The sum follows full resets of the model only; a change that reached the grid without a
    // reset would leave the old total standing.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &BenefitReceiptsList::updateTotal);
}

// Adds up the rows the list holds now, each amount taken to two decimals: 10.50 and 4.25 give
// 14.75. With no rows the result is the sum's starting value.
Decimal BenefitReceiptsList::total() const
{
    Decimal sum;
    for (int r = 0; r < rowCount(); ++r)
        sum += value(r, QStringLiteral("OPLLG_OPLAT")).toDecimal(2);
    return sum;
}

void BenefitReceiptsList::updateTotal()
{
    footerTotal->setText(total().toString(2));
}

// ------------------------------------------------------------ editor

BenefitReceiptEditor::BenefitReceiptEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent)
{
    setWindowTitle(QStringLiteral("Оплата льготы"));
    resize(480, 380);
    const forms::LookupPair pair = forms::makeLookupPair(mainPage, QStringLiteral("OPLLG_LG_ID"), QStringLiteral("LG_NAME"));
    benefitKey = pair.key;
    benefitName = pair.name;
    fieldsLayout->insertRow(1, QStringLiteral("Льгота"), benefitName);
    connect(benefitName, &LookupEdit::buttonClicked, this, &BenefitReceiptEditor::chooseBenefit);
    // afterClear and hideEvent use this pointer directly, so OPLLG_YEAR must stay an Integer field
    // in the description.
    year = qobject_cast<IntegerEdit *>(input(QStringLiteral("OPLLG_YEAR")));

    // "Период оплаты" (month, year) and "Платежка" (number, date) as groups,
    // before "Кем оплачено".
    auto group = [this](const char *name, const QString &title, const QStringList &columns) {
        auto *g = new QGroupBox(title, mainPage);
        g->setObjectName(QString::fromLatin1(name));
        auto *f = new QFormLayout(g);
        for (const QString &c : columns)
            moveRow(fieldsLayout, input(c), f);
        return g;
    };
    QGroupBox *period = group("GroupBoxPeriod", QStringLiteral("Период оплаты"),
                              {QStringLiteral("OPLLG_MONTH"), QStringLiteral("OPLLG_YEAR")});
    QGroupBox *order = group("GroupBoxPlat", QStringLiteral("Платежка"),
                             {QStringLiteral("OPLLG_PLATNOMER"), QStringLiteral("OPLLG_PLATDATE")});
    int row = -1;
    QFormLayout::ItemRole role;
    // The position is read after the four inputs have moved into their groups, since taking rows
    // out shifts those below. If the payer is then at row 2, the period goes to 2, the order to 3
    // and the payer ends at 4.
    fieldsLayout->getWidgetPosition(input(QStringLiteral("OPLLG_PLATKEM")), &row, &role);
    fieldsLayout->insertRow(row, period);
    fieldsLayout->insertRow(row + 1, order);
}

void BenefitReceiptEditor::afterClear()
{
    BookEditor::afterClear();
    // A plain number: a new payment keeps the year last shown.
    if (EditNpp == -1)
        year->setValue(m_lastYear);
}

// Fetches the benefit's name separately and stores it under LG_NAME, the alias the list query uses
// too. A null key or one without a benefit finds no row, and the name becomes null.
void BenefitReceiptEditor::loadRow()
{
    BookEditor::loadRow();
    if (m_row.isEmpty())
        return;
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select LG_NAZVLG from S_LG where LG_NPP = ? "));
    q.setParam(0, m_row.value(QStringLiteral("OPLLG_LG_ID")));
    q.open();
    m_row.insert(QStringLiteral("LG_NAME"), q.isEmpty() ? fb::Value() : q.field(0));
    q.transaction()->commit();
}

// A payment without a benefit shows the key -1, which is also what columnValue then returns for
// it.
void BenefitReceiptEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const fb::Value key = m_row.value(QStringLiteral("OPLLG_LG_ID"));
    benefitKey->setValue(key.isNull() ? -1 : int(key.toInt()));
    benefitName->setText(m_row.value(QStringLiteral("LG_NAME")).toString());
}

// The description has no field for OPLLG_LG_ID, so this window answers for that column itself and
// leaves the others to the base.
fb::Value BenefitReceiptEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("OPLLG_LG_ID"))
        return benefitKey->value();
    return BookEditor::columnValue(column);
}

// The year is remembered at hiding, whether the payment was saved or not; until the first hiding
// m_lastYear is 0.
void BenefitReceiptEditor::hideEvent(QHideEvent *e)
{
    m_lastYear = year->value();
    BookEditor::hideEvent(e);
}

// Starts the choice on the current key. A cancelled choice leaves key, name and change mark as
// they were; otherwise key and name change together.
void BenefitReceiptEditor::chooseBenefit()
{
    const auto c = lookup::choose(QStringLiteral("A_S_LG"), benefitKey->value());
    if (!c)
        return;
    benefitKey->setValue(c->npp);
    benefitName->setText(c->name);
    markChanges();
}

// ------------------------------------------------------------ description

BookDescription benefitReceiptsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OPLLG");
    d.caption = QStringLiteral("Оплата льгот");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    // The left join keeps payments whose benefit is missing; an inner join would drop them from
    // both the list and the total.
    d.listQuery = QStringLiteral(" select T_OPLLG.*, LG_NAZVLG as LG_NAME from T_OPLLG "
                                 " left join S_LG on (OPLLG_LG_ID=LG_NPP) ");
    d.columns = {{QStringLiteral("LG_NAME"), QStringLiteral("Льгота"), 300},
                 {QStringLiteral("OPLLG_OPLAT"), QStringLiteral("Оплата"), 120}};
    QStringList months;
    for (int m = 0; m < 12; ++m)
        months << billing::monthNameLower(m);
    auto field = [](const char *column, const char *label, FieldKind kind) {
        EditField f;
        f.column = QString::fromLatin1(column);
        f.label = QString::fromUtf8(label);
        f.kind = kind;
        return f;
    };
    const EditField amount = field("OPLLG_OPLAT", "Оплата", FieldKind::Decimal);
    EditField month = field("OPLLG_MONTH", "месяц", FieldKind::Choice);
    month.items = months;
    const EditField year = field("OPLLG_YEAR", "год", FieldKind::Integer);
    const EditField number = field("OPLLG_PLATNOMER", "№", FieldKind::Text);
    const EditField date = field("OPLLG_PLATDATE", "от", FieldKind::Date);
    const EditField payer = field("OPLLG_PLATKEM", "Кем оплачено", FieldKind::Text);
    // The editor looks up the month, year, number, date and payer inputs by these column names
    // when it builds its groups, so none of them can be dropped or renamed here alone.
    d.fields = {amount, month, year, number, date, payer};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new BenefitReceiptsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new BenefitReceiptEditor(desc, parent);
    };
    return d;
}

} // namespace benefits
