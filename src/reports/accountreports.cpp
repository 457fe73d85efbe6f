/*
 * Prints the account editor's documents by driving a report template band by band.
 * accountReportInput takes a snapshot of the editor; prepareAccountReport checks the range, loads
 * the template, makes the ledger ready and attaches the callbacks; during prepare()
 * buildAccountReport picks the layout function for the kind. A layout function reads the
 * databases, stores values as report variables and shows bands, so a variable has to be set before
 * the band that prints it. The letterhead setting app().EpdHeaderKind ties two places together:
 * the layout shows the band and fillLetterhead puts the file's text into it.
 */
#include "reports/accountreports.h"
#include "billing/waitingrebuilds.h"

#include "accounts/accounteditor.h"
#include "platform/errors.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "platform/reportrtf.h"
#include "reports/frame.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/reportlookup.h"
#include "shell/textservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QSpinBox>
#include <QTextDocument>

namespace reports {

namespace {

using Params = QList<fb::Value>;



QString dateText(const fb::Query &q, const char *field) { return DateText(q.field(QLatin1String(field)).toDate()); }

// The query must select the three GILEC_NAME columns. The blanks between them stay even when a
// part is empty.
QString fullName(const fb::Query &q)
{
    return text(q, "GILEC_NAMEF") + ' ' + text(q, "GILEC_NAMEI") + ' ' + text(q, "GILEC_NAMEO");
}

// Areas and the like as numbers, without the column's trailing zeros:
// 14.0000 prints "14", 12.5000 "12,5".
QVariant number(Decimal d)
{
    qint64 units = d.units();
    int scale = d.scale();
    // The scale test stops the loop at the decimal point, so whole tens survive: 100.00 is 10000
    // units at scale 2 and ends as 100 at scale 0, not as 1. It also ends the loop for zero, whose
    // units divide by 10 for ever.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    return QVariant::fromValue(Decimal(units, scale));
}

// A yes/no list of the card: "нет" at position 0, "да" at 1, nothing else.
QString yesNo(qint64 position)
{
    if (position == 0)
        return QStringLiteral("нет");
    if (position == 1)
        return QStringLiteral("да");
    return {};
}

// The ledger's own rows of an account, or of one share of it: no
// recalculation certificate, no rate recalculation.
QString sliceCondition(int shareNpp, Params &params)
{
    // The text begins with " and " and is meant to be appended to an existing where clause. Its
    // parameter is appended to params in the same call, so the text has to stand after the
    // placeholders of the values already there. A null share, certificate or rate key becomes -1
    // through coalesce and counts as absent.
    QString sql;
    if (shareNpp < 1) {
        sql = QStringLiteral(" and (coalesce(KOPLATE_DOLI_ID, -1) < 1) ");
    } else {
        sql = QStringLiteral(" and (KOPLATE_DOLI_ID = ?) ");
        params << shareNpp;
    }
    return sql + QStringLiteral(" and (coalesce(KOPLATE_SPRAVKI_ID, -1) < 1) and (coalesce(KOPLATE_STAVKIPER_ID, -1) < 1) ");
}

// A row of the account itself, not of a recalculation certificate or a rate
// recalculation.
const QString kOwnRow = QStringLiteral("(coalesce(KOPLATE_SPRAVKI_ID, -1) < 1 and coalesce(KOPLATE_STAVKIPER_ID, -1) < 1)");

// The rows whose turnover makes up the closing balance of an account (or of
// one share): its own rows and, for the whole account, its certificate and
// rate-recalculation slices, whose recalculations and payments the own
// rows' closing balance already holds. Balances are read from kOwnRow rows.
QString turnoverCondition(int shareNpp, Params &params)
{
    // For one share the result is the same as sliceCondition. For the whole account the
    // certificate and rate tests are dropped, so those rows take part in the sums while rows of
    // shares stay out.
    if (shareNpp >= 1)
        return sliceCondition(shareNpp, params);
    return QStringLiteral(" and (coalesce(KOPLATE_DOLI_ID, -1) < 1) ");
}

struct LedgerPeriod {
    int month = 0; // stored, from 0
    int year = 0;
    QString name;
    // Numbers the months without gaps across years: January 2024 is stored as month 0 and gives
    // 2024 * 12 + 0 + 1 = 24289. The + 1 makes it equal to year() * 12 + month() of a QDate, and
    // the ledger queries compute the same expression in SQL; the three must change together.
    int index() const { return year * 12 + month + 1; }
};

// The periods of T_PERIODS whose month lies between `from`'s and `to`'s, in
// order.
QList<LedgerPeriod> periodsInRange(const QDate &from, const QDate &to)
{
    QList<LedgerPeriod> out;
    // An invalid date at either end gives no periods, and the callers then skip their ledger
    // query. Days play no part: 31 January to 1 February covers both months. A range whose end
    // lies before its start gives an empty list.
    if (!from.isValid() || !to.isValid())
        return out;
    const int first = from.year() * 12 + from.month();
    const int last = to.year() * 12 + to.month();
    auto q = fb::fetchedSelect(app().IBDatabaseNach, QStringLiteral("select PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR from T_PERIODS "
                                                "order by PERIODS_YEAR, PERIODS_MONTH"));
    for (q->first(); !q->eof(); q->next()) {
        LedgerPeriod p{int(integer(*q, "PERIODS_MONTH")), int(integer(*q, "PERIODS_YEAR")), text(*q, "PERIODS_NAME")};
        if (p.index() >= first && p.index() <= last)
            out << p;
    }
    return out;
}

// insert replaces the old value, and a variable otherwise keeps its value from band to band. Code
// that sets a variable only under a condition therefore has to blank it first.
void set(report::Report &r, const QString &name, const QVariant &v) { r.variables().insert(name, v); }

// The letterhead band where the layout asks for one: "BandShapka" for the
// letterhead from the file, the plain heading band for the simple one,
// neither for another setting.
void headingAlternative(report::Report &r, const QString &plainBand)
{
    if (app().EpdHeaderKind == 1)
        r.showBand(QStringLiteral("BandShapka"));
    else if (app().EpdHeaderKind == 0)
        r.showBand(plainBand);
}

// ------------------------------------------------------------ standard layout

void conscriptCoResidents(report::Report &r, const AccountReportInput &in)
{
    // The left joins keep residents who have no T_NESDETI row, and a resident with several such
    // rows comes back once for each of them, with its own line and number. A null archive mark is
    // read as 0, since a bare comparison with null would drop the row. The resident the
    // certificate is for is left out.
    auto q = fb::fetchedSelect(app().IBDatabase1,
                    QStringLiteral("select T_GILEC.*, RODSTVO_NAME, GOSUD_NAME, OBLAST_NAME, RAIONGOS_NAME, "
                                   "TIPCITY_NAME, CITY_NAME "
                                   "from T_GILEC "
                                   "left join T_NESDETI on (GILEC_NPP = NESDETI_GILECLS_ID) "
                                   "left join S_RODSTVO on (NESDETI_RODSTVO_ID = RODSTVO_NPP) "
                                   "left join S_GOSUD on (GILEC_GOSUD_ID = GOSUD_NPP) "
                                   "left join S_OBLAST on (GILEC_OBLAST_ID = OBLAST_NPP) "
                                   "left join S_RAIONGOS on (GILEC_RAIONGOS_ID = RAIONGOS_NPP) "
                                   "left join S_TIPCITY on (GILEC_TIPCITY_ID = TIPCITY_NPP) "
                                   "left join S_CITY on (GILEC_CITY_ID = CITY_NPP) "
                                   "where (GILEC_NPP <> ?) and (GILEC_NOMLS_ID = ?) and (coalesce(GILEC_ARHIVE, 0) <> 1) "
                                   "order by GILEC_NPP, NESDETI_NPP"),
                    {in.CertificateResidentNpp, in.CardNpp});
    int n = 0;
    for (q->first(); !q->eof(); q->next()) {
        set(r, QStringLiteral("s0"), ++n);
        set(r, QStringLiteral("s1"), fullName(*q));
        set(r, QStringLiteral("s2"), dateText(*q, "GILEC_DATAROG"));
        set(r, QStringLiteral("s3"), text(*q, "RODSTVO_NAME"));
        QString place;
        for (const char *part : {"GOSUD_NAME", "OBLAST_NAME", "RAIONGOS_NAME", "TIPCITY_NAME", "CITY_NAME"}) {
            const QString t = text(*q, part);
            // Empty parts are skipped together with their blank, so a missing region or district
            // leaves no gap before the next name.
            if (!t.isEmpty())
                place += t + ' ';
        }
        place += text(*q, "GILEC_MESTOROJ");
        set(r, QStringLiteral("s4"), place);
        set(r, QStringLiteral("s5"), text(*q, "GILEC_MESTORABOTI"));
        set(r, QStringLiteral("s6"), text(*q, "GILEC_DOLJN"));
        r.showBand(QStringLiteral("MasterData4"));
    }
}

void standardLayout(report::Report &r, const AccountReportInput &in)
{
    // Shows bands and sets no variables itself, except for the conscript's certificate: there
    // MasterData4 is repeated for each co-resident found and does not appear when there is none.
    // The other values have to be in the report's variables already.
    r.showBand(QStringLiteral("MasterData1"));
    headingAlternative(r, QStringLiteral("MasterData2"));
    r.showBand(QStringLiteral("MasterData3"));
    if (in.AccountReportKind == QLatin1String("SprPrizivniku"))
        conscriptCoResidents(r, in);
    else
        r.showBand(QStringLiteral("MasterData4"));
    r.showBand(QStringLiteral("MasterData5"));
}

// ------------------------------------------------------------ subsidy centre

void subsidyDebtStatement(report::Report &r, const AccountReportInput &in)
{
    // Without a settings row both values fall back to 0, which makes the previous month 11 of year
    // -1.
    auto s = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
    const int storedMonth = s->isEmpty() ? 0 : int(integer(*s, "GLOBAL_SETTINGS_MONTH"));
    const int year = s->isEmpty() ? 0 : int(integer(*s, "GLOBAL_SETTINGS_YEAR"));
    // The act is dated the first of the current month ("01.Март 2024"), so
    // its debt is the balance on that day: the previous month's closing
    // balance of the account's own rows (which already holds their
    // certificate and rate slices), service by service. The previous
    // month's opening balance would be a month older than the date printed.
    const int prevMonth = storedMonth == 0 ? 11 : storedMonth - 1;
    // Month and year step back together: stored month 0 of 2024, which is January, gives month 11
    // of 2023, December.
    const int prevYear = storedMonth == 0 ? year - 1 : year;

    set(r, QStringLiteral("s12"), 0);
    set(r, QStringLiteral("s13"), MoneyText(QStringLiteral("0")));
    // The condition and its parameters serve both the total below and the list of services, so the
    // two read the same ledger rows. sliceCondition(0, p) adds no parameter for the whole account,
    // which leaves the three values in step with the three placeholders.
    Params p{in.EditNpp, prevMonth, prevYear};
    const QString where = QStringLiteral(" from T_KOPLATE where (KOPLATE_NOMLS_ID = ?) and (KOPLATE_SETTINGS_MONTH = ?) "
                                         "and (KOPLATE_SETTINGS_YEAR = ?) ")
                          + sliceCondition(0, p);
    auto d = fb::fetchedSelect(app().IBDatabaseNach, QStringLiteral("select sum(KOPLATE_SUM_SALDO_OUT) as VHDOLG") + where, p);
    Decimal debt = d->isEmpty() ? Decimal() : amount(*d, "VHDOLG");
    if (debt > Decimal()) {
        set(r, QStringLiteral("s12"), moneyText(debt));
        set(r, QStringLiteral("s13"), MoneyText(moneyText(debt)));
    } else {
        // An overpaid account is treated as owing nothing. Cutting the balance to zero makes the
        // test below skip the services and their total, in keeping with the zero already stored in
        // s12 and s13.
        debt = Decimal();
    }

    headingAlternative(r, QStringLiteral("MasterData2"));
    r.showBand(QStringLiteral("MasterData3"));
    r.showBand(QStringLiteral("MasterData4"));
    if (!debt.isZero()) {
        r.showBand(QStringLiteral("MasterData5"));
        auto services = fb::fetchedSelect(app().IBDatabaseNach,
                               QStringLiteral("select KOPLATE_SUM_SALDO_OUT, KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUGS_NAME")
                                   + where + QStringLiteral(" order by KOPLATE_NPP"),
                               p);
        for (services->first(); !services->eof(); services->next()) {
            const Decimal saldo = amount(*services, "KOPLATE_SUM_SALDO_OUT");
            set(r, QStringLiteral("u1"), text(*services, "KOPLATE_USLUGS_NAME"));
            set(r, QStringLiteral("u2"), QString());
            set(r, QStringLiteral("u3"), moneyText(saldo));
            // The earliest month without debt, in the calendar's order.
            auto free = fb::fetchedSelect(app().IBDatabaseNach,
                               QStringLiteral("select first 1 KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR from T_KOPLATE "
                                              "where (KOPLATE_USLUGS_ID_GCJS = ?) and (KOPLATE_SALDO_IN <= 0) "
                                              "and (KOPLATE_NOMLS_ID = ?) "
                                              "order by KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"),
                               {services->field(QStringLiteral("KOPLATE_USLUGS_ID_GCJS")), in.EditNpp});
            if (!free->isEmpty()) {
                const int m = int(integer(*free, "KOPLATE_SETTINGS_MONTH"));
                const int y = int(integer(*free, "KOPLATE_SETTINGS_YEAR"));
                // Column u2 was blanked for this service above, so it stays empty when no month
                // without debt is found or when the one found is the current month. Months are
                // stored from 0, while the month name is asked for from 1.
                if (m != storedMonth || y != year)
                    set(r, QStringLiteral("u2"), MonthNameNominative(m + 1) + ' ' + QString::number(y));
            }
            // A service in credit is still listed, because the total includes it: balances of 500,
            // -100 and 0 give two lines and a total of 400.
            if (!saldo.isZero())
                r.showBand(QStringLiteral("MasterData6"));
        }
        set(r, QStringLiteral("u1"), QStringLiteral("Итого задолженность"));
        set(r, QStringLiteral("u2"), QString());
        set(r, QStringLiteral("u3"), moneyText(debt));
        r.showBand(QStringLiteral("MasterData6"));
    }
    r.showBand(QStringLiteral("MasterData7"));
}

void subsidyRequestAnswer(report::Report &r, const AccountReportInput &in)
{
    r.showBand(QStringLiteral("MasterData1"));
    headingAlternative(r, QStringLiteral("MasterData2"));
    r.showBand(QStringLiteral("MasterData3"));
    r.showBand(QStringLiteral("MasterData4"));
    r.showBand(QStringLiteral("MasterData5"));
    bool any = false;
    // A share key of -1 means there is no applicant share to compare with, so the query is skipped
    // and the line "таких жильцов нет" prints. Otherwise a resident with no share is read as -1,
    // differs from the applicant's share and is listed.
    if (in.ApplicantShareNpp != -1) {
        auto q = fb::fetchedSelect(app().IBDatabase1,
                        QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                                       "where (GILEC_NOMLS_ID = ?) and (coalesce(GILEC_ARHIVE, 0) <> 1) "
                                       "and (coalesce(GILEC_DOLI_ID, -1) <> ?) order by GILEC_NPP"),
                        {in.EditNpp, in.ApplicantShareNpp});
        for (q->first(); !q->eof(); q->next()) {
            any = true;
            set(r, QStringLiteral("u1"), fullName(*q));
            r.showBand(QStringLiteral("MasterData6"));
        }
    }
    // Reached both when the query was skipped and when it found nobody, so MasterData6 prints at
    // least once.
    if (!any) {
        set(r, QStringLiteral("u1"), QStringLiteral("таких жильцов нет"));
        r.showBand(QStringLiteral("MasterData6"));
    }
    r.showBand(QStringLiteral("MasterData7"));
}

// ------------------------------------------------------------ reconciliation

// The payments between the payment dates; "Всего оплачено" when they do
// not cancel out, "за период нет оплат" when there is none.
void paymentList(report::Report &r, const AccountReportInput &in, const QString &band, bool bookedPeriod)
{
    // Parameters are collected in the order their placeholders appear: account, then the share if
    // there is one, then the two dates. The procedure is chosen by whether a share is given. Both
    // dates are inclusive.
    Params p{in.EditNpp};
    QString sql = QStringLiteral("select * from ");
    if (in.ReconcileShareNpp < 1) {
        sql += QStringLiteral("SELECT_OPLAT_USL_ONELS_SUMMA(?)");
    } else {
        sql += QStringLiteral("SELECT_OPLAT_USL_ONELS_SUMMA_D(?, ?)");
        p << in.ReconcileShareNpp;
    }
    sql += QStringLiteral(" where (PAY_REESTR_DATE >= ?) and (PAY_REESTR_DATE <= ?)");
    p << fb::Value(in.PaymentDateFrom) << fb::Value(in.PaymentDateTo);
    auto q = fb::fetchedSelect(app().IBDatabaseNach, sql, p);
    Decimal total;
    for (q->first(); !q->eof(); q->next()) {
        const Decimal paid = amount(*q, "OPLAT_SUMMA");
        set(r, QStringLiteral("PAY_REESTR_DATE"), dateText(*q, "PAY_REESTR_DATE"));
        set(r, QStringLiteral("OPLAT"), moneyText(paid));
        set(r, QStringLiteral("SETTINGS_NAME"), text(*q, bookedPeriod ? "SETTINGS_NAME" : "PERIODS_NAME"));
        total += paid;
        r.showBand(band);
    }
    // The total and the empty case are tested separately. Payments of 100 and -100 print their two
    // lines and no total, and the text for no payments does not appear either, because the query
    // did return rows.
    if (!total.isZero()) {
        set(r, QStringLiteral("PAY_REESTR_DATE"), QStringLiteral("Всего оплачено"));
        set(r, QStringLiteral("OPLAT"), moneyText(total));
        set(r, QStringLiteral("SETTINGS_NAME"), QString());
        r.showBand(band);
    }
    if (q->isEmpty()) {
        set(r, QStringLiteral("PAY_REESTR_DATE"), QString());
        set(r, QStringLiteral("OPLAT"), QStringLiteral("за период нет оплат"));
        set(r, QStringLiteral("SETTINGS_NAME"), QString());
        r.showBand(band);
    }
}

void reconcileHeading(report::Report &r, const AccountReportInput &in)
{
    set(r, QStringLiteral("datebegin"), DateText(in.ReconcileDateFrom));
    set(r, QStringLiteral("dateend"), DateText(in.ReconcileDateTo));
    set(r, QStringLiteral("adres"), reconcileAddress(in.EditNpp));
    set(r, QStringLiteral("ls"), in.card.value(QStringLiteral("LS_NOMLS")).toString());
}

// The sums of one month, or of the whole range in the closing line. Recalculations are already
// contained in the charges and are kept apart to be shown in their own column, so adding the two
// would count them twice.
struct LedgerSums {
    Decimal saldoIn, charges, recalculations, payments, subsidies, saldoOut;
};

// Prints payments first, then a line per month of the range, then the total. The months come from
// periodsInRange and the amounts from one grouped query, and the two are matched through the month
// index.
void reconciliation(report::Report &r, const AccountReportInput &in)
{
    r.showBand(QStringLiteral("Band11"));
    headingAlternative(r, QStringLiteral("Band2"));
    reconcileHeading(r, in);
    r.showBand(QStringLiteral("MasterData5"));
    paymentList(r, in, QStringLiteral("DetailData3"), false);
    r.showBand(QStringLiteral("MasterData2"));

    const QList<LedgerPeriod> periods = periodsInRange(in.ReconcileDateFrom, in.ReconcileDateTo);
    QHash<int, LedgerSums> byPeriod;
    if (!periods.isEmpty()) {
        // The range's rows in one grouped read.
        Params p{in.EditNpp, periods.first().index(), periods.last().index()};
        // The slice may add a share key to p, so it is built after the first three values and its
        // text is placed after their placeholders.
        const QString slice = turnoverCondition(in.ReconcileShareNpp, p);
        // Within one grouped row the two balances are summed over the account's own rows, while
        // the turnovers are summed over every row the slice admits. Adding up balances of the
        // certificate and rate rows as well would count money the own rows already hold.
        auto q = fb::fetchedSelect(app().IBDatabaseNach,
                        QStringLiteral("select KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH, "
                                       "sum(iif(%1, KOPLATE_SALDO_IN, 0)) as SALDO_IN, sum(KOPLATE_NACHFULL) as NACHFULL, "
                                       "sum(KOPLATE_OPLAT_OPLAT) as OPLAT, sum(KOPLATE_SUBSID_NACH) as SUBSID_NACH, "
                                       "sum(KOPLATE_SUBSIDPER) as SUBSIDPER, sum(KOPLATE_LGPOTERIFULL) as LGPOTERIFULL, "
                                       "sum(KOPLATE_LGPOTERIFULLPER) as LGPOTERIFULLPER, "
                                       "sum(KOPLATE_NACHFULLPER) as NACHFULLPER, sum(iif(%1, KOPLATE_SALDO_OUT, 0)) as SALDO_OUT "
                                       "from T_KOPLATE where (KOPLATE_NOMLS_ID = ?) "
                                       "and (KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH + 1 between ? and ?) ").arg(kOwnRow)
                            + slice + QStringLiteral(" group by KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"),
                        p);
        for (q->first(); !q->eof(); q->next()) {
            LedgerSums s;
            s.saldoIn = amount(*q, "SALDO_IN");
            // Both parts are taken net of the benefit amounts. With NACHFULLPER 200 and
            // LGPOTERIFULLPER 50 the recalculation is 150; with NACHFULL 1000 and LGPOTERIFULL 100
            // the charges are 1000 - 100 + 150 = 1050.
            const Decimal recalculations = amount(*q, "NACHFULLPER") - amount(*q, "LGPOTERIFULLPER");
            s.charges = amount(*q, "NACHFULL") - amount(*q, "LGPOTERIFULL") + recalculations;
            s.recalculations = recalculations;
            s.payments = amount(*q, "OPLAT");
            s.subsidies = amount(*q, "SUBSID_NACH") + amount(*q, "SUBSIDPER");
            s.saldoOut = amount(*q, "SALDO_OUT");
            // The key must be the same expression as LedgerPeriod::index, by which the loop over
            // the periods looks the sums up.
            byPeriod.insert(int(integer(*q, "KOPLATE_SETTINGS_YEAR")) * 12 + int(integer(*q, "KOPLATE_SETTINGS_MONTH")) + 1, s);
        }
    }

    // Shared by the month lines and the total. It overwrites all seven variables of the band, so
    // nothing of the previous line can remain.
    const auto setLine = [&r](const QString &name, const LedgerSums &s) {
        set(r, QStringLiteral("PERIODS_NAME"), name);
        set(r, QStringLiteral("KOPLATE_SALDO_IN"), moneyText(s.saldoIn));
        set(r, QStringLiteral("KOPLATE_SUMM_USLUG"), moneyText(s.charges));
        set(r, QStringLiteral("KOPLATE_SUMM_PER"), moneyText(s.recalculations));
        set(r, QStringLiteral("KOPLATE_OPLAT_OPLAT"), moneyText(s.payments));
        set(r, QStringLiteral("KOPLATE_SUBSID"), moneyText(s.subsidies));
        set(r, QStringLiteral("KOPLATE_SALDO_OUT"), moneyText(s.saldoOut));
    };
    LedgerSums total;
    for (qsizetype i = 0; i < periods.size(); ++i) {
        const LedgerPeriod &period = periods[i];
        // A month without ledger rows is not in the hash; value() then gives default sums, and the
        // month still gets its line.
        const LedgerSums s = byPeriod.value(period.index());
        setLine(period.name, s);
        // Balances are not additive, turnovers are. The total takes its opening balance from the
        // first month and its closing balance from the last one: months running 100 to 150 and 150
        // to 120 give a total running from 100 to 120.
        if (i == 0)
            total.saldoIn = s.saldoIn;
        total.charges += s.charges;
        total.recalculations += s.recalculations;
        total.payments += s.payments;
        total.subsidies += s.subsidies;
        // The total closes with the balance of the range's own last month.
        total.saldoOut = s.saldoOut;
        r.showBand(QStringLiteral("DetailData1"));
    }
    // The total is left out when its six sums are zero, which includes a range without periods.
    if (!total.saldoIn.isZero() || !total.charges.isZero() || !total.recalculations.isZero()
        || !total.payments.isZero() || !total.subsidies.isZero() || !total.saldoOut.isZero()) {
        setLine(QStringLiteral("итого начислено"), total);
        r.showBand(QStringLiteral("DetailData1"));
    }
    r.showBand(QStringLiteral("MasterData4"));
}

// Column pairs memoP1 to memoP18 and memoV1 to memoV18 of the template: 17 months and the total. A
// change has to be made in the template too, and in the text of serviceRangeRefusal, which spells
// out 17.
constexpr int kColumnPairs = 18;

// Prints payments, then a table with a line per service and a column per month. The columns are
// hidden first and opened as needed, the amounts are gathered in memory from one grouped query,
// and the lines are printed afterwards with totals across and down.
void reconciliationByServices(report::Report &r, const AccountReportInput &in)
{
    headingAlternative(r, QStringLiteral("Band2"));
    reconcileHeading(r, in);
    r.showBand(QStringLiteral("MasterData1"));
    paymentList(r, in, QStringLiteral("DetailData1"), true);

    // Switches the heading and the value object of one column together. An object the template
    // does not hold is skipped.
    const auto showPair = [&r](int n, bool visible) {
        for (const QString &stem : {QStringLiteral("memoP"), QStringLiteral("memoV")})
            if (report::TemplateObject *o = r.findObject(stem + QString::number(n)))
                o->visible = visible;
    };
    const QString heading = QStringLiteral("PERIODS_NAME");
    const QString cell = QStringLiteral("KOPLATE_SUMM_USLUG");
    // Starting from 18 hidden, blank columns means the code below has to deal only with those it
    // uses.
    for (int n = 1; n <= kColumnPairs; ++n) {
        showPair(n, false);
        set(r, heading + QString::number(n), QString());
        set(r, cell + QString::number(n), QStringLiteral("0,00"));
    }
    // One column per month (17 at most; the command refuses longer ranges),
    // then the total column.
    QList<LedgerPeriod> periods = periodsInRange(in.ReconcileDateFrom, in.ReconcileDateTo);
    // Keeps k + 1, the number of the total column, within the pairs the template has.
    if (periods.size() > kColumnPairs - 1)
        periods = periods.mid(0, kColumnPairs - 1);
    const int k = int(periods.size());
    for (int m = 1; m <= k; ++m) {
        showPair(m, true);
        set(r, heading + QString::number(m), periods[m - 1].name);
    }
    // The total follows directly after the last month: three months use columns 1 to 3, the total
    // takes column 4, and 5 to 18 stay hidden. With no month at all the total is column 1.
    showPair(k + 1, true);
    set(r, heading + QString::number(k + 1), QStringLiteral("Итого"));
    const QString totalCell = cell + QString::number(k + 1);

    r.showBand(QStringLiteral("MasterData5"));
    r.showBand(QStringLiteral("MasterData2"));

    // Created with k zero sums, because the loops below add by index.
    QList<Decimal> columnTotals(k);
    if (k > 0) {
        // The range's amounts due by service and month in one grouped read.
        Params p{in.EditNpp, periods.first().index(), periods.last().index()};
        const QString slice = turnoverCondition(in.ReconcileShareNpp, p);
        auto q = fb::fetchedSelect(app().IBDatabaseNach,
                        QStringLiteral("select KOPLATE_USLUGS_ID_GCJS as SERVICE, KOPLATE_SETTINGS_YEAR, "
                                       "KOPLATE_SETTINGS_MONTH, sum(KOPLATE_SUMM_USLUG) as SUMMA, "
                                       "max(KOPLATE_USLUG_NAME_EPD) as NAME "
                                       "from T_KOPLATE where (KOPLATE_NOMLS_ID = ?) "
                                       "and (KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH + 1 between ? and ?) ")
                            + slice
                            + QStringLiteral(" group by KOPLATE_USLUGS_ID_GCJS, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH "
                                             "order by KOPLATE_USLUGS_ID_GCJS, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"),
                        p);
        QHash<int, int> column; // period index -> column from 0
        for (int m = 0; m < k; ++m)
            column.insert(periods[m].index(), m);
        struct Row {
            QString name;
            QList<Decimal> cells;
            bool filled = false;
        };
        // The hash has no order of its own. This list remembers services as they first appear,
        // which is the query's order by service key.
        QList<qint64> order;
        QHash<qint64, Row> rows;
        for (q->first(); !q->eof(); q->next()) {
            const int at = column.value(int(integer(*q, "KOPLATE_SETTINGS_YEAR")) * 12
                                            + int(integer(*q, "KOPLATE_SETTINGS_MONTH")) + 1,
                                        -1);
            if (at < 0)
                continue; // a month the period list does not hold
            // Rows without a service key are gathered under -1, so they share one line instead of
            // being lost.
            const qint64 service = q->field(QStringLiteral("SERVICE")).isNull() ? -1 : integer(*q, "SERVICE");
            if (!rows.contains(service)) {
                order << service;
                rows.insert(service, Row{QString(), QList<Decimal>(k), false});
            }
            Row &row = rows[service];
            // Rows of one service arrive month by month, so the name kept is that of its latest
            // month in the range.
            row.name = text(*q, "NAME");
            row.cells[at] += amount(*q, "SUMMA");
            row.filled = true;
        }
        for (qint64 service : std::as_const(order)) {
            const Row &row = rows[service];
            Decimal rowTotal;
            set(r, QStringLiteral("USLUGS_NAME"), row.name);
            // Resets the full width before a service is written, so that no cell carries over from
            // the line before.
            for (int n = 1; n <= kColumnPairs; ++n)
                set(r, cell + QString::number(n), QStringLiteral("0,00"));
            for (int m = 0; m < k; ++m) {
                set(r, cell + QString::number(m + 1), moneyText(row.cells[m]));
                rowTotal += row.cells[m];
                columnTotals[m] += row.cells[m];
            }
            set(r, totalCell, moneyText(rowTotal));
            r.showBand(QStringLiteral("MasterData3"));
        }
    }
    // The closing line prints even when no service was found, with zero sums. The corner cell is
    // the sum of the column totals, which were built from the same cells as the line totals.
    Decimal grand;
    set(r, QStringLiteral("USLUGS_NAME"), QStringLiteral("Итого"));
    for (int m = 0; m < k; ++m) {
        set(r, cell + QString::number(m + 1), moneyText(columnTotals[m]));
        grand += columnTotals[m];
    }
    set(r, totalCell, moneyText(grand));
    r.showBand(QStringLiteral("MasterData3"));
    r.showBand(QStringLiteral("MasterData4"));
}

// ------------------------------------------------------------ single housing document

void housingDocument(report::Report &r, const AccountReportInput &in)
{
    // Prints the whole document in template order, with card data, rooms, residents, benefits,
    // meters and debt, and then the other accounts of the same flat. Values come from the card
    // snapshot where it has them and otherwise from IBDatabase1.
    const accounts::Card &c = in.card;
    const auto cardText = [&c](const char *col) { return c.value(QLatin1String(col)).toString(); };
    const auto cardInt = [&c](const char *col) { return c.value(QLatin1String(col)).toInt(); };
    const auto cardNumber = [&c](const char *col) { return number(c.value(QLatin1String(col)).toDecimal()); };
    const int houseKey = int(cardInt("LS_ADRES_ID"));

    auto house = fb::fetchedSelect(app().IBDatabase1,
                        QStringLiteral("select T_ADRES.*, RAION_NAME, OKRUG_NAME from T_ADRES "
                                       "left join S_RAION on (ADRES_RAION_ID = RAION_NPP) "
                                       "left join S_OKRUG on (ADRES_OKRUG_ID = OKRUG_NPP) "
                                       "where ADRES_NPP = ?"),
                        {houseKey});
    // The check stands before the first band, so without a house row the message is shown and no
    // band of this document is printed.
    if (house->isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Нет домов"), msg::Icon::Error);
        return;
    }
    set(r, QStringLiteral("p3"), text(*house, "OKRUG_NAME"));
    set(r, QStringLiteral("p4"), text(*house, "RAION_NAME"));
    set(r, QStringLiteral("p17"), integer(*house, "ADRES_ETAG"));
    set(r, QStringLiteral("p18"), QString());
    set(r, QStringLiteral("p19"), dateText(*house, "ADRES_GOD_PSTR"));
    set(r, QStringLiteral("p20"), text(*house, "ADRES_SERIA"));
    set(r, QStringLiteral("p21"), yesNo(integer(*house, "ADRES_STANDART")));
    set(r, QStringLiteral("p22"), yesNo(cardInt("LS_LIFT")));
    set(r, QStringLiteral("p23"), cardNumber("LS_GP_PROJ"));

    // Without an organisation row the three variables are set to empty texts, so no earlier value
    // of theirs can be printed.
    auto org = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ, ASSIST_NAMEFULL from T_ASSIST"));
    set(r, QStringLiteral("directorfio"), org->isEmpty() ? QString() : text(*org, "ASSIST_DIREKTOR"));
    set(r, QStringLiteral("directordolj"), org->isEmpty() ? QString() : text(*org, "ASSIST_DIREKTORDOLJ"));
    set(r, QStringLiteral("org"), org->isEmpty() ? QString() : text(*org, "ASSIST_NAMEFULL"));
    set(r, QStringLiteral("p6"), accounttexts::accountAddress(app().IBDatabase1, in.EditNpp));
    set(r, QStringLiteral("p7"), in.TipGilFondName);
    set(r, QStringLiteral("p8"), in.FormaSobstvName);

    set(r, QStringLiteral("p9"), QStringLiteral("не выбран жилец, на которого открыта карточка л.с."));
    // p9 already holds the text saying that no resident is chosen, and a hit replaces it. If
    // several residents carry the mark, the one with the lowest key is named.
    auto holder = fb::fetchedSelect(app().IBDatabase1,
                         QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                                        "where (GILEC_NOMLS_ID = ?) and (GILEC_EPD = 1) and (coalesce(GILEC_ARHIVE, 0) <> 1) "
                                        "order by GILEC_NPP"),
                         {in.EditNpp});
    if (!holder->isEmpty())
        set(r, QStringLiteral("p9"), fullName(*holder));

