// How a service is charged, set up through the windows as an office does it:
// the page "Расчет" of the service card makes cold water a charge per
// resident, the norm and the rate are typed with a decimal comma (the rate
// numbered 2), and "Рассчитать" in the account card charges residents × norm ×
// rate; a service the calculation cannot charge is named in the card's list.
#include "housefixture.h"

#include "accounts/accounteditor.h"
#include "accounts/accountstore.h"
#include "billing/calculationgaps.h"
#include "housing/services.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/numberedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace housingtest;

class TestChargingBasis : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    // A tariff card ("A_T_STAVKI_E" or "A_T_NORMPOTR_E") filled by keys.
    void typeTariff(const QString &editor, const QString &name, const QString &code, const QString &tariff, int service)
    {
        auto *ed = windows::instanceAs<refbooks::BookEditor>(editor);
        ed->EditNpp = -1;
        ed->EditMode = true;
        ed->CallerCaption = name;
        ed->show();
        typeInto(ed->nameEdit, name);
        ed->codeEdit->selectAll();
        typeInto(ed->codeEdit, code);
        const QString stem = ed->description().stem();
        auto *t = ed->findChild<NumberEdit *>(stem + QStringLiteral("_TARIF"));
        t->selectAll();
        typeInto(t, tariff);
        ed->findChild<QSpinBox *>(stem + QStringLiteral("_USLUG_ID"))->setValue(service);
        ed->findChild<QCheckBox *>(stem + QStringLiteral("_VISIBLE_BOX"))->click();
        msg::Script script;
        ed->saveButton->click();
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        ed->CloseWithoutAsking = true;
        ed->close();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        program::registerAllWindows();
        app().AdminSetupMode = true;
    }
    void cleanup()
    {
        app().AdminSetupMode = false;
        m_db.reset();
    }

    void perResidentChargeSetThroughTheWindows()
    {
        const int water = addService(QStringLiteral("Холодная вода"));
        const int gas = addService(QStringLiteral("Газ"));

        // The service card, page "Расчет": per resident.
        auto *card = windows::instanceAs<housing::ServiceEditor>(QStringLiteral("A_S_USLUG_E"));
        card->EditNpp = water;
        card->EditMode = true;
        card->CallerCaption = QStringLiteral("Группа услуг");
        card->show();
        card->pages->setCurrentWidget(card->calcPage);
        QCOMPARE(card->basisBox->currentText(), QStringLiteral("по площади")); // no row yet: the default
        const int persons = card->basisBox->findData(2);
        QCOMPARE(card->basisBox->itemText(persons), QStringLiteral("по количеству проживающих"));
        card->basisBox->setCurrentIndex(persons);
        emit card->basisBox->activated(persons);
        QVERIFY(card->windowTitle().endsWith(QStringLiteral(" *")));
        QVERIFY(!card->areaBox->isEnabled());
        msg::Script script;
        card->saveButton->click();
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        card->CloseWithoutAsking = true;
        card->close();
        QCOMPARE(scalar(QStringLiteral("select USLUG_CALC_BAZA from S_USLUG_CALC where USLUG_CALC_USLUG_ID = ?"), {water}), 2);
        // The other service has no row still: the defaults hold.
        QCOMPARE(scalar(QStringLiteral("select count(*) from S_USLUG_CALC where USLUG_CALC_USLUG_ID = ?"), {gas}), 0);

        // The norm and the rate typed with a comma; the rate is numbered 2.
        typeTariff(QStringLiteral("A_T_NORMPOTR_E"), QStringLiteral("Норма ХВС"), QStringLiteral("1"), QStringLiteral("6,935"), water);
        typeTariff(QStringLiteral("A_T_STAVKI_E"), QStringLiteral("Тариф ХВС"), QStringLiteral("2"), QStringLiteral("40,15"), water);
        QCOMPARE(value(QStringLiteral("select NORMPOTR_TARIF from T_NORMPOTR")).toDecimal(), *Decimal::parse("6.935"));
        QCOMPARE(value(QStringLiteral("select STAVKI_TARIF from T_STAVKI")).toDecimal(), *Decimal::parse("40.15"));

        // An account of two residents with both services.
        const int house = addHouse(addStreet(QStringLiteral("Садовая")), 14);
        const int a = addAccount(house, QStringLiteral("1001"), 5);
        for (int s : {water, gas})
            run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (?, ?, -1)"),
                {a, s});
        for (int i = 0; i < 2; ++i)
            run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID) values (?, 0, -1)"), {a});
        accounts::recountAccount(app().IBDatabase1, a);

        auto *editor = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        editor->EditNpp = a;
        editor->EditMode = true;
        editor->CallerCaption = QStringLiteral("Лицевой счет");
        editor->show();
        script.clear();
        QVERIFY(editor->calculate());
        // 2 residents × 6.935 m³ × 40.15 = 556.8805.
        QCOMPARE(value(QStringLiteral("select sum(NACHFULL_SUMMA) from T_NACHFULL where NACHFULL_NOMLS_ID = ? "
                                      "and NACHFULL_USLUG_ID = ?"),
                       {a, water})
                     .toDecimal(),
                 *Decimal::parse("556.88"));
        QCOMPARE(value(QStringLiteral("select NACHFULL_NASKOLKONACH from T_NACHFULL where NACHFULL_NOMLS_ID = ? "
                                      "and NACHFULL_USLUG_ID = ?"),
                       {a, water})
                     .toDecimal(),
                 *Decimal::parse("13.87"));
        // The gas has no rate: the card says so instead of charging 0.
        const QString memo = editor->errorMemo()->toPlainText();
        QVERIFY2(memo.contains(QStringLiteral("Услуга \"Газ\": нет тарифа")), qPrintable(memo));
        QVERIFY(!memo.contains(QStringLiteral("Холодная вода")));
        editor->CloseWithoutAsking = true;
        editor->close();

        // The full recalculation's log names the account and the service.
        const QStringList gaps = billing::calculationGapsOfAll(app().IBDatabase1);
        QCOMPARE(gaps.size(), 1);
        QVERIFY2(gaps.at(0).startsWith(QStringLiteral("Л/с 1001 (Садовая д.14 кв.5)")), qPrintable(gaps.at(0)));
        QVERIFY(gaps.at(0).endsWith(QStringLiteral("услуга \"Газ\": нет тарифа")));
    }

    // The switching column is chosen from the account's flags by their
    // captions; values typed for it must be whole numbers.
    void flagChoiceAndItsValues()
    {
        const int lift = addService(QStringLiteral("Лифт"));
        auto *card = windows::instanceAs<housing::ServiceEditor>(QStringLiteral("A_S_USLUG_E"));
        card->EditNpp = lift;
        card->EditMode = true;
        card->CallerCaption = QStringLiteral("Группа услуг");
        card->show();
        card->pages->setCurrentWidget(card->calcPage);
        const int i = card->flagBox->findData(QStringLiteral("LS_LIFT"));
        QVERIFY(i > 0);
        QCOMPARE(card->flagBox->itemText(i), QStringLiteral("Лифт"));
        card->flagBox->setCurrentIndex(i);
        typeInto(card->flagValuesEdit, QStringLiteral("1, да"));
        msg::Script script;
        card->saveButton->click();
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from S_USLUG_CALC")), 0);
        card->flagValuesEdit->setText(QStringLiteral("1"));
        script.clear();
        card->saveButton->click();
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(value(QStringLiteral("select USLUG_CALC_PRIZNAK from S_USLUG_CALC")).toString(), QStringLiteral("LS_LIFT"));
        QCOMPARE(value(QStringLiteral("select USLUG_CALC_PRIZNAK_VAL from S_USLUG_CALC")).toString(), QStringLiteral("1"));
        card->CloseWithoutAsking = true;
        card->close();
        // Opened again it shows what was saved.
        card->show();
        QCOMPARE(card->flagBox->currentData().toString(), QStringLiteral("LS_LIFT"));
        card->CloseWithoutAsking = true;
        card->close();
    }
};

QTEST_MAIN(TestChargingBasis)
#include "tst_chargingbasis.moc"
