#include "metergroups.h"

#include "gridhint.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

const QString kGroupOwnSummaryRefusal = QStringLiteral(
    "Данная услуга указана, как суммарная для данной группы показаний счетчиков. Указывать эту услугу и в списке "
    "услуг и как суммарную одновременно нельзя!!");
const QString kServiceTwiceInGroupRefusal = QStringLiteral("В данной группе счетчиков уже есть счетчик по этой услуге!");
const QString kServiceInOtherGroupRefusal = QStringLiteral("Счетчик по данной услуге уже учтен в другой группе счетчиков!");

QString serviceIsSummaryRefusal(const QString &groupName)
{
    // The group's name runs straight into the second sentence.
    return QStringLiteral("Данная услуга указана, как суммарная для группы показаний счетчиков. ") + groupName
           + QStringLiteral("Указывать эту услугу и в списке услуг и как суммарную одновременно нельзя!");
}

namespace {

void warn(QWidget *parent, const QString &text)
{
    msg::show(QStringLiteral("Внимание"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
}

// Rows of a read-only query on its own short transaction.
QVector<QVector<fb::Value>> rowsOf(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.open();
    const QVector<QVector<fb::Value>> rows = q.rows();
    q.transaction()->commit();
    return rows;
}

} // namespace

QString meterGroupSaveRefusal(fb::Database &db, int groupNpp, int summaryService)
{
    const auto own = rowsOf(db,
                            QStringLiteral(" select SHGROUPUSLUG_USLUG_ID from T_SHGROUPUSLUG "
                                           " where SHGROUPUSLUG_SHETCHIKGROUP_ID = ? order by SHGROUPUSLUG_NPP "),
                            {groupNpp});
    for (const auto &row : own)
        if (row.at(0).toInt() == summaryService)
            return kGroupOwnSummaryRefusal;
    return {};
}

QString groupServiceSaveRefusal(fb::Database &db, int groupNpp, int service)
{
    const auto groups = rowsOf(db,
                               QStringLiteral(" select SHETCHIKGROUP_NAME, SHETCHIKGROUP_USLUG_ID from T_SHETCHIKGROUP "
                                              " order by SHETCHIKGROUP_NPP "),
                               {});
    for (const auto &row : groups)
        if (!row.at(1).isNull() && row.at(1).toInt() == service)
            return serviceIsSummaryRefusal(row.at(0).toString());
    const auto here = rowsOf(db,
                             QStringLiteral(" select count(*) from T_SHGROUPUSLUG "
                                            " where SHGROUPUSLUG_USLUG_ID = ? and SHGROUPUSLUG_SHETCHIKGROUP_ID = ? "),
                             {service, groupNpp});
    if (here.value(0).value(0).toInt() > 0)
        return kServiceTwiceInGroupRefusal;
    const auto elsewhere = rowsOf(db,
                                  QStringLiteral(" select count(*) from T_SHGROUPUSLUG "
                                                 " where SHGROUPUSLUG_USLUG_ID = ? and SHGROUPUSLUG_SHETCHIKGROUP_ID <> ? "),
                                  {service, groupNpp});
    if (elsewhere.value(0).value(0).toInt() > 0)
        return kServiceInOtherGroupRefusal;
    return {};
}

// ---------------------------------------------------------------- groups

MeterGroupEditor::MeterGroupEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    // The code is shown only; the row keeps the value it had.
    codeEdit->setReadOnly(true);
    codeEdit->setFocusPolicy(Qt::NoFocus);

    summaryNote = new QLabel(QStringLiteral(
                                 "Значение счетчика по группе услуг будет суммироваться в эту услугу. Например, "
                                 "заведены два счетчика по группам услуг: \"Холодная вода\" и \"Горячая вода\". "
                                 "Если у обоих указать услугу \"Водоотведение\", то показания счетчика по "
                                 "\"Водоотведению\" будут равны сумме показаний этих двух счетчиков."),
                             mainPage);
    summaryNote->setObjectName(QStringLiteral("Label4"));
    summaryNote->setWordWrap(true);
    fieldsLayout->addRow(summaryNote);

    auto *more = new QGroupBox(QStringLiteral("Дополнительно"), mainPage);
    more->setObjectName(QStringLiteral("GroupBox1"));
    auto *boxes = new QVBoxLayout(more);
    const QString vendor = QStringLiteral(" \"Текон-Автоматика\"");
    coldWaterBox = new QCheckBox(QStringLiteral("ХВС для ввода показаний из файла по формату НПО") + vendor, more);
    coldWaterBox->setObjectName(QStringLiteral("SHETCHIKGROUP_HVS"));
    hotWaterBox = new QCheckBox(QStringLiteral("ГВС для ввода показаний из файла по формату НПО") + vendor, more);
    hotWaterBox->setObjectName(QStringLiteral("SHETCHIKGROUP_GVS"));
    boxes->addWidget(coldWaterBox);
    boxes->addWidget(hotWaterBox);
    fieldsLayout->addRow(more);
    for (QCheckBox *b : {coldWaterBox, hotWaterBox})
        connect(b, &QCheckBox::toggled, this, [this] { markChanges(); });

    // The group's services hang on the written group: the family's page
    // guard asks to save first.
    servicesPage = extraPage;
    pages->setTabText(pages->indexOf(extraPage), QStringLiteral("Услуги"));
    auto *l = new QVBoxLayout(servicesPage);
    l->setContentsMargins(0, 0, 0, 0);
    servicesPanel = new QWidget(servicesPage);
    servicesPanel->setObjectName(QStringLiteral("PanelSHETCHIKGROUP_SHGROUPUSLUG"));
    l->addWidget(servicesPanel);
    connect(pages, &QTabWidget::currentChanged, this, &MeterGroupEditor::pageChanged);
}

void MeterGroupEditor::pageChanged(int index)
{
    if (pages->widget(index) != servicesPage || !forms::captionIsEdit(windowTitle()))
        return;
    auto *services = windows::instanceAs<BookList>(QStringLiteral("A_T_SHGROUPUSLUG"));
    if (!services)
        return;
    services->dock(servicesPanel, keyEdit->value());
    // What the docked list holds is no value of the group's card.
    for (QWidget *w : services->findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
    services->setProperty("noSnapshot", true);
}

void MeterGroupEditor::afterClear()
{
    BookEditor::afterClear();
    coldWaterBox->setChecked(false);
    hotWaterBox->setChecked(false);
}

void MeterGroupEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    coldWaterBox->setChecked(m_row.value(QStringLiteral("SHETCHIKGROUP_HVS")).toInt() == 1);
    hotWaterBox->setChecked(m_row.value(QStringLiteral("SHETCHIKGROUP_GVS")).toInt() == 1);
}

fb::Value MeterGroupEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("SHETCHIKGROUP_HVS"))
        return coldWaterBox->isChecked() ? 1 : 0;
    if (column == QLatin1String("SHETCHIKGROUP_GVS"))
        return hotWaterBox->isChecked() ? 1 : 0;
    return BookEditor::columnValue(column);
}

