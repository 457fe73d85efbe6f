// The passport office's seven lists run as a user runs them: the prompt, the
// period and the selection dialogs answered, the rows read from a real
// database, the preview over them; the message when nothing is found; only
// the current user's listed accounts under a selection.
#include "../selections/selectionfixture.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "platform/reportprepared.h"
#include "reports/passportlists.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialogs.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

using namespace fixture;
using selections::ReportDialog;

namespace {

// Answers the period dialog with [from, to] and the selection dialog with
// `selection` (0: none).
void answerDialogs(const QDate &from, const QDate &to, int selection = 0, const QString &name = {})
{
    // Captured by value because the handler runs after answerDialogs has returned, when references
    // to its parameters would dangle. Call answerDialogs before the run that opens the dialogs.
    onNextModal([from, to, selection, name](QWidget *w) {
        auto *d = qobject_cast<selections::DateRangeDialog *>(w);
        // QVERIFY returns from the lambda alone: on an unexpected dialog the test is marked
        // failed, but no button is clicked here.
        QVERIFY(d);
        d->dateFrom->setDate(from);
        d->dateTo->setDate(to);
        // Installed before OK is clicked, because the selection dialog comes up once the period is
        // accepted and must find its answer waiting.
        onNextModal([selection, name](QWidget *s) {
            auto *sd = qobject_cast<ReportDialog *>(s);
            QVERIFY(sd);
            sd->otborKey->setValue(selection);
            sd->otborNameEdit->setText(name);
            sd->okButton->click();
        });
        d->okButton->click();
    });
}

// A missing variable and an empty one both come back as an empty string, so comparing with
// QString() accepts either.
QString var(const char *name) { return app().reportVars.value(QString::fromLatin1(name)).toString(); }

// List 5 picks up `operation` 0 and list 6 picks up 1; `date` goes into the column that the period
// is tested against. The result is the new row's key.
int addDocument(int resident, int account, int operation, const QDate &date)
{
    return int(scalar(QStringLiteral("insert into T_OBMENPASP (OBMENPASP_GILEC_ID, OBMENPASP_NOMLS_ID, "
                                     "OBMENPASP_TIPOPERACII, OBMENPASP_DOCUDLICHNOST_DATE) values (?, ?, ?, ?) "
                                     "returning OBMENPASP_NPP"),
                      {resident, account, operation, date}));
}

} // namespace

// One house holds two accounts with one resident each, so a surname among the printed rows tells
// which account was read. Qt Test calls init() before each test function and cleanup() after it.
class TestPassportLists : public QObject, public Base {
    Q_OBJECT
    int house = 0, a1 = 0, a2 = 0;
    int ivanov = 0, petrov = 0;

    // The detail band's texts in the preview. Tests join them with '|' to search for a surname
    // wherever it stands in a row.
    QStringList lines(report::PreviewWindow *w) const
    {
        return w ? w->report().textsOfBand(QStringLiteral("DetailData1")) : QStringList();
    }

private slots:
    void init()
    {
        start();
        // Finds the Report folder relative to the test and steps up, giving the folder that
        // contains it.
        app().ProgramFolder = QFINDTESTDATA("../../Report") + QStringLiteral("/..");
        // The variables live in the application context, so they are emptied here to let a test
        // see just what its own run wrote.
        app().reportVars.clear();
        house = addHouse(7);
        a1 = addAccount(QStringLiteral("001"), house, 1);
        a2 = addAccount(QStringLiteral("002"), house, 2);
        ivanov = addResident(a1, QStringLiteral("Иванов"));
        petrov = addResident(a2, QStringLiteral("Петров"));
    }
    void cleanup()
    {
        // topLevelWidgets() returns a copy of the list, so a deletion does not alter the sequence
        // being walked. The previews go before stop() ends the fixture they were built on.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                delete w;
        stop();
    }

    void everyListIsACommandOfTheMenu()
    {
        QCOMPARE(reports::passportLists().size(), 7);
        // Command names count from 1 to 7, while runPassportList takes list numbers that start at
        // 0.
        for (int i = 1; i <= 7; ++i)
            QVERIFY(windows::isRegistered(QStringLiteral("NPasp%1").arg(i)));
    }

    // Issues only, and a period of one day takes that day's rows alone.
    void passportsIssuedInADay()
    {
        addDocument(ivanov, a1, 0, QDate(2020, 3, 5));
        addDocument(petrov, a2, 1, QDate(2020, 3, 5)); // a replacement: not an issue
        addDocument(petrov, a2, 0, QDate(2020, 3, 6)); // the next day
        msg::Script script;
        // Both ends of the period count: with from and to on 5 March, the row of the 5th is inside
        // and the row of the 6th is outside.
        answerDialogs(QDate(2020, 3, 5), QDate(2020, 3, 5));
        // QPointer does not own the window: it becomes null if the preview is destroyed, and
        // cleanup() does the deleting.
        QPointer<report::PreviewWindow> w = reports::runPassportList(5);
        QVERIFY(w);
        // Comparing the whole list also proves that no "nothing found" message followed the
        // prompt.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Укажите период выдачи паспортов")});
        const QStringList rows = lines(w);
        QVERIFY2(rows.join(QLatin1Char('|')).contains(QStringLiteral("Иванов")), qPrintable(rows.join(QLatin1Char('|'))));
        QVERIFY(!rows.join(QLatin1Char('|')).contains(QStringLiteral("Петров")));
        QCOMPARE(var("period"), QStringLiteral("с 05.03.2020 по 05.03.2020"));
        QCOMPARE(var("otbor"), QString());
        QVERIFY(app().HideMainPageHeader);

        // The replacements of the same day list the other resident.
        answerDialogs(QDate(2020, 3, 5), QDate(2020, 3, 5));
        QPointer<report::PreviewWindow> z = reports::runPassportList(6);
        QVERIFY(z);
        QVERIFY(lines(z).join(QLatin1Char('|')).contains(QStringLiteral("Петров")));
        QVERIFY(!lines(z).join(QLatin1Char('|')).contains(QStringLiteral("Иванов")));
    }

