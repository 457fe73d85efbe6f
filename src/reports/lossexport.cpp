/*
 * Builds the fixed-width text export of losses from benefits, either for the open month or as the
 * correction of an earlier one. readData loads the period, holders, benefits and loss rows in one
 * snapshot, then Run::holder turns one holder at a time into a holder line, its benefit lines and
 * their service lines, and adds to the report arrays on the way. writeRun flushes those lines to
 * files in a numbered run folder and publishes them at the end, while buildCorrection leaves them
 * in the shared LossExportState for its caller. That state also carries the errors, the warnings
 * and the text naming the current holder, so two builds must not use it at the same time.
 * BuildLossExport and BuildLossCorrectionExport run these builds under the wait window and report
 * the outcome to the user.
 */
#include "reports/lossexport.h"

#include "billing/recalcrun.h"
#include "reports/exportfiles.h"

#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/addresstexts.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"
#include "shell/textservices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <array>
#include <optional>

namespace lossexport {

namespace {

// The function-local static is constructed on first use, so setClock may be called at any point of
// start-up. An empty function means today() takes the system date.
std::function<QDate()> &clock()
{
    static std::function<QDate()> c;
    return c;
}

const QString kAttention = QStringLiteral("ВНИМАНИЕ");

// A null amount counts as zero, so the sums below need no null checks.
Decimal decOf(const fb::Value &v)
{
    return v.isNull() ? Decimal(0, 4) : v.toDecimal();
}

// A null date becomes an invalid QDate, and code that formats or checks dates has to expect one.
QDate dateOf(const fb::Value &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// One resident joined with account, address and dictionary rows. The joins are left joins, so the
// account and address parts can be missing; ls is then -1 and the codes fall back to what intOf
// gives for null.
struct Holder {
    int gilec = 0, ls = 0;
    QString surname, firstName, patronymic, pension, idSeries, idNumber, idIssuer, sexName, idKindName;
    QDate born, idIssued;
    int idKind = 0;
    QString nomls, kodpay, telefon;
    int kprog = 0, kvprog = 0, kvvib = 0;
    Decimal op{0, 4}, gp{0, 4};
    // The raw LS_TIPGILFOND_ID reference of the account, -1 when null. It differs from stockCode,
    // which is the TIPGILFOND_ID column of the dictionary row that this reference points to.
    int stockId = -1;
    AddressParts address;
    int raionCode = 0, streetCode = 0, stockCode = 0, flatTypeCode = 0, ownershipCode = 0;
};

struct Document {
    int kind = 0;
    QString kindName, series, number, issuer;
    QDate issued, ends;
};

// One T_LGOTU row with its three document slots. npp links it to its loss rows, code is what the
// file carries, and lgNpp is the dictionary key by which addSummary groups benefits of different
// holders.
struct Benefit {
    int npp = 0, gilec = 0, users = 0;
    std::array<Document, 3> docs;
    QString name;
    int code = 0, lgNpp = 0;
};

// One loss row. Rows are gathered into records by service, while code decides the group column,
// the area slot and the recipient.
struct LossRow {
    int service = 0; // LGPOTERIFULL_USLUGS_ID
    int code = 0;    // USLUGS_ID_GCJS
    Decimal summa, volume, tarif;
    Decimal summaOld, summaNew; // a correction row's old and new amounts
    int order = 0;
    bool additional = false;
};

// Everything a build needs, read before the first line is made. Run keeps a reference to it and
// does not change it.
struct Data {
    int month = 1, year = 2000; // month 1..12
    bool correction = false;    // the rows of a corrected month
    // Stays -1 when T_ASSIST has no row.
    int organisationStock = -1;
    QList<Holder> holders;
    QHash<int, QList<Benefit>> benefitsOf;      // by GILEC_NPP, ordered by code
    QHash<int, QList<LossRow>> lossesOf;         // by LGOTU_NPP, service ascending, NPP descending
};

// Builds the joins and the district filter of the holder query. For OneDistrict the text contains
// the parameter :RAION, which the caller must bind; the other choices have no parameter. Since the
// joins are left joins, WithoutDistrict also takes residents who have no account or no address at
// all.
QString fromWhereHolders(const LossExportArgs &args)
{
    QString sql = QStringLiteral(
        " from T_GILEC "
        " left join T_LS on (GILEC_NOMLS_ID=LS_NPP) "
        " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
        " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "
        " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
        " left join S_TIPGILFOND on (LS_TIPGILFOND_ID=TIPGILFOND_NPP) "
        " left join S_TIPKW on (LS_TIPKW_ID=TIPKW_NPP) "
        " left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID=FORMASOBSTV_NPP) "
        " left join S_POL on (GILEC_POL_ID=POL_NPP) "
        " left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ");
    if (args.district == LossExportArgs::OneDistrict)
        sql += QStringLiteral(" where (RAION_NPP = :RAION) ");
    else if (args.district == LossExportArgs::WithoutDistrict)
        sql += QStringLiteral(" where (RAION_NPP is null) ");
    return sql;
}

// `corrected`: the month (1..12) and year of a correction build, whose rows
// come from the recalculated months; none: the open period's losses.
Data readData(fb::Database &db, const LossExportArgs &args, int userId,
              std::optional<std::pair<int, int>> corrected = std::nullopt)
{
    Data d;
    d.correction = corrected.has_value();
    // Concurrency is Firebird's snapshot isolation: the queries below see the database as of one
    // moment. Without it a benefit and its losses could come from different states while others
    // are editing.
    fb::Transaction tr(&db, {QStringLiteral("read"), QStringLiteral("concurrency")});
    tr.start();
    fb::Query q(&db, &tr);

    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            " left join S_MONTH on (GLOBAL_SETTINGS_MONTH=MONTH_ID) "));
    q.open();
    if (!q.isEmpty()) {
        // The settings table counts months from zero, so a stored 0 is month 1 and a stored 11 is
        // month 12.
        d.month = intOf(q.field(0)) + 1;
        d.year = intOf(q.field(1));
    }
    // A correction replaces the open period with its own. The same month and year select the loss
    // rows below and are printed in the service records.
    if (corrected) {
        d.month = corrected->first;
        d.year = corrected->second;
    }
    q.setSql(QStringLiteral("select first 1 ASSIST_TIPGILFOND_ID from T_ASSIST"));
    q.open();
    if (!q.isEmpty())
        d.organisationStock = intOf(q.field(0), -1);

    // An unset value means no selection was asked for and accounts are not filtered. A set but
    // empty list is different: it lets no listed account through, so the build has no holders.
    std::optional<QSet<int>> listed;
    if (args.selectionId != 0) {
        listed.emplace();
        q.setSql(QStringLiteral("select OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = :U"));
        q.setParam(QStringLiteral("U"), userId);
        q.open();
        for (const auto &row : q.rows())
            listed->insert(intOf(row[0], -1));
    }

