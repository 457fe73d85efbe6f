// Every command that writes an account's money, beside another user's
// recalculation run, on a server of the tests' own where each user logs in
// with a server login of his own that is no administrator: the accountant's
// program holds the recalculation lock ("Пересчитать начисления всех л.с"),
// the clerk's program runs each command. Each is refused (or told to wait)
// in words naming who runs what, and writes nothing: the charges,
// recalculations, balances, amounts due and readings stay as they were. The
// account card's "Рассчитать" is refused through the window before the card
// is written; a run that takes the lock waits for a one-account write under
// way; a calculation that fails is told in words and the server's own text
// goes to the error log.
#include "accounts/accounteditor.h"
#include "accounts/accountstore.h"
#include "accounts/accountlist.h"
#include "accounts/residentrecount.h"
#include "billing/accountcalculation.h"
#include "billing/balancetransfer.h"
#include "billing/balancetransferwindows.h"
#include "billing/deletemonth.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/manualrecalc.h"
#include "billing/moneyguard.h"
#include "billing/monthchange.h"
#include "billing/overpayment.h"
#include "billing/raterecalc.h"
#include "billing/recalclock.h"
#include "billing/saldofromprevious.h"
#include "billing/sharedistribution.h"
#include "certificates/allcertificates.h"
#include "certificates/certificatelist.h"
#include "certificates/certificaterecord.h"
#include "certificates/certificaterun.h"
#include "engineoffice.h"
#include "fbserver.h"
#include "housing/houses.h"
#include "housing/meterimport.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "reports/orgstatements.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/logins.h"
#include "shell/sessions.h"
#include "shell/windowregistry.h"
#include "tablerows.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
const QString kHolder = QStringLiteral("Иванов И.И.");
const QString kHolderCommand = QStringLiteral("Пересчитать начисления всех л.с");
const QString kClerk = QStringLiteral("Петрова А.А.");
const QString kClerkLogin = QStringLiteral("DS_CLERK");
const QString kClerkPassword = QStringLiteral("clerk5");
const QString kAccountantLogin = QStringLiteral("DS_ACCOUNTANT");
const QString kAccountantPassword = QStringLiteral("acc1");
constexpr int kAccounts = 6;

// What the commands are run on.
struct Office {
    int account = 0; // the first account
    int house = 0;   // its house
};

// The texts a command told (its messages, or the refusal it returned or
// threw) when run as the clerk's program would run it.
using Command = std::function<QStringList(const Office &)>;

// A business function's refusal: the words of the RecalcLockBusy it threw.
QStringList thrown(const std::function<void()> &work)
{
    try {
        work();
    } catch (const billing::RecalcLockBusy &busy) {
        return {busy.message()};
    }
    return {};
}

// A menu command's messages, every question answered "Да".
QStringList told(const std::function<void()> &work)
{
    msg::Script script;
    for (int i = 0; i < 5; ++i)
        script.answer(msg::Button::Yes);
    work();
    return script.texts();
}

billing::ManualEntry manualEntry(int account)
{
    billing::ManualEntry e;
    e.account = account;
    e.sum = Decimal(500, 2);
    e.groupCode = 11; // the group of the first service
    e.basis = QStringLiteral("вручную");
    return e;
}

QList<billing::BalanceRow> openingRows(int account)
{
    billing::BalanceRow r;
    r.account = account;
    r.service = 1;
    r.amount = Decimal(700, 2);
    r.group = 11;
    r.share = -1;
    return {r};
}

