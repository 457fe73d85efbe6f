/*
 * Builds the options window, reads its controls into an EpdOptions and runs it as a modal
 * question. The constructor creates the radio buttons from epdVariants() and ties each to EpdKind,
 * so the chosen kind travels beside the options and not inside them. askEpdOptions resets the
 * answer and the variant, shows the window and copies the options into state() after "Ок";
 * currentEpdOptions reads the same window without showing it. Both reach the window through
 * optionsDialog, which registers it on demand.
 */
#include "reports/epdoptions.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "reports/epd.h"
#include "reports/epdcommand.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace reports::epd {

namespace {

// One name serves as the object name, the registry key and the lookup key; optionsDialog finds the
// window by it.
const QString kName = QStringLiteral("ATLSOtcheti");

QCheckBox *box(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    return b;
}

QLineEdit *percentEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // 0 to 99,99: two digits at most before the comma, two after.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,2}([.,]\\d{0,2})?$")), e));
    e->setText(QStringLiteral("0,00"));
    e->setEnabled(false);
    e->setMaximumWidth(90);
    return e;
}

// The validator lets a lone comma stand in the edit, which parsePercent refuses; such text counts
// as 0 here.
Decimal percentOf(const QLineEdit *e)
{
    return parsePercent(e->text()).value_or(Decimal());
}

} // namespace

EpdOptionsDialog::EpdOptionsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(kName);
    setWindowTitle(QStringLiteral("Отчеты"));
    auto *top = new QVBoxLayout(this);

    auto *group = new QGroupBox(QStringLiteral("Вид платежки (ЕПД)"), this);
    group->setObjectName(QStringLiteral("sGroupBox1"));
    auto *grid = new QGridLayout(group);
    const QList<EpdVariant> &vs = epdVariants();
    for (int i = 0; i < vs.size(); ++i) {
        auto *r = new QRadioButton(vs[i].caption, group);
        r->setObjectName(vs[i].component);
        const QString kind = vs[i].kind;
        // A variant checked in code writes its key just as a click does.
        connect(r, &QRadioButton::toggled, this, [this, kind](bool on) {
            // Changing the choice toggles two buttons, the one going off and the one going on.
            // Reacting to the second alone makes the order of the two signals irrelevant.
            if (on)
                EpdKind = kind;
        });
        m_variants.insert(vs[i].component, r);
        grid->addWidget(r, i, 0);
    }
    top->addWidget(group);

    // The variants' captions are long: they stand in one column, and the
    // options below them in two, so that the window fits a 1366 x 768 screen.
    auto *plain = new QVBoxLayout;
    auto *opts = new QGridLayout;
    auto *optionRows = new QHBoxLayout;
    optionRows->addLayout(plain);
    optionRows->addLayout(opts);
    // The next free row of the right-hand grid. boxAndEdit holds it by reference and moves it on
    // after placing the edit, so that the box and its edit share a row; the controls placed
    // directly advance it themselves.
    int row = 0;
    saldoMinusBox = box(this, "UchetSaldoMinus", QStringLiteral("Учитывать в ЕПД статьи с отрицательным сальдо"), true);
    nullHideBox = box(this, "epdnullhide", QStringLiteral("Скрыть нулевые ЕПД"), false);
    saldoOutHideBox = box(this, "epdsaldoouthide",
                          QStringLiteral("Скрыть ЕПД, сумм. исх. сальдо меньше нуля (без задолженности)"), false);
    oneSheetBox = box(this, "oneepdonelist",
                      QStringLiteral("Печатать один ЕПД, на одном листе (возможность добавить рекламу/объявление)"),
                      false);
    sharesBox = box(this, "sdoli", QStringLiteral("Выводить ЕПД по долевым л.с."), false);
    certificatesBox = box(this, "sspravki", QStringLiteral("Выводить ЕПД по справкам на перерасчет"), false);
    rateRecalcsBox = box(this, "sSTAVKIPER", QStringLiteral("Выводить ЕПД по перерасчету ставок"), false);
    for (QCheckBox *b : {saldoMinusBox, nullHideBox, saldoOutHideBox, oneSheetBox, sharesBox, certificatesBox,
                         rateRecalcsBox})
        plain->addWidget(b);
    plain->addStretch();

    // A box with its edit beside it on one row.
    auto boxAndEdit = [&](QCheckBox *b, QLineEdit *e) {
        opts->addWidget(b, row, 0);
        opts->addWidget(e, row++, 1);
    };
    bankBox = box(this, "sCheckBoxBank", QStringLiteral("Установить % банка"), false);
    bankEdit = percentEdit(this, "Bank");
    boxAndEdit(bankBox, bankEdit);
    penaltyPercentBox = box(this, "sCheckBoxProcentPena", QStringLiteral("Установить % банка для пеней"), false);
    penaltyPercentEdit = percentEdit(this, "ProcentPena");
    boxAndEdit(penaltyPercentBox, penaltyPercentEdit);
    penaltyBox = box(this, "sCheckBoxPeni", QStringLiteral("Выводить в ЕПД начисленные пени"), false);
    debtBox = box(this, "EPDDolg", QStringLiteral("ЕПД с долгом"), true);
    opts->addWidget(penaltyBox, row++, 0, 1, 2);
    opts->addWidget(debtBox, row++, 0, 1, 2);
    ownPeriodBox = box(this, "EPDPeriod", QStringLiteral("ЕПД за период"), false);
    periodNameEdit = new QLineEdit(this);
    periodNameEdit->setObjectName(QStringLiteral("EPDPeriodName"));
    periodNameEdit->setMaxLength(kPeriodNameMax);
    periodNameEdit->setEnabled(false);
    boxAndEdit(ownPeriodBox, periodNameEdit);
    lastPaymentBox = box(this, "EPDSummaOplati", QStringLiteral("ЕПД с датой и суммой последней оплаты"), true);
    messageBox = box(this, "sCheckBoxRichText", QStringLiteral("Выводить текстовое сообщение"), false);
    opts->addWidget(lastPaymentBox, row++, 0, 1, 2);
    opts->addWidget(messageBox, row++, 0, 1, 2);
    openMessageButton = new QPushButton(QStringLiteral("Открыть текстовое сообщение для редактирования"), this);
    openMessageButton->setObjectName(QStringLiteral("sBitBtn6"));
    opts->addWidget(openMessageButton, row++, 0, 1, 2);
    // By now the counter stands one past the last control, so this empty row takes the spare
    // height and the controls stay together at the top.
    opts->setRowStretch(row, 1);
    top->addLayout(optionRows);

    // Each edit is open exactly while its box is checked; its value stays.
    connect(bankBox, &QCheckBox::toggled, bankEdit, &QWidget::setEnabled);
    connect(penaltyPercentBox, &QCheckBox::toggled, penaltyPercentEdit, &QWidget::setEnabled);
    connect(ownPeriodBox, &QCheckBox::toggled, periodNameEdit, &QWidget::setEnabled);
    // Connected to clicked and not toggled: setting the box from code opens no message.
    connect(messageBox, &QCheckBox::clicked, this, &EpdOptionsDialog::messageToggled);
    connect(openMessageButton, &QPushButton::clicked, this, [] { office::openDocument(messagePath()); });

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("sPanel1"));
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("sButtonCencel"));
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(closeButton);
    top->addLayout(buttons);
    // Accepted is this class's own member, which hides the QDialog enumerator of that name. It is
    // written before the window closes, because askEpdOptions reads it as soon as showModal
    // returns.
    connect(okButton, &QPushButton::clicked, this, [this] {
        Accepted = 1;
        accept();
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        Accepted = 0;
        reject();
    });
    // Comes last, since the size hint depends on the controls and layouts added above.
    setFixedSize(sizeHint());
}

