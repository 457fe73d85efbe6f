// Documents as an office with real long data prints them, read on the
// prepared pages: the short chessboards add up line by line and in total
// with the subsidy; the subsidy certificate prints every line of two long
// benefits without running into the bank block; the debtor notice prints
// the office's phone whole; the register of payments and the benefit
// corrections by account print the account's address as the program
// composes it, building and structure included. Nothing is cut.
#include "epdfixture.h"

#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reporttextfit.h"
#include "reports/accountdocuments.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "reports/statementframe.h"
#include "selections/reportdialogs.h"
#include "selections/sumedit.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using epdfixture::OneMonth;
using testsupport::run;
using testsupport::scalar;

namespace {

Decimal amount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Decimal();
    const auto d = Decimal::parse(QString(text).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')));
    return d ? *d : Decimal::fromInt(-999999);
}

// The bands of a prepared report in print order, each as its objects' texts.
struct PrintedBand {
    QString name;
    QRectF rect;
    int page;
    QHash<QString, QString> cells;
};

QList<PrintedBand> bandsOf(const report::PreparedReport &r)
{
    QList<PrintedBand> out;
    for (int p = 0; p < r.pages.size(); ++p)
        for (const report::PreparedBand &b : r.pages.at(p).bands) {
            PrintedBand band{b.name, b.rect, p, {}};
            for (const report::PreparedObject &o : b.objects)
                band.cells.insert(o.name, o.text);
            out << band;
        }
    return out;
}

QString faultsOf(const report::PreparedReport &r)
{
    QStringList out;
    for (const report::LayoutFault &f : report::checkPrepared(r))
        out << f.toString();
    return out.join(QLatin1Char('\n'));
}

// Runs a statement of the main menu as a user would: its dialog on the
// first period (or the register list's "все реестры"), a debt of at least
// 1,00 where it asks for a sum, "простой" where it asks for the type.
std::shared_ptr<report::PreparedReport> prepareStatement(const char *item)
{
    const reports::StatementCommand *c = reports::findStatement(QString::fromLatin1(item));
    if (!c)
        return nullptr;
    if (!c->dialog.isEmpty()) {
        const bool askType = c->askType;
        testsupport::onNextModal([askType](QWidget *w) {
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(d);
            if (d->fromCombo && d->toCombo) {
                d->fromCombo->setCurrentIndex(0);
                d->toCombo->setCurrentIndex(0);
            }
            if (auto *s = qobject_cast<selections::SumConditionDialog *>(d))
                s->sumEdit->setValue(Decimal(100, 2));
            if (askType)
                testsupport::onNextModal([](QWidget *t) {
                    auto *td = qobject_cast<selections::ReportTypeDialog *>(t);
                    QVERIFY(td);
                    td->okButton->click();
                });
            d->okButton->click();
        });
    }
    return reports::prepareStatement(*c);
}

// The address of a real office's longest kind, as the rebuild writes it
// into the ledger (letters after a blank).
const QString kLongLedgerAddress =
    QStringLiteral("Проспект Маршала Константина Рокоссовского д.112 А кор.12 Б стр.3 кв.1145 Б");

} // namespace

class TestLongDataDocuments : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;
    OneMonth m_month;
    std::unique_ptr<msg::Script> m_messages; // no message box may wait for a user

