// The statements of the main menu on their command frame: which procedure
// a command calls with which bound arguments, that a statement reads the
// current user's listed accounts only, the register list and its date
// filter, the debtor sum, the saved report reopened without databases, the
// benefit corrections under a selection, and the failures.
#include "../selections/selectionfixture.h"

#include "billing/rebuildamountsdue.h"
#include "ledgerfixtures.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "platform/reporttextfit.h"
#include "reports/statementframe.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialogs.h"
#include "selections/sumedit.h"
#include "shell/reportlookup.h"
#include "shell/smalldialogs.h"
#include "waitguard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>

using namespace fixture;
using selections::ReportDialog;

namespace {

const char *kTurnoverOut =
    "GROUP_NAME VARCHAR(250), NAME VARCHAR(250), NAME2 VARCHAR(250), SALDO_IN NUMERIC(18,2), NACH NUMERIC(18,4), "
    "LG NUMERIC(18,4), PERER NUMERIC(18,2), SUBSID NUMERIC(18,4), SUMMA NUMERIC(18,2), BANK NUMERIC(18,2), "
    "OPLAT NUMERIC(18,2), SALDO_OUT NUMERIC(18,2)";

// Replaces a range procedure of the charges database by one that records
// its name, arguments and the context it was called in, and returns nothing.
void recordRangeProcedure(const QString &name)
{
    // The recorded text is the four arguments, then the ReportSelection and CurrentUserId context
    // values, as in "0,2016,2,2016;0;1". SQL concatenation with null gives null, so an unset
    // context value would leave ARGS null rather than shortened. The suspend behind M1 < -1000
    // keeps the procedure selectable; the months passed here are 0 to 2, so it is never reached
    // and the result is empty.
    run(QStringLiteral("alter procedure %1 (M1 INTEGER, Y1 INTEGER, M2 INTEGER, Y2 INTEGER) returns (%2) as "
                       "begin insert into REC_CALLS values ('%1', :M1 || ',' || :Y1 || ',' || :M2 || ',' || :Y2 || ';' || "
                       "rdb$get_context('USER_SESSION', 'ReportSelection') || ';' || "
                       "rdb$get_context('USER_SESSION', 'CurrentUserId')); if (M1 < -1000) then suspend; end")
            .arg(name, QString::fromLatin1(kTurnoverOut)),
        {}, &chargesDb());
}

// Reads the recorded calls and then empties the table, so each check sees just the calls made
// since the previous one. The query has no ORDER BY: with more than one call in between, the order
// of the list would not be fixed.
QStringList recordedCalls()
{
    fb::Query q(&chargesDb());
    q.setSql(QStringLiteral("select NAME, ARGS from REC_CALLS"));
    q.open();
    QStringList out;
    for (const auto &r : q.rows())
        out << r.at(0).toString().trimmed() + QLatin1Char(' ') + r.at(1).toString();
    // The read transaction ends before the delete, which goes through run and not through this
    // query.
    q.transaction()->commit();
    run(QStringLiteral("delete from REC_CALLS"), {}, &chargesDb());
    return out;
}

// Months are zero-based, as in the ledger: 0 is January and 2 is March. The order in which the
// periods are added matters, because chooseRange picks them by position.
void addPeriod(int month0, int year, const QString &name)
{
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {name, month0, year}, &chargesDb());
}

// A whole-account line of the amounts due.
void addLine(int account, const QString &number, int month0, int year, int service, const QString &serviceName,
             const Decimal &in, const Decimal &due, const Decimal &paid, const Decimal &out)
{
    // The due amount is bound twice, as the charge and as the sum to pay, so such a line has no
    // benefit, recalculation or subsidy. The three zero ids make it a whole-account row. The
    // service number doubles as its sort number, and the period name comes from the zero-based
    // month: month0 2 of 2016 gives "03.2016".
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, KOPLATE_ADRES_NAME, KOPLATE_SETTINGS_MONTH, "
            "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME, KOPLATE_SALDO_IN, "
            "KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT, KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, "
            "KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_FIOSOBSTVENNIK, KOPLATE_SETTINGS_NAME) "
            "values (?, ?, 'ул. Садовая', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 'Иванов', ?)"),
        {account, number, month0, year, service, service, serviceName, in, due, due, paid, out,
         QStringLiteral("%1.%2").arg(month0 + 1, 2, 10, QLatin1Char('0')).arg(year)},
        &chargesDb());
}

// Takes whole kopecks, so no amount passes through floating point: rub(250075) is 2500,75.
Decimal rub(qint64 kopecks) { return Decimal(kopecks, 2); }

// One ledger row of every kind that a statement meets, in March 2016 of
// `account`: `slice` is "own", "certificate", "rate" or "share".
struct LedgerRow {
    // Decides which one of the three ids addLedgerRow sets. A word it does not know leaves all
    // three at 0 and so acts as "own".
    const char *slice;
    // 1 is written as "х/в" and any other number as "г/в".
    int service;
    // Amounts as text with a decimal point, in the order of the insert's columns. Nothing computes
    // the later ones from the earlier: whoever edits a row must keep to pay = charged - benefit +
    // recalc - benefitRecalc - subsidy - subsidyRecalc by hand.
    const char *in, *charged, *benefit, *recalc, *benefitRecalc, *subsidy, *subsidyRecalc, *toPay, *paid, *out;
};

// Inserts one row with the slice turned into ids: a share, a certificate or a rate sets its own id
// to a non-zero number and leaves the other two at 0, and "own" leaves all three at 0. The account
// number '001', the address and the period are the same whatever account is passed, so two
// accounts written this way would look alike in print.
void addLedgerRow(int account, const LedgerRow &r)
{
    const QString slice = QString::fromLatin1(r.slice);
    const int share = slice == QLatin1String("share") ? 5 : 0;
    const int certificate = slice == QLatin1String("certificate") ? 7 : 0;
    const int rate = slice == QLatin1String("rate") ? 3 : 0;
    const auto d = [](const char *v) { return fb::Value(Decimal::parse(QString::fromLatin1(v)).value()); };
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, KOPLATE_ADRES_NAME, KOPLATE_KW_CIFRA, "
            "KOPLATE_ADRES_NPP, KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME, KOPLATE_POSTAVSHIKS_ID, KOPLATE_POSTAVSHIKS_NAME, "
            "KOPLATE_SALDO_IN, KOPLATE_NACHFULL, KOPLATE_LGPOTERIFULL, KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULLPER, "
            "KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT, KOPLATE_SUM_SALDO_OUT, "
            "KOPLATE_BANKPROCENT_KOPLATE, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
            "values (?, '001', 'Ленина д.5 кв.4', 4, 40, 'Март 2016', 2, 2016, ?, ?, ?, 1, 'Водоканал', "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
        {account, r.service, r.service, r.service == 1 ? QStringLiteral("х/в") : QStringLiteral("г/в"), d(r.in),
         d(r.charged), d(r.benefit), d(r.recalc), d(r.benefitRecalc), d(r.subsidy), d(r.subsidyRecalc), d(r.toPay),
         d(r.paid), d(r.out), share, certificate, rate},
        &chargesDb());
}

// Cold water with every kind of row: the own row (100 charged, 10 benefit,
// 5 recalculated, 3 benefit recalculated, 7 subsidy, 2 subsidy
// recalculated: 83 to pay), a certificate of absence (-20 and -2 back: -18)
// and a rate recalculation (+4), whose amounts the own row's closing balance
// holds (20 + 83 - 18 + 4 - 50 = 39), and a share, which splits the same
// account again and must not count twice. Hot water has its own row only.
void addEveryKindOfRow(int account)
{
    // The share's figures are far larger than the rest, so counting it by mistake cannot go
    // unnoticed: cold water's charge would be 1099 and not 100. The rows that count give a
    // recalculation of 5 - 20 + 4 = -11 less the benefit's 3 - 2 = 1, that is -12, and 100 - 10 -
    // 12 - 9 = 69 to pay, which equals 83 - 18 + 4.
    const LedgerRow rows[] = {
        {"own", 1, "20", "100", "10", "5", "3", "7", "2", "83", "50", "39"},
        {"certificate", 1, "0", "0", "0", "-20", "-2", "0", "0", "-18", "0", "-18"},
        {"rate", 1, "0", "0", "0", "4", "0", "0", "0", "4", "0", "4"},
        {"share", 1, "999", "999", "99", "9", "0", "0", "0", "909", "9", "1899"},
        {"own", 2, "0", "50", "0", "0", "0", "0", "0", "50", "10", "40"},
    };
    for (const LedgerRow &r : rows)
        addLedgerRow(account, r);
}

