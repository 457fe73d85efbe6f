// The shared small windows: the grid window's export to a workbook (read back
// with an independent reader), the check-list choice, the date choice, the
// message window, the progress bar and the Russian texts of the grid.
#include "platform/fbdb.h"
#include "workbookread.h"
#include "platform/formwidgets.h"
#include "platform/gridfilter.h"
#include "platform/gridtexts.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QtTest>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace {

// The cells of the first sheet as the spreadsheet reader sees them.
QJsonArray readWorkbook(const QString &path)
{
    // Empty cells arrive as null and numbers stay JSON numbers, which lets the caller tell them
    // from text with isDouble(). default=str turns values JSON has no form for, such as dates,
    // into text instead of stopping the script, and ensure_ascii=False passes Cyrillic through
    // unescaped.
    const QString script =
        QStringLiteral("ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                       "print(json.dumps([[c for c in r] for r in ws.iter_rows(values_only=True)],"
                       "ensure_ascii=False, default=str))\n");
    return testsupport::readWorkbookJson(script, path).array();
}

// The tests compare the whole question, so the path is turned into the platform's own separators
// here, while exportToWorkbook() hands it back with forward slashes.
const QString askText(const QString &path)
{
    return QStringLiteral("Создан файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" Открыть в excel?");
}

} // namespace

// All tests share one database set and the one connection in app(), opened once in initTestCase().
// Qt Test runs the slots in the order they are declared, and the export tests write into the same
// ReportSave folder, so what an earlier slot leaves there is seen by a later one.
class SmallDialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Has to stay ahead of the other export test: it expects the file numbers 0, 1 and 2, which
    // holds only while nothing has been exported into the shared folder yet.
    void gridExportWritesNumberedWorkbooks();
    void gridExportTellsWhenNothingOpensTheFile();
    void gridHeaderMenuSpeaksRussian();
    void gridFilterMenu();
    void filterConditions_data();
    void filterConditions();
    void checkListSingleChoice();
    void checkListOkNeedsACheckedItem();
    void checkListSelectAllAndClose();
    void dateChoiceKeys();
    void messageWindowLines();
    void gaugeCountsSteps();
    void gridTexts_data();
    void gridTexts();
    void standardDialogsSpeakRussian_data();
    void standardDialogsSpeakRussian();
};

void SmallDialogsTest::initTestCase()
{
    set = std::make_unique<testsupport::TempDatabaseSet>();
    QVERIFY(set->isValid());
    // The name must be set before open(), which takes the path from the database object.
    app().IBDatabase1.setDatabaseName(set->mainPath());
    app().IBDatabase1.open();
    // The exports are expected in ReportSave below this folder, so it is set before a grid writes
    // anything.
    app().DbFolder = set->folder();
}

void SmallDialogsTest::cleanupTestCase()
{
    // The set is a member and is destroyed only after this slot, so the connections are closed
    // while their files still exist.
    app().closeConnections();
}

// Three exports from one grid: as opened, after a sort by a click on the button, and with chosen
// columns. Each builds on the state the one before left, both in the grid and in the folder.
void SmallDialogsTest::gridExportWritesNumberedWorkbooks()
{
    QWidget panel;
    GridWindow grid;
    grid.embedInto(&panel);
    // With 4 bound to the parameter the rows are months 0, 1, 2, 3 and 10. Month 10 is there for
    // the sort below: by number it is the largest, while as text "10" would come before "2" and
    // "3".
    grid.openSql(QStringLiteral("select MONTH_ID, MONTH_NAME, cast(MONTH_ID * 1.25 as numeric(9,2)) as SUMMA "
                                "from S_MONTH where MONTH_ID < ? or MONTH_ID = 10 order by MONTH_ID"),
                 {fb::Value(qint64(4))});
    // A column left with its internal name stays hidden; titled, it shows.
    QVERIFY(grid.grid->isColumnHidden(0));
    grid.setColumnTitle(QStringLiteral("MONTH_ID"), QStringLiteral("Номер"));
    QVERIFY(!grid.grid->isColumnHidden(0));
    grid.setColumnTitle(QStringLiteral("MONTH_NAME"), QStringLiteral("Месяц"));
    panel.show();
    // embedInto() has made the grid window a child of the panel, so showing the panel is enough to
    // show the grid.
    QCOMPARE(grid.parentWidget(), &panel);
    QCOMPARE(grid.sorted->rowCount(), 5);

    msg::Script script;
    office::Recorder opened;
    // The answer is queued first because the question is asked inside exportToWorkbook(), which
    // returns only after it has been answered.
    script.answer(msg::Button::No);
    const QString first = grid.exportToWorkbook();
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The name is made of the day and a counter that starts at 0, so several exports on one day do
    // not overwrite each other.
    QCOMPARE(first, QDir(set->folder()).filePath(QStringLiteral("ReportSave/table_%1_0.xlsx").arg(date)));
    QVERIFY(QFileInfo::exists(first));
    QCOMPARE(script.texts(), QStringList{askText(first)});
    QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
    QCOMPARE(script.shown().first().icon, msg::Icon::Warning);
    // After "No" the file is written but nothing is passed on to be opened.
    QVERIFY(opened.opened().isEmpty());

    // The cells equal the grid's: titles, then every row.
    const QJsonArray rows = readWorkbook(first);
    // One row more than the grid has, for the titles.
    QCOMPARE(rows.size(), 1 + grid.sorted->rowCount());
    const QJsonArray titles = rows[0].toArray();
    QCOMPARE(titles.size(), grid.sorted->columnCount());
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(titles[c].toString(), grid.sorted->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(titles[1].toString(), QStringLiteral("Месяц"));
    // Row r of the grid is row r + 1 of the sheet, since the titles take row 0. The rows are read
    // through the sorted model, the same order the user sees.
    for (int r = 0; r < grid.sorted->rowCount(); ++r) {
        const QJsonArray cells = rows[r + 1].toArray();
        for (int c = 0; c < grid.sorted->columnCount(); ++c) {
            const QString shown = grid.sorted->index(r, c).data().toString();
            // A number comes back as a JSON number while the grid shows text that may have a
            // decimal comma, so "1,25" is turned into "1.25" before both are compared as 1.25.
            // replace() changes its string in place, hence the copy of the constant.
            if (cells[c].isDouble())
                QCOMPARE(cells[c].toDouble(), QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            else
                QCOMPARE(cells[c].toString(), shown);
        }
    }
    // Month numbers start at 0: sheet row 1 is month 0, so row 2 is month 1, February.
    QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("Февраль"));
    // Row 3 is month 2, and 2 * 1.25 = 2.5. The sum is a real number in the workbook, not text.
    QCOMPARE(rows[3].toArray()[2].toDouble(), 2.5);

    // A second export the same day takes the next number; Yes opens it.
    script.clear();
    script.answer(msg::Button::Yes);
    // Sorts by MONTH_ID, so the order becomes 10, 3, 2, 1, 0.
    grid.grid->sortByColumn(0, Qt::DescendingOrder);
    // Goes through the button this time, which shows that it is wired to the export. A click
    // returns no path, so the expected one is put together below with number 1.
    QTest::mouseClick(grid.exportButton, Qt::LeftButton);
    const QString second = QDir(set->folder()).filePath(QStringLiteral("ReportSave/table_%1_1.xlsx").arg(date));
    QVERIFY(QFileInfo::exists(second));
    QCOMPARE(script.texts(), QStringList{askText(second)});
    QCOMPARE(opened.opened(), QStringList{second});
    // The workbook follows the grid's order.
    const QJsonArray sorted = readWorkbook(second);
    // Month 10 is November and comes first; April, month 3, follows. A sort by text would have put
    // April on top.
    QCOMPARE(sorted[1].toArray()[1].toString(), QStringLiteral("Ноябрь"));
    QCOMPARE(sorted[2].toArray()[1].toString(), QStringLiteral("Апрель"));
    // 10 * 1.25 = 12.5, so the sum has moved together with its row.
    QCOMPARE(sorted[1].toArray()[2].toDouble(), 12.5);

    // Only the columns the embedding window chose, in its order.
    script.clear();
    // The query gives MONTH_NAME before SUMMA; the list turns them round and leaves MONTH_ID out.
    // The sheet must follow the list in both respects.
    grid.showColumns({{QStringLiteral("SUMMA"), QStringLiteral("Сумма")},
                      {QStringLiteral("MONTH_NAME"), QStringLiteral("Месяц")}});
    const QString third = grid.exportToWorkbook();
    // Numbers 0 and 1 are taken by the two exports above.
    QVERIFY(third.endsWith(QStringLiteral("_2.xlsx")));
    const QJsonArray chosen = readWorkbook(third);
    QCOMPARE(chosen[0].toArray().size(), 2);
    QCOMPARE(chosen[0].toArray()[0].toString(), QStringLiteral("Сумма"));
    QCOMPARE(chosen[0].toArray()[1].toString(), QStringLiteral("Месяц"));
    // The descending sort by MONTH_ID still holds although that column is no longer among the
    // chosen ones, so November with 12.5 stays first.
    QCOMPARE(chosen[1].toArray()[0].toDouble(), 12.5);
    QCOMPARE(chosen[1].toArray()[1].toString(), QStringLiteral("Ноябрь"));
}

// "Да" on a machine with no application for workbooks: the user learns
// where the file is and that it could not be opened.
void SmallDialogsTest::gridExportTellsWhenNothingOpensTheFile()
{
    GridWindow grid;
    grid.openSql(QStringLiteral("select MONTH_NAME from S_MONTH"));
    msg::Script script;
    // Two answers in the order of the windows: Yes to the question about opening, then Ok to the
    // message that it failed. No office::Recorder is made here, so the attempt to open is a real
    // one.
    script.answer(msg::Button::Yes);
    script.answer(msg::Button::Ok);
    const QString path = grid.exportToWorkbook(); // nothing opens files on the offscreen screen
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().at(0), askText(path));
    // The path is repeated in the second message, so the user can still find the file after the
    // question is gone.
    QVERIFY(script.texts().at(1).contains(QDir::toNativeSeparators(path)));
    QVERIFY(script.texts().at(1).contains(QStringLiteral("Открыть его не удалось")));
}

void SmallDialogsTest::gridHeaderMenuSpeaksRussian()
{
    // The menu is built for a grid that has run no query, so its wording does not depend on data.
    // The caller owns the returned menu, hence the unique_ptr.
    GridWindow grid;
    std::unique_ptr<QMenu> menu(grid.headerMenu(0));
    QStringList texts;
    // Separators are actions as well, with no text, and would put empty strings into the list.
    // "Фильтр" is the action that opens the submenu.
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Сортировка по возрастанию"), QStringLiteral("Сортировка по убыванию"),
                                 QStringLiteral("Оптимальная подгонка"),
                                 QStringLiteral("Оптимальная подгонка (все столбцы)"), QStringLiteral("Фильтр")}));
    QCOMPARE(grid.exportButton->text(), QStringLiteral("Выгрузить в Excel"));
    QCOMPARE(grid.exportButton->objectName(), QStringLiteral("sButton4"));
    // The grid only shows data: neither a key nor a double click may open a cell editor.
    QCOMPARE(grid.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void SmallDialogsTest::gridFilterMenu()
{
    GridWindow grid;
    // Month 2 gets a null name, so the filter for blanks has exactly one row to find among months
    // 0 to 3.
    grid.openSql(QStringLiteral("select MONTH_ID, iif(MONTH_ID = 2, null, MONTH_NAME) as NAME from S_MONTH "
                                "where MONTH_ID < 4 order by MONTH_ID"));
    QCOMPARE(grid.sorted->rowCount(), 4);
    // Column 1 is NAME. The menu is held until the end of the test because the actions found
    // through it are triggered further down.
    std::unique_ptr<QMenu> menu(grid.headerMenu(1));
    QMenu *filter = nullptr;
    for (QAction *a : menu->actions())
        if (a->menu())
            filter = a->menu();
    // Ends the test here if no action has a submenu; the lines below use the pointer unchecked.
    QVERIFY(filter);
    QCOMPARE(filter->title(), QStringLiteral("Фильтр"));
    QStringList texts;
    for (QAction *a : filter->actions())
        if (!a->isSeparator())
            texts << a->text();
    // Four fixed entries, then the values of the column in alphabetical order and not in row
    // order. The null name adds no entry of its own, as "(Пустые)" already stands for it.
    QCOMPARE(texts, (QStringList{QStringLiteral("(Все)"), QStringLiteral("(Условие...)"), QStringLiteral("(Пустые)"),
                                 QStringLiteral("(Не пустые)"), QStringLiteral("Апрель"), QStringLiteral("Февраль"),
                                 QStringLiteral("Январь")}));
    // The index counts separators too, unlike the list of texts above, so it holds only while no
    // separator stands before the third entry.
    filter->actions()[2]->trigger(); // "(Пустые)"
    QCOMPARE(grid.sorted->rowCount(), 1);
    QCOMPARE(grid.sorted->index(0, 0).data().toString(), QStringLiteral("2"));
    filter->actions().last()->trigger(); // "Январь"
    // A new choice replaces the one before. Were the two filters combined, no row could be both
    // blank and "Январь" and the count would be 0.
    QCOMPARE(grid.sorted->rowCount(), 1);
    QCOMPARE(grid.sorted->index(0, 1).data().toString(), QStringLiteral("Январь"));
    filter->actions()[0]->trigger(); // "(Все)"
    QCOMPARE(grid.sorted->rowCount(), 4);

    // The dialog is never run: its fields are filled in and condition() is read straight from
    // them.
    GridFilterDialog d(QStringLiteral("Месяц"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Настройка фильтра"));
    QCOMPARE(d.operatorCombo->itemText(0), QStringLiteral("равно"));
    QCOMPARE(d.cancelButton->text(), QStringLiteral("Отмена"));
    d.operatorCombo->setCurrentIndex(d.operatorCombo->findText(QStringLiteral("больше")));
    d.valueEdit->setText(QStringLiteral("1"));
    grid.sorted->setColumnFilter(0, d.condition());
    // Of months 0, 1, 2 and 3 only 2 and 3 are greater than 1.
    QCOMPARE(grid.sorted->rowCount(), 2);
}

void SmallDialogsTest::filterConditions_data()
{
    using gridfilter::Op;
    QTest::addColumn<QString>("cell");
    // The operator travels as an int, so the enum needs no registration as a meta type;
    // filterConditions() casts it back.
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("match");
    // Compared as text "10" would come before "9" and the row would fail.
    QTest::newRow("numbers by value") << "10" << int(Op::Greater) << "9" << true;
    // A comma in the cell and a point in the condition mean the same number, 1234.5.
    QTest::newRow("decimal comma") << "1234,50" << int(Op::Equals) << "1234.5" << true;
    QTest::newRow("text ignores case") << "Тверская" << int(Op::Equals) << "тверская" << true;
    QTest::newRow("begins") << "Тверская" << int(Op::BeginsWith) << "твер" << true;
    // "Арбат" ends in "бат", so the negated condition must reject it.
    QTest::newRow("not contains") << "Арбат" << int(Op::NotContains) << "бат" << false;
    // A cell with nothing but spaces counts as blank.
    QTest::newRow("blank") << "  " << int(Op::Blank) << "" << true;
    QTest::newRow("not blank") << "" << int(Op::NotBlank) << "" << false;
    // The equal case is the edge of "less or equal", here on text that is no number.
    QTest::newRow("less or equal text") << "Б" << int(Op::LessOrEqual) << "Б" << true;
}

void SmallDialogsTest::filterConditions()
{
    QFETCH(QString, cell);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(bool, match);
    QCOMPARE(gridfilter::matches(cell, {gridfilter::Op(op), value}), match);
}

void SmallDialogsTest::checkListSingleChoice()
{
    msg::Script script;
    CheckListDialog d;
    d.clearItems();
    for (const char *name : {"Отопление", "Вода", "Газ"})
        d.addItem(QString::fromUtf8(name));
    d.SingleChoice = true;
    // The caller clears the flag before showing the window and reads it after the window has
    // closed.
    d.Accepted = false;
    d.show();
    d.setChecked(0, true);
    QVERIFY(script.shown().isEmpty());
    d.setChecked(2, true); // as a click on the item's check mark
    // The refused mark is taken back and the first one stays, so the list never holds two in this
    // mode.
    QVERIFY(!d.isChecked(2));
    QVERIFY(d.isChecked(0));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Нельзя выбрать больше 1-ого!")});
    QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    QVERIFY(d.Accepted);
    QVERIFY(!d.isVisible());
    // The marks can still be read after the window has closed, which is how a caller gets the
    // choice.
    QCOMPARE(d.checkedRows(), QList<int>{0});
}

void SmallDialogsTest::checkListOkNeedsACheckedItem()
{
    msg::Script script;
    CheckListDialog d;
    d.show();
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(!d.Accepted);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Не выбран ни один элемент из списка. Продолжение невозможно!")});
    QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
    // A new item starts unchecked, so OK is refused again and a second message is counted below.
    d.addItem(QStringLiteral("Дом 1"));
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QCOMPARE(script.shown().size(), 2);
    // Cancel needs no checked item and leaves Accepted as it was.
    QTest::mouseClick(d.cancelButton, Qt::LeftButton);
    QVERIFY(!d.Accepted);
    QVERIFY(!d.isVisible());
}

void SmallDialogsTest::checkListSelectAllAndClose()
{
    msg::Script script;
    CheckListDialog d;
    d.checkAllAction->trigger(); // on an empty list: nothing
    for (int i = 0; i < 3; ++i)
        d.addItem(QStringLiteral("Выборка %1").arg(i));
    d.SingleChoice = true; // "select all" is the caller's own command, no message
    d.checkAllAction->trigger();
    QCOMPARE(d.checkedRows(), (QList<int>{0, 1, 2}));
    QVERIFY(script.shown().isEmpty());
    d.uncheckAllAction->trigger();
    QVERIFY(d.checkedRows().isEmpty());
    QCOMPARE(d.checkMenu->actions().size(), 3);
    QCOMPARE(d.conditionCombo->itemText(0), QStringLiteral("\"ИЛИ\""));
    QCOMPARE(d.conditionCombo->itemText(1), QStringLiteral("\"И\""));
    d.conditionLabel->show();
    d.conditionCombo->show();
    d.show();
    d.close();
    // isHidden() tells that the widget itself was hidden; isVisible() would be false anyway once
    // the window is closed. A caller that wants the condition must show both widgets again each
    // time.
    QVERIFY(d.conditionLabel->isHidden());
    QVERIFY(d.conditionCombo->isHidden());
}

void SmallDialogsTest::dateChoiceKeys()
{
    msg::Script script;
    DateChoiceDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Выбор даты"));
    d.Accepted = false;
    // This is the date the field must fall back to when an impossible one is typed below.
    d.dateEdit->setDate(QDate(2026, 1, 31));
    d.show();
    // Focus and key handling need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Esc leaves the caller's value.
    d.dateEdit->setFocus();
    QTest::keyClick(d.dateEdit, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!d.Accepted);

    d.show();
    d.dateEdit->setFocus();
    d.dateEdit->selectAll();
    // Only digits are typed and the field puts in the dots, so this becomes 30.02.2026, a day the
    // calendar does not have.
    QTest::keyClicks(d.dateEdit, QStringLiteral("30022026"));
    QTest::keyClick(d.dateEdit, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата\": \"30.02.2026\"")});
    // After the message the focus stays in the field, so the user can correct the date at once.
    QCOMPARE(d.focusWidget(), d.dateEdit);
    QCOMPARE(d.dateEdit->date(), QDate(2026, 1, 31)); // the last good date
    d.dateEdit->selectAll();
    QTest::keyClicks(d.dateEdit, QStringLiteral("28022026"));
    QTest::keyClick(d.dateEdit, Qt::Key_Return);
    // Return on a good date moves on to the button instead of closing the window; F12 then
    // confirms.
    QCOMPARE(d.focusWidget(), d.okButton);
    QTest::keyClick(d.okButton, Qt::Key_F12);
    QVERIFY(d.Accepted);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.dateEdit->date(), QDate(2026, 2, 28));
    // Only the impossible date brought a message; the good one and F12 added none.
    QCOMPARE(script.shown().size(), 1);
}

