// An edit window made of the shared form services, driven by keys as a user
// would: captions by mode, the change mark, blank dates, clearing for a new
// row, lookup keys, the Enter walk and the date check.
#include "shell/appcontext.h"
#include "shell/editdialog.h"
#include "shell/formservices.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"

#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// A resident-like card: key, name, birth date, citizenship lookup, a count,
// a flag, a choice and a memo; the loaded row is whatever the test puts in `row`.
class CardWindow : public EditDialogBase {
public:
    struct Row {
        QString fam;
        QDate born;
        int gosudId = -1;
        QString gosudName;
        int count = 0;
    };

    explicit CardWindow(bool withKeyEdit = true)
    {
        setObjectName(QStringLiteral("A_T_GILEC_E"));
        auto *layout = new QVBoxLayout(this);
        pages = new QTabWidget(this);
        auto *page1 = new QWidget;
        auto *page2 = new QWidget;
        pages->addTab(page1, QStringLiteral("Основное"));
        pages->addTab(page2, QStringLiteral("Прочее"));
        layout->addWidget(pages);
        auto *l1 = new QVBoxLayout(page1);
        nppLabel = new QLabel(QStringLiteral("NPP"), page1);
        l1->addWidget(nppLabel);
        nppEdit = new QSpinBox(page1);
        nppEdit->setObjectName(QStringLiteral("GILEC_NPP"));
        nppEdit->setRange(-1, 1000000);
        nppEdit->setEnabled(false);
        l1->addWidget(nppEdit);
        famEdit = new QLineEdit(page1);
        famEdit->setObjectName(QStringLiteral("GILEC_FAM"));
        forms::setColourRole(famEdit, forms::ImportantRole);
        l1->addWidget(famEdit);
        imyaEdit = new QLineEdit(page1);
        imyaEdit->setObjectName(QStringLiteral("GILEC_IMYA"));
        l1->addWidget(imyaEdit);
        bornEdit = new BlankDateEdit(page1);
        bornEdit->setObjectName(QStringLiteral("GILEC_DATER"));
        l1->addWidget(bornEdit);
        if (withKeyEdit) {
            gosudKey = new QSpinBox(page1);
            gosudKey->setObjectName(QStringLiteral("GILEC_GOSUD_ID"));
            gosudKey->setRange(-1, 1000000);
            gosudKey->hide();
        }
        gosudName = new LookupEdit(page1);
        gosudName->setObjectName(QStringLiteral("GOSUD_NAME"));
        l1->addWidget(gosudName);
        countEdit = new QSpinBox(page1);
        countEdit->setObjectName(QStringLiteral("GILEC_KOL"));
        countEdit->setRange(0, 99);
        l1->addWidget(countEdit);
        flag = new QCheckBox(QStringLiteral("Владелец"), page1);
        flag->setObjectName(QStringLiteral("GILEC_PRVLAD"));
        l1->addWidget(flag);
        kind = new QComboBox(page1);
        kind->setObjectName(QStringLiteral("GILEC_KIND"));
        kind->addItems({QStringLiteral("нет"), QStringLiteral("да")});
        l1->addWidget(kind);
        auto *l2 = new QVBoxLayout(page2);
        memo = new QPlainTextEdit(page2);
        memo->setObjectName(QStringLiteral("GILEC_PRIM"));
        l2->addWidget(memo);
        connect(gosudName, &LookupEdit::buttonClicked, this, [this] { ++lookupOpened; });
    }

    QTabWidget *pages;
    QLabel *nppLabel;
    QSpinBox *nppEdit;
    QLineEdit *famEdit;
    QLineEdit *imyaEdit;
    BlankDateEdit *bornEdit;
    QSpinBox *gosudKey = nullptr;
    LookupEdit *gosudName;
    QSpinBox *countEdit;
    QCheckBox *flag;
    QComboBox *kind;
    QPlainTextEdit *memo;

