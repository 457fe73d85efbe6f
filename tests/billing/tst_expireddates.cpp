// The list of residents who left and benefits that ended before a chosen
// date, its sections and bounds, and the log window's archive actions over
// it: one transaction each, the head counts recounted, nothing changed by a
// failure.
#include "../selections/selectionfixture.h"

#include "billing/expireddates.h"
#include "billing/monthchangewindows.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/smalldialogs.h"

#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

using namespace fixture;

namespace {

// Inserts one resident and returns the key the server generated, so a test can attach benefits to
// the row or read it back. The first name and patronymic are fixed, which is why one shared suffix
// serves in the expected lines. A null `left` means the person still lives there. The tests use
// type 0 for permanent and 1 for temporary residents.
int resident(int account, const QString &surname, const fb::Value &left, int type = 0, int archived = 0)
{
    return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                     "GILEC_DATAUB, GILEC_TIPPROG_ID, GILEC_ARHIVE) values (?, ?, 'Иван', 'Петрович', ?, ?, ?) "
                                     "returning GILEC_NPP"),
                      {account, surname, left, type, archived}));
}

// `dates` must hold exactly four values, in column order: the end of the benefit itself, then the
// ends of documents 1, 2 and 3. Pass a null fb::Value for a date that is not set.
int benefit(int account, int person, int kind, const QList<fb::Value> &dates, int archived = 0)
{
    // The joined list has to match the eight placeholders: three keys, four dates and the archive
    // mark.
    return int(scalar(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_DATKLG, "
                                     "LGOTU_DOC_DATEOKONCH1, LGOTU_DOC_DATEOKONCH2, LGOTU_DOC_DATEOKONCH3, LGOTU_ARHIVE) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?) returning LGOTU_NPP"),
                      QList<fb::Value>{account, person, kind} + dates + QList<fb::Value>{archived}));
}

const QDate kChosen(2009, 3, 14);
fb::Value d(int y, int m, int day) { return fb::Value(QDate(y, m, day)); }

} // namespace

// Qt Test runs init and cleanup around each test function and around each data row, so the
// accounts and the benefit kind are set up anew every time and no test may rely on rows from
// another. Q_OBJECT in a .cpp file is what makes the .moc include at the end necessary.
class TestExpiredDates : public QObject {
    Q_OBJECT
    Base f;
    int m_flat5 = 0, m_flat2 = 0, m_otherHouse = 0;
    int m_kind = 0;

private slots:
    void init()
    {
        f.start();
        // House number 2 is inserted before number 1, and below flat 5 before flat 2. Sorting
        // houses by number, or flats by account key, would therefore give a different order from
        // the expected one.
        const int h1 = addHouse(2), h2 = addHouse(1);
        m_flat5 = addAccount(QStringLiteral("1"), h1, 5);
        m_flat2 = addAccount(QStringLiteral("2"), h1, 2);
        m_otherHouse = addAccount(QStringLiteral("3"), h2, 9);
        m_kind = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Ветеран труда') returning LG_NPP")));
    }
    void cleanup() { f.stop(); }