    // The comma is needed just when both texts are there. Otherwise joining them gives the one
    // that is filled, or an empty text.
    const QString order = cardText("LS_ORDER"), contract = cardText("LS_DOGOVOR");
    set(r, QStringLiteral("p10"), !order.isEmpty() && !contract.isEmpty() ? order + QStringLiteral(", ") + contract
                                                                          : order + contract);
    set(r, QStringLiteral("p11"), cardNumber("LS_OPS"));
    set(r, QStringLiteral("p12"), cardNumber("LS_GPS"));
    set(r, QStringLiteral("p13"), cardNumber("LS_KUHN"));
    // The flag goes to the template as p14_0 and also decides what p14 means: LS_VANNA with
    // LS_TUALET beside it in p14_2 when it is 1, else LS_SUZEL with p14_2 blank.
    const qint64 separate = cardInt("LS_SUZELRAZ");
    set(r, QStringLiteral("p14_0"), separate);
    if (separate == 1) {
        set(r, QStringLiteral("p14"), cardNumber("LS_VANNA"));
        set(r, QStringLiteral("p14_2"), cardNumber("LS_TUALET"));
    } else {
        set(r, QStringLiteral("p14"), cardNumber("LS_SUZEL"));
        set(r, QStringLiteral("p14_2"), QString());
    }
    set(r, QStringLiteral("p15"), cardInt("LS_KOMKV"));
    r.showBand(QStringLiteral("ReportTitle1"));

