#include "documentbooks.h"

#include "bookregistry.h"
#include "shell/formservices.h"

#include <QSpinBox>

namespace refbooks {

namespace {
QString accountColumn(const BookDescription &d)
{
    return d.stem() + QStringLiteral("_NOMLS_ID");
}
} // namespace

ResidentRowsList::ResidentRowsList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent), accountKey(forms::makeKeyEdit(this, accountColumn(description)))
{
}

void ResidentRowsList::dockResident(QWidget *panel, int gilecNpp, int lsNpp)
{
    accountKey->setValue(lsNpp);
    dock(panel, gilecNpp);
}

ResidentRowEditor::ResidentRowEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent), accountKey(forms::makeKeyEdit(mainPage, accountColumn(description)))
{
}

int ResidentRowEditor::residentKey() const
{
    if (auto *s = qobject_cast<QSpinBox *>(input(description().parentKeyColumn)))
        return s->value();
    return int(m_row.value(description().parentKeyColumn, -1).toInt());
}

void ResidentRowEditor::afterClear()
{
    BookEditor::afterClear();
    // A new row belongs to the account of the docking resident.
    auto *list = qobject_cast<ResidentRowsList *>(Caller.data());
    accountKey->setValue(ParentKey && list ? list->accountKey->value() : -1);
}

void ResidentRowEditor::showRow()
{
    BookEditor::showRow();
    if (!m_row.isEmpty())
        accountKey->setValue(int(m_row.value(accountColumn(description())).toInt()));
}

fb::Value ResidentRowEditor::columnValue(const QString &column) const
{
    if (column == accountColumn(description()))
        return accountKey->value();
    return BookEditor::columnValue(column);
}

BookDescription identityDocumentsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_DOCUDLICHNOSTT");
    d.caption = QStringLiteral("Документы, удостоверяющие личность");
    d.listQuery = QStringList{QStringLiteral("select "), QStringLiteral("T_DOCUDLICHNOSTT.*, "),
                              QStringLiteral("DOCUDLICHNOST_NAME "), QStringLiteral("from "),
                              QStringLiteral("T_DOCUDLICHNOSTT "),
                              QStringLiteral("left join S_DOCUDLICHNOST on "
                                             "(DOCUDLICHNOSTT_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ")}
                      .join(QLatin1Char('\n'));
    d.columns = {{"DOCUDLICHNOST_NAME", "Документ", 340}};
    d.hasCode = false;
    d.hasName = false;
    d.deleteCheck = DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("DOCUDLICHNOSTT_GILEC_ID");
    EditField kind{"DOCUDLICHNOSTT_DOCUDLICHNOST_ID", "Документ уд. лич.", FieldKind::Lookup};
    kind.lookupTable = QStringLiteral("S_DOCUDLICHNOST");
    d.fields = {kind,
                editField("DOCUDLICHNOSTT_SERIA", "Серия", FieldKind::Text, fieldrules::Kind::DocumentSeries,
                          "DOCUDLICHNOST_NAME"),
                editField("DOCUDLICHNOSTT_NOMER", "Номер", FieldKind::Text, fieldrules::Kind::DocumentNumber,
                          "DOCUDLICHNOST_NAME"),
                editField("DOCUDLICHNOSTT_DATEVUD", "Дата выдачи", FieldKind::Date, fieldrules::Kind::DocumentDate,
                          "GILEC_DATAROG"),
                {"DOCUDLICHNOSTT_ORGANIZ", "Кем выдан"}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> BookList * {
        return new IdentityDocumentsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new IdentityDocumentEditor(desc, parent);
    };
    return d;
}

} // namespace refbooks
