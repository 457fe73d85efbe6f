// The benefit-loss export for the city subsidy centre: its fields, records,
// checks, files, table and report data, on a small office of two holders.
#include "billing/recalcrun.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "reports/lossexport.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "killchild.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>

namespace {

// Fixed run day shared by init and the killed child. It gives the run folder its name: day 5,
// month 3 and year 2026 without padding make 532026, followed by the run number. It also appears
// in the table as the DATEREP value 20260305 and as the header date bytes 126, 3, 5.
const QDate kDay(2026, 3, 5);

// A file that cannot be opened reads as empty, just like a file of no bytes. A comparison with an
// empty array therefore says nothing about existence; nothingToExport asks for that separately.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs on the application's main connection, so that connection must be open. The values in params
// fill the question marks of the statement in order.
void run(const QString &sql, const QList<fb::Value> &params = {})
{
    fb::execute(app().IBDatabase1, sql, params);
}

// Two holders on two flats of one house: Иванов with benefits 10 (two
// centre services and an antenna loss) and 20 (one service and an antenna
// loss), Петрова with benefit 10 (two services and a rent row of no loss).
void fillOffice()
{
    // Keys and codes are given different numbers on purpose of the checks: rows refer to each
    // other by the NPP key (the house names street 1), while the export must print the code, so
    // STREETID in the table is 123 and not 1.
    run("insert into S_RAION (RAION_NPP, RAION_ID) values (1, 5)");
    run("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 123, 'Ленина')");
    run("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_ID) values (1, 1)");
    // No flat has stock type 2 at the start. holderStockError moves flat 11 to it and expects an
    // error line.
    run("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_ID) values (2, 2)");
    run("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID) values (1, 2)");
    run("insert into T_ASSIST (ASSIST_NPP, ASSIST_TIPGILFOND_ID) values (1, 1)");
    run("insert into T_ADRES (ADRES_NPP, ADRES_RAION_ID, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
        "ADRES_KORPUS_CIFRA) values (1, 1, 1, 5, 'а', 2)");
    // The flat's area of 54.25 lies just under the 54.30 of loss row 1, and this difference of
    // 0.05 produces the one line that centreRun expects in the error file. Raising LS_OP to 54.30
    // would remove it.
    run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_TELEFON, LS_KPROG_ALL, "
        "LS_KVPROG_ALL, LS_KVVIB_ALL, LS_OP, LS_GP, LS_TIPGILFOND_ID, LS_TIPKW_ID, LS_FORMASOBSTV_ID) "
        "values (10, '1001', '5001', 1, 12, '2223344', 2, 1, 0, 54.25, 30.10, 1, 1, 2)");
    // Here the area is 40, equal to the volume of loss row 6. Equal areas raise no warning, so
    // this holder stays out of the error file.
    run("insert into T_LS (LS_NPP, LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_TELEFON, LS_KPROG_ALL, "
        "LS_KVPROG_ALL, LS_KVVIB_ALL, LS_OP, LS_GP, LS_TIPGILFOND_ID, LS_TIPKW_ID, LS_FORMASOBSTV_ID) "
        "values (11, '1002', '5002', 1, 14, '', 1, 0, 0, 40, 25.5, 1, 1, 2)");
    run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "
        "GILEC_POL_ID, GILEC_NOMERPENSSTRAX, GILEC_DOCUDLICHNOST_ID, GILEC_DOCUDLICHNOST_SER, "
        "GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_DATE, GILEC_DOCUDLICHNOST_KEM) values "
        "(100, 10, 'Иванов', 'Иван', 'Иванович', '1950-05-03', 0, '123-456-789 00', 1, '4501', '123456', "
        "'2001-02-03', 'ОВД Центр')");
    run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "
        "GILEC_POL_ID, GILEC_NOMERPENSSTRAX, GILEC_DOCUDLICHNOST_ID, GILEC_DOCUDLICHNOST_SER, "
        "GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_DATE, GILEC_DOCUDLICHNOST_KEM) values "
        "(101, 11, 'Петрова', 'Анна', 'Сергеевна', '1960-07-08', 1, '987-654-321 11', 1, '4502', '654321', "
        "'2004-04-04', 'ОВД Север')");
    run("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (1, 11, 'Удостоверение')");
    run("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (2, 12, 'Справка')");
    // The report summary is keyed by LG_NPP (1 and 2), whereas the LGOT column of the table
    // carries LG_KODLG_GCGS (10 and 20).
    run("insert into S_LG (LG_NPP, LG_KODLG_GCGS, LG_NAZVLG, LG_ANTENNA) values (1, 10, 'Ветеран труда', 1)");
    run("insert into S_LG (LG_NPP, LG_KODLG_GCGS, LG_NAZVLG, LG_ANTENNA) values (2, 20, 'Инвалид', 1)");
    run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
        "LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_ORG1) values "
        "(1000, 10, 100, 1, 1, 1, 'АБ', '777', '2005-01-10', 'Соцзащита')");
    // The only benefit with both documents filled. In the table's OSNOV column they follow one
    // another with no separator, and the end date of the second is not printed there.
    run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
        "LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_ORG1, "
        "LGOTU_DOCLGS2_ID, LGOTU_SERIA2, LGOTU_NOMER2, LGOTU_DOC_DATEVID2, LGOTU_DOC_DATEOKONCH2, LGOTU_DOC_ORG2) "
        "values (1001, 10, 100, 2, 2, 2, 'В', '88', '2006-03-04', 'МСЭ', 1, 'X', '9', '2006-03-05', '2010-01-01', 'МСЭ')");
    run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
        "LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_ORG1) values "
        "(1002, 11, 101, 1, 1, 1, 'ВГ', '555', '2004-02-02', 'Соцзащита')");
    // An archived benefit counts for nothing.
    run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_ARHIVE) "
        "values (1003, 11, 101, 2, 1, 1)");
    // The columns are key, service number and centre code. Loss rows refer to the middle one, so
    // 201 means code 2. In the text file code 46 comes out as 0003, while codes 2, 15, 7, 8 and 1
    // keep their value, padded to four digits. Code 8 is the antenna and code 1 the rent.
    const int services[][3] = {{1, 201, 2}, {2, 202, 46}, {3, 203, 15}, {4, 204, 7}, {5, 205, 8}, {6, 206, 1}};
    for (const auto &s : services)
        run("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_ID_GCJS) values (?, ?, ?)", {s[0], s[1], s[2]});
    // The figures are kept as text so that they reach the database as exact decimals, with no
    // rounding through a floating type.
    struct Loss {
        int npp, lgotu, service;
        const char *volume, *rate, *sum;
        int order, additional;
    };
    // The centre's rows are 1, 2, 3, 4, 6 and 7: 123.45 + 80.12 + 10.00 + 55.00 + 100.00 + 250.50
    // = 619.07. Rows 2 and 3 are one service of one benefit and make a single service record,
    // hence five records from six rows. The antenna's rows are 5 and 9, 30.00 + 25.00 = 55.00. Row
    // 10 hangs on the archived benefit, so its 77.00 must appear in no total.
    const Loss losses[] = {
        {1, 1000, 201, "54.30", "12.5", "123.45", 0, 0},  {2, 1000, 202, "3.5", "45.678", "80.12", 1, 0},
        {3, 1000, 202, "1.25", "45.678", "10.00", 1, 1},  {4, 1001, 203, "10", "5.5", "55.00", 2, 0},
        {5, 1001, 205, "1", "30", "30.00", 0, 0},         {6, 1002, 201, "40", "12.5", "100.00", 0, 0},
        {7, 1002, 204, "2.5", "100", "250.50", 0, 0},     {8, 1002, 206, "40", "3", "0", 0, 0},
        {9, 1000, 205, "1", "30", "25.00", 0, 0},         {10, 1003, 201, "40", "12.5", "77.00", 0, 0},
    };
    // The parse results are dereferenced without a check, so every figure in the list above has to
    // be a valid decimal with a point.
    for (const Loss &l : losses)
        run("insert into T_LGPOTERIFULL (LGPOTERIFULL_NPP, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, "
            "LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA, LGPOTERIFULL_VIDNACH_ID, "
            "LGPOTERIFULL_DOP_LGOTU) values (?, ?, ?, ?, ?, ?, ?, ?)",
            {l.npp, l.lgotu, l.service, *Decimal::parse(QString::fromLatin1(l.volume)),
             *Decimal::parse(QString::fromLatin1(l.rate)), *Decimal::parse(QString::fromLatin1(l.sum)), l.order,
             l.additional});
}

