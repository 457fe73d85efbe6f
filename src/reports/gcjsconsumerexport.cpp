/*
 * Exports accounts, their charges and their residents as tab-separated text files with fixed-width
 * fields, and leaves the same figures as lists and report variables for the printed statements.
 * ExportConsumerInfoGcjs is the entry for the user: it checks the ledger, runs writeRun under a
 * wait window, then logs the paths and offers copies. writeRun reads everything into memory with
 * readData, turns each account into lines with accountLines, writes them, and publishes the files
 * only when all are complete. LossExportState is shared throughout: it collects the errors of the
 * current account and holds the report lists, which writeRun clears at its start.
 */
#include "reports/gcjsconsumerexport.h"

#include "billing/waitingrebuilds.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "reports/lossexport.h"
#include "reports/lossfields.h"
#include "selections/selectionsql.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "platform/fbhelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>

namespace gcjs {

namespace {

using Rounding = Decimal::Rounding;

// Stands in the text columns of the summary entry, where no single address, payer, lock or stove
// applies.
const QString kAllAccounts = QStringLiteral("по всем л.с.");
const QChar kTab(QLatin1Char('\t'));
// From this many account rows on, the report lists hold one summed entry: 499 rows are listed one
// by one, 500 become a single entry. The text files are not affected.
constexpr int kSummaryRows = 500;

// Halves go to the even digit: 0.125 becomes 0.12 and 0.135 becomes 0.14 at two decimals.
Decimal round(const Decimal &v, int decimals)
{
    return v.rescaled(decimals, Rounding::HalfEven);
}

// A number as `intDigits` + `fracDigits` digits; an integer part too long
// for its field is logged (the run keeps the overflow log on) and written as
// zeros of the field's width, so that every line keeps its layout.
QString fixed(LossExportState &state, const Decimal &v, int intDigits, int fracDigits = 0)
{
    // An empty answer means the number did not fit. A field of 4 and 2 digits is then filled with
    // six zeros, so the fields after it keep their positions.
    const QString t = FormatFixedNumber(v.toString(), intDigits, fracDigits, state);
    return t.isEmpty() ? QString(intDigits + fracDigits, QLatin1Char('0')) : t;
}

QString fixed(LossExportState &state, int v, int intDigits)
{
    return fixed(state, Decimal::fromInt(v), intDigits);
}

// A code the centre reads as digits (LS_KODPAY): every other character is 0.
QString digits(LossExportState &state, const QString &text, int width)
{
    const QString t = FormatFixedNumber(text.trimmed(), width, 0, state);
    return t.isEmpty() ? QString(width, QLatin1Char('0')) : t;
}

// A zero number is dropped while its letter stays: 7 and " а " give "7а", 0 and an empty letter
// give an empty string, which the callers test to leave a part out.
QString numberAndLetter(int number, const QString &letter)
{
    return (number != 0 ? QString::number(number) : QString()) + letter.trimmed();
}

QString joinedName(const QString &f, const QString &i, const QString &o)
{
    return (f + QLatin1Char(' ') + i + QLatin1Char(' ') + o).trimmed();
}

// Numbers a finding and prefixes the account text that writeRun puts into LossExportRowText. The
// number comes from a separate counter because writeRun empties the list after each account. Row
// text and finding go into one arg() call, so a percent sign in the first cannot be taken for a
// placeholder of the second.
void addError(LossExportState &state, const QString &finding)
{
    state.LossExportErrors << QStringLiteral("%1. %2. Ошибка: %3")
                                  .arg(state.LossExportErrorCount + 1)
                                  .arg(state.LossExportRowText, finding);
    ++state.LossExportErrorCount;
}

using L = GcjsExportStrings;

// The report lists of a service group: amount and rate lists and the basis
// they take (0 the whole service, else 1, 2 or 3).
struct GroupList {
    L::AccountList amount, rate;
    // Selects the figures: 0 takes toPay and rate, n from 1 to 3 takes toPayBasis[n - 1] and
    // rateBasis[n - 1].
    int basis;
};

// Must cover the same codes as exportedCode(). A code added only there would reach the charges
// file and the totals, but none of the group lists.
QList<GroupList> groupListsOf(int code)
{
    switch (code) {
    // Split codes appear once per basis. An amount under a basis not named for its code, such as
    // basis 3 for code 2, is still part of the account's totals but enters no group list.
    case 2: case 43:
        return {{L::Codes2_43Basis1Amount, L::Codes2_43Basis1Rate, 1}, {L::Codes2_43Basis2Amount, L::Codes2_43Basis2Rate, 2}};
    case 45: case 47: return {{L::Codes45_47Basis3Amount, L::Codes45_47Basis3Rate, 3}};
    case 1: return {{L::Code1Amount, L::Code1Rate, 0}};
    case 3: case 16: case 33: case 73:
        return {{L::Codes3_16_33_73Basis1Amount, L::Codes3_16_33_73Basis1Rate, 1},
                {L::Codes3_16_33_73Basis2Amount, L::Codes3_16_33_73Basis2Rate, 2}};
    case 42: return {{L::Code42Basis3Amount, L::Code42Basis3Rate, 3}};
    case 5: case 35: case 75: return {{L::Codes5_35_75Amount, L::Codes5_35_75Rate, 0}};
    case 36: case 56: case 76: return {{L::Codes36_56_76Amount, L::Codes36_56_76Rate, 0}};
    case 15: case 32: case 67: return {{L::Codes15_32_67Amount, L::Codes15_32_67Rate, 0}};
    case 20: return {{L::Code20Amount, L::Code20Rate, 0}};
    case 6: return {{L::Code6Amount, L::Code6Rate, 0}};
    case 4: case 34: case 74: return {{L::Codes4_34_74Amount, L::Codes4_34_74Rate, 0}};
    case 10: return {{L::Code10Amount, L::Code10Rate, 0}};
    default: return {};
    }
}

// Relies on the declaration order of the list enum. The three excluded lists get their own value
// per account in addToLists; a "0" from here as well would give them two entries and break the
// match by index.
bool isGroupList(int c)
{
    return c >= L::Codes2_43Basis1Amount && c <= L::Code10Rate && c != L::Charged && c != L::ToPay &&
           c != L::DebtMonths;
}

// Adds to the last entry, which must already exist; text that doesn't parse counts as 0. With
// decimals below 0 the exact sum is kept. Example: "10.5" plus 2.25 becomes "12.75".
void addTo(QStringList &list, const Decimal &v, int decimals = -1)
{
    const Decimal before = Decimal::parse(list.last()).value_or(Decimal());
    const Decimal sum = before + v;
    list.last() = shortText(decimals < 0 ? sum : round(sum, decimals));
}

// The account's entries of the report lists: one entry per account below
// the summary limit, else added into the one summary entry of each list.
void addToLists(GcjsExportStrings &g, const Account &a, const AccountLines &l, bool summary)
{
    const Decimal op2 = round(a.op, 2), gp2 = round(a.gp, 2);
    // A missing or negative ratio is listed as 0, matching the "000" that debtMonthsField writes
    // for both.
    const Decimal debt = l.debtRatio && !l.debtRatio->isNegative() ? *l.debtRatio : Decimal();
    if (!summary) {
        // Every list takes exactly one entry here, also for an empty value, so index i names the
        // same account in all of them.
        g.list(L::Address) << listAddressText(a.address);
        g.list(L::PayerCode) << a.kodpay;
        g.list(L::PayerName) << l.payerName;
        g.list(L::Residents) << QString::number(a.kprog);
        g.list(L::ResidentsLiving) << QString::number(l.living);
        g.list(L::TotalArea) << shortText(op2);
        g.list(L::LivingArea) << shortText(gp2);
        g.list(L::LockKind) << a.lockName;
        g.list(L::StoveKind) << a.stoveName;
        // Puts a "0" into each group list first; the services below then replace the last entry.
        // Without it an account lacking a service would leave its list shorter than the others.
        for (int c = 0; c < L::AccountListCount; ++c)
            if (isGroupList(c))
                g.ConsumerAccountColumns[c] << QStringLiteral("0");
        for (const ServiceFigures &s : l.services)
            for (const GroupList &gl : groupListsOf(s.code)) {
                const Decimal amount = gl.basis == 0 ? s.toPay : s.toPayBasis[gl.basis - 1];
                const Decimal rate = gl.basis == 0 ? s.rate : s.rateBasis[gl.basis - 1];
                g.list(gl.amount).last() = shortText(round(amount, 2));
                g.list(gl.rate).last() = shortText(round(rate, 2));
            }
        g.list(L::Charged) << shortText(round(l.charged, 2));
        g.list(L::ToPay) << shortText(round(l.toPay, 2));
        g.list(L::DebtMonths) << shortText(debt);
        return;
    }
    // The first account of a summary run creates the single entry: "0" everywhere, then the fixed
    // text in the text columns. Later accounts find it and only add to it.
    if (g.list(L::Address).isEmpty()) {
        for (int c = 0; c < L::AccountListCount; ++c)
            g.ConsumerAccountColumns[c] << QStringLiteral("0");
        for (L::AccountList c : {L::Address, L::PayerCode, L::PayerName, L::LockKind, L::StoveKind})
            g.list(c).last() = kAllAccounts;
    }
    addTo(g.list(L::Residents), Decimal::fromInt(a.kprog));
    addTo(g.list(L::ResidentsLiving), Decimal::fromInt(l.living));
    addTo(g.list(L::TotalArea), op2, 2);
    addTo(g.list(L::LivingArea), gp2, 2);
    for (const ServiceFigures &s : l.services)
        for (const GroupList &gl : groupListsOf(s.code)) {
            const Decimal amount = gl.basis == 0 ? s.toPay : s.toPayBasis[gl.basis - 1];
            const Decimal rate = gl.basis == 0 ? s.rate : s.rateBasis[gl.basis - 1];
            addTo(g.list(gl.amount), round(amount, 2));
            // Rates are replaced, not added, because a sum of rates has no meaning; the entry
            // shows the one placed last.
            g.list(gl.rate).last() = shortText(round(rate, 2));
        }
    // Each account is rounded to kopecks before it is added, so this total can differ slightly
    // from nach_summa1, which writeRun rounds once at the end.
    addTo(g.list(L::Charged), round(l.charged, 2));
    addTo(g.list(L::ToPay), round(l.toPay, 2));
    addTo(g.list(L::DebtMonths), debt);
}

// Writes one entry per exported resident. `shares` runs parallel to `residents` only when
// accountLines was asked for family lines, so it is called for just those rows.
void addPersonLists(GcjsExportStrings &g, const Account &a, const AccountLines &l)
{
    for (int i = 0; i < l.residents.size(); ++i) {
        const Person &p = *l.residents[i];
        g.list(L::MemberAddress) << a.accountAddress;
        g.list(L::MemberPayerCode) << a.kodpay;
        g.list(L::MemberAccountNumber) << a.nomls;
        g.list(L::MemberOrdinal) << QString::number(i + 1);
        g.list(L::MemberName) << joinedName(p.surname, p.firstName, p.patronymic);
        g.list(L::MemberKinship) << p.kinship;
        g.list(L::MemberOwner) << (p.owner == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        g.list(L::MemberShare) << l.shares.value(i);
    }
}

// A null amount or area counts as 0.
Decimal decOf(const fb::Value &v)
{
    return v.isNull() ? Decimal() : v.toDecimal();
}

// The run's accounts: the district or the houses without one, and the
// current user's report account list whenever a selection was chosen.
struct Scope {
    // Parts of a query's restriction. The params stand in the order of their question marks: those
    // of the joins first, then that of the condition, because the joins come first in the text.
    QString joins, where;
    QList<fb::Value> params;
};

// Builds the restriction for one query. The accounts query already joins T_LS, the addresses and
// the districts, so it gets only the selection and the condition; the other queries get those
// tables here, and only when the scope needs them. Without district or selection nothing is joined
// and the whole table is read.
Scope scopeOf(const ConsumerArgs &args, int userId, const QString &accountColumn, bool accountsQuery)
{
    Scope s;
    const bool district = args.scope != ConsumerArgs::Organisation;
    if (!accountsQuery && (district || args.selectionId != 0))
        s.joins += QStringLiteral(" inner join T_LS on (LS_NPP=%1) ").arg(accountColumn);
    if (!accountsQuery && district)
        s.joins += QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                                  " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) ");
    if (args.selectionId != 0) {
        const selections::SqlPart j = selections::selectionJoin(QStringLiteral("LS_NPP"), userId);
        s.joins += j.sql;
        s.params += j.params;
    }
    if (args.scope == ConsumerArgs::OneDistrict) {
        s.where = QStringLiteral(" (RAION_NPP = ?) ");
        s.params << fb::Value(args.raionNpp);
    } else if (args.scope == ConsumerArgs::WithoutDistrict) {
        s.where = QStringLiteral(" (RAION_NPP is null) ");
    }
    return s;
}

// Puts a query's own condition before that of the scope. The own condition has to be free of
// parameters, since bind() fills positions from 0 with the scope's values alone.
QString whereOf(const Scope &s, const QString &own)
{
    QStringList parts;
    if (!own.isEmpty())
        parts << own;
    if (!s.where.isEmpty())
        parts << s.where;
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

void bind(fb::Query &q, const QList<fb::Value> &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
}

// Everything one run needs, held in memory so that both databases are done with before the first
// line is written. month0 counts from 0 for January, as the settings store it.
struct RunData {
    int month0 = 0, year = 2000;
    QString prefix;
    int stockCode = 0;
    QList<Account> accounts;      // the accounts query's rows in order
    QHash<int, int> codes;        // USLUGS_ID -> USLUGS_ID_GCJS of the exported codes
};

// Reads the accounts first and builds an index from account key to row; residents, shares,
// charges, losses and months are then hung onto it, and rows of accounts outside the run are
// dropped. The accounts have to come first for that reason.
RunData readData(const ConsumerArgs &args, const RunContext &ctx)
{
    RunData d;
    // One snapshot transaction covers all queries on the main database, so accounts, residents and
    // charges belong to the same moment even while others are working.
    fb::Transaction tr(&ctx.db, {QStringLiteral("read"), QStringLiteral("concurrency")});
    tr.start();
    fb::Query q(&ctx.db, &tr);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            " left join S_MONTH on (GLOBAL_SETTINGS_MONTH=MONTH_ID) "));
    q.open();
    if (!q.isEmpty()) {
        d.month0 = intOf(q.field(0));
        d.year = intOf(q.field(1));
    }
    q.setSql(QStringLiteral("select first 1 ASSIST_NAMEENG, TIPGILFOND_ID from T_ASSIST "
                            " left join S_TIPGILFOND on (ASSIST_TIPGILFOND_ID=TIPGILFOND_NPP) "));
    q.open();
    if (!q.isEmpty()) {
        d.prefix = textOf(q.field(0)).trimmed();
        d.stockCode = intOf(q.field(1));
    }

