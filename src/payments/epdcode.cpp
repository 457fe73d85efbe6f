/*
 * Converts between the digits of a payment barcode and their fields, and matches a scanned code to
 * a period, a slice and a bank part. The parser and the writer share one layout, so a width or
 * offset changed in one must change in the other. Nothing is kept between calls.
 */
#include "payments/epdcode.h"

#include "billing/money.h"

namespace payments {

const QString kUnreadableCode = QStringLiteral("Штрих-код не распознан: ");
const QString kUnknownAccount = QStringLiteral("Нет л.с. с кодом ");

namespace {

// Expects characters already checked to be ASCII digits and a range inside the text. The widest
// field read here has five digits, so an int is enough.
int digits(const QString &text, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i)
        v = v * 10 + (text.at(i).unicode() - '0');
    return v;
}

// A slice digit 0 is no key.
int keyOf(int digit)
{
    return digit == 0 ? -1 : digit;
}

} // namespace

std::optional<EpdCode> parseEpdCode(const QString &text)
{
    if (text.size() != kEpdCodeLength)
        return std::nullopt;
    // Only the ASCII digits: other scripts' digits are no part of a code.
    for (const QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
    EpdCode code;
    code.text = text;
    code.month = digits(text, 0, 2);
    if (code.month > 11)
        return std::nullopt;
    code.yearDigits = digits(text, 2, 2);
    code.slice = StoredSlice{keyOf(digits(text, 4, 1)), keyOf(digits(text, 5, 1)), keyOf(digits(text, 6, 1))};
    // Roubles "00150" and kopecks "25" give 150 * 100 + 25 = 15025 kopecks, with no floating point
    // involved.
    code.amount = Decimal::kopecks(qint64(digits(text, 7, 5)) * 100 + digits(text, 12, 2));
    code.account = text.mid(14).toLongLong();
    return code;
}

std::optional<QString> epdCodeText(int month, int year, int share, int certificate, int rate, const Decimal &amount,
                                   qint64 account)
{
    // A year from 1000 up has the third and fourth digits that are cut out below.
    if (month < 0 || month > 11 || year < 1000)
        return std::nullopt;
    auto digit = [](int key) { return key < 1 ? 0 : key; };
    if (digit(share) > 9 || digit(certificate) > 9 || digit(rate) > 9)
        return std::nullopt;
    // Rounding comes before the range check, so 99999.996 becomes 100000.00 and is refused instead
    // of overflowing five rouble digits.
    const qint64 kopecks = money::roundKopecks(amount).toKopecks();
    if (kopecks < 0 || kopecks >= qint64(100000) * 100)
        return std::nullopt;
    if (account < 0 || account > qint64(9999999999))
        return std::nullopt;
    // January 2024, keys -1, 2 and 0, 150.25 and account 1234 give 00 24 0 2 0 00150 25
    // 0000001234, without the spaces.
    return QStringLiteral("%1%2%3%4%5%6%7%8")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(QString::number(year).mid(2, 2))
        .arg(digit(share))
        .arg(digit(certificate))
        .arg(digit(rate))
        .arg(kopecks / 100, 5, 10, QLatin1Char('0'))
        .arg(kopecks % 100, 2, 10, QLatin1Char('0'))
        .arg(account, 10, 10, QLatin1Char('0'));
}

int codeSliceIndex(const QList<accounts::DueSlice> &slices, const StoredSlice &code)
{
    for (int i = 0; i < slices.size(); ++i) {
        const accounts::DueSlice &s = slices[i];
        if (s.share == code.share && s.certificate == code.certificate && s.rateRecalculation == code.rate)
            return i;
    }
    return -1;
}

bool yearMatchesCode(int year, int yearDigits)
{
    return QString::number(year).mid(2, 2) == QStringLiteral("%1").arg(yearDigits, 2, 10, QLatin1Char('0'));
}

std::optional<Decimal> scannedBankPart(const QList<DueRow> &rows, const QList<Mark> &marks, const Decimal &amount)
{
    Decimal due = Decimal::kopecks(0);
    Decimal bank = Decimal::kopecks(0);
    for (int i = 0; i < rows.size(); ++i) {
        // A row beyond the end of the marks counts as taking part.
        if (rows[i].voluntary || (i < marks.size() && !marks[i].spread))
            continue;
        due += rows[i].due;
        bank += rows[i].bankDue;
    }
    if (due.isZero() || bank.isZero())
        return std::nullopt;
    // Multiplying first leaves a single rounding: 100.00 with 2.00 of 200.00 due to the bank gives
    // 1.00.
    return Decimal::divide(amount * bank, due, 2, Decimal::Rounding::HalfEven);
}

} // namespace payments
