// The import of opening balances from BAZA.dbf on real databases, with files
// the tests write through shapelib: 866 without a mark and 1251 each give
// three entries (DBIN, -KRIN, DBIN - KRIN), matched in any letter case, in
// NOMLS order, logged line by line in saldo.txt; a file that fails its check
// (no KRIN, another code page, a number that does not parse, no table) writes
// nothing; an entry the editor's rules refuse is logged and the rest go in;
// a failure or a kill before the commit leaves nothing, a kill after it is
// finished by the next run, a rebuild held by another user after the commit
// leaves a done import told as delayed; and the menu command.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/saldoimport.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <stdexcept>

#include <shapefil.h>

using namespace payments;
using namespace paytest;
using testsupport::scalar;

namespace {

// One row for writeBaza. The number is Unicode and gets encoded when written. The amounts stay raw
// bytes so that a test can put in text that is no number ("5O.00") or leave a field blank.
struct Record {
    QString number;
    QByteArray debit, credit; // as the file's text
};

// BAZA.dbf through shapelib: `mark` as DBFCreateEx takes it ("" for none),
// the text in the bytes of `cp`.
void writeBaza(const QString &path, const char *mark, dbf::CodePage cp, const QList<Record> &records,
               bool withCredit = true)
{
    // The folder outlives a single test, so the table of an earlier test or data row may still lie
    // at this path. A missing file is fine: the result is not looked at.
    QFile::remove(path);
    // DBFCreate itself marks a table LDID/87; "LDID/0" leaves the byte blank.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), *mark ? mark : "LDID/0");
    // A failed QVERIFY in here returns from writeBaza alone. The test is marked as failed, but the
    // calling test function goes on to its next line.
    QVERIFY(h);
    // The order of the DBFAddField calls fixes the field indexes used below: 0 for NOMLS, 1 for
    // DBIN, 2 for KRIN. KRIN must stay last, so that leaving it out shifts no other field.
    QVERIFY(DBFAddField(h, "NOMLS", FTString, 12, 0) >= 0);
    QVERIFY(DBFAddField(h, "DBIN", FTDouble, 14, 2) >= 0);
    if (withCredit)
        QVERIFY(DBFAddField(h, "KRIN", FTDouble, 14, 2) >= 0);
    for (int r = 0; r < records.size(); ++r) {
        // The bytes follow `cp` and the header follows `mark`, independently of each other. That
        // is how a test writes 866 text under a mark that says something else.
        const QByteArray n = cp == dbf::CodePage::Cp1251 ? cp::toCp1251(records[r].number) : cp::toCp866(records[r].number);
        QVERIFY(DBFWriteStringAttribute(h, r, 0, n.constData()));
        // Padded to the field's width of 14: "100.00" gets eight spaces in front, and an empty
        // text becomes 14 spaces, a blank field. Written directly, the text skips shapelib's
        // number formatting, which could never produce "5O.00".
        QByteArray d = records[r].debit.rightJustified(14, ' '), c = records[r].credit.rightJustified(14, ' ');
        QVERIFY(DBFWriteAttributeDirectly(h, r, 1, d.data()));
        if (withCredit)
            QVERIFY(DBFWriteAttributeDirectly(h, r, 2, c.data()));
    }
    // Closing writes out the last record and the header, so the file is complete only after this
    // and must not be read before.
    DBFClose(h);
}

// Deliberately out of NOMLS order, so that the log shows the sorting. The amounts give 0 - 50 =
// -50 for 1002, 80 - 30 = 50 for 12а and 100 - 0 = 100 for 1001. The tests create no account 1003
// either, yet it counts as "без суммы" and not as unmatched, because its sum is zero.
const QList<Record> kRecords{{QStringLiteral("9999"), "10.00", "0.00"},  // no such account
                             {QStringLiteral("1002"), "0.00", "50.00"},  // credit only
                             {QStringLiteral("12а"), "80.00", "30.00"},  // both; a Cyrillic letter
                             {QStringLiteral("1001"), "100.00", ""},     // debit only
                             {QStringLiteral("1003"), "0.00", "0.00"}};  // nothing

// Stands in for the user in the entry editor's questions: refusals are collected instead of shown,
// and a choice of line is answered with the first one.
struct Dialogue {
    QStringList refusals;
    EntryDialogue make()
    {
        EntryDialogue d;
        // The callback keeps a pointer to this Dialogue, so the Dialogue must outlive every import
        // that was given the result of make() and must not be moved meanwhile.
        d.refuse = [this](const QString &t) { refusals << t; };
        d.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        return d;
    }
};

// A type of its own, so that the test can tell the failure it planted from a real error of the
// database or the file.
struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

// The environment variable that turns this program into the child of the kill test. main() looks
// only at whether it is set; its value names the step at which the child dies.
const char *const kChildStep = "SALDO_CHILD_STEP";

// Reads the log as 1251 text with CRLF line ends. A missing file gives an empty list, the same as
// an empty one, so a test that cares about the difference checks QFile::exists itself.
QStringList logLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A log that ends in CRLF yields an empty piece after the last separator. It is dropped, so
    // that last() is the last real line.
    QStringList lines = cp::fromCp1251(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Replaces the import's clock, so that the stamps in the log can be compared as whole lines:
// "15.03.2010 10:20:30".
QDateTime fixedTime()
{
    return QDateTime(QDate(2010, 3, 15), QTime(10, 20, 30));
}

} // namespace

// Every test works on a new Databases object made in init(), but all of them share one folder.
// Files left there by one test are visible to the next unless they are removed or rewritten.
class TestSaldoImport : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Serves as the database folder, the place of BAZA.dbf and the folder of saldo.txt alike.
    QTemporaryDir m_dir;
    // Keys of the accounts 1001, 1002 and 12А, set anew by init() for each test.
    int m_a1 = 0, m_a2 = 0, m_a3 = 0;

