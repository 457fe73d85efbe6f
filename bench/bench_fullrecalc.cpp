// The full recalculation of all accounts over a generated office of
// 10,000 accounts with 12 services each: RecalcAllAccountsFull as the menu
// runs it (the indexes kept on), the per-account pipeline (pernach_begin,
// pernachnewnew for every account, pernach_end), and as the floor one PSQL
// loop that inserts as many amount-due lines as a run wrote.
//
//   bench_fullrecalc [--call-per-account] [--switch-indexes] [--cashier] [accounts] [services] [folder]
//   bench_fullrecalc --server [accounts] [services]
//   bench_fullrecalc --month [accounts] [services] [folder]   (QT_QPA_PLATFORM=offscreen;
//                                       DS_BENCH_NO_EPD=1 leaves the ЕПД's steps out;
//                                       DS_BENCH_FIRST_MONTH=1 gives the office no opening balances)
//
// Prints the times of the two runs, each followed by its floor taken right
// after it, and the ratio of each run to its floor; and after each run a hash
// of the ledger it left (the charges database's tables in the order of their
// keys, the keys left out; the closing balances and charges sorted): a change
// meant to leave the results as they are must leave it alike. With
// --server: RecalcAllAccountsFull on one set with forced writes on, first
// in-process and then through a Firebird server on loopback (the tests'
// fixture server), and the ratio of the two. With --cashier: after a quiet
// run (so that the accounts have amounts due), a cashier on connections of
// his own saves payments one after another while RecalcAllAccountsFull runs,
// and how long each save took and what it was told are summed up (how long
// a cashier waits beside the run), with how often the run waited for him. With --month: one month of the
// office end to end through the commands' own functions (the full
// recalculation, the ЕПД of every account to PDF, the month change), each
// step's time, its ratio to the floor its own benchmark uses and the peak
// memory of the step.
#include "billing/fullrecalc.h"
#include "billing/monthchange.h"
#include "payments/paymentstore.h"
#include "benchoffice.h"
#include "fbserver.h"
#include "plainlist.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/reportpreview.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/epdprint.h"
#include "shell/dbadmin.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include "benchclock.h"

namespace {

int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

using benchoffice::installOffice;

// The hash of the period's ledger: the charges database's tables row by row in
// the order of their generated keys (left out, as they go on from run to
// run), the main database's closing balances and charges as sorted rows.
QByteArray ledgerHash(fb::Database &main, fb::Database &nach)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    auto add = [&hash](fb::Database &db, const QString &table, const QString &key, bool keyOrder) {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select * from %1 order by %2").arg(table, keyOrder ? key : QStringLiteral("1")));
        QStringList rows;
        q.openEach([&](const QVector<fb::Value> &row) {
            QStringList cells;
            for (int c = 0; c < row.size(); ++c)
                if (q.columns()[c].name != key)
                    cells << (row[c].isNull() ? QStringLiteral("<null>") : row[c].toString());
            rows << cells.join(QLatin1Char('|'));
        });
        q.transaction()->commit();
        if (!keyOrder)
            std::sort(rows.begin(), rows.end());
        hash.addData(table.toUtf8());
        for (const QString &r : rows)
            hash.addData(r.toUtf8() + '\n');
    };
    for (const char *t : {"T_KOPLATE", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"}) {
        const QString table = QString::fromLatin1(t);
        add(nach, table, table.mid(2) + QStringLiteral("_NPP"), true);
    }
    add(nach, QStringLiteral("T_LS"), QStringLiteral("-"), false);
    for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT", "T_PENI_OUT", "T_NACHFULL", "T_LGPOTERIFULL"}) {
        const QString table = QString::fromLatin1(t);
        add(main, table, table.mid(2) + QStringLiteral("_NPP"), false);
    }
    return hash.result().toHex().left(16);
}

// Processor seconds of this process's child processes that are still
// running (the loopback server), read from /proc.
double childrenCpuSeconds()
{
    double sum = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &t : tasks) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(t));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 12)
                sum += (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return sum;
}

