// Rates and norms: the protection of their lists, the service filter and
// the "used only" box, the required service, and the account rate made in a
// host that docks the rate list with the account key.
#include "housefixture.h"

#include "accounts/accountlist.h"

#include "housing/houses.h"
#include "housing/rates.h"
#include "program/registerall.h"
#include "shell/numberedit.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/formservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace housingtest;
using housing::HouseRateList;
using housing::TariffList;

namespace {
// Refused outside the administrator mode, with the way into it.
const QString kProtected = QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                               "Режим настройки администратора включается в главном окне клавишами "
                                               "Ctrl+Alt+Shift+F12.");
// The message names the field by its caption, not by its column, and lists the empty required
// fields; here the service is the only one.
const QString kRequired = QStringLiteral("Не заполнены все обязательные для заполнения поля: \"Услуга\"");

// Collects one column over all shown rows. The result is sorted, so the comparisons do not depend
// on the order of the grid, and the expected lists must be written in sorted order. An empty list
// of rows gives an empty result.
QStringList names(refbooks::BookList *l, const QString &column)
{
    QStringList out;
    for (int r = 0; r < l->rowCount(); ++r)
        out << l->value(r, column).toString();
    out.sort();
    return out;
}
} // namespace

// The cases seed rows by SQL or through the cards, work the lists and editors by their widgets,
// and compare both the messages collected by msg::Script and the stored values. Windows come from
// the registry by name, so init must register them first; the input rules are installed once for
// the whole class. Most editors open modally, so a handler is armed with onNextModal before the
// action that opens one, and nested choosers are armed inside that handler.
class TestRates : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

