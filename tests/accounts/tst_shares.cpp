// Shares of ownership: the fraction to areas and the area checks in whole
// metres, the write with the owner's move, the residents moved onto a share
// and the delete, each as one transaction.
#include "accounts/shares.h"
#include "dbfixture.h"
#include "testsupport.h"
#include "accounts/residentswindows.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "shell/numberedit.h"

#include <QtTest>

using namespace accounts;

namespace {
// The parse result is dereferenced unchecked, so pass only texts that parse as a number. They are
// written with a decimal point, while the card's fields show a comma.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }
// The first text becomes the total area and the second the living area, so areas("60", "40") is an
// account of 60 in all with 40 living.
Areas areas(const char *op, const char *gp) { return {dec(op), dec(gp)}; }
} // namespace

// Each test gets a newly opened fixture and puts its own rows in. Some tests then drive the real
// card and list, which need openApp() first, while others call the share functions directly on
// f.main. Both kinds judge the result by reading the tables back. Where failHere is passed as the
// last argument, the write is made to throw fb::Error, and the test then checks that no step of
// the transaction remained.
class TestShares : public QObject {
    Q_OBJECT
    AccountsFixture f;

    // The areas are those of half of an account of 60 and 40, filled in by hand because no card
    // computes them here. An owner of 0 stands for a share without an owner. The last two ids are
    // a pair that requiredRefusal() accepts.
    Card shareCard(int account, int owner)
    {
        Card c;
        c[QStringLiteral("DOLI_NOMLS_ID")] = account;
        c[QStringLiteral("DOLI_GILEC_ID")] = owner;
        c[QStringLiteral("DOLI_CHISL")] = 1;
        c[QStringLiteral("DOLI_ZNAM")] = 2;
        c[QStringLiteral("DOLI_OP")] = dec("30");
        c[QStringLiteral("DOLI_GP")] = dec("20");
        c[QStringLiteral("DOLI_PRIVAT_ID")] = 4;
        c[QStringLiteral("DOLI_PRVTORJIL_ID")] = 1;
        return c;
    }
    // A result of 0 means the resident is on no share.
    int shareOf(int resident) { return f.count(QStringLiteral("select GILEC_DOLI_ID from T_GILEC where GILEC_NPP = ?"), {resident}); }