// Every command of the list, as the clerk's program runs it.
const QList<QPair<QString, Command>> &commands()
{
    using namespace billing;
    static const QList<QPair<QString, Command>> list{
        {QStringLiteral("Рассчитать (расчет л.с.)"),
         [](const Office &o) {
             QStringList memo;
             const AccountCalculationResult r =
                 CalculateAccount(app().IBDatabase1, app().IBDatabaseNach, o.account, o.house, kMarch, memo);
             return QStringList{r.refusal} + memo;
         }},
        {QStringLiteral("Рассчитать Новый"),
         [](const Office &o) {
             QStringList memo;
             return told([&] { runRecalcOneAccount(app().IBDatabase1, o.account, memo); }) + memo;
         }},
        {QStringLiteral("Пересчитать начисления всех л.с"),
         [](const Office &) { return told([] { runRecalcAllAccountsFull(); }); }},
        {QStringLiteral("Пересчитать начисления всех л.с очень новый вариант"),
         [](const Office &) { return told([] { runRecalcPipeline(); }); }},
        {QStringLiteral("Пересчитать начисления всех л.с Старый вариант"),
         [](const Office &) { return told([] { runRecalcAllAccountsOld(); }); }},
        {QStringLiteral("Переход на новый месяц"),
         [](const Office &) {
             MonthChange change(app().IBDatabase1, DatabaseLocation::of(app().IBDatabase1.databaseName()));
             change.charges = &app().IBDatabaseNach;
             change.ledgerPeriod = kMarch;
             const bool done = change.run(MonthChangeOptions()) == MonthChange::Result::Done;
             return QStringList{done ? QStringLiteral("выполнен") : change.error};
         }},
        {QStringLiteral("Перерасчет ставок"),
         [](const Office &) {
             fb::Database own(app().IBDatabase1.databaseName());
             own.setParams(app().IBDatabase1.params());
             RateRunOptions options;
             options.user = app().CurrentUserId;
             const RateRunOutcome out = runRateRecalc(own, 1, {}, options);
             return QStringList{out.refusal, out.error};
         }},
        {QStringLiteral("Удаление документа перерасчета ставок"),
         [](const Office &) { return thrown([] { deleteRateDocument(app().IBDatabase1, 1); }); }},
        {QStringLiteral("Перерасчет по справке"),
         [](const Office &) {
             const certificates::RecalcOutcome out =
                 certificates::recalculateCertificate(app().IBDatabase1, 1, certificates::RecalcOptions());
             return QStringList{out.refusal, out.error};
         }},
        {QStringLiteral("Перерасчет по всем справкам"),
         [](const Office &) {
             const certificates::AllRecalcOutcome out =
                 certificates::recalculateAllCertificates(app().IBDatabase1, certificates::AllRecalcOptions());
             return QStringList{out.refusal, out.error};
         }},
        {QStringLiteral("Удалить перерасчет по всем справкам"),
         [](const Office &) { return thrown([] { certificates::DeleteAllCertificatesRecalc(app().IBDatabase1); }); }},
        {QStringLiteral("Удаление справки"),
         [](const Office &o) {
             return thrown([&] { certificates::deleteCertificate(app().IBDatabase1, 1, o.account); });
         }},
        {QStringLiteral("Удалить перерасчет по справке"),
         [](const Office &o) {
             return thrown([&] {
                 certificates::deleteRecalculation(app().IBDatabase1, app().IBDatabaseNach, kMarch, 1, o.account);
             });
         }},
        {QStringLiteral("Ввод показаний счетчиков (загрузка файла)"),
         [](const Office &) { return told([] { housing::importMeterReadings(); }); }},
        {QStringLiteral("Пересчитать кол-во жильцов в л.с."),
         [](const Office &) { return told([] { accounts::runResidentRecount(); }); }},
        {QStringLiteral("Распределение начислений по долям"),
         [](const Office &o) { return thrown([&] { zapisraspdola(app().IBDatabase1, o.account); }); }},
        {QStringLiteral("Переброска сальдо л.с."),
         [](const Office &o) {
             return thrown([&] {
                 BalanceReallocation r(app().IBDatabase1, app().IBDatabaseNach);
                 r.ReallocateBalance(o.account, -1, -1, -1, 0);
             });
         }},
        {QStringLiteral("Переброска сальдо по дому"),
         [](const Office &o) { return thrown([&] { reallocateHouse(o.house); }); }},
        {QStringLiteral("Удаление документа переброски сальдо"),
         [](const Office &) { return thrown([] { deleteTransferDocument(app().IBDatabase1, 1); }); }},
        {QStringLiteral("Ручной перерасчет"),
         [](const Office &o) {
             ManualEntry e = manualEntry(o.account);
             return thrown([&] { saveManualEntry(app().IBDatabase1, ManualKind::Recalculation, e); });
         }},
        {QStringLiteral("Ручное входящее сальдо"),
         [](const Office &o) {
             ManualEntry e = manualEntry(o.account);
             return thrown([&] { saveManualEntry(app().IBDatabase1, ManualKind::OpeningBalance, e); });
         }},
        {QStringLiteral("Удаление ручного перерасчета"),
         [](const Office &) {
             return thrown([] { deleteManualEntry(app().IBDatabase1, ManualKind::Recalculation, 1); });
         }},
        {QStringLiteral("Перенос переплаты в перерасчет"),
         [](const Office &) { return thrown([] { moveOverpayments(app().IBDatabase1, -1); }); }},
        {QStringLiteral("Перенос сальдо из предыдущего месяца"),
         [](const Office &o) {
             return thrown([&] { replaceOpeningBalances(app().IBDatabase1, o.account, openingRows(o.account)); });
         }},
        {QStringLiteral("Перенос вх. сальдо удаленных долей"),
         [](const Office &o) {
             return thrown([&] { insertAccountLevelBalances(app().IBDatabase1, openingRows(o.account)); });
         }},
        {QStringLiteral("Удалить месяц"),
         [](const Office &) {
             return thrown([] { deleteMonth(app().IBDatabase1, app().IBDatabaseNach, Period{kMarch.month0, kMarch.year}); });
         }},
        {QStringLiteral("Очистить данные таблиц"),
         [](const Office &) {
             return thrown([] { clearTables(app().IBDatabase1, {QStringLiteral("T_NACHFULL_DALL")}); });
         }},
        {QStringLiteral("Тарифы поставщиков в начислениях (доходы по услугам)"),
         [](const Office &) {
             reports::TariffRefreshRequest r;
             r.firstIndex = r.lastIndex = kMarch.year * 12 + kMarch.month0;
             r.userId = app().CurrentUserId;
             return thrown([&] { reports::refreshSupplierTariffs(app().IBDatabase1, app().IBDatabaseNach, r); });
         }},
        {QStringLiteral("Удаление л.с."),
         [](const Office &o) {
             return thrown([&] {
                 accounts::deleteAccount(app().IBDatabase1, app().IBDatabaseNach, o.account,
                                         accounts::Period{kMarch.month0, kMarch.year, kMarch.name});
             });
         }},
    };
    return list;
}

} // namespace

