/*
 * Fills, shows and prints a cash receipt order for one payment. fillFromPayment() loads the
 * fields, the user may correct them, and print() reads them back through reportValues() into the
 * application's report variables, from which the template is built and previewed.
 * fillFromPayment() has to run before printing, since it also sets the day, month name and year
 * that go to the template beside the date field.
 */
#include "payments/cashorder.h"

#include "payments/moneyedit.h"
#include "platform/formwidgets.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/textservices.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace payments {

// Splits an amount for the form: 1234.05 gives 1234 roubles, 5 kopecks, the text "05" and the
// words read from "1234,05".
OrderAmount orderAmount(const Decimal &amount)
{
    OrderAmount a;
    // Rounding toward zero keeps both parts on the same side: -12.50 splits into -12 and -50,
    // where rounding down would give -13 and +50.
    const Decimal whole = amount.rescaled(0, Decimal::Rounding::TowardZero);
    a.roubles = whole.units();
    a.kopecks = ((amount - whole) * Decimal::fromInt(100)).rescaled(0, Decimal::Rounding::HalfAwayFromZero).units();
    // The sign is written apart because it would count toward the width of two: -5 would come out
    // as "-5" instead of "-05". For -0.05 the roubles are 0, so this text is where the minus
    // shows.
    a.kopecksText = QStringLiteral("%1%2")
                        .arg(a.kopecks < 0 ? QStringLiteral("-") : QString())
                        .arg(qAbs(a.kopecks), 2, 10, QLatin1Char('0'));
    // The words read the amount as it is written, with a decimal comma.
    a.words = MoneyText(amount.toString().replace(QLatin1Char('.'), QLatin1Char(',')));
    return a;
}

