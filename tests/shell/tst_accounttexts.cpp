#include "platform/fbdb.h"
#include "shell/accounttexts.h"
#include "testsupport.h"

#include <QtTest>

class TestAccountTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    std::unique_ptr<fb::Database> db;

    void run(const QString &sql) { fb::execute(*db, sql); }

private slots:
    void initTestCase()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        db = std::make_unique<fb::Database>(set->mainPath());
        db->open();
        run(QStringLiteral("insert into S_TIPSTREET (TIPSTREET_NPP, TIPSTREET_NAME) values (1, 'ул.')"));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_NAME, STREET_TIPSTREET_ID) values (7, 'Тверская', 1)"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_INDEX, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA) values (3, '125009', 7, 5, 'а', 2)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (10, '1234567', 3, 12)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (11, '1234568', 3, 0)"));
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD, GILEC_OTKUDA) "
                           "values (100, 10, 'Петров', 'Пётр', 'Петрович', 0, 'из Тулы')"));
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
                           "values (101, 10, 'Сидорова', 'Анна', 'Ивановна', 1)"));
        run(QStringLiteral("insert into S_GOSUD (GOSUD_NPP, GOSUD_NAME) values (1, 'Россия')"));
        run(QStringLiteral("insert into S_CITY (CITY_NPP, CITY_NAME) values (1, 'Тула')"));
        run(QStringLiteral("insert into T_JILREG (JILREG_GILEC_ID, JILREG_PRIBUBIT, JILREG_DATEREG, JILREG_GOSUD_ID, "
                           "JILREG_CITY_ID, JILREG_STREET_ID, JILREG_DOM_CIFRA, JILREG_KW_CIFRA) "
                           "values (101, 0, '2001-05-01', 1, 1, 7, 9, 3)"));
        run(QStringLiteral("insert into T_JILREG (JILREG_GILEC_ID, JILREG_PRIBUBIT, JILREG_DATEREG, JILREG_GOSUD_ID, "
                           "JILREG_CITY_ID, JILREG_DOM_CIFRA, JILREG_KW_CIFRA) values (101, 0, '1999-01-01', 1, 1, 1, 1)"));
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME, USLUG_VIDNACH_ID) values (4, 'Отопление', 2)"));
    }

    void accountAddresses()
    {
        QCOMPARE(accounttexts::accountAddress(*db, 10),
                 QStringLiteral(" 125009 г.Москва Тверская д.5а кор.2 кв.12"));
        QCOMPARE(accounttexts::accountAddress(*db, 11), QStringLiteral(" 125009 г.Москва Тверская д.5а кор.2 кв.0"));
        QCOMPARE(accounttexts::accountAddress(*db, 10, false), QStringLiteral(" 125009 г.Москва Тверская д.5а кор.2"));
        QCOMPARE(accounttexts::accountAddress(*db, 999), QStringLiteral("адреса нет"));
        QCOMPARE(accounttexts::houseAddress(*db, 3), QStringLiteral("Тверская д.5 а кор.2"));
        QCOMPARE(accounttexts::houseAddress(*db, 999), QStringLiteral("адреса нет"));
    }

    void organisation()
    {
        QCOMPARE(accounttexts::organisationAddress(*db), QStringLiteral("адреса нет"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_INDEX, ASSIST_STREET_ID, ASSIST_DOM_CIFRA, ASSIST_DOM_BUKVA) "
                           "values ('101000', 7, 1, 'б')"));
        QCOMPARE(accounttexts::organisationAddress(*db), QStringLiteral(" 101000 г.Москва Тверская д.1б"));
        run(QStringLiteral("delete from T_ASSIST"));
    }

    void residents()
    {
        // The account holder comes first whatever the order of entry.
        QCOMPARE(accounttexts::payerShortName(*db, 10), QStringLiteral("Сидорова А. И."));
        QCOMPARE(accounttexts::payerShortName(*db, 11), QStringLiteral("жильца нет"));
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 101, 0),
                 QStringLiteral("Россия Тула Тверская д.9 кв.3"));
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 101, 1), QString());
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 100, 0), QStringLiteral("из Тулы"));
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 999, 0), QString());
    }

    void numbersAndKinds()
    {
        QCOMPARE(accounttexts::accountNumber(*db, 10), QStringLiteral("1234567"));
        QCOMPARE(accounttexts::accountNumber(*db, 999), QStringLiteral("л.с. не определн"));
        QCOMPARE(accounttexts::serviceCalcKind(*db, 4), 2);
        QCOMPARE(accounttexts::serviceCalcKind(*db, 999), 0);
    }
};

QTEST_GUILESS_MAIN(TestAccountTexts)
#include "tst_accounttexts.moc"
