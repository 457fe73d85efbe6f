// The grounds of one-off charges and the one-off and mass top-up lists: a
// ground that a charge names is not deleted and the log names the charge
// rows; an unused ground goes; the archive refusal; the charge editor's
// empty choices and its refusal of a sum that is no number.
#include "tst_chargelists_support.h"

#include "billing/chargelists.h"
#include "billing/oneoffcharges.h"
#include "refbooks/bookregistry.h"
#include "refbooks/usagecheck.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPushButton>
#include <QSpinBox>

using namespace liststest;
using testsupport::scalar;
using testsupport::text;

// Drives the charge lists and their editors by key presses against a new Databases object for each
// test, then reads the tables back with SQL. A test puts its rows in first and shows the list
// afterwards; cleanup hides the lists before the databases go. msg::Script holds the answers to
// questions and records the message texts, while ModalCatcher runs a callback on a modal window
// and records the names of those it met. Both have to be in place before the key press that leads
// to the window.
class TestOneOffCharges : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    refbooks::BookList *list(const char *name) { return windows::instanceAs<refbooks::BookList>(QString::fromLatin1(name)); }
    // The returned value is the row's own key, OSNOV_NPP, which charges store; OSNOV_ID is 1 for
    // each ground made here, so it can't tell two of them apart.
    int ground(const char *name)
    {
        return insertKey(QStringLiteral("insert into T_OSNOV (OSNOV_ID, OSNOV_NAME) values (1, ?) returning OSNOV_NPP"),
                         {QString::fromUtf8(name)});
    }
    refbooks::BookList *openList(const char *name)
    {
        refbooks::BookList *l = list(name);
        l->show();
        return l;
    }

