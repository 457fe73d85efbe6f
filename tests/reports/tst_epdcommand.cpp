// The print commands of the single payment document: the options window and
// its kept state, the rules of the passes and templates, the rows each pass
// takes from a real charges database (two users' lists, certificate and
// share slices), and the main-menu command driven through its dialogs.
#include "epdfixture.h"

#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/reportprepared.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "platform/reportrtf.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/epdcommand.h"
#include "reports/epdoptions.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QtTest>

using namespace reports::epd;
using testsupport::onNextModal;
using testsupport::run;

namespace {

// One charge row of T_KOPLATE, filled by position in the tests: {6, 2, 4, 0, 1} is account 6,
// share 2, certificate 4, no rate recalculation, printed by shares. A zero key means the row does
// not belong to that kind of slice, so {5} alone is the whole account's row for service 1.
struct Row {
    qint64 account;
    int share = 0, certificate = 0, rate = 0;
    // Zero is not stored as 0: addRow binds a NULL for it, so an account not printed by shares has
    // an empty flag in the table.
    int byShares = 0; // KOPLATE_LS_EPDPODOLAM
    int service = 1;
};

// Months count from zero here: the default 2 is March, 11 is December and 0 is January. The period
// name in the insert stays 'Март 2024' whatever month is passed, so rows of other periods differ
// by the numeric columns only.
void addRow(const Row &r, int month = 2, int year = 2024)
{
    // The amount depends on the service alone, so a printed sum can be traced to its rows: service
    // 1 gives 10100 kopecks (101,00), service 2 gives 102,00. It is stored as the charge, the sum
    // to pay and the closing balance, with an opening balance of zero.
    const Decimal due = Decimal::kopecks(10000 + 100 * r.service);
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_FIOSOBSTVENNIK, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, "
            "KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, "
            "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_LS_EPDPODOLAM, KOPLATE_ADRES_NPP, "
            "KOPLATE_KW_CIFRA, KOPLATE_DOBR, KOPLATE_SUBSID, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
            "values ('Март 2024', ?, ?, ?, 'ул. Садовая д.1', ?, 'Иванов И.И.', ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 1, ?, "
            "0, 1, 1, 1)"),
        {month, year, r.account, QStringLiteral("1000%1").arg(r.account), r.service, r.service,
         QStringLiteral("Услуга %1").arg(r.service), due, due, due, r.share, r.certificate, r.rate,
         r.byShares ? fb::Value(r.byShares) : fb::Value(), int(r.account)},
        &app().IBDatabaseNach);
}

// Puts an account on one user's selection list. Repeating a call adds a second row rather than
// replacing the first, which the selection test uses to check that duplicates do not double the
// documents.
void listAccount(int user, qint64 account)
{
    // Static, so numbering runs on across the tests of one process and no two list rows share a
    // number, whichever user they belong to.
    static int npp = 1;
    run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_NPP, OTBORLS_REPORT_USER_ID, "
                       "OTBORLS_REPORT_NOMLS_ID, OTBORLS_REPORT_OTBOR_ID) values (?, ?, ?, 1)"),
        {npp++, user, account}, &app().IBDatabaseNach);
}

// account/share/certificate/rate of every row the routine opened.
QStringList openedKeys()
{
    // Reads the ledger left open in the shared report state, so OpenEpdLedgerRows must have run
    // first; keysOf keeps that order.
    const fb::Query &q = *state().ledger;
    QStringList out;
    auto v = [&](int i, const char *c) { return q.value(i, q.fieldIndex(QLatin1String(c))).toInt(); };
    for (int i = 0; i < q.rowCount(); ++i)
        out << QStringLiteral("%1/%2/%3/%4")
                   .arg(v(i, "KOPLATE_NOMLS_ID"))
                   .arg(v(i, "KOPLATE_DOLI_ID"))
                   .arg(v(i, "KOPLATE_SPRAVKI_ID"))
                   .arg(v(i, "KOPLATE_STAVKIPER_ID"));
    return out;
}

// The keys come back in the order of the opened query, and the tests compare whole lists, so they
// pin the sort order of the rows as well as the choice of them.
QStringList keysOf(const LedgerFilter &f)
{
    OpenEpdLedgerRows(f);
    return openedKeys();
}

// The account numbers the documents of a prepared report print.
QStringList accountsPrinted(const report::PreparedReport &r)
{
    // The pattern takes exactly one digit after 1000, so it sees accounts 1 to 9 only: account 5
    // prints as 10005 and is found, while account 12 would print as 100012 and be passed over.
    // Tests that use this helper need one-digit accounts.
    QStringList out;
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands)
            for (const report::PreparedObject &o : b.objects)
                for (const QRegularExpressionMatch &m :
                     QRegularExpression(QStringLiteral("\\b1000\\d\\b")).globalMatch(o.text))
                    out << m.captured();
    // A number may appear several times on a document and on several pages; what remains is each
    // account once, in order of first appearance.
    out.removeDuplicates();
    return out;
}

