// The account editor's report engine: the band sequences of the kinds, the
// letterhead, the co-resident rows, the reconciliation statements, the
// statements for the subsidy centre and the single housing document, read
// from the prepared report without a window.
#include "accounteditorfixture.h"

#include "accounts/accounteditor.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportrender.h"
#include "program/registerall.h"
#include "reports/accountreports.h"
#include "shell/appcontext.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using testsupport::run;
using testsupport::scalar;

namespace {

// A certificate of the standard layout: every band it may show, the
// letterhead object and the co-resident row.
const char *kStandard = R"(
[Report]
Title=Справка
[Band MasterData1]
Type=Band
Height=5
[Memo Head]
Band=MasterData1
Rect=0,0,100,5
Text=Справка
[Band BandShapka]
Type=Band
Height=10
[Rich RichShapka]
Band=BandShapka
Rect=0,0,100,10
Text=шапка шаблона
[Band MasterData2]
Type=Band
Height=5
[Memo Plain]
Band=MasterData2
Rect=0,0,100,5
Text=[org]
[Band MasterData3]
Type=Band
Height=5
[Band MasterData4]
Type=Band
Height=5
[Memo Row]
Band=MasterData4
Rect=0,0,180,5
Text=[s0]|[s1]|[s2]|[s3]|[s4]|[s5]|[s6]
[Band MasterData5]
Type=Band
Height=5
)";

// Creates the parent folders first, so a caller may name a path in a folder that does not exist
// yet, such as other/ under the data folder. An existing file is replaced, because WriteOnly
// truncates it.
void putFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns from this helper alone. The test is marked as failed, but the caller goes on
    // to its next statement.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The connection for the period, ledger and payment tables. The streets, houses, accounts,
// residents and global settings are written with run() without naming a connection, so a new
// helper has to follow the table it fills.
fb::Database &nach() { return app().IBDatabaseNach; }

// Gives back the words that can be read from a finished PDF. Needs the pdftotext program on the
// search path.
QString pdfText(const QString &path)
{
    QProcess p;
    // The last argument, a dash, sends the text to standard output, so no second file has to be
    // cleared away.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Also false when the program cannot be started. The empty string returned then makes the
    // callers' contains() checks fail instead of passing unnoticed.
    if (!p.waitForFinished(testsupport::waitGuardMs))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text a rich object shows.
QString plainOfRich(const QString &html)
{
    // Letting a text document parse the HTML drops the markup, so the comparisons depend on the
    // words and not on how the converter writes its tags. The trim removes blank paragraphs at
    // either end.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so tables
// and folders start afresh. What lives in the process and not in those folders, such as the notice
// about the sample letterhead, outlasts a single test and is reset by the test that depends on it.
class TestAccountReports : public QObject {
    Q_OBJECT
    accounteditorfixture::Folders m_folders;
    // Key of the account that init() inserts and the helpers below write their rows for. A test
    // that needs another account in the same house takes a different key, as the housing document
    // does with 11 and 12.
    const int ls = 10;

    // The smallest input a kind needs: the same account key in both key fields and the number on
    // the card. Tests add date ranges, shares or residents to the copy they get back.
    reports::AccountReportInput input(const QString &kind)
    {
        reports::AccountReportInput in;
        in.AccountReportKind = kind;
        in.EditNpp = ls;
        in.CardNpp = ls;
        in.card.insert(QStringLiteral("LS_NOMLS"), QStringLiteral("001234"));
        return in;
    }
    // Goes straight to the engine, with no editor window. The result can be null, as for a refused
    // range of months, so callers check it before reading bands. The tests pass names ending in
    // .frf although the template files end in .rpt.
    std::shared_ptr<report::PreparedReport> build(const reports::AccountReportInput &in, const QString &templ)
    {
        return reports::prepareAccountReport(in, templ);
    }
    // The month counts from zero, so month 2 of 2011 goes with the name of March 2011. The name is
    // stored as given, and the ledger prints it as the row's label; nothing here checks that it
    // matches the month.
    void period(int npp, int month, int year, const QString &name)
    {
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?, ?)"),
            {npp, name, month, year}, &nach());
    }
    // One ledger row: opening balance, full charges, payments, closing balance.
    void due(int month, int year, const QString &in, const QString &charged, const QString &paid, const QString &out,
             int share = -1, int service = 1, const QString &serviceName = QStringLiteral("Отопление"),
             int certificate = -1)
    {
        // The month counts from zero. The charge is bound twice, as KOPLATE_NACHFULL for the
        // reconciliation ledger and as KOPLATE_SUMM_USLUG for the statement by services. With
        // share and certificate left at -1 the row is the account's own. Recalculations, benefit
        // losses and subsidies are fixed at zero, so tests that need them insert their row by
        // hand.
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                           "KOPLATE_SALDO_IN, KOPLATE_NACHFULL, KOPLATE_OPLAT_OPLAT, KOPLATE_SUM_SALDO_OUT, "
                           "KOPLATE_SUMM_USLUG, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, "
                           "KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUGS_NAME, KOPLATE_USLUG_NAME_EPD, "
                           "KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, "
                           "KOPLATE_SUBSIDPER) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1, ?, ?, ?, 0, 0, 0, 0, 0)"),
            {ls, month, year, Decimal::parse(in).value(), Decimal::parse(charged).value(), Decimal::parse(paid).value(),
             Decimal::parse(out).value(), Decimal::parse(charged).value(), share, certificate, service, serviceName,
             serviceName},
            &nach());
    }
    // The register date decides whether a payment falls within the payment dates. A negative sum
    // is a reversal. Without a share the row belongs to the account itself.
    void payment(int id, const QDate &registerDate, const QString &sum, int share = -1)
    {
        // The two period names differ: the settings name is April and KOPLATEOPLAT_OPLAT_NAME is
        // March. The expected lists show March, which proves which of the two columns is printed.
        run(QStringLiteral("insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_SETTINGS_MONTH, "
                           "KOPLATEOPLAT_SETTINGS_YEAR, KOPLATEOPLAT_SETTINGS_NAME, KOPLATEOPLAT_OPLAT, "
                           "KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLATLS_ID, KOPLATEOPLAT_OPLAT_NAME, "
                           "KOPLATEOPLAT_DOLI_ID) values (?, 3, 2011, 'Апрель 2011', ?, ?, ?, 'Март 2011', ?)"),
            {ls, Decimal::parse(sum).value(), registerDate, id, share}, &nach());
    }
    // Sets the working month, counted from zero: currentPeriod(4, 2009) is May 2009. The update
    // has no condition, so it covers whatever rows the settings table holds.
    void currentPeriod(int month, int year)
    {
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
            {month, year});
        // An update of an empty table succeeds without changing a row, so the count tells whether
        // the settings row still has to be inserted.
        if (scalar(QStringLiteral("select count(*) from T_GLOBAL_SETTINGS")) == 0)
            run(QStringLiteral("insert into T_GLOBAL_SETTINGS (GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR) values (?, ?)"),
                {month, year});
    }

