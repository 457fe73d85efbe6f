// dBase tables through the DBF layer: tables written by shapelib itself with
// each code page mark (none, the language-driver bytes 38, 101 and 201, a
// ".cpg" beside the file) read back decoded; marks of other code pages, files
// that are no table, missing fields and numbers that do not parse refused
// with texts naming the file, the field and the record; numbers read exactly
// from their text; a table written by the layer read back the same.
#include "platform/dbf.h"

#include "platform/codepage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <shapefil.h>

namespace {

// A table of two records written through shapelib with `codePage` as
// DBFCreateEx takes it ("" for none): a text field in the bytes of
// `bytesCp` and a number field whose texts are given as they stand.
void writeTable(const QString &path, const char *codePage, dbf::CodePage bytesCp, const QStringList &names,
                const QList<QByteArray> &numbers)
{
    // DBFCreate itself marks a table LDID/87; "LDID/0" leaves the byte blank.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), codePage && *codePage ? codePage : "LDID/0");
    QVERIFY(h);
    QVERIFY(DBFAddField(h, "NOMLS", FTString, 20, 0) >= 0);
    QVERIFY(DBFAddField(h, "DBIN", FTDouble, 12, 2) >= 0);
    for (int r = 0; r < names.size(); ++r) {
        const QByteArray text = bytesCp == dbf::CodePage::Cp1251 ? cp::toCp1251(names[r]) : cp::toCp866(names[r]);
        QVERIFY(DBFWriteStringAttribute(h, r, 0, text.constData()));
        QByteArray n = numbers.value(r);
        n.append('\0');
        QVERIFY(DBFWriteAttributeDirectly(h, r, 1, n.data()));
    }
    DBFClose(h);
}

// Replaces every `from` byte of the file with `to`: values that shapelib
// writes as C strings cannot hold a NUL themselves.
void patchBytes(const QString &path, char from, char to)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes.replace(from, to);
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const dbf::Error &e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestDbf : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    // The one encoder of the single-byte files: a letter pasted as a base
    // and a combining mark is the composed letter; any character the code
    // page lacks, one outside the BMP too, is exactly one '?'; a field cut or
    // padded by cp::fixedWidth is exactly its width in bytes whatever it holds.
    void encoderWritesOneByteACharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("in866");
        QTest::addColumn<QByteArray>("in1251");
        // Семёнова in each code page.
        const QByteArray sem866("\x91\xA5\xAC\xF1\xAD\xAE\xA2\xA0"), sem1251("\xD1\xE5\xEC\xB8\xED\xEE\xE2\xE0");
        QTest::newRow("plain") << QStringLiteral("Семёнова") << sem866 << sem1251;
        QTest::newRow("combining diaeresis") << QStringLiteral("Семе\u0308нова") << sem866 << sem1251;
        QTest::newRow("combining breve") << QStringLiteral("Мои\u0306") << QByteArray("\x8C\xAE\xA9")
                                         << QByteArray("\xCC\xEE\xE9");
        QTest::newRow("outside the BMP") << QStringLiteral("А\U0001F600Б") << QByteArray("\x80?\x81")
                                         << QByteArray("\xC0?\xC1");
        QTest::newRow("unmappable") << QStringLiteral("a€b") << QByteArray("a?b") << QByteArray("a\x88" "b");
        QTest::newRow("mark with no composed letter") << QStringLiteral("ц\u0308") << QByteArray("\xE6?")
                                                      << QByteArray("\xF6?");
    }
    void encoderWritesOneByteACharacter()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, in866);
        QFETCH(QByteArray, in1251);
        QCOMPARE(cp::toCp866(text), in866);
        QCOMPARE(cp::toCp1251(text), in1251);
        // What composes is not reported as lacking; what is written '?' is.
        QCOMPARE(cp::cp866Lacks(text).isEmpty(), !in866.contains('?'));
        for (int width : {1, 3, 5, 12}) {
            const QString field = cp::fixedWidth(text, width);
            QCOMPARE(cp::toCp866(field).size(), width);
            QCOMPARE(cp::toCp1251(field).size(), width);
            QCOMPARE(cp::toCp866(field), (in866 + QByteArray(12, ' ')).left(width));
        }
    }

    void codePagesDecideTheText_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QByteArray>("cpg");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("expected");
        const int cp866 = int(dbf::CodePage::Cp866), cp1251 = int(dbf::CodePage::Cp1251);
        QTest::newRow("unmarked reads as 866") << QByteArray() << QByteArray() << cp866 << cp866;
        QTest::newRow("LDID 38") << QByteArray("LDID/38") << QByteArray() << cp866 << cp866;
        QTest::newRow("LDID 101, the FoxPro mark") << QByteArray("LDID/101") << QByteArray() << cp866 << cp866;
        QTest::newRow("LDID 201") << QByteArray("LDID/201") << QByteArray() << cp1251 << cp1251;
        QTest::newRow("cpg 1251 over an unmarked table") << QByteArray() << QByteArray("1251\n") << cp1251 << cp1251;
        QTest::newRow("cpg CP866") << QByteArray() << QByteArray("CP866") << cp866 << cp866;
    }
    void codePagesDecideTheText()
    {
        QFETCH(QByteArray, mark);
        QFETCH(QByteArray, cpg);
        QFETCH(int, bytes);
        QFETCH(int, expected);
        const QString file = path("cp.dbf");
        QFile::remove(file);
        QFile::remove(path("cp.cpg"));
        writeTable(file, mark.constData(), dbf::CodePage(bytes), {QStringLiteral("  12а Жук "), QStringLiteral("7")},
                   {"  100.50", ""});
        if (!cpg.isEmpty()) {
            QFile f(path("cp.cpg"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cpg);
        }
        dbf::Reader t(file);
        QCOMPARE(int(t.codePage()), expected);
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.fieldIndex(QStringLiteral("nomls")), 0);
        QCOMPARE(t.text(0, 0), QStringLiteral("12а Жук"));
        QCOMPARE(t.number(0, 1), Decimal(10050, 2));
        QCOMPARE(t.number(1, 1), Decimal::fromInt(0)); // blank is 0
    }

    void otherCodePagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QByteArray>("cpg");
        QTest::newRow("LDID 87 (Windows 1252)") << QByteArray("LDID/87") << QByteArray();
        QTest::newRow("cpg UTF-8") << QByteArray() << QByteArray("UTF-8");
    }
    void otherCodePagesAreRefused()
    {
        QFETCH(QByteArray, mark);
        QFETCH(QByteArray, cpg);
        const QString file = path("other.dbf");
        QFile::remove(file);
        QFile::remove(path("other.cpg"));
        writeTable(file, mark.constData(), dbf::CodePage::Cp866, {QStringLiteral("1")}, {"1"});
        if (!cpg.isEmpty()) {
            QFile f(path("other.cpg"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cpg);
        }
        const QString e = errorOf([&] { dbf::Reader t(file); });
        QVERIFY2(e.contains(file) && e.contains(QStringLiteral("Кодовая страница")), qPrintable(e));
    }

    void faultsNameTheFileFieldAndRecord()
    {
        const QString file = path("bad.dbf");
        writeTable(file, "", dbf::CodePage::Cp866, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                   {"1.5", "-2", "1O0"});
        dbf::Reader t(file);
        QCOMPARE(t.number(1, 1), Decimal::fromInt(-2));
        QString e = errorOf([&] { t.number(2, 1); });
        QVERIFY2(e.contains(file) && e.contains(QStringLiteral("DBIN")) && e.contains(QStringLiteral("записи 3"))
                     && e.contains(QStringLiteral("1O0")),
                 qPrintable(e));
        e = errorOf([&] { t.requireField(QStringLiteral("KRIN")); });
        QVERIFY2(e.contains(file) && e.contains(QStringLiteral("KRIN")), qPrintable(e));

        // Not a table at all, or one cut short.
        const QString text = path("BAZA.dbf");
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("NOMLS;DBIN;KRIN\n1001;100;0\n");
        }
        e = errorOf([&] { dbf::Reader r(text); });
        QVERIFY2(e.contains(text) && e.contains(QStringLiteral("не является таблицей DBF")), qPrintable(e));
        QByteArray bytes;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        const QString cut = path("cut.dbf");
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.left(bytes.size() - 20));
        }
        e = errorOf([&] { dbf::Reader r(cut); });
        QVERIFY2(e.contains(cut), qPrintable(e));
        e = errorOf([&] { dbf::Reader r(path("missing.dbf")); });
        QVERIFY2(e.contains(path("missing.dbf")), qPrintable(e));
    }

    // A value holding a NUL or another control byte is no value: the file is
    // refused, naming the field and the record, instead of the text being
    // cut at the NUL. NULs after the value are padding.
    void controlBytesInAValueAreRefused_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("NUL inside") << QByteArray("12\x01" "4567").replace('\x01', '\0') << QString();
        QTest::newRow("tab") << QByteArray("12\t4567") << QString();
        QTest::newRow("line feed") << QByteArray("12\n") << QString();
        QTest::newRow("NUL padding") << QByteArray("124567\0\0", 8) << QStringLiteral("124567");
        QTest::newRow("blank padding") << QByteArray("124567  ") << QStringLiteral("124567");
    }
    void controlBytesInAValueAreRefused()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const QString file = path("ctl.dbf");
        QFile::remove(file);
        // '#' stands for a NUL until the file is written.
        QVERIFY(!value.contains('#'));
        writeTable(file, "", dbf::CodePage::Cp866, {QStringLiteral("1"), QString::fromLatin1(QByteArray(value).replace('\0', '#'))},
                   {"1", "2"});
        patchBytes(file, '#', '\0');
        dbf::Reader t(file);
        QCOMPARE(t.text(0, 0), QStringLiteral("1"));
        const QString e = errorOf([&] { t.text(1, 0); });
        if (expected.isEmpty()) {
            QVERIFY2(e.contains(file) && e.contains(QStringLiteral("записи 2")) && e.contains(QStringLiteral("NOMLS"))
                         && e.contains(QStringLiteral("управляющий символ")),
                     qPrintable(e));
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QCOMPARE(t.text(1, 0), expected);
        }
    }

    // Visual FoxPro keeps I, B, Y and T fields in binary: read as text they
    // would give every record a wrong value, so such a table is refused,
    // naming the field and its type. Its text fields alone read as usual.
    void binaryFieldTypesAreRefused_data()
    {
        QTest::addColumn<char>("type");
        QTest::addColumn<int>("width");
        QTest::newRow("integer") << 'I' << 4;
        QTest::newRow("double") << 'B' << 8;
        QTest::newRow("currency") << 'Y' << 8;
        QTest::newRow("date-time") << 'T' << 8;
    }
    void binaryFieldTypesAreRefused()
    {
        QFETCH(char, type);
        QFETCH(int, width);
        const QString file = path("vfp.dbf");
        QFile::remove(file);
        DBFHandle h = DBFCreateEx(QFile::encodeName(file).constData(), "LDID/201");
        QVERIFY(h);
        QVERIFY(DBFAddField(h, "FLATNUM", FTString, 10, 0) >= 0);
        QVERIFY(DBFAddNativeFieldType(h, "STREETID", type, width, 0) >= 0);
        QVERIFY(DBFWriteStringAttribute(h, 0, 0, "12"));
        DBFClose(h);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.putChar(char(0x30))); // the Visual FoxPro mark
        }
        const QString e = errorOf([&] { dbf::Reader t(file); });
        QVERIFY2(e.contains(file) && e.contains(QStringLiteral("STREETID")) && e.contains(QChar::fromLatin1(type)),
                 qPrintable(e));

        // The same table with its text field only is read.
        QFile::remove(file);
        h = DBFCreateEx(QFile::encodeName(file).constData(), "LDID/201");
        QVERIFY(DBFAddField(h, "FLATNUM", FTString, 10, 0) >= 0);
        QVERIFY(DBFWriteStringAttribute(h, 0, 0, "12"));
        DBFClose(h);
        dbf::Reader t(file);
        QCOMPARE(t.text(0, 0), QStringLiteral("12"));
    }

    void writtenTablesReadBack_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("866") << int(dbf::CodePage::Cp866);
        QTest::newRow("1251") << int(dbf::CodePage::Cp1251);
    }
    void writtenTablesReadBack()
    {
        QFETCH(int, codePage);
        const QString file = path("out.dbf");
        {
            dbf::Writer w(file, dbf::CodePage(codePage),
                          {{QStringLiteral("FIO"), dbf::Field::Text, 30, 0},
                           {QStringLiteral("SUMMA"), dbf::Field::Number, 10, 2},
                           {QStringLiteral("KOL"), dbf::Field::Number, 5, 0},
                           {QStringLiteral("DATA"), dbf::Field::Date, 8, 0},
                           {QStringLiteral("LG"), dbf::Field::Logical, 1, 0}});
            const int r = w.addRecord();
            w.setText(r, 0, QStringLiteral("Щукина Ёлка"));
            w.setNumber(r, 1, Decimal(-123455, 3)); // rounded to the field: -123.46
            w.setNumber(r, 2, Decimal::fromInt(42));
            w.setDate(r, 3, QDate(2010, 3, 31));
            w.setLogical(r, 4, true);
            w.addRecord(); // left blank
            QVERIFY(errorOf([&] { w.setNumber(r, 2, Decimal::fromInt(123456)); }).contains(QStringLiteral("KOL")));
            QVERIFY(errorOf([&] { w.setText(r, 0, QString(31, QLatin1Char('x'))); }).contains(QStringLiteral("FIO")));
            w.close();
        }
        dbf::Reader t(file);
        QCOMPARE(int(t.codePage()), codePage);
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.text(0, 0), QStringLiteral("Щукина Ёлка"));
        QCOMPARE(t.number(0, 1), Decimal(-12346, 2));
        QCOMPARE(t.number(0, 2), Decimal::fromInt(42));
        QCOMPARE(t.date(0, 3), QDate(2010, 3, 31));
        QCOMPARE(t.text(0, 4), QStringLiteral("T"));
        QCOMPARE(t.number(1, 1), Decimal::fromInt(0));
        QVERIFY(!t.date(1, 3).isValid());
        const QList<dbf::Field> fields = t.fields();
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[1].type, dbf::Field::Number);
        QCOMPARE(fields[1].decimals, 2);
        QCOMPARE(fields[3].type, dbf::Field::Date);
        // The mark shapelib reports for what the layer wrote.
        DBFHandle h = DBFOpen(QFile::encodeName(file).constData(), "rb");
        QVERIFY(h);
        QCOMPARE(QByteArray(DBFGetCodePage(h)),
                 codePage == int(dbf::CodePage::Cp1251) ? QByteArray("LDID/201") : QByteArray("LDID/38"));
        DBFClose(h);
    }
};

QTEST_GUILESS_MAIN(TestDbf)
#include "tst_dbf.moc"