// January–March with balances that move: a1's water all three months, its
// heating in January and February only; a2's ledger begins in March with an
// opening debt of 320 035,09. Over the range the statements open with
// 320 135,09 (a1's January openings, a2's March one) and close with
// 327 062,84 (a1's water in March, its heating in February, a2's March).
void addRangeLedger(int a1, int a2, const QString &water = QStringLiteral("Вода"))
{
    // In the lines below each closing balance is the next month's opening, and each line adds up
    // by itself: a1's water in February is 110 + 50 - 60 = 100, a2's March is 320 035,09 + 13
    // 622,86 - 6 790,11 = 326 867,84. A changed amount has to be carried through the later months
    // and into the totals the tests expect.
    const QString heat = QStringLiteral("Отопление");
    addLine(a1, QStringLiteral("001"), 0, 2016, 1, water, rub(10000), rub(5000), rub(4000), rub(11000));
    addLine(a1, QStringLiteral("001"), 1, 2016, 1, water, rub(11000), rub(5000), rub(6000), rub(10000));
    addLine(a1, QStringLiteral("001"), 2, 2016, 1, water, rub(10000), rub(5000), rub(0), rub(15000));
    addLine(a1, QStringLiteral("001"), 0, 2016, 2, heat, rub(0), rub(3000), rub(1000), rub(2000));
    addLine(a1, QStringLiteral("001"), 1, 2016, 2, heat, rub(2000), rub(3000), rub(500), rub(4500));
    addLine(a2, QStringLiteral("002"), 2, 2016, 1, water, rub(32003509), rub(1362286), rub(679011), rub(32686784));
}

// The ledger of January–March 2016 as the program writes it: each month the
// rebuild of the amounts due writes what the server's line and penalty
// procedures return (their fixture bodies). Balances move from month to
// month as addRangeLedger's: a1's water all three months, its heating in
// January and February only, a2's ledger from March with its debt. The
// penalties: a1's all three months, a2's from March, a3's closed after
// February; over the range they open with 140,00 (100 + 0 + 40) and close
// with 136,00 (80 + 11 + 45).
void rebuildRangeLedger(int a1, int a2, int a3)
{
    using Row = QMap<QString, fb::Value>;
    // Comes before the loop, which clears and fills the tables behind these procedures.
    testsupport::installLedgerFixtures(mainDb());
    const auto d = [](const char *v) { return fb::Value(Decimal::parse(QString::fromLatin1(v)).value()); };
    // One row as the line procedure returns it. The due amount fills both the charge and the sum
    // to pay, and the closing balance fills both closing columns, so the fixture has no benefits
    // or recalculations. USLUGS_ID is set apart from USLUG_ID (11 against 1) so that a mix-up of
    // the two would show.
    const auto line = [&d](int service, const char *name, const char *in, const char *due, const char *paid,
                           const char *out) {
        return Row{{"USLUG_NPP", service}, {"USLUG_ID", service}, {"USLUG_NAME", QString::fromUtf8(name)},
                   {"USLUGS_ID", 10 + service}, {"SUM_SALDO_IN_SUMMA", d(in)}, {"SUMMA_NACHFULL_SUMMA", d(due)},
                   {"SUMM_USLUG", d(due)}, {"SUM_OPLAT_OPLAT_SUMMA", d(paid)}, {"SUM_SALDO_OUT", d(out)},
                   {"SUM_SALDO_OUT_LS", d(out)}};
    };
    // The arguments follow opening, accrued, paid, closing, and each use below keeps opening +
    // accrued - paid = closing: a1's February is 110 + 12 - 50 = 72.
    const auto penalty = [&d](const char *in, const char *accrued, const char *paid, const char *out) {
        return Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_IN", d(in)}, {"SUMM_PENI_NACH", d(accrued)},
                   {"SUMM_PENI_OPLAT", d(paid)}, {"SUMM_PENI_OUT", d(out)}};
    };
    // What the two procedures return in one month, as pairs of account and row. An account without
    // a pair gets nothing from that procedure in that month.
    struct Month {
        QList<std::pair<int, Row>> lines, penalties;
    };
    // January, February and March in that order; the index is also the zero-based month handed to
    // the rebuild. a1's heating is absent from March, a2 has rows in March alone, and a3 has
    // penalties in January and February but no service lines at all.
    const Month months[3] = {
        {{{a1, line(1, "Вода", "100", "50", "40", "110")}, {a1, line(2, "Отопление", "0", "30", "10", "20")}},
         {{a1, penalty("100", "10", "0", "110")}, {a3, penalty("40", "2", "0", "42")}}},
        {{{a1, line(1, "Вода", "110", "50", "60", "100")}, {a1, line(2, "Отопление", "20", "30", "5", "45")}},
         {{a1, penalty("110", "12", "50", "72")}, {a3, penalty("42", "3", "0", "45")}}},
        {{{a1, line(1, "Вода", "100", "50", "0", "150")},
          {a2, line(1, "Вода", "320035.09", "13622.86", "6790.11", "326867.84")}},
         {{a1, penalty("72", "8", "0", "80")}, {a2, penalty("0", "11", "0", "11")}}},
    };
    static const char *names[] = {"Январь 2016", "Февраль 2016", "Март 2016"};
    for (int m = 0; m < 3; ++m) {
        // The fixture tables hold one month at a time. Without the delete the rows of the month
        // before would be returned again, and the heating that stops in February would turn up in
        // March.
        for (const char *proc : {"NACH_OPLAT_USL_ONELS", "NACH_OPLAT_PENI"})
            run(QStringLiteral("delete from ") + testsupport::fixtureTable(QString::fromLatin1(proc)));
        // The counter runs on from the lines into the penalties, so no two rows of a month share
        // an order number.
        int order = 0;
        for (const auto &[account, row] : months[m].lines)
            testsupport::addLedgerRow(mainDb(), QStringLiteral("NACH_OPLAT_USL_ONELS"), account, ++order, row);
        for (const auto &[account, row] : months[m].penalties)
            testsupport::addLedgerRow(mainDb(), QStringLiteral("NACH_OPLAT_PENI"), account, ++order, row);
        // A new rebuild for each month, given the zero-based month, the year and the period's
        // name. It reads through the main database and is also given the charges database, whose
        // ledger the reports then query.
        billing::RebuildAmountsDue rebuild(mainDb(), chargesDb(), {m, 2016, QString::fromUtf8(names[m])});
        // All three accounts are rebuilt each month, including those with no rows in it, such as
        // a3 in March.
        for (int account : {a1, a2, a3})
            rebuild.run(account, false);
    }
}

// Runs the external pdftotext, which must be on the path; "-" sends the text to standard output
// and "-layout" keeps the columns in place. If the tool does not start or does not finish within
// the guard time, the result is empty. A caller therefore has to look for a text that must be
// there before it checks that another is absent.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(testsupport::waitGuardMs))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Stops the whole run when the item is unknown, so callers can use the reference without a check.
// A mistyped item is an error of the test itself and not a result to report.
const reports::StatementCommand &command(const char *item)
{
    const reports::StatementCommand *c = reports::findStatement(QString::fromLatin1(item));
    if (!c)
        qFatal("no statement %s", item);
    return *c;
}

// Answers the next modal window, a report dialog, with `setup` and OK; then,
// when `type` is 0 or 1, the report-type dialog with that entry.
void answerDialog(std::function<void(ReportDialog *)> setup, int type = -1)
{
    // The handler runs later, when the dialog is shown, so setup and type are captured by value. A
    // QVERIFY that fails in it returns from the handler alone: the dialog is then left without its
    // OK click, and the test function itself goes on.
    onNextModal([setup, type](QWidget *w) {
        auto *d = qobject_cast<ReportDialog *>(w);
        QVERIFY(d);
        if (setup)
            setup(d);
        // The answer for the report-type dialog is queued before OK is clicked, because that
        // dialog comes up as a consequence of the click. With type -1 nothing is queued, which
        // suits commands that do not ask for a type; a leftover answer would be given to some
        // later window.
        if (type >= 0)
            onNextModal([type](QWidget *t) {
                auto *td = qobject_cast<selections::ReportTypeDialog *>(t);
                QVERIFY(td);
                QCOMPARE(td->typeCombo->currentIndex(), 0); // "простой" on every show
                td->typeCombo->setCurrentIndex(type);
                td->okButton->click();
            });
        d->okButton->click();
    });
}

void chooseRange(ReportDialog *d, int from, int to)
{
    // The numbers are positions in the two lists. They equal the zero-based months because init
    // adds January, February and March 2016 in that order: 0 and 2 mean January to March, 2 and 2
    // March alone.
    d->fromCombo->setCurrentIndex(from);
    d->toCombo->setCurrentIndex(to);
}

void chooseSelection(ReportDialog *d, int key, const QString &name)
{
    // Writes the key and the name straight into the dialog without opening a list to choose from.
    // The key decides which accounts are read; the name is what the report's "otbor" line shows,
    // so the two have to be passed as a matching pair.
    d->otborKey->setValue(key);
    d->otborNameEdit->setText(name);
}

