// Penalties: the periods a new accrual starts from, the formulas to the
// thousandth (halves to even, a fallen balance giving 0 and its notice), the
// values read automatically per account and share; the three editors driven
// as a user drives them (a row without an account or with a sum of 0 is
// refused, a typed account brings its own shares, three-decimal sums, blank
// dates stored as no date, the payment link and the carried balances kept);
// the lists' account filter; and the ledger rounding each penalty sum once.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/moneyedit.h"
#include "payments/penaltyrules.h"
#include "payments/penaltywindows.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

// Replaces the field's text through real key events, so whatever the field does on a key press
// happens as it would for a user. selectAll() makes the first key overwrite the old text; an empty
// text sends no keys and leaves the field as it was.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Looks a window up by its registered name, so registerAllWindows() must have run first. The test
// works on the pointer the registry returns and does not delete it.
template <typename T> T *window(const char *name)
{
    return windows::instanceAs<T>(QLatin1String(name));
}

// Opens one of the three penalty editors through their common base. An npp of -1 means a new row;
// a stored key with editMode true edits that row, and with editMode false starts a new row copied
// from it. The fields are set before show() so that the opening editor finds them. ParentKey is
// cleared so that no account is imposed, unlike the editor opened from the docked list in
// listsFilterByAccount.
PenaltyEditor *openEditor(const char *name, int npp, bool editMode = true)
{
    auto *ed = window<PenaltyEditor>(name);
    ed->EditNpp = npp;
    ed->EditMode = editMode;
    ed->CallerCaption = QStringLiteral("Пени");
    ed->Caller = nullptr;
    ed->ParentKey.reset();
    ed->show();
    return ed;
}

// The flag has to be set before close(), because tests close editors whose fields have changed and
// nobody is there to answer a question about it.
void closeEditor(PenaltyEditor *ed)
{
    ed->CloseWithoutAsking = true;
    ed->close();
}

// Gives the account one resident and a share of 1/2 owned by that resident, and returns the
// share's key. The resident goes in first because the share row stores its key. The name,
// patronymic and fraction used here reappear in the captions that aTypedAccountBringsItsOwnShares
// expects.
int shareOf(int account, const char *surname)
{
    const int gilec = key(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                                         "values (?, ?, 'Анна', 'Ивановна') returning GILEC_NPP"),
                          {account, QString::fromUtf8(surname)});
    return key(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_NOMER, DOLI_CHISL, DOLI_ZNAM, DOLI_GILEC_ID) "
                              "values (?, 1, 1, 2, ?) returning DOLI_NPP"),
               {account, gilec});
}

// Joins each caption with the key at the same index, as "caption=key". shareBox and shareKeys are
// parallel lists, so one comparison checks the texts, the keys and that the two stay in step.
QStringList shareTexts(PenaltyEditor *ed)
{
    QStringList out;
    for (int i = 0; i < ed->shareBox->count(); ++i)
        out << ed->shareBox->itemText(i) + QLatin1Char('=') + ed->shareKeys->itemText(i);
    return out;
}

} // namespace

