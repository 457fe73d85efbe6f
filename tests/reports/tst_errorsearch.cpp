// "Поиск ошибок": the three findings exactly as they are told, shares before
// benefits, the shares and benefits that say nothing, and the command that
// shows them in the log window.
#include "../selections/selectionfixture.h"

#include "platform/messages.h"
#include "reports/errorsearch.h"
#include "shell/accounttexts.h"

#include <QApplication>

using namespace fixture;

namespace {

// The returned DOLI_NPP is the number a finding prints after "Доля №", so the tests keep it to
// build the expected lines. An owner of -1 stands for a share without one.
int addShare(int account, int owner)
{
    return int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID) values (?, ?) returning DOLI_NPP"),
                      {account, owner}));
}

// Writes the resident's own pointer to a share, which is separate from the owner that addShare()
// stores in the share. The share findings come from these two links disagreeing, so a sound share
// needs both calls. The parameter is an fb::Value so that an empty field can be stored as well as
// a number.
void chooseShare(int resident, const fb::Value &share)
{
    run(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {share, resident});
}

int addResidentNamed(int account, const QString &f, const QString &i, const QString &o)
{
    return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                                     "values (?, ?, ?, ?) returning GILEC_NPP"),
                      {account, f, i, o}));
}

// A benefit of `people` persons spread over the communal services to `spread`.
void addBenefit(int account, int benefitBook, int people, int spread, int archived = 0)
{
    // The new key is needed below: each spread row points back to its benefit through
    // LGOTUKU_LGOTU_ID.
    const int b = int(scalar(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_ARHIVE) "
                                            "values (?, ?, ?, ?) returning LGOTU_NPP"),
                             {account, benefitBook, people, archived}));
    // One row per person spread, with no service named, so it is the number of rows that is set
    // against LGOTU_KOLVOCHEL.
    for (int i = 0; i < spread; ++i)
        run(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID) values (?, ?)"), {account, b});
}

} // namespace

// Each test builds its own accounts, residents, shares and benefits through the helpers above,
// then compares the lines found with the full expected text. QObject has to stay the first base,
// as moc requires.
class TestErrorSearch : public QObject, public Base {
    Q_OBJECT
    std::unique_ptr<msg::Script> m_messages;

private slots:
    // Qt Test calls this before every test function and every data row, so the rows of
    // spreadAgainstPeople() do not add to one another's findings.
    void init()
    {
        m_messages = std::make_unique<msg::Script>();
        start();
    }
    // Runs after a failed test too. The order mirrors init(): the message script is made before
    // start() and dropped only after stop().
    void cleanup()
    {
        stop();
        m_messages.reset();
    }

    // Covers both sides of the limit: 3 against 2 is told, an equal 2 against 2 is not. The
    // archived row has 3 against 1, so only its archive flag keeps it silent.
    void spreadAgainstPeople_data()
    {
        QTest::addColumn<int>("people");
        QTest::addColumn<int>("spread");
        QTest::addColumn<int>("archived");
        QTest::addColumn<bool>("told");
        QTest::newRow("2 spread to 3") << 2 << 3 << 0 << true;
        QTest::newRow("2 spread to 2") << 2 << 2 << 0 << false;
        QTest::newRow("2 spread to 1") << 2 << 1 << 0 << false;
        QTest::newRow("archived, 1 spread to 3") << 1 << 3 << 1 << false;
    }
    void spreadAgainstPeople()
    {
        QFETCH(int, people);
        QFETCH(int, spread);
        QFETCH(int, archived);
        QFETCH(bool, told);
        const int house = addHouse(5);
        // The leading zeros matter: the finding is expected to print this account as "42".
        const int a = addAccount(QStringLiteral("0042"), house, 7);
        const int book = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Ветеран') returning LG_NPP")));
        addBenefit(a, book, people, spread, archived);
        const QStringList lines = reports::findDataErrors(mainDb());
        if (!told) {
            QCOMPARE(lines, QStringList{});
            return;
        }
        QCOMPARE(lines, QStringList{AccountAddress(a) + QStringLiteral(" л.с. № 42 Льгота Ветеран") +
                                    reports::kBenefitSpreadText});
        // The comparison above uses the constant itself and would follow any change to it; this
        // one pins the wording letter by letter.
        QVERIFY(lines.first().endsWith(
            QStringLiteral(". Кол-во человек в распотранение на коммунальные услуги больше кол-ва человек по льготе")));
    }

