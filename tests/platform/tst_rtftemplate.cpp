// RTF templates filled in the RTF text itself: Cyrillic values in place of
// every placeholder, also where a word processor split the placeholder with
// control words and groups.
#include "platform/codepage.h"
#include "platform/rtftemplate.h"

#include <QtTest>

namespace {

// A template as a word processor leaves it: font and colour tables (whose
// names must never be matched), Cyrillic labels as \'XX escapes, placeholders
// split by revision marks and character groups.
QByteArray wordTemplate()
{
    return QByteArray(
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1"
        "{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}{\\f1 [s9];}}"
        "{\\colortbl;\\red0\\green0\\blue0;}"
        "{\\*\\rsidtbl \\rsid123\\rsid456}"
        "{\\info{\\title [s1]}}"
        "\\pard\\plain \\f0\\fs24 "
        "\\'d4\\'c8\\'ce: [s1]\\par "                                    // plain
        "\\'c0\\'e4\\'f0\\'e5\\'f1: [s{\\rtlch\\fcs1 \\af0\\insrsid123 2}]\\par " // split by a group
        "\\'c4\\'e0\\'f2\\'e0: [\\insrsid456 s3\\insrsid123 ]\\par "      // split by control words
        "\\b[s4]\\b0\\par "                                             // glued to a control word
        "{\\field{\\*\\fldinst HYPERLINK \"[s5]\"}{\\fldrslt [s5]}}\\par " // only the visible result
        "\\'cf\\'ee\\'e4\\'ef\\'e8\\'f1\\'fc: [s6] [s6]\\par "
        "}");
}

QString read(const QByteArray &rtf)
{
    return rtf::Document(rtf).plainText();
}

bool balanced(const QByteArray &d)
{
    int depth = 0;
    for (int i = 0; i < d.size(); ++i) {
        if (d[i] == '\\') {
            ++i;
            continue;
        }
        if (d[i] == '{')
            ++depth;
        if (d[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

QByteArray hex1251(const QString &text)
{
    QByteArray out;
    for (char c : cp::toCp1251(text))
        out += "\\'" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return out;
}

} // namespace

class RtfTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void templateReadsAsTheUserSeesIt();
    void fillsEveryPlaceholderWithCyrillic();
    void fillTemplateWritesNumberedCopies();
    void fillTemplateRefusesWhatIsNoRtf();
    void replacesFirstOccurrenceFromSearchStart();
    void missingPlaceholderChangesNothing();
    void emptyValueRemovesPlaceholder();
    void otherCodePageGetsUnicodeEscapes();
    void specialCharactersAreEscaped();
    void placeholderAcrossBookmarksAndUnicodeText();
    void valuesAreNeverSearchedAgain_data();
    void valuesAreNeverSearchedAgain();
    void marksLeftAndClearing();
    void sentencesOfAMarkAreLeftOut_data();
    void sentencesOfAMarkAreLeftOut();
    void numberedWriteNeverReplacesAFile();
    void failedWriteLeavesNothing();
};

void RtfTemplateTest::templateReadsAsTheUserSeesIt()
{
    const QString text = read(wordTemplate());
    QVERIFY(text.startsWith(QStringLiteral("ФИО: [s1]\nАдрес: [s2]\nДата: [s3]\n[s4]\n[s5]\n")));
    QVERIFY(!text.contains(QStringLiteral("Times New Roman")));
    QVERIFY(!text.contains(QStringLiteral("[s9]")));
    QVERIFY(!text.contains(QStringLiteral("HYPERLINK")));
}

void RtfTemplateTest::fillsEveryPlaceholderWithCyrillic()
{
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("[s1]"), QStringLiteral("Иванов Иван Иванович")},
        {QStringLiteral("[s2]"), QStringLiteral("ул. Ленина, д. 5, кв. 12")},
        {QStringLiteral("[s3]"), QStringLiteral("01.02.2005")},
        {QStringLiteral("[s4]"), QStringLiteral("Ёлкин")},
        {QStringLiteral("[s5]"), QStringLiteral("Щука")},
        {QStringLiteral("[s6]"), QStringLiteral("Подпись")},
        {QStringLiteral("[s6]"), QStringLiteral("Печать")},
    };
    rtf::Document doc(wordTemplate());
    for (const auto &v : values) {
        doc.goToStart();
        QVERIFY2(doc.replaceNext(v.first, v.second), qPrintable(v.first));
    }
    const QByteArray out = doc.data();
    QVERIFY(balanced(out));

    // Read back as RTF: the values stand where the placeholders stood.
    const QString text = read(out);
    QCOMPARE(text, QStringLiteral("ФИО: Иванов Иван Иванович\nАдрес: ул. Ленина, д. 5, кв. 12\nДата: 01.02.2005\n"
                                  "Ёлкин\nЩука\nПодпись: Подпись Печать\n"));
    QVERIFY(!text.contains(QStringLiteral("[s")));
    // Written as 1251 escapes; the control word before the value keeps its
    // delimiter, so bold stays bold.
    QVERIFY(out.contains(hex1251(QStringLiteral("Иванов"))));
    QVERIFY(out.contains("\\b" + hex1251(QStringLiteral("Ёлкин")) + "\\b0"));
    // The revision marks inside the split placeholders are still there.
    QVERIFY(out.contains("\\insrsid123 }"));
    QVERIFY(out.contains("\\insrsid456 "));
    // Tables and hidden groups are untouched.
    QVERIFY(out.contains("{\\f1 [s9];}"));
    QVERIFY(out.contains("{\\info{\\title [s1]}}"));
    QVERIFY(out.contains("HYPERLINK \"[s5]\""));
}

void RtfTemplateTest::fillTemplateWritesNumberedCopies()
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("zayavlenie.rtf"));
    {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(wordTemplate());
    }
    const QString folder = dir.filePath(QStringLiteral("ReportSave"));
    const QDate day(2026, 3, 7);
    const QList<QPair<QString, QString>> values{{QStringLiteral("[s1]"), QStringLiteral("Петрова Анна")},
                                                 {QStringLiteral("[s3]"), QStringLiteral("весна")}};
    QString error;
    const QString first = rtf::fillTemplate(tpl, folder, QStringLiteral("zayavlenie"), values, &error, day);
    QVERIFY2(!first.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("zayavlenie_07.03.2026_0.rtf"));
    const QString second = rtf::fillTemplate(tpl, folder, QStringLiteral("zayavlenie"), values, &error, day);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("zayavlenie_07.03.2026_1.rtf"));

    rtf::Document back;
    QVERIFY(back.load(second));
    const QString text = back.plainText();
    // The mark no value fills is taken out, not printed.
    QVERIFY2(text.startsWith(QStringLiteral("ФИО: Петрова Анна\nАдрес: \nДата: весна\n")), qPrintable(text));
    QVERIFY(back.marksLeft().isEmpty());
    // The template itself is left as it was.
    rtf::Document original;
    QVERIFY(original.load(tpl));
    QCOMPARE(original.data(), wordTemplate());
}

