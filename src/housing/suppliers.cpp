#include "suppliers.h"

#include "gridhint.h"

#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace refbooks;

namespace housing {

namespace {

const char *const kMemberFlags[4] = {"USLUG_USL_NACH", "USLUG_USL_NACHPER", "USLUG_USL_LGOT", "USLUG_USL_LGOTPER"};

QWidget *panelPage(QTabWidget *pages, const char *sheet, const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(sheet));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    pages->insertTab(pages->count() - 1, page, title);
    return page;
}

} // namespace

BookDescription suppliersBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_POSTAVSHIKS");
    d.caption = QStringLiteral("Организации");
    d.listQuery = QStringLiteral("select POSTAVSHIKS_NPP, POSTAVSHIKS_NAME from S_POSTAVSHIKS");
    d.columns = {{"POSTAVSHIKS_NPP", "Код"}, {"POSTAVSHIKS_NAME", "Наименование", 300}};
    d.fields = {{"POSTAVSHIKS_URADRES", "Юридический адрес"}, {"POSTAVSHIKS_FAKTADRES", "Фактический адрес"},
                {"POSTAVSHIKS_TELEPHONE", "Телефон"},
                editField("POSTAVSHIKS_INN", "ИНН", FieldKind::Text, fieldrules::Kind::Inn),
                editField("POSTAVSHIKS_KPP", "КПП", FieldKind::Text, fieldrules::Kind::Kpp)};
    d.uniqueCode = false;
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new SupplierEditor(desc, p); };
    return d;
}

BookDescription supplierAccountsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_POSTAVSHIKSRS");
    d.caption = QStringLiteral("Расчетные счета");
    d.listQuery = QStringLiteral(
        " select POSTAVSHIKSRS_NPP, POSTAVSHIKSRS_ID, POSTAVSHIKSRS_RS, POSTAVSHIKSRS_POSTAVSHIKS_ID, POSTAVSHIKSRS_BANK_ID, "
        " POSTAVSHIKS_NAME, BANK_NAME from S_POSTAVSHIKSRS "
        " left join S_POSTAVSHIKS on (POSTAVSHIKSRS_POSTAVSHIKS_ID=POSTAVSHIKS_NPP) "
        " left join S_BANK on (POSTAVSHIKSRS_BANK_ID=BANK_NPP) ");
    d.columns = {{"POSTAVSHIKSRS_ID", "Код"}, {"POSTAVSHIKSRS_RS", "Р/с", 160}, {"POSTAVSHIKS_NAME", "Организация", 160},
                 {"BANK_NAME", "Банк", 160}};
    d.nameColumn = QStringLiteral("POSTAVSHIKSRS_RS");
    d.nameLabel = QStringLiteral("Расчетный счет");
    // Keyed to the БИК of the bank chosen.
    d.nameRule = fieldrules::Kind::SettlementAccount;
    d.nameRelated = QStringLiteral("BANK_BIK");
    EditField bank{"POSTAVSHIKSRS_BANK_ID", "Банк", FieldKind::Lookup};
    bank.lookupTable = QStringLiteral("S_BANK");
    d.fields = {bank};
    d.parentKeyColumn = QStringLiteral("POSTAVSHIKSRS_POSTAVSHIKS_ID");
    d.deleteCheck = DeleteCheck::None;
    d.uniqueCode = false;
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new SupplierAccountEditor(desc, p); };
    return d;
}

BookDescription supplierServicesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_USLUGPOST");
    d.caption = QStringLiteral("Услуги по поставщику");
    d.listQuery = QStringLiteral(" select T_USLUGPOST.*, S_USLUG.USLUG_NAME from T_USLUGPOST "
                                 " left join S_USLUG on (USLUGPOST_USLUG_ID=USLUG_NPP) ");
    d.columns = {{"USLUG_NAME", "Услуга", 300}};
    d.hasCode = false;
    d.nameColumn = QStringLiteral("USLUGPOST_NONAME");
    EditField service{"USLUGPOST_USLUG_ID", "Усдуга", FieldKind::Lookup};
    service.lookupTable = QStringLiteral("S_USLUG");
    d.fields = {service};
    d.parentKeyColumn = QStringLiteral("USLUGPOST_POSTAVSHIKS_ID");
    d.deleteCheck = DeleteCheck::None;
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new SupplierServiceEditor(desc, p); };
    return d;
}

BookDescription serviceMembersBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_USLUG_USL");
    d.caption = QStringLiteral("Услуги");
    d.listQuery = QStringLiteral(
        " select S_USLUG_USL.*, S_USLUGS.USLUGS_NAME, S_DANET1.DANET_NAME as DANET_NACH, "
        " S_DANET2.DANET_NAME as DANET_NACHPER, S_DANET3.DANET_NAME as DANET_LGOT, S_DANET4.DANET_NAME as DANET_LGOTPER "
        " from S_USLUG_USL left join S_USLUGS on (USLUG_USL_USLUG_ID=USLUGS_ID) "
        " LEFT JOIN S_DANET S_DANET1 on (USLUG_USL_NACH=S_DANET1.DANET_ID) "
        " LEFT JOIN S_DANET S_DANET2 on (USLUG_USL_NACHPER=S_DANET2.DANET_ID) "
        " LEFT JOIN S_DANET S_DANET3 on (USLUG_USL_LGOT=S_DANET3.DANET_ID) "
        " LEFT JOIN S_DANET S_DANET4 on (USLUG_USL_LGOTPER=S_DANET4.DANET_ID) ");
    d.columns = {{"USLUGS_NAME", "Услуга", 200},
                 {"DANET_NACH", "Расчет процентов от|начислений"},
                 {"DANET_NACHPER", "Расчет процентов от|пер. начислений"},
                 {"DANET_LGOT", "Расчет процентов от|льгот"},
                 {"DANET_LGOTPER", "Расчет процентов от|пер. льгот"}};
    d.hasCode = false; // USLUG_USL_ID is the composite service
    d.nameColumn = QStringLiteral("USLUG_USL_NONAME");
    d.parentKeyColumn = QStringLiteral("USLUG_USL_ID");
    d.deleteCheck = DeleteCheck::None;
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ServiceMemberEditor(desc, p); };
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * {
        auto *l = new BookList(desc, p);
        attachGridHint(l->grid);
        return l;
    };
    return d;
}