// Closes every modal window (the log window) as it opens, keeping its lines.
struct ModalCloser {
    QTimer timer;
    QList<QStringList> shown;
    // The export waits in the modal window's own event loop, and timers still fire there. Polling
    // every 10 ms lets the test go on without a user; with no closer the call would not return
    // from such a window.
    ModalCloser()
    {
        // The lambda captures this without a context object. That works because the timer is a
        // member: the connection ends when the closer does.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                // Other modal windows give a null cast here. They are hidden too, but leave no
                // lines behind.
                if (auto *log = qobject_cast<FormRichText *>(w))
                    shown << log->lines();
                // Hiding a modal dialog ends its event loop, which gives control back to the
                // export.
                w->hide();
            }
        });
        timer.start(10);
    }
};

// Builds one 32-byte field descriptor of a DBF header: the name from byte 0 with zeros after it,
// the type at byte 11, the width at 16 and the decimals at 17. A name may have at most 10
// characters, as byte 10 must stay zero and byte 11 is the type.
QByteArray dbfHeaderField(const char *name, char type, int width, int decimals)
{
    QByteArray f(32, '\0');
    for (int i = 0; name[i]; ++i)
        f[i] = name[i];
    f[11] = type;
    f[16] = char(width);
    f[17] = char(decimals);
    return f;
}