private slots:
    // Builds the world each test starts from: folders, templates and one account in one house. If
    // a check fails here, Qt Test skips the test function itself.
    void init()
    {
        // The shipped templates lie beside the program; the test's own in the data folder.
        QVERIFY(m_folders.start({"aktsverki.rpt", "aktsverkiuslugs.rpt", "ejd.rpt", "SprGcjsAktSverki.rpt", "OtvetVGCGS.rpt"}));
        // Taken after the folders have started, because the paths below are built from DbFolder.
        AppContext &a = app();
        for (const char *name : {"SprJil.rpt", "SprSostSemi.rpt", "SprPrizivniku.rpt"})
            putFile(QDir(a.DbFolder).filePath(QStringLiteral("Report/") + QLatin1String(name)), kStandard);
        // Street, house and account together make up the address that the statements print: Ленина
        // д.5а кор.2 кв.17. The nine floors and the standard flag of the house reappear in the
        // housing document, so a change here alters the expected texts there.
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 1, 'Ленина')"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA, ADRES_ETAG, ADRES_STANDART) values (1, 1, 5, 'а', 2, 9, 1)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA) "
                           "values (?, '001234', 1, 17, '')"),
            {ls});
    }
    // Runs after a failed test too, so the next one does not inherit its folders.
    void cleanup()
    {
        m_folders.stop();
    }

    // Every band and object the engine names is in the shipped templates.
    void shippedTemplatesHoldWhatTheEngineShows()
    {
        // Reads the templates in the source tree and not the copies in the test folders, so a band
        // renamed in a shipped file is reported here with file and band.
        const QDir shipped(QFINDTESTDATA("../../Report"));
        const QStringList heading{"BandShapka"};
        // Each list holds the bands that the tests below expect in the finished reports, plus the
        // letterhead band where the kind has one. When the engine starts to show another band, add
        // it here as well.
        const QList<QPair<QString, QStringList>> expected{
            {"aktsverki.rpt", heading + QStringList{"Band11", "Band2", "MasterData5", "DetailData3", "MasterData2",
                                                    "DetailData1", "MasterData4"}},
            {"aktsverkiuslugs.rpt", heading + QStringList{"Band2", "MasterData1", "DetailData1", "MasterData5",
                                                          "MasterData2", "MasterData3", "MasterData4"}},
            {"SprGcjsAktSverki.rpt", heading + QStringList{"MasterData2", "MasterData3", "MasterData4", "MasterData5",
                                                           "MasterData6", "MasterData7"}},
            {"OtvetVGCGS.rpt", heading + QStringList{"MasterData1", "MasterData2", "MasterData3", "MasterData4",
                                                     "MasterData5", "MasterData6", "MasterData7"}},
            {"ejd.rpt", QStringList{"ReportTitle1", "MasterData1", "MasterData2", "MasterData3", "DetailData3",
                                    "DetailData4", "DetailData5", "DetailData6", "MasterData7", "MasterData8"}},
        };
        for (const auto &[file, bands] : expected) {
            const report::Template t = report::Template::load(shipped.filePath(file));
            for (const QString &b : bands)
                QVERIFY2(t.bandIndex(b) >= 0, qPrintable(file + ": " + b));
            // The housing document has no letterhead band, so the check for the rich object is
            // left out for it.
            if (bands.contains(QStringLiteral("BandShapka"))) {
                // The name alone is not enough. The letterhead is put in as rich HTML, so the
                // object has to be of the Rich kind. The index is tested first because a missing
                // object gives a negative one.
                const int rich = t.objectIndex(QStringLiteral("RichShapka"));
                QVERIFY2(rich >= 0 && t.objects[rich].kind == report::ObjectKind::Rich, qPrintable(file));
            }
        }
        const report::Template byServices = report::Template::load(shipped.filePath(QStringLiteral("aktsverkiuslugs.rpt")));
        // Seventeen months, the longest range accepted, plus the total make eighteen columns, so
        // both sets of memos have to be numbered from 1 to 18 without a gap.
        for (int n = 1; n <= 18; ++n)
            for (const QString &stem : {QStringLiteral("memoP"), QStringLiteral("memoV")})
                QVERIFY2(byServices.objectIndex(stem + QString::number(n)) >= 0, qPrintable(stem + QString::number(n)));
        // A file that cannot be opened yields an empty array, which then fails the signature check
        // below, so a missing letterhead needs no check of its own.
        const QByteArray letterhead = [&] {
            QFile f(shipped.filePath(QStringLiteral("шапка.rtf")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(letterhead.startsWith("{\\rtf"));
    }

    // ---------------------------------------------------------------- dispatch

    void standardLayoutFollowsTheLetterheadSetting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("header");
        QTest::addColumn<QStringList>("bands");
        // The three sequences differ in one place. Setting 0 shows MasterData2 as a simple
        // heading, setting 1 shows BandShapka in its stead, and setting 2 shows neither; the other
        // bands stay in order.
        const QStringList plain{"MasterData1", "MasterData2", "MasterData3", "MasterData4", "MasterData5"};
        const QStringList letterhead{"MasterData1", "BandShapka", "MasterData3", "MasterData4", "MasterData5"};
        const QStringList neither{"MasterData1", "MasterData3", "MasterData4", "MasterData5"};
        QTest::newRow("SprJil, letterhead kind 2") << "SprJil" << 2 << neither;
        QTest::newRow("SprJil, simple heading") << "SprJil" << 0 << plain;
        QTest::newRow("SprSostSemi, from the file") << "SprSostSemi" << 1 << letterhead;
        // Kinds are compared with regard to letter case, so sprjil matches no layout. As with an
        // unknown kind, the outcome is a report without bands and without a message, not a null
        // pointer.
        QTest::newRow("another letter case") << "sprjil" << 1 << QStringList();
        QTest::newRow("unknown kind") << "SprNoSuch" << 0 << QStringList();
    }
    void standardLayoutFollowsTheLetterheadSetting()
    {
        QFETCH(QString, kind);
        QFETCH(int, header);
        QFETCH(QStringList, bands);
        // Held by the application and not by the input, so it has to be set before the build.
        app().EpdHeaderKind = header;
        // A letterhead is in place for all rows, so a message in this test could not be explained
        // by a missing file.
        putFile(QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf")), "{\\rtf1 Org}");
        msg::Script script;
        // The same template serves all rows, so any difference in the bands comes from the kind
        // and the setting.
        const auto prepared = build(input(kind), QStringLiteral("SprJil.frf"));
        QVERIFY(prepared);
        QCOMPARE(prepared->bandNames(), bands);
        QVERIFY(script.shown().isEmpty());
    }

    void letterheadOnlyForTheKindsThatTakeIt()
    {
        app().EpdHeaderKind = 1;
        // As a word processor writes it: code page 1251, letters as \\uN.
        const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\b "
                               "\\u1054?\\u1054?\\u1054? \\u1059?\\u1087?\\u1088?\\u1072?\\u1074?\\u1083?"
                               "\\u1077?\\u1085?\\u1080?\\u1077?\\b0\\par}";
        putFile(QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf")), rtf);
        const auto jil = build(input(QStringLiteral("SprJil")), QStringLiteral("SprJil.frf"));
        QVERIFY(jil);
        // The letterhead prints as the text the file shows, never as its source.
        const QStringList shapka = jil->textsOfBand(QStringLiteral("BandShapka"));
        // Exactly one text is expected: the file's words replace the template's placeholder and
        // are not added beside it.
        QCOMPARE(shapka.size(), 1);
        QVERIFY2(report::isRichHtml(shapka[0]), qPrintable(shapka[0]));
        QCOMPARE(plainOfRich(shapka[0]), QStringLiteral("ООО Управление"));
        // The engine leaves the name of the letterhead file in the application state, which is
        // checked here as part of its result.
        QCOMPARE(app().ReportFileName, QStringLiteral("шапка.rtf"));
        // Same template, same setting: the family certificate keeps the template's.
        const auto family = build(input(QStringLiteral("SprSostSemi")), QStringLiteral("SprSostSemi.frf"));
        // The placeholder text has to come back unchanged although a usable letterhead file lies
        // in the folder. The choice thus depends on the kind and not on whether the file is there.
        QVERIFY(family);
        QCOMPARE(family->textsOfBand(QStringLiteral("BandShapka")), QStringList{QStringLiteral("шапка шаблона")});
    }

    // With the shipped letterhead file every document that takes it prints
    // the letterhead's words at the top, and nothing of the file's source.
    void everyLetterheadDocumentPrintsTheFilesText_data()
    {
        QTest::addColumn<QString>("kind");
        // SprJil uses the small template written by init(); the other four use shipped templates
        // that the fixture was started with. A kind added here needs its template in one of those
        // two places.
        for (const char *k : {"aktsverki", "aktsverkiuslugs", "SprGcjsAktSverki", "OtvetVGCGS", "SprJil"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    // Goes as far as the PDF, because that is where RTF source printed as plain words would show.
    // The ledger row and the range are the same for all kinds, whether or not a kind uses them.
    void everyLetterheadDocumentPrintsTheFilesText()
    {
        QFETCH(QString, kind);
        app().EpdHeaderKind = 1;
        currentPeriod(3, 2011);
        period(1, 3, 2011, QStringLiteral("Апрель 2011"));
        due(3, 2011, "10.00", "100.00", "50.00", "60.00");
        const QDir shipped(QFINDTESTDATA("../../Report"));
        const QString letterhead = QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf"));
        // QFile::copy refuses to overwrite, so any earlier file has to go first. The result of
        // remove() is not checked, since normally there is nothing to remove.
        QFile::remove(letterhead);
        QVERIFY(QFile::copy(shipped.filePath(QStringLiteral("шапка.rtf")), letterhead));
        reports::AccountReportInput in = input(kind);
        in.ReconcileDateFrom = QDate(2011, 3, 1);
        in.ReconcileDateTo = QDate(2011, 4, 30);
        msg::Script script;
        // The template name is made from the kind, so the row names above must match the template
        // files.
        const auto prepared = build(in, kind + QStringLiteral(".frf"));
        QVERIFY(prepared);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
        QVERIFY(report::exportPdf(*prepared, pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Управляющая организация")), qPrintable(text.left(600)));
        // The second pattern is the start of the codes 1040 to 1099, with which RTF writes the
        // Cyrillic capitals and most small letters. Finding it would mean that the source had been
        // printed as text.
        QVERIFY2(!text.contains(QStringLiteral("rtf")) && !text.contains(QStringLiteral("\\u10")),
                 qPrintable(text.left(600)));
    }

    // The shipped sample letterhead: the documents print it, and the user is
    // told once a session that it is the sample and where the office's own
    // goes; the office's own letterhead is never remarked on.
    void sampleLetterheadIsToldOnce()
    {
        app().EpdHeaderKind = 1;
        // The notice is remembered for the whole process. An earlier test that printed the sample
        // would have used it up, and the count of one below would then fail.
        reports::forgetSampleLetterheadNotice();
        const QString letterhead = QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf"));
        QFile::remove(letterhead);
        QVERIFY(QFile::copy(QDir(QFINDTESTDATA("../../Report")).filePath(QStringLiteral("шапка.rtf")), letterhead));
        msg::Script script;
        // Three builds over two kinds, with the first kind repeated. A single message at the end
        // shows that the notice is counted per session and not per document or per kind.
        for (const char *kind : {"SprJil", "sprbalans", "SprJil"}) {
            const auto prepared = build(input(QString::fromLatin1(kind)), QStringLiteral("SprJil.frf"));
            QVERIFY(prepared);
            const QStringList shapka = prepared->textsOfBand(QStringLiteral("BandShapka"));
            QCOMPARE(shapka.size(), 1);
            // The heading and the address line may be separate paragraphs; simplified() turns the
            // line breaks into single spaces, so the comparison does not depend on the layout.
            QCOMPARE(plainOfRich(shapka[0]).simplified(), QStringLiteral("Управляющая организация Адрес, телефон"));
        }
        QCOMPARE(script.shown().size(), 1);
        // The path is compared in the platform's own notation, with backslashes on Windows,
        // because that is how the message shows it.
        QVERIFY2(script.shown()[0].text.contains(QStringLiteral("образ"))
                     && script.shown()[0].text.contains(QDir::toNativeSeparators(letterhead)),
                 qPrintable(script.shown()[0].text));

        // Reset once more, so that the silence checked below is due to the office's own letterhead
        // and not to the notice having been given already.
        reports::forgetSampleLetterheadNotice();
        putFile(letterhead, "{\\rtf1 ООО Управление}");
        msg::Script own;
        QVERIFY(build(input(QStringLiteral("SprJil")), QStringLiteral("SprJil.frf")));
        QVERIFY2(own.shown().isEmpty(), qPrintable(own.texts().join('\n')));
    }

    // Takes the three answers to the file dialog in turn: cancel, a file that is not RTF, and a
    // usable one. In all three the report is still prepared; the first two fall back on the
    // template's own letterhead.
    void letterheadMissingEverywhereIsAskedFor()
    {
        const QString other = QDir(app().DbFolder).filePath(QStringLiteral("other/моя шапка.rtf"));
        const QString notRtf = QDir(app().DbFolder).filePath(QStringLiteral("other/шапка.txt"));
        putFile(other, "{\\rtf1 Другая шапка}");
        putFile(notRtf, "просто текст");
        app().EpdHeaderKind = 1;
        {
            msg::Script script;
            filechoice::Script files;
            // Answers are queued before the build, because the question is asked while the report
            // is being prepared.
            files.answer(QString()); // cancel
            const auto prepared = build(input(QStringLiteral("SprJil")), QStringLiteral("SprJil.frf"));
            QVERIFY(prepared);
            // The message explains what is missing and the dialog follows, so a cancelled choice
            // leaves one message and one request.
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown()[0].text,
                     QStringLiteral("Неудается найти файл шапки для отчетов, укажите его самостоятельно."));
            QCOMPARE(files.requests().size(), 1);
            QCOMPARE(files.requests()[0].title, QStringLiteral("Файл отчета: шапка.rtf"));
            // The dialog opens in the program folder, not in the data folder where the letterhead
            // was looked for.
            QCOMPARE(files.requests()[0].folder, app().ProgramFolder);
            QCOMPARE(prepared->textsOfBand(QStringLiteral("BandShapka")), QStringList{QStringLiteral("шапка шаблона")});
        }
        {
            msg::Script script;
            filechoice::Script files;
            files.answer(notRtf);
            const auto prepared = build(input(QStringLiteral("SprJil")), QStringLiteral("SprJil.frf"));
            QVERIFY(prepared);
            // The first message is the same request as before; the second rejects the chosen file
            // and names its path. After that the engine falls back and does not ask again.
            QCOMPARE(script.shown().size(), 2);
            QVERIFY2(script.shown()[1].text.contains(QDir::toNativeSeparators(notRtf)), qPrintable(script.shown()[1].text));
            QCOMPARE(prepared->textsOfBand(QStringLiteral("BandShapka")), QStringList{QStringLiteral("шапка шаблона")});
        }
        {
            msg::Script script;
            filechoice::Script files;
            files.answer(other);
            const auto prepared = build(input(QStringLiteral("SprJil")), QStringLiteral("SprJil.frf"));
            QVERIFY(prepared);
            const QStringList shapka = prepared->textsOfBand(QStringLiteral("BandShapka"));
            QCOMPARE(shapka.size(), 1);
            // The chosen file must be converted like one found in the folder: no RTF source in the
            // text, and marked as rich HTML.
            QVERIFY2(!shapka[0].contains(QStringLiteral("\\rtf")), qPrintable(shapka[0]));
            QVERIFY(report::isRichHtml(shapka[0]));
            // The accepted path stays in the application state after the build, unlike anything a
            // cancelled choice is checked for here.
            QCOMPARE(app().ReportFilePath, other);
        }
    }

    // ---------------------------------------------------------------- conscript

    void conscriptCertificateListsCoResidentsPerKinship()
    {
        // Kinships are joined to residents through T_NESDETI, so one person can have several. The
        // two names below make the repeated rows of the expected list tell apart.
        run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_NAME) values (1, 'мать')"));
        run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_NAME) values (2, 'тёща')"));
        run(QStringLiteral("insert into S_GOSUD (GOSUD_NPP, GOSUD_NAME) values (1, 'Россия')"));
        run(QStringLiteral("insert into S_CITY (CITY_NPP, CITY_NAME) values (1, 'Тверь')"));
        // A country or city of -1 stands for none. First name, patronymic, birth date, workplace
        // and post are the same for all, so the expected rows differ just in surname, kinship and
        // birthplace.
        const auto resident = [this](int npp, const QString &surname, int country, int city, const QString &place,
                                     int archived) {
            run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                               "GILEC_DATAROG, GILEC_GOSUD_ID, GILEC_CITY_ID, GILEC_MESTOROJ, GILEC_ARHIVE, "
                               "GILEC_MESTORABOTI, GILEC_DOLJN) values (?, ?, ?, 'Анна', 'Петровна', '1970-05-04', ?, ?, ?, ?, "
                               "'Завод', 'мастер')"),
                {npp, ls, surname, country, city, place, archived});
        };
        // This is the person the certificate is for, chosen by number below, and he must not
        // appear among his own co-residents.
        resident(1, QStringLiteral("Призывников"), -1, -1, QString(), 0);
        resident(2, QStringLiteral("Иванова"), 1, 1, QStringLiteral("роддом №2"), 0);
        resident(3, QStringLiteral("Петрова"), 1, -1, QString(), 0);
        resident(4, QStringLiteral("Архивная"), 1, -1, QString(), 1);
        // Resident 2 gets two kinship rows and resident 3 none. The list is expected to repeat the
        // first person once per kinship and still to show the second, with the kinship left blank.
        run(QStringLiteral("insert into T_NESDETI (NESDETI_NPP, NESDETI_GILECLS_ID, NESDETI_RODSTVO_ID) values (1, 2, 1)"));
        run(QStringLiteral("insert into T_NESDETI (NESDETI_NPP, NESDETI_GILECLS_ID, NESDETI_RODSTVO_ID) values (2, 2, 2)"));
        app().EpdHeaderKind = 0;
        reports::AccountReportInput in = input(QStringLiteral("SprPrizivniku"));
        in.CertificateResidentNpp = 1;
        in.EditNpp = 0; // the card's key is what counts for this kind
        const auto prepared = build(in, QStringLiteral("SprPrizivniku.frf"));
        QVERIFY(prepared);
        // MasterData4 comes three times: two rows for resident 2 and one for resident 3. The
        // conscript and the archived resident add none.
        QCOMPARE(prepared->bandNames(), (QStringList{"MasterData1", "MasterData2", "MasterData3", "MasterData4",
                                                     "MasterData4", "MasterData4", "MasterData5"}));
        // The running number counts rows and not people. The third row ends its birthplace with a
        // space after the country, because the separator stays when city and place are missing.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData4")),
                 (QStringList{QStringLiteral("1|Иванова Анна Петровна|04.05.1970|мать|Россия Тверь роддом №2|Завод|мастер"),
                              QStringLiteral("2|Иванова Анна Петровна|04.05.1970|тёща|Россия Тверь роддом №2|Завод|мастер"),
                              QStringLiteral("3|Петрова Анна Петровна|04.05.1970||Россия |Завод|мастер")}));
    }

    // ---------------------------------------------------------------- reconciliation

    void reconciliationOverARangeThatEndsBeforeTheLatestPeriod()
    {
        // Periods run from January to August, while the range ends in May. The months before and
        // after the range exist as periods, so it is the dates that have to leave them out.
        int npp = 1;
        for (int m = 0; m < 8; ++m)
            period(npp++, m, 2011, MonthNameNominative(m + 1) + QStringLiteral(" 2011"));
        // If this row were let in, the ledger would open at 50 and gain a February line.
        due(1, 2011, "50", "10", "0", "60"); // February: before the range
        // March has two services, which the ledger adds into one line: it opens at 100,00 + 10,00
        // = 110,00, and it closes at 150,50 + 15,00 = 165,50.
        due(2, 2011, "100.00", "200.50", "150.00", "150.50");
        due(2, 2011, "10.00", "5.00", "0", "15.00", -1, 2, QStringLiteral("Вода"));
        // A certificate of absence: 20,00 back, which the own rows' closing
        // balance holds; it counts in the charges and the recalculations.
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                           "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_SALDO_IN, "
                           "KOPLATE_SUM_SALDO_OUT, KOPLATE_SALDO_OUT, KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, "
                           "KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, "
                           "KOPLATE_OPLAT_OPLAT, KOPLATE_SUMM_USLUG, KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUG_NAME_EPD) "
                           "values (?, 2, 2011, 0, 7, 0, 0, -20, -20, 0, -20, 0, 0, 0, 0, 0, -20, 1, 'Отопление')"),
            {ls}, &nach());
        // Marked with share 5. The amounts are large enough that letting this row in would change
        // every total of March.
        due(2, 2011, "777", "777", "777", "777", 5); // a share's rows
        // Recalculations, benefit losses and subsidies of March.
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                           "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_SALDO_IN, "
                           "KOPLATE_SUM_SALDO_OUT, KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULL, "
                           "KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, KOPLATE_OPLAT_OPLAT) "
                           "values (?, 2, 2011, -1, -1, -1, 0, 0, 0, 30, 5, 2, 7, 1, 0)"),
            {ls}, &nach());
        // April has no row.
        due(4, 2011, "165.50", "210.00", "100.00", "275.50");
        due(5, 2011, "275.50", "1", "0", "276.50"); // June: after the range
        reports::AccountReportInput in = input(QStringLiteral("aktsverki"));
        in.ReconcileDateFrom = QDate(2011, 3, 1);
        in.ReconcileDateTo = QDate(2011, 5, 31);
        // The payment dates select from the list of payments, which is empty in this test. The
        // 150,00 and 100,00 in the ledger come from the ledger rows, so the two parts of the
        // statement can differ.
        in.PaymentDateFrom = QDate(2011, 3, 1);
        in.PaymentDateTo = QDate(2011, 5, 31);
        app().EpdHeaderKind = 0;
        const auto prepared = build(in, QStringLiteral("aktsverki.frf"));
        QVERIFY(prepared);
        // DetailData1 comes four times, for three months and the total. April keeps its line
        // because the periods, and not the ledger rows, decide which months are listed.
        QCOMPARE(prepared->bandNames(), (QStringList{"Band11", "Band2", "MasterData5", "DetailData3", "MasterData2",
                                                     "DetailData1", "DetailData1", "DetailData1", "DetailData1",
                                                     "MasterData4"}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("DetailData3")),
                 (QStringList{QString(), QStringLiteral("за период нет оплат"), QString()}));
        // March charges: 200,50 + 5,00 + 30 - 20 - 5 - 2 = 208,50. Recalculations: 30 - 20 - 2 =
        // 8,00. Subsidies: 7 + 1 = 8,00. The total adds up the flows, 208,50 + 210,00 = 418,50,
        // but takes the opening balance from the first month and the closing balance from the
        // last, since balances must not be added.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("DetailData1")),
                 (QStringList{"Март 2011", "110,00", "208,50", "8,00", "150,00", "8,00", "165,50",
                              "Апрель 2011", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00",
                              "Май 2011", "165,50", "210,00", "0,00", "100,00", "0,00", "275,50",
                              "итого начислено", "110,00", "418,50", "8,00", "250,00", "8,00", "275,50"}));
        // The address is put together from the street, house and account rows of init(), and the
        // dates are the reconciliation range, not the payment range.
        const QStringList head = prepared->textsOfBand(QStringLiteral("MasterData5"));
        QVERIFY2(head.contains(QStringLiteral("Адрес: Ленина д.5а кор.2 кв.17")), qPrintable(head.join('|')));
        QVERIFY2(head.contains(QStringLiteral("взаимных расчетов за период с 01.03.2011 по 31.05.2011")),
                 qPrintable(head.join('|')));
    }

    // Builds the statement twice from the same rows, first for share 5 and then for the whole
    // account, to show that the payment list and the ledger treat shares by different rules.
    void shareReconciliationReadsOnlyThatShare()
    {
        period(1, 2, 2011, QStringLiteral("Март 2011"));
        due(2, 2011, "100", "200", "150", "150");
        due(2, 2011, "1", "2", "3", "0", 5);
        payment(1, QDate(2011, 3, 10), "120.00");
        payment(2, QDate(2011, 3, 12), "3.00", 5);
        payment(3, QDate(2011, 3, 14), "-3.00", 5); // its reversal
        // Share 5 but dated 14 April, so it has to be missing from both lists; otherwise the
        // account's total would be 129,00.
        payment(4, QDate(2011, 4, 14), "9.00", 5);  // after the payment dates
        reports::AccountReportInput in = input(QStringLiteral("aktsverki"));
        in.ReconcileDateFrom = QDate(2011, 3, 1);
        in.ReconcileDateTo = QDate(2011, 3, 31);
        in.PaymentDateFrom = QDate(2011, 3, 1);
        in.PaymentDateTo = QDate(2011, 3, 31);
        // Limits both the payments and the ledger to this share. The account's own payment of
        // 120,00 must then be absent.
        in.ReconcileShareNpp = 5;
        const auto share = build(in, QStringLiteral("aktsverki.frf"));
        QVERIFY(share);
        // Two payments that cancel out are listed without a total line.
        QCOMPARE(share->textsOfBand(QStringLiteral("DetailData3")),
                 (QStringList{"12.03.2011", "3,00", "Март 2011", "14.03.2011", "-3,00", "Март 2011"}));
        // The first seven cells are the first ledger line; the total line that follows is left out
        // of the comparison.
        QCOMPARE(share->textsOfBand(QStringLiteral("DetailData1")).mid(0, 7),
                 (QStringList{"Март 2011", "1,00", "2,00", "0,00", "3,00", "0,00", "0,00"}));

        // The whole account's list holds every payment of the account; its
        // ledger only the rows without a share.
        in.ReconcileShareNpp = 0;
        // With a share number of 0 the list holds 120,00 + 3,00 - 3,00 = 120,00 and gets its total
        // line, because the sum is no longer zero.
        const auto whole = build(in, QStringLiteral("aktsverki.frf"));
        QVERIFY(whole);
        QCOMPARE(whole->textsOfBand(QStringLiteral("DetailData3")),
                 (QStringList{"10.03.2011", "120,00", "Март 2011", "12.03.2011", "3,00", "Март 2011", "14.03.2011",
                              "-3,00", "Март 2011", "Всего оплачено", "120,00", ""}));
        // Share 5's row is not added in: the opening balance is 100,00 and not 101,00.
        QCOMPARE(whole->textsOfBand(QStringLiteral("DetailData1")).mid(0, 7),
                 (QStringList{"Март 2011", "100,00", "200,00", "0,00", "150,00", "0,00", "150,00"}));
    }

    // The ledger walks through the periods on file. With none between the two dates neither a
    // month line nor a total is printed, and that is a valid report, not an error with a message.
    void rangeWithoutPeriodsPrintsNoLedger()
    {
        period(1, 2, 2011, QStringLiteral("Март 2011"));
        reports::AccountReportInput in = input(QStringLiteral("aktsverki"));
        in.ReconcileDateFrom = QDate(2015, 1, 1);
        in.ReconcileDateTo = QDate(2015, 2, 28);
        msg::Script script;
        const auto prepared = build(in, QStringLiteral("aktsverki.frf"));
        QVERIFY(prepared);
        QVERIFY(!prepared->bandNames().contains(QStringLiteral("DetailData1")));
        QVERIFY(script.shown().isEmpty());
    }

    // ---------------------------------------------------------------- by services

    void byServicesShowsOneColumnPerMonthAndTheTotal()
    {
        // All twelve months exist as periods, so the five columns from March to July follow from
        // the range alone.
        int npp = 1;
        for (int m = 0; m < 12; ++m)
            period(npp++, m, 2011, MonthNameNominative(m + 1) + QStringLiteral(" 2011"));
        // The cell for heating in March is built from three rows with the same service code:
        // 100,10 + 0,05 - 146,54 = -46,39. The last of these is the certificate row inserted
        // below.
        due(2, 2011, "0", "100.10", "0", "0", -1, 1, QStringLiteral("Отопление"));
        due(2, 2011, "0", "0.05", "0", "0", -1, 1, QStringLiteral("Отопление")); // same code: one cell
        due(6, 2011, "0", "50.00", "0", "0", -1, 1, QStringLiteral("Отопление"));
        // A service billed in a single month still gets a cell for each of the others, filled with
        // 0,00.
        due(2, 2011, "0", "7.00", "0", "0", -1, 2, QStringLiteral("Вода")); // only in the first month
        due(7, 2011, "0", "1000", "0", "0", -1, 2, QStringLiteral("Вода"));  // after the range
        // A certificate of absence in March takes 146,54 back from heating.
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                           "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_SUMM_USLUG, "
                           "KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUG_NAME_EPD) "
                           "values (?, 2, 2011, 0, 7, 0, -146.54, 1, 'Отопление')"),
            {ls}, &nach());
        reports::AccountReportInput in = input(QStringLiteral("aktsverkiuslugs"));
        in.ReconcileDateFrom = QDate(2011, 3, 1);
        in.ReconcileDateTo = QDate(2011, 7, 31);
        app().EpdHeaderKind = 0;
        const auto prepared = build(in, QStringLiteral("aktsverkiuslugs.frf"));
        QVERIFY(prepared);
        // MasterData3 comes three times: heating, water and the total. The columns are cells
        // within one band, so a longer range does not add bands.
        QCOMPARE(prepared->bandNames(), (QStringList{"Band2", "MasterData1", "DetailData1", "MasterData5", "MasterData2",
                                                     "MasterData3", "MasterData3", "MasterData3", "MasterData4"}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData2")),
                 (QStringList{"Услуга", "Март 2011", "Апрель 2011", "Май 2011", "Июнь 2011", "Июль 2011", "Итого"}));
        // Rows and columns have to agree. Heating gives -46,39 + 50,00 = 3,61, March gives -46,39
        // + 7,00 = -39,39, and both ways lead to 10,61. Negative sums are printed as they are.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData3")),
                 (QStringList{"Отопление", "-46,39", "0,00", "0,00", "0,00", "50,00", "3,61",
                              "Вода", "7,00", "0,00", "0,00", "0,00", "0,00", "7,00",
                              "Итого", "-39,39", "0,00", "0,00", "0,00", "50,00", "10,61"}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("DetailData1")),
                 (QStringList{QString(), QStringLiteral("за период нет оплат"), QString()}));
    }

    // Checks both sides of the limit: January 2010 to May 2011 is 12 + 5 = 17 months and is
    // accepted, one month more is refused.
    void byServicesRefusesMoreThanSeventeenMonths()
    {
        // An empty text means that the range is accepted.
        QCOMPARE(reports::serviceRangeRefusal(QDate(2010, 1, 1), QDate(2011, 5, 31)), QString()); // 17
        reports::AccountReportInput in = input(QStringLiteral("aktsverkiuslugs"));
        in.ReconcileDateFrom = QDate(2010, 1, 1);
        in.ReconcileDateTo = QDate(2011, 6, 30); // 18
        msg::Script script;
        // The check reports the refusal itself, and the build below does so again, hence two
        // messages with the same text. A caller that has already run the check and been refused
        // should not go on to build.
        QVERIFY(!reports::checkServiceRange(in.ReconcileDateFrom, in.ReconcileDateTo));
        // A refused range gives a null pointer, unlike an unknown kind or a missing house, which
        // give a report without bands.
        QVERIFY(!build(in, QStringLiteral("aktsverkiuslugs.frf")));
        QCOMPARE(script.shown().size(), 2);
        for (const auto &shown : script.shown())
            QCOMPARE(shown.text, QStringLiteral("Акт сверки по услугам можно сформировать не более чем за 17 месяцев."));
    }

    // ---------------------------------------------------------------- subsidy centre

    void subsidyStatementListsDebtByService()
    {
        // May 2009: the debt on 1 May, April's closing balance (heating
        // opened April at 3500,00 and 500,00 was paid).
        currentPeriod(4, 2009);
        // The debt is April's closing balance of 3000,00, not the opening 3500,00. Together with
        // water's 210,05 it makes the 3210,05 expected below.
        due(3, 2009, "3500.00", "0", "500.00", "3000.00", -1, 1, QStringLiteral("Отопление"));
        due(3, 2009, "210.05", "0", "0", "210.05", -1, 2, QStringLiteral("Вода"));
        due(3, 2009, "10.00", "0", "10.00", "0", -1, 3, QStringLiteral("Газ")); // no balance: not listed
        due(3, 2009, "5", "0", "0", "5", 5, 1, QStringLiteral("Отопление")); // a share's row: not the account's own
        // Heating without debt in March 2008 and January 2009.
        due(0, 2009, "0", "0", "0", "0", -1, 1);
        due(2, 2008, "-1", "0", "0", "0", -1, 1);
        // June 2008 opened with 10 owed, so it does not count as a month without debt.
        due(5, 2008, "10", "0", "0", "0", -1, 1);
        // Water's only month without debt is the current one.
        due(4, 2009, "0", "0", "0", "0", -1, 2, QStringLiteral("Вода"));
        app().EpdHeaderKind = 0;
        const auto prepared = build(input(QStringLiteral("SprGcjsAktSverki")), QStringLiteral("SprGcjsAktSverki.frf"));
        QVERIFY(prepared);
        // MasterData6 comes three times: heating, water and the total. Gas has a zero balance and
        // the share's row is not the account's, so neither adds a line; with the share's 5 the
        // total would be 3215,05.
        QCOMPARE(prepared->bandNames(), (QStringList{"MasterData2", "MasterData3", "MasterData4", "MasterData5",
                                                     "MasterData6", "MasterData6", "MasterData6", "MasterData7"}));
        // Water's middle cell is empty, because its one month without debt is the current month,
        // which is not looked at.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData6")),
                 (QStringList{"Отопление", "Март 2008", "3000,00", "Вода", "", "210,05", "Итого задолженность", "",
                              "3210,05"}));
        // value(0) gives an empty string when the band is missing, so the comparison fails without
        // reading past the end of the list.
        const QString debt = prepared->textsOfBand(QStringLiteral("MasterData4")).value(0);
        QCOMPARE(debt, QStringLiteral("Задолженность по оплате жилого помещения и коммунальных услуг: 3210,05 (")
                           + MoneyText(QStringLiteral("3210,05")) + ')');
        // The comparison above uses the same MoneyText function for the expected words. This line
        // pins the kopecks to a fixed text, so losing them inside that function would be noticed
        // too.
        QVERIFY(debt.endsWith(QStringLiteral("05 копеек)")));
    }

    // Crosses the turn of the year: the month before month 0 of 2010 is month 11 of 2009.
    void subsidyStatementWithoutDebt()
    {
        currentPeriod(0, 2010); // January 2010: the debt of December 2009
        // The services are added up before the account is judged: -50 + 20 = -30, so the account
        // owes nothing. The sum is then printed as 0, not as -30 and not as water's 20.
        due(11, 2009, "-50", "0", "0", "-50", -1, 1);
        due(11, 2009, "20", "0", "0", "20", -1, 2, QStringLiteral("Вода")); // in debt, but the account is not
        app().EpdHeaderKind = 2;
        const auto prepared = build(input(QStringLiteral("SprGcjsAktSverki")), QStringLiteral("SprGcjsAktSverki.frf"));
        QVERIFY(prepared);
        // The table of services, MasterData5 and MasterData6, is dropped when there is no debt.
        // MasterData2 is absent because heading setting 2 shows no heading.
        QCOMPARE(prepared->bandNames(), (QStringList{"MasterData3", "MasterData4", "MasterData7"}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData4")).value(0),
                 QStringLiteral("Задолженность по оплате жилого помещения и коммунальных услуг: 0 (")
                     + MoneyText(QStringLiteral("0")) + ')');
    }

    void answerListsResidentsOutsideTheApplicantsShare()
    {
        // Resident 1 is in the applicant's share 7 and the others are in share 8. Resident 4 is
        // archived, so residents 2 and 3 are the ones to be listed.
        for (int i = 1; i <= 4; ++i)
            run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                               "GILEC_DOLI_ID, GILEC_ARHIVE) values (?, ?, ?, 'И', 'О', ?, ?)"),
                {i, ls, QStringLiteral("Жилец%1").arg(i), i == 1 ? 7 : 8, i == 4 ? 1 : 0});
        reports::AccountReportInput in = input(QStringLiteral("OtvetVGCGS"));
        in.ApplicantShareNpp = 7;
        app().EpdHeaderKind = 0;
        auto prepared = build(in, QStringLiteral("OtvetVGCGS.frf"));
        QVERIFY(prepared);
        QCOMPARE(prepared->bandNames(), (QStringList{"MasterData1", "MasterData2", "MasterData3", "MasterData4", "MasterData5",
                                                     "MasterData6", "MasterData6", "MasterData7"}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData6")),
                 (QStringList{"Жилец2 И О", "Жилец3 И О"}));
        // With -1 no applicant's share is given. The list then gets one line saying that there are
        // no such residents, so the band is still printed.
        in.ApplicantShareNpp = -1;
        prepared = build(in, QStringLiteral("OtvetVGCGS.frf"));
        QVERIFY(prepared);
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData6")), QStringList{"таких жильцов нет"});
    }

    // ---------------------------------------------------------------- single housing document

    reports::AccountReportInput housingInput()
    {
        // Stands for the card as the editor holds it, including values not yet stored. Although
        // this function lies among the slots, Qt Test does not run it, because it runs just those
        // that return nothing and take no arguments.
        reports::AccountReportInput in = input(QStringLiteral("ejd"));
        in.card.insert(QStringLiteral("LS_ADRES_ID"), 1);
        in.card.insert(QStringLiteral("LS_KW_CIFRA"), 17);
        in.card.insert(QStringLiteral("LS_KW_BUKVA"), QStringLiteral("а'"));
        in.card.insert(QStringLiteral("LS_SUZELRAZ"), 1);
        // The first number holds the digits and the second the count of decimals: 25 and 1 make
        // the 2,5 expected for p14. This area of 4,0 must not appear there, since the card also
        // holds separate areas for bath and toilet.
        in.card.insert(QStringLiteral("LS_SUZEL"), Decimal(40, 1));
        in.card.insert(QStringLiteral("LS_VANNA"), Decimal(25, 1));
        in.card.insert(QStringLiteral("LS_TUALET"), Decimal(12, 1));
        in.card.insert(QStringLiteral("LS_KOMKV"), 3);
        in.card.insert(QStringLiteral("LS_LIFT"), 1);
        in.card.insert(QStringLiteral("LS_DRUGGIL"), 0);
        in.card.insert(QStringLiteral("LS_ORDER"), QStringLiteral("Ордер 5"));
        return in;
    }

    void housingDocumentOfAFlatWithoutRooms()
    {
        // The stored letter has to equal the one on the card, because the other families are found
        // by the same house, flat number and letter. The apostrophe would end a quoted SQL literal
        // early, so it also tests that the letter is passed on intact.
        run(QStringLiteral("update T_LS set LS_KW_BUKVA = ? where LS_NPP = ?"), {QStringLiteral("а'"), ls});
        // A second family in the same flat, with a room; another flat letter is another flat.
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_KPROG_ALL, "
                           "LS_KVPROG_ALL, LS_KVVIB_ALL) values (11, '2', 1, 17, ?, 3, 1, 1)"),
            {QStringLiteral("а'")});
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA) values (12, '3', 1, 17, 'б')"));
        run(QStringLiteral("insert into S_TIPKOMNAT (TIPKOMNAT_NPP, TIPKOMNAT_NAME) values (1, 'изолированная')"));
        // This room belongs to account 11, the other family in flat 17а', and is expected in the
        // neighbours' table. The next one belongs to account 12 in flat 17б and must stay out.
        run(QStringLiteral("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NPP, NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_GP, "
                           "NUMLS_KOMNAT_OP, NUMLS_KOMNAT_TIPKOMNAT_ID) values (1, 11, 12.5, 14, 1)"));
        run(QStringLiteral("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NPP, NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_GP, "
                           "NUMLS_KOMNAT_OP, NUMLS_KOMNAT_TIPKOMNAT_ID) values (2, 12, 10, 10, 1)"));
        // The neighbour marked as ill is what puts имеются in the last cell of the neighbours'
        // row.
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                           "GILEC_EPD, GILEC_BOLEN) values (21, 11, 'Соседов', 'Сосед', 'Соседович', 1, 1)"));
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                           "GILEC_EPD, GILEC_DOCUDLICHNOST_NOMER, GILEC_DATAROG) "
                           "values (22, ?, 'Хозяев', 'Иван', 'Иванович', 1, '123456', '1980-01-02')"),
            {ls});
        // Has no GILEC_EPD mark and is not in the chosen list, so no person band may be printed
        // for him.
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                           "values (23, ?, 'Неотмеченный', 'Н', 'Н')"),
            {ls});
        // Meters of the account and of the house.
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_NOMLS_ID, SHETCHIK_ADRES_ID, SHETCHIK_TIPSHETCHIK_ID) "
                           "values (1, ?, 1, 2)"),
            {ls});
        // This meter has no account, -1, but has the house, which makes it the shared one. With
        // the account's own meter above it gives the text квартирный и общедомовой.
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_NOMLS_ID, SHETCHIK_ADRES_ID, SHETCHIK_TIPSHETCHIK_ID) "
                           "values (2, -1, 1, 1)"));
        run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NPP, SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA) values (1, ?, -10)"),
            {ls});
        currentPeriod(2, 2009);

        reports::AccountReportInput in = housingInput();
        // Limits the person bands to resident 22, which is why DetailData3 comes once below.
        in.EjdResidents = {22};
        const auto prepared = build(in, QStringLiteral("ejd.frf"));
        QVERIFY(prepared);
        // The order is that of printing, not of the numbers in the names: MasterData3 with the
        // neighbours follows MasterData7.
        QCOMPARE(prepared->bandNames(),
                 (QStringList{"ReportTitle1", "MasterData1", "MasterData2", "DetailData3", "DetailData4", "DetailData6",
                              "MasterData7", "MasterData3", "MasterData8"}));
        // The build leaves its values in the application state, so they have to be read before
        // another report is built.
        const report::Variables &v = app().reportVars;
        QCOMPARE(v.value(QStringLiteral("p14_0")).toInt(), 1);
        QCOMPARE(report::formatValue(v.value(QStringLiteral("p14"))), QStringLiteral("2,5"));
        QCOMPARE(report::formatValue(v.value(QStringLiteral("p14_2"))), QStringLiteral("1,2"));
        QCOMPARE(v.value(QStringLiteral("p25")).toString(), QStringLiteral("квартирный и общедомовой"));
        // Month 2 counted from zero is March. The day is written with two digits and the month is
        // not padded.
        QCOMPARE(v.value(QStringLiteral("p26")).toString(), QStringLiteral("01.3.2009"));
        QCOMPARE(v.value(QStringLiteral("p27")).toString(), QStringLiteral("0"));
        QCOMPARE(v.value(QStringLiteral("p28")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("p9")).toString(), QStringLiteral("Хозяев Иван Иванович"));
        QCOMPARE(v.value(QStringLiteral("p21")).toString(), QStringLiteral("да"));
        QCOMPARE(v.value(QStringLiteral("p22")).toString(), QStringLiteral("да"));
        QCOMPARE(v.value(QStringLiteral("p24")).toString(), QStringLiteral(" не имеют"));
        // The applicant's account has no rooms of its own. The neighbours' room must not fill this
        // place; it belongs in MasterData3.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{QString(), QString(), QStringLiteral("нет информации по комнатам")}));
        QVERIFY(prepared->texts().contains(QStringLiteral("Комнат: 3  Этажей: 9   Год постройки:   Серия:   Стандарт: да")));
        // Number without a series: the full document text.
        const QStringList person = prepared->textsOfBand(QStringLiteral("DetailData3"));
        // value() gives an empty string beyond the end, so a shorter row shows up as a failed
        // comparison and not as a crash.
        QCOMPARE(person.value(1), QStringLiteral("Хозяев Иван Иванович"));
        QCOMPARE(person.value(2), QStringLiteral("02.01.1980"));
        QCOMPARE(person.value(4), QStringLiteral(" серия  номер 123456 выдан  "));
        // The areas are 14 in all and 12,5 of living space, from the one room of account 11. The
        // applicant and the family in flat 17б are absent.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData3")),
                 (QStringList{"1", "изолированная", "14", "12,5", "Соседов Сосед Соседович", "3", "имеются"}));

        // The flat letter with an apostrophe reaches the PDF.
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("ejd.pdf"));
        // The bands hold the letter before drawing. Reading it back from the file shows that the
        // apostrophe also survives the export.
        QVERIFY(report::exportPdf(*prepared, pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("кв.17а'")), qPrintable(text));
    }

    // House 99 does not exist. The engine reports it and returns a report without bands, so
    // callers cannot take a non-null result as a sign that there is something to print.
    void housingDocumentOfAMissingHouse()
    {
        reports::AccountReportInput in = housingInput();
        in.card.insert(QStringLiteral("LS_ADRES_ID"), 99);
        msg::Script script;
        const auto prepared = build(in, QStringLiteral("ejd.frf"));
        QVERIFY(prepared);
        QVERIFY(prepared->bandNames().isEmpty());
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(script.shown()[0].text, QStringLiteral("Нет домов"));
    }

    // ---------------------------------------------------------------- the editor's fields

    void inputIsReadFromTheEditor()
    {
        // The test registers the program's windows for itself and unregisters them at the end,
        // since the registry is shared by the whole process.
        program::registerAllWindows();
        auto *editor = new accounts::AccountEditor;
        editor->EditNpp = ls;
        editor->AccountReportKind = QStringLiteral("aktsverki");
        editor->ReconcileShareNpp = 3;
        editor->EjdResidents = {1, 2};
        // The card is read, changed and written back as a whole, so the keys not touched here keep
        // their values.
        accounts::Card card = editor->cardValues();
        card.insert(QStringLiteral("LS_NOMLS"), QStringLiteral("777"));
        card.insert(QStringLiteral("LS_KW_BUKVA"), QStringLiteral("в"));
        editor->setCardValues(card);
        // The remaining tests fill the input by hand. This one checks the step from the editor's
        // fields to that input, and no report is built.
        const reports::AccountReportInput in = reports::accountReportInput(*editor);
        QCOMPARE(in.AccountReportKind, QStringLiteral("aktsverki"));
        QCOMPARE(in.EditNpp, ls);
        QCOMPARE(in.ReconcileShareNpp, 3);
        QCOMPARE(in.EjdResidents, (QList<int>{1, 2}));
        // The stored account has the number 001234, so finding 777 shows that the card's unsaved
        // value is taken and not the database row.
        QCOMPARE(in.card.value(QStringLiteral("LS_NOMLS")).toString(), QStringLiteral("777"));
        QCOMPARE(in.card.value(QStringLiteral("LS_KW_BUKVA")).toString(), QStringLiteral("в"));
        delete editor;
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
    }
};

// Supplies main() and runs the private slots as tests. The .moc file has to be included below it
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestAccountReports)
#include "tst_accountreports.moc"