void RtfTemplateTest::fillTemplateRefusesWhatIsNoRtf()
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("pretenzia.rtf"));
    {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text [s1]");
    }
    const QString folder = dir.filePath(QStringLiteral("ReportSave"));
    QString error;
    bool refused = false;
    QVERIFY(rtf::fillTemplate(tpl, folder, QStringLiteral("pretenzia"), {{QStringLiteral("[s1]"), QStringLiteral("x")}},
                              &error, QDate(2026, 3, 7), &refused)
                .isEmpty());
    QVERIFY(refused);
    QVERIFY(error.contains(QDir::toNativeSeparators(tpl)));
    QVERIFY(!QDir(folder).exists() || QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A copy that cannot be written is no refusal of the template.
    {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(wordTemplate());
    }
    rtf::WriteFault fault;
    QVERIFY(rtf::fillTemplate(tpl, folder, QStringLiteral("pretenzia"), {}, &error, QDate(2026, 3, 7), &refused).isEmpty());
    QVERIFY(!refused);
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void RtfTemplateTest::replacesFirstOccurrenceFromSearchStart()
{
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s1] \\'e8 [s1]}"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s1]"), QStringLiteral("раз")));
    QCOMPARE(doc.plainText(), QStringLiteral("раз и [s1]"));
    // The search goes on behind the value...
    QVERIFY(doc.replaceNext(QStringLiteral("[s1]"), QStringLiteral("два")));
    QCOMPARE(doc.plainText(), QStringLiteral("раз и два"));
    // ...and starts again from the top after goToStart, where a value that
    // looks like the mark is not taken for it: the template's own second
    // mark is.
    rtf::Document again(QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s1] \\'e8 [s1]}"));
    QVERIFY(again.replaceNext(QStringLiteral("[s1]"), QStringLiteral("[s1]x")));
    again.goToStart();
    QVERIFY(again.replaceNext(QStringLiteral("[s1]"), QStringLiteral("y")));
    QCOMPARE(again.plainText(), QStringLiteral("[s1]x и y"));
    QCOMPARE(again.replaceAll(QStringLiteral("[s1]"), QStringLiteral("z")), 0);
}

void RtfTemplateTest::missingPlaceholderChangesNothing()
{
    const QByteArray data = wordTemplate();
    rtf::Document doc(data);
    QVERIFY(!doc.replaceNext(QStringLiteral("[s7]"), QStringLiteral("что-то")));
    QVERIFY(!doc.replaceNext(QStringLiteral("[s9]"), QStringLiteral("шрифт"))); // only in the font table
    QCOMPARE(doc.data(), data);
}

