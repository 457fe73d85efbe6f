/*
 * Checks the text builders for account, house, organisation and previous registration addresses
 * and for a payer's short name, with no database involved. Each _data slot fills a table of inputs
 * and expected texts, and Qt Test runs the slot of the same name once per row. Two sample houses,
 * one with a few parts and one with every part, are shared by several tables, so a change to
 * either affects several tests. Spaces are compared exactly, even leading ones.
 */
#include "shell/addresstexts.h"

#include <QtTest>

namespace {

// House 5а, building 2, no block or structure, postal code, street, flat 12.
AddressParts sampleHouse()
{
    AddressParts a;
    a.index = QStringLiteral("125009");
    a.street = QStringLiteral("Тверская ул");
    a.domCifra = 5;
    a.domBukva = QStringLiteral("а");
    a.korpusCifra = 2;
    a.kwCifra = 12;
    return a;
}

// Every part set.
AddressParts fullHouse()
{
    AddressParts a;
    a.index = QStringLiteral("117420");
    a.street = QStringLiteral("Профсоюзная");
    a.domCifra = 104;
    a.domBukva = QStringLiteral("Б");
    a.kvartalCifra = 7;
    a.kvartalBukva = QStringLiteral("в");
    a.korpusCifra = 3;
    a.korpusBukva = QStringLiteral("г");
    a.stroenCifra = 1;
    a.stroenBukva = QStringLiteral("д");
    a.kwCifra = 45;
    a.kwBukva = QStringLiteral("е");
    return a;
}

// Only the city and the house number vary, so rows built here can be told apart by those alone.
RegistrationParts registration(const QString &city, int house)
{
    RegistrationParts r;
    r.country = QStringLiteral("Россия");
    r.region = QStringLiteral("Тверская обл.");
    r.district = QStringLiteral("Конаковский р-н");
    r.cityType = QStringLiteral("г.");
    r.city = city;
    r.address.street = QStringLiteral("Ленина");
    r.address.domCifra = house;
    r.address.kwCifra = 3;
    return r;
}

} // namespace

class AddressTextsTest : public QObject {
    Q_OBJECT

private slots:
    void accountAddress_data();
    void accountAddress();
    void houseAddress_data();
    void houseAddress();
    void organisationAddress_data();
    void organisationAddress();
    void prevRegistration_data();
    void prevRegistration();
    void prevRegistrationUsesLatestRowOrWhereFrom();
    void payerShortName_data();
    void payerShortName();
};

void AddressTextsTest::accountAddress_data()
{
    QTest::addColumn<AddressParts>("parts");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("shortText");

    // The plain literals are stored as QString because the column has that type.
    QTest::newRow("house 5а building 2 flat 12")
        << sampleHouse() << " 125009 г.Москва Тверская ул д.5а кор.2 кв.12"
        << " 125009 г.Москва Тверская ул д.5а кор.2";

    // A flat of 0 still prints as кв.0 in the full text, while a house part whose number is 0,
    // such as the block here, is left out.
    AddressParts noFlat = sampleHouse();
    noFlat.kwCifra = 0;
    QTest::newRow("no flat number") << noFlat << " 125009 г.Москва Тверская ул д.5а кор.2 кв.0"
                                    << " 125009 г.Москва Тверская ул д.5а кор.2";

    QTest::newRow("every part")
        << fullHouse() << " 117420 г.Москва Профсоюзная д.104Б кварт.7в кор.3г стр.1д кв.45е"
        << " 117420 г.Москва Профсоюзная д.104Б кварт.7в кор.3г стр.1д";

    AddressParts bare; // the account's house row is missing: only the fixed parts remain
    // The space before г.Москва stays even with no index in front of it.
    QTest::newRow("nothing known") << bare << " г.Москва кв.0" << " г.Москва";

}

void AddressTextsTest::accountAddress()
{
    // QFETCH finds a column by name, so the variable names and types must match those given to
    // addColumn.
    QFETCH(AddressParts, parts);
    QFETCH(QString, full);
    QFETCH(QString, shortText);
    QCOMPARE(accountAddressText(parts), full);
    QCOMPARE(accountAddressShortText(parts), shortText);
}