    // Strictly before the chosen date, after 01.01.2000, not archived; by
    // house and flat; a benefit in two sections; a resident without account.
    void sectionsAndBounds()
    {
        // One day before the chosen date, so the latest date that still qualifies. The next rows
        // probe the other edges: 14.03.2009 itself and 01.01.2000 are left out, while 02.01.2000
        // is listed.
        const int a = resident(m_flat5, QStringLiteral("Алексеев"), d(2009, 3, 13));
        resident(m_flat5, QStringLiteral("Равный"), d(2009, 3, 14));
        resident(m_flat5, QStringLiteral("Старый"), d(2000, 1, 1));
        resident(m_flat2, QStringLiteral("Борисов"), d(2000, 1, 2));
        resident(m_flat2, QStringLiteral("Архивный"), d(2009, 1, 1), 0, 1);
        resident(m_flat2, QStringLiteral("Пустой"), fb::Value());
        resident(m_otherHouse, QStringLiteral("Вторая"), d(2009, 2, 1));
        // No account is created with this key, so the resident must still be listed, with the
        // "адреса нет" text in place of an address.
        resident(99999, QStringLiteral("Бездомный"), d(2009, 2, 1));
        // Yields two lines: the benefit's own end (01.03.2009) and document 2 (01.02.2009).
        // Document 1 has no date, and document 3 falls on the chosen day and is left out.
        benefit(m_flat5, a, m_kind, {d(2009, 3, 1), fb::Value(), d(2009, 2, 1), d(2009, 3, 14)});
        // All four dates would qualify, so only the archive mark keeps this row off the list.
        benefit(m_flat2, a, m_kind, {d(2009, 3, 1), d(2009, 3, 1), d(2009, 3, 1), d(2009, 3, 1)}, 1);
        // The 1999 date is before the lower bound, so only document 1 counts. The person lives in
        // flat 5 but the benefit belongs to flat 2, and the expected line carries the address of
        // the benefit's account.
        benefit(m_flat2, a, m_kind, {d(1999, 3, 1), d(2009, 3, 13), fb::Value(), fb::Value()});

        const QString p5 = AccountAddress(m_flat5), p2 = AccountAddress(m_flat2), p9 = AccountAddress(m_otherHouse);
        const QString person = QStringLiteral(" Иван Петрович");
        const QString lg = QStringLiteral(" Алексеев Иван Петрович Ветеран труда");
        // Sections are separated by an empty line, and each heading is followed by another.
        // Document 3 has no qualifying date, so its heading must be missing altogether.
        const QStringList expected{
            QStringLiteral("Жильцы, которые убыли с 14.03.2009"), QString(),
            // No account: its house is NULL, which the server orders first.
            QStringLiteral("адреса нет Бездомный") + person,
            p2 + QStringLiteral(" Борисов") + person, p5 + QStringLiteral(" Алексеев") + person,
            p9 + QStringLiteral(" Вторая") + person,
            QString(), QStringLiteral("Окончившиеся льготы c 14.03.2009"), QString(), p5 + lg,
            QString(), QStringLiteral("Окончившиеся документ №1 на льготы c 14.03.2009"), QString(), p2 + lg,
            QString(), QStringLiteral("Окончившиеся документ №2 на льготы c 14.03.2009"), QString(), p5 + lg};
        QCOMPARE(billing::expiredDateLines(mainDb(), kChosen), expected);
        // The houses sort by key: the second house was written first.
        QVERIFY(p2.contains(QStringLiteral(" д.2")));
    }

