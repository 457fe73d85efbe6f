#include "addresstexts.h"

namespace {

// " <label><digits>" when the digits are set.
void addNumber(QString &out, const char *label, int digits)
{
    if (digits != 0)
        out += QString::fromUtf8(label) + QString::number(digits);
}

// The letters of a number part, directly after its digits, when set.
void addLetters(QString &out, const QString &letters)
{
    out += letters;
}

void addIfSet(QString &out, const QString &prefix, const QString &text, const QString &suffix = {})
{
    if (!text.isEmpty())
        out += prefix + text + suffix;
}

// House, block, building and structure, letters directly after the digits.
void addHouseParts(QString &out, const AddressParts &a)
{
    addNumber(out, " д.", a.domCifra);
    addLetters(out, a.domBukva);
    addNumber(out, " кварт.", a.kvartalCifra);
    addLetters(out, a.kvartalBukva);
    addNumber(out, " кор.", a.korpusCifra);
    addLetters(out, a.korpusBukva);
    addNumber(out, " стр.", a.stroenCifra);
    addLetters(out, a.stroenBukva);
}

// The flat is written even without a number, as " кв.0".
void addFlat(QString &out, const AddressParts &a)
{
    out += QStringLiteral(" кв.") + QString::number(a.kwCifra);
    addLetters(out, a.kwBukva);
}

// Postal code, city and street of our own addresses, which are all in Moscow.
void addCityStreet(QString &out, const AddressParts &a)
{
    addIfSet(out, QStringLiteral(" "), a.index);
    out += QStringLiteral(" г.Москва");
    addIfSet(out, QStringLiteral(" "), a.street);
}

} // namespace

QString accountAddressText(const AddressParts &a)
{
    QString out = accountAddressShortText(a);
    addFlat(out, a);
    return out;
}

QString accountAddressShortText(const AddressParts &a)
{
    QString out;
    addCityStreet(out, a);
    addHouseParts(out, a);
    return out;
}

QString numberWithLetters(int digits, const QString &letters)
{
    return (digits != 0 ? QString::number(digits) : QString()) + letters;
}

QString numberWithLettersSql(const QString &digits, const QString &letters)
{
    return QStringLiteral("(coalesce(case when %1 <> 0 then cast(%1 as varchar(11)) end, '') || coalesce(%2, ''))")
        .arg(digits, letters);
}

QString housePartText(const QString &label, int digits, const QString &letters)
{
    return (digits != 0 ? label + QString::number(digits) : QString()) + letters;
}

QString houseAddressText(const AddressParts &a)
{
    QString out = a.street;
    addHouseParts(out, a);
    return out;
}

QString houseAndFlatText(const AddressParts &a)
{
    QString out = houseAddressText(a);
    if (a.kwCifra != 0 || !a.kwBukva.isEmpty())
        out += QStringLiteral(" кв.") + numberWithLetters(a.kwCifra, a.kwBukva);
    return out;
}

QString organisationAddressText(const AddressParts &a)
{
    QString out;
    addCityStreet(out, a);
    addNumber(out, " д.", a.domCifra);
    addLetters(out, a.domBukva);
    addNumber(out, " кор.", a.korpusCifra);
    addLetters(out, a.korpusBukva);
    addNumber(out, " стр.", a.stroenCifra);
    return out;
}

QString prevRegistrationText(const RegistrationParts &r)
{
    QString out;
    const QString blank = QStringLiteral(" ");
    addIfSet(out, {}, r.country, blank);
    addIfSet(out, {}, r.region, blank);
    addIfSet(out, {}, r.district, blank);
    addIfSet(out, {}, r.cityType, blank);
    addIfSet(out, {}, r.city);
    addIfSet(out, blank, r.address.street);
    addHouseParts(out, r.address);
    addFlat(out, r.address);
    return out;
}

QString prevRegistrationText(const QList<RegistrationParts> &rowsByDate, const QString &whereFrom)
{
    if (rowsByDate.isEmpty())
        return whereFrom;
    return prevRegistrationText(rowsByDate.back());
}

QString payerShortNameText(const QString &surname, const QString &givenName, const QString &patronymic)
{
    return surname + QLatin1Char(' ') + givenName.left(1) + QStringLiteral(". ") + patronymic.left(1)
        + QLatin1Char('.');
}
