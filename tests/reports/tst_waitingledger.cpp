// A payment deleted while another user holds its account: the delete is
// saved and the account's amounts due wait for their rebuild. Every
// document that reads the ledger (the debtor list, a turnover statement,
// the ЕПД, the reconciliation, the account editor's amounts due and the
// files for the subsidy centre) then rebuilds the waiting account before it
// reads: once the hold is gone the deleted 150.00 is counted nowhere; while
// the hold lasts nothing is built or written and the user reads which
// account waits.
#include "../payments/paymentsfixture.h"
#include "epdfixture.h"

#include "accounts/amountsdue.h"
#include "payments/paymentstore.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "program/registerall.h"
#include "reports/accountreports.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "reports/gcjsconsumerexport.h"
#include "reports/statementframe.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace paytest;

namespace {

// Every text a prepared report prints, numbers with a decimal point.
QStringList textsOf(const std::shared_ptr<report::PreparedReport> &r)
{
    QStringList out;
    for (const report::PreparedPage &p : r->pages)
        for (const report::PreparedBand &b : p.bands)
            for (const report::PreparedObject &o : b.objects)
                out << QString(o.text).replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' '));
    return out;
}

// What a document printed, by the figures that tell a payment of 150.00
// on an account owing 600.00: "counted" when it shows the payment or the
// debt left after it, "not counted" when it shows the whole debt only;
// "refused" when nothing was built.
QString paymentSeen(const QStringList &texts)
{
    const auto shows = [&texts](const char *figure) {
        const QRegularExpression f(QStringLiteral("(^|[^0-9.])%1($|[^0-9])").arg(QString::fromLatin1(figure)));
        return std::any_of(texts.cbegin(), texts.cend(), [&f](const QString &t) { return f.match(t).hasMatch(); });
    };
    if (shows("150\\.00") || shows("450\\.00"))
        return QStringLiteral("counted");
    if (shows("600\\.00"))
        return QStringLiteral("not counted");
    return QStringLiteral("neither: ") + texts.join(QLatin1Char('|'));
}

// What a run of the subsidy centre's files says when it is done (its own
// words, not a refusal).
const QStringList &exportDoneTexts()
{
    static const QStringList t{QStringLiteral("Созданы файлы отчетов, ошибок и предупреждений при формировании отчета. "),
                               QStringLiteral("Сохранить файл отчета в другую папку?")};
    return t;
}

QStringList shownBesideExportDone(const msg::Script &script)
{
    QStringList out = script.texts();
    out.removeIf([](const QString &t) { return exportDoneTexts().contains(t); });
    return out;
}

