#include "billing/raterecalc.h"

#include "billing/batchfailures.h"
#include "billing/moneyguard.h"

#include "billing/money.h"
#include "billing/recalclock.h"
#include "billing/saldofromprevious.h"
#include "shell/databaselist.h"
#include "shell/textservices.h"
#include "platform/fbhelpers.h"

#include <QFileInfo>
#include <QSet>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace billing {

namespace {

QString periodName(int month, int year)
{
    return MonthNameNominative(month) + QLatin1Char(' ') + QString::number(year);
}

void execProc(fb::Database &db, fb::Transaction &tr, const QString &name, const QList<QPair<QString, fb::Value>> &inputs = {})
{
    fb::StoredProc sp(&db, &tr);
    sp.setProcName(name);
    for (const auto &[param, value] : inputs)
        sp.setParam(param, value);
    sp.execProc();
}

// Runs of consecutive account keys of `db` that are all in `accounts`, so
// that the engine's range procedures compute exactly the listed accounts
// with as few calls as the list allows (one for every account).
struct AccountRuns {
    QList<QPair<int, int>> ranges;
    bool everyAccount = true; // no account of `db` is left out
};

AccountRuns accountRuns(fb::Database &db, fb::Transaction &tr, const QSet<int> &accounts)
{
    AccountRuns out;
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select LS_NPP from T_LS order by LS_NPP "));
    bool open = false;
    int from = 0, to = 0;
    q.openEach([&](const QVector<fb::Value> &row) {
        const int key = intOf(row.at(0));
        if (accounts.contains(key)) {
            if (!open) {
                from = key;
                open = true;
            }
            to = key;
        } else {
            out.everyAccount = false;
            if (open) {
                out.ranges.append({from, to});
                open = false;
            }
        }
    });
    if (open)
        out.ranges.append({from, to});
    return out;
}

// The key range the all-account calculation passes to the range procedures.
constexpr int kLowestKey = -2147483647;
constexpr int kHighestKey = 2147483647;

QStringList prefixed(const QString &stem, const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns)
        out << stem + QLatin1Char('_') + c;
    return out;
}

// The columns a run's result rows are written with (every column but the
// key, which the tables' triggers fill), in the order the selects below
// give them.
const QStringList &chargeColumns()
{
    static const QStringList c = prefixed(
        QStringLiteral("NACHFULLPER"),
        {"NOMLS_ID", "USLUG_ID", "NASKOLKONACH", "TARIF", "SUMMA", "ZACHTONACH_ID", "DOLI_ID", "VIDNACH_ID",
         "USLUGS_ID", "SPRAVKI_ID", "STAVKIPER_ID", "YEAR_A", "MONTH_A", "DATEN_A", "DATEE_A", "DNEY_A", "NAMEPERIOD_A",
         "NAMEFILE_A", "NAMEPUT_A", "RASCHET_A", "DNEY_M", "SHET", "GOST", "TIPPER_ID", "NACHPERRUK_ID", "RASPRED_ID"});
    return c;
}

const QStringList &benefitColumns()
{
    static const QStringList c = prefixed(
        QStringLiteral("LGPOTERIFULLPER"),
        {"LG_ID", "USLUG_ID", "NOMLS_ID", "NASKOLKONACH", "TARIF", "SUMMA", "ZACHTONACH_ID", "DOLI_ID", "GILEC_ID",
         "VIDNACH_ID", "USLUGS_ID", "DOP_LGOTU", "LGOTU_ID", "SUMMAOLD", "SUMMANEW", "SPRAVKI_ID", "STAVKIPER_ID",
         "YEAR_A", "MONTH_A", "DATEN_A", "DATEE_A", "DNEY_A", "NAMEPERIOD_A", "NAMEFILE_A", "NAMEPUT_A", "RASCHET_A",
         "DNEY_M", "SHET", "GOST", "TIPPER_ID", "RASPRED_ID"});
    return c;
}

// The columns every row of a month's pass shares: SPRAVKI_ID and after in
// the lists above.
QStringList monthColumns(const QStringList &columns)
{
    qsizetype from = 0;
    while (from < columns.size() && !columns[from].endsWith(QLatin1String("_SPRAVKI_ID")))
        ++from;
    return columns.mid(from);
}

QString parameterOf(const QString &column)
{
    return column.section(QLatin1Char('_'), 1);
}

// Those values, each a parameter named by its column's ending and typed as
// the result column holds it, so that the rows reach the main database as
// the engine gives them.
QString monthValues(const QString &table, const QStringList &columns)
{
    QStringList out;
    for (const QString &c : monthColumns(columns))
        out << QStringLiteral("cast(:%1 as type of column %2.%3)").arg(parameterOf(c), table, c);
    return out.join(QStringLiteral(", "));
}

void bindMonth(fb::Query &q, const QStringList &columns, const RateMonthRow &m, int document, int pass)
{
    const QHash<QString, fb::Value> values{
        {"SPRAVKI_ID", -1},         {"STAVKIPER_ID", document}, {"YEAR_A", m.year},          {"MONTH_A", m.month},
        {"DATEN_A", m.firstDay},    {"DATEE_A", m.lastDay},     {"DNEY_A", m.days},          {"NAMEPERIOD_A", m.periodName},
        {"NAMEFILE_A", m.fileName}, {"NAMEPUT_A", m.folder},    {"RASCHET_A", m.calculate},  {"DNEY_M", m.monthDays},
        {"SHET", pass},             {"GOST", 0},                {"TIPPER_ID", 2},            {"NACHPERRUK_ID", 0},
        {"RASPRED_ID", 0}};
    for (const QString &c : monthColumns(columns)) {
        const QString name = parameterOf(c);
        Q_ASSERT(values.contains(name));
        q.setParam(name, values.value(name));
    }
    q.setParam(QStringLiteral("SIGNED_DAYS"), pass == 0 ? -m.days : m.days);
    q.setParam(QStringLiteral("MONTH_DAYS"), m.monthDays);
}

