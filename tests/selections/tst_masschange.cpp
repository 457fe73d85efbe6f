// The mass change of account characteristics: which accounts change, what
// is reported, and that a refused or failed run changes nothing.
#include "selectionfixture.h"

#include "platform/accountfields.h"
#include "platform/formwidgets.h"
#include "platform/schema.h"
#include "platform/messages.h"
#include "selections/masschange.h"
#include "selections/masschangewindow.h"
#include "selections/reportaccounts.h"
#include "shell/numberedit.h"
#include "waitguard.h"
#include "screenfit.h"
#include "dbtest.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <csignal>

using namespace selections;
using namespace fixture;

namespace {

// Tests name rows by caption, so they do not depend on the order of the declaration. The match is
// exact, and an unknown caption ends the whole test program through qFatal, so callers use the
// index without checking it.
int rowIndex(const QString &caption)
{
    for (int i = 0; i < changeRows().size(); ++i)
        if (changeRows().at(i).caption == caption)
            return i;
    qFatal("no row %s", qPrintable(caption));
}

// Builds a request in which only the row of the given caption is ticked; the flag is set here, so
// v may arrive without it. To tick further rows a test assigns values(...) to their slots
// afterwards. User 1 is the user Base::start() makes current, and the one whose list a run through
// the list needs filled beforehand.
MassChangeRequest request(ChangeMode mode, const QString &caption, const ChangeValues &v, bool throughList = false)
{
    MassChangeRequest r;
    r.mode = mode;
    r.throughList = throughList;
    r.userId = 1;
    // The slots run parallel to changeRows(): slot i holds the values of row i. Slots left at
    // their defaults stay out of the report, which is why the tests can expect exactly one or two
    // report rows.
    r.values.resize(changeRows().size());
    r.values[rowIndex(caption)] = v;
    r.values[rowIndex(caption)].ticked = true;
    return r;
}

// Joins number and letters so that one comparison checks both columns. NULL letters are spelled
// out because the tests must tell them from an empty string: "5|<null>" against "5|". Without
// coalesce a NULL would turn the whole concatenation into NULL.
QString flat(int account)
{
    return text(QStringLiteral("select LS_KW_CIFRA || '|' || coalesce(LS_KW_BUKVA, '<null>') from T_LS where LS_NPP = ?"),
                {account});
}

int zone(int account)
{
    return int(scalar(QStringLiteral("select LS_ZONA_ID from T_LS where LS_NPP = ?"), {account}));
}

// Comes already ticked, so the result can go straight into a slot of a request that request() has
// built. The letters stay empty, which suits rows of a single column.
ChangeValues values(qint64 oldValue, qint64 newValue)
{
    ChangeValues v;
    v.ticked = true;
    v.oldValue = oldValue;
    v.newValue = newValue;
    return v;
}

// The first argument by which main() knows that the program was started again as the child of the
// kill test. It has to be recognised before the arguments reach QTest, which would reject it as an
// unknown option.
const char *kChildFlag = "--change-and-die";

} // namespace

// QTest runs init() and cleanup() around each test function, and around each data row of the
// functions that have a _data partner. Every case therefore gets its own databases, window
// registrations and message script, and may change settings or drop commands without affecting the
// next one.
class TestMassChange : public QObject {
    Q_OBJECT
    Base base;
    // Holds the answers queued for message boxes and records what was shown. Answers are used in
    // the order they were queued, so a test queues them before the click or call that brings the
    // messages up.
    std::unique_ptr<msg::Script> script;
    int house = 0;

private slots:
    void init()
    {
        base.start();
        script = std::make_unique<msg::Script>();
        // The house comes last because addHouse() writes through the connection that base.start()
        // opens.
        house = addHouse(1);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(): the script goes first, then the windows and
        // the connections.
        script.reset();
        base.stop();
    }