// The object names of the fields are the same as the variable names in reportValues(), but both
// are written out by hand. Renaming one does not rename the other, and the template looks for the
// variable.
CashReceiptOrder::CashReceiptOrder(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("APrihodnik"));
    setWindowTitle(QStringLiteral("Приходно кассовый ордер"));
    auto *box = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Приходно-кассовый ордер"), this);
    heading->setObjectName(QStringLiteral("sLabel1"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    box->addWidget(heading);

    auto *form = new QFormLayout;
    // Makes a named line edit; the fields without a length of their own take up to 255 characters.
    auto text = [this](const char *name, int maxLength = 255) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLength);
        return e;
    };
    numberEdit = text("nomer", 20);
    numberEdit->setMaximumWidth(140);
    dateEdit = new BlankDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("datepr"));
    dateEdit->setMaximumWidth(100);
    organisationEdit = text("ASSIST_NAMEFULL");
    debitEdit = text("DebetShet", 20);
    debitEdit->setMaximumWidth(140);
    amountEdit = makeMoneyEdit(this, QStringLiteral("summa"));
    payerEdit = text("PrinatoOt");
    groundsEdit = text("Osnovanie");
    includingEdit = text("VtomChisle");
    attachmentEdit = text("Prilogenie");
    chiefAccountantEdit = text("GlBuhg", 100);
    cashierEdit = text("Kassir", 100);
    departmentEdit = text("StrPodr");
    form->addRow(QStringLiteral("Номер"), numberEdit);
    form->addRow(QStringLiteral("Дата"), dateEdit);
    form->addRow(QStringLiteral("Организация"), organisationEdit);
    form->addRow(QStringLiteral("Структурное подразделение"), departmentEdit);
    form->addRow(QStringLiteral("Дебет"), debitEdit);
    form->addRow(QStringLiteral("Сумма"), amountEdit);
    form->addRow(QStringLiteral("Принято от"), payerEdit);
    form->addRow(QStringLiteral("Основание"), groundsEdit);
    form->addRow(QStringLiteral("В том числе"), includingEdit);
    form->addRow(QStringLiteral("Приложение"), attachmentEdit);
    form->addRow(QStringLiteral("Гл. бухгалтер"), chiefAccountantEdit);
    form->addRow(QStringLiteral("Кассир"), cashierEdit);
    box->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    printButton = new QPushButton(QStringLiteral("Печать"), this);
    printButton->setObjectName(QStringLiteral("sButtonPrint"));
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {printButton, closeButton}) {
        // Buttons in a QDialog are auto-default, so without this Enter in a field could press
        // "Печать".
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);
    connect(printButton, &QPushButton::clicked, this, [this] { print(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 460);
}

// Overwrites what the payment and the database can supply. The order number, department, "В том
// числе" and attachment are not touched and keep what they held.
void CashReceiptOrder::fillFromPayment(int account, const Decimal &amount, const QString &periodName,
                                       const QDateTime &now)
{
    fb::Database &main = app().IBDatabase1;
    {
        fb::Query q(&main);
        // The order by makes the choice definite: the organisation with the lowest ASSIST_NPP is
        // used. The left joins keep it even when it has no street.
        q.setSql(QStringLiteral(" select first 1 T_ASSIST.*, STREET_NAME, TIPSTREET_NAME from T_ASSIST "
                                " left join S_STREET on (ASSIST_STREET_ID = STREET_NPP) "
                                " left join S_TIPSTREET on (STREET_TIPSTREET_ID = TIPSTREET_NPP) "
                                " order by ASSIST_NPP "));
        q.open();
        // An empty table blanks the three fields, so that values from an earlier fill do not
        // remain.
        organisationEdit->setText(q.isEmpty() ? QString() : q.field(QStringLiteral("ASSIST_NAMEFULL")).toString());
        chiefAccountantEdit->setText(q.isEmpty() ? QString() : q.field(QStringLiteral("ASSIST_GLBUH")).toString());
        cashierEdit->setText(q.isEmpty() ? QString() : q.field(QStringLiteral("ASSIST_KASSIR")).toString());
        q.transaction()->commit();
    }
    {
        // The resident the payment document is made out to.
        fb::Query q(&main);
        // Several residents may carry the mark; only the first row is read, so the lowest
        // GILEC_NPP wins.
        q.setSql(QStringLiteral(" select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                                " where GILEC_NOMLS_ID = ? and GILEC_EPD = 1 order by GILEC_NPP "));
        q.setParam(0, account);
        q.open();
        // With no marked resident the field gets a prompt to be typed over. Otherwise simplified()
        // removes the spare spaces that an empty part of the name leaves after the join.
        if (q.isEmpty())
            payerEdit->setText(QStringLiteral("Ф.И.О. кто оплатил"));
        else
            payerEdit->setText(QStringList{q.value(0, 0).toString().trimmed(), q.value(0, 1).toString().trimmed(),
                                           q.value(0, 2).toString().trimmed()}
                                   .join(QLatin1Char(' '))
                                   .simplified());
        q.transaction()->commit();
    }
    // The date field and the three separate date parts below all come from `now`, so a fill around
    // midnight cannot mix two days.
    dateEdit->setDate(now.date());
    debitEdit->setText(QStringLiteral("50.1"));
    groundsEdit->setText(QStringLiteral("квартплата за ") + periodName);
    setMoney(amountEdit, amount);
    OrderDay = now.date().day();
    // The month is needed in the genitive, as it is read after the day number.
    OrderMonthName = MonthNameGenitive(now.date().month());
    OrderYear = now.date().year();
}

QList<QPair<QString, QVariant>> CashReceiptOrder::reportValues() const
{
    // The amount is taken from the field and not from the payment, so a correction by the user
    // reaches the figures and the words alike.
    const Decimal amount = moneyValue(amountEdit);
    const OrderAmount a = orderAmount(amount);
    // A date left blank is invalid and goes to the template as an empty text.
    const QDate date = dateEdit->date();
    auto text = [](const QLineEdit *e) { return QVariant(e->text()); };
    return {
        {QStringLiteral("nomer"), text(numberEdit)},
        {QStringLiteral("datepr"), date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString()},
        {QStringLiteral("ASSIST_NAMEFULL"), text(organisationEdit)},
        {QStringLiteral("DebetShet"), text(debitEdit)},
        {QStringLiteral("summa"), QVariant::fromValue(amount)},
        {QStringLiteral("PrinatoOt"), text(payerEdit)},
        {QStringLiteral("Osnovanie"), text(groundsEdit)},
        {QStringLiteral("VtomChisle"), text(includingEdit)},
        {QStringLiteral("Prilogenie"), text(attachmentEdit)},
        {QStringLiteral("GlBuhg"), text(chiefAccountantEdit)},
        {QStringLiteral("Kassir"), text(cashierEdit)},
        {QStringLiteral("StrPodr"), text(departmentEdit)},
        {QStringLiteral("summarub"), QVariant(a.roubles)},
        {QStringLiteral("summakop"), a.kopecksText},
        {QStringLiteral("summapropis"), a.words},
        {QStringLiteral("dateprDen"), OrderDay},
        {QStringLiteral("dateprMonth"), OrderMonthName},
        {QStringLiteral("dateprGod"), OrderYear},
    };
}

std::shared_ptr<report::PreparedReport> CashReceiptOrder::prepare()
{
    // This is a reference to the variables shared by the whole application, so the values stay
    // there after the order is printed.
    report::Variables &vars = app().reportVars;
    for (const auto &[name, value] : reportValues())
        vars.insert(name, value);
    // The report is made only after the variables are filled, so it starts with the values of this
    // order.
    report::Report rep(vars);
    // When the template cannot be loaded the null result tells print() to stop without a preview.
    if (!loadReportTemplate(rep, QStringLiteral("PrKassa.frf"), this))
        return nullptr;
    // The template takes every value from the variables: one band, once.
    rep.onManualBuild = [](report::Report &r) { r.showBand(QStringLiteral("MasterData1")); };
    return rep.prepare();
}

bool CashReceiptOrder::print()
{
    // Reset first, so that after a failed run lastPreview does not still point to the preview of
    // an earlier one.
    lastPreview = nullptr;
    std::shared_ptr<report::PreparedReport> prepared = prepare();
    if (!prepared)
        return false;
    // The prepared report is handed over to the preview and must not be used here afterwards. The
    // true returned below means that the preview was opened, not that anything was put on paper.
    lastPreview = showReportPreview(std::move(prepared), this);
    return true;
}

} // namespace payments
