#include "benefitspreads.h"

#include "platform/messages.h"
#include "shell/formservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

namespace benefits {

using refbooks::BookDescription;

namespace {

const QString kOnePerson = QStringLiteral("Кол-во людей на которую рассчитывается льгота равно 1. Нельзя добавить еще человека.");

QString joinedName(const QString &f, const QString &i, const QString &o)
{
    return (f.trimmed() + QLatin1Char(' ') + i.trimmed() + QLatin1Char(' ') + o.trimmed()).trimmed();
}

BookDescription spreadBook(const char *table, const char *caption)
{
    BookDescription d;
    d.table = QString::fromLatin1(table);
    d.caption = QString::fromUtf8(caption);
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = d.table.mid(2) + QStringLiteral("_LGOTU_ID");
    return d;
}

} // namespace

// ------------------------------------------------------------ rules

int personsKind(fb::Database &db, int benefit)
{
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select KU_CHEL_ID from T_LGOTU "),
                         QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
                         QStringLiteral(" left join S_KU_CHEL on (LG_KU_CHEL_ID=KU_CHEL_NPP) "),
                         QStringLiteral(" where LGOTU_NPP = ? ")});
    q.setParam(0, benefit);
    q.open();
    const int kind = q.isEmpty() ? 0 : int(q.field(0).toInt());
    q.transaction()->commit();
    return kind;
}

QString onePersonRefusal(fb::Database &db, int benefit)
{
    const int kind = personsKind(db, benefit);
    if (kind != 2 && kind != 4)
        return {};
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? "));
    q.setParam(0, benefit);
    q.open();
    const bool taken = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return taken ? kOnePerson : QString();
}

QString residentItemText(int key, const QString &f, const QString &i, const QString &o, bool archived)
{
    QString t = QString::number(key) + QLatin1Char(' ') + f.trimmed() + QLatin1Char(' ') + i.trimmed() + QLatin1Char(' ')
                + o.trimmed();
    if (archived)
        t += QStringLiteral(" (АРХИВ)");
    return t;
}

QString shareItemText(const QString &numerator, const QString &denominator, const QString &f, const QString &i,
                      const QString &o, bool archived)
{
    QString t = QStringLiteral("Доля %1/%2 ,владелец ").arg(numerator.trimmed(), denominator.trimmed())
                + joinedName(f, i, o);
    if (archived)
        t += QStringLiteral(" (АРХИВ)");
    return t;
}

// ------------------------------------------------------------ utilities

UtilitySpreadList::UtilitySpreadList(const BookDescription &description, QWidget *parent)
    : KeyedList(description, {QStringLiteral("LGOTUKU_NOMLS_ID"), QStringLiteral("LGOTUKU_GILEC_ID")}, parent)
{
}