// `table` (T_NACHFULL or T_LGPOTERIFULL, alias A) with its signed whole
// month's amount S (`amount`) times D / M in kopecks, rounded once, halves
// to even as money::roundKopecks rounds (rateDaysPart), in exact integer
// arithmetic: N = ±D × S in kopecks, Q = N / M truncated, R = |N − Q × M|;
// Q moves one kopeck away from zero when 2R > M, or 2R = M and Q is odd.
// The derived table C has A's columns, N, M, Q and R.
QString withDaysPart(const QString &table, const QString &amount)
{
    return QStringLiteral("(select B.*, B.N / B.M as Q, abs(B.N - (B.N / B.M) * B.M) as R from "
                          "(select A.*, cast(:SIGNED_DAYS as bigint) * cast(coalesce(A.%2, 0) * 100 as bigint) as N, "
                          "cast(:MONTH_DAYS as integer) as M from %1 A) B) C")
        .arg(table, amount);
}

const char kDaysPart[] = "iif(2 * C.R > C.M or (2 * C.R = C.M and mod(C.Q, 2) <> 0), C.Q + sign(C.N), C.Q) * 0.01";

// What RASHET_ZAMENA_USLUG_NACHPER and _LGOTPER put in a result row's
// USLUGS_ID: per service (USLUG_ID) the USLUGS_ID of its first S_USLUGS row
// by key, where that is not NULL; other rows keep theirs.
using ServiceReplacements = QList<QPair<qint64, qint64>>;

ServiceReplacements serviceReplacements(fb::Database &main, fb::Transaction &tr)
{
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select USLUGS_USLUG_ID, USLUGS_ID from S_USLUGS where USLUGS_USLUG_ID is not null "
                            " order by USLUGS_USLUG_ID, USLUGS_NPP "));
    q.open();
    ServiceReplacements out;
    qint64 last = 0;
    bool any = false;
    for (; !q.eof(); q.next()) {
        const qint64 service = q.field(0).toInt();
        if (any && service == last)
            continue;
        any = true;
        last = service;
        if (!q.field(1).isNull())
            out.append({service, q.field(1).toInt()});
    }
    return out;
}

// The replaced USLUGS_ID of the copy's row C, typed as `column` holds it.
QString replacedService(const ServiceReplacements &r, const QString &service, const QString &replaced,
                        const QString &column)
{
    QString e = QStringLiteral("C.") + replaced;
    if (!r.isEmpty()) {
        QStringList whens;
        for (const auto &[from, to] : r)
            whens << QStringLiteral("when %1 then %2").arg(from).arg(to);
        e = QStringLiteral("coalesce(case C.%1 %2 end, C.%3)").arg(service, whens.join(QLatin1Char(' ')), replaced);
    }
    return QStringLiteral("cast(%1 as type of column %2)").arg(e, column);
}

// Writes the computed rows of one pass of a month into the main database's
// open transaction: one select in the throw-away copy gives every result
// row with its days' part, and the rows go over to the main database as
// the engine gives them, several to a call. Reading each of several hundred
// thousand rows into the program and writing it through the insert
// procedure cost as much as the calculation itself; making the rows in the
// copy's own result tables first wrote each of them twice.
struct PassWriter {
    fb::Database &main;
    fb::Transaction &tr;
    int document;
    ServiceReplacements services;
    int chargeRows = 0, benefitRows = 0;

    PassWriter(fb::Database &m, fb::Transaction &t, int doc, ServiceReplacements r)
        : main(m), tr(t), document(doc), services(std::move(r))
    {
    }

    qint64 transfer(fb::Query &read, const QString &table, const QStringList &columns)
    {
        fb::Query into(&main, &tr);
        const qint64 rows = fb::Query::insertRows(read, into, table, columns, table);
        if (rows < 0)
            throw std::runtime_error(QStringLiteral("Строки перерасчета не переносятся в %1").arg(table).toStdString());
        return rows;
    }

