// The code-built report commands of the main menu driven as a user drives
// them (dialogs, OK, cancel), the detail reports opened from the previews of
// the two account lists, and the provider benefit-loss reports.
#include "../selections/selectionfixture.h"
#include "tablerows.h"

#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "reports/frame.h"
#include "reports/kindcommands.h"
#include "reports/ledgerstatements.h"
#include "reports/statementframe.h"
#include "selections/reportaccounts.h"
#include "selections/fieldsets.h"
#include "selections/reportdialogs.h"
#include "selections/sumedit.h"
#include "shell/accounttexts.h"
#include "shell/application.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QSpinBox>

using namespace fixture;

namespace {

// The folder above Report, located from the test's source or build place and not from the working
// directory. absoluteFilePath does not clean the path, so the result still ends in "/..": fine for
// opening files, but not for comparing with another path as text.
QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

// Takes a number with a point, as "12.50", while the reports print the same sum as "12,50". The
// parse result is dereferenced at once, so the text must be a valid decimal. Text keeps the sums
// exact where a double literal might not.
Decimal money(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Months count from 0, so January 2011 is (0, 2011) and December is (11, 2011). The row goes to
// the charges database.
void addPeriod(int month0, int year, const QString &name)
{
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {name, month0, year}, &chargesDb());
}

// Writes one payment to the charges database. The register date decides whether a report's range
// takes it; the register number is 1 in each row, so payments here differ by account, service,
// date and sum alone.
void addPayment(int account, int service, const QDate &date, const char *sum)
{
    run(QStringLiteral("insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, KOPLATEOPLAT_PAY_REESTR_NPP,"
                       " KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT) values (?, ?, 1, ?, ?)"),
        {account, service, date, money(sum)}, &chargesDb());
}

// The one name fills both the full and the short column, so a test sees the same text whichever of
// the two a report prints. Unlike the two helpers above, it does not pass the charges database.
void addService(int code, const QString &name, int npp)
{
    run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_NAME_SHORT, USLUGS_NPP) values (?, ?, ?, ?)"),
        {code, name, name, npp});
}

// The previews shown from now on, by their report's title, in the order
// they were shown.
class PreviewLog : public QObject {
public:
    // A filter on the application object sees the events of every object in the main thread, so
    // previews are caught without the commands knowing of the log. It needs a QApplication, which
    // main creates before the tests.
    PreviewLog() { qApp->installEventFilter(this); }
    // The filter goes first, so that deleting the windows sends nothing back into a half-destroyed
    // log. The log owns the previews it saw: a PreviewWindow pointer kept by a test is dead once
    // its log leaves scope.
    ~PreviewLog() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<report::PreviewWindow> &w : windows)
            if (w)
                delete w.data();
    }
    // Grows in step with windows, one title for each window. The titles are copies and stay
    // readable after a window is destroyed.
    QStringList titles;
    // QPointer turns null when a window is destroyed elsewhere, which is what lets the destructor
    // skip it instead of deleting it twice.
    QList<QPointer<report::PreviewWindow>> windows;
    // Null when nothing was shown and also when the latest window is already destroyed. The tests
    // that dereference it first make sure that their command showed a preview.
    report::PreviewWindow *last() const { return windows.isEmpty() ? nullptr : windows.last().data(); }

protected:
    // A window can get several Show events, for instance when hidden and shown again; the contains
    // check records it at the first one. The title is read at that moment, so the report must be
    // in the window before it is shown.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *w = qobject_cast<report::PreviewWindow *>(o); w && !windows.contains(w)) {
                windows << w;
                titles << w->report().title;
            }
        // False lets the event go on to its object. True would swallow it, and this filter stands
        // before every object of the application.
        return false;
    }
};

// Runs a command's row; each dialog step gets the next modal window.
report::PreviewWindow *runRow(const char *item)
{
    // An unknown item stops the whole program through qFatal: QVERIFY expands to a plain return
    // and cannot be used in a function that returns a value.
    const reports::KindCommand *c = reports::findKindCommand(QString::fromLatin1(item));
    if (!c)
        qFatal("no row %s", item);
    // Dialogs opened by the command run inside this call, so their answers have to be queued with
    // onNextModal beforehand. The result is null when the user cancels or the report cannot be
    // built, as the tests of N53 and N54 show.
    return reports::runKindCommand(*c);
}

// Sets the range of a period dialog by position in its lists and says OK.
void chooseRange(QWidget *w, int from, int to)
{
    // Positions equal zero-based months, because init adds the twelve months of 2011 in order:
    // chooseRange(w, 2, 4) asks for 1 March to 31 May 2011.
    auto *d = qobject_cast<selections::ReportDialog *>(w);
    // A failed check returns from this helper only, not from the test that queued it; the dialog
    // then gets no OK from here.
    QVERIFY(d);
    d->fromCombo->setCurrentIndex(from);
    d->toCombo->setCurrentIndex(to);
    d->ok();
}

// Accepts the dialog with the values it opened with, for tests where the range and the selection
// do not matter.
void okay(QWidget *w)
{
    auto *d = qobject_cast<selections::ReportDialog *>(w);
    QVERIFY(d);
    d->ok();
}

void withSelection(QWidget *w, int key)
{
    auto *d = qobject_cast<selections::ReportDialog *>(w);
    QVERIFY(d);
    // A spin box clamps setValue to its range, so the minimum is lowered first; otherwise a key of
    // -1 could silently turn into the old minimum. In these tests 0 means no selection, -1 every
    // account, and a positive key a stored selection.
    d->otborKey->setMinimum(-100000);
    d->otborKey->setValue(key);
    d->ok();
}

