#include "calculatedbenefits.h"
#include "shell/servicenames.h"

#include "billing/money.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace benefits {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

const QString kByBenefitName = QStringLiteral(" order by LG_NAZVLG ");
const QString kByService = QStringLiteral(" order by LGPOTERIFULL_USLUG_ID ");

BookDescription computedBook(const char *table, const char *caption)
{
    BookDescription d;
    d.table = QString::fromLatin1(table);
    d.caption = QString::fromUtf8(caption);
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = d.table.mid(2) + QStringLiteral("_NOMLS_ID");
    return d;
}

// The account's number and the centre's service of a code.
QPair<QString, QString> accountAndCentreService(const fb::Value &account, const fb::Value &centreCode)
{
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select (select LS_NOMLS from T_LS where LS_NPP = ?), "
                            " (select first 1 USLUGS_NAME from S_USLUGS where USLUGS_ID = ?) from rdb$database "));
    q.setParam(0, account);
    q.setParam(1, centreCode);
    q.open();
    const QPair<QString, QString> out{q.field(0).toString(), q.field(1).toString()};
    q.transaction()->commit();
    return out;
}

QLineEdit *accountField(refbooks::BookEditor *e, QFormLayout *layout)
{
    auto *a = new QLineEdit(e->mainPage);
    a->setObjectName(QStringLiteral("NOMLS_NAME"));
    a->setEnabled(false);
    layout->insertRow(1, QStringLiteral("Л/с"), a);
    return a;
}

// Money reads back as two decimals, quantities and rates as four; halves go
// to the even digit.
fb::Value rounded(const fb::Value &v, int scale)
{
    if (v.isNull())
        return v;
    const Decimal d = v.toDecimal();
    return scale == 2 ? money::roundKopecks(d) : d.rescaled(scale, Decimal::Rounding::HalfEven);
}

} // namespace

// ------------------------------------------------------------ admin list

void AdminRowsList::newRow()
{
    if (!app().AdminComputedEdit || !refbooks::archiveGuard(this))
        return;
    openEditor(-1, std::nullopt);
}

void AdminRowsList::editRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0)
        return;
    openEditor(currentKey(), true);
}

