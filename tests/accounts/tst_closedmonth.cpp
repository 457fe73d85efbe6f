// The closed-month view from the account list: the archive found beside the
// main database, the refusals before anything is switched, and the main
// connection and archive mode given back on every path.
#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/closedmonth.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtTest>

using namespace accounts;

class TestClosedMonth : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    QString m_main;
    int m_account = 0;

    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    int account(const QString &number)
    {
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_KW_CIFRA"] = 3;
        return writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
    }
    // The month's archive: a copy of the main database as it stands now.
    void makeArchive(const QString &fileName)
    {
        app().IBDatabase1.close();
        QVERIFY(QFile::copy(m_main, QDir(app().DbFolder).filePath(fileName)));
        app().IBDatabase1.open();
    }
    void checkRestored(bool archiveMode)
    {
        QCOMPARE(app().IBDatabase1.databaseName(), m_main);
        QVERIFY(app().IBDatabase1.isOpen());
        QCOMPARE(app().ArchiveMode, archiveMode);
        QCOMPARE(scalar("select count(*) from T_LS where LS_NOMLS = 'текущий'").toInt(), qint64(1));
    }

private slots:
    void init()
    {
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        m_main = m_set->mainPath();
        app().IBDatabase1.setDatabaseName(m_main);
        app().IBDatabaseNach.setDatabaseName(m_set->chargesPath());
        app().IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        app().IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
        app().IBDatabase1.open();
        app().IBDatabaseNach.open();
        app().DbFolder = QFileInfo(m_main).absolutePath();
        app().connection.connectionKind = QStringLiteral("LOCAL");
        app().ArchiveMode = false;
        m_account = account(QStringLiteral("55"));
    }

    void archiveNameHasNoLeadingZero()
    {
        QCOMPARE(QFileInfo(archiveDatabaseName(0, 2024)).fileName(), QStringLiteral("12024.gdb"));
        QCOMPARE(QFileInfo(archiveDatabaseName(11, 2023)).fileName(), QStringLiteral("122023.gdb"));
        app().connection.connectionKind = QStringLiteral("NET");
        app().connection.serverName = QStringLiteral("srv");
        app().connection.remoteBasePath = QStringLiteral("/data/base/BAZA.GDB");
        QCOMPARE(archiveDatabaseName(4, 2024), QStringLiteral("srv:/data/base/52024.gdb"));
        app().connection.connectionKind = QStringLiteral("LOCAL");
    }

    void viewSwitchesAndGivesBack_data()
    {
        QTest::addColumn<bool>("archiveModeBefore");
        QTest::newRow("current base") << false;
        QTest::newRow("archive base") << true;
    }
    void viewSwitchesAndGivesBack()
    {
        QFETCH(bool, archiveModeBefore);
        makeArchive(QStringLiteral("112006.GDB")); // found whatever the letter case
        account(QStringLiteral("текущий"));
        app().ArchiveMode = archiveModeBefore;
        ClosedMonthView view;
        int reopened = 0;
        QString seenName, seenCaption;
        bool seenArchiveMode = false;
        qint64 seenRows = -1;
        view.reopenList = [&] { ++reopened; };
        view.showEditor = [&](int npp, const QString &caption) {
            QCOMPARE(npp, m_account);
            seenName = app().IBDatabase1.databaseName();
            seenArchiveMode = app().ArchiveMode;
            seenCaption = caption;
            seenRows = scalar("select count(*) from T_LS where LS_NOMLS = 'текущий'").toInt();
        };
        msg::Script answers;
        view.run(m_account, 10, 2006, QStringLiteral("Выбор лицевого счета"));
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(QFileInfo(seenName).fileName(), QStringLiteral("112006.GDB"));
        QVERIFY(seenArchiveMode);
        QCOMPARE(seenRows, qint64(0)); // the archive, not the current base
        QVERIFY(seenCaption.startsWith(QStringLiteral("Выбор лицевого счета ")));
        QVERIFY(seenCaption.endsWith(QStringLiteral(" АРХИВ ЗА Ноябрь 2006")));
        QCOMPARE(reopened, 2);
        checkRestored(archiveModeBefore);
    }

    void refusalsSwitchNothing()
    {
        account(QStringLiteral("текущий"));
        ClosedMonthView view;
        bool shown = false;
        view.showEditor = [&](int, const QString &) { shown = true; };
        {
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            view.run(m_account, 10, 2006, QStringLiteral("Л"));
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Файл архива не найден")});
        }
        checkRestored(false);
        // A damaged file: the same message, nothing switched.
        {
            QFile f(QDir(app().DbFolder).filePath(QStringLiteral("92006.gdb")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        {
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            view.run(m_account, 8, 2006, QStringLiteral("Л"));
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Файл архива не найден")});
        }
        checkRestored(false);
        // An account the archive does not have.
        makeArchive(QStringLiteral("112006.gdb"));
        const int later = account(QStringLiteral("новый"));
        {
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            view.run(later, 10, 2006, QStringLiteral("Л"));
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Такого л.с. в данном архивном периоде нет!")});
        }
        QVERIFY(!shown);
        checkRestored(false);
    }

    void errorInsideTheEditorGivesBack()
    {
        makeArchive(QStringLiteral("112006.gdb"));
        account(QStringLiteral("текущий"));
        app().ArchiveMode = false;
        ClosedMonthView view;
        view.showEditor = [&](int, const QString &) {
            QVERIFY(app().ArchiveMode);
            scalar("select * from NO_SUCH_TABLE");
        };
        bool thrown = false;
        try {
            view.run(m_account, 10, 2006, QStringLiteral("Л"));
        } catch (const std::exception &) {
            thrown = true;
        }
        QVERIFY(thrown);
        checkRestored(false);
    }

    void editorPanelShowsTheMonth()
    {
        registerWindows();
        scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID) values (?, 'Иванов', 0) returning GILEC_NPP",
               {m_account});
        fb::execute(app().IBDatabaseNach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Октябрь 2006', 9, 2006)");
        fb::execute(app().IBDatabaseNach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (2, 'Ноябрь 2006', 10, 2006)");
        makeArchive(QStringLiteral("102006.gdb"));
        scalar("update T_LS set LS_NOMLS = '56' where LS_NPP = ? returning LS_NPP", {m_account});
        auto *e = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
        e->EditNpp = m_account;
        e->EditMode = true;
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        auto *p = e->findChild<ClosedMonthPanel *>();
        QVERIFY(p);
        QVERIFY(!p->panel->isVisible());
        QCOMPARE(p->monthChoice->currentText(), QStringLiteral("Ноябрь 2006")); // the latest
        // The open month has no archive yet.
        QTest::mouseClick(p->archiveButton, Qt::LeftButton);
        QVERIFY(p->panel->isVisible());
        QVERIFY(p->noData->isVisible());
        QCOMPARE(p->noData->text(), QStringLiteral("НЕТ ДАННЫХ ПО Л.С. ЗА ВЫБРАННЫЙ МЕСЯЦ"));
        QCOMPARE(e->height(), 757);
        // October: the card and residents as they stood then.
        p->monthChoice->setCurrentIndex(0);
        QVERIFY(p->showsData());
        QVERIFY(p->isConnected());
        QCOMPARE(p->value(QStringLiteral("LS_NOMLS")), QStringLiteral("55"));
        QCOMPARE(p->value(QStringLiteral("ADRES_NAME")), QStringLiteral(" г.Москва кв.3"));
        p->pages->setCurrentIndex(4);
        QCOMPARE(p->residentsGrid->model()->rowCount(), 1);
        QVERIFY(!e->windowTitle().endsWith(QStringLiteral(" *")));
        QTest::mouseClick(p->archiveButton, Qt::LeftButton);
        QVERIFY(!p->isConnected());
        QCOMPARE(e->height(), 585);
        QCOMPARE(app().IBDatabase1.databaseName(), m_main);
        e->CloseWithoutAsking = true;
        e->close();
    }

    void periodDialog()
    {
        PeriodDialog d;
        {
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            QVERIFY(!d.fill());
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Нет ни одного периода!")});
        }
        fb::execute(app().IBDatabaseNach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Октябрь 2006', 9, 2006)");
        fb::execute(app().IBDatabaseNach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (2, 'Ноябрь 2006', 10, 2006)");
        fb::execute(app().IBDatabase1, "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Ноябрь 2006'");
        QVERIFY(d.fill());
        QCOMPARE(d.periodBox->currentText(), QStringLiteral("Ноябрь 2006"));
        d.periodBox->setCurrentIndex(0);
        d.ok();
        QVERIFY(d.Accepted);
        QCOMPARE(d.PeriodMonth, 9);
        QCOMPARE(d.PeriodYear, 2006);
    }
};

QTEST_MAIN(TestClosedMonth)
#include "tst_closedmonth.moc"
