/*
 * Provides the list and the card for the rules that spread an account's charges over its shares.
 * shareRulesBook describes the table and supplies the factories, and registration makes the book
 * known to the registry. The list narrows its rows by service group and shows the sum of their
 * percents. The card keeps group and shares in key fields beside the visible names; columnValue
 * hands those keys to the base class, inputValid has shareRuleRefusal check them, and writeRow
 * composes the description just before the save.
 */
#include "billing/sharedistributionwindows.h"

#include "billing/sharedistribution.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

namespace billing {

namespace {

// The service group of a code: its name, or nothing.
std::optional<QString> groupNameOf(int groupId)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select USLUGS_NPP, USLUGS_NAME from S_USLUGS where USLUGS_ID = ?"));
    q.setParam(0, groupId);
    q.open();
    std::optional<QString> out;
    // No row gives an empty optional, which keeps an unknown code apart from a group whose name is
    // blank.
    if (!q.isEmpty())
        out = q.field(1).toString();
    q.transaction()->commit();
    return out;
}

} // namespace

refbooks::BookDescription shareRulesBook()
{
    using namespace refbooks;
    BookDescription d;
    d.table = QStringLiteral("T_NACHPERDOLA");
    d.caption = QStringLiteral("Перераспределение с л.с. на долю");
    d.listQuery = QStringLiteral("select T_NACHPERDOLA.*, USLUGS_NAME from T_NACHPERDOLA "
                                 "left join S_USLUGS on (NACHPERDOLA_USLUGS_ID = USLUGS_ID)");
    d.columns = {{QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 200},
                 {QStringLiteral("NACHPERDOLA_PROCENT"), QStringLiteral("Процент"), 70},
                 {QStringLiteral("NACHPERDOLA_OPISANIE"), QStringLiteral("Описание операции"), 300}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("NACHPERDOLA_NOMLS_ID");
    // Just these two inputs come from the description. The card builds the group, shares,
    // description and check boxes itself, and each of those columns needs its own branch in
    // ShareRuleEditor::columnValue.
    d.fields = {{QStringLiteral("NACHPERDOLA_PROCENT"), QStringLiteral("Перераспределять процент от начисленй"),
                 FieldKind::Decimal},
                {QStringLiteral("NACHPERDOLA_OSNOV"), QStringLiteral("Основание"), FieldKind::Text}};
    d.makeList = [](QWidget *p, const BookDescription &desc) { return new ShareRulesList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) { return new ShareRuleEditor(desc, p); };
    return d;
}

void registerShareDistributionWindows()
{
    refbooks::registerBook(shareRulesBook());
}

// ---------------------------------------------------------------- the list

ShareRulesList::ShareRulesList(const refbooks::BookDescription &d, QWidget *parent) : refbooks::BookList(d, parent)
{
    orderClause = QStringLiteral("order by NACHPERDOLA_NPP");
    groupFilter = new QComboBox(this);
    groupFilter->setObjectName(QStringLiteral("sComboBox1"));
    percentSum = new QLabel(this);
    percentSum->setObjectName(QStringLiteral("FooterPercent"));
    percentSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto *l = qobject_cast<QVBoxLayout *>(layout())) {
        // The second index already counts the box inserted here, so the order of these two calls
        // decides where they land.
        l->insertWidget(1, groupFilter);
        l->insertWidget(3, percentSum);
    }
    // activated fires when the user picks an entry, not on setCurrentIndex, so code that changes
    // the box has to call applyFilter itself.
    connect(groupFilter, &QComboBox::activated, this, [this] { applyFilter(); });
    // The sum is taken anew after each model reset, which covers filtering and rereading alike.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] { updateSum(); });
}

