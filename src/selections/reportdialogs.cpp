/*
 * Builds the dialogs that ask for a report's conditions (periods, dates, sums, a share, a house, a
 * variant) and a grid window that shows a charges query with column sums. The dialog constructors
 * assemble their fields with ReportDialog helpers, and the overridden hooks prepareShow,
 * inputRefused and afterClose refill, check and reset those fields around a showing. Choices with
 * keys use two combo boxes, a visible one for names and a hidden one for keys, and the shared item
 * index is the only link between them. In the grid window, changes of the sorted model recompute
 * the sums, and header changes realign the footer. Openers reach the windows by the names that
 * registerReportDialogs ties to factories.
 */
#include "selections/reportdialogs.h"

#include "platform/formwidgets.h"
#include "platform/gridfilter.h"
#include "platform/messages.h"
#include "selections/sumedit.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/editdialog.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace selections {

namespace {

// The combo belongs to `parent` but goes into no layout. Qt keeps an explicitly hidden child
// hidden when its parent is shown, so hide() here is enough for good.
QComboBox *hiddenCodes(QWidget *parent, const QString &name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->hide();
    return c;
}

// A visible combo whose hidden twin holds each item's key and follows it.
void pairCodes(QComboBox *names, QComboBox *codes)
{
    // Without free typing the current index is enough to identify the choice.
    names->setEditable(false);
    // The link runs one way, from names to codes, and ends when `codes` is destroyed, since it is
    // the context object. An index that `codes` does not hold yet would leave it with no current
    // item, so a key must be added before its name.
    QObject::connect(names, &QComboBox::currentIndexChanged, codes, [codes](int i) { codes->setCurrentIndex(i); });
}

// Replaces both lists and chooses the first item, so an earlier choice is lost. For {("A", -1),
// ("B", 7)} the codes become "-1", "7" and both combos end at index 0; an empty list leaves both
// at -1.
void fillPairs(QComboBox *names, QComboBox *codes, const QList<QPair<QString, int>> &items)
{
    names->clear();
    codes->clear();
    // Keys go in first: adding the first name to an empty combo makes it current and fires the
    // signal of pairCodes, which needs the key at index 0 to be there.
    for (const auto &it : items)
        codes->addItem(QString::number(it.second));
    for (const auto &it : items)
        names->addItem(it.first);
    names->setCurrentIndex(items.isEmpty() ? -1 : 0);
    // Sets the key combo directly, because no signal comes when the index of `names` was already
    // the wanted one.
    codes->setCurrentIndex(names->currentIndex());
}

// Reads the current key back from its text. An empty or non-numeric text gives -1, the same value
// the "all" items use as their key, so a caller that must tell the two apart has to check the
// index of the visible combo as well.
int codeOf(const QComboBox *codes)
{
    bool ok = false;
    const int v = codes->currentText().toInt(&ok);
    return ok ? v : -1;
}

BlankDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *d = new BlankDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    return d;
}

} // namespace

// ------------------------------------------------------------ periods and selections

PeriodSelectionDialog::PeriodSelectionDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborPeriod"), QStringLiteral("Выбор периода"), parent)
{
    addPeriods(Periods::Range, PeriodPreselect::Current, QStringLiteral("C:"), QStringLiteral("По:"));
    addSelection("sButton1");
    addButtons();
    setFieldKeys(true);
}

SinglePeriodDialog::SinglePeriodDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("ASvodKoplateVibor"), QStringLiteral("Период"), parent)
{
    // One period only, so a single label is passed; the range dialogs pass two.
    addPeriods(Periods::Single, PeriodPreselect::Current, QStringLiteral("Период:"));
    addSelection("sButton3");
    addButtons();
}

// Takes its instance name and caption from the caller because two registered windows share this
// class.
SelectionDialog::SelectionDialog(const QString &instanceName, const QString &caption, const char *crossButtonName,
                                 QWidget *parent)
    : ReportDialog(instanceName, caption, parent)
{
    addSelection(crossButtonName);
    addButtons();
}

// ------------------------------------------------------------ sums

