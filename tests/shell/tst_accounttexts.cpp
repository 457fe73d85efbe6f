/*
 * Checks the address, resident, account number and service kind lookups against a temporary
 * database that holds a few known rows. initTestCase opens the database and fills it once; the
 * test slots then look rows up by the fixed ids given there, with 999 standing for an id that has
 * no row. Qt Test runs slots in the order they are declared, so rows a slot adds are there for
 * later ones unless it removes them. One slot also compares a house's text across C++ builders and
 * the server's SQL.
 */
#include "platform/fbdb.h"
#include "accounts/accountlist.h"
#include "billing/ledgertexts.h"
#include "housing/servicerules.h"
#include "shell/accounttexts.h"
#include "shell/addresstexts.h"
#include "testsupport.h"

#include <QtTest>

class TestAccountTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    // Declared after the set, so it is destroyed first: the connection goes before the temporary
    // database it was opened on.
    std::unique_ptr<fb::Database> db;

    void run(const QString &sql) { fb::execute(*db, sql); }

private slots:
    void initTestCase()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        // A failed check returns from initTestCase, and Qt Test then skips the test slots, so none
        // of them meets a null db.
        QVERIFY(set->isValid());
        db = std::make_unique<fb::Database>(set->mainPath());
        db->open();
        // Rows go in parent first (type 1, street 7, house 3, then the accounts), so each id named
        // already exists. The expected addresses give the street without this type.
        run(QStringLiteral("insert into S_TIPSTREET (TIPSTREET_NPP, TIPSTREET_NAME) values (1, 'ул.')"));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_NAME, STREET_TIPSTREET_ID) values (7, 'Тверская', 1)"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_INDEX, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA) values (3, '125009', 7, 5, 'а', 2)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (10, '1234567', 3, 12)"));
        // Flat 0 and no resident: this account serves both the кв.0 and the no-resident checks.
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (11, '1234568', 3, 0)"));
        // This resident is entered first and has the lower id, so taking the first row as the
        // payer would give Петров, not the expected Сидорова. With no T_JILREG row, the previous
        // address falls back to GILEC_OTKUDA.
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD, GILEC_OTKUDA) "
                           "values (100, 10, 'Петров', 'Пётр', 'Петрович', 0, 'из Тулы')"));
        run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
                           "values (101, 10, 'Сидорова', 'Анна', 'Ивановна', 1)"));
        run(QStringLiteral("insert into S_GOSUD (GOSUD_NPP, GOSUD_NAME) values (1, 'Россия')"));
        run(QStringLiteral("insert into S_CITY (CITY_NPP, CITY_NAME) values (1, 'Тула')"));
        // The 2001 row goes in before the 1999 one. Picking the row entered last would give house
        // 1 flat 1, not the expected house 9 flat 3.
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
        QCOMPARE(accounttexts::houseAddress(*db, 3), QStringLiteral("Тверская д.5а кор.2"));
        QCOMPARE(accounttexts::houseAddress(*db, 999), QStringLiteral("адреса нет"));
    }

    // A house with letters is written one way wherever it shows: the house
    // list, the account list, the card's and the documents' address, the
    // ledger's address (both its builders) and the statements' SQL.
    void oneHouseIsWrittenOneWay()
    {
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_NAME) values (8, 'Садовая')"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA) values (4, 8, 7, 'А', 3, 'Б')"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA) "
                           "values (12, '1234569', 4, 12, 'а')"));
        // The PRINT_SHETHIKDOM select below has no filter and only its first row is read, so house
        // 4 gets the one meter this class enters.
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMER, "
                           "SHETCHIK_TIPSHETCHIK_ID) values (1, 4, 'Д-1', 1)"));
        const QString house = QStringLiteral("Садовая д.7А стр.3Б");
        QCOMPARE(accounttexts::houseAddress(*db, 4), house);
        QCOMPARE(accounttexts::accountAddress(*db, 12), QStringLiteral(" г.Москва ") + house + QStringLiteral(" кв.12а"));
        // With these inputs both list texts begin with a space, so it is added to the expected
        // text rather than trimmed from the result.
        QCOMPARE(accounts::houseText(QString(), QStringLiteral("Садовая"), 7, QStringLiteral("А"), 0, QString(), 0,
                                     QString(), 3, QStringLiteral("Б")),
                 QLatin1Char(' ') + house);
        // The block and building columns are left out of the row, and a missing column must print
        // nothing.
        QHash<QString, fb::Value> row{{QStringLiteral("STREET_NAME"), QStringLiteral("Садовая")},
                                      {QStringLiteral("ADRES_DOM_CIFRA"), 7}, {QStringLiteral("ADRES_DOM_BUKVA"), QStringLiteral("А")},
                                      {QStringLiteral("ADRES_STROEN_CIFRA"), 3},
                                      {QStringLiteral("ADRES_STROEN_BUKVA"), QStringLiteral("Б")}};
        QCOMPARE(housing::houseListText(row), QLatin1Char(' ') + house);
        AddressParts parts;
        parts.street = QStringLiteral("Садовая");
        parts.domCifra = 7;
        parts.domBukva = QStringLiteral("А");
        parts.stroenCifra = 3;
        parts.stroenBukva = QStringLiteral("Б");
        parts.kwCifra = 12;
        parts.kwBukva = QStringLiteral("а");
        QCOMPARE(billing::ledgerAddressText(parts), house + QStringLiteral(" кв.12а"));
        // The server's texts: the ledger's rebuild, and a statement of houses.
        fb::Transaction tr(db.get());
        // The procedure and the select share one transaction, so the select sees the buffer row
        // just written for account 12, and the rollback then discards it.
        fb::Query q(db.get(), &tr);
        q.setSql(QStringLiteral("execute procedure LEDGER_LS_TO_BUFFER(12, 1, 2008, 'Февраль 2008')"));
        q.exec();
        q.setSql(QStringLiteral("select KOPLATE_ADRES_NAME from T_KOPLATE_ADRES_BUFFER where ADRES_BUFFER_NOMLS_ID = 12"));
        q.open();
        QCOMPARE(q.field(0).toString(), billing::ledgerAddressText(parts));
        q.close();
        q.setSql(QStringLiteral("select ADRES from PRINT_SHETHIKDOM"));
        q.open();
        QCOMPARE(q.field(0).toString(), house);
        q.close();
        tr.rollback();
    }

    void organisation()
    {
        // The lookup takes no id and depends on T_ASSIST having a row, so this check has to come
        // before the insert.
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
        // The last argument selects rows by JILREG_PRIBUBIT. Resident 101 has rows with 0 only and
        // no where-from text, so 1 gives an empty string.
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 101, 0),
                 QStringLiteral("Россия Тула Тверская д.9 кв.3"));
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 101, 1), QString());
        QCOMPARE(accounttexts::prevRegistrationAddress(*db, 100, 0), QStringLiteral("из Тулы"));
        // An unknown resident gives an empty string, where the account and house lookups give a
        // message text.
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

// No GUI application is created. The .moc include is needed because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestAccountTexts)
#include "tst_accounttexts.moc"