void RtfTemplateTest::emptyValueRemovesPlaceholder()
{
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1251\\b[s1]abc\\b0 [s2] x}"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s1]"), QString()));
    doc.goToStart();
    QVERIFY(doc.replaceNext(QStringLiteral("[s2]"), QString()));
    // "\b" must not swallow the text that now follows it.
    QCOMPARE(doc.plainText(), QStringLiteral("abc x"));
    QVERIFY(doc.data().contains("\\b abc"));
    // The same for a value that begins with a letter.
    rtf::Document glued(QByteArray("{\\rtf1\\ansi\\ansicpg1251\\b[s1]\\b0}"));
    QVERIFY(glued.replaceNext(QStringLiteral("[s1]"), QStringLiteral("Kim")));
    QCOMPARE(glued.plainText(), QStringLiteral("Kim"));
    QVERIFY(glued.data().contains("\\b Kim\\b0"));
}

void RtfTemplateTest::otherCodePageGetsUnicodeEscapes()
{
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1252\\uc2 Name: [s1]}"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s1]"), QStringLiteral("Жук №1")));
    QVERIFY(doc.data().contains("\\u1046?"));
    QCOMPARE(doc.plainText(), QStringLiteral("Name: Жук №1"));
    // In a 1251 document a character that 1251 lacks gets a Unicode escape.
    rtf::Document ru(QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s1]}"));
    QVERIFY(ru.replaceNext(QStringLiteral("[s1]"), QStringLiteral("Я ≈ Ω")));
    QCOMPARE(ru.plainText(), QStringLiteral("Я ≈ Ω"));
    QVERIFY(ru.data().contains("\\'df"));
}

void RtfTemplateTest::specialCharactersAreEscaped()
{
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s1]}"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s1]"), QStringLiteral("a\\b {c}\nновая")));
    QVERIFY(balanced(doc.data()));
    QCOMPARE(doc.plainText(), QStringLiteral("a\\b {c}\nновая"));
}

void RtfTemplateTest::placeholderAcrossBookmarksAndUnicodeText()
{
    // Word's Unicode text with its fallback bytes, a placeholder cut by a
    // bookmark, and one whose bracket is a hex escape.
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1252\\uc1 \\u1060\\'d4\\u1048\\'c8\\u1054\\'ce: "
                                 "[s{\\*\\bkmkstart b1}7{\\*\\bkmkend b1}] \\'5bs8]}"));
    QCOMPARE(doc.plainText(), QStringLiteral("ФИО: [s7] [s8]"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s7]"), QStringLiteral("Юрьев")));
    QVERIFY(doc.replaceNext(QStringLiteral("[s8]"), QStringLiteral("Юрий")));
    QCOMPARE(doc.plainText(), QStringLiteral("ФИО: Юрьев Юрий"));
    QVERIFY(doc.data().contains("{\\*\\bkmkstart b1}"));
}

void RtfTemplateTest::valuesAreNeverSearchedAgain_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("steps"); // mark, value, mark, value...
    QTest::addColumn<QString>("text");
    const QByteArray twins("{\\rtf1\\ansi\\ansicpg1251 A[s1]B[s2]C[s1]D}");
    QTest::newRow("twins fill in document order")
        << twins << QStringList{"[s1]", "один", "[s1]", "два"} << QStringLiteral("AодинB[s2]CдваD");
    QTest::newRow("a typed mark stays literal")
        << twins << QStringList{"[s1]", "[s2]", "[s2]", "x"} << QStringLiteral("A[s2]BxC[s1]D");
    QTest::newRow("a typed twin is not the second occurrence")
        << twins << QStringList{"[s1]", "[s1]", "[s1]", "y"} << QStringLiteral("A[s1]B[s2]CyD");
    QTest::newRow("a step with no occurrence left does nothing")
        << twins << QStringList{"[s1]", "1", "[s1]", "2", "[s1]", "3"} << QStringLiteral("A1B[s2]C2D");
    QTest::newRow("RTF specials, apostrophes and Cyrillic print literally")
        << twins << QStringList{"[s1]", "{a}\\b", "[s2]", "д'Артаньян \\'e8"}
        << QStringLiteral("A{a}\\bBд'Артаньян \\'e8C[s1]D");
    // Own text joined by a removal is a mark, as a reader sees it; a value
    // and the text beside it never are.
    QTest::newRow("a removal that joins own text makes a mark")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s[s9]1] [s1]}") << QStringList{"[s9]", "", "[s1]", "v"}
        << QStringLiteral("v [s1]");
    QTest::newRow("value ending in a mark's start")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s9]1] [s1]}") << QStringList{"[s9]", "[s", "[s1]", "v"}
        << QStringLiteral("[s1] v");
}