private slots:
    void initTestCase() { forms::installInputRules(); } // as the program starts: the show rules of windows
    void init()
    {
        m_db = std::make_unique<Databases>();
        housing::registerHouseWindows();
        ensureServiceList();
    }
    // Runs after each case and each data row, so no database outlives its case into the next init.
    void cleanup() { m_db.reset(); }

    void newRefusedOutsideAdministratorMode_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("rates") << "A_T_STAVKI";
        QTest::newRow("norms") << "A_T_NORMPOTR";
    }
    void newRefusedOutsideAdministratorMode()
    {
        QFETCH(QString, list);
        msg::Script script;
        const int water = addService(QStringLiteral("ХВС"));
        // The table and the column prefix are cut from the window's name: "A_T_STAVKI" gives
        // "T_STAVKI", and that gives "STAVKI". The same body can thus test rates and norms.
        const QString table = list.mid(2);
        const QString stem = table.mid(2);
        // The arg call puts the table and the prefix into every %1 and %2; the service's key goes
        // in as a parameter for the question mark.
        run(QStringLiteral("insert into %1 (%2_ID, %2_NAME, %2_TARIF, %2_USLUG_ID, %2_VISIBLE) values (1, 'Т1', 21.6, ?, 1)")
                .arg(table, stem),
            {water});
        auto *l = windows::instanceAs<TariffList>(list);
        l->show();
        QCOMPARE(l->rowCount(), 1);
        // Three actions, three messages: adding, copying and deleting are each refused once, and
        // the count below shows that the row survived.
        l->newAction->trigger();
        l->copyAction->trigger();
        l->deleteAction->trigger();
        QCOMPARE(script.texts(), (QStringList{kProtected, kProtected, kProtected}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), 1);

        // An existing tariff can still be changed.
        script.clear();
        // The handler is set before Return is pressed on the grid, because the press opens the
        // editor modally and comes back only when it is closed.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<refbooks::BookEditor *>(w);
            QVERIFY(ed);
            auto *tarif = ed->findChild<QLineEdit *>(stem + QStringLiteral("_TARIF"));
            // Selected first, so that the typed text replaces the old tariff and is not joined to
            // it.
            tarif->selectAll();
            typeInto(tarif, QStringLiteral("25.5"));
            ed->saveButton->click();
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(l->grid, Qt::Key_Return);
        // Formatted to two places, so that the comparison does not hang on how many decimals the
        // column returns: 25.5 typed reads as "25.50".
        QCOMPARE(value(QStringLiteral("select %1_TARIF from %2").arg(stem, table)).toDecimal().toString(2),
                 QStringLiteral("25.50"));
        QVERIFY(script.texts().isEmpty());
        l->hide();
    }

    // A rate, a norm, a coefficient or a percentage is never below zero, on
    // every card that holds one: typed below zero it is refused in the
    // field's words, and so is one stored below zero (written past the card)
    // when its row is saved again; nothing is written.
    void noRateNormOrCoefficientBelowZero_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("insert"); // the row, returning its key; ? is a service
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed"); // empty: the stored value is left as it is
        // %1 is the stored tariff, written with a point as SQL needs. The returning clause lets
        // one call both insert the row and give its key.
        const QString rate = QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_NAME, STAVKI_TARIF, STAVKI_USLUG_ID, "
                                            "STAVKI_VISIBLE) values (1, 'Т1', %1, ?, 1) returning STAVKI_NPP");
        const QString norm = QStringLiteral("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_NAME, NORMPOTR_TARIF, "
                                            "NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) values (1, 'Н1', %1, ?, 1) "
                                            "returning NORMPOTR_NPP");
        // The same value goes into both coefficients, and there is no question mark, as a benefit
        // belongs to no service.
        const QString benefit = QStringLiteral("insert into S_LG (LG_NOMLG, LG_NAZVLG, LG_KU, LG_TEHOB) "
                                               "values (1, 'Ветеран', %1, %1) returning LG_NPP");
        // A service row already exists by the time this is used, so it is updated, not inserted,
        // and its own key is the key of the tested row.
        const QString service = QStringLiteral("update S_USLUG set USLUG_BANKPROCENT = %1 where USLUG_NPP = ?");
        // What is typed uses the comma of the card, while the stored value above uses a point.
        QTest::newRow("rate −35,12") << "A_T_STAVKI_E" << rate.arg("21.6") << "STAVKI_TARIF" << "Тариф" << "-35,12";
        QTest::newRow("rate stored −35,12") << "A_T_STAVKI_E" << rate.arg("-35.12") << "STAVKI_TARIF" << "Тариф" << "";
        QTest::newRow("norm −6,935") << "A_T_NORMPOTR_E" << norm.arg("6.935") << "NORMPOTR_TARIF" << "Тариф" << "-6,935";
        QTest::newRow("benefit's coefficient −0,5")
            << "A_S_LG_E" << benefit.arg("0.5") << "LG_KU" << "Коммунальные услуги: коэфициент скидки" << "-0,5";
        // Both coefficients are stored below zero, yet one message is expected, about LG_TEHOB:
        // the save must stop at a single field.
        QTest::newRow("benefit's coefficient stored −0,5")
            << "A_S_LG_E" << benefit.arg("-0.5") << "LG_TEHOB" << "Техническое обслуживание: коэфициент скидки" << "";
        QTest::newRow("bank's percentage −1") << "A_S_USLUG_E" << service.arg("1.5") << "USLUG_BANKPROCENT"
                                              << "Ставка процента банка" << "-1";
        // The edge of the rule: zero is not below zero, so it must be written in place of 21.6.
        QTest::newRow("rate 0 is kept") << "A_T_STAVKI_E" << rate.arg("21.6") << "STAVKI_TARIF" << "Тариф" << "0";
    }
    void noRateNormOrCoefficientBelowZero()
    {
        QFETCH(QString, editor);
        QFETCH(QString, insert);
        QFETCH(QString, column);
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        program::registerAllWindows(); // the services' and the benefits' cards too
        app().AdminSetupMode = true; // the books that only the administrator changes
        const int water = addService(QStringLiteral("ХВС"));
        int key = water; // a service's own row
        // The statement's first word decides how it runs. An update returns nothing and leaves the
        // key at the service's own; an insert yields its key through value(). The parameter list
        // is filled only if the text has a question mark, so the benefit's insert gets none.
        if (insert.startsWith(QLatin1String("update")))
            run(insert, {water});
        else
            key = int(value(insert, insert.contains(QLatin1Char('?')) ? QList<fb::Value>{water} : QList<fb::Value>{}).toInt());
        auto *ed = windows::instanceAs<refbooks::BookEditor>(editor);
        QVERIFY(ed);
        const QString table = ed->description().table;
        const QString where = QStringLiteral(" from %1 where %2 = ?").arg(table, ed->description().keyColumn());
        // Read back from the database before the card opens, so that "before" and "after" pass
        // through the same column type and can be compared exactly.
        const Decimal before = value(QStringLiteral("select ") + column + where, {key}).toDecimal();
        ed->EditNpp = key;
        ed->EditMode = true;
        ed->CallerCaption = ed->description().caption;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        auto *input = ed->findChild<NumberEdit *>(column);
        QVERIFY(input);
        // With nothing typed the input keeps what was loaded, and the save has to judge a stored
        // negative value that the user never touched.
        if (!typed.isEmpty()) {
            input->selectAll();
            typeInto(input, typed);
        }
        msg::Script script;
        ed->saveButton->click();
        // Switched off ahead of the comparisons, because a failing one returns from the case at
        // once and would leave the mode on.
        app().AdminSetupMode = false;
        const Decimal after = value(QStringLiteral("select ") + column + where, {key}).toDecimal();
        // The zero row expects the opposite of the others: no message and a changed value. On
        // failure the collected texts are printed as the reason.
        if (typed == QLatin1String("0")) {
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
            QVERIFY(after.isZero());
        } else {
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("В поле \"%1\" значение не может быть отрицательным").arg(caption)});
            QCOMPARE(after, before);
            // A refusal must also take the user to the field it names, so the card's focus is
            // compared with the input.
            QCOMPARE(ed->focusWidget(), input);
        }
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    // A card opens centred on its list every time: on the first Insert, on
    // the next one after an "Ок" save, and on the first Insert after the
    // list was closed and opened again elsewhere.
    void theCardOpensCentredOnItsList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("rates") << "A_T_STAVKI";
        QTest::newRow("norms") << "A_T_NORMPOTR";
    }
    void theCardOpensCentredOnItsList()
    {
        QFETCH(QString, list);
        // Drops "A_T_": "A_T_STAVKI" gives "STAVKI", the prefix of the columns and, after "T_",
        // the table's name.
        const QString stem = list.mid(4);
        msg::Script script;
        app().AdminSetupMode = true;
        addService(QStringLiteral("ХВС"));
        auto *l = windows::instanceAs<TariffList>(list);
        QStringList misplaced;
        int opened = 0;
        // Places the list, opens a new card from it and measures the card inside the modal
        // handler. The handler holds references to this lambda's parameters; that is valid because
        // the card opens and closes within trigger(), before the lambda returns.
        const auto insertOver = [&](const QPoint &where, bool save) {
            l->move(where);
            l->show();
            QVERIFY(QTest::qWaitForWindowExposed(l));
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                QVERIFY(ed);
                ++opened;
                // The distance between the centres of the two frames. One pixel either way is
                // allowed, as centres are whole numbers: a frame of width 400 at 0 has its centre
                // at 199, one of width 401 at 200.
                const QPoint off = ed->frameGeometry().center() - l->frameGeometry().center();
                // Noted and not failed on the spot, so that one run reports every opening that was
                // off.
                if (qAbs(off.x()) > 1 || qAbs(off.y()) > 1)
                    misplaced << QStringLiteral("%1: off by %2,%3").arg(opened).arg(off.x()).arg(off.y());
                if (!save)
                    return;
                // The service chooser opens as a second modal window from inside the card, so its
                // handler is armed just before the button is clicked.
                onNextModal([](QWidget *services) {
                    auto *b = qobject_cast<refbooks::BookList *>(services);
                    QVERIFY(b);
                    QTest::keyClick(b->grid, Qt::Key_Return);
                });
                ed->findChild<LookupEdit *>(QStringLiteral("USLUG_NAME"))->clickButton();
                typeInto(ed->nameEdit, QStringLiteral("Тариф"));
                typeInto(ed->findChild<QLineEdit *>(stem + QStringLiteral("_TARIF")), QStringLiteral("21,60"));
                // A successful "Ок" hides the card, so a card still visible means that the save
                // was refused; the messages then tell why.
                ed->okButton->click();
                QVERIFY2(!ed->isVisible(), qPrintable(script.texts().join('|')));
            });
            l->newAction->trigger();
        };
        insertOver(QPoint(40, 30), true);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_%1").arg(stem)), 1);
        // Same place as before: only the save in between is new, so a shift here would come from
        // the save.
        insertOver(QPoint(40, 30), false); // after the "Ок" save
        l->close();
        // The list was closed and now stands at another point, so a card that kept its old
        // position would be found off centre.
        insertOver(QPoint(260, 170), false); // the list opened again elsewhere
        // Guards the check below: had a handler not run, nothing would be noted as misplaced and
        // the case would pass without measuring.
        QCOMPARE(opened, 3);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("; "))));
        l->hide();
    }

    void filterAndUsedOnly()
    {
        const int a = addService(QStringLiteral("Антенна"));
        const int b = addService(QStringLiteral("Вода"));
        // Five rates cover the cases: А2 is the only one marked as not used, and "Ничья" has the
        // service -1, so it must appear under neither service.
        for (const auto &[name, service, visible] : {std::tuple{"А1", a, 1}, std::tuple{"А2", a, 0}, std::tuple{"Б1", b, 1},
                                                     std::tuple{"Б2", b, 1}, std::tuple{"Ничья", -1, 1}})
            run("insert into T_STAVKI (STAVKI_ID, STAVKI_NAME, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (-1, ?, 1, ?, ?)",
                {QString::fromUtf8(name), service, visible});
        auto *l = windows::instanceAs<TariffList>(QStringLiteral("A_T_STAVKI"));
        l->show();
        // The list opens already filtered by the first service in the box, so А1 and А2 show
        // without a choice being made.
        QCOMPARE(l->serviceBox->currentText(), QStringLiteral("Антенна"));
        QCOMPARE(names(l, "STAVKI_NAME"), (QStringList{"А1", "А2"}));
        // Ticking the box adds its condition to the service filter and drops А2.
        l->usedOnlyBox->click();
        QCOMPARE(names(l, "STAVKI_NAME"), QStringList{"А1"});
        // The box stays ticked while the service changes; both rates of "Вода" are in use, so both
        // remain.
        l->serviceBox->setCurrentIndex(1);
        QCOMPARE(names(l, "STAVKI_NAME"), (QStringList{"Б1", "Б2"}));
        // Unticked and set back to the first service: А2 returns, so neither filter leaves a trace
        // behind.
        l->usedOnlyBox->click();
        l->serviceBox->setCurrentIndex(0);
        QCOMPARE(names(l, "STAVKI_NAME"), (QStringList{"А1", "А2"}));
        l->hide();
    }

    // The value under the pointer goes into GridHint, numbers as "0.00".
    void cellHint()
    {
        const int water = addService(QStringLiteral("ХВС"));
        run("insert into T_STAVKI (STAVKI_ID, STAVKI_NAME, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 'Т1', 21.6, ?, 1)",
            {water});
        auto *l = windows::instanceAs<TariffList>(QStringLiteral("A_T_STAVKI"));
        l->show();
        QVERIFY(QTest::qWaitForWindowExposed(l));
        auto *model = l->grid->model();
        // The cast is needed for fieldIndex, which finds a grid column by its field name and so
        // keeps the test free of column numbers.
        auto *fields = qobject_cast<fb::QueryModel *>(model);
        QVERIFY(fields);
        const int tarif = fields->fieldIndex(QStringLiteral("STAVKI_TARIF"));
        const int name = fields->fieldIndex(QStringLiteral("STAVKI_NAME"));
        // Both columns must be found; a negative index would give an empty rectangle and a pointer
        // aimed at no cell.
        QVERIFY(tarif >= 0 && name >= 0);
        // visualRect is in the viewport's coordinates, so the move is sent to the viewport and not
        // to the grid itself.
        QTest::mouseMove(l->grid->viewport(), l->grid->visualRect(model->index(0, tarif)).center());
        // The grid shows the Russian separator; the hint keeps it.
        QTRY_COMPARE(l->gridHint->text(), QStringLiteral("21,60"));
        QTest::mouseMove(l->grid->viewport(), l->grid->visualRect(model->index(0, name)).center());
        // Polled, since the hint is filled when the move event is handled, which may be after
        // mouseMove returns. A text value goes into the hint as it is.
        QTRY_COMPARE(l->gridHint->text(), QStringLiteral("Т1"));
        QCOMPARE(l->currentRow(), 0);
        l->hide();
    }

    void rateWithoutServiceRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("rate") << "T_STAVKI";
        QTest::newRow("norm") << "T_NORMPOTR";
    }
    void rateWithoutServiceRefused()
    {
        QFETCH(QString, table);
        msg::Script script;
        app().AdminSetupMode = true;
        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_") + table + QStringLiteral("_E"));
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("x");
        // The card is prepared but never shown; focusWidget still tells which input was last given
        // the focus inside it.
        ed->prepareShow();
        // The name is filled in, so that the service is the only required field left empty and the
        // message lists nothing else.
        typeInto(ed->nameEdit, QStringLiteral("Без услуги"));
        ed->saveButton->click();
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), 0);
        QCOMPARE(script.texts(), QStringList{kRequired});
        // The service's input, which the message names, takes the focus.
        QCOMPARE(ed->focusWidget(), ed->input(QStringLiteral("USLUG_NAME")));
    }

    void normShowsThreeDecimals()
    {
        const int water = addService(QStringLiteral("ХВС"));
        run("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_NAME, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) "
            "values (1, 'Норма', 6.935, ?, 1)",
            {water});
        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_NORMPOTR_E"));
        ed->EditNpp = int(scalar("select NORMPOTR_NPP from T_NORMPOTR"));
        ed->EditMode = true;
        ed->prepareShow();
        // All three decimals of 6.935 must show; at two, as typed rates are limited to, the last 5
        // would be lost to the user.
        QCOMPARE(ed->findChild<QLineEdit *>(QStringLiteral("NORMPOTR_TARIF"))->text(), QStringLiteral("6,935"));
    }

    // A stored tariff is shown and written back at its full precision (the
    // rate recalculation writes four places); only what is typed is held to
    // the card's decimals: 2 for rates, 3 for norms.
    void storedTariffKeepsItsPrecision_data()
    {
        QTest::addColumn<QString>("table");
        // One decimal more than the card allows: 12,345 has three against two for rates, 6,9355
        // has four against three for norms. The "typed" values have just as many as allowed.
        QTest::addColumn<QString>("tooPrecise");
        QTest::addColumn<QString>("typed");
        QTest::newRow("rate") << "T_STAVKI" << "12,345" << "12,34";
        QTest::newRow("norm") << "T_NORMPOTR" << "6,9355" << "6,935";
    }
    void storedTariffKeepsItsPrecision()
    {
        QFETCH(QString, table);
        QFETCH(QString, tooPrecise);
        QFETCH(QString, typed);
        const QString stem = table.mid(2);
        const int water = addService(QStringLiteral("ХВС"));
        // Four decimals, which is more than either card lets a user type, so showing and saving it
        // tests the stored value's exemption.
        run(QStringLiteral("insert into %1 (%2_ID, %2_NAME, %2_TARIF, %2_USLUG_ID, %2_VISIBLE) values (1, 'Т1', 12.3456, ?, 1)")
                .arg(table, stem),
            {water});
        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_") + table + QStringLiteral("_E"));
        ed->EditNpp = int(scalar(QStringLiteral("select %1_NPP from %2").arg(stem, table)));
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("x");
        ed->prepareShow();
        auto *tarif = ed->findChild<QLineEdit *>(stem + QStringLiteral("_TARIF"));
        QCOMPARE(tarif->text(), QStringLiteral("12,3456"));
        // Renaming keeps the tariff as stored.
        ed->nameEdit->selectAll();
        // Only the name is typed. The tariff keeps the value it was loaded with, so the save must
        // neither refuse its four places nor round them.
        typeInto(ed->nameEdit, QStringLiteral("Т2"));
        msg::Script script;
        ed->saveButton->click();
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(value(QStringLiteral("select %1_TARIF from %2").arg(stem, table)).toDecimal(), *Decimal::parse("12.3456"));
        // Typed with too many places: refused with the field's message.
        tarif->selectAll();
        typeInto(tarif, tooPrecise);
        ed->saveButton->click();
        // The script has been listening since before the renaming, which gave no text, so exactly
        // one message belongs to this save.
        QCOMPARE(script.texts().size(), 1);
        // Only the beginning is compared, enough to show that the refusal names the tariff field.
        QVERIFY(script.texts().at(0).startsWith(QStringLiteral("В поле \"Тариф\"")));
        // The refused text stays in the input to be corrected, and the next line shows that the
        // database still has 12.3456.
        QCOMPARE(tarif->text(), tooPrecise);
        QCOMPARE(value(QStringLiteral("select %1_TARIF from %2").arg(stem, table)).toDecimal(), *Decimal::parse("12.3456"));
        tarif->selectAll();
        typeInto(tarif, typed);
        // The earlier refusal is still held in the script and would spoil the check that this save
        // is silent.
        script.clear();
        ed->saveButton->click();
        QVERIFY(script.texts().isEmpty());
        // The typed value is copied before the comma is replaced, since replace() changes the
        // string in place: "12,34" becomes "12.34" for parsing.
        QCOMPARE(value(QStringLiteral("select %1_TARIF from %2").arg(stem, table)).toDecimal(),
                 *Decimal::parse(QString(typed).replace(',', '.')));
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void fullRecalculationButtonFollowsRegistration()
    {
        auto *l = windows::instanceAs<TariffList>(QStringLiteral("A_T_STAVKI"));
        // Taken out first in case it is registered already, so that the case begins with the
        // action absent and the button disabled.
        windows::unregister(QString::fromLatin1(housing::kFullRecalculation));
        QVERIFY(!l->recalcButton->isEnabled());
        int runs = 0;
        // The list has been there since before this call, so its button must notice the
        // registration without being opened again. The lambda counts into a local variable.
        windows::registerAction(QString::fromLatin1(housing::kFullRecalculation), [&runs] { ++runs; });
        QVERIFY(l->recalcButton->isEnabled());
        l->recalcButton->click();
        // The norms list uses the same action, so one registration serves both buttons and the
        // count ends at 2.
        auto *n = windows::instanceAs<TariffList>(QStringLiteral("A_T_NORMPOTR"));
        QVERIFY(n->recalcButton->isEnabled());
        n->recalcButton->click();
        QCOMPARE(runs, 2);
        // Removed before the case ends: the registered lambda refers to the local counter, which
        // dies with this function.
        windows::unregister(QString::fromLatin1(housing::kFullRecalculation));
    }

    // A rate made for one account: selection type 2, code 4, no rate type,
    // the name from the service and the account number; the house card
    // lists it under that account.
    void accountRate()
    {
        const int house = addHouse(-1, 9);
        const int account = addAccount(house, QStringLiteral("7001"), 12);
        // A second account in the same house, without a rate of its own, so that the lists below
        // have something to leave out.
        addAccount(house, QStringLiteral("7002"), 13);
        const int heat = addService(QStringLiteral("Отопление"));
        QWidget host;
        auto *panel = new QWidget(&host);
        (new QVBoxLayout(&host))->addWidget(panel);
        host.show();
        auto *rates = windows::instanceAs<HouseRateList>(QString::fromLatin1(housing::kAccountRatesList));
        QVERIFY(rates && rates->accountMode());
        // In account mode the key handed to dock() is the account's; the house card's list further
        // down gets the house's key through the same method.
        rates->dock(panel, account);
        QCOMPARE(rates->rowCount(), 0);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<refbooks::BookEditor *>(w);
            QVERIFY(ed);
            // The account is already given by the dock, so the choice of selection type is hidden
            // from the user.
            QVERIFY(!ed->findChild<QComboBox *>(QStringLiteral("STAVKIDOM_INTERVALNOMLS_ID"))->isVisible());
            onNextModal([&](QWidget *l) {
                auto *services = qobject_cast<refbooks::BookList *>(l);
                QVERIFY(services);
                QTest::keyClick(services->grid, Qt::Key_Return);
            });
            // Choosing the service also composes the name, which is checked at once, before any
            // save.
            ed->findChild<LookupEdit *>(QStringLiteral("USLUG_NAME"))->clickButton();
            QCOMPARE(ed->nameEdit->text(), QStringLiteral("Отопление для л.с. 7001"));
            auto *tarif = ed->findChild<QLineEdit *>(QStringLiteral("STAVKIDOM_STAVKA_TARIF"));
            typeInto(tarif, QStringLiteral("12.34"));
            ed->saveButton->click();
            // The card stays open after this save and now holds the key of the row it wrote.
            QVERIFY(ed->keyEdit->value() > 0);
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(rates->grid, Qt::Key_Insert);
        QCOMPARE(scalar("select count(*) from T_STAVKIDOM"), 1);
        // None of these codes is entered on the card: they must come from the account mode alone.
        QCOMPARE(scalar("select STAVKIDOM_INTERVALNOMLS_ID from T_STAVKIDOM"), 2);
        QCOMPARE(scalar("select STAVKIDOM_STAVKA_TIP from T_STAVKIDOM"), 4);
        QCOMPARE(scalar("select STAVKIDOM_TIPSTAVKA from T_STAVKIDOM"), 0);
        // The row refers to the account by its key, not by the number "7001" that stands in its
        // name.
        QCOMPARE(scalar("select STAVKIDOM_NOMLS from T_STAVKIDOM"), account);
        // dock() was given the account only, so the house has to be found from it.
        QCOMPARE(scalar("select STAVKIDOM_ADRES_ID from T_STAVKIDOM"), house);
        QCOMPARE(scalar("select STAVKIDOM_USLUG_ID from T_STAVKIDOM"), heat);
        QCOMPARE(value("select STAVKIDOM_NAME from T_STAVKIDOM").toString(), QStringLiteral("Отопление для л.с. 7001"));
        QCOMPARE(rates->rowCount(), 1);

        // The house card's list shows it under that account.
        QWidget card;
        auto *cardPanel = new QWidget(&card);
        (new QVBoxLayout(&card))->addWidget(cardPanel);
        card.show();
        auto *houseRates = windows::instanceAs<HouseRateList>(QString::fromLatin1(housing::kHouseRatesList));
        // A rate for the whole house, with selection type 0: it gives the house list a second row,
        // which the choice of an account must then hide.
        run("insert into T_STAVKIDOM (STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, STAVKIDOM_NAME, STAVKIDOM_INTERVALNOMLS_ID) "
            "values (?, ?, 'Весь дом', 0)",
            {house, heat});
        houseRates->dock(cardPanel, house);
        QCOMPARE(houseRates->rowCount(), 2);
        // Two entries: the first is not an account number, the second is 7001. Account 7002 lies
        // in the house too but is absent.
        QCOMPARE(houseRates->accountBox->count(), 2);
        QCOMPARE(houseRates->accountBox->itemText(1), QStringLiteral("7001"));
        houseRates->accountBox->setCurrentIndex(1);
        QCOMPARE(houseRates->rowCount(), 1);
        QCOMPARE(houseRates->value(0, "LS_NOMLS").toString(), QStringLiteral("7001"));
    }

    // Every account a house rate or a house binding names lies in its house:
    // the account chooser of the range's ends keeps to the house, as that of
    // the single account does, so no end of another house can be chosen.
    void accountChoosersKeepToTheHouse_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("houseKey");
        QTest::addColumn<QString>("field");
        // Four cards by three account fields make twelve rows, named after both, such as
        // "A_T_CTPT_E LS_NOMLSN". The house's column is paired with its card, as each table has
        // its own.
        for (const auto &[editor, house] : {std::pair{"A_T_STAVKIDOM_E", "STAVKIDOM_ADRES_ID"},
                                            std::pair{"A_T_CTPT_E", "CTPT_ADRES_ID"},
                                            std::pair{"A_T_POSTAVSHIKT_E", "POSTAVSHIKT_ADRES_ID"},
                                            std::pair{"A_T_POSTAVSHIKTUSL_E", "POSTAVSHIKTUSL_ADRES_ID"}})
            for (const char *field : {"LS_NOMLSN", "LS_NOMLSK", "LS_NOMLS"})
                QTest::addRow("%s %s", editor, field) << QString::fromLatin1(editor) << QString::fromLatin1(house)
                                                      << QString::fromLatin1(field);
    }
    void accountChoosersKeepToTheHouse()
    {
        QFETCH(QString, editor);
        QFETCH(QString, houseKey);
        QFETCH(QString, field);
        // The chooser opened from these cards is the account list, which init does not register.
        accounts::registerWindows();
        // Two houses with one account each; 2001 in the second house is the one that must not be
        // offered.
        const int garden = addHouse(-1, 5);
        const int wood = addHouse(-1, 3);
        const int own = addAccount(garden, QStringLiteral("1001"), 1);
        addAccount(wood, QStringLiteral("2001"), 1);
        auto *ed = windows::instanceAs<refbooks::BookEditor>(editor);
        QVERIFY(ed);
        ed->EditNpp = -1;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Список");
        ed->show();
        auto *house = qobject_cast<QSpinBox *>(ed->input(houseKey));
        QVERIFY(house);
        // Set before the chooser is opened, because the card's house is what limits the chooser.
        house->setValue(garden);
        // Starts at the failing value, and the list of houses starts empty, so the checks below
        // cannot pass if the handler did not run.
        bool houseListEnabled = true;
        QList<int> houses;
        onNextModal([&](QWidget *w) {
            auto *chooser = qobject_cast<accounts::AccountList *>(w);
            QVERIFY(chooser);
            houseListEnabled = chooser->houseBox()->isEnabled();
            // Notes the house of every row offered; a single account from elsewhere would add
            // another entry and break the comparison.
            for (int r = 0; r < chooser->model()->rowCount(); ++r)
                houses << int(chooser->model()->value(r, QStringLiteral("LS_ADRES_ID")).toInt());
            const int row = chooser->model()->findRow(QStringLiteral("LS_NOMLS"), QStringLiteral("1001"));
            QVERIFY(row >= 0);
            // The row is made current first, since chooseAccount is told of no row.
            chooser->grid()->setCurrentIndex(chooser->grid()->model()->index(row, 1));
            chooser->chooseAccount();
        });
        auto *lookup = ed->findChild<LookupEdit *>(field);
        QVERIFY(lookup);
        lookup->clickButton();
        QVERIFY(!houseListEnabled);
        // One entry is expected, as the garden house has one account; this also shows that the
        // chooser was not empty.
        QCOMPARE(houses, QList<int>{garden});
        QCOMPARE(lookup->text(), QStringLiteral("1001"));
        QVERIFY(own > 0);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void convertHouseRatesBySecondHousing()
    {
        const int house = addHouse(-1, 9);
        const int heat = addService(QStringLiteral("Отопление"));
        run("insert into S_PRVTORJIL (PRVTORJIL_ID, PRVTORJIL_NAME) values (101, 'второе')");
        run("insert into S_PRVTORJIL (PRVTORJIL_ID, PRVTORJIL_NAME) values (102, 'единственное')");
        // Counted and not assumed to be two, so that marks already in the table do not upset the
        // sums; rows whose key is not positive are left out.
        const qint64 marks = scalar("select count(*) from S_PRVTORJIL where PRVTORJIL_NPP > 0");
        // The starting rate carries mark 0, and it is the only rate in the table before the
        // conversion.
        run("insert into T_STAVKIDOM (STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, STAVKIDOM_NAME, STAVKIDOM_VTORGIL) values (?, ?, 'Т', 0)",
            {house, heat});
        msg::Script script;
        // Opening this name runs the conversion; no window is driven here, only the result in the
        // table is checked.
        QVERIFY(windows::open(QStringLiteral("N11")));
        // The original stays and each mark gets a copy: with no marks but the two above, 1 + 2 = 3
        // rows.
        QCOMPARE(scalar("select count(*) from T_STAVKIDOM"), 1 + marks);
        // Run again: nothing more to copy.
        QVERIFY(windows::open(QStringLiteral("N11")));
        QCOMPARE(scalar("select count(*) from T_STAVKIDOM"), 1 + marks);
    }
};

// Provides main() with the application object that widgets need; the moc file follows because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRates)
#include "tst_rates.moc"
