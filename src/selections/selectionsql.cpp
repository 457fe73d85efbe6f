/*
 * Turns a saved selection into a WHERE fragment with bound values, together with a readable twin
 * of it. A selection's row and its condition rows are read first, and buildCondition then checks
 * the rows against the field catalogue. For each row it takes, the SQL, the parameters, the
 * readable text and the join flags grow in step. A refused row ends the build with an exception,
 * so a caller never gets part of a condition. Two separate helpers give the SQL that narrows a
 * reader to one user's report account list.
 */
#include "selections/selectionsql.h"

#include "shell/appcontext.h"

#include <QDateTime>

namespace selections {

namespace {

// Never returns, so buildCondition can use the field or operator pointer right after testing it,
// with no else branch.
[[noreturn]] void refuse(const QString &text)
{
    // The error log keeps what was refused even when the message is gone.
    errorlog::append(app().DbFolder, text, QDateTime::currentDateTime());
    throw SelectionRefused(text);
}

bool sideTakes(ConditionSide side, const CatalogueField &f)
{
    // Account and AmountsDue are complements: a field goes to exactly one of the two. Resident
    // looks at the field's own side instead.
    switch (side) {
    case ConditionSide::Account: return !f.amountsDue();
    case ConditionSide::AmountsDue: return f.amountsDue();
    case ConditionSide::Resident: return f.side == FieldSide::Resident;
    }
    return false;
}

int joinOf(FieldSide side)
{
    // The results are separate bits that buildCondition ORs together: a benefit field and a water
    // input field give 1 | 4 = 5. Fields of the account or of the amounts due need no further
    // table.
    switch (side) {
    case FieldSide::Benefit: return JoinBenefit;
    case FieldSide::Substation: return JoinSubstation;
    case FieldSide::WaterInput: return JoinWaterInput;
    case FieldSide::Resident: return JoinResident;
    case FieldSide::Account:
    case FieldSide::AmountsDue: break;
    }
    return JoinNone;
}

// The value as a parameter, the cast that types it whatever the column's
// type, and its readable text (as the condition is written for people).
struct BoundValue {
    fb::Value value;
    QString cast;
    QString text;
};

BoundValue boundValue(const StoredCondition &c, ValueKind kind, bool like)
{
    // The `like` flag changes only the readable text: a typed 12 is bound as 12 but shown as
    // '12%'. The quotes are for reading, as the text is not the SQL that carries the parameters.
    auto quoted = [](const QString &s) { return QLatin1Char('\'') + s + QLatin1Char('\''); };
    switch (kind) {
    case ValueKind::Integer:
        return {c.integer, QStringLiteral("integer"), QString::number(c.integer)};
    case ValueKind::Text:
        return {c.string, QStringLiteral("varchar(250)"), quoted(like ? c.string + QLatin1Char('%') : c.string)};
    case ValueKind::Reference:
        return {c.reference, QStringLiteral("integer"), quoted(QString::number(c.reference))};
    case ValueKind::Fraction:
        return {c.fraction, QStringLiteral("numeric(18,4)"), quoted(fractionText(c.fraction))};
    case ValueKind::YesNo:
        return {c.yesNo, QStringLiteral("integer"), quoted(QString::number(c.yesNo))};
    case ValueKind::Date:
        // A blank date is bound as null, and an ordinary SQL comparison with null is not true for
        // any row.
        return {c.date.isValid() ? fb::Value(c.date) : fb::Value(), QStringLiteral("date"), quoted(dateText(c.date))};
    }
    return {};
}

SqlCondition build(const StoredSelection &s, ConditionSide side)
{
    return buildCondition(s.conditions, s.joiner, side, s.name);
}

SqlCondition buildFor(fb::Database &main, int key, ConditionSide side)
{
    // The rows are copied out inside the transaction and the fragment is built after it, so a
    // refused condition throws when the database work is already over.
    fb::Transaction tr(&main);
    StoredSelection s;
    fb::inTransaction(tr, [&] { s = readSelection(main, &tr, key); });
    return build(s, side);
}

} // namespace

Joiner joinerOf(int svas)
{
    return svas == 1 ? Joiner::Or : Joiner::And;
}

StoredSelection readSelection(fb::Database &main, fb::Transaction *tr, int key)
{
    StoredSelection s;
    s.npp = key;
    fb::Query q(&main, tr);
    q.setSql(QStringLiteral("select OTBOR_NAME, OTBOR_SVAS from T_OTBOR where OTBOR_NPP = ?"));
    q.setParam(0, key);
    q.open();
    // With no such row the result keeps `exists` false and has no conditions, from which
    // buildCondition makes an empty fragment.
    if (q.isEmpty())
        return s;
    s.exists = true;
    s.name = q.field(0).toString();
    s.joiner = joinerOf(q.field(1).isNull() ? 0 : int(q.field(1).toInt()));
    q.close();
    // The fields below are read by position, so a column added or moved here must be matched
    // there. Ordering by key keeps the fragment the same from one build to the next.
    q.setSql(QStringLiteral(
        "select OTBORUSL_NPP, OTBORUSL_NAME, OTBORUSL_FIELD, OTBORUSL_ZNAK, OTBORUSL_ZNAKE, OTBORUSL_VIBOR, "
        "OTBORUSL_INTEGER, OTBORUSL_STRING, OTBORUSL_SPR_VALUE, OTBORUSL_SPR_NAME, OTBORUSL_DOUBLE, "
        "OTBORUSL_DANET, OTBORUSL_DATE, OTBORUSL_TEXT from T_OTBORUSL where OTBORUSL_OTBOR_ID = ? "
        "order by OTBORUSL_NPP"));
    q.setParam(0, key);
    q.open();
    for (; !q.eof(); q.next()) {
        StoredCondition c;
        c.npp = int(q.field(0).toInt());
        c.caption = q.field(1).toString();
        // The field and operator names lose surrounding blanks because they are looked up in the
        // catalogue. The typed string further down is kept as stored.
        c.field = q.field(2).toString().trimmed();
        c.word = q.field(3).toString();
        c.sqlOperator = q.field(4).toString().trimmed();
        c.kind = q.field(5).isNull() ? 0 : int(q.field(5).toInt());
        c.integer = q.field(6).toInt();
        c.string = q.field(7).toString();
        c.reference = q.field(8).toInt();
        c.referenceName = q.field(9).toString();
        c.fraction = q.field(10).isNull() ? Decimal() : q.field(10).toDecimal();
        c.yesNo = q.field(11).toInt();
        c.date = q.field(12).isNull() ? QDate() : q.field(12).toDate();
        c.text = q.field(13).toString();
        s.conditions.append(c);
    }
    q.close();
    return s;
}

SqlCondition buildCondition(const QList<StoredCondition> &rows, Joiner joiner, ConditionSide side,
                            const QString &selectionName)
{
    // Example with Or: LS_KOMLS > 2 and LS_NOMLS LIKE 12 give "(LS_KOMLS > cast(? as integer)) or
    // (LS_NOMLS starting with cast(? as varchar(250)))" with the parameters 2 and 12. There are no
    // brackets round the whole, so a caller that adds its own "and" must put them there.
    const QString sqlJoiner = joiner == Joiner::Or ? QStringLiteral(" or ") : QStringLiteral(" and ");
    SqlCondition out;
    for (const StoredCondition &c : rows) {
        // The lookup comes before the test of the side, since an unknown field has no side. Such a
        // row stops each of the builders.
        const CatalogueField *f = fieldByColumn(c.field);
        const QString where = QStringLiteral("Выборка \"%1\", условие \"%2\"").arg(selectionName, c.text);
        if (!f)
            refuse(QStringLiteral("%1: поле %2 не из списка характеристик, выборка не построена").arg(where, c.field));
        // Rows of another side are passed over before their kind and operator are checked, so a
        // bad operator there does not stop this build.
        if (!sideTakes(side, *f))
            continue;
        // boundValue picks the stored column by the catalogue's kind. If the row was saved under
        // another kind, that column would not hold the value the user gave.
        if (c.kind != int(f->kind))
            refuse(QStringLiteral("%1: у поля %2 нет значения вида %3, выборка не построена")
                       .arg(where, c.field)
                       .arg(c.kind));
        const Operator *op = operatorBySql(f->kind, c.sqlOperator);
        if (!op)
            refuse(QStringLiteral("%1: знак \"%2\" не годится для поля %3, выборка не построена")
                       .arg(where, c.sqlOperator, c.field));
        const bool like = op->sql == QLatin1String("LIKE");
        const BoundValue v = boundValue(c, f->kind, like);
        // The joiner goes in only after an earlier taken row, so skipped rows leave no stray "and"
        // or "or".
        if (!out.isEmpty()) {
            out.sql += sqlJoiner;
            out.text += sqlJoiner;
        }
        // A prefix match takes the typed text literally: "%" and "_" in it
        // are no patterns.
        if (like) {
            out.sql += QStringLiteral("(%1 starting with cast(? as %2))").arg(f->column, v.cast);
            out.text += QStringLiteral("(%1 LIKE %2)").arg(f->column, v.text);
        } else {
            out.sql += QStringLiteral("(%1 %2 cast(? as %3))").arg(f->column, op->sql, v.cast);
            out.text += QStringLiteral("(%1%2%3)").arg(f->column, op->sql, v.text);
        }
        out.params << v.value;
        out.joins |= joinOf(f->side);
    }
    return out;
}

SqlCondition SelectionCondition(fb::Database &main, int key)
{
    return buildFor(main, key, ConditionSide::Account);
}

SqlCondition SelectionConditionKoplate(fb::Database &main, int key)
{
    return buildFor(main, key, ConditionSide::AmountsDue);
}

SqlCondition SelectionConditionGilec(fb::Database &main, int key)
{
    return buildFor(main, key, ConditionSide::Resident);
}

SqlCondition SelectionCondition(int key)
{
    return SelectionCondition(app().IBDatabase1, key);
}

SqlCondition SelectionConditionKoplate(int key)
{
    return SelectionConditionKoplate(app().IBDatabase1, key);
}

SqlCondition SelectionConditionGilec(int key)
{
    return SelectionConditionGilec(app().IBDatabase1, key);
}

QString fractionText(const Decimal &d)
{
    // Zeros are cut only after a decimal point: "12.5000" becomes "12.5" and "100.0000" becomes
    // "100", while a plain "100" stays whole. A "-0.0000" shrinks to "-0" and is shown as "0".
    QString t = d.toString();
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString conditionLine(const QString &caption, const QString &word, const QString &valueText)
{
    return caption + QLatin1Char(' ') + word + QLatin1Char(' ') + valueText;
}

SqlPart selectionJoin(const QString &accountColumn, int userId)
{
    // The column name goes into the SQL as it is, so it must come from code and not from typed
    // text. The one parameter has to stand in the list where this join stands in the statement.
    return {QStringLiteral(" inner join T_OTBORLS_REPORT on (OTBORLS_REPORT_NOMLS_ID=%1 and OTBORLS_REPORT_USER_ID=?) ")
                .arg(accountColumn),
            {userId}};
}

SqlPart selectionExists(const QString &accountColumn, int userId)
{
    // The fragment brings no "and" of its own; the caller writes the connective.
    return {QStringLiteral(" exists (select 1 from T_OTBORLS_REPORT where OTBORLS_REPORT_NOMLS_ID=%1 "
                           "and OTBORLS_REPORT_USER_ID=?) ")
                .arg(accountColumn),
            {userId}};
}

} // namespace selections