void ShareRulesList::fillGroups()
{
    // The chosen group is remembered by its code, not its position, since the refilled list may be
    // ordered differently.
    const QVariant chosen = groupFilter->currentData();
    QSignalBlocker block(groupFilter);
    groupFilter->clear();
    // This entry carries no data, and the invalid value it returns is what means "no filter" in
    // applyFilter and showEvent.
    groupFilter->addItem(QStringLiteral("расчеты по всем услугам"));
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select USLUGS_ID, USLUGS_NAME from S_USLUGS order by USLUGS_NAME"));
    q.open();
    for (const auto &r : q.rows())
        groupFilter->addItem(r.at(1).toString(), int(r.at(0).toInt()));
    q.transaction()->commit();
    // A group that has left the table is not found, and the box falls back to the entry for all
    // services.
    const int i = chosen.isValid() ? groupFilter->findData(chosen) : 0;
    groupFilter->setCurrentIndex(i < 0 ? 0 : i);
}

void ShareRulesList::applyFilter()
{
    // Conditions and parameters are cleared and filled together, because each question mark takes
    // its value by position.
    filterConditions.clear();
    filterParams.clear();
    const QVariant group = groupFilter->currentData();
    if (group.isValid()) {
        filterConditions << QStringLiteral("NACHPERDOLA_USLUGS_ID = ?");
        filterParams << group.toInt();
    }
    reopen();
}

void ShareRulesList::filterByGroup(int groupId)
{
    // A negative code, like one that is not in the list, selects the entry for all services.
    const int i = groupId < 0 ? 0 : groupFilter->findData(groupId);
    groupFilter->setCurrentIndex(i < 0 ? 0 : i);
    applyFilter();
}

// Adds up the rows shown, whatever their source, so the figure may pass 100 without a rule being
// wrong: 60 from the account and 70 from a share show 130.00. Nulls are skipped. The sum works at
// two decimals while the check before a save uses four: three rules of 33.3333 show 99.99 here and
// count as 99.9999 there.
void ShareRulesList::updateSum()
{
    Decimal sum(0, 2);
    for (int r = 0; r < rowCount(); ++r) {
        const fb::Value v = value(r, QStringLiteral("NACHPERDOLA_PROCENT"));
        if (!v.isNull())
            sum += v.toDecimal(2);
    }
    percentSum->setText(sum.rescaled(2).toString());
}

void ShareRulesList::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // the groups and the filter then stay as they are.
    if (!e->spontaneous()) {
        fillGroups();
        // The filter shown is the filter the rows are read with.
        filterConditions.clear();
        // The filter is set before the base handler runs, so a read started there already uses it.
        // applyFilter would also reopen the list.
        filterParams.clear();
        if (groupFilter->currentData().isValid()) {
            filterConditions << QStringLiteral("NACHPERDOLA_USLUGS_ID = ?");
            filterParams << groupFilter->currentData().toInt();
        }
    }
    refbooks::BookList::showEvent(e);
}

// ---------------------------------------------------------------- the card