    // Ends before the where clause on purpose: the query for the neighbours' rooms further down
    // adds one more join before its own condition.
    const QString roomsSql = QStringLiteral("select T_NUMLS_KOMNAT.*, TIPKOMNAT_NAME from T_NUMLS_KOMNAT "
                                            "left join S_TIPKOMNAT on (NUMLS_KOMNAT_TIPKOMNAT_ID = TIPKOMNAT_NPP) ");
    auto rooms = fb::fetchedSelect(app().IBDatabase1, roomsSql + QStringLiteral("where NUMLS_KOMNAT_NOMLS_ID = ? order by NUMLS_KOMNAT_NPP"),
                        {in.EditNpp});
    for (rooms->first(); !rooms->eof(); rooms->next()) {
        set(r, QStringLiteral("k1"), text(*rooms, "NUMLS_KOMNAT_NOMERCIFRA") + text(*rooms, "NUMLS_KOMNAT_NOMERBUKVA"));
        set(r, QStringLiteral("k2"), number(amount(*rooms, "NUMLS_KOMNAT_GP")));
        set(r, QStringLiteral("k3"), text(*rooms, "TIPKOMNAT_NAME"));
        r.showBand(QStringLiteral("MasterData1"));
    }
    // The loop printed nothing, so the band is shown once with a text in place of the room type.
    if (rooms->isEmpty()) {
        set(r, QStringLiteral("k1"), QString());
        set(r, QStringLiteral("k2"), QString());
        set(r, QStringLiteral("k3"), QStringLiteral("нет информации по комнатам"));
        r.showBand(QStringLiteral("MasterData1"));
    }
    set(r, QStringLiteral("p16"), cardText("LS_ETAG_CIFRA") + cardText("LS_ETAG_BUKVA"));
    r.showBand(QStringLiteral("MasterData2"));

