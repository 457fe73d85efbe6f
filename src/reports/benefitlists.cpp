/*
 * Builds eight printed lists about services, benefits, subsidies and consumers, and registers each
 * under its kind name. A builder gathers its data, puts one line's values into the report's
 * variables and then shows the band that prints them, so inserts always come before showBand. Some
 * builders query the main database, several of them limited to the selection made in the dialog.
 * Others print columns held in app().lossExport, and those check that the columns are equally long
 * before the first band, so a refusal leaves nothing half printed. The figures of the benefit
 * lists are added up in memory first, then walked in the order of the printed lines.
 */
#include "reports/benefitlists.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "reports/frame.h"
#include "selections/reportdialog.h"
#include "selections/selectionsql.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "reports/dialognames.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <optional>

namespace reports {

namespace {


// A read of the main database in a transaction of its own, fetched whole.
struct Read {
    // `tr` is declared before `q` because the query is built on the transaction, and members are
    // built in order of declaration and destroyed in reverse.
    fb::Transaction tr;
    fb::Query q;
    Read(const QString &sql, const QList<fb::Value> &params = {})
        : tr(&app().IBDatabase1), q(&app().IBDatabase1, &tr)
    {
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        // The rows stay readable through `q` after the commit, which is what lets callers hold a
        // Read and walk it at leisure.
        q.open();
        tr.commit();
    }
    int rows() const { return q.rowCount(); }
    // Looks the column up by name on every call. Loops over many rows that need many columns use
    // positions instead, as AddressColumns does.
    fb::Value at(int row, const QString &column) const { return q.value(row, q.fieldIndex(column)); }
    QString text(int row, const QString &column) const { return at(row, column).toString(); }
    int number(int row, const QString &column) const { return int(at(row, column).toInt()); }
    Decimal money(int row, const QString &column) const { return at(row, column).toDecimal(2); }
};

// The address columns of a query (kAddressColumns with the flat's), found
// once per query, not once per row.
struct AddressColumns {
    // Positions in the query's select list. They hold only for the query they were taken from,
    // which has to select every one of these columns, the two of the flat included.
    int street, domCifra, domBukva, kvartalCifra, kvartalBukva, korpusCifra, korpusBukva, stroenCifra, stroenBukva,
        kwCifra, kwBukva;
    explicit AddressColumns(const fb::Query &q)
        : street(q.fieldIndex(QStringLiteral("STREET_NAME")))
        , domCifra(q.fieldIndex(QStringLiteral("ADRES_DOM_CIFRA")))
        , domBukva(q.fieldIndex(QStringLiteral("ADRES_DOM_BUKVA")))
        , kvartalCifra(q.fieldIndex(QStringLiteral("ADRES_KVARTAL_CIFRA")))
        , kvartalBukva(q.fieldIndex(QStringLiteral("ADRES_KVARTAL_BUKVA")))
        , korpusCifra(q.fieldIndex(QStringLiteral("ADRES_KORPUS_CIFRA")))
        , korpusBukva(q.fieldIndex(QStringLiteral("ADRES_KORPUS_BUKVA")))
        , stroenCifra(q.fieldIndex(QStringLiteral("ADRES_STROEN_CIFRA")))
        , stroenBukva(q.fieldIndex(QStringLiteral("ADRES_STROEN_BUKVA")))
        , kwCifra(q.fieldIndex(QStringLiteral("LS_KW_CIFRA")))
        , kwBukva(q.fieldIndex(QStringLiteral("LS_KW_BUKVA")))
    {
    }
    // `at(column)` gives the row's value of a column.
    template<typename At>
    AddressParts parts(const At &at) const
    {
        // `at` takes a position, so the same code serves a row still arriving from openEach and a
        // row of a query fetched whole.
        AddressParts a;
        a.street = at(street).toString();
        a.domCifra = int(at(domCifra).toInt());
        a.domBukva = at(domBukva).toString();
        a.kvartalCifra = int(at(kvartalCifra).toInt());
        a.kvartalBukva = at(kvartalBukva).toString();
        a.korpusCifra = int(at(korpusCifra).toInt());
        a.korpusBukva = at(korpusBukva).toString();
        a.stroenCifra = int(at(stroenCifra).toInt());
        a.stroenBukva = at(stroenBukva).toString();
        a.kwCifra = int(at(kwCifra).toInt());
        a.kwBukva = at(kwBukva).toString();
        return a;
    }
};

// The text has no comma at either end, so the select list around it supplies them. The query has
// to join T_ADRES under that name, and S_STREET for the street.
const QString kAddressColumns = QStringLiteral(
    " T_ADRES.ADRES_DOM_CIFRA, T_ADRES.ADRES_DOM_BUKVA, T_ADRES.ADRES_KVARTAL_CIFRA, T_ADRES.ADRES_KVARTAL_BUKVA,"
    " T_ADRES.ADRES_KORPUS_CIFRA, T_ADRES.ADRES_KORPUS_BUKVA, T_ADRES.ADRES_STROEN_CIFRA, T_ADRES.ADRES_STROEN_BUKVA,"
    " STREET_NAME ");

// The tell-and-stop of a kind whose input the export left unusable.
[[noreturn]] void refuse(const QString &text)
{
    // The user is told before the exception leaves, and the exception carries the same text. As
    // this never returns, the code after a call may rely on the check having passed.
    msg::show(QStringLiteral("Внимание"), text, msg::Icon::Warning);
    throw KindRefused(text);
}

// ------------------------------------------------------------ uslugipols

void buildServicesPerAccount(report::Report &r)
{
    // The wait window's run only gathers the finished lines; the bands are shown after it has
    // ended.
    QStringList lines;
    ThreadWindow wait;
    wait.SetText(QStringLiteral("Формирование списка услуг по л.с."));
    wait.run([&] {
        // Every account once, house by house, flat by flat.
        QList<FlatAccount> accounts;
        // Maps an account's key to its index in `accounts`. That index also stands for the
        // account's place in house and flat order, so sorting indexes later sorts the accounts.
        QHash<int, int> position;
        {
            Read acc(QStringLiteral("select LS_NPP, LS_NOMLS, LS_KW_CIFRA, LS_ADRES_ID from T_LS "
                                    "order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));
            for (int i = 0; i < acc.rows(); ++i) {
                position.insert(int(acc.q.value(i, 0).toInt()), i);
                accounts.append({int(acc.q.value(i, 3).toInt()), int(acc.q.value(i, 2).toInt()), acc.q.value(i, 1).toString()});
            }
        }
        // Every service row once, gathered by pair.
        QMap<std::pair<int, int>, QVector<int>> holders;
        {
            fb::Transaction tr(&app().IBDatabase1);
            fb::Query q(&app().IBDatabase1, &tr);
            q.setSql(QStringLiteral("select LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID, LS_USLUG_NOMLS_ID from T_LS_USLUG"));
            q.openEach([&](const QVector<fb::Value> &row) {
                const auto it = position.constFind(int(row[2].toInt()));
                // A service row whose account is not in T_LS is left out.
                if (it != position.constEnd())
                    holders[{int(row[0].toInt()), int(row[1].toInt())}].append(*it);
            });
            tr.commit();
        }
        // Names are looked up by key; a key missing from its table gives an empty name, and the
        // line is printed all the same.
        QHash<int, QString> services, kinds;
        {
            Read s(QStringLiteral("select USLUG_NPP, USLUG_NAME from S_USLUG"));
            for (int i = 0; i < s.rows(); ++i)
                services.insert(int(s.q.value(i, 0).toInt()), s.q.value(i, 1).toString());
            Read k(QStringLiteral("select VIDNACH_NPP, VIDNACH_NAME from S_VIDNACH"));
            for (int i = 0; i < k.rows(); ++i)
                kinds.insert(int(k.q.value(i, 0).toInt()), k.q.value(i, 1).toString());
        }
        int done = 0;
        const int pairs = int(holders.size());
        for (auto it = holders.begin(); it != holders.end(); ++it) {
            QVector<int> &at = it.value();
            // The service rows arrive in no set order and an account may hold the same pair more
            // than once. Sorting puts the holders in house and flat order, which flatRuns needs,
            // and the erase drops the repeats: 7, 3, 7 becomes 3, 7.
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
            QList<FlatAccount> held;
            held.reserve(at.size());
            for (int p : at)
                held.append(accounts.at(p));
            // One heading for all runs of the pair: the service's name, then the name of the
            // second key, each followed by a blank. As `holders` is a sorted map, the lines come
            // out by service key and then by that second key.
            const QString head = services.value(it.key().first) + QLatin1Char(' ') + kinds.value(it.key().second) + QLatin1Char(' ');
            for (const QString &run : flatRuns(held))
                lines.append(head + run);
            // Progress counts in thousandths of the pairs: after 1 of 4 it is 250. The
            // multiplication is done in 64 bits so that a large count cannot overflow.
            wait.SetProgress(int(1000LL * ++done / std::max(pairs, 1)));
        }
    });
    for (const QString &line : lines) {
        r.variables().insert(QStringLiteral("Lines"), line);
        r.showBand(QStringLiteral("MasterData1"));
    }
}

// ------------------------------------------------------------ lgotniki

void checkLengths(const QString &list, const QList<std::pair<QString, qsizetype>> &lengths)
{
    const qsizetype n = lengths.isEmpty() ? 0 : lengths.first().second;
    for (const auto &[name, size] : lengths)
        if (size != n)
            refuse(QStringLiteral("%1: в списке %2 %3 записей вместо %4, запись %5 не заполнена.")
                       .arg(list, name)
                       .arg(size)
                       .arg(n)
                       .arg(std::min(size, n) + 1));
}

void buildHolders(report::Report &r)
{
    // These are parallel arrays, where index i is the same person in every one. The length check
    // comes before any band because the loops below index all of them by BenefitCode's size.
    const BenefitHolderArrays &h = app().lossExport.holderArrays;
    checkLengths(QStringLiteral("Сведения о гражданах, имеющих право на льготы"),
                 {{QStringLiteral("FullName"), h.FullName.size()},
                  {QStringLiteral("Flat"), h.Flat.size()},
                  {QStringLiteral("AccountNumber"), h.AccountNumber.size()},
                  {QStringLiteral("PensionNumber"), h.PensionNumber.size()},
                  {QStringLiteral("DocumentKind"), h.DocumentKind.size()},
                  {QStringLiteral("DocumentSeries"), h.DocumentSeries.size()},
                  {QStringLiteral("DocumentNumber"), h.DocumentNumber.size()},
                  {QStringLiteral("DocumentDate"), h.DocumentDate.size()},
                  {QStringLiteral("DocumentIssuer"), h.DocumentIssuer.size()},
                  {QStringLiteral("Sex"), h.Sex.size()},
                  {QStringLiteral("BirthDate"), h.BirthDate.size()},
                  {QStringLiteral("FlatType"), h.FlatType.size()},
                  {QStringLiteral("Ownership"), h.Ownership.size()},
                  {QStringLiteral("Telephone"), h.Telephone.size()},
                  {QStringLiteral("HouseKey"), h.HouseKey.size()},
                  {QStringLiteral("BenefitCode"), h.BenefitCode.size()},
                  {QStringLiteral("BenefitName"), h.BenefitName.size()},
                  {QStringLiteral("Address"), h.Address.size()}});
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    r.showBand(QStringLiteral("Band5"));
    // The codes set the outer order of the list. A person whose code is not among them is not
    // printed.
    Read codes(QStringLiteral("select distinct LG_KODLG_GCGS from S_LG order by LG_KODLG_GCGS"));
    int lastHouse = 0, lastCode = 0, npp = 0;
    for (int c = 0; c < codes.rows(); ++c) {
        const int code = int(codes.q.value(c, 0).toInt());
        // Each code makes a full pass over the arrays, so people come out by code first and in the
        // arrays' order within it.
        for (qsizetype i = 0; i < h.BenefitCode.size(); ++i) {
            if (h.BenefitCode[i] != code)
                continue;
            // A change of house prints the address and the benefit; a change of code within the
            // same house prints the benefit alone. lastHouse carries over from one code to the
            // next: with houses 5 and 6 under code 1, code 2 starting at house 5 prints the
            // address again, but with house 5 alone it prints just the new benefit.
            if (h.HouseKey[i] != lastHouse) {
                v.insert(QStringLiteral("adres"), h.Address[i]);
                r.showBand(QStringLiteral("MasterData1"));
                lastHouse = h.HouseKey[i];
                v.insert(QStringLiteral("lgota"), h.BenefitName[i]);
                r.showBand(QStringLiteral("MasterData4"));
                lastCode = code;
                npp = 0;
            } else if (code != lastCode) {
                v.insert(QStringLiteral("lgota"), h.BenefitName[i]);
                r.showBand(QStringLiteral("MasterData4"));
                lastCode = code;
                npp = 0;
            }
            // The number restarts at 1 after every benefit heading.
            v.insert(QStringLiteral("sv1"), ++npp);
            // The position in this list decides the variable: entry k goes to "sv" k + 2, so the
            // 14 texts fill sv2 to sv15. Inserting an entry in the middle shifts every later
            // column of the template.
            const QStringList texts{h.FullName[i], h.Flat[i], h.AccountNumber[i], h.PensionNumber[i],
                                    h.DocumentKind[i], h.DocumentSeries[i], h.DocumentNumber[i], h.DocumentDate[i],
                                    h.DocumentIssuer[i], h.Sex[i], h.BirthDate[i], h.FlatType[i],
                                    h.Ownership[i], h.Telephone[i]};
            for (int k = 0; k < texts.size(); ++k)
                v.insert(QStringLiteral("sv%1").arg(k + 2), texts[k]);
            r.showBand(QStringLiteral("MasterData5"));
        }
    }
    // The date is set after the rows, just before the closing band that follows it.
    v.insert(QStringLiteral("DATE"), QDate::currentDate());
    r.showBand(QStringLiteral("Band4"));
}

// ------------------------------------------------------------ spisok_lgotnikov

QString documentText(const Read &r, int row, int n)
{
    const QString k = QString::number(n);
    QString out = r.text(row, QStringLiteral("DOCLGS%1_NAME").arg(k));
    auto add = [&out](const char *label, const QString &value) {
        if (!value.isEmpty())
            out += QString::fromUtf8(label) + value;
    };
    add(" сер. ", r.text(row, QStringLiteral("LGOTU_SERIA") + k));
    add(" № ", r.text(row, QStringLiteral("LGOTU_NOMER") + k));
    // An invalid date becomes empty text in listDateText, which drops the label too.
    add(" дата выд. ", listDateText(r.at(row, QStringLiteral("LGOTU_DOC_DATEVID") + k).toDate()));
    add(" кем выдано ", r.text(row, QStringLiteral("LGOTU_DOC_ORG") + k));
    return out;
}

void buildHolderList(report::Report &r)
{
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    // 0 lists all accounts, a positive value is one selection, and a negative one is met through
    // the account join alone.
    const int selection = dialogSelection(kSelectionDialog);
    QString sql = QStringLiteral(
        "select T_LGOTU.LGOTU_NPP,"
        " T_LGOTU.LGOTU_SERIA1, T_LGOTU.LGOTU_NOMER1, T_LGOTU.LGOTU_DOC_ORG1, T_LGOTU.LGOTU_DOC_DATEVID1,"
        " T_LGOTU.LGOTU_SERIA2, T_LGOTU.LGOTU_NOMER2, T_LGOTU.LGOTU_DOC_ORG2, T_LGOTU.LGOTU_DOC_DATEVID2,"
        " T_LGOTU.LGOTU_SERIA3, T_LGOTU.LGOTU_NOMER3, T_LGOTU.LGOTU_DOC_ORG3, T_LGOTU.LGOTU_DOC_DATEVID3,"
        " GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, T_LS.LS_NPP, T_LS.LS_KW_CIFRA, T_LS.LS_KW_BUKVA,"
        " S_LG.LG_NAZVLG, S_LG.LG_ID,")
        + kAddressColumns
        + QStringLiteral(
            ", S_DOCLGS1.DOCLGS_NAME as DOCLGS1_NAME, S_DOCLGS2.DOCLGS_NAME as DOCLGS2_NAME,"
            " S_DOCLGS3.DOCLGS_NAME as DOCLGS3_NAME"
            " from T_LGOTU"
            " left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP)"
            " left join S_DOCLGS S_DOCLGS1 on (LGOTU_DOCLGS1_ID=S_DOCLGS1.DOCLGS_NPP)"
            " left join S_DOCLGS S_DOCLGS2 on (LGOTU_DOCLGS2_ID=S_DOCLGS2.DOCLGS_NPP)"
            " left join S_DOCLGS S_DOCLGS3 on (LGOTU_DOCLGS3_ID=S_DOCLGS3.DOCLGS_NPP)"
            " left join S_LG on (LGOTU_LG_ID=LG_NPP)"
            " left join T_LS on (LGOTU_NOMLS_ID=LS_NPP)"
            " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP)"
            " left join S_STREET on (ADRES_STREET_ID=STREET_NPP)");
    QList<fb::Value> params;
    // The comparison also drops rows where the archive mark is NULL, since SQL does not count
    // NULL<>1 as true.
    QString where = QStringLiteral(" where (LGOTU_ARHIVE<>1)");
    if (selection != 0) {
        // The join's text stands before the where clause, so its parameters have to be appended
        // before those of the condition.
        const selections::SqlPart join = accountJoin(QStringLiteral("T_LS.LS_NPP"));
        sql += join.sql;
        params += join.params;
        // The selection's own condition narrows the benefits of its accounts
        // too (a condition on a benefit's fields); kept whole in parentheses
        // so that its "ИЛИ" never reaches the archive test. Conditions on
        // tables this list does not join are met through the account list.
        if (selection > 0) {
            const selections::SqlCondition c = selections::SelectionCondition(selection);
            // The condition is used only if it needs no joins beyond the benefit and resident
            // tables, both of which this query has. Any other join bit would mean columns the
            // statement cannot resolve.
            if (!c.isEmpty() && (c.joins & ~(selections::JoinBenefit | selections::JoinResident)) == 0) {
                where += QStringLiteral(" and (") + c.sql + QLatin1Char(')');
                params += c.params;
            }
        }
    }
    // Flats come before streets and houses, so flat 1 of every house precedes flat 2 of any.
    // LGOTU_NPP at the end gives benefits that are equal in all else a fixed order.
    sql += where
           + QStringLiteral(" order by LS_KW_CIFRA, LS_KW_BUKVA, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA,"
                            " ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, LG_ID,"
                            " LGOTU_NPP");
    Read rows(sql, params);
    // Taken once the query is open, as the positions come from its columns.
    const AddressColumns address(rows.q);
    for (int i = 0; i < rows.rows(); ++i) {
        v.insert(QStringLiteral("adres"),
                 flatAddressText(address.parts([&rows, i](int c) { return rows.q.value(i, c); })));
        v.insert(QStringLiteral("fio"), rows.text(i, QStringLiteral("GILEC_NAMEF")) + QLatin1Char(' ')
                                            + rows.text(i, QStringLiteral("GILEC_NAMEI")) + QLatin1Char(' ')
                                            + rows.text(i, QStringLiteral("GILEC_NAMEO")));
        for (int d = 1; d <= 3; ++d)
            v.insert(QStringLiteral("doc%1").arg(d), documentText(rows, i, d));
        v.insert(QStringLiteral("namelg"), rows.text(i, QStringLiteral("LG_NAZVLG")));
        // The line number runs through the whole list.
        v.insert(QStringLiteral("k"), QString::number(i + 1));
        r.showBand(QStringLiteral("MasterData1"));
    }
    r.showBand(QStringLiteral("ReportSummary1"));
}

// ------------------------------------------------------------ LgUsl, LgLS

struct Figures {
    // Persons are kept with four decimals and amounts with two, the scales at which benefitFigures
    // reads them.
    Decimal persons{0, 4};
    Decimal charged{0, 2};
    Decimal recalculated{0, 2};
    // Tests the two amounts separately and not their sum: 100 charged and -100 recalculated still
    // prints a line. Persons alone do not make one.
    bool printed() const { return !charged.isZero() || !recalculated.isZero(); }
};

// Charged and recalculated benefit of the current period by benefit and
// `by` (the service code or the account): one pass over each table, added up
// as the rows arrive, so nothing is sorted or kept per row.
QHash<int, QHash<int, Figures>> benefitFigures(const QString &chargedBy, const QString &recalcBy, int selection)
{
    // The result is keyed by benefit, then by the `by` column. Both passes add into the same
    // entries, so a key that occurs only among the recalculations still gets its figures, with
    // nothing charged.
    QHash<int, QHash<int, Figures>> out;
    auto pass = [&out, selection](const QString &table, const QString &stem, const QString &by, bool charged) {
        // The recalculation query selects a constant 0 where the other has the persons, so the
        // amount is the fourth column in both.
        QString sql = charged ? QStringLiteral("select %1_LG_ID, %2, %1_NASKOLKONACH, %1_SUMMA from %3")
                              : QStringLiteral("select %1_LG_ID, %2, 0, %1_SUMMA from %3");
        sql = sql.arg(stem, by, table);
        QList<fb::Value> params;
        if (selection != 0) {
            // The account column is named after the table's stem, so the same join limits either
            // table to the selection.
            const selections::SqlPart join = accountJoin(stem + QStringLiteral("_NOMLS_ID"));
            sql += join.sql;
            params = join.params;
        }
        fb::Transaction tr(&app().IBDatabase1);
        fb::Query q(&app().IBDatabase1, &tr);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        // Remembers the last benefit's inner hash, since neighbouring rows often share one. The
        // pointer stays good because `out` gains entries only on the line that renews it; an
        // insert elsewhere in this loop could move the hash it points to.
        int lastLg = INT_MIN;
        QHash<int, Figures> *byKey = nullptr;
        q.openEach([&](const QVector<fb::Value> &row) {
            const int lg = int(row[0].toInt());
            if (lg != lastLg || !byKey) {
                byKey = &out[lg];
                lastLg = lg;
            }
            // The lookup creates a zeroed entry for a key not met before, so the additions need no
            // special first case.
            Figures &f = (*byKey)[int(row[1].toInt())];
            if (charged) {
                f.persons += row[2].toDecimal(4);
                f.charged += row[3].toDecimal(2);
            } else {
                f.recalculated += row[3].toDecimal(2);
            }
        });
        tr.commit();
    };
    // The recalculation table is passed over second; the order does not affect the sums.
    pass(QStringLiteral("T_LGPOTERIFULL"), QStringLiteral("LGPOTERIFULL"), chargedBy, true);
    pass(QStringLiteral("T_LGPOTERIFULLPER"), QStringLiteral("LGPOTERIFULLPER"), recalcBy, false);
    return out;
}

struct BenefitName {
    int key;
    QString name;
};

// Lists all benefits of S_LG, with figures or without, and the callers skip the empty ones.
// Figures under a benefit key absent from this table are neither printed nor totalled.
QList<BenefitName> benefitsInOrder()
{
    Read q(QStringLiteral("select LG_NPP, LG_NAZVLG from S_LG order by LG_NPP"));
    QList<BenefitName> out;
    for (int i = 0; i < q.rows(); ++i)
        out.append({int(q.q.value(i, 0).toInt()), q.q.value(i, 1).toString()});
    return out;
}

// The names of one line's figures ("NACHLG_" and the line's suffix...),
// made once per list rather than once per line.
struct FigureNames {
    // The results have to match the names the kinds register: the suffix "LGUSLUG" gives
    // KOLLG_LGUSLUG, NACHLG_LGUSLUG, PERLG_LGUSLUG and SUMLG_LGUSLUG.
    QString persons, charged, recalculated, sum;
    explicit FigureNames(const QString &suffix)
        : persons(QStringLiteral("KOLLG_") + suffix)
        , charged(QStringLiteral("NACHLG_") + suffix)
        , recalculated(QStringLiteral("PERLG_") + suffix)
        , sum(QStringLiteral("SUMLG_") + suffix)
    {
    }
};

// `persons` is false for the list by account, whose kind registers no "KOLLG_" variables. The last
// figure is worked out here: 120.00 charged and -20.00 recalculated give 100.00.
void setFigures(report::Variables &v, const FigureNames &names, const Figures &f, bool persons)
{
    if (persons)
        v.insert(names.persons, moneyText(f.persons));
    v.insert(names.charged, moneyText(f.charged));
    v.insert(names.recalculated, moneyText(f.recalculated));
    v.insert(names.sum, moneyText(f.charged + f.recalculated));
}

// Serves both levels of adding: a line into its benefit's sum, and that sum into the grand total.
void add(Figures &to, const Figures &f)
{
    to.persons += f.persons;
    to.charged += f.charged;
    to.recalculated += f.recalculated;
}

// Walks benefits in key order and, within each, the services in the order of USLUGS_NPP. The
// service's USLUGS_ID, not that order number, is the key the figures were gathered under.
void buildByService(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    const auto figures = benefitFigures(QStringLiteral("LGPOTERIFULL_USLUGS_ID"), QStringLiteral("LGPOTERIFULLPER_USLUGS_ID"),
                                        dialogSelection(kSelectionDialog));
    Read services(QStringLiteral("select USLUGS_NAME_SHORT, USLUGS_ID from S_USLUGS order by USLUGS_NPP"));
    const FigureNames lineNames(QStringLiteral("LGUSLUG"));
    Figures total;
    for (const BenefitName &b : benefitsInOrder()) {
        // `figures` is const, so a benefit without figures yields an empty hash and adds no entry.
        // The reference keeps that returned copy alive for the rest of the loop body.
        const QHash<int, Figures> &byService = figures[b.key];
        Figures sum;
        for (int s = 0; s < services.rows(); ++s) {
            const auto it = byService.constFind(int(services.q.value(s, 1).toInt()));
            if (it == byService.constEnd())
                continue;
            // Added before the test for printing, so persons of a service with no amounts still
            // count: 2 persons with zero money print no line but are in the benefit's KOLLG_LG and
            // in the total.
            add(sum, *it);
            if (!it->printed())
                continue;
            v.insert(QStringLiteral("usluga_name"), services.q.value(s, 0).toString());
            setFigures(v, lineNames, *it, true);
            r.showBand(QStringLiteral("MasterData1"));
        }
        add(total, sum);
        // A benefit whose charged and recalculated sums are both zero gets no footer.
        if (sum.printed()) {
            v.insert(QStringLiteral("lg_name"), b.name);
            setFigures(v, FigureNames(QStringLiteral("LG")), sum, true);
            r.showBand(QStringLiteral("MasterFooter1"));
        }
    }
    // The grand total prints even when no benefit had a line, and then shows zeros.
    setFigures(v, FigureNames(QStringLiteral("SUMMA")), total, true);
    r.showBand(QStringLiteral("ReportSummary1"));
}

// The accounts of a list in house and flat order with their address texts;
// only the selection's accounts when one was chosen.
struct AccountLine {
    // One printed line: the account's LS_NPP and its full address text.
    int key;
    QString address;
};

// `condition` is placed between the join and the ordering, so it has to be empty or a whole where
// clause with a leading blank. It carries no parameters of its own.
QList<AccountLine> accountLines(const QString &condition, int selection)
{
    // The houses' texts first, once each; then the accounts, one pass in
    // house and flat order, each adding its flat to its house's text. The
    // engine sorts the narrow account rows only.
    QHash<qint64, QString> houses;
    {
        fb::Transaction tr(&app().IBDatabase1);
        fb::Query q(&app().IBDatabase1, &tr);
        // The constant flat 0 and empty letter stand in for the account columns that
        // AddressColumns looks up; the real flat is added for each account further down.
        q.setSql(QStringLiteral("select ADRES_NPP, 0 as LS_KW_CIFRA, '' as LS_KW_BUKVA,") + kAddressColumns
                 + QStringLiteral(" from T_ADRES left join S_STREET on (ADRES_STREET_ID=STREET_NPP)"));
        std::optional<AddressColumns> columns;
        q.openEach([&](const QVector<fb::Value> &row) {
            // Filled on the first row, when the query's columns are known, and reused for the
            // rest.
            if (!columns)
                columns.emplace(q);
            houses.insert(row[0].toInt(), flatAddressText(columns->parts([&row](int c) { return row[c]; })));
        });
        tr.commit();
    }
    QString sql = QStringLiteral("select T_LS.LS_NPP, T_LS.LS_ADRES_ID, T_LS.LS_KW_CIFRA, T_LS.LS_KW_BUKVA from T_LS");
    QList<fb::Value> params;
    if (selection != 0) {
        const selections::SqlPart join = accountJoin(QStringLiteral("T_LS.LS_NPP"));
        sql += join.sql;
        params += join.params;
    }
    // Houses come in the order of their keys, not by street name; LS_NPP settles accounts that
    // share a flat.
    sql += condition + QStringLiteral(" order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP");
    fb::Transaction tr(&app().IBDatabase1);
    fb::Query q(&app().IBDatabase1, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    QList<AccountLine> out;
    const QString noHouse = flatAddressText(AddressParts());
    // The house is looked up by LS_ADRES_ID, and a NULL there is treated like a key that T_ADRES
    // lacks. The flat is added only when it is not 0 and the letter only when present: 12 with "а"
    // adds " кв.12 а", and 0 without a letter adds nothing.
    q.openEach([&](const QVector<fb::Value> &row) {
        // An account whose house is missing prints what an empty address does.
        const auto house = row[1].isNull() ? houses.constEnd() : houses.constFind(row[1].toInt());
        QString text = house == houses.constEnd() ? noHouse : *house;
        const int flat = int(row[2].toInt());
        const QString letters = row[3].toString();
        if (flat != 0)
            text += QStringLiteral(" кв.") + QString::number(flat);
        if (!letters.isEmpty())
            text += QLatin1Char(' ') + letters;
        out.append({int(row[0].toInt()), std::move(text)});
    });
    tr.commit();
    return out;
}

void buildByAccount(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    // Read once and used for both the figures and the account lines, so that the two cover the
    // same accounts.
    const int selection = dialogSelection(kSelectionDialog);
    const auto figures = benefitFigures(QStringLiteral("LGPOTERIFULL_NOMLS_ID"), QStringLiteral("LGPOTERIFULLPER_NOMLS_ID"),
                                        selection);
    const QList<AccountLine> accounts = accountLines(QString(), selection);
    const FigureNames lineNames(QStringLiteral("LGLS"));
    // These names are used for every printed line, so they are made once outside the loops.
    const QString accountKey = QStringLiteral("LS_NPP"), accountName = QStringLiteral("LS_name");
    const QString data = QStringLiteral("MasterData1");
    Figures total;
    for (const BenefitName &b : benefitsInOrder()) {
        const QHash<int, Figures> &byAccount = figures[b.key];
        // Spares a walk through the whole account list for a benefit nobody has figures under.
        if (byAccount.isEmpty())
            continue;
        Figures sum;
        // Walking the accounts and looking each one up gives the lines in house and flat order,
        // which the hash itself does not have. Figures of an account outside the list are not
        // counted.
        for (const AccountLine &a : accounts) {
            const auto it = byAccount.constFind(a.key);
            if (it == byAccount.constEnd())
                continue;
            // As in the list by service, the sum is taken before the line is tested for amounts.
            add(sum, *it);
            if (!it->printed())
                continue;
            v.insert(accountKey, a.key);
            v.insert(accountName, a.address);
            setFigures(v, lineNames, *it, false);
            r.showBand(data);
        }
        add(total, sum);
        if (sum.printed()) {
            v.insert(QStringLiteral("lg_name"), b.name);
            setFigures(v, FigureNames(QStringLiteral("LG")), sum, false);
            r.showBand(QStringLiteral("MasterFooter1"));
        }
    }
    setFigures(v, FigureNames(QStringLiteral("SUMMA")), total, false);
    r.showBand(QStringLiteral("ReportSummary1"));
}

// ------------------------------------------------------------ Subsidenti

void buildSubsidyRecipients(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    for (const AccountLine &a :
         accountLines(QStringLiteral(" where (LS_EXISTSUBSID=1)"), dialogSelection(kSelectionDialog))) {
        v.insert(QStringLiteral("LS_NPP"), a.key);
        v.insert(QStringLiteral("ls_name"), a.address);
        r.showBand(QStringLiteral("Masterdata1"));
    }
    r.showBand(QStringLiteral("MasterFooter1"));
}

// ------------------------------------------------------------ sveddohod

const QString kConsumerList = QStringLiteral("Сведения о потребителе");

// `c` is the column's number counted from 1, used in the refusal's text, and so is the record
// number. Empty text counts as zero and is still appended, so `out` keeps one value per record and
// can be indexed by row. A third record "1,5" is refused as record 3, since the export's figures
// need a point.
void checkNumbers(const QStringList &column, int c, QList<Decimal> *out)
{
    for (qsizetype i = 0; i < column.size(); ++i) {
        const auto d = exportNumber(column[i]);
        if (!d)
            refuse(QStringLiteral("%1: в списке c%2 запись %3 не читается как число: \"%4\".")
                       .arg(kConsumerList)
                       .arg(c)
                       .arg(i + 1)
                       .arg(column[i]));
        if (out)
            out->append(*d);
    }
}

// The export writes its figures with a decimal point; the statement prints
// them as every report does: the decimal comma, head counts as whole
// numbers, areas and amounts with two decimals. A text that is no figure
// prints as it stands.
QString consumerCount(const Decimal &v)
{
    // A value that loses nothing when cut to whole units prints without decimals: 3.00 gives "3",
    // while 2.5 keeps its fraction.
    return v.rescaled(0) == v ? v.rescaled(0).toStringComma(0) : v.toStringComma();
}

QString consumerFigure(const QString &text, bool count = false)
{
    // exportNumber reads empty text as zero, so emptiness is tested separately; a blank cell stays
    // blank on paper while it adds zero to the totals.
    const auto d = exportNumber(text);
    if (!d || text.isEmpty())
        return text;
    return count ? consumerCount(*d) : moneyText(*d);
}

void buildConsumers(report::Report &r)
{
    // Forty parallel columns, stored from 0 but named c1 to c40 in the messages and in the code
    // below.
    const auto &c = app().lossExport.gcjsStrings.ConsumerAccountColumns;
    QList<std::pair<QString, qsizetype>> lengths;
    for (int k = 0; k < 40; ++k)
        lengths.append({QStringLiteral("c%1").arg(k + 1), c[k].size()});
    checkLengths(kConsumerList, lengths);
    // Every column that is summed or added up, read before anything prints.
    static const int numeric[] = {4, 5, 6, 7, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 29, 30, 32, 34, 35, 36, 37, 38, 39};
    // Keyed by the column's number from 1. All the listed columns are read here, before the title
    // band, so an unreadable figure stops the statement with nothing printed.
    QHash<int, QList<Decimal>> values;
    for (int k : numeric)
        checkNumbers(c[k - 1], k, &values[k]);

    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    r.showBand(QStringLiteral("ReportTitle1"));
    r.showBand(QStringLiteral("MasterData1"));
    // Takes the column number from 1, as `values` and `totals` do, so that c10 is written 10
    // throughout.
    auto col = [&c](int k, qsizetype i) { return c[k - 1].at(i); };
    QMap<int, Decimal> totals;
    const qsizetype n = c[0].size();
    for (qsizetype i = 0; i < n; ++i) {
        v.insert(QStringLiteral("jku1"), int(i + 1));
        v.insert(QStringLiteral("jku2_1"), col(1, i));
        v.insert(QStringLiteral("jku2_2"), col(2, i));
        v.insert(QStringLiteral("jku3"), col(3, i));
        v.insert(QStringLiteral("jku4"), consumerFigure(col(4, i), true));
        v.insert(QStringLiteral("jku5"), consumerFigure(col(5, i), true));
        v.insert(QStringLiteral("jku6"), consumerFigure(col(6, i)));
        v.insert(QStringLiteral("jku7"), consumerFigure(col(7, i)));
        v.insert(QStringLiteral("jku8"), col(8, i));
        v.insert(QStringLiteral("jku9"), col(9, i));
        for (int p = 10; p <= 18; ++p) { // jku10 .. jku18: c10/c11 ... c26/c27
            // For p = 12 this is 14, so jku12_1 takes c14 and jku12_2 takes c15. The second of
            // each pair is not among the checked columns, so text there that is no figure prints
            // unchanged.
            const int first = 10 + 2 * (p - 10);
            v.insert(QStringLiteral("jku%1_1").arg(p), consumerFigure(col(first, i)));
            v.insert(QStringLiteral("jku%1_2").arg(p), consumerFigure(col(first + 1, i)));
        }
        // The two halves of jku19 are sums of two columns each, so they are worked out from the
        // parsed values and not from the text. Blank cells count as zero here: "10.50" in c28 and
        // nothing in c37 give 10.50.
        v.insert(QStringLiteral("jku19_1"), moneyText(values[28][i] + values[37][i]));
        v.insert(QStringLiteral("jku19_2"), moneyText(values[29][i] + values[38][i]));
        v.insert(QStringLiteral("jku20_1"), consumerFigure(col(30, i)));
        v.insert(QStringLiteral("jku20_2"), consumerFigure(col(31, i)));
        v.insert(QStringLiteral("jku21_1"), consumerFigure(col(32, i)));
        v.insert(QStringLiteral("jku21_2"), consumerFigure(col(33, i)));
        // jku22 takes c35 and jku23 takes c34, crosswise; the totals si22 and si23 below cross in
        // the same way and have to stay in step.
        v.insert(QStringLiteral("jku22"), consumerFigure(col(35, i)));
        v.insert(QStringLiteral("jku23"), consumerFigure(col(34, i)));
        v.insert(QStringLiteral("jku24"), consumerFigure(col(36, i)));
        v.insert(QStringLiteral("jku26_1"), consumerFigure(col(39, i)));
        v.insert(QStringLiteral("jku26_2"), consumerFigure(col(40, i)));
        r.showBand(QStringLiteral("MasterData2"));
        // Adds the parsed values, not the printed texts, so a cell printed as a blank or a whole
        // number still sums exactly.
        for (int k : numeric)
            totals[k] += values[k][i];
    }
    // si<n> := the sum of column c<k>
    static const std::pair<int, int> sums[] = {{4, 4}, {5, 5}, {6, 6}, {7, 7}, {10, 10}, {11, 12}, {12, 14},
                                               {13, 16}, {14, 18}, {15, 20}, {16, 22}, {17, 24}, {18, 26},
                                               {20, 30}, {21, 32}, {22, 35}, {23, 34}, {24, 36}, {26, 39}};
    // The number of the total follows the printed column, not the export's: c12, the first half of
    // jku11, goes to si11.
    for (const auto &[si, k] : sums)
        v.insert(QStringLiteral("si%1").arg(si), moneyText(totals[k])); // head counts too: "7,00"
    // Follows jku19_1, which is also c28 plus c37.
    v.insert(QStringLiteral("si19"), moneyText(totals[28] + totals[37]));
    // No export column stands behind si25; it prints as zero.
    v.insert(QStringLiteral("si25"), moneyText(Decimal()));
    r.showBand(QStringLiteral("MasterData3"));
    // The progress gauge is closed if there is one, once the last row and the totals are out.
    if (GaugeWindow *g = AGauge())
        g->close();
    v.insert(QStringLiteral("DATE"), QDate::currentDate());
    r.showBand(QStringLiteral("ReportSummary1"));
}

// Prints one DetailData1 band per person from eight parallel columns, p1 to p8, with a running
// number in slica1.
void buildConsumerPersons(report::Report &r)
{
    const auto &p = app().lossExport.gcjsStrings.ConsumerPersonColumns;
    QList<std::pair<QString, qsizetype>> lengths;
    for (int k = 0; k < 8; ++k)
        lengths.append({QStringLiteral("p%1").arg(k + 1), p[k].size()});
    checkLengths(kConsumerList, lengths);
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    r.showBand(QStringLiteral("ReportTitle1"));
    r.showBand(QStringLiteral("MasterData1"));
    static const char *names[] = {"slica2", "slica3_1", "slica3_2", "slica4", "slica5", "slica6", "slica7", "slica8"};
    for (qsizetype i = 0; i < p[0].size(); ++i) {
        v.insert(QStringLiteral("slica1"), int(i + 1));
        // Stops at the seventh column, as the eighth is formatted separately below.
        for (int k = 0; k < 7; ++k)
            v.insert(QString::fromLatin1(names[k]), p[k].at(i));
        // A readable share prints with the decimal comma. An empty or unreadable one prints as it
        // stands; this column is not summed, so it need not be refused.
        const auto share = exportNumber(p[7].at(i));
        v.insert(QStringLiteral("slica8"), share && !p[7].at(i).isEmpty() ? share->toStringComma() : p[7].at(i));
        r.showBand(QStringLiteral("DetailData1"));
    }
    r.showBand(QStringLiteral("MasterData3"));
    v.insert(QStringLiteral("DATE"), QDate::currentDate());
    r.showBand(QStringLiteral("ReportSummary1"));
}

// Has to name every variable buildConsumers inserts. The two-part columns are jku10 to jku21 and
// jku26, and the totals skip 8 and 9, whose columns print as plain text.
QStringList consumerVariables()
{
    QStringList l = organisationHeaderVariables();
    l << QStringLiteral("jku1") << QStringLiteral("jku2_1") << QStringLiteral("jku2_2");
    l += numbered(QStringLiteral("jku"), 3, 9);
    for (int p : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26})
        l << QStringLiteral("jku%1_1").arg(p) << QStringLiteral("jku%1_2").arg(p);
    l << QStringLiteral("jku22") << QStringLiteral("jku23") << QStringLiteral("jku24");
    for (int s : {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})
        l << QStringLiteral("si%1").arg(s);
    l << QStringLiteral("DATE");
    return l;
}

} // namespace

// Expects the holders sorted by house and flat. A run goes on while the house is the same and the
// flat repeats or rises by one: flats 1, 2, 2, 4 with accounts A, B, C, D give "c A по C" and "c D
// по D". A lone account is both ends of its run.
QStringList flatRuns(const QList<FlatAccount> &holders)
{
    QStringList out;
    bool open = false;
    int house = 0, lastFlat = 0;
    QString first, last;
    // Does nothing while no run is open, so the first holder and an empty list need no special
    // handling.
    auto close = [&] {
        if (open)
            out.append(QStringLiteral("c ") + first + QStringLiteral(" по ") + last);
        open = false;
    };
    for (const FlatAccount &a : holders) {
        if (open && a.house == house && (a.flat == lastFlat || a.flat == lastFlat + 1)) {
            last = a.number;
            lastFlat = a.flat;
            continue;
        }
        close();
        open = true;
        house = a.house;
        lastFlat = a.flat;
        first = last = a.number;
    }
    // The last run has no following holder to end it, so it is closed here.
    close();
    return out;
}

// Passes the parts on to houseAndFlatText; an AddressParts with nothing filled in is a valid
// argument, and accountLines uses it for accounts without a house.
QString flatAddressText(const AddressParts &a)
{
    return houseAndFlatText(a);
}

// Empty text is zero, and any other text has to be digits with an optional minus and an optional
// point followed by digits. "-12.50" passes, while "12,50", "+5", ".5" and "5." give no value.
// Callers that must tell a blank from a zero test the text themselves.
std::optional<Decimal> exportNumber(const QString &text)
{
    if (text.isEmpty())
        return Decimal();
    // Static, so the pattern is compiled once; this runs for every cell of the consumer columns.
    static const QRegularExpression shape(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    return Decimal::parse(text);
}

// Empty text for an invalid date is what documentText relies on to leave out the date's label.
QString listDateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Returns 0, meaning no selection, when the dialog is not registered or gives no instance. The
// registration is asked about before the instance is.
int dialogSelection(const QString &name)
{
    if (!windows::isRegistered(name))
        return 0;
    auto *d = windows::instanceAs<selections::ReportDialog>(name);
    return d ? d->otborId() : 0;
}

// The band and variable lists have to follow what each builder shows and inserts, letter case
// included, so a change in a builder belongs here too.
void registerBenefitListKinds()
{
    KindDescription k;
    k.names = {QStringLiteral("uslugipols")};
    k.templates = {QStringLiteral("RichLines.frf")};
    k.bands = {QStringLiteral("MasterData1")};
    k.variables = {QStringLiteral("Lines")};
    k.build = buildServicesPerAccount;
    registerKind(k);

    // A fresh description for each kind, so that no field set for the one before is carried into
    // the next.
    k = KindDescription();
    k.names = {QStringLiteral("lgotniki")};
    k.templates = {QStringLiteral("lgotniki.frf")};
    k.bands = {QStringLiteral("Band5"), QStringLiteral("MasterData1"), QStringLiteral("MasterData4"),
               QStringLiteral("MasterData5"), QStringLiteral("Band4")};
    // sv1 is the line number, and sv2 to sv15 are the texts that buildHolders sets from its list.
    k.variables = organisationHeaderVariables() + numbered(QStringLiteral("sv"), 1, 15)
                  + QStringList{QStringLiteral("adres"), QStringLiteral("lgota"), QStringLiteral("DATE")};
    k.build = buildHolders;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("spisok_lgotnikov")};
    k.templates = {QStringLiteral("spisok_lgotnikov.frf")};
    k.bands = {QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")};
    k.variables = organisationHeaderVariables()
                  + QStringList{QStringLiteral("adres"), QStringLiteral("fio"), QStringLiteral("doc1"),
                                QStringLiteral("doc2"), QStringLiteral("doc3"), QStringLiteral("namelg"), QStringLiteral("k")};
    k.build = buildHolderList;
    registerKind(k);

    // Shared by the lists by service and by account. The "KOLLG_" names are left out because the
    // list by account prints no persons; the kind below adds them for itself.
    const QStringList figureVariables{QStringLiteral("lg_name"), QStringLiteral("NACHLG_LG"), QStringLiteral("PERLG_LG"),
                                      QStringLiteral("SUMLG_LG"), QStringLiteral("NACHLG_SUMMA"),
                                      QStringLiteral("PERLG_SUMMA"), QStringLiteral("SUMLG_SUMMA")};
    k = KindDescription();
    k.names = {QStringLiteral("LgUsl")};
    k.templates = {QStringLiteral("OborotkaLgUslug.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("MasterFooter1"),
               QStringLiteral("ReportSummary1")};
    k.variables = figureVariables
                  + QStringList{QStringLiteral("usluga_name"), QStringLiteral("KOLLG_LGUSLUG"),
                                QStringLiteral("NACHLG_LGUSLUG"), QStringLiteral("PERLG_LGUSLUG"),
                                QStringLiteral("SUMLG_LGUSLUG"), QStringLiteral("KOLLG_LG"), QStringLiteral("KOLLG_SUMMA")};
    k.build = buildByService;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("LgLS")};
    k.templates = {QStringLiteral("OborotkaLgLS.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("MasterFooter1"),
               QStringLiteral("ReportSummary1")};
    k.variables = figureVariables
                  + QStringList{QStringLiteral("LS_NPP"), QStringLiteral("LS_name"), QStringLiteral("NACHLG_LGLS"),
                                QStringLiteral("PERLG_LGLS"), QStringLiteral("SUMLG_LGLS")};
    k.build = buildByAccount;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("Subsidenti")};
    k.templates = {QStringLiteral("Subsidenti.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("Masterdata1"), QStringLiteral("MasterFooter1")};
    k.variables = {QStringLiteral("LS_NPP"), QStringLiteral("ls_name")};
    k.build = buildSubsidyRecipients;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("sveddohod")};
    // Two templates share one build, so both draw on the same bands and variables.
    k.templates = {QStringLiteral("sveddohod.frf"), QStringLiteral("sveddohod_svod.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("MasterData2"),
               QStringLiteral("MasterData3"), QStringLiteral("ReportSummary1")};
    k.variables = consumerVariables();
    k.build = buildConsumers;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("sveddohodlicam")};
    k.templates = {QStringLiteral("sveddohodlicam.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("DetailData1"),
               QStringLiteral("MasterData3"), QStringLiteral("ReportSummary1")};
    k.variables = organisationHeaderVariables() + QStringList{QStringLiteral("slica1"), QStringLiteral("slica2"),
                                                              QStringLiteral("slica3_1"), QStringLiteral("slica3_2"),
                                                              QStringLiteral("slica4"), QStringLiteral("slica5"),
                                                              QStringLiteral("slica6"), QStringLiteral("slica7"),
                                                              QStringLiteral("slica8"), QStringLiteral("DATE")};
    // The person list reads its own eight columns, so this kind can be built without the account
    // columns being filled.
    k.build = buildConsumerPersons;
    registerKind(k);
}

} // namespace reports