    void write(fb::Database &copy, fb::Transaction &copyTr, const RateMonthRow &m, int pass)
    {
        {
            const QString table = QStringLiteral("T_NACHFULLPER");
            fb::Query read(&copy, &copyTr);
            read.setSql(QStringLiteral(
                            " select C.NACHFULL_NOMLS_ID, C.NACHFULL_USLUG_ID, C.NACHFULL_NASKOLKONACH, C.NACHFULL_TARIF, "
                            " cast(%1 as type of column T_NACHFULLPER.NACHFULLPER_SUMMA), C.NACHFULL_ZACHTONACH_ID, "
                            " C.NACHFULL_DOLI_ID, C.NACHFULL_VIDNACH_ID, %4, %2 "
                            " from %3 ")
                            .arg(QString::fromLatin1(kDaysPart), monthValues(table, chargeColumns()),
                                 withDaysPart(QStringLiteral("T_NACHFULL"), QStringLiteral("NACHFULL_SUMMA")),
                                 replacedService(services, QStringLiteral("NACHFULL_USLUG_ID"),
                                                 QStringLiteral("NACHFULL_USLUGS_ID"),
                                                 QStringLiteral("T_NACHFULLPER.NACHFULLPER_USLUGS_ID"))));
            bindMonth(read, chargeColumns(), m, document, pass);
            chargeRows += int(transfer(read, table, chargeColumns()));
        }
        {
            // The old and new amounts are the whole month's, as the benefit
            // loss of the month was.
            const QString table = QStringLiteral("T_LGPOTERIFULLPER");
            fb::Query read(&copy, &copyTr);
            read.setSql(QStringLiteral(
                            " select C.LGPOTERIFULL_LG_ID, C.LGPOTERIFULL_USLUG_ID, C.LGPOTERIFULL_NOMLS_ID, "
                            " C.LGPOTERIFULL_NASKOLKONACH, C.LGPOTERIFULL_TARIF, "
                            " cast(%1 as type of column T_LGPOTERIFULLPER.LGPOTERIFULLPER_SUMMA), "
                            " C.LGPOTERIFULL_ZACHTONACH_ID, C.LGPOTERIFULL_DOLI_ID, C.LGPOTERIFULL_GILEC_ID, "
                            " C.LGPOTERIFULL_VIDNACH_ID, %4, C.LGPOTERIFULL_DOP_LGOTU, "
                            " C.LGPOTERIFULL_LGOTU_ID, "
                            " cast(iif(:OLD_PASS = 1, 0 - coalesce(C.LGPOTERIFULL_SUMMA, 0), 0) "
                            "   as type of column T_LGPOTERIFULLPER.LGPOTERIFULLPER_SUMMAOLD), "
                            " cast(iif(:OLD_PASS = 1, -1, 1) * coalesce(C.LGPOTERIFULL_SUMMA, 0) "
                            "   as type of column T_LGPOTERIFULLPER.LGPOTERIFULLPER_SUMMANEW), %2 "
                            " from %3 ")
                            .arg(QString::fromLatin1(kDaysPart), monthValues(table, benefitColumns()),
                                 withDaysPart(QStringLiteral("T_LGPOTERIFULL"), QStringLiteral("LGPOTERIFULL_SUMMA")),
                                 replacedService(services, QStringLiteral("LGPOTERIFULL_USLUG_ID"),
                                                 QStringLiteral("LGPOTERIFULL_USLUGS_ID"),
                                                 QStringLiteral("T_LGPOTERIFULLPER.LGPOTERIFULLPER_USLUGS_ID"))));
            bindMonth(read, benefitColumns(), m, document, pass);
            read.setParam(QStringLiteral("OLD_PASS"), pass == 0 ? 1 : 0);
            benefitRows += int(transfer(read, table, benefitColumns()));
        }
    }
};

} // namespace

QList<RateMonth> rateMonthSplit(const QDate &begin, const QDate &end)
{
    QList<RateMonth> months;
    if (!begin.isValid() || !end.isValid() || end < begin)
        return months;
    const int last = end.year() * 12 + end.month() - 1;
    for (int index = begin.year() * 12 + begin.month() - 1; index <= last; ++index) {
        RateMonth m;
        m.year = index / 12;
        m.month = index % 12 + 1;
        m.monthDays = m.period().days();
        m.firstDay = (m.year == begin.year() && m.month == begin.month()) ? begin.day() : 1;
        m.lastDay = (m.year == end.year() && m.month == end.month()) ? end.day() : m.monthDays;
        m.days = m.lastDay - m.firstDay + 1;
        m.periodName = periodName(m.month, m.year);
        m.fileName = m.period().archiveFileName();
        months << m;
    }
    return months;
}

QString rateMonthRefusal(const RateMonthRow &row)
{
    if (!row.toCalculate())
        return {};
    if (daySpanSound(row.month, row.year, row.firstDay, row.lastDay, row.days, row.monthDays))
        return {};
    const QString name = row.periodName.trimmed().isEmpty() ? QStringLiteral("%1.%2").arg(row.month).arg(row.year)
                                                            : row.periodName.trimmed();
    return QStringLiteral("Неверно указаны дни перерасчета за период %1. Перерасчет не будет выполнен!").arg(name);
}

QString noRateLinesRefusal()
{
    return QStringLiteral("В справке нет записей о ставках, на которые надо делать перерасчет. Перерасчет не будет выполнен!");
}

QString rateEndBeforeStartRefusal()
{
    return QStringLiteral("Дата начала перерасчета не может быть больше даты окончания перерасчета. Перерасчет не будет "
                          "выполнен!");
}

QString noAccountsRefusal()
{
    return QStringLiteral("Нет лицевых счетов для перерасчета. Перерасчет не будет выполнен!");
}

QString rateRunDoneText()
{
    return QStringLiteral("Перерасчет завершен! Результаты можно узнать в закладках <Перерасчеты начислений по "
                          "ставкам>,<Перерасчеты льгот по ставкам>");
}

QString rateRecalcCommand()
{
    return QStringLiteral("Перерасчет ставок");
}

QString archiveFolderText(const dblist::ConnectionTarget &target, const QString &dbFolder)
{
    // On a server the archives lie in the server's folder of the main
    // database, not in this computer's working folder.
    if (target.connectionKind == QLatin1String("NET")) {
        const int cut = dblist::lastSeparator(target.remoteBasePath);
        return cut >= 0 ? target.remoteBasePath.left(cut + 1) : QString();
    }
    return dbFolder + QLatin1Char('/');
}