    // An import with the fixed clock and its log in m_dir. askSecondEntry is left unset, which
    // means that a repeated account's second record is declined; a test that wants the question
    // sets it on the returned object.
    SaldoImport importer()
    {
        SaldoImport i(app().IBDatabase1, app().IBDatabaseNach, {2, 2010, QStringLiteral("Март 2010")}, m_dir.path());
        i.clock = fixedTime;
        i.rebuildThreads = 2;
        return i;
    }
    // All entries as "number|sum", separated by spaces and ordered by the account number as text,
    // so 12А comes after 1002. One comparison then checks accounts, signs and the number of
    // entries.
    QString entries()
    {
        return rows(QStringLiteral("select LS_NOMLS, SALDO_IN_LS_SUMM from T_SALDO_IN_LS join T_LS on "
                                   "SALDO_IN_LS_NOMLS_ID = LS_NPP order by LS_NOMLS"))
            .join(QLatin1Char(' '));
    }

private slots:
    // The menu tests open the import by its name N50, which works only once the windows are
    // registered.
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // Each account is charged 10.00 and 20.00 for two services and its amounts due are rebuilt.
    // The balance needs such a base to be spread over: an account without charges is refused, as
    // refusedEntriesAreLoggedAndTheRestGoIn shows.
    void init()
    {
        m_db = std::make_unique<Databases>();
        // The menu command offers this folder when it asks for the file, and
        // theMenuCommandImportsTheChosenFile checks that.
        app().DbFolder = m_dir.path();
        const int heat = service(QStringLiteral("Отопление"), true);
        const int water = service(QStringLiteral("Вода"));
        m_a1 = account(QStringLiteral("1001"));
        m_a2 = account(QStringLiteral("1002"));
        m_a3 = account(QStringLiteral("12А"));
        for (int a : {m_a1, m_a2, m_a3}) {
            charge(a, heat, "10.00");
            charge(a, water, "20.00");
            billing::RebuildAmountsDue().run(a, false);
        }
        // A log from the previous test would spoil both the line by line comparison and the check
        // that a faulty file leaves no log at all.
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("saldo.txt")));
    }
    void cleanup() { m_db.reset(); }

    void importsThreeEntriesPerFile_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<int>("codePage");
        QTest::newRow("866, no mark") << QByteArray() << int(dbf::CodePage::Cp866);
        QTest::newRow("1251") << QByteArray("LDID/201") << int(dbf::CodePage::Cp1251);
    }
    // Follows one good file through everything the import touches: the result's counts, the
    // entries, their split over services, the rebuilt amounts due, the waiting marks and the log.
    void importsThreeEntriesPerFile()
    {
        QFETCH(QByteArray, mark);
        QFETCH(int, codePage);
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, mark.constData(), dbf::CodePage(codePage), kRecords);
        Dialogue dlg;
        SaldoImport i = importer();
        const SaldoImportResult r = i.run(file, dlg.make());
        // The five records split into 3 entered, 1 unmatched (9999) and 1 without a sum (1003);
        // the last shows only in the summary text below.
        QCOMPARE(r.records, 5);
        QCOMPARE(r.entered, 3);
        QCOMPARE(r.unmatched, 1);
        QCOMPARE(r.refused, 0);
        QVERIFY(dlg.refusals.isEmpty());
        QCOMPARE(entries(), QStringLiteral("1001|100.00 1002|-50.00 12А|50.00"));
        // Spread over the services, and counted by the rebuilt ledger.
        QCOMPARE(rows(QStringLiteral("select sum(SALDO_IN_SUMMA), count(*) from T_SALDO_IN where SALDO_IN_NOMLS_ID = ?"),
                      {m_a2}),
                 QStringList{QStringLiteral("-50.00|2")});
        // The amounts due live in the charges database, hence the explicit IBDatabaseNach. Summed
        // over the services, the opening balance must come back to the entered sum, sign included.
        for (const auto &[acc, sum] : {std::pair{m_a1, "100.00"}, std::pair{m_a2, "-50.00"}, std::pair{m_a3, "50.00"}})
            QCOMPARE(testsupport::text(QStringLiteral("select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                                      "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 "
                                                      "and KOPLATE_STAVKIPER_ID < 1"),
                                       {acc}, &app().IBDatabaseNach),
                     QString::fromLatin1(sum));
        // An entry's commit leaves its account marked here until the rebuild is done, so an empty
        // table shows that the run finished its own rebuilds.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        const QString t = QStringLiteral(" 15.03.2010 10:20:30");
        const QString summary = QStringLiteral("Итог: прочитано записей 5, внесено 3, без суммы 1, пропущено (нет "
                                               "такого л.с.) 1 (9999), отказано 0.");
        QCOMPARE(r.summary(), summary);
        // The order is by NOMLS, not by place in the file: 1001, 1002, 1003, 12А, 9999. A progress
        // line follows every record, but the line about an entry comes only where one was made, so
        // steps 3 (no sum) and 5 (no account) have none.
        QCOMPARE(logLines(i.logPath()),
                 (QStringList{QStringLiteral("Начало записи сальдо") + t, QStringLiteral("Всего записей 5"),
                              QStringLiteral("л.с. 1001 была запись сальдо") + t, QStringLiteral("Пройдено 1 л.с.") + t,
                              QStringLiteral("л.с. 1002 была запись сальдо") + t, QStringLiteral("Пройдено 2 л.с.") + t,
                              QStringLiteral("Пройдено 3 л.с.") + t,
                              QStringLiteral("л.с. 12А была запись сальдо") + t, QStringLiteral("Пройдено 4 л.с.") + t,
                              QStringLiteral("Пройдено 5 л.с.") + t, QStringLiteral("Конец записи сальдо") + t, summary}));
    }

    // Two records of one account: the user is asked before the second entry
    // goes in, before anything is written; the summary names the account.
    void aSecondRecordOfAnAccountIsAskedFor_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("entered") << true;
        QTest::newRow("declined") << false;
    }
    void aSecondRecordOfAnAccountIsAskedFor()
    {
        QFETCH(bool, yes);
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        // Records 1 and 3 name the same account with another one between them, so the repeat is
        // found even when the records are not neighbours. The question quotes these places in the
        // file.
        writeBaza(file, "", dbf::CodePage::Cp866,
                  {{QStringLiteral("1001"), "100.00", "0"}, {QStringLiteral("1002"), "5.00", "0"},
                   {QStringLiteral("1001"), "20.00", "0"}, {QStringLiteral("7777"), "1.00", "0"}});
        Dialogue dlg;
        SaldoImport i = importer();
        QStringList asked;
        // Starts at -1, so that a question never asked cannot pass for one asked while the table
        // was empty.
        int entriesWhenAsked = -1;
        i.askSecondEntry = [&](const QString &q) {
            asked << q;
            entriesWhenAsked = int(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")));
            return yes;
        };
        const SaldoImportResult r = i.run(file, dlg.make());
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("1001")) && asked.first().contains(QStringLiteral("записи 1 и 3")),
                 qPrintable(asked.first()));
        QCOMPARE(entriesWhenAsked, 0);
        QCOMPARE(entries(), yes ? QStringLiteral("1001|100.00 1001|20.00 1002|5.00")
                                : QStringLiteral("1001|100.00 1002|5.00"));
        // With yes, 3 entered and 0 refused; with no, 2 entered and 1 refused, as a declined
        // record counts as refused. The repeated account is named in both cases.
        QCOMPARE(r.summary(), QStringLiteral("Итог: прочитано записей 4, внесено %1, без суммы 0, пропущено (нет "
                                             "такого л.с.) 1 (7777), отказано %2, повторяются л.с. 1001.")
                                  .arg(yes ? 3 : 2)
                                  .arg(yes ? 0 : 1));
        QCOMPARE(logLines(i.logPath()).last(), r.summary());
        // Unasked (no one to ask), the second is not entered.
        SaldoImport quiet = importer();
        // Runs on the same databases, which already hold the first run's entries. The result is
        // still 2 (1001 once and 1002): only records repeated within the file count as repeats,
        // not entries made earlier.
        QCOMPARE(quiet.run(file, dlg.make()).entered, 2);
    }

    // `fault` picks the damage done to the file, `named` is the text the error must contain so
    // that the user can find the spot.
    void faultyFilesWriteNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named");
        QTest::newRow("no KRIN") << "nokrin" << "KRIN";
        QTest::newRow("another code page") << "ldid87" << "Кодовая страница";
        QTest::newRow("a number that does not parse") << "number" << "записи 2 поле DBIN";
        QTest::newRow("no table at all") << "text" << "не является таблицей DBF";
        QTest::newRow("a NUL inside an account number") << "nul" << "записи 2 поле NOMLS";
    }
    void faultyFilesWriteNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        QList<Record> records = kRecords;
        // Index 1 is the second record, which the message counts from one: "записи 2". The text
        // holds the letter O in place of a zero.
        if (fault == QLatin1String("number"))
            records[1].debit = "5O.00";
        if (fault == QLatin1String("nul"))
            records[1].number = QStringLiteral("10#2"); // "10<NUL>2" once written
        if (fault == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("NOMLS;DBIN;KRIN\r\n1001;100;0\r\n");
        } else {
            writeBaza(file, fault == QLatin1String("ldid87") ? "LDID/87" : "", dbf::CodePage::Cp866, records,
                      fault != QLatin1String("nokrin"));
        }
        // shapelib takes a field's text as a C string and would stop at the NUL, so the table is
        // written with "#" in its place and the byte is changed in the finished file.
        if (fault == QLatin1String("nul")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // Four bytes replace four, so no field or record moves. The literal is in two parts
            // because "\02" would be read as one octal escape, and the length is given because the
            // text would otherwise end at the NUL.
            bytes.replace("10#2", QByteArray("10\0" "2", 4));
            QVERIFY(f.seek(0));
            f.write(bytes);
        }
        Dialogue dlg;
        SaldoImport i = importer();
        QString error;
        try {
            // Only dbf::Error is caught. If nothing is thrown, `error` stays empty and the check
            // below fails; any other exception leaves the test function and fails it too.
            i.run(file, dlg.make());
        } catch (const dbf::Error &e) {
            error = e.text();
        }
        QVERIFY2(error.contains(file) && error.contains(named), qPrintable(error));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(0));
        // The file is checked before the log is begun, so a refused file leaves no trace in the
        // folder.
        QVERIFY(!QFile::exists(i.logPath()));
    }

    void refusedEntriesAreLoggedAndTheRestGoIn()
    {
        const int empty = account(QStringLiteral("5000")); // nothing due: the editor refuses
        Q_UNUSED(empty);
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, "", dbf::CodePage::Cp866,
                  {{QStringLiteral("5000"), "7.00", "0"}, {QStringLiteral("1001"), "1.00", "0"}});
        Dialogue dlg;
        SaldoImport i = importer();
        const SaldoImportResult r = i.run(file, dlg.make());
        QCOMPARE(r.entered, 1);
        // One refusal is seen in three places: the count, the text handed to the dialogue and the
        // line in the log. The record of 1001 behind it goes in all the same.
        QCOMPARE(r.refused, 1);
        QCOMPARE(dlg.refusals, QStringList{kZeroBaseRefusal});
        QCOMPARE(entries(), QStringLiteral("1001|1.00"));
        QVERIFY(logLines(i.logPath()).contains(QStringLiteral("л.с. 5000 сальдо не записано 15.03.2010 10:20:30")));
    }

    void aFailureLeavesNothing()
    {
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, "", dbf::CodePage::Cp866, kRecords);
        Dialogue dlg;
        SaldoImport i = importer();
        // Waiting for index 4 instead of failing at the first record lets earlier records be dealt
        // with first, so the checks below also cover the undoing of their work.
        i.midway = [](const QString &step, int index) {
            if (step == QLatin1String("record") && index == 4)
                throw Injected();
        };
        // The exception must come out of run() unchanged; the import closes its log on the way but
        // does not swallow the failure.
        QVERIFY_THROWS_EXCEPTION(Injected, i.run(file, dlg.make()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        // The log tells of no entry: none was committed.
        const QStringList log = logLines(i.logPath());
        QVERIFY2(log.filter(QStringLiteral("была запись")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(log.at(log.size() - 2), QStringLiteral("Запись сальдо прервана, ничего не записано 15.03.2010 10:20:30"));
        // The count of entries falls back to 0, although all 5 records were read, so the summary
        // agrees with the empty tables.
        QVERIFY2(log.last().startsWith(QStringLiteral("Итог (ничего не записано): прочитано записей 5, внесено 0")),
                 qPrintable(log.last()));
    }

    // The step names are those the import passes to `midway`. "written" comes before the commit,
    // so nothing may remain; "committed" comes after it, so all three entries must.
    void killedImportsAreFinishedByTheNextRun_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("written");
        QTest::newRow("before the commit") << "written" << false;
        QTest::newRow("after the commit") << "committed" << true;
    }
    // The parent starts this same program again with the step in its environment. main() then runs
    // childMain, which imports the parent's file and dies at that step. The parent opens the
    // databases again and looks at what was left.
    void killedImportsAreFinishedByTheNextRun()
    {
        QFETCH(QString, step);
        QFETCH(bool, written);
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, "", dbf::CodePage::Cp866, kRecords);
        // The child works on the same two database files, so the parent lets go of them first and
        // takes them back with m_db->open() once the child has ended.
        app().closeConnections();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildStep), step);
        env.insert(QStringLiteral("SALDO_CHILD_MAIN"), m_db->set.mainPath());
        env.insert(QStringLiteral("SALDO_CHILD_CHARGES"), m_db->set.chargesPath());
        env.insert(QStringLiteral("SALDO_CHILD_FILE"), file);
        env.insert(QStringLiteral("SALDO_CHILD_FOLDER"), m_dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        // Only the `midway` hook exits with 3. A child that never reached the step returns 0 and
        // fails here, before the tables are looked at.
        QCOMPARE(child.exitCode(), 3);
        m_db->open();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(written ? 3 : 0));
        // The log tells of exactly the entries that were committed.
        const QStringList log = logLines(QDir(m_dir.path()).filePath(QStringLiteral("saldo.txt")));
        QCOMPARE(log.filter(QStringLiteral("была запись сальдо")).size(), written ? 3 : 0);
        // The marks share the fate of the entries: three of each or none. They are what lets a
        // later run know which accounts still need a rebuild.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(written ? 3 : 0));
        PaymentWriter next;
        next.finishWaitingRebuilds();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        // 100.00 shows that the committed balance of 1001 reached the amounts due without
        // importing again; 0.00 shows that the lost import left nothing to count.
        QCOMPARE(testsupport::text(QStringLiteral("select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                                  "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 "
                                                  "and KOPLATE_STAVKIPER_ID < 1"),
                                   {m_a1}, &app().IBDatabaseNach),
                 written ? QStringLiteral("100.00") : QStringLiteral("0.00"));
    }

    // Once committed the import is done: when another user's transaction
    // holds an account's amounts due, the command still ends with its
    // summary, then tells that the rebuild waits; the held account stays
    // marked, the others are rebuilt, every balance is there once, and the
    // next rebuild of the waiting accounts counts the held one's.
    void aCommittedImportWhoseRebuildIsHeldIsDoneAndToldAsDelayed()
    {
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, "", dbf::CodePage::Cp866, kRecords);
        // Only the rows of 1001 in the charges database are held. The entries go to the main
        // database, so their commit gets through and the rebuild alone is stopped.
        HeldRows held(m_db->set.chargesPath(), m_a1);
        filechoice::Script files;
        files.answer(file);
        msg::Script script;
        QVERIFY(windows::open(QStringLiteral("N50")));
        // The summary comes first and the warning after it; the delay does not replace the report
        // of a done import.
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.shown().first().text, QStringLiteral("Итог: прочитано записей 5, внесено 3, без суммы 1, "
                                                             "пропущено (нет такого л.с.) 1 (9999), отказано 0."));
        QCOMPARE(script.shown().last().caption, QStringLiteral("Внимание"));
        QVERIFY2(script.shown().last().text.startsWith(
                     QStringLiteral("Записи внесены. Суммы к оплате л/с пока не пересчитаны")),
                 qPrintable(script.shown().last().text));
        QCOMPARE(entries(), QStringLiteral("1001|100.00 1002|-50.00 12А|50.00"));
        auto openingOf = [](int acc) {
            return testsupport::text(QStringLiteral("select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                                    "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 "
                                                    "and KOPLATE_STAVKIPER_ID < 1"),
                                     {acc}, &app().IBDatabaseNach);
        };
        // Distinct, because the check is about which accounts wait and not about how many marks
        // each has.
        QCOMPARE(rows(QStringLiteral("select distinct REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                 QStringList{QString::number(m_a1)});
        QCOMPARE(openingOf(m_a1), QStringLiteral("0.00"));
        QCOMPARE(openingOf(m_a2), QStringLiteral("-50.00"));
        QCOMPARE(openingOf(m_a3), QStringLiteral("50.00"));
        QVERIFY(!billing::RebuildAmountsDue().isCurrent(m_a1));

        // The hold has to go before the waiting rebuilds are run, or 1001 could not be rebuilt
        // this time either.
        held.release();
        PaymentWriter().finishWaitingRebuilds();
        QCOMPARE(openingOf(m_a1), QStringLiteral("100.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // Opens the command four times on the same databases: a good file, a faulty one, a repeated
    // account and archive mode. The later counts build on the earlier steps, so their order
    // matters.
    void theMenuCommandImportsTheChosenFile()
    {
        const QString file = m_dir.filePath(QStringLiteral("BAZA.dbf"));
        writeBaza(file, "", dbf::CodePage::Cp866, kRecords);
        filechoice::Script files;
        files.answer(file);
        msg::Script script;
        QVERIFY(windows::isRegistered(QStringLiteral("N50")));
        QVERIFY(windows::open(QStringLiteral("N50")));
        QCOMPARE(files.requests().size(), 1);
        QCOMPARE(files.requests().first().filter, QStringLiteral("Входящая база (BAZA.dbf)"));
        QCOMPARE(files.requests().first().folder, m_dir.path());
        // The run ends with its summary.
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text, QStringLiteral("Итог: прочитано записей 5, внесено 3, без суммы 1, "
                                                             "пропущено (нет такого л.с.) 1 (9999), отказано 0."));
        // Forgets the messages so far, so that the next opening can be checked for exactly one.
        script.clear();
        QCOMPARE(entries(), QStringLiteral("1001|100.00 1002|-50.00 12А|50.00"));

        // A file that fails its check is told; nothing more is written.
        writeBaza(file, "", dbf::CodePage::Cp866, kRecords, false);
        files.answer(file);
        QVERIFY(windows::open(QStringLiteral("N50")));
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
        QVERIFY(script.shown().first().text.contains(QStringLiteral("KRIN")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(3));

        // A second record of one account is asked about through a message box.
        writeBaza(file, "", dbf::CodePage::Cp866,
                  {{QStringLiteral("1002"), "1.00", "0"}, {QStringLiteral("1002"), "2.00", "0"}});
        files.answer(file);
        script.clear();
        // The answer is set before the command is opened, since the question appears and is
        // answered inside windows::open.
        script.answer(msg::Button::No);
        QVERIFY(windows::open(QStringLiteral("N50")));
        QCOMPARE(script.shown().size(), 2);
        QVERIFY2(script.shown().first().text.contains(QStringLiteral("1002")), qPrintable(script.shown().first().text));
        QCOMPARE(script.shown().first().buttons, int(msg::Button::Yes) | int(msg::Button::No));
        QVERIFY(script.shown().last().text.endsWith(QStringLiteral("отказано 1, повторяются л.с. 1002.")));
        // 3 from the first import plus the first record of 1002, which goes in although that
        // account already has an entry. The second record was declined.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(4));

        // In an archive nothing is asked.
        app().ArchiveMode = true;
        QVERIFY(windows::open(QStringLiteral("N50")));
        // Still the 3 requests of the earlier openings: the archive check comes before the choice
        // of a file.
        QCOMPARE(files.requests().size(), 3);
        QCOMPARE(script.shown().last().text, QStringLiteral("В архивной базе нельзя делать изменения"));
    }
};

// A child of the kill test: the import of the parent's file, dying at the step.
static int childMain()
{
    // The child has no fixture. It connects to the parent's databases by the paths in its
    // environment and imports into them as a separate process would.
    const QString step = qEnvironmentVariable(kChildStep);
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(qEnvironmentVariable("SALDO_CHILD_MAIN"));
    a.IBDatabaseNach.setDatabaseName(qEnvironmentVariable("SALDO_CHILD_CHARGES"));
    // The character set is a parameter of the connection, so it has to be given before open().
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.open();
    SaldoImport i(a.IBDatabase1, a.IBDatabaseNach, {2, 2010, QStringLiteral("Март 2010")},
                  qEnvironmentVariable("SALDO_CHILD_FOLDER"));
    // std::_Exit ends the process at once, without destructors or exit handlers, so no transaction
    // is rolled back and no file closed in an orderly way, much as in a real kill.
    i.midway = [step](const QString &s, int) {
        if (s == step)
            std::_Exit(3);
    };
    // An empty dialogue is enough here: the parent writes kRecords, in which no entry is refused
    // and no account is repeated.
    i.run(qEnvironmentVariable("SALDO_CHILD_FILE"), {});
    return 0;
}

int main(int argc, char **argv)
{
    // Tested before any application object is made, since a process may have only one. The child
    // shows no windows and makes do with QCoreApplication, while the tests open windows and need
    // QApplication.
    if (qEnvironmentVariableIsSet(kChildStep)) {
        QCoreApplication qapp(argc, argv);
        return childMain();
    }
    QApplication qapp(argc, argv);
    TestSaldoImport t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_saldoimport.moc"
