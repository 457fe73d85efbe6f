/*
 * Prints seven lists of residents over a date range, from a change of name to a replaced passport,
 * grouped by house. runPassportList asks for a period and a selection, runs the SQL that
 * passportListQuery composes, and publishes the open result through a shared pointer. The report
 * engine then calls buildList, which reads that pointer and app().ReportKind, starts a page at
 * each change of house and fills the numbered variables row by row. The list's index ties its
 * texts, date column, joins and sort order together. The kinds must be registered before a list is
 * run.
 */
#include "reports/passportlists.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "reports/benefitlists.h"
#include "reports/frame.h"
#include "selections/reportdialogs.h"
#include "selections/selectionsql.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <stdexcept>

namespace reports {

namespace {

// The slot is returned by reference so that setPassportRows can assign through it while
// passportRows reads it. It doesn't own the source: the caller keeps the source alive and resets
// the slot to null when the report is built.
const report::DataSource *&rowsHolder()
{
    static const report::DataSource *rows = nullptr;
    return rows;
}

// Seven report names map to six kinds: "pasportvid" and "pasportzam" share Passport because their
// rows are laid out alike and differ only in the query.
enum class Kind { NameChange, Death, Birth, Registration, Departure, Passport };

// Any name not matched here falls through to Passport, so a new list with its own layout needs a
// branch here as well as a registration.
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
    // Held by reference, so a Row must not outlive the data source it reads.
    const report::DataSource &src;
    int row;
    // The column name is case-folded before the lookup. A column the query didn't select gives a
    // null value rather than an error, which lets one set of readers serve queries with different
    // column sets; a misspelt name therefore just prints empty.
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
    // Null or an absent column reads as 0, so callers can't tell a missing number from a real
    // zero.
    int number(const char *column) const { return value(column).toInt(); }
    // Dates print as dd.MM.yyyy; a missing date prints empty.
    QString date(const char *column) const { return dateText(value(column)); }
    // The choice goes by the type the value holds: a timestamp loses its time of day, and a string
    // that merely looks like a date prints empty. It is static so that departureReasonText can use
    // it without a row.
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

// Joins the parts from country down to the free-text birthplace, skipping empty ones so that no
// double spaces appear between them. With only "Россия", "г" and "Тверь" filled, the result is
// "Россия г Тверь".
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

// Fills s1 upward for one row; what each slot means depends on the kind and must agree with the
// report template. The name-change list has its own layout of 11 slots. The others share s1 to s7
// and stop early: Birth at 7, Death at 10, Registration at 12, Departure and Passport at 13.
// Within a kind each row writes the same slots, so nothing is left over from the row before.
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
    // PRICHINAZAMENI_NAME is selected just for the two passport lists and PRUB_NAME comes from the
    // resident's row, so the column has to follow the kind. The forced-migrant addition applies to
    // both.
    const QString reason = r.text(kind == Kind::Departure ? "PRUB_NAME" : "PRICHINAZAMENI_NAME");
    s(13, departureReasonText(reason, r.number("GILEC_VINPERESEL"), r.value("GILEC_DATAPROPISEND")));
}

// Sets the house variables before showing the bands, since the headers print them. The district is
// left out for name changes because that query selects no RAION_NAME and the kind doesn't declare
// the variable.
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

// Detects a new house by comparing LS_ADRES_ID with the previous row's, so the rows must arrive
// with each house's rows together; the query's ORDER BY starts with the address for this. For ids
// 5, 5, 9 it prints rows 1 and 2, starts a new page, and prints row 1 again.
void buildList(report::Report &r)
{
    const Kind kind = kindOf(app().ReportKind);
    const report::DataSource *src = passportRows();
    // Without a published source the list has no rows, and just the closing band is shown.
    const int rows = src ? src->rowCount() : 0;
    int house = 0, n = 0;
    for (int i = 0; i < rows; ++i) {
        const Row row{*src, i};
        const int h = row.number("LS_ADRES_ID");
        // The first row is tested separately because a missing LS_ADRES_ID reads as 0, the same as
        // the initial value of house; without the test such a row would print with no headers.
        if (i == 0 || h != house) {
            // The page break comes before openHouse so that the new house's headers land on the
            // new page, and it is skipped for the first house to avoid a blank leading page.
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

// Just the value 1 adds the note; 0, which is also what a null flag reads as, returns the reason
// unchanged. With 1 and a term of 31 December 2024 the text ends in "срок регистрации 31.12.2024";
// without a date it ends after those words.
QString departureReasonText(const QString &reason, int forcedMigrant, const QVariant &registrationEnd)
{
    if (forcedMigrant != 1)
        return reason;
    return reason + QStringLiteral(", вынужденный переселенец, срок регистрации ") + Row::dateText(registrationEnd);
}

// The seven kinds share one build function, which tells them apart by app().ReportKind. The bands
// and variables declared here have to cover what openHouse, setRow and buildList use. s1 to s13 is
// the longest layout, so shorter kinds leave the tail unused.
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

// The position in this list is the index that passportListQuery takes, so reordering or inserting
// entries means changing the date columns and index tests there too. The second field must equal a
// name registered in registerPassportListKinds.
const QList<PassportList> &passportLists()
{
    static const QList<PassportList> lists{
        {QStringLiteral("NPasp1"), QStringLiteral("smenafio"), QStringLiteral("Укажите период смены фамилии"),
         QStringLiteral("Нет граждан, сменивших фамилии в данном периоде")},
        {QStringLiteral("NPasp2"), QStringLiteral("factsm"), QStringLiteral("Укажите период регистрации фактов смерти"),
         QStringLiteral("Нет фактов смерти в данном периоде")},
        {QStringLiteral("NPasp3"), QStringLiteral("factroj"),
         QStringLiteral("Укажите период регистрации фактов рождения"), QStringLiteral("Нет фактов рождения в данном периоде")},
        {QStringLiteral("NPasp4"), QStringLiteral("registr"), QStringLiteral("Укажите период регистрации"),
         QStringLiteral("Нет фактов регистрации в данном периоде")},
        {QStringLiteral("NPasp5"), QStringLiteral("unregistr"), QStringLiteral("Укажите период снятия с регистрации"),
         QStringLiteral("Нет фактов снятия с регистрации регистрации в данном периоде")},
        {QStringLiteral("NPasp6"), QStringLiteral("pasportvid"), QStringLiteral("Укажите период выдачи паспортов"),
         QStringLiteral("Нет фактов выдачи паспортов в данном периоде")},
        {QStringLiteral("NPasp7"), QStringLiteral("pasportzam"), QStringLiteral("Укажите период замены паспортов"),
         QStringLiteral("Нет фактов замены паспортов в данном периоде")},
    };
    return lists;
}

// Composes the text and collects the parameters side by side. Parameters are bound by position, so
// each must be appended in the order its "?" appears in the SQL: selection join, period, then
// operation type.
PassportListQuery passportListQuery(int index, const QDate &from, const QDate &to, bool selection, int userId)
{
    const bool names = index == 0;
    const bool documents = index == 5 || index == 6;
    // One date column per list index. The last two are the same, because lists 5 and 6 read the
    // same table and are separated by OBMENPASP_TIPOPERACII below.
    static const char *const dateColumns[] = {"GILSMENAFIO_DATAREG",  "GILEC_SM_DATE",
                                              "GILEC_DATAROG",        "GILEC_DATAPROPIS",
                                              "GILEC_DATAPROPISEND",  "OBMENPASP_DOCUDLICHNOST_DATE",
                                              "OBMENPASP_DOCUDLICHNOST_DATE"};
    // Checked before dateColumns is indexed, since an index outside 0 to 6 would read beyond the
    // array.
    if (index < 0 || index > 6)
        throw std::invalid_argument("no such passport list");
    const QString dateColumn = QString::fromLatin1(dateColumns[index]);

    QString columns;
    if (names)
        columns += QStringLiteral("T_GILSMENAFIO.*, ");
    if (documents)
        columns += QStringLiteral("T_OBMENPASP.*, ");
    columns += QStringLiteral(
        "T_GILEC.*, T_LS.*, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, "
        "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, STREET_NAME, TIPSTREET_NAME, "
        "POL_NAME, PRUB_NAME, RODSTVO_NAME, PRIZL_NAME, DOCUDLICHNOST_NAME, DOLI_NPP, DOLI_NOMER, GRAJDANSTVO_NAME, "
        "VOEN_NAME, NACIONALNOST_NAME, GOSUD_NAME, OBLAST_NAME, RAIONGOS_NAME, TIPCITY_NAME, CITY_NAME, "
        "S_TIPPROG1.TIPPROG_NAME as TIPPROG_NAME, S_TIPPROG2.TIPPROG_NAME as TIPPROGVIP_NAME");
    // Depends on the S_RAION join added below under the same condition; change the two together.
    // The same goes for PRICHINAZAMENI_NAME and its join.
    if (!names)
        columns += QStringLiteral(", RAION_NAME");
    if (documents)
        columns += QStringLiteral(", PRICHINAZAMENI_NAME");

    // The leading table decides what a row is. The name and passport lists start from the event
    // table, so a resident with two events in the period appears twice; the other lists have a row
    // per resident. Left joins keep rows whose directory entries are missing, which then print
    // empty.
    QString sql = QStringLiteral(" select ") + columns;
    if (names)
        sql += QStringLiteral(" from T_GILSMENAFIO left join T_GILEC on (GILSMENAFIO_GILEC_ID=GILEC_NPP) ");
    else if (documents)
        sql += QStringLiteral(" from T_OBMENPASP left join T_GILEC on (OBMENPASP_GILEC_ID=GILEC_NPP) ");
    else
        sql += QStringLiteral(" from T_GILEC ");
    sql += QStringLiteral(" left join T_LS on (GILEC_NOMLS_ID=LS_NPP) "
                          " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                          " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) ");
    if (!names)
        sql += QStringLiteral(" left join S_RAION on (ADRES_RAION_ID=RAION_NPP) ");
    // S_TIPPROG is joined twice, for two different keys of the resident, so it needs the aliases
    // that the column list refers to.
    sql += QStringLiteral(
        " left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "
        " left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP) "
        " left join S_POL on (GILEC_POL_ID=POL_NPP) "
        " left join S_TIPPROG S_TIPPROG1 on (GILEC_TIPPROG_ID=S_TIPPROG1.TIPPROG_NPP) "
        " left join S_TIPPROG S_TIPPROG2 on (GILEC_TIPPROGVIP_ID=S_TIPPROG2.TIPPROG_NPP) "
        " left join S_PRUB on (GILEC_PRUB_ID=PRUB_NPP) "
        " left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "
        " left join S_PRIZL on (GILEC_PRIZL_ID=PRIZL_NPP) ");
    // The document type's name follows the T_OBMENPASP row in the passport lists and the
    // resident's own row in the others. Either way the column is called DOCUDLICHNOST_NAME, so
    // setRow reads it the same way.
    if (documents)
        sql += QStringLiteral(" left join S_PRICHINAZAMENI on (OBMENPASP_PRICHINAZAMENI_ID=PRICHINAZAMENI_NPP) "
                              " left join S_DOCUDLICHNOST on (OBMENPASP_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ");
    else
        sql += QStringLiteral(" left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ");
    sql += QStringLiteral(" left join S_GRAJDANSTVO on (GILEC_GRAJDANSTVO_ID=GRAJDANSTVO_NPP) "
                          " left join S_VOEN on (GILEC_VOEN_ID=VOEN_NPP) "
                          " left join S_NACIONALNOST on (GILEC_NACIONALNOST_ID=NACIONALNOST_NPP) "
                          " left join S_GOSUD on (GILEC_GOSUD_ID=GOSUD_NPP) "
                          " left join S_OBLAST on (GILEC_OBLAST_ID=OBLAST_NPP) "
                          " left join S_RAIONGOS on (GILEC_RAIONGOS_ID=RAIONGOS_NPP) "
                          " left join S_TIPCITY on (GILEC_TIPCITY_ID=TIPCITY_NPP) "
                          " left join S_CITY on (GILEC_CITY_ID=CITY_NPP) ");
    PassportListQuery q;
    // Only the current user's list: another user's selection never narrows
    // nor widens this one.
    if (selection) {
        const selections::SqlPart join = selections::selectionJoin(QStringLiteral("GILEC_NOMLS_ID"), userId);
        sql += join.sql;
        // Appended ahead of the dates because the join stands before the WHERE clause in the text.
        q.params += join.params;
    }
    // Both ends of the period are included, and rows with a null date drop out. Just the column
    // name is spliced in, from the fixed table above; the dates are bound as parameters.
    sql += QStringLiteral(" where (%1 >= ?) and (%1 <= ?) ").arg(dateColumn);
    q.params << fb::Value(from) << fb::Value(to);
    if (documents) {
        sql += QStringLiteral(" and (OBMENPASP_TIPOPERACII = ?) ");
        q.params << fb::Value(index == 5 ? 0 : 1);
    }
    // The address comes first because buildList needs each house's rows together. Within a house,
    // lists 0 and 1 run by flat and the rest by resident's name, with the flat as tie-breaker.
    sql += QStringLiteral(" order by STREET_NAME, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "
                          "ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, "
                          "ADRES_STROEN_BUKVA, ");
    if (index <= 1)
        sql += QStringLiteral("LS_KW_CIFRA, LS_KW_BUKVA ");
    else
        sql += QStringLiteral("GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, LS_KW_CIFRA, LS_KW_BUKVA ");
    q.sql = sql;
    return q;
}

namespace {

} // namespace

// Returns the preview window, or null when the user cancels, a date is invalid, nothing is found
// or an error occurs. Exceptions derived from std::exception are reported here and don't reach the
// caller. The index must be a valid position in passportLists, as it is used there before the
// query function checks it.
report::PreviewWindow *runPassportList(int index, QWidget *parent)
{
    try {
        const PassportList &list = passportLists().at(index);
        msg::warning(list.prompt);
        auto *period = windows::instanceAs<selections::DateRangeDialog>(QStringLiteral("AViborDateSPo"));
        auto *selection = windows::instanceAs<selections::ReportDialog>(QStringLiteral("AViborViborkaLS"));
        if (!period || !selection)
            throw std::runtime_error("Нет окна выбора периода или выборки");
        // Both dialogs are accepted before any transaction starts, so cancelling leaves nothing to
        // close or roll back.
        if (!showAndAccept(period))
            return nullptr;
        if (!showAndAccept(selection))
            return nullptr;
        const QDate from = period->dateFrom->date(), to = period->dateTo->date();
        if (!from.isValid() || !to.isValid())
            return nullptr; // the dialog refuses a blank date; nothing to read
        // An id of 0 stands for no selection, in which case the query gets no selection join and
        // covers all accounts.
        const bool selected = selection->otborId() != 0;
        report::Variables &vars = app().reportVars;
        // A list without a selection must not print the selection of an
        // earlier report.
        vars.insert(QStringLiteral("otbor"), selected ? selection->selectionCaption() : QString());

        const PassportListQuery query = passportListQuery(index, from, to, selected, app().CurrentUserId);
        fb::Database &db = app().IBDatabase1;
        // In Firebird, rec_version lets the read use the latest committed version of a record that
        // another transaction is changing, and nowait makes a lock conflict fail at once instead
        // of hanging the window.
        fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        tr.start();
        // Declared after the transaction, and the data source after the query, so that on an
        // exception they are destroyed in reverse order, each before what it depends on.
        fb::Query q(&db, &tr);
        q.setSql(query.sql);
        for (int i = 0; i < query.params.size(); ++i)
            q.setParam(i, query.params[i]);
        q.open();
        report::QueryDataSource rows(q);
        if (rows.rowCount() == 0) {
            q.close();
            tr.commit();
            msg::warning(list.nothing);
            return nullptr;
        }
        vars.insert(QStringLiteral("period"),
                    QStringLiteral("с ") + from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ") +
                        to.toString(QStringLiteral("dd.MM.yyyy")));
        app().HideMainPageHeader = true;
        // The build function receives just the report, so the rows reach it through the shared
        // pointer. The source is a local variable, which is why the pointer is cleared on both the
        // normal and the exception path.
        setPassportRows(&rows);
        report::PreviewWindow *w = nullptr;
        try {
            w = runKind(list.kind, list.kind + QStringLiteral(".frf"), parent);
        } catch (...) {
            // Clears the pointer before the stack unwinds and destroys rows, then passes the
            // exception to the outer handler for reporting.
            setPassportRows(nullptr);
            throw;
        }
        // The rows have to be consumed by the time runKind returns: a later run of buildList would
        // find a null source and print no rows. The query stays open until then for the same
        // reason.
        setPassportRows(nullptr);
        q.close();
        tr.commit();
        return w;
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

void registerPassportListCommands()
{
    for (int i = 0; i < passportLists().size(); ++i)
        windows::registerAction(passportLists().at(i).item, [i] { runPassportList(i); });
}

} // namespace reports
