#include "ledgertexts.h"

namespace billing {

QString ledgerAddressText(const AddressParts &a)
{
    return houseAndFlatText(a);
}

QString shareNumberText(const QString &accountNumber, qint64 numerator, qint64 denominator)
{
    return accountNumber + QStringLiteral(", ") + QString::number(numerator) + QLatin1Char('/')
        + QString::number(denominator) + QStringLiteral(" доля");
}

QString fullNameText(const QString &surname, const QString &givenName, const QString &patronymic)
{
    return surname + QLatin1Char(' ') + givenName + QLatin1Char(' ') + patronymic;
}

} // namespace billing
