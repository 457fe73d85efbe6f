// The routine-operations journal: its three views and how the boxes follow
// one another, the status commands (a row keeps its version when its status
// does not change; an archive does not stop them), the row colours, and the
// editor's defaults for a new operation.
#include "tst_chargelists_support.h"

#include "billing/chargelists.h"
#include "billing/routinejournal.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

using namespace liststest;
using billing::RoutineJournal;
using testsupport::scalar;
using testsupport::text;

// Tests here share the journal window that the window registry hands out, but work on a new set of
// databases. The four rows written in init() differ in status, visibility and priority, so the
// position of a row on screen tells which filter and order are in force.
class TestRoutineJournal : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Generated keys of the rows from init(); tests compare with these and not with fixed numbers.
    int m_hidden = 0, m_done = 0, m_running = 0, m_failed = 0;

    RoutineJournal *journal() { return windows::instanceAs<RoutineJournal>(QStringLiteral("AREGLAMENTDO")); }
    // Writes one operation and returns the key the insert generated. A visible value of 0 means
    // the row is shown and 1 means it is hidden; prior sets its place in the journal.
    int operation(const char *name, int status, int visible, int prior)
    {
        return insertKey(QStringLiteral("insert into S_REGLAMENTDO (REGLAMENTDO_NAME, REGLAMENTDO_STATUS_ID, "
                                        "REGLAMENTDO_VISIBLE, REGLAMENTDO_PRIOR) values (?, ?, ?, ?) "
                                        "returning REGLAMENTDO_NPP"),
                         {QString::fromUtf8(name), status, visible, prior});
    }
    // Reads the keys through the journal and not from the table, so a comparison checks the filter
    // and the row order together.
    QList<int> shownKeys()
    {
        QList<int> out;
        for (int r = 0; r < journal()->rowCount(); ++r)
            out << int(journal()->value(r, QStringLiteral("REGLAMENTDO_NPP")).toInt());
        return out;
    }
    // Packs the state into six digits: the three check boxes, then their three menu actions, both
    // in the order show all, in progress, hidden. "101101" means show all and hidden are on in
    // both places; the two halves must match.
    QString boxes()
    {
        auto *j = journal();
        QString s;
        for (QCheckBox *b : {j->showAllBox, j->inProgressBox, j->hiddenBox})
            s += b->isChecked() ? '1' : '0';
        for (QAction *a : {j->showAllAction, j->inProgressAction, j->hiddenAction})
            s += a->isChecked() ? '1' : '0';
        return s;
    }