void SmallDialogsTest::messageWindowLines()
{
    MessageWindow m;
    m.addLine(QStringLiteral("старое"));
    // Empties the window between uses, so the first line must not appear in the list below.
    m.clearLines();
    m.addLine(QStringLiteral("Улица используется в таблице T_ADRES"));
    m.addLine(QStringLiteral("Удаление невозможно"));
    QCOMPARE(m.lines(), (QStringList{QStringLiteral("Улица используется в таблице T_ADRES"),
                                     QStringLiteral("Удаление невозможно")}));
    m.show();
    QTest::mouseClick(m.okButton, Qt::LeftButton);
    QVERIFY(!m.isVisible());
    QCOMPARE(m.size(), QSize(527, 271));
}

void SmallDialogsTest::gaugeCountsSteps()
{
    GaugeWindow g;
    g.start(8);
    g.show();
    g.setProgress(2);
    // 2 steps of 8 are shown as a percentage: 2 / 8 = 25%.
    QCOMPARE(g.gauge->text(), QStringLiteral("25%"));
    QCOMPARE(g.size(), QSize(688, 26));
}

void SmallDialogsTest::gridTexts_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("sort") << "Sort Ascending" << QStringLiteral("Сортировка по возрастанию");
    QTest::newRow("count") << "Count" << QStringLiteral("Количество");
    // The first letter is the Latin C on purpose: the test holds the table to its exact
    // characters, so a Cyrillic one here would fail.
    QTest::newRow("sum with latin C") << "Sum" << QStringLiteral("Cумма");
    QTest::newRow("assigned twice") << "Save &As..." << QStringLiteral("Сохранить &как...");
    QTest::newRow("none, last wording") << "None" << QStringLiteral("Ни один");
    QTest::newRow("all") << "(All)" << QStringLiteral("(Все)");
    QTest::newRow("custom") << "(Custom...)" << QStringLiteral("(Условие...)");
    QTest::newRow("blanks") << "(Blanks)" << QStringLiteral("(Пустые)");
    QTest::newRow("non blanks") << "(NonBlanks)" << QStringLiteral("(Не пустые)");
    // A known text with an empty translation gives an empty string; only a text the table does not
    // know comes back unchanged, as in the last row.
    QTest::newRow("use is empty") << "Use" << QString();
    QTest::newRow("third") << "third" << QStringLiteral("трерий");
    QTest::newRow("unknown keeps its wording") << "Frobnicate" << QStringLiteral("Frobnicate");
}