class TestMoneyGuard : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QTemporaryDir work;
    QString folder, set;
    int accountant = 0, clerk = 0;
    Office office;
    std::unique_ptr<testsupport::ServerLogin> clerksLogin;
    sessions::Session clerksSession;
    // The accountant's program and the lock it holds.
    std::unique_ptr<fb::Database> holder;
    sessions::Session holdersSession;
    std::unique_ptr<billing::RecalcLock> held;

    QString name(const QString &file) const { return set + QLatin1Char('/') + file; }
    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }

    // Everything a command of the list could write, as text.
    QStringList money()
    {
        QStringList out;
        for (const char *t : {"T_NACHFULL", "T_LGPOTERIFULL", "T_NACHFULLPER", "T_LGPOTERIFULLPER", "T_SALDO_IN",
                              "T_SALDO_OUT", "T_LG_SALDO_OUT", "T_NACHPERRUK", "T_SALDOPERRUK", "T_PERERBRSALDO",
                              "T_SPRAVKI", "T_SHETCHIK", "T_LS", "T_REBUILD_WAIT", "T_GLOBAL_SETTINGS"})
            out << testsupport::tableRows(main(), QLatin1String(t), QString(), true);
        for (const char *t : {"T_KOPLATE", "T_KOPLATEOPLAT", "T_PERIODS", "T_LS"})
            out << QStringLiteral("nach:") + testsupport::tableRows(nach(), QLatin1String(t), QString(), true).join('\n');
        return out;
    }

    // The accountant's program, another computer's, logs in under his own
    // login and takes the recalculation lock for his run; the clerk's
    // program stays the current one.
    std::unique_ptr<fb::Database> accountantsProgram()
    {
        auto db = std::make_unique<fb::Database>(name(schema::kMainFile));
        db->setParams(testsupport::anotherProgram({QStringLiteral("user_name=") + kAccountantLogin,
                                                   QStringLiteral("password=") + kAccountantPassword,
                                                   QStringLiteral("lc_ctype=UTF8")}));
        db->open();
        return db;
    }
    template <class F> auto asAccountant(F &&work)
    {
        const sessions::Session own = sessions::current();
        sessions::current() = holdersSession;
        app().UserFio = kHolder;
        app().CurrentUserId = accountant;
        struct Back {
            sessions::Session own;
            int clerk;
            ~Back()
            {
                sessions::current() = own;
                app().UserFio = kClerk;
                app().CurrentUserId = clerk;
            }
        } back{own, clerk};
        return work();
    }
    void holdRun()
    {
        holder = accountantsProgram();
        QCOMPARE(sessions::enter(*holder, accountant, false, &holdersSession), sessions::Entry::Entered);
        asAccountant([&] { held = std::make_unique<billing::RecalcLock>(*holder, kHolderCommand); });
        QVERIFY(held->owns());
        // The clerk's program finds it held by a live run.
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Held);
    }
    void letRunGo()
    {
        held.reset();
        if (holder) {
            sessions::leave(*holder, holdersSession);
            holder.reset();
        }
    }
    static void verifyNamesTheRun(const QStringList &texts)
    {
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("Пересчет начислений сейчас выполняет пользователь ") + kHolder
                              + QStringLiteral(" (\"") + kHolderCommand + QStringLiteral("\", с ")),
                 qPrintable(all));
        for (const char *server : {"At procedure", "lock conflict", "deadlock", "concurrent", "exception"})
            QVERIFY2(!all.contains(QLatin1String(server)), qPrintable(all));
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        QVERIFY(QDir::setCurrent(work.path()));
        app().CurrentFolder = work.path();
        app().ProgramFolder = work.path();
        accounts::registerWindows();
        housing::registerHouseWindows();
        QString why;
        QVERIFY2(!server.placeNewSet(QStringLiteral("office"), &why).isEmpty(), qPrintable(why));
        folder = server.dataFolder() + QStringLiteral("/office");
        // The calculation database beside them, as the program opens all three.
        const QString calc = folder + QLatin1Char('/') + schema::kCalcFile;
        QVERIFY(QFile::copy(schema::templateFolder() + QLatin1Char('/') + schema::kCalcFile, calc));
        QFile::setPermissions(calc, QFile::ReadOwner | QFile::WriteOwner);
        set = server.remoteName(folder);
        // Two logins of the office, neither SYSDBA nor the owner, given the
        // program's rights as the administrator gives them.
        for (const auto &[login, password] : {qMakePair(kClerkLogin, kClerkPassword),
                                              qMakePair(kAccountantLogin, kAccountantPassword)}) {
            QString error;
            QVERIFY2(server.createLogin(login, password, &error), qPrintable(error));
            const logins::GrantResult r = logins::grantLogin(set, login, false);
            QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
        }
        const QStringList names{name(schema::kMainFile), name(schema::kChargesFile), name(schema::kCalcFile)};
        {
            // The office and its month as the last run left it, made by the
            // administrator.
            fb::Database db(names[0]);
            db.setParams({QStringLiteral("lc_ctype=UTF8")});
            db.open();
            fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                        {kMarch.month0, kMarch.year});
            testsupport::installEngineOffice(db, kAccounts);
            fb::StoredProc sp(&db);
            accountant = sessions::addUser(sp, kHolder, QStringLiteral("Бухгалтер"), QStringLiteral("buh"), QString());
            clerk = sessions::addUser(sp, kClerk, QStringLiteral("Паспортист"), QStringLiteral("pasp"), QString());
            office.account = int(testsupport::scalarOf(db, QStringLiteral("select min(LS_NPP) from T_LS")));
            office.house = int(testsupport::scalarOf(db, QStringLiteral("select LS_ADRES_ID from T_LS where LS_NPP = ?"),
                                                     {office.account}));
        }
        testsupport::openAppSet(names, kMarch);
        {
            billing::FullRecalc engine;
            engine.RecalcAllAccountsFull();
        }
        // An overpayment that a balance transfer of the account would move
        // to the group of the same service.
        fb::execute(nach(),
                    QStringLiteral("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, "
                                   " KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUGS_ID, "
                                   " KOPLATE_SALDO_IN, KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULL, "
                                   " KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, KOPLATE_DOLI_ID, "
                                   " KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
                                   "values ((select coalesce(max(KOPLATE_NPP), 0) + 1 from T_KOPLATE), ?, ?, ?, 1, 2, 12, "
                                   " -5, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                    {office.account, kMarch.month0, kMarch.year});
        app().closeConnections();
        // From here on the clerk's program, under her own login.
        clerksLogin = std::make_unique<testsupport::ServerLogin>(server, kClerkLogin, kClerkPassword);
        testsupport::openAppSet(names, kMarch, kClerk);
        app().DbFolder = work.path();
        app().CurrentUserId = clerk;
        QCOMPARE(sessions::enter(main(), clerk, false, &clerksSession), sessions::Entry::Entered);
        sessions::current() = clerksSession;
    }

    void cleanup()
    {
        letRunGo();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<accounts::AccountEditor *>(w)) {
                e->CloseWithoutAsking = true;
                e->close();
            }
    }

    void cleanupTestCase()
    {
        letRunGo();
        if (main().isOpen())
            sessions::leave(main(), clerksSession);
        app().closeConnections();
        clerksLogin.reset();
    }

    // Each command of the list beside the accountant's run: refused in words
    // naming him and his command, nothing of the accounts' money written,
    // the lock still his.
    void eachCommandBesideARunIsRefusedAndWritesNothing_data()
    {
        QTest::addColumn<QString>("command");
        for (const auto &c : commands())
            QTest::newRow(qPrintable(c.first)) << c.first;
    }
    void eachCommandBesideARunIsRefusedAndWritesNothing()
    {
        QFETCH(QString, command);
        Command run;
        for (const auto &c : commands())
            if (c.first == command)
                run = c.second;
        QVERIFY(run);
        const QStringList before = money();
        holdRun();
        const QStringList texts = run(office);
        verifyNamesTheRun(texts);
        QCOMPARE(money(), before);
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Held);
    }

    // The card's "Рассчитать" beside the run: refused before the card is
    // written, in a message naming the run, the typed value kept in the
    // window; once the run is over the same button calculates.
    void theCardsCalculationBesideARunIsRefusedThenCalculates()
    {
        // A rate changed since the last run: a calculation changes the charges.
        fb::execute(main(), QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1.07 where STAVKI_USLUG_ID = 1"));
        const QStringList before = money();
        holdRun();
        auto *e = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(e);
        e->EditNpp = office.account;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        auto *phone = e->findChild<QLineEdit *>(QStringLiteral("LS_TELEFON"));
        QVERIFY(phone);
        phone->setText(QStringLiteral("123-45-67"));
        auto *calculate = e->findChild<QPushButton *>(QStringLiteral("CalculateButton"));
        QVERIFY(calculate);
        {
            msg::Script script;
            calculate->click();
            QCOMPARE(script.texts().size(), 1);
            verifyNamesTheRun(script.texts());
        }
        const QString memo = e->findChild<QPlainTextEdit *>(QStringLiteral("ErrorMemo"))->toPlainText();
        QVERIFY2(memo.contains(billing::kCalculationNotDoneText + QStringLiteral("Пересчет начислений сейчас выполняет")),
                 qPrintable(memo));
        QCOMPARE(money(), before);
        QVERIFY(e->isVisible());
        QCOMPARE(phone->text(), QStringLiteral("123-45-67"));

        letRunGo();
        {
            msg::Script script;
            calculate->click();
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        }
        QCOMPARE(testsupport::scalarOf(main(), QStringLiteral("select count(*) from T_LS where LS_NPP = ? and LS_TELEFON = ?"),
                                       {office.account, QStringLiteral("123-45-67")}),
                 qint64(1));
        QVERIFY(money() != before);
    }

    // The house's "удалить л.с. по адресу" beside the run, its refusal met as
    // the program's event loop meets whatever a command throws
    // (errorhandler::report): the run is named in words, never a bare
    // "Ошибка!", and no account is deleted.
    void deletingAHousesAccountsBesideARunNamesTheRun()
    {
        const QStringList before = money();
        holdRun();
        app().AdminSetupMode = true;
        auto *houses = windows::instanceAs<housing::HouseList>(QStringLiteral("A_T_ADRES"));
        QVERIFY(houses);
        houses->show();
        QVERIFY(houses->currentKey() > 0);
        QStringList texts;
        {
            msg::Script script;
            script.answer(msg::Button::Yes);
            try {
                houses->deleteHouseAccountsOfCurrent();
            } catch (const std::exception &e) {
                errorhandler::report(e);
            }
            texts = script.texts();
        }
        houses->hide();
        app().AdminSetupMode = false;
        QCOMPARE(texts.size(), 2); // the question, then the refusal
        verifyNamesTheRun({texts.last()});
        QVERIFY(!texts.contains(QStringLiteral("Ошибка!")));
        QCOMPARE(money(), before);
    }

    // The clerk's write of one account, announced in its transaction and
    // taken away again just before its commit, as every guarded write does:
    // the accountant's run that takes the lock meanwhile waits for it; once
    // it commits the run begins, and a write that never ends makes the run
    // give up in words rather than begin beside it.
    void aRunWaitsForAOneAccountWriteUnderWay_data()
    {
        QTest::addColumn<bool>("commits");
        QTest::newRow("committed while the run waits") << true;
        QTest::newRow("kept") << false;
    }
    void aRunWaitsForAOneAccountWriteUnderWay()
    {
        QFETCH(bool, commits);
        const auto sum = [&] {
            return testsupport::scalarOf(main(), QStringLiteral("select sum(NACHFULL_SUMMA * 100) from T_NACHFULL "
                                                                "where NACHFULL_NOMLS_ID = ?"),
                                         {office.account});
        };
        const qint64 was = sum();
        fb::Transaction tr(&main(), billing::moneyWriteParams());
        tr.start();
        {
            billing::MoneyWrite guard(main(), tr);
            fb::Query q(&main(), &tr);
            q.setSql(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = NACHFULL_SUMMA + 1 where NACHFULL_NOMLS_ID = ?"));
            q.setParam(0, office.account);
            q.exec();
            guard.leave();
        }
        holder = accountantsProgram();
        QCOMPARE(sessions::enter(*holder, accountant, false, &holdersSession), sessions::Entry::Entered);
        int rounds = 0;
        billing::RecalcRebuildWait wait;
        wait.seconds = 1;
        wait.rounds = 3;
        wait.waiting = [&](int) {
            ++rounds;
            if (commits)
                tr.commit();
        };
        if (commits) {
            asAccountant([&] { held = std::make_unique<billing::RecalcLock>(*holder, kHolderCommand,
                                                                             billing::RecalcLock::defaultName(), wait); });
            QVERIFY(held->owns());
            QCOMPARE(rounds, 1);
            QVERIFY(sum() != was);
            return;
        }
        try {
            asAccountant([&] { billing::RecalcLock taken(*holder, kHolderCommand, billing::RecalcLock::defaultName(), wait); });
            QFAIL("the run began beside a write under way");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("пересчет начислений не начат")), qPrintable(e.message()));
        }
        QCOMPARE(rounds, 2);
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        tr.rollback();
        QCOMPARE(sum(), was);
    }

    // A calculation of the account that fails is undone and told in words:
    // another user's transaction holding the account's charges, or an area
    // typed as 9 999 999 999 m² that makes a charge too big for its column.
    // The server's own text (the conflict, the overflow, the procedure) is in
    // the error log only.
    void aFailedCalculationIsToldInWords_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("head"); // %1: the account's number
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("charges held") << "held"
                                      << "данные л/с сейчас сохраняет другой пользователь. Повторите, когда он закончит."
                                      << "Текст ошибки сервера записан в журнал ошибок." << QByteArray("T_NACHFULL_D_LS");
        QTest::newRow("an area no flat has") << "area" << "л/с %1: начисление"
                                             << "не помещается: проверьте площадь 9 999 999 999 м²"
                                             << QByteArray("RASHET_NACH");
    }
    void aFailedCalculationIsToldInWords()
    {
        QFETCH(QString, cause);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(QByteArray, logged);
        QFile::remove(errorlog::filePath(app().DbFolder));
        testsupport::RowHold other(name(schema::kMainFile));
        const QString area = testsupport::tableRows(main(), QStringLiteral("T_LS"),
                                                    QStringLiteral("where LS_NPP = %1").arg(office.account))
                                 .join(QString());
        if (cause == QLatin1String("area"))
            fb::execute(main(), QStringLiteral("update T_LS set LS_OP = 9999999999, LS_GP = 9999999999 where LS_NPP = ?"),
                        {office.account});
        const QStringList before = money();
        if (cause == QLatin1String("held"))
            other.take(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = NACHFULL_SUMMA where NACHFULL_NOMLS_ID = ?"),
                       office.account);
        QStringList memo;
        const billing::AccountCalculationResult r =
            billing::CalculateAccount(main(), nach(), office.account, office.house, kMarch, memo);
        other.rollback();
        const QStringList after = money();
        // The account's area as it was, for the functions after this one.
        fb::execute(main(), QStringLiteral("update T_LS set LS_OP = ?, LS_GP = ? where LS_NPP = ?"),
                    {area.section(QStringLiteral("|LS_OP="), 1).section('|', 0, 0),
                     area.section(QStringLiteral("|LS_GP="), 1).section('|', 0, 0), office.account});
        QVERIFY(!r.calculated);
        QVERIFY(r.refusal.isEmpty());
        // The account by its number, or by its key where it has none.
        QString number = testsupport::tableRows(main(), QStringLiteral("T_LS"),
                                                QStringLiteral("where LS_NPP = %1").arg(office.account))
                             .first()
                             .section(QStringLiteral("LS_NOMLS="), 1)
                             .section('|', 0, 0)
                             .trimmed();
        if (number.isEmpty() || number == QLatin1String("<null>"))
            number = QString::number(office.account);
        const QString expected = head.contains(QStringLiteral("%1")) ? head.arg(number) : head;
        QVERIFY2(r.error.startsWith(expected) && r.error.endsWith(tail), qPrintable(r.error));
        const QString all = memo.join('\n');
        QVERIFY2(all.contains(billing::kCalculationNotDoneText + r.error), qPrintable(all));
        for (const char *server : {"At procedure", "RASHET", "T_NACHFULL_D_LS", "conflict", "deadlock", "overflow"})
            QVERIFY2(!all.contains(QLatin1String(server), Qt::CaseInsensitive), qPrintable(all));
        QFile log(errorlog::filePath(app().DbFolder));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains(logged), text.constData());
        QCOMPARE(after, before);
    }

    // Going back a month (a local set only) beside another program's run:
    // refused in words naming it, the month as it was.
    void goingBackAMonthBesideARunIsRefused()
    {
        testsupport::TempDatabaseSet local;
        QVERIFY(local.isValid());
        fb::Database localMain(local.mainPath()), localNach(local.chargesPath()), other(local.mainPath());
        for (fb::Database *d : {&localMain, &localNach}) {
            d->setParams({QStringLiteral("lc_ctype=UTF8")});
            d->open();
        }
        other.setParams(testsupport::anotherProgram());
        other.open();
        const billing::Period open = billing::readOpenPeriod(localMain);
        std::unique_ptr<billing::RecalcLock> lock;
        asAccountant([&] { lock = std::make_unique<billing::RecalcLock>(other, kHolderCommand); });
        billing::MonthBack back(localMain, localNach, billing::DatabaseLocation::forLocalFile(local.mainPath()));
        QCOMPARE(back.run(), billing::MonthBack::Result::Failed);
        verifyNamesTheRun({back.error});
        QCOMPARE(billing::readOpenPeriod(localMain), open);
        lock.reset();
    }
};

QTEST_MAIN(TestMoneyGuard)
#include "tst_moneyguard.moc"
