// Every window the program registers, opened on a laptop screen of 1366×768
// with an office's usual data: the window fits the screen, its buttons can be
// reached, and what it shows reads whole: button captions, the chosen item of
// each list, the start of each lookup field, titles of grids without the
// two-level separator and without the internal names of columns.
#include "accounts/accounteditor.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QToolButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QSize kScreen(1366, 768);

// A button is reachable when no parent cuts it: it lies inside each of its
// parents up to the window (scrolling pages aside: their content may scroll).
bool reachable(const QWidget *w, const QWidget *window)
{
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        if (qobject_cast<const QScrollArea *>(p) || (p->parentWidget() && qobject_cast<QScrollArea *>(p->parentWidget())))
            return true; // inside a scrolling page: reached by scrolling
        if (!p->rect().contains(r))
            return false;
        if (p == window)
            break;
    }
    return true;
}

bool insideScrollArea(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QScrollArea *>(p))
            return true;
    return false;
}

QString plain(QString s)
{
    return s.remove(QLatin1Char('&'));
}

const QRegularExpression kInternalName(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = -1;
    int m_captionsRead = 0; // visible buttons and lists looked at

    void exec(const QString &sql)
    {
        fb::execute(app().IBDatabase1, sql);
    }
    int lastKey(const QString &sql)
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        q.open();
        const int v = int(q.field(0).toInt());
        q.transaction()->commit();
        return v;
    }

    // Problems of one window as it stands.
    QStringList problemsOf(const QString &name, QWidget *w)
    {
        QStringList out;
        const QRect avail = w->screen()->availableGeometry();
        if (!avail.contains(w->frameGeometry()))
            out << QStringLiteral("%1: window %2x%3 at %4,%5 leaves the screen")
                       .arg(name)
                       .arg(w->frameGeometry().width())
                       .arg(w->frameGeometry().height())
                       .arg(w->frameGeometry().x())
                       .arg(w->frameGeometry().y());
        if (w->minimumWidth() > avail.width() || w->minimumHeight() > avail.height())
            out << QStringLiteral("%1: minimum size %2x%3").arg(name).arg(w->minimumWidth()).arg(w->minimumHeight());
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (!b->isVisible())
                continue;
            const QString text = plain(b->text());
            ++m_captionsRead;
            if (!insideScrollArea(b, w) && !reachable(b, w))
                out << QStringLiteral("%1: button \"%2\" cannot be reached").arg(name, text);
            int widest = 0; // a caption of several lines is as wide as its widest line
            for (const QString &line : text.split(QLatin1Char('\n')))
                widest = qMax(widest, b->fontMetrics().horizontalAdvance(line));
            if (widest > 0 && widest + 4 > b->width())
                out << QStringLiteral("%1: button \"%2\" is cut (%3 px)").arg(name, text).arg(b->width());
        }
        for (QComboBox *c : w->findChildren<QComboBox *>()) {
            if (!c->isVisible() || c->currentText().isEmpty() || c->isEditable())
                continue;
            ++m_captionsRead;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = false;
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            if (c->fontMetrics().horizontalAdvance(c->currentText()) > field.width())
                out << QStringLiteral("%1: list %2 shows \"%3\" cut (%4 px of %5)")
                           .arg(name, c->objectName(), c->currentText())
                           .arg(field.width())
                           .arg(c->fontMetrics().horizontalAdvance(c->currentText()));
        }
        for (LookupEdit *l : w->findChildren<LookupEdit *>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            if (l->cursorPosition() != 0 && l->fontMetrics().horizontalAdvance(l->text()) > l->width() - 30)
                out << QStringLiteral("%1: lookup %2 shows the end of \"%3\"").arg(name, l->objectName(), l->text());
            if (l->toolTip() != l->text())
                out << QStringLiteral("%1: lookup %2 has no hint with its whole text").arg(name, l->objectName());
        }
        for (QTableView *g : w->findChildren<QTableView *>()) {
            if (!g->isVisible() || !g->model())
                continue;
            for (int c = 0; c < g->model()->columnCount(); ++c) {
                if (g->isColumnHidden(c))
                    continue;
                const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
                if (title.contains(QLatin1Char('|')))
                    out << QStringLiteral("%1: grid %2 title \"%3\"").arg(name, g->objectName(), title);
                if (kInternalName.match(title).hasMatch())
                    out << QStringLiteral("%1: grid %2 shows the column %3").arg(name, g->objectName(), title);
            }
        }
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('<')))
                continue;
            if (kInternalName.match(l->text().trimmed()).hasMatch())
                out << QStringLiteral("%1: label shows the internal name %2").arg(name, l->text());
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        msg::Script script;
        QCOMPARE(connection::connectPath(m_set->mainPath()), connection::Outcome::Connected);
        forms::installInputRules();
        program::registerAllWindows();
        // What an office has: long names of services and types, a period of
        // December, an account with a resident.
        exec(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (1, 'Содержание и текущий ремонт жилого помещения')"));
        exec(QStringLiteral("insert into S_STREET (STREET_ID, STREET_NAME) values (1, 'Большая Переяславская')"));
        const int street = lastKey(QStringLiteral("select max(STREET_NPP) from S_STREET"));
        exec(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (%1, 14)").arg(street));
        const int house = lastKey(QStringLiteral("select max(ADRES_NPP) from T_ADRES"));
        exec(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP) values ('1001', %1, 12, 54.3)").arg(house));
        m_account = lastKey(QStringLiteral("select max(LS_NPP) from T_LS"));
        fb::execute(app().IBDatabaseNach,
                    QStringLiteral("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) "
                                   "values (1, 'декабрь 2024', 11, 2024)"));
        exec(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_TIPPROG_ID, GILEC_DOLI_ID) "
                            "values (%1, 'Константинопольская', 'Александра', 0, -1)")
                 .arg(m_account));
    }

    void everyWindowFitsAndReadsWhole()
    {
        msg::Script script;
        QStringList problems;
        QStringList names = windows::registeredNames();
        names.sort();
        int opened = 0;
        for (const QString &name : std::as_const(names)) {
            if (!windows::isWindow(name))
                continue;
            try {
                QWidget *w = windows::instance(name);
                if (!w)
                    continue;
                if (auto *e = qobject_cast<accounts::AccountEditor *>(w)) {
                    e->EditNpp = m_account;
                    e->EditMode = true;
                    e->CallerCaption = QStringLiteral("Лицевой счет");
                }
                w->show();
                QCoreApplication::processEvents();
                ++opened;
                problems += problemsOf(name, w);
                // Every page of the window, as far as it lets the user go.
                for (QTabWidget *t : w->findChildren<QTabWidget *>()) {
                    if (!t->isVisible())
                        continue;
                    for (int i = 1; i < t->count(); ++i) {
                        if (!t->isTabVisible(i))
                            continue;
                        script.answer(msg::Button::No);
                        t->setCurrentIndex(i);
                        QCoreApplication::processEvents();
                        if (t->currentIndex() == i)
                            problems += problemsOf(name + QStringLiteral(" [") + t->tabText(i) + QLatin1Char(']'), w);
                    }
                    t->setCurrentIndex(0);
                }
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->hide();
            } catch (const std::exception &e) {
                problems << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
            QCoreApplication::processEvents();
            script.clear();
        }
        QVERIFY(opened > 50);
        QVERIFY(m_captionsRead > 500);
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The main window at the size it opens with shows every menu of its bar,
    // also with the administrator's menu: none hides behind the bar's "»".
    void theMainWindowShowsEveryMenu()
    {
        MainForm::showSplash = false;
        MainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.frameGeometry().width() <= kScreen.width());
        auto everyMenuShows = [&main] {
            QCoreApplication::processEvents();
            QMenuBar *bar = main.menuBar();
            auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
            QStringList hidden;
            for (QAction *a : bar->actions())
                if (a->isVisible() && !bar->rect().contains(bar->actionGeometry(a)))
                    hidden << a->text();
            return (more && more->isVisible() ? QStringLiteral("»; ") : QString()) + hidden.join(QStringLiteral(", "));
        };
        QCOMPARE(everyMenuShows(), QString());
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(main.specialMenu->menuAction()->isVisible());
        QCOMPARE(everyMenuShows(), QString());
        main.hide();
        app().AdminSetupMode = false;
    }

    void cleanupTestCase()
    {
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().closeConnections();
    }
};

int main(int argc, char **argv)
{
    // The offscreen screen of a laptop.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(QStringLiteral("{\"screens\":[{\"name\":\"laptop\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                           "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1.0}]}")
                .arg(kScreen.width())
                .arg(kScreen.height())
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication a(argc, argv);
    TestScreenFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_screenfit.moc"