// ---------------------------------------------------------------- editors

SupplierEditor::SupplierEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    accountsPage = panelPage(pages, "TabSheet3", QStringLiteral("Расчетные счета"));
    employeesPage = panelPage(pages, "TabSheet4", QStringLiteral("Сотрудники"));
    servicesPage = panelPage(pages, "TabSheet5", QStringLiteral("Услуги"));
    connect(pages, &QTabWidget::currentChanged, this, &SupplierEditor::pageChanged);
}

void SupplierEditor::pageChanged(int index)
{
    QWidget *page = pages->widget(index);
    QString name;
    if (page == accountsPage)
        name = QStringLiteral("A_S_POSTAVSHIKSRS");
    else if (page == employeesPage)
        name = QStringLiteral("A_S_SOTRUDNIK");
    else if (page == servicesPage)
        name = QStringLiteral("A_T_USLUGPOST");
    else
        return;
    // The employees list belongs to another part of the program; it is
    // docked once it is there.
    if (auto *list = windows::instanceAs<BookList>(name))
        list->dock(page, keyEdit->value());
}

NamelessEditor::NamelessEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    nameEdit->hide();
    if (QWidget *label = fieldsLayout->labelForField(nameEdit))
        label->hide();
}

bool SupplierServiceEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o == input(QStringLiteral("USLUG_NAME"))
        && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F4)
        return true; // only Delete acts here
    return NamelessEditor::eventFilter(o, e);
}

bool SupplierAccountEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o == input(QStringLiteral("BANK_NAME"))
        && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete)
        return true; // the bank changes only through its list
    return BookEditor::eventFilter(o, e);
}

ServiceMemberEditor::ServiceMemberEditor(const BookDescription &d, QWidget *parent) : NamelessEditor(d, parent)
{
    auto *label = new QLabel(QStringLiteral("Услуга"), mainPage);
    memberCombo = new QComboBox(mainPage);
    memberCombo->setObjectName(QStringLiteral("USLUG_NAME"));
    memberCombo->setEditable(false);
    fieldsLayout->addRow(label, memberCombo);
    const QString texts[4] = {QStringLiteral("Учитывать начисления"), QStringLiteral("Учитывать перерасчет начислений"),
                              QStringLiteral("Учитывать льготы"), QStringLiteral("Учитывать перерасчет льгот")};
    for (int i = 0; i < 4; ++i) {
        flags[i] = new QCheckBox(texts[i], mainPage);
        flags[i]->setObjectName(QLatin1String(kMemberFlags[i]));
        fieldsLayout->addRow(flags[i]);
    }
}

void ServiceMemberEditor::fillMembers()
{
    memberCombo->clear();
    MemberCodes.clear();
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select USLUGS_ID, USLUGS_NAME from S_USLUGS "));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        memberCombo->addItem(q.field(1).toString());
        MemberCodes.append(int(q.field(0).toInt()));
    }
    q.transaction()->commit();
}

void ServiceMemberEditor::afterClear()
{
    NamelessEditor::afterClear();
    fillMembers();
    memberCombo->setCurrentIndex(-1);
    for (QCheckBox *b : flags)
        b->setChecked(false);
}

void ServiceMemberEditor::showRow()
{
    NamelessEditor::showRow();
    if (m_row.isEmpty())
        return;
    memberCombo->setCurrentIndex(int(MemberCodes.indexOf(int(m_row.value(QStringLiteral("USLUG_USL_USLUG_ID")).toInt()))));
    for (int i = 0; i < 4; ++i)
        flags[i]->setChecked(m_row.value(QLatin1String(kMemberFlags[i])).toInt() != 0);
}

fb::Value ServiceMemberEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("USLUG_USL_USLUG_ID")) {
        const int i = memberCombo->currentIndex();
        return i >= 0 && i < MemberCodes.size() ? MemberCodes.at(i) : 0;
    }
    for (int i = 0; i < 4; ++i)
        if (column == QLatin1String(kMemberFlags[i]))
            return flags[i]->isChecked() ? 1 : 0;
    return NamelessEditor::columnValue(column);
}

void registerSupplierWindows()
{
    for (const BookDescription &d : {suppliersBook(), supplierAccountsBook(), supplierServicesBook()})
        registerBook(d);
}

void registerServiceMemberWindows()
{
    registerBook(serviceMembersBook());
}

} // namespace housing