    // The command: the date asked, the list with "Действия"; the temporary
    // residents go to the archive alone, their accounts recounted at once;
    // what is left lists the benefits after an empty line.
    void commandArchivesTemporaryResidents()
    {
        const int perm = resident(m_flat5, QStringLiteral("Постоянный"), d(2009, 1, 1), 0);
        const int temp = resident(m_flat5, QStringLiteral("Временный"), d(2009, 1, 1), 1);
        resident(m_flat5, QStringLiteral("Живущий"), fb::Value(), 1);
        benefit(m_flat2, perm, m_kind, {d(2009, 1, 1), fb::Value(), fb::Value(), fb::Value()});
        // The counts match the rows above: one permanent resident and two temporary ones, one of
        // whom has not left.
        run(QStringLiteral("update T_LS set LS_KPROG = 1, LS_KVPROG = 2 where LS_NPP = ?"), {m_flat5});

        msg::Script script;
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Ok);
        FormRichText *log = formRichText();
        bool actionsShown = false;
        QDate archiveDate;
        // The handlers are nested because two windows open in turn. The one for the log window is
        // registered before OK is clicked, so it is already waiting when that window appears.
        onNextModal([&](QWidget *w) {
            auto *dlg = qobject_cast<DateChoiceDialog *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->dateEdit->date(), QDate::currentDate());
            dlg->dateEdit->setDate(kChosen);
            onNextModal([&](QWidget *l) {
                QCOMPARE(l, static_cast<QWidget *>(log));
                // Read while the window is open, since a child widget's isVisible() is false once
                // its window is hidden.
                actionsShown = log->actionsButton->isVisible();
                archiveDate = log->archiveDate;
                log->archiveTemporaryAction->trigger();
            });
            dlg->okButton->click();
        });
        billing::N68Click();
        QVERIFY(actionsShown);
        QCOMPARE(archiveDate, kChosen);
        QVERIFY(!log->actionsButton->isVisible());
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Отправить найденых временно проживающих жильцов в архив?"),
                                              QStringLiteral("Данные успешно отправлены в архив")}));
        QCOMPARE(scalar(QStringLiteral("select GILEC_ARHIVE from T_GILEC where GILEC_NPP = ?"), {temp}), 1);
        QCOMPARE(scalar(QStringLiteral("select GILEC_ARHIVE from T_GILEC where GILEC_NPP = ?"), {perm}), 0);
        // One permanent resident and one temporary resident still living there.
        QCOMPARE(scalar(QStringLiteral("select LS_KPROG from T_LS where LS_NPP = ?"), {m_flat5}), 1);
        // Down from 2, because the archived resident no longer counts.
        QCOMPARE(scalar(QStringLiteral("select LS_KVPROG from T_LS where LS_NPP = ?"), {m_flat5}), 1);

        // With the last departed resident archived by hand, the residents' section has nothing to
        // show. The benefit stays listed although its holder is archived, as its own mark is still
        // 0.
        run(QStringLiteral("update T_GILEC set GILEC_ARHIVE = 1 where GILEC_NPP = ?"), {perm});
        const QStringList left = billing::expiredDateLines(mainDb(), kChosen);
        // value(0) would also be an empty string for an empty list; the heading checked next rules
        // that out.
        QCOMPARE(left.value(0), QString());
        QCOMPARE(left.value(1), QStringLiteral("Окончившиеся льготы c 14.03.2009"));
    }

    // A failure after any statement or before the commit leaves every mark
    // and count as it was.
    void failureChangesNothing_data()
    {
        // `step` is the name runArchive passes to its callback, and `after` says at which
        // occurrence of that name the failure is thrown.
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("after");
        QTest::newRow("all, first statement") << int(richtext::ArchiveScope::All) << "updated" << 1;
        QTest::newRow("all, third statement") << int(richtext::ArchiveScope::All) << "updated" << 3;
        QTest::newRow("temporary, before commit") << int(richtext::ArchiveScope::TemporaryResidents) << "recounted" << 1;
    }
    void failureChangesNothing()
    {
        QFETCH(int, scope);
        QFETCH(QString, step);
        QFETCH(int, after);
        const int temp = resident(m_flat5, QStringLiteral("Временный"), d(2009, 1, 1), 1);
        const int lg = benefit(m_flat5, temp, m_kind, {d(2009, 1, 1), d(2009, 1, 1), fb::Value(), fb::Value()});
        run(QStringLiteral("update T_LS set LS_KVPROG = 1 where LS_NPP = ?"), {m_flat5});
        int seen = 0;
        bool threw = false;
        try {
            richtext::runArchive(mainDb(), richtext::ArchiveScope(scope), kChosen, [&](const QString &s) {
                // `seen` grows only when the name matches, because && stops early. With "updated"
                // and 3, the first two matches pass and the third throws.
                if (s == step && ++seen == after)
                    throw std::runtime_error("injected");
            });
        } catch (const std::runtime_error &) {
            threw = true;
        }
        // Proves that the step was reached and that runArchive let the exception out to its
        // caller.
        QVERIFY(threw);
        // Checks two columns at once: 0 * 10 + 1 = 1 means not archived and still temporary, while
        // an archived row would give 11.
        QCOMPARE(scalar(QStringLiteral("select GILEC_ARHIVE * 10 + GILEC_TIPPROG_ID from T_GILEC where GILEC_NPP = ?"),
                        {temp}),
                 1);
        QCOMPARE(scalar(QStringLiteral("select LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ?"), {lg}), 0);
        QCOMPARE(scalar(QStringLiteral("select LS_KVPROG from T_LS where LS_NPP = ?"), {m_flat5}), 1);
        // The same run without the failure goes through.
        richtext::runArchive(mainDb(), richtext::ArchiveScope(scope), kChosen);
        // The count falls from 1 to 0 under either scope, so the unchanged values above came from
        // the failure and not from data that had nothing to archive.
        QCOMPARE(scalar(QStringLiteral("select LS_KVPROG from T_LS where LS_NPP = ?"), {m_flat5}), 0);
    }

    // Nothing found: only the message, the log window stays closed.
    void nothingFound()
    {
        // Leaving on the chosen day itself does not count, so the list comes out empty.
        resident(m_flat5, QStringLiteral("Равный"), d(2009, 3, 14));
        msg::Script script;
        bool logShown = false;
        onNextModal([&](QWidget *w) {
            auto *dlg = qobject_cast<DateChoiceDialog *>(w);
            QVERIFY(dlg);
            dlg->dateEdit->setDate(kChosen);
            dlg->okButton->click();
        });
        QTimer probe;
        // Samples the log window from the event loops that run inside N68Click. The flag is only
        // ever raised, so a window that opened and closed again between checks of the result would
        // still be remembered if a tick saw it.
        connect(&probe, &QTimer::timeout, this, [&] { logShown = logShown || formRichText()->isVisible(); });
        probe.start(1);
        billing::N68Click();
        QVERIFY(!logShown);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Данные с просреченными датами ненайдены.")});
        QCOMPARE(script.shown().value(0).caption, QStringLiteral("Орвета:Кверант"));
    }
};

int main(int argc, char **argv)
{
    // Widgets need a QApplication, so it is created before the test object. The result of qExec
    // becomes the exit code, which is non-zero when tests fail.
    QApplication qa(argc, argv);
    TestExpiredDates tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_expireddates.moc"