// The files a run of an export left under the data folder.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class TestWaitingLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_account = 0, m_register = 0;
    msg::Script *m_script = nullptr;

    payments::Payment payment(const char *amount)
    {
        payments::Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.periodName = QStringLiteral("Март 2010");
        p.amount = dec(amount);
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        p.date = QDate(2010, 3, 14);
        return p;
    }

    // The document of `kind` for the account, as its command builds it:
    // what it printed, or "refused".
    QString document(const QString &kind)
    {
        AppContext &a = app();
        std::shared_ptr<report::PreparedReport> r;
        if (kind == QLatin1String("debtors") || kind == QLatin1String("turnover")) {
            const bool debtors = kind == QLatin1String("debtors");
            report::Report rep(a.reportVars);
            if (!loadReportTemplate(rep, debtors ? QStringLiteral("spisokdolgsumma.frf")
                                                 : QStringLiteral("svodkoplatepols.frf")))
                return QStringLiteral("no template");
            const QString sql = debtors ? reports::procedureCall(QStringLiteral("SVOD_KOPLATE_DOLG_SUMMA"), 4)
                                        : reports::procedureCall(QStringLiteral("SVOD_KOPLATE_LS_NOOTBOR"), 5);
            QList<fb::Value> params{2, 2010};
            if (debtors)
                params << dec("0.01") << 0;
            else
                params << 2 << 2010 << 1;
            r = reports::buildStatement(rep, a.IBDatabaseNach, sql, params, a.CurrentUserId, false);
        } else if (kind == QLatin1String("epd")) {
            reports::epd::selectLedgerRows({.month = 2, .year = 2010, .account = m_account});
            r = reports::prepareKind(QStringLiteral("EPDIshSaldo"), QStringLiteral("epd.frf"));
        } else if (kind == QLatin1String("reconciliation")) {
            reports::AccountReportInput in;
            in.AccountReportKind = QStringLiteral("aktsverki");
            in.EditNpp = m_account;
            in.CardNpp = m_account;
            in.card.insert(QStringLiteral("LS_NOMLS"), QStringLiteral("1001"));
            in.ReconcileDateFrom = QDate(2010, 3, 1);
            in.ReconcileDateTo = QDate(2010, 3, 31);
            in.PaymentDateFrom = in.ReconcileDateFrom;
            in.PaymentDateTo = in.ReconcileDateTo;
            r = reports::prepareAccountReport(in, QStringLiteral("aktsverki.frf"));
        } else if (kind == QLatin1String("consumer files")) {
            // The files carry what the ledger held when the export read it:
            // looked at from its first written line, the read being over.
            QString seen;
            gcjs::setStepHook([&](const QString &) {
                if (seen.isEmpty())
                    ThreadWindow::runOnGui([&] {
                        seen = paidInLedger(m_account) == QLatin1String("150.00") ? QStringLiteral("counted")
                                                                                   : QStringLiteral("not counted");
                    });
            });
            const QString logs = QDir(a.DbFolder).filePath(QStringLiteral("Logs"));
            const QStringList before = filesUnder(logs);
            m_script->answer(msg::Button::Ok);
            m_script->answer(msg::Button::No); // not copied elsewhere
            gcjs::ConsumerArgs args;
            args.kodGcjs = 77;
            const gcjs::ConsumerResult written = ExportConsumerInfoGcjs(args);
            gcjs::setStepHook({});
            if (!written.written) {
                if (filesUnder(logs) != before)
                    return QStringLiteral("refused, yet files were left: ") + filesUnder(logs).join(QLatin1Char('|'));
                return QStringLiteral("refused");
            }
            if (!QFileInfo::exists(written.chargesPath))
                return QStringLiteral("no charges file");
            return seen;
        } else if (kind == QLatin1String("account editor")) {
            accounts::AmountsDuePage page;
            page.fill(m_account);
            QStringList texts;
            for (accounts::DueModel *m : {page.dueModel1(), page.dueModel2()})
                for (int c = 0; c < m->columnCount(); ++c) {
                    for (int row = 0; row < m->rowCount(); ++row)
                        texts << m->hintText(row, c).replace(QLatin1Char(','), QLatin1Char('.'));
                    if (m->rowCount() > 0) // the totals under the grid
                        texts << m->footer(c).replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' '));
                }
            if (texts.isEmpty())
                return QStringLiteral("refused");
            return paymentSeen(texts);
        }
        if (!r)
            return QStringLiteral("refused");
        return paymentSeen(textsOf(r));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        AppContext &a = app();
        a.CurrentUserId = 1;
        a.DbFolder = m_db->set.folder();
        a.ProgramFolder = QFileInfo(QFINDTESTDATA("../../Report")).absolutePath() + QLatin1Char('/');
        a.reportVars.clear();
        program::registerAllWindows();
        const int heat = service(QStringLiteral("Отопление"));
        const int water = service(QStringLiteral("Вода"));
        const int repair = service(QStringLiteral("Ремонт"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, heat, "100.00");
        charge(m_account, water, "200.00");
        charge(m_account, repair, "300.00");
        m_register = registerOf("17");
        // The office's requisites are filled, so the ЕПД prints without
        // asking for them.
        epdfixture::fillRequisites();
        testsupport::run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) "
                                        "select 'Март 2010', 2, 2010 from RDB$DATABASE where not exists "
                                        "(select 1 from T_PERIODS where PERIODS_MONTH = 2 and PERIODS_YEAR = 2010)"),
                         {}, &a.IBDatabaseNach);
    }
    void cleanup()
    {
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &n : k.names)
                reports::unregisterKind(n);
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        m_db.reset();
    }

    void aDeletedPaymentIsNeverPrinted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("heldWhilePrinting");
        for (const char *kind : {"debtors", "turnover", "epd", "reconciliation", "account editor", "consumer files"}) {
            QTest::addRow("%s, the hold gone", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, still held", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void aDeletedPaymentIsNeverPrinted()
    {
        QFETCH(QString, kind);
        QFETCH(bool, heldWhilePrinting);
        msg::Script script;
        m_script = &script;
        auto forget = qScopeGuard([this] { m_script = nullptr; });
        payments::SaveDialogue dialogue;
        dialogue.emptySpread = [] {};
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(); };
        dialogue.bookPenalty = [] { return false; };
        auto owner = std::make_unique<payments::PaymentWriter>();
        payments::PaymentWriter &writer = *owner;
        payments::Payment p = payment("150.00");
        QCOMPARE(writer.save(p, {}, dialogue), payments::SaveResult::Saved);
        QCOMPARE(paidInLedger(m_account), QStringLiteral("150.00"));
        QCOMPARE(document(kind), QStringLiteral("counted"));

        // The delete meets another user on the account's amounts due.
        std::unique_ptr<HeldRows> held;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
        };
        QStringList notices;
        writer.deletePayment(p.npp, [&](const QString &t) { notices << t; });
        owner.reset();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(paidInLedger(m_account), QStringLiteral("150.00")); // the ledger still counts it
        QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")) > 0);

        script.clear();
        if (heldWhilePrinting) {
            QCOMPARE(document(kind), QStringLiteral("refused"));
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts().at(0).contains(QStringLiteral("л/с 1001"))
                         && script.texts().at(0).contains(QStringLiteral("занят другим пользователем")),
                     qPrintable(script.texts().at(0)));
            QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")) > 0);
            held->release();
            script.clear();
        } else {
            held->release();
        }
        QCOMPARE(document(kind), QStringLiteral("not counted"));
        QCOMPARE(shownBesideExportDone(script), QStringList());
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestWaitingLedger t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_waitingledger.moc"