// The server mode's profile: each step's heading with its wall seconds and
// the processor seconds of this process and of the server, so that the
// in-process and the server run compare step by step.
std::function<void(const QString &)> serverModeSteps()
{
    struct State {
        QElapsedTimer since;
        double cpu = 0, serverCpu = 0;
        QString heading;
    };
    auto s = std::make_shared<State>();
    return [s](const QString &line) {
        if (line.startsWith(QStringLiteral("Начало"))) {
            s->since.start();
            s->cpu = benchclock::cpuSeconds();
            s->serverCpu = childrenCpuSeconds();
        } else if (line.startsWith(QStringLiteral("Конец")) && s->since.isValid()) {
            std::printf("    %7.2f s  CPU %6.2f s + server %6.2f s  %s\n", s->since.nsecsElapsed() / 1e9,
                        benchclock::cpuSeconds() - s->cpu, childrenCpuSeconds() - s->serverCpu,
                        s->heading.toUtf8().constData());
        } else if (!line.isEmpty()) {
            s->heading = line;
        }
    };
}
// The floor of a run: one PSQL loop inserting the run's own lines again,
// every column, into another month (best of three). It is taken right after
// each run, so that a run and its floor see the machine alike: taken once
// after both runs, a slow minute under one run and a fast one under the floor
// moved the ratio by half.
class LedgerFloor {
public:
    explicit LedgerFloor(fb::Database &nach)
        : m_nach(nach)
    {
    }

    void measure(double &floorSec, double &floorCpu)
    {
        if (m_cols.isEmpty()) {
            fb::Query q(&m_nach);
            q.setSql(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = "
                                    "'T_KOPLATE' and rdb$field_name not in ('KOPLATE_NPP', 'KOPLATE_SALDO_OUT', "
                                    "'KOPLATE_RSUMMA') order by rdb$field_position"));
            q.open();
            for (int i = 0; !q.eof(); q.next(), ++i) {
                m_cols << q.field(0).toString();
                m_vars << QStringLiteral(":V%1").arg(i);
                m_decl << QStringLiteral("declare V%1 type of column T_KOPLATE.%2;").arg(i).arg(m_cols.last());
                m_values << (m_cols.last() == QLatin1String("KOPLATE_SETTINGS_MONTH") ? QStringLiteral("11")
                                                                                      : m_vars.last());
            }
            q.transaction()->commit();
        }
        floorSec = 1e9;
        floorCpu = 1e9;
        QElapsedTimer ft;
        for (int pass = 0; pass < 3; ++pass) {
            fb::Transaction tr(&m_nach);
            fb::Query ins(&m_nach, &tr);
            ins.setParamCheck(false);
            ins.setSql(QStringLiteral("execute block as\n%1\nbegin\n for select %2 from T_KOPLATE "
                                      "where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 into %3 do\n"
                                      "  insert into T_KOPLATE (%2) values (%4);\nend")
                           .arg(m_decl.join('\n'), m_cols.join(QStringLiteral(", ")), m_vars.join(QStringLiteral(", ")),
                                m_values.join(QStringLiteral(", "))));
            ft.start();
            const double cpu0 = benchclock::cpuSeconds();
            ins.exec();
            tr.commit();
            floorSec = qMin(floorSec, ft.nsecsElapsed() / 1e9);
            floorCpu = qMin(floorCpu, benchclock::cpuSeconds() - cpu0);
            fb::execute(m_nach, QStringLiteral("execute procedure T_KOPLATE_DLSA(11, 2010)"));
        }
        // The deleted copies are collected here, not by the next run.
        count(m_nach, QStringLiteral("select count(*) from T_KOPLATE"));
        std::printf("floor: one PSQL loop inserting %d T_KOPLATE rows, every column: %.2f s (CPU %.2f s)\n",
                    count(m_nach, QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 "
                                                 "and KOPLATE_SETTINGS_MONTH = 2")),
                    floorSec, floorCpu);
    }

private:
    fb::Database &m_nach;
    QStringList m_cols, m_vars, m_decl, m_values;
};