    // Benefits of every holder, then their losses: one query each, joined here.
    QString benefitSql = QStringLiteral(
        "select LGOTU_NPP, LGOTU_GILEC_ID, LGOTU_KOLVOCHEL, "
        " LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_DATEOKONCH1, LGOTU_DOC_ORG1, "
        " S_DOCLGS1.DOCLGS_ID as DOCLGS1_ID, S_DOCLGS1.DOCLGS_NAME as DOCLGS1_NAME, "
        " LGOTU_SERIA2, LGOTU_NOMER2, LGOTU_DOC_DATEVID2, LGOTU_DOC_DATEOKONCH2, LGOTU_DOC_ORG2, "
        " S_DOCLGS2.DOCLGS_ID as DOCLGS2_ID, S_DOCLGS2.DOCLGS_NAME as DOCLGS2_NAME, "
        " LGOTU_SERIA3, LGOTU_NOMER3, LGOTU_DOC_DATEVID3, LGOTU_DOC_DATEOKONCH3, LGOTU_DOC_ORG3, "
        " S_DOCLGS3.DOCLGS_ID as DOCLGS3_ID, S_DOCLGS3.DOCLGS_NAME as DOCLGS3_NAME, "
        " S_LG1.LG_NAZVLG, S_LG1.LG_KODLG_GCGS, S_LG1.LG_NPP "
        " from T_LGOTU "
        " left join S_DOCLGS S_DOCLGS1 on (LGOTU_DOCLGS1_ID=S_DOCLGS1.DOCLGS_NPP) "
        " left join S_DOCLGS S_DOCLGS2 on (LGOTU_DOCLGS2_ID=S_DOCLGS2.DOCLGS_NPP) "
        " left join S_DOCLGS S_DOCLGS3 on (LGOTU_DOCLGS3_ID=S_DOCLGS3.DOCLGS_NPP) "
        " left join S_LG S_LG1 on (LGOTU_LG_ID=S_LG1.LG_NPP) "
        " where (1=1) ");
    // A correction reaches back to benefits archived since.
    if (!d.correction)
        benefitSql += QStringLiteral(" and (LGOTU_ARHIVE is distinct from 1) ");
    if (args.recipient == LossExportArgs::Antenna)
        benefitSql += QStringLiteral(" and (S_LG1.LG_ANTENNA>0) ");
    else if (args.recipient == LossExportArgs::Radio)
        benefitSql += QStringLiteral(" and (S_LG1.LG_RADIO>0) ");
    // This order becomes the order of benefits inside a holder's block of the file, because the
    // lists in benefitsOf are filled as the rows arrive. LGOTU_NPP settles ties between equal
    // codes and keeps repeated runs identical.
    benefitSql += QStringLiteral(" ORDER BY LGOTU_GILEC_ID, S_LG1.LG_KODLG_GCGS, LGOTU_NPP");
    q.setSql(benefitSql);
    q.open();
    // Keys of the benefits that passed the filters above. The loss query does not repeat those
    // filters, so its rows are checked against this set instead.
    QSet<int> benefitKeys;
    for (const auto &r : q.rows()) {
        Benefit b;
        b.npp = intOf(r[0]);
        b.gilec = intOf(r[1]);
        b.users = intOf(r[2]);
        for (int n = 0; n < 3; ++n) {
            // Three leading columns are followed by seven per document, so the documents start at
            // columns 3, 10 and 17 and the dictionary columns follow at 24. Adding a column to the
            // select means moving these offsets too.
            const int o = 3 + n * 7;
            Document &doc = b.docs[n];
            doc.series = textOf(r[o]);
            doc.number = textOf(r[o + 1]);
            doc.issued = dateOf(r[o + 2]);
            doc.ends = dateOf(r[o + 3]);
            doc.issuer = textOf(r[o + 4]);
            doc.kind = intOf(r[o + 5]);
            doc.kindName = textOf(r[o + 6]);
        }
        b.name = textOf(r[24]);
        b.code = intOf(r[25]);
        b.lgNpp = intOf(r[26]);
        d.benefitsOf[b.gilec] << b;
        benefitKeys.insert(b.npp);
    }

    // The monthly losses, or the corrected month's take-back and new rows
    // (the same columns in a table of their own, with the old and new amounts).
    const QString t = d.correction ? QStringLiteral("LGPOTERIFULLPER_") : QStringLiteral("LGPOTERIFULL_");
    // The prefix t is both the column prefix and the source of the table name: chopping its last
    // underscore and putting T_ in front turns LGPOTERIFULL_ into T_LGPOTERIFULL.
    QString lossSql = QStringLiteral("select %1LGOTU_ID, %1USLUGS_ID, %1SUMMA, %1NASKOLKONACH, %1TARIF, "
                                     " %1VIDNACH_ID, %1DOP_LGOTU, USLUGS_ID_GCJS ")
                          .arg(t);
    if (d.correction)
        lossSql += QStringLiteral(", %1SUMMAOLD, %1SUMMANEW ").arg(t);
    lossSql += QStringLiteral(" from %1 left join S_USLUGS on (%2USLUGS_ID=USLUGS_ID) where ")
                   .arg(t.chopped(1).prepend(QStringLiteral("T_")), t);
    if (d.correction)
        lossSql += QStringLiteral(" (%1MONTH_A = :KM) and (%1YEAR_A = :KY) and ").arg(t);
    // The recipients divide the services between them: code 8 goes to Antenna, code 9 to Radio,
    // and Centre takes the rest. A service with a null code fails every one of these comparisons
    // in SQL and is left out for each recipient.
    switch (args.recipient) {
    case LossExportArgs::Centre:
        lossSql += QStringLiteral(" (USLUGS_ID_GCJS<>8) and (USLUGS_ID_GCJS<>9) ");
        if (d.correction)
            lossSql += QStringLiteral(" and (USLUGS_ID_GCJS<>10) ");
        break;
    case LossExportArgs::Antenna:
        lossSql += QStringLiteral(" (USLUGS_ID_GCJS=8) ");
        break;
    case LossExportArgs::Radio:
        lossSql += QStringLiteral(" (USLUGS_ID_GCJS=9) ");
        break;
    }
    // Rows with a zero or null volume or amount do not reach the file, not even when the other of
    // the two values is filled.
    lossSql += QStringLiteral(" and (%1NASKOLKONACH<>0) and (%1SUMMA<>0) ").arg(t);
    if (!args.includeRent)
        lossSql += QStringLiteral(" and (USLUGS_ID_GCJS<>1) ");
    // Run::holder cuts records out of neighbouring rows of equal service, so the order by service
    // is required; unordered rows would split one service into several records. The descending key
    // makes the last row of a service the one with the lowest key, which supplies the tariff and
    // the order field.
    lossSql += QStringLiteral(" ORDER BY %1LGOTU_ID, %1USLUGS_ID, %1NPP DESC").arg(t);
    q.setSql(lossSql);
    // These parameters exist only in the correction's text of the query.
    if (d.correction) {
        q.setParam(QStringLiteral("KM"), d.month);
        q.setParam(QStringLiteral("KY"), d.year);
    }
    // The callback drops losses of benefits that were filtered out, so the benefit query has to be
    // finished before this one starts.
    q.openEach([&](const QVector<fb::Value> &r) {
        const int lgotu = intOf(r[0]);
        if (!benefitKeys.contains(lgotu))
            return;
        LossRow l;
        l.service = intOf(r[1]);
        l.summa = decOf(r[2]);
        l.volume = decOf(r[3]);
        l.tarif = decOf(r[4]);
        l.order = intOf(r[5]);
        l.additional = intOf(r[6]) != 0;
        l.code = intOf(r[7]);
        // Columns 8 and 9 are selected only for a correction; a monthly row ends at column 7.
        if (d.correction) {
            l.summaOld = decOf(r[8]);
            l.summaNew = decOf(r[9]);
        }
        d.lossesOf[lgotu] << l;
    });