ShareRuleEditor::ShareRuleEditor(const refbooks::BookDescription &d, QWidget *parent) : refbooks::BookEditor(d, parent)
{
    // "Услуга" stands right under the key.
    const forms::LookupPair pair =
        forms::makeLookupPair(mainPage, QStringLiteral("NACHPERDOLA_USLUGS_ID"), QStringLiteral("USLUGS_NAME"));
    groupKey = pair.key;
    groupName = pair.name;
    fieldsLayout->insertRow(1, new QLabel(QStringLiteral("Услуга"), mainPage), groupName);
    connect(groupName, &LookupEdit::buttonClicked, this, [this] { chooseGroup(); });

    // Makes a share box together with its hidden partner, the key. The key pointer is passed by
    // reference so that the member is assigned here, while the slot copies the pointer, because
    // the reference ends with this call.
    auto shareList = [this](const char *name, const char *keyName, QSpinBox *&key) {
        auto *c = new QComboBox(mainPage);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false); // typing into the list is ignored
        key = forms::makeKeyEdit(mainPage, QLatin1String(keyName));
        key->setRange(-1, INT_MAX);
        connect(c, &QComboBox::currentIndexChanged, this, [c, key](int i) {
            // No selection has index -1 and gives key 0, the account.
            key->setValue(i < 0 ? 0 : c->itemData(i).toInt());
        });
        return c;
    };
    sourceShare = shareList("DOLI_NAME1", "NACHPERDOLA_DOLI_ID1", sourceKey);
    targetShare = shareList("DOLI_NAME2", "NACHPERDOLA_DOLI_ID2", targetKey);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Доля с которой перераспределять"), mainPage), sourceShare);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Доля на которую перераспределять"), mainPage), targetShare);
    descriptionEdit = new QLineEdit(mainPage);
    descriptionEdit->setObjectName(QStringLiteral("NACHPERDOLA_OPISANIE"));
    // The text is read-only because writeRow composes it from the two share boxes at each save.
    descriptionEdit->setReadOnly(true);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Описание"), mainPage), descriptionEdit);
    chargesCheck = new QCheckBox(QStringLiteral("Перераспределять начисления"), mainPage);
    chargesCheck->setObjectName(QStringLiteral("NACHPERDOLA_NACH"));
    benefitsCheck = new QCheckBox(QStringLiteral("Перераспределять льготы"), mainPage);
    benefitsCheck->setObjectName(QStringLiteral("NACHPERDOLA_LG"));
    fieldsLayout->addRow(chargesCheck);
    fieldsLayout->addRow(benefitsCheck);
}

// Without such an input the answer is -1, the same value that stands for no key elsewhere.
int ShareRuleEditor::account() const
{
    if (auto *s = qobject_cast<QSpinBox *>(input(QStringLiteral("NACHPERDOLA_NOMLS_ID"))))
        return s->value();
    return -1;
}

void ShareRuleEditor::fillShares(int account)
{
    const QList<ShareChoice> choices = shareChoices(app().IBDatabase1, account);
    for (QComboBox *c : {sourceShare, targetShare}) {
        // Clearing and filling would otherwise run the key slots several times; with signals
        // blocked the keys do not follow, so they are reset by hand below.
        QSignalBlocker block(c);
        c->clear();
        for (const ShareChoice &s : choices)
            c->addItem(s.text, s.key);
        // A combo box selects its first entry by itself when it is filled, so the blank state has
        // to be restored.
        c->setCurrentIndex(-1);
    }
    sourceKey->setValue(0);
    targetKey->setValue(0);
}

void ShareRuleEditor::afterClear()
{
    refbooks::BookEditor::afterClear();
    // -1 stands for no group chosen, and shareRuleRefusal turns it down until the user picks one.
    groupKey->setValue(-1);
    // A new rule starts with nothing chosen: saved as the account itself.
    fillShares(account());
}

void ShareRuleEditor::showRow()
{
    refbooks::BookEditor::showRow();
    // Without a loaded row there is nothing to select, and the fields stay as the base class left
    // them.
    if (m_row.isEmpty())
        return;
    const fb::Value group = m_row.value(QStringLiteral("NACHPERDOLA_USLUGS_ID"));
    setGroup(group.isNull() ? -1 : int(group.toInt()));
    // The shares must be filled before the selection below, since filling empties both boxes and
    // zeroes the keys.
    fillShares(int(m_row.value(QStringLiteral("NACHPERDOLA_NOMLS_ID")).toInt()));
    // Signals are live here, and the change from -1 to the found index carries the key into its
    // field. A stored share that is not in the list selects entry 0, so the card then holds the
    // account's key.
    auto select = [](QComboBox *c, const fb::Value &key) {
        const int i = c->findData(key.isNull() ? 0 : int(key.toInt()));
        c->setCurrentIndex(i < 0 ? 0 : i);
    };
    select(sourceShare, m_row.value(QStringLiteral("NACHPERDOLA_DOLI_ID1")));
    select(targetShare, m_row.value(QStringLiteral("NACHPERDOLA_DOLI_ID2")));
    descriptionEdit->setText(m_row.value(QStringLiteral("NACHPERDOLA_OPISANIE")).toString());
    chargesCheck->setChecked(m_row.value(QStringLiteral("NACHPERDOLA_NACH")).toInt() == 1);
    benefitsCheck->setChecked(m_row.value(QStringLiteral("NACHPERDOLA_LG")).toInt() == 1);
}