// One RecalcAllAccountsFull over the set of `folder` opened under `prefix`
// ("" in-process, "host:" through a server); seconds.
double timeFull(const QString &prefix, const QString &folder)
{
    fb::Database main(prefix + QDir(folder).filePath(schema::kMainFile));
    fb::Database nach(prefix + QDir(folder).filePath(schema::kChargesFile));
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    nach.setParams({QStringLiteral("lc_ctype=UTF8")});
    main.open();
    nach.open();
    billing::FullRecalc full(main, nach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
    full.IndexSwitching = true;
    full.log = serverModeSteps();
    QElapsedTimer t;
    t.start();
    full.RecalcAllAccountsFull();
    const double sec = t.nsecsElapsed() / 1e9;
    std::printf("  %d amount-due lines\n", count(nach, QStringLiteral("select count(*) from T_KOPLATE")));
    return sec;
}

int serverMode(int accounts, int services)
{
    testsupport::FirebirdServer server;
    const QString why = testsupport::FirebirdServer::unavailableReason();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no Firebird server on this machine: %s\n", why.toLocal8Bit().constData());
        return 2;
    }
    QString err;
    if (!server.start(&err)) {
        std::fprintf(stderr, "the server did not start: %s\n", err.toLocal8Bit().constData());
        return 2;
    }
    const QString folder = server.dataFolder() + QStringLiteral("/office");
    schema::CreateOptions opt;
    opt.forcedWrites = true;
    opt.periodYear = 2010;
    opt.periodMonth0 = 2;
    schema::createDatabaseSet(folder, opt);
    {
        fb::Database main(QDir(folder).filePath(schema::kMainFile));
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        installOffice(main, accounts, services);
    }
    std::printf("office: %d accounts x %d services, forced writes on\n", accounts, services);
    // A first run fills the ledger, so that both timed runs replace one.
    timeFull(QString(), folder);
    const double embedded = timeFull(QString(), folder);
    std::printf("RecalcAllAccountsFull in-process: %.2f s\n", embedded);
    const double remote = timeFull(server.host() + QLatin1Char(':'), folder);
    std::printf("RecalcAllAccountsFull on the server (%s): %.2f s\n", server.host().toUtf8().constData(), remote);
    std::printf("ratio server / in-process: %.2f (goal: at most 1.5)\n", remote / embedded);
    return 0;
}

// ------------------------------------------------------------ one month

// The process's memory: the peak since the last reset (VmHWM) and the
// present (VmRSS), in MB. Writing "5" to clear_refs starts the peak anew, so
// each step's figure is its own, not an earlier step's or floor's.
void resetPeakMemory()
{
#ifdef __GLIBC__
    // What an earlier step freed goes back to the system first.
    malloc_trim(0);
#endif
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.mid(0, 3).join(' ');
}

// One step of the month: wall and CPU seconds, the floor and the ratio, the
// peak memory of the step.
struct MonthStep {
    const char *name = "";
    double sec = 0, cpu = 0, peakMb = 0;
    QByteArray load;
    QString floorText, ratioText;
};

class StepClock {
public:
    void start()
    {
        resetPeakMemory();
        m_cpu = benchclock::cpuSeconds();
        m_t.start();
    }
    void stop(MonthStep &s)
    {
        s.sec = m_t.nsecsElapsed() / 1e9;
        s.cpu = benchclock::cpuSeconds() - m_cpu;
        s.peakMb = statusMb("VmHWM:");
        s.load = loadAverage();
        std::printf("%s: %.2f s (CPU %.2f s), peak memory %.0f MB (now %.0f MB), load %s\n", s.name, s.sec, s.cpu,
                    s.peakMb, statusMb("VmRSS:"), s.load.constData());
    }

private:
    QElapsedTimer m_t;
    double m_cpu = 0;
};