    // The callback below reads these columns by position, 0 to 39, so the select list and the
    // indexes must be changed together. The order by address and flat makes the file run house by
    // house, with GILEC_NPP as the last key.
    q.setSql(QStringLiteral(
                 "select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_NOMERPENSSTRAX, "
                 " GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_DATE, "
                 " GILEC_DOCUDLICHNOST_KEM, POL_NAME, DOCUDLICHNOST_ID, DOCUDLICHNOST_NAME, "
                 " LS_NPP, LS_NOMLS, LS_KODPAY, LS_KW_CIFRA, LS_KW_BUKVA, LS_TELEFON, LS_KPROG_ALL, LS_KVPROG_ALL, "
                 " LS_KVVIB_ALL, LS_OP, LS_GP, LS_TIPGILFOND_ID, "
                 " ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, "
                 " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, ADRES_INDEX, STREET_NAME, "
                 " RAION_ID, STREET_ID, TIPGILFOND_ID, TIPKW_ID, FORMASOBSTV_ID ") +
             fromWhereHolders(args) + QStringLiteral(" ORDER BY LS_ADRES_ID,LS_KW_CIFRA,LS_KW_BUKVA,GILEC_NPP "));
    if (args.district == LossExportArgs::OneDistrict)
        q.setParam(QStringLiteral("RAION"), args.raionId);
    q.openEach([&](const QVector<fb::Value> &r) {
        // Residents without a benefit in benefitsOf are skipped here, which is why this query
        // comes last. A resident whose benefits have no losses is still kept and drops out later
        // in Run::holder.
        const int gilec = intOf(r[0]);
        if (!d.benefitsOf.contains(gilec))
            return;
        Holder h;
        h.gilec = gilec;
        h.ls = intOf(r[13], -1);
        // With a selection, only holders whose account is listed remain; the check comes before
        // the remaining columns are converted.
        if (listed && !listed->contains(h.ls))
            return;
        h.surname = textOf(r[1]);
        h.firstName = textOf(r[2]);
        h.patronymic = textOf(r[3]);
        h.born = dateOf(r[4]);
        h.pension = textOf(r[5]);
        h.idSeries = textOf(r[6]);
        h.idNumber = textOf(r[7]);
        h.idIssued = dateOf(r[8]);
        h.idIssuer = textOf(r[9]);
        h.sexName = textOf(r[10]);
        h.idKind = intOf(r[11]);
        h.idKindName = textOf(r[12]);
        h.nomls = textOf(r[14]);
        h.kodpay = textOf(r[15]);
        h.address.kwCifra = intOf(r[16]);
        h.address.kwBukva = textOf(r[17]);
        h.telefon = textOf(r[18]);
        h.kprog = intOf(r[19]);
        h.kvprog = intOf(r[20]);
        h.kvvib = intOf(r[21]);
        h.op = decOf(r[22]);
        h.gp = decOf(r[23]);
        h.stockId = intOf(r[24], -1);
        h.address.domCifra = intOf(r[25]);
        h.address.domBukva = textOf(r[26]);
        h.address.kvartalCifra = intOf(r[27]);
        h.address.kvartalBukva = textOf(r[28]);
        h.address.korpusCifra = intOf(r[29]);
        h.address.korpusBukva = textOf(r[30]);
        h.address.stroenCifra = intOf(r[31]);
        h.address.stroenBukva = textOf(r[32]);
        h.address.index = textOf(r[33]);
        h.address.street = textOf(r[34]);
        h.raionCode = intOf(r[35]);
        h.streetCode = intOf(r[36]);
        h.stockCode = intOf(r[37]);
        h.flatTypeCode = intOf(r[38]);
        h.ownershipCode = intOf(r[39]);
        d.holders << h;
    });
    tr.commit();
    return d;
}

// "<digits><letters>" of an address part; the digits only when not 0.
QString numberAndLetter(int number, const QString &letter)
{
    // For example 12 with " Б " gives "12Б", 0 with "Б" gives "Б", and 0 with an empty letter
    // gives an empty text.
    return (number != 0 ? QString::number(number) : QString()) + letter.trimmed();
}

// Appends prefix and value for each value that is not blank, so a missing piece leaves no dangling
// label. For example "Паспорт" with series "4501" and an empty number gives "Паспорт сер. 4501".
// The trimming is used for the test alone; the value goes in as it is.
QString joinPieces(const QString &first, const QList<std::pair<QString, QString>> &pieces)
{
    QString t = first;
    for (const auto &[prefix, value] : pieces)
        if (!value.trimmed().isEmpty())
            t += prefix + value;
    return t;
}

// Lists the three documents for the resident report. The comma is tied to the kind name of the
// second and third document, so an empty slot adds neither text nor comma.
QString documentsText(const Benefit &b)
{
    QString t;
    for (int n = 0; n < 3; ++n) {
        const Document &doc = b.docs[n];
        const QString name = n == 0 ? doc.kindName : (doc.kindName.isEmpty() ? QString() : QStringLiteral(", ") + doc.kindName);
        t += joinPieces(name, {{QStringLiteral(" сер. "), doc.series},
                               {QStringLiteral(" № "), doc.number},
                               {QStringLiteral(" дата выд. "), DateText(doc.issued)},
                               {QStringLiteral(" кем выдано "), doc.issuer}});
    }
    return t;
}

// The short form of the documents for the table's osnov column, without labels. The cut to 90
// characters is made on the joined text, so long first documents can push out the later ones.
QString osnovText(const Benefit &b)
{
    QString t;
    for (const Document &doc : b.docs)
        t += joinPieces(doc.kindName, {{QStringLiteral(" "), doc.series},
                                       {QStringLiteral(" "), doc.number},
                                       {QStringLiteral(" "), DateText(doc.issued)}});
    return t.left(90);
}

QString identityText(const Holder &h)
{
    return joinPieces(h.idKindName, {{QStringLiteral(" сер. "), h.idSeries},
                                     {QStringLiteral(" № "), h.idNumber},
                                     {QStringLiteral(" дата выд. "), DateText(h.idIssued)},
                                     {QStringLiteral(" кем выдано "), h.idIssuer}});
}

// Which group columns (0..9 for G1..G10) a centre service code adds to, and
// which part of G7 (0..2) it is.
int groupOf(int code)
{
    // The index returned is one less than the number in the column name: code 45 gives 1, which is
    // G2. A code not listed gives -1 and joins no group, yet its record still counts in the run's
    // total.
    switch (code) {
    case 2: case 43: return 0;
    case 45: case 47: return 1;
    case 1: return 2;
    case 7: return 3;
    case 3: case 16: case 33: case 46: case 73: return 4;
    case 42: return 5;
    case 5: case 15: case 32: case 35: case 36: case 56: case 67: case 75: case 76: return 6;
    case 4: case 34: case 74: return 7;
    case 6: return 8;
    case 20: return 9;
    default: return -1;
    }
}

// Splits group index 6 into its three parts. The nine codes here are exactly those groupOf maps to
// 6, so the parts add up to that column; a code added to one switch has to be added to the other.
int g7PartOf(int code)
{
    switch (code) {
    case 15: case 32: case 67: return 0;
    case 5: case 35: case 75: return 1;
    case 36: case 56: case 76: return 2;
    default: return -1;
    }
}

// Gives the slot in which a service's volume stands as a candidate for the benefit's area, or -1
// when it is not one. Codes sharing a slot, such as 2 and 45, overwrite each other, and
// Run::holder takes the largest of the four slots.
int areaCandidateOf(int code)
{
    switch (code) {
    case 1: return 0;
    case 2: case 45: return 1;
    case 43: case 47: return 2;
    case 3: case 42: return 3;
    default: return -1;
    }
}

// Amounts of one benefit of one holder. For Centre the groups and g7 are filled, for Antenna and
// Radio only provider; total() picks the matching side.
struct BenefitSums {
    std::array<Decimal, 10> groups{};
    std::array<Decimal, 3> g7{};
    Decimal provider;
    Decimal total(LossExportArgs::Recipient r) const
    {
        if (r != LossExportArgs::Centre)
            return provider;
        // g7 is not added, because its amounts are already contained in group index 6.
        Decimal t;
        for (const Decimal &g : groups)
            t += g;
        return t;
    }
};

// Adds one benefit of one holder to the summary row of its dictionary key, creating the row on
// first sight. It runs once per written benefit, so a holder with two kinds of benefit has his
// account area counted in both rows.
void addSummary(LossExportArrays &arrays, const Benefit &b, const Holder &h, const BenefitSums &sums,
                const Decimal &total, const Decimal &correction, const Decimal &benefitArea,
                const Decimal &largestVolume)
{
    LossBenefitSummaryRow *row = nullptr;
    for (LossBenefitSummaryRow &r : arrays.LossBenefitSummary)
        if (r.key == b.lgNpp) {
            row = &r;
            break;
        }
    if (!row) {
        // The pointer is taken after the append, since appending may move the list's elements. It
        // is used within this call only.
        arrays.LossBenefitSummary.append(LossBenefitSummaryRow());
        row = &arrays.LossBenefitSummary.last();
    }
    row->name = b.name;
    row->key = b.lgNpp;
    row->users += b.users;
    row->accountArea += h.op;
    row->benefitArea += benefitArea;
    for (int g = 0; g < 10; ++g)
        row->groups[g] += sums.groups[g];
    row->total += total;
    row->correction += correction;
    row->records += 1;
    row->provider += sums.provider;
    row->largestVolume += largestVolume;
    for (int g = 0; g < 3; ++g)
        row->g7Parts[g] += sums.g7[g];
}

// A record whose texts hold characters that code page 866 lacks is written
// with their nearest 866 characters (cp::toCp866); the run's warnings say
// so once for the record.
void warnOfCp866(LossExportState &state, const QString &recordText)
{
    // An empty answer means that the text can be written without replacing characters, and no
    // warning is added.
    const QString lacking = cp::cp866Lacks(recordText);
    if (!lacking.isEmpty())
        addWarning(state, QStringLiteral(". Предупреждение: символы \"%1\", которых нет в кодировке 866, записаны "
                                         "в файл ближайшими к ним или знаком \"?\"")
                              .arg(lacking),
                   false);
}

// Carries the counters and collected rows of one build across calls of holder(). args, state and
// data are held by reference and must outlive the object.
struct Run {
    Run(const LossExportArgs &a, LossExportState &s, const Data &d, const QDate &runDay)
        : args(a), state(s), data(d), day(runDay)
    {
    }
    const LossExportArgs &args;
    LossExportState &state;
    const Data &data;
    QDate day;
    ThreadWindow *wait = nullptr;
    // Set together by writeRun or left null together. holder() tests text alone and then uses all
    // three.
    RunFile *text = nullptr, *errors = nullptr, *warnings = nullptr;
    // Collected for an Antenna month and written as one table by writeRun after the last holder.
    QList<lossdbf::Row> dbfRows;
    LossExportResult result;
    // Counts the error lines already flushed, because holder() empties the list in the state after
    // writing it. BuildLossExport decides by this number whether to show the logs.
    int errorFileLines = 0;

