/*
 * Gathers, as lines of text, what an account's calculation leaves uncharged or uncounted. The
 * lines come from the database procedure RASHET_CHECK_LS where it exists, from residents without a
 * residence type, and from checks that other code registers in one list shared by the whole
 * program. One account can be asked about, or all open ones with progress; the registered checks
 * can also be run alone for chosen accounts. Lines that cover several accounts are led by the
 * account's number and address.
 */
#include "billing/calculationgaps.h"

#include "platform/fbdb.h"

#include <QHash>
#include <algorithm>

namespace billing {

namespace {

// Asks the system tables first, because a select from a procedure the database lacks would fail.
// count(*) gives one row in any case, so the field is read without testing for the end.
bool hasCheck(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name = 'RASHET_CHECK_LS'"));
    q.open();
    const bool yes = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return yes;
}

QString gapText(const QString &service, const QString &reason)
{
    return QStringLiteral("услуга \"%1\": %2").arg(service.trimmed(), reason.trimmed());
}

QString residentText(const QString &name)
{
    return QStringLiteral("жилец \"%1\": не указан тип проживания, в расчете не учтен").arg(name);
}

// The residents counted nowhere: without a residence type a resident is
// neither permanent nor temporary, and every charge by persons misses him.
// Keyed by account, each account's residents in their order.
QHash<int, QStringList> residentsWithoutType(fb::Database &main, fb::Transaction *tr, int accountNpp)
{
    // A negative `accountNpp` means all accounts; the query tests the sign itself, which is why
    // the same value is bound twice. Archived residents and closed accounts are left out, even
    // when the closed account is asked for by key.
    QHash<int, QStringList> out;
    fb::Query q(&main, tr);
    q.setSql(QStringLiteral(
        "select G.GILEC_NOMLS_ID, trim(coalesce(G.GILEC_NAMEF, '') || ' ' || coalesce(G.GILEC_NAMEI, '') || ' ' "
        "|| coalesce(G.GILEC_NAMEO, '')) "
        "from T_GILEC G join T_LS L on L.LS_NPP = G.GILEC_NOMLS_ID "
        "where coalesce(G.GILEC_ARHIVE, 0) <> 1 and coalesce(G.GILEC_TIPPROG_ID, -1) < 0 "
        "and coalesce(L.LS_ZAS, 0) = 0 and (? < 0 or G.GILEC_NOMLS_ID = ?) "
        "order by G.GILEC_NOMLS_ID, G.GILEC_NPP"));
    q.setParam(0, accountNpp);
    q.setParam(1, accountNpp);
    q.open();
    // The SQL trim cuts only the ends; simplified() also closes the double blank that a missing
    // middle part of the name leaves.
    for (; !q.eof(); q.next())
        out[int(q.field(0).toInt())] << residentText(q.field(1).toString().simplified());
    q.close();
    return out;
}

QList<CalculationCheck> &checks()
{
    // Built on the first call, so a check may be registered during start-up whatever order the
    // program's globals are initialised in.
    static QList<CalculationCheck> list;
    return list;
}

// The added checks' lines per account, for the accounts given (none: all).
QHash<int, QStringList> checkedLines(fb::Database &main, const QList<int> &accounts)
{
    // When several checks report on one account, their lines follow each other in the order the
    // checks were added.
    QHash<int, QStringList> out;
    for (const CalculationCheck &check : checks()) {
        const QHash<int, QStringList> lines = check(main, accounts);
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            out[it.key()] += it.value();
    }
    return out;
}

// The accounts' number and address that lead their lines: "Л/с 12
// (Садовая д.14 кв.5)"; the open accounts by number, or the one given.
struct AccountHead {
    int npp;
    QString head;
};
QList<AccountHead> accountHeads(fb::Database &main, fb::Transaction *tr, int onlyAccount = -1)
{
    // The left joins keep an account that has no house or street. An account given by key is found
    // even when it is closed; without one only open accounts are listed.
    QList<AccountHead> out;
    fb::Query q(&main, tr);
    q.setSql(QStringLiteral(
        "select L.LS_NPP, L.LS_NOMLS, L.LS_KW_CIFRA, L.LS_KW_BUKVA, S.STREET_NAME, A.ADRES_DOM_CIFRA, "
        "A.ADRES_DOM_BUKVA, A.ADRES_KORPUS_CIFRA, A.ADRES_KORPUS_BUKVA "
        "from T_LS L left join T_ADRES A on A.ADRES_NPP = L.LS_ADRES_ID "
        "left join S_STREET S on S.STREET_NPP = A.ADRES_STREET_ID "
        "where %1 order by L.LS_NOMLS, L.LS_NPP")
                 .arg(onlyAccount < 0 ? QStringLiteral("coalesce(L.LS_ZAS, 0) = 0") : QStringLiteral("L.LS_NPP = ?")));
    // The query has a placeholder only in this case, so binding must follow the same condition.
    if (onlyAccount >= 0)
        q.setParam(0, onlyAccount);
    q.open();
    for (; !q.eof(); q.next()) {
        QString address = q.field(4).toString().trimmed();
        // A number of 0 is left out with its prefix, a letter is added whenever there is one.
        // House 14, letter А, building 0 and flat 5 on Садовая give "Садовая д.14А кв.5".
        auto part = [&](const char *prefix, int number, int letter) {
            if (q.field(number).toInt() != 0)
                address += QString::fromUtf8(prefix) + q.field(number).toString();
            address += q.field(letter).toString().trimmed();
        };
        part(" д.", 5, 6);
        part(" кор.", 7, 8);
        address += QStringLiteral(" кв.") + q.field(2).toString() + q.field(3).toString().trimmed();
        out << AccountHead{int(q.field(0).toInt()),
                           QStringLiteral("Л/с %1 (%2)").arg(q.field(1).toString().trimmed(), address.trimmed())};
    }
    q.close();
    return out;
}

} // namespace

// Nothing here removes a check or looks for duplicates: one added twice gives its lines twice.
void addCalculationCheck(const CalculationCheck &check)
{
    checks() << check;
}

QStringList calculationChecks(fb::Database &main, const QList<int> &accounts)
{
    QStringList out;
    // An empty account list has to stop here, because checkedLines passes it on and the checks
    // read it as "all accounts".
    if (checks().isEmpty() || accounts.isEmpty())
        return out;
    const QHash<int, QStringList> lines = checkedLines(main, accounts);
    // A hash has no steady order, so the keys are sorted to give the same output on each run.
    QList<int> found = lines.keys();
    std::sort(found.begin(), found.end());
    fb::Transaction tr(&main);
    tr.start();
    // An account that is no longer in the table yields no head, and its lines drop out with it.
    for (int account : found)
        for (const AccountHead &h : accountHeads(main, &tr, account))
            for (const QString &l : lines.value(account))
                out << h.head + QStringLiteral(": ") + l;
    tr.commit();
    return out;
}

QStringList calculationGaps(fb::Database &main, int accountNpp)
{
    QStringList out;
    fb::Query q(&main);
    if (hasCheck(main)) {
        q.setSql(QStringLiteral("select USLUG_NAME, PRICHINA from RASHET_CHECK_LS(?)"));
        q.setParam(0, accountNpp);
        q.open();
        for (; !q.eof(); q.next())
            out << gapText(q.field(0).toString(), q.field(1).toString());
        q.close();
    }
    // Shares the query's transaction, which also serves when the procedure is absent and the query
    // was never opened.
    out += residentsWithoutType(main, q.transaction(), accountNpp).value(accountNpp);
    // Closed before the added checks run, as they receive only the database and not this
    // transaction.
    q.transaction()->commit();
    out += checkedLines(main, {accountNpp}).value(accountNpp);
    // No account head leads these lines, so each starts with a capital itself. This takes the
    // first character as given: an added check must not return an empty line.
    for (QString &line : out)
        line[0] = line[0].toUpper();
    return out;
}

QStringList calculationGapsOfAll(fb::Database &main, const std::function<void(int, int)> &progress)
{
    QStringList out;
    const bool serviceCheck = hasCheck(main);
    // The accounts first, then the check one account at a time, so that a
    // long check shows how far it got.
    fb::Transaction tr(&main);
    tr.start();
    const QList<AccountHead> accounts = accountHeads(main, &tr);
    // Residents and added checks are read once for all accounts and then looked up by key, so only
    // the procedure is run per account.
    const QHash<int, QStringList> untyped = residentsWithoutType(main, &tr, -1);
    const QHash<int, QStringList> checked = checkedLines(main, {});
    // The statement is set once and only its parameter changes from account to account.
    fb::Query check(&main, &tr);
    if (serviceCheck)
        check.setSql(QStringLiteral("select USLUG_NAME, PRICHINA from RASHET_CHECK_LS(?) order by USLUG_NPP"));
    for (int i = 0; i < accounts.size(); ++i) {
        // Reports the accounts already finished: for three accounts the calls are (0, 3), (1, 3),
        // (2, 3) and, after the loop, (3, 3). With no accounts the single call is (0, 0), so a
        // receiver must not divide by the total unchecked.
        if (progress)
            progress(i, int(accounts.size()));
        if (serviceCheck) {
            check.setParam(0, accounts[i].npp);
            check.open();
            for (; !check.eof(); check.next())
                out << accounts[i].head + QStringLiteral(": ")
                           + gapText(check.field(0).toString(), check.field(1).toString());
            check.close();
        }
        for (const QString &l : untyped.value(accounts[i].npp))
            out << accounts[i].head + QStringLiteral(": ") + l;
        // Looked up only for the open accounts listed above, so what a check reports on a closed
        // one does not appear.
        for (const QString &l : checked.value(accounts[i].npp))
            out << accounts[i].head + QStringLiteral(": ") + l;
    }
    if (progress)
        progress(int(accounts.size()), int(accounts.size()));
    tr.commit();
    return out;
}

// Counts lines, not accounts: an account with two gaps adds two. A count of zero or less gives an
// empty string, which a caller can take as nothing to say.
QString calculationGapsNotice(qsizetype count)
{
    if (count <= 0)
        return QString();
    return QStringLiteral("Не начислено или не учтено: %1 (список в окне сообщений).").arg(count);
}

} // namespace billing