    // The ticked residents, bound one by one.
    static const QStringList jVars = reports::numbered(QStringLiteral("j"), 1, 9);
    // Has to run before each resident is written. j5 is set only when a document series or number
    // exists, and without the clearing a resident without one would be printed with the document
    // of the resident before.
    const auto clearJ = [&r] {
        for (const QString &v : jVars)
            set(r, v, QString());
    };
    int n = 0;
    // The list must not be empty, since "in ()" is not valid SQL. For the keys 7 and 9 the text
    // becomes "in (?,?)" and the parameters are the account, 7 and 9. The account condition keeps
    // out keys that belong to residents of another account.
    if (!in.EjdResidents.isEmpty()) {
        Params p{in.EditNpp};
        QStringList marks;
        for (int key : in.EjdResidents) {
            marks << QStringLiteral("?");
            p << key;
        }
        auto people = fb::fetchedSelect(app().IBDatabase1,
                             QStringLiteral("select T_GILEC.*, RODSTVO_NAME, DOCUDLICHNOST_NAME, TIPPROG_NAME from T_GILEC "
                                            "left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
                                            "left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
                                            "left join S_TIPPROG on (GILEC_TIPPROG_ID = TIPPROG_NPP) "
                                            "where GILEC_NOMLS_ID = ? and GILEC_NPP in (")
                                 + marks.join(',') + QStringLiteral(") order by GILEC_NPP"),
                             p);
        for (people->first(); !people->eof(); people->next()) {
            clearJ();
            set(r, QStringLiteral("j1"), ++n);
            set(r, QStringLiteral("j2"), fullName(*people));
            set(r, QStringLiteral("j3"), dateText(*people, "GILEC_DATAROG"));
            set(r, QStringLiteral("j4"), text(*people, "RODSTVO_NAME"));
            const QString series = text(*people, "GILEC_DOCUDLICHNOST_SER");
            const QString docNumber = text(*people, "GILEC_DOCUDLICHNOST_NOMER");
            if (!series.isEmpty() || !docNumber.isEmpty())
                set(r, QStringLiteral("j5"), text(*people, "DOCUDLICHNOST_NAME") + QStringLiteral(" серия ") + series
                                                 + QStringLiteral(" номер ") + docNumber + QStringLiteral(" выдан ")
                                                 + dateText(*people, "GILEC_DOCUDLICHNOST_DATE") + ' '
                                                 + text(*people, "GILEC_DOCUDLICHNOST_KEM"));
            set(r, QStringLiteral("j6"), dateText(*people, "GILEC_DATAMOSCOW"));
            set(r, QStringLiteral("j7"), dateText(*people, "GILEC_DATAPRIB"));
            set(r, QStringLiteral("j8"), dateText(*people, "GILEC_DATAUB"));
            set(r, QStringLiteral("j9"), text(*people, "TIPPROG_NAME"));
            r.showBand(QStringLiteral("DetailData3"));
        }
    }
    // The counter is 0 both when nobody was ticked and when none of the ticked keys was found, so
    // one test serves both.
    if (n == 0) {
        clearJ();
        set(r, QStringLiteral("j2"), QStringLiteral("нет информации"));
        r.showBand(QStringLiteral("DetailData3"));
    }

