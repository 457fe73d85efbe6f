#pragma once
// The reports by house share a few houses and accounts written with the
// columns a test needs, the current user's list and the texts of the
// prepared bands.
#include "../selections/selectionfixture.h"

#include "platform/reportprepared.h"
#include "selections/reportdialog.h"

#include <QDir>
#include <QSpinBox>

namespace housefixture {

using namespace fixture;

inline QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

using Columns = QList<std::pair<const char *, fb::Value>>;

// An account of `house` at flat `flat` (letter `letter`) with the given
// column values.
inline int account(int house, int flat, const QString &letter, const Columns &cols)
{
    QString names = QStringLiteral("LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA"), marks = QStringLiteral("?, ?, ?, ?");
    static int number = 0;
    QList<fb::Value> values{QString::number(++number), house, flat, letter};
    for (const auto &[name, value] : cols) {
        names += QStringLiteral(", ") + QLatin1String(name);
        marks += QStringLiteral(", ?");
        values << value;
    }
    return int(scalar(QStringLiteral("insert into T_LS (%1) values (%2) returning LS_NPP").arg(names, marks), values));
}

inline void listFor(int user, const QList<int> &accounts)
{
    for (int a : accounts)
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (?, ?)"),
            {user, a});
}

inline void chooseSelection(int otbor)
{
    auto *d = windows::instanceAs<selections::ReportDialog>(QStringLiteral("ASvodKoplateVibor1"));
    QVERIFY(d && d->otborKey);
    d->otborKey->setMinimum(-100000);
    d->otborKey->setValue(otbor);
}

// Each showing of `band`: its objects' texts by object name (lower case).
inline QList<QHash<QString, QString>> showings(const report::PreparedReport &r, const QString &band)
{
    QList<QHash<QString, QString>> out;
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands)
            if (b.name.compare(band, Qt::CaseInsensitive) == 0) {
                QHash<QString, QString> h;
                for (const report::PreparedObject &o : b.objects)
                    h.insert(o.name.toLower(), o.text);
                out << h;
            }
    return out;
}

// "npp | adres" of each printed line.
inline QStringList lines(const report::PreparedReport &r)
{
    QStringList out;
    for (const auto &l : showings(r, QStringLiteral("MasterData1")))
        out << l.value(QStringLiteral("line1")) + QStringLiteral(" | ") + l.value(QStringLiteral("line2"));
    return out;
}


} // namespace housefixture
