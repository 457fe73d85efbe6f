// Every template of Report/ as its reader sees it: laid out with the longest
// values its fields take (amounts of seven whole digits, two decimals and a
// sign; dates; names of three long parts; full addresses; the longest text
// of a book and the declared length of a column, read from a database made
// from db/), every static text and every figure fits its object at its
// font, no text lies over another after the one above it stretched, every
// column of a table has a heading and a total row keeps the columns of its
// rows. The same rule measures the layouts built by code.
#include "platform/reportengine.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportnumbers.h"
#include "platform/fbdb.h"
#include "platform/reportrender.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

QString reportFolder()
{
    return QFINDTESTDATA("../../Report");
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(120000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

PreparedObject memo(const QString &name, const QRectF &rect, const QString &text, int style = 0)
{
    PreparedObject o;
    o.name = name;
    o.rect = rect;
    o.text = text;
    o.style = style;
    return o;
}

} // namespace

class TestTemplateLayout : public QObject {
    Q_OBJECT

    // What the database made from db/ lets each column hold.
    FieldData m_data;

private slots:
    void initTestCase()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        for (const QString &path : {set.mainPath(), set.chargesPath()}) {
            fb::Database db;
            db.setDatabaseName(path);
            db.setParams({QStringLiteral("lc_ctype=UTF8")});
            db.open();
            m_data.add(readFieldData(db));
            db.close();
        }
        QVERIFY(!m_data.columnLength.isEmpty());
    }

    void everyTemplateFitsItsWidestValues_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList files = QDir(reportFolder()).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() > 100);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void everyTemplateFitsItsWidestValues()
    {
        QFETCH(QString, file);
        const Template t = Template::load(QDir(reportFolder()).filePath(file));
        QStringList faults;
        for (const LayoutFault &f : checkTemplate(t, m_data))
            faults << f.toString();
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }

    // The one rule that fills every field: what the data lets it hold.
    void longestValueOfAField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("figure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a date") << "dateoplat" << false << "31.12.2026";
        QTest::newRow("a figure") << "summa" << true << "-1234567,89";
        QTest::newRow("a payer") << "fio" << false << longestPersonName();
        QTest::newRow("a resident's name") << "jilec_fio" << false << longestPersonName();
        QTest::newRow("a surname") << "gilec_namef" << false << longestPersonName().section(' ', 0, 0);
        QTest::newRow("an address") << "adr" << false << longestAddress();
        QTest::newRow("a book: sex") << "pol_name" << false << "мужской";
        QTest::newRow("a book: residence") << "tipprog_name" << false << "Временно отсутствующий";
        QTest::newRow("a book nothing is seeded in") << "tipgilfond_name" << false << longestColumnText(150);
        QTest::newRow("a column: the office's phone") << "assist_rs_telefon" << false << longestColumnText(50);
        QTest::newRow("a signatory aligned right") << "directorfio" << true << longestPersonName();
        QTest::newRow("unknown") << "p1" << false << "Ж";
    }
    void longestValueOfAField()
    {
        QFETCH(QString, name);
        QFETCH(bool, figure);
        QFETCH(QString, expected);
        const QVariant v = longestValue(name, figure, m_data);
        QString text = v.toString();
        if (v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        else if (v.canConvert<Decimal>() && v.typeId() != QMetaType::QString)
            text = numberText(v.value<Decimal>());
        QCOMPARE(text, expected);
    }

    void longValuesAreAsLongAsTheDataAllows()
    {
        const QStringList parts = longestPersonName().split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 3);
        for (const QString &p : parts) {
            QCOMPARE(p.size(), 30);
            QVERIFY(p.contains(QLatin1Char('-')));
        }
        for (const char *part : {" д.", " кор.", " стр.", " кв."})
            QVERIFY(longestAddress().contains(QString::fromUtf8(part)));
        QVERIFY(longestAddress().contains(QStringLiteral("Семёновская набережная")));
        // A column's text is as long as it is declared, and wraps between words.
        QCOMPARE(m_data.columnLength.value(QStringLiteral("assist_rs_telefon")), 50);
        QCOMPARE(longestColumnText(150).size(), 150);
        QVERIFY(longestColumnText(150).count(QLatin1Char(' ')) >= 5);
    }

    // The payer's name of the bill in an object as wide as half the page:
    // one letter fitted it, the longest name does not.
    void aFieldIsTriedAtItsLongestValue()
    {
        const QString text = QStringLiteral(
            "[Band Title]\nType=ReportTitle\nHeight=5\n"
            "[Memo Fio]\nBand=Title\nRect=95,0,95,5\nText=Плательщик: [fio]\n"
            "[Memo Sex]\nBand=Title\nRect=0,0,7,5\nText=[POL_NAME]\n"
            "[Memo Kin]\nBand=Title\nRect=20,0,30,5\nText=[x]\nWidest={name}\n");
        QStringList faults;
        for (const LayoutFault &f : checkTemplate(Template::parse(text, QStringLiteral("t.rpt")), m_data))
            faults << f.object + QLatin1Char(':') + f.text;
        faults.sort();
        QCOMPARE(faults, (QStringList{"Fio:Плательщик: " + longestPersonName(), "Kin:" + longestPersonName(),
                                      "Sex:мужской"}));
    }

    // The rule itself, on pages made by hand: what it must find and what it
    // must let pass.
    void theRuleFindsWhatAReaderMisses()
    {
        PreparedReport r;
        Style plain;
        plain.fontSize = 9;
        Style right = plain;
        right.align = int(Qt::AlignRight | Qt::AlignVCenter);
        r.styles = {plain, right};
        PreparedPage page;
        PreparedBand band;
        band.name = QStringLiteral("B");
        band.rect = QRectF(10, 10, 190, 20);
        // A static text of about 40 mm in 20 mm: cut even at the smallest
        // size a text is shrunk to.
        band.objects << memo(QStringLiteral("Wish"), QRectF(10, 10, 20, 5), QStringLiteral("оплачивается по желанию"));
        // The widest amount in a column far too narrow for it.
        band.objects << memo(QStringLiteral("Sum"), QRectF(50, 10, 8, 5), widestMoneyText(), 1);
        // Fits: a short word, and the widest amount in 24 mm.
        band.objects << memo(QStringLiteral("Ok"), QRectF(70, 10, 30, 5), QStringLiteral("итого"));
        band.objects << memo(QStringLiteral("Wide"), QRectF(100, 10, 24, 5), widestMoneyText(), 1);
        // One text over another.
        band.objects << memo(QStringLiteral("Over"), QRectF(70, 12, 30, 5), QStringLiteral("поверх"));
        page.bands << band;
        r.pages << page;
        QStringList names;
        for (const LayoutFault &f : checkPrepared(r))
            names << f.object + QLatin1Char(':') + f.what.section(QLatin1Char(' '), 0, 2);
        QVERIFY2(names.contains(QStringLiteral("Wish:текст не помещается")), qPrintable(names.join(' ')));
        QVERIFY2(names.contains(QStringLiteral("Sum:текст не помещается")), qPrintable(names.join(' ')));
        QVERIFY2(names.contains(QStringLiteral("Ok:лежит на объекте")), qPrintable(names.join(' ')));
        QCOMPARE(names.size(), 3);
    }

    void headingsAndTheTotalsGrid()
    {
        const QString text = QStringLiteral(
            "[Band Head]\nType=MasterHeader\nHeight=5\n"
            "[Memo H1]\nBand=Head\nRect=0,0,30,5\nText=Лицевой счет\nFrame=all\n"
            "[Memo H2]\nBand=Head\nRect=30,0,30,5\nText=Сумма\nFrame=all\n"
            "[Band Rows]\nType=MasterData\nHeight=5\n"
            "[Memo D1]\nBand=Rows\nRect=0,0,30,5\nText=[LS]\nFrame=all\n"
            "[Memo D2]\nBand=Rows\nRect=30,0,30,5\nText=[SUMMA:0.00]\nFrame=all\nAlign=right\n"
            "[Memo D3]\nBand=Rows\nRect=60,0,30,5\nText=[PENI:0.00]\nFrame=all\nAlign=right\n"
            "[Band Foot]\nType=MasterFooter\nHeight=5\n"
            "[Memo F1]\nBand=Foot\nRect=0,0,35,5\nText=Итого\nFrame=all\n"
            "[Memo F2]\nBand=Foot\nRect=35,0,55,5\nText=[SUM(SUMMA):0.00]\nFrame=all\nAlign=right\n");
        QStringList faults;
        for (const LayoutFault &f : checkTemplate(Template::parse(text, QStringLiteral("t.rpt"))))
            faults << f.object + QLatin1Char(':') + f.what.section(QLatin1Char(' '), 0, 1);
        faults.sort();
        QCOMPARE(faults, (QStringList{"D3:у столбца", "F1:ячейка итога", "F2:ячейка итога"}));
    }

    // The widest layout of the ЕПД as paper: the voluntary insurance's words
    // whole, and no mark of a template left anywhere.
    void widestEpdPrintsWholeWords()
    {
        const Template t = Template::load(QDir(reportFolder()).filePath(QStringLiteral("epd.rpt")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("epd.pdf"));
        QVERIFY(exportPdf(*prepareWidest(t), pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("оплачивается по желанию")), qPrintable(text));
        static const QRegularExpression mark(QStringLiteral("\\[[suj]\\d"));
        QVERIFY(!text.contains(mark));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestTemplateLayout t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_templatelayout.moc"
