#include "reportvariables.h"
#include "reportnumbers.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

namespace report {

void Variables::insert(const QString &name, const QVariant &value)
{
    const QString key = name.toCaseFolded();
    auto it = m_values.find(key);
    if (it == m_values.end())
        m_values.insert(key, Entry{name, value});
    else
        it->value = value;
}

QVariant Variables::value(const QString &name, const QVariant &fallback) const
{
    const auto it = m_values.constFind(name.toCaseFolded());
    return it == m_values.constEnd() ? fallback : it->value;
}

QVariant &Variables::operator[](const QString &name)
{
    const QString key = name.toCaseFolded();
    auto it = m_values.find(key);
    if (it == m_values.end())
        it = m_values.insert(key, Entry{name, QVariant()});
    return it->value;
}

void Variables::remove(const QString &name)
{
    m_values.remove(name.toCaseFolded());
}

QStringList Variables::names() const
{
    QStringList out;
    out.reserve(m_values.size());
    for (const Entry &e : m_values)
        out << e.name;
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

const QVariant *Variables::findFolded(const QString &folded) const
{
    const auto it = m_values.constFind(folded);
    return it == m_values.constEnd() ? nullptr : &it->value;
}

Variables &globalVariables()
{
    static Variables vars;
    return vars;
}

namespace {

// "0.00" -> 2, "0" -> 0; -1 for a format that is not a number format.
int decimalsOf(const QString &format)
{
    if (format.isEmpty() || format.at(0) != '0')
        return -1;
    const int dot = format.indexOf('.');
    if (dot < 0)
        return format.count('0') == format.size() ? 0 : -1;
    return int(format.size() - dot - 1);
}

} // namespace

QString numberText(const Decimal &v, int decimals)
{
    return v.rescaled(decimals, Decimal::Rounding::HalfEven).toStringComma();
}

QString formatValue(const QVariant &v, const QString &format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    // Amounts print with the decimal comma, as Russian documents write them
    // ("1234,56", "0,00"), whichever way the value came in.
    const int decimals = decimalsOf(format);
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        const Decimal d = v.value<Decimal>();
        return decimals >= 0 ? numberText(d, decimals) : d.toStringComma();
    }
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        if (decimals >= 0) {
            if (auto d = Decimal::parse(s))
                return numberText(*d, decimals);
        }
        return s;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return decimals > 0 ? numberText(Decimal::fromInt(v.toLongLong()), decimals)
                            : QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        if (decimals >= 0)
            return numberText(Decimal::fromDouble(v.toDouble(), decimals + 2), decimals);
        return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

} // namespace report
