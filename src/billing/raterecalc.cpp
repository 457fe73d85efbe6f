#include "billing/raterecalc.h"

#include "billing/money.h"
#include "billing/saldofromprevious.h"
#include "shell/databaselist.h"
#include "shell/textservices.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <stdexcept>

namespace billing {

namespace {

int intOf(const fb::Value &v, int missing = 0)
{
    return v.isNull() ? missing : int(v.toInt());
}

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
QList<QPair<int, int>> accountRanges(fb::Database &db, fb::Transaction &tr, const QSet<int> &accounts)
{
    QList<QPair<int, int>> ranges;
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
        } else if (open) {
            ranges.append({from, to});
            open = false;
        }
    });
    if (open)
        ranges.append({from, to});
    return ranges;
}

// The columns of the insert procedures in their input order (the generated
// procedures take every column but the key, in table order).
const QStringList &chargeInputs()
{
    static const QStringList c{
        "NOMLS_ID", "USLUG_ID", "NASKOLKONACH", "TARIF", "SUMMA", "ZACHTONACH_ID", "DOLI_ID", "SPRAVKI_ID",
        "STAVKIPER_ID", "YEAR_A", "MONTH_A", "DATEN_A", "DATEE_A", "DNEY_A", "NAMEPERIOD_A", "NAMEFILE_A",
        "NAMEPUT_A", "RASCHET_A", "DNEY_M", "SHET", "GOST", "TIPPER_ID", "VIDNACH_ID", "USLUGS_ID",
        "NACHPERRUK_ID", "RASPRED_ID"};
    return c;
}

const QStringList &benefitInputs()
{
    static const QStringList c{
        "LG_ID", "USLUG_ID", "NOMLS_ID", "NASKOLKONACH", "TARIF", "SUMMA", "ZACHTONACH_ID", "DOLI_ID", "GILEC_ID",
        "SPRAVKI_ID", "STAVKIPER_ID", "YEAR_A", "MONTH_A", "DATEN_A", "DATEE_A", "DNEY_A", "NAMEPERIOD_A",
        "NAMEFILE_A", "NAMEPUT_A", "RASCHET_A", "DNEY_M", "SHET", "GOST", "TIPPER_ID", "VIDNACH_ID", "USLUGS_ID",
        "DOP_LGOTU", "LGOTU_ID", "SUMMAOLD", "SUMMANEW", "RASPRED_ID"};
    return c;
}

