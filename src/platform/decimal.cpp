#include "decimal.h"

#include <QLocale>
#include <QtNumeric>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

qint64 pow10(int n)
{
    static const qint64 table[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL,
                                   10000000LL, 100000000LL, 1000000000LL, 10000000000LL,
                                   100000000000LL, 1000000000000LL, 10000000000000LL,
                                   100000000000000LL, 1000000000000000LL, 10000000000000000LL,
                                   100000000000000000LL, 1000000000000000000LL};
    if (n < 0 || n > 18)
        throw std::overflow_error("decimal scale out of range");
    return table[n];
}

qint64 mulChecked(qint64 a, qint64 b)
{
    qint64 r;
    if (qMulOverflow(a, b, &r))
        throw std::overflow_error("decimal overflow");
    return r;
}

qint64 addChecked(qint64 a, qint64 b)
{
    qint64 r;
    if (qAddOverflow(a, b, &r))
        throw std::overflow_error("decimal overflow");
    return r;
}

// Integer division of a signed 128-bit numerator with the given rounding.
qint64 divRound(__int128 num, __int128 den, Decimal::Rounding r)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 rem = num % den;
    if (rem != 0 && r != Decimal::Rounding::TowardZero) {
        __int128 twice = (rem < 0 ? -rem : rem) * 2;
        bool up = twice > den || (twice == den && (r == Decimal::Rounding::HalfAwayFromZero || (q % 2) != 0));
        if (up)
            q += (num < 0) ? -1 : 1;
    }
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
        throw std::overflow_error("decimal overflow");
    return qint64(q);
}

void align(const Decimal &a, const Decimal &b, qint64 &ua, qint64 &ub, int &scale)
{
    scale = std::max(a.scale(), b.scale());
    ua = mulChecked(a.units(), pow10(scale - a.scale()));
    ub = mulChecked(b.units(), pow10(scale - b.scale()));
}

} // namespace

std::optional<Decimal> Decimal::parse(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QChar(' '));
    t.remove(QChar(0x00A0));
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        ++i;
    }
    qint64 units = 0;
    int scale = 0;
    bool seenSep = false, seenDigit = false;
    for (; i < t.size(); ++i) {
        QChar c = t[i];
        if (c == '.' || c == ',') {
            if (seenSep)
                return std::nullopt;
            seenSep = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        seenDigit = true;
        if (seenSep)
            ++scale;
        if (scale > 18)
            return std::nullopt;
        if (qMulOverflow(units, qint64(10), &units) || qAddOverflow(units, qint64(c.unicode() - '0'), &units))
            return std::nullopt;
    }
    if (!seenDigit)
        return std::nullopt;
    return Decimal(neg ? -units : units, scale);
}

Decimal Decimal::fromDouble(double v, int scale)
{
    if (!std::isfinite(v))
        throw std::domain_error("not a number");
    const qint64 p = pow10(scale); // checks the scale
    // Most values are nowhere near a rounding boundary: then the scaled
    // double rounds the same way as its decimal digits would, without text.
    // The slack covers the error of the double and of the product.
    const double r = std::fabs(v) * double(p);
    if (r < 4.0e15) {
        const double whole = std::floor(r);
        const double frac = r - whole;
        if (std::fabs(frac - 0.5) > r * 1e-14 + 1e-9) {
            const qint64 units = qint64(whole) + (frac > 0.5 ? 1 : 0);
            return Decimal(v < 0 ? -units : units, scale);
        }
    }
    // The shortest decimal digits that read back as the same double, so 0.1
    // stays 0.1 and 9999999.99 stays 9999999.99; then rounded half away from
    // zero at `scale` on those digits, with no detour through a longer text.
    const QString text = QString::number(std::fabs(v), 'e', QLocale::FloatingPointShortest);
    const int ePos = text.indexOf('e');
    QString digits = text.left(ePos);
    digits.remove('.');
    const int exponent = text.mid(ePos + 1).toInt();
    // value = digits × 10^(exponent − (n − 1)); units = value × 10^scale
    const int n = int(digits.size());
    const int shift = exponent - (n - 1) + scale;
    qint64 units = 0;
    if (shift >= 0) {
        for (QChar c : digits)
            units = addChecked(mulChecked(units, 10), c.unicode() - '0');
        for (int i = 0; i < shift; ++i)
            units = mulChecked(units, 10);
    } else {
        const int keep = n + shift; // digits left of the rounding place
        for (int i = 0; i < keep; ++i)
            units = addChecked(mulChecked(units, 10), digits[i].unicode() - '0');
        if (keep >= 0 && keep < n && digits[keep].unicode() >= '5')
            units = addChecked(units, 1);
    }
    return Decimal(v < 0 ? -units : units, scale);
}

Decimal Decimal::rescaled(int scale, Rounding r) const
{
    if (scale == m_scale)
        return *this;
    if (scale > m_scale)
        return Decimal(mulChecked(m_units, pow10(scale - m_scale)), scale);
    return Decimal(divRound(m_units, pow10(m_scale - scale), r), scale);
}

qint64 Decimal::wholePart() const { return m_units / pow10(m_scale); }

double Decimal::toDouble() const { return double(m_units) / double(pow10(m_scale)); }

QString Decimal::toString(int decimals) const
{
    const Decimal d = decimals < 0 ? *this : rescaled(decimals);
    const qint64 p = pow10(d.m_scale);
    const quint64 abs = d.m_units < 0 ? quint64(-(d.m_units + 1)) + 1 : quint64(d.m_units);
    QString s = QString::number(abs / quint64(p));
    if (d.m_scale > 0)
        s += '.' + QString::number(abs % quint64(p)).rightJustified(d.m_scale, '0');
    if (d.m_units < 0)
        s.prepend('-');
    return s;
}

QString Decimal::toStringComma(int decimals) const { return toString(decimals).replace('.', ','); }

Decimal operator+(const Decimal &a, const Decimal &b)
{
    qint64 ua, ub;
    int s;
    align(a, b, ua, ub, s);
    return Decimal(addChecked(ua, ub), s);
}

Decimal operator-(const Decimal &a, const Decimal &b) { return a + (-b); }

Decimal operator*(const Decimal &a, const Decimal &b)
{
    return Decimal(mulChecked(a.units(), b.units()), a.scale() + b.scale());
}

Decimal Decimal::divide(const Decimal &a, const Decimal &b, int scale, Rounding r)
{
    if (b.m_units == 0)
        throw std::domain_error("division by zero");
    // a/b = (ua * 10^(scale + sb - sa)) / ub
    int shift = scale + b.m_scale - a.m_scale;
    __int128 num = a.m_units;
    __int128 den = b.m_units;
    if (shift >= 0)
        num *= pow10(shift);
    else
        den *= pow10(-shift);
    return Decimal(divRound(num, den, r), scale);
}

bool operator==(const Decimal &a, const Decimal &b)
{
    qint64 ua, ub;
    int s;
    align(a, b, ua, ub, s);
    return ua == ub;
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    qint64 ua, ub;
    int s;
    align(a, b, ua, ub, s);
    return ua <=> ub;
}

char *toString(const Decimal &d)
{
    const QByteArray b = d.toString().toUtf8();
    char *out = new char[b.size() + 1];
    std::memcpy(out, b.constData(), b.size() + 1);
    return out;
}