    // The rows are the declaration's "change" notes in their order, each a
    // column of the account's table; what users see of them: the zone first,
    // the kinds, the one box with its old name.
    void rowsFollowTheDeclaration()
    {
        QStringList declared;
        for (const accountfields::Field *f : accountfields::inOrder(accountfields::all(), accountfields::Catalogue::Change))
            declared << f->name();
        QStringList rows;
        for (const ChangeRow &r : changeRows()) {
            rows << r.columns.first();
            // Every column of the row is looked up in Firebird's own catalogue, including the
            // letters column, which the comparison with the declared names does not cover. A name
            // missing from T_LS fails with that name as the message.
            for (const QString &c : r.columns)
                QVERIFY2(scalar(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'T_LS' "
                                               "and rdb$field_name = ?"), {c}) == 1,
                         qPrintable(c));
            QVERIFY(!r.caption.isEmpty());
        }
        // Only the first column of each row was collected, because a row of number and letters has
        // two columns but a single "change" note.
        QCOMPARE(rows, declared);
        QCOMPARE(changeRows().first().columns, QStringList{"LS_ZONA_ID"});
        const ChangeRow &flatRow = changeRows().at(rowIndex(QStringLiteral("Квартира")));
        QCOMPARE(flatRow.columns, (QStringList{"LS_KW_CIFRA", "LS_KW_BUKVA"}));
        QCOMPARE(flatRow.kind, ChangeKind::NumberAndLetters);
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Адрес дома"))).picker, QStringLiteral("A_T_ADRES"));
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Тип зоны"))).picker, QStringLiteral("A_S_ZONA"));
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Количество антенн"))).kind, ChangeKind::Number);
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Есть еще жилье"))).kind, ChangeKind::YesNo);
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Центр. отопление"))).checkName,
                 QStringLiteral("CheckLS_CENTROTOPL"));
        QCOMPARE(changeRows().at(rowIndex(QStringLiteral("Лифт"))).checkName, QStringLiteral("Check_LS_LIFT"));
    }

    // A field of the account joins the mass change by one note; its row's
    // kind follows from the column.
    void aDeclaredFieldIsARowOfItsKind()
    {
        // Five columns make four rows: LS_PD_BUKVA has no "change" note and joins the row of
        // LS_PD_CIFRA. The order comes from the number in the note, not from the place in the
        // text, so LS_PODVAL with "change 10" is first although it is declared fourth.
        const QList<accountfields::Field> declaration = accountfields::read(schema::parseColumnList(QStringLiteral(
            "LS_KATEGOR_ID INTEGER DEFAULT -1, -- card lookup 200 \"Категория\"; change 30\n"
            "LS_PD_CIFRA INTEGER DEFAULT 0, -- card main 30 \"Подъезд\"; change 20\n"
            "LS_PD_BUKVA VARCHAR(3), -- card main 40 \"\"\n"
            "LS_PODVAL INTEGER DEFAULT 0, -- card yesno 300 \"Подвал\"; change 10 \"Есть подвал\"\n"
            "LS_KOL INTEGER DEFAULT 0 -- change 40 \"Количество\"")));
        const QList<ChangeRow> rows = changeRowsOf(declaration);
        QCOMPARE(rows.size(), 4);
        // A caption written in the "change" note wins over the card's: "Есть подвал" and not
        // "Подвал". LS_KATEGOR_ID gives none in its note, so its row takes the card's "Категория".
        QCOMPARE(rows.at(0).caption, QStringLiteral("Есть подвал"));
        QCOMPARE(rows.at(0).kind, ChangeKind::YesNo);
        QCOMPARE(rows.at(0).checkName, QStringLiteral("Check_LS_PODVAL"));
        QCOMPARE(rows.at(1).kind, ChangeKind::NumberAndLetters);
        QCOMPARE(rows.at(1).columns, (QStringList{"LS_PD_CIFRA", "LS_PD_BUKVA"}));
        QCOMPARE(rows.at(1).stem, QStringLiteral("PD"));
        QCOMPARE(rows.at(2).kind, ChangeKind::Reference);
        // Picker and stem both follow from the column name: LS_KATEGOR_ID gives the stem KATEGOR
        // and the picker A_S_KATEGOR.
        QCOMPARE(rows.at(2).picker, QStringLiteral("A_S_KATEGOR"));
        QCOMPARE(rows.at(2).stem, QStringLiteral("KATEGOR"));
        QCOMPARE(rows.at(2).caption, QStringLiteral("Категория"));
        // A "change" note is enough to make a row; LS_KOL has no card note at all.
        QCOMPARE(rows.at(3).kind, ChangeKind::Number);
        QCOMPARE(rows.at(3).number, 4);
    }

    // Mode 0 over a selection: only selected accounts that hold the old zone.
    void zoneOverASelectionChangesOnlyMatchingSelectedAccounts()
    {
        // The zones the book holds.
        for (int z = 1; z <= 7; ++z)
            run(QStringLiteral("insert into S_ZONA (ZONA_NPP, ZONA_ID, ZONA_NAME) values (?, ?, ?)"),
                {z, z, QStringLiteral("зона %1").arg(z)});
        // Only the first account meets both conditions. The second has enough rooms but zone 5,
        // the third has zone 4 but a single room, so a run that ignored either the selection or
        // the old value would change one account too many.
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 3, 4);
        const int b = addAccount(QStringLiteral("2"), house, 2, QString(), 3, 5);
        const int c = addAccount(QStringLiteral("3"), house, 3, QString(), 1, 4);
        const int s = addSelection(QStringLiteral("Большие"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        // The selection has to be worked out into the list of user 1 before the run, because the
        // request below goes through that list and does not name the selection itself.
        QVERIFY(FillReportAccountsMain(s, 1).done);
        ChangeValues v;
        v.oldValue = 4;
        v.newValue = 7;
        const MassChangeReport r = runMassChange(mainDb(), request(ChangeMode::Matching, QStringLiteral("Тип зоны"), v, true));
        QVERIFY(r.ran);
        // The report keeps two counts: accounts is how many the run covered, here the two with
        // more than 2 rooms, while changed is how many of them a row altered, here the one that
        // held zone 4.
        QCOMPARE(r.accounts, 2);
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows.first().changed, 1);
        QCOMPARE(zone(a), 7);
        QCOMPARE(zone(b), 5);
        QCOMPARE(zone(c), 4);
        QVERIFY(r.logLines().contains(QStringLiteral("Тип зоны: изменено л/с 1")));
        // Mode 1 on every account of the office.
        v.oldValue = -1;
        v.newValue = 0;
        // Without the list all three accounts are covered, and this mode does not look at the old
        // value, so zones 7, 5 and 4 all become 0. Zone 0 is accepted as a new value although it
        // is not among the zones inserted above.
        QCOMPARE(runMassChange(mainDb(), request(ChangeMode::Every, QStringLiteral("Тип зоны"), v)).rows.first().changed, 3);
        QCOMPARE(zone(b), 0);
        // The zone may be looked for as 0.
        v.oldValue = 0;
        v.newValue = 2;
        // The run before left every account at zone 0, so a search for 0 finds all three.
        QCOMPARE(runMassChange(mainDb(), request(ChangeMode::Matching, QStringLiteral("Тип зоны"), v)).rows.first().changed, 3);
    }

    // A zone no longer in the book (another user deleted it) is given to
    // no account: the row is skipped and the log says why; the others go on.
    void aDeletedZoneIsGivenToNoAccount()
    {
        run(QStringLiteral("insert into S_ZONA (ZONA_NPP, ZONA_ID, ZONA_NAME) values (3, 3, 'зона 3')"));
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 3, 4);
        run(QStringLiteral("delete from S_ZONA where ZONA_NPP = 3"));
        // In this mode the zone row would reach every account if it ran, so an unchanged zone
        // proves the skip. The aerials row is added to show that a skip concerns its own row and
        // does not stop the run.
        MassChangeRequest r = request(ChangeMode::Every, QStringLiteral("Тип зоны"), values(-1, 3));
        r.values[rowIndex(QStringLiteral("Количество антенн"))] = values(-1, 2);
        const MassChangeReport report = runMassChange(mainDb(), r);
        // A skipped row still takes its place in the report, marked as skipped, so two ticked rows
        // give two entries.
        QCOMPARE(report.rows.size(), 2);
        QVERIFY(report.rows.first().skipped);
        QCOMPARE(zone(a), 4);
        QCOMPARE(scalar(QStringLiteral("select LS_ANT from T_LS where LS_NPP = ?"), {a}), 2);
        QVERIFY(report.logLines().contains(
            QStringLiteral("Тип зоны: не заменено, Элемент справочника \"Зоны города\" под кодом 3 удален другим "
                           "пользователем. Изменения не записаны: выберите другой элемент.")));
    }

    void flatNumberAndLettersChangeTogether()
    {
        // Number and letters have to match together. The first account alone holds 5 and "а"; the
        // second shares only the number, the third only the letters, and the last two have number
        // 5 with no letters.
        const int fiveA = addAccount(QStringLiteral("1"), house, 5, QStringLiteral("а"));
        const int fiveB = addAccount(QStringLiteral("2"), house, 5, QStringLiteral("б"));
        const int sixA = addAccount(QStringLiteral("3"), house, 6, QStringLiteral("а"));
        const int five = addAccount(QStringLiteral("4"), house, 5);
        const int fiveEmpty = addAccount(QStringLiteral("5"), house, 5);
        // addAccount() stores empty letters as NULL, so the empty string has to be written by a
        // separate update.
        run(QStringLiteral("update T_LS set LS_KW_BUKVA = '' where LS_NPP = ?"), {fiveEmpty});
        ChangeValues v;
        v.oldValue = 5;
        v.oldLetters = QStringLiteral("а");
        v.newValue = 7;
        v.newLetters = QStringLiteral("б");
        MassChangeReport r = runMassChange(mainDb(), request(ChangeMode::Matching, QStringLiteral("Квартира"), v));
        QCOMPARE(r.rows.first().changed, 1);
        QCOMPARE(flat(fiveA), QStringLiteral("7|б"));
        QCOMPARE(flat(fiveB), QStringLiteral("5|б"));
        QCOMPARE(flat(sixA), QStringLiteral("6|а"));
        QCOMPARE(flat(five), QStringLiteral("5|<null>"));
        // Old letters left empty: flats without letters, NULL or empty.
        v.oldLetters.clear();
        v.newLetters = QStringLiteral("в");
        v.newValue = 9;
        r = runMassChange(mainDb(), request(ChangeMode::Matching, QStringLiteral("Квартира"), v));
        // The two changed are "5|<null>" and "5|". The flat "5|б" stays, because empty old letters
        // mean "has no letters" and not "any letters".
        QCOMPARE(r.rows.first().changed, 2);
        QCOMPARE(flat(five), QStringLiteral("9|в"));
        QCOMPARE(flat(fiveEmpty), QStringLiteral("9|в"));
        QCOMPARE(flat(fiveB), QStringLiteral("5|б"));
        // Mode 1: both columns on every account.
        v.newValue = 1;
        // The apostrophe checks that the letters reach the column unaltered; pasted into the text
        // of a statement it would end the string early.
        v.newLetters = QStringLiteral("а'");
        // The old number 5 and the empty old letters are still set from the search above, yet all
        // five accounts change: this mode ignores them.
        QCOMPARE(runMassChange(mainDb(), request(ChangeMode::Every, QStringLiteral("Квартира"), v)).rows.first().changed, 5);
        QCOMPARE(flat(sixA), QStringLiteral("1|а'"));
    }

    void valueTests_data()
    {
        // Each data row states whether the values are accepted for a row of that kind. In the mode
        // column 0 looks for the old value and 1 changes every account.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("oldValue");
        QTest::addColumn<int>("newValue");
        QTest::addColumn<bool>("runs");
        QTest::newRow("reference, mode 0, nothing to look for") << "Тип плиты" << 0 << -1 << 2 << false;
        // For an ordinary reference 0 counts as nothing chosen, just as -1 does. The zone is the
        // exception: further down, the same 0 is accepted as the value to look for.
        QTest::newRow("reference, mode 0, 0 to look for") << "Тип плиты" << 0 << 0 << 2 << false;
        QTest::newRow("reference, mode 0") << "Тип плиты" << 0 << 1 << 2 << true;
        // Mode 1 has no use for the old value, so an unchosen one does not stop the row.
        QTest::newRow("reference, mode 1, nothing to look for") << "Тип плиты" << 1 << -1 << 2 << true;
        QTest::newRow("reference, no new value") << "Тип плиты" << 1 << 1 << -1 << false;
        // A new house is needed in both modes, and neither 0 nor -1 counts as one.
        QTest::newRow("house, mode 1, no new house") << "Адрес дома" << 1 << -1 << 0 << false;
        QTest::newRow("house, mode 0, no new house") << "Адрес дома" << 0 << 1 << 0 << false;
        QTest::newRow("house, mode 1, cleared") << "Адрес дома" << 1 << -1 << -1 << false;
        QTest::newRow("house, mode 1") << "Адрес дома" << 1 << -1 << 2 << true;
        QTest::newRow("zone, mode 0, 0 to look for") << "Тип зоны" << 0 << 0 << 2 << true;
        QTest::newRow("zone, mode 0, nothing") << "Тип зоны" << 0 << -1 << 2 << false;
        // A plain number refuses 0 as the value to look for, while the yes/no and the
        // number-and-letters rows below accept it; for yes/no, 0 is the answer "no".
        QTest::newRow("number, mode 0, 0 to look for") << "Количество антенн" << 0 << 0 << 2 << false;
        QTest::newRow("number, mode 1") << "Количество антенн" << 1 << 0 << 2 << true;
        QTest::newRow("yes/no") << "Лифт" << 0 << 0 << 1 << true;
        QTest::newRow("number and letters") << "Этаж" << 0 << 0 << 0 << true;
    }
    void valueTests()
    {
        QFETCH(QString, caption);
        QFETCH(int, mode);
        QFETCH(int, oldValue);
        QFETCH(int, newValue);
        QFETCH(bool, runs);
        ChangeValues v;
        v.oldValue = oldValue;
        v.newValue = newValue;
        // valueRefusal() returns the reason for refusing, so an empty text means the row may run.
        // It is called directly, without a database run, and judges only the row, the values and
        // the mode.
        QCOMPARE(valueRefusal(changeRows().at(rowIndex(caption)), v, ChangeMode(mode)).isEmpty(), runs);
    }

    // "Адрес дома" ticked with no new house chosen (its field starts at 0):
    // refused like any unchosen reference, every account keeps its house.
    void anUnchosenNewHouseDetachesNoAccount_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("mode 0, the house looked for") << int(ChangeMode::Matching);
        QTest::newRow("mode 1, every account") << int(ChangeMode::Every);
    }
    void anUnchosenNewHouseDetachesNoAccount()
    {
        QFETCH(int, mode);
        const int a = addAccount(QStringLiteral("1"), house, 1);
        const int b = addAccount(QStringLiteral("2"), house, 2);
        // The house looked for is the one both accounts belong to, so in mode 0 as well both would
        // lose it if 0 were taken as a new house.
        MassChangeRequest r = request(ChangeMode(mode), QStringLiteral("Адрес дома"), values(house, 0));
        // The lift row is valid and has to go through, which shows that the refused house row does
        // not hold back the rest of the run.
        r.values[rowIndex(QStringLiteral("Лифт"))] = values(0, 1);
        const MassChangeReport report = runMassChange(mainDb(), r);
        QCOMPARE(report.rows.size(), 2);
        QVERIFY(report.rows.first().skipped);
        QVERIFY(report.logLines().contains(QStringLiteral("Адрес дома: не заменено, не выбрано новое значение")));
        for (int acc : {a, b}) {
            QCOMPARE(int(scalar(QStringLiteral("select LS_ADRES_ID from T_LS where LS_NPP = ?"), {acc})), house);
            QCOMPARE(int(scalar(QStringLiteral("select LS_LIFT from T_LS where LS_NPP = ?"), {acc})), 1);
        }
    }

    // The log window tells each skipped row and why.
    void windowRunsAsksAndReports()
    {
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 0, 4);
        // addAccount() does not write the lift, so its starting value is set here; the "no" it
        // stands for is the old value the window will look for.
        run(QStringLiteral("update T_LS set LS_LIFT = 0 where LS_NPP = ?"), {a});
        auto *w = windows::instanceAs<MassChangeWindow>(QStringLiteral("A_T_ZAMENALS"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Замена характеристик лицевых счетов"));
        w->show();
        // The window fits the smallest screen; its buttons are on it.
        QVERIFY(w->frameGeometry().height() <= 768 - 40);
        QVERIFY(w->frameGeometry().width() <= 1366);
        QVERIFY(w->runButton->isVisible());
        const int lift = rowIndex(QStringLiteral("Лифт"));
        const int stove = rowIndex(QStringLiteral("Тип плиты"));
        // In each pair of controls index 0 is the value to look for and index 1 the new one. Both
        // stay disabled until the row is ticked.
        QVERIFY(!w->rows[lift].yesNo[1]->isEnabled());
        w->rows[lift].check->click();
        QVERIFY(w->rows[lift].yesNo[0]->isEnabled() && w->rows[lift].yesNo[1]->isEnabled());
        // Only the new value is set. The old one stays at its first entry, "no", which the account
        // holds, so the row will match.
        w->rows[lift].yesNo[1]->setCurrentIndex(1);
        w->rows[stove].check->click(); // nothing chosen to look for: skipped

        // "No" changes nothing.
        script->answer(msg::Button::No);
        // One answer is enough here, because a "No" to the question ends the run before any
        // further message.
        w->runButton->click();
        QCOMPARE(int(scalar(QStringLiteral("select LS_LIFT from T_LS where LS_NPP = ?"), {a})), 0);

        // Clearing also drops the texts recorded so far, so the positions checked below count from
        // the start of the second run.
        script->clear();
        script->answer(msg::Button::Yes);
        script->answer(msg::Button::Ok);
        script->answer(msg::Button::No); // the lift is charged for: no recalculation now
        w->runButton->click();
        QCOMPARE(script->texts().size(), 3);
        QCOMPARE(script->texts().at(0),
                 QStringLiteral("Внимание! Будут изменены характеристики группы лицевых счетов. Возврат измененных "
                                "характеристик будет невозможен. Выполнить изменение?"));
        QCOMPARE(script->texts().at(1), QStringLiteral("Замена характеристик лицевых счетов выполнена"));
        QCOMPARE(script->texts().at(2), recalculationNotice({QStringLiteral("Лифт")}, true));
        QCOMPARE(int(scalar(QStringLiteral("select LS_LIFT from T_LS where LS_NPP = ?"), {a})), 1);
        const QStringList log = formRichText()->lines();
        QVERIFY(log.contains(QStringLiteral("Лифт: изменено л/с 1")));
        QVERIFY(log.contains(QStringLiteral("Тип плиты: не заменено, не выбрано значение, которое заменить")));
        formRichText()->hide();

        // "Обнулить все".
        w->selectionKey->setValue(3);
        // The name, the key and the change type are moved off their starting values first;
        // otherwise the checks after the click could pass without anything being cleared.
        w->selectionName->setText(QStringLiteral("x"));
        w->changeType->setCurrentIndex(1);
        w->clearButton->click();
        QVERIFY(!w->rows[lift].check->isChecked());
        QVERIFY(!w->rows[lift].yesNo[1]->isEnabled());
        QCOMPARE(w->rows[lift].yesNo[1]->currentIndex(), 0);
        QCOMPARE(w->selectionKey->value(), -1);
        QCOMPARE(w->changeType->currentIndex(), 0);
        QCOMPARE(w->rows[rowIndex(QStringLiteral("Адрес дома"))].key[0]->value(), -1);
        w->close();
    }

    // Opened as the menu opens it (modally), the mass change shows its
    // messages in front of what the user looks at: the result over the
    // window, the question of the recalculation over the log the result
    // opened from it.
    void theMessagesOpenInFront()
    {
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 0, 4);
        run(QStringLiteral("update T_LS set LS_LIFT = 0 where LS_NPP = ?"), {a});
        windows::registerAction(QStringLiteral("N186"), [] {});
        // A QPointer turns null when its widget is destroyed, so the later check of it shows both
        // that the handler ran and that the window still exists when the owners are compared.
        QPointer<QWidget> window;
        // The handler must be in place before windows::open(), which does not return while the
        // modal window is up. All work on the window therefore happens in here, including queuing
        // the answers before the click.
        testsupport::onNextModal([&](QWidget *m) {
            auto *w = qobject_cast<MassChangeWindow *>(m);
            // A failed QVERIFY leaves only this lambda. The pointer above then stays null, and the
            // check after the window has closed fails too.
            QVERIFY(w);
            window = w;
            w->clearAll();
            const MassChangeWindow::RowControls &r = w->rows[rowIndex(QStringLiteral("Лифт"))];
            r.check->setChecked(true);
            r.yesNo[0]->setCurrentIndex(0);
            r.yesNo[1]->setCurrentIndex(1);
            script->answer(msg::Button::Yes);
            script->answer(msg::Button::Ok);
            script->answer(msg::Button::No);
            w->runButton->click();
        });
        QVERIFY(windows::open(QStringLiteral("A_T_ZAMENALS")));
        windows::unregister(QStringLiteral("N186"));
        QCOMPARE(int(scalar(QStringLiteral("select LS_LIFT from T_LS where LS_NPP = ?"), {a})), 1);
        const QList<msg::Shown> shown = script->shown();
        QCOMPARE(shown.size(), 3);
        QVERIFY(window);
        QCOMPARE(shown.at(0).owner.data(), window.data());
        QCOMPARE(shown.at(1).text, QStringLiteral("Замена характеристик лицевых счетов выполнена"));
        QCOMPARE(shown.at(1).owner.data(), window.data());
        QCOMPARE(shown.at(2).text, recalculationNotice({QStringLiteral("Лифт")}, true));
        // QCOMPARE wants both sides of the same type, so the log window is cast to the QWidget
        // pointer the owner is held as.
        QCOMPARE(shown.at(2).owner.data(), static_cast<QWidget *>(formRichText()));
        formRichText()->hide();
    }

    // A change of what the charges read is told, and the full recalculation
    // offered: until it runs, the charges and an ЕПД printed before stand as
    // they were. A characteristic the charges do not read, or a row that
    // changed no account, says nothing more.
    void aChangeTheChargesReadOffersTheRecalculation_data()
    {
        // The last column says whether the notice must appear. Two things have to hold for it: the
        // charges read the characteristic, and at least one account changed. The last row fails
        // only the second, as it looks for lift 1 while the account has 0.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("oldValue");
        QTest::addColumn<int>("newValue");
        QTest::addColumn<bool>("told");
        QTest::newRow("lift") << QStringLiteral("Лифт") << 0 << 1 << true;
        QTest::newRow("aerials") << QStringLiteral("Количество антенн") << 2 << 3 << true;
        QTest::newRow("closed account") << QStringLiteral("Закрытый л/с") << 0 << 1 << true;
        QTest::newRow("zone: not charged") << QStringLiteral("Тип зоны") << 4 << 6 << false;
        QTest::newRow("emergency flat: not charged") << QStringLiteral("Аварийная кв-ра") << 0 << 1 << false;
        QTest::newRow("lift: no account holds the old value") << QStringLiteral("Лифт") << 1 << 0 << false;
    }
    void aChangeTheChargesReadOffersTheRecalculation()
    {
        QFETCH(QString, caption);
        QFETCH(int, oldValue);
        QFETCH(int, newValue);
        QFETCH(bool, told);
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 0, 4);
        // These are the old values the data rows look for: lift 0, aerials 2, not closed, not an
        // emergency flat. Zone 4 is already set by addAccount().
        run(QStringLiteral("update T_LS set LS_LIFT = 0, LS_ANT = 2, LS_ZAS = 0, LS_AVARIAKW = 0 where LS_NPP = ?"), {a});
        int recalculations = 0;
        // The recalculation's command only counts its calls here, so the test sees whether it was
        // started without running it.
        windows::registerAction(QStringLiteral("N186"), [&recalculations] { ++recalculations; });
        auto *w = windows::instanceAs<MassChangeWindow>(QStringLiteral("A_T_ZAMENALS"));
        w->clearAll();
        const MassChangeWindow::RowControls &r = w->rows[rowIndex(caption)];
        r.check->setChecked(true);
        // Side 0 is the old value and side 1 the new one. A row has only the controls of its kind
        // and the other pointers are null, so one loop can fill rows of every kind.
        for (int side = 0; side < 2; ++side) {
            const int v = side == 0 ? oldValue : newValue;
            if (r.yesNo[side])
                r.yesNo[side]->setCurrentIndex(v);
            if (r.number[side])
                r.number[side]->setValue(v);
            if (r.key[side])
                r.key[side]->setValue(v);
        }
        // Asked: "No" leaves the charges for later, "Yes" recalculates now.
        for (const msg::Button answer : {msg::Button::No, msg::Button::Yes}) {
            script->clear();
            script->answer(msg::Button::Yes);
            script->answer(msg::Button::Ok);
            // Where no notice is due this third answer goes unused, and the count of two texts
            // below proves that nothing asked for it.
            script->answer(answer);
            w->run();
            const QStringList texts = script->texts();
            QCOMPARE(texts.value(1), QStringLiteral("Замена характеристик лицевых счетов выполнена"));
            if (!told) {
                QCOMPARE(texts.size(), 2);
                QCOMPARE(recalculations, 0);
                QVERIFY(!formRichText()->lines().join(QLatin1Char(' ')).contains(QStringLiteral("перерасчета")));
                // The answer makes no difference when nothing is asked, so the second pass is left
                // out.
                break;
            }
            QCOMPARE(texts.size(), 3);
            QCOMPARE(texts.at(2), recalculationNotice({caption}, true));
            QVERIFY(texts.at(2).contains(QStringLiteral("ЕПД")));
            QCOMPARE(script->shown().at(2).buttons, int(msg::Button::Yes) | int(msg::Button::No));
            // The count runs on through both passes. "No" comes first and leaves it at 0, so the 1
            // after "Yes" can only come from that pass.
            QCOMPARE(recalculations, answer == msg::Button::Yes ? 1 : 0);
            // The log keeps it too, beside the counts.
            QVERIFY(formRichText()->lines().contains(recalculationNotice({caption}, false).section(QLatin1Char('\n'), 1)));
            // Back to the old value for the second run.
            run(QStringLiteral("update T_LS set LS_LIFT = 0, LS_ANT = 2, LS_ZAS = 0 where LS_NPP = ?"), {a});
        }
        // Without the recalculation in the program: told, nothing asked.
        if (told) {
            windows::unregister(QStringLiteral("N186"));
            script->clear();
            script->answer(msg::Button::Yes);
            w->run();
            // Only the opening question has an answer queued, yet all three messages are recorded.
            // The notice now carries a single OK button, as there is no command left to offer.
            QCOMPARE(script->texts().size(), 3);
            QCOMPARE(script->texts().at(2), recalculationNotice({caption}, false));
            QCOMPARE(script->shown().at(2).buttons, int(msg::Button::Ok));
        }
        formRichText()->hide();
    }

    // The rows the notice names are exactly those whose columns the
    // calculation of charges reads: the procedures of the calculation as the
    // database holds them.
    void theChargedRowsAreThoseTheCalculationReads()
    {
        // The source text of the procedures whose names start with RASHET_ is read from Firebird's
        // system table, so the check follows the calculation as it stands in the database and
        // needs no second list of columns.
        fb::Query q(&mainDb());
        q.setSql(QStringLiteral("select RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE from RDB$PROCEDURES "
                                "where RDB$PROCEDURE_NAME starting with 'RASHET_'"));
        q.open();
        QString engine;
        for (q.first(); !q.eof(); q.next())
            engine += q.field(1).toString() + QLatin1Char('\n');
        q.transaction()->commit();
        // Makes sure that source text really arrived. With an empty text every charged row would
        // be listed as "marked, not read", which would hide the real cause.
        QVERIFY(engine.contains(QStringLiteral("LS_LIFT")));
        QStringList wrong;
        for (const ChangeRow &row : changeRows()) {
            // A row counts as read if any of its columns is, so for number and letters one of the
            // two is enough. The pattern matches whole words, and since an underscore is a word
            // character, a column is not found inside a longer name that begins with it.
            bool read = false;
            for (const QString &column : row.columns)
                read = read || engine.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(column)));
            // Differences in both directions are collected before the test fails, so one run names
            // every row whose mark has to be mended.
            if (read != row.charged)
                wrong << QStringLiteral("%1 (%2): %3").arg(row.caption, row.columns.join(QLatin1Char(',')),
                                                            read ? QStringLiteral("read, not marked") : QStringLiteral("marked, not read"));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A count typed wrong is refused by its field before the question; the
    // mended one changes the accounts.
    void typedCountsAreCheckedBeforeTheQuestion()
    {
        const int a = addAccount(QStringLiteral("1"), house);
        run(QStringLiteral("update T_LS set LS_ANT = 2 where LS_NPP = ?"), {a});
        auto *w = windows::instanceAs<MassChangeWindow>(QStringLiteral("A_T_ZAMENALS"));
        w->clearAll();
        w->show();
        // The keys typed below go to a field that has the focus, and a field can take it only in
        // the active window.
        QApplication::setActiveWindow(w);
        const MassChangeWindow::RowControls &r = w->rows[rowIndex(QStringLiteral("Количество антенн"))];
        r.check->click();
        // Sends real key presses, so the field's own check meets the text as a user types it.
        // Selecting everything first makes the new text replace the old one.
        auto type = [](QLineEdit *field, const QString &typed) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, typed);
        };
        type(r.number[0], QStringLiteral("2,5"));
        type(r.number[1], QStringLiteral("3"));
        // One answer serves the refusal. The single recorded text then shows that the question
        // about changing the accounts was never reached.
        script->answer(msg::Button::Ok);
        w->runButton->click();
        QCOMPARE(script->texts().size(), 1);
        QVERIFY2(script->texts().first().startsWith(QStringLiteral("В поле \"Количество антенн (что заменить)\"")),
                 qPrintable(script->texts().first()));
        // The refused text stays in the field, so the user can mend it and need not type it again.
        QCOMPARE(r.number[0]->text(), QStringLiteral("2,5"));
        QCOMPARE(int(scalar(QStringLiteral("select LS_ANT from T_LS where LS_NPP = ?"), {a})), 2);

        type(r.number[0], QStringLiteral("2"));
        script->answer(msg::Button::Yes);
        script->answer(msg::Button::Ok);
        w->runButton->click();
        QCOMPARE(int(scalar(QStringLiteral("select LS_ANT from T_LS where LS_NPP = ?"), {a})), 3);
        formRichText()->hide();
        w->close();
    }

    void archiveDatabaseRefuses()
    {
        const int a = addAccount(QStringLiteral("1"), house, 1, QString(), 0, 4);
        auto *w = windows::instanceAs<MassChangeWindow>(QStringLiteral("A_T_ZAMENALS"));
        w->clearAll();
        const int z = rowIndex(QStringLiteral("Тип зоны"));
        w->rows[z].check->setChecked(true);
        // The account holds zone 4, so these values would change it if the run were let through;
        // the unchanged zone is therefore proof of the refusal.
        w->rows[z].key[0]->setValue(4);
        w->rows[z].key[1]->setValue(6);
        app().ArchiveMode = true;
        script->answer(msg::Button::Ok);
        w->run();
        // The refusal is the only message: in an archive database the question is not even asked.
        QCOMPARE(script->texts(), QStringList{"В архивной базе нельзя делать изменения"});
        QCOMPARE(zone(a), 4);
        app().ArchiveMode = false;
        // With a selection that lists nobody: the question, then nothing.
        const int s = addSelection(QStringLiteral("Никто"));
        // The account has 0 rooms, so a condition of more than 100 leaves the selection empty.
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 100);
        w->selectionKey->setValue(s);
        script->clear();
        script->answer(msg::Button::Yes);
        w->run();
        // Only the question was shown. With nobody to change, there is no message that the change
        // was carried out.
        QCOMPARE(script->texts().size(), 1);
        QCOMPARE(zone(a), 4);
    }

    void failureHalfwayChangesNothing()
    {
        QList<int> accounts;
        for (int i = 0; i < 5; ++i)
            accounts << addAccount(QString::number(i), house, i, QString(), 0, 4);
        // Three rows are ticked and the lift is the one that fails, after the zone and the
        // aerials. If those were committed row by row, the accounts would be left with zone 8 and
        // three aerials.
        MassChangeRequest r = request(ChangeMode::Every, QStringLiteral("Тип зоны"), values(-1, 8));
        r.values[rowIndex(QStringLiteral("Количество антенн"))] = values(0, 3);
        r.values[rowIndex(QStringLiteral("Лифт"))] = values(0, 1);
        // The run calls this hook with the caption of each row it comes to, and with "commit"
        // before the end, as the kill test uses it. An exception thrown from it stands for a
        // failure at that point.
        const auto failAtLift = [](const QString &step) {
            if (step == QStringLiteral("Лифт"))
                throw fb::Error(QStringLiteral("сбой"));
        };
        QVERIFY_THROWS_EXCEPTION(fb::Error, runMassChange(mainDb(), r, {}, failAtLift));
        for (int a : accounts) {
            QCOMPARE(zone(a), 4);
            QCOMPARE(int(scalar(QStringLiteral("select LS_ANT from T_LS where LS_NPP = ?"), {a})), 0);
        }
        // A server error in the middle likewise.
        fb::executeDdl(mainDb(), QStringLiteral("create exception NO_LIFT 'лифт не меняется'"));
        // The trigger objects only when the lift's value really differs, so the updates of the
        // zone and the aerials pass and the error arises in the server at the lift.
        fb::executeDdl(mainDb(), QStringLiteral("create trigger T_LS_NO_LIFT for T_LS before update as begin "
                                                "if (new.LS_LIFT <> old.LS_LIFT) then exception NO_LIFT; end"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, runMassChange(mainDb(), r));
        for (int a : accounts)
            QCOMPARE(zone(a), 4);
    }

    // The process dies before each row's update and before the commit: the
    // next start finds every account as it was.
    void killedMidwayChangesNothing()
    {
        QList<int> accounts;
        for (int i = 0; i < 3; ++i)
            accounts << addAccount(QString::number(i), house, i, QString(), 0, 4);
        const QString path = mainDb().databaseName();
        // The three steps cover a death before anything is written, between the two updates, and
        // after both but before they are committed.
        for (const char *step : {"Тип зоны", "Количество антенн", "commit"}) {
            // Both connections are closed while the child works and opened again afterwards, so
            // the checks read what is really stored and not what an older transaction still sees.
            mainDb().close();
            chargesDb().close();
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), path, QString::fromUtf8(step)});
            QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
            // Qt reports a child ended by a signal as CrashExit. A normal exit would mean the
            // child never came to the named step, and the unchanged accounts would then prove
            // nothing.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            mainDb().open();
            chargesDb().open();
            for (int a : accounts) {
                QCOMPARE(zone(a), 4);
                QCOMPARE(int(scalar(QStringLiteral("select LS_ANT from T_LS where LS_NPP = ?"), {a})), 0);
            }
        }
    }
};