private slots:
    void initTestCase()
    {
        refbooks::registerBooks();
        billing::registerListWindows();
    }
    // The rows are in the table before the window is shown, because the tests read the journal
    // without asking for a refresh first. Waiting for exposure matters for the clicks, key presses
    // and pixel grabs that follow.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_hidden = operation("скрытое", 0, 1, 0);
        m_done = operation("архив", 1, 0, 1);
        m_running = operation("перерасчет", 0, 0, 2);
        m_failed = operation("выгрузка", 2, 0, 3);
        journal()->show();
        QVERIFY(QTest::qWaitForWindowExposed(journal()));
    }
    void cleanup()
    {
        // The window goes off the screen before the databases it reads are released.
        journal()->hide();
        m_db.reset();
    }

    void viewsAndTheirBoxes()
    {
        auto *j = journal();
        QCOMPARE(boxes(), QStringLiteral("100100"));
        QCOMPARE(shownKeys(), (QList<int>{m_done, m_running, m_failed})); // by priority, hidden left out

        // Turning this box on switches show all off. The hidden row also has status 0, yet stays
        // out, since this view filters by visibility as well.
        QTest::mouseClick(j->inProgressBox, Qt::LeftButton);
        QCOMPARE(boxes(), QStringLiteral("010010"));
        QCOMPARE(shownKeys(), QList<int>{m_running});
        // Switching the view off falls back to show all, so the journal is not left without a
        // view.
        QTest::mouseClick(j->inProgressBox, Qt::LeftButton);
        QCOMPARE(boxes(), QStringLiteral("100100"));
        QCOMPARE(shownKeys().size(), 3);

        // Only "Показать невидимые" shows the hidden row.
        QTest::mouseClick(j->hiddenBox, Qt::LeftButton);
        // Hidden works on top of show all, so both are on. The hidden row comes first because its
        // priority is 0.
        QCOMPARE(boxes(), QStringLiteral("101101"));
        QCOMPARE(shownKeys(), (QList<int>{m_hidden, m_done, m_running, m_failed}));
        QTest::mouseClick(j->showAllBox, Qt::LeftButton); // off: in progress, visible only
        QCOMPARE(boxes(), QStringLiteral("010010"));
        QCOMPARE(shownKeys(), QList<int>{m_running});
        // Started from the in-progress view, the action has to bring show all back as well and
        // move the check boxes along with the menu.
        j->hiddenAction->trigger(); // the menu twin
        QCOMPARE(boxes(), QStringLiteral("101101"));
        QCOMPARE(shownKeys().size(), 4);
        j->hiddenAction->trigger();
        QCOMPARE(boxes(), QStringLiteral("100100"));
        QCOMPARE(shownKeys().size(), 3);
    }

    void statusChangesOnlyWhenItDiffers()
    {
        auto *j = journal();
        app().ArchiveMode = true; // the state of an operation is kept in an archive too
        msg::Script script;
        // Firebird changes the record version on any update, even one that writes the same value,
        // so an equal version proves that no update took place.
        const QString version = QStringLiteral("select RDB$RECORD_VERSION from S_REGLAMENTDO where REGLAMENTDO_NPP = ?");
        const qint64 before = scalar(version, {m_done});
        // Row 0 is the done row because the hidden one is filtered out; the key check makes sure
        // the command hits the intended row.
        j->setCurrentRow(0);
        QCOMPARE(j->currentKey(), m_done);
        j->statusActions[1]->trigger(); // "Выполнено" on a done row
        QCOMPARE(scalar(version, {m_done}), before);
        QVERIFY(!billing::setRoutineStatus(app().IBDatabase1, m_done, 1));

        j->setCurrentRow(1);
        QCOMPARE(j->currentKey(), m_running);
        // The index in statusActions is the status written: entry 2 stores 2.
        j->statusActions[2]->trigger();
        QCOMPARE(scalar(QStringLiteral("select REGLAMENTDO_STATUS_ID from S_REGLAMENTDO where REGLAMENTDO_NPP = ?"),
                        {m_running}),
                 qint64(2));
        QCOMPARE(j->value(1, QStringLiteral("REGLAMENTDO_STATUS_ID")).toInt(), qint64(2)); // reopened
        QVERIFY(script.shown().isEmpty());
    }

    void rowsArePaintedByStatus()
    {
        auto *j = journal();
        j->setCurrentRow(1); // the done row (0) and the failed row (2) are not selected
        j->grid->resize(500, 200);
        const QImage image = j->grid->viewport()->grab().toImage();
        auto colourOfRow = [&](int row) {
            // The header maps the leftmost visible column to its model column, so the sample point
            // stays at the left edge even if columns are moved.
            const QModelIndex i = j->grid->model()->index(row, j->grid->horizontalHeader()->logicalIndex(0));
            const QRect r = j->grid->visualRect(i);
            return QColor(image.pixel(r.left() + 2, r.top() + 2));
        };
        QCOMPARE(colourOfRow(0), QColor(166, 202, 240));
        QCOMPARE(colourOfRow(2), QColor(255, 0, 0));
        // Status 0 has no colour of its own, which is reported as an invalid QColor.
        QVERIFY(!billing::routineStatusColour(0).isValid());
    }

    void newOperationStartsInProgressVisibleAndTheUsers()
    {
        auto *j = journal();
        {
            // The catcher must exist before the key press, because the editor is modal and its
            // checks and the OK click run from this callback.
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::RoutineEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(qobject_cast<QComboBox *>(ed->input(QStringLiteral("REGLAMENTDO_STATUS_ID")))->currentText(),
                         QStringLiteral("В процессе"));
                QCOMPARE(qobject_cast<QComboBox *>(ed->input(QStringLiteral("REGLAMENTDO_TIP_ID")))->currentText(),
                         QStringLiteral("Пользовательское"));
                QCOMPARE(qobject_cast<QComboBox *>(ed->input(QStringLiteral("REGLAMENTDO_VISIBLE")))->currentText(),
                         QStringLiteral("Видно"));
                ed->nameEdit->setText(QStringLiteral("копия баз"));
                ed->timeEdit->setTime(QTime(18, 30));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            QTest::keyClick(j->grid, Qt::Key_Insert);
            QCOMPARE(catcher.names, QStringList{QStringLiteral("A_S_REGLAMENTDO_E")});
        }
        // Ties the captions seen in the editor to stored values: status 0, type 2, visible 0.
        // Firebird writes a time as text with four decimals, hence 18:30:00.0000.
        QCOMPARE(text(QStringLiteral("select REGLAMENTDO_STATUS_ID||'|'||REGLAMENTDO_TIP_ID||'|'||REGLAMENTDO_VISIBLE||'|'||"
                                     "REGLAMENTDO_VREMA from S_REGLAMENTDO where REGLAMENTDO_NAME = 'копия баз'")),
                 QStringLiteral("0|2|0|18:30:00.0000"));
        QCOMPARE(j->rowCount(), 4); // the journal was read again
    }
};

QTEST_MAIN(TestRoutineJournal)
#include "tst_routinejournal.moc"
