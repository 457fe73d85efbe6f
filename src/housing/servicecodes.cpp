#include "servicecodes.h"

#include "gridhint.h"
#include "servicerules.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace housing {

namespace {
const QString kCodesSelect = QStringLiteral(
    " select S_USLUGS.*, S_USLUG.USLUG_NAME from S_USLUGS left join S_USLUG on (USLUGS_USLUG_ID=USLUG_NPP) ");
const char *const kFullRecalc = "N186"; // the main menu's full recalculation
} // namespace

ServiceCodeList::ServiceCodeList(const refbooks::BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    attachGridHint(grid);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel3"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("Правила расчета"), panel));
    ruleCombo = new QComboBox(panel);
    ruleCombo->setObjectName(QStringLiteral("sComboBoxUSL"));
    ruleCombo->setEditable(false); // typing is no choice
    row->addWidget(ruleCombo, 1);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, panel);
    connect(ruleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && isVisible())
            reopen();
    });

    auto *bottom = findChild<QWidget *>(QStringLiteral("Panel2"));
    auto *buttons = qobject_cast<QHBoxLayout *>(bottom->layout());
    recalcButton = new QPushButton(QStringLiteral("Полный перерасчет"), bottom);
    recalcButton->setObjectName(QStringLiteral("sButton3"));
    recalcButton->setAutoDefault(false);
    buttons->insertWidget(buttons->count() - 1, recalcButton);
    // The full recalculation is the main menu's; until it is there the
    // button stays off.
    auto follow = [this] { recalcButton->setEnabled(windows::isRegistered(QLatin1String(kFullRecalc))); };
    follow();
    connect(windows::notifier(), &windows::Notifier::changed, this, follow);
    connect(recalcButton, &QPushButton::clicked, this, [] { windows::open(QLatin1String(kFullRecalc)); });
}

void ServiceCodeList::fillRules()
{
    m_filling = true;
    ruleCombo->clear();
    RuleKeys.clear();
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select S_USLUG.*  from S_USLUG order by USLUG_NAME"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        ruleCombo->addItem(q.field(QStringLiteral("USLUG_NAME")).toString());
        RuleKeys.append(int(q.field(QStringLiteral("USLUG_NPP")).toInt()));
    }
    q.transaction()->commit();
    ruleCombo->setCurrentIndex(RuleKeys.isEmpty() ? -1 : 0);
    m_filling = false;
}

int ServiceCodeList::currentRule() const
{
    const int i = ruleCombo->currentIndex();
    return i >= 0 && i < RuleKeys.size() ? RuleKeys.at(i) : -1;
}

void ServiceCodeList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        fillRules();
        FilterAdjusted = false;
        if (LookupMode) {
            // The opener holds a service code: show its rule and stand on it.
            fb::Query q(&app().IBDatabase1);
            q.setSql(QStringLiteral(" select USLUGS_NPP, USLUGS_USLUG_ID from S_USLUGS where USLUGS_ID = ? "));
            q.setParam(0, LocateNpp);
            q.open();
            if (!q.isEmpty()) {
                const int rule = RuleKeys.indexOf(int(q.field(1).toInt()));
                if (rule >= 0 && rule != ruleCombo->currentIndex()) {
                    m_filling = true;
                    ruleCombo->setCurrentIndex(rule);
                    m_filling = false;
                    FilterAdjusted = true;
                }
                LocateNpp = int(q.field(0).toInt());
            } else {
                LocateNpp = -1;
            }
            q.transaction()->commit();
        }
    }
    BookList::showEvent(e);
}

QString ServiceCodeList::listSql() const
{
    if (RuleKeys.isEmpty())
        return kCodesSelect;
    return kCodesSelect + QStringLiteral("\n where (USLUGS_USLUG_ID = ?) ");
}

QList<fb::Value> ServiceCodeList::listParams() const
{
    if (RuleKeys.isEmpty())
        return {};
    return {currentRule()};
}

void ServiceCodeList::chooseRow()
{
    BookList::chooseRow();
    if (Chosen) {
        const int row = currentRow();
        ChosenNpp = row < 0 ? -1 : int(value(row, QStringLiteral("USLUGS_ID")).toInt());
    }
}

bool ServiceCodeEditor::inputValid()
{
    if (!BookEditor::inputValid())
        return false;
    const bool inserting = !forms::captionIsEdit(windowTitle());
    const int npp = inserting ? 0 : keyEdit->value();
    const int code = codeEdit ? codeEdit->value() : -1;
    const int centre = int(columnValue(QStringLiteral("USLUGS_ID_GCJS")).toInt());
    const QString refusal = serviceCodeSaveRefusal(app().IBDatabase1, npp, code, centre);
    if (!refusal.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), refusal, msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    return true;
}

} // namespace housing