    // Two faulty shares and a faulty benefit: three lines, shares first;
    // the sound share, the share without an owner and the share of an owner
    // living elsewhere say nothing; another account's findings follow.
    void sharesFirstThenBenefits()
    {
        const int house = addHouse(3);
        const int a = addAccount(QStringLiteral("17"), house, 2);
        const int b = addAccount(QStringLiteral("18"), house, 3);
        const int none = addResidentNamed(a, QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"));
        // An empty patronymic still brings its separating space, hence the two spaces after "Иван"
        // in the expected line.
        const int other = addResidentNamed(a, QStringLiteral("Сидоров"), QStringLiteral("Иван"), QString());
        const int sound = addResidentNamed(a, QStringLiteral("Козлов"), QStringLiteral("Олег"), QStringLiteral("Ильич"));
        const int elsewhere = addResidentNamed(b, QStringLiteral("Орлов"), QStringLiteral("Ян"), QStringLiteral("Ефимович"));
        const int book = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Инвалид') returning LG_NPP")));
        addBenefit(a, book, 1, 2);     // benefit first in time, told after the shares
        const int s1 = addShare(a, none);
        const int s2 = addShare(a, other);
        const int s3 = addShare(a, sound);
        addShare(a, -1);               // no owner
        addShare(a, elsewhere);        // owner lives on another account
        chooseShare(none, fb::Value()); // an empty field is no share chosen
        // s1 belongs to the first resident while this one owns s2, which gives the mismatch
        // finding.
        chooseShare(other, s1);
        chooseShare(sound, s3);
        // The same owner as the silent share on account a, but here the share is on the owner's
        // own account, so it is told.
        const int s4 = addShare(b, elsewhere);
        // Zero counts as no share chosen, like the empty field.
        chooseShare(elsewhere, 0);

        const QString headA = AccountAddress(a) + QStringLiteral(" л.с. № 17");
        const QString headB = AccountAddress(b) + QStringLiteral(" л.с. № 18");
        QList<QPair<int, int>> seen;
        // The callback records each progress pair; with two accounts the last one has to be 2 of
        // 2.
        const QStringList lines = reports::findDataErrors(mainDb(), [&](int d, int t) { seen.append({d, t}); });
        QCOMPARE(lines,
                 (QStringList{headA + QStringLiteral(". Доля № %1. Владелец Петров Пётр Петрович ").arg(s1) +
                                  QStringLiteral(". У жильца есть доля, но в свойствах жильца доля не выбрана"),
                              headA + QStringLiteral(". Доля № %1. Владелец Сидоров Иван  ").arg(s2) +
                                  QStringLiteral(". У жильца в свойствах жильца выбранная доля не совпадает с долей в "
                                                 "списке долей"),
                              headA + QStringLiteral(" Льгота Инвалид") + reports::kBenefitSpreadText,
                              headB + QStringLiteral(". Доля № %1. Владелец Орлов Ян Ефимович ").arg(s4) +
                                  reports::kShareNotChosenText}));
        // last() must not be called on an empty list, so this check comes first.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), (QPair<int, int>{2, 2}));

        // The unset -1 of a new card is no share chosen as well.
        chooseShare(elsewhere, -1);
        // Account b comes last, so the last line is still the one about s4.
        QVERIFY(reports::findDataErrors(mainDb()).last().endsWith(reports::kShareNotChosenText));
    }

    // The command fills the log window afresh and shows it; no findings: empty.
    void theCommandShowsTheLogWindow()
    {
        QVERIFY(windows::isRegistered(QStringLiteral("N57")));
        formRichText()->addLine(QStringLiteral("от прошлого раза"));
        // Starts non-empty so that the empty list expected below proves the handler ran.
        QStringList shown{QStringLiteral("not shown")};
        // Set before the window is opened, because the lines are read while it is showing modally.
        onNextModal([&](QWidget *w) {
            QCOMPARE(w, static_cast<QWidget *>(formRichText()));
            shown = formRichText()->lines();
        });
        QVERIFY(windows::open(QStringLiteral("N57")));
        QCOMPARE(shown, QStringList{});

        const int a = addAccount(QStringLiteral("5"));
        const int book = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Л') returning LG_NPP")));
        // The smallest spread that is told: 1 person against 0.
        addBenefit(a, book, 0, 1);
        onNextModal([&](QWidget *) { shown = formRichText()->lines(); });
        QVERIFY(windows::open(QStringLiteral("N57")));
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().contains(QStringLiteral("л.с. № 5 Льгота Л")));
    }
};

int main(int argc, char **argv)
{
    // The command shows a widget, so a full QApplication has to exist before the tests run.
    QApplication a(argc, argv);
    TestErrorSearch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_errorsearch.moc"
