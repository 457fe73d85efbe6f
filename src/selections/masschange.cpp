/*
 * Turns the declared account fields into rows of changeable characteristics and applies the user's
 * ticked rows to T_LS. changeRowsOf() decides the kind, columns and control names of a row;
 * valueRefusal() checks the values given for it; runMassChange() builds and executes one UPDATE
 * per accepted row inside a single transaction. Requests and outcomes refer to rows by their index
 * in changeRows(), so the order of that list ties the parts together. The report is then turned
 * into log lines and into the list of changes that call for a recalculation.
 */
#include "selections/masschange.h"

#include "platform/accountfields.h"
#include "platform/fbdb.h"
#include "refbooks/usagecheck.h"
#include "selections/selectionsql.h"

#include <algorithm>

namespace selections {

namespace {

// The characteristics the calculation of charges reads (the columns its
// procedures name; tst_masschange holds this list to them): a change of one
// shows in the charges only once they are recalculated.
const QStringList &chargedStems()
{
    // Stems are written as changeRowsOf() leaves them: without "LS_", and without "_ID" for a
    // reference or "_CIFRA" for a number with letters. An entry spelled as a full column name
    // would match no row.
    static const QStringList stems = {
        "ADRES", "KW", "RAD", "ANT", "PRIVAT", "PRVTORJIL", "TIPGILFOND", "FORMASOBSTV",
        "PLITA", "TIPZU", "RASCHETDOLI", "ZAS", "DOBROV", "LIFT", "MUSPR", "GW", "GAZ",
        "ELECTRO", "VODOPROVOD", "KANALIZACIA", "CENTROTOPL", "VANNADUH",
    };
    return stems;
}

constexpr int kLetters = 3; // the letters columns of T_LS hold three characters

} // namespace

// The kind is decided by the first test that fits: a book, then a yes/no card group, then a number
// with declared letters, and a plain number for the rest. For example "LS_ZONA_ID" with a book
// gives the stem "ZONA", and "LS_KW_CIFRA" beside "LS_KW_BUKVA" gives the stem "KW" with both
// columns.
QList<ChangeRow> changeRowsOf(const QList<accountfields::Field> &declaration)
{
    // Looks in the whole declaration, not just in the fields placed in the change list, so the
    // letters column need not have a place of its own there.
    auto declared = [&](const QString &name) {
        return std::any_of(declaration.cbegin(), declaration.cend(),
                           [&](const accountfields::Field &f) { return f.name() == name; });
    };
    QList<ChangeRow> out;
    for (const accountfields::Field *f : accountfields::inOrder(declaration, accountfields::Catalogue::Change)) {
        ChangeRow r;
        // Numbers count from 1 while ChangeOutcome::row and the request's values count from 0, so
        // the row numbered 31 has index 30.
        r.number = int(out.size()) + 1;
        r.caption = f->change.caption;
        const QString &name = f->name();
        QString stem = name.mid(3); // LS_<stem>
        if (!f->book.isEmpty()) {
            r.kind = ChangeKind::Reference;
            r.picker = f->book;
            stem.chop(3); // _ID
            r.columns = {name};
        } else if (f->cardGroup == QLatin1String("yesno")) {
            r.kind = ChangeKind::YesNo;
            r.columns = {name};
        } else if (name.endsWith(QLatin1String("_CIFRA")) && declared(name.chopped(6) + QStringLiteral("_BUKVA"))) {
            // A number and its letters change together.
            r.kind = ChangeKind::NumberAndLetters;
            stem.chop(6);
            r.columns = {name, name.chopped(6) + QStringLiteral("_BUKVA")};
        } else {
            // A "_CIFRA" column without its "_BUKVA" partner also ends here, and its stem keeps
            // the suffix.
            r.kind = ChangeKind::Number;
            r.columns = {name};
        }
        r.stem = stem;
        r.charged = chargedStems().contains(stem);
        // One box keeps the name it has always had.
        r.checkName = stem == QLatin1String("CENTROTOPL") ? QStringLiteral("CheckLS_CENTROTOPL")
                                                         : QStringLiteral("Check_LS_") + stem;
        out << r;
    }
    return out;
}

const QList<ChangeRow> &changeRows()
{
    // Built once on first use, so references to the rows stay valid and the indices do not shift
    // while the program runs.
    static const QList<ChangeRow> rows = changeRowsOf(accountfields::all());
    return rows;
}

// The old value matters in Matching mode only. For a plain number, old 0 is refused but new 0 is
// accepted; for the zone, old 0 is accepted too. A new value of -1, meaning nothing chosen, is
// refused for references and numbers alike.
QString valueRefusal(const ChangeRow &row, const ChangeValues &v, ChangeMode mode)
{
    switch (row.kind) {
    case ChangeKind::Reference:
    case ChangeKind::Number: {
        // The zone may be looked for as 0; elsewhere 0 means nothing chosen.
        const qint64 lowestOld = row.stem == QLatin1String("ZONA") ? 0 : 1;
        if (mode == ChangeMode::Matching && v.oldValue < lowestOld)
            return row.kind == ChangeKind::Number ? QStringLiteral("значение, которое заменить, должно быть больше 0")
                                                  : QStringLiteral("не выбрано значение, которое заменить");
        // No house has the key 0 (the window's house fields start at 0):
        // writing it would take every account of the list off its house.
        const qint64 lowestNew = row.stem == QLatin1String("ADRES") ? 1 : 0;
        if (v.newValue < lowestNew)
            return QStringLiteral("не выбрано новое значение");
        return {};
    }
    case ChangeKind::NumberAndLetters:
        // Checked in both modes, so an overlong old value refuses the row even in Every mode,
        // where the UPDATE would not use it.
        if (v.oldLetters.size() > kLetters || v.newLetters.size() > kLetters)
            return QStringLiteral("буквы длиннее %1 знаков").arg(kLetters);
        return {};
    case ChangeKind::YesNo:
        return {};
    }
    return {};
}

// The first line gives the size of the list, followed by one line per ticked row, skipped ones
// included.
QStringList MassChangeReport::logLines() const
{
    QStringList lines;
    lines << QStringLiteral("Замена характеристик лицевых счетов: л/с в списке %1").arg(accounts);
    for (const ChangeOutcome &o : rows) {
        // value() returns a default row for an index out of range, which gives an empty caption
        // instead of a failed access.
        const QString caption = changeRows().value(o.row).caption;
        if (o.skipped)
            lines << QStringLiteral("%1: не заменено, %2").arg(caption, o.why);
        else
            lines << QStringLiteral("%1: изменено л/с %2").arg(caption).arg(o.changed);
    }
    return lines;
}

// Skipped rows and rows that matched no account are left out, so an empty result means there is no
// reason to ask for a recalculation.
QStringList MassChangeReport::chargedChanges() const
{
    QStringList out;
    for (const ChangeOutcome &o : rows)
        if (!o.skipped && o.changed > 0 && changeRows().value(o.row).charged)
            out << changeRows().value(o.row).caption;
    return out;
}

// The text consists of lines separated by "\n", and `offer` adds the question as the last one. The
// window splits it at these breaks when it writes to the log.
QString recalculationNotice(const QStringList &captions, bool offer)
{
    QString text = QStringLiteral("Изменены характеристики, по которым рассчитываются начисления: %1.\n"
                                  "Начисления лицевых счетов (и уже напечатанные ЕПД) изменятся только после "
                                  "перерасчета начислений.")
                       .arg(captions.join(QStringLiteral(", ")));
    if (offer)
        text += QStringLiteral("\nПересчитать начисления всех л.с. сейчас?");
    return text;
}

// With throughList set, the user's report account list must have been filled beforehand; it is
// read here through selectionExists() and not built. A refused row is skipped and the others go
// on, whereas an error in a statement ends the whole run.
MassChangeReport runMassChange(fb::Database &main, const MassChangeRequest &request,
                               const std::function<void(int, int)> &progress,
                               const std::function<void(const QString &)> &midway)
{
    MassChangeReport report;
    const QList<ChangeRow> &rows = changeRows();
    QList<int> ticked;
    // Values are paired with rows by index. The loop stops at the shorter list, so missing values
    // count as not ticked and surplus ones are ignored.
    for (int i = 0; i < rows.size() && i < request.values.size(); ++i)
        if (request.values.at(i).ticked)
            ticked << i;

    // The accounts of the list, as one condition on T_LS.
    SqlPart list;
    // Without this the condition stays empty, which below means the whole of T_LS.
    if (request.throughList)
        list = selectionExists(QStringLiteral("T_LS.LS_NPP"), request.userId);

    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select count(*) from T_LS") + (list.sql.isEmpty() ? QString() : QStringLiteral(" where") + list.sql));
        for (int i = 0; i < list.params.size(); ++i)
            q.setParam(i, list.params.at(i));
        q.open();
        report.accounts = int(q.field(0).toInt());
        q.close();
        // An empty list leaves report.ran false, and this is how the caller tells "nothing to do"
        // from a run in which no account matched.
        if (report.accounts == 0) {
            tr.rollback();
            return;
        }
        report.ran = true;
        int done = 0;
        // A row refused for its value or its book row is reported, not written.
        auto skip = [&](ChangeOutcome &outcome) {
            outcome.skipped = true;
            report.rows << outcome;
            if (progress)
                progress(++done, int(ticked.size()));
        };
        for (int i : ticked) {
            const ChangeRow &row = rows.at(i);
            const ChangeValues &v = request.values.at(i);
            ChangeOutcome outcome;
            outcome.row = i;
            // Checked before any SQL is built, so a refused row costs no statement and takes no
            // hold on a book row.
            outcome.why = valueRefusal(row, v, request.mode);
            if (!outcome.why.isEmpty()) {
                skip(outcome);
                continue;
            }
            if (midway)
                midway(row.caption);
            // A book row given to the accounts is held until the commit: one
            // another user deleted meanwhile is not written, and his delete
            // meets the hold (usage::deleteUnlessUsed).
            if (row.kind == ChangeKind::Reference) {
                outcome.why = usage::holdGivenReferences(
                    main, tr, usage::givenReferences(main, tr, QStringLiteral("T_LS"), {{row.columns.at(0), v.newValue}}, {}));
                if (!outcome.why.isEmpty()) {
                    skip(outcome);
                    continue;
                }
            }
            QStringList sets, conditions;
            QList<fb::Value> setParams, conditionParams;
            if (row.kind == ChangeKind::NumberAndLetters) {
                // The order in which parameters are collected must follow the question marks in
                // the text: first the SET values, then the old values, then those of the list. For
                // a flat in Matching mode that is new number, new letters, old number, old
                // letters, list parameters.
                sets << row.columns.at(0) + QStringLiteral(" = ?") << row.columns.at(1) + QStringLiteral(" = ?");
                setParams << v.newValue << v.newLetters;
                if (request.mode == ChangeMode::Matching) {
                    // A flat without letters is one whose letters are empty:
                    // "5" matches old letters left empty, and nothing else.
                    conditions << row.columns.at(0) + QStringLiteral(" = ?")
                               << QStringLiteral("coalesce(%1, '') = ?").arg(row.columns.at(1));
                    conditionParams << v.oldValue << v.oldLetters;
                }
            } else {
                sets << row.columns.at(0) + QStringLiteral(" = ?");
                setParams << v.newValue;
                if (request.mode == ChangeMode::Matching) {
                    // In SQL a comparison with NULL is not true, so an account whose column is
                    // NULL is not matched by any old value.
                    conditions << row.columns.at(0) + QStringLiteral(" = ?");
                    conditionParams << v.oldValue;
                }
            }
            if (!list.sql.isEmpty()) {
                // The list condition comes last, after the old values, and its parameters are
                // appended at the same point.
                conditions << list.sql.trimmed();
                conditionParams += list.params;
            }
            QString sql = QStringLiteral("update T_LS set ") + sets.join(QStringLiteral(", "));
            // Each condition gets its own brackets, so an "or" inside one cannot spread to the
            // others. With mode Every and no list there is no where clause, and the statement
            // writes to every row of T_LS.
            if (!conditions.isEmpty())
                sql += QStringLiteral(" where (") + conditions.join(QStringLiteral(") and (")) + QLatin1Char(')');
            fb::Query u(&main, &tr);
            u.setSql(sql);
            const QList<fb::Value> params = setParams + conditionParams;
            for (int p = 0; p < params.size(); ++p)
                u.setParam(p, params.at(p));
            u.exec();
            // Counts the rows the UPDATE touched, which in mode Every includes accounts that
            // already held the new value.
            outcome.changed = u.rowsAffected();
            report.rows << outcome;
            if (progress)
                progress(++done, int(ticked.size()));
        }
        if (midway)
            midway(QStringLiteral("commit"));
    });
    return report;
}

} // namespace selections
