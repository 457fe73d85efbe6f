// The account's certificate list "A_T_SPRAVKI": its rows and columns, the
// delete of a certificate with everything bound to it (all or nothing, the
// list standing on the neighbour), the archive guard, and the account
// editor's page that docks it.
#include "certfixture.h"

#include "accounts/editorpages.h"
#include "certificates/certificateeditor.h"
#include "certificates/certificatelist.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace certificates;

// Drives the list window against a real database that is rebuilt around every test. Before each
// test a fresh account receives three certificates with rows bound to them, and the test then
// obtains the docked window through one helper and works on it by its actions or direct calls.
// Confirmation and refusal messages are answered and recorded by a script object, so no test waits
// for a user. Deletions are judged by counting rows in the tables rather than by what the grid
// shows.
class TestCertificateList : public QObject {
    Q_OBJECT
    CertificateFixture f;
    int m_account = 0;
    // Keys in insertion order. The tests rely on the grid using the same order, so that row 2 is
    // m_certs[2].
    QList<int> m_certs;
    QWidget *m_panel = nullptr;

    // Docks the window only the first time, so repeated calls within a test keep the same panel
    // and current row. The window is looked up by name, which requires the registration done in
    // initTestCase.
    CertificateList *list()
    {
        auto *l = windows::instanceAs<CertificateList>(QString::fromLatin1(kCertificateList));
        if (l && !l->isDocked()) {
            m_panel = new QWidget;
            m_panel->resize(600, 400);
            m_panel->show();
            l->dock(m_panel, m_account);
        }
        return l;
    }
    // Everything a certificate has.
    static QStringList bound(int cert)
    {
        // RDB$DATABASE holds exactly one row, so the result is one string of seven counts joined
        // by '|'. The placeholders become positional, which is why the same key is passed seven
        // times. An untouched certificate gives "1|1|1|1|1|0|1": the sixth count is 0 because the
        // setup adds no T_SPRAVKI_ADDDELG row.
        return CertificateFixture::dump(
            QStringLiteral("select (select count(*) from T_SPRAVKI where SPRAVKI_NPP = :C), "
                           "(select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = :C), "
                           "(select count(*) from T_LGPOTERIFULLPER where LGPOTERIFULLPER_SPRAVKI_ID = :C), "
                           "(select count(*) from T_SPRAVKI_GILEC where SPRAVKI_GILEC_SPRAVKI_ID = :C), "
                           "(select count(*) from T_SPRAVKI_USLUG where SPRAVKI_USLUG_SPRAVKI_ID = :C), "
                           "(select count(*) from T_SPRAVKI_ADDDELG where SPRAVKI_ADDDELG_SPRAVKI_ID = :C), "
                           "(select count(*) from T_SPRAVKI_RASHET where SPRAVKI_RASHET_SPRAVKI_ID = :C) "
                           "from RDB$DATABASE").replace(":C", "?"),
            {cert, cert, cert, cert, cert, cert, cert});
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        QVERIFY(f.open());
        m_account = f.account();
        const int resident = f.resident(m_account, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Ильич"));
        m_certs.clear();
        for (int i = 0; i < 3; ++i) {
            const int c = f.certificate(m_account);
            // The periods are staggered by a day: the first certificate runs from 1 to 10 October
            // 2015, the third from 3 to 12 October. The flags 1 and 0 are what the list test
            // expects to read back as "да" and "нет".
            testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_DATBEG = ?, SPRAVKI_DATEND = ?, "
                                            "SPRAVKI_GILECKOMU_ID = ?, SPRAVKI_GILEC = 1, SPRAVKI_USLUG = 0 "
                                            "where SPRAVKI_NPP = ?"),
                             {QDate(2015, 10, 1 + i), QDate(2015, 10, 10 + i), resident, c});
            f.listResident(m_account, c, resident, 4);
            testsupport::run(QStringLiteral("insert into T_SPRAVKI_USLUG (SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_SPRAVKI_ID, "
                                            "SPRAVKI_USLUG_USLUG_ID) values (?, ?, 1)"),
                             {m_account, c});
            testsupport::run(QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID) "
                                            "values (?, ?)"),
                             {m_account, c});
            f.recalculationRows(m_account, c, 1, QStringLiteral("-10.00"), QStringLiteral("1.00"));
            m_certs << c;
        }
    }
    void cleanup()
    {
        // existingInstance is asked so that a test which never opened the list does not create one
        // here. The list goes before its panel, and both go before the database closes.
        if (auto *l = windows::existingInstance(QString::fromLatin1(kCertificateList)))
            delete l;
        delete m_panel;
        m_panel = nullptr;
        f.close();
    }

    void theListShowsTheAccountsCertificates()
    {
        // The second account's certificate must stay out of the list: four exist, three are
        // expected.
        const int other = f.account(QStringLiteral("2"));
        f.certificate(other);
        CertificateList *l = list();
        QVERIFY(l);
        QCOMPARE(l->windowTitle(), QStringLiteral("Справки"));
        QCOMPARE(l->rowCount(), 3);
        QCOMPARE(l->value(0, "GILEC_NAMEF").toString(), QStringLiteral("Иванов"));
        QCOMPARE(l->value(0, "DANET_SPRAVKI_GILEC").toString(), QStringLiteral("да"));
        QCOMPARE(l->value(0, "DANET_SPRAVKI_USLUG").toString(), QStringLiteral("нет"));
        QVERIFY(l->findChild<QLineEdit *>("GridHint"));
        QVERIFY(l->findChild<QPushButton *>("sButton1"));
        QVERIFY(l->findChild<QPushButton *>("sButton3"));
        // The report is offered while its kind is registered.
        QCOMPARE(l->reportButton->isEnabled(), windows::isRegistered(QString::fromLatin1(kReportKind)));
    }

    void deletingTheLastOfThreeStandsOnTheSecond()
    {
        CertificateList *l = list();
        l->setCurrentRow(2);
        msg::Script script;
        // The answer is queued before the trigger, because the question is asked while the action
        // is still running.
        script.answer(msg::Button::Yes);
        l->deleteAction->trigger();
        QCOMPARE(script.texts(), QStringList{"Удалить текущую запись?"});
        QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));
        QCOMPARE(bound(m_certs[2]), QStringList{"0|0|0|0|0|0|0"});
        QCOMPARE(bound(m_certs[1]), QStringList{"1|1|1|1|1|0|1"});
        QCOMPARE(l->rowCount(), 2);
        // No row follows the deleted one, so the current row has to fall back to the one before
        // it.
        QCOMPARE(l->currentKey(), m_certs[1]);
    }

    void aFailureAtTheCertificateRowKeepsAllItsRows()
    {
        CertificateList *l = list();
        l->setCurrentRow(0);
        // The hook receives the name of each delete procedure and throws at the certificate's own,
        // simulating a server refusal. The unchanged counts then show that nothing from the
        // attempt was kept.
        l->beforeDeleteStep = [](const QString &procedure) {
            if (procedure == QLatin1String("T_SPRAVKI_D"))
                throw fb::Error(QStringLiteral("отказ сервера"));
        };
        msg::Script script;
        script.answer(msg::Button::Yes);
        // Called directly instead of through the action, since Qt does not support exceptions
        // passing through signal and slot delivery.
        QVERIFY_THROWS_EXCEPTION(fb::Error, l->deleteRow());
        QCOMPARE(bound(m_certs[0]), QStringList{"1|1|1|1|1|0|1"});
        // "No" deletes nothing either.
        l->beforeDeleteStep = {};
        script.answer(msg::Button::No);
        l->deleteRow();
        QCOMPARE(bound(m_certs[0]), QStringList{"1|1|1|1|1|0|1"});
    }

    void anArchiveRefusesChangesButOpensTheEditor()
    {
        app().ArchiveMode = true;
        CertificateList *l = list();
        msg::Script script;
        for (QAction *a : {l->newAction, l->copyAction, l->deleteAction})
            a->trigger();
        QCOMPARE(script.texts(), QStringList(3, QStringLiteral("В архивной базе нельзя делать изменения")));
        QCOMPARE(bound(m_certs[0]), QStringList{"1|1|1|1|1|0|1"});
        // "изменить" opens the certificate editor on the current row.
        QWidget *seen = nullptr;
        // The editor is modal, so the trigger below returns only after it closes. The zero timer
        // fires inside the editor's own event loop, notes the window and closes it. If no modal
        // window appears, the pointer stays null and the check fails.
        QTimer::singleShot(0, [&] {
            seen = QApplication::activeModalWidget();
            if (seen)
                seen->close();
        });
        l->editAction->trigger();
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), QString::fromLatin1(kEditorName));
        app().ArchiveMode = false;
    }

    void theAccountEditorHasARecalculationPage()
    {
        QStringList captions;
        for (const accounts::DockingDescription &d : accounts::certificateRowsPages())
            captions << d.caption;
        QCOMPARE(captions.first(), QStringLiteral("Перерасчет"));
        QCOMPARE(accounts::certificateRowsPages().first().window, QString::fromLatin1(kCertificateList));
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestCertificateList tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_certificatelist.moc"
