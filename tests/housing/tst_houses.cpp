// Houses: the label a house gives to lookups, the card's save of a new
// house, the refused inputs, the reference check before a delete, the
// deletion of a house's accounts over both databases and the card's page of
// the house's meters.
#include "housefixture.h"

#include "housing/houses.h"
#include "housing/meters.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/usagecheck.h"
#include "shell/richtextwindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include "shell/numberedit.h"

#include <QtTest>

using namespace housingtest;
using housing::HouseEditor;
using housing::HouseList;

namespace {
const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");
}

class TestHouses : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    HouseList *list() { return windows::instanceAs<HouseList>(QStringLiteral("A_T_ADRES")); }
    HouseEditor *card() { return windows::instanceAs<HouseEditor>(QStringLiteral("A_T_ADRES_E")); }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        housing::registerHouseWindows();
        formRichText()->clearLines();
    }
    void cleanup() { m_db.reset(); }

    void houseLabel_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<int>("dom");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("kvartal");
        QTest::addColumn<int>("korpus");
        QTest::addColumn<int>("stroen");
        QTest::addColumn<QString>("label");
        QTest::newRow("street, letter, structure") << "Садовая" << 14 << "В" << 0 << 0 << 2 << " Садовая д.14В стр.2";
        QTest::newRow("no street") << "" << 9 << "" << 0 << 0 << 0 << " д.9";
        QTest::newRow("letter without number") << "Липовая" << 0 << "А" << 0 << 0 << 0 << " Липовая А";
        QTest::newRow("quarter and building") << "Мира" << 3 << "" << 5 << 1 << 0 << " Мира д.3 кварт.5 кор.1";
        QTest::newRow("nothing") << "" << 0 << "" << 0 << 0 << 0 << "";
    }
    void houseLabel()
    {
        QFETCH(QString, street);
        QFETCH(int, dom);
        QFETCH(QString, letter);
        QFETCH(int, kvartal);
        QFETCH(int, korpus);
        QFETCH(int, stroen);
        QFETCH(QString, label);
        housing::HouseParts h;
        h.street = street;
        h.dom = dom;
        h.domLetter = letter;
        h.kvartal = kvartal;
        h.korpus = korpus;
        h.stroen = stroen;
        QCOMPARE(housing::houseLabel(h), label);
    }

    // The server takes the inputs by position: the insert procedures of
    // houses and of the organisation take them in the order the windows mean.
    void insertProceduresTakeTheColumnsInOrder_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QStringList>("inputs");
        QTest::newRow("houses") << "T_ADRES_I"
                                << QStringList{"ADRES_STREET_ID", "ADRES_DOM_CIFRA", "ADRES_DOM_BUKVA", "ADRES_KORPUS_CIFRA",
                                               "ADRES_KORPUS_BUKVA", "ADRES_STROEN_CIFRA", "ADRES_STROEN_BUKVA", "ADRES_ETAG",
                                               "ADRES_PODESD", "ADRES_MUSPROV", "ADRES_LIFT", "ADRES_GOD_PSTR", "ADRES_DU_PPA",
                                               "ADRES_OP_DOMA", "ADRES_GP_DOMA", "ADRES_RAION_ID", "ADRES_OKRUG_ID",
                                               "ADRES_GCJS_ID", "ADRES_SERIA", "ADRES_STANDART", "ADRES_SHETCHIK_PLOSHAD",
                                               "ADRES_INDEX", "ADRES_MATERIAL_ID", "ADRES_KVARTAL_CIFRA", "ADRES_KVARTAL_BUKVA",
                                               "ADRES_MATERIALKR_ID", "ADRES_GOSUD_ID", "ADRES_OBLAST_ID", "ADRES_RAIONGOS_ID",
                                               "ADRES_TIPCITY_ID", "ADRES_CITY_ID", "ADRES_PLITA_ID"};
        QTest::newRow("house rates") << "T_STAVKIDOM_I"
                                     << QStringList{"STAVKIDOM_ADRES_ID", "STAVKIDOM_USLUG_ID", "STAVKIDOM_NAME",
                                                    "STAVKIDOM_INTERVALNOMLS_ID", "STAVKIDOM_NOMLSN_ID", "STAVKIDOM_NOMLSK_ID",
                                                    "STAVKIDOM_NOMLS", "STAVKIDOM_STAVKA_TARIF", "STAVKIDOM_STAVKA_TIP",
                                                    "STAVKIDOM_TIPSTAVKA", "STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK",
                                                    "STAVKIDOM_LS_KWO", "STAVKIDOM_VTORGIL"};
        QTest::newRow("substations") << "T_CTPT_I"
                                     << QStringList{"CTPT_CTPS_ID", "CTPT_ADRES_ID", "CTPS_INTERVALNOMLS_ID", "CTPT_NOMLSN_ID",
                                                    "CTPT_NOMLSK_ID", "CTPT_NOMLS_ID"};
    }
    void insertProceduresTakeTheColumnsInOrder()
    {
        QFETCH(QString, procedure);
        QFETCH(QStringList, inputs);
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                                "where rdb$procedure_name = ? and rdb$parameter_type = 0 order by rdb$parameter_number"));
        q.setParam(0, procedure);
        q.open();
        QStringList got;
        for (; !q.eof(); q.next())
            got << q.field(0).toString();
        q.transaction()->commit();
        QCOMPARE(got, inputs);
    }

    void organisationInsertTakesFiftyThreeColumns()
    {
        QCOMPARE(scalar("select count(*) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                        "and rdb$parameter_type = 0"),
                 53);
        QCOMPARE(value("select trim(rdb$parameter_name) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                       "and rdb$parameter_type = 0 and rdb$parameter_number = 0").toString(),
                 QStringLiteral("ASSIST_STREET_ID"));
        QCOMPARE(value("select trim(rdb$parameter_name) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                       "and rdb$parameter_type = 0 and rdb$parameter_number = 52").toString(),
                 QStringLiteral("ASSIST_NAMEFULL_ROD"));
    }

    // A binding saved without any choice writes -1 for every key and the flag.
    void bindingSavedWithoutChoices()
    {
        const int house = addHouse(-1, 9);
        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_POSTAVSHIKTUSL_E"));
        ed->EditNpp = -1;
        ed->ParentKey = house;
        ed->CallerCaption = QStringLiteral("Поставщик по адресу");
        ed->prepareShow();
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_POSTAVSHIKTUSL"), 1);
        QCOMPARE(scalar("select POSTAVSHIKTUSL_ADRES_ID from T_POSTAVSHIKTUSL"), house);
        for (const char *c : {"POSTAVSHIKTUSL_POSTAVSHIKS_ID", "POSTAVSHIKTUSL_USLUG_ID", "POSTAVSHIKTUSL_INTERVALNOMLS_ID",
                              "POSTAVSHIKTUSL_NOMLSN_ID", "POSTAVSHIKTUSL_NOMLSK_ID", "POSTAVSHIKTUSL_NOMLS_ID"})
            QVERIFY2(scalar(QStringLiteral("select %1 from T_POSTAVSHIKTUSL").arg(QLatin1String(c))) == -1, c);
    }

    // The lookup hands the label of the chosen row to its caller.
    void lookupChoosesTheLabel()
    {
        const int street = addStreet(QStringLiteral("Садовая"));
        const int house = addHouse(street, 14, QStringLiteral("В"), 2);
        addHouse(-1, 9);
        HouseList *l = list();
        l->Chosen = false;
        l->LookupMode = true;
        l->LocateNpp = house;
        l->show();
        QCOMPARE(l->currentKey(), house);
        QTest::keyClick(l->grid, Qt::Key_Return);
        QVERIFY(l->Chosen);
        QCOMPARE(l->ChosenNpp, house);
        QCOMPARE(l->ChosenName, QStringLiteral(" Садовая д.14В стр.2"));
    }

    void lookupRefusedInArchive()
    {
        addHouse(-1, 9);
        msg::Script script;
        app().ArchiveMode = true;
        HouseList *l = list();
        l->Chosen = false;
        l->LookupMode = true;
        l->show();
        l->chooseRow();
        QVERIFY(!l->Chosen);
        QCOMPARE(script.texts(), QStringList{kArchive});
        l->hide();
    }

    void newHouseSavedWithoutChoices()
    {
        msg::Script script;
        HouseList *l = list();
        l->show();
        int key = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<HouseEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Адрес (новый)"));
            auto *number = ed->findChild<IntegerEdit *>(QStringLiteral("ADRES_DOM_CIFRA"));
            number->setFocus();
            number->selectAll();
            QTest::keyClicks(number, QStringLiteral("5"));
            ed->saveButton->click();
            QCOMPARE(ed->windowTitle(), QStringLiteral("Адрес (изменить)"));
            key = ed->keyEdit->value();
            QVERIFY(key > 0);
            QCOMPARE(l->currentKey(), key);
            // Reloaded, the blank date stays blank.
            ed->EditNpp = key;
            ed->EditMode = true;
            ed->prepareShow();
            QVERIFY(ed->findChild<BlankDateEdit *>(QStringLiteral("ADRES_GOD_PSTR"))->isBlank());
            QCOMPARE(ed->findChild<IntegerEdit *>(QStringLiteral("ADRES_DOM_CIFRA"))->value(), 5);
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(l->grid, Qt::Key_Insert);
        QVERIFY(key > 0);
        for (const char *c : {"ADRES_STREET_ID", "ADRES_RAION_ID", "ADRES_OKRUG_ID", "ADRES_GCJS_ID", "ADRES_MATERIAL_ID",
                              "ADRES_MATERIALKR_ID", "ADRES_GOSUD_ID", "ADRES_OBLAST_ID", "ADRES_RAIONGOS_ID",
                              "ADRES_TIPCITY_ID", "ADRES_CITY_ID", "ADRES_PLITA_ID", "ADRES_STANDART"})
            QVERIFY2(scalar(QStringLiteral("select %1 from T_ADRES where ADRES_NPP = ?").arg(QLatin1String(c)), {key}) == -1, c);
        QCOMPARE(scalar("select ADRES_DOM_CIFRA from T_ADRES where ADRES_NPP = ?", {key}), 5);
        l->hide();
    }

    // Numbers beyond 0..1000, areas beyond 1 000 000 and impossible dates
    // are refused and nothing is written.
    void badInputRefused_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // the field named by its caption
        QTest::newRow("floors") << "ADRES_ETAG" << "1001" << "В поле \"Кол-во этажей\" значение должно быть от 0 до 1000";
        QTest::newRow("house number") << "ADRES_DOM_CIFRA" << "1500"
                                      << "В поле \"Номер дома\" значение должно быть от 0 до 1000";
        QTest::newRow("area") << "ADRES_OP_DOMA" << "1000000.5"
                              << "В поле \"Общая площадь\" значение должно быть от 0 до 1000000";
        QTest::newRow("date") << "ADRES_GOD_PSTR" << "31022001"
                              << "Вы неверно указали дату в поле \"Дата постройки\": \"31.02.2001\"";
    }
    void badInputRefused()
    {
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        msg::Script script;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        QWidget *w = ed->findChild<QWidget *>(input);
        QVERIFY(w);
        if (auto *s = qobject_cast<IntegerEdit *>(w))
            s->setText(typed);
        else if (auto *d = qobject_cast<BlankDateEdit *>(w)) {
            d->setFocus();
            d->setCursorPosition(0);
            QTest::keyClicks(d, typed);
            QCOMPARE(d->maskText(), QStringLiteral("31.02.2001"));
        }
        else
            typeInto(w, typed);
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
        QCOMPARE(script.texts(), QStringList{refusal});
    }

    // A text longer than its column is typed whole and refused in words on
    // saving, nothing written; never cut as it is typed.
    void textLimitsAreRefusedInWords()
    {
        msg::Script script;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        // Each of the four "буква" is named by what it is the letter of.
        for (const auto &[column, caption] : {std::pair{"ADRES_DOM_BUKVA", "Номер дома, буква"},
                                              std::pair{"ADRES_KVARTAL_BUKVA", "Квартал, буква"},
                                              std::pair{"ADRES_KORPUS_BUKVA", "Корпус, буква"},
                                              std::pair{"ADRES_STROEN_BUKVA", "Строение, буква"}}) {
            script.clear();
            auto *letter = ed->findChild<QLineEdit *>(QString::fromLatin1(column));
            typeInto(letter, QStringLiteral("АБВГДЕЖЗИКЛМ"));
            QCOMPARE(letter->text().size(), 12);
            ed->saveButton->click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"%1\" не может быть длиннее 10 символов")
                                                     .arg(QString::fromUtf8(caption))});
            QCOMPARE(letter->text().size(), 12);
            QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
            letter->clear();
        }
    }

    void saveRefusedInArchive()
    {
        msg::Script script;
        app().ArchiveMode = true;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
        QVERIFY(script.texts().contains(kArchive));
    }

    void deletingAHouseWithAnAccountKeepsIt()
    {
        msg::Script script;
        const int house = addHouse(-1, 9);
        addAccount(house, QStringLiteral("1001"));
        HouseList *l = list();
        l->show();
        script.answer(msg::Button::Yes);
        onNextModal([](QWidget *w) { w->close(); });
        QTest::keyClick(l->grid, Qt::Key_Delete);
        QCOMPARE(scalar("select count(*) from T_ADRES where ADRES_NPP = ?", {house}), 1);
        QVERIFY(formRichText()->lines().isEmpty()); // cleared after it was shown
        l->hide();
        // The check itself names the house.
        QVERIFY(!usage::CheckReferenceUsage(QStringLiteral("T_ADRES"), house));
        QVERIFY(formRichText()->lines().join('\n').contains(QStringLiteral("Удаляемый элемент справочника ")));
    }

    // Two of three accounts go from both databases; the third, still
    // referred to, is named with its reason.
    void houseAccountsDeleted()
    {
        const int house = addHouse(-1, 9);
        const int a = addAccount(house, QStringLiteral("101"));
        const int b = addAccount(house, QStringLiteral("102"));
        const int c = addAccount(house, QStringLiteral("103"));
        run("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA) values (?, 10)", {b});
        for (int acc : {a, b, c})
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (?, 2, 2010)",
                {acc}, &app().IBDatabaseNach);
        const housing::HouseAccountsDeletion r =
            housing::deleteHouseAccounts(app().IBDatabase1, app().IBDatabaseNach, house);
        QCOMPARE(r.deleted, (QStringList{"101", "103"}));
        QCOMPARE(r.refused.size(), 1);
        QVERIFY(r.refused.first().startsWith(QLatin1String("102: ")));
        QVERIFY(r.refused.first().contains(QStringLiteral("Входящее сальдо: 1")));
        QCOMPARE(scalar("select count(*) from T_LS where LS_ADRES_ID = ?", {house}), 1);
        QCOMPARE(scalar("select count(*) from T_KOPLATE", {}, &app().IBDatabaseNach), 1);
        QCOMPARE(scalar("select KOPLATE_NOMLS_ID from T_KOPLATE", {}, &app().IBDatabaseNach), b);
    }

    void houseAccountsDeletionFailureChangesNothing()
    {
        const int house = addHouse(-1, 9);
        for (const char *n : {"101", "102", "103"})
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (?, 2, 2010)",
                {addAccount(house, QString::fromLatin1(n))}, &app().IBDatabaseNach);
        QVERIFY_THROWS_EXCEPTION(fb::Error, housing::deleteHouseAccounts(app().IBDatabase1, app().IBDatabaseNach, house, [] {
            throw fb::Error(QStringLiteral("injected"));
        }));
        QCOMPARE(scalar("select count(*) from T_LS where LS_ADRES_ID = ?", {house}), 3);
        QCOMPARE(scalar("select count(*) from T_KOPLATE", {}, &app().IBDatabaseNach), 3);
    }

    // The hidden item: shown by the chord, then administrator mode only,
    // the question gives the number of accounts, the log the outcome.
    void deleteAccountsItemGuardedAndLogged()
    {
        msg::Script script;
        const int house = addHouse(-1, 9);
        addAccount(house, QStringLiteral("201"));
        addAccount(house, QStringLiteral("202"));
        HouseList *l = list();
        l->show();
        QVERIFY(!l->deleteAccountsAction->isVisible());
        QTest::keyClick(l->grid, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(l->deleteAccountsAction->isVisible());
        l->deleteAccountsAction->trigger();
        QCOMPARE(scalar("select count(*) from T_LS"), 2);
        QCOMPARE(script.shown().size(), 1); // refused outside administrator mode
        app().AdminSetupMode = true;
        script.clear();
        script.answer(msg::Button::Yes);
        QStringList logged;
        onNextModal([&](QWidget *w) {
            logged = formRichText()->lines();
            w->close();
        });
        l->deleteAccountsAction->trigger();
        QCOMPARE(script.shown().first().text, QStringLiteral("Удалить л.с. по данному адресу?\nЛицевых счетов по адресу: 2"));
        QCOMPARE(scalar("select count(*) from T_LS"), 0);
        QVERIFY(logged.join('\n').contains(QStringLiteral("201, 202")));
        l->hide();
    }

    // The tabs of a written house dock their lists for the house.
    void cardDocksBindingLists()
    {
        const int house = addHouse(-1, 9);
        const int other = addHouse(-1, 10);
        run("insert into T_CTPT (CTPT_ADRES_ID, CTPT_CTPS_ID) values (?, -1)", {house});
        run("insert into T_CTPT (CTPT_ADRES_ID, CTPT_CTPS_ID) values (?, -1)", {other});
        HouseEditor *ed = card();
        ed->EditNpp = house;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->show();
        ed->pages->setCurrentIndex(2); // "ЦТП"
        auto *ctp = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_CTPT"));
        QVERIFY(ctp && ctp->isDocked());
        QCOMPARE(ctp->rowCount(), 1);
        QCOMPARE(ctp->value(0, "CTPT_ADRES_ID").toInt(), house);
        // "Услуги" stays hidden.
        QVERIFY(!ed->pages->isTabVisible(6));
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    // The page "Общедомовые счетчики" lists the house's own meters (not
    // another house's, not an account's), and a meter added there belongs
    // to the house: no account, the type of a house meter. So even after an
    // account's card has used the list.
    void theMetersPageIsTheHouses()
    {
        housing::registerMeterWindows();
        const int house = addHouse(-1, 9);
        const int other = addHouse(-1, 10);
        const int account = addAccount(house, QStringLiteral("15"));
        const int water = addService(QStringLiteral("ХВС"));
        const QString meter = QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, "
                                             "SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) values (?, ?, ?, ?)");
        run(meter, {house, -1, water, 1});
        run(meter, {other, -1, water, 1});
        run(meter, {house, account, water, 2});
        // The account's card used the list last: its key controls name the account.
        auto *list = windows::instanceAs<housing::MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
        QVERIFY(list);
        list->houseKeyBox->setValue(house);
        list->accountKeyBox->setValue(account);
        QWidget accountPanel;
        list->dock(&accountPanel, -1);
        QCOMPARE(list->rowCount(), 2);

        HouseEditor *ed = card();
        ed->EditNpp = house;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->show();
        int page = -1;
        for (int i = 0; i < ed->pages->count(); ++i)
            if (ed->pages->tabText(i) == QStringLiteral("Общедомовые счетчики"))
                page = i;
        QVERIFY(page > 0);
        ed->pages->setCurrentIndex(page);
        QVERIFY(ed->pages->widget(page)->isAncestorOf(list));
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "SHETCHIK_ADRES_ID").toInt(), house);
        QCOMPARE(list->value(0, "SHETCHIK_NOMLS_ID").toInt(), -1);

        msg::Script script;
        bool written = false;
        onNextModal([&](QWidget *w) {
            auto *meterCard = qobject_cast<housing::MeterEditor *>(w);
            QVERIFY(meterCard);
            meterCard->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_USLUG_ID"))->setValue(water);
            typeInto(meterCard->nameEdit, QStringLiteral("ОДПУ 2"));
            written = meterCard->save();
            meterCard->CloseWithoutAsking = true;
            meterCard->close();
        });
        list->newRow();
        QVERIFY(written);
        QCOMPARE(script.texts(), QStringList{});
        QCOMPARE(value("select SHETCHIK_ADRES_ID || '|' || SHETCHIK_NOMLS_ID || '|' || SHETCHIK_TIPSHETCHIK_ID "
                       "from T_SHETCHIK where SHETCHIK_NOMER = ?",
                       {QStringLiteral("ОДПУ 2")})
                     .toString(),
                 QStringLiteral("%1|-1|1").arg(house));
        QTRY_COMPARE(list->rowCount(), 2);
        for (int r = 0; r < list->rowCount(); ++r)
            QCOMPARE(list->value(r, "SHETCHIK_ADRES_ID").toInt(), house);
        ed->CloseWithoutAsking = true;
        ed->close();
    }
};

QTEST_MAIN(TestHouses)
#include "tst_houses.moc"
