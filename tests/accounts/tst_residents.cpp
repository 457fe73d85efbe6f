// Residents of an account: the rules of the card (sex from the surname, the
// child's surplus sign, the share and provider choices, the save's checks and
// share guards), the write with its benefits and recounts as one
// transaction, the archive offered by the delete, and the windows.
#include "accounts/residents.h"
#include "accounts/residentswindows.h"
#include "dbfixture.h"
#include "testsupport.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QtTest>

using namespace accounts;

class TestResidents : public QObject {
    Q_OBJECT
    AccountsFixture f;

    Card residentCard(int account, int type, int share = -1)
    {
        Card c;
        c[QStringLiteral("GILEC_NOMLS_ID")] = account;
        c[QStringLiteral("GILEC_NAMEF")] = QStringLiteral("Петрова");
        c[QStringLiteral("GILEC_DATAROG")] = QDate(1970, 5, 1);
        c[QStringLiteral("GILEC_POL_ID")] = 1;
        c[QStringLiteral("GILEC_TIPPROG_ID")] = type;
        c[QStringLiteral("GILEC_DOLI_ID")] = share;
        return c;
    }
    void benefits(int account, int resident)
    {
        f.exec(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID) values (?, ?)"), {account, resident});
        f.exec(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_GILECNAKOGO_ID) values (?, ?)"), {account, resident});
        f.exec(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_GILEC_ID) values (?, ?)"), {account, resident});
    }
    QString flags(int resident)
    {
        return f.dump(QStringLiteral("select GILEC_ARHIVE, (select LGOTU_ARHIVE from T_LGOTU where LGOTU_GILEC_ID = GILEC_NPP), "
                                     "(select LGOTUKU_ARHIVE from T_LGOTUKU where LGOTUKU_GILECNAKOGO_ID = GILEC_NPP), "
                                     "(select LGOTUDOLI_ARHIVE from T_LGOTUDOLI where LGOTUDOLI_GILEC_ID = GILEC_NPP) "
                                     "from T_GILEC where GILEC_NPP = ?"),
                      {resident})
            .value(0);
    }

    // The windows work on the application's connection to the same database.
    void openApp()
    {
        f.ensureBooks({"S_POL", "S_TIPPROG", "S_PRUB", "S_RODSTVO", "S_PRIZL", "S_DOCUDLICHNOST", "S_GRAJDANSTVO", "S_VOEN",
                       "S_NACIONALNOST", "S_ORGANIZ"});
        testsupport::openMainOn(*f.set);
    }
    refbooks::BookList *dockedList(QWidget *host, int account)
    {
        auto *l = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_GILEC"));
        l->dock(host, account);
        host->show();
        return l;
    }
    refbooks::BookEditor *openCard(int npp, int account)
    {
        auto *e = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_GILEC_E"));
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Жильцы");
        e->ParentKey = account;
        e->show();
        return e;
    }
    template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

private slots:
    void initTestCase() { registerResidentWindows(); }
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        for (const char *n : {"A_T_GILEC_E", "A_T_GILEC"})
            if (auto *w = windows::instance(QString::fromLatin1(n))) {
                if (auto *e = qobject_cast<refbooks::BookEditor *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
            }
        app().IBDatabase1.close();
        f.close();
    }