    Row row;
    int loads = 0;
    int lookupOpened = 0;
    QList<bool> writes; // true for insert

protected:
    void loadRow() override { ++loads; }
    void showRow() override
    {
        nppEdit->setValue(EditNpp);
        famEdit->setText(row.fam);
        bornEdit->setDate(row.born);
        if (gosudKey)
            gosudKey->setValue(row.gosudId);
        gosudName->setText(row.gosudName);
        countEdit->setValue(row.count);
    }
    void writeRow(bool insert) override
    {
        writes << insert;
        if (insert)
            nppEdit->setValue(77);
    }
};

// Types text of any alphabet, one key press and release per character.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key(key), QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key(key), QString(ch), Qt::NoModifier);
    }
}

const QString dateMessage = QStringLiteral("Вы неверно указали дату!!! ");

} // namespace

class FormServicesTest : public QObject {
    Q_OBJECT

private slots:
    void captionFollowsMode_data();
    void captionFollowsMode();
    void typingMarksCaption();
    void letterCaseAloneIsNoChange();
    void movingTextBetweenFieldsIsNoChange();
    void blankDateStaysBlank();
    void clearingForNewRow();
    void saveByModeAndMarkComesBack();
    void closeWithChangesAsks();
    void editModeCaption_data();
    void editModeCaption();
    void checkDateText_data();
    void checkDateText();
    void enterWalksAndDateCheckHoldsFocus();
    void impossibleDateKeepsLastGoodValue();
    void letterInNumberFieldIsDropped();
    void lookupKeys();
    void lookupDeleteWithoutKeyEdit();
    void snapshotSeesListItemsAndLeavesScanFieldOut();
    void firstFocusAndFirstPage();
    void gridSetup();
    void furtherPagesWaitForTheRow();
    void findInGridGoesRound();
    void lookupPairHelper();
};

void FormServicesTest::captionFollowsMode_data()
{
    QTest::addColumn<int>("npp");
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("loads");
    QTest::newRow("new") << -1 << true << QStringLiteral("Жильцы (новый)") << 0;
    QTest::newRow("new ignores mode") << -1 << false << QStringLiteral("Жильцы (новый)") << 0;
    QTest::newRow("edit") << 5 << true << QStringLiteral("Жильцы (изменить)") << 1;
    QTest::newRow("copy") << 5 << false << QStringLiteral("Жильцы (новый)") << 1;
}

void FormServicesTest::captionFollowsMode()
{
    QFETCH(int, npp);
    QFETCH(bool, editMode);
    QFETCH(QString, caption);
    QFETCH(int, loads);
    CardWindow w;
    w.row.fam = QStringLiteral("Иванов");
    w.EditNpp = npp;
    w.EditMode = editMode;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.show();
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.loads, loads);
    QCOMPARE(w.famEdit->text(), loads ? QStringLiteral("Иванов") : QString());
    // A copy saves as a new row.
    msg::Script script;
    w.save();
    QCOMPARE(w.writes, QList<bool>{npp == -1 || !editMode});
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
}