void RtfTemplateTest::valuesAreNeverSearchedAgain()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    rtf::Document doc(rtf);
    for (int i = 0; i + 1 < steps.size(); i += 2) {
        doc.goToStart();
        doc.replaceNext(steps[i], steps[i + 1]);
    }
    QCOMPARE(doc.plainText(), text);
    QVERIFY(balanced(doc.data()));
}

void RtfTemplateTest::marksLeftAndClearing()
{
    // Marks of the four shapes, one split by a word processor, twins, a value
    // that looks like a mark, and texts that are no marks.
    rtf::Document doc(QByteArray("{\\rtf1\\ansi\\ansicpg1251 [s1] [s101_11] [u{\\b 3}] [j1] [s1] [s2] "
                                 "[x1] [s] [s1_] s5]}"));
    QVERIFY(doc.replaceNext(QStringLiteral("[s2]"), QStringLiteral("[u9]")));
    QCOMPARE(doc.marksLeft(), (QStringList{"[s1]", "[s101_11]", "[u3]", "[j1]", "[s1]"}));
    QCOMPARE(doc.clearMarks(), 5);
    QVERIFY(doc.marksLeft().isEmpty());
    QCOMPARE(doc.plainText(), QStringLiteral("     [u9] [x1] [s] [s1_] s5]"));
    QVERIFY(balanced(doc.data()));
}

// A sentence whose value the document has not got goes whole: a paragraph
// of its own, one in the middle of a paragraph, one split by formatting;
// the groups and the paragraphs stay as they were.
void RtfTemplateTest::sentencesOfAMarkAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("plain");
    QTest::newRow("a paragraph of its own")
        << QByteArray("{\\rtf1\\ansi \\pard Pay.\\par\\pard Call [s10].\\par\\pard End.\\par}")
        << QStringLiteral("Pay.\n\nEnd.\n");
    QTest::newRow("in the middle of a paragraph")
        << QByteArray("{\\rtf1\\ansi \\pard Pay now. Call [s10]. We remind you.\\par}")
        << QStringLiteral("Pay now. We remind you.\n");
    QTest::newRow("split by formatting")
        << QByteArray("{\\rtf1\\ansi \\pard Pay now. {\\b Call} [s{\\i 10}]. We remind you.\\par}")
        << QStringLiteral("Pay now. We remind you.\n");
}

void RtfTemplateTest::sentencesOfAMarkAreLeftOut()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, plain);
    rtf::Document doc(rtf);
    QCOMPARE(doc.removeSentencesWith(QStringLiteral("[s10]")), 1);
    QCOMPARE(doc.plainText(), plain);
    QVERIFY(doc.marksLeft().isEmpty());
    QVERIFY(balanced(doc.data()));
    QCOMPARE(doc.removeSentencesWith(QStringLiteral("[s10]")), 0);
}

void RtfTemplateTest::numberedWriteNeverReplacesAFile()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ReportSave/"));
    const QDate day(2026, 12, 1);
    const QString first = rtf::writeNumbered("{\\rtf1 a}", folder, QStringLiteral("forma10"), day);
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("forma10_01.12.2026_0.rtf"));
    // 0 and 2 taken, 1 free: 1; then 3.
    QFile two(QDir(folder).filePath(QStringLiteral("forma10_01.12.2026_2.rtf")));
    QVERIFY(two.open(QIODevice::WriteOnly));
    two.write("keep");
    two.close();
    const QString second = rtf::writeNumbered("{\\rtf1 b}", folder, QStringLiteral("forma10"), day);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("forma10_01.12.2026_1.rtf"));
    const QString third = rtf::writeNumbered("{\\rtf1 c}", folder, QStringLiteral("forma10"), day);
    QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("forma10_01.12.2026_3.rtf"));
    QVERIFY(two.open(QIODevice::ReadOnly));
    QCOMPARE(two.readAll(), QByteArray("keep"));
    two.close();
    // No temporary file is left beside the copies.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // All 1001 numbers taken: nothing written, nothing replaced.
    for (int n = 0; n <= 1000; ++n) {
        QFile f(QDir(folder).filePath(QStringLiteral("full_01.12.2026_%1.rtf").arg(n)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString error;
    QVERIFY(rtf::writeNumbered("{\\rtf1 d}", folder, QStringLiteral("full"), day, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4 + 1001);
}

void RtfTemplateTest::failedWriteLeavesNothing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ReportSave"));
    QString error;
    {
        rtf::WriteFault fault;
        QVERIFY(rtf::writeNumbered("{\\rtf1 a}", folder, QStringLiteral("forma7"), QDate(2026, 1, 2), &error)
                    .isEmpty());
    }
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_MAIN(RtfTemplateTest)
#include "tst_rtftemplate.moc"