    // A value other than 0 and 1 prints nothing instead of being taken for a no.
    const qint64 otherHousing = cardInt("LS_DRUGGIL");
    set(r, QStringLiteral("p24"), otherHousing == 1 ? QStringLiteral(" имеют")
                                  : otherHousing == 0 ? QStringLiteral(" не имеют") : QString());
    r.showBand(QStringLiteral("DetailData4"));

    auto benefits = fb::fetchedSelect(app().IBDatabase1,
                           QStringLiteral("select LG_NAZVLG from T_LGOTU left join S_LG on (LGOTU_LG_ID = LG_NPP) "
                                          "where (LGOTU_NOMLS_ID = ?) and (LGOTU_ARHIVE <> 1) order by LGOTU_NPP"),
                           {in.EditNpp});
    // With no benefits the band is not shown at all, unlike rooms and residents, which then get a
    // line of text.
    int b = 0;
    for (benefits->first(); !benefits->eof(); benefits->next()) {
        set(r, QStringLiteral("lg1"), ++b);
        set(r, QStringLiteral("lg2"), text(*benefits, "LG_NAZVLG"));
        r.showBand(QStringLiteral("DetailData5"));
    }

    // Both meter queries ask just whether a row exists, so one row is enough. Meters of the house
    // are the rows with account -1, found by the house key, and p25 names whichever of the two
    // kinds is present.
    const bool flatMeters =
        !fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select first 1 SHETCHIK_NPP from T_SHETCHIK where SHETCHIK_NOMLS_ID = ?"),
                {in.EditNpp})
             ->isEmpty();
    const bool houseMeters =
        !fb::fetchedSelect(app().IBDatabase1,
                QStringLiteral("select first 1 SHETCHIK_NPP from T_SHETCHIK where (SHETCHIK_NOMLS_ID = -1) "
                               "and (SHETCHIK_TIPSHETCHIK_ID = 1) and (SHETCHIK_ADRES_ID = ?)"),
                {houseKey})
             ->isEmpty();
    set(r, QStringLiteral("p25"), flatMeters && houseMeters ? QStringLiteral("квартирный и общедомовой")
                                  : flatMeters              ? QStringLiteral("квартирный")
                                  : houseMeters             ? QStringLiteral("общедомовой")
                                                            : QString());

    // Here the debt is the sum of the account's opening balances in T_SALDO_IN, not a closing
    // balance of the ledger as in the subsidy centre's statement. A credit prints as 0.
    auto saldo = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select sum(SALDO_IN_SUMMA) as SALDO_IN from T_SALDO_IN "
                                                 "where SALDO_IN_NOMLS_ID = ?"),
                        {in.EditNpp});
    const Decimal debt = saldo->isEmpty() ? Decimal() : amount(*saldo, "SALDO_IN");
    if (debt > Decimal())
        set(r, QStringLiteral("p27"), moneyText(debt));
    else
        set(r, QStringLiteral("p27"), 0);
    auto period = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
    // The month is stored from 0, hence the + 1. Without a settings row p26 is not set here.
    if (!period->isEmpty())
        set(r, QStringLiteral("p26"), QStringLiteral("01.") + QString::number(integer(*period, "GLOBAL_SETTINGS_MONTH") + 1)
                                          + '.' + QString::number(integer(*period, "GLOBAL_SETTINGS_YEAR")));
    r.showBand(QStringLiteral("DetailData6"));

    // The other accounts of a flat shared by several families.
    const QString sameFlat = QStringLiteral("(LS_KW_CIFRA = ?) and (LS_ADRES_ID = ?) and (coalesce(LS_KW_BUKVA, '') = ?) "
                                            "and (LS_NPP <> ?)");
    // The order follows the placeholders of sameFlat, and both queries below share the list. A
    // null flat letter is compared as an empty text, so flats without a letter match each other,
    // and the last condition leaves out the account being printed.
    const Params flat{cardInt("LS_KW_CIFRA"), houseKey, cardText("LS_KW_BUKVA"), in.EditNpp};
    auto count = fb::fetchedSelect(app().IBDatabase1, QStringLiteral("select count(LS_NPP) as KOLSEM from T_LS where ") + sameFlat, flat);
    const qint64 families = count->isEmpty() ? 0 : integer(*count, "KOLSEM");
    // This is the number of other accounts in the flat, without the present one. At zero the band
    // is omitted, and the query for rooms below then finds nothing to print.
    if (families != 0) {
        set(r, QStringLiteral("p28"), families);
        r.showBand(QStringLiteral("MasterData7"));
    }
    auto neighbours = fb::fetchedSelect(app().IBDatabase1,
                             roomsSql + QStringLiteral("left join T_LS on (NUMLS_KOMNAT_NOMLS_ID = LS_NPP) where ") + sameFlat
                                 + QStringLiteral(" order by NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_NPP"),
                             flat);
    int room = 0;
    for (neighbours->first(); !neighbours->eof(); neighbours->next()) {
        const int account = int(integer(*neighbours, "NUMLS_KOMNAT_NOMLS_ID"));
        // com5 and com6 are set only when their queries return a row, so they are blanked for each
        // room. Otherwise a room could show the name or head count of the room before.
        for (int i = 1; i <= 7; ++i)
            set(r, QStringLiteral("com") + QString::number(i), QString());
        set(r, QStringLiteral("com1"), ++room);
        set(r, QStringLiteral("com2"), text(*neighbours, "TIPKOMNAT_NAME"));
        set(r, QStringLiteral("com3"), number(amount(*neighbours, "NUMLS_KOMNAT_OP")));
        set(r, QStringLiteral("com4"), number(amount(*neighbours, "NUMLS_KOMNAT_GP")));
        // The three lookups are by account but run for each room, so two rooms of one account
        // repeat the same name, head count and mark.
        auto owner = fb::fetchedSelect(app().IBDatabase1,
                            QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                                           "where (GILEC_NOMLS_ID = ?) and (GILEC_EPD = 1) order by GILEC_NPP"),
                            {account});
        if (!owner->isEmpty())
            set(r, QStringLiteral("com5"), fullName(*owner));
        auto people = fb::fetchedSelect(app().IBDatabase1,
                             QStringLiteral("select (LS_KPROG_ALL + LS_KVPROG_ALL - LS_KVVIB_ALL) as LS_KPROG from T_LS "
                                            "where LS_NPP = ?"),
                             {account});
        if (!people->isEmpty())
            set(r, QStringLiteral("com6"), integer(*people, "LS_KPROG"));
        const bool ill = !fb::fetchedSelect(app().IBDatabase1,
                                 QStringLiteral("select first 1 GILEC_NPP from T_GILEC "
                                                "where (GILEC_NOMLS_ID = ?) and (GILEC_BOLEN = 1)"),
                                 {account})
                              ->isEmpty();
        set(r, QStringLiteral("com7"), ill ? QStringLiteral("имеются") : QStringLiteral("не имеются"));
        r.showBand(QStringLiteral("MasterData3"));
    }
    r.showBand(QStringLiteral("MasterData8"));
}