QString rateRunWaitText()
{
    return QStringLiteral("Внимание идет перерасчет. Пожалуйста подождите..");
}

QString unreadableArchiveText(const QString &periodName, const QString &file)
{
    return QStringLiteral("Не удалось скопировать базу за период %1 (%2). Перерасчет не выполнен, прежние результаты "
                          "сохранены.")
        .arg(periodName, file);
}

bool archiveLocationExists(const Period &month, const dblist::ConnectionTarget &target, const QString &dbFolder,
                           fb::Database &main)
{
    // The folder of a server is not looked into: the copy through the
    // server says whether the archive is there, naming the month.
    Q_UNUSED(main);
    if (target.connectionKind == QLatin1String("NET"))
        return true;
    const ArchiveLocation l = archiveLocation(month, target, dbFolder);
    return QFileInfo(l.localPath).isFile();
}

PrepareOutcome prepareRateRecalc(fb::Database &main, const RateDocument &doc, const Period &current,
                                 const PrepareHooks &hooks)
{
    PrepareOutcome out;
    {
        fb::Query q(&main);
        q.setSql(QStringLiteral(" select count(*) from T_STAVKIPER_STAVKI where STAVKIPER_STAVKI_STAVKIPER_ID = ? "));
        q.setParam(0, doc.key);
        q.open();
        const int lines = intOf(q.field(0));
        q.transaction()->commit();
        if (lines == 0) {
            out.refusal = noRateLinesRefusal();
            return out;
        }
    }
    if (doc.begin.isValid() && doc.end.isValid() && doc.end < doc.begin) {
        out.refusal = rateEndBeforeStartRefusal();
        return out;
    }
    if (doc.selection != 0) {
        if (hooks.fillAccounts && !hooks.fillAccounts(doc.selection)) {
            out.cancelled = true;
            return out;
        }
    } else if (hooks.clearAccounts) {
        hooks.clearAccounts();
    }
    out.months = rateMonthSplit(doc.begin, doc.end);
    const int currentIndex = current.year * 12 + current.month0;

    // Nobody may see half the month rows, and a failure keeps the old ones.
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        execProc(main, tr, QStringLiteral("T_STAVKIPER_RASHET_D_SPR"),
                 {{QStringLiteral("STAVKIPER_RASHET_STAVKIPER_ID"), doc.key}});
        for (const RateMonth &m : out.months) {
            const bool closed = m.year * 12 + m.month - 1 < currentIndex;
            // A closed month is replayed from its archive; the open month and
            // later ones from the main database, which needs no file.
            const int found = !closed || (hooks.archiveExists && hooks.archiveExists(m.period())) ? 1 : 0;
            execProc(main, tr, QStringLiteral("T_STAVKIPER_RASHET_I"),
                     {{QStringLiteral("STAVKIPER_RASHET_STAVKIPER_ID"), doc.key},
                      {QStringLiteral("STAVKIPER_RASHET_YEAR_A"), m.year},
                      {QStringLiteral("STAVKIPER_RASHET_MONTH_A"), m.month},
                      {QStringLiteral("STAVKIPER_RASHET_DATEN_A"), m.firstDay},
                      {QStringLiteral("STAVKIPER_RASHET_DATEE_A"), m.lastDay},
                      {QStringLiteral("STAVKIPER_RASHET_DNEY_A"), m.days},
                      {QStringLiteral("STAVKIPER_RASHET_NAMEPERIOD_A"), m.periodName},
                      {QStringLiteral("STAVKIPER_RASHET_NAMEFILE_A"), m.fileName},
                      {QStringLiteral("STAVKIPER_RASHET_NAMEPUT_A"), hooks.folder},
                      {QStringLiteral("STAVKIPER_RASHET_RASCHET_A"), found},
                      {QStringLiteral("STAVKIPER_RASHET_FILEDA"), found},
                      {QStringLiteral("STAVKIPER_RASHET_DNEY_M"), m.monthDays}});
        }
    });
    return out;
}

const MonthRowTable &rateMonthTable()
{
    static const MonthRowTable table{QStringLiteral("T_STAVKIPER_RASHET"), QStringLiteral("STAVKIPER_RASHET_"),
                                     QStringLiteral("STAVKIPER_ID"), QStringLiteral("NPP"), false, rateMonthRefusal};
    return table;
}

QList<RateMonthRow> readRateMonths(fb::Database &main, int document)
{
    return readMonthRows(main, rateMonthTable(), document);
}