    CheckRules rules() const { return data.correction ? CheckRules::Correction : CheckRules::Monthly; }
    void holder(const Holder &h);
    using AreaCandidates = std::array<std::optional<Decimal>, 4>;
    void monthlyService(const Benefit &b, const QList<LossRow> &rows, BenefitSums &sums, AreaCandidates &areas,
                        Decimal &benefitLoss, Decimal &largestVolume, QStringList &serviceLines);
    void correctionService(const Benefit &b, const QList<LossRow> &rows, BenefitSums &sums, AreaCandidates &areas,
                           Decimal &benefitCorrection, Decimal &largestVolume, QStringList &serviceLines);
};

// The rows of one service of a benefit in the monthly file: one record of
// their summed loss.
void Run::monthlyService(const Benefit &b, const QList<LossRow> &rows, BenefitSums &sums, AreaCandidates &areas,
                         Decimal &benefitLoss, Decimal &largestVolume, QStringList &serviceLines)
{
    // volume leaves out rows marked additional, while loss takes them in. For example a row of
    // volume 50.00 and loss 100.00 and an additional row of volume 50.00 and loss 20.00 make one
    // record of volume 50.00 and loss 120.00.
    Decimal volume, loss;
    for (const LossRow &l : rows) {
        // Rounding is done per row before adding, so the record's volume is a sum of rounded
        // values and can differ from the rounded sum.
        const Decimal rounded2 = roundLoss(l.volume, 2);
        if (!l.additional)
            volume += rounded2;
        const Decimal l4 = roundLoss(l.summa, 4);
        loss += l4;
        // A later row of the same slot replaces the earlier one, additional rows included; the
        // slot ends with the volume of the last row read.
        const int a = areaCandidateOf(l.code);
        if (a >= 0)
            areas[a] = rounded2;
    }
    // There is at least one row here, since holder() passes slices that hold at least the row they
    // start from.
    const LossRow &last = rows.last();
    lossexport::ServiceRecord s;
    s.period = numberField(state, Decimal::fromInt(data.month), 2, 0) + numberField(state, Decimal::fromInt(data.year), 4, 0);
    // Code 46 is reported as 3. Only the printed field changes: the group lookup below uses the
    // row's own code, and both codes belong to the same group.
    s.service = numberField(state, Decimal::fromInt(last.code == 46 ? 3 : last.code), 4, 0);
    s.rate = numberField(state, roundLoss(last.tarif, 2), 3, 2);
    s.users = numberField(state, Decimal::fromInt(b.users), 2, 0);
    s.volume = numberField(state, roundLoss(volume, 2), 4, 3);
    s.loss = numberField(state, roundLoss(loss, 4), 7, 2);
    s.reserve = QStringLiteral("0000000");
    s.order = numberField(state, Decimal::fromInt(last.order), 1, 0);
    checkServiceRecord(state, s);
    serviceLines << s.text();
    // What the file carries is what the totals and the reports count: a
    // negative loss without its sign, one too long for its field as zeros
    // (numberField, which also lists the finding).
    const Decimal written(s.loss.toLongLong(), 2);
    // The field holds digits without a decimal point, the last two being hundredths, so digits
    // ending in 123456 with zeros before them are read back as 1234.56.
    result.total += written;
    const int g = groupOf(last.code);
    if (args.recipient == LossExportArgs::Centre && g >= 0)
        sums.groups[g] += written;
    const int p = g7PartOf(last.code);
    if (args.recipient == LossExportArgs::Centre && p >= 0)
        sums.g7[p] += written;
    if ((args.recipient == LossExportArgs::Antenna && last.code == 8) ||
        (args.recipient == LossExportArgs::Radio && last.code == 9))
        sums.provider += written;
    // Keeps four decimals and the original sign, unlike the amount read back from the field. It
    // feeds the table rows, so their total can differ slightly from the text file's.
    benefitLoss += roundLoss(loss, 4);
    if (volume > largestVolume)
        largestVolume = volume;
    ++result.services;
}

// The rows of one service of a benefit in a correction file: the take-back
// rows (correction below zero) count their old amount, the new rows their
// new one; a record only when the corrections do not cancel out.
void Run::correctionService(const Benefit &b, const QList<LossRow> &rows, BenefitSums &sums, AreaCandidates &areas,
                            Decimal &benefitCorrection, Decimal &largestVolume, QStringList &serviceLines)
{
    // discount gathers the old and new amounts, correction the signed differences in summa. The
    // record's loss field is made from both.
    Decimal discount, volume, correction;
    for (const LossRow &l : rows) {
        // The sign of summa tells the two kinds of row apart, with zero treated as a take-back.
        // Such a row contributes summaOld with its sign turned, a new row contributes summaNew
        // unchanged.
        const bool takeBack = l.summa.isNegative() || l.summa.isZero();
        const Decimal a = takeBack ? roundLoss(-l.summaOld, 2) : roundLoss(l.summaNew, 2);
        discount += a;
        const Decimal rounded2 = roundLoss(l.volume, 2);
        if (!l.additional)
            volume += rounded2;
        const int area = areaCandidateOf(l.code);
        // The area comes from the take-back rows alone; volumes of new rows do not become
        // candidates.
        if (takeBack && area >= 0)
            areas[area] = rounded2;
        const int g = groupOf(l.code);
        if (args.recipient == LossExportArgs::Centre && g >= 0)
            sums.groups[g] += a;
        const int p = g7PartOf(l.code);
        if (args.recipient == LossExportArgs::Centre && p >= 0)
            sums.g7[p] += a;
        if ((args.recipient == LossExportArgs::Antenna && l.code == 8) ||
            (args.recipient == LossExportArgs::Radio && l.code == 9))
            sums.provider += a;
        // Corrections are added row by row, before the test for cancelling out. A service that
        // cancels, such as -12.50 and 12.50, therefore leaves the benefit's correction and the
        // run's total unchanged although no record is written for it.
        const Decimal s2 = roundLoss(l.summa, 2);
        correction += s2;
        benefitCorrection += s2;
        result.total += s2;
    }
    if (rows.isEmpty() || correction.isZero())
        return;
    // The tariff and the order come from the service's row of the lowest key,
    // the last one read.
    const LossRow &last = rows.last();
    lossexport::ServiceRecord s;
    s.period = numberField(state, Decimal::fromInt(data.month), 2, 0) + numberField(state, Decimal::fromInt(data.year), 4, 0);
    s.service = numberField(state, Decimal::fromInt(last.code == 46 ? 3 : last.code), 4, 0);
    s.rate = numberField(state, roundLoss(last.tarif, 2), 3, 2);
    s.users = numberField(state, Decimal::fromInt(b.users), 2, 0);
    s.volume = numberField(state, roundLoss(volume, 2), 4, 3);
    // For example a discount of 120.00 with a correction of -20.00 prints a loss of 100.00, and
    // the correction goes signed into the next field.
    s.loss = numberField(state, roundLoss(discount + correction, 2), 7, 2);
    s.correction = signedField(state, correction, 7, 2);
    s.reserve = QStringLiteral("0000000");
    s.order = numberField(state, Decimal::fromInt(last.order), 1, 0);
    checkServiceRecord(state, s);
    serviceLines << s.text();
    // Reached only by services that got a record, so cancelled ones do not raise the largest
    // volume.
    if (volume > largestVolume)
        largestVolume = volume;
    ++result.services;
}

// Makes the lines of one holder from the inside out: service lines first, then the benefit line
// that counts them, then the holder line that counts the benefits. Benefits without a service line
// are dropped, and a holder left without benefits writes no line. At the end the lines and
// messages are flushed if the run has files.
void Run::holder(const Holder &h)
{
    // value() returns a list by value, empty for an unknown key; binding it to a const reference
    // keeps it alive to the end of the method.
    const QList<Benefit> &benefits = data.benefitsOf.value(h.gilec);
    const QString address = accountAddressText(h.address);
    const QString owner = QStringLiteral("%1 %2 %3").arg(h.surname, h.firstName, h.patronymic);
    // The correction's lines quote the account without a blank before it.
    state.LossExportRowText = QStringLiteral("Адрес") + address
                              + (data.correction ? QStringLiteral(",Л.С. ") : QStringLiteral(", Л.С. ")) + h.nomls +
                              QStringLiteral(", влад. ") + owner + QStringLiteral(", льгота ") +
                              (benefits.isEmpty() ? QString() : benefits.first().name);
    const bool wide = state.LossExportWideDocNumbers;

    // The holder record's address fields, used by the table rows too.
    const QString house = PadText(h.address.kvartalCifra != 0 ? numberAndLetter(h.address.kvartalCifra, h.address.kvartalBukva)
                                                              : numberAndLetter(h.address.domCifra, h.address.domBukva),
                                  8);
    const QString building = PadText(numberAndLetter(h.address.korpusCifra, h.address.korpusBukva), 6);
    const QString structure = PadText(numberAndLetter(h.address.stroenCifra, h.address.stroenBukva), 5);
    const QString flat = PadText(numberAndLetter(h.address.kwCifra, h.address.kwBukva), 10);

    // Held back because the holder line must come first and carries the number of benefits, which
    // is known only after the loop.
    QStringList benefitLines;
    int benefitRecords = 0;
    for (const Benefit &b : benefits) {
        const QList<LossRow> losses = data.lossesOf.value(b.npp);
        QStringList serviceLines;
        BenefitSums sums;
        // One optional per slot of areaCandidateOf, fresh for each benefit, so that an area cannot
        // pass from one benefit to the next.
        std::array<std::optional<Decimal>, 4> areaCandidates;
        Decimal largestVolume, benefitLoss, benefitCorrection;
        // Takes a run of neighbouring rows with the same service per turn. For services 4, 4, 7
        // the first turn covers rows 0 and 1 and the second row 2.
        for (int i = 0; i < losses.size();) {
            int j = i;
            while (j < losses.size() && losses[j].service == losses[i].service)
                ++j;
            const QList<LossRow> rows = losses.mid(i, j - i);
            i = j;
            if (data.correction)
                correctionService(b, rows, sums, areaCandidates, benefitCorrection, largestVolume, serviceLines);
            else
                monthlyService(b, rows, sums, areaCandidates, benefitLoss, largestVolume, serviceLines);
        }
        // No service record means no benefit line, no summary row and no resident row, even if the
        // correction rows added something to sums.
        if (serviceLines.isEmpty())
            continue;
        lossexport::BenefitRecord br;
        // Must equal the number of service lines that follow the benefit line, so it is taken from
        // the list itself.
        br.services = numberField(state, Decimal::fromInt(int(serviceLines.size())), 2, 0);
        br.benefit = numberField(state, Decimal::fromInt(b.code), 3, 0);
        for (int n = 0; n < 3; ++n) {
            const Document &doc = b.docs[n];
            BenefitDocument &f = br.docs[n];
            f.kind = numberField(state, Decimal::fromInt(doc.kind), 2, 0);
            f.series = PadText(doc.series, 8);
            // The number field is 10 characters wide instead of 8 when the state asks for wide
            // numbers, which also lengthens the benefit line.
            f.number = PadText(doc.number, wide ? 10 : 8);
            f.issued = DateDigits(doc.issued);
            f.ends = DateDigits(doc.ends);
            f.issuer = PadText(doc.issuer, 50);
            f.issuedDate = doc.issued;
            f.endsDate = doc.ends;
        }
        checkBenefitRecord(state, br, rules());
        // The largest candidate wins: 33.10 and 54.00 give 54.00. Without candidates, or with none
        // above zero, the area is zero.
        Decimal benefitArea;
        for (const auto &c : areaCandidates)
            if (c && *c > benefitArea)
                benefitArea = *c;
        checkBenefitArea(state, benefitArea, h.op, rules());
        // A correction's total carries the benefit's correction beside its
        // group amounts; the resident row keeps the two apart.
        const Decimal total = sums.total(args.recipient);
        // In a monthly run benefitCorrection is zero, so the same call passes the plain total.
        addSummary(state.arrays, b, h, sums, total + benefitCorrection, benefitCorrection, benefitArea, largestVolume);
        // Resident rows are gathered only on request. Like the summary rows they stay in
        // state.arrays after the build.
        if (args.byResidents) {
            LossResidentRow r;
            r.account = h.nomls;
            r.owner = owner;
            r.birthDate = DateText(h.born);
            r.sex = h.sexName;
            r.benefitDocuments = documentsText(b);
            r.identityDocument = identityText(h);
            r.users = b.users;
            r.accountArea = h.op;
            r.benefitArea = benefitArea;
            r.groups = sums.groups;
            r.total = total;
            r.correction = benefitCorrection;
            r.benefitKey = b.lgNpp;
            r.provider = sums.provider;
            r.largestVolume = largestVolume;
            r.address = address;
            state.arrays.LossResidentRows << r;
        }
        warnOfCp866(state, br.text());
        // The order is part of the format: a benefit line and directly after it the service lines
        // it counts.
        benefitLines << br.text() << serviceLines;
        ++benefitRecords;
        ++result.benefits;
        // Only the monthly Antenna file has a table beside it, with one row per written benefit
        // whose loss is not zero.
        if (!data.correction && args.recipient == LossExportArgs::Antenna && !benefitLoss.isZero()) {
            lossdbf::Row row;
            row.daterep = day;
            row.lgot = b.code;
            row.streetId = h.streetCode;
            row.house1 = house;
            row.house2 = building;
            row.house3 = structure;
            row.flatnum = flat;
            row.numls = h.nomls;
            row.name1 = h.surname;
            row.name2 = h.firstName;
            row.name3 = h.patronymic;
            row.osnov = osnovText(b);
            // The reported month is stored as its first day, while daterep above holds the day of
            // the run.
            row.mes = QDate(data.year, data.month, 1);
            row.anten = benefitLoss;
            row.summa = benefitLoss;
            warnOfCp866(state, row.house1 + row.house2 + row.house3 + row.flatnum + row.name1 + row.name2
                                   + row.name3 + row.osnov);
            dbfRows << row;
            result.dbfTotal += benefitLoss;
        }
    }

    // A holder without benefit records is skipped here but not below, since messages found on the
    // way still have to be flushed.
    if (benefitRecords > 0) {
        lossexport::HolderRecord r;
        r.benefits = numberField(state, Decimal::fromInt(benefitRecords), 2, 0);
        r.district = numberField(state, Decimal::fromInt(h.raionCode), 3, 0);
        r.payer = digitsField(state, h.kodpay, 10);
        r.account = PadText(h.nomls, 20);
        r.pension = PadText(h.pension, 14);
        r.surname = PadText(h.surname, 30);
        r.firstName = PadText(h.firstName, 30);
        r.patronymic = PadText(h.patronymic, 30);
        r.street = numberField(state, Decimal::fromInt(h.streetCode), 5, 0);
        // The house field carries the kvartal number when that is not zero and the dom number
        // otherwise: kvartal 5 with "Б" and dom 12 give "5Б".
        r.house = house;
        r.building = building;
        r.structure = structure;
        r.flat = flat;
        r.telephone = digitsField(state, h.telefon, 10);
        r.stock = numberField(state, Decimal::fromInt(h.stockCode), 1, 0);
        r.flatType = numberField(state, Decimal::fromInt(h.flatTypeCode), 1, 0);
        r.ownership = numberField(state, Decimal::fromInt(h.ownershipCode), 1, 0);
        r.permanent = numberField(state, Decimal::fromInt(h.kprog), 2, 0);
        // For example kprog 3, kvprog 1 and kvvib 2 give 2.
        r.residing = numberField(state, Decimal::fromInt(h.kprog + h.kvprog - h.kvvib), 2, 0);
        r.totalArea = numberField(state, roundLoss(h.op, 2), 4, 2);
        r.livingArea = numberField(state, roundLoss(h.gp, 2), 4, 2);
        r.sex = PadText(h.sexName.left(1), 1);
        r.born = DateDigits(h.born);
        r.idKind = numberField(state, Decimal::fromInt(h.idKind), 1, 0);
        r.idSeries = PadText(h.idSeries, 8);
        r.idNumber = digitsField(state, h.idNumber, 8);
        r.idIssued = DateDigits(h.idIssued);
        r.idIssuer = PadText(h.idIssuer, 80);
        // These values and the dates below are unformatted and must be set before
        // checkHolderRecord receives the record.
        r.stockId = h.stockId;
        r.organisationStock = data.organisationStock;
        r.bornDate = h.born;
        r.idIssuedDate = h.idIssued;
        checkHolderRecord(state, r, rules());
        warnOfCp866(state, r.text());
        state.LossExportLines << r.text() << benefitLines;
        ++result.holders;
    }
    if (!text)
        return; // a correction build hands its lines over whole
    // The second argument selects the OEM code page 866 for the data file. The two logs go out in
    // 1251, the code page in which readLines1251 reads them back.
    text->writeLines(state.LossExportLines, true);
    errors->writeLines(state.LossExportErrors, false);
    // Counted before the list is cleared below.
    errorFileLines += int(state.LossExportErrors.size());
    warnings->writeLines(state.LossExportWarnings, false);
    // Clearing after each holder prevents lines from being written twice and keeps no more than
    // one holder's text in memory.
    state.LossExportLines.clear();
    state.LossExportErrors.clear();
    state.LossExportWarnings.clear();
}

void showLog(const QStringList &lines)
{
    // The form's lines are cleared first so that text from an earlier log does not show above the
    // new one.
    FormRichText *log = formRichText();
    log->clearLines();
    for (const QString &l : lines)
        log->addLine(l);
    windows::showModal(log);
}

// Returns an empty list when the file cannot be opened, so the caller then shows an empty log.
QStringList readLines1251(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = cp::fromCp1251(f.readAll()).split(QStringLiteral("\r\n"));
    // The line end after the last line yields one empty item in the split: "a\r\nb\r\n" gives "a",
    // "b" and "", and the last is removed.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}


} // namespace

// Asks, lets the user choose a target and copies the file there. Declining, cancelling or choosing
// the file itself ends it without a copy.
void offerCopy(const QString &question, const QString &path)
{
    if (msg::show(kAttention, question, msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No)) !=
        msg::Button::Yes)
        return;
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.folder = QFileInfo(path).absolutePath();
    r.fileName = path;
    const QString target = filechoice::choose(r);
    // Both paths are made absolute before comparing, so that a relative spelling of the same file
    // is recognised and the file is not copied onto itself.
    if (target.isEmpty() || QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return;
    copyWhole(path, target);
}

// For example contract "15", month 3 and year 2024 give "15_0324". The year must have four digits,
// because the third and fourth are taken.
QString fileStem(const QString &contractNo, int month1to12, int year)
{
    return QStringLiteral("%1_%2%3")
        .arg(contractNo)
        .arg(month1to12, 2, 10, QLatin1Char('0'))
        .arg(QString::number(year).mid(2, 2));
}

// Replaces the date source used for run days; passing an empty function goes back to the system
// date.
void setClock(const std::function<QDate()> &today)
{
    clock() = today;
}

QDate today()
{
    return clock() ? clock()() : QDate::currentDate();
}

} // namespace lossexport

