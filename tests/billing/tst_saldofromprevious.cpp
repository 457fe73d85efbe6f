// Balances from the previous month's archive: the carry for all accounts and
// for one, the re-entry of deleted shares' opening balances, the list of
// mismatched balances, and what a missing or unreadable archive or a failing
// write leaves behind. The archive of December 2015 is a fresh main database
// copied beside the working set with the rows each test needs.
#include "billing/saldofromprevious.h"
#include "billing/deletemonth.h"
#include "dbtest.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "shell/editdialog.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using testsupport::run;
using testsupport::scalar;

namespace {

// The text must be a valid number, as the parse result is dereferenced without a check. Parsing
// from text keeps the sums exact, with no binary rounding.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// All rows of a query as text, to compare states.
QStringList dump(fb::Database &db, const QString &sql)
{
    return testsupport::dump(sql, {}, &db);
}

// The fixed order lets two dumps be compared as plain lists. The columns must stay in the order
// opening() writes them, and the lower-case word "order" must first occur at the sort clause,
// because one test splits the text there to insert a condition.
const QString kOpening = QStringLiteral(
    "select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, "
    " SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN "
    "order by SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_DOLI_ID, SALDO_IN_SUMMA");

// An account's opening balance row as kOpening lists it.
QString opening(int account, int service, const char *sum, int group, int document, int share, int manual)
{
    // The sum goes in as text and must have the two decimals the dump shows: opening(11, 1,
    // "500.00", 101, 7, -1, -1) gives "11|1|500.00|101|7|-1|-1".
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(account)
        .arg(service)
        .arg(QLatin1String(sum))
        .arg(group)
        .arg(document)
        .arg(share)
        .arg(manual);
}

// The account editor as far as the button's command reads it.
class EditorStandIn : public EditDialogBase {
public:
    using EditDialogBase::EditDialogBase;
};

} // namespace

// A test fills its archive in a fixed order: beginArchive(), then the rows, then finishArchive(),
// and after that it runs the command against the working set. Months are stored from zero, so
// December 2015 is month 11, while the archive's file name counts from one: "122015.gdb". In the
// balance rows a share of -1 marks the account's own balance, and a manual key of -1 marks a row
// without a manual opening balance.
class TestSaldoFromPrevious : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<testsupport::TempDatabaseSet> m_fresh; // where archives are made from
    // Set between beginArchive() and finishArchive(); cleanup() deletes it when a test stops in
    // between.
    fb::Database *m_archive = nullptr;                      // open while a test fills an archive

    // Starts an archive of the month before January 2016 from a fresh main database.
    fb::Database &beginArchive()
    {
        // The archive is filled in a set of its own, so its rows cannot mix with those of the
        // working database.
        m_fresh = std::make_unique<testsupport::TempDatabaseSet>();
        m_archive = new fb::Database(m_fresh->mainPath());
        // Connection parameters take effect when the connection is made, so they have to be set
        // before open().
        m_archive->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_archive->open();
        // The archive's own settings: December 2015, flagged as an archive.
        fb::execute(*m_archive, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 11, "
                                               "GLOBAL_SETTINGS_YEAR = 2015, GLOBAL_SETTINGS_ARHIVE = 1"));
        return *m_archive;
    }
    // Writes through the open archive connection, so it must be called between beginArchive() and
    // finishArchive().
    void closingBalance(int account, int service, const char *sum, int group, int share)
    {
        fb::execute(*m_archive,
                    QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                                   "SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, ?, ?, ?, ?)"),
                    {account, service, dec(sum), group, share});
    }
    // Puts the archive in place as "122015.gdb" (or another name).
    void finishArchive(const QString &name = QStringLiteral("122015.gdb"))
    {
        // The connection is closed before the file is copied, so that the copy holds the finished
        // rows and the file is not in use.
        m_archive->close();
        delete m_archive;
        m_archive = nullptr;
        const QString target = QDir(app().DbFolder).filePath(name);
        // QFile::copy does not overwrite, so an archive name can be put in place once per test.
        QVERIFY(QFile::copy(m_fresh->mainPath(), target));
        // A copy takes over the permissions of its source; the owner is given read and write
        // access whatever those were.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The account number differs from the key, for example key 11 gets number "1011", so the two
    // cannot be mistaken for each other in a result.
    void addAccount(fb::Database &db, int key)
    {
        fb::execute(db, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (?, ?)"),
                    {key, QString::number(1000 + key)});
    }
    // Takes the database as an argument because opening balances are needed on both sides: in the
    // working set as the state to be replaced, and in the archive as the source for deleted
    // shares.
    void openingBalance(fb::Database &db, int account, int service, const char *sum, int group, int document, int share,
                        int manual = -1)
    {
        fb::execute(db,
                    QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                                   "SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, "
                                   "SALDO_IN_SALDOPERRUK_ID) values (?, ?, ?, ?, ?, ?, ?)"),
                    {account, service, dec(sum), group, document, share, manual});
    }
    QStringList openingBalances() { return dump(app().IBDatabase1, kOpening); }
    // The calculation connection is back on the calculation database and open.
    void checkConnectionGivenBack()
    {
        // Commands read the archive over the calculation connection, so afterwards it must point
        // at its old file again. The name alone does not prove which file is open; beginArchive()
        // sets the archive flag to 1, so a count of zero flagged rows shows that the archive is
        // not the one attached.
        QCOMPARE(app().IBDatabaseArhive.databaseName(), app().connection.calcName);
        QVERIFY(app().IBDatabaseArhive.isOpen());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_GLOBAL_SETTINGS where GLOBAL_SETTINGS_ARHIVE = 1"), {},
                        &app().IBDatabaseArhive),
                 qint64(0));
    }