private slots:
    void initTestCase()
    {
        refbooks::registerBooks();
        billing::registerListWindows();
    }
    void init() { m_db = std::make_unique<Databases>(); }
    void cleanup()
    {
        // Hides all three lists, also those the test never showed, while the databases they read
        // from still exist.
        for (const char *n : {"A_T_OSNOV", "A_T_RNACH", "A_T_MDNACH"})
            list(n)->hide();
        m_db.reset();
    }

    void groundNamedByAChargeIsKept_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("one-off") << "T_RNACH";
        QTest::newRow("mass top-up") << "T_MDNACH";
    }
    void groundNamedByAChargeIsKept()
    {
        QFETCH(QString, table);
        // Cuts off "T_" to get the column prefix: T_RNACH gives RNACH, and so RNACH_OSNOV_ID and
        // RNACH_NPP in the insert below.
        const QString p = table.mid(2);
        const int used = ground("перерасчет по решению суда");
        const int charge = insertKey(QStringLiteral("insert into %1 (%2_NOMLS_ID, %2_SUMMA, %2_OSNOV_ID) values (5, 10, ?) "
                                                    "returning %2_NPP")
                                         .arg(table, p),
                                     {used});
        auto *l = openList("A_T_OSNOV");
        QCOMPARE(l->windowTitle(), QStringLiteral("Глобальные настройки"));
        QCOMPARE(l->rowCount(), 1);
        msg::Script script;
        // The answer is queued before the key press. The question comes even for a ground in use,
        // so the refusal follows the confirmation.
        script.answer(msg::Button::Yes);
        QStringList logged;
        {
            // The lines are copied while the log window is still open, because it is emptied once
            // it closes.
            ModalCatcher catcher([&](QWidget *w) { logged = formRichText()->lines(); Q_UNUSED(w); });
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(catcher.names, QStringList{QStringLiteral("AFormRichText")});
        }
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OSNOV where OSNOV_NPP = ?"), {used}), qint64(1));
        // The table's name may stand anywhere in the joined text, whereas the two checks after it
        // need a whole line equal to the charge's key and to the phrase with the ground's key.
        QVERIFY2(logged.join('\n').contains(usage::TableRusName(app().IBDatabase1, table)), qPrintable(logged.join('\n')));
        QVERIFY(logged.contains(QString::number(charge)));
        QVERIFY(logged.contains(QStringLiteral("под кодом ") + QString::number(used)));
        QVERIFY(formRichText()->lines().isEmpty()); // emptied after it closed

        // Without the charge the ground goes.
        testsupport::run(QStringLiteral("delete from %1").arg(table));
        script.answer(msg::Button::Yes);
        {
            ModalCatcher catcher;
            QTest::keyClick(l->grid, Qt::Key_Delete);
            // No log window appears when nothing refers to the ground.
            QCOMPARE(catcher.names, QStringList());
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OSNOV")), qint64(0));
        QCOMPARE(l->rowCount(), 0);
    }

    void theCheckListsEveryChargeOfTheGround()
    {
        const int g = ground("a");
        const int other = ground("b");
        for (int i = 0; i < 2; ++i)
            testsupport::run(QStringLiteral("insert into T_RNACH (RNACH_OSNOV_ID) values (?)"), {g});
        testsupport::run(QStringLiteral("insert into T_MDNACH (MDNACH_OSNOV_ID) values (?)"), {other});
        // The result has one entry for a table with its keys gathered inside: two charges in
        // T_RNACH make one entry with two keys, and the T_MDNACH row of the other ground stays
        // out.
        const auto found = billing::groundChargeReferences(app().IBDatabase1, g);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].table, QStringLiteral("T_RNACH"));
        QCOMPARE(found[0].column, QStringLiteral("RNACH_OSNOV_ID"));
        QCOMPARE(found[0].keys.size(), 2);
        QVERIFY(!billing::CheckGroundUsage(g));
        // The failed check may have written to the log, so it is emptied here; the last line then
        // speaks of the unused ground alone.
        formRichText()->clearLines();
        testsupport::run(QStringLiteral("delete from T_MDNACH"));
        // The charges of the first ground are still in T_RNACH, so this also shows that they don't
        // hold back another ground.
        QVERIFY(billing::CheckGroundUsage(other));
        QVERIFY(formRichText()->lines().isEmpty());
    }

    void archiveRefusesChangesOfGrounds()
    {
        ground("a");
        auto *l = openList("A_T_OSNOV");
        app().ArchiveMode = true;
        msg::Script script;
        {
            ModalCatcher catcher;
            QTest::keyClick(l->grid, Qt::Key_Insert);
            l->copyAction->trigger();
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(catcher.names, QStringList());
        }
        // Insert, copy and delete give one refusal each. No deletion question is among the texts,
        // so the archive check comes before it.
        QCOMPARE(script.texts(), QStringList(3, QStringLiteral("В архивной базе нельзя делать изменения")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OSNOV")), qint64(1));
    }

    void newGroundAndOneOffChargeKeepTheirEmptyChoices()
    {
        auto *grounds = openList("A_T_OSNOV");
        msg::Script script;
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                QCOMPARE(ed->codeEdit->value(), -1);
                ed->nameEdit->setText(QStringLiteral("по заявлению"));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            QTest::keyClick(grounds->grid, Qt::Key_Insert);
        }
        // In SQL a null part would make the whole joined text null, so this also proves that both
        // columns were filled.
        QCOMPARE(text(QStringLiteral("select OSNOV_ID||'|'||OSNOV_NAME from T_OSNOV")), QStringLiteral("-1|по заявлению"));

        auto *charges = openList("A_T_RNACH");
        QCOMPARE(charges->windowTitle(), QStringLiteral("Разовое начисление"));
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                auto *sum = w->findChild<QLineEdit *>(QStringLiteral("RNACH_SUMMA"));
                sum->setText(QStringLiteral("12 руб"));
                // A refused save leaves the editor usable: the same window then takes 12.40 and is
                // closed with OK.
                QVERIFY(!ed->save());
                sum->setText(QStringLiteral("12.40"));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            QTest::keyClick(charges->grid, Qt::Key_Insert);
        }
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"Сумма\" допускаются только цифры и десятичный разделитель (запятая или точка)")});
        // The service and the ground were never chosen and are stored as -1, not as null.
        QCOMPARE(text(QStringLiteral("select RNACH_USLUG_ID||'|'||RNACH_OSNOV_ID||'|'||RNACH_SUMMA from T_RNACH")),
                 QStringLiteral("-1|-1|12.40"));
        QCOMPARE(charges->rowCount(), 1);

        // The charge of an account shows the account's number.
        const int account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('777') returning LS_NPP"));
        // The charge holds the account's key, while the editor has to show its number, 777.
        testsupport::run(QStringLiteral("update T_RNACH set RNACH_NOMLS_ID = ?"), {account});
        QString shown;
        {
            ModalCatcher catcher([&](QWidget *w) { shown = w->findChild<QLineEdit *>(QStringLiteral("NOMLS_NAME"))->text(); });
            QTest::keyClick(charges->grid, Qt::Key_Return);
            QCOMPARE(catcher.names, QStringList{QStringLiteral("A_T_RNACH_E")});
        }
        QCOMPARE(shown, QStringLiteral("777"));
    }
};

QTEST_MAIN(TestOneOffCharges)
#include "tst_oneoffcharges.moc"