// Writes the lowest byte first, as DBF headers want it. The header length 1185 is 0x04A1 and goes
// out as A1 04. The array must already reach at + bytes, since nothing is appended.
void putLe(QByteArray &b, int at, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// Every test gets its own database set and folder from init, filled with the same small office,
// and then changes only the rows it is about. The application context is global to the process, so
// whatever a test sets there must be reset in init. A change to fillOffice shifts the expected
// counts and sums in most tests here and the stored centre file.
class TestLossExport : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    QString m_folder;

    // The closer lives exactly as long as the export, also when the export throws. Message boxes
    // and file dialogs are not its business: the caller creates msg::Script and filechoice::Script
    // beforehand to answer those and record them.
    LossExportResult runExport(const LossExportArgs &args)
    {
        ModalCloser closer;
        return BuildLossExport(args);
    }

private slots:
    // QtTest calls this before each test function and each data row. The database has to be open
    // before fillOffice, which writes through the application's connection.
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        testsupport::openMainOn(*m_set);
        AppContext &a = app();
        // The run folders are made under this folder, in Logs/Poteri. As it is new for each test,
        // the first run of a test takes number 0.
        a.DbFolder = m_set->folder();
        // selection relies on this user number: its report list rows for user 5 count, those for
        // user 99 do not.
        a.CurrentUserId = 5;
        a.ReportKind = QStringLiteral("poterilgot");
        // Clears counters, message lists, report arrays and switches such as LossExportOverflowLog
        // and LossExportWideDocNumbers. Tests that need a switch set it after this point and
        // before the export.
        a.lossExport = LossExportState();
        a.reportVars.clear();
        lossexport::setClock([] { return kDay; });
        // Drops a hook that an earlier test may have left when it stopped at a failed check,
        // before its own reset.
        lossexport::setStepHook({});
        fillOffice();
    }
    // The connections are closed first, because resetting the set takes away the database they are
    // using. QtTest calls this after a failed test as well.
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    // The expected text is the whole part filled with zeros on the left, then the fraction filled
    // with zeros on the right, with no separator: 12,5 with 3 and 2 digits gives 012 and 50, so
    // 01250. Comma and point are equal, and surplus fraction digits are cut, so 0,129 gives 012
    // and not 013.
    void formatting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("intDigits");
        QTest::addColumn<int>("fracDigits");
        QTest::addColumn<QString>("digits");
        QTest::newRow("comma") << "12,5" << 3 << 2 << "01250";
        QTest::newRow("point, cut") << "1234.567" << 4 << 2 << "123456";
        QTest::newRow("integer") << "7" << 4 << 0 << "0007";
        QTest::newRow("truncated, not rounded") << "0,129" << 1 << 2 << "012";
        QTest::newRow("trailing point") << "12." << 2 << 2 << "1200";
        QTest::newRow("leading point") << ".5" << 2 << 1 << "005";
        QTest::newRow("empty") << "" << 2 << 2 << "0000";
        // The sign leaves no trace in the digits: -5 in three places reads 005, the same as 5
        // would. numberField is the one that reports a negative value.
        QTest::newRow("minus becomes a digit") << "-5" << 3 << 0 << "005";
        // Five digits do not fit four places. The empty expected text is also the mark by which
        // formatting() chooses its overflow checks.
        QTest::newRow("too long") << "12345" << 4 << 0 << "";
    }
    void formatting()
    {
        QFETCH(QString, text);
        QFETCH(int, intDigits);
        QFETCH(int, fracDigits);
        QFETCH(QString, digits);
        LossExportState s;
        s.LossExportOverflowLog = true;
        // Starting the count at 2 shows that the message takes the next number, 3, from the state
        // and does not count the list, which is still empty.
        s.LossExportErrorCount = 2;
        s.LossExportRowText = QStringLiteral("Адрес д.1");
        QCOMPARE(FormatFixedNumber(text, intDigits, fracDigits, s), digits);
        if (digits.isEmpty()) {
            QCOMPARE(s.LossExportErrors,
                     QStringList{QStringLiteral("3. Адрес д.1. Ошибка: При преобразовании числа в строку, целая часть "
                                                "числа 12345 имеет длину большую чем длина целого числа в "
                                                "преобразовании 4")});
            QCOMPARE(s.LossExportErrorCount, 3);
            // With the log switch at its default the result is still empty, but neither the
            // message list nor the count moves. A caller must therefore go by the empty result and
            // not by the log.
            LossExportState quiet;
            quiet.LossExportErrorCount = 2;
            QCOMPARE(FormatFixedNumber(text, intDigits, fracDigits, quiet), QString());
            QVERIFY(quiet.LossExportErrors.isEmpty());
            QCOMPARE(quiet.LossExportErrorCount, 2);
        } else {
            QVERIFY(s.LossExportErrors.isEmpty());
        }
    }

    void textsAndDates()
    {
        // Padding also cuts: the result has exactly the asked width, and a width of 0 gives an
        // empty text. Fixed-width records depend on this, since one longer value would shift all
        // that follows it.
        QCOMPARE(PadText(QStringLiteral("Иванов"), 4), QStringLiteral("Иван"));
        QCOMPARE(PadText(QStringLiteral("AB"), 5), QStringLiteral("AB   "));
        QCOMPARE(PadText(QStringLiteral("AB"), 0), QString());
        QCOMPARE(DateDigits(QDate(2007, 3, 5)), QStringLiteral("05032007"));
        QCOMPARE(DateDigits(QDate(2007, 11, 28)), QStringLiteral("28112007"));
        // An invalid date keeps its eight places as zeros. benefitChecks uses the same text for a
        // date that is not given.
        QCOMPARE(DateDigits(QDate()), QStringLiteral("00000000"));
        QCOMPARE(AnsiToOemText(QStringLiteral("пр")), QByteArray("\xAF\xE0"));
        // A character with no place in code page 866 becomes a single question mark, so the length
        // of the field is kept.
        QCOMPARE(AnsiToOemText(QStringLiteral("a€b")), QByteArray("a?b"));
        // The stem is the contract, then month and two-digit year, both padded: month 3 of 2008
        // gives 0308. The folder name below is built differently, with day and month unpadded.
        QCOMPARE(lossexport::fileStem(QStringLiteral("1234"), 3, 2008), QStringLiteral("1234_0308"));
        QCOMPARE(billing::runFolderName(QDate(2008, 3, 5), 0), QStringLiteral("532008_0"));
    }

    // Negative values keep the layout and are told; an overflow writes zeros.
    void numberFields()
    {
        LossExportState s;
        s.LossExportOverflowLog = true;
        s.LossExportRowText = QStringLiteral("Адрес");
        // Seven whole and two fraction digits make nine places: -12.34 becomes 000001234, its sign
        // lost in the file and told in the messages.
        QCOMPARE(lossexport::numberField(s, Decimal(-1234, 2), 7, 2), QStringLiteral("000001234"));
        // 123456 does not fit four whole digits. FormatFixedNumber would return an empty text
        // here, so numberField puts in six zeros, 4 + 2, and the record keeps its length.
        QCOMPARE(lossexport::numberField(s, Decimal::fromInt(123456), 4, 2), QStringLiteral("000000"));
        QCOMPARE(s.LossExportErrors,
                 (QStringList{QStringLiteral("1. Адрес. Ошибка: отрицательное значение -12.34 записано в файл без знака"),
                              QStringLiteral("2. Адрес. Ошибка: При преобразовании числа в строку, целая часть числа "
                                             "123456 имеет длину большую чем длина целого числа в преобразовании 4")}));
    }

    void benefitChecks()
    {
        LossExportState s;
        s.LossExportRowText = QStringLiteral("R");
        lossexport::BenefitRecord r;
        // With the services and the benefit code filled in, the expected messages concern the
        // documents alone.
        r.services = QStringLiteral("01");
        r.benefit = QStringLiteral("010");
        // These are the forms in which a missing value stands in the record: zeros for a kind or
        // date, blanks of full width for texts. Empty strings would not be what the export builds.
        for (auto &d : r.docs) {
            d.kind = QStringLiteral("00");
            d.series = QString(8, QLatin1Char(' '));
            d.number = QString(8, QLatin1Char(' '));
            d.issued = d.ends = QStringLiteral("00000000");
            d.issuer = QString(50, QLatin1Char(' '));
        }
        // Document 2 with its number only.
        r.docs[1].number = QStringLiteral("12      ");
        // The date and its printed form are set together, as the record holds both. This old date
        // counts in two ways: message 44 still reports the end date of document 1, yet the date
        // makes document 1 partly filled, which brings on messages 46 to 50.
        r.docs[0].endsDate = QDate(1899, 12, 25);
        r.docs[0].ends = QStringLiteral("25121899");
        // Both lists draw their numbers from this one count: 41 to 45 go to the errors and 46 to
        // 54 to the warnings. LossExportErrorCount has no part in it and stays 0.
        s.LossExportWarningCount = 40;
        lossexport::checkBenefitRecord(s, r);
        // Document 1 is required, so its gaps go to the error list even though the wording is that
        // of a warning. Document 2 is absent from this list, and so is the series of document 1.
        QCOMPARE(s.LossExportErrors,
                 (QStringList{QStringLiteral("41. R. Предупреждение: нулевое значение - документ 1 на льготы"),
                              QStringLiteral("42. R. Предупреждение: нулевое значение - номер документа 1 на льготы"),
                              QStringLiteral("43. R. Предупреждение: дата выдачи документа №1 на льготу"),
                              QStringLiteral("44. R. Предупреждение: дата окончания документа №1 на льготу"),
                              QStringLiteral("45. R. Предупреждение: нулевое значение - организация, выдавшая документ 1 на льготы")}));
        const QString tail = QStringLiteral(" при ненулевых значениях реквизитов этого документа");
        // A document with some values but not others gets one line for each gap. Document 2 has
        // only a number, so kind, series, issue date and issuer are reported; its missing end date
        // is not, as a document may have none.
        QCOMPARE(s.LossExportWarnings,
                 (QStringList{
                     // Document 1 has its end date only.
                     QStringLiteral("46. R. Предупреждение: нулевое значение - вид документа 1 на льготы") + tail,
                     QStringLiteral("47. R. Предупреждение: нулевое значение - серия документа 1 на льготы") + tail,
                     QStringLiteral("48. R. Предупреждение: нулевое значение - номер документа 1 на льготы") + tail,
                     QStringLiteral("49. R. Предупреждение: нулевое значение - дата выдачи документа 1 на льготы") + tail,
                     QStringLiteral("50. R. Предупреждение: нулевое значение - организация на документ 1 на льготы") + tail,
                     QStringLiteral("51. R. Предупреждение: нулевое значение - вид документа 2 на льготы") + tail,
                     QStringLiteral("52. R. Предупреждение: нулевое значение - серия документа 2 на льготы") + tail,
                     QStringLiteral("53. R. Предупреждение: нулевое значение - дата выдачи документа 2 на льготы") + tail,
                     QStringLiteral("54. R. Предупреждение: нулевое значение - организация на документ 2 на льготы") + tail}));
        QCOMPARE(s.LossExportErrorCount, 0);

        LossExportState area;
        // 54.30 against a flat of 54.25 is reported, and 54.25 against 54.25 is not. The scales
        // differ, two places and four, so the comparison must go by value. The message is expected
        // to end in a space.
        lossexport::checkBenefitArea(area, Decimal(5430, 2), Decimal(542500, 4));
        lossexport::checkBenefitArea(area, Decimal(5425, 2), Decimal(542500, 4));
        QCOMPARE(area.LossExportErrors.size(), 1);
        QVERIFY(area.LossExportErrors[0].endsWith(QStringLiteral("на которую рассчитывается льгота ")));
    }

    // The centre's file, byte for byte, with its counts and its checks.
    void centreRun()
    {
        // The scripts take the place of message boxes and file dialogs for as long as they live.
        // No answers are queued here; the texts shown are compared further down.
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        args.byResidents = true;
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        const QString folder = QDir(app().DbFolder).filePath(QStringLiteral("Logs/Poteri/532026_0"));
        // The 0208 is the month of the losses, February 2008, and has nothing to do with the run
        // day that names the folder.
        QCOMPARE(r.textPath, folder + QStringLiteral("/1234_0208_0.txt"));
        // The stored file follows from the rows in fillOffice, so a change there needs a new
        // stored file. The selection test compares with it as well.
        QCOMPARE(readAll(r.textPath), readAll(QFINDTESTDATA("../../tests/reports/data/lossexport_centre.txt")));
        QCOMPARE(r.holders, 2);
        QCOMPARE(r.benefits, 3);
        QCOMPARE(r.services, 5);
        QVERIFY(r.dbfPath.isEmpty());
        // Counts the records of the file: 2 holders, 3 benefits, 5 services and the trailer make
        // 11.
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_kz")).toString(), QStringLiteral("11"));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_summa")).value<Decimal>(), Decimal(61907, 2));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_file")).toString(), QStringLiteral("1234_0208_0.txt"));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_kz_dbf")).toInt(), 0);
        QCOMPARE(app().ReportKind, QStringLiteral("poterilgot"));
        // The area of benefit 10 of Иванов exceeds his flat: a warning in the error file.
        const QString errors = cp::fromCp1251(readAll(r.errorPath));
        // One line only: 54.30 exceeds the 54.25 of Иванов, while the 40 of Петрова equals her
        // flat's area.
        QCOMPARE(errors.count(QStringLiteral("\r\n")), 1);
        QVERIFY(errors.startsWith(QStringLiteral("1. Адрес")));
        QVERIFY(errors.contains(QStringLiteral(", Л.С. 1001, влад. Иванов Иван Иванович, льгота Ветеран труда. "
                                               "Предупреждение: площадь лицевого счета меньше")));
        QCOMPARE(readAll(r.warningPath), QByteArray());
        QCOMPARE(answers.texts(),
                 (QStringList{QStringLiteral("Обнаружены важные предупреждения (и)или ошибки!!"),
                              QStringLiteral("Обнаружены предупреждения!"),
                              QStringLiteral("Создан файлы отчета о выпадающих доходах, ошибок при формировании отчета "
                                             "и предупреждений. "),
                              QStringLiteral("Сохранить файл отчета в другую папку?")}));
        // The export has to take back any wait cursor it sets. A leftover one would outlive the
        // test, because the override cursor belongs to the application.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // Report data: benefit 10 of two holders is one summary row.
        const auto &sum = app().lossExport.arrays.LossBenefitSummary;
        // Benefit 10 gathers both holders: 123.45 + 100.00 = 223.45, 80.12 + 10.00 = 90.12, and
        // 250.50, together 564.07. Its area is 54.30 + 40 = 94.30. With the 55.00 of benefit 20
        // this gives the 619.07 of the file.
        QCOMPARE(sum.size(), 2);
        QCOMPARE(sum[0].key, 1);
        QCOMPARE(sum[0].records, 2);
        QCOMPARE(sum[0].users, 2);
        QCOMPARE(sum[0].groups[0], Decimal(22345, 2));        // G1: code 2 of both holders
        QCOMPARE(sum[0].groups[4], Decimal(9012, 2));         // G5: code 46
        QCOMPARE(sum[0].groups[3], Decimal(25050, 2));        // G4: code 7
        QCOMPARE(sum[0].total, Decimal(56407, 2));
        QCOMPARE(sum[0].benefitArea, Decimal(9430, 2));
        QCOMPARE(sum[1].key, 2);
        QCOMPARE(sum[1].records, 1);
        QCOMPARE(sum[1].groups[6], Decimal(5500, 2));         // G7 and its part G7a: code 15
        // The part repeats money already in G7. Whoever adds up the groups must leave the parts
        // out, or 55.00 would count twice.
        QCOMPARE(sum[1].g7Parts[0], Decimal(5500, 2));
        QCOMPARE(sum[1].provider, Decimal());
        const auto &rows = app().lossExport.arrays.LossResidentRows;
        // One row per holder and benefit, in file order: Иванов with 10, Иванов with 20, Петрова
        // with 10. That is why the first and the last share a benefit key.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].benefitKey, 1);
        QCOMPARE(rows[2].benefitKey, 1);
        QCOMPARE(rows[2].owner, QStringLiteral("Петрова Анна Сергеевна"));
        QCOMPARE(rows[2].birthDate, QStringLiteral("08.07.1960"));
        QCOMPARE(rows[0].benefitDocuments, QStringLiteral("Удостоверение сер. АБ № 777 дата выд. 10.01.2005 кем выдано Соцзащита"));

        // A second run that day takes the next folder.
        const LossExportResult second = runExport(args);
        QCOMPARE(QFileInfo(second.runFolder).fileName(), QStringLiteral("532026_1"));
        QCOMPARE(readAll(second.textPath), readAll(r.textPath));
    }

    void holderStockError()
    {
        run("update T_LS set LS_TIPGILFOND_ID = 2 where LS_NPP = 11");
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        const QStringList lines = cp::fromCp1251(readAll(r.errorPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The first line is the area warning from the usual data, the second the error of this
        // test. Both kinds share the file but are counted apart, so the error line is also
        // numbered 1.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("1. Адрес")));
        QVERIFY(lines[1].contains(QStringLiteral("Петрова")));
        QVERIFY(lines[1].endsWith(QStringLiteral(". Ошибка: неверное значение типа жилфонда для лицевого счета")));
    }

    void antennaRun()
    {
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("77");
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        // Петрова has no antenna loss and drops out altogether, with no holder record left behind.
        QCOMPARE(r.holders, 1);
        QCOMPARE(r.benefits, 2);
        QCOMPARE(r.services, 2);
        const QList<QByteArray> lines = readAll(r.textPath).split('\n');
        QCOMPARE(lines.size(), 7); // holder, two benefits with a service each, trailer, and the end
        // A service record starts with its type 3, then month and year 022008, then the service
        // code 0008. Each benefit record stands before its own service, so the services are at
        // positions 2 and 4.
        QVERIFY(lines[2].startsWith("3022008000803000"));
        QVERIFY(lines[4].startsWith("3022008000803000"));
        QCOMPARE(lines[5].mid(0, 1), QByteArray("4"));
        QCOMPARE(r.dbfPath, QFileInfo(r.textPath).absolutePath() + QStringLiteral("/77_0208_0.dbf"));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_file_dbf")).toString(), QStringLiteral("77_0208_0.dbf"));
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_kz_dbf")).toInt(), 2);
        QCOMPARE(app().reportVars.value(QStringLiteral("gcjs_summa_dbf")).value<Decimal>(), Decimal(5500, 2));
        // In an antenna run the loss goes to the provider figure: 25.00 for benefit 10, which is
        // also its whole total. In centreRun the provider of benefit 20 is zero although an
        // antenna loss exists.
        QCOMPARE(app().lossExport.arrays.LossBenefitSummary[0].provider, Decimal(2500, 2));
        QCOMPARE(app().lossExport.arrays.LossBenefitSummary[0].total, Decimal(2500, 2));

        // The table built here from the layout, independently of the writer.
        struct Col {
            const char *name;
            char type;
            int width, decimals;
        };
        // The order is that of the columns in the file, and the record lambda below must follow it
        // with the same widths. There are 36 entries, a number the header length relies on.
        const Col cols[] = {{"DATEREP", 'D', 8, 0},  {"NDOG", 'N', 20, 4},     {"LGOT", 'N', 11, 0},
                            {"JILTYPE", 'N', 11, 0}, {"STREETID", 'N', 11, 0}, {"HOUSE1", 'C', 8, 0},
                            {"HOUSE2", 'C', 6, 0},   {"HOUSE3", 'C', 5, 0},    {"FLATNUM", 'C', 10, 0},
                            {"NUMLS", 'C', 20, 0},   {"OWNTYPE", 'N', 11, 0},  {"NAME1", 'C', 35, 0},
                            {"NAME2", 'C', 20, 0},   {"NAME3", 'C', 20, 0},    {"OSNOV", 'C', 90, 0},
                            {"MES", 'D', 8, 0},      {"PPLCNT", 'N', 11, 0},   {"SQUARE", 'N', 20, 4},
                            {"SQUARELG", 'N', 20, 4}, {"SQUARELT", 'N', 20, 4}, {"NAEM", 'N', 20, 4},
                            {"OJTO", 'N', 20, 4},    {"OJTODOP", 'N', 20, 4},  {"OJTOIZL", 'N', 20, 4},
                            {"TEPLO", 'N', 20, 4},   {"TEPLDOP", 'N', 20, 4},  {"TEPLIZL", 'N', 20, 4},
                            {"HV", 'N', 20, 4},      {"GV", 'N', 20, 4},       {"HVGV", 'N', 20, 4},
                            {"GAZ", 'N', 20, 4},     {"TBO", 'N', 20, 4},      {"EL", 'N', 20, 4},
                            {"RADIO", 'N', 20, 4},   {"ANTEN", 'N', 20, 4},    {"SUMMA", 'N', 20, 4}};
        // Starts at 1 for the deletion flag that precedes the fields of each DBF record.
        int recordLength = 1;
        QByteArray fields;
        for (const Col &c : cols) {
            fields += dbfHeaderField(c.name, c.type, c.width, c.decimals);
            recordLength += c.width;
        }
        // Adds the widths a second way, by kind: 2 dates, 20 numbers of 20, 5 numbers of 11 and
        // the texts, 686 bytes in all. A mistyped width in the list would show here and not as an
        // obscure difference in bytes later.
        QCOMPARE(recordLength, 1 + 2 * 8 + 20 * 20 + 5 * 11 + 8 + 6 + 5 + 10 + 20 + 35 + 20 + 20 + 90);
        QByteArray header(32, '\0');
        header[0] = 0x03;
        // DBF keeps the year as its distance from 1900, so 2026 is 126; month and day follow.
        header[1] = char(126);
        header[2] = 3;
        header[3] = 5;
        putLe(header, 4, 2, 4);
        // 32 bytes of header, 36 descriptors of 32 and the closing carriage return: 1185. Adding a
        // column changes this figure.
        putLe(header, 8, 32 + 32 * 36 + 1, 2);
        putLe(header, 10, recordLength, 2);
        // Byte 29 names the code page, and 0x65 stands for 866. The reader further down takes its
        // code page from the finished file.
        header[29] = char(0x65);
        QByteArray expected = header + fields + "\r";
        // Builds one expected row. The blank at the start marks a record that is not deleted. Only
        // the benefit code, the documents and the loss differ between the two rows.
        const auto record = [&](int code, const QByteArray &osnov, const char *loss) {
            QByteArray rec(" ");
            // Numbers stand at the right and texts at the left. The justify calls do not cut a
            // longer value, so each one must fit its width, counted in bytes after conversion to
            // 866.
            const auto put = [&rec](const QByteArray &v, int width, bool right) {
                rec += right ? v.rightJustified(width, ' ') : v.leftJustified(width, ' ');
            };
            put("20260305", 8, false);                        // DATEREP
            // The contract number stays blank although the run is given 77. Blank numeric fields
            // are spaces and not zeros, here and in the empty columns below.
            put("", 20, true);                                // NDOG
            put(QByteArray::number(code), 11, true);          // LGOT
            put("", 11, true);                                // JILTYPE
            put("123", 11, true);                             // STREETID
            put(cp::toCp866(QStringLiteral("5а")), 8, false); // HOUSE1
            put("2", 6, false);
            put("", 5, false);
            put("12", 10, false);
            put("1001", 20, false);                           // NUMLS
            put("", 11, true);                                // OWNTYPE
            put(cp::toCp866(QStringLiteral("Иванов")), 35, false);
            put(cp::toCp866(QStringLiteral("Иван")), 20, false);
            put(cp::toCp866(QStringLiteral("Иванович")), 20, false);
            put(osnov, 90, false);
            put("20080201", 8, false);                        // MES
            // Both rows carry 1 here, even though benefit 20 has 2 in LGOTU_KOLVOCHEL.
            put("1", 11, true);                               // PPLCNT
            // Seventeen columns lie between PPLCNT and ANTEN, all blank in an antenna table. A new
            // column among them must raise this number.
            for (int i = 0; i < 17; ++i)
                put("", 20, true);                            // SQUARE .. RADIO
            // The table holds antenna losses alone, so the antenna column and the sum are equal.
            put(loss, 20, true);                              // ANTEN
            put(loss, 20, true);                              // SUMMA
            return rec;
        };
        expected += record(10, cp::toCp866(QStringLiteral("Удостоверение АБ 777 10.01.2005")), "25.0000");
        expected += record(20, cp::toCp866(QStringLiteral("Справка В 88 04.03.2006Удостоверение X 9 05.03.2006")),
                           "30.0000");
        // The end-of-file byte that closes a DBF file after its last record.
        expected += char(0x1A);
        QCOMPARE(readAll(r.dbfPath), expected);

        // Reads the file back through the project's own reader, which shows that the values
        // survive as well as the bytes. 30.0000 is expected as 300000 with four places.
        dbf::Reader back(r.dbfPath);
        QCOMPARE(back.codePage(), dbf::CodePage::Cp866);
        QCOMPARE(back.recordCount(), 2);
        QCOMPARE(back.text(0, back.requireField(QStringLiteral("NAME1"))), QStringLiteral("Иванов"));
        QCOMPARE(back.number(0, back.requireField(QStringLiteral("LGOT"))), Decimal::fromInt(10));
        QCOMPARE(back.number(1, back.requireField(QStringLiteral("ANTEN"))), Decimal(300000, 4));
        QCOMPARE(back.date(1, back.requireField(QStringLiteral("MES"))), QDate(2008, 2, 1));
    }

    // A negative loss goes into the file without its sign and one too long
    // for its field as zeros, each with its error line: the report's group
    // totals count what the file carries, so that they add up to the
    // trailer's sum.
    void reportTotalsAreWhatTheFileCarries()
    {
        run("update T_LGPOTERIFULL set LGPOTERIFULL_SUMMA = -12.34 where LGPOTERIFULL_NPP = 1");
        // The loss field has seven whole digits, and 12345678 has eight, so this row goes into the
        // file as zeros and adds nothing to the sum.
        run("update T_LGPOTERIFULL set LGPOTERIFULL_SUMMA = 12345678.90 where LGPOTERIFULL_NPP = 7");
        // Needed for the overflow line looked for at the end: without this switch
        // FormatFixedNumber keeps silent. It must follow init, which resets the state.
        app().lossExport.LossExportOverflowLog = true;
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        const Decimal fileSum = app().reportVars.value(QStringLiteral("gcjs_summa")).value<Decimal>();
        QCOMPARE(fileSum, r.total);
        // 12.34 + 80.12 + 10.00 (code 46) + 55.00 + 100.00 + 0 + 0 (rent of no loss).
        QCOMPARE(fileSum, Decimal(25746, 2));
        Decimal printed;
        // Only the groups are added. The parts of G7 are already inside it and would spoil the
        // comparison.
        for (const LossBenefitSummaryRow &row : app().lossExport.arrays.LossBenefitSummary)
            for (const Decimal &g : row.groups) {
                // A group still holding the raw values would fail here: 12345678.90 lies over the
                // limit of seven whole digits, and a raw negative loss must not turn a group
                // negative.
                QVERIFY2(!g.isNegative() && g < Decimal::fromInt(10000000), qPrintable(g.toString()));
                printed += g;
            }
        QCOMPARE(printed, fileSum);
        const QString errors = cp::fromCp1251(readAll(r.errorPath));
        QVERIFY2(errors.contains(QStringLiteral("отрицательное значение -12.34")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("целая часть числа 12345678")), qPrintable(errors));
    }

    // A name with letters 866 lacks: the DBF and the text file carry the
    // nearest 866 letters, the same in both, and the warnings file says so
    // once per record that held them.
    void charactersThatCp866Lacks()
    {
        run("update T_GILEC set GILEC_NAMEF = 'Ґалаґан„Тест“' where GILEC_NPP = 100");
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("77");
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        const QByteArray written = cp::toCp866(QStringLiteral("Галаган\"Тест\""));
        // Pins the bytes themselves. Otherwise a fault shared by toCp866 and the export would go
        // unnoticed, as both sides of the later checks come from it.
        QCOMPARE(written, QByteArray("\x83\xA0\xAB\xA0\xA3\xA0\xAD\"\x92\xA5\xE1\xE2\""));
        QVERIFY(readAll(r.textPath).contains(written));
        dbf::Reader back(r.dbfPath);
        QCOMPARE(back.text(0, back.requireField(QStringLiteral("NAME1"))), QStringLiteral("Галаган\"Тест\""));
        QVERIFY(readAll(r.dbfPath).contains(written));
        // The holder record and the two table rows of his two benefits.
        const QStringList warnings = cp::fromCp1251(readAll(r.warningPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList about866 = warnings.filter(QStringLiteral("кодировке 866"));
        QCOMPARE(about866.size(), 3);
        // Each replaced character is named once, in order of appearance, with capital and small
        // letters apart. The quotation marks count too, since both became the plain one.
        for (const QString &w : about866)
            QVERIFY2(w.contains(QStringLiteral("символы \"Ґґ„“\"")), qPrintable(w));
    }

    // A surname pasted with a combining diaeresis and a first name holding a
    // character outside the BMP: the text file and the antenna table hold the
    // composed letter and one '?', and every field after them stands where it
    // stood (the files are those of plain names with only these fields new).
    void pastedNamesKeepTheFieldWidths()
    {
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("77");
        // The reference run uses names that are already in the expected final form. The question
        // mark is inside an SQL literal, so it is not a parameter.
        run("update T_GILEC set GILEC_NAMEF = 'Семёнова', GILEC_NAMEI = 'Ива?н' where GILEC_NPP = 100");
        const LossExportResult plain = runExport(args);
        QVERIFY(plain.written);
        const QByteArray plainText = readAll(plain.textPath), plainTable = readAll(plain.dbfPath);
        // Each name is one code unit longer than its printed form: е with U+0308 is two units for
        // one ё, and U+1F600 is a surrogate pair for one question mark. Padding by units before
        // the conversion would move the fields that follow.
        run("update T_GILEC set GILEC_NAMEF = ?, GILEC_NAMEI = ? where GILEC_NPP = 100",
            {QStringLiteral("Семе\u0308нова"), QStringLiteral("Ива\U0001F600н")});
        const LossExportResult pasted = runExport(args);
        QVERIFY(pasted.written);
        // The second run has its own folder, so both pairs of files exist, and equality of the
        // whole bytes covers the position of every field.
        QCOMPARE(readAll(pasted.textPath), plainText);
        QCOMPARE(readAll(pasted.dbfPath), plainTable);
        dbf::Reader back(pasted.dbfPath);
        QCOMPARE(back.text(0, back.requireField(QStringLiteral("NAME1"))), QStringLiteral("Семёнова"));
        QCOMPARE(back.text(0, back.requireField(QStringLiteral("NAME2"))), QStringLiteral("Ива?н"));
        QCOMPARE(back.text(0, back.requireField(QStringLiteral("NAME3"))), QStringLiteral("Иванович"));
    }

    // Only the current user's report list counts.
    void selection()
    {
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (99, 10)");
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (5, 10)");
        run("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (5, 11)");
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        // This value makes the export take its holders from the current user's report list.
        args.selectionId = -1000;
        const LossExportResult r = runExport(args);
        QCOMPARE(readAll(r.textPath), readAll(QFINDTESTDATA("../../tests/reports/data/lossexport_centre.txt")));
        // User 5 now keeps only holder 11, while user 99 still lists holder 10. If the user were
        // ignored, both holders would come out again.
        run("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 5 and OTBORLS_REPORT_NOMLS_ID = 10");
        const LossExportResult one = runExport(args);
        QCOMPARE(one.holders, 1);
        // The account number starts at byte 16 of the holder record, which is the first line of
        // the file.
        QVERIFY(readAll(one.textPath).mid(16, 4) == "1002");
    }

    // The recipient, district, rent and document-width choices, against the
    // services and record lengths they give.
    void filters_data()
    {
        QTest::addColumn<int>("recipient");
        QTest::addColumn<int>("district");
        QTest::addColumn<int>("raion");
        QTest::addColumn<bool>("rent");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QStringList>("serviceCodes");
        QTest::addColumn<int>("benefitWidth");
        // The order follows the file: 0002 and 0003 for benefit 10 of Иванов, 0015 for his benefit
        // 20, then 0002 and 0007 for Петрова. The 0003 is the service with code 46.
        const QStringList centre{"0002", "0003", "0015", "0002", "0007"};
        QTest::newRow("rent left out") << 0 << 0 << 0 << false << false << centre << 258;
        // Rent adds one record at the end, that of Петрова. It exists only because filters() first
        // gives her rent row a loss.
        QTest::newRow("rent included") << 0 << 0 << 0 << true << false
                                       << QStringList{"0002", "0003", "0015", "0002", "0007", "0001"} << 258;
        // The wide document numbers lengthen each benefit record by six characters, 264 in place
        // of 258, and change nothing in the services.
        QTest::newRow("wide numbers") << 0 << 0 << 0 << false << true << centre << 264;
        QTest::newRow("the district") << 0 << 1 << 1 << false << false << centre << 258;
        // The only house is in district 1, so asking for district 2, or for houses with no
        // district, must find nothing. The width 0 is never compared, as there is then no benefit
        // record.
        QTest::newRow("another district") << 0 << 1 << 2 << false << false << QStringList() << 0;
        QTest::newRow("houses without one") << 0 << 2 << 0 << false << false << QStringList() << 0;
        // The rent switch is on here, yet no rent record may appear: it has no effect for this
        // recipient.
        QTest::newRow("radio") << 2 << 0 << 0 << true << false << QStringList() << 0;
    }
    void filters()
    {
        QFETCH(int, recipient);
        QFETCH(int, district);
        QFETCH(int, raion);
        QFETCH(bool, rent);
        QFETCH(bool, wide);
        QFETCH(QStringList, serviceCodes);
        QFETCH(int, benefitWidth);
        // The rent row has no loss at first and would be left out either way. With 5 in it the
        // includeRent switch makes a visible difference.
        run("update T_LGPOTERIFULL set LGPOTERIFULL_SUMMA = 5 where LGPOTERIFULL_NPP = 8");
        app().lossExport.LossExportWideDocNumbers = wide;
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        // The numbers in the data rows are cast to the enumerators, so a change in the order of
        // either enumeration changes what the rows test.
        args.recipient = LossExportArgs::Recipient(recipient);
        args.district = LossExportArgs::DistrictScope(district);
        args.raionId = raion;
        args.includeRent = rent;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        QStringList codes;
        for (const QByteArray &line : readAll(r.textPath).split('\n')) {
            // The type takes one character, the month two and the year four, which puts the
            // service code at position 7.
            if (line.startsWith('3'))
                codes << QString::fromLatin1(line.mid(7, 4));
            if (line.startsWith('2'))
                QCOMPARE(line.size() - 1, benefitWidth); // without the carriage return
        }
        QCOMPARE(codes, serviceCodes);
        if (serviceCodes.isEmpty())
            QCOMPARE(app().ReportKind, QStringLiteral("nopoterilgot"));
    }

    // A Logs that cannot be made: the message names it and nothing is written.
    void unwritableLogs()
    {
        // A plain file by the name of Logs stands where the folder should be, so no folder can be
        // made under it.
        QFile blocker(QDir(app().DbFolder).filePath(QStringLiteral("Logs")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QVERIFY(!r.written);
        // Just one message: after the failure the export must not go on to ask about saving a
        // copy.
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY(answers.texts()[0].contains(QDir::toNativeSeparators(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Poteri")))));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void nothingToExport()
    {
        // With no losses left the run still makes its text file, with no bytes and not even a
        // trailer, and switches the report kind to the one for an empty result.
        run("delete from T_LGPOTERIFULL");
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Нет записей по потерям от льгот.")});
        QCOMPARE(app().ReportKind, QStringLiteral("nopoterilgot"));
        QVERIFY(app().lossExport.arrays.LossBenefitSummary.isEmpty());
        QVERIFY(QFileInfo::exists(r.textPath));
        QCOMPARE(QFileInfo(r.textPath).size(), 0);
    }

    void failureLeavesNothing()
    {
        // The hook is called with the name of each step, and throwing from it stops the run in the
        // middle, after the folder work has begun.
        lossexport::setStepHook([](const QString &step) {
            if (step == QLatin1String("holder:0"))
                throw std::runtime_error("injected");
        });
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("1234");
        // The exception must reach the caller. The export clears its folder and cursor on the way
        // but does not swallow the error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runExport(args));
        lossexport::setStepHook({});
        const QDir poteri(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Poteri")));
        QCOMPARE(poteri.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A run killed at any step is undone by the next one, which then takes
    // the freed folder number and writes every file whole.
    void killAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        // The steps cover the writing of the holders, the moment when the files are written but
        // not renamed, and points within the renaming of the four files. Only names that an
        // antenna run reaches are of use, otherwise runChild comes to its end and returns 3.
        for (const char *s : {"holder:0", "holder:1", "written", "renamed:0", "renamed:2", "renamed:3"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void killAtEachStep()
    {
        QFETCH(QString, step);
        const QString mainPath = m_set->mainPath();
        // The child opens the same database, so the parent lets go of it first and opens it again
        // after the child is dead.
        app().closeConnections();
        // An empty result means that the child died as planned; any other text says what went
        // wrong and is shown with the failure.
        const QString killed = testsupport::runKilledChild({app().DbFolder, mainPath}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const QDir poteri(QDir(app().DbFolder).filePath(QStringLiteral("Logs/Poteri")));
        // A killed process cannot tidy up, so its folder must still be there. This proves that the
        // next run had something to undo.
        QCOMPARE(poteri.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("532026_0")});

        app().IBDatabase1.open();
        msg::Script answers;
        filechoice::Script files;
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QVERIFY(r.written);
        // Number 0 and not 1: the remains of the killed run were removed before the folder number
        // was chosen.
        QCOMPARE(QFileInfo(r.runFolder).fileName(), QStringLiteral("532026_0"));
        QStringList names;
        // Hidden files are listed as well, so that a leftover temporary file of either run would
        // show up as an extra name.
        for (const QFileInfo &f : QDir(r.runFolder).entryInfoList(QDir::Files | QDir::Hidden))
            names << f.fileName();
        for (const QFileInfo &f : QDir(r.runFolder + QStringLiteral("/Errors")).entryInfoList(QDir::Files | QDir::Hidden))
            names << f.fileName();
        QCOMPARE(names, (QStringList{QStringLiteral("1234_0208_0.dbf"), QStringLiteral("1234_0208_0.txt"),
                                     QStringLiteral("1234_0208_0_err.txt"), QStringLiteral("1234_0208_0_pred.txt")}));
        QCOMPARE(r.dbfRows, 2);
    }

    void saveCopies()
    {
        msg::Script answers;
        // The answers are used in the order of the questions: Ok for the closing message, then Yes
        // for the text file and Yes for the table. The two file names below follow the same order.
        answers.answer(msg::Button::Ok);
        answers.answer(msg::Button::Yes);
        answers.answer(msg::Button::Yes);
        filechoice::Script files;
        QTemporaryDir out;
        files.answer(out.filePath(QStringLiteral("copy.txt")));
        files.answer(out.filePath(QStringLiteral("copy.dbf")));
        LossExportArgs args;
        args.recipient = LossExportArgs::Antenna;
        args.contractNo = QStringLiteral("1234");
        const LossExportResult r = runExport(args);
        QCOMPARE(answers.texts().mid(1), (QStringList{QStringLiteral("Сохранить файл отчета в другую папку?"),
                                                      QStringLiteral("Сохранить файл отчета dbf в другую папку?")}));
        QCOMPARE(files.requests().size(), 2);
        QCOMPARE(files.requests()[0].mode, filechoice::Request::Save);
        QCOMPARE(readAll(out.filePath(QStringLiteral("copy.txt"))), readAll(r.textPath));
        QCOMPARE(readAll(out.filePath(QStringLiteral("copy.dbf"))), readAll(r.dbfPath));
        // No partial file may remain beside the finished copy.
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("copy.txt.part"))));
    }
};

// The child of the kill test: an antenna run that kills itself at a step.
int runChild(const QStringList &args)
{
    // The arguments are --child at 1, the folder at 2, the database at 3 and the step at 4. init
    // does not run in this process, so the connection, folder, clock and hook are set up here.
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(args.value(3));
    // The rows hold Cyrillic text, so the connection is told to exchange it as UTF-8.
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.DbFolder = args.value(2);
    const QString at = args.value(4);
    // The day must be the same as in the parent, which looks for the child's folder under the name
    // 532026_0.
    lossexport::setClock([] { return kDay; });
    lossexport::setStepHook(testsupport::dieAt(at));
    LossExportArgs run;
    run.recipient = LossExportArgs::Antenna;
    run.contractNo = QStringLiteral("1234");
    report::Variables vars;
    lossexport::RunContext ctx{a.IBDatabase1, a.lossExport, vars, a.DbFolder, 1, {}, {}};
    // Calls the writing part directly and not BuildLossExport, so no message or log window is
    // waiting for an answer in a process that has no scripts.
    lossexport::writeRun(run, ctx);
    return 3; // the step never came
}

// The program has its own main because it serves twice: the kill test starts it again with
// --child. That case is decided before QtTest sees the arguments, as it would not know the option.
int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestLossExport t;
    // QTEST_MAIN would do this by itself. QFINDTESTDATA needs the source path to find the stored
    // centre file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_lossexport.moc"
