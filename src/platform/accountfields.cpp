/*
 * Turns the notes written beside declared database columns into Field records that say where a
 * column appears (card, list, selection, change, report, field set) and which rules it has. read()
 * parses the notes of a column first, then checks them against each other, and only then fills in
 * what was left out: the book, the captions and the kind of selection. Contradictory or unknown
 * notes throw, so no partial list comes out. all() and declared() keep the parsed lists for later
 * calls, while listed() and inOrder() pick and sort pointers into such a list.
 */
#include "platform/accountfields.h"

#include "platform/fbdb.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <climits>

#include <algorithm>

namespace accountfields {

namespace {

// The order of the tests matters: a column with a book is a reference whatever its type, and a
// yes/no card column is caught before its type is looked at. A column with no book, length 0, a
// type not starting with DATE and scale 2 comes out as "fraction"; with scale 0 it is "integer".
QString inferredKind(const Field &f)
{
    if (!f.book.isEmpty())
        return QStringLiteral("reference");
    if (f.cardGroup == QLatin1String("yesno"))
        return QStringLiteral("yesno");
    if (f.column.length > 0)
        return QStringLiteral("text");
    if (f.column.type.startsWith(QLatin1String("DATE")))
        return QStringLiteral("date");
    if (f.column.scale > 0)
        return QStringLiteral("fraction");
    return QStringLiteral("integer");
}

[[noreturn]] void refuse(const QString &column, const QString &why)
{
    throw fb::Error(QStringLiteral("столбец %1: %2").arg(column, why));
}

} // namespace

// Expects the notes of a column in any order, since the cross-checks wait until the note loop has
// ended. The patterns are anchored at both ends, so a note with stray text matches none of them
// and is refused.
QList<Field> read(const QList<schema::DeclaredColumn> &columns, const QString &tableStem)
{
    static const QRegularExpression card(
        QStringLiteral("^card\\s+(main|yesno|more|info|lookup|own|name|choice)(?:\\s+(\\d+))?\\s+\"(.*)\"$"));
    // For example, list 3 "Title" 80 gives order 3 and width 80; without the numbers the order
    // becomes -1, meaning no given place, and the width 0.
    static const QRegularExpression list(QStringLiteral("^list(?:\\s+(\\d+))?\\s+\"(.+)\"(?:\\s+(\\d+))?$"));
    static const QRegularExpression book(QStringLiteral("^book\\s+(A_\\w+)$"));
    static const QRegularExpression select(
        QStringLiteral("^select\\s+(\\d+)(?:\\s+(text|integer|fraction|date|yesno))?(?:\\s+\"(.+)\")?$"));
    static const QRegularExpression change(QStringLiteral("^change\\s+(\\d+)(?:\\s+\"(.+)\")?$"));
    static const QRegularExpression report(QStringLiteral("^report\\s+(accounts\\s+)?(\\d+)(?:\\s+\"(.+)\")?$"));
    static const QRegularExpression fields(QStringLiteral("^fields\\s+(\\d+)(?:\\s+\"(.+)\")?$"));
    static const QRegularExpression range(QStringLiteral("^range\\s+(-?\\d+)\\s+(-?\\d+)$"));
    static const QRegularExpression named(QStringLiteral("^named\\s+\"(.+)\"$"));
    static const QRegularExpression rule(QStringLiteral("^rule\\s+([a-z]+)(?:\\s+(\\w+))?$"));
    static const QRegularExpression items(QStringLiteral("^items(?:\\s+\"[^\"]+\")+$"));
    static const QRegularExpression item(QStringLiteral("\"([^\"]+)\""));
    const bool account = tableStem == QLatin1String("LS");
    QList<Field> out;
    for (const schema::DeclaredColumn &d : columns) {
        Field f;
        f.column = d;
        QString selectKind;
        bool hasCard = false, hasList = false, hasBook = false, hasNamed = false, hasRule = false, hasRequired = false;
        for (const QString &note : d.notes) {
            // Sets the flag it is handed, which for a range is the field's own hasRange, so the
            // repeat check and the stored result are one there.
            auto once = [&](bool &seen) {
                if (seen)
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                seen = true;
            };
            if (const auto m = card.match(note); m.hasMatch()) {
                once(hasCard);
                f.cardGroup = m.captured(1);
                f.cardOrder = m.captured(2).toInt();
                f.cardCaption = m.captured(3);
                // Every group but the editor's own controls and a book's name is placed by its order.
                const bool unplaced = f.cardGroup == QLatin1String("own") || f.cardGroup == QLatin1String("name");
                // Refuses both mismatches: card own 3 "X" has an order it may not have, and card
                // main "X" lacks the one it needs.
                if (unplaced != m.captured(2).isEmpty())
                    refuse(d.name, QStringLiteral("\"%1\"").arg(note));
            } else if (const auto l = list.match(note); l.hasMatch()) {
                once(hasList);
                f.listTitle = l.captured(2);
                f.listOrder = l.captured(1).isEmpty() ? -1 : l.captured(1).toInt();
                f.listWidth = l.captured(3).toInt();
            } else if (const auto b = book.match(note); b.hasMatch()) {
                once(hasBook);
                f.book = b.captured(1);
            } else if (const auto s = select.match(note); s.hasMatch()) {
                // There is no separate flag here: in() on the stored place tells whether an
                // earlier note has already filled it.
                if (f.select.in())
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                f.select = {s.captured(1).toInt(), s.captured(3)};
                selectKind = s.captured(2);
            } else if (const auto c = change.match(note); c.hasMatch()) {
                if (f.change.in())
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                f.change = {c.captured(1).toInt(), c.captured(2)};
            } else if (const auto r = report.match(note); r.hasMatch()) {
                if (f.report.in())
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                f.reportAccountsOnly = !r.captured(1).isEmpty();
                f.report = {r.captured(2).toInt(), r.captured(3)};
            } else if (const auto p = fields.match(note); p.hasMatch()) {
                if (f.fieldSet.in())
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                f.fieldSet = {p.captured(1).toInt(), p.captured(2)};
            } else if (const auto g = range.match(note); g.hasMatch()) {
                once(f.hasRange);
                f.minimum = g.captured(1).toInt();
                f.maximum = g.captured(2).toInt();
                if (f.minimum > f.maximum)
                    refuse(d.name, QStringLiteral("пределы наоборот: \"%1\"").arg(note));
            } else if (const auto n = named.match(note); n.hasMatch()) {
                once(hasNamed);
                f.namedCaption = n.captured(1);
            } else if (const auto u = rule.match(note); u.hasMatch()) {
                once(hasRule);
                f.rule = u.captured(1);
                f.ruleRelated = u.captured(2);
            } else if (items.match(note).hasMatch()) {
                // The pattern demands at least one non-empty quoted item, so a non-empty list is
                // proof of an earlier note.
                if (!f.items.isEmpty())
                    refuse(d.name, QStringLiteral("пометка повторяется: \"%1\"").arg(note));
                // The first pattern only checks the shape of the whole note; this one then takes
                // out the quoted texts one by one, in the order written, without their quotes.
                for (auto it = item.globalMatch(note); it.hasNext();)
                    f.items << it.next().captured(1);
            } else if (note == QLatin1String("required")) {
                once(hasRequired);
                f.required = true;
            } else if (!note.startsWith(QLatin1String("not written"))) {
                // Notes beginning with "not written" are accepted and leave the field unchanged;
                // any other unmatched note stops the reading, so a misspelt one cannot silently
                // drop a column from its place.
                refuse(d.name, QStringLiteral("непонятная пометка \"%1\"").arg(note));
            }
        }
        // The account's card holds its fields to accounts::columnRule; a
        // note here would be a second place for the same rule.
        if (account && (f.hasRange || hasNamed || hasRule || hasRequired || f.cardGroup == QLatin1String("choice")))
            refuse(d.name, QStringLiteral("правила полей лицевого счета задает accounts::columnRule"));
        if ((f.hasRange || hasNamed || hasRule || hasRequired) && f.cardGroup.isEmpty())
            refuse(d.name, QStringLiteral("правило поля, которого нет на карточке"));
        // Refuses either half alone: a choice without items, or items on a field of another card
        // group.
        if ((f.cardGroup == QLatin1String("choice")) != !f.items.isEmpty())
            refuse(d.name, QStringLiteral("выбор из списка - это card choice с его items \"...\""));
        if (f.cardGroup == QLatin1String("lookup")) {
            const QString prefix = tableStem + QLatin1Char('_');
            // The length test keeps the stem from being empty: with the stem LS, LS_ID passes the
            // other two tests because the underscore is shared, but its 5 characters are not more
            // than 3 + 3.
            if (!(d.name.startsWith(prefix) && d.name.endsWith(QLatin1String("_ID")) && d.name.size() > prefix.size() + 3))
                refuse(d.name, QStringLiteral("книга выбирается ключом %1_<книга>_ID").arg(tableStem));
            if (hasBook) {
                // Another lookup's book: the key's name does not say it, so
                // no list can join it by the key; it stays on the card.
                if (account || !f.book.startsWith(QLatin1String("A_S_")))
                    refuse(d.name, QStringLiteral("книга поля выбора на карточке следует из его имени"));
                if (hasList || f.select.in() || f.change.in() || f.report.in() || f.fieldSet.in())
                    refuse(d.name, QStringLiteral("поле выбора из книги другого поля есть только на карточке"));
                // Drops the four characters of "A_S_", which the check above has made sure are
                // there.
                f.bookStem = f.book.mid(4);
            } else {
                // Cuts the table prefix and "_ID" off the name: LS_STREET_ID has 12 characters, so
                // 12 - 3 - 3 = 6 are taken from position 3, giving STREET and the book A_S_STREET.
                f.bookStem = d.name.mid(prefix.size(), d.name.size() - prefix.size() - 3);
                f.book = QStringLiteral("A_S_") + f.bookStem;
            }
        }
        // A place without its own caption borrows the card's. This has to come before the caption
        // checks below, which therefore fail only when the card has none to lend either.
        for (Place *p : {&f.select, &f.change, &f.report, &f.fieldSet})
            if (p->in() && p->caption.isEmpty())
                p->caption = f.cardCaption;
        if (f.select.in()) {
            // A kind written in the note wins. The inferred one relies on the lookup step above
            // having set the book, without which a lookup key would be classed by its column type.
            f.selectKind = selectKind.isEmpty() ? inferredKind(f) : selectKind;
            if (f.select.caption.isEmpty())
                refuse(d.name, QStringLiteral("у поля отбора нет наименования"));
        }
        if (f.change.in() && f.change.caption.isEmpty())
            refuse(d.name, QStringLiteral("у строки замены нет наименования"));
        if (f.report.in() && f.report.caption.isEmpty())
            refuse(d.name, QStringLiteral("у столбца списка нет наименования"));
        if (f.fieldSet.in() && f.fieldSet.caption.isEmpty())
            refuse(d.name, QStringLiteral("у поля отчета по полям нет наименования"));
        out << f;
    }
    return out;
}

const QList<Field> &all()
{
    // Parsed once, on the first call; if read() throws, the static stays uninitialised and the
    // next call tries again.
    static const QList<Field> fields = read(schema::declaredColumns(QStringLiteral("ACCOUNT_COLUMNS")));
    return fields;
}

const QList<Field> &declared(const QString &columnList, const QString &tableStem)
{
    static QMutex mutex;
    static QHash<QString, QList<Field>> lists;
    const QMutexLocker lock(&mutex);
    // The key is the upper-cased list name without the table stem, so spellings differing in case
    // share one entry, and the stem of the call that first reads a list decides its fields.
    const QString key = columnList.toUpper();
    if (const auto it = lists.constFind(key); it != lists.constEnd())
        return *it;
    // The list is read before anything is inserted, so a refused one leaves no entry, and the
    // locker frees the mutex as the exception passes.
    return *lists.insert(key, read(schema::declaredColumns(columnList), tableStem));
}

QString bookJoin(const QString &stem)
{
    return bookJoin(QStringLiteral("LS"), stem);
}

// For LS and STREET this gives: left join S_STREET on (LS_STREET_ID=STREET_NPP). Being a left
// join, it keeps rows whose key finds no book entry.
QString bookJoin(const QString &tableStem, const QString &bookStem)
{
    return QStringLiteral("left join S_%2 on (%1_%2_ID=%2_NPP)").arg(tableStem, bookStem);
}

// The pointers lead into the caller's list, which must outlive the result and stay unmodified
// while it is used.
QList<const Field *> listed(const QList<Field> &fields)
{
    QList<const Field *> out;
    for (const Field &f : fields)
        if (!f.listTitle.isEmpty())
            out << &f;
    // Those given a place first, by it; the rest keep the declared order.
    std::stable_sort(out.begin(), out.end(), [](const Field *a, const Field *b) {
        // A negative order counts as the largest integer: orders -1, 2, 1 come out as 1, 2, -1.
        // The stable sort is what keeps equal orders as declared.
        const int x = a->listOrder < 0 ? INT_MAX : a->listOrder, y = b->listOrder < 0 ? INT_MAX : b->listOrder;
        return x < y;
    });
    return out;
}

// Like listed(), returns pointers into the given list. Fields without a place in the chosen
// catalogue are left out, and equal orders keep their declared sequence.
QList<const Field *> inOrder(const QList<Field> &fields, Catalogue catalogue)
{
    auto place = [catalogue](const Field &f) -> const Place & {
        switch (catalogue) {
        case Catalogue::Select: return f.select;
        case Catalogue::Change: return f.change;
        case Catalogue::FieldSet: return f.fieldSet;
        // Report leaves the switch to reach the return after it, which also gives the lambda a
        // result on every path.
        case Catalogue::Report: break;
        }
        return f.report;
    };
    QList<const Field *> out;
    for (const Field &f : fields)
        if (place(f).in())
            out << &f;
    std::stable_sort(out.begin(), out.end(),
                     [&](const Field *a, const Field *b) { return place(*a).order < place(*b).order; });
    return out;
}

} // namespace accountfields