void AdminRowsList::copyRow()
{
    if (!app().AdminComputedEdit || !refbooks::archiveGuard(this) || rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

void AdminRowsList::deleteRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    deleteCurrent(description().table + QStringLiteral("_D"));
}

// ------------------------------------------------------------ calculated benefits

CalculatedBenefitsList::CalculatedBenefitsList(const BookDescription &description, QWidget *parent)
    : AdminRowsList(description, QStringLiteral("LGPOTERIFULL"), true, QString(), kByBenefitName, parent)
{
    resize(900, 500);
}

void CalculatedBenefitsList::dock(QWidget *panel, int account)
{
    m_benefit = -1;
    orderClause = kByBenefitName;
    AdminRowsList::dock(panel, account);
}

void CalculatedBenefitsList::dockBenefit(QWidget *panel, int account, int benefit)
{
    m_benefit = benefit;
    orderClause = kByService;
    AdminRowsList::dock(panel, account);
}

QString CalculatedBenefitsList::listSql() const
{
    if (m_benefit < 0)
        return AdminRowsList::listSql();
    const QStringList conditions = QStringList{QStringLiteral("LGPOTERIFULL_LGOTU_ID = ?")} + filterConditions;
    return description().listQuery + QStringLiteral("\n where (") + conditions.join(QStringLiteral(") and ("))
           + QStringLiteral(") ") + orderClause;
}

QList<fb::Value> CalculatedBenefitsList::listParams() const
{
    if (m_benefit < 0)
        return AdminRowsList::listParams();
    return QList<fb::Value>{m_benefit} + filterParams;
}

CalculatedBenefitEditor::CalculatedBenefitEditor(const BookDescription &description, QWidget *parent)
    : billing::ComputedRowEditor(description, parent)
{
    pages->setTabText(0, QStringLiteral("Полное начисление"));
    accountNumber = accountField(this, fieldsLayout);
    share = makeKeyedChoice(mainPage, QStringLiteral("DOLI_NAME"), QStringLiteral("LGPOTERIFULL_DOLI_ID"));
    resident = makeKeyedChoice(mainPage, QStringLiteral("GILEC_NAME"), QStringLiteral("LGPOTERIFULL_GILEC_ID"));
    resident.names->setMinimumWidth(280);
    // After "За что начислено", before "Вид начисления".
    int row = -1;
    QFormLayout::ItemRole role;
    fieldsLayout->getWidgetPosition(input(QStringLiteral("VIDNACH_NAME")), &row, &role);
    fieldsLayout->insertRow(row, QStringLiteral("Доля"), share.names);
    fieldsLayout->insertRow(row + 1, QStringLiteral("Жилец"), resident.names);
    // A stored key that is none of the entries stays until another is picked.
    connect(share.names, &QComboBox::activated, this, [this](int i) { m_shareKey = share.keys->itemText(i).toInt(); });
    connect(resident.names, &QComboBox::activated, this,
            [this](int i) { m_residentKey = resident.keys->itemText(i).toInt(); });
    benefitKey = forms::makeKeyEdit(mainPage, QStringLiteral("LGPOTERIFULL_LGOTU_ID"));
}

void CalculatedBenefitEditor::fillChoices(int account)
{
    share.clear();
    resident.clear();
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select DOLI_NPP, DOLI_NOMER from T_DOLI where DOLI_NOMLS_ID = ? order by DOLI_NPP "));
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        share.add(q.value(r, 1).toString(), int(q.value(r, 0).toInt()));
    q.close();
    q.setSql(QStringLiteral(" select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                            " where GILEC_NOMLS_ID = ? order by GILEC_NPP "));
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        resident.add(QStringLiteral("%1 %2 %3 %4")
                         .arg(q.value(r, 0).toInt())
                         .arg(q.value(r, 1).toString().trimmed(), q.value(r, 2).toString().trimmed(),
                              q.value(r, 3).toString().trimmed()),
                     int(q.value(r, 0).toInt()));
    q.transaction()->commit();
    share.choose(-1);
    resident.choose(-1);
}

void CalculatedBenefitEditor::afterClear()
{
    BookEditor::afterClear();
    m_shareKey = 0;
    m_residentKey = 0;
    fillChoices(ParentKey.value_or(-1));
    accountNumber->clear();
    // A new row belongs to the person's benefit the list shows (none from the
    // account editor), never to the row shown last.
    auto *list = qobject_cast<CalculatedBenefitsList *>(Caller.data());
    benefitKey->setValue(EditNpp == -1 && list ? list->benefitKey() : 0);
}

void CalculatedBenefitEditor::loadRow()
{
    m_row.clear();
    fb::Query q(&db());
    q.setSql(QStringList{
        QStringLiteral(" select T_LGPOTERIFULL.*, ZACHTONACH_NAME, LS_NOMLS, USLUG_NAME, ") + servicenames::shownColumn() +
            QStringLiteral(", LG_NAZVLG, "),
        QStringLiteral(" VIDNACH_NAME, DOLI_NOMER, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_LGPOTERIFULL "),
        QStringLiteral(" left join S_ZACHTONACH on (LGPOTERIFULL_ZACHTONACH_ID=ZACHTONACH_NPP) "),
        QStringLiteral(" left join T_LS on (LGPOTERIFULL_NOMLS_ID=LS_NPP) "),
        QStringLiteral(" left join S_USLUG on (LGPOTERIFULL_USLUG_ID=USLUG_NPP) "),
        QStringLiteral(" left join S_USLUGS on (LGPOTERIFULL_USLUGS_ID=USLUGS_ID) "),
        QStringLiteral(" left join S_VIDNACH on (LGPOTERIFULL_VIDNACH_ID=VIDNACH_NPP) "),
        QStringLiteral(" left join S_LG on (LGPOTERIFULL_LG_ID=LG_NPP) "),
        QStringLiteral(" left join T_DOLI on (LGPOTERIFULL_DOLI_ID=DOLI_NPP) "),
        QStringLiteral(" left join T_GILEC on (LGPOTERIFULL_GILEC_ID=GILEC_NPP) "),
        QStringLiteral(" where LGPOTERIFULL_NPP = ? ")});
    q.setParam(0, EditNpp);
    q.open();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void CalculatedBenefitEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    fillChoices(int(m_row.value(QStringLiteral("LGPOTERIFULL_NOMLS_ID")).toInt()));
    m_shareKey = int(m_row.value(QStringLiteral("LGPOTERIFULL_DOLI_ID")).toInt());
    m_residentKey = int(m_row.value(QStringLiteral("LGPOTERIFULL_GILEC_ID")).toInt());
    share.choose(m_shareKey);
    resident.choose(m_residentKey);
    benefitKey->setValue(int(m_row.value(QStringLiteral("LGPOTERIFULL_LGOTU_ID")).toInt()));
    accountNumber->setText(m_row.value(QStringLiteral("LS_NOMLS")).toString());
    const QList<QPair<const char *, const char *>> names{{"LG_NAME", "LG_NAZVLG"},
                                                         {"USLUG_NAME", "USLUG_NAME"},
                                                         {"ZACHTONACH_NAME", "ZACHTONACH_NAME"},
                                                         {"VIDNACH_NAME", "VIDNACH_NAME"},
                                                         {"USLUGS_NAME", "USLUGS_NAME"}};
    for (const auto &[inputName, column] : names)
        if (auto *e = qobject_cast<QLineEdit *>(input(QString::fromLatin1(inputName))))
            e->setText(m_row.value(QString::fromLatin1(column)).toString());
}

fb::Value CalculatedBenefitEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGPOTERIFULL_DOLI_ID"))
        return m_shareKey;
    if (column == QLatin1String("LGPOTERIFULL_GILEC_ID"))
        return m_residentKey;
    if (column == QLatin1String("LGPOTERIFULL_LGOTU_ID"))
        return benefitKey->value() < 0 ? 0 : benefitKey->value();
    // What the share rules passed on is no longer true of a row written by hand.
    if (column == QLatin1String("LGPOTERIFULL_DOP_LGOTU"))
        return 0;
    if (column == QLatin1String("LGPOTERIFULL_NASKOLKONACH_M") || column == QLatin1String("LGPOTERIFULL_SUMMA_M"))
        return Decimal();
    if (column == QLatin1String("LGPOTERIFULL_SUMMA"))
        return rounded(BookEditor::columnValue(column), 2);
    if (column == QLatin1String("LGPOTERIFULL_NASKOLKONACH") || column == QLatin1String("LGPOTERIFULL_TARIF"))
        return rounded(BookEditor::columnValue(column), 4);
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------ benefit payments

BenefitPaymentEditor::BenefitPaymentEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent)
{
    accountNumber = accountField(this, fieldsLayout);
}

void BenefitPaymentEditor::afterClear()
{
    BookEditor::afterClear();
    accountNumber->clear();
}

void BenefitPaymentEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const auto [number, centre] = accountAndCentreService(m_row.value(QStringLiteral("LGOPLAT_NOMLS_ID")),
                                                          m_row.value(QStringLiteral("LGOPLAT_USLUGS_ID")));
    accountNumber->setText(number);
    if (auto *e = qobject_cast<QLineEdit *>(input(QStringLiteral("USLUGS_NAME"))))
        e->setText(centre);
}

fb::Value BenefitPaymentEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGOPLAT_SUMMA"))
        return rounded(BookEditor::columnValue(column), 2);
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------ descriptions

BookDescription calculatedBenefitsBook()
{
    BookDescription d = computedBook("T_LGPOTERIFULL", "Расчет льгот");
    d.listQuery = QStringList{
        QStringLiteral(" select T_LGPOTERIFULL.*, ZACHTONACH_NAME, LS_NOMLS, USLUG_NAME, ") + servicenames::shownColumn() +
            QStringLiteral(", LG_NAZVLG, T_DOLI.*, "),
        QStringLiteral(" T_GILEC2.GILEC_NAMEF as GILEC_NAMEFD, T_GILEC2.GILEC_NAMEI as GILEC_NAMEID, "),
        QStringLiteral(" T_GILEC2.GILEC_NAMEO as GILEC_NAMEOD, T_GILEC1.GILEC_NPP, T_GILEC1.GILEC_NAMEF, "),
        QStringLiteral(" T_GILEC1.GILEC_NAMEI, T_GILEC1.GILEC_NAMEO, T_GILEC1.GILEC_DATAROG, T_GILEC1.GILEC_TIPPROG_ID "),
        QStringLiteral(" from T_LGPOTERIFULL "),
        QStringLiteral(" left join S_ZACHTONACH on (LGPOTERIFULL_ZACHTONACH_ID=ZACHTONACH_NPP) "),
        QStringLiteral(" left join T_LS on (LGPOTERIFULL_NOMLS_ID=LS_NPP) "),
        QStringLiteral(" left join S_USLUG on (LGPOTERIFULL_USLUG_ID=USLUG_NPP) "),
        QStringLiteral(" left join S_USLUGS on (LGPOTERIFULL_USLUGS_ID=USLUGS_ID) "),
        QStringLiteral(" left join S_LG on (LGPOTERIFULL_LG_ID=LG_NPP) "),
        QStringLiteral(" left join T_DOLI on (LGPOTERIFULL_DOLI_ID=DOLI_NPP) "),
        QStringLiteral(" left join T_GILEC T_GILEC1 on (LGPOTERIFULL_GILEC_ID=T_GILEC1.GILEC_NPP) "),
        QStringLiteral(" left join T_GILEC T_GILEC2 on (DOLI_GILEC_ID=T_GILEC2.GILEC_NPP) ")}
                      .join(QString());
    d.columns = {{QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота"), 200},
                 {QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 150},
                 {QStringLiteral("LGPOTERIFULL_NASKOLKONACH"), QStringLiteral("Начисление|на сколько"), 80},
                 {QStringLiteral("LGPOTERIFULL_TARIF"), QStringLiteral("Начисление|тариф"), 70},
                 {QStringLiteral("LGPOTERIFULL_SUMMA"), QStringLiteral("Начисление|сумма"), 80},
                 {QStringLiteral("ZACHTONACH_NAME"), QStringLiteral("За что"), 100},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Жилец|фамилия"), 100},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Жилец|имя"), 80},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Жилец|отчество"), 90}};
    d.fields = {refbooks::lookupField("LGPOTERIFULL_LG_ID", "Льгота", "S_LG"),
                refbooks::lookupField("LGPOTERIFULL_USLUG_ID", "Услуга для расета", "S_USLUG"),
                editField("LGPOTERIFULL_NASKOLKONACH", "На сколько начислено", FieldKind::Decimal),
                editField("LGPOTERIFULL_TARIF", "Тариф", FieldKind::Decimal),
                editField("LGPOTERIFULL_SUMMA", "Сумма", FieldKind::Decimal),
                refbooks::lookupField("LGPOTERIFULL_ZACHTONACH_ID", "За что начислено", "S_ZACHTONACH"),
                refbooks::lookupField("LGPOTERIFULL_VIDNACH_ID", "Вид начисления", "S_VIDNACH"),
                refbooks::lookupField("LGPOTERIFULL_USLUGS_ID", "Услуга по ГЦЖС", "S_USLUGS")};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new CalculatedBenefitsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new CalculatedBenefitEditor(desc, parent);
    };
    return d;
}