// The letterhead file, as the Report folders hold it or the user picks it;
// empty when none was chosen.
QString letterheadFile(QWidget *parent)
{
    // Leaves its result in the application's shared fields ReportFileName and ReportFilePath as
    // well as returning it. When the file is not found in the two folders the path is empty, and
    // it stays so if the user cancels the dialog.
    AppContext &a = app();
    const QString name = QStringLiteral("шапка.rtf");
    a.ReportFileName = name;
    a.ReportFilePath = reportTemplatePath(name, a.DbFolder, a.ProgramFolder);
    if (!a.ReportFilePath.isEmpty())
        return a.ReportFilePath;
    msg::show(QStringLiteral("Орвета:Кверант"),
              QStringLiteral("Неудается найти файл шапки для отчетов, укажите его самостоятельно."), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.folder = a.ProgramFolder;
    r.filter = QStringLiteral("Файл отчета (") + name + ')';
    r.title = QStringLiteral("Файл отчета: ") + name;
    const QString chosen = filechoice::choose(r, parent);
    if (!chosen.isEmpty())
        a.ReportFilePath = chosen;
    return chosen;
}

} // namespace

// ------------------------------------------------------------ entry points

AccountReportInput accountReportInput(const accounts::AccountEditor &editor)
{
    AccountReportInput in;
    // Assigns just the EditorReportFields part that the editor and the input have in common, and
    // does it by value. Later changes in the editor do not reach a report already started.
    static_cast<accounts::EditorReportFields &>(in) = editor;
    in.EditNpp = editor.EditNpp;
    in.card = editor.cardValues();
    in.CardNpp = in.card.contains(QStringLiteral("LS_NPP")) ? int(in.card.value(QStringLiteral("LS_NPP")).toInt())
                                                            : editor.EditNpp;
    // The last of three sources and the strongest: the key in the LS_NPP spin box replaces the one
    // from the card, which in turn was preferred to EditNpp.
    if (auto *spin = editor.findChild<QSpinBox *>(QStringLiteral("LS_NPP")))
        in.CardNpp = spin->value();
    // Widgets are found by object name and type, so renaming one in the form compiles but leaves
    // the name empty here, and with it p7 or p8 of the housing document.
    if (auto *e = editor.findChild<LookupEdit *>(QStringLiteral("TIPGILFOND_NAME")))
        in.TipGilFondName = e->text();
    if (auto *e = editor.findChild<LookupEdit *>(QStringLiteral("FORMASOBSTV_NAME")))
        in.FormaSobstvName = e->text();
    return in;
}