void ShareRuleEditor::setGroup(int groupId)
{
    groupKey->setValue(groupId);
    // An unknown code leaves the name blank but stays in the key field.
    groupName->setText(groupNameOf(groupId).value_or(QString()));
}

void ShareRuleEditor::chooseGroup()
{
    // The service groups' list is looked up by the group's code, and gives
    // the code back: the rule keeps the code, not the row key.
    const auto c = lookup::choose(QStringLiteral("A_S_USLUGS"), groupKey->value());
    // Nothing chosen: the group and the change mark stay untouched.
    if (!c)
        return;
    groupKey->setValue(c->npp);
    groupName->setText(c->name);
    markChanges();
}

// Answers for the inputs the card built itself and leaves other columns to the base class.
// inputValid reads the percent through it as well, so the check and the save see the same value.
fb::Value ShareRuleEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("NACHPERDOLA_USLUGS_ID"))
        return groupKey->value();
    if (column == QLatin1String("NACHPERDOLA_DOLI_ID1"))
        return sourceKey->value();
    if (column == QLatin1String("NACHPERDOLA_DOLI_ID2"))
        return targetKey->value();
    if (column == QLatin1String("NACHPERDOLA_OPISANIE"))
        return descriptionEdit->text();
    if (column == QLatin1String("NACHPERDOLA_NACH"))
        return chargesCheck->isChecked() ? 1 : 0;
    if (column == QLatin1String("NACHPERDOLA_LG"))
        return benefitsCheck->isChecked() ? 1 : 0;
    if (column == QLatin1String("NACHPERDOLA_PROCENT")) {
        // An empty percent is none moved.
        const fb::Value v = refbooks::BookEditor::columnValue(column);
        // The zero is a real value and not a null, so the check can convert it without a special
        // case.
        return v.isNull() ? fb::Value(Decimal(0, 0)) : v;
    }
    return refbooks::BookEditor::columnValue(column);
}

bool ShareRuleEditor::inputValid()
{
    if (!refbooks::BookEditor::inputValid())
        return false;
    const Decimal percent = columnValue(QStringLiteral("NACHPERDOLA_PROCENT")).toDecimal();
    // The mode is read from the window title, so the title must keep the form captionIsEdit
    // recognises. A new rule passes -1, so the key field cannot leave a stored rule out of the
    // sum.
    const bool inserting = !forms::captionIsEdit(windowTitle());
    const QString refusal = shareRuleRefusal(app().IBDatabase1, account(), inserting ? -1 : keyEdit->value(),
                                             groupKey->value(), sourceKey->value(), percent);
    if (refusal.isEmpty())
        return true;
    msg::show(QStringLiteral("Ошибка"), refusal, msg::Icon::Warning, int(msg::Button::Ok), this);
    // The focus goes to the input at fault: the percent when it is out of range or the sum passes
    // 100, otherwise the group.
    if (refusal == overHundredMessage() || percent < Decimal(0, 0) || percent > Decimal(100, 0))
        input(QStringLiteral("NACHPERDOLA_PROCENT"))->setFocus(Qt::OtherFocusReason);
    else
        groupName->setFocus(Qt::OtherFocusReason);
    return false;
}

void ShareRuleEditor::writeRow(bool insert)
{
    // The text is set before the base class writes, because columnValue takes the description from
    // this field.
    descriptionEdit->setText(ruleDescription(sourceShare->currentText(), targetShare->currentText()));
    refbooks::BookEditor::writeRow(insert);
}

} // namespace billing
