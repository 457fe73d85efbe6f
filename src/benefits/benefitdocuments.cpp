/*
 * Describes two books of benefit documents as data: a table, a select that joins S_DOCLGS for the
 * document's name, the list columns and the edit fields. Both descriptions start from
 * documentsBook() and pick the kind of document through kindField(). The presented documents also
 * bring their own list and editor, so that a new row takes further keys from the list it is opened
 * from.
 */
#include "benefitdocuments.h"

#include "benefitforms.h"

namespace benefits {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// Keys a presented document stores besides its parent key DOCLG_LGOTU_ID. The list and the editor
// get this same set, because the editor asks the list for each key by column name and a name the
// list lacks comes back as -1.
const QStringList kPresentedKeys{QStringLiteral("DOCLG_NOMLS_ID"), QStringLiteral("DOCLG_LG_ID"),
                                 QStringLiteral("DOCLG_GILEC_ID")};

EditField kindField(const char *column)
{
    EditField f = editField(column, "Документ", FieldKind::Lookup);
    f.lookupTable = QStringLiteral("S_DOCLGS");
    return f;
}

BookDescription documentsBook(const char *table, const char *caption)
{
    BookDescription d;
    d.table = QString::fromLatin1(table);
    d.caption = QString::fromUtf8(caption);
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    return d;
}

} // namespace

BookDescription requiredDocumentsBook()
{
    BookDescription d = documentsBook("T_LG_DOCLGS", "Документы необходимые для льготы");
    d.windowName = QStringLiteral("T_DOCLGS");
    d.parentKeyColumn = QStringLiteral("LG_DOCLGS_LG_ID");
    // The left join keeps a row whose kind is not found in S_DOCLGS; such a row is listed with an
    // empty name.
    d.listQuery = QStringLiteral(" select T_LG_DOCLGS.*, DOCLGS_NAME from T_LG_DOCLGS "
                                 " left join S_DOCLGS on (LG_DOCLGS_DOCLGS_ID=DOCLGS_NPP) ");
    d.columns = {{QStringLiteral("DOCLGS_NAME"), QStringLiteral("Документ"), 400}};
    d.fields = {kindField("LG_DOCLGS_DOCLGS_ID")};
    return d;
}

BookDescription presentedDocumentsBook()
{
    BookDescription d = documentsBook("T_DOCLG", "Документы на льготы");
    d.parentKeyColumn = QStringLiteral("DOCLG_LGOTU_ID");
    d.listQuery = QStringLiteral(" select T_DOCLG.*, DOCLGS_NAME from T_DOCLG "
                                 " left join S_DOCLGS on (DOCLG_DOCLGS_ID=DOCLGS_NPP) ");
    d.columns = {{QStringLiteral("DOCLGS_NAME"), QStringLiteral("Документ"), 300},
                 {QStringLiteral("DOCLG_DOC_DATEVID"), QStringLiteral("Начало"), 90},
                 {QStringLiteral("DOCLG_DOC_DATEOKONCH"), QStringLiteral("Окончание"), 90}};
    d.fields = {kindField("DOCLG_DOCLGS_ID"),
                editField("DOCLG_SERIA", "Серия", FieldKind::Text, fieldrules::Kind::DocumentSeries, "DOCLGS_NAME"),
                editField("DOCLG_NOMER", "Номер", FieldKind::Text, fieldrules::Kind::DocumentNumber, "DOCLGS_NAME"),
                editField("DOCLG_DOC_ORG", "Организация, выдавшая док.", FieldKind::Text),
                editField("DOCLG_DOC_DATEVID", "Дата начала", FieldKind::Date, fieldrules::Kind::DocumentDate,
                          "GILEC_DATAROG"),
                editField("DOCLG_DOC_DATEOKONCH", "Дата окончания", FieldKind::Date, fieldrules::Kind::PeriodEnd,
                          "DOCLG_DOC_DATEVID")};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new KeyedList(desc, kPresentedKeys, parent);
    };
    // The empty third argument means that no column falls back on the value of the loaded row.
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new KeyedEditor(desc, kPresentedKeys, {}, parent);
    };
    return d;
}

} // namespace benefits