const QStringList &standardAccountReportKinds()
{
    // These kinds share standardLayout. Kinds are compared with letter case, so "sprbalans" has to
    // be written as it stands here.
    static const QStringList kinds{
        QStringLiteral("SprOProjSUmershem"), QStringLiteral("SprObUmershem"), QStringLiteral("SprOformlPasp"),
        QStringLiteral("SprZamenaPasp"),     QStringLiteral("SprORojdReb"),   QStringLiteral("SprORegReb"),
        QStringLiteral("SprSMestaJit"),      QStringLiteral("SprPrizivniku"), QStringLiteral("SprSostSemi"),
        QStringLiteral("SprJil"),            QStringLiteral("sprbalans")};
    return kinds;
}

const QStringList &accountReportKinds()
{
    // Extends the standard list by the kinds that have a layout function of their own. This list
    // does not steer the choice: a new kind also needs its branch in buildAccountReport.
    static const QStringList kinds = standardAccountReportKinds()
                                     + QStringList{QStringLiteral("SprGcjsAktSverki"), QStringLiteral("OtvetVGCGS"),
                                                   QStringLiteral("aktsverki"), QStringLiteral("aktsverkiuslugs"),
                                                   QStringLiteral("ejd")};
    return kinds;
}

bool takesLetterhead(const QString &kind)
{
    // The single housing document and the remaining standard kinds are not in the list, so
    // fillLetterhead leaves their templates untouched whatever the letterhead setting is.
    static const QStringList kinds{QStringLiteral("sprbalans"),        QStringLiteral("SprJil"),
                                   QStringLiteral("aktsverki"),        QStringLiteral("aktsverkiuslugs"),
                                   QStringLiteral("SprGcjsAktSverki"), QStringLiteral("OtvetVGCGS")};
    return kinds.contains(kind); // exactly, letter case included
}

void buildAccountReport(report::Report &r, const AccountReportInput &in)
{
    // Runs inside prepare(), through the callback set by attachAccountReport. The standard kinds
    // are tested first, as a group, and the others by name.
    const QString &kind = in.AccountReportKind;
    if (standardAccountReportKinds().contains(kind))
        standardLayout(r, in);
    else if (kind == QLatin1String("SprGcjsAktSverki"))
        subsidyDebtStatement(r, in);
    else if (kind == QLatin1String("OtvetVGCGS"))
        subsidyRequestAnswer(r, in);
    else if (kind == QLatin1String("aktsverki"))
        reconciliation(r, in);
    else if (kind == QLatin1String("aktsverkiuslugs"))
        reconciliationByServices(r, in);
    else if (kind == QLatin1String("ejd"))
        housingDocument(r, in);
    // any other value: an empty document
}

namespace {
// Lets the notice about the sample letterhead appear once, until forgetSampleLetterheadNotice
// clears it.
bool g_sampleLetterheadTold = false;
}

bool isSampleLetterhead(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // Compares words only. toPlainText drops the formatting and simplified() turns line breaks and
    // repeated blanks into single blanks, so a sample with another font or layout is still
    // recognised, while a changed word makes it the user's own.
    return doc.toPlainText().simplified() == QStringLiteral("Управляющая организация Адрес, телефон");
}