private slots:
    // Builds a working set standing at January 2016 with three accounts, one earlier balance for
    // each.
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        // Takes up any message shown while connecting, so that init() does not stop at a dialog.
        msg::Script quiet;
        QCOMPARE(connection::connectPath(m_set->mainPath()), connection::Outcome::Connected);
        // Month 0 is January. Its previous month lies in another year, so the archive search has
        // to step back to month 11 of 2015.
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2016, "
                           "GLOBAL_SETTINGS_NAME = 'Январь 2016'"));
        for (int a : {11, 12, 13})
            addAccount(app().IBDatabase1, a);
        // Balances written before: a document's row, a manual opening
        // balance's row, a share's row.
        openingBalance(app().IBDatabase1, 11, 1, "500.00", 101, 7, -1);
        // The one row that refers to a manual opening balance, key 9; a transfer that left that
        // key behind would show up in the dump.
        openingBalance(app().IBDatabase1, 12, 1, "42.00", 101, 0, -1, 9);
        openingBalance(app().IBDatabase1, 13, 2, "-8.00", 102, 0, 5);
    }
    void cleanup()
    {
        // Also runs after a failed test, when the archive may still be open; otherwise the pointer
        // is null and the delete does nothing. Connections are closed before the temporary sets
        // go, since they hold files of those sets open.
        delete m_archive;
        m_archive = nullptr;
        app().closeConnections();
        m_fresh.reset();
        m_set.reset();
    }

    void allAccountsTakeTheArchiveClosingBalances()
    {
        beginArchive();
        closingBalance(11, 1, "100.50", 101, -1);
        // A negative sum on a share, next to rows of the accounts themselves: both the sign and
        // the share key have to survive the copy.
        closingBalance(11, 2, "-3.25", 102, 4);
        closingBalance(12, 1, "0.01", 101, -1);
        finishArchive();

        msg::Script script;
        // Answers are used in the order the messages appear, so they must follow the command's
        // dialogue: question, result, offer to recalculate.
        script.answer(msg::Button::Yes); // the question
        script.answer(msg::Button::Ok);  // done
        script.answer(msg::Button::No);  // no recalculation
        // The argument -1 stands for all accounts; a positive value is the key of a single one.
        billing::TransferSaldoFromPrevious(-1);

        // Every earlier row is gone (the manual one too); the copies carry no
        // document and no manual opening balance and keep their share.
        QCOMPARE(openingBalances(), (QStringList{opening(11, 1, "100.50", 101, 0, -1, -1),
                                                 opening(11, 2, "-3.25", 102, 0, 4, -1),
                                                 opening(12, 1, "0.01", 101, 0, -1, -1)}));
        const QList<msg::Shown> shown = script.shown();
        // Exactly three messages, one for each scripted answer; an extra dialog would fail here.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].text, QStringLiteral("Вы хотите выполнить перенос сальдо из предыдущего месяца?"));
        QCOMPARE(shown[0].caption, QStringLiteral("ВНИМАНИЕ"));
        QCOMPARE(shown[1].text, QStringLiteral("Перенос сальдо из предыдущего месяца выполнен. Необходимо выполнить "
                                               "полный перерасчет начислений!!"));
        QCOMPARE(shown[1].caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(shown[1].icon, msg::Icon::Warning);
        QCOMPARE(shown[2].text, QStringLiteral("Выполнить перерасчет"));
        checkConnectionGivenBack();
        QVERIFY(!AGauge()->isVisible());
    }

    void answeringNoChangesNothing()
    {
        beginArchive();
        closingBalance(11, 1, "1.00", 101, -1);
        finishArchive();
        const QStringList before = openingBalances();
        // Remembered to show that after a refusal the calculation connection is still on the same
        // file.
        const QString calcBefore = app().IBDatabaseArhive.databaseName();
        msg::Script script;
        script.answer(msg::Button::No);
        billing::TransferSaldoFromPrevious(-1);
        QCOMPARE(openingBalances(), before);
        // The question is the whole dialogue: after No there is no result message and no offer to
        // recalculate.
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(app().IBDatabaseArhive.databaseName(), calcBefore);
    }

    // The account's key 11 is also the document key of account 12's row: a
    // delete by document would take 12's balance and leave 11's.
    void oneAccountLeavesOtherAccountsUntouched()
    {
        openingBalance(app().IBDatabase1, 12, 3, "77.00", 103, 11, -1);
        // A second row of account 11 with no counterpart in the archive. It has to disappear,
        // which shows that the account is cleared as a whole and not just where a new balance
        // arrives.
        openingBalance(app().IBDatabase1, 11, 2, "9.00", 102, 0, 6);
        beginArchive();
        closingBalance(11, 1, "250.00", 101, -1);
        // The archive also holds balances for 12 and 13; they must be ignored when the transfer is
        // asked for account 11.
        closingBalance(12, 1, "999.00", 101, -1);
        closingBalance(13, 2, "1.00", 102, -1);
        finishArchive();
        // Cuts the query at its sort clause and puts the condition in between, so the rows of the
        // other accounts come out in the same order and format as in openingBalances().
        const QStringList others = dump(app().IBDatabase1, kOpening.left(kOpening.indexOf(QLatin1String("order")))
                                                               + QStringLiteral("where SALDO_IN_NOMLS_ID <> 11 ")
                                                               + kOpening.mid(kOpening.indexOf(QLatin1String("order"))));
        // Two rows of account 12 and one of 13; the count guards against a condition that matches
        // nothing and makes the later comparison empty.
        QCOMPARE(others.size(), 3);

        msg::Script script;
        script.answer(msg::Button::Yes);
        billing::TransferSaldoFromPrevious(11);

        // The new row can simply be put in front because the query sorts by account and 11 is the
        // lowest key.
        QCOMPARE(openingBalances(), QStringList{opening(11, 1, "250.00", 101, 0, -1, -1)} + others);
        // One account is never followed by the recalculation of all.
        QCOMPARE(script.shown().size(), 2);
        checkConnectionGivenBack();
    }

    // The editor's button carries the account open there; a new account not
    // yet written (EditNpp -1) must not turn into "all accounts".
    void editorButtonCarriesTheOpenAccountOnly()
    {
        beginArchive();
        // Both accounts have a closing balance, so a run that wrongly covered all accounts would
        // change account 11 and be noticed.
        closingBalance(11, 1, "3.00", 101, -1);
        closingBalance(12, 1, "4.00", 101, -1);
        finishArchive();
        billing::registerSaldoFromPrevious();
        windows::registerWindow(QStringLiteral("A_T_LS_E"), [](QWidget *p) { return new EditorStandIn(p); });
        auto *editor = windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_LS_E"));
        QVERIFY(editor);
        const QStringList before = openingBalances();
        {
            msg::Script script;
            editor->EditNpp = -1;
            // The command is still found and opened for an unwritten account; it ends without a
            // question and without touching a balance.
            QVERIFY(windows::open(QStringLiteral("TransferSaldoFromPrevious")));
            QCOMPARE(script.shown().size(), 0);
            QCOMPARE(openingBalances(), before);
        }
        {
            msg::Script script;
            script.answer(msg::Button::Yes);
            editor->EditNpp = 12;
            QVERIFY(windows::open(QStringLiteral("TransferSaldoFromPrevious")));
            // Account 12 goes from 42.00 with manual key 9 to 4.00 without one, while 11 and 13
            // keep the rows from init().
            QCOMPARE(openingBalances(), (QStringList{opening(11, 1, "500.00", 101, 7, -1, -1),
                                                     opening(12, 1, "4.00", 101, 0, -1, -1),
                                                     opening(13, 2, "-8.00", 102, 0, 5, -1)}));
        }
        // Registrations are not part of the temporary databases, so cleanup() does not remove
        // them; they are taken out by name here.
        windows::unregister(QStringLiteral("A_T_LS_E"));
        for (const char *n : {"N58", "N97", "N96", "TransferSaldoFromPrevious"})
            windows::unregister(QLatin1String(n));
    }

    void missingArchiveClearsNothing()
    {
        // The archive of another month does not stand in for December's.
        beginArchive();
        closingBalance(11, 1, "1.00", 101, -1);
        finishArchive(QStringLiteral("112015.gdb"));
        const QStringList before = openingBalances();
        // The transfer is tried for all accounts and for one; in both cases the missing archive
        // must be noticed before anything is cleared.
        for (int account : {-1, 11}) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            billing::TransferSaldoFromPrevious(account);
            QCOMPARE(script.shown().size(), 2);
            QCOMPARE(script.shown()[1].text, QStringLiteral("Не найден архив предыдущего периода!!! "));
            QCOMPARE(script.shown()[1].caption, QStringLiteral("Ошибка"));
            QCOMPARE(script.shown()[1].icon, msg::Icon::Error);
            QCOMPARE(openingBalances(), before);
        }
        // These two commands are searched for the message among all texts, as the test does not
        // fix how many dialogs come before it.
        for (auto command : {&billing::N96Click, &billing::N97Click}) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            command();
            QVERIFY(script.texts().contains(QStringLiteral("Не найден архив предыдущего периода!!! ")));
            QCOMPARE(openingBalances(), before);
        }
        checkConnectionGivenBack();
    }

    // The two kinds fail at different points: the first is no database at all, the second is a
    // database that lacks the program's tables.
    void unreadableArchiveChangesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("not a database") << 0;
        QTest::newRow("a database of another program") << 1;
    }
    void unreadableArchiveChangesNothing()
    {
        QFETCH(int, kind);
        const QString path = QDir(app().DbFolder).filePath(QStringLiteral("122015.gdb"));
        if (kind == 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Gives the file some real content, so the failure comes from what it holds and not
            // from its being empty.
            f.write(QByteArray(8192, 'x'));
        } else {
            // This file is a genuine database, so the failure has to be handled when the tables
            // are read and not just when connecting.
            fb::Database::create(path, false);
        }
        const QStringList before = openingBalances();
        // Both rounds use the same bad file. The connection check at the end of the round makes
        // sure that the second one does not start from a connection the first left on the archive.
        for (int account : {-1, 11}) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            billing::TransferSaldoFromPrevious(account);
            QCOMPARE(script.shown().size(), 2);
            QVERIFY2(script.shown()[1].text.startsWith(QStringLiteral("Не удается прочитать архив предыдущего периода")),
                     qPrintable(script.shown()[1].text));
            // The user must learn which file is at fault, so the file name is required in the text
            // while the server's wording is not allowed.
            QVERIFY(script.shown()[1].text.contains(QStringLiteral("122015.gdb")));
            // The server's own words are in the error log, not before the user.
            for (const char *server : {"valid database", "SQL error", "Table unknown", "I/O error", "Column unknown"})
                QVERIFY2(!script.shown()[1].text.contains(QLatin1String(server), Qt::CaseInsensitive),
                         qPrintable(script.shown()[1].text));
            QCOMPARE(script.shown()[1].caption, QStringLiteral("Ошибка"));
            QCOMPARE(openingBalances(), before);
            checkConnectionGivenBack();
        }
        for (auto command : {&billing::N96Click, &billing::N97Click}) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            command();
            // The last message is taken because other dialogs may precede the error.
            QVERIFY(script.shown().last().text.startsWith(QStringLiteral("Не удается прочитать архив")));
            QCOMPARE(openingBalances(), before);
            checkConnectionGivenBack();
        }
    }

    // A write that fails half-way leaves the earlier balances as they were:
    // the clearing and the copies are one transaction.
    void failedWriteKeepsTheEarlierBalances()
    {
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create exception E_TEST_REFUSED 'refused by the test'"));
        // The trigger refuses a single sum, 666, and lets other inserts pass, so the failure can
        // be placed on a chosen row.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create trigger T_SALDO_IN_TEST_REFUSE for T_SALDO_IN before insert as begin "
                           "if (new.SALDO_IN_SUMMA = 666) then exception E_TEST_REFUSED; end"));
        beginArchive();
        // With all accounts, the good row of 11 and the refused row of 12 belong to the same run.
        // Whatever was cleared or copied before the refusal has to be undone.
        closingBalance(11, 1, "1.00", 101, -1);
        closingBalance(12, 1, "666.00", 101, -1);
        finishArchive();
        const QStringList before = openingBalances();
        // For account 12 alone, the refused row is the only copy, so its old balance of 42.00
        // survives only if the clearing is rolled back.
        for (int account : {-1, 12}) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            billing::TransferSaldoFromPrevious(account);
            QCOMPARE(script.shown().last().text, QStringLiteral("Ошибка!"));
            QCOMPARE(openingBalances(), before);
            checkConnectionGivenBack();
            // The progress window has to be closed on the failure path too.
            QVERIFY(!AGauge()->isVisible());
        }
    }

    void deletedSharesBalancesComeBackToTheAccount()
    {
        fb::Database &arch = beginArchive();
        // Accounts 11 and 12 exist in the archive; 13 is left out on purpose to test a balance
        // without an account.
        for (int a : {11, 12})
            addAccount(arch, a);
        // Share 5 of account 11 is the only one left in the archive, so balances on shares 6 and 7
        // refer to deleted ones.
        fb::execute(arch, QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID) values (5, 11)"));
        openingBalance(arch, 11, 1, "10.00", 101, 0, 5);   // share still there
        openingBalance(arch, 11, 2, "20.50", 102, 3, 6);   // share 6 deleted
        openingBalance(arch, 11, 3, "30.00", 103, 0, -1);  // the account's own
        openingBalance(arch, 12, 1, "-4.25", 101, 0, 7);   // share 7 deleted
        openingBalance(arch, 12, 2, "1.00", 102, 0, 0);    // no share
        openingBalance(arch, 13, 1, "99.00", 101, 0, 8);   // account not in the archive
        finishArchive();
        const QStringList before = openingBalances();

        // This command has one question more than the transfer: whether to show the log, asked
        // before the recalculation is offered.
        msg::Script script;
        script.answer(msg::Button::Yes); // the question
        script.answer(msg::Button::Ok);  // done
        script.answer(msg::Button::No);  // do not show the log
        script.answer(msg::Button::No);  // no recalculation
        billing::N97Click();

        QStringList expected = before;
        // The two carried rows are added to the existing ones, which stay. They keep service,
        // group, sum and document, here document 3, but their share becomes -1, which makes them
        // balances of the account itself.
        expected << opening(11, 2, "20.50", 102, 3, -1, -1) << opening(12, 1, "-4.25", 101, 0, -1, -1);
        // The new rows are appended at the end, while the query sorts by account; sorting both
        // lists as text removes that difference.
        expected.sort();
        QStringList after = openingBalances();
        after.sort();
        QCOMPARE(after, expected);
        const QStringList lines = formRichText()->lines();
        // Two lines for each of the two accounts plus the total.
        QCOMPARE(lines.size(), 5);
        // Only the start is compared, up to the address, because the accounts were written with a
        // key and a number and no address.
        QVERIFY2(lines[0].startsWith(QStringLiteral("л.с. 11 по адресу ")), qPrintable(lines[0]));
        // The code in the log is the group, 102, and not the service, 2. The sum 20.50 loses its
        // trailing zero and gets a decimal comma.
        QCOMPARE(lines[1], QStringLiteral("услуга код 102 сумма 20,5"));
        QVERIFY(lines[2].startsWith(QStringLiteral("л.с. 12 по адресу ")));
        QCOMPARE(lines[3], QStringLiteral("услуга код 101 сумма -4,25"));
        // The total keeps signs: 20.50 - 4.25 = 16.25.
        QCOMPARE(lines[4], QStringLiteral("Общая сумма, которая была перенесена 16,25"));
        QCOMPARE(script.texts(),
                 (QStringList{QStringLiteral("Вы хотите выполнить перенос вх.сальдо по удаленным длдям из предыдущего "
                                             "месяца в перерасчет текущего месяца?"),
                              QStringLiteral("Перенос вх.сальдо по удаленным додям из предыдущего месяца в перерасчет "
                                             "текущего месяца выполнен"),
                              QStringLiteral("Просмотреть л.с. по которым выполнен перенос сальдо"),
                              QStringLiteral("Выполнить перерасчет")}));
        checkConnectionGivenBack();
    }

    void noDeletedShareWritesNothing()
    {
        fb::Database &arch = beginArchive();
        addAccount(arch, 11);
        fb::execute(arch, QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID) values (5, 11)"));
        // The only balance in the archive belongs to share 5, which still exists, so there is
        // nothing to carry.
        openingBalance(arch, 11, 1, "10.00", 101, 0, 5);
        finishArchive();
        const QStringList before = openingBalances();
        msg::Script script;
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::No);
        script.answer(msg::Button::No);
        billing::N97Click();
        QCOMPARE(openingBalances(), before);
        // The log is still filled when nothing was carried; it then holds just the total line with
        // 0.
        QCOMPARE(formRichText()->lines(), QStringList{QStringLiteral("Общая сумма, которая была перенесена 0")});
    }

    void mismatchedBalancesAreListed()
    {
        fb::Database &arch = beginArchive();
        for (int a : {11, 12})
            addAccount(arch, a);
        finishArchive();
        // Writes a charge row to the calculation database, where the comparison takes its sums
        // from; the archive supplies the accounts. The month counts from zero, so 0 with 2016 is
        // January and 11 with 2015 is December.
        auto due = [](int account, int month0, int year, const char *in, const char *out, int share, int certificate) {
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                               "KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID) "
                               "values (?, ?, ?, ?, ?, ?, ?)"),
                {account, month0, year, dec(in), dec(out), share, certificate}, &app().IBDatabaseNach);
        };
        // Account 11: 100 in January from two slices against 100 closing in
        // December; the share's rows do not count.
        due(11, 0, 2016, "60.00", "0", 0, 0);
        // Carries certificate 3, yet its opening sum counts: 60.00 + 40.00 = 100.00 for January.
        due(11, 0, 2016, "40.00", "0", 0, 3);
        // If the rows of share 5 were included, the account would compare 107.00 with 113.00 and
        // appear in the list.
        due(11, 0, 2016, "7.00", "0", 5, 0);
        // Here the account's own row has share -1, while the January rows have 0; both values mean
        // that no share is involved.
        due(11, 11, 2015, "0", "100.00", -1, 0);
        due(11, 11, 2015, "0", "13.00", 5, 0);
        // Account 12: nothing opened in January, 25.50 closed in December.
        due(12, 11, 2015, "0", "25.50", 0, 0);
        // Account 13 is not in the archive.
        due(13, 0, 2016, "1.00", "0", 0, 0);

        msg::Script script;
        script.answer(msg::Button::No);
        // This command only reports, so the single prompt is the offer to show the log.
        billing::N96Click();
        const QStringList lines = formRichText()->lines();
        // One account with two lines, then the total. Account 11 agrees, and 13 is passed over
        // although it opens with 1.00 and has no December row.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QStringLiteral("л.с. 12 по адресу ")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral(" Сальдо вх. 0 не равно сальдо исх. 25,5"));
        // The difference is opening minus closing: 0 - 25.50 = -25.50, so a missing opening
        // balance gives a negative total.
        QCOMPARE(lines[2], QStringLiteral("Общая сумма разницы сальдо вх. - сальдо исх. -25,5"));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Просмотреть л.с. по которым выполнен перенос сальдо")});
        checkConnectionGivenBack();
        QVERIFY(!AGauge()->isVisible());
    }

    // December's own row closes at 100 holding a certificate of -20, whose
    // own row closes at -20 beside it: January opening at 100 is no
    // mismatch.
    void aSliceOfThePreviousMonthCountsOnce()
    {
        fb::Database &arch = beginArchive();
        addAccount(arch, 11);
        finishArchive();
        auto due = [](int month0, int year, const char *in, const char *out, int certificate, int rate) {
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                               "KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, "
                               "KOPLATE_STAVKIPER_ID) values (11, ?, ?, ?, ?, 0, ?, ?)"),
                {month0, year, dec(in), dec(out), certificate, rate}, &app().IBDatabaseNach);
        };
        // The main row, with certificate 0 and rate 0, is the one whose closing sum counts. Adding
        // the other two rows would give 100 - 20 + 5 = 85 and report a false difference of 15
        // against January.
        due(11, 2015, "0", "100.00", 0, 0);
        due(11, 2015, "0", "-20.00", 7, 0);
        due(11, 2015, "0", "5.00", 0, 2);
        due(0, 2016, "100.00", "100.00", 0, 0);
        msg::Script script;
        script.answer(msg::Button::No);
        billing::N96Click();
        // No account lines, just the total: 100.00 opening minus 100.00 closing is 0.
        QCOMPARE(formRichText()->lines(),
                 QStringList{QStringLiteral("Общая сумма разницы сальдо вх. - сальдо исх. 0")});
    }

    // Works on names alone, so the server in the text need not exist.
    void archiveOnTheServer()
    {
        const dblist::ConnectionTarget t = dblist::target(QStringLiteral("srv:/data/base/BAZA.GDB"));
        // Month 11 becomes 12 in the file name, because the archive's name counts months from one.
        const billing::ArchiveLocation l = billing::archiveLocation({11, 2015}, t, app().DbFolder);
        QCOMPARE(l.fileName, QStringLiteral("122015.gdb"));
        // The host and folder of the main database are kept and just the file name is replaced.
        QCOMPARE(l.connectName, QStringLiteral("srv:/data/base/122015.gdb"));
        // The local path points into the database folder even when the connection itself goes to a
        // server.
        QCOMPARE(l.localPath, QDir(app().DbFolder).filePath(QStringLiteral("122015.gdb")));
        // Month 4 is May and gives "52016.gdb", with no leading zero. The test's own connection is
        // local, so the connect name is a plain path in the database folder.
        const billing::ArchiveLocation may = billing::archiveLocation({4, 2016}, app().connection, app().DbFolder);
        QCOMPARE(may.connectName, QDir(app().DbFolder).filePath(QStringLiteral("52016.gdb")));
    }

    // The log writes a sum with a decimal comma and without trailing zeros in the fraction;
    // thousands are not separated.
    void logNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("kopecks") << "1234.56" << "1234,56";
        QTest::newRow("tenths") << "20.50" << "20,5";
        // When the fraction is zero, the comma goes as well: 100.00 becomes "100", and the zeros
        // of the whole part stay.
        QTest::newRow("whole") << "100.00" << "100";
        QTest::newRow("zero") << "0.00" << "0";
        QTest::newRow("negative") << "-0.07" << "-0,07";
        // A value without any fraction must pass unchanged, so that its final zero is not cut off:
        // 40 must not become 4.
        QTest::newRow("integer") << "40" << "40";
    }
    void logNumbers()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(billing::logNumber(*Decimal::parse(value)), text);
    }
};

QTEST_MAIN(TestSaldoFromPrevious)
#include "tst_saldofromprevious.moc"
