// The managing organisation: one row only, the save applies the header kind
// and the first account digits at once, the letterhead opens with the
// desktop's application, the bank accounts dock for the written row.
#include "housefixture.h"

#include "housing/houses.h"
#include "housing/organisation.h"
#include "platform/messages.h"
#include "platform/office.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace housingtest;

class TestOrganisation : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    refbooks::BookList *list() { return windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_ASSIST")); }
    housing::OrganisationEditor *editor()
    {
        return windows::instanceAs<housing::OrganisationEditor>(QStringLiteral("A_T_ASSIST_E"));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        housing::registerHouseWindows();
    }
    void cleanup() { m_db.reset(); }

    void secondOrganisationRefused()
    {
        msg::Script script;
        refbooks::BookList *l = list();
        l->show();
        QCOMPARE(l->rowCount(), 0);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<housing::OrganisationEditor *>(w);
            QVERIFY(ed);
            typeInto(ed->nameEdit, QStringLiteral("УК Центр"));
            ed->saveButton->click();
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(l->grid, Qt::Key_Insert);
        QCOMPARE(scalar("select count(*) from T_ASSIST"), 1);
        QCOMPARE(l->rowCount(), 1);
        l->newAction->trigger();
        l->copyAction->trigger();
        const QString refused = QStringLiteral("Может быть только одна управляющая организация! Либо удалите информацию по уже "
                                               "имеющейся организации. Либо измените ее!");
        QCOMPARE(script.texts(), (QStringList{refused, refused}));
        QCOMPARE(scalar("select count(*) from T_ASSIST"), 1);
        l->hide();
    }

    void saveAppliesHeaderKindAndFirstDigits()
    {
        app().EpdHeaderKind = 1;
        app().FirstAccountNumber = QStringLiteral("99");
        housing::OrganisationEditor *ed = editor();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Управляющая организация");
        ed->prepareShow();
        QVERIFY(!ed->simpleHeader->isChecked() && !ed->fileHeader->isChecked());
        typeInto(ed->nameEdit, QStringLiteral("УК"));
        typeInto(ed->findChild<QLineEdit *>(QStringLiteral("ASSIST_FIRSTLS")), QStringLiteral("4512"));
        ed->simpleHeader->click();
        ed->saveButton->click();
        QCOMPARE(app().EpdHeaderKind, 0);
        QCOMPARE(app().FirstAccountNumber, QStringLiteral("4512"));
        QCOMPARE(scalar("select ASSIST_SHAPKA from T_ASSIST"), 0);
        QCOMPARE(value("select ASSIST_FIRSTLS from T_ASSIST").toString(), QStringLiteral("4512"));
        ed->fileHeader->click();
        ed->saveButton->click();
        QCOMPARE(app().EpdHeaderKind, 1);
        QCOMPARE(scalar("select ASSIST_SHAPKA from T_ASSIST"), 1);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    // The codes are digits as long as their columns: an INN of eleven signs
    // or with a letter is typed whole and refused in words, nothing written.
    void textLimits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("eleven digits") << "12345678901" << "Поле \"ИНН\" не может быть длиннее 10 символов";
        QTest::newRow("a letter") << "77071Б3893" << "В поле \"ИНН\" допускаются только цифры и \"-\"";
    }
    void textLimits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        msg::Script script;
        housing::OrganisationEditor *ed = editor();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Организация");
        ed->prepareShow();
        typeInto(ed->nameEdit, QStringLiteral("УК"));
        auto *inn = ed->findChild<QLineEdit *>(QStringLiteral("ASSIST_INN"));
        typeInto(inn, typed);
        QCOMPARE(inn->text(), typed);
        ed->saveButton->click();
        QCOMPARE(script.texts(), QStringList{refusal});
        QCOMPARE(inn->text(), typed);
        QCOMPARE(scalar("select count(*) from T_ASSIST"), 0);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void letterheadOpensWithTheDesktop()
    {
        office::Recorder recorder;
        housing::OrganisationEditor *ed = editor();
        ed->openHeaderButton->click();
        QCOMPARE(recorder.opened(), QStringList{QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf"))});
    }

    void bankAccountsDockForTheWrittenOrganisation()
    {
        run("insert into T_ASSIST (ASSIST_NAMEKR) values ('УК')");
        const int org = int(scalar("select ASSIST_NPP from T_ASSIST"));
        run("insert into T_ASSIST_RS (ASSIST_RS_ASSIST_ID, ASSIST_RS_NAMESHETA) values (?, 'Основной')", {org});
        run("insert into T_ASSIST_RS (ASSIST_RS_ASSIST_ID, ASSIST_RS_NAMESHETA) values (?, 'Чужой')", {org + 100});
        housing::OrganisationEditor *ed = editor();
        ed->EditNpp = org;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Управляющая организация");
        ed->show();
        ed->pages->setCurrentIndex(1);
        auto *accounts = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_ASSIST_RS"));
        QVERIFY(accounts->isDocked());
        QCOMPARE(accounts->rowCount(), 1);
        QCOMPARE(accounts->value(0, "ASSIST_RS_NAMESHETA").toString(), QStringLiteral("Основной"));
        ed->CloseWithoutAsking = true;
        ed->close();
    }
};

QTEST_MAIN(TestOrganisation)
#include "tst_organisation.moc"