void deleteRateDocument(fb::Database &main, int document)
{
    // The document goes with everything that hangs on it, or not at all;
    // its recalculation rows are the accounts' money (the money guard).
    fb::Transaction tr(&main);
    inGuardedTransaction(main, tr, [&] {
        execProc(main, tr, QStringLiteral("T_STAVKIPER_D"), {{QStringLiteral("STAVKIPER_NPP"), document}});
        execProc(main, tr, QStringLiteral("T_STAVKIPER_RASHET_D_SPR"),
                 {{QStringLiteral("STAVKIPER_RASHET_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_STAVKIPER_STAVKI_D_SPR"),
                 {{QStringLiteral("STAVKIPER_STAVKI_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_NACHFULLPER_D_STAVKI"),
                 {{QStringLiteral("NACHFULLPER_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_STAVKI"),
                 {{QStringLiteral("LGPOTERIFULLPER_STAVKIPER_ID"), document}});
    });
}

QList<RateLine> readRateLines(fb::Database &main, int document)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select STAVKI_NPP, STAVKIPER_STAVKI_TARIF from T_STAVKIPER_STAVKI "
                            " left join T_STAVKI on STAVKIPER_STAVKI_STAVKI_ID = STAVKI_NPP "
                            " where STAVKIPER_STAVKI_STAVKIPER_ID = ? order by STAVKIPER_STAVKI_NPP "));
    q.setParam(0, document);
    q.open();
    QList<RateLine> lines;
    for (; !q.eof(); q.next())
        lines.append({intOf(q.field(0)), q.field(1).isNull() ? Decimal::kopecks(0) : q.field(1).toDecimal(4)});
    q.transaction()->commit();
    return lines;
}

bool rateLineCovers(const RateLineScope &line, const RunAccount &account)
{
    if (line.house > 0 && account.house != line.house)
        return false;
    // The range's accounts name their house too.
    if (line.hasFirst && account.house != line.firstHouse)
        return false;
    if (line.hasLast && account.house != line.lastHouse)
        return false;
    if (line.hasFirst && line.hasLast)
        return account.flat >= std::min(line.firstFlat, line.lastFlat)
               && account.flat <= std::max(line.firstFlat, line.lastFlat);
    if (line.hasFirst)
        return account.flat >= line.firstFlat;
    if (line.hasLast)
        return account.flat <= line.lastFlat;
    return true;
}

QList<RunAccount> accountsOutsideRateLines(const QList<RateLineScope> &lines, const QList<RunAccount> &accounts)
{
    QList<RunAccount> out;
    for (const RunAccount &a : accounts)
        for (const RateLineScope &l : lines)
            if (l.scoped() && !rateLineCovers(l, a)) {
                out.append(a);
                break;
            }
    return out;
}

QList<RunAccount> rateRunAccountsOutsideLines(fb::Database &main, int document, int user)
{
    fb::Transaction tr(&main);
    QList<RateLineScope> lines;
    {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(" select STAVKIPER_STAVKI_ADRES_ID, LSN.LS_NPP, LSN.LS_ADRES_ID, LSN.LS_KW_CIFRA, "
                                " LSK.LS_NPP, LSK.LS_ADRES_ID, LSK.LS_KW_CIFRA from T_STAVKIPER_STAVKI "
                                " left join T_LS LSN on STAVKIPER_STAVKI_NOMLSN_ID = LSN.LS_NPP "
                                " left join T_LS LSK on STAVKIPER_STAVKI_NOMLSK_ID = LSK.LS_NPP "
                                " where STAVKIPER_STAVKI_STAVKIPER_ID = ? "));
        q.setParam(0, document);
        q.open();
        for (; !q.eof(); q.next()) {
            RateLineScope l;
            l.house = q.field(0).isNull() ? -1 : intOf(q.field(0));
            l.hasFirst = !q.field(1).isNull();
            l.firstHouse = q.field(2).isNull() ? -1 : intOf(q.field(2));
            l.firstFlat = intOf(q.field(3));
            l.hasLast = !q.field(4).isNull();
            l.lastHouse = q.field(5).isNull() ? -1 : intOf(q.field(5));
            l.lastFlat = intOf(q.field(6));
            lines.append(l);
        }
    }
    QList<RunAccount> accounts;
    bool anyScoped = false;
    for (const RateLineScope &l : lines)
        anyScoped = anyScoped || l.scoped();
    if (anyScoped) {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(" select LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA from T_LS "
                                " where exists (select 1 from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ? "
                                " and OTBORLS_REPORT_NOMLS_ID = LS_NPP) order by LS_NPP "));
        q.setParam(0, user);
        q.open();
        for (; !q.eof(); q.next())
            accounts.append({intOf(q.field(0)), q.field(1).toString().trimmed(),
                             q.field(2).isNull() ? -1 : intOf(q.field(2)), intOf(q.field(3))});
    }
    tr.commit();
    return accountsOutsideRateLines(lines, accounts);
}

QString outsideRateLinesQuestion(const QList<RunAccount> &outside)
{
    constexpr int kShown = 20;
    QStringList numbers;
    for (int i = 0; i < outside.size() && i < kShown; ++i)
        numbers << outside[i].number;
    QString list = numbers.join(QStringLiteral(", "));
    if (outside.size() > kShown)
        list += QStringLiteral(" и еще %1").arg(outside.size() - kShown);
    return QStringLiteral("Перерасчет по ставкам пересчитывает все л/с выборки, не ограничиваясь домом и диапазоном "
                          "л/с, указанными в строках ставок. Вне дома или диапазона строки будут пересчитаны л/с: %1.\n"
                          "Продолжить перерасчет?")
        .arg(list);
}

Decimal rateDaysPart(const Decimal &monthSum, int days, int monthDays)
{
    if (monthDays <= 0)
        throw std::domain_error("month length 0");
    const Decimal exact = Decimal::divide(monthSum * Decimal::fromInt(days), Decimal::fromInt(monthDays), 12);
    return money::roundKopecks(exact);
}

MonthSource monthSource(const RateMonthRow &row, const Period &current)
{
    MonthSource s;
    s.fromMain = row.year * 12 + row.month - 1 >= current.year * 12 + current.month0;
    if (!s.fromMain)
        s.file = row.period().archiveFileName();
    return s;
}

namespace {

// A pass computed in a month's copy and committed there, waiting for the
// writer: a connection of its own to the copy whose snapshot, taken once
// the pass was committed, keeps seeing the pass's rows while the copy goes
// on to the next pass.
struct ComputedPass {
    int index = 0; // the month's row
    int pass = 0;  // 0 old rates, 1 the document's
    std::unique_ptr<fb::Database> copy;
    std::unique_ptr<fb::Transaction> snapshot;

    ComputedPass() = default;
    ComputedPass(ComputedPass &&) = default;
    ComputedPass &operator=(ComputedPass &&) = default;
    ~ComputedPass() { close(); }

    void close() noexcept
    {
        if (snapshot)
            fb::rollbackQuietly(*snapshot);
        snapshot.reset();
        try {
            if (copy)
                copy->close();
        } catch (...) {
        }
        copy.reset();
    }
};

// How the computing thread leaves once the writer has stopped the run.
struct RunStopped {};

// What the computing thread and the writer share: the passes computed and
// not yet written, in the order they were computed, and the month copies
// made, each of which goes once both its passes are written.
class PassHandoff {
public:
    // --- the computing thread
    void put(ComputedPass p)
    {
        std::lock_guard l(m_lock);
        if (m_stopped)
            throw RunStopped{};
        m_ready.push_back(std::move(p));
        m_changed.notify_all();
    }
    void copyMade(int index, const QString &copy)
    {
        std::lock_guard l(m_lock);
        m_copies.append({index, copy, false});
    }
    // Waits until at most `unwritten` of the months copied are still to be
    // written; the copies of those written are handed back to be dropped.
    QStringList writtenCopies(int unwritten)
    {
        std::unique_lock l(m_lock);
        m_changed.wait(l, [&] {
            return m_stopped || std::count_if(m_copies.begin(), m_copies.end(), [](const Copy &c) { return !c.written; })
                                    <= unwritten;
        });
        if (m_stopped)
            throw RunStopped{};
        QStringList out;
        for (qsizetype i = m_copies.size() - 1; i >= 0; --i)
            if (m_copies[i].written)
                out << m_copies.takeAt(i).name;
        return out;
    }
    void throwIfStopped()
    {
        std::lock_guard l(m_lock);
        if (m_stopped)
            throw RunStopped{};
    }
    void computingEnded(std::exception_ptr failure)
    {
        std::lock_guard l(m_lock);
        m_ended = true;
        m_failure = std::move(failure);
        m_changed.notify_all();
    }

    // --- the writer
    // The next pass to write; none once every pass was computed and taken.
    // A failure of the computing thread is thrown here, before the passes
    // still waiting: the run is lost anyway.
    std::optional<ComputedPass> take()
    {
        std::unique_lock l(m_lock);
        m_changed.wait(l, [&] { return !m_ready.empty() || m_ended; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_ready.empty())
            return std::nullopt;
        ComputedPass p = std::move(m_ready.front());
        m_ready.pop_front();
        return p;
    }
    void monthWritten(int index)
    {
        std::lock_guard l(m_lock);
        for (Copy &c : m_copies)
            if (c.index == index)
                c.written = true;
        m_changed.notify_all();
    }
    // The computing thread stops at its next step.
    void stop()
    {
        std::lock_guard l(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }
    // Once the computing thread is gone: the passes not written are let go
    // and every copy left is handed back to be dropped.
    QStringList leftovers()
    {
        std::lock_guard l(m_lock);
        m_ready.clear();
        QStringList out;
        for (const Copy &c : m_copies)
            out << c.name;
        m_copies.clear();
        return out;
    }

private:
    struct Copy {
        int index;
        QString name;
        bool written;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<ComputedPass> m_ready;
    QList<Copy> m_copies;
    bool m_stopped = false, m_ended = false;
    std::exception_ptr m_failure;
};

// A copy's result tables made to hold the listed accounts' rows of this
// pass and nothing else, in the copy's transaction. When the list has every
// account of the copy, the range procedures' own deletes over the whole key
// range clear them (as the all-account calculation does) and only rows no
// account key reaches need to go; emptying the tables first would delete
// every row twice.
void computePass(fb::Database &copy, fb::Transaction &tr, const QSet<int> &accounts)
{
    AccountRuns runs = accountRuns(copy, tr, accounts);
    if (runs.everyAccount) {
        for (const char *stem : {"NACHFULL", "LGPOTERIFULL"}) {
            fb::Query d(&copy, &tr);
            d.setSql(QStringLiteral(" delete from T_%1 where %1_NOMLS_ID is null "
                                    " or %1_NOMLS_ID not between %2 and %3 ")
                         .arg(QLatin1String(stem))
                         .arg(kLowestKey)
                         .arg(kHighestKey));
            d.exec();
        }
        runs.ranges = {{kLowestKey, kHighestKey}};
    } else {
        execProc(copy, tr, QStringLiteral("T_NACHFULL_DALL"));
        execProc(copy, tr, QStringLiteral("T_LGPOTERIFULL_DALL"));
    }
    for (const auto &[from, to] : runs.ranges) {
        execProc(copy, tr, QStringLiteral("RASHET_NACH_RANGE"),
                 {{QStringLiteral("LS_FROM"), from}, {QStringLiteral("LS_TO"), to}});
        execProc(copy, tr, QStringLiteral("RASHET_LGOT_RANGE"),
                 {{QStringLiteral("LS_FROM"), from}, {QStringLiteral("LS_TO"), to}});
    }
}

// A month computed in its copy twice, with the month's rates and with the
// document's, each pass handed to the writer once committed.
void computeMonth(int i, const QString &copyName, const RateRunOptions &o, const QSet<int> &accounts,
                  const QList<RateLine> &lines, PassHandoff &handoff)
{
    std::unique_ptr<fb::Database> copy = o.copies->attach(copyName);
    fb::Transaction ctr(copy.get());
    auto handOver = [&](int pass) {
        ComputedPass p;
        p.index = i;
        p.pass = pass;
        p.copy = o.copies->attach(copyName);
        p.snapshot = std::make_unique<fb::Transaction>(
            p.copy.get(), QStringList{QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
        p.snapshot->start();
        handoff.put(std::move(p));
    };
    try {
        handoff.throwIfStopped();
        ctr.start();
        computePass(*copy, ctr, accounts);
        ctr.commit();
        handOver(0);
        handoff.throwIfStopped();
        ctr.start();
        for (const RateLine &l : lines)
            execProc(*copy, ctr, QStringLiteral("T_STAVKI_U_TARIF"),
                     {{QStringLiteral("STAVKI_NPP"), l.rate}, {QStringLiteral("STAVKI_TARIF"), l.tariff}});
        computePass(*copy, ctr, accounts);
        ctr.commit();
        handOver(1);
    } catch (...) {
        fb::rollbackQuietly(ctr);
        copy->close();
        throw;
    }
    copy->close();
}

// A month's copy made on a thread of its own (gbak runs as a child
// process), so that the next month's copy is being made while a month
// computes.
class CopyAhead {
public:
    explicit CopyAhead(RateCopies &copies) : m_copies(copies) {}
    ~CopyAhead() { wait(); }

    void start(int index, const MonthSource &source, const RateMonthRow &row)
    {
        m_index = index;
        m_thread.reset(QThread::create([this, source, row] {
            try {
                m_name = m_copies.monthCopy(source, row);
            } catch (...) {
                m_failure = std::current_exception();
            }
        }));
        m_thread->start();
    }
    bool started(int index) const { return m_thread && m_index == index; }
    // Waits for the copy: its name, or what stopped it is thrown.
    QString take()
    {
        wait();
        m_index = -1;
        if (std::exception_ptr f = std::exchange(m_failure, nullptr))
            std::rethrow_exception(f);
        return std::exchange(m_name, QString());
    }
    // Waits for a copy being made that will not be computed: its name when
    // it was made, to be dropped.
    QString abandon() noexcept
    {
        wait();
        m_index = -1;
        m_failure = nullptr;
        return std::exchange(m_name, QString());
    }

private:
    void wait()
    {
        if (m_thread) {
            m_thread->wait();
            m_thread.reset();
        }
    }
    RateCopies &m_copies;
    std::unique_ptr<QThread> m_thread;
    int m_index = -1;
    QString m_name;
    std::exception_ptr m_failure;
};

// The computing thread's work: every month to calculate copied and computed
// twice, each committed pass handed to the writer under a snapshot of its
// own. The next month is copied while a month computes; at most the month
// before waits for the writer meanwhile, so that no more than three copies
// lie in the run folder at once.
void computeMonths(const QList<RateMonthRow> &rows, const RateRunOptions &o, const QSet<int> &accounts,
                   const QList<RateLine> &lines, PassHandoff &handoff)
{
    auto step = [&](int index, const char *name) {
        if (o.midway)
            o.midway(index, QString::fromLatin1(name));
    };
    QList<int> todo;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].toCalculate())
            todo << i;
    CopyAhead ahead(*o.copies);
    try {
        for (qsizetype t = 0; t < todo.size(); ++t) {
            const int i = todo[t];
            const RateMonthRow &m = rows[i];
            handoff.throwIfStopped();
            if (o.monthStarted)
                o.monthStarted(i, m.periodName);
            const MonthSource source = monthSource(m, o.current);
            QString copyName;
            try {
                if (!ahead.started(i))
                    ahead.start(i, source, m);
                copyName = ahead.take();
            } catch (const std::exception &e) {
                const QString file = source.fromMain ? QStringLiteral("основная база") : source.file;
                throw std::runtime_error(
                    (unreadableArchiveText(m.periodName, file) + QLatin1Char('\n') + runFailureText(e, nullptr))
                        .toStdString());
            }
            handoff.copyMade(i, copyName);
            step(i, "copied");
            for (const QString &done : handoff.writtenCopies(2))
                o.copies->drop(done);
            if (t + 1 < todo.size()) {
                const RateMonthRow &next = rows[todo[t + 1]];
                ahead.start(todo[t + 1], monthSource(next, o.current), next);
            }
            computeMonth(i, copyName, o, accounts, lines, handoff);
        }
    } catch (...) {
        const QString left = ahead.abandon();
        if (!left.isEmpty())
            handoff.copyMade(-1, left);
        throw;
    }
}

} // namespace

RateRunOutcome runRateRecalc(fb::Database &main, int document, const QList<RateMonthRow> &rows,
                             const RateRunOptions &o)
{
    RateRunOutcome out;
    auto step = [&](int index, const char *name) {
        if (o.midway)
            o.midway(index, QString::fromLatin1(name));
    };
    // On a server another clerk may run a recalculation at the same time:
    // the run holds the recalculation lock, on an attachment of its own (the
    // run's own lets the main database go while it is copied).
    std::unique_ptr<fb::Database> lockOn;
    std::unique_ptr<RecalcLock> lock;
    fb::Transaction tr(&main);
    // What the computing thread reads, declared before it so as to outlive it.
    QSet<int> accounts;
    QList<RateLine> lines;
    PassHandoff handoff;
    std::unique_ptr<QThread> computing;
    // Stops the computing thread, waits for it, and drops every copy left;
    // on every way out, so that no thread outlives the run.
    auto endComputing = [&] {
        handoff.stop();
        if (computing) {
            computing->wait();
            computing.reset();
        }
        for (const QString &copy : handoff.leftovers()) {
            try {
                o.copies->drop(copy);
            } catch (...) {
            }
        }
    };
    const auto lastly = qScopeGuard(endComputing);
    try {
        if (!main.isOpen())
            main.open();
        // A local set: the main database is let go while it is copied, so
        // the guard is the write's transaction below, with a look first.
        if (!fb::Database::isRemoteName(main.databaseName())) {
            try {
                refuseBesideRun(main);
            } catch (const RecalcLockBusy &e) {
                out.refusal = e.message();
                return out;
            }
        }
        if (fb::Database::isRemoteName(main.databaseName())) {
            lockOn = std::make_unique<fb::Database>(main.databaseName());
            lockOn->setParams(main.params());
            lockOn->open();
            try {
                lock = std::make_unique<RecalcLock>(*lockOn, rateRecalcCommand());
            } catch (const RecalcLockBusy &e) {
                out.refusal = recalcLockRefusal(e.holder());
                return out;
            }
        }
        // Everything that can refuse is checked before anything is done.
        bool needsMain = false;
        for (const RateMonthRow &r : rows) {
            const QString refusal = rateMonthRefusal(r);
            if (!refusal.isEmpty()) {
                out.refusal = refusal;
                return out;
            }
            needsMain = needsMain || (r.toCalculate() && monthSource(r, o.current).fromMain);
        }
        QList<int> accountList;
        {
            fb::Query q(&main);
            q.setSql(QStringLiteral(" select distinct OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT "
                                    " join T_LS on LS_NPP = OTBORLS_REPORT_NOMLS_ID "
                                    " where OTBORLS_REPORT_USER_ID = ? order by 1 "));
            q.setParam(0, o.user);
            q.open();
            for (; !q.eof(); q.next())
                accountList << intOf(q.field(0));
            q.transaction()->commit();
        }
        if (accountList.isEmpty()) {
            out.refusal = noAccountsRefusal();
            return out;
        }
        accounts = QSet<int>(accountList.begin(), accountList.end());
        lines = readRateLines(main, document);
        if (needsMain) {
            // The main database is copied as it stands before the run writes.
            main.close();
            o.copies->copyMain();
            main.open();
        }

        // The months are copied and computed on a thread of their own while
        // this one writes the passes already computed into the main
        // database: the engine runs the requests of different attachments
        // at once, and writing a pass's rows under the result tables'
        // indexes costs about as much as computing it.
        computing.reset(QThread::create([&] {
            std::exception_ptr failure;
            try {
                computeMonths(rows, o, accounts, lines, handoff);
            } catch (const RunStopped &) {
            } catch (...) {
                failure = std::current_exception();
            }
            handoff.computingEnded(failure);
        }));
        computing->start();

        // The old results are replaced in one transaction, committed after
        // the last month: a run cut anywhere leaves them as they were.
        tr.start();
        // Under the lock on a server this program holds it; on a local set a
        // run that begins meanwhile waits for this transaction.
        MoneyWrite guard(main, tr);
        execProc(main, tr, QStringLiteral("T_NACHFULLPER_D_STAVKI"), {{QStringLiteral("NACHFULLPER_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_STAVKI"),
                 {{QStringLiteral("LGPOTERIFULLPER_STAVKIPER_ID"), document}});
        // The service replacement takes one account: every account of the
        // list, through calls prepared once (thousands of accounts). It runs
        // before the run's rows go in, for the accounts' other rows, and the
        // run's rows are written as it leaves them: updating several hundred
        // thousand rows just written cost a good part of the calculation.
        {
            fb::StoredProc charges(&main, &tr), benefits(&main, &tr);
            charges.setProcName(QStringLiteral("RASHET_ZAMENA_USLUG_NACHPER"));
            benefits.setProcName(QStringLiteral("RASHET_ZAMENA_USLUG_LGOTPER"));
            for (int account : accountList) {
                charges.setParam(QStringLiteral("NOMLS_ID"), account);
                charges.execProc();
                benefits.setParam(QStringLiteral("NOMLS_ID"), account);
                benefits.execProc();
            }
        }
        PassWriter writer(main, tr, document, serviceReplacements(main, tr));
        while (std::optional<ComputedPass> p = handoff.take()) {
            writer.write(*p->copy, *p->snapshot, rows[p->index], p->pass);
            p->close();
            if (p->pass == 1)
                handoff.monthWritten(p->index);
            step(p->index, p->pass == 0 ? "old" : "new");
        }
        endComputing();
        step(-1, "write");
        step(-1, "written");
        guard.leave();
        tr.commit();
        out.written = true;
        out.chargeRows = writer.chargeRows;
        out.benefitRows = writer.benefitRows;
    } catch (const RecalcLockBusy &e) {
        endComputing();
        fb::rollbackQuietly(tr);
        out.refusal = e.message();
    } catch (const std::exception &e) {
        endComputing();
        fb::rollbackQuietly(tr);
        // Words for the user; the server's own text goes to the error log.
        out.error = runFailureText(e, &main);
    }
    return out;
}

} // namespace billing