private slots:
    void init()
    {
        m_messages = std::make_unique<msg::Script>();
        QVERIFY(m_office.start());
        m_month = epdfixture::fillOneMonth();
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Март 2024', ?, ?)"),
            {OneMonth::month, OneMonth::year}, &app().IBDatabaseNach);
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Март 2024', GLOBAL_SETTINGS_MONTH = ?, "
                           "GLOBAL_SETTINGS_YEAR = ?"),
            {OneMonth::month, OneMonth::year});
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ, "
                           "ASSIST_RS_TELEFON, ASSIST_INDEX, ASSIST_STREET_ID, ASSIST_DOM_CIFRA, ASSIST_DOM_BUKVA, "
                           "ASSIST_KORPUS_CIFRA, ASSIST_KORPUS_BUKVA, ASSIST_STROEN_CIFRA) "
                           "values (1, 'Государственное бюджетное учреждение города Москвы \"Жилищник района "
                           "Северное Медведково\"', 'Константинопольский Александр-Иоанн Вячеславович', "
                           "'Исполняющий обязанности генерального директора', '+7 (495) 765-43-21, доб. 5678', "
                           "'127282', 1, 112, 'А', 12, 'Б', 3)"));
        // The subsidy recipient lives at the longest address.
        run(QStringLiteral("update T_KOPLATE set KOPLATE_ADRES_NAME = ? where KOPLATE_NOMLS_ID = ?"),
            {kLongLedgerAddress, m_month.subsidised}, &app().IBDatabaseNach);
    }
    void cleanup()
    {
        m_office.stop();
        m_messages.reset();
    }

    // The short chessboards: Начислено - Льготы + Перерасчет - Субсидия =
    // К оплате on every line, every account's total and the report's
    // total; the totals are the turnover's; the account's heading prints
    // its number and whole address.
    void chessboardsAddUpWithTheSubsidy_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("N27 short") << "N27";
        QTest::newRow("N44 with the bank's part") << "N44";
    }
    void chessboardsAddUpWithTheSubsidy()
    {
        QFETCH(QString, item);
        const auto r = prepareStatement(item.toLatin1().constData());
        QVERIFY(r);
        // Data/Sum columns 2..6: Начислено, Льготы, Перерасчет, Субсидия, К оплате.
        const auto addsUp = [](const PrintedBand &b, const QString &stem) {
            const auto v = [&](int k) { return amount(b.cells.value(stem + QString::number(k))); };
            return v(2) - v(3) + v(4) - v(5) == v(6);
        };
        int lines = 0, totals = 0;
        Decimal subsidy, due;
        QString headings;
        for (const PrintedBand &b : bandsOf(*r)) {
            if (b.name == QLatin1String("MasterData1")) {
                ++lines;
                QVERIFY2(addsUp(b, QStringLiteral("Data")), qPrintable(b.cells.values().join(QLatin1Char('|'))));
            } else if (b.name == QLatin1String("GroupFooter1")) {
                ++totals;
                QVERIFY2(addsUp(b, QStringLiteral("GroupFooter1Sum")), qPrintable(b.cells.values().join('|')));
            } else if (b.name == QLatin1String("ReportSummary1")) {
                QVERIFY2(addsUp(b, QStringLiteral("ReportSummary1Sum")), qPrintable(b.cells.values().join('|')));
                subsidy = amount(b.cells.value(QStringLiteral("ReportSummary1Sum5")));
                due = amount(b.cells.value(QStringLiteral("ReportSummary1Sum6")));
            } else if (b.name == QLatin1String("GroupHeader1")) {
                headings += b.cells.value(QStringLiteral("GroupText")) + QLatin1Char('\n');
            }
        }
        QVERIFY(lines > 4);
        QCOMPARE(totals, 4);
        // The subsidy recipient's 94,66 + 1045,34 - 10,00 is on the page.
        QCOMPARE(subsidy, *Decimal::parse(QStringLiteral("1130.00")));
        fb::Query q(&app().IBDatabaseNach);
        q.setSql(QStringLiteral("select sum(SUMMA) from SVOD_KOPLATE_LS_NOOTBOR(?, ?, ?, ?, 1)"));
        for (int i = 0; i < 4; ++i)
            q.setParam(i, i % 2 ? OneMonth::year : OneMonth::month);
        q.open();
        QCOMPARE(due, q.value(0, 0).toDecimal(2));
        q.transaction()->commit();
        QVERIFY2(headings.contains(QStringLiteral("1200145 ") + kLongLedgerAddress), qPrintable(headings));
        const QString faults = faultsOf(*r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The subsidy certificate of a recipient with two long benefits: every
    // line of "Льготы:" prints, the block grows to hold them, and the bank
    // block and the document start below it.
    void subsidyCertificatePrintsEveryBenefitLine()
    {
        const QStringList benefits{
            QStringLiteral("Ветеран труда, имеющий право на меры социальной поддержки по оплате жилого помещения и "
                           "коммунальных услуг в размере пятидесяти процентов"),
            QStringLiteral("Инвалид второй группы, получающий компенсацию расходов на оплату жилого помещения и "
                           "коммунальных услуг по месту постоянного проживания")};
        app().reportVars.insert(QStringLiteral("lgoti"), reports::benefitNamesText(benefits));
        app().reportVars.insert(QStringLiteral("komu"),
                                QStringLiteral("Константинопольской-Щедриной Александре-Елизавете Вячеславовне, "
                                               "собственник "));
        reports::epd::OpenEpdLedgerRows(
            {.month = OneMonth::month, .year = OneMonth::year, .account = m_month.subsidised});
        const auto r = reports::prepareKind(QStringLiteral("EPDSUBSID"), QStringLiteral("EPDSUBSID.frf"));
        QVERIFY(r);
        const QList<PrintedBand> bands = bandsOf(*r);
        QVERIFY(bands.size() > 3);
        QCOMPARE(bands.at(0).name, QStringLiteral("MasterData1"));
        QCOMPARE(bands.at(1).name, QStringLiteral("MasterData2"));
        const QString printed = bands.at(0).cells.value(QStringLiteral("SubsLgoti"));
        for (const QString &b : benefits)
            QVERIFY2(printed.contains(b), qPrintable(printed));
        // Each band starts where the one above it ends, or below.
        for (int i = 1; i < bands.size(); ++i)
            if (bands.at(i).page == bands.at(i - 1).page)
                QVERIFY2(bands.at(i).rect.top() >= bands.at(i - 1).rect.bottom() - 0.01,
                         qPrintable(bands.at(i - 1).name + QStringLiteral(" over ") + bands.at(i).name));
        const QString faults = faultsOf(*r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The notices to every debtor print the office's address and its phone
    // with the extension whole.
    void debtorNoticePrintsThePhoneWhole()
    {
        const auto r = prepareStatement("N181");
        QVERIFY(r);
        int notices = 0;
        for (const PrintedBand &b : bandsOf(*r))
            if (b.name == QLatin1String("MasterData1")) {
                ++notices;
                const QString sender = b.cells.value(QStringLiteral("OrgAddress"));
                QVERIFY2(sender.endsWith(QStringLiteral("тел. +7 (495) 765-43-21, доб. 5678")), qPrintable(sender));
                QVERIFY2(sender.contains(QStringLiteral("д.112А кор.12Б стр.3")), qPrintable(sender));
            }
        QVERIFY(notices > 0);
        const QString faults = faultsOf(*r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The register of payments and the benefit corrections by account print
    // each account's address as the program composes it for the account
    // editor and every other document: with block, building and structure
    // and their letters, the flat always; a missing house or street leaves
    // its part out, as the program does.
    void statementsPrintTheProgramsAccountAddress_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("object"); // the address cell
        QTest::newRow("N25 register of payments") << "N25" << "Data4";
        QTest::newRow("N195 benefit corrections by account") << "N195" << "Data2";
    }
    void statementsPrintTheProgramsAccountAddress()
    {
        QFETCH(QString, item);
        QFETCH(QString, object);
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (2, 2, "
                           "'пр-т Маршала Константина Рокоссовского')"));
        struct House {
            const char *index;
            int street, dom;
            const char *domLetter;
            int kvartal, korpus;
            const char *korpusLetter;
            int stroen;
            const char *stroenLetter;
        };
        struct Case {
            const char *number;
            House house; // street 0: no house at all
            int flat;
            const char *flatLetter;
        };
        const QList<Case> cases{
            {"9000001", {"127282", 2, 112, "А", 0, 12, "Б", 3, ""}, 1145, "Б"},
            {"9000002", {"", 2, 7, "", 4, 0, "", 2, "а"}, 0, ""},
            {"9000003", {"", 0, 0, "", 0, 0, "", 0, ""}, 3, ""},
        };
        const int reg = int(scalar(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_DATE, PAY_REESTR_NOMPP) "
                                                  "values ('2024-03-05', '17') returning PAY_REESTR_NPP")));
        QHash<QString, QString> expected;
        for (const Case &c : cases) {
            fb::Value house;
            if (c.house.street != 0)
                house = int(scalar(
                    QStringLiteral("insert into T_ADRES (ADRES_INDEX, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                   "ADRES_KVARTAL_CIFRA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, "
                                   "ADRES_STROEN_BUKVA) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning ADRES_NPP"),
                    {QString::fromUtf8(c.house.index), c.house.street, c.house.dom, QString::fromUtf8(c.house.domLetter),
                     c.house.kvartal, c.house.korpus, QString::fromUtf8(c.house.korpusLetter), c.house.stroen,
                     QString::fromUtf8(c.house.stroenLetter)}));
            const int ls = int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA) "
                                                     "values (?, ?, ?, ?) returning LS_NPP"),
                                      {QString::fromLatin1(c.number), house, c.flat, QString::fromUtf8(c.flatLetter)}));
            run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM, "
                               "OPLATLS_NAMEPERIOD) values (?, ?, 100, 'Март 2024')"),
                {reg, ls});
            run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SUMMA, "
                               "LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_NAMEPERIOD_A) "
                               "values (?, -10, 1, 2024, 'Февраль 2024')"),
                {ls});
            expected.insert(QString::fromLatin1(c.number), accounttexts::accountAddress(app().IBDatabase1, ls));
        }
        QCOMPARE(expected.value(QStringLiteral("9000001")),
                 QStringLiteral(" 127282 г.Москва пр-т Маршала Константина Рокоссовского д.112А кор.12Б стр.3 кв.1145Б"));
        const auto r = prepareStatement(item.toLatin1().constData());
        QVERIFY(r);
        QHash<QString, QString> printed;
        for (const PrintedBand &b : bandsOf(*r))
            if (b.name == QLatin1String("MasterData1"))
                for (auto it = b.cells.cbegin(); it != b.cells.cend(); ++it)
                    if (expected.contains(it.value()))
                        printed.insert(it.value(), b.cells.value(object));
        QCOMPARE(printed.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(printed.value(it.key()).trimmed(), it.value().trimmed());
        const QString faults = faultsOf(*r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The payee's and the bank's requisites as long as their cards let them
    // be (the declared lengths of the organisation's, the bank's and the
    // street's columns): every ЕПД template prints each of them whole, the
    // numbers (ИНН, КБК, ОКАТО, the accounts, the БИК) each on one line,
    // the names and the settlement group's address word for word, and
    // nothing of the page cut or printed over another text.
    void requisitesPrintWholeAtTheirLongest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<int>("header"); // EpdHeaderKind of the subsidy certificate
        for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
            QTest::newRow(t) << QStringLiteral("EPDGostFull") << QString::fromLatin1(t) << 0;
        QTest::newRow("EPDSUBSID.frf") << QStringLiteral("EPDSUBSID") << QStringLiteral("EPDSUBSID.frf") << 0;
        QTest::newRow("EPDSUBSID.frf letterhead") << QStringLiteral("EPDSUBSID") << QStringLiteral("EPDSUBSID.frf") << 1;
    }
    void requisitesPrintWholeAtTheirLongest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, templ);
        QFETCH(int, header);
        const report::FieldData data = report::readFieldData(app().IBDatabase1);
        const auto length = [&](const char *column) {
            const int n = data.columnLength.value(QString::fromLatin1(column).toCaseFolded());
            [&] { QVERIFY2(n > 0, column); }();
            return n;
        };
        const auto digits = [&](const char *column) {
            QString out;
            for (int i = 0; out.size() < length(column); ++i)
                out += QChar(u'0' + (i * 7 + 3) % 10);
            return out;
        };
        // Names in capitals, the widest a clerk types them.
        const auto words = [&](const char *column) { return report::longestColumnText(length(column)).toUpper(); };
        const QString name = words("ASSIST_NAMERS"), bank = words("BANK_NAME"), street = words("STREET_NAME");
        // The payee's and the bank's numbers as long as their form is, with
        // their control digits right (a wrong one refuses the print).
        const QString inn = QStringLiteral("7707083893"), kbk = digits("ASSIST_KBK"), okato = digits("ASSIST_OKATO"),
                      rs = QStringLiteral("40702810938000012345"), ks = QStringLiteral("30101810400000000225"),
                      bik = QStringLiteral("044525225"), phone = digits("ASSIST_RS_TELEFON");
        const QString letter = QString(length("ASSIST_RS_DOM_BUKVA"), QChar(u'Ж'));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (9, 9, ?)"), {street});
        run(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) values (1, 1, ?, ?, ?)"),
            {bank, ks, bik});
        run(QStringLiteral("update T_ASSIST set ASSIST_NAMERS = ?, ASSIST_INN = ?, ASSIST_KBK = ?, ASSIST_OKATO = ?, "
                           "ASSIST_RS = ?, ASSIST_BANK_ID = 1, ASSIST_RS_STREET_ID = 9, ASSIST_RS_DOM_CIFRA = 9999, "
                           "ASSIST_RS_DOM_BUKVA = ?, ASSIST_RS_KORPUS_CIFRA = 9999, ASSIST_RS_KORPUS_BUKVA = ?, "
                           "ASSIST_RS_STROEN_CIFRA = 9999, ASSIST_RS_STROEN_BUKVA = ?, ASSIST_RS_TELEFON = ?"),
            {name, inn, kbk, okato, rs, letter, letter, letter, phone});
        app().EpdHeaderKind = header;
        reports::epd::selectLedgerRows({.month = OneMonth::month, .year = OneMonth::year, .account = m_month.subsidised});
        app().ReportKind = kind;
        const auto r = reports::prepareKind(kind, templ);
        app().EpdHeaderKind = 0;
        QVERIFY(r);
        const QString faults = faultsOf(*r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // Every printed text that carries a requisite, line by line as the
        // paper lays it out.
        const QStringList numbers{inn, kbk, okato, rs, ks, bik, phone};
        const QStringList texts{name, bank, street};
        int carriers = 0;
        QSet<QString> seen;
        for (const report::PreparedPage &p : r->pages)
            for (const report::PreparedBand &b : p.bands)
                for (const report::PreparedObject &o : b.objects) {
                    if (o.kind != report::ObjectKind::Memo || !(o.text.contains(inn) || o.text.contains(rs) ||
                                                                o.text.contains(phone)))
                        continue;
                    ++carriers;
                    const report::TextFit fit = report::fitText(r->styles.at(o.style), o.rect.size(), o.text);
                    const QStringList lines = fit.texts();
                    const QString what = QStringLiteral("%1/%2: %3").arg(b.name, o.name, lines.join(QStringLiteral(" | ")));
                    QVERIFY2(fit.fits && !fit.brokeWord, qPrintable(what));
                    for (const QString &n : numbers)
                        if (o.text.contains(n)) {
                            seen.insert(n);
                            bool whole = false;
                            for (const QString &l : lines)
                                whole = whole || l.contains(n);
                            QVERIFY2(whole, qPrintable(n + QStringLiteral(" не целиком: ") + what));
                        }
                    for (const QString &t : texts)
                        if (o.text.contains(t)) {
                            seen.insert(t);
                            QVERIFY2(lines.join(QLatin1Char(' ')).contains(t), qPrintable(t + QStringLiteral(": ") + what));
                        }
                }
        QVERIFY(carriers >= 2);
        for (const QString &v : numbers + texts)
            QVERIFY2(seen.contains(v), qPrintable(v + QStringLiteral(" не напечатано")));
    }
};

QTEST_MAIN(TestLongDataDocuments)
#include "tst_longdatadocuments.moc"
