#include "batchfailures.h"

#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "shell/failurewords.h"

#include <QRegularExpression>

namespace billing {
namespace {

using failurewords::isOverflow;

// The calculation's range procedure that failed, by the innermost procedure
// the server names ("At procedure 'RASHET_NACH_RANGE' line: ..."); "" when
// the failure is not the calculation's.
QString rangeProcedureOf(const fb::Error &e)
{
    static const QRegularExpression at(QStringLiteral("At procedure '([A-Z0-9_$]+)'"));
    const QRegularExpressionMatch m = at.match(e.message());
    if (!m.hasMatch())
        return QString();
    const QString proc = m.captured(1);
    if (proc.startsWith(QLatin1String("RASHET_NACH_USL_OTHER_PR")))
        return QStringLiteral("RASHET_NACH_USL_OTHER_PR_RANGE");
    if (proc.startsWith(QLatin1String("RASHET_NACH_")))
        return QStringLiteral("RASHET_NACH_RANGE");
    if (proc.startsWith(QLatin1String("RASHET_LGOT_")))
        return QStringLiteral("RASHET_LGOT_RANGE");
    return QString();
}

// Whether calculating the accounts `from` .. `to` fails with an overflow;
// the work is undone either way. Another failure is passed on.
bool rangeOverflows(fb::Database &main, const QString &proc, int from, int to)
{
    fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait"), QStringLiteral("no_auto_undo")});
    tr.start();
    try {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("execute procedure %1(?, ?)").arg(proc));
        q.setParam(0, from);
        q.setParam(1, to);
        q.exec();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        if (isOverflow(e))
            return true;
        throw;
    }
    fb::rollbackQuietly(tr);
    return false;
}

// A number as the clerk typed it: groups of three digits apart, the
// fraction without trailing zeros.
QString plainNumber(const Decimal &d)
{
    QString text = d.toString();
    QString fraction;
    const int point = int(text.indexOf(QLatin1Char('.')));
    if (point >= 0) {
        fraction = text.mid(point + 1);
        text.truncate(point);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    }
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    for (int i = int(text.size()) - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + text
        + (fraction.isEmpty() ? QString() : QLatin1Char(',') + fraction);
}

} // namespace

bool isServerText(const fb::Error &e) { return failurewords::isServerText(e); }

int overflowingAccount(fb::Database &main, const QString &rangeProcedure)
{
    QList<int> keys;
    {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
        q.open();
        for (; !q.eof(); q.next())
            keys << int(q.field(0).toInt());
        q.close();
        q.transaction()->commit();
    }
    if (keys.isEmpty() || !rangeOverflows(main, rangeProcedure, keys.first(), keys.last()))
        return 0;
    int lo = 0, hi = int(keys.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (rangeOverflows(main, rangeProcedure, keys[lo], keys[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return keys[lo];
}

QString overflowText(fb::Database &main, int accountNpp)
{
    fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")});
    tr.start();
    QString number = QString::number(accountNpp), check, service;
    try {
        fb::Query a(&main, &tr);
        a.setSql(QStringLiteral(
            "select LS_NOMLS, coalesce(LS_OP, 0), coalesce(LS_GP, 0), "
            " maxvalue(coalesce(LS_KPROG_ALL, 0), coalesce(LS_KVPROG_ALL, 0), coalesce(LS_KPROG, 0), coalesce(LS_KVPROG, 0)), "
            " (select max(SHETCHIK_POKAZ_NEW - SHETCHIK_POKAZ_OLD) from T_SHETCHIK where SHETCHIK_NOMLS_ID = LS_NPP) "
            "from T_LS where LS_NPP = ?"));
        a.setParam(0, accountNpp);
        a.open();
        bool byArea = false;
        if (!a.eof()) {
            const QString nom = a.field(0).toString().trimmed();
            if (!nom.isEmpty())
                number = nom;
            // Sizes no flat has: an area over 100 000 m², residents by the
            // ten thousand, a meter's use in the tens of millions.
            const Decimal op = a.field(1).toDecimal(), gp = a.field(2).toDecimal();
            const Decimal bigArea(100000, 0);
            if (op > bigArea || gp > bigArea) {
                check = QStringLiteral("проверьте площадь %1 м²").arg(plainNumber(op > gp ? op : gp));
                byArea = true;
            } else if (a.field(3).toInt() >= 10000)
                check = QStringLiteral("проверьте число проживающих: %1").arg(a.field(3).toInt());
            else if (!a.field(4).isNull() && a.field(4).toDecimal() > Decimal(10000000, 0))
                check = QStringLiteral("проверьте показания счетчиков (расход %1)").arg(plainNumber(a.field(4).toDecimal()));
        }
        a.close();
        // The service: of those the account is charged for by its area (or
        // by the house meter, shared by area), the one of the highest rate,
        // as the calculation gathers the rates.
        if (byArea) {
            fb::Query prep(&main, &tr);
            prep.setSql(QStringLiteral("execute procedure RASHET_PREP_USLUG"));
            prep.exec();
            fb::Query s(&main, &tr);
            s.setSql(QStringLiteral(
                "select first 1 trim(S.USLUG_NAME) from T_LS_USLUG LU "
                " join TMP_RASHET_USLUG U on U.USLUG_NPP = LU.LS_USLUG_USLUG_ID "
                " join S_USLUG S on S.USLUG_NPP = U.USLUG_NPP "
                "where LU.LS_USLUG_NOMLS_ID = ? and U.TIP <> 1 and U.ENDED = 0 "
                " and coalesce(LU.LS_USLUG_VIDNACH_ID, -1) <> 2 and coalesce(U.BAZA, 1) not in (2, 4, 5) "
                "order by abs(coalesce(U.T1, 0)) desc, U.USLUG_NPP"));
            s.setParam(0, accountNpp);
            s.open();
            if (!s.eof())
                service = s.field(0).toString().trimmed();
            s.close();
        }
    } catch (const fb::Error &) {
        // What could be read is said.
    }
    fb::rollbackQuietly(tr);
    if (check.isEmpty())
        check = QStringLiteral("проверьте площадь, число проживающих, показания счетчиков и тарифы");
    const QString what = service.isEmpty() ? QStringLiteral("начисление")
                                           : QStringLiteral("начисление по услуге «%1»").arg(service);
    return QStringLiteral("л/с %1: %2 не помещается: %3").arg(number, what, check);
}

namespace {

// The words of a failure; `account` above 0: the failure is that account's
// own (its calculation), so a number too big is traced to no other.
QString failureWords(const fb::Error &e, fb::Database *main, int account)
{
    // A lock conflict and a number too big are said of the account; any
    // other failure in the words every window uses.
    if (!isServerText(e) || !failurewords::schemaWords(e).isEmpty() || !(e.isLockConflict() || isOverflow(e)))
        return failurewords::text(e);
    failurewords::log(e.message());
    const QString logged = failurewords::loggedNote();
    if (e.isLockConflict())
        return QStringLiteral("данные л/с сейчас сохраняет другой пользователь. Повторите, когда он закончит. ") + logged;
    const QString proc = rangeProcedureOf(e);
    if (account <= 0 && !proc.isEmpty() && main && main->isOpen()) {
        try {
            account = overflowingAccount(*main, proc);
        } catch (const fb::Error &) {
            // Not told which: the words go without the account.
        }
    }
    if (account > 0 && main)
        return overflowText(*main, account);
    return QStringLiteral("число не помещается в поле расчета: проверьте площади, число проживающих, "
                          "показания счетчиков и тарифы. ")
        + logged;
}

} // namespace

QString batchFailureText(const fb::Error &e, fb::Database &main)
{
    return failureWords(e, &main, 0);
}

QString accountFailureText(const fb::Error &e, fb::Database &main, int accountNpp)
{
    return failureWords(e, &main, accountNpp);
}

QString accountName(fb::Database *main, int accountNpp)
{
    QString number = QString::number(accountNpp);
    if (main && main->isOpen()) {
        try {
            fb::Query q(main);
            q.setSql(QStringLiteral("select trim(LS_NOMLS) from T_LS where LS_NPP = ?"));
            q.setParam(0, accountNpp);
            q.open();
            if (!q.eof() && !q.field(0).toString().isEmpty())
                number = q.field(0).toString();
            q.close();
            q.transaction()->commit();
        } catch (const fb::Error &) {
            // Named by its key.
        }
    }
    return QStringLiteral("л/с %1").arg(number);
}

QString runFailureText(const std::exception &e, fb::Database *main, int accountNpp)
{
    const auto *server = dynamic_cast<const fb::Error *>(&e);
    if (!server)
        return QString::fromUtf8(e.what());
    const QString words = failureWords(*server, main, accountNpp);
    if (accountNpp <= 0 || !isServerText(*server) || words.startsWith(QStringLiteral("л/с ")))
        return words;
    // The run's account named, by its number where it has one.
    return QStringLiteral("%1: %2").arg(accountName(main, accountNpp), words);
}

} // namespace billing