void noteSampleLetterhead(const QString &html, const QString &path, QWidget *parent)
{
    // The flag is tested first, which spares parsing the document again on later prints. It is set
    // before the message opens, so a print begun while the message is on screen does not raise a
    // second one.
    if (g_sampleLetterheadTold || !isSampleLetterhead(html))
        return;
    g_sampleLetterheadTold = true;
    const QString own = QDir::toNativeSeparators(QDir(app().DbFolder).filePath(QStringLiteral("Report/шапка.rtf")));
    msg::show(QStringLiteral("Внимание"),
              QStringLiteral("Шапка документов взята из образца, поставляемого с программой (%1): документы "
                             "печатают \"Управляющая организация, Адрес, телефон\".\nЧтобы печатать шапку "
                             "своей организации, сохраните ее в файл %2 (или замените образец в папке Report "
                             "программы).")
                  .arg(QDir::toNativeSeparators(path), own),
              msg::Icon::Warning, int(msg::Button::Ok), parent);
}

void forgetSampleLetterheadNotice()
{
    g_sampleLetterheadTold = false;
}

void fillLetterhead(report::ObjectEvent &e, const QString &kind, QWidget *parent)
{
    // Called before each object prints, so the conditions have to pick out one: a rich text object
    // named RichShapka, in a kind that takes a letterhead, with the setting at 1. That is the same
    // setting under which headingAlternative shows BandShapka.
    if (!takesLetterhead(kind) || app().EpdHeaderKind != 1 || e.object.kind != report::ObjectKind::Rich
        || e.object.name.compare(QLatin1String("RichShapka"), Qt::CaseInsensitive) != 0)
        return;
    const QString path = letterheadFile(parent);
    if (path.isEmpty())
        return; // cancelled: the template's letterhead stays
    // Read as the ЕПД reads it: the rich text the file shows, not its source.
    QString error;
    const QString html = report::rtfFileToHtml(path, &error);
    // An empty result is taken as a failed read. The text of the object is left as the template
    // has it, and the document goes on printing after the message.
    if (html.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Не удается прочитать файл шапки для отчетов ") + QDir::toNativeSeparators(path)
                      + QStringLiteral(" (") + error + QStringLiteral(")."),
                  msg::Icon::Error, int(msg::Button::Ok), parent);
        return;
    }
    noteSampleLetterhead(html, path, parent);
    e.text = html;
}

void attachAccountReport(report::Report &r, const AccountReportInput &in, QWidget *parent)
{
    // The input is captured by value because the callback runs later, in prepare(), and must not
    // depend on the caller's object.
    r.onManualBuild = [in](report::Report &rep) { buildAccountReport(rep, in); };
    r.onBeginBand = nullptr;
    // A QPointer turns null when the window is destroyed, so a message raised by the callback then
    // has no parent instead of a dangling one.
    QPointer<QWidget> owner(parent);
    const QString kind = in.AccountReportKind;
    r.onBeforePrint = [kind, owner](report::Report &, report::ObjectEvent &e) { fillLetterhead(e, kind, owner); };
}

std::shared_ptr<report::PreparedReport> prepareAccountReport(const AccountReportInput &in, const QString &templateName,
                                                             QWidget *parent)
{
    // The steps go from cheap to costly: an over-long range is refused before a template is
    // loaded, and the ledger is made ready only once there is a template to print. Each refusal
    // returns null, which showAccountReport passes on without opening a preview.
    if (in.AccountReportKind == QLatin1String("aktsverkiuslugs")
        && !checkServiceRange(in.ReconcileDateFrom, in.ReconcileDateTo))
        return nullptr;
    // The report starts with the variables in app().reportVars, which is how values that the
    // layout functions do not set themselves reach the template.
    report::Report rep(app().reportVars);
    if (!loadReportTemplate(rep, templateName, parent))
        return nullptr;
    // The waiting accounts rebuilt before the document reads the ledger.
    if (!billing::ledgerReadyToRead(parent))
        return nullptr;
    attachAccountReport(rep, in, parent);
    // The layout functions and their queries run inside prepare(), so an exception from them that
    // derives from std::exception ends here, is reported, and gives null.
    try {
        return rep.prepare();
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

report::PreviewWindow *showAccountReport(const AccountReportInput &in, const QString &templateName, QWidget *parent)
{
    std::shared_ptr<report::PreparedReport> prepared = prepareAccountReport(in, templateName, parent);
    if (!prepared)
        return nullptr;
    return showReportPreview(std::move(prepared), parent);
}

QString serviceRangeRefusal(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return {};
    // Counts both end months. January 2023 to May 2024 is (24288 + 5) - (24276 + 1) + 1 = 17 and
    // passes; June 2024 makes 18 and is refused. Days are ignored, and a range with an invalid
    // date is not refused, since periodsInRange finds no months for it.
    const int months = (to.year() * 12 + to.month()) - (from.year() * 12 + from.month()) + 1;
    if (months > kColumnPairs - 1)
        return QStringLiteral("Акт сверки по услугам можно сформировать не более чем за 17 месяцев.");
    return {};
}

bool checkServiceRange(const QDate &from, const QDate &to)
{
    const QString refusal = serviceRangeRefusal(from, to);
    if (refusal.isEmpty())
        return true;
    msg::warning(refusal);
    return false;
}

QString reconcileAddress(int lsNpp)
{
    auto q = fb::fetchedSelect(app().IBDatabase1,
                    QStringLiteral("select T_LS.LS_KW_CIFRA, T_LS.LS_KW_BUKVA, T_ADRES.ADRES_DOM_CIFRA, T_ADRES.ADRES_DOM_BUKVA, "
                                   "T_ADRES.ADRES_KVARTAL_CIFRA, T_ADRES.ADRES_KVARTAL_BUKVA, "
                                   "T_ADRES.ADRES_KORPUS_CIFRA, T_ADRES.ADRES_KORPUS_BUKVA, "
                                   "T_ADRES.ADRES_STROEN_CIFRA, T_ADRES.ADRES_STROEN_BUKVA, STREET_NAME "
                                   "from T_LS left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                                   "left join S_STREET on (ADRES_STREET_ID = STREET_NPP) where LS_NPP = ?"),
                    {lsNpp});
    if (q->isEmpty())
        return {};
    QString out;
    if (const QString street = text(*q, "STREET_NAME"); !street.isEmpty())
        out += ' ' + street;
    // A number of 0 drops the label and the number, but the letter is added regardless. Street
    // "Лесная", house 12 with letter "а", korpus 2 and flat 7 give " Лесная д.12а кор.2 кв.7".
    // Each part brings its own leading blank, so the result begins with one.
    const auto part = [&](const char *label, const char *digits, const char *letter) {
        if (integer(*q, digits) != 0) {
            out += QLatin1String(" ") + QString::fromUtf8(label) + QString::number(integer(*q, digits));
        }
        out += text(*q, letter);
    };
    part("д.", "ADRES_DOM_CIFRA", "ADRES_DOM_BUKVA");
    part("кварт.", "ADRES_KVARTAL_CIFRA", "ADRES_KVARTAL_BUKVA");
    part("кор.", "ADRES_KORPUS_CIFRA", "ADRES_KORPUS_BUKVA");
    part("стр.", "ADRES_STROEN_CIFRA", "ADRES_STROEN_BUKVA");
    // The flat is written without the zero test of the other parts, so an account with flat number
    // 0 prints "кв.0".
    out += QStringLiteral(" кв.") + QString::number(integer(*q, "LS_KW_CIFRA")) + text(*q, "LS_KW_BUKVA");
    return out;
}

} // namespace reports