// The child of the kill test: zone 8 and three antennas on every account,
// dying (SIGKILL) at the named step.
static int changeAndDie(char **argv)
{
    // QCoreApplication keeps a reference to argc, so the variable has to outlive it. The value 1
    // hides the child's own arguments from Qt.
    static int argc = 1;
    QCoreApplication a(argc, argv);
    fb::Database main(QString::fromLocal8Bit(argv[2]));
    // Connection parameters have to be set before open(). UTF8 is the character set the connection
    // uses for its texts.
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    main.open();
    MassChangeRequest r;
    r.mode = ChangeMode::Every;
    // The request is filled directly and not through request(), and it does not go through a list,
    // so all accounts are covered.
    r.values.resize(changeRows().size());
    r.values[rowIndex(QStringLiteral("Тип зоны"))] = values(-1, 8);
    r.values[rowIndex(QStringLiteral("Количество антенн"))] = values(0, 3);
    const QString step = QString::fromUtf8(argv[3]);
    // SIGKILL cannot be caught, so no destructor runs and no rollback is sent from here; undoing
    // the unfinished work is left to the database.
    runMassChange(main, r, {}, [step](const QString &at) {
        if (at == step)
            ::raise(SIGKILL);
    });
    // Reached only if no step had the given name. The exit is then a normal one, which the
    // parent's check for a crash turns into a failure.
    main.close();
    return 0;
}

int main(int argc, char **argv)
{
    // Four arguments are the program, the flag, the database path and the step. The child branches
    // off before QApplication is made, as it opens no window.
    if (argc == 4 && qstrcmp(argv[1], kChildFlag) == 0)
        return changeAndDie(argv);
    // The laptop's screen the office works on.
    QTemporaryDir screen;
    // The screen has to be prepared before QApplication is constructed, since Qt sets up its
    // screens at that point. The folder is declared first and so is removed only after the
    // application is gone.
    if (!testsupport::useLaptopScreen(screen.path()))
        return 2;
    QApplication a(argc, argv);
    TestMassChange t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_masschange.moc"
