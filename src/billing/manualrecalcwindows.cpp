#include "billing/manualrecalcwindows.h"

#include "billing/moneyguard.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/numberedit.h"
#include "shell/formservices.h"
#include "shell/lookup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace billing {

namespace {

refbooks::BookDescription manualBook(ManualKind kind)
{
    const QString stem = manualStem(kind);
    refbooks::BookDescription d;
    d.table = manualTable(kind);
    d.caption = kind == ManualKind::Recalculation ? QStringLiteral("Ручной перерасчет") : QStringLiteral("Ручной ввод сальдо");
    d.listQuery = QStringLiteral("select T_%1.*, USLUGS_NAME from T_%1 left join S_USLUGS on (%1_USLUGS_ID=USLUGS_ID)")
                      .arg(stem);
    d.columns = {{QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 200},
                 {stem + QStringLiteral("_SUMMA"), QStringLiteral("Сумма"), 90},
                 {stem + QStringLiteral("_OSNOV"), QStringLiteral("Основание"), 200}};
    refbooks::EditField sum;
    sum.column = stem + QStringLiteral("_SUMMA");
    sum.label = QStringLiteral("Сумма");
    sum.kind = refbooks::FieldKind::Decimal;
    refbooks::EditField basis;
    basis.column = stem + QStringLiteral("_OSNOV");
    basis.label = QStringLiteral("Основание");
    d.fields = {sum, basis};
    d.hasCode = false;
    d.hasName = false;
    d.deleteCheck = refbooks::DeleteCheck::None; // the companion goes with the document
    d.parentKeyColumn = stem + QStringLiteral("_NOMLS_ID");
    d.makeList = [kind](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookList * {
        return new ManualEntryList(desc, kind, parent);
    };
    d.makeEditor = [kind](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookEditor * {
        return new ManualEntryEditor(desc, kind, parent);
    };
    return d;
}

} // namespace

refbooks::BookDescription manualRecalcBook()
{
    return manualBook(ManualKind::Recalculation);
}

refbooks::BookDescription manualBalanceBook()
{
    return manualBook(ManualKind::OpeningBalance);
}

// ---------------------------------------------------------------- the list

ManualEntryList::ManualEntryList(const refbooks::BookDescription &d, ManualKind kind, QWidget *parent)
    : BookList(d, parent), m_kind(kind)
{
    orderClause = QStringLiteral(" order by %1_NPP ").arg(manualStem(kind));
    auto *box = static_cast<QVBoxLayout *>(layout());
    footerSum = new QLabel(this);
    footerSum->setObjectName(QStringLiteral("FooterSum"));
    footerSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->insertWidget(box->indexOf(grid) + 1, footerSum);
    if (kind == ManualKind::OpeningBalance) {
        serviceFilter = new QComboBox(this);
        serviceFilter->setObjectName(QStringLiteral("sComboBoxUslugs"));
        box->insertWidget(box->indexOf(grid), serviceFilter);
        connect(serviceFilter, &QComboBox::activated, this, [this](int index) { chooseServiceFilter(index); });
    }
    connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] { updateFooter(); });
}

void ManualEntryList::setDocumentFilter(int document)
{
    m_document = document;
    applyFilters();
}

void ManualEntryList::applyFilters()
{
    const QString stem = manualStem(m_kind);
    filterConditions.clear();
    filterParams.clear();
    if (m_document != 0) {
        filterConditions << stem + QStringLiteral("_DOC_ID = ?");
        filterParams << m_document;
    }
    if (m_serviceCode != 0) {
        filterConditions << stem + QStringLiteral("_USLUGS_ID = ?");
        filterParams << m_serviceCode;
    }
}

void ManualEntryList::fillServiceFilter()
{
    if (!serviceFilter)
        return;
    serviceFilter->clear();
    m_serviceCodes.clear();
    serviceFilter->addItem(QStringLiteral("расчеты по всем услугам"));
    fb::Transaction tr(&app().IBDatabase1);
    fb::Query q(&app().IBDatabase1, &tr);
    q.setSql(QStringLiteral(" select USLUGS_ID, USLUGS_NAME from S_USLUGS order by USLUGS_NAME "));
    q.open();
    for (const auto &r : q.rows()) {
        m_serviceCodes << int(r.at(0).toInt());
        serviceFilter->addItem(r.at(1).toString());
    }
    tr.commit();
    serviceFilter->setCurrentIndex(0);
    m_serviceCode = 0;
    applyFilters();
}

void ManualEntryList::chooseServiceFilter(int index)
{
    if (serviceFilter && serviceFilter->currentIndex() != index)
        serviceFilter->setCurrentIndex(index);
    m_serviceCode = index <= 0 || index > m_serviceCodes.size() ? 0 : m_serviceCodes.at(index - 1);
    applyFilters();
    reopen();
}

void ManualEntryList::showEvent(QShowEvent *e)
{
    // The filter box is filled once; the query is opened by the family.
    if (!e->spontaneous() && !m_filterFilled) {
        fillServiceFilter();
        m_filterFilled = true;
    }
    BookList::showEvent(e);
}

void ManualEntryList::updateFooter()
{
    Decimal total;
    const QString column = manualStem(m_kind) + QStringLiteral("_SUMMA");
    for (int r = 0; r < rowCount(); ++r)
        total += value(r, column).toDecimal(2);
    footerSum->setText(QStringLiteral("Итого: ") + total.rescaled(2).toStringComma(2));
}

void ManualEntryList::deleteRow()
{
    if (rowCount() == 0)
        return;
    if (!refbooks::archiveGuard(this))
        return;
    if (!confirmDelete())
        return;
    try {
        deleteManualEntry(app().IBDatabase1, m_kind, currentKey());
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        return;
    }
    reopen();
}

