#pragma once
// What the tests of a card made from a column list compare: the list as the
// schema declares it (with lines a test adds), and the card's first page as
// the clerk sees it.
#include "platform/accountfields.h"
#include "platform/schema.h"
#include "refbooks/bookeditor.h"

#include <QFormLayout>
#include <QLabel>

namespace testsupport {

// The column list `listName` ("HOUSE_COLUMNS") as the schema declares it,
// with `extra` lines after it, read as the book of key stem `stem` ("ADRES")
// reads its own.
inline QList<accountfields::Field> declaredColumnsWith(const QString &listName, const QString &stem,
                                                       const QStringList &extra)
{
    QStringList lines;
    for (const schema::DeclaredColumn &c : schema::declaredColumns(listName))
        lines << c.definition + QStringLiteral(", -- ") + c.notes.join(QStringLiteral("; "));
    lines << extra;
    return accountfields::read(schema::parseColumnList(lines.join(QLatin1Char('\n'))), stem);
}

// The label beside each input of the card's first page, top to bottom, with
// the input's objectName ("Улица=ADRES_STREET_ID").
inline QStringList cardRows(refbooks::BookEditor *ed)
{
    QStringList out;
    for (int r = 0; r < ed->fieldsLayout->rowCount(); ++r) {
        auto *label = ed->fieldsLayout->itemAt(r, QFormLayout::LabelRole);
        auto *field = ed->fieldsLayout->itemAt(r, QFormLayout::FieldRole);
        if (!label || !field || !field->widget())
            continue;
        auto *l = qobject_cast<QLabel *>(label->widget());
        out << (l ? l->text() : QString()) + QLatin1Char('=') + field->widget()->objectName();
    }
    return out;
}

} // namespace testsupport