namespace lossexport {

// Reads the data, writes the run under a new folder and publishes it as a whole. Any exception
// before publishing is complete removes the run's files and folder and passes on to the caller.
// The arrays in the state stay filled for the reports, while the line lists are emptied on return.
LossExportResult writeRun(const LossExportArgs &args, const RunContext &ctx)
{
    LossExportState &state = ctx.state;
    state.arrays.clearLossRows();
    state.LossExportLines.clear();
    state.LossExportErrors.clear();
    state.LossExportWarnings.clear();
    const bool overflowLogBefore = state.LossExportOverflowLog;
    state.LossExportOverflowLog = true; // a number cut from its field is always told
    // The guard runs on normal return and on exceptions alike, so the flag gets its earlier value
    // back and no lines are left for the next build.
    auto restoreLog = qScopeGuard([&state, overflowLogBefore] {
        state.LossExportOverflowLog = overflowLogBefore;
        state.LossExportLines.clear();
        state.LossExportErrors.clear();
        state.LossExportWarnings.clear();
    });

    // Taken once, so the folder and the table rows bear the same date even if the run passes
    // midnight.
    const QDate day = lossexport::today();
    // Reading comes before the folder is made; a failing query therefore leaves nothing on disk.
    Data data = readData(ctx.db, args, ctx.userId);
    if (ctx.rowsRead)
        ctx.rowsRead();
    // The period is the one read from the database, not one given in the arguments.
    const QString stem = fileStem(args.contractNo, data.month, data.year);

    // The run folder: the first free number of the day.
    RunFolder runFolder(QDir(ctx.dbFolder).filePath(QStringLiteral("Logs/Poteri")), day, 9999);
    runFolder.make({QStringLiteral("Errors")});
    const int n = runFolder.number();
    const QString folder = runFolder.path();
    // For example stem "15_0324" in run folder 2 gives "15_0324_2", the common base of the run's
    // file names.
    const QString base = QStringLiteral("%1_%2").arg(stem).arg(n);
    LossExportResult result;
    result.runFolder = folder;
    result.textPath = QDir(folder).filePath(base + QStringLiteral(".txt"));
    result.errorPath = QDir(folder).filePath(QStringLiteral("Errors/") + base + QStringLiteral("_err.txt"));
    result.warningPath = QDir(folder).filePath(QStringLiteral("Errors/") + base + QStringLiteral("_pred.txt"));
    // An empty dbfPath stands for a run without a table and is what the later steps test.
    if (args.recipient == LossExportArgs::Antenna)
        result.dbfPath = QDir(folder).filePath(base + QStringLiteral(".dbf"));
    ctx.vars.set(QStringLiteral("gcjs_file"), base + QStringLiteral(".txt"));
    if (args.recipient == LossExportArgs::Antenna)
        ctx.vars.set(QStringLiteral("gcjs_file_dbf"), base + QStringLiteral(".dbf"));

    // Whatever fails from here takes the run's files and folder with it.
    QStringList finals{result.textPath, result.errorPath, result.warningPath};
    if (!result.dbfPath.isEmpty())
        finals << result.dbfPath;
    // Declared before the RunFile objects on purpose: locals are destroyed in reverse order, so on
    // an exception the file objects are gone before the folder is discarded.
    auto removeRun = qScopeGuard([&] { runFolder.discard(finals); });

    Run run(args, state, data, day);
    RunFile text(result.textPath), errors(result.errorPath), warnings(result.warningPath);
    run.text = &text;
    run.errors = &errors;
    run.warnings = &warnings;
    const int count = int(data.holders.size());
    for (int i = 0; i < count; ++i) {
        run.holder(data.holders[i]);
        if (ctx.progress)
            ctx.progress(i + 1, count);
        exportStep(QStringLiteral("holder:%1").arg(i));
    }
    // Without service records there is no trailer and the text file stays without lines, though it
    // is still published.
    if (run.result.services > 0)
        state.LossExportLines << trailerText(state, args.contractNo, run.result.holders, run.result.benefits,
                                             run.result.services, run.result.total);
    // Writes what the trailer step added to the state; the holders' own lines were flushed and
    // cleared in holder().
    text.writeLines(state.LossExportLines, true);
    errors.writeLines(state.LossExportErrors, false);
    run.errorFileLines += int(state.LossExportErrors.size());
    warnings.writeLines(state.LossExportWarnings, false);
    // The files are closed before publishing, so that the buffered text is complete on disk when
    // they get their final names.
    text.close();
    errors.close();
    warnings.close();
    // Run keeps its own result with counters only; they are copied into the one here, which
    // already holds the paths.
    result.holders = run.result.holders;
    result.benefits = run.result.benefits;
    result.services = run.result.services;
    result.total = run.result.total;
    result.dbfRows = int(run.dbfRows.size());
    result.dbfTotal = run.result.dbfTotal;
    result.errorLines = run.errorFileLines;
    if (!result.dbfPath.isEmpty()) {
        try {
            // The table is written under a temporary name and gets its final one in publish,
            // together with the rest of the run.
            CreateBenefitLossDbf(tempPath(result.dbfPath), day, run.dbfRows);
        } catch (const dbf::Error &) {
            // Translated into a RunError, the type BuildLossExport catches and shows. The message
            // names the final path, not the temporary one.
            throw RunError(QStringLiteral("Не удается записать файл %1.").arg(QDir::toNativeSeparators(result.dbfPath)));
        }
    }
    exportStep(QStringLiteral("written"));
    publish(finals, [](int i) { exportStep(QStringLiteral("renamed:%1").arg(i)); });
    // The clean-up is switched off only once every file is published; from here on the run stays
    // on disk.
    removeRun.dismiss();
    runFolder.release();
    result.written = true;
    ctx.vars.set(QStringLiteral("gcjs_kz_dbf"), result.dbfRows);
    ctx.vars.set(QStringLiteral("gcjs_summa_dbf"), QVariant::fromValue(roundLoss(result.dbfTotal, 2)));
    if (result.services > 0) {
        // The extra 1 is the trailer line: 2 holders, 3 benefits and 5 services make 11 lines.
        // Without services both variables keep their earlier values.
        ctx.vars.set(QStringLiteral("gcjs_kz"), QString::number(result.holders + result.benefits + result.services + 1));
        ctx.vars.set(QStringLiteral("gcjs_summa"), QVariant::fromValue(roundLoss(result.total, 2)));
    }
    return result;
}

// Writes a set of files into the next free folder of the day, all or none. filesFor receives the
// folder number, so names and contents can include it; names are relative to the folder and may
// have a subfolder.
QString writeRunFolder(const QString &parent, const QDate &day, int lastNumber,
                       const std::function<QList<FolderFile>(int n)> &filesFor, QStringList *paths)
{
    RunFolder folder(parent, day, lastNumber, QStringLiteral("В папке %1 нет свободного номера папки за %2."));
    const QList<FolderFile> files = filesFor(folder.number());
    QStringList subfolders, finals;
    for (const FolderFile &f : files) {
        // For "Errors/a.txt" this is "Errors"; for a bare file name it is ".", which needs no
        // subfolder.
        const QString sub = QFileInfo(f.name).path();
        if (sub != QLatin1String(".") && !subfolders.contains(sub))
            subfolders << sub;
        finals << QDir(folder.path()).filePath(f.name);
    }
    folder.make(subfolders);
    // Set up before the first file is opened, so a failure in any later step takes the folder with
    // it.
    auto removeRun = qScopeGuard([&] { folder.discard(finals); });
    for (int i = 0; i < files.size(); ++i) {
        RunFile out(finals[i]);
        out.writeLines(files[i].lines, files[i].oem);
        out.close();
    }
    exportStep(QStringLiteral("written"));
    publish(finals, [](int i) { exportStep(QStringLiteral("renamed:%1").arg(i)); });
    removeRun.dismiss();
    folder.release();
    // Filled after publishing, so on an exception the caller's list is left as it was.
    if (paths)
        *paths = finals;
    return folder.path();
}

// Builds the correction in memory: lines, errors and warnings remain in the state for the caller
// to write, unlike in writeRun, which empties them. Result paths are therefore not filled.
LossExportResult buildCorrection(const LossCorrectionArgs &args, const RunContext &ctx)
{
    LossExportState &state = ctx.state;
    state.arrays.clearLossRows();
    state.LossExportLines = QStringList();
    state.LossExportErrors = QStringList();
    state.LossExportWarnings = QStringList();
    const bool overflowLogBefore = state.LossExportOverflowLog;
    state.LossExportOverflowLog = true; // a number cut from its field is always told
    // Restores the flag alone; clearing the lists here would destroy what the function is meant to
    // hand over.
    auto restoreLog = qScopeGuard([&state, overflowLogBefore] { state.LossExportOverflowLog = overflowLogBefore; });

    Data data = readData(ctx.db, args, ctx.userId, std::make_pair(args.correctedMonth, args.correctedYear));
    if (ctx.rowsRead)
        ctx.rowsRead();
    // The run gets no files, so holder() returns before flushing and the lists grow over all
    // holders.
    Run run(args, state, data, lossexport::today());
    const int count = int(data.holders.size());
    for (int i = 0; i < count; ++i) {
        run.holder(data.holders[i]);
        if (ctx.progress)
            ctx.progress(i + 1, count);
    }
    const LossExportResult &r = run.result;
    // The trailer is added even when there are no service records, so the caller has to look at
    // services, not at the lines, to know whether there is anything to report.
    state.LossExportLines << correctionTrailerText(state, args.contractNo, r.holders, r.benefits, r.services, r.total);
    ctx.vars.set(QStringLiteral("gcjs_kz"), QString::number(r.holders + r.benefits + r.services + 1));
    ctx.vars.set(QStringLiteral("gcjs_summa"), QVariant::fromValue(roundLoss(r.total, 2)));
    return r;
}

} // namespace lossexport