SumConditionDialog::SumConditionDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborSumma"), QStringLiteral("Условия отбора"), parent)
{
    sumLabel = new QLabel(QStringLiteral("Сумма"), this);
    sumLabel->setObjectName(QStringLiteral("Label1"));
    sumEdit = new SumEdit(this);
    sumEdit->setObjectName(QStringLiteral("SUMMA"));
    form->addRow(sumLabel, sumEdit);
    // Preselects the last period, where the other period dialogs here preselect the current one.
    addPeriods(Periods::Single, PeriodPreselect::Last, QStringLiteral("Период:"));
    addSelection("sButton1");
    addButtons();
    setFieldKeys(true);
}

Decimal SumConditionDialog::sum() const { return sumEdit->value(); }

// Clears only the value. The label and format must survive this step, because an opener may have
// set them for the showing that is about to start.
bool SumConditionDialog::prepareShow()
{
    sumEdit->setValue(Decimal());
    return true;
}

// Undoes an opener's changes to the label and format, so the next report starts from the roubles
// form. The sum is left alone and can still be read after closing; prepareShow zeroes it next
// time.
void SumConditionDialog::afterClose()
{
    sumLabel->setText(QStringLiteral("Сумма"));
    sumEdit->setDisplayFormat(SumEdit::roublesFormat);
}

// Overrides neither prepareShow nor afterClose, so nothing in this class resets the sum, its label
// or its format between showings. An opener that changes them must expect to find them changed
// next time.
PercentConditionDialog::PercentConditionDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborSummaP"), QStringLiteral("Условия отбора"), parent)
{
    sumLabel = new QLabel(QStringLiteral("Процент оплаты от начисления"), this);
    sumLabel->setObjectName(QStringLiteral("Label1"));
    sumEdit = new SumEdit(this);
    sumEdit->setObjectName(QStringLiteral("SUMMA"));
    sumEdit->setDisplayFormat(QStringLiteral("0.00"));
    form->addRow(sumLabel, sumEdit);
    addPeriods(Periods::Range, PeriodPreselect::Current, QStringLiteral("Период с:"), QStringLiteral("Период по:"));
    addSelection("sButton1");
    addButtons();
    setFieldKeys(true);
}

Decimal PercentConditionDialog::sum() const { return sumEdit->value(); }

// ------------------------------------------------------------ an item of the opener

RegisterChoiceDialog::RegisterChoiceDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AOtchetSpisokCombo"), QStringLiteral("Выбор"), parent)
{
    itemLabel = new QLabel(QStringLiteral("Выберете реестр"), this);
    itemName = new QComboBox(this);
    itemName->setObjectName(QStringLiteral("ItemName"));
    itemName->setMinimumWidth(300);
    itemCode = hiddenCodes(this, QStringLiteral("ItemCode"));
    pairCodes(itemName, itemCode);
    form->addRow(itemLabel, itemName);
    datesEnabled = new QCheckBox(QStringLiteral("Дата п/п"), this);
    datesEnabled->setObjectName(QStringLiteral("EnebledDate"));
    dateFrom = dateEdit(this, "PAY_REESTR_DATE1");
    dateTo = dateEdit(this, "PAY_REESTR_DATE2");
    auto *dates = new QHBoxLayout;
    dates->addWidget(datesEnabled);
    dates->addWidget(new QLabel(QStringLiteral("с"), this));
    dates->addWidget(dateFrom);
    dates->addWidget(new QLabel(QStringLiteral("по"), this));
    dates->addWidget(dateTo);
    dates->addStretch();
    form->addRow(dates);
    // Turns both date fields on or off together with the check box.
    const auto enable = [this](bool on) {
        dateFrom->setEnabled(on);
        dateTo->setEnabled(on);
    };
    connect(datesEnabled, &QCheckBox::toggled, this, enable);
    // The check box starts unchecked and toggled() fires only on a change, so the initial disabled
    // state has to be set by hand.
    enable(false);
    addSelection("sButton1");
    addButtons();
}