// The click a preview would report for a text in a data line. The account travels as text in the
// tag; account 0 gives an empty tag, which stands for a text that belongs to no account.
report::ClickInfo clickOn(int account)
{
    report::ClickInfo c;
    c.object = QStringLiteral("Memo1");
    c.band = QStringLiteral("MasterData1");
    c.tag = account ? QString::number(account) : QString();
    c.kind = report::ObjectKind::Memo;
    return c;
}

} // namespace

// Commands hand their results on through application-wide state: the fields of app(), reportVars
// and dialogs fetched by name, which stay the same objects from one command to the next. The tests
// therefore check that state after a run, and often plant an old value beforehand to prove that
// the command replaces it.
class TestKindCommands : public QObject {
    Q_OBJECT
    Base f;

private slots:
    // Runs before each test and each data row. What a command may leave behind is reset here:
    // N175, for one, sets HideMainPageHeader, and a KeyHeld left true would turn a plain click
    // into a drill-down.
    void init()
    {
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        app().HideMainPageHeader = false;
        app().KeyHeld = false;
        // The month number in the name is one higher than the stored one: m = 2 is stored as 2 and
        // named "Месяц 3 2011". Range tests rely on these twelve rows and their order.
        for (int m = 0; m < 12; ++m)
            addPeriod(m, 2011, QStringLiteral("Месяц %1 2011").arg(m + 1));
    }
    void cleanup()
    {
        // Commands set a wait cursor while they work. Checked after each test, this catches a
        // path, such as a cancel or an error, that ends without restoring it.
        QVERIFY(!QApplication::overrideCursor());
        f.stop();
    }

    // Months are zero-based and days are real dates: 11 and 2009 with 0 and 2010 is December 2009
    // to January 2010, so 2009-12-01 to 2010-01-31. The two February rows hold the leap rule
    // apart, 29 days in 2008 and 28 in 2010.
    void monthBounds_data()
    {
        QTest::addColumn<int>("mf");
        QTest::addColumn<int>("yf");
        QTest::addColumn<int>("mt");
        QTest::addColumn<int>("yt");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("leap February") << 1 << 2008 << 1 << 2008 << QDate(2008, 2, 1) << QDate(2008, 2, 29);
        QTest::newRow("plain February") << 1 << 2010 << 1 << 2010 << QDate(2010, 2, 1) << QDate(2010, 2, 28);
        QTest::newRow("over a new year") << 11 << 2009 << 0 << 2010 << QDate(2009, 12, 1) << QDate(2010, 1, 31);
        QTest::newRow("March to April") << 2 << 2011 << 3 << 2011 << QDate(2011, 3, 1) << QDate(2011, 4, 30);
    }
    void monthBounds()
    {
        QFETCH(int, mf);
        QFETCH(int, yf);
        QFETCH(int, mt);
        QFETCH(int, yt);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The two ends are computed independently, each from its own month and year, so the year
        // of one end must not leak into the other.
        QCOMPARE(reports::firstDayOf(mf, yf), from);
        QCOMPARE(reports::lastDayOf(mt, yt), to);
    }

    // Collects the menu items of both command tables and checks that each is registered as a
    // window or command that can be opened.
    void everyRowEnablesItsItem()
    {
        QStringList items;
        for (const reports::KindCommand &c : reports::kindCommands())
            items << c.item;
        for (const reports::ProviderCommand &c : reports::providerCommands())
            items << c.item;
        // N129 is run through findStatement, see antennaByHouses, so it is in neither table and is
        // added by hand.
        items << QStringLiteral("N129");
        // A fixed total, so a row added to or lost from either table shows up here; change the
        // number together with the tables.
        QCOMPARE(items.size(), 25 + 5);
        for (const QString &i : items)
            QVERIFY2(windows::isRegistered(i), qPrintable(i));
        // A set drops repeats, so equal sizes mean that no item stands twice, within one table or
        // across both.
        QCOMPARE(int(QSet<QString>(items.begin(), items.end()).size()), int(items.size()));
    }

