// The main menu against its one table (mainmenu::items()): the bar is built
// from it row by row, the table is well formed, every command in it is
// registered by the program, hidden items and the administrator menu, and
// what each command does.
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/logowindow.h"
#include "shell/mainform.h"
#include "shell/mainmenu.h"
#include "shell/settingsdialog.h"
#include "shell/windowregistry.h"
#include "program/registerall.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What works before any subsystem registers a window: the settings windows,
// the calculator, the program archive, the splash and the payment-orders
// notice.
const QSet<QString> kWorkingAlone{QStringLiteral("NNastroiki"), QStringLiteral("NUserNastroiki"),
                                  QStringLiteral("NCalculator"), QStringLiteral("N161"),
                                  QStringLiteral("NAbout"), QStringLiteral("NPlatPor")};

// The items of the table with a flag, by objectName.
QSet<QString> namesWith(int flag)
{
    QSet<QString> out;
    for (const mainmenu::Item &item : mainmenu::items())
        if (item.flags & flag)
            out.insert(QString::fromLatin1(item.name));
    return out;
}
QSet<QString> namesOfKind(mainmenu::Kind kind)
{
    QSet<QString> out;
    for (const mainmenu::Item &item : mainmenu::items())
        if (item.kind == kind)
            out.insert(QString::fromLatin1(item.name));
    return out;
}

struct Walked {
    int depth;
    QString caption;
    QAction *action;
};

void walk(const QList<QAction *> &actions, int depth, QList<Walked> &out)
{
    for (QAction *a : actions) {
        out.append({depth, a->isSeparator() ? QStringLiteral("—") : a->text(), a});
        if (QMenu *m = a->menu())
            walk(m->actions(), depth + 1, out);
    }
}

QList<Walked> walkMenu(QMainWindow &main)
{
    QList<Walked> out;
    walk(main.menuBar()->actions(), 0, out);
    return out;
}

// Commands, not menus or separators.
QList<QAction *> commands(QMainWindow &main)
{
    QList<QAction *> out;
    for (const Walked &w : walkMenu(main))
        if (!w.action->isSeparator() && !w.action->menu())
            out.append(w.action);
    return out;
}

// A window that notes each modal showing and closes itself at once.
class ProbeWindow : public QDialog {
    Q_OBJECT
public:
    ProbeWindow(const QString &name, QStringList *log, QWidget *parent) : QDialog(parent), m_log(log)
    {
        setObjectName(name);
    }
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        m_log->append(objectName());
        if (onShow)
            onShow();
        QTimer::singleShot(0, this, &QDialog::reject);
    }

