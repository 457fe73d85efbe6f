// The managing organisation: one row only, the save applies the header kind
// and the first account digits at once, the letterhead opens with the
// desktop's application, the bank accounts dock for the written row.
#include "housefixture.h"

#include "housing/houses.h"
#include "housing/organisation.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "program/registerall.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace housingtest;

// Each case drives the real card or list through its widgets and then reads the tables by SQL, so
// a check covers both what the user sees and what was written. The windows are found by their
// registered names, which makes init's registration a precondition of every case. QtTest runs init
// and cleanup around each case and each data row, so a case starts from its own database and may
// count rows from zero.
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
        // The new object is built before the assignment would drop an old one, so two would
        // overlap if cleanup had not already reset the pointer.
        m_db = std::make_unique<Databases>();
        housing::registerHouseWindows();
    }
    // QtTest calls cleanup after a failed case too, so the database goes before the next init
    // makes another.
    void cleanup() { m_db.reset(); }

    void secondOrganisationRefused()
    {
        msg::Script script;
        refbooks::BookList *l = list();
        l->show();
        QCOMPARE(l->rowCount(), 0);
        // Armed before the key press: Insert opens the card modally, so the handler must already
        // be waiting to fill, save and close it.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<housing::OrganisationEditor *>(w);
            // A failed QVERIFY here returns from the lambda only; the case itself goes on, and the
            // row counts below then fail as well.
            QVERIFY(ed);
            typeInto(ed->nameEdit, QStringLiteral("УК Центр"));
            ed->saveButton->click();
            // Set before close(), so that closing raises no question that would hold up the test.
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
        // One text for the new action and one for the copy: both ways of adding a row must be
        // refused, in the same words.
        QCOMPARE(script.texts(), (QStringList{refused, refused}));
        QCOMPARE(scalar("select count(*) from T_ASSIST"), 1);
        l->hide();
    }

    void saveAppliesHeaderKindAndFirstDigits()
    {
        // Both settings start at values other than those saved below (1 against 0, "99" against
        // "4512"), so the later comparisons can only pass if the save itself changed them.
        app().EpdHeaderKind = 1;
        app().FirstAccountNumber = QStringLiteral("99");
        housing::OrganisationEditor *ed = editor();
        // The key -1 opens the card for a new row; prepareShow fills it without putting the window
        // on the screen.
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Управляющая организация");
        ed->prepareShow();
        // A new card leaves the kind unchosen and does not take it from the setting, which is 1 at
        // this moment.
        QVERIFY(!ed->simpleHeader->isChecked() && !ed->fileHeader->isChecked());
        typeInto(ed->nameEdit, QStringLiteral("УК"));
        typeInto(ed->findChild<QLineEdit *>(QStringLiteral("ASSIST_FIRSTLS")), QStringLiteral("4512"));
        ed->simpleHeader->click();
        ed->saveButton->click();
        QCOMPARE(app().EpdHeaderKind, 0);
        QCOMPARE(app().FirstAccountNumber, QStringLiteral("4512"));
        QCOMPARE(scalar("select ASSIST_SHAPKA from T_ASSIST"), 0);
        QCOMPARE(value("select ASSIST_FIRSTLS from T_ASSIST").toString(), QStringLiteral("4512"));
        // The second save from the same card must change the row that the first one wrote. The
        // simple header is stored as 0 and the file header as 1, in the row and in the setting
        // alike.
        ed->fileHeader->click();
        ed->saveButton->click();
        QCOMPARE(app().EpdHeaderKind, 1);
        QCOMPARE(scalar("select ASSIST_SHAPKA from T_ASSIST"), 1);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    // The payee's and the banks' requisites on every card that holds one:
    // each typed value saved or refused in its field's words (a refusal
    // writes nothing and keeps the text). The accounts are keyed to the БИК
    // of the bank chosen on the card (044525225), or typed beside them.
    void requisitesOnEveryCard_data()
    {
        // "column" serves twice: it is the object name of the input and the table column read
        // back. An empty "refusal" means that the value must be saved.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // Builds the whole expected message: form("Р/С", rsForm, "123") gives: Поле "Р/С":
        // расчетный счет - двадцать цифр, введено "123".
        const auto form = [](const char *caption, const char *what, const char *typed) {
            return QStringLiteral("Поле \"%1\": %2, введено \"%3\"")
                .arg(QString::fromUtf8(caption), QString::fromUtf8(what), QString::fromUtf8(typed));
        };
        const char *innForm = "ИНН организации - десять цифр, физического лица - двенадцать";
        const char *kppForm = "КПП - девять знаков: четыре цифры, две цифры или заглавные латинские буквы, три цифры";
        const char *rsForm = "расчетный счет - двадцать цифр";
        const QString key = QStringLiteral("Поле \"%1\": счет %2 не сходится с БИК банка 044525225 (контрольный "
                                           "ключ). Ошибка в счете или в БИК.");
        const QString org = QStringLiteral("A_T_ASSIST_E");
        QTest::newRow("organisation: Р/С 123") << org << "ASSIST_RS" << "123" << form("Р/С", rsForm, "123");
        // Twenty digits, so the form is right and only the control key fails. With 225, the end of
        // the БИК, put before the account and the weights 7, 1, 3 repeated, the last digits of the
        // products add up to 81; for the account ending in 5 they make 80, a multiple of ten.
        QTest::newRow("organisation: Р/С not keyed to its bank")
            << org << "ASSIST_RS" << "40702810938000012346" << key.arg("Р/С", "40702810938000012346");
        QTest::newRow("organisation: Р/С keyed to its bank") << org << "ASSIST_RS" << "40702810938000012345" << "";
        QTest::newRow("organisation: ИНН 12") << org << "ASSIST_INN" << "12" << form("ИНН", innForm, "12");
        // Refused by the field's length, 10 here, before the form is judged; the supplier's field
        // below takes a number of twelve digits.
        QTest::newRow("organisation: ИНН eleven digits")
            << org << "ASSIST_INN" << "12345678901" << "Поле \"ИНН\" не может быть длиннее 10 символов";
        // The weighted sum of the first nine digits is 267, which leaves 3 when divided by 11, so
        // the number must end in 3, not 4.
        QTest::newRow("organisation: ИНН, control digit wrong")
            << org << "ASSIST_INN" << "7707083894"
            << form("ИНН", "контрольные цифры ИНН не сходятся, в номере ошибка", "7707083894");
        QTest::newRow("organisation: ИНН") << org << "ASSIST_INN" << "7707083893" << "";
        QTest::newRow("organisation: КПП 1") << org << "ASSIST_KPP" << "1" << form("КПП", kppForm, "1");
        QTest::newRow("organisation: КПП") << org << "ASSIST_KPP" << "770701001" << "";
        // The first seven digits weighted 1 to 7 add up to 73, which leaves 7 when divided by 11,
        // so 7 is the right last digit.
        QTest::newRow("organisation: ОКПО, control digit wrong")
            << org << "ASSIST_OKPO" << "00032536"
            << form("ОКПО", "контрольная цифра ОКПО не сходится, в номере ошибка", "00032536");
        QTest::newRow("organisation: ОКПО") << org << "ASSIST_OKPO" << "00032537" << "";
        const QString accounts = QStringLiteral("A_T_ASSIST_RS_E");
        QTest::newRow("organisation's accounts: Р/С not keyed to the БИК beside it")
            << accounts << "ASSIST_RS_NUMBERSHETA" << "40702810938000012346"
            << key.arg("Расчетный счет", "40702810938000012346");
        QTest::newRow("organisation's accounts: Р/С") << accounts << "ASSIST_RS_NUMBERSHETA" << "40702810938000012345" << "";
        QTest::newRow("organisation's accounts: БИК of eight digits")
            << accounts << "ASSIST_RS_BIKBANK" << "04452522" << form("БИК", "БИК - девять цифр", "04452522");
        const QString bank = QStringLiteral("A_S_BANK_E");
        // This account is right as a settlement account, but a correspondent account is keyed with
        // 025, taken from the middle of the БИК: the sum is then 76, not a multiple of ten.
        QTest::newRow("bank: К/С keyed as a settlement account")
            << bank << "BANK_KS" << "40702810938000012345" << key.arg("Корреспондентский счет", "40702810938000012345");
        QTest::newRow("bank: К/С") << bank << "BANK_KS" << "30101810400000000225" << "";
        // Nine characters, the last a Cyrillic letter: the length is right, so only a check for
        // digits can refuse it.
        QTest::newRow("bank: БИК with a letter")
            << bank << "BANK_BIK" << "04452522б" << form("БИК", "БИК - девять цифр", "04452522б");
        const QString supplier = QStringLiteral("A_S_POSTAVSHIKS_E");
        QTest::newRow("supplier: ИНН 12") << supplier << "POSTAVSHIKS_INN" << "12" << form("ИНН", innForm, "12");
        QTest::newRow("supplier: ИНН of a person") << supplier << "POSTAVSHIKS_INN" << "500100732259" << "";
        QTest::newRow("supplier: КПП with small letters")
            << supplier << "POSTAVSHIKS_KPP" << "7707ab001" << form("КПП", kppForm, "7707ab001");
        const QString supplierAccount = QStringLiteral("A_S_POSTAVSHIKSRS_E");
        QTest::newRow("supplier's account: Р/С 123")
            << supplierAccount << "POSTAVSHIKSRS_RS" << "123" << form("Расчетный счет", rsForm, "123");
        QTest::newRow("supplier's account: Р/С not keyed to its bank")
            << supplierAccount << "POSTAVSHIKSRS_RS" << "40702810938000012346"
            << key.arg("Расчетный счет", "40702810938000012346");
        QTest::newRow("supplier's account: Р/С") << supplierAccount << "POSTAVSHIKSRS_RS" << "40702810938000012345" << "";
        const QString department = QStringLiteral("A_S_GCJS_E");
        QTest::newRow("subsidy centre's department: ИНН 12")
            << department << "GCJS_INN" << "12" << form("ИНН", innForm, "12");
        QTest::newRow("subsidy centre's department: КПП 1") << department << "GCJS_KPP" << "1" << form("КПП", kppForm, "1");
        QTest::newRow("subsidy centre's department: КПП") << department << "GCJS_KPP" << "7707AB001" << "";
    }
    void requisitesOnEveryCard()
    {
        QFETCH(QString, editor);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        // init registers the house windows alone, while the data rows also name cards of banks,
        // suppliers and departments.
        program::registerAllWindows();
        run("insert into S_BANK (BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
            "values (1, 'ПАО Сбербанк', '30101810400000000225', '044525225')");
        // Read back because the card refers to the bank by BANK_NPP, which the insert leaves to
        // the database, not by the BANK_ID of 1.
        const int sber = int(scalar("select max(BANK_NPP) from S_BANK"));
        auto *ed = windows::instanceAs<refbooks::BookEditor>(editor);
        QVERIFY(ed);
        const QString table = ed->description().table;
        // Counted and not taken as zero: for the bank's card the table already holds the row
        // inserted above.
        const qint64 before = scalar(QStringLiteral("select count(*) from %1").arg(table));
        ed->EditNpp = -1;
        ed->CallerCaption = ed->description().caption;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        // The row's other requisites as filled by a careful clerk: the bank
        // chosen, the БИК typed beside an account, a name.
        if (auto *bankKey = ed->findChild<QSpinBox *>(ed->description().stem() + QStringLiteral("_BANK_ID")))
            bankKey->setValue(sber);
        // The input under test is skipped here and below, or its typed text would be added to the
        // helper value.
        if (auto *bik = ed->findChild<QLineEdit *>(QStringLiteral("ASSIST_RS_BIKBANK")); bik && column != bik->objectName())
            typeInto(bik, QStringLiteral("044525225"));
        if (auto *bik = ed->findChild<QLineEdit *>(QStringLiteral("BANK_BIK")); bik && column != bik->objectName())
            typeInto(bik, QStringLiteral("044525225"));
        if (ed->nameEdit && column != ed->nameEdit->objectName())
            typeInto(ed->nameEdit, QStringLiteral("Основной"));
        auto *input = ed->findChild<QLineEdit *>(column);
        QVERIFY(input);
        typeInto(input, typed);
        // Begun after the filling, so that the texts compared are those of the save.
        msg::Script script;
        ed->saveButton->click();
        QCOMPARE(script.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(input->text(), typed);
        // A saved value adds exactly one row to the earlier count, a refused one adds none.
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), before + (refusal.isEmpty() ? 1 : 0));
        if (refusal.isEmpty())
            QCOMPARE(value(QStringLiteral("select %1 from %2").arg(column, table)).toString(), typed);
        else
            QCOMPARE(ed->focusWidget(), input);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void letterheadOpensWithTheDesktop()
    {
        // Must exist before the click: it notes the path that the button asks the desktop to open.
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
        // An account of an organisation that does not exist here (org + 100): the docked list must
        // leave it out, so a row count of 1 proves the filter by key.
        run("insert into T_ASSIST_RS (ASSIST_RS_ASSIST_ID, ASSIST_RS_NAMESHETA) values (?, 'Чужой')", {org + 100});
        housing::OrganisationEditor *ed = editor();
        // The key and the mode are set before show(), so the card opens on the written row.
        ed->EditNpp = org;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Управляющая организация");
        ed->show();
        // The accounts are on the second page, so the page is turned before the list is checked
        // for being docked.
        ed->pages->setCurrentIndex(1);
        auto *accounts = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_ASSIST_RS"));
        QVERIFY(accounts->isDocked());
        QCOMPARE(accounts->rowCount(), 1);
        QCOMPARE(accounts->value(0, "ASSIST_RS_NAMESHETA").toString(), QStringLiteral("Основной"));
        ed->CloseWithoutAsking = true;
        ed->close();
    }
};

// Makes the main function with the application object that widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestOrganisation)
#include "tst_organisation.moc"