using namespace lossexport;

namespace {

// A file built under the wait window: the wait cursor while the rows are
// read, the normal one once they are and on every way out.
template <class Build>
LossExportResult buildWaiting(const QString &text, Build &&build)
{
    AppContext &a = app();
    // Override cursors form a stack in Qt, so each set needs exactly one restore. The flag makes
    // the second call of normalCursor, from the guard, do nothing once rowsRead has restored the
    // cursor.
    bool waitCursor = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto normalCursor = [&waitCursor] {
        if (waitCursor)
            QApplication::restoreOverrideCursor();
        waitCursor = false;
    };
    auto restoreCursor = qScopeGuard(normalCursor);

    LossExportResult result;
    lossexport::RunContext ctx{a.IBDatabase1, a.lossExport, a.reportVars, a.DbFolder, a.CurrentUserId, {}, {}};
    ThreadWindow wait;
    wait.SetText(text);
    // Cursor changes belong to the GUI thread, so the callback hands the work over to it instead
    // of calling it directly from the build.
    ctx.rowsRead = [&] { ThreadWindow::runOnGui(normalCursor); };
    // Progress is given in thousandths: 25 of 200 gives 125. The product is made in 64 bits
    // because done times 1000 overflows an int above about two million, and qMax avoids a division
    // by zero.
    ctx.progress = [&wait](int done, int total) { wait.SetProgress(int(qint64(done) * 1000 / qMax(1, total))); };
    wait.run([&] { result = build(ctx); });
    return result;
}

} // namespace

