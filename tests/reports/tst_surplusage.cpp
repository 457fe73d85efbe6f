// The surplus-mark check against residents' age: marks 3 and 4 against 16
// and 18 years on the first day of the current month by years and months,
// a missing birth date always listed, archived residents never; the message
// and the log window only when something was found.
#include "../selections/selectionfixture.h"

#include "platform/messages.h"
#include "reports/surplusage.h"
#include "shell/accounttexts.h"

using namespace fixture;

namespace {

// The birth date is an `fb::Value`, so a test can pass an empty one to store a resident without a
// date. The first name and patronymic are fixed, and the expected lines rely on them.
void resident(int account, const QString &surname, int mark, const fb::Value &born, int archived = 0)
{
    run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_PRIZL_ID, "
                       "GILEC_DATAROG, GILEC_ARHIVE) values (?, ?, 'Анна', 'Ивановна', ?, ?, ?)"),
        {account, surname, mark, born, archived});
}

// Months count from zero: 0 is January and 9 is October. The update only changes existing rows, so
// the settings row must already be there.
void currentMonth(int month0, int year)
{
    run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"), {month0, year});
}

// The leading space matters: joined to "Ивановна " it gives two spaces, and the lines are compared
// exactly. Only `k18` ends with a full stop.
const QString k16 = QStringLiteral(" в этом месяце больше 16 лет, а признак излишек установлен в ребенок до 16 лет");
const QString k18 = QStringLiteral(" в этом месяце больше 18 лет, а признак излишек установлен в ребенок сирота до 18 лет.");

} // namespace

class TestSurplusAge : public QObject {
    Q_OBJECT
    Base f;
    int m_ls = 0;

private slots:
    // Qt Test runs this before each test function, so `m_ls` is a newly added account every time.
    void init()
    {
        f.start();
        m_ls = addAccount(QStringLiteral("1"), addHouse(3), 12);
    }
    void cleanup() { f.stop(); }

    void checkDateIsTheFirstOfTheCurrentMonth()
    {
        currentMonth(0, 2021);
        QCOMPARE(reports::surplusCheckDate(mainDb()), QDate(2021, 1, 1));
    }

    // October 2020: the limit counts by years and months only.
    void limitsByYearAndMonth()
    {
        currentMonth(9, 2020);
        // Counted by days she is still 17 on 1 October 2020, but October 2002 to October 2020 is
        // 216 months, a full 18 years, so she is listed.
        resident(m_ls, QStringLiteral("Сирота"), 4, QDate(2002, 10, 31));
        // One day later in birth gives 215 months, one short of the limit.
        resident(m_ls, QStringLiteral("Младшая"), 4, QDate(2002, 11, 1));
        // Exactly 192 months, so reaching 16 is enough despite the message's "больше".
        resident(m_ls, QStringLiteral("Ровесница"), 3, QDate(2004, 10, 1));
        resident(m_ls, QStringLiteral("Старшая"), 3, QDate(2003, 12, 1));
        resident(m_ls, QStringLiteral("Малая"), 3, QDate(2004, 11, 1));
        resident(m_ls, QStringLiteral("Бездаты"), 3, fb::Value());
        resident(m_ls, QStringLiteral("Архивная"), 3, QDate(1990, 1, 1), 1);
        // Aged 30, but mark 5 has no age limit here.
        resident(m_ls, QStringLiteral("Другая"), 5, QDate(1990, 1, 1));
        const QString start = AccountAddress(m_ls) + QStringLiteral(", жильцу Анна ");
        // The list comparison also fixes the order, which here is that of insertion.
        QCOMPARE(reports::surplusAgeLines(mainDb(), reports::surplusCheckDate(mainDb())),
                 (QStringList{start + QStringLiteral("Сирота Ивановна ") + k18,
                              start + QStringLiteral("Ровесница Ивановна ") + k16,
                              start + QStringLiteral("Старшая Ивановна ") + k16,
                              start + QStringLiteral("Бездаты Ивановна ") + k16}));
    }

    // The command: the walk, the message, the log window with the lines.
    void commandShowsTheLog()
    {
        currentMonth(9, 2020);
        resident(m_ls, QStringLiteral("Сирота"), 4, QDate(2002, 10, 1));
        msg::Script script;
        QStringList shown;
        // Set before the command runs, because the lines are copied while the window is open. A
        // failed comparison inside leaves only the lambda; `shown` then stays empty and the size
        // check below fails.
        onNextModal([&](QWidget *w) {
            QCOMPARE(w, static_cast<QWidget *>(formRichText()));
            shown = formRichText()->lines();
        });
        reports::SurplusAgeCheck();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Сейчас будет сформирован отчет по результатам перехода на новый месяц.")});
        QCOMPARE(script.shown().value(0).caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].endsWith(k18));
    }

    // Nothing found: no message and no window.
    void nothingFoundSaysNothing()
    {
        currentMonth(9, 2020);
        resident(m_ls, QStringLiteral("Младшая"), 4, QDate(2002, 11, 1));
        msg::Script script;
        bool logShown = false;
        QTimer probe;
        // The flag latches, so a window that opened and closed again during the command's own
        // event loop is still noticed; the last check covers one left open.
        connect(&probe, &QTimer::timeout, this, [&] { logShown = logShown || formRichText()->isVisible(); });
        probe.start(1);
        reports::SurplusAgeCheck();
        QVERIFY(script.texts().isEmpty());
        QVERIFY(!logShown);
        QVERIFY(!formRichText()->isVisible());
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestSurplusAge tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_surplusage.moc"
