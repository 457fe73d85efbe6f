#include "reports/passportlists.h"

#include "platform/reportengine.h"
#include "reports/benefitlists.h"
#include "reports/frame.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"

#include <QDate>
#include <QDateTime>

namespace reports {

namespace {

const report::DataSource *&rowsHolder()
{
    static const report::DataSource *rows = nullptr;
    return rows;
}

enum class Kind { NameChange, Death, Birth, Registration, Departure, Passport };

Kind kindOf(const QString &name)
{
    if (name == QLatin1String("smenafio"))
        return Kind::NameChange;
    if (name == QLatin1String("factsm"))
        return Kind::Death;
    if (name == QLatin1String("factroj"))
        return Kind::Birth;
    if (name == QLatin1String("registr"))
        return Kind::Registration;
    if (name == QLatin1String("unregistr"))
        return Kind::Departure;
    return Kind::Passport;
}

// One row of the source, read by column name.
struct Row {
    const report::DataSource &src;
    int row;
    QVariant value(const char *column) const
    {
        const int f = src.fieldIndex(QString::fromLatin1(column).toCaseFolded());
        return f < 0 ? QVariant() : src.value(row, f);
    }
    QString text(const char *column) const
    {
        const QVariant v = value(column);
        return v.isNull() ? QString() : v.toString();
    }
    int number(const char *column) const { return value(column).toInt(); }
    // Dates print as dd.MM.yyyy; a missing date prints empty.
    QString date(const char *column) const { return dateText(value(column)); }
    static QString dateText(const QVariant &v)
    {
        if (v.metaType().id() == QMetaType::QDateTime)
            return listDateText(v.toDateTime().date());
        if (v.metaType().id() == QMetaType::QDate)
            return listDateText(v.toDate());
        return QString(); // NULL, or anything that is no date
    }
};

AddressParts addressOf(const Row &r)
{
    AddressParts a;
    a.street = r.text("STREET_NAME");
    a.domCifra = r.number("ADRES_DOM_CIFRA");
    a.domBukva = r.text("ADRES_DOM_BUKVA");
    a.kvartalCifra = r.number("ADRES_KVARTAL_CIFRA");
    a.kvartalBukva = r.text("ADRES_KVARTAL_BUKVA");
    a.korpusCifra = r.number("ADRES_KORPUS_CIFRA");
    a.korpusBukva = r.text("ADRES_KORPUS_BUKVA");
    a.stroenCifra = r.number("ADRES_STROEN_CIFRA");
    a.stroenBukva = r.text("ADRES_STROEN_BUKVA");
    a.kwCifra = r.number("LS_KW_CIFRA");
    a.kwBukva = r.text("LS_KW_BUKVA");
    return a;
}

QString fullName(const QString &f, const QString &i, const QString &o) { return f + QLatin1Char(' ') + i + QLatin1Char(' ') + o; }

QString birthPlace(const Row &r)
{
    QString out = r.text("GOSUD_NAME");
    for (const char *c : {"OBLAST_NAME", "RAIONGOS_NAME", "TIPCITY_NAME", "CITY_NAME", "GILEC_MESTOROJ"}) {
        const QString t = r.text(c);
        if (!t.isEmpty())
            out += QLatin1Char(' ') + t;
    }
    return out;
}

void setRow(report::Variables &v, Kind kind, const Row &r, int n)
{
    const QString flat = flatAddressText(addressOf(r));
    const QString docNumber = r.text("GILEC_DOCUDLICHNOST_SER") + QLatin1Char(' ') + r.text("GILEC_DOCUDLICHNOST_NOMER");
    auto s = [&v](int i, const QVariant &value) { v.insert(QStringLiteral("s%1").arg(i), value); };
    s(1, n);
    if (kind == Kind::NameChange) {
        s(2, flat);
        s(3, fullName(r.text("GILSMENAFIO_NAMEF"), r.text("GILSMENAFIO_NAMEI"), r.text("GILSMENAFIO_NAMEO")));
        s(4, fullName(r.text("GILSMENAFIOS_NAMEF"), r.text("GILSMENAFIOS_NAMEI"), r.text("GILSMENAFIOS_NAMEO")));
        s(5, r.text("GRAJDANSTVO_NAME"));
        s(6, r.text("DOCUDLICHNOST_NAME"));
        s(7, docNumber);
        s(8, r.text("GILEC_DOCUDLICHNOST_KEM"));
        s(9, r.text("GILEC_KEMKOD"));
        s(10, r.date("GILEC_DOCUDLICHNOST_DATE"));
        s(11, r.text("POL_NAME"));
        return;
    }
    s(2, fullName(r.text("GILEC_NAMEF"), r.text("GILEC_NAMEI"), r.text("GILEC_NAMEO")));
    s(3, r.date("GILEC_DATAROG"));
    s(4, birthPlace(r));
    s(5, r.text("POL_NAME"));
    s(6, r.text("GRAJDANSTVO_NAME"));
    s(7, flat);
    if (kind == Kind::Birth)
        return;
    if (kind == Kind::Death) {
        s(8, r.date("GILEC_SM_DATE"));
        s(9, r.text("GILEC_SMAKTNOMER"));
        s(10, r.date("GILEC_SMAKT_DATE"));
        return;
    }
    s(8, r.text("DOCUDLICHNOST_NAME"));
    s(9, docNumber);
    s(10, r.text("GILEC_DOCUDLICHNOST_KEM"));
    s(11, r.text("GILEC_KEMKOD"));
    s(12, r.date("GILEC_DOCUDLICHNOST_DATE"));
    if (kind == Kind::Registration)
        return;
    const QString reason = r.text(kind == Kind::Departure ? "PRUB_NAME" : "PRICHINAZAMENI_NAME");
    s(13, departureReasonText(reason, r.number("GILEC_VINPERESEL"), r.value("GILEC_DATAPROPISEND")));
}

void openHouse(report::Report &r, Kind kind, const Row &row, bool firstPage)
{
    report::Variables &v = r.variables();
    AddressParts house = addressOf(row);
    v.insert(QStringLiteral("ADRES_DOM"), houseAddressText(house));
    if (kind != Kind::NameChange)
        v.insert(QStringLiteral("raion"), row.text("RAION_NAME"));
    // The list's title heads the first page of a change-of-name list only;
    // the other lists repeat it for every house.
    if (kind != Kind::NameChange || firstPage)
        r.showBand(QStringLiteral("MasterHeader1"));
    r.showBand(QStringLiteral("MasterHeader2"));
    r.showBand(QStringLiteral("DetailHeader1"));
}

void buildList(report::Report &r)
{
    const Kind kind = kindOf(app().ReportKind);
    const report::DataSource *src = passportRows();
    const int rows = src ? src->rowCount() : 0;
    int house = 0, n = 0;
    for (int i = 0; i < rows; ++i) {
        const Row row{*src, i};
        const int h = row.number("LS_ADRES_ID");
        if (i == 0 || h != house) {
            if (i > 0)
                r.newPage();
            house = h;
            n = 0;
            openHouse(r, kind, row, i == 0);
        }
        setRow(r.variables(), kind, row, ++n);
        r.showBand(QStringLiteral("DetailData1"));
    }
    r.showBand(QStringLiteral("MasterFooter1"));
}

} // namespace

void setPassportRows(const report::DataSource *rows) { rowsHolder() = rows; }
const report::DataSource *passportRows() { return rowsHolder(); }

QString departureReasonText(const QString &reason, int forcedMigrant, const QVariant &registrationEnd)
{
    if (forcedMigrant != 1)
        return reason;
    return reason + QStringLiteral(", вынужденный переселенец, срок регистрации ") + Row::dateText(registrationEnd);
}

void registerPassportListKinds()
{
    for (const char *name : {"smenafio", "factsm", "factroj", "registr", "unregistr", "pasportvid", "pasportzam"}) {
        KindDescription k;
        k.names = {QString::fromLatin1(name)};
        k.templates = {QString::fromLatin1(name) + QStringLiteral(".frf")};
        k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterHeader2"), QStringLiteral("DetailHeader1"),
                   QStringLiteral("DetailData1"), QStringLiteral("MasterFooter1")};
        k.variables = numbered(QStringLiteral("s"), 1, 13) + QStringList{QStringLiteral("ADRES_DOM")};
        if (k.names.first() != QLatin1String("smenafio"))
            k.variables << QStringLiteral("raion");
        k.build = buildList;
        registerKind(k);
    }
}

} // namespace reports
