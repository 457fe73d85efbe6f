/*
 * Recalculates an account over the months of a certificate's plan and stores the difference as
 * pairs of rows: a reversal of the old sum and a new sum. For each month recalculateCertificate()
 * restores the account into the calculation database, computes it, collects the reversals, applies
 * the certificate, computes again and collects the new rows. The certificate is read once into a
 * CertificateRun that the later steps share, and the rows gather in memory until writeRows()
 * replaces the stored ones in one transaction. A CertificateRunLock is held throughout, and a
 * refusal or failure comes back in the RecalcOutcome.
 */
#include "certificates/certificaterun.h"

#include "billing/batchfailures.h"
#include "billing/moneyguard.h"

#include "certificates/allcertificates.h"

#include "billing/money.h"
#include "billing/recalcrun.h"
#include "shell/appcontext.h"
#include "shell/transferdb.h"
#include "platform/fbhelpers.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <stdexcept>

namespace certificates {

namespace {

// NULL counts as zero, so sums and tariffs can be computed with without a test at each use.
Decimal decimalOf(const fb::Value &v)
{
    return v.isNull() ? Decimal() : v.toDecimal();
}

// Loads the whole result into memory with upper-case column names as keys. With a transaction
// given, the query runs inside it and sees its uncommitted changes; with nullptr it uses one of
// its own.
QList<Row> readRows(fb::Database &db, fb::Transaction *tr, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db, tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    QList<Row> out;
    for (int r = 0; r < q.rowCount(); ++r) {
        Row row;
        for (int c = 0; c < q.columns().size(); ++c)
            row.insert(q.columns().at(c).name.toUpper(), q.value(r, c));
        out << row;
    }
    // Only the query's own transaction is ended here. Committing the caller's would cut its
    // snapshot, or its group of writes, in two.
    if (!tr)
        q.transaction()->commit();
    return out;
}

// An empty Row means that no record was found; callers test isEmpty() for it. Further rows are
// dropped.
Row readRow(fb::Database &db, fb::Transaction *tr, const QString &sql, const QList<fb::Value> &params)
{
    const QList<Row> rows = readRows(db, tr, sql, params);
    return rows.isEmpty() ? Row() : rows.first();
}

// The columns of a row copied as they are, by name, in the order given.
QList<QPair<QString, fb::Value>> copied(const Row &row, const QStringList &columns)
{
    // A column that the row does not hold still gets an entry, with a null value, so the procedure
    // receives its full set of inputs.
    QList<QPair<QString, fb::Value>> out;
    for (const QString &c : columns)
        out.append({c, row.value(c)});
    return out;
}

// The names serve twice, as columns of T_GILEC and as inputs of T_GILEC_I_NPP. GILEC_NPP is among
// them, so a resident copied into a month keeps his key and the benefits that name him still
// match.
const QStringList &residentCopyColumns()
{
    static const QStringList c{
        "GILEC_NPP", "GILEC_NOMLS_ID", "GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO", "GILEC_DATAROG", "GILEC_POL_ID",
        "GILEC_TIPPROG_ID", "GILEC_DATAPRIB", "GILEC_PRUB_ID", "GILEC_DATAUB", "GILEC_RODSTVO_ID", "GILEC_PRVLAD",
        "GILEC_NOMERPENSSTRAX", "GILEC_PRIZL_ID", "GILEC_DOLI_ID", "GILEC_DOCUDLICHNOST_ID", "GILEC_DOCUDLICHNOST_SER",
        "GILEC_DOCUDLICHNOST_NOMER", "GILEC_DOCUDLICHNOST_DATE", "GILEC_DOCUDLICHNOST_KEM", "GILEC_TSJB_DATE",
        "GILEC_MESTOROJ", "GILEC_OTKUDA", "GILEC_GRAJDANSTVO_ID", "GILEC_VOEN_ID", "GILEC_KUDA", "GILEC_DATAPROPIS",
        "GILEC_ARHIVE", "GILEC_RASHCET", "GILEC_DATAMOSCOW", "GILEC_BOLEN", "GILEC_SUBSID", "GILEC_TIPPROGVIP_ID",
        "GILEC_EPD", "GILEC_CELPRIB", "GILEC_PROPISKEM", "GILEC_LG_OTHER_KW"};
    return c;
}

// LGOTU_ARHIVE and LGOTU_ESTRASHCET are left out on purpose: applyBenefits() appends both with 0,
// and listing them here would pass them twice.
const QStringList &benefitCopyColumns()
{
    static const QStringList c{
        "LGOTU_NPP", "LGOTU_NOMLS_ID", "LGOTU_GILEC_ID", "LGOTU_LG_ID", "LGOTU_EGD", "LGOTU_KOLVOCHEL", "LGOTU_DATNLG",
        "LGOTU_DATKLG", "LGOTU_MONTH", "LGOTU_YEAR", "LGOTU_KOLCHELLG", "LGOTU_DOCLGS1_ID", "LGOTU_SERIA1",
        "LGOTU_NOMER1", "LGOTU_DOC_ORG1", "LGOTU_DOC_DATEVID1", "LGOTU_DOC_DATEOKONCH1", "LGOTU_DOCLGS2_ID",
        "LGOTU_SERIA2", "LGOTU_NOMER2", "LGOTU_DOC_ORG2", "LGOTU_DOC_DATEVID2", "LGOTU_DOC_DATEOKONCH2",
        "LGOTU_DOCLGS3_ID", "LGOTU_SERIA3", "LGOTU_NOMER3", "LGOTU_DOC_ORG3", "LGOTU_DOC_DATEVID3",
        "LGOTU_DOC_DATEOKONCH3"};
    return c;
}

// The archive flag is left to the caller here as well, which appends LGOTUKU_ARHIVE with 0.
const QStringList &utilitySpreadColumns()
{
    static const QStringList c{"LGOTUKU_NPP",        "LGOTUKU_NOMLS_ID", "LGOTUKU_LGOTU_ID", "LGOTUKU_GILEC_ID",
                               "LGOTUKU_GILECNAKOGO_ID", "LGOTUKU_KU",   "LGOTUKU_MUSOR"};
    return c;
}

// As with the utility spread, LGOTUDOLI_ARHIVE is appended by the caller and must not be listed.
const QStringList &shareSpreadColumns()
{
    static const QStringList c{"LGOTUDOLI_NPP",       "LGOTUDOLI_NOMLS_ID", "LGOTUDOLI_LGOTU_ID", "LGOTUDOLI_DOLA_ID",
                               "LGOTUDOLI_RASPOPLG",  "LGOTUDOLI_RASTTEHOB", "LGOTUDOLI_RASPOTOPL",
                               "LGOTUDOLI_RASPKU",    "LGOTUDOLI_GILEC_ID", "LGOTUDOLI_GILEC_DOLI_ID"};
    return c;
}

// The inputs every row of the month shares, named with the table's prefix.
void monthInputs(QList<QPair<QString, fb::Value>> &in, const QString &p, const CertificateRun &run, const PlanRow &m)
{
    // The prefix makes one list fit both tables: with NACHFULLPER_ the year goes to
    // NACHFULLPER_YEAR_A, with LGPOTERIFULLPER_ to LGPOTERIFULLPER_YEAR_A.
    in.append({p + "SPRAVKI_ID", run.certificate});
    in.append({p + "STAVKIPER_ID", -1});
    in.append({p + "YEAR_A", m.year});
    in.append({p + "MONTH_A", m.month});
    in.append({p + "DATEN_A", m.firstDay});
    in.append({p + "DATEE_A", m.lastDay});
    in.append({p + "DNEY_A", m.days});
    in.append({p + "NAMEPERIOD_A", m.periodName});
    in.append({p + "NAMEFILE_A", m.fileName});
    in.append({p + "NAMEPUT_A", m.folder});
    in.append({p + "RASCHET_A", m.calculate});
    in.append({p + "DNEY_M", m.monthDays});
    in.append({p + "GOST", rowGuest(run, m)});
    in.append({p + "TIPPER_ID", 1});
}

} // namespace

// ------------------------------------------------------------- the run record

int CertificateRun::flag(const char *column) const
{
    return intOf(row.value(QString::fromLatin1(column)));
}

// Without everyList only the lists that apply to this certificate are loaded and the others stay
// empty. A caller that means to use them regardless, as ApplyNamedChanges() does, needs everyList.
CertificateRun readCertificateRun(fb::Database &main, int certificate, bool everyList)
{
    // A read-only snapshot: the certificate, its lists and the rows of residents and benefits all
    // come from the same state, even if another user saves in between.
    fb::Transaction tr(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    tr.start();
    CertificateRun run;
    run.certificate = certificate;
    const Row row = readRow(main, &tr, QStringLiteral(" select * from T_SPRAVKI where SPRAVKI_NPP = ? "), {certificate});
    // The certificate's own row goes in first, because the tests below ask the run which lists
    // apply.
    for (auto it = row.begin(); it != row.end(); ++it)
        run.row.insert(it.key(), it.value());
    if (everyList || run.residentsApply()) {
        const QList<Row> rows = readRows(
            main, &tr,
            QStringLiteral(" select SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_LUDIPERTIP_ID "
                           " from T_SPRAVKI_GILEC where SPRAVKI_GILEC_SPRAVKI_ID = ? order by SPRAVKI_GILEC_NPP "),
            {certificate});
        for (const Row &r : rows) {
            RunResident res;
            res.resident = intOf(r.value("SPRAVKI_GILEC_GILEC_ID"), -1);
            res.account = intOf(r.value("SPRAVKI_GILEC_NOMLS_ID"), -1);
            res.kind = intOf(r.value("SPRAVKI_GILEC_LUDIPERTIP_ID"), -1);
            // The resident's full row travels with the run, so applyResidents() can copy him into
            // a month that lacks him. It stays empty when he is no longer in the main database.
            res.main = readRow(main, &tr, QStringLiteral(" select * from T_GILEC where GILEC_NPP = ? "), {res.resident});
            run.residents << res;
        }
    }
    if (everyList || run.servicesApply()) {
        const QList<Row> rows = readRows(main, &tr,
                                         QStringLiteral(" select SPRAVKI_USLUG_USLUG_ID from T_SPRAVKI_USLUG "
                                                        " where SPRAVKI_USLUG_SPRAVKI_ID = ? order by SPRAVKI_USLUG_NPP "),
                                         {certificate});
        for (const Row &r : rows)
            run.services << intOf(r.value("SPRAVKI_USLUG_USLUG_ID"), -1);
    }
    if (everyList || run.benefitsApply()) {
        const QList<Row> rows = readRows(
            main, &tr,
            QStringLiteral(" select SPRAVKI_ADDDELG_LGOTU_ID, SPRAVKI_ADDDELG_ADDDEL from T_SPRAVKI_ADDDELG "
                           " where SPRAVKI_ADDDELG_SPRAVKI_ID = ? order by SPRAVKI_ADDDELG_NPP "),
            {certificate});
        for (const Row &r : rows) {
            RunBenefit b;
            b.benefit = intOf(r.value("SPRAVKI_ADDDELG_LGOTU_ID"), -1);
            b.addDel = intOf(r.value("SPRAVKI_ADDDELG_ADDDEL"));
            // Kept for copying the benefit into a month later; an empty row tells applyBenefits()
            // that there is nothing to copy.
            b.main = readRow(main, &tr, QStringLiteral(" select * from T_LGOTU where LGOTU_NPP = ? "), {b.benefit});
            run.benefits << b;
        }
    }
    tr.commit();
    return run;
}

// ------------------------------------------------------------------ row rules

RowScope rowScope(const CertificateRun &run)
{
    // Changes to people, benefits or characteristics can alter the sum of any service, so they win
    // over a list of services. A certificate with both a ticked characteristic and listed services
    // gets AllServices; taking the narrower scope would lose the other differences.
    if (run.residentsApply() || run.benefitsApply() || run.characteristicsApply())
        return RowScope::AllServices;
    if (run.servicesApply())
        return RowScope::CertificateServices;
    return RowScope::None;
}

// The share of a month's sum that falls on the recalculated days. With 100.00 for a month of 31
// days, 10 days give 1000 / 31 = 32.258..., rounded to 32.26.
Decimal daysPart(const Decimal &monthSum, int days, int monthDays)
{
    // Guards the division. Rows of a plan have passed planRowRefusal() before this is reached in a
    // run; elsewhere the caller has to expect the exception.
    if (monthDays == 0)
        throw std::domain_error("month length 0");
    // Exact to far more places than any kopeck boundary needs (a month has
    // at most 31 days), then rounded once.
    const Decimal exact = Decimal::divide(monthSum * Decimal::fromInt(days), Decimal::fromInt(monthDays), 12);
    return money::roundKopecks(exact);
}

// The certificate's guest mark overrides the month; without it the value stored in the month's row
// is used.
int rowGuest(const CertificateRun &run, const PlanRow &month)
{
    return run.flag("SPRAVKI_GOST") == 1 ? 1 : month.guest;
}

// Finds an input by name whatever its case. A name that is not there gives a null value, the same
// as an input that holds NULL.
fb::Value RecalcRow::input(const QString &name) const
{
    for (const auto &in : inputs)
        if (in.first.compare(name, Qt::CaseInsensitive) == 0)
            return in.second;
    return {};
}

namespace {

// The sum a row carries: the reversal takes back the days' part of the month
// as it was computed, the new row gives the days' part of the month computed
// again (0 for a service the certificate switches off).
Decimal rowSum(const CertificateRun &run, const PlanRow &month, RowKind kind, const fb::Value &service,
               const Decimal &whole)
{
    // A switched-off service is still taken back in full; only its new row becomes 0. For 300.00
    // and 10 of 30 days the reversal is -100.00 and the new row 0, so the pair lowers the account
    // by 100.00.
    if (kind == RowKind::Reversal)
        return daysPart(-whole, month.days, month.monthDays);
    if (run.isCertificateService(intOf(service, -1)))
        return Decimal::kopecks(0);
    return daysPart(whole, month.days, month.monthDays);
}

// Source columns copied into the row's inputs under the row's prefix; the
// money and quantity columns as exact numbers, 0 for NULL.
void copyColumns(QList<QPair<QString, fb::Value>> &in, const QString &rowPrefix, const Row &s,
                 const QString &sourcePrefix, const QStringList &columns, const QStringList &numbers = {})
{
    for (const QString &c : columns) {
        const fb::Value v = s.value(sourcePrefix + c);
        // Only the columns named in numbers are turned into decimals; keys pass unchanged, so a
        // NULL reference stays NULL and does not become 0.
        in.append({rowPrefix + c, numbers.contains(c) ? fb::Value(decimalOf(v)) : v});
    }
}

} // namespace

// Builds the inputs of one T_NACHFULLPER_I call from a computed charge. Only SUMMA is cut down to
// the days; NASKOLKONACH and TARIF are copied at their full value.
RecalcRow chargeRow(const CertificateRun &run, const PlanRow &month, RowKind kind, const Row &s)
{
    const QString p = QStringLiteral("NACHFULLPER_"), src = QStringLiteral("NACHFULL_");
    const Decimal sum = rowSum(run, month, kind, s.value("NACHFULL_USLUG_ID"), decimalOf(s.value("NACHFULL_SUMMA")));
    RecalcRow r;
    r.procedure = QStringLiteral("T_NACHFULLPER_I");
    auto &in = r.inputs;
    copyColumns(in, p, s, src, {"NOMLS_ID", "USLUG_ID", "NASKOLKONACH", "TARIF"}, {"NASKOLKONACH", "TARIF"});
    in.append({p + "SUMMA", sum});
    copyColumns(in, p, s, src, {"ZACHTONACH_ID", "DOLI_ID"});
    monthInputs(in, p, run, month);
    // SHET tells the two rows of a pair apart: 0 for the reversal, 1 for the new row. The sign of
    // the sum could not, as a new sum may be 0.
    in.append({p + "SHET", kind == RowKind::Reversal ? 0 : 1});
    copyColumns(in, p, s, src, {"VIDNACH_ID", "USLUGS_ID"});
    in.append({p + "NACHPERRUK_ID", 0});
    in.append({p + "RASPRED_ID", 0});
    return r;
}

// Differs from chargeRow() in also keeping the uncut month sums. For 50.00 and 15 of 30 days the
// reversal holds SUMMA -25.00 with SUMMAOLD and SUMMANEW -50.00; a new row from the same amount
// holds 25.00, 0 and 50.00. A switched-off service zeroes SUMMA but not SUMMANEW.
RecalcRow benefitRow(const CertificateRun &run, const PlanRow &month, RowKind kind, const Row &s)
{
    const QString p = QStringLiteral("LGPOTERIFULLPER_"), src = QStringLiteral("LGPOTERIFULL_");
    const Decimal whole = decimalOf(s.value("LGPOTERIFULL_SUMMA"));
    const Decimal sum = rowSum(run, month, kind, s.value("LGPOTERIFULL_USLUG_ID"), whole);
    RecalcRow r;
    r.procedure = QStringLiteral("T_LGPOTERIFULLPER_I");
    auto &in = r.inputs;
    copyColumns(in, p, s, src, {"LG_ID", "USLUG_ID", "NOMLS_ID", "NASKOLKONACH", "TARIF"}, {"NASKOLKONACH", "TARIF"});
    in.append({p + "SUMMA", sum});
    copyColumns(in, p, s, src, {"ZACHTONACH_ID", "DOLI_ID", "GILEC_ID"});
    monthInputs(in, p, run, month);
    in.append({p + "SHET", kind == RowKind::Reversal ? 0 : 1});
    copyColumns(in, p, s, src, {"VIDNACH_ID", "USLUGS_ID", "DOP_LGOTU", "LGOTU_ID"});
    // The reversal carries the old month amount negated in both; the new row
    // 0 and the month computed again.
    in.append({p + "SUMMAOLD", kind == RowKind::Reversal ? -whole : Decimal::kopecks(0)});
    in.append({p + "SUMMANEW", kind == RowKind::Reversal ? -whole : whole});
    in.append({p + "RASPRED_ID", 0});
    return r;
}

// Appends to out and changes no database. The result depends on what calc holds at the moment of
// the call, so it has to run for reversals before the certificate is applied and for new rows
// after the second computation.
void WriteCertificateRows(const CertificateRun &run, const PlanRow &month, RowKind kind, RowScope scope,
                          fb::Database &calc, QList<RecalcRow> &out)
{
    if (scope == RowScope::None)
        return;
    auto inScope = [&](const fb::Value &service) {
        return scope == RowScope::AllServices || run.services.contains(intOf(service, -1));
    };
    const int account = run.account();
    for (const Row &s : readRows(calc, nullptr,
                                 QStringLiteral(" select * from T_NACHFULL where NACHFULL_NOMLS_ID = ? "
                                                " order by NACHFULL_NPP "),
                                 {account})) {
        // A charge that was 0 has nothing to take back.
        if (kind == RowKind::Reversal && decimalOf(s.value("NACHFULL_SUMMA")).isZero())
            continue;
        // A new charge of 0 is kept, unlike a reversal of 0: it shows that the month was computed
        // again and came to nothing.
        if (inScope(s.value("NACHFULL_USLUG_ID")))
            out << chargeRow(run, month, kind, s);
    }
    for (const Row &s : readRows(calc, nullptr,
                                 QStringLiteral(" select * from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = ? "
                                                " order by LGPOTERIFULL_NPP "),
                                 {account}))
        if (inScope(s.value("LGPOTERIFULL_USLUG_ID")))
            out << benefitRow(run, month, kind, s);
}

// ---------------------------------------------------------------- apply rules

bool kindInEffect(int kind, int residenceType)
{
    // Tells whether the month already has the resident in the state that the certificate would
    // bring about. Kinds 2 and 6 have no matching residence type, so they are never skipped.
    return (kind == 1 && residenceType == 2) || (kind == 3 && residenceType == 0) || (kind == 4 && residenceType == 3)
           || (kind == 5 && residenceType == 1);
}

// Turns a change to one person into an ordered list of procedures. An empty type means that he is
// not in the month, so no count of his old state is taken back. Kind 1 for type 0 gives
// T_LGOTUKU_D_GILEC, ADD_LS_KVVIB, ADD_LS_KPPROG and DEL_LS_KPPROG: the last two cancel out and
// one more person counts as away.
QStringList residentSteps(int kind, std::optional<int> type)
{
    if (type && kindInEffect(kind, *type))
        return {};
    const int t = type.value_or(-1);
    QStringList s;
    // Kind 4 drops the person's benefits together with both spreads, while kind 1 below drops only
    // the utility spread and leaves the benefit itself.
    if (kind == 4)
        s << "T_LGOTU_D_GILEC" << "T_LGOTUKU_D_GILEC" << "T_LGOTUDOLI_D_GILEC";
    if (kind == 1)
        s << "T_LGOTUKU_D_GILEC" << "ADD_LS_KVVIB" << "ADD_LS_KPPROG";
    if (kind == 2 || t == 2)
        s << "DEL_LS_KVVIB";
    if (kind == 3)
        s << "ADD_LS_KPPROG";
    // Joined with "or" so that the step is added once: kind 4 for a resident of type 0 must lower
    // the count by one, not by two.
    if (kind == 4 || t == 0 || t == 2)
        s << "DEL_LS_KPPROG";
    if (kind == 5)
        s << "ADD_LS_KVPROG";
    if (kind == 6 || t == 1)
        s << "DEL_LS_KVPROG";
    return s;
}

// For people given only as a number. There is no person whose benefits or former state could be
// undone, so each kind is a single step on a count, and an unknown kind such as -1 does nothing.
QStringList countSteps(int kind)
{
    switch (kind) {
    // One more of those registered counts as away: one person fewer, as the
    // window's legend tells and as a named permanent resident's absence does
    // (his steps add him to the away and take his extra count back out).
    case 1: return {"ADD_LS_KVVIB"};
    case 2: return {"DEL_LS_KVVIB"};
    case 3: return {"ADD_LS_KPPROG"};
    case 4: return {"DEL_LS_KPPROG"};
    case 5: return {"ADD_LS_KVPROG"};
    case 6: return {"DEL_LS_KVPROG"};
    default: return {};
    }
}

namespace {

void applyCharacteristics(const CertificateRun &run, int account, fb::Database &calc, fb::Transaction &tr)
{
    // One update for each ticked characteristic; with none ticked the account row is left alone.
    for (const auto &c : substitutedAccountColumns(run.row)) {
        // The column comes from our own table of characteristics; the value
        // is bound. An empty value sets 0, as the account card would.
        fb::Query q(&calc, &tr);
        q.setSql(QStringLiteral(" update T_LS set %1 = ? where LS_NPP = ? ").arg(c.first));
        q.setParam(0, fb::Value(qint64(c.second.isNull() ? 0 : c.second.toInt())));
        q.setParam(1, account);
        q.exec();
    }
}

// Looks in the month being changed, inside the running transaction, so a resident inserted a
// moment earlier is found. An empty row means that he is not there.
Row monthResident(fb::Database &calc, fb::Transaction &tr, int resident)
{
    return readRow(calc, &tr, QStringLiteral(" select GILEC_NPP, GILEC_TIPPROG_ID, GILEC_DOLI_ID from T_GILEC "
                                             " where GILEC_NPP = ? "),
                   {resident});
}

// Copies of months closed before the engine read the marks have no table of
// them (nor an engine that would read it).
bool hasAwayMarks(fb::Database &calc, fb::Transaction &tr)
{
    // Asks Firebird's own list of tables, since naming a table that does not exist would make the
    // statement itself fail.
    return !readRow(calc, &tr,
                    QStringLiteral(" select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_RASHET_VIB' "), {})
                .isEmpty();
}

// The resident counts away for the month: the engine then gives his grants
// no utility benefit, whatever of their spread rows is left.
void markAway(fb::Database &calc, fb::Transaction &tr, int resident)
{
    if (!hasAwayMarks(calc, tr))
        return;
    fb::Query q(&calc, &tr);
    // Matching on the resident's key makes the call repeatable: a second mark updates the first
    // row instead of adding another.
    q.setSql(QStringLiteral(" update or insert into T_RASHET_VIB (VIB_GILEC_ID, VIB_ABSENT) values (?, 1) "
                            " matching (VIB_GILEC_ID) "));
    q.setParam(0, resident);
    q.exec();
}

// For each listed person: find his state in the month, copy him in if he is not there, work out
// the steps, run them. With namedOnly a person without a kind of his own takes the certificate's,
// and the nameless count at the end is left out.
void applyResidents(const CertificateRun &run, fb::Database &calc, fb::Transaction &tr, bool namedOnly = false)
{
    // Taken by value, because the kind may be replaced below and the shared run has to stay as it
    // was read.
    for (RunResident r : run.residents) {
        if (namedOnly) {
            if (r.kind < 1)
                r.kind = run.flag("SPRAVKI_LUDIPERTIP_ID");
            if (r.kind < 1)
                continue; // no kind: nothing to change about him
        }
        Row here = monthResident(calc, tr, r.resident);
        // The type is fixed before the copy is made. A resident copied in just below keeps an
        // empty type, so residentSteps() treats him as someone the month's counts do not include
        // yet.
        std::optional<int> type;
        if (!here.isEmpty())
            type = intOf(here.value("GILEC_TIPPROG_ID"), -1);
        if (here.isEmpty() && !r.main.isEmpty()) {
            fb::callProcedure(calc, tr, QStringLiteral("T_GILEC_I_NPP"), copied(r.main, residentCopyColumns()));
            // Read again after the copy so that his share is known; the type is deliberately not
            // updated.
            here = monthResident(calc, tr, r.resident);
        }
        const int share = intOf(here.value("GILEC_DOLI_ID"), -1);
        const QStringList steps = residentSteps(r.kind, type);
        // No steps means that he is already away in this month, and then no mark is set either.
        if (r.kind == 1 && !steps.isEmpty())
            markAway(calc, tr, r.resident);
        // The three benefit procedures take the person's key, each under its own input name. The
        // others change counts of the account: for a resident with share 3, ADD_LS_KVVIB becomes
        // ADD_LS_KVVIB_DOLI with DOLA_ID 3.
        for (const QString &step : steps) {
            if (step == QLatin1String("T_LGOTU_D_GILEC"))
                fb::callProcedure(calc, tr, step, {{"LGOTU_GILEC_ID", r.resident}});
            else if (step == QLatin1String("T_LGOTUKU_D_GILEC"))
                fb::callProcedure(calc, tr, step, {{"LGOTUKU_GILEC_ID", r.resident}});
            else if (step == QLatin1String("T_LGOTUDOLI_D_GILEC"))
                fb::callProcedure(calc, tr, step, {{"LGOTUDOLI_GILEC_ID", r.resident}});
            else if (share > 0)
                fb::callProcedure(calc, tr, step + QStringLiteral("_DOLI"), {{"NOMLS_ID", r.account}, {"DOLA_ID", share}});
            else
                fb::callProcedure(calc, tr, step, {{"NOMLS_ID", r.account}});
        }
    }
    // The number counts only when nobody is listed, otherwise people would be counted twice. A
    // count of 2 with kind 5 calls ADD_LS_KVPROG twice; a count of 0 calls nothing.
    if (run.residents.isEmpty() && !namedOnly) {
        const int count = run.flag("SPRAVKI_LUDIKOL");
        const QStringList steps = countSteps(run.flag("SPRAVKI_LUDIPERTIP_ID"));
        for (int i = 0; i < count; ++i)
            for (const QString &step : steps)
                fb::callProcedure(calc, tr, step, {{"NOMLS_ID", run.account()}});
    }
}

// Must follow applyResidents() in the same transaction: a benefit is added only if its holder is
// in the month, and he may have been copied in just before.
void applyBenefits(const CertificateRun &run, fb::Database &calc, fb::Transaction &tr, fb::Database &main)
{
    for (const RunBenefit &b : run.benefits) {
        // 1 removes the benefit from the month; any other value adds it.
        if (b.addDel == 1) {
            fb::callProcedure(calc, tr, QStringLiteral("T_LGOTU_D"), {{"LGOTU_NPP", b.benefit}});
            continue;
        }
        if (b.main.isEmpty())
            continue; // gone from the main database: nothing to copy
        const Row here = readRow(calc, &tr, QStringLiteral(" select LGOTU_NPP, LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ? "),
                                 {b.benefit});
        // Presence alone is not enough: a copy in a different archive state goes on to be replaced
        // below.
        if (!here.isEmpty() && intOf(here.value("LGOTU_ARHIVE")) == intOf(b.main.value("LGOTU_ARHIVE")))
            continue; // already in the month
        const int holder = intOf(b.main.value("LGOTU_GILEC_ID"), -1);
        if (monthResident(calc, tr, holder).isEmpty())
            continue; // its resident is not in the month
        // The month holds the key in another archive state: the certificate's
        // benefit replaces it, since the copy keeps the key.
        if (!here.isEmpty())
            fb::callProcedure(calc, tr, QStringLiteral("T_LGOTU_D"), {{"LGOTU_NPP", b.benefit}});
        // The benefit comes in as not archived, even if the main database has archived it since,
        // because the certificate asks for it in this month.
        auto benefit = copied(b.main, benefitCopyColumns());
        benefit.append({"LGOTU_ESTRASHCET", 0});
        benefit.append({"LGOTU_ARHIVE", 0});
        fb::callProcedure(calc, tr, QStringLiteral("T_LGOTU_I_NPP"), benefit);
        // The spread rows point to the benefit by its key, which the copy keeps, so they can
        // follow it unchanged. They go in after the benefit they belong to.
        for (const Row &ku : readRows(main, nullptr,
                                      QStringLiteral(" select * from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? "
                                                     " order by LGOTUKU_NPP "),
                                      {b.benefit})) {
            auto in = copied(ku, utilitySpreadColumns());
            in.append({"LGOTUKU_ARHIVE", 0});
            fb::callProcedure(calc, tr, QStringLiteral("T_LGOTUKU_I_NPP"), in);
        }
        for (const Row &d : readRows(main, nullptr,
                                     QStringLiteral(" select * from T_LGOTUDOLI where LGOTUDOLI_LGOTU_ID = ? "
                                                    " order by LGOTUDOLI_NPP "),
                                     {b.benefit})) {
            auto in = copied(d, shareSpreadColumns());
            in.append({"LGOTUDOLI_ARHIVE", 0});
            fb::callProcedure(calc, tr, QStringLiteral("T_LGOTUDOLI_I_NPP"), in);
        }
    }
}

// Forgets which residents an earlier application counted away in `calc`.
void clearAwayMarks(fb::Database &calc)
{
    // A restore from a month that has no such table leaves the marks of
    // whatever the calculation database held before.
    fb::Transaction tr(&calc);
    fb::inTransaction(tr, [&] {
        // This return leaves only the lambda; the transaction is still brought to its end by
        // inTransaction().
        if (!hasAwayMarks(calc, tr))
            return;
        fb::Query q(&calc, &tr);
        q.setSql(QStringLiteral(" delete from T_RASHET_VIB "));
        q.exec();
    });
}

} // namespace

// All changes to the month go through one transaction, so the second computation does not start
// from a half-applied certificate.
void ApplyCertificateToMonth(const CertificateRun &run, const PlanRow &month, fb::Database &calc, fb::Database &main)
{
    Q_UNUSED(month);
    fb::Transaction tr(&calc);
    fb::inTransaction(tr, [&] {
        if (run.characteristicsApply())
            applyCharacteristics(run, run.account(), calc, tr);
        // A certificate about benefits also runs its residents, and before the benefits, since a
        // holder may have to be copied in first.
        if (run.residentsApply() || run.benefitsApply())
            applyResidents(run, calc, tr);
        if (run.benefitsApply())
            applyBenefits(run, calc, tr, main);
    });
}

// Applies the people and benefits listed by name and nothing else: no characteristics, no nameless
// count. It does not ask which kind of certificate it is, so the run has to be read with everyList
// set.
void ApplyNamedChanges(const CertificateRun &run, fb::Database &calc, fb::Database &main)
{
    fb::Transaction tr(&calc);
    fb::inTransaction(tr, [&] {
        applyResidents(run, calc, tr, true);
        applyBenefits(run, calc, tr, main);
    });
}

// -------------------------------------------------------------------- the run

QString missingSourcesRefusal(const QStringList &files)
{
    return QStringLiteral("Не найдены базы данных для перерасчета: %1. Перерасчет не будет выполнен!")
        .arg(files.join(QStringLiteral(", ")));
}

QString badDaysRefusal(const QString &periodName)
{
    return QStringLiteral("Неверно указаны дни перерасчета за %1").arg(periodName);
}

QString lockBusyRefusal()
{
    return QStringLiteral("Перерасчет по справке уже выполняет другой пользователь. Повторите позже.");
}

QString runFailedText()
{
    return QStringLiteral("Перерасчет по справке не выполнен.");
}

QString runDoneText()
{
    return QStringLiteral("Перерасчет завершен! Результаты можно узнать в закладках <Перерасчеты начислений по "
                          "справкам>,<Перерасчеты льгот по справкам>");
}

// Uses a row lock as a mark that a run is going on. With nowait a second user gets the conflict at
// once instead of hanging until the first run ends. The lock lasts as long as this object's
// transaction, so the object must outlive the work it protects.
CertificateRunLock::CertificateRunLock(fb::Database &main)
    : m_tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")})
{
    m_tr.start();
    fb::Query q(&main, &m_tr);
    q.setSql(QStringLiteral(" select RASCHET_LOCK_ID from T_RASCHET_LOCK where RASCHET_LOCK_ID = 1 with lock "));
    try {
        q.open();
        m_held = true;
    } catch (const fb::Error &e) {
        // Rolled back before either way out: a constructor that throws never reaches its
        // destructor. A lock conflict is an expected answer and only leaves held() false; other
        // errors go on to the caller.
        rollback();
        if (!e.isLockConflict())
            throw;
    }
}

CertificateRunLock::~CertificateRunLock()
{
    // Nothing was written under this transaction, so ending it only lets go of the row.
    rollback();
}

void CertificateRunLock::rollback()
{
    // Runs from the destructor as well, where an escaping exception would end the program.
    fb::rollbackQuietly(m_tr);
}

namespace {

// Runs the procedures in the given order, where later ones may build on earlier ones. The commit
// matters: the results are then read through a different transaction, which would not see them
// otherwise.
void runProcs(fb::Database &calc, const QStringList &procs, int account)
{
    fb::Transaction tr(&calc);
    tr.start();
    for (const QString &p : procs)
        fb::callProcedure(calc, tr, p,
             {{p == QLatin1String("T_LS_USLUG_DVIDNACH_ID_NODOM") ? QStringLiteral("LS_USLUG_NOMLS_ID")
                                                                   : QStringLiteral("NOMLS_ID"),
               account}});
    tr.commit();
}

// Deletes, inserts and the closing procedures form one unit. months must hold just the months that
// were really recalculated, because their days are cleared from the results of the run by all
// certificates.
void writeRows(fb::Database &main, int certificate, int account, const QList<PlanRow> &months,
               const QList<RecalcRow> &rows, const std::function<void()> &beforeCommit)
{
    // The old rows go and the new ones come in one transaction: a failure or
    // a kill keeps the previous rows whole. It takes the money guard: never
    // written beside another user's recalculation run.
    fb::Transaction tr(&main);
    billing::inGuardedTransaction(main, tr, [&] {
        fb::callProcedure(main, tr, QStringLiteral("T_NACHFULLPER_D_SPR"), {{"SPRAVKI_ID", certificate}});
        fb::callProcedure(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_SPR"), {{"SPRAVKI_ID", certificate}});
        // The days recalculated here replace what the run by all
        // certificates wrote for the account on them.
        for (const PlanRow &m : months)
            fb::callProcedure(main, tr, QStringLiteral("T_SPRAVKIPER_D_DAYS"),
                              {{"SPRAVKI_ID", kAllCertificatesKey}, {"NOMLS_ID", account}, {"YEAR_A", m.year},
                               {"MONTH_A", m.month}, {"DATEN_A", m.firstDay}, {"DATEE_A", m.lastDay}});
        // Rows keep the order in which they were collected: the reversals of a month, then its new
        // rows, then the next month.
        for (const RecalcRow &r : rows)
            fb::callProcedure(main, tr, r.procedure, r.inputs);
        // Both work by account and not by certificate, so they run after the inserts, when the new
        // rows are there for them to see.
        fb::callProcedure(main, tr, QStringLiteral("RASHET_ZAMENA_USLUG_NACHPER"), {{"NOMLS_ID", account}});
        fb::callProcedure(main, tr, QStringLiteral("RASHET_ZAMENA_USLUG_LGOTPER"), {{"NOMLS_ID", account}});
        if (beforeCommit)
            beforeCommit();
    });
}

} // namespace

// Reports through the outcome: refusal when the run was not allowed, error when it failed, written
// once the rows are stored. The main database keeps its previous rows until the single write at
// the end, so a failure in any month leaves them untouched.
RecalcOutcome recalculateCertificate(fb::Database &main, int certificate, const RecalcOptions &o)
{
    RecalcOutcome out;
    auto log = [&](const QString &line) {
        if (o.log)
            o.log(line);
    };
    // An exception thrown by this hook takes the same path as a real failure at that step. The
    // index is the place in the plan, or -1 for the steps after the last month.
    auto midway = [&](int index, const char *step) {
        if (o.midway)
            o.midway(index, QString::fromLatin1(step));
    };
    int account = 0; // the failure's words name it
    try {
        // Beside another user's recalculation run the months are not even
        // restored: the run would refuse the write at the end.
        billing::refuseBesideRun(main);
        // Declared inside the try block, so each way out, an early return or an exception
        // included, releases it, and it is still held while the rows are written.
        CertificateRunLock lock(main);
        if (!lock.held()) {
            out.refusal = lockBusyRefusal();
            return out;
        }
        const CertificateRun run = readCertificateRun(main, certificate);
        const QList<PlanRow> plan = readPlan(main, certificate);
        // Every check before anything is done.
        QStringList missing;
        for (const PlanRow &m : plan) {
            if (!m.toCalculate())
                continue;
            // Impossible days end the check at the first such month, whereas absent databases are
            // collected so that the user sees them all at once.
            if (!planRowRefusal(m).isEmpty()) {
                out.refusal = badDaysRefusal(m.periodName);
                return out;
            }
            const QString name = o.sourceName ? o.sourceName(m.fileName) : planSourceDatabase(m.fileName);
            // Several months may share a file, the main database above all, so each name is listed
            // once. Without a sourceExists test this check is skipped.
            if (o.sourceExists && !o.sourceExists(name) && !missing.contains(m.fileName))
                missing << m.fileName;
        }
        if (!missing.isEmpty()) {
            out.refusal = missingSourcesRefusal(missing);
            return out;
        }
        const RowScope scope = rowScope(run);
        // Set only now, so a failure while reading or checking is reported with account 0.
        account = run.account();
        QList<RecalcRow> rows;
        QList<PlanRow> processed;
        // Created at the first archive month and then reused, so a plan that needs only the main
        // database makes no folder at all.
        std::optional<billing::RecalcRunFolder> copies;
        for (int i = 0; i < plan.size(); ++i) {
            const PlanRow &m = plan[i];
            if (!m.toCalculate())
                continue;
            if (o.monthStarted)
                o.monthStarted(i, QStringLiteral("Перерасчет за %1").arg(m.periodName));
            log(QStringLiteral("Перерасчет за %1 (%2)").arg(m.periodName, m.fileName));
            {
                QString sourceName = o.sourceName ? o.sourceName(m.fileName) : planSourceDatabase(m.fileName);
                // An archive is only read: it is restored from a file copy,
                // since an attachment would write its header. (The main
                // database and a server's archives are attached.)
                const bool archive =
                    m.fileName.trimmed().compare(QString::fromLatin1(kMainDatabaseFile), Qt::CaseInsensitive) != 0
                    && !fb::Database::isRemoteName(sourceName);
                if (archive) {
                    if (!copies) {
                        billing::RecalcRunOptions ro;
                        ro.dbFolder = QFileInfo(sourceName).absolutePath();
                        copies.emplace(ro);
                    }
                    // The copy has a fixed name, so only one can exist at a time; it is removed
                    // before the next month makes its own.
                    sourceName = copies->copyLocalFile(sourceName, QStringLiteral("month.gdb"));
                }
                // Declared before the source database on purpose: objects are destroyed in reverse
                // order, so the attachment to the copy is closed before the file is deleted.
                auto dropCopy = qScopeGuard([&] {
                    if (archive)
                        copies->removeCopy(QStringLiteral("month.gdb"));
                });
                fb::Database source(sourceName);
                source.setParams(o.sourceParams);
                fb::Database dest(o.calcDatabase);
                dest.setParams(o.calcParams);
                transferdb::Options topt;
                topt.progress = o.progress;
                topt.log = o.log;
                transferdb::transferAccount(source, dest, account, topt);
            }
            midway(i, "restored");
            // Opened after the block above has closed its own connection to the same database, and
            // before any computing begins.
            fb::Database calc(o.calcDatabase);
            calc.setParams(o.calcParams);
            calc.open();
            // Has to come after the restore and before the first computation, or marks set for an
            // earlier month would distort the sums to be reversed.
            clearAwayMarks(calc);
            // Old results are deleted first, so the reading that follows sees this computation
            // alone. Charges are computed before the benefits.
            runProcs(calc,
                     {"T_NACHFULL_D_LS", "T_LGPOTERIFULL_D_LS", "T_LS_USLUG_DVIDNACH_ID_NODOM", "RASHET_NACH_LS_ONE",
                      "RASHET_LGOT_LS_ONE"},
                     account);
            midway(i, "computed");
            // Must read the results before the next line deletes them.
            WriteCertificateRows(run, m, RowKind::Reversal, scope, calc, rows);
            runProcs(calc, {"T_NACHFULL_D_LS", "T_LGPOTERIFULL_D_LS"}, account);
            ApplyCertificateToMonth(run, m, calc, main);
            midway(i, "applied");
            runProcs(calc, {"RASHET_NACH_LS_ONE", "RASHET_LGOT_LS_ONE"}, account);
            midway(i, "recomputed");
            // The difference lies between the two readings. A charge of 310.00 that drops to
            // 279.00, over 10 of 31 days, gives a reversal of -100.00 and a new row of 90.00,
            // together -10.00.
            WriteCertificateRows(run, m, RowKind::New, scope, calc, rows);
            calc.close();
            processed << m;
            ++out.monthsProcessed;
        }
        midway(-1, "write");
        // Runs even when no month was to be calculated: the certificate's earlier rows are then
        // deleted and nothing replaces them. The account is passed as 0 in that case, so its other
        // rows are not worked on.
        writeRows(main, certificate, out.monthsProcessed > 0 ? account : 0, processed, rows,
                  [&] { midway(-1, "written"); });
        // Reached only when writeRows() has returned, so a failed write never reports rows as
        // stored.
        out.written = true;
        out.rowsWritten = int(rows.size());
    } catch (const billing::RecalcLockBusy &busy) {
        // Reported as a refusal and not as an error. It can come from the check at the start or
        // from the guarded write at the end, if another run began in the meantime.
        out.refusal = busy.message();
    } catch (const std::exception &e) {
        // The user reads words and the account; the server's own text goes
        // to the error log.
        out.error = billing::runFailureText(e, &main, account);
    }
    return out;
}

// Takes names and connection parameters from the program's open connections. The hooks for
// progress, log, month start and midway stay empty for the caller to set.
RecalcOptions programRecalcOptions()
{
    AppContext &a = app();
    RecalcOptions o;
    o.calcDatabase = a.IBDatabaseArhive.databaseName();
    o.calcParams = a.IBDatabaseArhive.params();
    o.sourceParams = a.IBDatabase1.params();
    o.sourceName = [](const QString &file) { return planSourceDatabase(file); };
    o.sourceExists = [](const QString &name) {
        // A path to a folder is not accepted; it has to be a file.
        if (!fb::Database::isRemoteName(name))
            return QFileInfo(name).isFile();
        // On a server only an attachment tells.
        fb::Database probe(name);
        probe.setParams(app().IBDatabase1.params());
        try {
            // Any database error counts as "not there", a refused login included, so such a month
            // is reported among the databases not found.
            probe.open();
            probe.close();
            return true;
        } catch (const fb::Error &) {
            return false;
        }
    };
    return o;
}

} // namespace certificates