// The menu command's dialogs for March 2024: the period dialog accepted
// as it opens, then `step` in the options window.
void inTheMenuCommandsOptions(std::function<void(EpdOptionsDialog *)> step)
{
    // The period row has to exist before the command opens its period dialog. This function only
    // sets up handlers and returns, so it must be called before printEpdForSelection, which then
    // runs into the dialogs.
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {QStringLiteral("Март 2024"), 2, 2024}, &app().IBDatabaseNach);
    // The handlers run after this function has returned, so step is captured by value at both
    // levels; a reference to the parameter would dangle.
    onNextModal([step](QWidget *w) {
        auto *d = qobject_cast<selections::ReportDialog *>(w);
        QVERIFY(d);
        // The handler for the options window is set before OK is clicked, because accepting the
        // period dialog lets the command go on to its next modal window, which would otherwise
        // find nobody to answer it.
        onNextModal([step](QWidget *o) {
            auto *od = qobject_cast<EpdOptionsDialog *>(o);
            QVERIFY(od);
            step(od);
        });
        d->okButton->click();
    });
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so charges,
// lists and requisites added by one test do not have to be removed by it. The tests go from pure
// rules, through the options window and the opened rows, to the full command with its dialogs.
class TestEpdCommand : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;

private slots:
    void init()
    {
        // If the office does not start, the failed check in init makes Qt Test leave out the test
        // function itself, so tests may assume working databases.
        QVERIFY(m_office.start());
        epdfixture::fillRequisites();
    }
    void cleanup() { m_office.stop(); }

    // ---- rules ----

    void variantsWriteTheirKeysNotTheirNames()
    {
        const QList<EpdVariant> &v = epdVariants();
        QCOMPARE(v.size(), 10);
        QStringList kinds;
        for (const EpdVariant &e : v)
            kinds << e.kind;
        // Every key is a kind the build knows, none twice.
        for (const QString &k : kinds)
            QVERIFY2(reports::epd::kinds().contains(k), qPrintable(k));
        // The set drops repeats, so a size equal to the list's ten proves that no two variants
        // write the same key.
        QCOMPARE(QSet<QString>(kinds.begin(), kinds.end()).size(), 10);
        // The component name and the key it writes are not the same thing: the button EPDGostFull
        // writes EPDGostFullSALDO, while sBitBtn3 writes EPDGostFull. Deriving the key from the
        // component name would print a different document.
        QCOMPARE(v[0].component, QStringLiteral("EPDGostFull"));
        QCOMPARE(v[0].kind, QStringLiteral("EPDGostFullSALDO"));
        QCOMPARE(v[1].component, QStringLiteral("sBitBtn3"));
        QCOMPARE(v[1].kind, QStringLiteral("EPDGostFull"));
    }

    void percentsTakeZeroToJustBelowAHundred_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // empty: refused
        QTest::newRow("comma") << "2,5" << "2.5";
        QTest::newRow("point") << "2.55" << "2.55";
        QTest::newRow("top") << "99,99" << "99.99";
        // An empty field is accepted and counts as zero, unlike the refused texts below, whose
        // expected value is empty.
        QTest::newRow("empty") << "" << "0";
        QTest::newRow("hundred") << "100" << "";
        // A third decimal is refused, not rounded: 1,555 becomes neither 1,55 nor 1,56.
        QTest::newRow("three decimals") << "1,555" << "";
        QTest::newRow("negative") << "-1" << "";
        QTest::newRow("letters") << "2a" << "";
    }
    void percentsTakeZeroToJustBelowAHundred()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const std::optional<Decimal> d = parsePercent(text);
        // An empty expectation means that parsePercent must return no value at all; a zero result
        // would fail here.
        if (value.isEmpty()) {
            QVERIFY(!d);
        } else {
            QVERIFY(d);
            QCOMPARE(*d, *Decimal::parse(value));
        }
    }

    void bankPercentIsMinusOneUnlessAsked()
    {
        EpdOptions o;
        // The percent is set while the option is still off, to show that the flag decides and not
        // the value: first -1 comes back, then 2.5 once the option is on. The -1 keeps "not asked
        // for" apart from a percent of zero.
        o.bankValue = *Decimal::parse(QStringLiteral("2.5"));
        QCOMPARE(bankPercentFor(o), Decimal::fromInt(-1));
        o.bank = true;
        QCOMPARE(bankPercentFor(o), *Decimal::parse(QStringLiteral("2.5")));
    }

    void templatesFollowTheTwoOptions()
    {
        // The two options combine freely, giving four file names; the steps below go through all
        // four by changing one flag at a time.
        EpdOptions o;
        QCOMPARE(templateFor(QStringLiteral("EPDGostFull"), o), QStringLiteral("epd.frf"));
        o.peni = true;
        QCOMPARE(templateFor(QStringLiteral("EPDGostFull"), o), QStringLiteral("epd_pena.frf"));
        o.oneSheet = true;
        QCOMPARE(templateFor(QStringLiteral("EPDGostFull"), o), QStringLiteral("epd_onels_pena.frf"));
        o.peni = false;
        QCOMPARE(templateFor(QStringLiteral("EPDGostFull"), o), QStringLiteral("epd_onels.frf"));
        o.oneSheet = false; // one account: always one per sheet
        QCOMPARE(templateFor(QStringLiteral("EPDGostFull"), o, true), QStringLiteral("epd_onels.frf"));
    }

    // In these filters -1 stands for rows without the key, -2 for rows that have one, -3 for both,
    // and a positive number for that key alone; passesTakeTheirSlices and
    // oneAccountOnlySharesLinePrintsEverySlice show the same codes against real rows. For the
    // account, -1 means no single account is picked.
    void passesFollowTheSliceOptions()
    {
        EpdOptions o;
        EpdPasses p = mainMenuPasses(o, true, 2, 2024);
        QVERIFY(p.wholeBase.selection && p.shares.selection);
        QCOMPARE(p.wholeBase.account, qint64(-1));
        QCOMPARE((QList<int>{p.wholeBase.share, p.wholeBase.certificate, p.wholeBase.rate, p.wholeBase.epdByShares}),
                 (QList<int>{-1, -1, -1, -1}));
        // The second pass asks for rows with a share on accounts flagged as printed by shares,
        // even with every option off. The flag is -1 in the first pass and -2 in the second, so no
        // row can fall into both.
        QCOMPARE((QList<int>{p.shares.share, p.shares.certificate, p.shares.rate, p.shares.epdByShares}),
                 (QList<int>{-2, -1, -1, -2}));
        // The three options turn the matching keys from -1 to -2 in both passes. The by-shares
        // flag of each pass stays as it was, because it separates the passes and is not an option.
        o.shares = o.certificates = o.rateRecalcs = true;
        p = mainMenuPasses(o, false, 2, 2024);
        QVERIFY(!p.wholeBase.selection);
        QCOMPARE((QList<int>{p.wholeBase.share, p.wholeBase.certificate, p.wholeBase.rate, p.wholeBase.epdByShares}),
                 (QList<int>{-2, -2, -2, -1}));
        QCOMPARE((QList<int>{p.shares.share, p.shares.certificate, p.shares.rate, p.shares.epdByShares}),
                 (QList<int>{-2, -2, -2, -2}));
    }

    // ---- the options window ----

    void optionsStartWithTheirDefaults()
    {
        EpdOptionsDialog *d = optionsDialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Отчеты"));
        for (const EpdVariant &v : epdVariants())
            QVERIFY(!d->variant(v.component)->isChecked());
        // No variant is chosen until prepareForPrint runs, so the key is empty on a window that
        // has only been created.
        QVERIFY(d->EpdKind.isEmpty());
        const EpdOptions o = d->options();
        QVERIFY(o.uchetSaldoMinus && o.dolg && o.summaOplati);
        QVERIFY(!o.nullHide && !o.saldoOutHide && !o.oneSheet && !o.shares && !o.certificates && !o.rateRecalcs &&
                !o.bank && !o.procentPena && !o.peni && !o.ownPeriod && !o.richText);
        // Each of these fields is tied to its own checkbox and stays disabled while that box is
        // off.
        QVERIFY(!d->bankEdit->isEnabled() && !d->penaltyPercentEdit->isEnabled() && !d->periodNameEdit->isEnabled());
        QCOMPARE(d->periodNameEdit->maxLength(), 50);
    }

    void reopeningShowsTheDefaultVariantAndKeepsTheOptions()
    {
        EpdOptionsDialog *d = optionsDialog();
        // Called before each showing, as the command does: it selects the default variant and
        // resets Accepted, but leaves the options alone. The second call further down shows both
        // halves of that rule.
        d->prepareForPrint();
        d->variant(QStringLiteral("sBitBtn8"))->click();
        QCOMPARE(d->EpdKind, QStringLiteral("EPDNach"));
        d->variant(QStringLiteral("EPDGostFull"))->click();
        QCOMPARE(d->EpdKind, QStringLiteral("EPDGostFullSALDO"));
        d->oneSheetBox->click();
        d->bankBox->click();
        QVERIFY(d->bankEdit->isEnabled());
        // keyClicks types into whatever the field already holds, so the earlier text is cleared
        // first.
        d->bankEdit->clear();
        QTest::keyClicks(d->bankEdit, QStringLiteral("2,5"));
        d->bankBox->click(); // unchecked again: the value stays, the print takes -1
        QVERIFY(!d->bankEdit->isEnabled());
        QCOMPARE(d->bankEdit->text(), QStringLiteral("2,5"));
        d->closeButton->click();
        QCOMPARE(d->Accepted, 0);

        // After the second call the variant is back to sBitBtn3 with the key EPDGostFull, although
        // EPDGostFullSALDO was chosen last, while the one-sheet option and the typed 2,5 survive.
        d->prepareForPrint();
        QVERIFY(d->variant(QStringLiteral("sBitBtn3"))->isChecked());
        QCOMPARE(d->EpdKind, QStringLiteral("EPDGostFull"));
        QCOMPARE(d->Accepted, 0);
        const EpdOptions o = d->options();
        QVERIFY(o.oneSheet);
        QVERIFY(!o.bank);
        QCOMPARE(o.bankValue, *Decimal::parse(QStringLiteral("2.5")));
        QCOMPARE(bankPercentFor(o), Decimal::fromInt(-1));
    }

    void editsTakeOnlyValidInput()
    {
        EpdOptionsDialog *d = optionsDialog();
        d->penaltyPercentBox->click();
        d->penaltyPercentEdit->clear();
        // The field filters key by key: 1 and 2 go in, 3 would make a hundred or more and is
        // dropped, the comma, 4 and 5 go in, and 6 would be a third decimal and is dropped. What
        // remains is 12,45.
        QTest::keyClicks(d->penaltyPercentEdit, QStringLiteral("123,456"));
        QCOMPARE(d->penaltyPercentEdit->text(), QStringLiteral("12,45"));
        QCOMPARE(d->options().ProcentPena, *Decimal::parse(QStringLiteral("12.45")));
        d->ownPeriodBox->click();
        // Sixty characters are typed and the length limit of the field keeps the first fifty.
        QTest::keyClicks(d->periodNameEdit, QString(60, QLatin1Char('x')));
        QCOMPARE(d->options().periodName.size(), 50);
        QVERIFY(d->options().ownPeriod);
    }

    void messageNoticeOnEveryCheckAndTheFileOpens()
    {
        EpdOptionsDialog *d = optionsDialog();
        msg::Script script;
        // Three clicks turn the box on, off and on again. The notice belongs to switching on, so
        // two messages are expected, and the box ends checked, which the richText check below
        // relies on.
        d->messageBox->click();
        d->messageBox->click();
        d->messageBox->click();
        const QString path = QDir::toNativeSeparators(QDir(app().DbFolder).filePath(QStringLiteral("Report/сообщение для епд.rtf")));
        QCOMPARE(script.texts(),
                 QStringList(2, QStringLiteral("Внимание! Сообщение для ЕПД можно отредактировать в файле ") + path));
        QCOMPARE(script.shown().at(0).caption, QStringLiteral("Орвета:Кверант"));
        QVERIFY(d->options().richText);

        // The recorder catches the request to open the file, so the test can compare the path
        // without an office program being started.
        office::Recorder rec;
        d->openMessageButton->click();
        QCOMPARE(rec.opened(), QStringList{path});
    }

    // ---- the rows of the passes ----

    void theSelectionIsTheCurrentUsersListOnly()
    {
        addRow({5});
        addRow({6});
        addRow({7});
        listAccount(1, 5);
        listAccount(1, 6);
        listAccount(1, 6); // listed twice: still once
        listAccount(2, 7); // another user's list
        listAccount(2, 5);
        // The pass is built once and opened twice below with a different current user. The user is
        // therefore read when the rows are opened, not stored in the filter.
        const EpdPasses p = mainMenuPasses(EpdOptions(), true, 2, 2024);
        QCOMPARE(keysOf(p.wholeBase), (QStringList{"5/0/0/0", "6/0/0/0"}));
        app().CurrentUserId = 2;
        // User 2 listed account 7 before account 5, yet 5 comes first: the rows do not follow the
        // order of the list.
        QCOMPARE(keysOf(p.wholeBase), (QStringList{"5/0/0/0", "7/0/0/0"}));
        // With the selection off, the same charges come back in full and the lists of both users
        // are ignored.
        QCOMPARE(keysOf(mainMenuPasses(EpdOptions(), false, 2, 2024).wholeBase),
                 (QStringList{"5/0/0/0", "6/0/0/0", "7/0/0/0"}));
    }

    void passesTakeTheirSlices()
    {
        addRow({5});
        addRow({5, 2});          // a share of an account printed whole
        addRow({5, 0, 3});       // a certificate
        addRow({6, 0, 0, 0, 1}); // printed by shares: its whole row in neither pass
        addRow({6, 1, 0, 0, 1});
        addRow({6, 2, 0, 0, 1});
        // A certificate of share 2: it has to stay out of the plain share pass and show up only
        // when certificates are asked for.
        addRow({6, 2, 4, 0, 1});
        EpdOptions o;
        EpdPasses p = mainMenuPasses(o, false, 2, 2024);
        QCOMPARE(keysOf(p.wholeBase), QStringList{"5/0/0/0"});
        // Account 6 is flagged as printed by shares, so its rows with a share and no certificate
        // land here. Its whole row 6/0/0/0 has no share and is left out, and the first pass skips
        // it because of the flag.
        QCOMPARE(keysOf(p.shares), (QStringList{"6/1/0/0", "6/2/0/0"}));
        o.certificates = true;
        p = mainMenuPasses(o, false, 2, 2024);
        QCOMPARE(keysOf(p.wholeBase), QStringList{"5/0/3/0"});
        QCOMPARE(keysOf(p.shares), QStringList{"6/2/4/0"});
        o.certificates = false;
        o.shares = true;
        p = mainMenuPasses(o, false, 2, 2024);
        // Asking for shares moves the first pass to the share rows of accounts that are not
        // printed by shares, so 5/2/0/0 replaces 5/0/0/0 instead of joining it.
        QCOMPARE(keysOf(p.wholeBase), QStringList{"5/2/0/0"});
    }

    void oneAccountOnlySharesLinePrintsEverySlice()
    {
        addRow({5});
        addRow({5, 2});
        addRow({5, 0, 3});
        addRow({5, 0, 0, 4});
        addRow({6});
        // With -3 for all three keys nothing is filtered by slice, and the four rows of account 5
        // come sorted by share, then certificate, then rate. Account 6 stays out because the
        // account itself is fixed.
        QCOMPARE(keysOf(oneAccountFilter(5, 2, 2024, -3, -3, -3)),
                 (QStringList{"5/0/0/0", "5/0/0/4", "5/0/3/0", "5/2/0/0"}));
        QCOMPARE(keysOf(oneAccountFilter(5, 2, 2024, -1, -1, -1)), QStringList{"5/0/0/0"});
        // A positive key picks that certificate alone, here number 3, with share and rate still
        // required to be empty.
        QCOMPARE(keysOf(oneAccountFilter(5, 2, 2024, -1, 3, -1)), QStringList{"5/0/3/0"});
    }

    // ---- one account ----

    void oneAccountPrintsOneDocumentPerSliceOnOneSheetTemplates()
    {
        addRow({5});
        // A second service of the whole account, not a new slice: it must join the first row on
        // one document. That makes three pages below: the whole account, share 2 and certificate
        // 3.
        addRow({5, 0, 0, 0, 0, 2});
        addRow({5, 2});
        addRow({5, 0, 3});
        addRow({6});
        EpdOptions o;
        o.oneSheet = false; // ignored here: always one per sheet
        o.shares = o.certificates = o.rateRecalcs = true; // ignored as well
        auto r = prepareAccountEpd(QStringLiteral("EPDGostFull"), o, 5, 2, 2024, -3, -3, -3);
        QVERIFY(r);
        // The template epd_onels.frf is remembered under the extension .rpt, so a comparison with
        // the result of templateFor would not match.
        QCOMPARE(app().ReportFileName, QStringLiteral("epd_onels.rpt"));
        QCOMPARE(r->pages.size(), 3);
        QCOMPARE(accountsPrinted(*r), QStringList{"10005"});
        r = prepareAccountEpd(QStringLiteral("EPDGostFull"), o, 5, 2, 2024, -1, -1, -1);
        QCOMPARE(r->pages.size(), 1);
        // The penalty option still counts for one account, unlike the sheet and slice options, so
        // the template changes to the penalty version.
        o.peni = true;
        QVERIFY(prepareAccountEpd(QStringLiteral("EPDGostFull"), o, 5, 2, 2024, -1, -1, -1));
        QCOMPARE(app().ReportFileName, QStringLiteral("epd_onels_pena.rpt"));
    }

    void oneAccountPdfHoldsItsServicesToTheKopeck()
    {
        addRow({5});
        addRow({5, 0, 0, 0, 0, 2});
        // A charge of another account with a service name of its own; if it leaked into the
        // document, "Услуга 3" would appear in the text.
        addRow({6, 0, 0, 0, 0, 3});
        const auto r = prepareAccountEpd(QStringLiteral("EPDGostFull"), EpdOptions(), 5, 2, 2024, -1, -1, -1);
        QVERIFY(r);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("epd.pdf"));
        QString error;
        QVERIFY2(report::exportPdf(*r, pdf, &error), qPrintable(error));
        QProcess p;
        // The final "-" sends the text to standard output, where the test reads it. The pdftotext
        // program has to be installed: without it waitForFinished returns false and the test fails
        // here.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(testsupport::waitGuardMs));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Услуга 1")) && text.contains(QStringLiteral("Услуга 2")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Услуга 3")));
        QVERIFY2(text.contains(QStringLiteral("101,00")) && text.contains(QStringLiteral("102,00")), qPrintable(text));
        // The total of the two services, 101,00 + 102,00, so the sum is checked as well as the
        // lines.
        QVERIFY2(text.contains(QStringLiteral("203,00")), qPrintable(text));
    }

    void advertisementFlagComesFromTheOrganisation()
    {
        run(QStringLiteral("update T_ASSIST set ASSIST_REKLAMA_EPD = 1"));
        addRow({5});
        // Set to the opposite value first, so that the 1 found afterwards can only have been
        // written by the preparation.
        app().reportVars.set(QStringLiteral("reklama"), 0);
        QVERIFY(prepareMainMenuEpd(QStringLiteral("EPDGostFull"), EpdOptions(), false, 2, 2024).whole);
        QCOMPARE(app().reportVars.value(QStringLiteral("reklama")).toInt(), 1);
        run(QStringLiteral("update T_ASSIST set ASSIST_REKLAMA_EPD = 0"));
        // The flag is read anew for each print, also on the one-account path: the 1 left by the
        // previous print turns back to 0.
        QVERIFY(prepareAccountEpd(QStringLiteral("EPDGostFull"), EpdOptions(), 5, 2, 2024, -1, -1, -1));
        QCOMPARE(app().reportVars.value(QStringLiteral("reklama")).toInt(), 0);
    }

    void previousMonthOfJanuaryIsDecember()
    {
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_SUBSID) values (1, 1, 'А', 1)"));
        addRow({5, 0, 0, 0, 0, 1}, 11, 2010); // December 2010: 101,00
        addRow({5, 1, 0, 0, 0, 1}, 11, 2010); // share 1: 101,00
        addRow({5, 0, 0, 0, 0, 1}, 0, 2011);
        // Month 0 of 2011 has to step back to month 11 of 2010. December and January both hold
        // 101,00 for the whole account, so the next checks settle which month was read: share 1
        // exists only in December.
        QCOMPARE(previousMonthSubsidyCharges(5, 0, 2011, -1, -1, -1), Decimal::kopecks(10100));
        // "расчет только л.с. без долей": share key 1 in both months.
        QCOMPARE(previousMonthSubsidyCharges(5, 0, 2011, 1, -1, -1), Decimal::kopecks(10100));
        // All slices together give 101,00 + 101,00 from December; January has a single row and
        // could not reach 202,00.
        QCOMPARE(previousMonthSubsidyCharges(5, 0, 2011, -3, -3, -3), Decimal::kopecks(20200));
        // The month before March 2011 has no charges, and no rows means zero, not an error.
        QCOMPARE(previousMonthSubsidyCharges(5, 2, 2011, -1, -1, -1), Decimal());
    }

    void subsidisedSumLeavesOutNegativeDifferences()
    {
        // Each row is a service and two amounts, and the second is subtracted from the first. For
        // services 1 and 2 the differences are 50.005, -10 and 0, so dropping the negative one
        // leaves 50.005; adding it would give 40.005. Service 3 is outside the set, and the half
        // kopeck is not rounded away.
        const QList<ServiceCharge> rows{{1, *Decimal::parse(QStringLiteral("100.0050")), Decimal::kopecks(5000)},
                                        {2, Decimal::kopecks(1000), Decimal::kopecks(2000)},
                                        {3, Decimal::kopecks(9900), Decimal()},
                                        {1, Decimal::kopecks(100), Decimal::kopecks(100)}};
        QCOMPARE(subsidisedChargeSum(rows, {1, 2}), *Decimal::parse(QStringLiteral("50.005")));
        QCOMPARE(subsidisedChargeSum(rows, {}), Decimal());
    }

    void theSampleMessageReads()
    {
        const QString sample = QFINDTESTDATA("../../Report/сообщение для епд.rtf");
        QVERIFY(!sample.isEmpty());
        QString error;
        const QString html = report::rtfFileToHtml(sample, &error);
        QVERIFY2(html.contains(QStringLiteral("Уважаемые жители!")), qPrintable(error + html));
    }

    // The message prints from the data folder's Report folder, else from the
    // program's (a new set of databases has no Report folder of its own); a
    // file of the data folder that is not RTF is told, naming the file the
    // options window opens, and the documents print either way.
    void theMessageComesFromTheDataFolderElseTheProgram()
    {
        const QString sample = QFINDTESTDATA("../../Report/сообщение для епд.rtf");
        QVERIFY(QFileInfo::exists(QDir(app().ProgramFolder).filePath(QStringLiteral("Report/") + messageFileName())));
        const QString own = dataReportPath(messageFileName());
        // The print and the options window must agree on the path, otherwise a user would edit one
        // file and print another.
        QCOMPARE(QDir::toNativeSeparators(own), EpdOptionsDialog::messagePath());
        addRow({5});
        EpdOptions o;
        o.richText = true;
        const QString greeting = QStringLiteral("Уважаемые жители!");
        // Each call has a message script of its own, so told holds only the messages of that one
        // print. An empty result means there was no report at all, which differs from the marker
        // for a report with the wrong accounts.
        auto print = [&](QStringList &told) {
            msg::Script script;
            const MainMenuRun r = prepareMainMenuEpd(QStringLiteral("EPDGostFull"), o, false, 2, 2024);
            told = script.texts();
            if (!r.whole)
                return QString();
            if (accountsPrinted(*r.whole) != QStringList{"10005"})
                return QStringLiteral("<no document>");
            return r.whole->texts().join(QLatin1Char('\n'));
        };
        QStringList told;
        QVERIFY(!QFileInfo::exists(own));
        QString printed = print(told);
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(greeting), qPrintable(printed));
        QVERIFY(!printed.contains(QStringLiteral("<no document>")));

        QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
        {
            // The block closes the file before the print reads it; left open, the text could still
            // sit in the write buffer.
            QFile f(own);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Just words, no rich text.");
        }
        printed = print(told);
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains(QDir::toNativeSeparators(own)));
        // A broken file of the data folder does not fall back to the program's sample: neither the
        // greeting nor the raw words are printed.
        QVERIFY(!printed.contains(greeting) && !printed.contains(QStringLiteral("Just words")));

        // QFile::copy does not overwrite, so the broken file has to go before the sample can take
        // its place.
        QVERIFY(QFile::remove(own));
        QVERIFY(QFile::copy(sample, own));
        printed = print(told);
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(greeting), qPrintable(printed));
    }

    // ---- the main-menu command ----

    void theSharePassPrintsOnlyWhenItHasRows()
    {
        addRow({5});
        MainMenuRun r = prepareMainMenuEpd(QStringLiteral("EPDGostFull"), EpdOptions(), false, 2, 2024);
        QVERIFY(r.whole);
        QVERIFY(!r.shares);
        QCOMPARE(accountsPrinted(*r.whole), QStringList{"10005"});
        // A share row on an account flagged as printed by shares, which is what the second pass
        // needs; r.shares was empty before it was added.
        addRow({6, 1, 0, 0, 1});
        r = prepareMainMenuEpd(QStringLiteral("EPDGostFull"), EpdOptions(), false, 2, 2024);
        QVERIFY(r.shares);
        QCOMPARE(accountsPrinted(*r.shares), QStringList{"10006"});
        QCOMPARE(app().ReportKind, QStringLiteral("EPDGostFull"));
    }

    // The main-menu print's preview opens and paints its first page while
    // later pages are still to be made, keeps its pages compactly, and shows
    // each page as the build made it: the texts of every page, and the
    // images of the first and the last, against the build kept whole.
    void thePreviewShowsTheFirstPageAsMadeAndKeepsPagesCompact()
    {
        for (qint64 account = 1; account <= 40; ++account)
            for (int service = 1; service <= 6; ++service)
                addRow({account, 0, 0, 0, 0, service});
        EpdOptions o;
        o.richText = true; // the message on every document
        // The same report is built in one piece first and serves as the reference for page count,
        // texts and images of the preview.
        const MainMenuRun whole = prepareMainMenuEpd(QStringLiteral("EPDGostFull"), o, false, 2, 2024);
        QVERIFY(whole.whole);
        const int pages = whole.whole->pageCount();
        QVERIFY2(pages >= 10, qPrintable(QString::number(pages)));

        // Records how many pages existed when the preview was first painted. Only the first paint
        // counts, as pagesThen is no longer negative after it, and returning false lets every
        // event go on to its widget.
        struct FirstPaint : QObject {
            int pagesThen = -1, pageShown = -1;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && pagesThen < 0 && o->objectName() == QLatin1String("PageView"))
                    if (auto *w = qobject_cast<report::PreviewWindow *>(static_cast<QWidget *>(o)->window())) {
                        pagesThen = w->pageCount();
                        pageShown = w->currentPage();
                    }
                return false;
            }
        } firstPaint;
        // Installed on the application because the preview window does not exist yet; it is
        // created inside the call below.
        qApp->installEventFilter(&firstPaint);
        int pagesWhenFirstCalled = -1;
        const QList<report::PreviewWindow *> shown = previewMainMenuEpd(
            QStringLiteral("EPDGostFull"), o, false, 2, 2024, nullptr, [&](report::PreviewWindow &w) {
                // The callback may come more than once, so only the page count of the first call
                // is kept.
                if (pagesWhenFirstCalled < 0)
                    pagesWhenFirstCalled = w.pageCount();
            });
        qApp->removeEventFilter(&firstPaint);
        QCOMPARE(shown.size(), 1);
        report::PreviewWindow *w = shown[0];
        QCOMPARE(pagesWhenFirstCalled, 1);
        // At least one page was ready at the first paint but not all of them, which proves that
        // painting did not wait for the whole build.
        QVERIFY2(firstPaint.pagesThen >= 1 && firstPaint.pagesThen < pages,
                 qPrintable(QStringLiteral("%1 of %2").arg(firstPaint.pagesThen).arg(pages)));
        QCOMPARE(firstPaint.pageShown, 0);
        QCOMPARE(w->pageCount(), pages);
        QCOMPARE(w->pageCountLabel->text(), QStringLiteral("из %1").arg(pages));

        // The compact form: a page as objects takes some 19 KB on a full ЕПД.
        const std::shared_ptr<const report::CompactReport> compact = w->compactHandle().lock();
        QVERIFY(compact && compact->complete);
        const qint64 perPage = compact->pages.bytes() / pages;
        qInfo("compact pages: %lld bytes a page over %d pages", perPage, pages);
        QVERIFY2(perPage < 3000, qPrintable(QString::number(perPage)));

        QCOMPARE(w->report().texts(), whole.whole->texts());
        QCOMPARE(w->report().bandNames(), whole.whole->bandNames());
        for (int page : {0, pages - 1}) {
            // shownPage follows the current page, so the page is set before its image is drawn.
            // Both images use the same scale and background, and the comparison is pixel for
            // pixel.
            w->setPage(page);
            auto image = [](const report::PreparedReport &head, const report::PreparedPage &p) {
                QImage img(QSize(int(p.size.width() * 4), int(p.size.height() * 4)), QImage::Format_RGB32);
                img.fill(Qt::white);
                QPainter painter(&img);
                report::paintPage(painter, head, p, 4.0);
                painter.end();
                return img;
            };
            QVERIFY(image(w->report(), w->shownPage()) == image(*whole.whole, whole.whole->pages[page]));
        }
        // The caller owns the windows returned by the print, so each test that gets one deletes
        // it.
        delete w;
    }

    // No slice answers the options (no rows at all, both the certificate
    // and the rate-recalculation slices asked for, which no row is at once,
    // or a slice with the shares, which carry the account's slices on their
    // own bills): the user is told, and neither a preview nor a file is made.
    void noMatchingDocumentIsToldAndNothingMade_data()
    {
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<bool>("byShares");
        QTest::addColumn<bool>("certificates");
        QTest::addColumn<bool>("rateRecalcs");
        QTest::newRow("no rows") << false << false << false << false;
        QTest::newRow("both slice options") << true << false << true << true;
        // The share row has no rate key and the rate row has no share, so a filter that wants both
        // finds nothing. This case also expects the extra sentence about accounts printed by
        // shares.
        QTest::newRow("shares with the rate recalculations") << true << true << false << true;
    }
    void noMatchingDocumentIsToldAndNothingMade()
    {
        QFETCH(bool, withRows);
        QFETCH(bool, byShares);
        QFETCH(bool, certificates);
        QFETCH(bool, rateRecalcs);
        if (withRows) {
            addRow({5});
            addRow({5, 0, 3});    // a certificate
            addRow({5, 0, 0, 4}); // a rate recalculation
            addRow({5, 1});       // the part outside the shares
        }
        EpdOptions o;
        o.shares = byShares;
        o.certificates = certificates;
        o.rateRecalcs = rateRecalcs;
        QString told = QStringLiteral("Нет ни одного документа, отвечающего выбранным условиям: печатать нечего.");
        if (byShares)
            told += QStringLiteral(" Перерасчеты по справкам и по ставкам лицевых счетов, печатаемых по долям, входят в "
                                   "ЕПД каждой доли.");
        {
            // The script ends with this block, so the file run below starts with an empty message
            // list and has to give the notice itself, exactly once.
            msg::Script script;
            const MainMenuRun r = prepareMainMenuEpd(QStringLiteral("EPDNach"), o, false, 2, 2024);
            QVERIFY(!r.whole);
            QVERIFY(!r.shares);
            QCOMPARE(script.texts(), QStringList{told});
        }
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("whole.pdf")), shares = dir.filePath(QStringLiteral("shares.pdf"));
        msg::Script script;
        const MainMenuFiles f = writeMainMenuEpd(QStringLiteral("EPDNach"), o, false, 2, 2024, whole, shares);
        QVERIFY(!f.whole.built);
        QVERIFY(!f.shares.built);
        // The files must not exist at all; an empty PDF left behind would fail here.
        QVERIFY(!QFileInfo::exists(whole));
        QVERIFY(!QFileInfo::exists(shares));
        QCOMPARE(script.texts(), QStringList{told});
    }

    // A template nowhere to be found and its choice cancelled: the whole
    // command ends, the share pass asks nothing more.
    void aCancelledTemplateChoiceEndsTheCommand()
    {
        QTemporaryDir bare;
        // An empty program folder means that the template cannot be found, which leads to the
        // question for a file.
        app().ProgramFolder = bare.path();
        addRow({5});
        addRow({6, 1, 0, 0, 1}); // the share pass would have rows
        msg::Script script;
        filechoice::Script choice; // cancels
        const MainMenuRun r = prepareMainMenuEpd(QStringLiteral("EPDGostFull"), EpdOptions(), false, 2, 2024);
        QVERIFY(!r.whole);
        QVERIFY(!r.shares);
        // One request only: the share pass has a row and would have asked a second time if the
        // command had gone on after the cancel.
        QCOMPARE(choice.requests().size(), 1);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Неудается найти файл отчета, укажите его самостоятельно.")});
    }

    void theMenuCommandRunsThroughItsDialogs()
    {
        addRow({5});
        addRow({6});
        // The options are set on the shared window before the command runs. The command shows the
        // same window and keeps its options, which is how 2,5 reaches EpdBankPercent at the end.
        EpdOptionsDialog *opts = optionsDialog();
        opts->bankBox->click();
        opts->bankEdit->setText(QStringLiteral("2,5"));
        inTheMenuCommandsOptions([](EpdOptionsDialog *od) {
            QCOMPARE(od->EpdKind, QStringLiteral("EPDGostFull"));
            od->variant(QStringLiteral("sBitBtn8"))->click();
            od->okButton->click();
        });
        // Blocks until both dialogs have been answered, so the handlers are in place beforehand.
        // Neither account is put on the user's list, and the period dialog accepted as it opens
        // prints both.
        const QList<report::PreviewWindow *> shown = printEpdForSelection();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(accountsPrinted(shown[0]->report()), (QStringList{"10005", "10006"}));
        QCOMPARE(app().ReportKind, QStringLiteral("EPDNach"));
        QCOMPARE(app().EpdBankPercent, *Decimal::parse(QStringLiteral("2.5")));
        QVERIFY(app().reportVars.contains(QStringLiteral("reklama")));
        for (report::PreviewWindow *w : shown)
            delete w;
    }

    // A document printed without its barcode is listed in the log, and the
    // log comes in front of the preview the print opens after filling it:
    // the active window, whole on the screen, not a strip behind the preview.
    void theBarcodeLogComesInFrontOfThePreview()
    {
        forms::installInputRules(); // as the program starts: windows fitted to the screen on show
        addRow({5});
        addRow({6});
        // 150 000,00 to pay: more than a barcode holds.
        run(QStringLiteral("update T_KOPLATE set KOPLATE_SUMM_USLUG = 150000 where KOPLATE_NOMLS_ID = 6"), {},
            &app().IBDatabaseNach);
        inTheMenuCommandsOptions([](EpdOptionsDialog *od) { od->okButton->click(); });
        const QList<report::PreviewWindow *> shown = printEpdForSelection();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0]->isVisible());
        FormRichText *log = formRichText();
        QVERIFY(log->isVisible());
        QVERIFY2(log->lines().join(QLatin1Char('\n')).contains(QStringLiteral("штрих-код не напечатан")),
                 qPrintable(log->lines().join(QLatin1Char('\n'))));
        // Window activation arrives through the event loop, so the test waits for it before asking
        // which window is active.
        QVERIFY(QTest::qWaitForWindowActive(log));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(log));
        const QRect screen = log->screen()->availableGeometry();
        // The frame is compared, not just the contents, so a title bar or border beyond the screen
        // edge also fails.
        QVERIFY2(screen.contains(log->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on a screen of %5x%6")
                                .arg(log->frameGeometry().x())
                                .arg(log->frameGeometry().y())
                                .arg(log->frameGeometry().width())
                                .arg(log->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        // Fitting to the screen must not squeeze the log below the smallest size its contents
        // need.
        QVERIFY(log->width() >= log->minimumSizeHint().width() && log->height() >= log->minimumSizeHint().height());
        log->close();
        for (report::PreviewWindow *w : shown)
            delete w;
    }

    void cancelInTheOptionsPrintsNothing()
    {
        addRow({5});
        inTheMenuCommandsOptions([](EpdOptionsDialog *od) {
            // An option is changed before the window is closed without printing. The change is
            // kept all the same: closing refuses the print, it does not undo the choices.
            od->sharesBox->click();
            od->closeButton->click();
        });
        QVERIFY(printEpdForSelection().isEmpty());
        // The report kind is the default variant's key even though nothing was printed, so a set
        // ReportKind is no sign that a print took place.
        QCOMPARE(app().ReportKind, QStringLiteral("EPDGostFull"));
        QVERIFY(optionsDialog()->options().shares); // kept for the next print
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestEpdCommand)
#include "tst_epdcommand.moc"
