// The number field of every window and the mouse rules of the form services:
// a number is typed with a comma or a point whatever the locale, a wrong text
// is refused with the field's message and never rewritten, a stored value
// keeps its precision, and the wheel changes only the field that has focus.
#include "platform/messages.h"
#include "shell/editdialog.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QSpontaneKeyEvent>
#include <QtTest>

namespace {

// A card with one number among other fields, as an edit window has it.
class Card : public EditDialogBase {
public:
    explicit Card(int decimals = 4)
    {
        auto *form = new QFormLayout(this);
        area = new NumberEdit(this, decimals);
        area->setObjectName(QStringLiteral("LS_OPS"));
        area->setRange(Decimal(), Decimal::fromInt(1000000));
        form->addRow(QStringLiteral("Общая площадь кв."), area);
        lift = new QComboBox(this);
        lift->setObjectName(QStringLiteral("LS_LIFT"));
        lift->addItems({QStringLiteral("нет"), QStringLiteral("да")});
        form->addRow(QStringLiteral("Лифт"), lift);
        CallerCaption = QStringLiteral("Лицевой счет");
    }
    NumberEdit *area;
    QComboBox *lift;
    int writes = 0;

protected:
    void writeRow(bool) override { ++writes; }
};

void sendWheel(QWidget *w, int steps)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // As the window system delivers it: the field under the pointer first.
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestNumberEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { forms::installInputRules(); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void readsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("value"); // empty: no value
        QTest::addColumn<QString>("problem");
        QTest::newRow("comma") << "54,3" << 4 << "54.3" << "";
        QTest::newRow("point") << "54.3" << 4 << "54.3" << "";
        QTest::newRow("grouped") << "1 234,5" << 4 << "1234.5" << "";
        QTest::newRow("grouped no-break") << QStringLiteral("1\u00A0234,5") << 4 << "1234.5" << "";
        QTest::newRow("two separators") << "5,4,3" << 4 << "" << "может быть только один десятичный разделитель";
        QTest::newRow("point and comma") << "5.4,3" << 4 << "" << "может быть только один десятичный разделитель";
        QTest::newRow("letter") << "54о3" << 4 << "" << "допускаются только цифры";
        QTest::newRow("too many decimals") << "12,345" << 2 << "" << "не более 2 знаков";
        QTest::newRow("one decimal only") << "1,25" << 1 << "" << "не более 1 знака";
        QTest::newRow("whole number") << "2,5" << 0 << "" << "допускается только целое число";
        QTest::newRow("below range") << "-1" << 2 << "" << "значение должно быть от 0 до 1000000";
        QTest::newRow("lone comma") << "," << 2 << "" << "должно быть число";
        QTest::newRow("blank") << "  " << 2 << "" << "";
        QTest::newRow("leading comma") << ",5" << 2 << "0.5" << "";
        QTest::newRow("blank after separator") << "1, 5" << 2 << "" << "допускаются только цифры";
    }
    void readsWhatIsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        const numbers::Reading r = numbers::readTyped(text, decimals, Decimal(), Decimal::fromInt(1000000));
        if (value.isEmpty())
            QVERIFY(!r.value);
        else
            QCOMPARE(*r.value, *Decimal::parse(value));
        if (problem.isEmpty())
            QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
        else
            QVERIFY2(r.problem.contains(problem), qPrintable(r.problem));
    }

    // Typed key by key into the card under either locale the program may
    // start with: nothing is dropped, the value is the same.
    void typingUnderBothLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value"); // empty: refused
        for (const char *loc : {"C", "ru_RU"}) {
            const QString l = QString::fromLatin1(loc);
            QTest::newRow(qPrintable(l + " 54,3")) << l << "54,3" << "54.3";
            QTest::newRow(qPrintable(l + " 54.3")) << l << "54.3" << "54.3";
            QTest::newRow(qPrintable(l + " 60.5")) << l << "60.5" << "60.5";
            QTest::newRow(qPrintable(l + " 1 234,5")) << l << "1 234,5" << "1234.5";
            QTest::newRow(qPrintable(l + " 5,4,3")) << l << "5,4,3" << "";
        }
    }
    void typingUnderBothLocales()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QLocale::setDefault(QLocale(locale));
        Card card;
        card.show();
        card.area->setFocus();
        card.area->selectAll();
        QTest::keyClicks(card.area, typed);
        QCOMPARE(card.area->text(), typed); // every character stays
        msg::Script script;
        script.answer(msg::Button::Ok);
        if (value.isEmpty()) {
            QVERIFY(!card.area->value());
            QVERIFY(!forms::checkNumbers(&card));
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown().at(0).caption, QStringLiteral("Ошибка"));
            QVERIFY(script.shown().at(0).text.startsWith(QStringLiteral("В поле \"Общая площадь кв.\"")));
            QCOMPARE(card.area->text(), typed); // left for mending
        } else {
            QCOMPARE(*card.area->value(), *Decimal::parse(value));
            QVERIFY(forms::checkNumbers(&card));
            QVERIFY(script.shown().isEmpty());
        }
    }

    // Save refuses a wrong number before anything is written; Enter keeps the
    // focus in it.
    void saveAndEnterRefuseAWrongNumber()
    {
        Card card;
        card.show();
        QApplication::setActiveWindow(&card);
        card.area->setFocus();
        card.area->selectAll();
        QTest::keyClicks(card.area, QStringLiteral("5,4,3"));
        msg::Script script;
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Ok);
        QTest::keyClick(card.area, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), card.area);
        QVERIFY(!card.save());
        QCOMPARE(card.writes, 0);
        QCOMPARE(script.shown().size(), 2);
        card.area->selectAll();
        QTest::keyClicks(card.area, QStringLiteral("54,3"));
        QVERIFY(card.save());
        QCOMPARE(card.writes, 1);
    }

    // A stored value is shown and read back at its full precision; only a
    // typed text is held to the field's decimals.
    void storedValueKeepsItsPrecision()
    {
        NumberEdit rate(nullptr, 2);
        rate.setValue(Decimal(123456, 4));
        QCOMPARE(rate.text(), QStringLiteral("12,3456"));
        QCOMPARE(*rate.value(), Decimal(123456, 4));
        QVERIFY(rate.problem().isEmpty());
        rate.setValue(Decimal(123500, 4));
        QCOMPARE(rate.text(), QStringLiteral("12,35"));
        rate.setValue(Decimal::fromInt(40));
        QCOMPARE(rate.text(), QStringLiteral("40,00"));
        rate.setText(QStringLiteral("12,3456"));
        QVERIFY(rate.problem().contains(QStringLiteral("не более 2 знаков")));
        QVERIFY(!rate.value());
        // A computed value of many places is held to the widest range
        // without overflowing; below a lower bound of 0 by a trifle, refused.
        rate.setValue(Decimal(1234567890123456LL, 12));
        QVERIFY(rate.problem().isEmpty());
        rate.setRange(Decimal(), numbers::largest());
        rate.setValue(Decimal(-1, 12));
        QCOMPARE(rate.problem(), QStringLiteral("значение не может быть отрицательным"));
        rate.setValue(Decimal(1, 12));
        QVERIFY(rate.problem().isEmpty());
    }

    // A whole number with a range, however it got its value: typed, set by
    // the program (a stored row, a window's default) or left as a new card
    // starts it (blank). Saved or refused with the field's own words; the
    // card writes nothing until it is mended.
    void wholeNumberHeldToItsRange_data()
    {
        QTest::addColumn<QString>("how"); // "typed", "set", "new"
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("refusal");
        const QString range = QStringLiteral("В поле \"Число жильцов\" значение должно быть от 1 до 20");
        QTest::newRow("new card, untouched") << "new" << 0
                                             << "В поле \"Число жильцов\" не заполнено: значение должно быть от 1 до 20";
        QTest::newRow("typed 0") << "typed" << 0 << range;
        QTest::newRow("typed 21") << "typed" << 21 << range;
        QTest::newRow("typed 1") << "typed" << 1 << "";
        QTest::newRow("typed 20") << "typed" << 20 << "";
        QTest::newRow("set 0") << "set" << 0 << range;
        QTest::newRow("set -3") << "set" << -3 << range;
        QTest::newRow("set 21") << "set" << 21 << range;
        QTest::newRow("set 7") << "set" << 7 << "";
    }
    void wholeNumberHeldToItsRange()
    {
        QFETCH(QString, how);
        QFETCH(int, value);
        QFETCH(QString, refusal);
        Card card;
        auto *people = new IntegerEdit(&card);
        people->setObjectName(QStringLiteral("LS_KPROG"));
        people->setRange(1, 20);
        static_cast<QFormLayout *>(card.layout())->addRow(QStringLiteral("Число жильцов"), people);
        card.EditNpp = -1;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // A new card starts a whole number blank, not at 0.
        QCOMPARE(people->text(), QString());
        if (how == QLatin1String("typed")) {
            people->setFocus();
            QTest::keyClicks(people, QString::number(value));
        } else if (how == QLatin1String("set")) {
            people->setValue(value);
        }
        msg::Script script;
        QCOMPARE(card.save(), refusal.isEmpty());
        QCOMPARE(script.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(card.writes, refusal.isEmpty() ? 1 : 0);
        card.CloseWithoutAsking = true;
        card.close();
    }

    // Over a field without focus the wheel scrolls the form and changes
    // nothing; with focus it changes the value and marks the card.
    void wheelChangesOnlyTheFocusedField()
    {
        Card card;
        auto *scroll = new QScrollArea(&card);
        auto *inner = new QWidget;
        auto *v = new QVBoxLayout(inner);
        auto *antennas = new QSpinBox(inner);
        antennas->setObjectName(QStringLiteral("LS_ANT"));
        v->addWidget(antennas);
        v->addSpacing(2000);
        scroll->setWidget(inner);
        scroll->resize(200, 200);
        card.layout()->addWidget(scroll);
        card.resize(400, 400);
        card.show();
        QApplication::setActiveWindow(&card);
        card.prepareShow();
        card.lift->setCurrentIndex(0);
        card.ValuesSnapshot = forms::formValuesSnapshot(&card);
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.area->setFocus();
        QVERIFY((antennas->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
        const QString caption = card.windowTitle();

        sendWheel(card.lift, -1);
        sendWheel(antennas, -1);
        QCoreApplication::processEvents();
        QCOMPARE(card.lift->currentIndex(), 0);
        QCOMPARE(antennas->value(), 0);
        QVERIFY2(scroll->verticalScrollBar()->value() > 0, qPrintable(QStringLiteral("range %1 value %2 visible %3")
                                                                     .arg(scroll->verticalScrollBar()->maximum())
                                                                     .arg(scroll->verticalScrollBar()->value())
                                                                     .arg(antennas->isVisible()))); // the form scrolled instead
        QCOMPARE(card.windowTitle(), caption);

        card.lift->setFocus();
        sendWheel(card.lift, -1);
        QCoreApplication::processEvents();
        QCOMPARE(card.lift->currentIndex(), 1);
        QCOMPARE(card.windowTitle(), caption + forms::changeMark);
    }

    // A choice made with the mouse marks the card as a key does.
    void mouseChoiceMarksTheCard()
    {
        Card card;
        card.show();
        card.prepareShow();
        const QString caption = card.windowTitle();
        card.lift->setCurrentIndex(1);
        emit card.lift->activated(1);
        QCOMPARE(card.windowTitle(), caption + forms::changeMark);
    }
};

QTEST_MAIN(TestNumberEdit)
#include "tst_numberedit.moc"
