#pragma once
// Exact decimal numbers for money, rates and areas: a 64-bit integer of units
// and a scale (number of decimals). Sums never pass through binary floating point.
#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

class Decimal {
public:
    enum class Rounding { HalfAwayFromZero, HalfEven, TowardZero };

    constexpr Decimal() = default;
    constexpr Decimal(qint64 units, int scale) : m_units(units), m_scale(scale) {}
    static constexpr Decimal fromInt(qint64 v) { return Decimal(v, 0); }
    static constexpr Decimal kopecks(qint64 k) { return Decimal(k, 2); }
    // Accepts "123", "-1.5", "1 234,56", ",5"; a decimal point or comma; blanks
    // between digit groups. Empty or malformed text gives nullopt.
    static std::optional<Decimal> parse(const QString &text);
    // For values that come from outside as double (never from our own sums):
    // the shortest decimal form of the double, rounded half away from zero at
    // `scale`. Throws std::overflow_error when the units leave 64 bits and
    // std::domain_error for NaN or infinity.
    static Decimal fromDouble(double v, int scale);

    constexpr qint64 units() const { return m_units; }
    constexpr int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    // The same value with `scale` decimals, rounded as asked.
    Decimal rescaled(int scale, Rounding r = Rounding::HalfAwayFromZero) const;
    Decimal roundedToKopecks(Rounding r = Rounding::HalfAwayFromZero) const { return rescaled(2, r); }
    qint64 toKopecks(Rounding r = Rounding::HalfAwayFromZero) const { return rescaled(2, r).m_units; }
    qint64 wholePart() const;      // truncated toward zero
    double toDouble() const;       // only for display or outside interfaces
    // "1234.50" (point, no grouping) with the value's own scale, or `decimals`.
    QString toString(int decimals = -1) const;
    // The same with a decimal comma, as Russian documents print it.
    QString toStringComma(int decimals = -1) const;

    Decimal operator-() const { return Decimal(-m_units, m_scale); }
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    // Exact product (scales add); round it with rescaled() where the rules round.
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    // a / b rounded to `scale` decimals; throws std::domain_error on b == 0.
    static Decimal divide(const Decimal &a, const Decimal &b, int scale,
                          Rounding r = Rounding::HalfAwayFromZero);

    friend bool operator==(const Decimal &a, const Decimal &b);
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

private:
    qint64 m_units = 0;
    int m_scale = 0;
};

char *toString(const Decimal &d); // QTest printing