void SmallDialogsTest::gridTexts()
{
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QCOMPARE(gridtexts::tr(english), russian);
}

// After the start-up code (main() below installs the translators as the
// program's main() does) the texts of Qt's own file dialog and its
// questions come in Russian; the table keeps its wording of the buttons.
void SmallDialogsTest::standardDialogsSpeakRussian_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::newRow("look in") << "QFileDialog" << "Look in:";
    QTest::newRow("file name") << "QFileDialog" << "File &name:";
    QTest::newRow("files of type") << "QFileDialog" << "Files of type:";
    // A translation is looked up by its exact source text, so the line break and the %1 must stand
    // as they do in Qt.
    QTest::newRow("replace question") << "QFileDialog" << "%1 already exists.\nDo you want to replace it?";
    QTest::newRow("no such file") << "QFileDialog"
                                  << "%1\nFile not found.\nPlease verify the correct file name was given.";
}

void SmallDialogsTest::standardDialogsSpeakRussian()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    // translate() hands the source text back when it finds nothing, which is why equality means
    // failure below. The temporary byte arrays live until the end of this statement, long enough
    // for the pointers taken from them.
    const QString shown = QCoreApplication::translate(context.toLatin1().constData(), english.toUtf8().constData());
    QVERIFY2(shown != english, qPrintable(shown));
    bool cyrillic = false;
    // U+0400 to U+04FF is the Cyrillic block. One letter of it is enough, as placeholders, spaces
    // and punctuation lie outside.
    for (const QChar c : shown)
        cyrillic = cyrillic || (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF);
    QVERIFY2(cyrillic, qPrintable(shown));
    // The table's wording stays over Qt's own.
    QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "&OK"), gridtexts::tr(QStringLiteral("&OK")));
}

int main(int argc, char **argv)
{
    // The application object must exist before the translators are installed on it.
    QApplication a(argc, argv);
    gridtexts::install();
    gridtexts::install(); // a second call changes nothing
    // Qt's own edit menus speak the table's Russian.
    if (QCoreApplication::translate("QLineEdit", "&Undo") != QStringLiteral("&Отменить")
        || QCoreApplication::translate("QMessageBox", "&Yes") != QStringLiteral("&Да")
        || QCoreApplication::translate("SomethingElse", "in") != QStringLiteral("in")) {
        // The third condition checks the other side: a text under a context that is not Qt's must
        // come through unchanged. If any of the three fails, no test runs and the exit code says
        // so.
        qWarning("Qt's texts are not translated");
        return 1;
    }
    SmallDialogsTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_smalldialogs.moc"