    void deletingAChargedResidentArchivesHim()
    {
        const int a = f.account();
        const int g = f.resident(a, 0, -1, 0, QStringLiteral("Петров"));
        f.resident(a, 1, -1, 0, QStringLiteral("Сидоров"));
        f.exec(QStringLiteral("update T_GILEC set GILEC_RASHCET = 1 where GILEC_NPP = ?"), {g});
        benefits(a, g);
        recountAccount(*f.main, a);
        openApp();
        QWidget host;
        refbooks::BookList *l = dockedList(&host, a);
        QCOMPARE(l->rowCount(), 2);
        QCOMPARE(child<QComboBox>(l, "sComboBoxWhere")->currentText(), QStringLiteral("без архива"));
        QVERIFY(!child<QAction>(l, "NDeleteEnd")->isVisible());
        l->setCurrentRow(0);
        QCOMPARE(l->currentKey(), g);
        msg::Script script;
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script.texts(), (QStringList{chargedResidentMessage(), archiveQuestion()}));
        QCOMPARE(flags(g), QStringLiteral("1|1|1|1"));
        QCOMPARE(f.counts(a), QStringLiteral("0|1|0"));
        QCOMPARE(l->rowCount(), 1);
        child<QComboBox>(l, "sComboBoxWhere")->setCurrentIndex(2); // "только архив"
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->currentKey(), g);
        child<QComboBox>(l, "sComboBoxWhere")->setCurrentIndex(1); // "все"
        QCOMPARE(l->rowCount(), 2);
        // "Нет" leaves him as he is.
        child<QComboBox>(l, "sComboBoxWhere")->setCurrentIndex(0);
        script.clear();
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::No);
        f.exec(QStringLiteral("update T_GILEC set GILEC_RASHCET = 1"));
        l->reopen();
        l->deleteRow();
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_ARHIVE = 0")), 1);
    }

    void deletingAnUnchargedResidentAsksAndRecounts()
    {
        const int a = f.account();
        f.resident(a, 0);
        recountAccount(*f.main, a);
        openApp();
        QWidget host;
        refbooks::BookList *l = dockedList(&host, a);
        msg::Script script;
        script.answer(msg::Button::No);
        l->deleteRow();
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 1);
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script.texts(), (QStringList{"Удалить текущую запись?", "Удалить текущую запись?"}));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 0);
        QCOMPARE(f.counts(a), QStringLiteral("0|0|0"));
        QCOMPARE(l->rowCount(), 0);
    }

    void newResidentOfAPlainAccountIsWrittenOnNoShare()
    {
        const int a = f.account(1);
        openApp();
        refbooks::BookEditor *e = openCard(-1, a);
        auto *shares = child<QComboBox>(e, "DOLI_NAME");
        QCOMPARE(shares->count(), 1);
        QCOMPARE(shares->currentText(), QStringLiteral("нет долей в л.с."));
        auto *surname = child<QLineEdit>(e, "GILEC_NAMEF");
        surname->setFocus();
        surname->setText(QStringLiteral("Смирнова"));
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason); // leaving the surname sets the sex
        QApplication::sendEvent(surname, &leave);
        QCOMPARE(child<QSpinBox>(e, "GILEC_POL_ID")->value(), 1);
        QCOMPARE(child<QLineEdit>(e, "POL_NAME")->text(), QStringLiteral("ЖЕНСКИЙ"));
        msg::Script script;
        // No birth date: refused, the card keeps what was typed.
        QVERIFY(!e->save());
        QCOMPARE(script.texts(), QStringList{"Неверно указана дата рождения. Сохранение невозможно"});
        QCOMPARE(surname->text(), QStringLiteral("Смирнова"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 0);
        child<BlankDateEdit>(e, "GILEC_DATAROG")->setDate(QDate(1899, 5, 1));
        QVERIFY(!e->save());
        child<BlankDateEdit>(e, "GILEC_DATAROG")->setDate(QDate(1960, 5, 1));
        child<QSpinBox>(e, "GILEC_TIPPROG_ID")->setValue(3);
        script.clear();
        QVERIFY(e->save());
        QCOMPARE(script.texts(), QStringList{permanentlyLeftNotice()});
        QCOMPARE(f.dump(QStringLiteral("select GILEC_DOLI_ID, GILEC_POL_ID, GILEC_ARHIVE, GILEC_RASHCET, GILEC_TIPPROGVIP_ID, "
                                       "GILEC_DATAPRIB from T_GILEC")),
                 QStringList{"-1|1|1|0|3|"});
        QVERIFY(e->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        // Back to permanent: the benefits archived by type 3 are reported and stay archived.
        const int g = f.count(QStringLiteral("select GILEC_NPP from T_GILEC"));
        benefits(a, g);
        f.exec(QStringLiteral("update T_LGOTU set LGOTU_ARHIVE = 1"));
        f.exec(QStringLiteral("update T_LGOTUKU set LGOTUKU_ARHIVE = 1"));
        child<QSpinBox>(e, "GILEC_TIPPROG_ID")->setValue(0);
        script.clear();
        QVERIFY(e->save());
        QCOMPARE(script.texts(), QStringList{archivedBenefitsMessage()});
        QCOMPARE(flags(g), QStringLiteral("0|1|0|0"));
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));
    }

    // A resident saved without "Тип проживания" would be counted nowhere:
    // the save asks; "Нет" keeps the card open on the type, "Да" saves.
    void aResidentWithoutTypeIsAskedFor()
    {
        const int a = f.account(1);
        openApp();
        refbooks::BookEditor *e = openCard(-1, a);
        child<QLineEdit>(e, "GILEC_NAMEF")->setText(QStringLiteral("Смирнов"));
        child<QSpinBox>(e, "GILEC_POL_ID")->setValue(0);
        child<BlankDateEdit>(e, "GILEC_DATAROG")->setDate(QDate(1960, 5, 1));
        QCOMPARE(child<QSpinBox>(e, "GILEC_TIPPROG_ID")->value(), -1);
        msg::Script script;
        script.answer(msg::Button::No);
        QVERIFY(!e->save());
        QCOMPARE(script.texts(), QStringList{missingResidenceTypeQuestion()});
        QCOMPARE(script.shown().value(0).buttons, int(msg::Button::Yes) | int(msg::Button::No));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 0);
        QCOMPARE(e->focusWidget(), child<QWidget>(e, "TIPPROG_NAME"));
        script.clear();
        script.answer(msg::Button::Yes);
        QVERIFY(e->save());
        QCOMPARE(script.texts(), QStringList{missingResidenceTypeQuestion()});
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_TIPPROG_ID = -1")), 1);
        // With a type, nothing is asked.
        child<QSpinBox>(e, "GILEC_TIPPROG_ID")->setValue(0);
        script.clear();
        QVERIFY(e->save());
        QVERIFY(script.texts().isEmpty());
    }

    void enterInTheBirthDateAsksForTheChildSign()
    {
        const int a = f.account();
        f.exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 10, GLOBAL_SETTINGS_YEAR = 2006"));
        openApp();
        refbooks::BookEditor *e = openCard(-1, a);
        auto *birth = child<BlankDateEdit>(e, "GILEC_DATAROG");
        birth->setDate(QDate(1995, 1, 1)); // 11 years on 01.11.2006
        msg::Script script;
        script.answer(msg::Button::No);
        QTest::keyClick(birth, Qt::Key_Return);
        QCOMPARE(script.texts(), QStringList{childQuestionText(ChildQuestion::Under16)});
        QCOMPARE(child<QSpinBox>(e, "GILEC_PRIZL_ID")->value(), 4);
        QCOMPARE(child<QLineEdit>(e, "PRIZL_NAME")->text(), QStringLiteral("ребенок сирота до 18 лет"));
        // Already marked: not asked again.
        script.clear();
        QTest::keyClick(birth, Qt::Key_Return);
        QVERIFY(script.texts().isEmpty());
    }

    void shareOwnerCannotMoveAndTheCardStays()
    {
        const int a = f.account(4);
        const int owner = f.resident(a, 0, 0, 0, QStringLiteral("Иванов"));
        f.exec(QStringLiteral("update T_GILEC set GILEC_DATAROG = '1970-01-01', GILEC_POL_ID = 0 where GILEC_NPP = ?"), {owner});
        const int s1 = f.share(a, owner);
        const int s2 = f.share(a);
        f.exec(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {s1, owner});
        recountAccount(*f.main, a);
        openApp();
        refbooks::BookEditor *e = openCard(owner, a);
        auto *shares = child<QComboBox>(e, "DOLI_NAME");
        QCOMPARE(shares->currentData().toInt(), s1);
        shares->setCurrentIndex(shares->findData(s2));
        e->setWindowTitle(e->windowTitle() + QStringLiteral(" *"));
        const QString caption = e->windowTitle();
        msg::Script script;
        e->ok();
        QCOMPARE(script.texts(), QStringList{"Данный жилец является владельцем одной из долей в лицевом счете. Нельзя изменять "
                                             "поле доля. Сначала измените владельца доли в самой доле."});
        QVERIFY(e->isVisible());
        QCOMPARE(e->windowTitle(), caption);
        QCOMPARE(f.count(QStringLiteral("select GILEC_DOLI_ID from T_GILEC where GILEC_NPP = ?"), {owner}), s1);
        QCOMPARE(f.shareCounts(s1), QStringLiteral("1|0|0"));
    }

    void procedureInputsFollowTheColumns()
    {
        QCOMPARE(residentColumns().size(), 52);
        auto names = [&](const char *proc) {
            QStringList out;
            for (const QString &r : f.dump(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters where "
                                                          "rdb$procedure_name = ? and rdb$parameter_type = 0 "
                                                          "order by rdb$parameter_number"),
                                           {QString::fromLatin1(proc)}))
                out << r.trimmed();
            return out;
        };
        QCOMPARE(names("T_GILEC_I"), residentColumns());
        QCOMPARE(names("T_GILEC_U"), QStringList{"GILEC_NPP"} + residentColumns());
        QCOMPARE(names("T_GILEC_D"), QStringList{"GILEC_NPP"});
    }

    void sexFromSurname_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<int>("sex");
        QTest::newRow("а") << "Петрова" << 1;
        QTest::newRow("А") << "ПЕТРОВА" << 1;
        QTest::newRow("я") << "Крайняя" << 1;
        QTest::newRow("Я") << "КРАЙНЯЯ" << 1;
        QTest::newRow("consonant") << "Петров" << 0;
        QTest::newRow("soft sign") << "Гоголь" << 0;
        // The declension would call these female; the rule reads only the letter.
        QTest::newRow("ending in ь, female name") << "Нинель" << 0;
        QTest::newRow("latin a") << "Garcia" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void sexFromSurname()
    {
        QFETCH(QString, surname);
        QFETCH(int, sex);
        QCOMPARE(accounts::sexFromSurname(surname), sex);
        QCOMPARE(sexName(sex), sex ? QStringLiteral("ЖЕНСКИЙ") : QStringLiteral("МУЖСКОЙ"));
    }

    void childQuestion_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("question");
        // The period starts 01.11.2006; years and months only count.
        QTest::newRow("16 and 0 months") << QDate(1990, 11, 30) << -1 << int(ChildQuestion::Under18);
        QTest::newRow("one month short of 16") << QDate(1990, 12, 1) << -1 << int(ChildQuestion::Under16);
        QTest::newRow("18 reached") << QDate(1988, 11, 30) << -1 << int(ChildQuestion::None);
        QTest::newRow("17") << QDate(1989, 3, 1) << -1 << int(ChildQuestion::Under18);
        QTest::newRow("already 3") << QDate(2000, 1, 1) << 3 << int(ChildQuestion::None);
        QTest::newRow("already 4") << QDate(1989, 3, 1) << 4 << int(ChildQuestion::None);
    }
    void childQuestion()
    {
        QFETCH(QDate, birth);
        QFETCH(int, sign);
        QFETCH(int, question);
        QCOMPARE(periodStartDate(10, 2006), QDate(2006, 11, 1));
        QCOMPARE(int(accounts::childQuestion(birth, periodStartDate(10, 2006), sign)), question);
    }
    void childAnswers()
    {
        QCOMPARE(childSignForAnswer(ChildQuestion::Under18, int(msg::Button::Yes)), 4);
        QCOMPARE(childSignForAnswer(ChildQuestion::Under18, int(msg::Button::No)), -1);
        QCOMPARE(childSignForAnswer(ChildQuestion::Under16, int(msg::Button::Yes)), 3);
        QCOMPARE(childSignForAnswer(ChildQuestion::Under16, int(msg::Button::No)), 4);
        QCOMPARE(childSignForAnswer(ChildQuestion::Under16, int(msg::Button::Cancel)), -1);
    }

    void saveChecks()
    {
        const QString birth = QStringLiteral("Неверно указана дата рождения. Сохранение невозможно");
        QCOMPARE(birthDateRefusal(QDate()), birth);
        QCOMPARE(birthDateRefusal(QDate(1899, 12, 31)), birth);
        QCOMPARE(birthDateRefusal(QDate(1900, 1, 1)), QString());
        QCOMPARE(sexRefusal(-1), QStringLiteral("Неверно указан пол. Сохранение невозможно"));
        QCOMPARE(sexRefusal(0), QString());
    }

    void shareChoiceFollowsTheContract()
    {
        // Not a share contract, no shares: one entry, and the resident is written with -1.
        const int plain = f.account(1);
        const KeyedChoice none = shareChoice(*f.main, plain);
        QCOMPARE(none.texts, QStringList{QStringLiteral("нет долей в л.с.")});
        QCOMPARE(none.keys, QList<int>{-1});
        const auto w = writeResident(*f.main, residentCard(plain, 0, none.keys.value(0)), -1);
        QCOMPARE(f.count(QStringLiteral("select GILEC_DOLI_ID from T_GILEC where GILEC_NPP = ?"), {w.npp}), -1);
        QCOMPARE(f.counts(plain), QStringLiteral("1|0|0"));

        // A share contract: "доля не выбрана", then each share with its owner.
        const int shared = f.account(9);
        const int owner = f.resident(shared, 0, 0, 0, QStringLiteral("Иванов"));
        f.exec(QStringLiteral("update T_GILEC set GILEC_NAMEI = 'Иван', GILEC_NAMEO = 'Иванович' where GILEC_NPP = ?"), {owner});
        const int s = f.share(shared, owner);
        f.exec(QStringLiteral("update T_DOLI set DOLI_CHISL = 1, DOLI_ZNAM = 3 where DOLI_NPP = ?"), {s});
        const KeyedChoice c = shareChoice(*f.main, shared);
        QCOMPARE(c.texts, (QStringList{QStringLiteral("доля не выбрана"),
                                       QStringLiteral("владелец Иванов Иван Иванович, доля1/3 доля")}));
        QCOMPARE(c.keys, (QList<int>{0, s}));
    }

    void providerChoiceMarksArchived()
    {
        const int a = f.account();
        const int g1 = f.resident(a, 0, -1, 0, QStringLiteral("Сидоров"));
        const int g2 = f.resident(a, 3, -1, 1, QStringLiteral("Белов"));
        const KeyedChoice c = providerChoice(*f.main, a);
        QCOMPARE(c.keys, (QList<int>{-1, g1, g2}));
        QCOMPARE(c.texts.value(0), QStringLiteral("не указывать"));
        QCOMPARE(c.texts.value(2), QStringLiteral("%1 Белов   (АРХИВ)").arg(g2));
    }

    void shareGuards()
    {
        const int a = f.account(4);
        const int owner = f.resident(a, 0);
        const int s1 = f.share(a, owner);
        const int s2 = f.share(a);
        f.exec(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {s1, owner});
        const QString moves = QStringLiteral("Данный жилец является владельцем одной из долей в лицевом счете. Нельзя изменять "
                                             "поле доля. Сначала измените владельца доли в самой доле.");
        QCOMPARE(shareGuardRefusal(*f.main, owner, a, s2, s1), moves);
        QCOMPARE(shareGuardRefusal(*f.main, owner, a, 0, s1), moves);
        QCOMPARE(shareGuardRefusal(*f.main, owner, a, s1, s1), QString());
        // An owner loaded on no share, with no share chosen.
        QCOMPARE(shareGuardRefusal(*f.main, owner, a, 0, 0),
                 QStringLiteral("У жильца есть доля, но в свойствах жильца доля не выбрана"));
        // A resident who owns nothing moves freely.
        const int other = f.resident(a, 0, s1);
        QCOMPARE(shareGuardRefusal(*f.main, other, a, s2, s1), QString());
    }

    void typeThreeArchivesBenefitsAndTypeZeroRestoresSpreads()
    {
        const int a = f.account();
        Card c = residentCard(a, 0);
        const auto w = writeResident(*f.main, c, -1);
        QVERIFY(!w.archivedBenefits);
        benefits(a, w.npp);
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));

        c[QStringLiteral("GILEC_TIPPROG_ID")] = 3;
        writeResident(*f.main, c, w.npp);
        QCOMPARE(flags(w.npp), QStringLiteral("1|1|1|1"));
        QCOMPARE(f.counts(a), QStringLiteral("0|0|0"));

        c[QStringLiteral("GILEC_TIPPROG_ID")] = 0;
        const auto back = writeResident(*f.main, c, w.npp);
        QVERIFY(back.archivedBenefits); // the caller tells "Для данного жильца есть не рассчитываемые льготы…"
        QCOMPARE(flags(w.npp), QStringLiteral("0|1|0|0"));
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));
    }

    void failedWriteLeavesResidentBenefitsAndCounts()
    {
        const int a = f.account();
        Card c = residentCard(a, 0);
        const int g = writeResident(*f.main, c, -1).npp;
        benefits(a, g);
        c[QStringLiteral("GILEC_TIPPROG_ID")] = 3;
        QVERIFY_THROWS_EXCEPTION(fb::Error, writeResident(*f.main, c, g, failHere));
        QCOMPARE(flags(g), QStringLiteral("0|0|0|0"));
        QCOMPARE(f.count(QStringLiteral("select GILEC_TIPPROG_ID from T_GILEC where GILEC_NPP = ?"), {g}), 0);
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));
        // A failed insert leaves no row.
        QVERIFY_THROWS_EXCEPTION(fb::Error, writeResident(*f.main, residentCard(a, 1), -1, failHere));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 1);
    }

    void emptyDatesAreStoredNull()
    {
        const int a = f.account();
        Card c = residentCard(a, 0);
        c[QStringLiteral("GILEC_DATAPRIB")] = QDate();
        const int g = writeResident(*f.main, c, -1).npp;
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_NPP = ? and GILEC_DATAPRIB is null"), {g}), 1);
    }

    void archiveCommandIsWholeAndRecounts()
    {
        const int a = f.account();
        const int g = f.resident(a, 0);
        f.resident(a, 1);
        benefits(a, g);
        recountAccount(*f.main, a);
        QCOMPARE(f.counts(a), QStringLiteral("1|1|0"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, archiveResidentRecounted(*f.main, g, failHere));
        QCOMPARE(flags(g), QStringLiteral("0|0|0|0"));
        QCOMPARE(f.counts(a), QStringLiteral("1|1|0"));
        archiveResidentRecounted(*f.main, g);
        QCOMPARE(flags(g), QStringLiteral("1|1|1|1"));
        QCOMPARE(f.counts(a), QStringLiteral("0|1|0"));
        // The residence type is kept.
        QCOMPARE(f.count(QStringLiteral("select GILEC_TIPPROG_ID from T_GILEC where GILEC_NPP = ?"), {g}), 0);
    }

    void deleteRecountsInOneTransaction()
    {
        const int a = f.account(4);
        const int s = f.share(a);
        const int g = f.resident(a, 1, s);
        recountAccount(*f.main, a);
        QCOMPARE(f.shareCounts(s), QStringLiteral("0|1|0"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteResident(*f.main, g, failHere));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 1);
        deleteResident(*f.main, g);
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 0);
        QCOMPARE(f.shareCounts(s), QStringLiteral("0|0|0"));
    }

    // The relation chosen on the card was deleted by another user before the
    // save: the card says so in words, keeps what was typed and stays open;
    // the resident keeps the relation he had.
    void aDeletedRelationIsRefusedOnTheCard()
    {
        const int a = f.account();
        const int g = f.resident(a, 0, -1, 0, QStringLiteral("Петров"));
        f.exec(QStringLiteral("update T_GILEC set GILEC_NAMEI = 'Иван', GILEC_DATAROG = '1990-05-01', GILEC_POL_ID = 0 where GILEC_NPP = ?"), {g});
        openApp();
        const int son = int(f.scalar(QStringLiteral("insert into S_RODSTVO (RODSTVO_ID, RODSTVO_NAME) values (7, 'Сын') "
                                                    "returning RODSTVO_NPP")).toInt());
        refbooks::BookEditor *card = openCard(g, a);
        child<QSpinBox>(card, "GILEC_RODSTVO_ID")->setValue(son);
        f.exec(QStringLiteral("delete from S_RODSTVO where RODSTVO_NPP = ?"), {son});
        msg::Script script;
        card->ok();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Элемент справочника \"%1\" под кодом %2 удален другим пользователем. "
                                            "Изменения не записаны: выберите другой элемент.")
                                 .arg(usage::TableRusName(app().IBDatabase1, QStringLiteral("S_RODSTVO")))
                                 .arg(son)});
        QVERIFY(card->isVisible());
        QCOMPARE(child<QSpinBox>(card, "GILEC_RODSTVO_ID")->value(), son);
        QVERIFY(card->windowTitle().contains(QStringLiteral("(изменить)")));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_RODSTVO_ID = ?"), {son}), 0);
    }

    void archiveViews()
    {
        QCOMPARE(accounts::archiveViews(), (QStringList{"без архива", "все", "только архив"}));
        const int a = f.account();
        f.resident(a, 0);
        f.resident(a, 3, -1, 1);
        auto n = [&](int view) {
            return f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_NOMLS_ID = ?") + archiveViewCondition(view), {a});
        };
        QCOMPARE(n(0), 1);
        QCOMPARE(n(1), 2);
        QCOMPARE(n(2), 1);
    }
};

QTEST_MAIN(TestResidents)
#include "tst_residents.moc"