bool MeterGroupEditor::inputValid()
{
    if (!BookEditor::inputValid())
        return false;
    // A new group has no services yet; its key is -1 until it is written.
    const int group = forms::captionIsEdit(windowTitle()) ? keyEdit->value() : -1;
    const int summary = int(columnValue(QStringLiteral("SHETCHIKGROUP_USLUG_ID")).toInt());
    const QString r = group > 0 ? meterGroupSaveRefusal(app().IBDatabase1, group, summary) : QString();
    if (!r.isEmpty()) {
        warn(this, r);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- services of a group

GroupServiceEditor::GroupServiceEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent) {}

bool GroupServiceEditor::inputValid()
{
    if (!BookEditor::inputValid())
        return false;
    const int group = int(columnValue(QStringLiteral("SHGROUPUSLUG_SHETCHIKGROUP_ID")).toInt());
    const int service = int(columnValue(QStringLiteral("SHGROUPUSLUG_USLUG_ID")).toInt());
    const QString r = groupServiceSaveRefusal(app().IBDatabase1, group, service);
    if (!r.isEmpty()) {
        warn(this, r);
        return false;
    }
    return true;
}

BookDescription meterGroupsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SHETCHIKGROUP");
    d.caption = QStringLiteral("Счетчик по группе услуг");
    d.listQuery = QStringLiteral(" select * from T_SHETCHIKGROUP ");
    d.columns = {{"SHETCHIKGROUP_NAME", "Наименование", 300}};
    EditField summary{"SHETCHIKGROUP_USLUG_ID", "Суммировать в", FieldKind::Lookup};
    summary.lookupTable = QStringLiteral("S_USLUG");
    d.fields = {summary};
    d.uniqueCode = false;
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * {
        auto *l = new BookList(desc, p);
        attachGridHint(l->grid);
        return l;
    };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new MeterGroupEditor(desc, p); };
    return d;
}

BookDescription groupServicesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SHGROUPUSLUG");
    d.caption = QStringLiteral("Список услуг для счетчика");
    d.listQuery = QStringLiteral(" select T_SHGROUPUSLUG.*, USLUG_NAME from T_SHGROUPUSLUG "
                                 " left join S_USLUG on (SHGROUPUSLUG_USLUG_ID=USLUG_NPP) ");
    d.columns = {{"USLUG_NAME", "Услуга", 300}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    EditField service{"SHGROUPUSLUG_USLUG_ID", "Услуга", FieldKind::Lookup};
    service.lookupTable = QStringLiteral("S_USLUG");
    service.required = true;
    d.fields = {service};
    d.parentKeyColumn = QStringLiteral("SHGROUPUSLUG_SHETCHIKGROUP_ID");
    d.deleteCheck = DeleteCheck::None;
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * {
        auto *l = new BookList(desc, p);
        attachGridHint(l->grid);
        return l;
    };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new GroupServiceEditor(desc, p); };
    return d;
}

} // namespace housing
