// "Поступления по л.с." run through its menu command over three months, with
// a selection of every account, to PDF, on the generated office (10,000
// accounts x 12 services unless given; one payment per account and service,
// benefit losses on one account in ten); then details of random accounts of
// both kinds (payments by service, benefit losses by benefit and service).
//
//   bench_drilldown [accounts] [services] [details]   (QT_QPA_PLATFORM=offscreen)
//
// Floors of the same run: the plain list of bench_reportpages built and
// written for as many pages as the command's report; per detail, one plain
// grouped SELECT of the same rows, run alternately with it three times and
// both taken at their best. Goals: the command at least 0.7 of the plain
// page rate; each detail within 2x of its SELECT.
#include "benchoffice.h"
#include "plainlist.h"
#include "sourcedir.h"
#include "billing/rebuildamountsdue.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "platform/reporttemplate.h"
#include "program/registerall.h"
#include "reports/frame.h"
#include "reports/kindcommands.h"
#include "reports/ledgerstatements.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include "benchclock.h"
#include "platform/fbbeside.h"

#include <future>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

void exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
    tr.commit();
}

// The plain list grown to `pages` pages, built and written.
double plainPages(int pages, const QString &pdf, double *cpu = nullptr)
{
    const double c0 = benchclock::cpuSeconds();
    QElapsedTimer t;
    t.start();
    const report::Template tpl = report::Template::parse(QString::fromUtf8(benchlist::kTemplate), QStringLiteral("bench.rpt"));
    const int perPage = int((tpl.contentHeight() - 10 - 6 - 6) / 5);
    const report::RecordsDataSource src = benchlist::rows(perPage * pages);
    report::Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
    report::Report r(vars);
    r.setTemplate(tpl);
    r.setDataSource(QStringLiteral("rows"), &src);
    const auto p = r.prepare();
    report::exportPdf(*p, pdf);
    if (cpu)
        *cpu = benchclock::cpuSeconds() - c0;
    return seconds(t);
}