// Both lists are emptied together; clearing one alone would shift names against keys for the items
// added later.
void RegisterChoiceDialog::clearItems()
{
    itemName->clear();
    itemCode->clear();
}

// Appends one item to both lists, key first for the same reason as in fillPairs. After
// clearItems(), addItem("A", 5) makes "A" current at index 0 and chosenCode() gives 5; a second
// addItem("B", 9) leaves "A" chosen.
void RegisterChoiceDialog::addItem(const QString &name, int code)
{
    itemCode->addItem(QString::number(code));
    itemName->addItem(name);
    // Realigns the key combo with the visible one after the insert, whether or not a signal was
    // sent.
    itemCode->setCurrentIndex(itemName->currentIndex());
}

// Checks the visible combo first, so a missing choice gives -1 whatever the key combo holds. An
// item added with the key -1 would look the same as no choice.
int RegisterChoiceDialog::chosenCode() const { return itemName->currentIndex() < 0 ? -1 : codeOf(itemCode); }

// ------------------------------------------------------------ reconciliation

bool dateRangeRefused(BlankDateEdit *from, BlankDateEdit *to)
{
    // Both texts are checked before either date is used, in field order, and the first field that
    // fails gets the focus and stops the whole check.
    for (BlankDateEdit *d : {from, to})
        if (!forms::checkDateText(d->maskText(), fieldrules::labelOf(d))) {
            d->setFocus();
            return true;
        }
    // A blank field passes no usable date on, so blank and invalid are refused together, before
    // the comparison below.
    if (from->isBlank() || !from->date().isValid()) {
        msg::warning(QStringLiteral("Дата начала не может быть равна нулю"));
        from->setFocus();
        return true;
    }
    if (to->isBlank() || !to->date().isValid()) {
        msg::warning(QStringLiteral("Дата окончания не может быть равна нулю"));
        to->setFocus();
        return true;
    }
    // Equal dates pass, so a range of one day is accepted: 5 March to 5 March goes through, 6
    // March to 5 March is refused.
    if (from->date() > to->date()) {
        msg::warning(QStringLiteral("Дата начала не может быть меньше даты окончания периода"));
        from->setFocus();
        return true;
    }
    return false;
}

// Has no addSelection() call, since the account comes from the account editor in prepareShow. The
// charge periods come from the base class helper, while the payment dates are fields of this class
// and are checked by its own inputRefused.
ReconciliationDialog::ReconciliationDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborAktSverki"), QStringLiteral("Настройка выборки"), parent)
{
    form->addRow(new QLabel(QStringLiteral("Укажите период начислений"), this));
    addPeriods(Periods::Range, PeriodPreselect::Current, QStringLiteral("C:"), QStringLiteral("По:"));
    form->addRow(new QLabel(QStringLiteral("Укажите периодоплаты"), this));
    dateFrom = dateEdit(this, "sDateEdit1");
    dateTo = dateEdit(this, "sDateEdit2");
    form->addRow(QStringLiteral("C:"), dateFrom);
    form->addRow(QStringLiteral("По:"), dateTo);
    form->addRow(new QLabel(QStringLiteral("Выберете долю"), this));
    shareName = new QComboBox(this);
    shareName->setObjectName(QStringLiteral("sComboBoxKOplate"));
    shareName->setMinimumWidth(320);
    shareCode = hiddenCodes(this, QStringLiteral("sComboBoxKOplate_DOLA_ID"));
    pairCodes(shareName, shareCode);
    form->addRow(shareName);
    addButtons();
    setFieldKeys(true);
}

// Gives -1 for the full settlement, and also when the key combo has no current item.
int ReconciliationDialog::chosenShare() const { return codeOf(shareCode); }

