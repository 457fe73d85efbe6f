#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QDialog>
#include <QTimer>
#include <QtTest>

namespace {

// A list that chooses the row after the one it was asked to stand on, or
// closes without a choice.
class ProbeList : public QDialog, public LookupList {
public:
    using QDialog::QDialog;
    bool choose = true;
    int seenLocate = 0;
    bool seenLookupMode = false;

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        seenLocate = LocateNpp;
        seenLookupMode = LookupMode;
        QTimer::singleShot(0, this, [this] {
            if (choose) {
                ChosenNpp = LocateNpp + 1;
                ChosenName = QStringLiteral("Строка %1").arg(ChosenNpp);
                LookupMode = false;
                Chosen = true;
            }
            close();
        });
    }
};

} // namespace

class TestLookup : public QObject {
    Q_OBJECT
private slots:
    void choiceComesBack()
    {
        windows::registerWindow(QStringLiteral("A_S_PROBE"), [](QWidget *p) { return new ProbeList(p); });
        auto *probe = dynamic_cast<ProbeList *>(lookup::list(QStringLiteral("A_S_PROBE")));
        QVERIFY(probe);
        probe->Chosen = true; // a stale result of an earlier lookup must not count

        const auto c = lookup::choose(QStringLiteral("A_S_PROBE"), 41);
        QVERIFY(c.has_value());
        QCOMPARE(probe->seenLocate, 41);
        QVERIFY(probe->seenLookupMode);
        QCOMPARE(c->npp, 42);
        QCOMPARE(c->name, QStringLiteral("Строка 42"));
        QVERIFY(!probe->LookupMode);

        // Closed without a choice: nothing comes back, and the list is no
        // longer in lookup mode for its next opening.
        probe->choose = false;
        QVERIFY(!lookup::choose(QStringLiteral("A_S_PROBE"), 7).has_value());
        QVERIFY(probe->seenLookupMode);
        QVERIFY(!probe->LookupMode);
        windows::unregister(QStringLiteral("A_S_PROBE"));
    }

    void missingOrForeignWindow()
    {
        QVERIFY(!lookup::choose(QStringLiteral("A_S_NOWHERE"), 1).has_value());
        windows::registerWindow(QStringLiteral("A_PLAIN"), [](QWidget *p) { return new QDialog(p); });
        QVERIFY(!lookup::list(QStringLiteral("A_PLAIN")));
        QVERIFY(!lookup::choose(QStringLiteral("A_PLAIN"), 1).has_value());
        windows::unregister(QStringLiteral("A_PLAIN"));
    }
};

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