// Qt Test calls the private slots itself: initTestCase() once, then init() and cleanup() around
// each test, and around each data row of a test that has a _data() slot. Every row therefore
// starts with its own Databases object and a newly created account 1001, and no test may count on
// rows left by another.
class TestPenalties : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Key of account 1001, not its number; init() sets it again for each test because the account
    // is created anew.
    int m_account = 0;

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // The databases must exist before account() can insert into them.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_account = account(QStringLiteral("1001"));
    }
    // Also runs after a failed check, which leaves the test function at once and may leave an
    // editor open. The windows are closed before m_db is reset, so that none is still open on
    // databases that are gone. Names without an instance are skipped.
    void cleanup()
    {
        for (const char *n : {"A_T_PENI_OPLAT_E", "A_T_PENI_IN_E", "A_T_PENI_NACH_E", "A_T_PENI_OPLAT", "A_T_PENI_IN",
                              "A_T_PENI_NACH", "A_T_PENI_NACH_LS"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n))) {
                // Lists are not EditDialogBase, so the cast gives null for them and they are
                // simply closed.
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                // Takes the window off the screen even if it refused to close.
                w->hide();
            }
        m_db.reset();
    }

    // Months count from 0, so 2 is March. The debt period lies two months before the current one
    // and the days period one month before: March 2024 gives January for the debt and February,
    // with its 29 days, for the days. The January and February rows cross the year boundary by two
    // months and by one.
    void newAccrualsStartFromTheTwoMonthsBefore_data()
    {
        QTest::addColumn<int>("month0");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("debt");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("labels");
        QTest::newRow("March 2024") << 2 << 2024 << "01.01.2024-31.01.2024" << "01.02.2024-29.02.2024"
                                    << "за Февраль 2024|за Январь 2024";
        QTest::newRow("January 2025") << 0 << 2025 << "01.11.2024-30.11.2024" << "01.12.2024-31.12.2024"
                                      << "за Декабрь 2024|за Ноябрь 2024";
        QTest::newRow("February 2025") << 1 << 2025 << "01.12.2024-31.12.2024" << "01.01.2025-31.01.2025"
                                       << "за Январь 2025|за Декабрь 2024";
    }
    void newAccrualsStartFromTheTwoMonthsBefore()
    {
        QFETCH(int, month0);
        QFETCH(int, year);
        QFETCH(QString, debt);
        QFETCH(QString, days);
        QFETCH(QString, labels);
        const PenaltyPeriods p = penaltyPeriods({month0, year});
        // Writes a period as "first-last", the same form in which the editor's two date fields are
        // joined further down, so one expected string serves both checks.
        auto range = [](const billing::Period &x) {
            return x.firstDay().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('-')
                   + x.lastDay().toString(QStringLiteral("dd.MM.yyyy"));
        };
        QCOMPARE(range(p.b), debt);
        QCOMPARE(range(p.p), days);
        // The label of P, the later month, comes first, so the labels stand in the opposite order
        // to the debt and days columns.
        QCOMPARE(p.pLabel + QLatin1Char('|') + p.bLabel, labels);

        // The editor of a new accrual shows them.
        app().CurrentPeriodMonth = month0;
        app().CurrentPeriodYear = year;
        PenaltyEditor *ed = openEditor("A_T_PENI_NACH_E", -1);
        auto *accrual = qobject_cast<PenaltyAccrualEditor *>(ed);
        QVERIFY(accrual);
        QCOMPARE(accrual->debtFirst->text() + QLatin1Char('-') + accrual->debtLast->text(), debt);
        QCOMPARE(accrual->daysFirst->text() + QLatin1Char('-') + accrual->daysLast->text(), days);
        QCOMPARE(accrual->periodPLabel->text() + QLatin1Char('|') + accrual->periodBLabel->text(), labels);
        closeEditor(ed);
    }

    // The penalty is base x rate x days / 30000. For 1.5, 1 day and 10 that is 0.0005, a tie that
    // goes to the even 0.000; 4.5 gives 0.0015 and so 0.002. The 13 % row is a tie as well: 1215 x
    // 13 x 31 / 30000 = 16.3215, which becomes 16.322. A base of -1000 would give -9, but the
    // result is 0.000 with the negative flag set.
    void formulasGiveThousandths_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("penalty");
        QTest::addColumn<bool>("negative");
        QTest::newRow("the debt of 1000") << "9.000" << 30 << "1000.000" << "9.000" << false;
        QTest::newRow("with an opening penalty of 100") << "9.000" << 30 << "1100.000" << "9.900" << false;
        QTest::newRow("a half goes to the even") << "1.5" << 1 << "10" << "0.000" << false;
        QTest::newRow("and up to the even") << "4.5" << 1 << "10" << "0.002" << false;
        QTest::newRow("13 % for 31 days") << "13" << 31 << "1215" << "16.322" << false;
        QTest::newRow("a fallen balance") << "9.000" << 30 << "-1000.000" << "0.000" << true;
    }
    void formulasGiveThousandths()
    {
        QFETCH(QString, rate);
        QFETCH(int, days);
        QFETCH(QString, base);
        QFETCH(QString, penalty);
        QFETCH(bool, negative);
        const PenaltyResult r = penaltyByFormula(*Decimal::parse(rate), days, *Decimal::parse(base));
        QCOMPARE(r.penalty.toString(3), penalty);
        QCOMPARE(r.negative, negative);
        // The automatic base is the later balance less the earlier one plus the opening penalty:
        // 2000 - 1000 + 100 = 1100. It does not depend on the data row and is merely checked again
        // with each.
        QCOMPARE(automaticBase(dec("2000"), dec("1000"), dec("100")), dec("1100"));
    }

    // Follows one accrual from the stored balances through filling, both computations, undoing and
    // saving to reopening. The steps build on each other: each one relies on the field values left
    // by the one before.
    void theAccrualEditorFillsComputesAndSaves()
    {
        app().CurrentPeriodMonth = 2;
        app().CurrentPeriodYear = 2024;
        // The rate of 9 set here is the one readAutomaticValues() and fillAutomatically() must
        // find. Month 2 is March, so the balances inserted below for months 1 and 0 are those of
        // periods P and B.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, "
                                        "GLOBAL_SETTINGS_YEAR = 2024, GLOBAL_SETTINGS_STAVKAREFEN = 9"));
        const int part = shareOf(m_account, "Жукова");
        // Opening balances of February (P) and January (B) 2024, the account's
        // rows and its share's; opening penalties likewise.
        for (const auto &[month, doli, sum] : {std::tuple{1, 0, "2000.00"}, std::tuple{0, 0, "1000.00"},
                                              std::tuple{1, part, "700.00"}, std::tuple{0, part, "900.00"}})
            testsupport::run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, "
                                            "KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, KOPLATE_SALDO_IN) "
                                            "values (?, ?, 2024, ?, ?)"),
                             {m_account, month, doli, dec(sum)}, &app().IBDatabaseNach);
        testsupport::run(QStringLiteral("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID) "
                                        "values (?, 100.000, -1)"),
                         {m_account});
        // Share -1 asks for the account as a whole. Its balances are stored in T_KOPLATE under
        // share 0, while its opening penalty is stored under -1, so the reader has to match both.
        // The 29 days are those of February 2024.
        const AutomaticValues v =
            readAutomaticValues(app().IBDatabase1, app().IBDatabaseNach, m_account, -1, {2, 2024});
        QCOMPARE(v.days, 29);
        QCOMPARE(v.rate.toString(3), QStringLiteral("9.000"));
        QCOMPARE(v.balanceP.toString(3) + QLatin1Char('|') + v.balanceB.toString(3) + QLatin1Char('|')
                     + v.penaltyIn.toString(3),
                 QStringLiteral("2000.000|1000.000|100.000"));
        // The share gets its own balances. It has no opening penalty row, so that value is 0 and
        // the account's 100 is not taken instead.
        const AutomaticValues s =
            readAutomaticValues(app().IBDatabase1, app().IBDatabaseNach, m_account, part, {2, 2024});
        QCOMPARE(s.balanceP.toString(3) + QLatin1Char('|') + s.balanceB.toString(3) + QLatin1Char('|')
                     + s.penaltyIn.toString(3),
                 QStringLiteral("700.000|900.000|0.000"));

        // Collects the texts of messages shown from here on, so that they can be compared below.
        msg::Script script;
        auto *ed = qobject_cast<PenaltyAccrualEditor *>(openEditor("A_T_PENI_NACH_E", -1));
        type(ed->account->numberEdit, QStringLiteral("1001"));
        QCOMPARE(ed->accountKey->value(), m_account);
        // A rate and a day count unlike the automatic ones, so that the fill visibly replaces them
        // and restorePrevious() has something distinct to bring back.
        setMoney(ed->rateEdit, dec("5"));
        ed->daysEdit->setValue(3);
        ed->fillAutomatically();
        QCOMPARE(ed->daysEdit->value(), 29);
        // The fill sets the balances to 2000 and 1000, and the debt becomes their difference.
        QCOMPARE(moneyValue(ed->debtEdit).toString(3), QStringLiteral("1000.000")); // follows the balances
        // Changed by hand after the fill, which shows that the computation uses the field and not
        // the days of the period.
        ed->daysEdit->setValue(30);
        ed->computeAutomatic(); // (2000 - 1000 + 100) x 9 x 30 / 30000
        QCOMPARE(moneyValue(ed->sumEdit).toString(3), QStringLiteral("9.900"));
        // The manual computation takes the debt field as its base and leaves the opening penalty
        // out, hence 9.000 and not 9.900.
        ed->computeManual(); // 1000 x 9 x 30 / 30000
        QCOMPARE(moneyValue(ed->sumEdit).toString(3), QStringLiteral("9.000"));
        // All five values come back.
        ed->restorePrevious();
        // What returns is the state before the fill, 3 days, and not the 30 typed after it.
        QCOMPARE(ed->daysEdit->value(), 3);
        QCOMPARE(moneyValue(ed->rateEdit).toString(3) + QLatin1Char('|') + moneyValue(ed->balancePEdit).toString(3)
                     + QLatin1Char('|') + moneyValue(ed->balanceBEdit).toString(3),
                 QStringLiteral("5.000|0.000|0.000"));
        // The share's balance fell: no penalty, and the user is told.
        ed->shareBox->setCurrentIndex(1);
        QCOMPARE(ed->shareKey(), part);
        ed->fillAutomatically();
        // For the share the base is 700 - 900 + 0 = -200, so the sum is 0. The script must hold
        // exactly one notice, which also proves that the earlier computations gave none.
        ed->computeAutomatic();
        QCOMPARE(moneyValue(ed->sumEdit).toString(3), QStringLiteral("0.000"));
        QCOMPARE(script.texts(), QStringList{kNegativePenaltyNotice});
        // Saved with what the fields hold; a blank date is no date.
        setMoney(ed->sumEdit, dec("12.345"));
        ed->daysLast->clearDate();
        QVERIFY(ed->save());
        // The 29 days come from the second fill, after restorePrevious() had put 3 back. The debt
        // is stored negative, 700 - 900 = -200, although the penalty for it was 0. The empty last
        // column is the cleared date.
        QCOMPARE(rows(QStringLiteral("select PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, PENI_NACH_SUMMA, PENI_NACH_KOLDNZ, "
                                     "PENI_NACH_NACH_IN_SUMMA, PENI_NACH_NACHPRED_IN_SUMMA, PENI_NACH_ZADOLJ, "
                                     "PENI_NACH_DOLGFIRST, PENI_NACH_DAYLAST from T_PENI_NACH")),
                 QStringList{QStringLiteral("%1|%2|12.345|29|700.000|900.000|-200.000|01.01.2024|").arg(m_account).arg(part)});
        closeEditor(ed);

        // Reopened, the stored values and share; the debt as stored.
        testsupport::run(QStringLiteral("update T_PENI_NACH set PENI_NACH_ZADOLJ = 5.5"));
        // The debt of 5.5 put in the table disagrees with the stored balances, whose difference is
        // -200, so the check below fails if opening the editor works the debt out again.
        ed = qobject_cast<PenaltyAccrualEditor *>(
            openEditor("A_T_PENI_NACH_E", int(scalar(QStringLiteral("select PENI_NACH_NPP from T_PENI_NACH")))));
        QCOMPARE(ed->shareKey(), part);
        QCOMPARE(moneyValue(ed->debtEdit).toString(3), QStringLiteral("5.500"));
        QVERIFY(ed->daysLast->date().isNull());
        closeEditor(ed);
    }

    void editorsRefuseRowsWithoutAccountOrSum_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("payments") << "A_T_PENI_OPLAT_E";
        QTest::newRow("opening penalties") << "A_T_PENI_IN_E";
        QTest::newRow("accruals") << "A_T_PENI_NACH_E";
    }
    // Runs the same steps on all three editors through PenaltyEditor: a sum without an account, an
    // account with a sum of 0, then a row that is complete.
    void editorsRefuseRowsWithoutAccountOrSum()
    {
        QFETCH(QString, editor);
        msg::Script script;
        PenaltyEditor *ed = openEditor(editor.toLatin1().constData(), -1);
        setMoney(ed->sumEdit, dec("1.5"));
        QVERIFY(!ed->save());
        type(ed->account->numberEdit, QStringLiteral("1001"));
        setMoney(ed->sumEdit, dec("0"));
        QVERIFY(!ed->save());
        // Each refusal names the field to fill, as its label reads.
        const QString start = QStringLiteral("Не заполнены все обязательные для заполнения поля: ");
        // The accrual editor labels its sum differently from the other two, and the message has to
        // follow the label.
        const QString sum = editor == QLatin1String("A_T_PENI_NACH_E") ? QStringLiteral("\"Пеня\"") : QStringLiteral("\"Вх. Пеня\"");
        // Each attempt lacks one field, so each message names just that one: first the account,
        // then the sum.
        const QStringList expected{start + QStringLiteral("\"Л/с\""), start + sum};
        QVERIFY2(script.texts() == expected, qPrintable(script.texts().join(QLatin1Char('|'))));
        // After a refusal the focus goes to the field to fill. focusWidget() asks the editor
        // itself, so the window need not be the active one.
        QCOMPARE(ed->focusWidget(), static_cast<QWidget *>(ed->sumEdit));
        // Derives the table from the window name: "A_T_PENI_IN_E" loses its last two characters
        // and its first two and becomes "T_PENI_IN". Dropping two more below gives the column
        // prefix "PENI_IN".
        const QString table = editor.chopped(2).mid(2);
        // Neither refused save may leave a row behind; this has to be checked before the valid
        // save below adds one.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + table), qint64(0));
        setMoney(ed->sumEdit, dec("1.005"));
        QVERIFY(ed->save());
        QCOMPARE(rows(QStringLiteral("select %1_SUMMA, %1_NOMLS_ID from %2").arg(table.mid(2), table)),
                 QStringList{QStringLiteral("1.005|%1").arg(m_account)});
        closeEditor(ed);
    }

    void aTypedAccountBringsItsOwnShares()
    {
        // Both accounts get a share, but this one alone has the field set to 4. That is what
        // changes its first entry from "нет долей в л.с." with key -1 to "доля не выбрана" with
        // key 0.
        testsupport::run(QStringLiteral("update T_LS set LS_PRIVAT_ID = 4 where LS_NPP = ?"), {m_account});
        const int part = shareOf(m_account, "Жукова");
        const int other = account(QStringLiteral("2002"));
        const int foreign = shareOf(other, "Орлова");
        PenaltyEditor *ed = openEditor("A_T_PENI_OPLAT_E", -1);
        // Before an account is typed the list already holds one entry, so shareKey() has a value
        // to give.
        QCOMPARE(shareTexts(ed), QStringList{QStringLiteral("нет долей в л.с.=-1")});
        type(ed->account->numberEdit, QStringLiteral("2002"));
        QCOMPARE(shareTexts(ed), (QStringList{QStringLiteral("нет долей в л.с.=-1"),
                                              QStringLiteral("владелец Орлова Анна Ивановна, доля1/2 доля=%1").arg(foreign)}));
        // Selects the share of account 2002, so that the change of account has something to drop.
        // Afterwards the key must be 0 and not that foreign share, which would otherwise be saved
        // with the wrong account.
        ed->shareBox->setCurrentIndex(1);
        type(ed->account->numberEdit, QStringLiteral("1001"));
        QCOMPARE(ed->accountKey->value(), m_account);
        QCOMPARE(shareTexts(ed), (QStringList{QStringLiteral("доля не выбрана=0"),
                                              QStringLiteral("владелец Жукова Анна Ивановна, доля1/2 доля=%1").arg(part)}));
        QCOMPARE(ed->shareKey(), 0);
        // A number of no account: the label says so and the key is 0.
        type(ed->account->numberEdit, QStringLiteral("77"));
        QCOMPARE(ed->accountKey->value(), 0);
        QCOMPARE(ed->account->addressLabel->text(), QStringLiteral("Нет л.с. за № 77"));
        closeEditor(ed);
    }

    void storedLinksAndBalancesAreKept()
    {
        // A row a payment booked keeps its link through an edit; a copy has none.
        const int booked = key(QStringLiteral("insert into T_PENI_OPLAT (PENI_OPLAT_NOMLS_ID, PENI_OPLAT_SUMMA, "
                                              "PENI_OPLAT_DOLI_ID, PENI_OPLAT_REESTR_NOMPP, PENI_OPLAT_REESTR_DATE, "
                                              "PENI_OPLAT_PAY_REESTR_ID, PENI_OPLAT_OPLATLS_ID) values (?, 5, -1, "
                                              "'17', '2010-03-15', 33, 77) returning PENI_OPLAT_NPP"),
                               {m_account});
        PenaltyEditor *ed = openEditor("A_T_PENI_OPLAT_E", booked);
        setMoney(ed->sumEdit, dec("6.125"));
        QVERIFY(ed->save());
        closeEditor(ed);
        // Opened after the edit was saved, so the copy starts from 6.125 and not from the original
        // 5.
        ed = openEditor("A_T_PENI_OPLAT_E", booked, false);
        QVERIFY(ed->save());
        closeEditor(ed);
        // Both rows have the sum 6.125, so the fifth column decides the order: the copy with link
        // 0 comes before the edited row with 77. The copy still carries the register's number,
        // date and key; the link alone is dropped.
        QCOMPARE(rows(QStringLiteral("select PENI_OPLAT_SUMMA, PENI_OPLAT_REESTR_NOMPP, PENI_OPLAT_REESTR_DATE, "
                                     "PENI_OPLAT_PAY_REESTR_ID, PENI_OPLAT_OPLATLS_ID from T_PENI_OPLAT order by 1, 5")),
                 (QStringList{QStringLiteral("6.125|17|15.03.2010|33|0"), QStringLiteral("6.125|17|15.03.2010|33|77")}));
        // A new row: no register, no date.
        ed = openEditor("A_T_PENI_OPLAT_E", -1);
        type(ed->account->numberEdit, QStringLiteral("1001"));
        setMoney(ed->sumEdit, dec("1"));
        QVERIFY(ed->save());
        closeEditor(ed);
        // The sum of 1 picks out the new row, since the other two hold 6.125. Without a register
        // the key is -1, while the missing payment link is 0.
        QCOMPARE(rows(QStringLiteral("select PENI_OPLAT_REESTR_DATE, PENI_OPLAT_PAY_REESTR_ID, PENI_OPLAT_OPLATLS_ID "
                                     "from T_PENI_OPLAT where PENI_OPLAT_SUMMA = 1")),
                 QStringList{QStringLiteral("|-1|0")});

        // The balances an opening penalty carries: kept, copied, 0 for a new row.
        const int carried = key(QStringLiteral("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID, "
                                               "PENI_IN_NACHNACHTO, PENI_IN_NACHNACHTOPRED) values (?, 3, -1, 250.5, 120) "
                                               "returning PENI_IN_NPP"),
                                {m_account});
        ed = openEditor("A_T_PENI_IN_E", carried);
        setMoney(ed->sumEdit, dec("4"));
        QVERIFY(ed->save());
        closeEditor(ed);
        // The copy must take over both balances as well as the sum of 4 just saved, unlike a
        // payment's copy, which drops its link.
        ed = openEditor("A_T_PENI_IN_E", carried, false);
        QVERIFY(ed->save());
        closeEditor(ed);
        ed = openEditor("A_T_PENI_IN_E", -1);
        type(ed->account->numberEdit, QStringLiteral("1001"));
        setMoney(ed->sumEdit, dec("9"));
        QVERIFY(ed->save());
        closeEditor(ed);
        // Ordered by key, the rows come as edited, copied and new. The balances have two decimals
        // where the sum has three.
        QCOMPARE(rows(QStringLiteral("select PENI_IN_SUMMA, PENI_IN_NACHNACHTO, PENI_IN_NACHNACHTOPRED from T_PENI_IN "
                                     "order by PENI_IN_NPP")),
                 (QStringList{QStringLiteral("4.000|250.50|120.00"), QStringLiteral("4.000|250.50|120.00"),
                              QStringLiteral("9.000|0.00|0.00")}));
    }

    // Covers the free-standing list, where the user types the account, and then the docked one,
    // where the caller fixes it.
    void listsFilterByAccount()
    {
        const int other = account(QStringLiteral("2002"));
        for (const auto &[acc, sum] : {std::pair{m_account, "1.111"}, std::pair{m_account, "2.222"}, std::pair{other, "4.000"}})
            testsupport::run(QStringLiteral("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID) "
                                            "values (?, ?, -1)"),
                             {acc, dec(sum)});
        auto *list = window<PenaltyList>("A_T_PENI_IN");
        list->show();
        QCOMPARE(list->rowCount(), 3);
        // The footer adds up the rows in the list, 1.111 + 2.222 + 4.000, and shows a decimal
        // comma. With the filter on account 1001 it must drop to 3,333 along with the row count.
        QCOMPARE(list->footer->sumText(QStringLiteral("PENI_IN_SUMMA")), QStringLiteral("7,333"));
        type(list->filter->numberEdit, QStringLiteral("1001"));
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->footer->sumText(QStringLiteral("PENI_IN_SUMMA")), QStringLiteral("3,333"));
        // A number of no account leaves the list as it is.
        type(list->filter->numberEdit, QStringLiteral("99"));
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->filter->addressLabel->text(), QStringLiteral("Нет л.с. за № 99"));
        list->filter->numberEdit->setFocus();
        // The Delete key in the filter field lifts the filter, so all three rows return.
        QTest::keyClick(list->filter->numberEdit, Qt::Key_Delete);
        QCOMPARE(list->rowCount(), 3);
        list->hide();

        // The account editor's list: that account's accruals; a new one is that account's.
        testsupport::run(QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_SUMMA) values (?, 1)"),
                         {other});
        QWidget panel;
        panel.setLayout(new QVBoxLayout);
        panel.show();
        auto *docked = window<PenaltyList>("A_T_PENI_NACH_LS");
        docked->dock(&panel, m_account);
        // The one accrual stored so far belongs to the other account, so the docked list starts
        // empty.
        QCOMPARE(docked->rowCount(), 0);
        // Must be registered before newRow(), which opens the editor as a modal window and does
        // not return until it closes; the checks and the entry run inside that call.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<PenaltyAccrualEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->accountKey->value(), m_account);
            QCOMPARE(ed->account->numberEdit->text(), QStringLiteral("1001"));
            // The account comes from the docked list and cannot be changed, so the new accrual
            // cannot end up with another account.
            QVERIFY(ed->account->numberEdit->isReadOnly());
            setMoney(ed->sumEdit, dec("3.5"));
            ed->ok();
        });
        docked->newRow();
        // Reads the list again before the rows are counted, so that the count includes the accrual
        // just saved.
        docked->reopen();
        QCOMPARE(docked->rowCount(), 1);
        QCOMPARE(rows(QStringLiteral("select PENI_NACH_SUMMA from T_PENI_NACH where PENI_NACH_NOMLS_ID = ?"), {m_account}),
                 QStringList{QStringLiteral("3.500")});
    }

    // Each sum is chosen as a tie at the third decimal: 0.125 becomes 0.12, 1.005 becomes 1.00 and
    // 0.015 becomes 0.02, halves going to the even digit.
    void theLedgerRoundsEachPenaltySumOnce()
    {
        const int heat = service(QStringLiteral("Отопление"));
        charge(m_account, heat, "10.00");
        testsupport::run(QStringLiteral("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID) "
                                        "values (?, 0.125, -1)"),
                         {m_account});
        testsupport::run(QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, PENI_NACH_SUMMA) "
                                        "values (?, -1, 1.005)"),
                         {m_account});
        testsupport::run(QStringLiteral("insert into T_PENI_OPLAT (PENI_OPLAT_NOMLS_ID, PENI_OPLAT_DOLI_ID, "
                                        "PENI_OPLAT_SUMMA) values (?, -1, 0.015)"),
                         {m_account});
        billing::RebuildAmountsDue().run(m_account, false);
        // The closing figure comes from the exact sums and is rounded once: 0.125 + 1.005 - 0.015
        // = 1.115, hence 1.12. Adding up the rounded columns would give 1.10, so the row shown
        // does not add up to the last cent, and that is intended. The charge of 10.00 does not
        // enter these figures.
        QCOMPARE(rows(QStringLiteral("select PENI_IN, PENI_NACH, PENI_OPLAT, PENI_OUT from T_PENI where PENI_NOMLS_ID = ?"),
                      {m_account}, &app().IBDatabaseNach),
                 QStringList{QStringLiteral("0.12|1.00|0.02|1.12")});
        // The accrual's own copy keeps its thousandths.
        QCOMPARE(rows(QStringLiteral("select PENI_NACH_SUMMA from T_PENI_NACH where PENI_NACH_NOMLS_ID = ?"), {m_account},
                      &app().IBDatabaseNach),
                 QStringList{QStringLiteral("1.005")});
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPenalties)
#include "tst_penalties.moc"