BookDescription benefitPaymentsBook()
{
    BookDescription d = computedBook("T_LGOPLAT", "оплата льгот");
    d.listQuery = QStringLiteral(" select T_LGOPLAT.*, LS_NOMLS as NOMLS_NAME, USLUG_NAME, ") + servicenames::shownColumn() +
                  QStringLiteral(" from T_LGOPLAT "
                                 " left join T_LS on (LGOPLAT_NOMLS_ID=LS_NPP) "
                                 " left join S_USLUG on (LGOPLAT_USLUG_ID=USLUG_NPP) "
                                 " left join S_USLUGS on (LGOPLAT_USLUGS_ID=USLUGS_ID) ");
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/с"), 90},
                 {QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 250},
                 {QStringLiteral("LGOPLAT_SUMMA"), QStringLiteral("Сумма"), 100}};
    d.fields = {refbooks::lookupField("LGOPLAT_USLUG_ID", "Услуга", "S_USLUG"), editField("LGOPLAT_SUMMA", "Сумма", FieldKind::Decimal),
                refbooks::lookupField("LGOPLAT_USLUGS_ID", "Услуга по ГЦЖС", "S_USLUGS")};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new AdminRowsList(desc, QStringLiteral("LGOPLAT"), false, QString(),
                                 QStringLiteral(" order by LGOPLAT_USLUG_ID "), parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new BenefitPaymentEditor(desc, parent);
    };
    return d;
}

} // namespace benefits
