#include "housebound.h"

#include "houses.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

using namespace refbooks;

namespace housing {

namespace {

BookDescription bindingBook(const QString &stem, const QString &listCaption, const QString &editCaption,
                            const QString &objectTable, const QString &objectLabel, const QString &flagColumn,
                            const QString &objectTitle, const QString &rangeTitle, bool withService)
{
    BookDescription d;
    d.table = QStringLiteral("T_") + stem;
    d.caption = listCaption;
    Q_UNUSED(editCaption);
    d.hasCode = false;
    d.hasName = false;
    d.uniqueCode = false;
    d.deleteCheck = DeleteCheck::None;
    const QString obj = objectTable.mid(2);
    QString sql = QStringLiteral(" select T_%1.*,%2.%3_NAME, %4 T_LS1.LS_NOMLS as LS_NOMLSN,  T_LS2.LS_NOMLS as LS_NOMLSK,  "
                                 "T_LS3.LS_NOMLS as LS_NOMLS  from T_%1  left join %2 on (%1_%3_ID=%3_NPP) ")
                      .arg(stem, objectTable, obj, withService ? QStringLiteral("S_USLUG.USLUG_NAME, ") : QString());
    if (withService)
        sql += QStringLiteral(" left join S_USLUG on (%1_USLUG_ID=USLUG_NPP) ").arg(stem);
    sql += QStringLiteral(" LEFT JOIN T_LS T_LS1 on (%1_NOMLSN_ID=T_LS1.LS_NPP)  LEFT JOIN T_LS T_LS2 on (%1_NOMLSK_ID=T_LS2.LS_NPP) "
                          " LEFT JOIN T_LS T_LS3 on (%1_NOMLS_ID=T_LS3.LS_NPP) ")
               .arg(stem);
    d.listQuery = sql;
    d.columns = {{obj + "_NAME", objectTitle}};
    if (withService)
        d.columns.append(GridColumn{"USLUG_NAME", "Услуга"});
    d.columns.append(GridColumn{"LS_NOMLSN", rangeTitle + "|начало"});
    d.columns.append(GridColumn{"LS_NOMLSK", rangeTitle + "|конец"});
    d.columns.append(GridColumn{"LS_NOMLS", "Один л/с"});
    d.parentKeyColumn = stem + QStringLiteral("_ADRES_ID");
    EditField object{stem + "_" + obj + "_ID", objectLabel, FieldKind::Lookup};
    object.lookupTable = objectTable;
    EditField interval{flagColumn, "Интервал л/с", FieldKind::YesNo};
    d.fields = {object};
    if (withService) {
        EditField service{stem + "_USLUG_ID", "Услуга", FieldKind::Lookup};
        service.lookupTable = QStringLiteral("S_USLUG");
        d.fields.append(service);
    }
    d.fields.append(interval);
    d.makeEditor = [editCaption](QWidget *p, const BookDescription &desc) {
        auto *e = new BindingEditor(desc, p);
        e->setProperty("editCaption", editCaption);
        return e;
    };
    return d;
}

} // namespace

BookDescription substationsBindingBook()
{
    return bindingBook("CTPT", "ЦТП по адресу", "ЦТП по адресу", "S_CTPS", "ЦТП", "CTPS_INTERVALNOMLS_ID", "ЦТП",
                       "Интерва л/с", false);
}

BookDescription waterInputsBindingBook()
{
    return bindingBook("VVODT", "ВВОД по адресу", "ВВОД по адресу", "S_VVODS", "ВВОД", "VVODT_INTERVALNOMLS_ID", "Ввод",
                       "Интервал л/с", false);
}

BookDescription serviceOrgsBindingBook()
{
    return bindingBook("POSTAVSHIKT", "Обслуживающие организации по адресу", "Обслуживающие организации по адресу",
                       "S_POSTAVSHIKS", "Поставщик", "POSTAVSHIKT_INTERVALNOMLS_ID", "Организация", "Интерва л/с", false);
}

BookDescription suppliersBindingBook()
{
    return bindingBook("POSTAVSHIKTUSL", "Поставщик по адресу", "Услуга по адресу", "S_POSTAVSHIKS", "Поставщик",
                       "POSTAVSHIKTUSL_INTERVALNOMLS_ID", "Организация", "Интерва л/с", true);
}

BindingEditor::BindingEditor(const BookDescription &d, QWidget *parent)
    : BookEditor(d, parent), m_stem(d.stem())
{
    // Every account of a binding lies in its house: the chooser keeps to it
    // for the range's ends as for the single account.
    const struct {
        const char *key;
        const char *name;
        const char *label;
    } boxes[] = {{"_NOMLSN_ID", "LS_NOMLSN", "Начальный л/с"},
                 {"_NOMLSK_ID", "LS_NOMLSK", "Конечный л/с"},
                 {"_NOMLS_ID", "LS_NOMLS", "Один л/с"}};
    for (const auto &b : boxes) {
        const QString key = m_stem + QString::fromLatin1(b.key);
        const QString name = QString::fromLatin1(b.name);
        const forms::LookupPair pair = forms::makeLookupPair(mainPage, key, name);
        fieldsLayout->addRow(QString::fromUtf8(b.label), pair.name);
        connect(pair.name, &LookupEdit::buttonClicked, this, [this, key, name] { chooseAccount(key, name, true); });
    }
}

void BindingEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
    for (const auto &[suffix, name] : {std::pair{"_NOMLSN_ID", "LS_NOMLSN"}, std::pair{"_NOMLSK_ID", "LS_NOMLSK"},
                                       std::pair{"_NOMLS_ID", "LS_NOMLS"}}) {
        const QString key = m_stem + QString::fromLatin1(suffix);
        const int v = m_row.value(key).isNull() ? -1 : int(m_row.value(key).toInt());
        findChild<QSpinBox *>(key)->setValue(v);
        q.close();
        q.setParam(0, v);
        q.open();
        findChild<QLineEdit *>(QString::fromLatin1(name))->setText(q.isEmpty() ? QString() : q.field(0).toString());
    }
    q.transaction()->commit();
}

fb::Value BindingEditor::columnValue(const QString &column) const
{
    if (column.endsWith(QLatin1String("_NOMLSN_ID")) || column.endsWith(QLatin1String("_NOMLSK_ID"))
        || column.endsWith(QLatin1String("_NOMLS_ID")))
        if (auto *s = findChild<QSpinBox *>(column))
            return s->value();
    return BookEditor::columnValue(column);
}

void BindingEditor::chooseAccount(const QString &keyColumn, const QString &nameColumn, bool lockHouse)
{
    auto *key = findChild<QSpinBox *>(keyColumn);
    const int house = qobject_cast<QSpinBox *>(input(m_stem + QStringLiteral("_ADRES_ID")))->value();
    if (const auto c = lookup::chooseHouseAccount(house, key->value(), lockHouse)) {
        key->setValue(c->npp);
        findChild<QLineEdit *>(nameColumn)->setText(c->number);
    }
    markChanges();
}

} // namespace housing
