#include "declaredbook.h"

#include "platform/fbdb.h"

#include <algorithm>
#include <optional>

namespace refbooks {

namespace {

FieldKind declaredKind(const accountfields::Field &f)
{
    if (f.cardGroup == QLatin1String("lookup"))
        return FieldKind::Lookup;
    if (f.cardGroup == QLatin1String("yesno"))
        return FieldKind::YesNo;
    if (f.cardGroup == QLatin1String("choice"))
        return FieldKind::Choice;
    if (f.column.length > 0)
        return FieldKind::Text;
    if (f.column.type.startsWith(QLatin1String("DATE")))
        return FieldKind::Date;
    if (f.column.scale > 0)
        return FieldKind::Decimal;
    return FieldKind::Integer;
}

[[noreturn]] void refuse(const QString &table, const accountfields::Field &f, const QString &why)
{
    throw fb::Error(QStringLiteral("%1, столбец %2: %3").arg(table, f.name(), why));
}

} // namespace

BookDescription declaredBook(const QString &table, const QString &columnList, const QString &caption)
{
    return declaredBook(table, accountfields::declared(columnList, table.mid(2)), caption);
}

BookDescription declaredBook(const QString &table, const QList<accountfields::Field> &fields, const QString &caption)
{
    BookDescription d;
    d.table = table;
    d.caption = caption;
    const QString stem = d.stem();
    d.hasCode = std::any_of(fields.cbegin(), fields.cend(),
                            [&](const accountfields::Field &f) { return f.name() == stem + QStringLiteral("_ID"); });
    d.hasName = false;
    QStringList names{table + QStringLiteral(".*")}, joins;
    QList<const accountfields::Field *> inputs;
    for (const accountfields::Field &f : fields) {
        const QString &group = f.cardGroup;
        const bool ruled = f.hasRange || !f.rule.isEmpty() || !f.namedCaption.isEmpty() || f.required;
        if (group == QLatin1String("name")) {
            d.hasName = true;
            d.nameColumn = f.name();
            d.nameLabel = f.cardCaption;
            // The name is required by itself and named by its label; what it holds may be said.
            if (f.hasRange || !f.namedCaption.isEmpty() || f.required)
                refuse(table, f, QStringLiteral("у наименования есть только правило rule"));
            if (!f.rule.isEmpty()) {
                const std::optional<fieldrules::Kind> rule = fieldrules::kindNamed(f.rule);
                if (!rule)
                    refuse(table, f, QStringLiteral("нет правила поля \"%1\"").arg(f.rule));
                d.nameRule = *rule;
                d.nameRelated = f.ruleRelated;
            }
        } else if (group == QLatin1String("own") && ruled) {
            refuse(table, f, QStringLiteral("свой элемент карточки держит свои правила сам"));
        } else if (group == QLatin1String("main") || group == QLatin1String("yesno")
                   || group == QLatin1String("lookup") || group == QLatin1String("choice")) {
            inputs << &f;
        } else if (!group.isEmpty() && group != QLatin1String("own")) {
            refuse(table, f, QStringLiteral("у справочника нет группы карточки \"%1\"").arg(group));
        }
        // The list joins the book of every lookup it shows, for its name.
        if (!f.bookStem.isEmpty() && !f.listTitle.isEmpty()) {
            names << f.readColumn();
            joins << accountfields::bookJoin(stem, f.bookStem);
        }
    }
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const accountfields::Field *a, const accountfields::Field *b) { return a->cardOrder < b->cardOrder; });
    for (const accountfields::Field *f : std::as_const(inputs)) {
        const FieldKind kind = declaredKind(*f);
        EditField e = editField(f->name(), f->cardCaption, kind);
        if (!f->bookStem.isEmpty())
            e.lookupTable = QStringLiteral("S_") + f->bookStem;
        if (f->hasRange) {
            if (kind != FieldKind::Integer && kind != FieldKind::Decimal)
                refuse(table, *f, QStringLiteral("пределы есть только у числа"));
            e.minimum = f->minimum;
            e.maximum = f->maximum;
        }
        if (!f->rule.isEmpty()) {
            const std::optional<fieldrules::Kind> rule = fieldrules::kindNamed(f->rule);
            if (!rule)
                refuse(table, *f, QStringLiteral("нет правила поля \"%1\"").arg(f->rule));
            e.rule = *rule;
            e.related = f->ruleRelated;
        }
        e.items = f->items;
        e.caption = f->namedCaption;
        e.required = f->required;
        d.fields << e;
    }
    for (const accountfields::Field *f : accountfields::listed(fields))
        d.columns << GridColumn{f->readColumn(), f->listTitle, f->listWidth};
    d.listQuery = QStringLiteral(" select %1 from %2 ").arg(names.join(QStringLiteral(", ")), table);
    for (const QString &j : std::as_const(joins))
        d.listQuery += QStringLiteral("\n ") + j + QLatin1Char(' ');
    return d;
}

} // namespace refbooks