// Puts the two fixed choices first, then one item for each row of T_DOLI that belongs to
// `account`, in the order of DOLI_NPP. The list therefore always has at least two items, even for
// an account with no shares.
QList<QPair<QString, int>> ReconciliationDialog::shareItems(int account)
{
    QList<QPair<QString, int>> out{{QStringLiteral("полный расчет с долями"), -1},
                                   {QStringLiteral("расчет только л.с. без долей"), 1}};
    fb::Query q(&app().IBDatabase1);
    // Left joins keep a share in the list even when its owner or a reference row is missing.
    // DOLI_CHISL, DOLI_ZNAM and DOLI_NPP, which are read below, come in through T_DOLI.*.
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_DOLI.*, "),
                         QStringLiteral(" GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO,GILEC_DATAROG,GILEC_TIPPROG_ID, "),
                         QStringLiteral(" FORMASOBSTV_NAME, "), QStringLiteral(" PRVTORJIL_NAME, "),
                         QStringLiteral(" PRIVAT_NAME "), QStringLiteral(" from "), QStringLiteral(" T_DOLI "),
                         QStringLiteral(" left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "),
                         QStringLiteral(" left join S_FORMASOBSTV on (DOLI_FORMASOBSTV_ID=FORMASOBSTV_NPP) "),
                         QStringLiteral(" left join S_PRVTORJIL on (DOLI_PRVTORJIL_ID=PRVTORJIL_NPP) "),
                         QStringLiteral(" left join S_PRIVAT on (DOLI_PRIVAT_ID=PRIVAT_NPP) "),
                         QStringLiteral(" where "), QStringLiteral(" DOLI_NOMLS_ID = ? "),
                         QStringLiteral(" order by DOLI_NPP ")});
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        q.setRecNo(r);
        // A numerator 1 and denominator 2 give "1/2 доля, вл. " followed by the surname, first
        // name and patronymic with a space between them.
        const QString text = q.field(QStringLiteral("DOLI_CHISL")).toString() + QLatin1Char('/')
            + q.field(QStringLiteral("DOLI_ZNAM")).toString() + QStringLiteral(" доля,") + QStringLiteral(" вл. ")
            + q.field(QStringLiteral("GILEC_NAMEF")).toString() + QLatin1Char(' ')
            + q.field(QStringLiteral("GILEC_NAMEI")).toString() + QLatin1Char(' ')
            + q.field(QStringLiteral("GILEC_NAMEO")).toString();
        out.append({text, int(q.field(QStringLiteral("DOLI_NPP")).toInt())});
    }
    // Ends the read transaction once the rows have been turned into strings and integers in `out`.
    q.transaction()->commit();
    return out;
}