// One month of the office end to end through the commands' own functions:
// the full recalculation as the menu runs it, the ЕПД of every account to a
// PDF as the main menu's whole-base print and the preview's PDF save do, and
// the month change as its dialog runs it after its recalculation box.
int monthMode(int argc, char **argv)
{
    QApplication qapp(argc, argv); // the ЕПД draws its pages
    const int accounts = benchoffice::argOr(argc, argv, 1, 10000);
    const int services = benchoffice::argOr(argc, argv, 2, 12);
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
    QList<MonthStep> steps;
    StepClock clock;
    // Nobody answers a box here: each is recorded instead of shown (and
    // answered as its first button would be), and a step that showed one
    // ends the month with its text, so that the run never stops waiting
    // for an answer and never goes on past a question unseen.
    msg::Script boxes;
    const auto noBoxes = [&boxes](const char *step) {
        if (boxes.shown().isEmpty())
            return;
        for (const msg::Shown &b : boxes.shown())
            std::fprintf(stderr, "%s showed \"%s\": %s\n", step, qPrintable(b.caption), qPrintable(b.text.simplified()));
        throw std::runtime_error("a step asked or told the user something");
    };
    try {
        benchoffice::ReportOffice office(accounts, services, keep);
        // A running office's: its month change carries into last month's
        // opening rows (DS_BENCH_FIRST_MONTH=1: none, an office's first change).
        const bool firstMonth = qEnvironmentVariableIntValue("DS_BENCH_FIRST_MONTH") == 1;
        if (!firstMonth)
            office.addOpeningBalances();
        std::printf("office: %d accounts x %d services%s generated in %.1f s, load %s\n", accounts, services,
                    firstMonth ? " (no opening balances)" : " with last month's opening balances", office.madeSeconds,
                    loadAverage().constData());
        // The program's own connections only: the month change copies the
        // main file, which no other attachment of this process may hold.
        office.set.main.close();
        office.set.nach.close();
        office.attachApp();
        program::registerAllWindows();
        AppContext &a = app();
        const QString mainPath = office.set.main.databaseName();

        // 1. The full recalculation, as "Пересчитать начисления всех л.с"
        // runs it: indexes switching asked for, the connections opened anew
        // after it.
        {
            MonthStep s;
            s.name = "1. full recalculation";
            billing::FullRecalc full(a.IBDatabase1, a.IBDatabaseNach, period);
            full.IndexSwitching = true;
            QElapsedTimer since;
            full.log = [&since](const QString &line) {
                if (!line.isEmpty() && !line.startsWith(QStringLiteral("Начало")) && !line.startsWith(QStringLiteral("Конец")))
                    std::printf("  %7.2f s  %s\n", since.elapsed() / 1000.0, line.toUtf8().constData());
            };
            since.start();
            clock.start();
            full.RecalcAllAccountsFull();
            clock.stop(s);
            for (fb::Database *d : {&a.IBDatabase1, &a.IBDatabaseNach}) {
                d->close();
                d->open();
            }
            std::printf("  %d amount-due lines\n", count(a.IBDatabaseNach, QStringLiteral("select count(*) from T_KOPLATE")));
            double floorSec = 0, floorCpu = 0;
            LedgerFloor(a.IBDatabaseNach).measure(floorSec, floorCpu);
            s.floorText = QStringLiteral("%1 s").arg(floorSec, 0, 'f', 2);
            s.ratioText = QStringLiteral("%1 (goal at most 3), in CPU time %2")
                              .arg(s.sec / floorSec, 0, 'f', 1)
                              .arg(s.cpu / floorCpu, 0, 'f', 1);
            noBoxes(s.name);
            steps << s;
        }

        // DS_BENCH_NO_EPD=1 leaves the ЕПД's two steps out (runs that time
        // the recalculation and the month change only).
        if (qEnvironmentVariableIntValue("DS_BENCH_NO_EPD") != 1) {
            // 2. The ЕПД of every account, "EPDGostFull" without a selection, to
            // PDF. Its floor is the kind built straight from the ledger rows
            // without the command, taken after it (the command's run warms the
            // caches for the floor, which flatters the floor, not the command).
            {
                MonthStep s;
                s.name = "2. ЕПД of every account to PDF";
                const QString kind = QStringLiteral("EPDGostFull");
                const QString pdf = office.file(QStringLiteral("epd.pdf"));
                clock.start();
                const reports::epd::MainMenuFiles files = reports::epd::writeMainMenuEpd(
                    kind, reports::epd::EpdOptions(), false, 2, 2010, pdf, office.file(QStringLiteral("epd_shares.pdf")));
                clock.stop(s);
                if (!files.whole.built)
                    throw std::runtime_error("no report built");
                const int pages = files.whole.pages + files.shares.pages;
                std::printf("  %d pages, %.1f pages/s, PDF %.0f MB; held at once: %d ledger rows, %d pages\n", pages,
                            pages / s.sec, QFileInfo(pdf).size() / 1048576.0,
                            reports::epd::state().ledgerRowsHeldPeak, files.whole.pagesHeldPeak);
                if (keep.isEmpty()) {
                    QFile::remove(pdf);
                    QFile::remove(office.file(QStringLiteral("epd_shares.pdf")));
                }

            // The floor: the kind built straight from the ledger rows into
                // its PDF, without the command around it.
                a.EpdBankPercent = Decimal::fromInt(-1);
                const double floorCpu0 = benchclock::cpuSeconds();
                QElapsedTimer t;
                t.start();
                reports::epd::selectLedgerRows({.month = 2, .year = 2010});
                const reports::KindPdf straight =
                    reports::writeKindPdf(kind, QStringLiteral("epd.frf"), office.file(QStringLiteral("floor.pdf")));
                benchlist::Timed floor;
                floor.pages = straight.pages;
                floor.total = benchlist::seconds(t);
                const double floorCpu = benchclock::cpuSeconds() - floorCpu0;
                reports::epd::state().filter.reset();
                if (keep.isEmpty())
                    QFile::remove(office.file(QStringLiteral("floor.pdf")));
                std::printf("floor (the kind straight into its PDF): %d pages in %.2f s = %.1f pages/s\n", floor.pages,
                            floor.total, floor.rate());
                s.floorText = QStringLiteral("%1 s").arg(floor.total, 0, 'f', 2);
                s.ratioText = QStringLiteral("%1 of the floor's rate (goal at least 0.9), in CPU time %2")
                                  .arg((pages / s.sec) / floor.rate(), 0, 'f', 2)
                                  .arg((pages / s.cpu) / (floor.pages / floorCpu), 0, 'f', 2);
                noBoxes(s.name);
                steps << s;
            }

        // 2b. The same documents into the preview, as "Отчеты" > "ЕПД" shows
            // them: the time until the preview has its first page, the whole
            // time, the compact pages' bytes and the step's peak memory (goal:
            // at most 1 GB for 100,000 accounts). Its floor is step 2's time to
            // the PDF file.
            {
                MonthStep s;
                s.name = "2b. ЕПД of every account, preview";
                const double pdfSec = steps.last().sec;
                QElapsedTimer sinceStart;
                double firstPageSec = -1;
                clock.start();
                sinceStart.start();
                const QList<report::PreviewWindow *> shown = reports::epd::previewMainMenuEpd(
                    QStringLiteral("EPDGostFull"), reports::epd::EpdOptions(), false, 2, 2010, nullptr,
                    [&](report::PreviewWindow &) {
                        if (firstPageSec < 0)
                            firstPageSec = sinceStart.nsecsElapsed() / 1e9;
                    });
                clock.stop(s);
                if (shown.isEmpty())
                    throw std::runtime_error("no preview shown");
                int pages = 0;
                qint64 bytes = 0;
                for (report::PreviewWindow *w : shown) {
                    pages += w->pageCount();
                    if (const auto compact = w->compactHandle().lock())
                        bytes += compact->pages.bytes();
                }
                std::printf("  %d pages, first page shown after %.2f s, compact pages %.1f MB = %lld bytes a page\n",
                            pages, firstPageSec, bytes / 1048576.0, pages ? bytes / pages : 0);
                qDeleteAll(shown);
                s.floorText = QStringLiteral("%1 s").arg(pdfSec, 0, 'f', 2);
                s.ratioText = QStringLiteral("%1 of the PDF's time; first page after %2 s; peak goal at most 1024 MB")
                                  .arg(s.sec / pdfSec, 0, 'f', 2)
                                  .arg(firstPageSec, 0, 'f', 2);
                noBoxes(s.name);
                steps << s;
            }

        }

        // 3. The month change as its dialog's "Ок" runs it once the
        // recalculation before is done: the exclusive mark, then the change.
        // Its floor, a gbak backup and restore of the same main database, is
        // taken first (the change itself moves the period on).
        {
            MonthStep s;
            s.name = "3. month change";
            const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), QString());
            const QString backup = office.file(QStringLiteral("bench.fbk"));
            const QString restored = office.file(QStringLiteral("bench.gdb"));
            a.IBDatabase1.close();
            QElapsedTimer t;
            t.start();
            const dbadmin::RunResult b = dbadmin::runAndWait(gbak, {QStringLiteral("-b"), mainPath, backup});
            const dbadmin::RunResult c = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), backup, restored});
            const double gbakSec = t.nsecsElapsed() / 1e9;
            QFile::remove(backup);
            QFile::remove(restored);
            if (!b.ok() || !c.ok()) {
                std::fprintf(stderr, "gbak failed: %s %s\n", qPrintable(b.output), qPrintable(c.output));
                return 1;
            }
            std::printf("floor: gbak backup + restore of the main database (%.0f MB): %.2f s\n",
                        QFileInfo(mainPath).size() / 1048576.0, gbakSec);
            a.IBDatabase1.open();

            clock.start();
            billing::ExclusiveMark mark(a.IBDatabase1);
            if (!mark.take()) {
                std::fprintf(stderr, "the exclusive mark was refused\n");
                return 1;
            }
            billing::MonthChange change(a.IBDatabase1, billing::DatabaseLocation::forLocalFile(mainPath));
            change.charges = &a.IBDatabaseNach;
            change.ledgerPeriod = billing::LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName};
            // Each step's start, so that the time beyond the floor shows where it goes.
            QElapsedTimer since;
            since.start();
            change.midway = [&since](const QString &step) {
                std::printf("  %7.2f s  %s\n", since.elapsed() / 1000.0, step.toUtf8().constData());
            };
            const billing::MonthChange::Result r = change.run(billing::MonthChangeOptions{});
            if (r != billing::MonthChange::Result::Done) {
                std::fprintf(stderr, "month change failed: %s\n", qPrintable(change.error));
                return 1;
            }
            mark.release();
            clock.stop(s);
            std::printf("  %lld opening balances carried\n",
                        benchoffice::count(a.IBDatabase1, "select count(*) from T_SALDO_IN"));
            s.floorText = QStringLiteral("%1 s").arg(gbakSec, 0, 'f', 2);
            s.ratioText = QStringLiteral("%1 (goal at most 1.2)").arg(s.sec / gbakSec, 0, 'f', 2);
            noBoxes(s.name);
            steps << s;
        }
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    std::printf("\none month of %d accounts x %d services:\n", accounts, services);
    double peak = 0;
    for (const MonthStep &s : steps) {
        std::printf("  %-32s %8.2f s (CPU %8.2f s)  floor %s  ratio %s  peak %.0f MB  load %s\n", s.name, s.sec, s.cpu,
                    qPrintable(s.floorText), qPrintable(s.ratioText), s.peakMb, s.load.constData());
        peak = qMax(peak, s.peakMb);
    }
    std::printf("  peak memory of the steps %.0f MB (goal at most 2048 MB)\n", peak);
    return 0;
}