    // Call it after the test has put in its rows and before it opens the first window. Tests that
    // work on f.main alone do without it.
    void openApp()
    {
        f.ensureBooks({"S_TIPKOMNAT", "S_POL", "S_TIPPROG", "S_RODSTVO"});
        testsupport::openMainOn(*f.set);
    }
    // Gives null when no child has that name and type. Callers mostly use the result at once, so a
    // misspelt name ends the test run with a crash instead of a failed check.
    template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }
    // A name without a window is skipped, so cleanup can list windows the test never opened. The
    // application's connection is closed at the end in every case, which also happens when a test
    // calls this in its middle.
    void closeWindows(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            if (auto *w = windows::instance(QString::fromLatin1(n))) {
                // Set before close(), or a card left with unsaved input would ask whether to save
                // and wait for an answer.
                if (auto *e = qobject_cast<refbooks::BookEditor *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
            }
        app().IBDatabase1.close();
    }
    // An npp of -1 opens a new share and any other value an existing one. The key, mode and
    // account are set before show(), so they are in place when the card appears. The caller may be
    // null when no list has to follow the card.
    refbooks::BookEditor *openCard(int npp, int account, refbooks::BookList *caller)
    {
        auto *e = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_DOLI_E"));
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Доли");
        e->ParentKey = account;
        e->Caller = caller;
        e->show();
        return e;
    }

private slots:
    void initTestCase() { accounts::registerResidentWindows(); }
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        // Windows are closed while the fixture still has its database, and only then is the
        // fixture itself closed.
        closeWindows({"A_T_DOLI_E", "A_T_DOLI"});
        f.close();
    }

    // One card is taken through computing, two different refusals and a successful save, so each
    // step starts from the input the previous one left.
    void cardComputesChecksAndWrites()
    {
        const int a = f.account(4, "60", "40");
        const int owner = f.resident(a, 0, 0, 0, QStringLiteral("Иванов"));
        const int lodger = f.resident(a, 1, 0, 0, QStringLiteral("Жилец"));
        openApp();
        auto *e = openCard(-1, a, nullptr);
        auto *owners = child<QComboBox>(e, "GILEC_NAME");
        QCOMPARE(owners->count(), 2);
        // The owner is found by key, so the test does not depend on the order of the two residents
        // in the box.
        owners->setCurrentIndex(owners->findData(owner));
        // Messages are collected here instead of waiting for a user, so the script must exist
        // before the first step that may show one.
        msg::Script script;
        child<IntegerEdit>(e, "DOLI_ZNAM")->setValue(2);
        child<IntegerEdit>(e, "DOLI_CHISL")->setValue(1);
        // Half of 60 and 40, shown with four decimals and a comma.
        QCOMPARE(child<QLineEdit>(e, "DOLI_OP")->text(), QStringLiteral("30,0000"));
        QCOMPARE(child<QLineEdit>(e, "DOLI_GP")->text(), QStringLiteral("20,0000"));
        // The denominator stops at 500: more is refused as typed, the areas stay.
        child<IntegerEdit>(e, "DOLI_ZNAM")->setText(QStringLiteral("501"));
        QVERIFY(child<IntegerEdit>(e, "DOLI_ZNAM")->problem().contains(QStringLiteral("от 0 до 500")));
        QCOMPARE(child<QLineEdit>(e, "DOLI_OP")->text(), QStringLiteral("30,0000"));
        child<IntegerEdit>(e, "DOLI_ZNAM")->setValue(2);
        // A share beyond the account: refused, nothing written, the typed area stays.
        child<QLineEdit>(e, "DOLI_OP")->setText(QStringLiteral("61"));
        QVERIFY(!e->save());
        QCOMPARE(script.texts().value(0),
                 QStringLiteral("Внимание ошибка!!! Общая и жилая площадь всех долей не может привышать площадей лицевого счета!"));
        QCOMPARE(child<QLineEdit>(e, "DOLI_OP")->text(), QStringLiteral("61"));
        child<QLineEdit>(e, "DOLI_OP")->setText(QStringLiteral("30"));
        script.clear();
        // With 30 back in the field the area check passes, so the save now gets as far as the
        // required fields and names the first one that is empty.
        QVERIFY(!e->save());
        QCOMPARE(script.texts(), QStringList{"Внимания! Небыл занесен обязательный реквизит Договор."});
        child<QSpinBox>(e, "DOLI_PRIVAT_ID")->setValue(4);
        child<QSpinBox>(e, "DOLI_PRVTORJIL_ID")->setValue(1);
        // Both refused saves must have left the table empty.
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_DOLI")), 0);
        // Saved: the owner moves onto it and the lodger is offered.
        script.clear();
        // The answer is queued before save(), because the question about the other residents comes
        // up inside that call.
        script.answer(msg::Button::No);
        QVERIFY(e->save());
        QCOMPARE(script.texts(), QStringList{offerResidentsQuestion()});
        const int s = f.count(QStringLiteral("select DOLI_NPP from T_DOLI"));
        // The owner is on the share although the answer was No: his move belongs to the save, and
        // the question concerns only the others, so the lodger stays at 0.
        QCOMPARE(f.count(QStringLiteral("select GILEC_DOLI_ID from T_GILEC where GILEC_NPP = ?"), {owner}), s);
        QCOMPARE(f.count(QStringLiteral("select GILEC_DOLI_ID from T_GILEC where GILEC_NPP = ?"), {lodger}), 0);
    }

    void residentsPageShowsTheShareResidents()
    {
        const int a = f.account(4);
        const int s = f.share(a);
        f.resident(a, 0, s, 0, QStringLiteral("Первый"));
        f.resident(a, 3, s, 1, QStringLiteral("Архивный"));
        f.resident(a, 0, 0, 0, QStringLiteral("Вне доли"));
        // The stored share gets both required ids before the card loads it.
        f.exec(QStringLiteral("update T_DOLI set DOLI_PRIVAT_ID = 4, DOLI_PRVTORJIL_ID = 1"));
        openApp();
        auto *e = openCard(s, a, nullptr);
        auto *tabs = child<QTabWidget>(e, "PageControl1");
        QVERIFY(tabs);
        // Turning to the page is what docks the list, so the list is looked up only afterwards.
        tabs->setCurrentWidget(child<QWidget>(e, "TabSheetJilecDoli"));
        auto *l = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_JILECDOLI"));
        QVERIFY(l->isDocked());
        QCOMPARE(l->rowCount(), 2); // archived residents included
        tabs->setCurrentIndex(0);
        // This list is not among the windows that cleanup() closes, so the test closes it itself.
        closeWindows({"A_T_JILECDOLI"});
    }

    // The other share holds 40 and 25 of 60 and 40. Half of the account would add 30 and 20,
    // giving 70 and 45, so both areas go over. The card answers with one message and puts both
    // parts of the fraction back to 0.
    void fractionBeyondTheAccountResets()
    {
        const int a = f.account(4, "60", "40");
        f.share(a, 0, "40", "25");
        openApp();
        auto *e = openCard(-1, a, nullptr);
        msg::Script script;
        child<IntegerEdit>(e, "DOLI_ZNAM")->setValue(2);
        child<IntegerEdit>(e, "DOLI_CHISL")->setValue(1);
        QCOMPARE(script.texts(), QStringList{fractionRefusal()});
        QCOMPARE(child<IntegerEdit>(e, "DOLI_CHISL")->value(), 0);
        QCOMPARE(child<IntegerEdit>(e, "DOLI_ZNAM")->value(), 0);
    }

    void listDeleteRecountsAllOrNothing()
    {
        const int a = f.account(4);
        const int s1 = f.share(a);
        const int s2 = f.share(a);
        const int g = f.resident(a, 0, s1);
        f.resident(a, 1, s2);
        // Brings the stored counts in line with the rows just inserted, so that the figures after
        // the delete can be compared.
        recountAccount(*f.main, a);
        openApp();
        QWidget host;
        auto *l = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_DOLI"));
        l->dock(&host, a);
        host.show();
        QCOMPARE(l->rowCount(), 2);
        l->setCurrentRow(0);
        // Makes sure the row about to be deleted is the first share.
        QCOMPARE(l->currentKey(), s1);
        msg::Script script;
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(shareOf(g), 0);
        // A resident on a share is counted there, and one on no share at the account. The freed
        // resident of type 0 therefore appears in the account's first figure, while the one of
        // type 1 stays in the second figure of the remaining share.
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));
        QCOMPARE(f.shareCounts(s2), QStringLiteral("0|1|0"));
    }

    void procedureInputs()
    {
        QCOMPARE(shareColumns().size(), 17);
        // Reads a procedure's input parameters from the Firebird catalogue in their declared
        // order; parameter type 0 selects the inputs.
        auto names = [&](const char *proc) {
            QStringList out;
            for (const QString &r : f.dump(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters where "
                                                          "rdb$procedure_name = ? and rdb$parameter_type = 0 "
                                                          "order by rdb$parameter_number"),
                                           {QString::fromLatin1(proc)}))
                out << r.trimmed();
            return out;
        };
        // Names and order are both compared, so a column added on one side only, or two columns
        // swapped, fails here. The update takes the share's key in front of the same columns.
        QCOMPARE(names("T_DOLI_I"), shareColumns());
        QCOMPARE(names("T_DOLI_U"), QStringList{"DOLI_NPP"} + shareColumns());
        QCOMPARE(names("T_GILEC_U_DOLI"), (QStringList{"GILEC_NPP", "GILEC_DOLI_ID"}));
        QCOMPARE(names("T_GILEC_U_DELDOLI"), QStringList{"DOLI_ID"});
        QCOMPARE(names("T_LGOTUDOLI_D_DOLA"), QStringList{"DOLA_ID"});
    }

    void fractionToAreas_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("d");
        QTest::addColumn<bool>("numeratorChanged");
        QTest::addColumn<QString>("othersOp");
        QTest::addColumn<QString>("othersGp");
        QTest::addColumn<QString>("expected"); // n/d op gp refused
        QTest::newRow("half") << 1 << 2 << true << "0" << "0" << "1/2 30 20 0";
        // The flag tells which part the user changed, and that part gives way differently: a
        // numerator of 3 over 2 is lowered to 2/2, while a denominator of 1 under 2 is raised to
        // 2/2.
        QTest::newRow("numerator above") << 3 << 2 << true << "0" << "0" << "2/2 60 40 0";
        QTest::newRow("denominator below") << 2 << 1 << false << "0" << "0" << "2/2 60 40 0";
        QTest::newRow("zero denominator") << 1 << 0 << false << "0" << "0" << "1/0 0 0 0";
        // The others leave 60 - 40 = 20 and 40 - 25 = 15, less than the 30 and 20 that half would
        // take. The fraction and the areas come back as 0 with the refusal set.
        QTest::newRow("living refused") << 1 << 2 << true << "40" << "25" << "0/0 0 0 1";
        // A third is exact, not rounded: 60/3 = 20, 40/3 = 13.33333333.
        QTest::newRow("third unrounded") << 1 << 3 << true << "0" << "0" << "1/3 20 13.33333333 0";
    }
    void fractionToAreas()
    {
        QFETCH(int, n);
        QFETCH(int, d);
        QFETCH(bool, numeratorChanged);
        QFETCH(QString, othersOp);
        QFETCH(QString, othersGp);
        QFETCH(QString, expected);
        const FractionResult r = accounts::fractionToAreas(n, d, numeratorChanged, areas("60", "40"),
                                                           {*Decimal::parse(othersOp), *Decimal::parse(othersGp)}, {});
        // Zero is written as a plain 0 whatever its number of decimals. Whole areas lose their
        // eight zeros in the comparison below, so 30.00000000 becomes 30 and 13.33333333 stays as
        // it is.
        QString got = QStringLiteral("%1/%2 %3 %4 %5")
                                .arg(r.numerator)
                                .arg(r.denominator)
                                .arg(r.areas.total.isZero() ? QStringLiteral("0") : r.areas.total.toString())
                                .arg(r.areas.living.isZero() ? QStringLiteral("0") : r.areas.living.toString())
                                .arg(r.refused ? 1 : 0);
        QCOMPARE(got.replace(QStringLiteral(".00000000"), QString()), expected);
    }

    void areaCheckRoundsHalfToEvenInWholeMetres()
    {
        const QString msg = QStringLiteral("Внимание ошибка!!! Общая и жилая площадь всех долей не может привышать площадей лицевого счета!");
        // Both sides are rounded before they are compared: 50.45 and 50.40 both give 50 and pass,
        // while 50.60 gives 51 and is refused.
        QCOMPARE(areaRefusal(areas("50.40", "0"), areas("0", "0"), areas("50.45", "0")), QString());
        QCOMPARE(areaRefusal(areas("50.40", "0"), areas("0", "0"), areas("50.60", "0")), msg);
        // 60 - 40 leaves 20: 20 saves, 21 is refused.
        QCOMPARE(areaRefusal(areas("60", "40"), areas("40", "25"), areas("20", "0")), QString());
        QCOMPARE(areaRefusal(areas("60", "40"), areas("40", "25"), areas("21", "0")), msg);
        // Halves to the even number: 20.5 is 20, 21.5 is 22.
        QCOMPARE(wholeMetres(dec("20.5")), 20);
        QCOMPARE(wholeMetres(dec("21.5")), 22);
        QCOMPARE(areaRefusal(areas("20.5", "0"), areas("0", "0"), areas("20.5", "0")), QString());
        // A value of -1 counts as not filled in, and only the first missing field is named.
        QCOMPARE(requiredRefusal(-1, -1), QStringLiteral("Внимания! Небыл занесен обязательный реквизит Договор."));
        QCOMPARE(requiredRefusal(4, -1), QStringLiteral("Внимания! Небыл занесен обязательный реквизит Признак втор.жилья."));
        QCOMPARE(requiredRefusal(4, 1), QString());
    }

    void otherAreasAreReadAtTheCall()
    {
        const int a = f.account(4, "60", "40");
        const int s = f.share(a, 0, "10", "5");
        // The share given by key is left out of the sum, so an account with that share alone gives
        // 0.
        QCOMPARE(otherSharesAreas(*f.main, a, s).total, dec("0"));
        f.share(a, 0, "40", "25");
        QCOMPARE(otherSharesAreas(*f.main, a, s).total, dec("40"));
        // With -1 nothing is left out, as for a new share: 5 + 25 = 30.
        QCOMPARE(otherSharesAreas(*f.main, a, -1).living, dec("30"));
        QCOMPARE(accountAreas(*f.main, a).living, dec("40"));
    }

    void writeMovesOwners()
    {
        const int a = f.account(4, "60", "40");
        const int g1 = f.resident(a, 0, 0);
        const int g2 = f.resident(a, 0, 0);
        // Key -1 inserts and returns the new key; the last argument is the previous owner, 0 for
        // none.
        const int s = writeShare(*f.main, shareCard(a, g1), -1, 0);
        QCOMPARE(shareOf(g1), s);
        QCOMPARE(f.dump(QStringLiteral("select DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_GP, DOLI_GILEC_ID from T_DOLI")),
                 QStringList{QStringLiteral("1|2|30.0000|20.0000|%1").arg(g1)});
        // A failed change of owner moves nobody.
        QVERIFY_THROWS_EXCEPTION(fb::Error, writeShare(*f.main, shareCard(a, g2), s, g1, failHere));
        QCOMPARE(shareOf(g1), s);
        QCOMPARE(shareOf(g2), 0);
        // The previous owner is passed along so that he can be taken off the share in the same
        // write that puts the new one on it.
        writeShare(*f.main, shareCard(a, g2), s, g1);
        QCOMPARE(shareOf(g1), 0);
        QCOMPARE(shareOf(g2), s);
        // A new share without an owner writes 0 and moves nobody.
        const int empty = writeShare(*f.main, shareCard(a, 0), -1, 0);
        QCOMPARE(f.count(QStringLiteral("select DOLI_GILEC_ID from T_DOLI where DOLI_NPP = ?"), {empty}), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC where GILEC_DOLI_ID = ?"), {empty}), 0);
    }

    void residentsOnNoShareAndTheirMove()
    {
        const int a = f.account(4);
        const int owner = f.resident(a, 0, 0, 0, QStringLiteral("Иванов"));
        const int free1 = f.resident(a, 0, 0, 0, QStringLiteral("Петров"));
        const int archived = f.resident(a, 3, 0, 1, QStringLiteral("Сидоров"));
        // This resident has -1 instead of 0 and is not offered in either list below: only 0 counts
        // as not yet chosen.
        f.resident(a, 0, -1, 0, QStringLiteral("Вне долей"));
        const int s = f.share(a, owner);
        // The owner is left out although his own row still holds 0, and the archived resident
        // appears only when the flag asks for him.
        QCOMPARE(residentsOnNoShare(*f.main, a, owner, false).keys, QList<int>{free1});
        const KeyedChoice all = residentsOnNoShare(*f.main, a, owner, true);
        QCOMPARE(all.keys, (QList<int>{free1, archived}));
        QCOMPARE(all.texts.value(1), QStringLiteral("%1 Сидоров   (АРХИВ) - доля не выбрана ").arg(archived));
        QVERIFY_THROWS_EXCEPTION(fb::Error, moveResidentsOntoShare(*f.main, s, all.keys, failHere));
        // The failed move must leave the resident where he was, so the same keys can be moved
        // again below.
        QCOMPARE(shareOf(free1), 0);
        moveResidentsOntoShare(*f.main, s, all.keys);
        QCOMPARE(shareOf(free1), s);
        QCOMPARE(shareOf(archived), s);
    }

    void deleteIsAllOrNothing()
    {
        const int a = f.account(4);
        const int s1 = f.share(a);
        const int s2 = f.share(a);
        const int g1 = f.resident(a, 0, s1);
        f.resident(a, 1, s2);
        f.exec(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_DOLA_ID) values (?, ?)"), {a, s1});
        f.exec(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_DOLA_ID) values (?, ?)"), {a, s2});
        recountAccount(*f.main, a);
        // Both residents are on shares, so the account itself counts nobody before the delete.
        QCOMPARE(f.counts(a), QStringLiteral("0|0|0"));
        QCOMPARE(f.shareCounts(s1), QStringLiteral("1|0|0"));

        // The share, its resident, the benefit rows of both shares and the counts must all read as
        // before the failed call.
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteShare(*f.main, s1, failHere));
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_DOLI")), 2);
        QCOMPARE(shareOf(g1), s1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_LGOTUDOLI")), 2);
        QCOMPARE(f.counts(a), QStringLiteral("0|0|0"));

        deleteShare(*f.main, s1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_DOLI")), 1);
        QCOMPARE(shareOf(g1), 0);
        // Only the benefit row of the deleted share goes; the other share keeps its own.
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_LGOTUDOLI where LGOTUDOLI_DOLA_ID = ?"), {s1}), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from T_LGOTUDOLI")), 1);
        QCOMPARE(f.counts(a), QStringLiteral("1|0|0"));
        QCOMPARE(f.shareCounts(s2), QStringLiteral("0|1|0"));
    }
};

QTEST_MAIN(TestShares)
#include "tst_shares.moc"