// A variable that is not set reads as an empty string. Comparing with QString() therefore passes
// both for a cleared variable and for one that was removed.
QString var(const char *name) { return app().reportVars.value(QString::fromLatin1(name)).toString(); }

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so the
// accounts, the periods, the observer and the message script are set up afresh every time. A test
// prepares a statement through prepare or prepareStatement, with the answers to its dialogs queued
// beforehand, and then looks at the query, the report variables or the texts of the prepared
// bands.
class TestStatements : public QObject, public Base {
    Q_OBJECT
    int a1 = 0, a2 = 0, a3 = 0;
    // The statement text last passed to the observer; a later query overwrites it, so it has to be
    // checked before the next statement is prepared.
    QString m_sql;
    // The values bound to m_sql, in the order of its question marks.
    QList<fb::Value> m_params;
    std::unique_ptr<msg::Script> m_messages; // no message box may wait for a user

    // Prepares a statement and, if messages came up meanwhile, prints them with the end of the
    // error log, so that a failed test shows the cause. It does not fail the test by itself:
    // callers check the pointer, which is null when the command ended without a report.
    std::shared_ptr<report::PreparedReport> prepare(const char *item)
    {
        // The script collects messages for the whole test, so the count taken here separates the
        // new ones from those of earlier calls.
        const qsizetype before = m_messages->texts().size();
        auto prepared = reports::prepareStatement(command(item));
        if (m_messages->texts().size() > before)
        {
            // If the log cannot be opened, readAll gives nothing and the messages are printed
            // without it.
            QFile log(QDir(app().DbFolder).filePath(QStringLiteral("Log/errlog.txt")));
            log.open(QIODevice::ReadOnly);
            qWarning("%s %s", qPrintable(m_messages->texts().mid(before).join(QLatin1Char('|'))),
                     log.readAll().right(600).constData());
        }
        return prepared;
    }

private slots:
    void init()
    {
        // Set up before start and dropped after stop, so a message box raised during either is
        // answered as well.
        m_messages = std::make_unique<msg::Script>();
        start();
        // The program looks for its templates in the Report folder under ProgramFolder; this path
        // leads to the parent of the source tree's Report folder, so the tests run with the real
        // templates.
        app().ProgramFolder = QFINDTESTDATA("../../Report") + QStringLiteral("/..");
        // The variables live in the application object and outlast a test, so values left by one
        // would otherwise show up in the next.
        app().reportVars.clear();
        a1 = addAccount(QStringLiteral("001"));
        a2 = addAccount(QStringLiteral("002"));
        a3 = addAccount(QStringLiteral("003"));
        // January to March 2016, in calendar order: the positions in the dialogs' lists follow
        // from this.
        addPeriod(0, 2016, QStringLiteral("Январь 2016"));
        addPeriod(1, 2016, QStringLiteral("Февраль 2016"));
        addPeriod(2, 2016, QStringLiteral("Март 2016"));
        // The open period, as the office's settings hold it: its month and
        // year are what the dialogs stand on.
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Март 2016', "
                           "GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2016"));
        // Emptied so that a test whose command runs no query cannot pass on the text of the test
        // before.
        m_sql.clear();
        m_params.clear();
        // The observer holds a pointer to this object; cleanup takes it away again before the
        // fixture stops.
        reports::setStatementQueryObserver([this](const QString &sql, const QList<fb::Value> &params) {
            m_sql = sql;
            m_params = params;
        });
    }
    void cleanup()
    {
        // Removed first, so nothing run by stop is reported to this object.
        reports::setStatementQueryObserver(nullptr);
        stop();
        m_messages.reset();
    }

    void everyCommandEnablesItsItemAndHasItsTemplates()
    {
        // The item names as the menu knows them. This list is kept by hand apart from the
        // registered statements, so a command that loses its registration is noticed here and does
        // not just drop out of the loop below.
        const QStringList items{
            "NSvodKoplateUslugAll", "N10", "N12", "N84", "c1", "N23", "N60", "N100", "N27", "N44", "N85", "N25",
            "N30", "NSubsNachOpl", "N36", "N31", "N37", "N144", "N145", "N135", "N555", "N194", "N195", "N196",
            "N197", "NDolgPoSumme", "N181", "N110", "N107", "N117", "N118", "NOtchetOpen"};
        for (const QString &item : items)
            QVERIFY2(windows::isRegistered(item), qPrintable(item));
        const QDir folder(QFINDTESTDATA("../../Report"));
        // Goes through the registered statements themselves, so a new one is covered without a
        // change here, in both the simple and the full form.
        for (const reports::StatementCommand &c : reports::registeredStatements())
            for (bool simple : {true, false}) {
                const QString file = reportTemplateFileName(reports::templateFor(c, simple));
                QVERIFY2(folder.exists(file), qPrintable(file));
                report::Report r;
                r.loadTemplate(folder.filePath(file));
                // MasterData1 is the band from which the tests read a report's lines; a template
                // that loads but lacks it counts as broken.
                QVERIFY2(r.findBand(QStringLiteral("MasterData1")), qPrintable(file));
            }
    }

    // "в разрезе услуг" and "в разрезе месяцев" against recording procedures.
    void theCallFollowsTheSelectionKey()
    {
        // The table has to exist before the procedures are altered, since their new bodies insert
        // into it. It stands in the charges database, where those procedures run.
        run(QStringLiteral("create table REC_CALLS (NAME varchar(63), ARGS varchar(200))"), {}, &chargesDb());
        for (const char *p : {"SVOD_KOPLATE_USLUG", "SVOD_KOPLATE_USLUG_NOOTBOR", "SVOD_KOPLATE_USLUG_MONTH_NOOTB"})
            recordRangeProcedure(QString::fromLatin1(p));

        // A value left over from an earlier report: a statement without a selection has to clear
        // it, which the check of "otbor" below confirms.
        app().reportVars.insert(QStringLiteral("otbor"), QStringLiteral("от прошлого отчета"));
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); }, 0);
        QVERIFY(prepare("NSvodKoplateUslugAll"));
        // After the arguments come selection 0 and user 1: without a selection the _NOOTBOR twin
        // is called.
        QCOMPARE(recordedCalls(), QStringList{QStringLiteral("SVOD_KOPLATE_USLUG_NOOTBOR 0,2016,2,2016;0;1")});
        // The simple form uses the template with "_p"; the full form, chosen further down, the
        // same name without it.
        QCOMPARE(app().ReportFileName, QStringLiteral("svodkoplatepouslugam_p.rpt"));
        QCOMPARE(var("otbor"), QString());
        QCOMPARE(var("period"), QStringLiteral("с Январь 2016 по Март 2016"));

        // The cross selection: the base procedure over the user's list.
        const int s = addSelection(QStringLiteral("Первый"));
        // The one selection in the list, so it is at position 0, which the chooser's answer ticks.
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("001"));
        // Three windows follow one another: the report dialog, the list of selections and the
        // report type. The answer to each is queued in the handler of the one before, ahead of the
        // OK click that brings it up.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<ReportDialog *>(w);
            QVERIFY(d);
            chooseRange(d, 0, 2);
            d->crossButton->click();
            onNextModal([](QWidget *c) {
                auto *chooser = qobject_cast<CheckListDialog *>(c);
                QVERIFY(chooser);
                chooser->setChecked(0, true);
                onNextModal([](QWidget *t) {
                    auto *td = qobject_cast<selections::ReportTypeDialog *>(t);
                    QVERIFY(td);
                    td->typeCombo->setCurrentIndex(1); // "сложный"
                    td->okButton->click();
                });
                chooser->okButton->click();
            });
            d->okButton->click();
        });
        QVERIFY(prepare("NSvodKoplateUslugAll"));
        // The cross selection sets ReportSelection to 1 and leads to the procedure without the
        // _NOOTBOR ending; the range arguments stay the same.
        QCOMPARE(recordedCalls(), QStringList{QStringLiteral("SVOD_KOPLATE_USLUG 0,2016,2,2016;1;1")});
        QCOMPARE(var("otbor"), QStringLiteral("Наименование выборки: Перекрестная выборка"));
        QCOMPARE(app().ReportFileName, QStringLiteral("svodkoplatepouslugam.rpt"));

        // Starts in February, so the first recorded argument is 1: the start of the range comes
        // from the dialog and is not fixed at January.
        answerDialog([](ReportDialog *d) { chooseRange(d, 1, 2); }, 0);
        QVERIFY(prepare("N60"));
        QCOMPARE(recordedCalls(), QStringList{QStringLiteral("SVOD_KOPLATE_USLUG_MONTH_NOOTB 1,2016,2,2016;0;1")});
    }

    // The call text and the bound arguments of the other rows.
    void callsAndArguments_data()
    {
        // The call column is compared exactly, including the blanks at both ends, and the args
        // column is the bound values joined by commas, so a literal in the text cannot pass for a
        // bound value.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("args");
        QTest::newRow("N10") << "N10" << " select * from SVOD_KOPLATE_LS_NOOTBOR(?, ?, ?, ?, ?) " << "0,2016,2,2016,1";
        QTest::newRow("c1") << "c1" << " select * from SVOD_KOPLATE_LS_NOOTBOR(?, ?, ?, ?, ?) " << "0,2016,2,2016,1";
        // Calls the procedure that reads the list although no selection is chosen; the arguments
        // are the same as for c1.
        QTest::newRow("N23 hidden: the list, '1' as c1") << "N23" << " select * from SVOD_KOPLATE_LS(?, ?, ?, ?, ?) "
                                                         << "0,2016,2,2016,1";
        // The same arguments as N10 except for the last one: 2 groups by houses where 1 groups by
        // accounts.
        QTest::newRow("N100") << "N100" << " select * from SVOD_KOPLATE_LSDOM_NOOTBOR(?, ?, ?, ?, ?) " << "0,2016,2,2016,2";
        QTest::newRow("N27") << "N27" << " select * from SVOD_VEDOMOST_NACH(?, ?, ?, ?) " << "0,2016,2,2016";
        QTest::newRow("N144") << "N144" << " select * from SVOD_PENI_LS(?, ?, ?, ?) " << "0,2016,2,2016";
        // Takes a single month. 2,2016 is March 2016, which is both the open period set in init
        // and the end of the range chosen when the dialog offers one.
        QTest::newRow("N36") << "N36" << " select * from SVOD_SUBSID_LS(?, ?) " << "2,2016";
        QTest::newRow("N118") << "N118" << " select * from SVOD_MIN_SALDO_NOOTBOR(?, ?, ?) " << "2,2016,-1";
        // No question marks in the text, so no values are bound and the joined arguments are
        // empty.
        QTest::newRow("N195") << "N195" << " select * from PRINT_COR_LGOT_LS_NO " << "";
        QTest::newRow("N555") << "N555" << " select * from PRINT_SHETHIKDOM " << "";
    }
    void callsAndArguments()
    {
        QFETCH(QString, item);
        QFETCH(QString, call);
        QFETCH(QString, args);
        const reports::StatementCommand &c = command(item.toLatin1().constData());
        // Commands without a dialog must not have an answer queued. The type entry is prepared
        // just for those that ask for it.
        if (!c.dialog.isEmpty())
            answerDialog([](ReportDialog *d) {
                // Dialogs for a single month have no second list, and their own default stands.
                if (d->toCombo)
                    chooseRange(d, 0, 2);
            }, c.askType ? 0 : -1);
        // A script of its own, so the check below covers the messages of this one call; any
        // message at all fails the row.
        msg::Script script;
        QVERIFY(reports::prepareStatement(c));
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        QCOMPARE(m_sql, call);
        QStringList got;
        for (const fb::Value &v : m_params)
            got << v.toString();
        QCOMPARE(got.join(QLatin1Char(',')), args);
    }

    // Two users' lists in both databases; the first user's selection of one
    // account gives a turnover of that account only, printed to the kopeck.
    void aSelectionReadsTheUsersListOnly()
    {
        // Opening and closing balances move by one kopeck a month, 100,00 to 100,02 and 334,55 to
        // 334,57. The expected row can therefore tell January's opening and March's closing from
        // those of the other months. Each line still adds up: 100,00 + 1234,56 - 1000,01 = 334,55.
        for (int m = 0; m < 3; ++m) {
            addLine(a1, QStringLiteral("001"), m, 2016, 1, QStringLiteral("Отопление"), rub(10000 + m), rub(123456),
                    rub(100001), rub(33455 + m));
            addLine(a2, QStringLiteral("002"), m, 2016, 1, QStringLiteral("Отопление"), rub(500), rub(700), rub(100), rub(1100));
            addLine(a3, QStringLiteral("003"), m, 2016, 1, QStringLiteral("Отопление"), rub(900), rub(800), rub(0), rub(1700));
        }
        // The second user's list is filled first and holds accounts 002 and 003 too. If the report
        // read the lists without regard to the user, they would appear in the first user's
        // turnover.
        app().CurrentUserId = 2;
        QVERIFY(selections::runSelectionStep(-1)); // the other user: every account
        app().CurrentUserId = 1;
        const int s = addSelection(QStringLiteral("Первый счет"));
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("001"));

        answerDialog([s](ReportDialog *d) {
            chooseRange(d, 0, 2);
            chooseSelection(d, s, QStringLiteral("Первый счет"));
        }, 1);
        const auto prepared = prepare("N10");
        QVERIFY(prepared);
        // The opening bracket is part of the text searched for, since SVOD_KOPLATE_LS_NOOTBOR
        // starts with the same letters.
        QVERIFY(m_sql.contains(QLatin1String("SVOD_KOPLATE_LS(")));
        QCOMPARE(var("otbor"), QStringLiteral("Наименование выборки: Первый счет"));
        // in: January's 100,00; charged and due three times 1234,56; paid
        // 3000,03; out: March's 334,57.
        const QStringList row = prepared->textsOfBand(QStringLiteral("MasterData1"));
        QCOMPARE(row, (QStringList{"001", "ул. Садовая", "100,00", "3703,68", "0,00", "0,00", "0,00", "3703,68",
                                   "3000,03", "334,57"}));
        QVERIFY(prepared->texts().contains(QStringLiteral("Итого")));

        // The same report again as a PDF, so the check reaches what is drawn and not just the
        // prepared texts.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QVERIFY(report::exportPdf(*prepared, pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Период: с Январь 2016 по Март 2016")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("3703,68")));
        QVERIFY(text.contains(QStringLiteral("334,57")));
        // The whole text of the PDF is searched, figures included. A changed amount that contains
        // these digits, such as 1002,00, would fail here although account 002 is not listed.
        QVERIFY(!text.contains(QStringLiteral("002")));

        // Without a selection the twin reads every account.
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); }, 0);
        const auto all = prepare("N10");
        QVERIFY(all);
        QCOMPARE(var("otbor"), QString());
        const QStringList rows = all->textsOfBand(QStringLiteral("MasterData1"));
        QCOMPARE(rows.size(), 3 * 6); // three accounts of six columns ("простой")
        // The other two accounts add 5,00 and 9,00 to the opening, 3 × 7,00 and 3 × 8,00 to the
        // sum due, 3 × 1,00 and nothing to the paid sum, and 11,00 and 17,00 to the closing: 100 +
        // 5 + 9 = 114 and 334,57 + 11 + 17 = 362,57.
        QCOMPARE(all->textsOfBand(QStringLiteral("ReportSummary1")),
                 (QStringList{"Итого", "114,00", "3748,68", "3003,03", "362,57"}));
    }

    // Every turnover and organisation statement over one ledger that carries
    // every kind of row: each line's columns add up to its "К оплате" and,
    // where it has balances, to its closing balance; cold water's line
    // counts the certificate and rate slices and not the share.
    void everyStatementLineAddsUp_data()
    {
        QTest::addColumn<QString>("call");
        // False for the two income statements, whose lines are checked for the sum to pay but not
        // for opening and closing balances.
        QTest::addColumn<bool>("balances");
        QTest::addColumn<bool>("byService"); // the line of cold water alone
        // March 2016 alone, the month addLedgerRow writes. The months are zero-based.
        const QString range = QStringLiteral("(2, 2016, 2, 2016");
        QTest::newRow("в разрезе услуг") << "SVOD_KOPLATE_USLUG_NOOTBOR" + range + ")" << true << true;
        QTest::newRow("в разрезе л.с.") << "SVOD_KOPLATE_LS_NOOTBOR" + range + ", 1)" << true << false;
        QTest::newRow("в разрезе домов") << "SVOD_KOPLATE_LSDOM_NOOTBOR" + range + ", 2)" << true << false;
        QTest::newRow("в разрезе услуг и л.с.") << "SVOD_KOPLATE_USLUGLS_NOOTBOR" + range + ")" << true << true;
        QTest::newRow("в разрезе услуг и поставщиков") << "SVOD_KOPLATE_USLUGPOST_NOOTBOR" + range + ")" << true << true;
        QTest::newRow("в разрезе месяцев") << "SVOD_KOPLATE_USLUG_MONTH_NOOTB" + range + ")" << true << true;
        QTest::newRow("шахматка") << "SVOD_VEDOMOST_NACH" + range + ")" << true << true;
        QTest::newRow("поставщики х/в") << "SVOD_KOPLATE_USLUGPOST_MIN_HW_N" + range + ")" << true << true;
        QTest::newRow("поставщики г/в") << "SVOD_KOPLATE_USLUGPOST_MINGW2_N" + range + ")" << true << false;
        QTest::newRow("доходы УО (новый)") << "SVOD_KOPLATE_USLUG_MIN_NEW2_N" + range + ")" << false << true;
        QTest::newRow("доходы УО (старый)") << "SVOD_KOPLATE_USLUG_MIN_N" + range + ")" << false << true;
    }
    void everyStatementLineAddsUp()
    {
        QFETCH(QString, call);
        QFETCH(bool, balances);
        QFETCH(bool, byService);
        // The rows go straight into the ledger and the procedure is queried directly, without a
        // dialog or a template, so a failure here points at the procedure.
        addEveryKindOfRow(a1);
        fb::Query q(&chargesDb());
        q.setSql(QStringLiteral("select * from ") + call);
        q.open();
        // Reads an amount by column name, since the position of a column differs between the
        // procedures.
        const auto m = [&q](int row, const char *name) {
            return q.value(row, q.fieldIndex(QLatin1String(name))).toDecimal(2);
        };
        const int rows = int(q.rows().size());
        // With an empty result the loop below would check nothing and the test would pass.
        QVERIFY(rows > 0);
        bool coldSeen = false;
        for (int i = 0; i < rows; ++i) {
            const QString line = call + QStringLiteral(" line %1").arg(i);
            // For cold water this is 100 - 10 - 12 - 9 = 69. The equality is checked on the sums
            // of each line, so it also fails when a slice is counted in one column and left out of
            // another.
            QVERIFY2(m(i, "NACH") - m(i, "LG") + m(i, "PERER") - m(i, "SUBSID") == m(i, "SUMMA"), qPrintable(line));
            if (balances)
                QVERIFY2(m(i, "SALDO_IN") + m(i, "SUMMA") - m(i, "OPLAT") == m(i, "SALDO_OUT"), qPrintable(line));
            // The cold water line is recognised by its charge of exactly 100,00; hot water has
            // 50,00. If the share were counted the charge would be 1099,00, no line would match,
            // and coldSeen would stay false.
            const bool cold = m(i, "NACH") == rub(10000);
            if (!byService || !cold)
                continue;
            coldSeen = true;
            // The own row's 10,00; the share's 99 is left out.
            QCOMPARE(m(i, "LG"), rub(1000));
            QCOMPARE(m(i, "PERER"), rub(-1200)); // 5 - 20 + 4 less 3 - 2
            // The subsidy 7 and its recalculation 2 in one column.
            QCOMPARE(m(i, "SUBSID"), rub(900));
            QCOMPARE(m(i, "SUMMA"), rub(6900));
            QCOMPARE(m(i, "OPLAT"), rub(5000));
            if (balances) {
                QCOMPARE(m(i, "SALDO_IN"), rub(2000));
                // The own row's closing balance alone. It already contains the certificate's -18
                // and the rate's +4, so adding those rows' balances would count them twice and
                // give 25.
                QCOMPARE(m(i, "SALDO_OUT"), rub(3900));
            }
        }
        // Where a line of cold water is expected it must have turned up, or the checks inside the
        // loop were skipped.
        QVERIFY(!byService || coldSeen);
        q.transaction()->commit();
    }

    // Over January–March: an account whose ledger begins in March brings its
    // March opening balance (an opening debt) and keeps its closing one; one
    // whose service stops in February keeps February's closing balance; so
    // every line, and so the total, adds up: opening + to pay − paid = closing.
    void turnoverOverARangeAddsUp_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("waterOnly"); // the managing organisation's cold water
        // January to March 2016, with zero-based months.
        const QString range = QStringLiteral("(0, 2016, 2, 2016");
        QTest::newRow("в разрезе услуг") << "SVOD_KOPLATE_USLUG_NOOTBOR" + range + ")" << false;
        QTest::newRow("в разрезе л.с.") << "SVOD_KOPLATE_LS_NOOTBOR" + range + ", 1)" << false;
        QTest::newRow("в разрезе домов") << "SVOD_KOPLATE_LSDOM_NOOTBOR" + range + ", 2)" << false;
        QTest::newRow("в разрезе услуг и л.с.") << "SVOD_KOPLATE_USLUGLS_NOOTBOR" + range + ")" << false;
        QTest::newRow("в разрезе услуг и поставщиков") << "SVOD_KOPLATE_USLUGPOST_NOOTBOR" + range + ")" << false;
        QTest::newRow("в разрезе месяцев") << "SVOD_KOPLATE_USLUG_MONTH_NOOTB" + range + ")" << false;
        QTest::newRow("шахматка") << "SVOD_VEDOMOST_NACH" + range + ")" << false;
        QTest::newRow("поставщики х/в") << "SVOD_KOPLATE_USLUGPOST_MIN_HW_N" + range + ")" << true;
    }
    void turnoverOverARangeAddsUp()
    {
        QFETCH(QString, call);
        QFETCH(bool, waterOnly);
        // Gives the water its full name here, while the other users of this ledger would get the
        // short default. Heating keeps its name and is left out of the expected sums where
        // waterOnly is set.
        addRangeLedger(a1, a2, QStringLiteral("холодное водоснабжение"));
        fb::Query q(&chargesDb());
        q.setSql(QStringLiteral("select * from ") + call);
        q.open();
        const auto m = [&q](int row, const char *name) {
            return q.value(row, q.fieldIndex(QLatin1String(name))).toDecimal(2);
        };
        const int rows = int(q.rows().size());
        QVERIFY(rows > 0);
        // The range's balances as the statement totals them: its lines'
        // parts of the range where it has them (by month), else its lines'.
        const bool parts = q.fieldIndex(QStringLiteral("RANGE_SALDO_IN")) >= 0;
        Decimal in, due, paid, out, rangeIn, rangeOut;
        for (int i = 0; i < rows; ++i) {
            // The line's whole equation goes into the message, so a failure shows the figures that
            // do not add up.
            const QString line = call + QStringLiteral(" line %1: %2 + %3 - %4 = %5")
                                            .arg(i)
                                            .arg(m(i, "SALDO_IN").toStringComma(2), m(i, "SUMMA").toStringComma(2),
                                                 m(i, "OPLAT").toStringComma(2), m(i, "SALDO_OUT").toStringComma(2));
            QVERIFY2(m(i, "SALDO_IN") + m(i, "SUMMA") - m(i, "OPLAT") == m(i, "SALDO_OUT"), qPrintable(line));
            in += m(i, "SALDO_IN");
            due += m(i, "SUMMA");
            paid += m(i, "OPLAT");
            out += m(i, "SALDO_OUT");
            rangeIn += parts ? m(i, "RANGE_SALDO_IN") : m(i, "SALDO_IN");
            rangeOut += parts ? m(i, "RANGE_SALDO_OUT") : m(i, "SALDO_OUT");
            // The underscore after LS keeps the statement by houses out of this check, since its
            // lines carry no account number. a2 has no rows before March, so its opening must be
            // March's 320 035,09 and not zero.
            if (call.startsWith(QLatin1String("SVOD_KOPLATE_LS_")) &&
                q.value(i, q.fieldIndex(QStringLiteral("NAME"))).toString().trimmed() == QLatin1String("002"))
                QCOMPARE(m(i, "SALDO_IN"), rub(32003509));
        }
        const bool byMonth = call.startsWith(QLatin1String("SVOD_KOPLATE_USLUG_MONTH"));
        if (!byMonth) {
            // Over the range: the openings of the first month each line has,
            // the closings of its last.
            QCOMPARE(in, rangeIn);
            QCOMPARE(out, rangeOut);
        }
        // Every statement totals the same balances of the range.
        QCOMPARE(rangeIn, rub(10000 + 32003509));
        // a1's water closes with March's 150,00, its heating with February's 45,00, and a2 with
        // 326 867,84. Taking only rows of the last month would lose the 45,00.
        QCOMPARE(rangeOut, rub(15000 + (waterOnly ? 0 : 4500) + 32686784));
        QCOMPARE(due, rub(5000 * 3 + (waterOnly ? 0 : 3000 * 2) + 1362286));
        QCOMPARE(paid, rub(4000 + 6000 + (waterOnly ? 0 : 1000 + 500) + 679011));
        QCOMPARE(rangeIn + due - paid, rangeOut);
        // Added up by month the openings are 100 + 130 + 320 135,09 = 320 365,09, against 320
        // 135,09 for the range.
        if (byMonth)
            QVERIFY(in != rangeIn); // a month's own balances are not the range's
        q.transaction()->commit();
    }

    // The printed totals over January–March: the statements by month (simple
    // and full) total the range's opening (its first month) and closing (its
    // last), as those by accounts, houses, services and suppliers do; the
    // month's group keeps its own balances.
    void rangeTotalsAgreeAcrossStatements()
    {
        rebuildRangeLedger(a1, a2, a3);
        struct Printed {
            const char *item;
            int type; // 0 "простой", 1 "сложный"
        };
        // The same January to March range is printed in different groupings, some of them in both
        // forms; one expected pair of balances holds for all of them.
        const Printed statements[] = {{"N10", 0}, {"N10", 1}, {"N100", 0}, {"NSvodKoplateUslugAll", 1},
                                      {"N84", 0},  {"N60", 0}, {"N60", 1}};
        for (const Printed &p : statements) {
            const QString name = QStringLiteral("%1 (%2)").arg(QLatin1String(p.item)).arg(p.type);
            answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); }, p.type);
            const auto prepared = prepare(p.item);
            QVERIFY2(prepared, qPrintable(name));
            const QStringList total = prepared->textsOfBand(QStringLiteral("ReportSummary1"));
            // The label and at least four amounts must be there before positions are compared.
            QVERIFY2(total.size() >= 5, qPrintable(name + total.join(QLatin1Char('|'))));
            // The first amount after the label is the opening and the last one the closing. The
            // columns between them differ between the simple and the full form, so they are not
            // compared here.
            QCOMPARE(total.value(1) + QLatin1Char('|') + total.last(), QStringLiteral("320135,09|327062,84"));
        }
        // N60's months keep their own balances, February's opening being
        // January's closing.
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); }, 0);
        const auto byMonth = prepare("N60");
        QVERIFY(byMonth);
        // Each group gives its label, opening, to pay, paid and closing. March closes with 327
        // 017,84, which is 45,00 less than the range's 327 062,84: the heating that ended in
        // February has no March row and counts in the range total alone.
        QCOMPARE(byMonth->textsOfBand(QStringLiteral("GroupFooter1")),
                 (QStringList{"Итого по группе", "100,00", "80,00", "50,00", "130,00",
                              "Итого по группе", "130,00", "80,00", "65,00", "145,00",
                              "Итого по группе", "320135,09", "13672,86", "6790,11", "327017,84"}));
    }

    // The penalties over January–March: by months as by accounts, the range
    // opens with each account's first month and closes with its last; an
    // account whose penalties begin in February brings 0, one closed in
    // February keeps February's closing penalty.
    void penaltyRangeTotalsAgree()
    {
        rebuildRangeLedger(a1, a2, a3);
        for (const char *item : {"N144", "N145"}) {
            // No type is passed, as these two commands do not ask for one.
            answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); });
            const auto prepared = prepare(item);
            QVERIFY2(prepared, item);
            // opening 100 + 0 + 40, accrued 46, paid 50, closing 80 + 11 + 45
            QCOMPARE(prepared->textsOfBand(QStringLiteral("ReportSummary1")),
                     (QStringList{"Итого", "140,00", "46,00", "50,00", "136,00"}));
        }
        // Each account's line adds up.
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 2); });
        const auto byAccount = prepare("N144");
        QVERIFY(byAccount);
        const QStringList lines = byAccount->textsOfBand(QStringLiteral("MasterData1"));
        // The band's texts are one flat list, so the account's line is found by its number. The
        // amounts start two places further on, after the number and one more column.
        const qsizetype closed = lines.indexOf(QStringLiteral("003"));
        QVERIFY2(closed >= 0, qPrintable(lines.join(QLatin1Char('|'))));
        // a3 opens with January's 40,00, accrues 2,00 + 3,00 and pays nothing; with no row in
        // March it closes with February's 45,00.
        QCOMPARE(lines.mid(closed + 2, 4), (QStringList{"40,00", "5,00", "0,00", "45,00"}));
    }

    // The debtor lists hold an account to the figures of its turnover: what
    // is due and paid counts the certificate slice (-85,60) and the rate
    // slice with its payment (27,63), the debt is the own row's closing
    // balance, and the share (which splits the same account again) is left
    // out. Each list of its own procedure, with the turnover beside it.
    void debtorListsCountTheSlices_data()
    {
        // The calls differ in name and in their last arguments but name the same month, so one
        // expected result serves all of them.
        QTest::addColumn<QString>("call");
        QTest::newRow("долг не менее суммы") << "SVOD_KOPLATE_DOLG_SUMMA(2, 2016, 100, 0)";
        QTest::newRow("долг не менее месяцев") << "SVOD_KOPLATE_DOLG_NACH_N(2, 2016, 1)";
        QTest::newRow("долг не менее месяцев, список") << "SVOD_KOPLATE_DOLG_NACH(2, 2016, 1)";
        QTest::newRow("в долгу на конец") << "SVOD_MIN_SALDO_NOOTBOR(2, 2016, 1)";
        QTest::newRow("в долгу на конец, список") << "SVOD_MIN_SALDO(2, 2016, 1)";
    }
    void debtorListsCountTheSlices()
    {
        QFETCH(QString, call);
        // The own row carries the whole debt: 2182,66 - 85,60 + 27,63 = 2124,69 due, 2000,00 +
        // 27,63 = 2027,63 paid, and 3182,69 + 2124,69 - 2027,63 = 3279,75 at the end.
        const LedgerRow rows[] = {
            {"own", 1, "3182.69", "2182.66", "0", "0", "0", "0", "0", "2182.66", "2000.00", "3279.75"},
            {"certificate", 1, "0", "0", "0", "-85.60", "0", "0", "0", "-85.60", "0", "-85.60"},
            {"rate", 1, "0", "0", "0", "27.63", "0", "0", "0", "27.63", "27.63", "0"},
            {"share", 1, "999", "999", "0", "0", "0", "0", "0", "999", "9", "1989"},
        };
        for (const LedgerRow &r : rows)
            addLedgerRow(a1, r);
        // Puts the account on the current user's list by hand, without running a selection, for
        // the procedures that read the list.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (?, ?)"),
            {app().CurrentUserId, a1}, &chargesDb());
        // Reads the first three columns by position, so the query passed in has to name exactly
        // the columns wanted, in the order to compare. The amounts come back as text with a
        // decimal point.
        const auto sums = [](const QString &sql) {
            fb::Query q(&chargesDb());
            q.setSql(sql);
            q.open();
            QList<QStringList> out;
            for (int i = 0; i < q.rows().size(); ++i) {
                QStringList row;
                for (int c = 0; c < 3; ++c)
                    row << q.value(i, c).toDecimal(2).toString();
                out << row;
            }
            q.transaction()->commit();
            return out;
        };
        const auto turnover =
            sums(QStringLiteral("select SUMMA, OPLAT, SALDO_OUT from SVOD_KOPLATE_LS_NOOTBOR(2, 2016, 2, 2016, 1)"));
        // The turnover is pinned to fixed figures before it serves as the yardstick, so the lists
        // cannot agree with it on a common error.
        QCOMPARE(turnover, (QList<QStringList>{{"2124.69", "2027.63", "3279.75"}}));
        // The listed accounts are the current user's.
        scalar(QStringLiteral("select RDB$SET_CONTEXT('USER_SESSION', 'CurrentUserId', ?) from RDB$DATABASE"),
               {QString::number(app().CurrentUserId)}, &chargesDb());
        // A USER_SESSION value belongs to the connection and not to the transaction, so the value
        // set above is still there for this query.
        QCOMPARE(sums(QStringLiteral("select SUMMA, OPLAT, SALDO_OUT from ") + call), turnover);
    }

    // The turnover by accounts and by houses as printed: a certificate of
    // absence shows in the recalculation column, and the house line is
    // labelled with the house.
    void printedTurnoverCountsACertificate()
    {
        // The own row's closing balance already has the certificate in it: 6037,90 - 146,54 =
        // 5891,36.
        addLedgerRow(a1, {"own", 1, "0", "6037.90", "0", "0", "0", "0", "0", "6037.90", "0", "5891.36"});
        addLedgerRow(a1, {"certificate", 1, "0", "0", "0", "-146.54", "0", "0", "0", "-146.54", "0", "-146.54"});
        // March alone, in the full form, since the simple one has no separate recalculation
        // column.
        answerDialog([](ReportDialog *d) { chooseRange(d, 2, 2); }, 1);
        const auto byAccount = prepare("N10");
        QVERIFY(byAccount);
        QCOMPARE(byAccount->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"001", "Ленина д.5 кв.4", "0,00", "6037,90", "0,00", "-146,54", "0,00", "5891,36",
                              "0,00", "5891,36"}));
        answerDialog([](ReportDialog *d) { chooseRange(d, 2, 2); }, 1);
        const auto byHouse = prepare("N100");
        QVERIFY(byHouse);
        // The same amounts as by accounts; the flat is gone from the address, and the number of
        // accounts in the house stands in its place.
        QCOMPARE(byHouse->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"Ленина д.5", "1 л.с.", "0,00", "6037,90", "0,00", "-146,54", "0,00", "5891,36",
                              "0,00", "5891,36"}));
    }

    void theRegisterDateFilterIsBound()
    {
        // The two registers lie on either side of 15 March, so the range of 1 to 15 March keeps
        // the first and drops the second.
        const int r1 = int(scalar(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_DATE, PAY_REESTR_NOMPP) values "
                                                 "('2011-03-01', '11') returning PAY_REESTR_NPP")));
        const int r2 = int(scalar(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_DATE, PAY_REESTR_NOMPP) values "
                                                 "('2011-03-20', '12') returning PAY_REESTR_NPP")));
        run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM, OPLATLS_NAMEPERIOD) "
                           "values (?, ?, ?, 'Март 2011')"),
            {r1, a1, rub(15050)});
        run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM, OPLATLS_NAMEPERIOD) "
                           "values (?, ?, ?, 'Март 2011')"),
            {r2, a2, rub(99999)});
        // A leftover selection line, which this report has to clear although its dialog offers
        // registers and no selection.
        app().reportVars.insert(QStringLiteral("otbor"), QStringLiteral("от прошлого отчета"));
        answerDialog([r1](ReportDialog *d) {
            auto *r = qobject_cast<selections::RegisterChoiceDialog *>(d);
            QVERIFY(r);
            // The entry for all registers and the two inserted above.
            QCOMPARE(r->itemName->count(), 3);
            QCOMPARE(r->itemName->itemText(0), QStringLiteral("все реестры"));
            QVERIFY(r->itemName->itemText(1).startsWith(QStringLiteral("реестр от 01.03.2011 , на сумму ")));
            r->datesEnabled->setChecked(true);
            r->dateFrom->setDate(QDate(2011, 3, 1));
            r->dateTo->setDate(QDate(2011, 3, 15));
        });
        const auto prepared = prepare("N25");
        QVERIFY(prepared);
        QCOMPARE(var("otbor"), QString());
        QVERIFY(m_sql.contains(QLatin1String("PRINT_REESTR_POSTUPLEN_NO(?)")));
        QVERIFY(m_sql.contains(QLatin1String("ret_date >= ? and ret_date <= ?")));
        // No register is picked in the dialog, and -1 is what the procedure then gets; the
        // narrowing is left to the two dates, bound after it.
        QCOMPARE(m_params.at(0).toInt(), -1);
        QCOMPARE(m_params.at(1).toDate(), QDate(2011, 3, 1));
        const QStringList texts = prepared->textsOfBand(QStringLiteral("MasterData1"));
        QVERIFY(texts.contains(QStringLiteral("150,50")));
        // 999,99 belongs to the register of 20 March. The total is checked as well, so the filter
        // has to act before the sums are formed.
        QVERIFY(!texts.contains(QStringLiteral("999,99")));
        QVERIFY(prepared->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("150,50")));
    }

    void theDebtSumIsBoundExactly()
    {
        // The two debts are one kopeck apart, 2500,75 and 2500,74, with the limit set to the
        // first. The test thus shows that the limit itself is included and that the sum is not
        // rounded on its way to the query.
        addLine(a1, QStringLiteral("001"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(250075));
        addLine(a2, QStringLiteral("002"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(250074));
        answerDialog([](ReportDialog *d) {
            auto *s = qobject_cast<selections::SumConditionDialog *>(d);
            QVERIFY(s);
            s->sumEdit->setValue(rub(250075));
        });
        const auto prepared = prepare("NDolgPoSumme");
        QVERIFY(prepared);
        QCOMPARE(m_sql, QStringLiteral(" select * from SVOD_KOPLATE_DOLG_SUMMA(?, ?, ?, ?) "));
        // Compared as a decimal, so a value that had passed through a floating-point number and
        // changed would fail.
        QCOMPARE(m_params.at(2).toDecimal(), rub(250075));
        QCOMPARE(m_params.at(3).toInt(), 0);
        const QStringList texts = prepared->textsOfBand(QStringLiteral("MasterData1"));
        QVERIFY(texts.contains(QStringLiteral("001")));
        QVERIFY(!texts.contains(QStringLiteral("002")));
        // The limit is also printed in the report, with a decimal comma.
        QVERIFY(prepared->texts().contains(QStringLiteral("Сумма долга не менее 2500,75")));
    }

    // "Собственник" of the debtor lists: the resident marked owner and still
    // registered, the ЕПД's payer first among several; nobody where no one
    // is marked, never the payer the ledger names (here the child entered
    // last) nor an owner who has left.
    void theOwnerColumnPrintsAnOwnerOrNothing_data()
    {
        QTest::addColumn<QString>("item");
        for (const char *item : {"NDolgPoSumme", "N110", "N107", "N117"})
            QTest::newRow(item) << QString::fromLatin1(item);
    }
    void theOwnerColumnPrintsAnOwnerOrNothing()
    {
        QFETCH(QString, item);
        // All three accounts owe something, so each can appear in a list: 2500,75, 300,00 and
        // 400,00.
        addLine(a1, QStringLiteral("001"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(250075));
        addLine(a2, QStringLiteral("002"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(30000));
        addLine(a3, QStringLiteral("003"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(40000));
        // Puts the child's name into the ledger rows of all accounts. A column filled from the
        // ledger would print it at once.
        run(QStringLiteral("update T_KOPLATE set KOPLATE_FIOSOBSTVENNIK = 'Петров Ваня Сергеевич'"), {}, &chargesDb());
        // The patronymic is the same for everyone, which is why the expected owner of 001 reads
        // "Петрова Анна Сергеевич". The last three arguments are the marks for owner, payer and
        // archived.
        const auto resident = [](int account, const char *f, const char *i, int owner, int payer, int archived) {
            run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_PRVLAD, "
                               "GILEC_EPD, GILEC_ARHIVE) values (?, ?, ?, 'Сергеевич', ?, ?, ?)"),
                {account, QString::fromUtf8(f), QString::fromUtf8(i), owner, payer, archived});
        };
        resident(a1, "Петров", "Сергей", 1, 0, 0);
        resident(a1, "Петрова", "Анна", 1, 1, 0); // the payer among the owners
        resident(a2, "Петров", "Сергей", 0, 0, 0);
        resident(a2, "Петров", "Ваня", 0, 0, 0); // a child, entered last
        resident(a3, "Сидоров", "Олег", 1, 0, 1); // an owner who has left
        answerDialog([](ReportDialog *d) {
            // Of these commands just the one by sum has a field to fill; the other dialogs are
            // answered with OK as they stand.
            if (auto *s = qobject_cast<selections::SumConditionDialog *>(d))
                s->sumEdit->setValue(rub(0));
        });
        const auto prepared = prepare(item.toLatin1().constData());
        QVERIFY(prepared);
        const QStringList texts = prepared->textsOfBand(QStringLiteral("MasterData1"));
        // 001 has two marked owners. The one entered second is expected because she is also the
        // payer, so the order of entry cannot decide.
        QVERIFY2(texts.contains(QStringLiteral("Петрова Анна Сергеевич")), qPrintable(texts.join(QLatin1Char('|'))));
        // 002 has no marked owner and must still be listed, with nothing in that column: a missing
        // owner may not drop the debtor.
        QVERIFY2(texts.contains(QStringLiteral("001")) && texts.contains(QStringLiteral("002")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // Rules out the child named in the ledger, the owner who has left, and the first resident,
        // who in 001 yields to the payer and in 002 is not marked as owner.
        for (const QString &t : texts)
            QVERIFY2(!t.contains(QStringLiteral("Ваня")) && !t.contains(QStringLiteral("Сидоров"))
                         && t != QStringLiteral("Петров Сергей Сергеевич"),
                     qPrintable(t));
    }

    // A debtor whose name and address wrap: the row grows to them, the name
    // prints whole, and the row's money cells reach the foot of the name's
    // cell, so the grid of the list stays whole.
    void aWrappedDebtorKeepsItsRowWhole()
    {
        const QString name = QStringLiteral("Константинопольская-Щедрина Анна-Мария Ивановна");
        const QString address = QStringLiteral("Семёновская набережная д.12 кор.2 стр.1 кв.1234");
        addLine(a1, QStringLiteral("001"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(250075));
        addLine(a2, QStringLiteral("002"), 2, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(30000));
        // Just the first account gets the long address, so the second row stays as a one-line row
        // to compare with.
        run(QStringLiteral("update T_KOPLATE set KOPLATE_ADRES_NAME = ? where KOPLATE_NOMLS_ID = ?"), {address, a1},
            &chargesDb());
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_PRVLAD) "
                           "values (?, 'Константинопольская-Щедрина', 'Анна-Мария', 'Ивановна', 1)"),
            {a1});
        answerDialog([](ReportDialog *d) {
            auto *s = qobject_cast<selections::SumConditionDialog *>(d);
            QVERIFY(s);
            s->sumEdit->setValue(rub(100));
        });
        const auto prepared = prepare("NDolgPoSumme");
        QVERIFY(prepared);
        // Pointers into the report's first page. They stay good as long as prepared lives and its
        // bands are not changed.
        QList<const report::PreparedBand *> rows;
        for (const report::PreparedBand &b : prepared->pages[0].bands)
            if (b.name == QStringLiteral("MasterData1"))
                rows << &b;
        QCOMPARE(rows.size(), 2);
        for (const report::PreparedBand *row : rows) {
            // The first pass finds the highest top and the lowest foot among the row's cells; the
            // second holds each cell to both. The odd starting values just give way to the first
            // cell.
            double top = 1e9, foot = 0;
            for (const report::PreparedObject &o : row->objects) {
                top = std::min(top, o.rect.top());
                foot = std::max(foot, o.rect.bottom());
            }
            for (const report::PreparedObject &o : row->objects) {
                QVERIFY2(qAbs(o.rect.top() - top) < 1e-6, qPrintable(o.name));
                QVERIFY2(qAbs(o.rect.bottom() - foot) < 1e-6,
                         qPrintable(QStringLiteral("%1 ends at %2, the row at %3").arg(o.name).arg(o.rect.bottom()).arg(foot)));
            }
        }
        // The rows are told apart by the account number in the first cell, so the test does not
        // depend on the order of the debtors.
        const bool firstWraps = rows[0]->objects.constFirst().text == QStringLiteral("001");
        const report::PreparedBand &wrapped = *rows[firstWraps ? 0 : 1];
        const report::PreparedBand &plain = *rows[firstWraps ? 1 : 0];
        // A clear difference is asked for, so that a rounding of the height cannot pass for a
        // second line.
        QVERIFY2(wrapped.rect.height() > plain.rect.height() + 2, qPrintable(QString::number(wrapped.rect.height())));
        QStringList texts;
        for (const report::PreparedObject &o : wrapped.objects)
            texts << o.text;
        QVERIFY2(texts.contains(name) && texts.contains(address) && texts.contains(QStringLiteral("2500,75")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        for (const report::PreparedObject &o : wrapped.objects) {
            if (o.text != name && o.text != address)
                continue;
            // Every line of the text inside the cell, none cut.
            const report::TextFit fit = report::fitText(prepared->styles[o.style], o.rect.size(), o.text);
            QVERIFY2(fit.fits && !fit.shrunk, qPrintable(o.text));
            QVERIFY(fit.lineCount() > 1);
        }
        QStringList faults;
        // The general layout check over the whole report; its findings are joined so that a
        // failure names them all.
        for (const report::LayoutFault &f : report::checkPrepared(*prepared))
            faults << f.toString();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void aSavedReportReopensWithTheDatabasesClosed()
    {
        addLine(a1, QStringLiteral("001"), 0, 2016, 1, QStringLiteral("Отопление"), rub(0), rub(10000), rub(0), rub(10000));
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 0); }, 0);
        const auto prepared = prepare("NSvodKoplateUslugAll");
        QVERIFY(prepared);
        const QString saveFolder = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
        // The folder must not exist yet, so that its creation by openSavedReport can be seen
        // below. The report is saved elsewhere for the same reason.
        QVERIFY(!QDir(saveFolder).exists());
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(QStringLiteral("turnover.rpp"));
        QVERIFY(prepared->save(path));
        // With both databases closed, whatever the preview shows can only come from the saved
        // file.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();

        filechoice::Script files;
        files.answer(path);
        // A QPointer turns null if the window is destroyed by someone else, which makes the delete
        // further down harmless in that case too.
        QPointer<report::PreviewWindow> w = reports::openSavedReport();
        QVERIFY(w);
        QCOMPARE(files.requests().size(), 1);
        QCOMPARE(files.requests().at(0).folder, saveFolder);
        QCOMPARE(files.requests().at(0).filter, QStringLiteral("Сформированный отчет (*.rpp)"));
        QVERIFY(QDir(saveFolder).exists());
        QCOMPARE(w->report().texts(), prepared->texts());
        QCOMPARE(w->report().pageCount(), prepared->pageCount());
        delete w;

        // An empty path stands for a cancelled file choice; the command then returns no window.
        files.answer(QString()); // cancelled: nothing
        QVERIFY(!reports::openSavedReport());
        // Opened again so that cleanup finds the databases as init left them.
        app().IBDatabase1.open();
        app().IBDatabaseNach.open();
    }

    // By months under a selection: only the listed accounts' corrections,
    // and no group of an account without any.
    void correctionsByMonthUnderASelection()
    {
        const auto add = [](int account, int month0, const QString &period, qint64 kop) {
            run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_YEAR_A, "
                               "LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_NAMEPERIOD_A, LGPOTERIFULLPER_SUMMA) "
                               "values (?, 2016, ?, ?, ?)"),
                {account, month0, period, rub(kop)});
        };
        // Two corrections in the same month, 10,50 and 0,25, have to come out as one line of
        // 10,75; February's is negative and keeps its sign.
        add(a1, 0, QStringLiteral("Январь 2016"), 1050);
        add(a1, 0, QStringLiteral("Январь 2016"), 25);
        add(a1, 1, QStringLiteral("Февраль 2016"), -300);
        add(a2, 1, QStringLiteral("Февраль 2016"), 77777);
        const int s = addSelection(QStringLiteral("Первый и третий"));
        // "<>" 002 selects 001 and 003. 002 has a correction that must not show, and 003 is listed
        // but has none, so it must not leave an empty group.
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("<>"), QStringLiteral("002"));
        answerDialog([s](ReportDialog *d) { chooseSelection(d, s, QStringLiteral("Первый и третий")); });
        const auto prepared = prepare("N194");
        QVERIFY(prepared);
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"Январь 2016", "10,75", "Февраль 2016", "-3,00"}));
        // This dialog sets no range, so the period printed is the open one from the settings.
        QCOMPARE(var("period"), QStringLiteral("Март 2016"));
    }

    void flatMetersUnderASelectionListTheListedAccounts()
    {
        // Two accounts with a meter each; the selection takes the second, so a report that ignored
        // the list would show 001.
        run(QStringLiteral("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW) values (?, 1, 2)"), {a1});
        run(QStringLiteral("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW) values (?, 3, 4)"), {a2});
        const int s = addSelection(QStringLiteral("Второй"));
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("002"));
        answerDialog([s](ReportDialog *d) { chooseSelection(d, s, QStringLiteral("Второй")); });
        const auto prepared = prepare("N135");
        QVERIFY(prepared);
        const QStringList texts = prepared->textsOfBand(QStringLiteral("MasterData1"));
        QVERIFY(texts.contains(QStringLiteral("002")));
        QVERIFY(!texts.contains(QStringLiteral("001")));
        QCOMPARE(m_params.size(), 1); // the user, bound
        QCOMPARE(m_params.at(0).toInt(), 1);
    }

    void aFailingProcedureShowsNothing()
    {
        // M1 - M1 is zero for any month, so each call fails by division by zero at run time, while
        // altering the procedure still succeeds.
        run(QStringLiteral("alter procedure SVOD_PENI_MONTH (M1 INTEGER, Y1 INTEGER, M2 INTEGER, Y2 INTEGER) returns (%1) "
                           "as declare x integer; begin x = 1 / (M1 - M1); suspend; end")
                .arg(QString::fromLatin1(kTurnoverOut)),
            {}, &chargesDb());
        // Collects the messages of this one failure, which here are expected.
        msg::Script script;
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 1); });
        QVERIFY(!prepare("N145"));
        QVERIFY(!script.texts().isEmpty());
        // overrideCursor is null when no cursor is set over the normal one. A wait cursor left
        // behind after the error would stay on the whole application.
        QVERIFY(!QApplication::overrideCursor());
    }

    void aCancelledDialogOrTemplateChoiceEndsTheCommand()
    {
        // A known earlier value, to show that a cancelled dialog leaves the report variables as
        // they were.
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("прежний"));
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<ReportDialog *>(w);
            QVERIFY(d);
            d->cancelButton->click();
        });
        QVERIFY(!prepare("N144"));
        QCOMPARE(var("period"), QStringLiteral("прежний"));
        QVERIFY(!QApplication::overrideCursor());

        // An empty folder as the program folder has no Report templates, so the lookup has to ask
        // for the file.
        QTemporaryDir empty;
        app().ProgramFolder = empty.path();
        filechoice::Script files; // the lookup's file choice, cancelled
        msg::Script script;
        answerDialog([](ReportDialog *d) { chooseRange(d, 0, 1); });
        QVERIFY(!prepare("N144"));
        // Asked once and not again after the cancel; the command then ends with a message and no
        // report.
        QCOMPARE(files.requests().size(), 1);
        QVERIFY(!script.texts().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }
};

int main(int argc, char **argv)
{
    // The dialogs and the preview are widgets and need a QApplication before the first of them is
    // created. The result of qExec becomes the exit code, which is 0 when no test failed.
    QApplication a(argc, argv);
    TestStatements t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_statements.moc"