// A cashier beside a run: payments of 10.00 to accounts in turn, a second
// at the window between two, each save timed, until told to stop.
struct CashierBeside {
    fb::Database main, nach;
    std::unique_ptr<payments::PaymentWriter> writer;
    int registerKey = 0;
    std::atomic<bool> stop{false};
    QList<double> booked, refused, notWritten; // seconds per save
    QString lastRefusal, lastNotice;
    std::atomic<int> notices{0};
    std::unique_ptr<QThread> thread;

    CashierBeside(const QString &mainName, const QString &chargesName, const billing::LedgerPeriod &period,
                  const QList<int> &accounts)
        : main(mainName), nach(chargesName)
    {
        for (fb::Database *d : {&main, &nach}) {
            d->setParams({QStringLiteral("lc_ctype=UTF8")});
            d->open();
        }
        writer = std::make_unique<payments::PaymentWriter>(main, nach, period);
        fb::Query q(&main);
        q.setSql(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) "
                                "values ('7', '2010-03-20') returning PAY_REESTR_NPP"));
        q.open();
        registerKey = int(q.field(0).toInt());
        q.close();
        q.transaction()->commit();
        thread.reset(QThread::create([this, period, accounts] {
            payments::SaveDialogue dialogue;
            dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
            dialogue.bookPenalty = [] { return false; };
            QString refusal;
            dialogue.refuse = [&refusal](const QString &t) { refusal = t; };
            dialogue.notice = [this](const QString &t) {
                ++notices;
                lastNotice = t;
            };
            for (int i = 0; !stop; ++i) {
                payments::Payment p;
                p.registerKey = registerKey;
                p.account = accounts[(i * 7919) % accounts.size()];
                p.month = period.month0;
                p.year = period.year;
                p.periodName = period.name;
                p.amount = Decimal(1000, 2);
                p.slice = accounts::DueSlice{QString(), -1, -1, -1};
                p.date = QDate(2010, 3, 20);
                refusal.clear();
                QElapsedTimer t;
                t.start();
                payments::SaveResult r = payments::SaveResult::Refused;
                try {
                    r = writer->save(p, payments::MarkBook(), dialogue);
                } catch (const fb::Error &e) {
                    refusal = e.message();
                }
                const double sec = t.nsecsElapsed() / 1e9;
                if (r == payments::SaveResult::Saved) {
                    booked << sec;
                } else if (r == payments::SaveResult::NotWritten) {
                    notWritten << sec; // nothing to spread over
                } else {
                    refused << sec;
                    lastRefusal = refusal;
                }
                QThread::msleep(1000);
            }
        }));
        thread->start();
    }
    ~CashierBeside()
    {
        stop = true;
        thread->wait();
    }
    void finish()
    {
        stop = true;
        thread->wait();
        auto sum = [](const QList<double> &l) {
            double a = 0, m = 0;
            for (double x : l) {
                a += x;
                m = std::max(m, x);
            }
            return std::make_pair(l.isEmpty() ? 0.0 : a / l.size(), m);
        };
        const auto [bAvg, bMax] = sum(booked);
        const auto [rAvg, rMax] = sum(refused);
        std::printf("cashier beside the run: %d saves booked (%.2f s on average, %.2f s at most), "
                    "%d refused (%.2f s on average, %.2f s at most)\n",
                    int(booked.size()), bAvg, bMax, int(refused.size()), rAvg, rMax);
        if (!notWritten.isEmpty())
            std::printf("  %d not written: no amounts due to spread over\n", int(notWritten.size()));
        if (!lastRefusal.isEmpty())
            std::printf("  refused with: %s\n", lastRefusal.simplified().toUtf8().constData());
        if (notices > 0)
            std::printf("  %d booked with their rebuild left to the run: %s\n", int(notices),
                        lastNotice.simplified().toUtf8().constData());
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--month") == 0) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::copy(argv + 2, argv + argc, argv + 1);
        return monthMode(argc - 1, argv);
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1 && qstrcmp(argv[1], "--server") == 0) {
        try {
            return serverMode(argc > 2 ? atoi(argv[2]) : 3000, argc > 3 ? atoi(argv[3]) : 12);
        } catch (const fb::Error &e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
    }
    // For comparison: --call-per-account, the pipeline's accounts one server
    // call each (as the account editor's run calls one); --switch-indexes,
    // both runs switch the indexes off and on whatever the period holds.
    bool callPerAccount = false, switchIndexes = false, cashier = false;
    for (int i = 1; i < argc;) {
        bool *flag = qstrcmp(argv[i], "--call-per-account") == 0 ? &callPerAccount
                     : qstrcmp(argv[i], "--switch-indexes") == 0  ? &switchIndexes
                     : qstrcmp(argv[i], "--cashier") == 0         ? &cashier
                                                                  : nullptr;
        if (!flag) {
            ++i;
            continue;
        }
        *flag = true;
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 2;
        schema::createDatabaseSet(folder, opt);
        fb::Database main(QDir(folder).filePath(schema::kMainFile));
        fb::Database nach(QDir(folder).filePath(schema::kChargesFile));
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        nach.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        nach.open();
        QElapsedTimer t;
        t.start();
        installOffice(main, accounts, services);
        std::printf("office: %d accounts x %d services generated in %.1f s\n", accounts, services, t.elapsed() / 1000.0);
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};

        QElapsedTimer step;
        double stepCpu = 0;
        auto stepTimes = [&step, &stepCpu](const QString &line) {
            // The step headings with the seconds (wall, CPU) since the run began.
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("Начало")) && !line.startsWith(QStringLiteral("Конец")))
                std::printf("  %7.2f s %7.2f s CPU  %s\n", step.elapsed() / 1000.0, benchclock::cpuSeconds() - stepCpu,
                            line.toUtf8().constData());
        };
        LedgerFloor floor(nach);
        auto floorNow = [&floor](double &floorSec, double &floorCpu) { floor.measure(floorSec, floorCpu); };

        // The cashier pays into a month already recalculated once, as in an
        // office: the accounts have amounts due to spread over, and the run
        // beside him replaces a whole period's ledger.
        if (cashier) {
            billing::FullRecalc quiet(main, nach, period);
            quiet.IndexSwitching = true;
            QElapsedTimer q;
            q.start();
            quiet.RecalcAllAccountsFull();
            std::printf("quiet run before the cashier's: %.2f s\n", q.elapsed() / 1000.0);
            for (fb::Database *d : {&main, &nach}) {
                d->close();
                d->open();
            }
        }
        billing::FullRecalc full(main, nach, period);
        full.IndexSwitching = true;
        full.FullIndexSwitching = switchIndexes;
        // Beside the cashier: how often the run waited for him and began a
        // step again.
        int restarts = 0;
        full.log = cashier ? std::function<void(const QString &)>([&stepTimes, &restarts](const QString &line) {
            if (line.startsWith(QStringLiteral("Ждем")) || line.startsWith(QStringLiteral("Строки л/с занимает")))
                ++restarts;
            stepTimes(line);
        })
                           : std::function<void(const QString &)>(stepTimes);
        step.start();
        t.restart();
        stepCpu = benchclock::cpuSeconds();
        std::unique_ptr<CashierBeside> beside;
        if (cashier)
            beside = std::make_unique<CashierBeside>(main.databaseName(), nach.databaseName(), period, full.accounts());
        try {
            full.RecalcAllAccountsFull();
        } catch (const fb::Error &) {
            if (beside) {
                beside->finish();
                std::printf("the run gave up after %.2f s, %d waits for the cashier\n", t.nsecsElapsed() / 1e9,
                            restarts);
            }
            throw;
        }
        const double fullSec = t.nsecsElapsed() / 1e9;
        if (beside) {
            beside->finish();
            beside.reset();
            std::printf("the run beside the cashier: done in %.2f s, %d waits for him\n", fullSec, restarts);
        }
        const double fullCpu = benchclock::cpuSeconds() - stepCpu;
        const int lines = count(nach, QStringLiteral("select count(*) from T_KOPLATE"));
        std::printf("RecalcAllAccountsFull (indexes %s): %.2f s (CPU %.2f s), %d amount-due lines\n",
                    switchIndexes ? "switched" : "kept on", fullSec, fullCpu, lines);
        std::printf("  ledger hash %s\n", ledgerHash(main, nach).constData());
        double fullFloor = 0, fullFloorCpu = 0;
        floorNow(fullFloor, fullFloorCpu);

        // The run window attaches again after every run, which also drops
        // the connection's rows of the buffers (temporary tables).
        for (fb::Database *d : {&main, &nach}) {
            d->close();
            d->open();
        }
        billing::FullRecalc pipeline(main, nach, period);
        pipeline.log = stepTimes;
        if (switchIndexes)
            pipeline.PipelineIndexSwitching = true;
        step.restart();
        t.restart();
        stepCpu = benchclock::cpuSeconds();
        pipeline.pernach_begin(true);
        if (callPerAccount)
            for (int a : pipeline.accounts())
                pipeline.pernachnewnew(a, true);
        else
            pipeline.pernachnewnew(pipeline.accounts(), true);
        // Where the accounts' calls end and pernach_end begins.
        stepTimes(QStringLiteral("(every account calculated)"));
        pipeline.pernach_end(true);
        const double pipeSec = t.nsecsElapsed() / 1e9;
        const double pipeCpu = benchclock::cpuSeconds() - stepCpu;
        std::printf("per-account pipeline: %.2f s (CPU %.2f s), %d amount-due lines\n", pipeSec, pipeCpu,
                    count(nach, QStringLiteral("select count(*) from T_KOPLATE")));
        std::printf("  ledger hash %s\n", ledgerHash(main, nach).constData());
        double pipeFloor = 0, pipeFloorCpu = 0;
        floorNow(pipeFloor, pipeFloorCpu);
        std::printf("ratio RecalcAllAccountsFull / its floor: %.1f (goal: at most 5), in CPU time %.1f; "
                    "against the lower floor of the two %.1f\n",
                    fullSec / fullFloor, fullCpu / fullFloorCpu, fullSec / qMin(fullFloor, pipeFloor));
        std::printf("ratio pipeline / its floor: %.1f (goal: at most 10), in CPU time %.1f; "
                    "against the lower floor of the two %.1f\n",
                    pipeSec / pipeFloor, pipeCpu / pipeFloorCpu, pipeSec / qMin(fullFloor, pipeFloor));

    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