QString insertCall(const QString &procedure, int inputs)
{
    QStringList marks;
    for (int i = 0; i < inputs; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("execute procedure ") + procedure + QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The values a month row gives every result row.
void putMonth(QHash<QString, fb::Value> &v, const RateMonthRow &m, int document, int pass)
{
    v.insert("SPRAVKI_ID", -1);
    v.insert("STAVKIPER_ID", document);
    v.insert("YEAR_A", m.year);
    v.insert("MONTH_A", m.month);
    v.insert("DATEN_A", m.firstDay);
    v.insert("DATEE_A", m.lastDay);
    v.insert("DNEY_A", m.days);
    v.insert("NAMEPERIOD_A", m.periodName);
    v.insert("NAMEFILE_A", m.fileName);
    v.insert("NAMEPUT_A", m.folder);
    v.insert("RASCHET_A", m.calculate);
    v.insert("DNEY_M", m.monthDays);
    v.insert("SHET", pass);
    v.insert("GOST", 0);
    v.insert("TIPPER_ID", 2);
    v.insert("RASPRED_ID", 0);
}

// Copies the computed rows of one pass of a month from the copy into the
// main database's open transaction.
struct PassWriter {
    fb::Database &main;
    fb::Transaction &tr;
    int document;
    fb::Query charges{&main, &tr};
    fb::Query benefits{&main, &tr};
    int chargeRows = 0, benefitRows = 0;

    PassWriter(fb::Database &m, fb::Transaction &t, int doc) : main(m), tr(t), document(doc)
    {
        charges.setSql(insertCall(QStringLiteral("T_NACHFULLPER_I"), chargeInputs().size()));
        benefits.setSql(insertCall(QStringLiteral("T_LGPOTERIFULLPER_I"), benefitInputs().size()));
    }

    void write(fb::Database &copy, fb::Transaction &copyTr, const RateMonthRow &m, int pass)
    {
        const Decimal sign = Decimal::fromInt(pass == 0 ? -1 : 1);
        fb::Query read(&copy, &copyTr);
        read.setSql(QStringLiteral(" select NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
                                   " NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, "
                                   " NACHFULL_USLUGS_ID from T_NACHFULL order by NACHFULL_NPP "));
        QHash<QString, fb::Value> v;
        putMonth(v, m, document, pass);
        v.insert("NACHPERRUK_ID", 0);
        read.openEach([&](const QVector<fb::Value> &r) {
            v.insert("NOMLS_ID", r[0]);
            v.insert("USLUG_ID", r[1]);
            v.insert("NASKOLKONACH", r[2]);
            v.insert("TARIF", r[3]);
            v.insert("SUMMA", rateDaysPart(sign * r[4].toDecimal(2), m.days, m.monthDays));
            v.insert("ZACHTONACH_ID", r[5]);
            v.insert("DOLI_ID", r[6]);
            v.insert("VIDNACH_ID", r[7]);
            v.insert("USLUGS_ID", r[8]);
            const QStringList &names = chargeInputs();
            for (int i = 0; i < names.size(); ++i)
                charges.setParam(i, v.value(names[i]));
            charges.exec();
            ++chargeRows;
        });
        fb::Query readLg(&copy, &copyTr);
        readLg.setSql(QStringLiteral(
            " select LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_NASKOLKONACH, "
            " LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA, LGPOTERIFULL_ZACHTONACH_ID, LGPOTERIFULL_DOLI_ID, "
            " LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_VIDNACH_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_DOP_LGOTU, "
            " LGPOTERIFULL_LGOTU_ID from T_LGPOTERIFULL order by LGPOTERIFULL_NPP "));
        readLg.openEach([&](const QVector<fb::Value> &r) {
            const Decimal whole = r[5].toDecimal(2);
            v.insert("LG_ID", r[0]);
            v.insert("USLUG_ID", r[1]);
            v.insert("NOMLS_ID", r[2]);
            v.insert("NASKOLKONACH", r[3]);
            v.insert("TARIF", r[4]);
            v.insert("SUMMA", rateDaysPart(sign * whole, m.days, m.monthDays));
            v.insert("ZACHTONACH_ID", r[6]);
            v.insert("DOLI_ID", r[7]);
            v.insert("GILEC_ID", r[8]);
            v.insert("VIDNACH_ID", r[9]);
            v.insert("USLUGS_ID", r[10]);
            v.insert("DOP_LGOTU", r[11]);
            v.insert("LGOTU_ID", r[12]);
            // The whole month's amounts, as the benefit loss of the month was.
            v.insert("SUMMAOLD", pass == 0 ? Decimal::kopecks(0) - whole : Decimal::kopecks(0));
            v.insert("SUMMANEW", pass == 0 ? Decimal::kopecks(0) - whole : whole);
            const QStringList &names = benefitInputs();
            for (int i = 0; i < names.size(); ++i)
                benefits.setParam(i, v.value(names[i]));
            benefits.exec();
            ++benefitRows;
        });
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
    try {
        tr.start();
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
        tr.commit();
    } catch (...) {
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
    return out;
}

QList<RateMonthRow> readRateMonths(fb::Database &main, int document)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(
        " select STAVKIPER_RASHET_NPP, STAVKIPER_RASHET_YEAR_A, STAVKIPER_RASHET_MONTH_A, STAVKIPER_RASHET_DATEN_A, "
        " STAVKIPER_RASHET_DATEE_A, STAVKIPER_RASHET_DNEY_A, STAVKIPER_RASHET_DNEY_M, STAVKIPER_RASHET_RASCHET_A, "
        " STAVKIPER_RASHET_FILEDA, STAVKIPER_RASHET_NAMEPERIOD_A, STAVKIPER_RASHET_NAMEFILE_A, "
        " STAVKIPER_RASHET_NAMEPUT_A from T_STAVKIPER_RASHET where STAVKIPER_RASHET_STAVKIPER_ID = ? "
        " order by STAVKIPER_RASHET_NPP "));
    q.setParam(0, document);
    q.open();
    QList<RateMonthRow> rows;
    for (; !q.eof(); q.next()) {
        RateMonthRow r;
        r.key = intOf(q.field(0));
        r.document = document;
        r.year = intOf(q.field(1));
        r.month = intOf(q.field(2));
        r.firstDay = intOf(q.field(3));
        r.lastDay = intOf(q.field(4));
        r.days = intOf(q.field(5));
        r.monthDays = intOf(q.field(6));
        r.calculate = intOf(q.field(7), -1);
        r.fileFound = intOf(q.field(8), -1);
        r.periodName = q.field(9).toString();
        r.fileName = q.field(10).toString();
        r.folder = q.field(11).toString();
        rows << r;
    }
    q.transaction()->commit();
    return rows;
}

void deleteRateDocument(fb::Database &main, int document)
{
    // The document goes with everything that hangs on it, or not at all.
    fb::Transaction tr(&main);
    try {
        tr.start();
        execProc(main, tr, QStringLiteral("T_STAVKIPER_D"), {{QStringLiteral("STAVKIPER_NPP"), document}});
        execProc(main, tr, QStringLiteral("T_STAVKIPER_RASHET_D_SPR"),
                 {{QStringLiteral("STAVKIPER_RASHET_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_STAVKIPER_STAVKI_D_SPR"),
                 {{QStringLiteral("STAVKIPER_STAVKI_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_NACHFULLPER_D_STAVKI"),
                 {{QStringLiteral("NACHFULLPER_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_STAVKI"),
                 {{QStringLiteral("LGPOTERIFULLPER_STAVKIPER_ID"), document}});
        tr.commit();
    } catch (...) {
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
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

RateRunOutcome runRateRecalc(fb::Database &main, int document, const QList<RateMonthRow> &rows,
                             const RateRunOptions &o)
{
    RateRunOutcome out;
    auto step = [&](int index, const char *name) {
        if (o.midway)
            o.midway(index, QString::fromLatin1(name));
    };
    fb::Transaction tr(&main);
    try {
        if (!main.isOpen())
            main.open();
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
        const QSet<int> accounts(accountList.begin(), accountList.end());
        const QList<RateLine> lines = readRateLines(main, document);
        if (needsMain) {
            // The main database is copied as it stands before the run writes.
            main.close();
            o.copies->copyMain();
            main.open();
        }

        // The old results are replaced in one transaction, committed after
        // the last month: a run cut anywhere leaves them as they were.
        tr.start();
        execProc(main, tr, QStringLiteral("T_NACHFULLPER_D_STAVKI"), {{QStringLiteral("NACHFULLPER_STAVKIPER_ID"), document}});
        execProc(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_STAVKI"),
                 {{QStringLiteral("LGPOTERIFULLPER_STAVKIPER_ID"), document}});
        PassWriter writer(main, tr, document);
        for (int i = 0; i < rows.size(); ++i) {
            const RateMonthRow &m = rows[i];
            if (!m.toCalculate())
                continue;
            if (o.monthStarted)
                o.monthStarted(i, m.periodName);
            const MonthSource source = monthSource(m, o.current);
            QString copyName;
            try {
                copyName = o.copies->monthCopy(source, m);
            } catch (const std::exception &e) {
                const QString file = source.fromMain ? QStringLiteral("основная база") : source.file;
                throw std::runtime_error(
                    (unreadableArchiveText(m.periodName, file) + QLatin1Char('\n') + QString::fromUtf8(e.what()))
                        .toStdString());
            }
            step(i, "copied");
            {
                std::unique_ptr<fb::Database> copy = o.copies->attach(copyName);
                fb::Transaction ctr(copy.get());
                auto compute = [&] {
                    ctr.start();
                    execProc(*copy, ctr, QStringLiteral("T_NACHFULL_DALL"));
                    execProc(*copy, ctr, QStringLiteral("T_LGPOTERIFULL_DALL"));
                    ctr.commit();
                    ctr.start();
                    for (const auto &[from, to] : accountRanges(*copy, ctr, accounts)) {
                        execProc(*copy, ctr, QStringLiteral("RASHET_NACH_RANGE"),
                                 {{QStringLiteral("LS_FROM"), from}, {QStringLiteral("LS_TO"), to}});
                        execProc(*copy, ctr, QStringLiteral("RASHET_LGOT_RANGE"),
                                 {{QStringLiteral("LS_FROM"), from}, {QStringLiteral("LS_TO"), to}});
                    }
                    ctr.commit();
                };
                try {
                    compute();
                    ctr.start();
                    writer.write(*copy, ctr, m, 0);
                    ctr.commit();
                    step(i, "old");
                    ctr.start();
                    for (const RateLine &l : lines)
                        execProc(*copy, ctr, QStringLiteral("T_STAVKI_U_TARIF"),
                                 {{QStringLiteral("STAVKI_NPP"), l.rate}, {QStringLiteral("STAVKI_TARIF"), l.tariff}});
                    ctr.commit();
                    compute();
                    ctr.start();
                    writer.write(*copy, ctr, m, 1);
                    ctr.commit();
                    step(i, "new");
                } catch (...) {
                    if (ctr.inTransaction())
                        ctr.rollback();
                    copy->close();
                    copy.reset();
                    o.copies->drop(copyName);
                    throw;
                }
                copy->close();
            }
            o.copies->drop(copyName);
        }
        step(-1, "write");
        // The service replacement takes one account: every account of the list.
        for (int account : accountList) {
            execProc(main, tr, QStringLiteral("RASHET_ZAMENA_USLUG_NACHPER"), {{QStringLiteral("NOMLS_ID"), account}});
            execProc(main, tr, QStringLiteral("RASHET_ZAMENA_USLUG_LGOTPER"), {{QStringLiteral("NOMLS_ID"), account}});
        }
        step(-1, "written");
        tr.commit();
        out.written = true;
        out.chargeRows = writer.chargeRows;
        out.benefitRows = writer.benefitRows;
    } catch (const fb::Error &e) {
        if (tr.inTransaction())
            tr.rollback();
        out.error = e.message();
    } catch (const std::exception &e) {
        if (tr.inTransaction())
            tr.rollback();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

} // namespace billing
