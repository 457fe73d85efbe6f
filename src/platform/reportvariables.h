#pragma once
// The report variables: one list of named values that every report prints
// from and that lives from one report to the next (a variable keeps its value
// until something sets it again). Names are compared without regard to letter
// case, so "Masterdata" and "MasterData", "LINES" and "Lines" are one name.
#include "decimal.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

class Variables {
public:
    void insert(const QString &name, const QVariant &value);
    void set(const QString &name, const QVariant &value) { insert(name, value); }
    QVariant value(const QString &name, const QVariant &fallback = {}) const;
    bool contains(const QString &name) const { return m_values.contains(name.toCaseFolded()); }
    void remove(const QString &name);
    void clear() { m_values.clear(); }
    int size() const { return int(m_values.size()); }
    // The names as they were first set (for listing), sorted.
    QStringList names() const;
    QStringList keys() const { return names(); }
    // The value to assign to (made empty when the name is new).
    QVariant &operator[](const QString &name);

    // Lookup by an already case-folded key (the engine folds names once when
    // it reads a template).
    const QVariant *findFolded(const QString &folded) const;

private:
    struct Entry {
        QString name;
        QVariant value;
    };
    QHash<QString, Entry> m_values;
};

// The program's one list, kept between reports.
Variables &globalVariables();

// How a value is printed: texts as they are, whole numbers in decimal,
// exact decimals with their own scale and the decimal comma ("12,5"), dates
// as dd.MM.yyyy. `format` "0.00" (or "0", "0.000", ...) prints numbers, also
// numbers given as text ("7.5" or "7,5"), with that many decimals and the
// decimal comma ("7,50"); other texts are left alone.
QString formatValue(const QVariant &v, const QString &format = {});

} // namespace report
