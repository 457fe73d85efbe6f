// The account and resident cards as a long form is used: each opens at its
// top whatever the last card was scrolled to, and the wheel turned over a
// yes/no box scrolls the form unless that box has the focus.
#include "accounts/accounteditor.h"
#include "accounts/accountstore.h"
#include "accounts/residentswindows.h"
#include "refbooks/bookeditor.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

using namespace accounts;

namespace {

QScrollArea *longestPage(QWidget *card)
{
    QScrollArea *best = nullptr;
    for (QScrollArea *a : card->findChildren<QScrollArea *>())
        if (a->isVisible() && (!best || a->verticalScrollBar()->maximum() > best->verticalScrollBar()->maximum()))
            best = a;
    return best;
}

// A wheel turn over `w`, the pointer standing at `pointer` (global) or at
// the middle of `w`.
void turnWheel(QWidget *w, int notches, QPoint pointer = QPoint())
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = pointer.isNull() ? QPointF(w->mapToGlobal(pos)) : QPointF(pointer);
    QWheelEvent e(w->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e); // as the window system delivers it
    QApplication::sendEvent(w, &e);
    QCoreApplication::processEvents();
}

} // namespace

class TestCardOpening : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = 0;

    refbooks::BookEditor *residentCard()
    {
        return windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_GILEC_E"));
    }
    AccountEditor *accountCard() { return windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E")); }

    void openResident(int npp)
    {
        refbooks::BookEditor *card = residentCard();
        card->EditNpp = npp;
        card->EditMode = true;
        card->CallerCaption = QStringLiteral("Жильцы");
        card->ParentKey = m_account;
        card->resize(card->width(), 300); // a laptop's screen: the card scrolls
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card));
    }
    void openAccount(int npp)
    {
        AccountEditor *e = accountCard();
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->resize(e->width(), 300);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
    }
    void close(EditDialogBase *card)
    {
        card->CloseWithoutAsking = true;
        card->close();
    }

private slots:
    void initTestCase()
    {
        registerWindows();
        registerResidentWindows();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        testsupport::setOpenPeriod(10, 2006, QStringLiteral("Ноябрь 2006"));
        app().ArchiveMode = false;
        const int house = int(testsupport::scalar(
            QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")));
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = QStringLiteral("1");
        c["LS_ADRES_ID"] = house;
        c["LS_KW_CIFRA"] = 1;
        m_account = writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
        testsupport::run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_PRVLAD, GILEC_DOLI_ID) "
                                        "values (?, 'Иванов', 1, -1)"),
                         {m_account});
    }
    void cleanupTestCase()
    {
        app().closeConnections();
        m_set.reset();
    }

    // Scrolled down and closed, the next card opens at its top.
    void aCardOpensAtItsTop()
    {
        const int resident = int(testsupport::scalar(QStringLiteral("select max(GILEC_NPP) from T_GILEC")));
        for (int kind = 0; kind < 2; ++kind) {
            EditDialogBase *card = nullptr;
            if (kind == 0) {
                openResident(resident);
                card = residentCard();
            } else {
                openAccount(m_account);
                card = accountCard();
            }
            QScrollArea *page = longestPage(card);
            QVERIFY2(page && page->verticalScrollBar()->maximum() > 0, kind == 0 ? "resident" : "account");
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            close(card);
            if (kind == 0)
                openResident(-1);
            else
                openAccount(-1);
            QCOMPARE(longestPage(card)->verticalScrollBar()->value(), 0);
            close(card);
        }
    }

    // "Собственник" keeps its value while the wheel scrolls the form over it,
    // also after a choice made in it with the mouse left the focus there; the
    // wheel changes it only when the user points at it to do so.
    void theWheelOverAYesNoBoxScrollsTheForm()
    {
        const int resident = int(testsupport::scalar(QStringLiteral("select max(GILEC_NPP) from T_GILEC")));
        openResident(resident);
        refbooks::BookEditor *card = residentCard();
        QApplication::setActiveWindow(card);
        auto *owner = card->findChild<QComboBox *>(QStringLiteral("GILEC_PRVLAD"));
        QVERIFY(owner);
        QCOMPARE(owner->currentText(), QStringLiteral("да"));
        QScrollArea *page = longestPage(card);
        QScrollBar *bar = page->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // Another field has the focus: the box passes the turns to the page.
        card->findChild<QLineEdit *>(QStringLiteral("GILEC_NAMEF"))->setFocus();
        bar->setValue(bar->maximum() / 2);
        for (int notches : {1, -1, 1})
            turnWheel(owner, notches);
        QCOMPARE(owner->currentText(), QStringLiteral("да"));

        // "да" chosen with the mouse: the box keeps the focus. The user then
        // scrolls the form, the pointer standing still; the box comes under
        // it and the form goes on scrolling.
        owner->setFocus(Qt::MouseFocusReason);
        bar->setValue(bar->maximum());
        const QPoint still = page->viewport()->mapToGlobal(QPoint(owner->mapTo(page->viewport(), QPoint(5, 5))));
        turnWheel(page->viewport(), 1, still);
        const int turned = bar->value();
        QVERIFY(turned < bar->maximum());
        turnWheel(owner, 1, still);
        QCOMPARE(owner->currentText(), QStringLiteral("да"));
        QVERIFY(bar->value() < turned || bar->value() == bar->minimum());

        // Pointed at afresh, the focused box takes the wheel: the user's choice.
        turnWheel(owner, 1);
        QCOMPARE(owner->currentText(), QStringLiteral("нет"));
        close(card);
    }
};

QTEST_MAIN(TestCardOpening)
#include "tst_cardopening.moc"