private:
    QStringList *m_log;
};

} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QStringList opened;
    QStringList registeredHere;

    void registerProbe(const QString &name)
    {
        windows::registerWindow(name, [this, name](QWidget *parent) { return new ProbeWindow(name, &opened, parent); });
        registeredHere << name;
    }
    void registerAction(const QString &name)
    {
        windows::registerAction(name, [this, name] { opened << name; });
        registeredHere << name;
    }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        app().ProgramFolder = work.path();
        app().CurrentFolder = work.path();
    }

    void cleanup()
    {
        for (const QString &n : std::as_const(registeredHere))
            windows::unregister(n);
        registeredHere.clear();
        opened.clear();
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
    }

    // Row by row, the bar holds what the table says: the depth, the caption,
    // the name, a submenu for a menu and a separator for a separator.
    void theMenuIsBuiltFromTheTable()
    {
        MainForm main;
        const auto &table = mainmenu::items();
        const QList<Walked> walked = walkMenu(main);
        QCOMPARE(size_t(walked.size()), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            const mainmenu::Item &item = table[i];
            const Walked &w = walked[qsizetype(i)];
            const QByteArray where = QByteArray::number(qulonglong(i)) + " " + item.name;
            QVERIFY2(w.depth == item.depth, where.constData());
            QVERIFY2(w.action->isSeparator() == (item.kind == mainmenu::Kind::Separator), where.constData());
            if (item.kind == mainmenu::Kind::Separator)
                continue;
            QVERIFY2(w.caption == QString::fromUtf8(item.caption), where.constData());
            QVERIFY2(bool(w.action->menu()) == (item.kind == mainmenu::Kind::Menu), where.constData());
            QObject *named = w.action->menu() ? static_cast<QObject *>(w.action->menu()) : w.action;
            QVERIFY2(named->objectName() == QString::fromLatin1(item.name), where.constData());
        }
    }

    // The table itself: each row one level below a menu at most, every menu
    // with an item, separators only between items, a caption and a name of
    // its own for every item, a target for every command and none for what
    // runs none.
    void theTableIsWellFormed()
    {
        const auto &table = mainmenu::items();
        QVERIFY(!table.empty());
        QCOMPARE(table.front().depth, 0);
        QSet<QString> names;
        for (size_t i = 0; i < table.size(); ++i) {
            const mainmenu::Item &item = table[i];
            const mainmenu::Item *previous = i > 0 ? &table[i - 1] : nullptr;
            const mainmenu::Item *next = i + 1 < table.size() ? &table[i + 1] : nullptr;
            const QByteArray where = QByteArray::number(qulonglong(i)) + " " + item.caption;
            QVERIFY2(item.depth >= 0, where.constData());
            if (previous)
                QVERIFY2(item.depth <= previous->depth ||
                             (item.depth == previous->depth + 1 && previous->kind == mainmenu::Kind::Menu),
                         where.constData());
            if (item.kind == mainmenu::Kind::Menu) {
                // A menu holds at least one item that is no separator.
                bool holds = false;
                for (size_t j = i + 1; j < table.size() && table[j].depth > item.depth; ++j)
                    holds = holds || (table[j].depth == item.depth + 1 && table[j].kind != mainmenu::Kind::Separator);
                QVERIFY2(holds, where.constData());
            }
            if (item.kind == mainmenu::Kind::Separator) {
                // Between two items of the same menu, never two in a row.
                QVERIFY2(item.depth > 0 && previous && previous->depth >= item.depth &&
                             previous->kind != mainmenu::Kind::Separator,
                         where.constData());
                QVERIFY2(next && next->depth == item.depth && next->kind != mainmenu::Kind::Separator,
                         where.constData());
                continue;
            }
            const QString caption = QString::fromUtf8(item.caption);
            QVERIFY2(!caption.trimmed().isEmpty() && caption == caption.trimmed(), where.constData());
            const QString name = QString::fromLatin1(item.name);
            QVERIFY2(!name.isEmpty() && !names.contains(name), where.constData());
            names.insert(name);
            // A command names its target and the part that registers it; a
            // menu and an item that runs nothing name neither.
            const bool command = item.kind == mainmenu::Kind::Window || item.kind == mainmenu::Kind::Command;
            if (command)
                QVERIFY2(*item.target && *item.provider, where.constData());
            if (item.kind == mainmenu::Kind::Menu || item.kind == mainmenu::Kind::Nothing)
                QVERIFY2(!*item.target && !*item.provider, where.constData());
            if (item.kind == mainmenu::Kind::Builtin)
                QVERIFY2(*item.target, where.constData());
            QVERIFY2(!(item.flags & mainmenu::AdminOnly) || (item.kind == mainmenu::Kind::Menu && item.depth == 0),
                     where.constData());
        }
    }

    // Every window and command of the table that users can see is
    // registered by the program's own list of registrations (or by the menu
    // itself), so no item stays greyed for want of its part. (A hidden item
    // is never shown, so never enabled.)
    void everyCommandIsRegisteredByTheProgram()
    {
        const QStringList before = windows::registeredNames();
        QStringList missing;
        {
            MainForm main;
            program::registerAllWindows();
            for (const mainmenu::Item &item : mainmenu::items())
                if ((item.kind == mainmenu::Kind::Window || item.kind == mainmenu::Kind::Command) &&
                    !(item.flags & mainmenu::Hidden) && !windows::isRegistered(QString::fromLatin1(item.target)))
                    missing << QString::fromLatin1(item.target);
        }
        // The registrations go before the check, so the next tests start
        // with none of them.
        for (const QString &n : windows::registeredNames())
            if (!before.contains(n))
                windows::unregister(n);
        QCOMPARE(missing, QStringList());
    }

    void hiddenItemsAndTheAdministratorMenu()
    {
        MainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QSet<QString> hidden = namesWith(mainmenu::Hidden);
        QVERIFY(!namesWith(mainmenu::AdminOnly).isEmpty());
        auto check = [&](bool admin) {
            for (const Walked &w : walkMenu(main)) {
                if (w.action->isSeparator())
                    continue;
                const QString name = w.action->menu() ? w.action->menu()->objectName() : w.action->objectName();
                const bool shouldShow = namesWith(mainmenu::AdminOnly).contains(name) ? admin : !hidden.contains(name);
                QVERIFY2(w.action->isVisible() == shouldShow, qPrintable(name));
            }
        };
        check(false);
        QVERIFY(!main.specialMenu->menuAction()->isVisible());

        // The chord is taken while the main window has the focus.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(app().AdminSetupMode);
        check(true);
        // A second press does not hide it again.
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        check(true);
    }

    void enabledExactlyWhenTheWindowOrActionExists()
    {
        MainForm main;
        const QSet<QString> hidden = namesWith(mainmenu::Hidden);
        const QSet<QString> noCommand = namesOfKind(mainmenu::Kind::Nothing);
        const auto &table = mainmenu::items();
        QSet<QString> targets;
        for (const auto &item : table)
            if (item.kind == mainmenu::Kind::Window || item.kind == mainmenu::Kind::Command)
                targets.insert(QString::fromLatin1(item.target));

        // Nothing of the other subsystems is there yet. (Hidden items are never
        // enabled: Qt disables what is not visible.)
        for (QAction *a : commands(main))
            if (!hidden.contains(a->objectName()))
                QVERIFY2(a->isEnabled() == kWorkingAlone.contains(a->objectName()), qPrintable(a->objectName()));

        // A subsystem that registers its window enables its command at once.
        QAction *cities = main.menuBar()->findChild<QAction *>(QStringLiteral("NCITY"));
        QVERIFY(cities && !cities->isEnabled());
        registerProbe(QStringLiteral("A_S_CITY"));
        QVERIFY(cities->isEnabled());
        QAction *certificates = main.menuBar()->findChild<QAction *>(QStringLiteral("N171"));
        QVERIFY(certificates && !certificates->isEnabled());
        registerAction(QStringLiteral("N171"));
        QVERIFY(certificates->isEnabled());
        windows::unregister(QStringLiteral("A_S_CITY"));
        QVERIFY(!cities->isEnabled());

        // With everything registered, every command is enabled; the items
        // that run none stay greyed.
        for (const QString &t : std::as_const(targets))
            if (!windows::isRegistered(t))
                registerAction(t);
        for (QAction *a : commands(main))
            if (!hidden.contains(a->objectName()))
                QVERIFY2(a->isEnabled() == !noCommand.contains(a->objectName()), qPrintable(a->objectName()));
        for (const QString &name : noCommand)
            QVERIFY2(main.menuBar()->findChild<QAction *>(name), qPrintable(name));
    }

    void everyCommandOpensItsWindowOrRunsItsAction()
    {
        MainForm main;
        // The program archive is real too, but it would close the connections:
        // a probe takes its place here.
        windows::unregister(QString::fromLatin1(windows::names::kProgramArchive));
        const auto &table = mainmenu::items();
        for (const auto &item : table) {
            const QString t = QString::fromLatin1(item.target);
            if (item.kind == mainmenu::Kind::Window && !windows::isRegistered(t))
                registerProbe(t);
            else if (item.kind == mainmenu::Kind::Command && !windows::isRegistered(t))
                registerAction(t);
        }
        // The shell's own windows are real ones: close them as they come up.
        const QMap<QString, QString> real{{QStringLiteral("NNastroiki"), QStringLiteral("ANastroiki")},
                                          {QStringLiteral("NUserNastroiki"), QStringLiteral("AUserNastroiki")},
                                          {QStringLiteral("NCalculator"), QStringLiteral("sCalculator1")}};
        for (auto it = real.cbegin(); it != real.cend(); ++it) {
            QWidget *window = nullptr;
            QTimer::singleShot(50, [&] {
                window = QApplication::activeModalWidget();
                if (window)
                    window->close();
            });
            main.menuBar()->findChild<QAction *>(it.key())->trigger();
            QVERIFY2(window, qPrintable(it.key()));
            QCOMPARE(window->objectName(), it.value());
            QVERIFY(window == windows::instance(it.value()));
        }

        msg::Script script;
        for (const auto &item : table) {
            if (item.kind != mainmenu::Kind::Window && item.kind != mainmenu::Kind::Command)
                continue;
            const QString t = QString::fromLatin1(item.target);
            if (real.values().contains(t))
                continue;
            QAction *a = main.menuBar()->findChild<QAction *>(QString::fromLatin1(item.name));
            QVERIFY2(a, item.name);
            opened.clear();
            a->trigger();
            QCOMPARE(opened, QStringList{t});
        }

        // The items that do nothing open nothing and say nothing.
        script.clear();
        for (const QString &name : namesOfKind(mainmenu::Kind::Nothing)) {
            opened.clear();
            main.menuBar()->findChild<QAction *>(name)->trigger();
            QVERIFY(opened.isEmpty());
        }
        QVERIFY(script.shown().isEmpty());

        // The payment orders are not there: a notice only.
        main.menuBar()->findChild<QAction *>(QStringLiteral("NPlatPor"))->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(script.shown().first().text, QStringLiteral("Данная функция находится в стадии разработки."));
        QVERIFY(script.shown().first().icon == msg::Icon::Warning);

        // "О программе": the splash without its timer, until a key closes it.
        bool timerRan = true;
        QTimer::singleShot(50, [&] {
            timerRan = main.logo->timer->isActive();
            QVERIFY(main.logo->isVisible());
            QTest::keyClick(main.logo, Qt::Key_Escape);
        });
        main.menuBar()->findChild<QAction *>(QStringLiteral("NAbout"))->trigger();
        QVERIFY(!timerRan);
        QVERIFY(!main.logo->isVisible());
    }

    void commandsWithMoreToDo()
    {
        MainForm main;
        auto item = [&](const char *name) { return main.menuBar()->findChild<QAction *>(QString::fromLatin1(name)); };
        msg::Script script;

        // Payments: the warning first, then the registers, whatever the charges.
        registerProbe(QStringLiteral("A_T_PAY_REESTR"));
        item("NPAY_REESTR")->trigger();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Прежде, чем приступить к вводу оплат необходимо рассчитать полное "
                                            "начисление по лицевым счетам. Т.е. должны быть расчитаны начисления, "
                                            "льготы и введены субсидии.")});
        QCOMPARE(opened, QStringList{QStringLiteral("A_T_PAY_REESTR")});

        // Rate recalculation: refused in an archive, also for the administrator.
        registerProbe(QStringLiteral("A_T_STAVKIPER"));
        for (bool admin : {false, true}) {
            opened.clear();
            script.clear();
            app().ArchiveMode = true;
            app().AdminSetupMode = admin;
            item("NSTAVKIPER")->trigger();
            QVERIFY(opened.isEmpty());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
        }
        main.archiveEditChord();
        script.clear();
        item("NSTAVKIPER")->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("A_T_STAVKIPER")});
        QVERIFY(script.shown().isEmpty());

        // The recalculation and penalty lists start with no account chosen.
        for (const auto &[window, command, field] :
             {std::tuple{"A_T_PER_LS", "NPER_LS", "PER_LS_NOMLS_ID"},
              std::tuple{"A_T_PENI_NACH", "NPENI_NACH", "PENI_NACH_NOMLS_ID"}}) {
            registerProbe(QString::fromLatin1(window));
            auto *w = windows::instanceAs<ProbeWindow>(QString::fromLatin1(window));
            w->setProperty(field, 1234);
            QVariant seen;
            w->onShow = [&] { seen = w->property(field); };
            item(command)->trigger();
            QCOMPARE(seen.toInt(), 0);
        }

        // The account list with deletion: its delete item only for that opening,
        // the residents' final delete hidden.
        registerProbe(QStringLiteral("A_T_LS"));
        registerProbe(QStringLiteral("A_T_GILEC"));
        auto *accounts = windows::instanceAs<ProbeWindow>(QStringLiteral("A_T_LS"));
        auto *residents = windows::instanceAs<ProbeWindow>(QStringLiteral("A_T_GILEC"));
        auto *del = new QAction(QStringLiteral("удалить"), accounts);
        del->setObjectName(QStringLiteral("Ndelete"));
        del->setVisible(false);
        auto *finalDel = new QAction(QStringLiteral("Конечное удаление"), residents);
        finalDel->setObjectName(QStringLiteral("NDeleteEnd"));
        bool deleteShown = false;
        accounts->onShow = [&] { deleteShown = del->isVisible(); };
        item("NLSDelete")->trigger();
        QVERIFY(deleteShown);
        QVERIFY(!del->isVisible());
        QVERIFY(!finalDel->isVisible());
        item("NLS")->trigger();
        QVERIFY(!deleteShown);
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