    void paymentsByDateSetTheRegisterDates()
    {
        PreviewLog log;
        // Checks made while the dialog is open, because the percent fields are hidden just for
        // this report: the same dialog object serves the other payment lists and gets them back
        // afterwards.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<selections::PercentConditionDialog *>(w);
            QVERIFY(d);
            QVERIFY(d->sumEdit->isHidden());
            QVERIFY(d->sumLabel->isHidden());
            QVERIFY(QApplication::overrideCursor()); // from the start of the command
            chooseRange(w, 2, 3);
        });
        QVERIFY(runRow("N52"));
        // Positions 2 and 3 give the first day of March and the last day of April. The month
        // fields keep the zero-based 2 and 3, while periodb and periode carry the period names,
        // which count from 1.
        QCOMPARE(app().ReportDateFrom, QDate(2011, 3, 1));
        QCOMPARE(app().ReportDateTo, QDate(2011, 4, 30));
        QCOMPARE(app().ReportMonthFrom, 2);
        QCOMPARE(app().ReportMonthTo, 3);
        QCOMPARE(app().ReportKind, QStringLiteral("VseOplatiLSDate"));
        QCOMPARE(app().reportVars.value("periodb").toString(), QStringLiteral("Месяц 3 2011"));
        QCOMPARE(app().reportVars.value("periode").toString(), QStringLiteral("Месяц 4 2011"));
        // No selection was chosen, so the label variable is empty.
        QCOMPARE(app().reportVars.value("otbor").toString(), QString());
        QCOMPARE(log.windows.size(), 1);
        auto *d = windows::instanceAs<selections::PercentConditionDialog>(QStringLiteral("AViborSummaP"));
        // isHidden tells whether the field itself was hidden, whatever its window does. isVisible
        // would be false here in any case, since the dialog is closed by now.
        QVERIFY(!d->sumEdit->isHidden());
    }

    void aCancelledPaymentListLeavesThePercentVisible()
    {
        // Cancelling makes the command return null. What matters is the state this leaves in the
        // shared dialog, which the next command, N49, opens again.
        onNextModal([](QWidget *w) { qobject_cast<selections::ReportDialog *>(w)->cancel(); });
        QVERIFY(!runRow("N53"));
        bool shown = false;
        Decimal value;
        // The values are copied out and checked after the run, when the dialog has closed: a
        // QVERIFY inside the lambda would leave just the lambda.
        onNextModal([&](QWidget *w) {
            auto *d = qobject_cast<selections::PercentConditionDialog *>(w);
            shown = !d->sumEdit->isHidden() && !d->sumLabel->isHidden();
            value = d->sumEdit->value();
            chooseRange(w, 0, 1);
        });
        PreviewLog log;
        QVERIFY(runRow("N49"));
        QVERIFY(shown);
        // The percent stands at 100 when the dialog opens and is accepted unchanged, so it reaches
        // ReportPercent as 100 and the template variable as "100,00".
        QCOMPARE(value, Decimal::fromInt(100));
        QCOMPARE(app().ReportPercent, Decimal::fromInt(100));
        QCOMPARE(app().reportVars.value("procent").toString(), QStringLiteral("100,00"));
        // 0 again once the preview is shown.
        QCOMPARE(windows::instanceAs<selections::PercentConditionDialog>(QStringLiteral("AViborSummaP"))->sumEdit->value(),
                 Decimal::fromInt(0));
    }

    void aMissingTemplateCancelledShowsNothing()
    {
        // A new folder under the test's database folder holds no templates, so pointing
        // ProgramFolder at it makes the template lookup fail.
        const QString empty = QDir(app().DbFolder).filePath(QStringLiteral("noprogram"));
        QDir().mkpath(empty);
        app().ProgramFolder = empty;
        msg::Script answers;
        filechoice::Script files; // no answer: the choice is cancelled
        onNextModal([](QWidget *w) { chooseRange(w, 0, 0); });
        PreviewLog log;
        QVERIFY(!runRow("N54"));
        QCOMPARE(log.windows.size(), 0);
        // Exactly one request: the user is asked for the template once, and a cancelled choice is
        // not asked again.
        QCOMPARE(files.requests().size(), 1);
        QVERIFY(!QApplication::overrideCursor());
        auto *d = windows::instanceAs<selections::PercentConditionDialog>(QStringLiteral("AViborSummaP"));
        // The failure comes after the dialog was accepted, on another path than a cancel, and has
        // to bring the percent fields back as well.
        QVERIFY(!d->sumEdit->isHidden());
        QVERIFY(!d->sumLabel->isHidden());
    }

    // With no selection, the capital list still prints the label with nothing after it, while the
    // summary and the benefit report leave the variable empty. With -1 the text is a prefix only,
    // as the name that follows it is not fixed here.
    void selectionLabels_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("otbor");
        QTest::newRow("capital list, none") << "N122" << 0 << "Наименование выборки: ";
        QTest::newRow("summary, none") << "N101" << 0 << "";
        QTest::newRow("benefits by service, none") << "NOtchLgUsl" << 0 << "";
        QTest::newRow("summary, every account") << "N101" << -1 << "Наименование выборки: ";
    }
    void selectionLabels()
    {
        QFETCH(QString, item);
        QFETCH(int, selection);
        QFETCH(QString, otbor);
        // A planted old value: where an empty label is expected, the command must have overwritten
        // this one and not merely left the variable alone.
        app().reportVars.insert(QStringLiteral("otbor"), QStringLiteral("from an earlier report"));
        onNextModal([selection](QWidget *w) { withSelection(w, selection); });
        PreviewLog log;
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole command. Do not split it off into a pointer variable.
        QVERIFY(runRow(item.toLatin1().constData()));
        const QString shown = app().reportVars.value("otbor").toString();
        if (selection == 0)
            QCOMPARE(shown, otbor);
        else
            QVERIFY2(shown.startsWith(otbor), qPrintable(shown));
    }

    void oneHouseIsRequired()
    {
        const int h = addHouse(5);
        msg::Script answers;
        int housePick = 0;
        // Two dialogs in a row. The answer to the second is queued inside the answer to the first,
        // after its OK and before control returns to the command, which then opens the house
        // choice.
        onNextModal([&](QWidget *w) {
            okay(w);
            onNextModal([&](QWidget *d) {
                auto *hd = qobject_cast<selections::HouseChoiceDialog *>(d);
                QVERIFY(hd);
                QCOMPARE(hd->OneHouseRequired, 1);
                hd->houseName->setCurrentIndex(0); // "По всем домам"
                // Row 0 means all houses. This report needs one, so OK is refused with a message
                // and the dialog stays open for another try.
                hd->ok();
                QVERIFY(hd->isVisible()); // refused, still open
                // houseCode and houseName are parallel lists: the row where the code list holds
                // the house's key is the row to choose in the name list.
                hd->houseName->setCurrentIndex(hd->houseCode->findText(QString::number(h)));
                housePick = hd->chosenHouse();
                hd->ok();
            });
        });
        PreviewLog log;
        QVERIFY(runRow("N175"));
        QVERIFY(answers.texts().contains(QStringLiteral("Данный отчет должен формироваться по одному адресу. Выберите адрес.")));
        QCOMPARE(housePick, h);
        // The chosen house reaches the report through this field; the second half of the test
        // shows the other case, where all houses leave -1 in it.
        QCOMPARE(app().ReportHouseId, h);
        QVERIFY(app().HideMainPageHeader);
        QCOMPARE(app().reportVars.value("otbor").toString(), QStringLiteral("Наименование выборки: "));

        // The owner list by share schemes takes all houses: -1.
        onNextModal([](QWidget *w) {
            okay(w);
            onNextModal([](QWidget *d) {
                auto *hd = qobject_cast<selections::HouseChoiceDialog *>(d);
                QCOMPARE(hd->OneHouseRequired, -1);
                hd->houseName->setCurrentIndex(0);
                hd->ok();
            });
        });
        QVERIFY(runRow("N124"));
        QCOMPARE(app().ReportHouseId, -1);
    }

    void titlesAndBreakdowns()
    {
        // Emptied before the run, so the preset title read later was put there for this command
        // and is not a leftover of the shared dialog.
        auto *fs = windows::instanceAs<selections::FieldSetDialog>(QStringLiteral("AViborField"));
        fs->titleEdit->clear();
        app().reportVars.insert(QStringLiteral("title"), QStringLiteral("старый"));
        QString preset;
        onNextModal([&](QWidget *w) {
            preset = qobject_cast<selections::FieldSetDialog *>(w)->titleEdit->text();
            // The user deletes the preset title. The template variable, planted above with an old
            // title, has to follow to an empty string.
            qobject_cast<selections::FieldSetDialog *>(w)->titleEdit->clear();
            okay(w);
        });
        PreviewLog log;
        runRow("NLsGilec");
        QCOMPARE(preset, QStringLiteral("Составной отчет"));
        QCOMPARE(app().reportVars.value("title").toString(), QString()); // emptied, not kept

        onNextModal([](QWidget *w) {
            okay(w);
            onNextModal([](QWidget *b) {
                auto *bd = qobject_cast<selections::BreakdownDialog *>(b);
                QVERIFY(bd);
                // Sets just the second breakdown; the first is accepted as the dialog offers it
                // and arrives as "Тип договора".
                bd->secondBreakdown->setCurrentText(QStringLiteral("Количество комнат"));
                bd->ok();
            });
        });
        QVERIFY(runRow("N106"));
        QCOMPARE(app().UniversalBreakdown1, QStringLiteral("Тип договора"));
        QCOMPARE(app().UniversalBreakdown2, QStringLiteral("Количество комнат"));
    }

    void theServicesListAsksNothing()
    {
        // No answer is queued, since this command is expected to open its preview without a
        // dialog.
        PreviewLog log;
        QVERIFY(runRow("N65"));
        QCOMPARE(app().ReportKind, QStringLiteral("uslugipols"));
    }

    // ------------------------------------------------------------ the drill-down

    void theHeldKey_data()
    {
        // Event type, key and modifiers travel as int, which QTest columns take without
        // registering the Qt enums; theHeldKey casts them back. Each row gives the flag before the
        // event and the flag expected after it.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("Ctrl down") << int(QEvent::KeyPress) << int(Qt::Key_Control) << int(Qt::ControlModifier) << false << true;
        QTest::newRow("Ctrl up") << int(QEvent::KeyRelease) << int(Qt::Key_Control) << 0 << true << false;
        QTest::newRow("a letter down") << int(QEvent::KeyPress) << int(Qt::Key_A) << 0 << false << true;
        // Alt, F10 and a letter pressed with Alt leave the flag alone, whereas Ctrl or a plain
        // letter raises it.
        QTest::newRow("Alt down") << int(QEvent::KeyPress) << int(Qt::Key_Alt) << int(Qt::AltModifier) << false << false;
        QTest::newRow("Alt up keeps a held key") << int(QEvent::KeyRelease) << int(Qt::Key_Alt) << 0 << true << true;
        QTest::newRow("F10 down") << int(QEvent::KeyPress) << int(Qt::Key_F10) << 0 << false << false;
        QTest::newRow("Alt+X down") << int(QEvent::KeyPress) << int(Qt::Key_X) << int(Qt::AltModifier) << false << false;
    }
    void theHeldKey()
    {
        QFETCH(int, type);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, before);
        QFETCH(bool, after);
        QKeyEvent e(QEvent::Type(type), key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(heldkey::after(before, &e), after);
        // The same event marked as auto-repeat must change nothing, whatever the row: for "Ctrl
        // down" the flag stays false, although the first press would have set it.
        QKeyEvent repeat(QEvent::Type(type), key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QCOMPARE(heldkey::after(before, &repeat), before);
    }

    // The payment list by account reads its sums from its dialog's OK, on a
    // connection of its own, while the selection step writes the lists; the
    // build takes them only for its own dates, and the hook is gone once the
    // command ends (the same dialog serves the other payment lists).
    void thePaymentListReadsItsSumsAhead()
    {
        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        addService(901, QStringLiteral("Отопление"), 1);
        addPayment(a, 901, QDate(2011, 3, 1), "10.00");
        // 31 May is the last day of the range and still counts, which checks that the upper end is
        // inclusive.
        addPayment(a, 901, QDate(2011, 5, 31), "2.50");
        addPayment(b, 901, QDate(2011, 6, 1), "7.00"); // after May
        auto *dialog = windows::instanceAs<selections::PercentConditionDialog>(QStringLiteral("AViborSummaP"));

        // Sums of other dates read ahead are not taken.
        reports::openPaymentListAhead();
        // June alone would give 7.00. The build below is for March to May, so it has to set these
        // sums aside and read its own: 10.00 + 2.50 = 12.50.
        reports::readPaymentListAhead(QDate(2011, 6, 1), QDate(2011, 6, 30));
        // prepareKind takes no dates; the build reads them from app(), so they are set by hand
        // here in place of a dialog.
        app().ReportDateFrom = QDate(2011, 3, 1);
        app().ReportDateTo = QDate(2011, 5, 31);
        auto built = reports::prepareKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"));
        QVERIFY(built);
        QCOMPARE(built->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "12,50"}));
        // Those of its dates are, once: a payment written since is in the
        // next build, which reads for itself.
        reports::readPaymentListAhead(QDate(2011, 3, 1), QDate(2011, 5, 31));
        built = reports::prepareKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"));
        QCOMPARE(built->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "12,50"}));
        // Written after the sums read ahead were used up. The next build shows 12.50 + 1.25 =
        // 13.75; a second use of the old sums would still show 12.50.
        addPayment(b, 901, QDate(2011, 4, 2), "1.25");
        built = reports::prepareKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"));
        QCOMPARE(built->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "13,75"}));
        // Ends what openPaymentListAhead began, so the command run below starts with nothing read
        // ahead by hand.
        reports::dropPaymentListAhead();

        PreviewLog log;
        bool hooked = false;
        onNextModal([&](QWidget *w) {
            // The hook exists only while the command runs, so it is looked at from inside the
            // dialog and again, as gone, after the command.
            hooked = bool(dialog->beforeSelectionStep);
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            d->fromCombo->setCurrentIndex(2);
            d->toCombo->setCurrentIndex(4);
            withSelection(w, -1);
        });
        QVERIFY(runRow("N53"));
        QVERIFY(hooked);
        QVERIFY(!dialog->beforeSelectionStep);
        QVERIFY(!dialog->listWriter); // the other payment lists write theirs as before
        const report::PreparedReport &shown = log.last()->report();
        // Each account line has two texts, so 4 texts are two accounts.
        QCOMPARE(shown.textsOfBand(QStringLiteral("MasterData1")).size(), 4); // both accounts
        QCOMPARE(shown.textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "13,75"}));

        onNextModal([&](QWidget *w) {
            // The same dialog opened by another payment list, which must not find the hook of N53.
            hooked = bool(dialog->beforeSelectionStep);
            chooseRange(w, 5, 5);
        });
        QVERIFY(runRow("N54"));
        QVERIFY(!hooked);
    }

    // The sums the payment list reads ahead at its dialog's OK come from a
    // ledger with no account waiting for its rebuild: while one stays held
    // (another user has its closing balances), the command ends there,
    // naming it, with nothing read, written or shown.
    void thePaymentListReadsNothingAheadWhileAnAccountWaits()
    {
        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("17"), h, 1);
        addService(901, QStringLiteral("Отопление"), 1);
        addPayment(a, 901, QDate(2011, 3, 1), "10.00");
        // The account gets a closing balance row, for the other connection to hold, and a row in
        // the waiting table, which marks it for a rebuild.
        run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_SUMMA) values (?, 1)"), {a});
        run(QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {a});
        testsupport::RowHold other(f.set->mainPath());
        // An uncommitted delete keeps the balance row locked, so the rebuild cannot replace it and
        // the account stays waiting.
        other.take(QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), a);

        PreviewLog log;
        msg::Script answers;
        auto *dialog = windows::instanceAs<selections::PercentConditionDialog>(QStringLiteral("AViborSummaP"));
        onNextModal([&](QWidget *w) { chooseRange(w, 2, 4); });
        QVERIFY(!runRow("N53"));
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().at(0).contains(QStringLiteral("л/с 17 ждут пересчета")), qPrintable(answers.texts().at(0)));
        // The dialog got its OK, but the command ended at that step, so it counts as not accepted
        // and no preview follows.
        QCOMPARE(dialog->Accepted, 0);
        QVERIFY(log.windows.isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(1));
        // Undoes the delete and frees the row before cleanup stops the database.
        other.rollback();
    }

    // The payment list by account builds from the accounts its selection
    // chose while the lists are written beside it. A write refused in
    // either database fails the command (told, nothing shown) and leaves
    // both old lists whole; once written, the pages are those built from
    // the written lists. A list of every account writes each database's
    // list once the build's reads of it are over, the two side by side.
    void thePaymentListBuildsWhileItsListsAreWritten_data()
    {
        QTest::addColumn<bool>("inCharges");
        QTest::addColumn<bool>("everyAccount");
        QTest::newRow("main list refused") << false << false;
        QTest::newRow("charges list refused") << true << false;
        QTest::newRow("every account, main list refused") << false << true;
        QTest::newRow("every account, charges list refused") << true << true;
    }
    void thePaymentListBuildsWhileItsListsAreWritten()
    {
        QFETCH(bool, inCharges);
        QFETCH(bool, everyAccount);
        const int h = addHouse(1);
        // The last argument is the value that the condition LS_KOMLS > 2 tests: 1, 3 and 4, so the
        // selection takes b and c and leaves a out.
        const int a = addAccount(QStringLiteral("1"), h, 1, QString(), 1);
        const int b = addAccount(QStringLiteral("2"), h, 2, QString(), 3);
        const int c = addAccount(QStringLiteral("3"), h, 3, QString(), 4);
        addService(901, QStringLiteral("Отопление"), 1);
        addPayment(a, 901, QDate(2011, 3, 1), "10.00");
        addPayment(b, 901, QDate(2011, 4, 2), "2.50");
        addPayment(c, 901, QDate(2011, 5, 31), "7.00");
        addPayment(c, 901, QDate(2011, 6, 1), "100.00"); // after May
        const int big = addSelection(QStringLiteral("Больше двух комнат"));
        addCondition(big, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        const int user = app().CurrentUserId;
        // Lists are compared sorted, as the order in which their rows are written is not part of
        // the rule.
        const QList<int> every = sorted({a, b, c});
        // The old lists: every account, or the selection's when every
        // account is asked for.
        const int asked = everyAccount ? -1 : big;
        const QList<int> old = everyAccount ? sorted({b, c}) : every;
        const QList<int> written = everyAccount ? every : sorted({b, c});
        // Writes the old lists with the opposite choice: the selection when every account is asked
        // for, every account otherwise. Old and new lists then differ in both cases, and a wrong
        // or partial write is seen.
        QVERIFY(selections::runSelectionStep(everyAccount ? big : -1));

        fb::Database &refusing = inCharges ? chargesDb() : mainDb();
        fb::executeDdl(refusing, QStringLiteral("create exception NO_LIST 'список не принят'"));
        // The trigger refuses rows of the asked selection alone and is created after the old list
        // was written, so it strikes just the write under test, in one of the two databases.
        fb::executeDdl(refusing, QStringLiteral("create trigger T_OTBORLS_REPORT_NO for T_OTBORLS_REPORT before insert as "
                                                "begin if (new.OTBORLS_REPORT_OTBOR_ID = %1) then exception NO_LIST; end")
                                     .arg(asked));
        // Used for both runs, so the refused command and the one that succeeds differ in nothing
        // but the trigger.
        const auto answer = [asked](QWidget *w) {
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            d->fromCombo->setCurrentIndex(2);
            d->toCombo->setCurrentIndex(4);
            withSelection(w, asked);
        };
        PreviewLog log;
        {
            msg::Script answers;
            onNextModal(answer);
            QVERIFY(!runRow("N53"));
            QCOMPARE(log.windows.size(), 0);
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Ошибка!")});
            // From here to the end of the block "log" is the error log file and hides the preview
            // log, whose windows are therefore counted above.
            QFile log(errorlog::filePath(app().DbFolder));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("NO_LIST")); // the refusal itself, logged
        }
        // Both databases are checked although one refused: the other's write must not stay behind
        // alone.
        QCOMPARE(sorted(listOf(user, mainDb())), old);
        QCOMPARE(sorted(listOf(user, chargesDb())), old);

        // With the trigger gone the same command goes through, which also shows that the failed
        // run left nothing that blocks the next.
        fb::executeDdl(refusing, QStringLiteral("drop trigger T_OTBORLS_REPORT_NO"));
        onNextModal(answer);
        QVERIFY(runRow("N53"));
        QCOMPARE(sorted(listOf(user, mainDb())), written);
        QCOMPARE(sorted(listOf(user, chargesDb())), written);
        const report::PreparedReport &shown = log.last()->report();
        // Every account: 10.00 + 2.50 + 7.00 = 19.50. The selection, b and c: 2.50 + 7.00 = 9.50.
        // The June payment of 100.00 is in neither.
        QCOMPARE(shown.textsOfBand(QStringLiteral("ReportSummary1")),
                 (QStringList{"Итого", everyAccount ? "19,50" : "9,50"}));
        // The same build reading the written list.
        const auto fromLists = reports::prepareKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"));
        // Uses the dates the command left in app(), so both builds cover March to May and can be
        // compared page by page and text by text.
        QVERIFY(fromLists);
        QCOMPARE(shown.pageCount(), fromLists->pageCount());
        QCOMPARE(shown.texts(), fromLists->texts());
        QCOMPARE(shown.textsOfBand(QStringLiteral("MasterData1")).size(), 2 * int(written.size()));
    }

    void paymentDetailOfItsOwnPreview()
    {
        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        addService(901, QStringLiteral("Отопление"), 1);
        addService(902, QStringLiteral("Вода"), 2);
        addPayment(a, 901, QDate(2011, 3, 1), "10.00");
        // Paid on the last day of the range, as the first payment is on the first day; both ends
        // belong to it.
        addPayment(a, 902, QDate(2011, 5, 31), "2.50");
        addPayment(a, 901, QDate(2011, 6, 1), "100.00");  // after May
        addPayment(a, 902, QDate(2011, 2, 28), "100.00"); // before March
        addPayment(b, 901, QDate(2011, 4, 1), "7.00");

        PreviewLog log;
        onNextModal([](QWidget *w) { chooseRange(w, 2, 4); });
        report::PreviewWindow *first = runRow("N53");
        QVERIFY(first);
        // The detail report hangs on this callback of the preview, so the test can call it
        // directly with a made-up click.
        QVERIFY(first->onObjectClick);

        // A plain click opens nothing; nor does one with Alt held.
        first->onObjectClick(clickOn(a));
        QCOMPARE(log.windows.size(), 1);
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        // The flag goes through the same function as in the program. Alt leaves it false, so the
        // click that follows opens nothing.
        app().KeyHeld = heldkey::after(app().KeyHeld, &alt);
        first->onObjectClick(clickOn(a));
        QCOMPARE(log.windows.size(), 1);

        // A later report with other dates, then Ctrl+click in the first one.
        onNextModal([](QWidget *w) { chooseRange(w, 5, 5); });
        // N52 for June replaces the application's report dates. The first preview must still give
        // its detail for March to May, so it cannot read its dates from app() at click time.
        QVERIFY(runRow("N52"));
        QCOMPARE(log.windows.size(), 2);
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        app().KeyHeld = heldkey::after(app().KeyHeld, &ctrl);
        first->onObjectClick(clickOn(a));
        QCOMPARE(log.windows.size(), 3);
        const report::PreparedReport &detail = log.last()->report();
        // March to May for account a: 10.00 of heating and 2.50 of water. With the June dates of
        // the later report it would be 100.00.
        QCOMPARE(detail.textsOfBand(QStringLiteral("MasterData1")), (QStringList{"Отопление", "10,00", "Вода", "2,50"}));
        QCOMPARE(detail.textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "12,50"}));
        QCOMPARE(reports::lastDrillDownKey(), a);
        // Building the detail may use ReportKind for itself, but has to put back the value of the
        // last command, here that of N52.
        QCOMPARE(app().ReportKind, QStringLiteral("VseOplatiLSDate")); // the last command's kind, back

        // The preview's next detail runs the statements its first prepared:
        // the other account's address and sums.
        first->onObjectClick(clickOn(b));
        QCOMPARE(log.windows.size(), 4);
        const report::PreparedReport &second = log.last()->report();
        QCOMPARE(second.textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "7,00"}));
        // value(0) gives an empty string when the band has no texts, so a missing header fails the
        // comparison instead of stopping the program.
        QCOMPARE(second.textsOfBand(QStringLiteral("MasterHeader1")).value(0),
                 QStringLiteral("Поступления по услугам ") + AccountAddress(b));

        // Without an account in the tag, or not a text: nothing, no message.
        msg::Script answers;
        // The key is still held here, so these clicks are refused for the missing account and for
        // the object kind. The second has a valid tag and differs in its kind alone.
        first->onObjectClick(clickOn(0));
        report::ClickInfo line = clickOn(a);
        line.kind = report::ObjectKind::Line;
        first->onObjectClick(line);
        QCOMPARE(log.windows.size(), 4);
        QCOMPARE(answers.shown().size(), 0);
        app().KeyHeld = false;
    }

    void lossDetail()
    {
        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        addService(901, QStringLiteral("Отопление"), 1);
        addService(902, QStringLiteral("Вода"), 2);
        const int veteran = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Ветеран') returning LG_NPP")));
        const int disabled = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Инвалид') returning LG_NPP")));
        const auto loss = [](int account, int lg, int code, const char *sum) {
            run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LG_ID,"
                               " LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_SUMMA) values (?, ?, ?, ?)"),
                {account, lg, code, money(sum)});
        };
        // Two rows of the same account, benefit and service: the detail adds them up to one line
        // of 11.00.
        loss(a, veteran, 901, "10.00");
        loss(a, veteran, 901, "1.00");
        loss(a, disabled, 902, "3.00");
        loss(b, veteran, 901, "500.00");
        // A recalculation for a service in which this benefit has no loss row. The line must still
        // appear, with 0,00 in the loss column and -2,00 in the next.
        run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_LG_ID,"
                           " LGPOTERIFULLPER_USLUGS_ID, LGPOTERIFULLPER_SUMMA) values (?, ?, 902, -2.00)"),
            {a, veteran});

        reports::DetailContext ctx;
        ctx.kind = reports::DetailKind::BenefitLosses;
        auto r = reports::prepareDetail(ctx, a);
        QVERIFY(r);
        // One footer follows the lines of each benefit: two lines for the first, one for the
        // second, then the summary.
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "MasterData1", "MasterData1", "MasterFooter1", "MasterData1",
                                              "MasterFooter1", "ReportSummary1"}));
        // Five texts a line: the service, an empty one, the losses, the recalculation and their
        // sum, as in 0,00 and -2,00 giving -2,00.
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"Отопление", "", "11,00", "0,00", "11,00", "Вода", "", "0,00", "-2,00", "-2,00", "Вода", "",
                              "3,00", "0,00", "3,00"}));
        // 11.00 - 2.00 + 3.00 = 12.00. The 500.00 of account b is not part of it.
        QVERIFY(r->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("12,00")));
        QCOMPARE(app().reportVars.value("ls_otbor").toString(), QString());

        // Nothing found: the header and zero totals.
        const int empty = addAccount(QStringLiteral("3"), h, 3);
        r = reports::prepareDetail(ctx, empty);
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "ReportSummary1"}));
        QVERIFY(r->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("0,00")));

        // The selection of the list: only the current user's listed accounts.
        ctx.selection = true;
        // The account is listed, but for user 2, so the current user's list does not contain it
        // and the detail comes out empty.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, ?)"), {a});
        r = reports::prepareDetail(ctx, a);
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "ReportSummary1"}));

        // The details of one preview share their prepared statements, and
        // each still reads what was committed since the one before.
        ctx.selection = false;
        // From here on the context carries one set of statements through the next three details.
        ctx.statements = reports::newDetailStatements();
        r = reports::prepareDetail(ctx, b);
        QVERIFY(r->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("500,00")));
        loss(b, veteran, 901, "1.25");
        r = reports::prepareDetail(ctx, b);
        // 500.00 + 1.25 = 501.25: reusing a prepared statement must not reuse its old result.
        QVERIFY(r->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("501,25")));
        // Back to the other account with the same statements: the account is bound anew each time,
        // so the total is 12.00 again.
        r = reports::prepareDetail(ctx, a);
        QVERIFY(r->textsOfBand(QStringLiteral("ReportSummary1")).contains(QStringLiteral("12,00")));
    }

    // ------------------------------------------------------------ providers

    void antennaSummaryShowsThreePreviewsAndStoresNothing_data()
    {
        QTest::addColumn<int>("selection");
        QTest::newRow("no selection") << 0;
        QTest::newRow("every account") << -1;
    }
    void antennaSummaryShowsThreePreviewsAndStoresNothing()
    {
        QFETCH(int, selection);
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NDOG_ANT, ASSIST_NDOG_RAD) values (1, 'A-17', 'R-5')"));
        // A marker row: the count is still 1 after the command, which shows that it added nothing
        // to this table and did not empty it.
        run(QStringLiteral("insert into T_PLGOT (PLGOT_KODLG_GCGS) values (99)"), {}, &chargesDb());
        // Another planted value; the command has to clear it, as the last check of the test shows.
        app().reportVars.insert(QStringLiteral("abonent"), QStringLiteral("earlier"));
        msg::Script answers;
        onNextModal([selection](QWidget *w) { withSelection(w, selection); });
        PreviewLog log;
        const reports::ProviderCommand &c = reports::providerCommands().at(0);
        // Pins the row that position 0 of the table stands for, so a reordered table fails here
        // with a clear message.
        QCOMPARE(c.item, QStringLiteral("N73"));
        // A city-centre command ran before and left its wide document
        // numbers: the provider's file keeps its own 8 characters.
        app().lossExport.LossExportWideDocNumbers = true;
        reports::runProviderCommand(c);
        QVERIFY(!app().lossExport.LossExportWideDocNumbers);
        QVERIFY(answers.texts().contains(QStringLiteral("Сейчас будет сформирован отчет для печати.")));
        QCOMPARE(log.titles, (QStringList{"Выпадающие доходы по коллективной антенне",
                                          "Сводный отчет по коллективной антенне",
                                          "Сводный отчет по коллективной антенне (файл)"}));
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_PLGOT"), {}, &chargesDb())), 1);
        QCOMPARE(app().reportVars.value("abonent").toString(), QString());
    }

    void listByResidentsWithoutBenefits_data()
    {
        // The row is a position in providerCommands, so a change in the order of that table has to
        // be followed here.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("antenna") << 1 << "Нет льгот по антенне";
        QTest::newRow("radio") << 3 << "Нет льгот по радио";
    }
    void listByResidentsWithoutBenefits()
    {
        QFETCH(int, row);
        QFETCH(QString, message);
        msg::Script answers;
        onNextModal([](QWidget *w) { okay(w); });
        PreviewLog log;
        reports::runProviderCommand(reports::providerCommands().at(row));
        QVERIFY(answers.texts().contains(QStringLiteral("Нет записей по потерям от льгот.")));
        QVERIFY(answers.texts().contains(message));
        // The notice before printing must not come when there is nothing to print; the two
        // messages above take its place.
        QVERIFY(!answers.texts().contains(QStringLiteral("Сейчас будет сформирован отчет для печати.")));
        QCOMPARE(log.windows.size(), 0);
    }

    void antennaByHouses()
    {
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NDOG_ANT, ASSIST_NDOG_RAD) values (1, 'A-17', 'R-5')"));
        const int h = addHouse(7);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        // The two services differ in USLUGS_ID_GCJS, 8 for the antenna and 9 for the radio,
        // besides key and name.
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_ID_GCJS) values (908, 'Антенна', 8)"));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_ID_GCJS) values (909, 'Радио', 9)"));
        const int lg = int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_ANTENNA) values ('Ветеран', 1) returning LG_NPP")));
        // Writes a resident's benefit first and uses its returned key in the loss row, so that the
        // loss leads back to the person and the benefit.
        const auto benefit = [&](int account, int person, int service, const char *sum) {
            const int lgotu = int(scalar(
                QStringLiteral("insert into T_LGOTU (LGOTU_GILEC_ID, LGOTU_LG_ID) values (?, ?) returning LGOTU_NPP"), {person, lg}));
            run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LG_ID,"
                               " LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_LGOTU_ID,"
                               " LGPOTERIFULL_GILEC_ID) values (?, ?, ?, ?, 1, ?, ?)"),
                {account, lg, service, money(sum), lgotu, person});
        };
        benefit(a, 1, 908, "12.50");
        benefit(b, 2, 908, "7.50");
        benefit(b, 3, 909, "100.00"); // radio: not the antenna's
        PreviewLog log;
        const reports::StatementCommand *c = reports::findStatement(QStringLiteral("N129"));
        QVERIFY(c);
        QVERIFY(reports::runStatement(*c));
        QCOMPARE(app().reportVars.value("abonent").toString(), QStringLiteral("A-17"));
        // All texts joined into one string, so that a failed check prints the whole report.
        const QString all = log.last()->report().texts().join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("Абонент № A-17")), qPrintable(all));
        // 12.50 of account a and 7.50 of account b make 20.00 for the one house.
        QVERIFY2(all.contains(QStringLiteral("20,00")), qPrintable(all));
        QVERIFY(log.last()->report().textsOfBand(QStringLiteral("MasterData1")).contains(QStringLiteral("2")));
    }
};

// The application object is made first, as PreviewLog and the dialogs need it, and locals are
// destroyed in reverse order, so the test object is gone before the application is.
int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestKindCommands t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kindcommands.moc"