bool ReconciliationDialog::prepareShow()
{
    // The shares of the account the account editor holds.
    int account = -1;
    // Asks for the editor only when its name is registered. Without an editor the account stays -1
    // and the share query simply runs with that value.
    if (windows::isRegistered(QStringLiteral("A_T_LS_E")))
        if (auto *editor = windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_LS_E")))
            account = editor->EditNpp;
    // The list is rebuilt on every show, because the editor may hold another account by then; the
    // choice returns to the first item, key -1.
    fillPairs(shareName, shareCode, shareItems(account));
    return true;
}

// The payment dates come first, and a refusal there skips the base class check, so the user gets
// one refusal at a time.
bool ReconciliationDialog::inputRefused()
{
    return dateRangeRefused(dateFrom, dateTo) || ReportDialog::inputRefused();
}

// ------------------------------------------------------------ ranges and dates

PeriodRangeDialog::PeriodRangeDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborPeriodNoOtbor"), QStringLiteral("Выбор периода"), parent)
{
    addPeriods(Periods::Range, PeriodPreselect::Current, QStringLiteral("C:"), QStringLiteral("По:"));
    addButtons();
    setFieldKeys(true);
}

DateRangeDialog::DateRangeDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborDateSPo"), QStringLiteral("Выбор даты"), parent)
{
    dateFrom = dateEdit(this, "sDateEdit1");
    dateTo = dateEdit(this, "sDateEdit2");
    form->addRow(QStringLiteral("Дата"), dateFrom);
    form->addRow(QStringLiteral("c:"), dateTo);
    addButtons();
    setFieldKeys(true);
}

// The two dates are the whole input here, so the base class check is not called.
bool DateRangeDialog::inputRefused() { return dateRangeRefused(dateFrom, dateTo); }

// ------------------------------------------------------------ houses

HouseChoiceDialog::HouseChoiceDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborDom"), QStringLiteral("Выбор адреса"), parent)
{
    // The combo stays empty until prepareShow fills it, so building the dialog runs no query.
    houseName = new QComboBox(this);
    houseName->setObjectName(QStringLiteral("sComboBoxAdr"));
    houseName->setMinimumWidth(360);
    houseCode = hiddenCodes(this, QStringLiteral("sComboBoxAdrId"));
    pairCodes(houseName, houseCode);
    form->addRow(QStringLiteral("Дом"), houseName);
    addButtons();
}

// Reads the whole address table and builds one item per row, after the fixed "all houses" item
// with the key -1. That first item keeps the list from ever being empty.
QList<QPair<QString, int>> HouseChoiceDialog::houseItems()
{
    QList<QPair<QString, int>> out{{QStringLiteral("По всем домам"), -1}};
    fb::Query q(&app().IBDatabase1);
    // ADRES_NPP closes the sort list, so houses that are equal in every earlier sort field still
    // come in a fixed order.
    q.setSql(QStringList{
        QStringLiteral(" select distinct "), QStringLiteral(" ADRES_NPP, TIPSTREET_NAME, STREET_NAME, "),
        QStringLiteral(" ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, "),
        QStringLiteral(" ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA "),
        QStringLiteral(" from "), QStringLiteral(" T_ADRES "),
        QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
        QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "),
        QStringLiteral(" order by STREET_NAME, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, "),
        QStringLiteral(" ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, ADRES_NPP ")});
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        q.setRecNo(r);
        // Both helpers read the current record of `q`, so they are valid only after setRecNo() for
        // this row. Text is trimmed so that padding does not end up inside the address.
        const auto text = [&q](const char *f) { return q.field(QLatin1String(f)).toString().trimmed(); };
        const auto number = [&q](const char *f) { return int(q.field(QLatin1String(f)).toInt()); };
        AddressParts a;
        a.street = text("STREET_NAME");
        a.domCifra = number("ADRES_DOM_CIFRA");
        a.domBukva = text("ADRES_DOM_BUKVA");
        a.kvartalCifra = number("ADRES_KVARTAL_CIFRA");
        a.kvartalBukva = text("ADRES_KVARTAL_BUKVA");
        a.korpusCifra = number("ADRES_KORPUS_CIFRA");
        a.korpusBukva = text("ADRES_KORPUS_BUKVA");
        a.stroenCifra = number("ADRES_STROEN_CIFRA");
        a.stroenBukva = text("ADRES_STROEN_BUKVA");
        // The space is added only after a street type that is not empty, so a house without one
        // does not start with a blank.
        QString item = text("TIPSTREET_NAME");
        if (!item.isEmpty())
            item += QLatin1Char(' ');
        item += houseAddressText(a);
        out.append({item.trimmed(), number("ADRES_NPP")});
    }
    q.transaction()->commit();
    return out;
}

// Here -1 means either "all houses" or no current item; inputRefused treats the two alike.
int HouseChoiceDialog::chosenHouse() const { return houseName->currentIndex() < 0 ? -1 : codeOf(houseCode); }

// Queries the houses anew on every show, so changes to the address table appear, and the choice
// goes back to "По всем домам".
bool HouseChoiceDialog::prepareShow()
{
    fillPairs(houseName, houseCode, houseItems());
    return true;
}

// Since every show starts on "all houses", an opener that sets OneHouseRequired to 1 makes the
// user pick a house before the dialog accepts. With any other value nothing is refused.
bool HouseChoiceDialog::inputRefused()
{
    if (OneHouseRequired == 1 && chosenHouse() == -1) {
        msg::show(QStringLiteral("Орвета:Кверант"),
                  QStringLiteral("Данный отчет должен формироваться по одному адресу. Выберите адрес."),
                  msg::Icon::Warning);
        return true;
    }
    return false;
}

// The requirement lasts for one showing, so an opener must set it again each time. Otherwise a
// report that accepts all houses would inherit the limit from the one before it.
void HouseChoiceDialog::afterClose() { OneHouseRequired = -1; }