void AddressTextsTest::houseAddress_data()
{
    QTest::addColumn<AddressParts>("parts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("house 5а building 2") << sampleHouse() << "Тверская ул д.5а кор.2";
    QTest::newRow("every part") << fullHouse() << "Профсоюзная д.104Б кварт.7в кор.3г стр.1д";
    // The space belongs to the house number, not to the street: it stays when the street is gone,
    // yet wholly empty parts give an empty text. With the letter cleared too, 5а becomes 5.
    AddressParts noStreet = sampleHouse();
    noStreet.street.clear();
    noStreet.domBukva.clear();
    QTest::newRow("no street") << noStreet << " д.5 кор.2";
    QTest::newRow("nothing known") << AddressParts{} << "";
}

void AddressTextsTest::houseAddress()
{
    QFETCH(AddressParts, parts);
    QFETCH(QString, expected);
    QCOMPARE(houseAddressText(parts), expected);
}

void AddressTextsTest::organisationAddress_data()
{
    QTest::addColumn<AddressParts>("parts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("house 5а building 2") << sampleHouse() << " 125009 г.Москва Тверская ул д.5а кор.2";
    // Block, structure letters and flat are no part of the organisation's address.
    QTest::newRow("every part") << fullHouse() << " 117420 г.Москва Профсоюзная д.104Б кор.3г стр.1";
    // The index takes its own space with it, leaving one space before г.Москва rather than two.
    AddressParts noIndex = sampleHouse();
    noIndex.index.clear();
    QTest::newRow("no postal code") << noIndex << " г.Москва Тверская ул д.5а кор.2";
}

void AddressTextsTest::organisationAddress()
{
    QFETCH(AddressParts, parts);
    QFETCH(QString, expected);
    QCOMPARE(organisationAddressText(parts), expected);
}

void AddressTextsTest::prevRegistration_data()
{
    QTest::addColumn<RegistrationParts>("parts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all names")
        << registration(QStringLiteral("Конаково"), 7)
        << "Россия Тверская обл. Конаковский р-н г. Конаково Ленина д.7 кв.3";

    // Country, region, district and city type are empty and leave no gap: the text starts right at
    // the city.
    RegistrationParts cityOnly;
    cityOnly.city = QStringLiteral("Тула");
    cityOnly.address.street = QStringLiteral("Советская");
    cityOnly.address.domCifra = 12;
    cityOnly.address.domBukva = QStringLiteral("а");
    cityOnly.address.korpusCifra = 1;
    QTest::newRow("city only, no flat") << cityOnly << "Тула Советская д.12а кор.1 кв.0";

    // The next line replaces the whole address, so the helper's street, flat and house number 0
    // don't reach the text. The full house's index isn't printed either.
    RegistrationParts every = registration(QStringLiteral("Конаково"), 0);
    every.address = fullHouse();
    QTest::newRow("every number part")
        << every
        << "Россия Тверская обл. Конаковский р-н г. Конаково Профсоюзная д.104Б кварт.7в кор.3г стр.1д кв.45е";

    RegistrationParts countryOnly;
    countryOnly.country = QStringLiteral("Украина");
    // Two spaces: one follows the country and the other comes with кв., with no house text between
    // them.
    QTest::newRow("country only") << countryOnly << "Украина  кв.0";
}

void AddressTextsTest::prevRegistration()
{
    QFETCH(RegistrationParts, parts);
    QFETCH(QString, expected);
    QCOMPARE(prevRegistrationText(parts), expected);
}

void AddressTextsTest::prevRegistrationUsesLatestRowOrWhereFrom()
{
    // The last row of the list wins, so a caller must put the wanted row at the end: here
    // Конаково, house 2. The where-from text is used only when the list is empty, and is then
    // returned unchanged.
    const QList<RegistrationParts> rows = {registration(QStringLiteral("Тверь"), 1),
                                           registration(QStringLiteral("Конаково"), 2)};
    QCOMPARE(prevRegistrationText(rows, QStringLiteral("из Твери")),
             QStringLiteral("Россия Тверская обл. Конаковский р-н г. Конаково Ленина д.2 кв.3"));
    QCOMPARE(prevRegistrationText(QList<RegistrationParts>{}, QStringLiteral("из Твери")),
             QStringLiteral("из Твери"));
    QCOMPARE(prevRegistrationText(QList<RegistrationParts>{}, QString()), QString());
}

void AddressTextsTest::payerShortName_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("patronymic");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full") << "Иванов" << "Иван" << "Петрович" << "Иванов И. П.";
    // The dot and the space before it are written even when the name is empty, so a missing
    // patronymic leaves a lone dot after Д.
    QTest::newRow("no patronymic") << "Смит" << "Джон" << "" << "Смит Д. .";
    QTest::newRow("no given name") << "Петрова" << "" << "Сергеевна" << "Петрова . С.";
    QTest::newRow("surname only") << "Сидоров" << "" << "" << "Сидоров . .";
}

void AddressTextsTest::payerShortName()
{
    QFETCH(QString, surname);
    QFETCH(QString, given);
    QFETCH(QString, patronymic);
    QFETCH(QString, expected);
    QCOMPARE(payerShortNameText(surname, given, patronymic), expected);
}

// The builders only handle strings, so no GUI application is needed.
QTEST_GUILESS_MAIN(AddressTextsTest)
#include "tst_addresstexts.moc"