void FormServicesTest::typingMarksCaption()
{
    CardWindow w;
    w.EditNpp = 3;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.row.fam = QStringLiteral("Петров");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    // A key that changes nothing leaves the caption.
    QTest::keyClick(w.famEdit, Qt::Key_End);
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    typeText(w.famEdit, QStringLiteral("а"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
    // The mark comes once.
    typeText(w.famEdit, QStringLiteral("б"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
    // Typing back the values of the show does not take the mark away.
    QTest::keyClick(w.famEdit, Qt::Key_Backspace);
    QTest::keyClick(w.famEdit, Qt::Key_Backspace);
    QCOMPARE(w.famEdit->text(), QStringLiteral("Петров"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
}

void FormServicesTest::letterCaseAloneIsNoChange()
{
    CardWindow w;
    w.EditNpp = 3;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.row.fam = QStringLiteral("Петров");
    w.show();
    w.famEdit->setText(QStringLiteral("ПЕТРОВ"));
    QTest::keyClick(w.famEdit, Qt::Key_Home);
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    w.famEdit->setText(QStringLiteral("петрова"));
    QTest::keyClick(w.famEdit, Qt::Key_Home);
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
}

void FormServicesTest::movingTextBetweenFieldsIsNoChange()
{
    CardWindow w;
    w.show();
    w.famEdit->setText(QStringLiteral("Иванов"));
    w.imyaEdit->setText(QStringLiteral("Иван"));
    const QString before = forms::formValuesSnapshot(&w);
    w.famEdit->setText(QStringLiteral("Ивано"));
    w.imyaEdit->setText(QStringLiteral("вИван"));
    QCOMPARE(forms::formValuesSnapshot(&w), before);
    // A memo takes no part.
    w.memo->setPlainText(QStringLiteral("примечание"));
    QCOMPARE(forms::formValuesSnapshot(&w), before);
    w.flag->setChecked(true);
    QVERIFY(forms::formValuesSnapshot(&w) != before);
}

void FormServicesTest::blankDateStaysBlank()
{
    msg::Script script;
    CardWindow w;
    w.EditNpp = 4;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.row.fam = QStringLiteral("Сидоров"); // no birth date
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.bornEdit->maskText(), BlankDateEdit::blankText);
    QVERIFY(!w.bornEdit->date().isValid());
    // Enter through the blank date: accepted without a word, still blank.
    w.bornEdit->setFocus();
    QTest::keyClick(w.bornEdit, Qt::Key_Return);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(QApplication::focusWidget() != w.bornEdit);
    QCOMPARE(w.bornEdit->maskText(), BlankDateEdit::blankText);
    QVERIFY(!w.bornEdit->date().isValid());
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    // A date typed and rubbed out again leaves it blank.
    w.bornEdit->setFocus();
    w.bornEdit->home(false);
    QTest::keyClicks(w.bornEdit, QStringLiteral("01022003"));
    QCOMPARE(w.bornEdit->date(), QDate(2003, 2, 1));
    w.bornEdit->selectAll();
    QTest::keyClick(w.bornEdit, Qt::Key_Delete);
    QCOMPARE(w.bornEdit->maskText(), BlankDateEdit::blankText);
    QVERIFY(!w.bornEdit->date().isValid());
    // After a load the empty date shows the blank mask, not a date.
    forms::showBlankDates(&w);
    QCOMPARE(w.bornEdit->displayText(), QStringLiteral("  .  .    "));
}

void FormServicesTest::clearingForNewRow()
{
    CardWindow w;
    w.EditNpp = 9;
    w.row = {QStringLiteral("Орлов"), QDate(1970, 5, 6), 12, QStringLiteral("Россия"), 3};
    w.show();
    w.flag->setChecked(true);
    w.kind->setCurrentIndex(1);
    QCOMPARE(w.gosudKey->value(), 12);
    forms::clearFormForNew(&w);
    QCOMPARE(w.gosudKey->value(), -1);
    QCOMPARE(w.nppEdit->value(), 0);
    QCOMPARE(w.countEdit->value(), 0);
    QCOMPARE(w.countEdit->minimum(), 0);
    QCOMPARE(w.famEdit->text(), QString());
    QCOMPARE(w.gosudName->text(), QString());
    QVERIFY(!w.bornEdit->date().isValid());
    QCOMPARE(w.bornEdit->maskText(), BlankDateEdit::blankText);
    QVERIFY(!w.flag->isChecked());
    QCOMPARE(w.kind->currentIndex(), -1);
    QCOMPARE(w.nppLabel->text(), QStringLiteral("Код"));
    // The important field wears the important colour of the settings (0x00BBGGRR).
    app().EditColorImportant = 0x00112233;
    forms::clearFormForNew(&w);
    QCOMPARE(w.famEdit->palette().color(QPalette::Base), QColor(0x33, 0x22, 0x11));
}

void FormServicesTest::saveByModeAndMarkComesBack()
{
    msg::Script script;
    CardWindow w;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (новый)"));
    typeText(w.famEdit, QStringLiteral("Кузнецов"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (новый) *"));
    QVERIFY(w.save());
    QCOMPARE(w.writes, QList<bool>{true});
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    QCOMPARE(w.nppEdit->value(), 77);
    // The snapshot is still that of the show: the next key marks again.
    QTest::keyClick(w.famEdit, Qt::Key_End);
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
    QVERIFY(w.save());
    QCOMPARE(w.writes, (QList<bool>{true, false}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
}

void FormServicesTest::closeWithChangesAsks()
{
    CardWindow w;
    w.CallerCaption = QStringLiteral("Жильцы");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    typeText(w.famEdit, QStringLiteral("Х"));
    {
        msg::Script script;
        script.answer(msg::Button::Cancel);
        QTest::keyClick(w.famEdit, Qt::Key_Escape);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Сохранить изменения ?")});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
        QVERIFY(w.isVisible());
        QVERIFY(w.writes.isEmpty());
    }
    {
        msg::Script script;
        script.answer(msg::Button::Yes); // saves and stays open
        w.close();
        QVERIFY(w.isVisible());
        QCOMPARE(w.writes, QList<bool>{true});
        QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить)"));
    }
    {
        // No mark now: closing asks nothing.
        msg::Script script;
        w.close();
        QVERIFY(script.shown().isEmpty());
        QVERIFY(!w.isVisible());
    }
    {
        msg::Script script;
        w.show();
        QTest::keyClicks(w.famEdit, QStringLiteral("Y"));
        script.answer(msg::Button::No);
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.writes.size(), 1);
    }
}

void FormServicesTest::editModeCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("edit") << QStringLiteral("Улицы (изменить)") << QStringLiteral("Улицы (изменить)");
    QTest::newRow("edit marked") << QStringLiteral("Улицы (изменить) *") << QStringLiteral("Улицы (изменить)");
    QTest::newRow("new") << QStringLiteral("Улицы (новый)") << QStringLiteral("Улицы (изменить)");
    QTest::newRow("new marked") << QStringLiteral("Улицы (новый) *") << QStringLiteral("Улицы (изменить)");
}

void FormServicesTest::editModeCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    QCOMPARE(forms::editModeCaption(caption), expected);
}

void FormServicesTest::checkDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("blank") << QStringLiteral("  .  .    ") << true;
    QTest::newRow("first day of 1900") << QStringLiteral("01.01.1900") << true;
    QTest::newRow("ordinary") << QStringLiteral("29.02.2004") << true;
    QTest::newRow("last day of 1899") << QStringLiteral("31.12.1899") << false;
    QTest::newRow("31 february") << QStringLiteral("31.02.2005") << false;
    QTest::newRow("29 february of a plain year") << QStringLiteral("29.02.2005") << false;
    QTest::newRow("month 13") << QStringLiteral("01.13.2005") << false;
    QTest::newRow("blank in a digit") << QStringLiteral("1 .01.2000") << false;
    QTest::newRow("day blank") << QStringLiteral("  .01.2000") << false;
    QTest::newRow("year blank") << QStringLiteral("01.01.    ") << false;
    QTest::newRow("short year") << QStringLiteral("01.01.05  ") << false;
}

void FormServicesTest::checkDateText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    msg::Script script;
    QCOMPARE(forms::checkDateText(text), ok);
    if (ok) {
        QVERIFY(script.shown().isEmpty());
    } else {
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text, dateMessage);
        QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
        QCOMPARE(script.shown().first().icon, msg::Icon::Warning);
    }
}

void FormServicesTest::enterWalksAndDateCheckHoldsFocus()
{
    msg::Script script;
    CardWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(QApplication::focusWidget(), w.famEdit);
    QTest::keyClick(w.famEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.imyaEdit);
    QTest::keyClick(w.imyaEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.bornEdit);
    w.bornEdit->home(false);
    QTest::keyClicks(w.bornEdit, QStringLiteral("310220"));
    QTest::keyClick(w.bornEdit, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{dateMessage});
    QCOMPARE(QApplication::focusWidget(), w.bornEdit);
    QTest::keyClick(w.bornEdit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.bornEdit);
    QCOMPARE(script.texts().size(), 2);
    // A good date lets the walk go on, back and forth.
    w.bornEdit->selectAll();
    QTest::keyClicks(w.bornEdit, QStringLiteral("28022005"));
    QTest::keyClick(w.bornEdit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.imyaEdit);
    QCOMPARE(w.bornEdit->date(), QDate(2005, 2, 28));
    QCOMPARE(script.texts().size(), 2);
    // On through the lookup name, the number, the check box and the choice;
    // the hidden key is passed over.
    w.gosudName->setFocus();
    const QList<QWidget *> order{w.countEdit, w.flag, w.kind};
    for (QWidget *next : order) {
        QTest::keyClick(w.focusWidget(), Qt::Key_Return);
        QCOMPARE(w.focusWidget(), next);
    }
    QTest::keyClick(w.focusWidget(), Qt::Key_Enter, Qt::ShiftModifier);
    QCOMPARE(w.focusWidget(), w.flag);
    QTest::keyClick(w.focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(w.focusWidget(), w.countEdit);
    QTest::keyClick(w.focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(w.focusWidget(), w.gosudName);
    // A date set as text is the value too.
    w.bornEdit->setText(QStringLiteral("03.04.2001"));
    QCOMPARE(w.bornEdit->date(), QDate(2001, 4, 3));
}

void FormServicesTest::impossibleDateKeepsLastGoodValue()
{
    msg::Script script;
    CardWindow w;
    w.EditNpp = 2;
    w.row.born = QDate(2010, 10, 10);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.bornEdit->setFocus();
    w.bornEdit->selectAll();
    QTest::keyClicks(w.bornEdit, QStringLiteral("31022005"));
    QCOMPARE(w.bornEdit->date(), QDate(2010, 10, 10));
    w.bornEdit->selectAll();
    QTest::keyClicks(w.bornEdit, QStringLiteral("15061899"));
    QCOMPARE(w.bornEdit->date(), QDate(2010, 10, 10));
    QTest::keyClick(w.bornEdit, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{dateMessage});
}

void FormServicesTest::letterInNumberFieldIsDropped()
{
    msg::Script script;
    CardWindow w;
    w.EditNpp = 2;
    w.row.count = 4;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.countEdit->setFocus();
    typeText(w.countEdit, QStringLiteral("ж"));
    QCOMPARE(w.countEdit->value(), 4);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!w.windowTitle().endsWith(QLatin1Char('*')));
}

void FormServicesTest::lookupKeys()
{
    msg::Script script;
    CardWindow w;
    w.EditNpp = 2;
    w.row.gosudId = 8;
    w.row.gosudName = QStringLiteral("Россия");
    w.CallerCaption = QStringLiteral("Жильцы");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.gosudName->setFocus();
    // Typed characters never reach the name.
    QTest::keyClicks(w.gosudName, QStringLiteral("abc"));
    QCOMPARE(w.gosudName->text(), QStringLiteral("Россия"));
    QTest::keyClick(w.gosudName, Qt::Key_F4);
    QCOMPARE(w.lookupOpened, 1);
    QTest::keyClick(w.gosudName, Qt::Key_Delete);
    QCOMPARE(w.gosudName->text(), QString());
    QCOMPARE(w.gosudKey->value(), -1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Жильцы (изменить) *"));
    // Again on the empty field: nothing, no message.
    QTest::keyClick(w.gosudName, Qt::Key_Delete);
    QCOMPARE(w.gosudKey->value(), -1);
    QVERIFY(script.shown().isEmpty());
}

void FormServicesTest::lookupDeleteWithoutKeyEdit()
{
    CardWindow w(false);
    w.show();
    w.gosudName->setText(QStringLiteral("Украина"));
    w.countEdit->setValue(5);
    forms::lookupComboKeyDown(&w, w.gosudName, Qt::Key_Delete);
    QCOMPARE(w.gosudName->text(), QString());
    QCOMPARE(w.countEdit->value(), 5);
}

void FormServicesTest::snapshotSeesListItemsAndLeavesScanFieldOut()
{
    QWidget form;
    auto *list = new QListWidget(&form);
    list->addItems({QStringLiteral("один"), QStringLiteral("два")});
    auto *scan = new QLineEdit(&form);
    scan->setObjectName(QStringLiteral("EditScanOplat"));
    const QString before = forms::formValuesSnapshot(&form);
    list->item(1)->setText(QStringLiteral("три"));
    QVERIFY(forms::formValuesSnapshot(&form) != before);
    // In the payment card the barcode field is left out; elsewhere it counts.
    const QString plain = forms::formValuesSnapshot(&form);
    scan->setText(QStringLiteral("4600123"));
    QVERIFY(forms::formValuesSnapshot(&form) != plain);
    form.setObjectName(QStringLiteral("A_T_OPLATLS_E"));
    scan->clear();
    const QString payment = forms::formValuesSnapshot(&form);
    scan->setText(QStringLiteral("4600123"));
    QCOMPARE(forms::formValuesSnapshot(&form), payment);
}

void FormServicesTest::firstFocusAndFirstPage()
{
    CardWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.pages->setCurrentIndex(1);
    w.memo->setFocus();
    forms::focusFirstEdit(&w);
    QCOMPARE(w.pages->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), w.famEdit); // the disabled key is passed over
}

void FormServicesTest::gridSetup()
{
    QTableView grid;
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    forms::setupGrid(&grid);
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!grid.verticalHeader()->isVisibleTo(&grid));
    QVERIFY(grid.isSortingEnabled());
    QVERIFY(grid.showGrid());
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
}

void FormServicesTest::furtherPagesWaitForTheRow()
{
    msg::Script script;
    CardWindow w;
    w.guardPages(w.pages);
    w.CallerCaption = QStringLiteral("Жильцы");
    w.show();
    script.answer(msg::Button::No);
    w.pages->setCurrentIndex(1);
    QCOMPARE(w.pages->currentIndex(), 0);
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().first().text.startsWith(QStringLiteral("Для того, чтобы редактировать")));
    QVERIFY(w.writes.isEmpty());
    script.answer(msg::Button::Yes);
    w.pages->setCurrentIndex(1);
    QCOMPARE(w.pages->currentIndex(), 0);
    QCOMPARE(w.writes, QList<bool>{true});
    // The row is written: the page opens without a question.
    w.pages->setCurrentIndex(1);
    QCOMPARE(w.pages->currentIndex(), 1);
    QCOMPARE(script.shown().size(), 2);
}

void FormServicesTest::findInGridGoesRound()
{
    QStandardItemModel model(3, 2);
    const char *cells[3][2] = {{"1", "Тверская"}, {"2", "Арбат"}, {"3", "Тверской бульвар"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
    QTableView grid;
    grid.setModel(&model);
    forms::setupGrid(&grid);
    forms::setupGrid(&grid); // twice: still one find command
    QCOMPARE(grid.findChildren<QShortcut *>().size(), 1);
    QCOMPARE(forms::findInGrid(&grid, QStringLiteral("тверск")), 0);
    QCOMPARE(forms::findInGrid(&grid, QStringLiteral("тверск")), 2);
    QCOMPARE(forms::findInGrid(&grid, QStringLiteral("тверск")), 0);
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(forms::findInGrid(&grid, QStringLiteral("Полянка")), -1);
    QCOMPARE(grid.currentIndex().row(), 0);
}

void FormServicesTest::lookupPairHelper()
{
    QWidget form;
    const forms::LookupPair p = forms::makeLookupPair(&form, QStringLiteral("LS_ZONA_ID"), QStringLiteral("ZONA_NAME"));
    QCOMPARE(p.key->value(), -1);
    QVERIFY(p.key->isHidden());
    QVERIFY(p.name->isReadOnly());
    p.key->setValue(5);
    p.name->setText(QStringLiteral("Центр"));
    forms::lookupComboKeyDown(&form, p.name, Qt::Key_Delete);
    QCOMPARE(p.key->value(), -1);
    QCOMPARE(p.name->text(), QString());
    // Other keys change nothing.
    p.key->setValue(5);
    forms::lookupComboKeyDown(&form, p.name, Qt::Key_A);
    QCOMPARE(p.key->value(), 5);
}

QTEST_MAIN(FormServicesTest)
#include "tst_formservices.moc"
