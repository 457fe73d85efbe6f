// Every template of Report/ as its reader sees it: laid out with the widest
// values its fields take (amounts of seven whole digits, two decimals and a
// sign; dates), every static text and every figure fits its object at its
// font, no text lies over another after the one above it stretched, every
// column of a table has a heading and a total row keeps the columns of its
// rows. The same rule measures the layouts built by code.
#include "platform/reportengine.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"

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

private slots:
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
        for (const LayoutFault &f : checkTemplate(t))
            faults << f.toString();
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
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
        // A static text of about 40 mm in 30 mm: its start is cut.
        band.objects << memo(QStringLiteral("Wish"), QRectF(10, 10, 30, 5), QStringLiteral("оплачивается по желанию"));
        // The widest amount in a column too narrow for it.
        band.objects << memo(QStringLiteral("Sum"), QRectF(50, 10, 14, 5), widestMoneyText(), 1);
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