// One plain grouped select; its time (and CPU time).
double plainSelect(fb::Database &db, const QString &sql, const QList<fb::Value> &params, double *cpu = nullptr)
{
    const double c0 = benchclock::cpuSeconds();
    QElapsedTimer t;
    t.start();
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    qint64 rows = 0;
    q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
    tr.commit();
    if (cpu)
        *cpu = benchclock::cpuSeconds() - c0;
    return seconds(t);
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    const int details = argc > 3 ? atoi(argv[3]) : 200;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        benchoffice::rebuildMarch2010(main, nach, accounts);
        // One payment per account and service, registered over March to May.
        exec(nach, QStringLiteral(
                       "insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, "
                       "KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT, "
                       "KOPLATEOPLAT_SETTINGS_MONTH, KOPLATEOPLAT_SETTINGS_YEAR) "
                       "select KOPLATE_NOMLS_ID, KOPLATE_USLUGS_ID, 1 + mod(KOPLATE_NOMLS_ID, 30), "
                       "dateadd(mod(KOPLATE_NOMLS_ID * 7 + KOPLATE_USLUGS_ID, 92) day to date '2010-03-01'), "
                       "coalesce(KOPLATE_SUMM_USLUG, 0) + 1, 2, 2010 "
                       "from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
        for (int m = 3; m <= 4; ++m)
            fb::execute(nach, QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, 2010)"),
                        {m == 3 ? QStringLiteral("Апрель 2010") : QStringLiteral("Май 2010"), m});
        // Benefit losses and their corrections on one account in ten.
        exec(main, QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, "
                                  "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH) "
                                  "select (select min(LG_NPP) from S_LG), USLUGS_ID, LS_NPP, mod(LS_NPP * USLUGS_ID, 997) / 10.0, 1 "
                                  "from T_LS cross join S_USLUGS where mod(LS_NPP, 10) = 0"));
        exec(main, QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_LG_ID, LGPOTERIFULLPER_USLUGS_ID, "
                                  "LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SUMMA) "
                                  "select (select min(LG_NPP) from S_LG), USLUGS_ID, LS_NPP, -1 "
                                  "from T_LS cross join S_USLUGS where mod(LS_NPP, 20) = 0"));
        std::printf("office: %d accounts x %d services, paid over three months, losses on one account in ten, in %.1f s\n",
                    accounts, services, seconds(t));

        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(main.databaseName());
        a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabase1.open();
        a.IBDatabaseNach.setDatabaseName(nach.databaseName());
        a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabaseNach.open();
        a.DbFolder = folder;
        a.ProgramFolder = benchSourceDir(); // its Report/
        a.CurrentUserId = 1;
        program::registerAllWindows();

        // The command, its dialog answered as a user would: March to May,
        // every account.
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&answer] {
            auto *d = qobject_cast<selections::ReportDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            answer.stop();
            d->fromCombo->setCurrentIndex(d->fromCombo->findText(QStringLiteral("Март 2010")));
            d->toCombo->setCurrentIndex(d->toCombo->findText(QStringLiteral("Май 2010")));
            d->otborKey->setMinimum(-100000);
            d->otborKey->setValue(-1);
            d->ok();
        });
        // The command to PDF, against the plain list of as many pages.
        struct CommandRun {
            report::PreviewWindow *w = nullptr;
            double built = 0, command = 0, cpu = 0, plain = 0, plainCpu = 0;
            int pages = 0;
        };
        auto runCommand = [&] {
            CommandRun run;
            answer.start();
            const double c0 = benchclock::cpuSeconds();
            QElapsedTimer c;
            c.start();
            run.w = reports::runKindCommand(*reports::findKindCommand(QStringLiteral("N53")));
            if (!run.w)
                throw std::runtime_error("no report");
            run.built = seconds(c);
            QString error;
            if (!report::exportPdf(run.w->report(), QDir(folder).filePath(QStringLiteral("paid.pdf")), &error))
                throw std::runtime_error(error.toStdString());
            run.command = seconds(c);
            run.cpu = benchclock::cpuSeconds() - c0;
            run.pages = run.w->report().pageCount();
            run.plain = plainPages(run.pages, QDir(folder).filePath(QStringLiteral("plain.pdf")), &run.plainCpu);
            return run;
        };
        auto printRun = [](const CommandRun &run) {
            std::printf("  command %.2f s (dialog to preview %.2f s): %.1f pages/s; plain list %.2f s: %.1f pages/s\n",
                        run.command, run.built, run.pages / run.command, run.plain, run.pages / run.plain);
            std::printf("  rate ratio %.2f (goal >= 0.7); CPU: command %.2f s, plain %.2f s, ratio %.2f\n",
                        (run.pages / run.command) / (run.pages / run.plain), run.cpu, run.plainCpu, run.plainCpu / run.cpu);
        };
        const CommandRun first = runCommand();
        std::printf("\n\"Поступления по л.с.\" March to May, every account: %d pages (%s to %s)\n", first.pages,
                    qPrintable(a.ReportDateFrom.toString(Qt::ISODate)), qPrintable(a.ReportDateTo.toString(Qt::ISODate)));
        printRun(first);
        delete first.w;
        // Run again: the lists already hold every account, so its OK keeps them.
        const CommandRun again = runCommand();
        std::printf("  again, the report account lists already holding every account:\n");
        printRun(again);
        delete again.w;
        {
            // Where the command's time goes: the selection step of its OK
            // (every account into both lists, emptied first; then kept as
            // they are) and the kind's build alone.
            selections::ClearReportAccounts(a.CurrentUserId);
            QElapsedTimer s;
            s.start();
            selections::runSelectionStep(-1);
            const double step = seconds(s);
            s.restart();
            selections::runSelectionStep(-1);
            const double kept = seconds(s);
            s.restart();
            reports::prepareKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"));
            const double kind = seconds(s);
            const selections::SqlPart sums = reports::paymentSumsQuery(reports::PaymentGrouping::Account, a.ReportDateFrom,
                                                                       a.ReportDateTo, true);
            QList<fb::Value> params = sums.params;
            const double read = plainSelect(nach, sums.sql, params);
            const selections::SqlPart bare = reports::paymentSumsQuery(reports::PaymentGrouping::Account, a.ReportDateFrom,
                                                                       a.ReportDateTo, false);
            const double bareRead = plainSelect(nach, bare.sql, bare.params);
            std::printf("  of which: selection step %.2f s (%.2f s when the lists are kept), the kind's build %.2f s "
                        "(its sums' select %.2f s, %.2f s without the account list)\n",
                        step, kept, kind, read, bareRead);
            // The fill of every account step by step, from emptied lists.
            selections::ClearReportAccounts(a.CurrentUserId);
            selections::ReportAccountList list(a.IBDatabase1, a.IBDatabaseNach);
            QList<std::pair<QString, double>> steps;
            QString current = QStringLiteral("start");
            s.restart();
            list.midway = [&](const QString &name) {
                steps.append({current, seconds(s)});
                current = name;
                s.restart();
            };
            list.fill(-1, a.CurrentUserId);
            steps.append({current, seconds(s)});
            std::printf("  the fill of every account, step by step:");
            for (const auto &[name, secs] : steps)
                std::printf(" %s %.3f s;", qPrintable(name), secs);
            std::printf("\n");
        }

        {
            // The sums' select split by account key into parts, each on a
            // connection of its own: every part alone, one after the other,
            // then all at once on threads (wall and processor seconds). Tells
            // whether the engine runs reads of one table on several
            // attachments side by side.
            const QDate from(2010, 3, 1), to(2010, 5, 31);
            const QString sumsSql = QStringLiteral(
                "select KOPLATEOPLAT_NOMLS_ID, sum(coalesce(KOPLATEOPLAT_OPLAT,0)) from T_KOPLATEOPLAT "
                "where KOPLATEOPLAT_NOMLS_ID >= ? and KOPLATEOPLAT_NOMLS_ID < ? "
                "and KOPLATEOPLAT_PAY_REESTR_DATE between ? and ? group by 1");
            const qint64 low = benchoffice::count(main, "select min(LS_NPP) from T_LS");
            const qint64 high = benchoffice::count(main, "select max(LS_NPP) from T_LS") + 1;
            for (const int parts : {2, 4}) {
                std::vector<fb::PendingConnection> beside;
                for (int i = 0; i < parts; ++i)
                    beside.push_back(fb::openBeside(nach));
                auto bounds = [&](int i) {
                    return QList<fb::Value>{low + i * (high - low) / parts, low + (i + 1) * (high - low) / parts, from, to};
                };
                for (int round = 0; round < 3; ++round) {
                    double wholeCpu = 0;
                    const double whole = plainSelect(nach, sumsSql, {low, high, from, to}, &wholeCpu);
                    QList<double> alone;
                    double aloneCpu = 0;
                    for (int i = 0; i < parts; ++i) {
                        double c = 0;
                        alone << plainSelect(*beside[i].get(), sumsSql, bounds(i), &c);
                        aloneCpu += c;
                    }
                    const double c0 = benchclock::cpuSeconds();
                    QElapsedTimer all;
                    all.start();
                    std::vector<std::future<double>> running;
                    for (int i = 0; i < parts; ++i)
                        running.push_back(std::async(std::launch::async, [&, i] {
                            return plainSelect(*beside[i].get(), sumsSql, bounds(i));
                        }));
                    QList<double> each;
                    for (std::future<double> &f : running)
                        each << f.get();
                    const double together = seconds(all), togetherCpu = benchclock::cpuSeconds() - c0;
                    double aloneSum = 0;
                    for (const double a : alone)
                        aloneSum += a;
                    std::printf("  the sums' select in %d parts by account key: whole %.3f s (CPU %.3f); parts one after "
                                "the other %.3f s (CPU %.3f, longest %.3f); all at once %.3f s (CPU %.3f, longest %.3f)\n",
                                parts, whole, wholeCpu, aloneSum, aloneCpu, *std::max_element(alone.begin(), alone.end()),
                                together, togetherCpu, *std::max_element(each.begin(), each.end()));
                }
                for (fb::PendingConnection &c : beside)
                    c.get()->close();
            }
        }

        // Details of random accounts, each against its plain grouped select.
        const QDate from(2010, 3, 1), to(2010, 5, 31);
        QRandomGenerator rng(52);
        for (const reports::DetailKind kind : {reports::DetailKind::Payments, reports::DetailKind::BenefitLosses}) {
            reports::DetailContext ctx;
            ctx.kind = kind;
            ctx.dateFrom = from;
            ctx.dateTo = to;
            // As a preview holds them: the books and the prepared statements.
            ctx.books = std::make_shared<const reports::DetailBooks>(reports::readDetailBooks());
            ctx.statements = reports::newDetailStatements();
            report::Report rep(a.reportVars);
            if (!loadReportTemplate(rep, kind == reports::DetailKind::Payments ? QStringLiteral("VseOplatiUsl.frf")
                                                                              : QStringLiteral("OborotkaLgUslug.frf")))
                throw std::runtime_error("no template");
            // Each detail and its select run alternately, three times each,
            // and each is taken at its best: a single run of a select under a
            // tenth of a millisecond is as much the scheduler's as the
            // engine's. One warm-up of both first, alike.
            auto detail = [&](int account, double *cpu) {
                const double c0 = benchclock::cpuSeconds();
                QElapsedTimer d;
                d.start();
                const auto p = reports::buildDetail(rep, ctx, account);
                const double dt = seconds(d);
                *cpu = benchclock::cpuSeconds() - c0;
                return dt;
            };
            auto select = [&](int account, double *cpu) {
                if (kind == reports::DetailKind::Payments)
                    return plainSelect(nach,
                                       QStringLiteral("select KOPLATEOPLAT_USLUGS_ID, sum(KOPLATEOPLAT_OPLAT) from T_KOPLATEOPLAT "
                                                      "where KOPLATEOPLAT_NOMLS_ID = ? and KOPLATEOPLAT_PAY_REESTR_DATE between ? and ? "
                                                      "group by 1"),
                                       {account, from, to}, cpu);
                return plainSelect(main,
                                   QStringLiteral("select LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, sum(LGPOTERIFULL_SUMMA) "
                                                  "from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = ? group by 1, 2"),
                                   {account}, cpu);
            };
            {
                double ignored;
                detail(10, &ignored);
                select(10, &ignored);
            }
            QList<double> ratios, detailTimes, selectTimes, cpuRatios;
            int within = 0, withinFirst = 0;
            for (int i = 0; i < details; ++i) {
                int account = 1 + int(rng.bounded(accounts));
                if (kind == reports::DetailKind::BenefitLosses)
                    account = qMax(10, account / 10 * 10); // an account with losses
                double dt = 1e9, st = 1e9, dcpu = 0, scpu = 0;
                for (int round = 0; round < 3; ++round) {
                    double c1 = 0, c2 = 0;
                    const double d1 = detail(account, &c1);
                    const double s1 = select(account, &c2);
                    if (round == 0 && d1 <= 2 * s1)
                        ++withinFirst;
                    if (d1 < dt) {
                        dt = d1;
                        dcpu = c1;
                    }
                    if (s1 < st) {
                        st = s1;
                        scpu = c2;
                    }
                }
                detailTimes << dt;
                selectTimes << st;
                ratios << dt / st;
                cpuRatios << dcpu / qMax(scpu, 1e-9);
                if (dt <= 2 * st)
                    ++within;
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("\n%d details %s: median %.2f ms, its select median %.2f ms; median ratio %.2f, "
                        "%d of %d within 2x at their best of three (goal: each; %d at the first), worst %.2f; "
                        "CPU median ratio %.2f\n",
                        details, kind == reports::DetailKind::Payments ? "VseOplatiUSL" : "LgUslLS",
                        median(detailTimes) * 1000, median(selectTimes) * 1000, median(ratios), within, details,
                        withinFirst, ratios.isEmpty() ? 0.0 : ratios.last(), median(cpuRatios));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
