// The single payment document built from ledger rows of a real charges
// database: the rows a run opens, one document per due slice, the penalty
// on the bill of its part of the account only, documents without a barcode and
// their log lines, long documents, documents that start clean, the
// refusals, the message file, and the PDF whose barcode a scanner reads.
#include "epdfixture.h"

#include "payments/epdcode.h"
#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"
#include "reports/accountreports.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QTemporaryDir>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace reports::epd;
using testsupport::run;

namespace {

struct Line {
    qint64 account;
    int share;
    int service;
    const char *due;      // KOPLATE_SUMM_USLUG = KOPLATE_NACHFULL
    const char *opening;  // KOPLATE_SALDO_IN
    int voluntary = 0;
};

void addLedgerLine(const Line &l, int month = 2, int year = 2024)
{
    const Decimal due = *Decimal::parse(QString::fromLatin1(l.due));
    const Decimal in = *Decimal::parse(QString::fromLatin1(l.opening));
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_FIOSOBSTVENNIK, KOPLATE_USLUG_NPP, "
            "KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, "
            "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_ADRES_NPP, KOPLATE_KW_CIFRA, "
            "KOPLATE_DOBR, KOPLATE_SUBSID, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
            "values ('Март 2024', ?, ?, ?, 'ул. Садовая д.1', ?, 'Иванов И.И.', ?, ?, ?, ?, ?, ?, ?, 0, 0, 1, ?, ?, "
            "1, 1, 1)"),
        {month, year, l.account, QStringLiteral("1000%1").arg(l.account), l.service,
         QStringLiteral("Услуга %1").arg(l.service), due, due, in, due + in, l.share, int(l.account), l.voluntary},
        &app().IBDatabaseNach);
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(testsupport::waitGuardMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts of the objects of `band`'s showings on `page`.
QStringList pageTexts(const report::PreparedReport &r, int page, const QString &band = {})
{
    QStringList out;
    for (const report::PreparedBand &b : r.pages.at(page).bands)
        if (band.isEmpty() || b.name == band)
            for (const report::PreparedObject &o : b.objects)
                out << o.text;
    return out;
}

QStringList pageObjects(const report::PreparedReport &r, int page)
{
    QStringList out;
    for (const report::PreparedBand &b : r.pages.at(page).bands)
        for (const report::PreparedObject &o : b.objects)
            out << o.name;
    return out;
}

int bandCount(const report::PreparedReport &r, int page, const QString &band)
{
    int n = 0;
    for (const report::PreparedBand &b : r.pages.at(page).bands)
        n += b.name == band;
    return n;
}

QString barcodeOf(const report::PreparedReport &r, int page)
{
    for (const report::PreparedBand &b : r.pages.at(page).bands)
        for (const report::PreparedObject &o : b.objects)
            if (o.kind == report::ObjectKind::Barcode)
                return o.text;
    return QStringLiteral("<none>");
}

// A message in code page 1251 with a bold and an italic paragraph.
void writeMessage(const QString &path)
{
    QByteArray body = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 {\\b ";
    auto esc = [](const QString &t) {
        QByteArray out;
        for (QChar ch : t) {
            const ushort u = ch.unicode();
            if (u < 128) {
                out += char(u);
            } else {
                // Cyrillic letters of code page 1251: А..я are 0xC0..0xFF.
                const int b = u >= 0x410 && u <= 0x44F ? 0xC0 + (u - 0x410) : '?';
                out += "\\'" + QByteArray::number(b, 16);
            }
        }
        return out;
    };
    body += esc(QStringLiteral("Уважаемые жильцы!")) + "}\\par {\\i " + esc(QStringLiteral("Оплатите до десятого числа")) +
            "}\\par}";
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(body);
}

} // namespace

class TestEpd : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;

    std::shared_ptr<report::PreparedReport> build(const QString &kind, const QString &templ = QStringLiteral("epd.frf"))
    {
        OpenEpdLedgerRows({.month = 2, .year = 2024, .share = 0});
        return reports::prepareKind(kind, templ);
    }

private slots:
    void init()
    {
        QVERIFY(m_office.start());
        epdfixture::fillRequisites();
    }
    void cleanup() { m_office.stop(); }

    void theRunOpensTheSlicesItIsAskedFor()
    {
        addLedgerLine({5, 3, 2, "10.00", "0"});
        addLedgerLine({5, 0, 2, "20.00", "0"});
        addLedgerLine({5, 0, 1, "30.00", "0"});
        addLedgerLine({6, 0, 1, "40.00", "0"});
        addLedgerLine({6, 0, 1, "99.00", "0"}, 1); // another month
        auto keys = [](const fb::Query &q) {
            QStringList out;
            for (int i = 0; i < q.rowCount(); ++i)
                out << QStringLiteral("%1/%2/%3")
                           .arg(q.value(i, q.fieldIndex(QStringLiteral("KOPLATE_NOMLS_ID"))).toInt())
                           .arg(q.value(i, q.fieldIndex(QStringLiteral("KOPLATE_DOLI_ID"))).toInt())
                           .arg(q.value(i, q.fieldIndex(QStringLiteral("KOPLATE_USLUG_NPP"))).toInt());
            return out;
        };
        QCOMPARE(keys(OpenEpdLedgerRows({.month = 2, .year = 2024})), (QStringList{"5/0/1", "5/0/2", "6/0/1"}));
        QCOMPARE(keys(OpenEpdLedgerRows({.month = 2, .year = 2024, .share = -2})), QStringList{"5/3/2"});
        QCOMPARE(keys(OpenEpdLedgerRows({.month = 2, .year = 2024, .share = 3})), QStringList{"5/3/2"});
        QCOMPARE(keys(OpenEpdLedgerRows({.month = 2, .year = 2024, .account = 6})), QStringList{"6/0/1"});
        QCOMPARE(keys(OpenEpdLedgerRows({.month = 2, .year = 2024, .account = 6, .share = 3})), QStringList{});
    }

    // One document per due slice, each with its own barcode; the account's
    // penalty of no share on its own bill, not on the share's; a slice key
    // of two digits prints without a barcode.
    void oneDocumentPerSlice()
    {
        addLedgerLine({5, 0, 1, "100.00", "0"});
        addLedgerLine({5, 0, 2, "23.45", "0"});
        addLedgerLine({5, 3, 1, "50.00", "0"});
        addLedgerLine({6, 12, 1, "70.00", "0"});
        run(QStringLiteral("insert into T_PENI (PENI_NOMLS_ID, PENI_SETTINGS_MONTH, PENI_SETTINGS_YEAR, PENI_NACH, "
                           "PENI_OUT) values (5, 2, 2024, 12.50, 20.00)"),
            {}, &app().IBDatabaseNach);
        state().options.peni = true;
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"), QStringLiteral("epd_pena.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 3);
        QCOMPARE(barcodeOf(*r, 0), QStringLiteral("022400000123450000000005"));
        QCOMPARE(barcodeOf(*r, 1), QStringLiteral("022430000050000000000005"));
        QCOMPARE(barcodeOf(*r, 2), QString()); // share 12: nothing a scanner would misread
        QVERIFY(pageTexts(*r, 0).contains(QStringLiteral("Пени: 12,50")));
        QVERIFY(pageTexts(*r, 1).contains(QStringLiteral("Пени: 0,00")));
        QVERIFY(pageTexts(*r, 0).contains(QStringLiteral("135,95"))); // with the penalty: 123.45 + 12.50
        QVERIFY(pageTexts(*r, 1).contains(QStringLiteral("50,00")));
        QVERIFY(pageTexts(*r, 2).contains(QStringLiteral("Лицевой счет: 10006")));
        const QStringList log = formRichText()->lines();
        QCOMPARE(log.filter(QStringLiteral("10006")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("10006")).first().contains(QStringLiteral("доля 12")));
        QVERIFY(script.texts().isEmpty());
    }

    // An account that owes nothing and has no penalty: the debt line and the
    // penalty print their figure, 0,00, never a caption alone.
    void anAccountOwingNothingPrintsZeros_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("opening");
        QTest::newRow("epd_pena, overpaid") << "epd_pena.frf" << "-186.45";
        QTest::newRow("epd_pena, even") << "epd_pena.frf" << "0";
        QTest::newRow("epd_onels_pena, overpaid") << "epd_onels_pena.frf" << "-186.45";
        QTest::newRow("epd, overpaid") << "epd.frf" << "-186.45";
    }
    void anAccountOwingNothingPrintsZeros()
    {
        QFETCH(QString, templ);
        QFETCH(QString, opening);
        addLedgerLine({5, 0, 1, "100.00", opening.toLatin1().constData()});
        state().options.peni = templ.contains(QLatin1String("pena"));
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"), templ);
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 1);
        QString debtCaption, debtFigure, penalty;
        for (const report::PreparedBand &b : r->pages.at(0).bands)
            for (const report::PreparedObject &o : b.objects) {
                if (o.text.startsWith(QStringLiteral("Задолж. на ")))
                    debtCaption = o.text;
                if (o.name == kDebtObject)
                    debtFigure = o.text;
                if (o.text.startsWith(QStringLiteral("Пени:")))
                    penalty = o.text;
            }
        QCOMPARE(debtCaption, QStringLiteral("Задолж. на 01.03.2024"));
        QCOMPARE(debtFigure, QStringLiteral("0,00"));
        if (templ.contains(QLatin1String("pena")))
            QCOMPARE(penalty, QStringLiteral("Пени: 0,00"));
    }

    // "Проживает" is who lives in the flat: the permanent residents less
    // those away plus the temporary ones, each document its own account's.
    void theResidentsLivingThereArePrinted()
    {
        addLedgerLine({5, 0, 1, "100.00", "0"});
        addLedgerLine({6, 0, 1, "70.00", "0"});
        run(QStringLiteral("update T_KOPLATE set KOPLATE_LS_KPROG = 3, KOPLATE_LS_KVPROG = 1, KOPLATE_LS_KVVIB = 1 "
                           "where KOPLATE_NOMLS_ID = 5"),
            {}, &app().IBDatabaseNach);
        run(QStringLiteral("update T_KOPLATE set KOPLATE_LS_KPROG = 2, KOPLATE_LS_KVPROG = 0, KOPLATE_LS_KVVIB = 0 "
                           "where KOPLATE_NOMLS_ID = 6"),
            {}, &app().IBDatabaseNach);
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        const QString first = pageTexts(*r, 0).join(QLatin1Char('\n'));
        const QString second = pageTexts(*r, 1).join(QLatin1Char('\n'));
        QVERIFY2(first.contains(QStringLiteral("Прописано: 3   Проживает: 3 ")), qPrintable(first));
        QVERIFY2(second.contains(QStringLiteral("Прописано: 2   Проживает: 2 ")), qPrintable(second));
        // The rule itself, never below nobody.
        EpdRow head;
        head.kprog = 1;
        head.kvvib = 2;
        QCOMPARE(residentsLiving(head), qint64(0));
    }

    // Twelve services under names of three lines and more: the lines give
    // way (the compact band's smaller font and rows) and the bill stays on
    // its one sheet, every name whole.
    void aLongBillGivesWayBeforeThePage()
    {
        QStringList names;
        for (int s = 1; s <= 12; ++s) {
            names << QStringLiteral("Услуга %1: содержание и текущий ремонт общего имущества многоквартирного дома, "
                                    "включая уборку лестничных клеток, придомовой территории и вывоз мусора")
                         .arg(s);
            addLedgerLine({5, 0, s, "1234.56", s == 1 ? "98765.43" : "0"});
            run(QStringLiteral("update T_KOPLATE set KOPLATE_USLUG_NAME_EPD = ? where KOPLATE_USLUG_NPP = ?"),
                {names.last(), s}, &app().IBDatabaseNach);
        }
        for (const QString &templ : {QStringLiteral("epd.frf"), QStringLiteral("epd_onels_pena.frf")}) {
            state().options.peni = templ.contains(QLatin1String("pena"));
            const auto r = build(QStringLiteral("EPDGostFull"), templ);
            QVERIFY(r);
            QCOMPARE(r->pageCount(), 1);
            QCOMPARE(bandCount(*r, 0, QStringLiteral("Band1LineSmall")), 12);
            QCOMPARE(bandCount(*r, 0, QStringLiteral("Band1Cont")), 0);
            const QStringList texts = pageTexts(*r, 0);
            for (const QString &n : std::as_const(names))
                QVERIFY2(texts.contains(n), qPrintable(n));
            QVERIFY(report::checkPrepared(*r).isEmpty());
        }
    }

    // A bill too long for any sheet runs on, and every sheet starts with
    // its head: the account, the payer, the address and the barcode of that
    // account; the totals close it on its last sheet.
    void aBillThatRunsOnCarriesItsHeadOnEverySheet()
    {
        for (int s = 1; s <= 70; ++s)
            addLedgerLine({5, 0, s, "10.00", "0"});
        run(QStringLiteral("update T_KOPLATE set KOPLATE_USLUG_NAME_EPD = KOPLATE_USLUG_NAME_EPD || "
                           "': электроснабжение мест общего пользования многоквартирного дома по общедомовому прибору'"),
            {}, &app().IBDatabaseNach);
        addLedgerLine({6, 0, 1, "1.00", "0"});
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        QVERIFY2(r->pageCount() >= 3, qPrintable(QString::number(r->pageCount())));
        const int last = r->pageCount() - 1; // the other account's bill
        int lines = 0;
        for (int p = 0; p < last; ++p) {
            QCOMPARE(bandCount(*r, p, QStringLiteral("Band1Cont")), 1);
            const QStringList head = pageTexts(*r, p, QStringLiteral("Band1Cont"));
            QVERIFY(head.contains(QStringLiteral("Лицевой счет: 10005   Плательщик: Иванов И.И.")));
            QVERIFY(head.contains(QStringLiteral("Адрес: ул. Садовая д.1")));
            QVERIFY2(head.contains(QStringLiteral("ЕПД за Март 2024, лист %1").arg(p + 1)), qPrintable(head.join('|')));
            QCOMPARE(barcodeOf(*r, p).right(10), QStringLiteral("0000000005"));
            QCOMPARE(barcodeOf(*r, p).mid(7, 7), QStringLiteral("0070000"));
            lines += bandCount(*r, p, QStringLiteral("Band1LineSmall")) + bandCount(*r, p, QStringLiteral("Band1Line"));
        }
        QCOMPARE(lines, 70);
        QCOMPARE(bandCount(*r, last - 1, QStringLiteral("Band1End")), 1);
        // The next bill fits its sheet: no head of a run-on bill.
        QCOMPARE(bandCount(*r, last, QStringLiteral("Band1Cont")), 0);
        QVERIFY(pageTexts(*r, last).contains(QStringLiteral("Лицевой счет: 10006")));
        QVERIFY(report::checkPrepared(*r).isEmpty());
    }

    // The organisation's payee or bank left empty: the user is asked first,
    // told what is missing; "Нет" prints nothing. Filled, nothing is asked.
    void missingRequisitesAreAskedFirst_data()
    {
        QTest::addColumn<QString>("organisation"); // the T_ASSIST row; empty: none
        QTest::addColumn<QString>("missing");      // what the question names; empty: no question
        QTest::newRow("none") << "" << "наименование получателя, ИНН, расчетный счет, банк, корреспондентский счет "
                                       "банка, БИК банка";
        QTest::newRow("no bank") << "'ООО УК', '7703123457', '', -1" << "расчетный счет, банк, корреспондентский счет "
                                                                        "банка, БИК банка";
        QTest::newRow("filled") << "'ООО УК', '7703123457', '40702810938000012345', 1" << "";
    }
    void missingRequisitesAreAskedFirst()
    {
        QFETCH(QString, organisation);
        QFETCH(QString, missing);
        run(QStringLiteral("delete from T_ASSIST"));
        if (!organisation.isEmpty())
            run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMERS, ASSIST_INN, ASSIST_RS, ASSIST_BANK_ID) "
                               "values (1, %1)").arg(organisation));
        addLedgerLine({5, 0, 1, "10.00", "0"});
        for (const msg::Button answer : {msg::Button::No, msg::Button::Yes}) {
            msg::Script script;
            script.answer(answer);
            const auto r = build(QStringLiteral("EPDGostFull"));
            if (missing.isEmpty()) {
                QVERIFY(script.texts().isEmpty());
                QVERIFY(r);
                QVERIFY(pageTexts(*r, 0).contains(
                    QStringLiteral("Получатель: ООО УК, ИНН 7703123457,")));
                return;
            }
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts().first().contains(QStringLiteral("не заполнены реквизиты получателя платежа: ") +
                                                     missing + QLatin1Char('.')),
                     qPrintable(script.texts().first()));
            QCOMPARE(bool(r), answer == msg::Button::Yes);
        }
    }

    // A requisite filled wrong (written before its field had its rule, or
    // past the card): the bill and the subsidy certificate are not printed
    // at all, and the user is told which field to mend and where.
    void wrongRequisitesRefuseThePrint_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("update"); // of the filled requisites
        QTest::addColumn<QString>("field");  // the refusal, its second line; empty: printed
        QTest::addColumn<QString>("mend");   // the last line
        const QString org = QStringLiteral("Исправьте поле \"%1\" (Сервис > Сведения об организации).");
        const QString bank = QStringLiteral("Исправьте поле \"%1\" (Справочники > Банки, банк организации).");
        for (const char *k : {"EPDGostFull", "EPDSUBSID"}) {
            const QString kind = QString::fromLatin1(k);
            const auto row = [&](const char *name) { return qPrintable(kind + QStringLiteral(": ") + QString::fromUtf8(name)); };
            QTest::newRow(row("Р/С 123")) << kind << "update T_ASSIST set ASSIST_RS = '123'"
                                          << "Поле \"Р/С\": расчетный счет - двадцать цифр, введено \"123\""
                                          << org.arg("Р/С");
            QTest::newRow(row("ИНН 12")) << kind << "update T_ASSIST set ASSIST_INN = '12'"
                                         << "Поле \"ИНН\": ИНН организации - десять цифр, физического лица - "
                                            "двенадцать, введено \"12\""
                                         << org.arg("ИНН");
            QTest::newRow(row("ИНН, a control digit wrong"))
                << kind << "update T_ASSIST set ASSIST_INN = '7703123456'"
                << "Поле \"ИНН\": контрольные цифры ИНН не сходятся, в номере ошибка, введено \"7703123456\""
                << org.arg("ИНН");
            QTest::newRow(row("Р/С of another bank"))
                << kind << "update S_BANK set BANK_BIK = '044525593', BANK_KS = '30101810200000000593'"
                << "Поле \"Р/С\": счет 40702810938000012345 не сходится с БИК банка 044525593 (контрольный ключ). "
                   "Ошибка в счете или в БИК."
                << org.arg("Р/С");
            QTest::newRow(row("К/С not keyed to the БИК"))
                << kind << "update S_BANK set BANK_KS = '30101810400000000226'"
                << "Поле \"Корреспондентский счет\": счет 30101810400000000226 не сходится с БИК банка 044525225 "
                   "(контрольный ключ). Ошибка в счете или в БИК."
                << bank.arg("Корреспондентский счет");
            QTest::newRow(row("БИК of eight digits"))
                << kind << "update S_BANK set BANK_BIK = '04452522'"
                << "Поле \"БИК\": БИК - девять цифр, введено \"04452522\"" << bank.arg("БИК");
            QTest::newRow(row("all right")) << kind << "update T_ASSIST set ASSIST_KPP = '770301001'" << "" << "";
        }
    }
    void wrongRequisitesRefuseThePrint()
    {
        QFETCH(QString, kind);
        QFETCH(QString, update);
        QFETCH(QString, field);
        QFETCH(QString, mend);
        run(update);
        addLedgerLine({5, 0, 1, "10.00", "0"});
        msg::Script script;
        script.answer(msg::Button::Yes);
        const auto r = build(kind, kind == QLatin1String("EPDSUBSID") ? QStringLiteral("EPDSUBSID.frf")
                                                                      : QStringLiteral("epd.frf"));
        if (field.isEmpty()) {
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
            QVERIFY(r);
            return;
        }
        QVERIFY(!r);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Платежные документы не напечатаны: по неверным реквизитам "
                                                            "получателя оплатить их нельзя.\n")
                                             + field + QLatin1Char('\n') + mend});
    }

    // Every line prints; the next document shows nothing of the one before.
    void longDocumentsAndCleanStarts()
    {
        for (int s = 1; s <= 18; ++s)
            addLedgerLine({5, 0, s, "10.00", s == 1 ? "55.00" : "0"});
        addLedgerLine({5, 0, 30, "7.00", "0", 1}); // voluntary
        for (int s = 1; s <= 3; ++s)
            addLedgerLine({6, 0, s, "1.00", "0"});
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        int lines0 = 0, lines1 = 0;
        for (int p = 0; p < r->pageCount(); ++p) {
            const int n = bandCount(*r, p, QStringLiteral("Band1Line"));
            if (pageTexts(*r, p).contains(QStringLiteral("Лицевой счет: 10006")))
                lines1 += n;
            else
                lines0 += n;
        }
        QCOMPARE(lines0, 18);
        QCOMPARE(lines1, 3);
        QVERIFY(pageTexts(*r, 0, QStringLiteral("Band1Line")).contains(QStringLiteral("Услуга 18")) ||
                pageTexts(*r, 1, QStringLiteral("Band1Line")).contains(QStringLiteral("Услуга 18")));
        const int last = r->pageCount() - 1;
        QVERIFY(pageTexts(*r, last).contains(QStringLiteral("Лицевой счет: 10006")));
        QCOMPARE(pageTexts(*r, last, QStringLiteral("Band1Line")).filter(QStringLiteral("Услуга 4")).size(), 0);
        // The first has its debt and voluntary block; the second no voluntary
        // block, and a debt of its own: none, printed as 0,00.
        QStringList firstObjects;
        for (int p = 0; p < last; ++p)
            firstObjects += pageObjects(*r, p);
        QVERIFY(firstObjects.contains(QStringLiteral("MemoDolg1")));
        QVERIFY(firstObjects.contains(QStringLiteral("MemoDobr1")));
        const QStringList second = pageObjects(*r, last);
        QCOMPARE(pageTexts(*r, last).at(second.indexOf(QStringLiteral("MemoDolg1"))), QStringLiteral("0,00"));
        QVERIFY(!second.contains(QStringLiteral("MemoDobr1")));
        QVERIFY(!pageTexts(*r, last).contains(QStringLiteral("7,00")));
        QCOMPARE(app().reportVars.value(QStringLiteral("s[4]")).toString(), QString());
    }

    void noRowsNoDocument()
    {
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        QVERIFY(r->bandNames().isEmpty());
    }

    void percentagesOfOneHundredAreRefused()
    {
        addLedgerLine({5, 0, 1, "100.00", "0"});
        app().EpdBankPercent = Decimal::fromInt(100);
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        QVERIFY(r->bandNames().isEmpty());
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts().first().contains(QStringLiteral("100")));
    }

    // The message file into the rich texts, told once when it is missing.
    void messageFile()
    {
        addLedgerLine({5, 0, 1, "100.00", "0"});
        addLedgerLine({6, 0, 1, "100.00", "0"});
        state().options.richText = true;
        {
            // Neither the data folder nor the program has it: told once.
            QTemporaryDir bare;
            QVERIFY(QDir().mkpath(bare.filePath(QStringLiteral("Report"))));
            const QDir shipped(QFINDTESTDATA("../../Report"));
            for (const QString &t : shipped.entryList({QStringLiteral("*.rpt")}, QDir::Files))
                QVERIFY(QFile::copy(shipped.filePath(t), bare.filePath(QStringLiteral("Report/") + t)));
            const QString program = app().ProgramFolder;
            app().ProgramFolder = bare.path();
            msg::Script script;
            const auto r = build(QStringLiteral("EPDGostFull"));
            app().ProgramFolder = program;
            QVERIFY(r);
            QCOMPARE(script.texts().size(), 1);
            QVERIFY(script.texts().first().contains(messageFileName()));
            QCOMPARE(bandCount(*r, 0, QStringLiteral("Band1")), 1);
            QCOMPARE(bandCount(*r, 0, QStringLiteral("MasterData1")), 1);
        }
        {
            // A new set of databases has no Report folder of its own: the
            // program's message prints, without a word.
            QVERIFY(!QFileInfo::exists(QDir(app().DbFolder).filePath(QStringLiteral("Report/") + messageFileName())));
            msg::Script script;
            const auto r = build(QStringLiteral("EPDGostFull"));
            QVERIFY(r);
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
            const QString html = pageTexts(*r, 0, QStringLiteral("MasterData1")).join(QString());
            QVERIFY2(html.contains(QStringLiteral("Уважаемые жители!")), qPrintable(html));
        }
        writeMessage(QDir(app().DbFolder).filePath(QStringLiteral("Report/") + messageFileName()));
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(script.texts().isEmpty());
        const QString html = pageTexts(*r, 0, QStringLiteral("MasterData1")).join(QString());
        QVERIFY2(html.contains(QStringLiteral("<b>Уважаемые жильцы!</b>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<i>Оплатите до десятого числа</i>")), qPrintable(html));
        // Not for the variants that print no message.
        const auto nach = build(QStringLiteral("EPDNach"));
        QVERIFY(pageTexts(*nach, 0, QStringLiteral("MasterData1")).join(QString()).isEmpty());
    }

    // What the paper shows: the account, the total, the digits, the message;
    // and the bars a scanner reads back into the same digits.
    void thePdfCarriesAReadableBarcode()
    {
        addLedgerLine({4711, 0, 1, "1000.00", "0"});
        addLedgerLine({4711, 0, 2, "234.56", "0"});
        writeMessage(QDir(app().DbFolder).filePath(QStringLiteral("Report/") + messageFileName()));
        state().options.richText = true;
        const auto r = build(QStringLiteral("EPDGostFull"));
        QVERIFY(r);
        const QString code = QStringLiteral("022400001234560000004711");
        QCOMPARE(barcodeOf(*r, 0), code);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("epd.pdf"));
        QString error;
        QVERIFY2(report::exportPdf(*r, pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("10004711")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("1234,56")));
        QVERIFY(text.contains(code));
        QVERIFY(text.contains(QStringLiteral("Уважаемые жильцы!")));
        QVERIFY(text.contains(QStringLiteral("Оплатите до десятого числа")));

        QProcess raster;
        raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                  QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                  QStringLiteral("1"), pdf, dir.filePath(QStringLiteral("page"))});
        QVERIFY(raster.waitForFinished(testsupport::waitGuardMs));
        const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
        QCOMPARE(pngs.size(), 1);
        QProcess scan;
        scan.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                               QStringLiteral("-Scode128.enable"), dir.filePath(pngs.first())});
        QVERIFY(scan.waitForFinished(testsupport::waitGuardMs));
        const QString read = QString::fromLatin1(scan.readAllStandardOutput()).trimmed();
        QCOMPARE(read, code);
        const auto parsed = payments::parseEpdCode(read);
        QVERIFY(parsed);
        QCOMPARE(parsed->account, qint64(4711));
        QCOMPARE(parsed->amount, *Decimal::parse(QStringLiteral("1234.56")));
    }

    // The closing-balance bills of an account with a certificate of
    // absence: the own line's closing balance holds the certificate's 146,54
    // back, which the certificate's own bill gives back; the own bill asks
    // the rest, 6037,90, so that the two together ask 5891,36 and each line
    // adds up.
    void closingBalanceLineCountsTheCertificate()
    {
        const auto line = [](int certificate, const char *charged, const char *recalc, const char *toPay,
                             const char *out) {
            const auto d = [](const char *v) { return fb::Value(*Decimal::parse(QString::fromLatin1(v))); };
            run(QStringLiteral(
                    "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                    "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME_EPD, "
                    "KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, "
                    "KOPLATE_OPLAT_OPLAT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_ADRES_NPP, "
                    "KOPLATE_DOBR, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
                    "values ('Март 2024', 2, 2024, 8, 'ул. Садовая д.1', '10008', 1, 'Отопление', ?, ?, ?, 0, ?, 0, "
                    "0, ?, 0, 1, 0, 1, 1)"),
                {d(charged), d(recalc), d(toPay), d(out), certificate}, &app().IBDatabaseNach);
        };
        line(0, "6037.90", "0", "6037.90", "5891.36");
        line(7, "0", "-146.54", "-146.54", "-146.54");
        OpenEpdLedgerRows({.month = 2, .year = 2024, .certificate = 0, .share = 0});
        const auto r = reports::prepareKind(QStringLiteral("EPDIshSaldo"), QStringLiteral("epd.frf"));
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        // Вх. сальдо, Начислено, Перерасчет, Оплачено, К оплате.
        const auto printed = [&](int page) {
            QHash<QString, QString> cells;
            for (const report::PreparedBand &b : r->pages.at(page).bands)
                if (b.name == QLatin1String("Band1Line"))
                    for (const report::PreparedObject &o : b.objects)
                        cells.insert(o.name, o.text);
            return QStringList{cells.value("Line7"), cells.value("Line4"), cells.value("Line6"), cells.value("Line8"),
                               cells.value("Line9")};
        };
        QCOMPARE(printed(0), (QStringList{"0,00", "6037,90", "0,00", "0,00", "6037,90"}));
        QCOMPARE(printed(1), (QStringList{"0,00", "0,00", "-146,54", "0,00", "-146,54"}));
    }

    // The closing-balance bill of each part of an account owned in shares:
    // a rate recalculation of 64,51 of which 27,63 was paid belongs to the
    // part outside the shares, whose heating closes on 737,64 from 700,76.
    // Each part's line shows what its own closing balance holds, and adds up;
    // the whole account's own bill leaves the recalculation's 36,88 still
    // owed to the recalculation's own bill.
    void closingBalanceOfEachPartCountsItsSlices_data()
    {
        QTest::addColumn<int>("share");
        QTest::addColumn<QStringList>("line"); // Вх. сальдо, Перерасчет, Оплачено, К оплате
        QTest::newRow("whole account") << 0 << QStringList{"1000,76", "0,00", "0,00", "1000,76"};
        QTest::newRow("outside the shares") << 1 << QStringList{"700,76", "64,51", "27,63", "737,64"};
        QTest::newRow("a share") << 5 << QStringList{"300,00", "0,00", "0,00", "300,00"};
    }
    void closingBalanceOfEachPartCountsItsSlices()
    {
        QFETCH(int, share);
        QFETCH(QStringList, line);
        const auto add = [](int doli, int rate, const char *in, const char *recalc, const char *paid, const char *out) {
            const auto d = [](const char *v) { return fb::Value(*Decimal::parse(QString::fromLatin1(v))); };
            run(QStringLiteral(
                    "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                    "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME_EPD, "
                    "KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, "
                    "KOPLATE_OPLAT_OPLAT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_ADRES_NPP, "
                    "KOPLATE_DOBR, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
                    "values ('Март 2024', 2, 2024, 8, 'ул. Садовая д.1', '10008', 3, 'Отопление', 0, ?, ?, ?, ?, ?, "
                    "?, 0, ?, 1, 0, 0, 0)"),
                {d(recalc), d(recalc), d(in), d(out), d(paid), doli, rate}, &app().IBDatabaseNach);
        };
        add(0, 0, "1000.76", "0", "0", "1037.64");
        add(1, 0, "700.76", "0", "0", "737.64");
        add(5, 0, "300.00", "0", "0", "300.00");
        add(0, 2, "0", "64.51", "27.63", "36.88");
        OpenEpdLedgerRows({.month = 2, .year = 2024, .rate = -1, .certificate = -1, .share = share > 0 ? share : -1});
        const auto r = reports::prepareKind(QStringLiteral("EPDIshSaldo"), QStringLiteral("epd.frf"));
        QVERIFY(r);
        QHash<QString, QString> cells;
        for (const report::PreparedBand &b : r->pages.at(0).bands)
            if (b.name == QLatin1String("Band1Line"))
                for (const report::PreparedObject &o : b.objects)
                    cells.insert(o.name, o.text);
        QCOMPARE((QStringList{cells.value("Line7"), cells.value("Line6"), cells.value("Line8"), cells.value("Line9")}),
                 line);
    }

    // Without "Выводить в ЕПД начисленные пени" the bill prints no penalty,
    // so its total with the bank and the insurance holds none either; the
    // barcode asks for the bill's "Итого к оплате".
    void theTotalWithInsuranceHoldsWhatTheBillShows_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("total");
        QTest::newRow("epd") << "epd.frf" << "30,19";
        QTest::newRow("epd_onels") << "epd_onels.frf" << "30,19";
        QTest::newRow("epd_pena: the penalty has a line of its own") << "epd_pena.frf" << "30,19";
    }
    void theTotalWithInsuranceHoldsWhatTheBillShows()
    {
        QFETCH(QString, templ);
        QFETCH(QString, total);
        addLedgerLine({9, 0, 1, "29.74", "0"});
        addLedgerLine({9, 0, 30, "0.45", "0", 1}); // voluntary insurance
        run(QStringLiteral("insert into T_PENI (PENI_NOMLS_ID, PENI_SETTINGS_MONTH, PENI_SETTINGS_YEAR, PENI_NACH, "
                           "PENI_OUT) values (9, 2, 2024, 60.73, 60.73)"),
            {}, &app().IBDatabaseNach);
        state().options.peni = templ.contains(QLatin1String("pena"));
        const auto r = build(QStringLiteral("EPDGostFull"), templ);
        QVERIFY(r);
        QString itog, withInsurance, insured;
        for (const report::PreparedBand &b : r->pages.at(0).bands)
            for (const report::PreparedObject &o : b.objects) {
                if (o.name == QLatin1String("Itog"))
                    itog = o.text;
                else if (o.name == QLatin1String("MemoDobr8"))
                    withInsurance = o.text;
                else if (o.name == QLatin1String("MemoDobr4"))
                    insured = o.text;
            }
        QCOMPARE(itog, QStringLiteral("29,74"));
        QCOMPARE(insured, QStringLiteral("30,19"));
        QCOMPARE(withInsurance, total); // 29,74 + 0,45, no bank part
        // The barcode asks for what "Итого к оплате" prints.
        const auto parsed = payments::parseEpdCode(barcodeOf(*r, 0));
        QVERIFY(parsed);
        QCOMPARE(parsed->amount, *Decimal::parse(QStringLiteral("29.74")));
    }

    // A reading that follows months billed by the norm: its line shows the
    // consumption less what the norm billed, under its quantity heading, on
    // every template, within the column (the row grows a line); a line by
    // the norm or by a house meter shows its quantity alone.
    void aReadingsLineShowsTheNormItSetsOff_data()
    {
        QTest::addColumn<QString>("templ");
        for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void aReadingsLineShowsTheNormItSetsOff()
    {
        QFETCH(QString, templ);
        addLedgerLine({5, 0, 1, "720.00", "0"});
        addLedgerLine({5, 0, 2, "540.00", "0"});
        addLedgerLine({5, 0, 3, "540.00", "0"});
        // Service 1: 7 m³ read, 3 of them billed by the norm before;
        // service 2: by the norm, 3 m³; service 3: a house meter's 3 m³.
        for (const char *sql : {"update T_KOPLATE set KOPLATE_N_NASKOLKONACH = 4, KOPLATE_FAKTOBRASH = 7 "
                                "where KOPLATE_USLUG_NPP = 1",
                                "update T_KOPLATE set KOPLATE_N_NASKOLKONACH = 3, KOPLATE_FAKTOBRASH = 0 "
                                "where KOPLATE_USLUG_NPP = 2",
                                "update T_KOPLATE set KOPLATE_N_NASKOLKONACH = 3, KOPLATE_FAKTOBRASH = 3 "
                                "where KOPLATE_USLUG_NPP = 3"})
            run(QString::fromLatin1(sql), {}, &app().IBDatabaseNach);
        state().options.peni = templ.contains(QLatin1String("pena"));
        msg::Script script;
        const auto r = build(QStringLiteral("EPDGostFull"), templ);
        QVERIFY(r);
        const QString setOff = QStringLiteral("7,00") + QChar(0x2212) + QStringLiteral("3,00\n(по норме)");
        QStringList quantities;
        for (const report::PreparedBand &b : r->pages.at(0).bands)
            for (const report::PreparedObject &o : b.objects)
                if (o.text == setOff || o.text == QLatin1String("3,00"))
                    quantities << o.text;
        QCOMPARE(quantities, (QStringList{setOff, QStringLiteral("3,00"), QStringLiteral("3,00")}));
        for (const report::LayoutFault &f : report::checkPrepared(*r))
            QVERIFY2(f.text != setOff, qPrintable(f.toString()));
    }

    void subsidyCertificate()
    {
        addLedgerLine({5, 0, 1, "100.00", "80.00"});
        app().EpdHeaderKind = 1;
        writeMessage(QDir(app().DbFolder).filePath(QStringLiteral("Report/") + letterheadFileName()));
        state().PrevMonthSubsidyCharges = subsidyChargeBase(app().IBDatabaseNach, 5, 2, 2024);
        QCOMPARE(state().PrevMonthSubsidyCharges, *Decimal::parse(QStringLiteral("100")));
        msg::Script script;
        const auto r = build(QStringLiteral("EPDSUBSIDNODOLG"), QStringLiteral("EPDSUBSID.frf"));
        QVERIFY(r);
        QVERIFY(script.texts().isEmpty());
        const QStringList bands = r->bandNames();
        QCOMPARE(bands.mid(0, 3), (QStringList{"MasterData1", "BandShapka", "Band1"}));
        QVERIFY(pageTexts(*r, 0, QStringLiteral("BandShapka")).join(QString()).contains(QStringLiteral("жильцы")));
        // The caption and its figure, each in its own object.
        QVERIFY(pageTexts(*r, 0).contains(QStringLiteral("Задолж. на 01.03.2024")));
        QVERIFY(pageTexts(*r, 0).contains(QStringLiteral("0,00 (Задолжность отсутствует)")));
    }

    // The shipped sample letterhead on the subsidy certificate: it prints,
    // and the user is told once a session, as the certificates tell it.
    void sampleLetterheadOnTheSubsidyCertificateIsToldOnce()
    {
        addLedgerLine({5, 0, 1, "100.00", "80.00"});
        app().EpdHeaderKind = 1;
        reports::forgetSampleLetterheadNotice();
        const QString own = QDir(app().DbFolder).filePath(QStringLiteral("Report/") + letterheadFileName());
        QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
        QFile::remove(own);
        QVERIFY(QFile::copy(QFINDTESTDATA("../../Report/шапка.rtf"), own));
        state().PrevMonthSubsidyCharges = subsidyChargeBase(app().IBDatabaseNach, 5, 2, 2024);
        msg::Script script;
        for (int i = 0; i < 2; ++i) {
            const auto r = build(QStringLiteral("EPDSUBSIDNODOLG"), QStringLiteral("EPDSUBSID.frf"));
            QVERIFY(r);
            QVERIFY(pageTexts(*r, 0, QStringLiteral("BandShapka")).join(QString()).contains(QStringLiteral("Управляющая")));
        }
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].contains(QDir::toNativeSeparators(own)), qPrintable(script.texts()[0]));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestEpd t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_epd.moc"
