// The pocket calculator: exact decimal sums, chained operations, errors, and
// the window driven from the keyboard.
#include "shell/calculator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestCalculator : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::newRow("exact tenths") << "0,1+0,2=" << "0,3";
        QTest::newRow("chain left to right") << "2+3*4=" << "20";
        QTest::newRow("running result") << "2+3*" << "5";
        QTest::newRow("second operation replaces") << "9-+1=" << "10";
        QTest::newRow("division rounds to ten places") << "2/3=" << "0,6666666667";
        QTest::newRow("division exact") << "7,5/2,5=" << "3";
        QTest::newRow("kopecks product") << "1234,56*3=" << "3703,68";
        QTest::newRow("negative") << "5-8=" << "-3";
        QTest::newRow("sign change") << "5~+2=" << "-3";
        QTest::newRow("one comma only") << "1,,5" << "1,5";
        QTest::newRow("erase") << "123\b\b" << "1";
        QTest::newRow("erase all") << "7\b" << "0";
        QTest::newRow("leading zeros") << "0007" << "7";
        QTest::newRow("new number after equals") << "2+2=5" << "5";
        QTest::newRow("equals with nothing pending") << "42=" << "42";
        QTest::newRow("division by zero") << "5/0=" << "Ошибка";
        QTest::newRow("error holds until C") << "5/0=7+" << "Ошибка";
        QTest::newRow("C clears the error") << "5/0=C8" << "8";
        QTest::newRow("overflow") << "999999999999999*999999999999999=" << "Ошибка";
        QTest::newRow("digits capped") << "12345678901234567" << "123456789012345";
        QTest::newRow("trailing comma counts as whole") << "12,+1=" << "13";
    }

    void keys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        CalculatorEngine e;
        for (QChar k : keys)
            QVERIFY(e.press(k));
        QCOMPARE(e.display(), display);
    }

    void windowFromTheKeyboard()
    {
        CalculatorWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("sCalculator1"));
        w.show();
        QTest::keyClicks(&w, QStringLiteral("12.5*4"));
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(w.displayEdit->text(), QStringLiteral("50"));
        QVERIFY(w.isVisible()); // Enter computes, it does not close
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("key_C")), Qt::LeftButton);
        QCOMPARE(w.displayEdit->text(), QStringLiteral("0"));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
