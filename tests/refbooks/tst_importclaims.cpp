// Every import that names book rows, beside another user who deletes one of
// them at another computer, on a Firebird server, both under office logins
// that are no administrators, with the program's books registered as it
// runs: the meter-reading import (the meter group its readings name) and
// the opening-balances import (the service its entries' parts name). An
// import holds no lock on the book rows through its long transaction; it
// claims them before it writes. The delete comes before the claim (the
// import refuses in words, and nothing names a deleted row), while the
// import runs after its claim (the delete is refused naming the import and
// its user, the import commits) or after the import ended (its claims gone:
// refused as used, or deleted where the check reads no row of the import).
// A claim left by a program that is gone holds no delete.
#include "billing/rebuildamountsdue.h"
#include "fbserver.h"
#include "housing/meterimport.h"
#include "payments/entrystore.h"
#include "payments/saldoimport.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/fbdb.h"
#include "program/registerall.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "refbooks/importclaims.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/logins.h"
#include "shell/mainform.h"
#include "shell/sessions.h"
#include "shell/windowregistry.h"
#include "testsupport.h"
#include "twologins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>

#include <shapefil.h>

namespace {

using testsupport::scalarOf;

const QString kImporter = QStringLiteral("DS_IMPORTER");
const QString kDeleter = QStringLiteral("DS_DELETER");
const QString kPassword = QStringLiteral("office7");
const QString kUserName = QStringLiteral("Иванов И.И.");

// BAZA.dbf of one record: the account's number and its debit.
void writeBaza(const QString &path, const QString &number, const QByteArray &debit)
{
    QFile::remove(path);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/0");
    QVERIFY(h);
    QVERIFY(DBFAddField(h, "NOMLS", FTString, 12, 0) >= 0);
    QVERIFY(DBFAddField(h, "DBIN", FTDouble, 14, 2) >= 0);
    QVERIFY(DBFAddField(h, "KRIN", FTDouble, 14, 2) >= 0);
    QVERIFY(DBFWriteStringAttribute(h, 0, 0, cp::toCp866(number).constData()));
    QByteArray d = debit.rightJustified(14, ' '), c = QByteArray("0.00").rightJustified(14, ' ');
    QVERIFY(DBFWriteAttributeDirectly(h, 0, 1, d.data()));
    QVERIFY(DBFWriteAttributeDirectly(h, 0, 2, c.data()));
    DBFClose(h);
}

// One import: the rows it writes, the column naming the book row, the book,
// the book row it names (made by `bookRow`) and its run, which returns what
// it told of a refusal.
struct Import {
    QString table;
    QString column;
    QString book;
    QString command;
    std::function<int()> bookRow;
    std::function<QStringList(int bookKey)> run;
};

} // namespace

