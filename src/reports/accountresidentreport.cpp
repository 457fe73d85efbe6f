/*
 * Builds the "lsjilec" document by hand: values go into the report's variables, then the band that
 * prints them is shown, so each insert has to come before its showBand. The fields, the two layout
 * switches and the selection come from the "AViborField" window. All residents are read first into
 * a hash by account, and the house walk then takes each account's residents out of it. The running
 * totals and the resident number live outside the account loop, so where they are reset decides
 * what they count. The kind's registration has to list the bands, memo objects and variables the
 * build uses.
 */
#include "reports/accountresidentreport.h"

#include "platform/reportengine.h"
#include "platform/reportvariables.h"
#include "reports/capitallists.h"
#include "reports/frame.h"
#include "reports/housewalk.h"
#include "reports/ledgerstatements.h"
#include "selections/fieldsets.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QDate>
#include <QHash>

namespace reports {

using selections::SqlPart;

// Picks the text by the type the value is stored as. An integer falls through to its plain text
// and so gets no decimals, while a Decimal or double goes through moneyText.
QString fieldText(const fb::Value &v)
{
    if (v.isNull())
        return QString();
    const auto &s = v.storage();
    if (std::holds_alternative<Decimal>(s) || std::holds_alternative<double>(s))
        return moneyText(v.toDecimal(4));
    if (std::holds_alternative<QDate>(s) || std::holds_alternative<QDateTime>(s)) {
        const QDate d = v.toDate();
        // 30.12.1899 is the zero date, so it and anything before it print as nothing; 31.12.1899
        // is the first date that prints.
        return d.isValid() && d > QDate(1899, 12, 30) ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    return v.toString();
}

// NULL, text and dates answer false, so they leave the column's running total as it was.
bool isNumericValue(const fb::Value &v)
{
    const auto &s = v.storage();
    return std::holds_alternative<qint64>(s) || std::holds_alternative<Decimal>(s) || std::holds_alternative<double>(s);
}

// The parameters are bound by position, so they are appended in the order their text appears: the
// account join's first, then the condition's. The inner join to T_LS drops residents without an
// account, while the left joins keep a resident whose lookup entries are missing.
SqlPart residentQuery(bool selection, const SqlPart &residentCondition)
{
    SqlPart q;
    q.sql = QStringLiteral(
        " select T_GILEC.*, POL_NAME, TIPPROG_NAME, PRUB_NAME, RODSTVO_NAME, PRIZL_NAME, DOLI_NOMER, DOCUDLICHNOST_NAME,"
        " LS_KW_CIFRA, LS_KW_BUKVA, DOLI_NPP, GRAJDANSTVO_NAME, VOEN_NAME"
        " from T_GILEC"
        " join T_LS on (GILEC_NOMLS_ID=LS_NPP)"
        " left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP)"
        " left join S_POL on (GILEC_POL_ID=POL_NPP)"
        " left join S_TIPPROG on (GILEC_TIPPROG_ID=TIPPROG_NPP)"
        " left join S_PRUB on (GILEC_PRUB_ID=PRUB_NPP)"
        " left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP)"
        " left join S_PRIZL on (GILEC_PRIZL_ID=PRIZL_NPP)"
        " left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP)"
        " left join S_GRAJDANSTVO on (GILEC_GRAJDANSTVO_ID=GRAJDANSTVO_NPP)"
        " left join S_VOEN on (GILEC_VOEN_ID=VOEN_NPP) ");
    if (selection) {
        const SqlPart j = accountJoin(QStringLiteral("GILEC_NOMLS_ID"));
        q.sql += j.sql;
        q.params += j.params;
    }
    // The selection's resident conditions stand in parentheses, so that an
    // "ИЛИ" among them never reaches other accounts' residents.
    if (!residentCondition.sql.trimmed().isEmpty()) {
        q.sql += QStringLiteral(" where (") + residentCondition.sql + QStringLiteral(")");
        q.params += residentCondition.params;
    }
    // Within one account the residents keep the order of their keys; the rows are later grouped by
    // account without any further sorting.
    q.sql += QStringLiteral(" order by GILEC_NOMLS_ID, GILEC_NPP");
    return q;
}

// A positive `otbor` gives that selection's own resident condition. Any other value except -1000
// gives an empty part, and so does -1000 when no cross choice has been made, which leaves the
// residents unnarrowed here.
SqlPart residentConditionOf(int otbor)
{
    if (otbor > 0) {
        const selections::SqlCondition c = selections::SelectionConditionGilec(otbor);
        return {c.sql, c.params};
    }
    if (otbor != -1000)
        return {};
    const auto cross = selections::lastCrossChoice();
    if (!cross)
        return {};
    const QString word = cross->intersect ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    SqlPart out;
    for (int key : cross->selections) {
        const selections::SqlCondition c = selections::SelectionConditionGilec(key);
        // A selection without a resident condition is passed over, as an empty pair of parentheses
        // would break the SQL.
        if (c.isEmpty())
            continue;
        if (out.sql.isEmpty()) {
            out = {c.sql, c.params};
        } else {
            // Both sides are wrapped at every step so that operators inside one condition cannot
            // regroup with the joining word. With AND, the conditions a, b and c become "(a) AND
            // (b)" and then "((a) AND (b)) AND (c)". The parameters are appended in the same
            // left-to-right order.
            out.sql = QStringLiteral("(") + out.sql + QStringLiteral(")") + word + QStringLiteral("(") + c.sql +
                      QStringLiteral(")");
            out.params += c.params;
        }
    }
    return out;
}

namespace {

// The two template objects of each account column and each resident column.
constexpr int kAccountMemos[10][2] = {{16, 5}, {14, 2}, {15, 4}, {19, 8}, {17, 6},
                                      {18, 7}, {22, 11}, {20, 9}, {21, 10}, {23, 12}};
// Row n holds the memo numbers of resident column n + 1, which prints "JilN" and "JilV" of that
// number: row 0 is memo3 and memo34.
constexpr int kResidentMemos[9][2] = {{3, 34}, {25, 35}, {29, 39}, {27, 37}, {28, 38},
                                      {32, 42}, {30, 40}, {31, 41}, {33, 43}};

// Every memo number of both tables, for the registration's object list; hide() looks objects up
// under the same "memo" names.
QStringList memoNames()
{
    QStringList out;
    for (const auto &m : kAccountMemos)
        out << QStringLiteral("memo%1").arg(m[0]) << QStringLiteral("memo%1").arg(m[1]);
    for (const auto &m : kResidentMemos)
        out << QStringLiteral("memo%1").arg(m[0]) << QStringLiteral("memo%1").arg(m[1]);
    return out;
}

// Makes both memos of one column invisible. A memo the template lacks is passed over.
void hide(report::Report &r, const int (&memos)[2])
{
    for (int n : memos)
        if (report::TemplateObject *o = r.findObject(QStringLiteral("memo%1").arg(n)))
            o->visible = false;
}

// Running total of a column: integers stay integers, fractions print "0.00".
struct Total {
    // The sum is kept with four decimals. `fraction` is set by the first value that is not an
    // integer and stays set, so 2 and 3 give 5 as a plain number, and adding 1.5 turns the text
    // into 6.50 for the rest of the house.
    Decimal sum{0, 4};
    bool fraction = false;
    QString text() const { return fraction ? moneyText(sum) : plainNumber(sum); }
};

// Without a registered "AViborField" window there are no fields, both switches are off and the
// selection is 0, so the report still runs over the houses with empty columns.
void buildAccountResidents(report::Report &r)
{
    report::Variables &v = r.variables();
    auto *d = windows::isRegistered(QStringLiteral("AViborField"))
                  ? windows::instanceAs<selections::FieldSetDialog>(QStringLiteral("AViborField"))
                  : nullptr;
    const QList<selections::FieldChoice> accountFields = d ? d->accountFields() : QList<selections::FieldChoice>();
    const bool byResidents = d && d->byResidents();
    const bool byFlats = d && d->byFlats();
    // The resident fields are taken only when residents are printed, so residentColumns is 0
    // otherwise.
    const QList<selections::FieldChoice> residentFields =
        byResidents ? d->residentFields() : QList<selections::FieldChoice>();
    const int otbor = d ? d->otborId() : 0;

    // Every numbered variable gets a value before the first band, so a column without a chosen
    // field prints blank and its total "0".
    for (int n = 1; n <= 9; ++n) {
        v.insert(QStringLiteral("JilN%1").arg(n), QString());
        v.insert(QStringLiteral("JilV%1").arg(n), QString());
    }
    for (int n = 1; n <= 10; ++n) {
        v.insert(QStringLiteral("LsN%1").arg(n), QString());
        v.insert(QStringLiteral("LsV%1").arg(n), QString());
        v.insert(QStringLiteral("LsiV%1").arg(n), QStringLiteral("0"));
    }
    // The template has ten account columns; further chosen fields are ignored. The resident
    // columns are capped at nine in the same way.
    const int accountColumns = int(qMin<qsizetype>(accountFields.size(), 10));
    for (int n = 0; n < accountColumns; ++n)
        v.insert(QStringLiteral("LsN%1").arg(n + 1), accountFields[n].caption);
    const int residentColumns = int(qMin<qsizetype>(residentFields.size(), 9));
    for (int n = 0; n < residentColumns; ++n)
        v.insert(QStringLiteral("JilN%1").arg(n + 1), residentFields[n].caption);
    if (byResidents)
        for (int n = residentColumns; n < 9; ++n)
            hide(r, kResidentMemos[n]);
    for (int n = qMax(accountColumns, residentColumns) + 1; n < 10; ++n)
        hide(r, kAccountMemos[n]);
    // The header prints the captions, so it follows them.
    r.showBand(QStringLiteral("MasterHeader1"));

    // The residents of every listed account, read once.
    QHash<qint64, QList<QVector<fb::Value>>> residents;
    QHash<QString, int> residentIndex;
    if (byResidents) {
        // The account join is added for any selection but 0, the cross selection's -1000 included.
        const SqlPart q = residentQuery(otbor != 0, residentConditionOf(otbor));
        fb::Database &db = app().IBDatabase1;
        fb::Transaction tr(&db);
        fb::Query query(&db, &tr);
        query.setSql(q.sql);
        for (int i = 0; i < q.params.size(); ++i)
            query.setParam(i, q.params[i]);
        int accountColumn = -1;
        query.openEach([&](const QVector<fb::Value> &row) {
            // The column positions are worked out once, on the first row. The first column of a
            // given name wins, and T_GILEC.* leads the select list, so a resident's own field is
            // never hidden by a joined one.
            if (residentIndex.isEmpty()) {
                const auto &cols = query.columns();
                for (int i = 0; i < cols.size(); ++i)
                    if (!residentIndex.contains(cols[i].name.toUpper()))
                        residentIndex.insert(cols[i].name.toUpper(), i);
                accountColumn = residentIndex.value(QStringLiteral("GILEC_NOMLS_ID"));
            }
            residents[row.at(accountColumn).toInt()].append(row);
        });
        tr.commit();
    }
    // A chosen field that is not among the query's columns gives a NULL value, which prints as
    // empty text.
    auto residentValue = [&](const QVector<fb::Value> &row, const QString &column) {
        const int i = residentIndex.value(column.toUpper(), -1);
        return i < 0 ? fb::Value() : row.at(i);
    };

    bool firstHouse = true;
    // A house is closed when the next one arrives, since only then is it known that another page
    // is needed. The first house therefore opens without a page break.
    walkHouses(houseWalkQuery(otbor != 0, -1), [&](const WalkHouse &house) {
        if (!firstHouse) {
            r.showBand(QStringLiteral("DetailData3"));
            if (byFlats)
                r.showBand(QStringLiteral("DetailFooter1"));
            r.newPage();
        }
        firstHouse = false;
        // Fresh totals for each house, and the printed texts go back to "0" with them; otherwise
        // the last house's figures would show until the first numeric value came.
        QList<Total> totals(10);
        for (int n = 1; n <= 10; ++n)
            v.insert(QStringLiteral("LsiV%1").arg(n), QStringLiteral("0"));
        int residentNo = 0;
        v.insert(QStringLiteral("ADRES_DOM"), house.text);
        r.showBand(QStringLiteral("MasterData1"));
        if (byFlats)
            r.showBand(QStringLiteral("MasterData2"));
        if (byResidents)
            r.showBand(QStringLiteral("MasterData4"));
        bool firstOfHouse = true;
        for (const AccountRow &a : house.accounts) {
            const qint64 flat = a.integer(QStringLiteral("LS_KW_CIFRA"));
            const QString letter = a.text(QStringLiteral("LS_KW_BUKVA"));
            v.insert(QStringLiteral("ADRES_KW"), capitalFlatLabel(flat, letter));
            for (int n = 0; n < accountColumns; ++n) {
                const QString column = accountFields[n].column.toUpper();
                const fb::Value value = a.has(column) ? a.value(column) : fb::Value();
                v.insert(QStringLiteral("LsV%1").arg(n + 1), fieldText(value));
                // The total is updated before the account's band is shown, so a band printing
                // "LsiV" shows the sum up to and including this account.
                if (isNumericValue(value)) {
                    Total &t = totals[n];
                    t.sum += value.toDecimal(4);
                    t.fraction = t.fraction || !std::holds_alternative<qint64>(value.storage());
                    v.insert(QStringLiteral("LsiV%1").arg(n + 1), t.text());
                }
            }
            // Printed between two accounts of a house and not before the first.
            if (!firstOfHouse)
                r.showBand(QStringLiteral("DetailData3"));
            r.showBand(QStringLiteral("DetailData2"));
            firstOfHouse = false;
            // Each account counts as a flat here, so the resident numbers start again at 1 under
            // it. Without this switch they run on through the house.
            if (byFlats) {
                residentNo = 0;
                r.showBand(QStringLiteral("MasterData3"));
            }
            if (!byResidents)
                continue;
            // An account without residents gives an empty list and prints no resident lines.
            for (const QVector<fb::Value> &g : residents.value(a.integer(QStringLiteral("LS_NPP")))) {
                QString fio = residentValue(g, QStringLiteral("GILEC_NAMEF")).toString() + QLatin1Char(' ') +
                              residentValue(g, QStringLiteral("GILEC_NAMEI")).toString() + QLatin1Char(' ') +
                              residentValue(g, QStringLiteral("GILEC_NAMEO")).toString();
                // With no band per flat above the residents, the flat has to stand in the name
                // itself.
                if (!byFlats)
                    fio += QStringLiteral(" кв. №") + QString::number(flat) + QLatin1Char(' ') + letter;
                v.insert(QStringLiteral("JILEC_FIO"), fio);
                for (int n = 0; n < residentColumns; ++n)
                    v.insert(QStringLiteral("JilV%1").arg(n + 1), fieldText(residentValue(g, residentFields[n].column)));
                v.insert(QStringLiteral("JILEC_NUM"), QString::number(++residentNo));
                r.showBand(QStringLiteral("DetailData1"));
            }
        }
    });
    if (byFlats)
        r.showBand(QStringLiteral("DetailFooter1"));
}

} // namespace

// The ranges match the build's limits: ten account columns and nine resident columns. A variable,
// band or memo added to the build belongs in these lists as well.
void registerAccountResidentKinds()
{
    KindDescription k;
    k.names = {QStringLiteral("lsjilec")};
    k.templates = {QStringLiteral("lsjilec.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("MasterData2"),
               QStringLiteral("MasterData3"),   QStringLiteral("MasterData4"), QStringLiteral("DetailData1"),
               QStringLiteral("DetailData2"),   QStringLiteral("DetailData3"), QStringLiteral("DetailFooter1")};
    k.objects = memoNames();
    k.variables = numbered(QStringLiteral("LsN"), 1, 10) + numbered(QStringLiteral("LsV"), 1, 10) +
                  numbered(QStringLiteral("LsiV"), 1, 10) + numbered(QStringLiteral("JilN"), 1, 9) +
                  numbered(QStringLiteral("JilV"), 1, 9) +
                  QStringList{QStringLiteral("ADRES_DOM"), QStringLiteral("ADRES_KW"), QStringLiteral("JILEC_FIO"),
                              QStringLiteral("JILEC_NUM")};
    k.build = buildAccountResidents;
    registerKind(k);
}

} // namespace reports