void UtilitySpreadList::newRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    if (const QString r = onePersonRefusal(benefits::db(), key(description().parentKeyColumn)); !r.isEmpty()) {
        msg::show(QStringLiteral("ВНИМАНИЕ"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    openEditor(-1, std::nullopt);
}

void UtilitySpreadList::copyRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    // A copy is one more member as much as a new row is.
    if (const QString r = onePersonRefusal(benefits::db(), key(description().parentKeyColumn)); !r.isEmpty()) {
        msg::show(QStringLiteral("ВНИМАНИЕ"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    if (rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

UtilitySpreadEditor::UtilitySpreadEditor(const BookDescription &description, QWidget *parent)
    : KeyedEditor(description, {QStringLiteral("LGOTUKU_NOMLS_ID"), QStringLiteral("LGOTUKU_GILEC_ID")},
                  {QStringLiteral("LGOTUKU_ARHIVE")}, parent)
{
    member = makeKeyedChoice(mainPage, QStringLiteral("GILECNAKOGO_NAME"), QStringLiteral("LGOTUKU_GILECNAKOGO_ID"));
    member.names->setMinimumWidth(320);
    fieldsLayout->addRow(QStringLiteral("Жилец"), member.names);
    addCheck(QStringLiteral("LGOTUKU_KU"), QStringLiteral("Распространяется на к/у"));
    addCheck(QStringLiteral("LGOTUKU_MUSOR"), QStringLiteral("Распространяется на мусор"));
}

void UtilitySpreadEditor::fillMembers(int account)
{
    member.clear();
    fb::Query q(&db());
    q.setSql(QStringList{QStringLiteral(" select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_ARHIVE "),
                         QStringLiteral(" from T_GILEC where GILEC_NOMLS_ID = ? order by GILEC_NPP ")});
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        member.add(residentItemText(int(q.value(r, 0).toInt()), q.value(r, 1).toString(), q.value(r, 2).toString(),
                                    q.value(r, 3).toString(), q.value(r, 4).toInt() == 1),
                   int(q.value(r, 0).toInt()));
    q.transaction()->commit();
    member.choose(-1);
}

void UtilitySpreadEditor::afterClear()
{
    KeyedEditor::afterClear();
    fillMembers(keyBox(QStringLiteral("LGOTUKU_NOMLS_ID"))->value());
}

void UtilitySpreadEditor::showRow()
{
    KeyedEditor::showRow();
    if (m_row.isEmpty())
        return;
    fillMembers(keyBox(QStringLiteral("LGOTUKU_NOMLS_ID"))->value());
    // A member who is no longer a resident of the account is no choice.
    member.choose(int(m_row.value(QStringLiteral("LGOTUKU_GILECNAKOGO_ID")).toInt()));
}

bool UtilitySpreadEditor::saveAllowed()
{
    if (!KeyedEditor::saveAllowed())
        return false;
    if (!forms::captionIsNew(windowTitle()))
        return true; // the one row of a one-person benefit may be edited
    const QString r = onePersonRefusal(db(), int(columnValue(description().parentKeyColumn).toInt()));
    if (r.isEmpty())
        return true;
    msg::show(QStringLiteral("ВНИМАНИЕ"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
    return false;
}

fb::Value UtilitySpreadEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGOTUKU_GILECNAKOGO_ID"))
        return member.chosen(0);
    return KeyedEditor::columnValue(column);
}

// ------------------------------------------------------------ shares

ShareSpreadList::ShareSpreadList(const BookDescription &description, QWidget *parent)
    : KeyedList(description, {QStringLiteral("LGOTUDOLI_NOMLS_ID"), QStringLiteral("LGOTUDOLI_GILEC_ID")}, parent)
{
}

ShareSpreadEditor::ShareSpreadEditor(const BookDescription &description, QWidget *parent)
    : KeyedEditor(description, {QStringLiteral("LGOTUDOLI_NOMLS_ID"), QStringLiteral("LGOTUDOLI_GILEC_ID")},
                  {QStringLiteral("LGOTUDOLI_ARHIVE")}, parent)
{
    share = makeKeyedChoice(mainPage, QStringLiteral("DOLA_NAME"), QStringLiteral("LGOTUDOLI_DOLA_ID"));
    share.names->setMinimumWidth(360);
    owners = new QComboBox(mainPage);
    owners->setObjectName(QStringLiteral("LGOTUDOLI_GILEC_DOLI_ID"));
    owners->hide();
    connect(share.names, &QComboBox::currentIndexChanged, owners, &QComboBox::setCurrentIndex);
    // The owner is the share's owner when the share is chosen; a row saved
    // again without a new choice keeps the owner it was written with.
    connect(share.names, &QComboBox::activated, this, [this](int i) { m_ownerKey = owners->itemText(i).toInt(); });
    fieldsLayout->addRow(QStringLiteral("Доля"), share.names);
    addCheck(QStringLiteral("LGOTUDOLI_RASPOPLG"), QStringLiteral("Распространяется на оплату жилья"));
    addCheck(QStringLiteral("LGOTUDOLI_RASTTEHOB"), QStringLiteral("Распространяется на техническое обслуживание"));
    addCheck(QStringLiteral("LGOTUDOLI_RASPOTOPL"), QStringLiteral("Распространяется на отопление"));
    addCheck(QStringLiteral("LGOTUDOLI_RASPKU"), QStringLiteral("Распространяется на коммунальные услуги"));
}

void ShareSpreadEditor::fillShares(int account)
{
    share.clear();
    owners->clear();
    fb::Query q(&db());
    q.setSql(QStringList{QStringLiteral(" select DOLI_NPP, DOLI_CHISL, DOLI_ZNAM, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "),
                         QStringLiteral(" GILEC_NPP, GILEC_ARHIVE from T_DOLI "),
                         QStringLiteral(" left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "),
                         QStringLiteral(" where DOLI_NOMLS_ID = ? order by DOLI_NPP ")});
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        share.add(shareItemText(q.value(r, 1).toString(), q.value(r, 2).toString(), q.value(r, 3).toString(),
                                q.value(r, 4).toString(), q.value(r, 5).toString(), q.value(r, 7).toInt() == 1),
                  int(q.value(r, 0).toInt()));
        owners->addItem(QString::number(q.value(r, 6).isNull() ? 0 : q.value(r, 6).toInt()));
    }
    q.transaction()->commit();
    share.choose(-1);
    owners->setCurrentIndex(-1);
}

void ShareSpreadEditor::afterClear()
{
    KeyedEditor::afterClear();
    m_ownerKey = 0;
    fillShares(keyBox(QStringLiteral("LGOTUDOLI_NOMLS_ID"))->value());
}

void ShareSpreadEditor::showRow()
{
    KeyedEditor::showRow();
    if (m_row.isEmpty())
        return;
    fillShares(keyBox(QStringLiteral("LGOTUDOLI_NOMLS_ID"))->value());
    share.choose(int(m_row.value(QStringLiteral("LGOTUDOLI_DOLA_ID")).toInt()));
    // A share or owner no longer there is no owner.
    const int owner = int(m_row.value(QStringLiteral("LGOTUDOLI_GILEC_DOLI_ID")).toInt());
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select count(*) from T_GILEC where GILEC_NPP = ? "));
    q.setParam(0, owner);
    q.open();
    m_ownerKey = share.chosen(0) != 0 && q.field(0).toInt() > 0 ? owner : 0;
    q.transaction()->commit();
}

fb::Value ShareSpreadEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGOTUDOLI_DOLA_ID"))
        return share.chosen(0);
    if (column == QLatin1String("LGOTUDOLI_GILEC_DOLI_ID"))
        return m_ownerKey;
    return KeyedEditor::columnValue(column);
}

// ------------------------------------------------------------ descriptions

BookDescription utilitySpreadBook()
{
    BookDescription d = spreadBook("T_LGOTUKU", "распространение по к.у.");
    d.listQuery = QStringList{
        QStringLiteral(" select T_LGOTUKU.*, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "),
        QStringLiteral(" GILEC_TIPPROG_ID, S_DANET1.DANET_NAME as DANET_KU, S_DANET2.DANET_NAME as DANET_MUSOR, "),
        QStringLiteral(" RODSTVO_NAME from T_LGOTUKU "),
        QStringLiteral(" left join T_GILEC on (LGOTUKU_GILECNAKOGO_ID=GILEC_NPP) "),
        QStringLiteral(" left join S_DANET S_DANET1 on (LGOTUKU_KU=S_DANET1.DANET_ID) "),
        QStringLiteral(" left join S_DANET S_DANET2 on (LGOTUKU_MUSOR=S_DANET2.DANET_ID) "),
        QStringLiteral(" left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) ")}
                      .join(QString());
    d.columns = {{QStringLiteral("GILEC_NAMEF"), QStringLiteral("Жилец|Фамилия"), 120},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Жилец|Имя"), 100},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Жилец|Отчество"), 110},
                 {QStringLiteral("RODSTVO_NAME"), QStringLiteral("Жилец|родство"), 90},
                 {QStringLiteral("DANET_KU"), QStringLiteral("Распространение льготы|на к/у"), 80},
                 {QStringLiteral("DANET_MUSOR"), QStringLiteral("Распространение льготы|на мусор"), 80}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new UtilitySpreadList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new UtilitySpreadEditor(desc, parent);
    };
    return d;
}

BookDescription shareSpreadBook()
{
    BookDescription d = spreadBook("T_LGOTUDOLI", "распространение по долям");
    d.listQuery = QStringList{
        QStringLiteral(" select T_LGOTUDOLI.*, DOLI_NPP, DOLI_NOMER, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_NPP, "),
        QStringLiteral(" S_DANET1.DANET_NAME as DANET_RASPOPLG, S_DANET2.DANET_NAME as DANET_RASTTEHOB, "),
        QStringLiteral(" S_DANET3.DANET_NAME as DANET_RASPOTOPL, S_DANET4.DANET_NAME as DANET_RASPKU from T_LGOTUDOLI "),
        QStringLiteral(" left join T_DOLI on (LGOTUDOLI_DOLA_ID=DOLI_NPP) "),
        QStringLiteral(" left join T_GILEC on (LGOTUDOLI_GILEC_DOLI_ID=GILEC_NPP) "),
        QStringLiteral(" left join S_DANET S_DANET1 on (LGOTUDOLI_RASPOPLG=S_DANET1.DANET_ID) "),
        QStringLiteral(" left join S_DANET S_DANET2 on (LGOTUDOLI_RASTTEHOB=S_DANET2.DANET_ID) "),
        QStringLiteral(" left join S_DANET S_DANET3 on (LGOTUDOLI_RASPOTOPL=S_DANET3.DANET_ID) "),
        QStringLiteral(" left join S_DANET S_DANET4 on (LGOTUDOLI_RASPKU=S_DANET4.DANET_ID) ")}
                      .join(QString());
    d.columns = {{QStringLiteral("DOLI_NOMER"), QStringLiteral("Доля"), 60},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Владелец|фамилия"), 120},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Владелец|имя"), 100},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Владелец|отчество"), 110},
                 {QStringLiteral("DANET_RASPOPLG"), QStringLiteral("Распостранение|опл.жил."), 70},
                 {QStringLiteral("DANET_RASTTEHOB"), QStringLiteral("Распостранение|т.о."), 70},
                 {QStringLiteral("DANET_RASPOTOPL"), QStringLiteral("Распостранение|отопление"), 70},
                 {QStringLiteral("DANET_RASPKU"), QStringLiteral("Распостранение|к/у"), 70}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new ShareSpreadList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new ShareSpreadEditor(desc, parent);
    };
    return d;
}

} // namespace benefits