// ---------------------------------------------------------------- the card

ManualEntryEditor::ManualEntryEditor(const refbooks::BookDescription &d, ManualKind kind, QWidget *parent)
    : BookEditor(d, parent), m_kind(kind)
{
    const QString stem = manualStem(kind);
    const forms::LookupPair group = forms::makeLookupPair(mainPage, stem + QStringLiteral("_USLUGS_ID"),
                                                          QStringLiteral("USLUGS_NAME"));
    groupKey = group.key;
    groupName = group.name;
    fieldsLayout->insertRow(1, QStringLiteral("Услуга"), groupName);
    connect(groupName, &LookupEdit::buttonClicked, this, [this] { chooseGroup(); });
    sumEdit = qobject_cast<QLineEdit *>(input(stem + QStringLiteral("_SUMMA")));
    basisEdit = qobject_cast<QLineEdit *>(input(stem + QStringLiteral("_OSNOV")));
    shareCombo = new QComboBox(mainPage);
    shareCombo->setObjectName(QStringLiteral("DOLI_NAME"));
    shareCombo->setEditable(false);
    fieldsLayout->addRow(QStringLiteral("Доля"), shareCombo);
    connect(shareCombo, &QComboBox::activated, this, [this] { markChanges(); });
    documentKey = forms::makeKeyEdit(mainPage, stem + QStringLiteral("_DOC_ID"));
}

QSpinBox *ManualEntryEditor::accountKey() const
{
    return qobject_cast<QSpinBox *>(input(manualStem(m_kind) + QStringLiteral("_NOMLS_ID")));
}

void ManualEntryEditor::fillShares(int account, int selectKey, bool byKey)
{
    const QList<ManualShareChoice> choices = manualShareChoices(app().IBDatabase1, account);
    shareCombo->clear();
    ShareKeys.clear();
    for (const ManualShareChoice &c : choices) {
        shareCombo->addItem(c.label);
        ShareKeys << c.key;
    }
    shareCombo->setCurrentIndex(byKey ? shareIndex(choices, selectKey) : 0);
}

void ManualEntryEditor::afterClear()
{
    BookEditor::afterClear();
    // A new row: the account from the list, no document, the first share entry.
    documentKey->setValue(-1);
    groupKey->setValue(-1);
    fillShares(accountKey() ? accountKey()->value() : -1, 0, false);
}

void ManualEntryEditor::loadRow()
{
    const QString stem = manualStem(m_kind);
    m_row.clear();
    fb::Transaction tr(&app().IBDatabase1);
    fb::Query q(&app().IBDatabase1, &tr);
    q.setSql(QStringLiteral(" select M.*, USLUGS_NAME from T_%1 M left join S_USLUGS on (M.%1_USLUGS_ID = USLUGS_ID) "
                            " where M.%1_NPP = ? ")
                 .arg(stem));
    q.setParam(0, EditNpp);
    q.open();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    tr.commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void ManualEntryEditor::showRow()
{
    if (m_row.isEmpty())
        return;
    const QString stem = manualStem(m_kind);
    auto v = [this, &stem](const char *suffix) { return m_row.value(stem + QLatin1String(suffix)); };
    keyEdit->setValue(int(v("_NPP").toInt()));
    if (QSpinBox *a = accountKey())
        a->setValue(int(v("_NOMLS_ID").toInt()));
    const fb::Value sum = v("_SUMMA");
    if (auto *n = qobject_cast<NumberEdit *>(sumEdit)) {
        if (sum.isNull())
            n->clearValue();
        else
            n->setValue(sum.toDecimal(2));
    }
    basisEdit->setText(v("_OSNOV").toString());
    groupKey->setValue(v("_USLUGS_ID").isNull() ? -1 : int(v("_USLUGS_ID").toInt()));
    groupName->setText(m_row.value(QStringLiteral("USLUGS_NAME")).toString());
    documentKey->setValue(v("_DOC_ID").isNull() ? -1 : int(v("_DOC_ID").toInt()));
    fillShares(int(v("_NOMLS_ID").toInt()), int(v("_DOLI_ID").toInt()), true);
}

ManualEntry ManualEntryEditor::entry() const
{
    ManualEntry e;
    e.npp = keyEdit->value();
    e.account = accountKey() ? accountKey()->value() : -1;
    const QString t = sumEdit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    e.sum = t.isEmpty() ? Decimal() : Decimal::parse(t).value_or(Decimal());
    e.groupCode = groupKey->value();
    e.basis = basisEdit->text();
    const int i = shareCombo->currentIndex();
    e.share = i >= 0 && i < ShareKeys.size() ? ShareKeys.at(i) : 0;
    e.document = documentKey->value();
    return e;
}

void ManualEntryEditor::writeRow(bool insert)
{
    ManualEntry e = entry();
    const QString refusal = manualEntryRefusal(app().IBDatabase1, e);
    if (!refusal.isEmpty()) {
        msg::warning(refusal);
        refuseWrite();
        return;
    }
    if (insert)
        e.npp = -1;
    else if (!readManualEntry(app().IBDatabase1, m_kind, e.npp)) {
        // Gone meanwhile: an update would write a companion of no document.
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны."));
        refuseWrite();
        return;
    }
    try {
        saveManualEntry(app().IBDatabase1, m_kind, e);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        refuseWrite();
        return;
    }
    keyEdit->setValue(e.npp);
    if (Caller && Caller->isVisible())
        Caller->reopenOn(e.npp);
}

void ManualEntryEditor::chooseGroup()
{
    const auto c = lookup::choose(QStringLiteral("A_S_USLUGS"), groupKey->value());
    if (!c)
        return;
    groupKey->setValue(c->npp); // the group's code USLUGS_ID
    groupName->setText(c->name);
    markChanges();
}

} // namespace billing