// Runs writeRun under the wait window, then shows the logs and file paths and offers copies. A
// RunError is shown to the user and a default result returned; other exceptions pass through.
LossExportResult BuildLossExport(const LossExportArgs &args)
{
    AppContext &a = app();
    LossExportResult result;
    try {
        result = buildWaiting(QStringLiteral("Формирование файла потерь от льгот..."),
                              [&](lossexport::RunContext &ctx) { return writeRun(args, ctx); });
    } catch (const RunError &e) {
        msg::error(e.text());
        return result;
    }

    // The run folder has been published by now and stays; ReportKind tells the caller that there
    // is no report to show.
    if (result.services == 0) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Нет записей по потерям от льгот."), msg::Icon::Warning);
        a.ReportKind = QStringLiteral("nopoterilgot");
        return result;
    }
    // The logs are shown when there is at least one error line; a run with warnings alone goes
    // straight to the list of paths, which names the warnings file.
    if (result.errorLines > 0) {
        msg::show(kAttention, QStringLiteral("Обнаружены важные предупреждения (и)или ошибки!!"), msg::Icon::Error);
        // Read back from the files, because writeRun has already emptied the lists in the state.
        showLog(readLines1251(result.errorPath));
        msg::show(kAttention, QStringLiteral("Обнаружены предупреждения!"), msg::Icon::Error);
        showLog(readLines1251(result.warningPath));
    }
    msg::show(kAttention,
              QStringLiteral("Создан файлы отчета о выпадающих доходах, ошибок при формировании отчета и предупреждений. "),
              msg::Icon::Warning);
    QStringList paths{QStringLiteral("Файл отчета в формате txt: ") + QDir::toNativeSeparators(result.textPath)};
    if (!result.dbfPath.isEmpty())
        paths << QStringLiteral("Файл отчета в формате dbf: ") + QDir::toNativeSeparators(result.dbfPath);
    paths << QStringLiteral("Файл ошибок: ") + QDir::toNativeSeparators(result.errorPath)
          << QStringLiteral("файл предупреждений: ") + QDir::toNativeSeparators(result.warningPath);
    showLog(paths);
    // A failed copy is reported but does not change the result, as the run itself is complete. If
    // the first copy fails, the table is not offered any more.
    try {
        offerCopy(QStringLiteral("Сохранить файл отчета в другую папку?"), result.textPath);
        if (!result.dbfPath.isEmpty())
            offerCopy(QStringLiteral("Сохранить файл отчета dbf в другую папку?"), result.dbfPath);
    } catch (const RunError &e) {
        msg::error(e.text());
    }
    return result;
}

// Leaves the lines in the shared state for the caller to write. There is no catch here, so a
// RunError from the build reaches the caller.
LossExportResult BuildLossCorrectionExport(const LossCorrectionArgs &args)
{
    AppContext &a = app();
    const LossExportResult result = buildWaiting(QStringLiteral("Формирование файла корректировки льгот..."),
                                                 [&](lossexport::RunContext &ctx) { return buildCorrection(args, ctx); });
    // Tested on services, since the trailer alone already makes the list of lines non-empty.
    if (result.services == 0) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Нет записей по корректировке льгот."),
                  msg::Icon::Warning);
        a.ReportKind = QStringLiteral("nopoterilgot_korr");
    }
    return result;
}