    void nothingInThePeriodTellsAndShowsNothing()
    {
        addDocument(ivanov, a1, 0, QDate(2020, 3, 5));
        // A marker value, to show whether a run that finds no rows touches the variable.
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("прежний"));
        msg::Script script;
        answerDialogs(QDate(2021, 1, 1), QDate(2021, 12, 31));
        QVERIFY(!reports::runPassportList(5));
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Укажите период выдачи паспортов"),
                                              QStringLiteral("Нет фактов выдачи паспортов в данном периоде")}));
        // The marker survives, so "period" must not be written before the run knows that it has
        // rows to show.
        QCOMPARE(var("period"), QStringLiteral("прежний"));

        // The departures' message keeps its wording.
        answerDialogs(QDate(2021, 1, 1), QDate(2021, 12, 31));
        QVERIFY(!reports::runPassportList(4));
        // The script still holds the first run's two messages, hence last() instead of a
        // comparison of the whole list.
        QCOMPARE(script.texts().last(), QStringLiteral("Нет фактов снятия с регистрации регистрации в данном периоде"));
    }

    void cancelledPeriodReadsNothing()
    {
        msg::Script script;
        // Just one answer is prepared: if the run went on to the selection dialog after the
        // cancel, nothing here would answer it.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<ReportDialog *>(w);
            QVERIFY(d);
            d->cancelButton->click();
        });
        QVERIFY(!reports::runPassportList(1));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Укажите период регистрации фактов смерти")});
    }

    // Deaths under a selection: only the current user's listed accounts,
    // though another user's list holds every account.
    void aSelectionReadsTheCurrentUsersListOnly()
    {
        // There is no where clause, so both residents have a death date inside the period and the
        // selection alone can tell them apart.
        run(QStringLiteral("update T_GILEC set GILEC_SM_DATE = ?"), {QDate(2019, 6, 1)});
        app().CurrentUserId = 2;
        QVERIFY(selections::runSelectionStep(-1)); // the other user: every account
        // Switched back before the report runs, since the accounts are read for the current user.
        // If user 2's list were read too, Иванов of account 001 would appear.
        app().CurrentUserId = 1;
        const int s = addSelection(QStringLiteral("Второй счет"));
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("002"));
        msg::Script script;
        answerDialogs(QDate(2019, 1, 1), QDate(2019, 12, 31), s, QStringLiteral("Второй счет"));
        QPointer<report::PreviewWindow> w = reports::runPassportList(1);
        QVERIFY(w);
        const QString rows = lines(w).join(QLatin1Char('|'));
        QVERIFY2(rows.contains(QStringLiteral("Петров")), qPrintable(rows));
        QVERIFY(!rows.contains(QStringLiteral("Иванов")));
        // The variable is a fixed heading followed by the selection's name, the same text that the
        // dialog was given.
        QCOMPARE(var("otbor"), QStringLiteral("Наименование выборки: Второй счет"));

        // Without a selection again: both, and no stale "otbor".
        answerDialogs(QDate(2019, 1, 1), QDate(2019, 12, 31));
        QPointer<report::PreviewWindow> all = reports::runPassportList(1);
        QVERIFY(all);
        QCOMPARE(lines(all).filter(QStringLiteral("Иванов")).size() + lines(all).filter(QStringLiteral("Петров")).size(), 2);
        QCOMPARE(var("otbor"), QString());
    }

    // Two changes of name of one resident in the period: listed twice; a
    // resident without the date is never listed.
    void changesOfNameListEachChange()
    {
        // Both dates fall in 2018, so one resident has two rows that differ only in date; joining
        // or grouping by resident must not merge them.
        for (const QDate &d : {QDate(2018, 2, 1), QDate(2018, 9, 1)})
            run(QStringLiteral("insert into T_GILSMENAFIO (GILSMENAFIO_GILEC_ID, GILSMENAFIO_NAMEF, GILSMENAFIO_DATAREG) "
                               "values (?, 'Смирнов', ?)"),
                {ivanov, d});
        // The registration date is left out of the insert, leaving this row without a date for the
        // period to match.
        run(QStringLiteral("insert into T_GILSMENAFIO (GILSMENAFIO_GILEC_ID, GILSMENAFIO_NAMEF) values (?, 'Без даты')"),
            {petrov});
        msg::Script script;
        answerDialogs(QDate(2018, 1, 1), QDate(2018, 12, 31));
        QPointer<report::PreviewWindow> w = reports::runPassportList(0);
        QVERIFY(w);
        const QStringList rows = lines(w);
        // Neither resident bears this surname, so a match can come only from the inserted changes:
        // two rows, two matches.
        QCOMPARE(rows.filter(QStringLiteral("Смирнов")).size(), 2);
        QVERIFY(rows.filter(QStringLiteral("Без даты")).isEmpty());
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    // Declared after the application object, so it is destroyed first. qExec returns the number of
    // failed tests, which makes the exit code nonzero on failure.
    TestPassportLists t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_passportlists.moc"