    // The accounts.
    const Scope accountScope = scopeOf(args, ctx.userId, QStringLiteral("LS_NPP"), true);
    q.setSql(QStringLiteral(
                 "select LS_NPP, LS_NOMLS, LS_KODPAY, RAION_ID, STREET_ID, STREET_NAME, ADRES_INDEX, "
                 " ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, "
                 " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, LS_KW_CIFRA, LS_KW_BUKVA, "
                 " FORMASOBSTV_ID, TIPKW_ID, LS_KPROG_ALL, LS_KVPROG_ALL, LS_KVVIB_ALL, LS_OP, LS_GP, "
                 " LS_TIPZU_ID, LS_PLITA_ID, TIPZU_NAME, PLITA_NAME "
                 " from T_LS "
                 " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                 " left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "
                 " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
                 " left join S_TIPGILFOND on (LS_TIPGILFOND_ID=TIPGILFOND_NPP) "
                 " left join S_TIPKW on (LS_TIPKW_ID=TIPKW_NPP) "
                 " left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID=FORMASOBSTV_NPP) "
                 " left join S_TIPZU on (LS_TIPZU_ID=TIPZU_NPP) "
                 " left join S_PLITA on (LS_PLITA_ID=PLITA_NPP) ") +
             accountScope.joins + whereOf(accountScope, QString()) +
             QStringLiteral(" ORDER BY LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));
    bind(q, accountScope.params);
    // Should the joins give an account several rows, only its first row is filled by the queries
    // below; the loop at the end copies the figures to the others.
    QHash<int, int> indexOf; // LS_NPP -> first row of the account
    q.openEach([&](const QVector<fb::Value> &r) {
        Account a;
        a.key = intOf(r[0]);
        a.nomls = textOf(r[1]);
        a.kodpay = textOf(r[2]);
        a.raionCode = intOf(r[3]);
        a.streetCode = intOf(r[4]);
        AddressParts &p = a.address;
        p.street = textOf(r[5]);
        p.index = textOf(r[6]);
        p.domCifra = intOf(r[7]);
        p.domBukva = textOf(r[8]);
        p.kvartalCifra = intOf(r[9]);
        p.kvartalBukva = textOf(r[10]);
        p.korpusCifra = intOf(r[11]);
        p.korpusBukva = textOf(r[12]);
        p.stroenCifra = intOf(r[13]);
        p.stroenBukva = textOf(r[14]);
        p.kwCifra = intOf(r[15]);
        p.kwBukva = textOf(r[16]);
        a.ownershipCode = intOf(r[17]);
        a.flatTypeCode = intOf(r[18]);
        a.kprog = intOf(r[19]);
        a.kvprog = intOf(r[20]);
        a.kvvib = intOf(r[21]);
        a.op = decOf(r[22]);
        a.gp = decOf(r[23]);
        a.lockKey = intOf(r[24]);
        a.stoveKey = intOf(r[25]);
        a.lockName = textOf(r[26]);
        a.stoveName = textOf(r[27]);
        a.accountAddress = accountAddressText(p);
        if (!indexOf.contains(a.key))
            indexOf.insert(a.key, int(d.accounts.size()));
        d.accounts << a;
    });

    // Residents and their first share rows.
    const Scope gilecScope = scopeOf(args, ctx.userId, QStringLiteral("GILEC_NOMLS_ID"), false);
    // "is distinct from 1" also keeps residents whose archive mark is null, which a plain "<> 1"
    // would drop.
    q.setSql(QStringLiteral("select GILEC_NOMLS_ID, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, RODSTVO_NAME, "
                            " GILEC_PRVLAD, GILEC_TIPPROG_ID, GILEC_EPD from T_GILEC "
                            " left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) ") +
             gilecScope.joins + whereOf(gilecScope, QStringLiteral(" (GILEC_ARHIVE is distinct from 1) ")) +
             QStringLiteral(" order by GILEC_NOMLS_ID, GILEC_NPP"));
    bind(q, gilecScope.params);
    // Holds positions instead of pointers, because the persons lists are still growing and may
    // move their elements.
    QHash<int, std::pair<int, int>> personAt; // GILEC_NPP -> (account row, person)
    q.openEach([&](const QVector<fb::Value> &r) {
        const auto it = indexOf.constFind(intOf(r[0], -1));
        if (it == indexOf.cend())
            return;
        Person p;
        p.key = intOf(r[1]);
        p.surname = textOf(r[2]);
        p.firstName = textOf(r[3]);
        p.patronymic = textOf(r[4]);
        p.kinship = textOf(r[5]);
        p.owner = intOf(r[6]);
        // A null residence kind becomes -1, which is neither of the two kinds that exportedPersons
        // leaves out.
        p.residence = intOf(r[7], -1);
        p.payer = intOf(r[8]);
        QList<Person> &list = d.accounts[*it].persons;
        personAt.insert(p.key, {*it, int(list.size())});
        list << p;
    });
    const Scope doliScope = scopeOf(args, ctx.userId, QStringLiteral("DOLI_NOMLS_ID"), false);
    // Ordered by DOLI_NPP so that "first share row" is definite: the test on shareArea below lets
    // only that one set the area. A null area there is stored as 0, which still counts as a share
    // entered.
    q.setSql(QStringLiteral("select DOLI_GILEC_ID, DOLI_OP from T_DOLI ") + doliScope.joins +
             whereOf(doliScope, QString()) + QStringLiteral(" order by DOLI_GILEC_ID, DOLI_NPP"));
    bind(q, doliScope.params);
    q.openEach([&](const QVector<fb::Value> &r) {
        const auto it = personAt.constFind(intOf(r[0], -1));
        if (it == personAt.cend())
            return;
        Person &p = d.accounts[it->first].persons[it->second];
        if (!p.shareArea)
            p.shareArea = decOf(r[1]);
    });

    // The exported services, their charges and losses.
    q.setSql(QStringLiteral("select USLUGS_ID, USLUGS_ID_GCJS from S_USLUGS"));
    q.openEach([&](const QVector<fb::Value> &r) {
        if (exportedCode(intOf(r[1])))
            d.codes.insert(intOf(r[0], -1), intOf(r[1]));
    });
    // One reader for charges and losses: both tables name their columns with their own prefix, so
    // the text is built from `t`, and the flag decides which list of the account is filled.
    const auto readCharges = [&](const QString &t, bool charges) {
        const Scope s = scopeOf(args, ctx.userId, t + QStringLiteral("_NOMLS_ID"), false);
        QString own = QStringLiteral(" (%1_SUMMA > 0) ").arg(t);
        // Basis 7 is left out unless temporary residents are counted; rows with a null basis stay
        // in.
        if (!args.includeTemporary)
            own += QStringLiteral(" and (%1_ZACHTONACH_ID is distinct from 7) ").arg(t);
        // The order by the row key matters: accountLines keeps the rate and kind of the last row
        // it meets for a service.
        q.setSql(QStringLiteral("select %1_NOMLS_ID, %1_USLUGS_ID, %1_ZACHTONACH_ID, %1_SUMMA, %1_NASKOLKONACH, "
                                " %1_TARIF, %1_VIDNACH_ID from T_%1 ")
                     .arg(t) +
                 s.joins + whereOf(s, own) + QStringLiteral(" order by %1_NOMLS_ID, %1_USLUGS_ID, %1_NPP").arg(t));
        bind(q, s.params);
        q.openEach([&](const QVector<fb::Value> &r) {
            const auto it = indexOf.constFind(intOf(r[0], -1));
            if (it == indexOf.cend() || !d.codes.contains(intOf(r[1], -1)))
                return;
            Charge c;
            c.service = intOf(r[1]);
            // A null basis becomes -1: its amount counts for the whole service but for none of the
            // three bases.
            c.basis = intOf(r[2], -1);
            c.summa = decOf(r[3]);
            c.quantity = decOf(r[4]);
            c.rate = decOf(r[5]);
            c.kind = intOf(r[6]);
            (charges ? d.accounts[*it].charges : d.accounts[*it].losses) << c;
        });
    };
    readCharges(QStringLiteral("NACHFULL"), true);
    readCharges(QStringLiteral("LGPOTERIFULL"), false);
    tr.commit();

    // The amounts due of the four previous months, from the charges database:
    // the whole account's with its certificate and rate slices, as its debt
    // is the whole account's. An account billed by shares has its shares'
    // rows and the part outside them beside; they split the same amount
    // again and are left out, so the account counts once.
    const auto months = previousMonths(d.month0, d.year);
    // The charges are in a second database, so they need a transaction of their own; the first one
    // is already finished.
    fb::Transaction nt(&ctx.nach, {QStringLiteral("read"), QStringLiteral("concurrency")});
    nt.start();
    fb::Query n(&ctx.nach, &nt);
    QStringList periods;
    for (int i = 0; i < 4; ++i)
        periods << QStringLiteral("(KOPLATE_SETTINGS_YEAR = ? and KOPLATE_SETTINGS_MONTH = ?)");
    // Amounts are summed over certificate and rate slices, while the opening balance is taken only
    // from rows outside both. A null key fails its comparison and adds 0. There is no restriction
    // to the run's accounts; foreign rows are dropped by the index below.
    n.setSql(QStringLiteral("select KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH, "
                            " sum(case when (KOPLATE_DOLI_ID<1) then KOPLATE_SUMM_USLUG else 0 end), "
                            " sum(case when (KOPLATE_DOLI_ID<1) and (KOPLATE_SPRAVKI_ID<1) and (KOPLATE_STAVKIPER_ID<1)"
                            " then KOPLATE_SALDO_IN else 0 end) "
                            " from T_KOPLATE where ") +
             periods.join(QStringLiteral(" or ")) +
             QStringLiteral(" group by KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"));
    // previousMonths gives (month, year) while the text asks for the year first, hence second
    // before first. The four months fill positions 0 to 7.
    for (int i = 0; i < 4; ++i) {
        n.setParam(2 * i, months[i].second);
        n.setParam(2 * i + 1, months[i].first);
    }
    n.openEach([&](const QVector<fb::Value> &r) {
        const auto it = indexOf.constFind(intOf(r[0], -1));
        if (it == indexOf.cend())
            return;
        const int year = intOf(r[1]), month = intOf(r[2]);
        for (int i = 0; i < 4; ++i)
            if (months[i] == std::pair<int, int>(month, year)) {
                Account &a = d.accounts[*it];
                a.monthSums[i] = decOf(r[3]);
                // The opening balance is that of the nearest previous month; the three older
                // months supply only their amounts.
                if (i == 0)
                    a.opening = decOf(r[4]);
            }
    });
    nt.commit();

    // An account on several rows carries the same rows on each.
    for (Account &a : d.accounts) {
        // The first row stands before its repeats and was the one filled, so copying from it is
        // complete; comparing addresses skips the row itself.
        const Account &first = d.accounts[indexOf.value(a.key)];
        if (&first != &a) {
            a.persons = first.persons;
            a.charges = first.charges;
            a.losses = first.losses;
            a.opening = first.opening;
            a.monthSums = first.monthSums;
        }
    }
    return d;
}

} // namespace

// Decides which services take part in the export at all. Codes added here need their lists in
// groupListsOf().
bool exportedCode(int code)
{
    switch (code) {
    case 2: case 43: case 45: case 47: case 1: case 3: case 16: case 33: case 73: case 42: case 5: case 35:
    case 75: case 36: case 56: case 76: case 15: case 32: case 67: case 20: case 6: case 4: case 34: case 10:
    case 74:
        return true;
    default:
        return false;
    }
}

// Drops trailing zeros only after a decimal point: "12.50" gives "12.5", "3.00" gives "3", while
// "100" stays. "-0.00" shrinks to "-0" and is written as "0".
QString shortText(const Decimal &d)
{
    QString t = d.toString();
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

// Returns pointers into a.persons, so the account must stay alive and unchanged while the result
// is used. Without temporary residents the kinds 1 and 4 are left out.
QList<const Person *> exportedPersons(const Account &a, bool includeTemporary)
{
    QList<const Person *> out;
    for (const Person &p : a.persons)
        if (includeTemporary || (p.residence != 1 && p.residence != 4))
            out << &p;
    // Residents marked as payer come first, then the order of keys. The first entry becomes the
    // payer of the consumer line, so with nobody marked it is the resident with the lowest key.
    // The same order numbers the family lines.
    std::stable_sort(out.begin(), out.end(), [](const Person *x, const Person *y) {
        const int px = x->payer == 1 ? 0 : 1, py = y->payer == 1 ? 0 : 1;
        return px != py ? px < py : x->key < y->key;
    });
    return out;
}

// A quarter number takes the place of the house number: quarter 5 "б" with house 12 gives "5б".
QString houseText(const AddressParts &a)
{
    return a.kvartalCifra != 0 ? numberAndLetter(a.kvartalCifra, a.kvartalBukva) : numberAndLetter(a.domCifra, a.domBukva);
}

// Joins just the parts that are filled: street "Лесная", house 12 "а", building 2, flat 7 give
// "Лесная д. №12а корп. 2 кв. 7". Without a house text the street is left out too.
QString listAddressText(const AddressParts &a)
{
    QString out;
    QString house = houseText(a);
    if (!house.isEmpty()) {
        // With no quarter number houseText ignores the quarter's letter, so it is added here:
        // house 12 "а" with quarter letter "б" reads "12аб".
        if (a.kvartalCifra == 0)
            house += a.kvartalBukva.trimmed();
        out = a.street.trimmed() + QStringLiteral(" д. №") + house;
    }
    const QString korpus = numberAndLetter(a.korpusCifra, a.korpusBukva);
    const QString stroen = numberAndLetter(a.stroenCifra, a.stroenBukva);
    const QString flat = numberAndLetter(a.kwCifra, a.kwBukva);
    if (!korpus.isEmpty())
        out += QStringLiteral(" корп. ") + korpus;
    if (!stroen.isEmpty())
        out += QStringLiteral(" стр. ") + stroen;
    if (!flat.isEmpty())
        out += QStringLiteral(" кв. ") + flat;
    return out;
}

// Gives (month, year) pairs, nearest month first, with months from 0 to 11. For month0 1 and year
// 2024: (0, 2024), (11, 2023), (10, 2023), (9, 2023).
std::array<std::pair<int, int>, 4> previousMonths(int month0, int year)
{
    std::array<std::pair<int, int>, 4> out;
    int m = month0, y = year;
    for (auto &p : out) {
        if (--m < 0) {
            m = 11;
            --y;
        }
        p = {m, y};
    }
    return out;
}

// Expresses the opening debt in average monthly amounts, in tenths. Months with a zero amount
// don't count towards the average. Opening 250 with amounts 100, 100, 0, 100 gives total 300 and
// count 3, so 250 * 3 / 300 = 2.50, written as "025".
QString debtMonthsField(const Decimal &opening, const std::array<Decimal, 4> &sums, LossExportState &state,
                        std::optional<Decimal> *ratioOut)
{
    Decimal total;
    int count = 0;
    for (const Decimal &s : sums) {
        total += s;
        if (!s.isZero())
            ++count;
    }
    // Cleared first, so that "no ratio" and "ratio 0" stay apart for the caller when no month has
    // an amount.
    if (ratioOut)
        ratioOut->reset();
    if (count == 0 || total.isZero())
        return QStringLiteral("000");
    // opening / (total / count), exactly
    const Decimal ratio = Decimal::divide(opening * Decimal::fromInt(count), total, 2, Rounding::HalfEven);
    // Handed out before the sign test: the caller gets a negative ratio too, although the field
    // then says "000".
    if (ratioOut)
        *ratioOut = ratio;
    if (ratio.isNegative())
        return QStringLiteral("000");
    // Further digits are cut, not rounded: a ratio of 2.57 gives 25. A ratio of 100 or more needs
    // four digits and goes through the overflow path of fixed().
    return fixed(state, Decimal::fromInt((ratio * Decimal::fromInt(10)).wholePart()), 3);
}

// Builds all lines and totals of one account without touching the database; findings go into
// `state`. The caller sets LossExportRowText beforehand and turns `familyLines` off for repeated
// rows of an account, so its residents are written once.
AccountLines accountLines(const LineSettings &s, const Account &a, const QHash<int, int> &codes, bool familyLines,
                          LossExportState &state)
{
    AccountLines out;
    // These fields recur in the family, charge and consumer lines, so they are formatted once and
    // are identical in all three.
    const QString date = DateDigits(s.day);
    const QString kod = fixed(state, s.kodGcjs, 5);
    const QString period = fixed(state, s.month, 2) + fixed(state, s.year, 4);
    const QString kodpay = digits(state, a.kodpay, 10);
    const QString nomls = PadText(a.nomls, 20);
    const QList<const Person *> persons = exportedPersons(a, s.includeTemporary);
    out.residents = persons;

    // Family lines, with the share of each resident in tenths of the area.
    if (familyLines) {
        for (int i = 0; i < persons.size(); ++i) {
            const Person &p = *persons[i];
            QString shareField = QStringLiteral("00000");
            QString share = QStringLiteral("0");
            // A resident without a share row gets 0; this is reported only for an owner, since
            // others need not have one.
            if (!p.shareArea) {
                if (p.owner == 1)
                    addError(state, QStringLiteral("для собственника %1 %2 %3 не заведена доля! Будет некорректно "
                                                   "посчитана доля площади")
                                        .arg(p.surname, p.firstName, p.patronymic));
            } else if (a.op.isZero()) {
                addError(state, QStringLiteral("общая площадь лицевого счета равна нулю, доля площади не посчитана"));
            } else {
                // The share is rounded to tenths, halves to even, before it is written: 18 of 60
                // gives 0.3, field "00003"; 15 of 60 is 0.25 and gives 0.2, field "00002".
                const Decimal ratio = Decimal::divide(*p.shareArea, a.op, 1, Rounding::HalfEven);
                shareField = fixed(state, Decimal::fromInt((ratio * Decimal::fromInt(10)).wholePart()), 5);
                share = shortText(ratio);
            }
            // Added for every resident, also without a share, so that position i here belongs to
            // resident i.
            out.shares << share;
            const QStringList f{date,
                                kod,
                                kodpay,
                                nomls,
                                period,
                                fixed(state, i + 1, 2),
                                PadText(p.surname, 30),
                                PadText(p.firstName, 30),
                                PadText(p.patronymic, 30),
                                PadText(p.kinship, 30),
                                p.owner == 1 ? QStringLiteral("1") : QStringLiteral("0"),
                                shareField};
            out.family << f.join(kTab);
        }
    }

    // Services: what was charged and what is to be paid, per basis too.
    QMap<int, ServiceFigures> figures; // by USLUGS_ID
    // Sums the rows per service. The filter repeats the conditions of readData, so the result
    // doesn't depend on how the account was filled.
    for (const Charge &c : a.charges) {
        if (!(c.summa > Decimal()) || (!s.includeTemporary && c.basis == 7) || !codes.contains(c.service))
            continue;
        ServiceFigures &f = figures[c.service];
        f.service = c.service;
        f.code = codes.value(c.service);
        f.charged += c.summa;
        f.quantity += c.quantity;
        // Rate and kind are not summed: the last row of the service decides, and for rateBasis the
        // last row of that basis.
        f.rate = c.rate;
        f.kind = c.kind;
        if (c.basis >= 1 && c.basis <= 3) {
            f.toPayBasis[c.basis - 1] += c.summa; // charged of the basis until the losses come off
            f.rateBasis[c.basis - 1] = c.rate;
        }
    }
    QMap<int, std::array<Decimal, 4>> lost; // [0] all, [1..3] by basis
    for (const Charge &l : a.losses) {
        // A loss without a charge for the same service is ignored; it would have nothing to be
        // taken from.
        if (!(l.summa > Decimal()) || (!s.includeTemporary && l.basis == 7) || !figures.contains(l.service))
            continue;
        auto &x = lost[l.service];
        x[0] += l.summa;
        if (l.basis >= 1 && l.basis <= 3)
            x[l.basis] += l.summa;
    }
    const auto notBelowZero = [](const Decimal &v) { return v.isNegative() ? Decimal() : v; };
    // Takes the losses off, for the whole service and per basis, never below 0. Charged 300 on
    // basis 1 and 200 on basis 2 with a loss of 50 on basis 1 gives 450 to pay, split into 250 and
    // 200. The map is sorted, so charge lines follow the service key.
    for (ServiceFigures &f : figures) {
        const auto x = lost.value(f.service);
        f.toPay = notBelowZero(f.charged - x[0]);
        for (int b = 0; b < 3; ++b)
            f.toPayBasis[b] = notBelowZero(f.toPayBasis[b] - x[b + 1]);
        out.charged += f.charged;
        out.toPay += f.toPay;
        if (f.charged.isZero())
            continue;
        out.services << f;
        // The order of the entries is the file's column order. Amounts take nine digits, the last
        // two being kopecks.
        const QStringList c{date,
                            kod,
                            nomls,
                            kodpay,
                            period,
                            fixed(state, f.code, 3),
                            QStringLiteral("000"),
                            fixed(state, Decimal::fromInt((round(f.quantity, 3) * Decimal::fromInt(100)).wholePart()), 9),
                            fixed(state, Decimal::fromInt(f.rate.wholePart()), 9),
                            fixed(state, round(f.charged, 2), 7, 2),
                            fixed(state, round(f.toPay, 2), 7, 2),
                            fixed(state, f.kind, 1)};
        out.charges << c.join(kTab);
    }

    // The consumer line.
    const Person *payer = persons.isEmpty() ? nullptr : persons.first();
    out.payerName = payer ? joinedName(payer->surname, payer->firstName, payer->patronymic) : QString();
    // Temporary residents are added only when they are to be counted: 3 registered, 1 temporary
    // and 1 away give 3 with them and 2 without.
    out.living = s.includeTemporary ? a.kprog + a.kvprog - a.kvvib : a.kprog - a.kvvib;
    const QString debt = debtMonthsField(a.opening, a.monthSums, state, &out.debtRatio);
    // A reference not filled in (-1) is written as 0.
    const auto code = [](int key) { return key < 0 ? 0 : key; };
    // Needs the totals gathered in the service loop and the ratio step, so it is built last. As in
    // the other lines, the order of the entries is the column order.
    const QStringList f{date,
                        kod,
                        fixed(state, a.raionCode, 3),
                        PadText(payer ? payer->surname : QString(), 30),
                        PadText(payer ? payer->firstName : QString(), 30),
                        PadText(payer ? payer->patronymic : QString(), 30),
                        fixed(state, a.streetCode, 5),
                        PadText(houseText(a.address), 8),
                        PadText(numberAndLetter(a.address.stroenCifra, a.address.stroenBukva), 5),
                        PadText(numberAndLetter(a.address.korpusCifra, a.address.korpusBukva), 6),
                        PadText(numberAndLetter(a.address.kwCifra, a.address.kwBukva), 10),
                        kodpay,
                        nomls,
                        period,
                        fixed(state, s.stockCode, 1),
                        fixed(state, a.ownershipCode, 1),
                        fixed(state, a.flatTypeCode, 1),
                        fixed(state, a.kprog, 2),
                        fixed(state, out.living, 2),
                        fixed(state, round(a.op, 2), 4, 2),
                        fixed(state, round(a.gp, 2), 4, 2),
                        fixed(state, code(a.lockKey), 1),
                        fixed(state, code(a.stoveKey), 1),
                        fixed(state, round(out.charged, 2), 7, 2),
                        fixed(state, round(out.toPay, 2), 7, 2),
                        debt};
    out.consumer = f.join(kTab);
    return out;
}

// Passes the hook on to the shared export module. writeRun reports its steps there as "account:0",
// "written" and "renamed:0", with the number counting up.
void setStepHook(const std::function<void(const QString &)> &hook)
{
    lossexport::setStepHook(hook);
}

// The texts name the three data files in the order consumers, charges, family; the empty strings
// become blank lines that set the error files and the next run apart.
QStringList logLines(const ConsumerResult &r)
{
    const auto path = [](const QString &p) { return QDir::toNativeSeparators(p); };
    return {QStringLiteral("Отчет о потребителе(плательщике) жилищно-коммунальных и прочих услугах и начисленных "
                           "ему платежах. Путь к файлу: ") +
                path(r.consumerPath),
            QStringLiteral("Сведения о начисленной плате за жилые помещения, коммунальные и прочие услуги . Путь к "
                           "файлу: ") +
                path(r.chargesPath),
            QStringLiteral("Сведения о потребителе (плательщике) жилищно-коммунальных и прочих услуг . Путь к файлу: ") +
                path(r.familyPath),
            QString(),
            QStringLiteral("Файл ошибок: ") + path(r.errorPath),
            QStringLiteral("файл предупреждений: ") + path(r.warningPath),
            QString()};
}

// Writes one complete run or nothing: until the files are published, any exception removes the run
// again. The report lists in `state` stay filled on success for the statements printed next; the
// working lists for lines, errors and warnings are emptied on every way out.
ConsumerResult writeRun(const ConsumerArgs &args, const RunContext &ctx)
{
    LossExportState &state = ctx.state;
    GcjsExportStrings &g = state.gcjsStrings;
    g.clear();
    state.LossExportLines.clear();
    state.LossExportErrors.clear();
    state.LossExportWarnings.clear();
    const bool overflowLogBefore = state.LossExportOverflowLog;
    state.LossExportOverflowLog = true; // a number cut from its field is always told
    auto restore = qScopeGuard([&state, overflowLogBefore] {
        state.LossExportOverflowLog = overflowLogBefore;
        state.LossExportLines.clear();
        state.LossExportErrors.clear();
        state.LossExportWarnings.clear();
    });

    // Read once, so the run folder and the date in every line agree even when the run passes
    // midnight.
    const QDate day = lossexport::today();
    // Reading comes before the folder is made, so a database error leaves nothing on disk.
    const RunData data = readData(args, ctx);
    // Month and year in two digits each: month0 2 of 2024 gives "0324".
    const QString tag = QStringLiteral("%1%2").arg(data.month0 + 1, 2, 10, QLatin1Char('0')).arg(QString::number(data.year).mid(2, 2));

    lossexport::RunFolder folder(QDir(ctx.dbFolder).filePath(QStringLiteral("Logs/Nach")), day, 10000);
    // The "Error" subfolder has to exist before the error and warning files are opened in it.
    folder.make({QStringLiteral("Error")});
    const int n = folder.number();
    const QDir dir(folder.path());
    ConsumerResult result;
    result.runFolder = folder.path();
    // Example: prefix "ABC", kind "nach", tag "0324" and run number 5 give "ABC_nach_0324_5.txt".
    const auto dataName = [&](const char *kind) {
        return QStringLiteral("%1_%2_%3_%4.txt").arg(data.prefix, QString::fromLatin1(kind), tag).arg(n);
    };
    result.consumerPath = dir.filePath(dataName("potrebitel"));
    result.chargesPath = dir.filePath(dataName("nach"));
    result.familyPath = dir.filePath(dataName("semia"));
    result.errorPath = dir.filePath(QStringLiteral("Error/errors_%1.txt").arg(n));
    result.warningPath = dir.filePath(QStringLiteral("Error/predupr_%1.txt").arg(n));
    const QStringList finals{result.consumerPath, result.chargesPath, result.familyPath, result.errorPath,
                             result.warningPath};
    // Declared after the folder but before the run files. On an exception the file objects are
    // therefore destroyed first, and the discard then finds the folder still alive.
    auto removeRun = qScopeGuard([&] { folder.discard(finals); });

    lossexport::RunFile consumers(result.consumerPath), charges(result.chargesPath), family(result.familyPath),
        errors(result.errorPath), warnings(result.warningPath);
    LineSettings s;
    s.day = day;
    s.month = data.month0 + 1;
    s.year = data.year;
    s.kodGcjs = args.kodGcjs;
    s.stockCode = data.stockCode;
    s.includeTemporary = args.includeTemporary;
    const int count = int(data.accounts.size());
    // Decided once from the number of rows; the layout of the lists can't change in the middle of
    // a run.
    const bool summary = count >= kSummaryRows;
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        const Account &a = data.accounts[i];
        // Must be set before accountLines, which puts this text into each finding it reports.
        state.LossExportRowText = QStringLiteral("Л.С. ") + a.nomls;
        // Repeated rows of an account stand next to each other, because the query sorts by the
        // account's own columns, its key last. Comparing with the previous key is therefore
        // enough.
        const bool familyLines = a.key != previous;
        previous = a.key;
        const AccountLines l = accountLines(s, a, data.codes, familyLines, state);
        family.writeLines(l.family, true);
        charges.writeLines(l.charges, true);
        consumers.writeLines({l.consumer}, true);
        // Written and emptied after each account, so no finding is written twice and the list
        // stays small.
        errors.writeLines(state.LossExportErrors, false);
        result.errorLines += int(state.LossExportErrors.size());
        state.LossExportErrors.clear();
        for (const ServiceFigures &f : l.services) {
            result.chargesCharged += f.charged;
            result.chargesToPay += f.toPay;
        }
        // Totals are kept unrounded and rounded once below. A repeated row of an account adds
        // again, just as its consumer line is written again.
        result.charged += l.charged;
        result.toPay += l.toPay;
        addToLists(g, a, l, summary);
        if (!summary && familyLines)
            addPersonLists(g, a, l);
        if (ctx.progress)
            ctx.progress(i + 1, count);
        lossexport::exportStep(QStringLiteral("account:%1").arg(i));
    }
    // All files are closed before publish handles them by name.
    for (lossexport::RunFile *f : {&consumers, &charges, &family, &errors, &warnings})
        f->close();
    result.consumerLines = consumers.lines();
    result.chargesLines = charges.lines();
    result.familyLines = family.lines();
    lossexport::exportStep(QStringLiteral("written"));
    lossexport::publish(finals, [](int i) { lossexport::exportStep(QStringLiteral("renamed:%1").arg(i)); });
    // Dismissed only after publish has returned; an exception inside it still removes the whole
    // run.
    removeRun.dismiss();
    folder.release();
    result.written = true;

    // Set only after publishing, so a failed run doesn't announce files that are not there. The
    // names go in sets: file, nach_kz and nach_summa1/2 for consumers, file2, nach_kz2 and
    // nach_summa2_1/2 for charges, file3 and nach_kz3 for the family file.
    report::Variables &v = ctx.vars;
    v.set(QStringLiteral("file"), QStringLiteral("Файл: ") + QFileInfo(result.consumerPath).fileName());
    v.set(QStringLiteral("file2"), QStringLiteral("Файл: ") + QFileInfo(result.chargesPath).fileName());
    v.set(QStringLiteral("file3"), QStringLiteral("Файл: ") + QFileInfo(result.familyPath).fileName());
    v.set(QStringLiteral("nach_kz"), result.consumerLines);
    v.set(QStringLiteral("nach_summa1"), QVariant::fromValue(round(result.charged, 2)));
    v.set(QStringLiteral("nach_summa2"), QVariant::fromValue(round(result.toPay, 2)));
    v.set(QStringLiteral("nach_kz2"), result.chargesLines);
    v.set(QStringLiteral("nach_summa2_1"), QVariant::fromValue(round(result.chargesCharged, 2)));
    v.set(QStringLiteral("nach_summa2_2"), QVariant::fromValue(round(result.chargesToPay, 2)));
    v.set(QStringLiteral("nach_kz3"), result.familyLines);
    return result;
}

} // namespace gcjs

using namespace gcjs;

// Runs the export with its dialogs. `written` stays false when the ledger wasn't ready or the run
// failed, and the caller then prints nothing; declining or failing to copy the files afterwards
// leaves it true.
ConsumerResult ExportConsumerInfoGcjs(const ConsumerArgs &args)
{
    AppContext &a = app();
    const QString attention = QStringLiteral("ВНИМАНИЕ");
    ConsumerResult result;
    // The files carry the amounts due and the debts of the ledger: the
    // accounts waiting for their rebuild are rebuilt first, and while one
    // stays held nothing is written (the user has been told which).
    if (!billing::ledgerReadyToRead())
        return result;
    {
        // Override cursors stack, so each set needs exactly one restore. The flag tells the guard
        // that the error branch has already done it.
        bool waitCursor = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto restoreCursor = qScopeGuard([&waitCursor] {
            if (waitCursor)
                QApplication::restoreOverrideCursor();
        });
        gcjs::RunContext ctx{a.IBDatabase1, a.IBDatabaseNach, a.lossExport, a.reportVars, a.DbFolder, a.CurrentUserId, {}};
        ThreadWindow wait;
        wait.SetText(QStringLiteral("Формирование сведений о потребителях..."));
        // Progress is passed in thousandths: 3 of 12 gives 250. The 64-bit product keeps large
        // counts from overflowing, and qMax avoids a division by zero.
        ctx.progress = [&wait](int done, int total) { wait.SetProgress(int(qint64(done) * 1000 / qMax(1, total))); };
        try {
            // `result` is assigned only when writeRun returns, so after an exception it is still
            // the empty one. Other exceptions than RunError pass on to the caller, with the guard
            // restoring the cursor.
            wait.run([&] { result = writeRun(args, ctx); });
        } catch (const lossexport::RunError &e) {
            // Restored before the message, which would otherwise appear under the wait cursor.
            QApplication::restoreOverrideCursor();
            waitCursor = false;
            msg::error(e.text());
            return result;
        }
    }
    msg::show(attention, QStringLiteral("Созданы файлы отчетов, ошибок и предупреждений при формировании отчета. "),
              msg::Icon::Warning);
    FormRichText *log = formRichText();
    for (const QString &l : logLines(result))
        log->addLine(l);
    // The files are already in place in the run folder; answering No, or cancelling the choice
    // below, only skips the extra copies.
    if (msg::show(attention, QStringLiteral("Сохранить файл отчета в другую папку?"), msg::Icon::Question,
                  int(msg::Button::Yes) | int(msg::Button::No)) != msg::Button::Yes)
        return result;
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.folder = QFileInfo(result.consumerPath).absolutePath();
    r.fileName = result.consumerPath;
    const QString target = filechoice::choose(r);
    if (target.isEmpty())
        return result;
    const QDir targetDir = QFileInfo(target).absoluteDir();
    // The chosen name applies to the consumer file alone. The charges and family files go into the
    // same folder under their own names; the error and warning files are not copied.
    const QList<std::pair<QString, QString>> copies{
        {result.consumerPath, QFileInfo(target).absoluteFilePath()},
        {result.chargesPath, targetDir.filePath(QFileInfo(result.chargesPath).fileName())},
        {result.familyPath, targetDir.filePath(QFileInfo(result.familyPath).fileName())}};
    for (const auto &[from, to] : copies) {
        // Choosing the run folder and its own file name would copy a file onto itself, so such a
        // pair is skipped.
        if (QFileInfo(from).absoluteFilePath() == to)
            continue;
        // Caught per file: one failed copy is told and the others are still tried.
        try {
            lossexport::copyWhole(from, to);
        } catch (const lossexport::RunError &) {
            msg::error(QStringLiteral("Не удалось скопировать файл: ") + QDir::toNativeSeparators(to));
        }
    }
    return result;
}