// ------------------------------------------------------------ report variants

ReportTypeDialog::ReportTypeDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborTypeOborot"), QStringLiteral("Выберете тип отчета"), parent)
{
    typeCombo = new QComboBox(this);
    typeCombo->setObjectName(QStringLiteral("sComboBoxType"));
    typeCombo->setEditable(false);
    typeCombo->addItems({QStringLiteral("простой"), QStringLiteral("сложный")});
    form->addRow(QStringLiteral("Тип отчета:"), typeCombo);
    addButtons();
}

// Index 0 is "простой"; the choice of the previous report is not carried over.
bool ReportTypeDialog::prepareShow()
{
    typeCombo->setCurrentIndex(0);
    return true;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Both combos take their items in this order, so moving an entry changes the index
// that stands for it.
const QStringList &BreakdownDialog::breakdowns()
{
    static const QStringList items{
        QStringLiteral("Тип договора"), QStringLiteral("Вторжилье"), QStringLiteral("Тип заселения"),
        QStringLiteral("Сделка"), QStringLiteral("Наличие субсидий"), QStringLiteral("Есть еще жилье"),
        QStringLiteral("Тип жилфонда"), QStringLiteral("Форма собственности"), QStringLiteral("Отдел ГЦЖС"),
        QStringLiteral("Износ"), QStringLiteral("Тип зоны"), QStringLiteral("Тип дома"),
        QStringLiteral("Расположение квартиры"), QStringLiteral("Тип плиты"), QStringLiteral("Тип этажа"),
        QStringLiteral("Потолок"), QStringLiteral("Балкон"), QStringLiteral("Тип газовой колонки"),
        QStringLiteral("Схема водоснабжения"), QStringLiteral("Тип ЗУ"), QStringLiteral("Каналы ТВ"),
        QStringLiteral("Количество комнат")};
    return items;
}

BreakdownDialog::BreakdownDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborRazrez"), QStringLiteral("Выбор разрезов отчета"), parent)
{
    firstBreakdown = new QComboBox(this);
    firstBreakdown->setObjectName(QStringLiteral("sComboBox1"));
    secondBreakdown = new QComboBox(this);
    secondBreakdown->setObjectName(QStringLiteral("sComboBox2"));
    // Both combos get the same items in the same order and begin at index 0. With no prepareShow
    // in this class, later choices stay as the user left them.
    for (QComboBox *c : {firstBreakdown, secondBreakdown}) {
        c->setEditable(false);
        c->addItems(breakdowns());
        // Matches the 22 entries of breakdowns(), so the list can open without scrolling; keep the
        // two in step when adding an entry.
        c->setMaxVisibleItems(22);
    }
    form->addRow(QStringLiteral("Первый разрез отчета"), firstBreakdown);
    form->addRow(QStringLiteral("Второй разрез отчета"), secondBreakdown);
    addButtons();
}

// ------------------------------------------------------------ grid of the charges database

namespace {

// Decides by the end of the column name alone, in any letter case: "ADRES_NPP" and "doli_gilec_id"
// count as keys, "DOLI_CHISL" and a bare "NPP" do not. openSql hides such columns and updateSums
// leaves them unsummed.
bool isKeyColumn(const QString &name)
{
    return name.endsWith(QLatin1String("_NPP"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive);
}

} // namespace

ChargesGridWindow::ChargesGridWindow(QWidget *parent) : GridWindow(parent)
{
    setObjectName(QStringLiteral("AFormcxGridNach"));
    setWindowTitle(QString());
    // The inherited query is closed before its database changes, and the transaction and the query
    // are moved together so that both work on the charges database.
    IBQuerySelect.close();
    IBTransactionSelect.setDefaultDatabase(&app().IBDatabaseNach);
    IBQuerySelect.setDatabase(&app().IBDatabaseNach);

    // The footer is a separate one-row table under the grid. It starts with no columns; updateSums
    // gives it as many as the query has.
    footer = new QTableWidget(1, 0, this);
    footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    footer->horizontalHeader()->hide();
    footer->verticalHeader()->hide();
    footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer->setSelectionMode(QAbstractItemView::NoSelection);
    footer->setFocusPolicy(Qt::NoFocus);
    // The footer's bars are hidden, but the horizontal one still holds a position, and the grid's
    // bar drives it through the connection below.
    footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setStyleSheet(QStringLiteral("QTableWidget { background: #ffffe0; }"));
    // Exactly one row plus the frame above and below it, so the footer never takes space from the
    // grid.
    footer->setFixedHeight(footer->verticalHeader()->defaultSectionSize() + 2 * footer->frameWidth());
    // Position 1 places the footer right after the first item of the window's layout.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(1, footer);

    QHeaderView *h = grid->horizontalHeader();
    // Resizing or moving a column changes only the geometry, so the sums are not computed again.
    connect(h, &QHeaderView::sectionResized, this, [this] { syncFooter(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { syncFooter(); });
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(),
            &QScrollBar::setValue);
    // These signals come from the sorted proxy rather than the query, so a filter that adds or
    // removes visible rows also refreshes the totals.
    connect(sorted, &QAbstractItemModel::modelReset, this, [this] { updateSums(); });
    connect(sorted, &QAbstractItemModel::layoutChanged, this, [this] { updateSums(); });
    connect(sorted, &QAbstractItemModel::rowsInserted, this, [this] { updateSums(); });
    connect(sorted, &QAbstractItemModel::rowsRemoved, this, [this] { updateSums(); });
    resize(900, 560);
}

// Runs the query through the base class, then hides the key columns and fills the footer. Use it
// rather than the base version, or the new columns keep the hidden state of the previous query.
void ChargesGridWindow::openSql(const QString &sql, const QList<fb::Value> &params)
{
    GridWindow::openSql(sql, params);
    // Keys are for the program, not for the reader.
    for (int c = 0; c < IBQuerySelect.columns().size(); ++c)
        grid->setColumnHidden(c, isKeyColumn(IBQuerySelect.columns().at(c).name));
    // Comes after the hiding, so that the footer takes over the column states just set.
    updateSums();
}

// Totals each column over the rows the proxy shows and writes one footer cell per column. Only
// Decimal and integer values are added and nulls are passed over, so 10.50, null and 3 give 13.50.
// Any other kind of value leaves the cell empty, as do a key column and a column with nothing but
// nulls.
void ChargesGridWindow::updateSums()
{
    const auto &cols = IBQuerySelect.columns();
    footer->setColumnCount(int(cols.size()));
    for (int c = 0; c < cols.size(); ++c) {
        Decimal total;
        bool numeric = false, other = false;
        if (!isKeyColumn(cols.at(c).name)) {
            // Stops at the first value that cannot be summed, since the total would be dropped
            // anyway.
            for (int r = 0; r < sorted->rowCount() && !other; ++r) {
                // The proxy's row numbers follow sorting and filtering, so each is mapped back to
                // the query's record number. A number outside the query's rows is skipped.
                const int row = sorted->mapToSource(sorted->index(r, c)).row();
                if (row < 0 || row >= IBQuerySelect.rowCount())
                    continue;
                const fb::Value v = IBQuerySelect.value(row, c);
                const auto &s = v.storage();
                if (auto d = std::get_if<Decimal>(&s)) {
                    total += *d;
                    numeric = true;
                } else if (auto i = std::get_if<qint64>(&s)) {
                    total += Decimal::fromInt(*i);
                    numeric = true;
                } else if (!v.isNull()) {
                    other = true;
                }
            }
        }
        // Needs at least one number and no foreign value; a column whose numbers add up to zero
        // therefore shows a zero total and not an empty cell.
        auto *item = new QTableWidgetItem(numeric && !other ? total.toStringComma() : QString());
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the new item and deletes the one it replaces, so repeated
        // updates do not pile up items.
        footer->setItem(0, c, item);
    }
    syncFooter();
}

// Copies the grid's column order, hidden flags, widths and scroll position to the footer, so each
// sum stands under its own column. The grid is the model here and is never changed.
void ChargesGridWindow::syncFooter()
{
    QHeaderView *h = grid->horizontalHeader();
    QHeaderView *fh = footer->horizontalHeader();
    // The two headers can differ in column count while a new query is being loaded, so only the
    // common part is aligned.
    const int n = qMin(h->count(), fh->count());
    // Settles the places from left to right. For a grid order of 2, 0, 1 and a footer in order 0,
    // 1, 2, the first step moves column 2 to place 0, which already gives 2, 0, 1, and the later
    // steps find nothing to move.
    for (int v = 0; v < n; ++v) {
        const int c = h->logicalIndex(v);
        if (fh->visualIndex(c) != v)
            fh->moveSection(fh->visualIndex(c), v);
    }
    // This pass goes by logical index, which stays the same for a column wherever it has been
    // moved.
    for (int c = 0; c < n; ++c) {
        footer->setColumnHidden(c, grid->isColumnHidden(c));
        footer->setColumnWidth(c, grid->columnWidth(c));
    }
    // The scroll connection fires only when the grid's bar moves, so after a change of widths the
    // position has to be copied here.
    footer->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->value());
}

// Reads the displayed text, so the result is as fresh as the last updateSums. An unknown field, or
// a column the footer does not have yet, gives an empty string.
QString ChargesGridWindow::footerText(const QString &field) const
{
    const int c = IBQuerySelect.fieldIndex(field);
    if (c < 0 || c >= footer->columnCount() || !footer->item(0, c))
        return QString();
    return footer->item(0, c)->text();
}

// ------------------------------------------------------------ registration

void registerReportDialogs()
{
    // Only stores factories; no window is built by these calls. Each name must equal the instance
    // name that the window gives itself, so a rename has to be made in both places.
    windows::registerWindow(QStringLiteral("AViborPeriod"), [](QWidget *p) { return new PeriodSelectionDialog(p); });
    windows::registerWindow(QStringLiteral("ASvodKoplateVibor"), [](QWidget *p) { return new SinglePeriodDialog(p); });
    // SelectionDialog is registered twice, so these two factories pass the name, caption and
    // button name that the other dialogs set for themselves.
    windows::registerWindow(QStringLiteral("ASvodKoplateVibor1"), [](QWidget *p) {
        return new SelectionDialog(QStringLiteral("ASvodKoplateVibor1"), QStringLiteral("Отбор"), "sButton3", p);
    });
    windows::registerWindow(QStringLiteral("AViborViborkaLS"), [](QWidget *p) {
        return new SelectionDialog(QStringLiteral("AViborViborkaLS"), QStringLiteral("Выборка лицевых счетов"),
                                   "sButton1", p);
    });
    windows::registerWindow(QStringLiteral("AViborSumma"), [](QWidget *p) { return new SumConditionDialog(p); });
    windows::registerWindow(QStringLiteral("AViborSummaP"), [](QWidget *p) { return new PercentConditionDialog(p); });
    windows::registerWindow(QStringLiteral("AOtchetSpisokCombo"), [](QWidget *p) { return new RegisterChoiceDialog(p); });
    windows::registerWindow(QStringLiteral("AViborAktSverki"), [](QWidget *p) { return new ReconciliationDialog(p); });
    windows::registerWindow(QStringLiteral("AViborPeriodNoOtbor"), [](QWidget *p) { return new PeriodRangeDialog(p); });
    windows::registerWindow(QStringLiteral("AViborDateSPo"), [](QWidget *p) { return new DateRangeDialog(p); });
    windows::registerWindow(QStringLiteral("AViborDom"), [](QWidget *p) { return new HouseChoiceDialog(p); });
    windows::registerWindow(QStringLiteral("AViborTypeOborot"), [](QWidget *p) { return new ReportTypeDialog(p); });
    windows::registerWindow(QStringLiteral("AViborRazrez"), [](QWidget *p) { return new BreakdownDialog(p); });
    windows::registerWindow(QStringLiteral("AFormcxGridNach"), [](QWidget *p) { return new ChargesGridWindow(p); });
}

} // namespace selections