class TestImportClaims : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<fb::Database> m_other; // the deleting user's connection
    QTemporaryDir m_dir;
    int m_house = 0;
    int m_account = 0;

    fb::Database &main() { return app().IBDatabase1; }
    QString mainName() const { return server.remoteName(m_set->mainPath()); }

    usage::DeleteOutcome deleteAsOther(const QString &book, int key)
    {
        const QString stem = usage::tableStem(book);
        return usage::deleteUnlessUsed(*m_other, book, key, book + QStringLiteral("_D"), stem + QStringLiteral("_NPP"));
    }

    QList<Import> imports()
    {
        QList<Import> list;
        // The flat's readings of the file name the hot and the cold group;
        // the groups have no services, so the readings alone name them.
        list << Import{QStringLiteral("T_SHVV"), QStringLiteral("SHVV_SHETCHIKGROUP_ID"),
                       QStringLiteral("T_SHETCHIKGROUP"), housing::kMeterImportCommand,
                       [] {
                           fb::Database &db = app().IBDatabase1;
                           scalarOf(db, QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME, SHETCHIKGROUP_HVS, "
                                                       "SHETCHIKGROUP_GVS) values ('Холодная', 1, 0) "
                                                       "returning SHETCHIKGROUP_NPP"));
                           return int(scalarOf(db, QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME, "
                                                                  "SHETCHIKGROUP_HVS, SHETCHIKGROUP_GVS) values "
                                                                  "('Горячая', 0, 1) returning SHETCHIKGROUP_NPP")));
                       },
                       [this](int) {
                           const QString path = m_dir.filePath(QStringLiteral("pokaz.csv"));
                           QFile f(path);
                           if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                               return QStringList{QStringLiteral("no file")};
                           f.write("5;10;20\r\n");
                           f.close();
                           housing::MeterImport i(app().IBDatabase1, m_dir.path());
                           try {
                               const QStringList log = i.run(path);
                               QStringList told;
                               for (const QString &l : log)
                                   if (l.contains(QStringLiteral("не выполнена")))
                                       told << l;
                               return told;
                           } catch (const housing::MeterFileError &e) {
                               return QStringList{e.text()};
                           }
                       }};
        // The account's opening balance from the file, spread over the one
        // service it owes for.
        list << Import{QStringLiteral("T_SALDO_IN"), QStringLiteral("SALDO_IN_USLUG_ID"), QStringLiteral("S_USLUG"),
                       payments::kSaldoImportCommand,
                       [this] {
                           fb::Database &db = app().IBDatabase1;
                           const int service = int(scalarOf(db, QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_SALDO) "
                                                                               "values ('Вода', 1) returning USLUG_NPP")));
                           scalarOf(db, QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, "
                                                       "NACHFULL_USLUGS_ID, NACHFULL_SUMMA, NACHFULL_DOLI_ID, "
                                                       "NACHFULL_ZACHTONACH_ID) values (?, ?, ?, 10, -1, 0) "
                                                       "returning NACHFULL_NPP"),
                                    {m_account, service, 100 + service});
                           billing::RebuildAmountsDue().run(m_account, false);
                           return service;
                       },
                       [this](int) {
                           const QString path = m_dir.filePath(QStringLiteral("BAZA.dbf"));
                           writeBaza(path, QStringLiteral("501"), "100.00");
                           payments::SaldoImport i(app().IBDatabase1, app().IBDatabaseNach,
                                                   {2, 2010, QStringLiteral("Март 2010")}, m_dir.path());
                           i.rebuildThreads = 1;
                           payments::EntryDialogue dialogue;
                           QStringList told;
                           dialogue.refuse = [&told](const QString &text) { told << text; };
                           dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
                           const payments::SaldoImportResult r = i.run(path, dialogue);
                           QFile log(i.logPath());
                           if (log.open(QIODevice::ReadOnly))
                               for (const QString &l : cp::fromCp1251(log.readAll()).split(QStringLiteral("\r\n")))
                                   if (l.contains(QStringLiteral("сальдо не записано")))
                                       told << l;
                           if (!r.committed)
                               told << QStringLiteral("not committed");
                           return told;
                       }};
        return list;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        // Two logins of the office, given the program's rights and nothing more.
        const QString error = testsupport::openAsTwoLogins(server, *m_set, kImporter, kDeleter, kPassword,
                                                           {2, 2010, QStringLiteral("Март 2010")}, m_other);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        app().AdminSetupMode = false;
        app().UserFio = kUserName;
        app().DbFolder = m_dir.path();
        m_house = int(scalarOf(main(), QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")));
        m_account = int(scalarOf(main(), QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) "
                                                        "values ('501', ?, 5) returning LS_NPP"),
                                 {m_house}));
    }
    void cleanup()
    {
        usage::setHoldStepHook({});
        app().UserFio.clear();
        app().DbFolder.clear();
        m_other.reset();
        app().closeConnections();
        m_set.reset();
    }

    // The delete before the import's claim goes, and the import refuses
    // what names the row in words; while the import runs after its claim
    // the delete is refused, naming the import and its user, and the
    // import's rows go in; after the import the claims are gone, and the
    // delete is judged by the rows alone: the readings name their group
    // (used), the balances' parts are a per-period table the check never
    // reads (deleted).
    void aDeleteBesideEachImport_data()
    {
        QTest::addColumn<int>("importIndex");
        QTest::addColumn<QString>("deleteAt");
        QTest::addColumn<int>("expected");
        const QStringList names{QStringLiteral("the meter readings"), QStringLiteral("the opening balances")};
        const QList<int> after{int(usage::DeleteOutcome::Used), int(usage::DeleteOutcome::Deleted)};
        for (int i = 0; i < names.size(); ++i) {
            QTest::addRow("%s, before the claim", qPrintable(names.at(i))) << i << "claiming"
                                                                           << int(usage::DeleteOutcome::Deleted);
            QTest::addRow("%s, after the claim", qPrintable(names.at(i))) << i << "claimed"
                                                                          << int(usage::DeleteOutcome::Busy);
            QTest::addRow("%s, after the import", qPrintable(names.at(i))) << i << "ended" << after.at(i);
        }
    }
    void aDeleteBesideEachImport()
    {
        QFETCH(int, importIndex);
        QFETCH(QString, deleteAt);
        QFETCH(int, expected);
        const Import import = imports().at(importIndex);
        const QString stem = usage::tableStem(import.book);
        const int key = import.bookRow();

        std::optional<usage::DeleteOutcome> outcome;
        usage::setHoldStepHook([&](const QString &step) {
            if (step == deleteAt && !outcome)
                outcome = deleteAsOther(import.book, key);
        });
        const QStringList told = import.run(key);
        usage::setHoldStepHook({});
        if (deleteAt == QLatin1String("ended"))
            outcome = deleteAsOther(import.book, key);

        QVERIFY(outcome);
        QCOMPARE(int(outcome->result), expected);
        const qint64 bookRows =
            scalarOf(main(), QStringLiteral("select count(*) from %1 where %2_NPP = ?").arg(import.book, stem), {key});
        const qint64 naming =
            scalarOf(main(), QStringLiteral("select count(*) from %1 where %2 = ?").arg(import.table, import.column), {key});
        const QString gone = QStringLiteral("Элемент справочника \"%1\" под кодом %2 удален другим пользователем.")
                                 .arg(usage::TableRusName(main(), import.book))
                                 .arg(key);
        if (deleteAt == QLatin1String("claiming")) {
            // The import said which row was gone, and wrote nothing naming it.
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(gone), qPrintable(told.first()));
            QCOMPARE(bookRows, 0);
            QCOMPARE(naming, 0);
        } else if (deleteAt == QLatin1String("claimed")) {
            QCOMPARE(outcome->busyWords,
                     QStringLiteral("Этот элемент справочника сейчас указывает загрузка \"%1\" (ее выполняет "
                                    "пользователь %2). Элемент не удален: повторите удаление после окончания загрузки.")
                         .arg(import.command, kUserName));
            QCOMPARE(told, QStringList{});
            QCOMPARE(bookRows, 1);
            QCOMPARE(naming, 1);
        } else {
            QCOMPARE(told, QStringList{});
            QCOMPARE(bookRows, expected == int(usage::DeleteOutcome::Deleted) ? 0 : 1);
        }
        // The import took its claims away as it ended.
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 0);
        // Whatever came first, no row the import wrote names a row the delete
        // took (the per-period balances apart, which a delete never reads).
        if (expected != int(usage::DeleteOutcome::Deleted) || deleteAt != QLatin1String("ended"))
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1 where %2 > 0 and not exists "
                                                     "(select 1 from %3 where %4_NPP = %2)")
                                          .arg(import.table, import.column, import.book, stem)),
                     0);
    }

    // The meter import's lines name their account's house too. A house
    // gone before the claim (taken away under the account, as no checked
    // delete does) refuses the lines of its accounts in the log, in words,
    // and the other lines go in.
    void aMeterLineWhoseHouseIsGoneIsRefusedInTheLog()
    {
        imports().at(0).bookRow(); // the hot and the cold group
        const int otherHouse =
            int(scalarOf(main(), QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (7) returning ADRES_NPP")));
        const int otherAccount = int(scalarOf(main(), QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) "
                                                                     "values ('502', ?, 6) returning LS_NPP"),
                                              {otherHouse}));
        bool deleted = false;
        usage::setHoldStepHook([&](const QString &step) {
            if (step == QLatin1String("claiming") && !deleted) {
                fb::execute(*m_other, QStringLiteral("delete from T_ADRES where ADRES_NPP = ?"), {m_house});
                deleted = true;
            }
        });
        const QString path = m_dir.filePath(QStringLiteral("pokaz.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("5;10;20\r\n6;11;21\r\n");
        f.close();
        housing::MeterImport i(main(), m_dir.path());
        const QStringList log = i.run(path);
        usage::setHoldStepHook({});
        QVERIFY(deleted);

        const QString gone = QStringLiteral("Элемент справочника \"%1\" под кодом %2 удален другим пользователем.")
                                 .arg(usage::TableRusName(main(), QStringLiteral("T_ADRES")))
                                 .arg(m_house);
        QStringList refused;
        for (const QString &l : log)
            if (l.contains(QStringLiteral("не выполнена")))
                refused << l;
        QCOMPARE(refused.size(), 2);
        for (const QString &l : std::as_const(refused)) {
            QVERIFY2(l.startsWith(QStringLiteral("л.с. 5 запись ")), qPrintable(l));
            QVERIFY2(l.contains(gone), qPrintable(l));
        }
        QCOMPARE(i.entered(), 2);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHVV where SHVV_NOMLS_ID = ?"), {m_account}), 0);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHVV where SHVV_NOMLS_ID = ?"), {otherAccount}), 2);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHETCHIK where SHETCHIK_ADRES_ID = ?"), {m_house}), 0);
    }

    // A program that claimed a row and was then killed leaves its claim
    // behind. While its run is alive (its session stamped of late) the
    // claim refuses a delete; once the run is gone by the sessions' rule
    // (no attachment, its stamp old), it holds nothing: the delete goes and
    // clears it.
    void aClaimOfAProgramThatIsGoneHoldsNoDelete()
    {
        const int group = int(scalarOf(main(), QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME) "
                                                              "values ('Горячая') returning SHETCHIKGROUP_NPP")));
        std::unique_ptr<fb::Database> killed;
        {
            testsupport::ServerLogin as(server, kImporter, kPassword);
            killed = std::make_unique<fb::Database>(mainName());
            killed->setParams(testsupport::anotherProgram());
            killed->open();
        }
        // Its session, stamped now.
        fb::execute(*killed, QStringLiteral("execute procedure T_USERSSESION_I(1, current_time, 0)"));
        auto claims = std::make_unique<usage::ImportClaims>(*killed, housing::kMeterImportCommand);
        claims->note(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), group}});
        QCOMPARE(claims->claim(), 0);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 1);

        QCOMPARE(int(deleteAsOther(QStringLiteral("T_SHETCHIKGROUP"), group).result), int(usage::DeleteOutcome::Busy));

        // Killed: its attachment goes, its claim stays, its stamp grows old.
        killed->close();
        claims.reset();
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 1);
        fb::execute(main(), QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = dateadd(second, ?, current_timestamp) "
                                           "where USERSSESION_DB_USER = ?"),
                    {-(sessions::kStaleAfterSeconds + 30), kImporter});

        QCOMPARE(int(deleteAsOther(QStringLiteral("T_SHETCHIKGROUP"), group).result), int(usage::DeleteOutcome::Deleted));
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHETCHIKGROUP where SHETCHIKGROUP_NPP = ?"), {group}),
                 0);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 0);
    }

    // The user deletes the group from its list while another program's
    // import has claimed it: after the question he is told who is importing
    // with it, and the group stays. Once the import has ended, the same
    // delete goes.
    void theListTellsWhoseImportHoldsTheRow()
    {
        const int group = int(scalarOf(main(), QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME) "
                                                              "values ('Горячая') returning SHETCHIKGROUP_NPP")));
        std::unique_ptr<fb::Database> importing;
        {
            testsupport::ServerLogin as(server, kDeleter, kPassword);
            importing = std::make_unique<fb::Database>(mainName());
            importing->setParams(testsupport::anotherProgram());
            importing->open();
        }
        fb::execute(*importing, QStringLiteral("execute procedure T_USERSSESION_I(1, current_time, 0)"));
        app().UserFio = QStringLiteral("Петрова А.А.");
        auto claims = std::make_unique<usage::ImportClaims>(*importing, housing::kMeterImportCommand);
        claims->note(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), group}});
        QCOMPARE(claims->claim(), 0);
        app().UserFio = kUserName;

        auto deleteFromTheList = [&] {
            auto *list = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_SHETCHIKGROUP"));
            list->show();
            for (int r = 0; r < list->rowCount(); ++r)
                if (list->value(r, QStringLiteral("SHETCHIKGROUP_NPP")).toInt() == group)
                    list->setCurrentRow(r);
            msg::Script script;
            script.answer(msg::Button::Yes);
            list->deleteRow();
            list->hide();
            return script.texts();
        };
        const QString question = QStringLiteral("Удалить текущую запись?");
        QCOMPARE(deleteFromTheList(),
                 (QStringList{question,
                              QStringLiteral("Этот элемент справочника сейчас указывает загрузка \"%1\" (ее "
                                             "выполняет пользователь Петрова А.А.). Элемент не удален: повторите "
                                             "удаление после окончания загрузки.")
                                  .arg(housing::kMeterImportCommand)}));
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHETCHIKGROUP where SHETCHIKGROUP_NPP = ?"), {group}),
                 1);

        claims.reset();
        QCOMPARE(deleteFromTheList(), QStringList{question});
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_SHETCHIKGROUP where SHETCHIKGROUP_NPP = ?"), {group}),
                 0);
    }

    // A claim is no lock and leaves no new version of the row: another
    // user's writer that began its snapshot before the claim and holds the
    // claimed group afterwards (as a card's save holds what it names) meets
    // no conflict and no wait.
    void aClaimKeepsNoOtherWriterWaiting()
    {
        const int group = int(scalarOf(main(), QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME) "
                                                              "values ('Горячая') returning SHETCHIKGROUP_NPP")));
        fb::Transaction tr(m_other.get(), {QStringLiteral("concurrency"), QStringLiteral("nowait")});
        tr.start();
        QCOMPARE(scalarOf(*m_other, QStringLiteral("select count(*) from T_SHETCHIKGROUP")), 1);
        fb::Query first(m_other.get(), &tr);
        first.setSql(QStringLiteral("select count(*) from T_SHETCHIKGROUP"));
        first.open();

        usage::ImportClaims claims(main(), housing::kMeterImportCommand);
        claims.note(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), group}});
        QCOMPARE(claims.claim(), 0);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 1);

        fb::inTransaction(tr, [&] {
            fb::Query q(m_other.get(), &tr);
            q.setSql(QStringLiteral("select SHETCHIKGROUP_NPP from T_SHETCHIKGROUP where SHETCHIKGROUP_NPP = ? with lock"));
            q.setParam(0, group);
            q.open();
            QVERIFY(!q.isEmpty());
        });
        claims.release();
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_BOOK_CLAIM")), 0);
    }
};

QTEST_MAIN(TestImportClaims)
#include "tst_importclaims.moc"