QString EpdOptionsDialog::messagePath()
{
    return QDir::toNativeSeparators(dataReportPath(messageFileName()));
}

void EpdOptionsDialog::messageToggled(bool on)
{
    if (on)
        msg::show(QStringLiteral("Орвета:Кверант"),
                  QStringLiteral("Внимание! Сообщение для ЕПД можно отредактировать в файле ") + messagePath(),
                  msg::Icon::Error, int(msg::Button::Ok), this);
}

// The edits are read even while their boxes are off, so a value counts only together with its
// flag: bankPercentFor looks at bank before bankValue. procentPena is the flag and ProcentPena the
// number; they differ in the first letter's case alone.
EpdOptions EpdOptionsDialog::options() const
{
    EpdOptions o;
    o.uchetSaldoMinus = saldoMinusBox->isChecked();
    o.summaOplati = lastPaymentBox->isChecked();
    o.ownPeriod = ownPeriodBox->isChecked();
    o.periodName = periodNameEdit->text();
    o.nullHide = nullHideBox->isChecked();
    o.saldoOutHide = saldoOutHideBox->isChecked();
    o.richText = messageBox->isChecked();
    o.peni = penaltyBox->isChecked();
    o.procentPena = penaltyPercentBox->isChecked();
    o.ProcentPena = percentOf(penaltyPercentEdit);
    o.dolg = debtBox->isChecked();
    o.bank = bankBox->isChecked();
    o.bankValue = percentOf(bankEdit);
    o.oneSheet = oneSheetBox->isChecked();
    o.shares = sharesBox->isChecked();
    o.certificates = certificatesBox->isChecked();
    o.rateRecalcs = rateRecalcsBox->isChecked();
    return o;
}

// EpdKind is set directly as well as through the button, because setChecked on a button that is
// already checked emits no toggled signal. The default component must be among epdVariants(), or
// the lookup yields a null pointer. The other controls stay as the previous opening left them.
void EpdOptionsDialog::prepareForPrint()
{
    Accepted = 0;
    EpdKind = defaultKind();
    m_variants.value(defaultVariantComponent())->setChecked(true);
}

EpdOptionsDialog *optionsDialog()
{
    // Lets a caller ask for the window before registerEpdCommands has run.
    if (!windows::isRegistered(kName))
        registerEpdOptionsWindow();
    return windows::instanceAs<EpdOptionsDialog>(kName);
}

bool askEpdOptions()
{
    EpdOptionsDialog *d = optionsDialog();
    d->prepareForPrint();
    windows::showModal(d);
    // Closing with the window's close box leaves the 0 from prepareForPrint, so it counts as a
    // refusal and state().options keeps its earlier content.
    if (d->Accepted != 1)
        return false;
    state().options = d->options();
    return true;
}

// On a first call this creates the window, so the answer is then the initial state of its
// controls.
EpdOptions currentEpdOptions()
{
    return optionsDialog()->options();
}

void registerEpdOptionsWindow()
{
    windows::registerWindow(kName, [](QWidget *p) { return new EpdOptionsDialog(p); });
}

} // namespace reports::epd
