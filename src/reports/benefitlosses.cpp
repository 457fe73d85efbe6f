/*
 * Prints and stores benefit losses that an export has collected beforehand. Slots per benefit are
 * merged by benefit code and level; the summary report prints the merged groups and storing writes
 * the same grouping to the charges database, both leaving out groups without persons. The report
 * by residents does no merging and lists single rows under each benefit with running totals. Both
 * reports read the application's lossExport arrays, which must be filled before a build runs,
 * while storing takes its slots from the run it is given.
 */
#include "reports/benefitlosses.h"

#include "platform/fbdb.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <algorithm>

namespace reports {

namespace {

// One hook for the whole process, kept in a function-local static so that setting and calling it
// reach the same object. It is empty until set.
std::function<void(int)> &storeHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Puts the amounts of a slot in one fixed order: the two areas at 0 and 1, the ten service groups
// at 2 to 11, the total at 12, the correction at 13. Variables s4 to s17 and the column list used
// when storing follow this order by index, so a change here must be made there too, or amounts
// land under the wrong heading without any error.
std::array<Decimal, 14> slotSums(const LossBenefitSummaryRow &s)
{
    std::array<Decimal, 14> a{};
    a[0] = s.accountArea;
    a[1] = s.benefitArea;
    for (int i = 0; i < 10; ++i)
        a[2 + i] = s.groups[i];
    a[12] = s.total;
    a[13] = s.correction;
    return a;
}

// The amounts outside the fourteen sums. The summary prints only indexes 0 and 1; storing writes
// only 2 to 4, the three parts of g7.
std::array<Decimal, 5> slotFurther(const LossBenefitSummaryRow &s)
{
    return {s.provider, s.largestVolume, s.g7Parts[0], s.g7Parts[1], s.g7Parts[2]};
}

// Rounds to two places with ties going to the even digit: 10.125 becomes 10.12 and 10.135 becomes
// 10.14. Sums are added up unrounded and pass through here only when written.
Decimal stored(const Decimal &v) { return v.rescaled(2, Decimal::Rounding::HalfEven); }

struct Period {
    QString name;
    int month = 0;
    int year = 0;
};

// Reads the period in its own transaction, committed before the caller goes on. With no settings
// row the name stays empty and month and year stay 0.
Period currentPeriod(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("select GLOBAL_SETTINGS_NAME, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
    q.open();
    Period p;
    if (!q.isEmpty()) {
        p.name = q.field(QStringLiteral("GLOBAL_SETTINGS_NAME")).toString();
        p.month = int(q.field(QStringLiteral("GLOBAL_SETTINGS_MONTH")).toInt());
        p.year = int(q.field(QStringLiteral("GLOBAL_SETTINGS_YEAR")).toInt());
    }
    tr.commit();
    return p;
}

// Does nothing when there is no gauge window, so a build can also run without one.
void closeGauge()
{
    if (GaugeWindow *g = AGauge())
        g->close();
}

// ------------------------------------------------------------ the summary

void buildSummary(report::Report &r)
{
    // Both kinds share this build; the kind being run decides whether the corrected period name is
    // put in as the period.
    AppContext &a = app();
    report::Variables &v = r.variables();
    const bool correction = a.ReportKind == QLatin1String("poterilgot_korr");
    setOrganisationHeader(v);
    if (correction)
        v.insert(QStringLiteral("period"), a.CorrectedPeriodName);
    r.showBand(QStringLiteral("ReportTitle1"));
    r.showBand(QStringLiteral("MasterData1"));

    // The slots are merged anew for each build, so the report shows the current contents of the
    // benefit table.
    const QList<LossCodeGroup> groups = groupLossSlots(a.lossExport.arrays.LossBenefitSummary, readBenefitCodes(a.IBDatabase1));
    int persons = 0, owners = 0;
    std::array<Decimal, 14> sums{};
    std::array<Decimal, 2> printedFurther{};
    for (const LossCodeGroup &g : groups) {
        // A group of nobody prints nothing and so counts for nothing.
        if (g.persons == 0)
            continue;
        persons += g.persons;
        owners += g.owners;
        for (int i = 0; i < 14; ++i)
            sums[i] += g.sums[i];
        printedFurther[0] += g.further[0];
        printedFurther[1] += g.further[1];
        v.insert(QStringLiteral("s1"), g.name);
        v.insert(QStringLiteral("s2"), g.code);
        v.insert(QStringLiteral("s3"), g.persons);
        // Index 0 goes to s4 and index 13 to s17; s18 is then the owners, and s19 and s20 the
        // first two further amounts.
        for (int i = 0; i < 14; ++i)
            v.insert(QStringLiteral("s%1").arg(4 + i), moneyText(g.sums[i]));
        v.insert(QStringLiteral("s18"), g.owners);
        v.insert(QStringLiteral("s19"), moneyText(g.further[0]));
        v.insert(QStringLiteral("s20"), moneyText(g.further[1]));
        r.showBand(QStringLiteral("MasterData2"));
    }
    // The totals use the numbers of the columns they close, so si3 is under s3. They start at 3
    // because name and code have no total.
    v.insert(QStringLiteral("si3"), persons);
    for (int i = 0; i < 14; ++i)
        v.insert(QStringLiteral("si%1").arg(4 + i), moneyText(sums[i]));
    v.insert(QStringLiteral("si18"), owners);
    v.insert(QStringLiteral("si19"), moneyText(printedFurther[0]));
    v.insert(QStringLiteral("si20"), moneyText(printedFurther[1]));
    r.showBand(QStringLiteral("MasterData3"));
    closeGauge();
    v.insert(QStringLiteral("DATE"), QDate::currentDate());
    r.showBand(QStringLiteral("ReportSummary1"));
}

// ------------------------------------------------------------ by residents

void buildByResidents(report::Report &r)
{
    AppContext &a = app();
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    if (a.ReportKind == QLatin1String("poterilgotpojilcam_korr"))
        v.insert(QStringLiteral("period"), a.CorrectedPeriodName);

    struct Benefit {
        int key;
        int code;
        QString name;
    };
    // Read in full and committed before printing starts. The order by LG_NPP sets the order of the
    // groups in the report.
    QList<Benefit> benefits;
    {
        fb::Transaction tr(&a.IBDatabase1);
        fb::Query q(&a.IBDatabase1, &tr);
        q.setSql(QStringLiteral("select LG_NPP, LG_KODLG_GCGS, LG_NAZVLG from S_LG order by LG_NPP"));
        q.open();
        for (int i = 0; i < q.rowCount(); ++i) {
            q.setRecNo(i);
            benefits.append({int(q.field(0).toInt()), int(q.field(1).toInt()), q.field(2).toString()});
        }
        tr.commit();
    }
    // The rows of each benefit, in slot order, read once.
    QMap<int, QList<const LossResidentRow *>> byBenefit;
    // The map keeps pointers into the application's list, not copies, so that list must not change
    // until the last row is printed.
    for (const LossResidentRow &row : a.lossExport.arrays.LossResidentRows)
        byBenefit[row.benefitKey].append(&row);

    bool first = true;
    // Walks the benefit table rather than the map, so a benefit without rows gets no heading.
    for (const Benefit &b : benefits) {
        const auto it = byBenefit.constFind(b.key);
        if (it == byBenefit.constEnd())
            continue;
        // The footer is shown before lgota and the running totals are replaced, so it still sees
        // the values of the group it closes. The last group has no successor and gets its footer
        // after the loop.
        if (!first)
            r.showBand(QStringLiteral("MasterData3")); // the footer of the group before
        first = false;
        v.insert(QStringLiteral("lgota"), b.name + QStringLiteral(" код ") + QString::number(b.code));
        r.showBand(QStringLiteral("MasterData4"));
        r.showBand(QStringLiteral("MasterData1"));
        int npp = 0, people = 0;
        // Starts at zero for each benefit. Indexes 0 to 13 match lg8 to lg21; 14 and 15 match lg23
        // and lg24, because number 22 is used for the row count in slg22.
        std::array<Decimal, 16> run{}; // lg8..lg21, lg23, lg24
        for (const LossResidentRow *row : *it) {
            ++npp;
            people += row->users;
            std::array<Decimal, 16> vals{};
            vals[0] = row->accountArea;
            vals[1] = row->benefitArea;
            for (int i = 0; i < 10; ++i)
                vals[2 + i] = row->groups[i];
            vals[12] = row->total;
            vals[13] = row->correction;
            vals[14] = row->provider;
            vals[15] = row->largestVolume;
            for (int i = 0; i < 16; ++i)
                run[i] += vals[i];
            v.insert(QStringLiteral("npp"), npp);
            v.insert(QStringLiteral("adres"), row->address);
            v.insert(QStringLiteral("lg1"), row->account);
            v.insert(QStringLiteral("lg2"), row->owner);
            v.insert(QStringLiteral("lg3"), row->birthDate);
            v.insert(QStringLiteral("lg4"), row->sex);
            v.insert(QStringLiteral("lg5"), row->benefitDocuments);
            v.insert(QStringLiteral("lg6"), row->identityDocument);
            v.insert(QStringLiteral("lg7"), row->users);
            // The slg values include the current row: areas of 40 and 55 give slg8 as 40, then 95.
            // After the last row they are the group's totals, which the footer relies on.
            for (int i = 0; i < 14; ++i) {
                v.insert(QStringLiteral("lg%1").arg(8 + i), moneyText(vals[i]));
                v.insert(QStringLiteral("slg%1").arg(8 + i), moneyText(run[i]));
            }
            v.insert(QStringLiteral("lg23"), moneyText(vals[14]));
            v.insert(QStringLiteral("lg24"), moneyText(vals[15]));
            v.insert(QStringLiteral("slg23"), moneyText(run[14]));
            v.insert(QStringLiteral("slg24"), moneyText(run[15]));
            v.insert(QStringLiteral("slg7"), people);
            v.insert(QStringLiteral("slg22"), npp);
            r.showBand(QStringLiteral("MasterData2"));
        }
    }
    r.showBand(QStringLiteral("MasterData3"));
    r.showBand(QStringLiteral("MasterData5"));
    closeGauge();
    v.insert(QStringLiteral("DATE"), QDate::currentDate());
}

// Names the variables the summary build fills; a number added there needs its range widened here.
QStringList summaryVariables()
{
    QStringList l = organisationHeaderVariables();
    l += numbered(QStringLiteral("s"), 1, 20);
    l += numbered(QStringLiteral("si"), 3, 20);
    l << QStringLiteral("DATE");
    return l;
}

// The slg range starts at 7, the number of persons, the first column that is added up.
QStringList residentVariables()
{
    QStringList l = organisationHeaderVariables();
    l << QStringLiteral("lgota") << QStringLiteral("npp") << QStringLiteral("adres") << QStringLiteral("DATE");
    l += numbered(QStringLiteral("lg"), 1, 24);
    l += numbered(QStringLiteral("slg"), 7, 24);
    return l;
}

} // namespace

// The order by key matters to groupLossSlots, where the first row of a code decides its level. The
// three selected columns fill key, code and level by position.
QList<BenefitCodeRow> readBenefitCodes(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("select LG_NPP, LG_KODLG_GCGS, LG_FEDMUNIC from S_LG order by LG_NPP"));
    q.open();
    QList<BenefitCodeRow> rows;
    for (int i = 0; i < q.rowCount(); ++i) {
        q.setRecNo(i);
        rows.append({int(q.field(0).toInt()), int(q.field(1).toInt()), int(q.field(2).toInt())});
    }
    tr.commit();
    return rows;
}

// Merges slots that share code and level. With benefits (key 1, code 50, level 1), (2, 50, 1) and
// (3, 50, 2), slots 1 and 2 form one group and slot 3 another. The result is sorted by code, then
// level, and a group carries the name of its last slot.
QList<LossCodeGroup> groupLossSlots(const QList<LossBenefitSummaryRow> &benefitSlots, const QList<BenefitCodeRow> &benefits)
{
    QHash<int, BenefitCodeRow> byKey;
    QHash<int, int> firstLevelOfCode;
    for (const BenefitCodeRow &b : benefits) {
        // The first row wins for a repeated key, and likewise below for a repeated code.
        if (!byKey.contains(b.key))
            byKey.insert(b.key, b);
        if (!firstLevelOfCode.contains(b.code))
            firstLevelOfCode.insert(b.code, b.level);
    }
    QMap<std::pair<int, int>, LossCodeGroup> groups;
    for (const LossBenefitSummaryRow &s : benefitSlots) {
        // A slot key not found among the benefits is taken as a code itself, with the level of the
        // first benefit of that code, or 0 if there is none. In the example above a slot with key
        // 50 joins group (50, 1), and one with key 99 forms (99, 0).
        int code = s.key, level = firstLevelOfCode.value(s.key, 0);
        if (const auto it = byKey.constFind(s.key); it != byKey.constEnd()) {
            code = it->code;
            level = it->level;
        }
        LossCodeGroup &g = groups[{code, level}];
        g.code = code;
        g.level = level;
        g.name = s.name;
        g.persons += s.users;
        g.owners += s.records;
        const auto sums = slotSums(s);
        const auto further = slotFurther(s);
        for (int i = 0; i < 14; ++i)
            g.sums[i] += sums[i];
        for (int i = 0; i < 5; ++i)
            g.further[i] += further[i];
    }
    return groups.values();
}

// Only a run for the centre, without a selection, and for the organisation or district by district
// is stored. A run narrowed by a selection would otherwise replace the full figures of the period
// with partial ones.
bool lossRunStores(const LossStoreRun &run)
{
    return run.recipient == LossExportArgs::Centre && run.selectionId == 0
           && (run.scope == LossStoreRun::Organisation || run.scope == LossStoreRun::DistrictByDistrict);
}

// Returns the number of rows inserted, which is 0 both for a run that does not store and for one
// whose groups have no persons.
int storeBenefitLosses(fb::Database &main, fb::Database &charges, const LossStoreRun &run)
{
    if (!lossRunStores(run))
        return 0;
    // Period and groups are read from the main database before the transaction on the charges
    // database is opened.
    const Period formed = currentPeriod(main);
    const QList<LossCodeGroup> groups = groupLossSlots(run.benefitSlots, readBenefitCodes(main));
    fb::Transaction tr(&charges);
    // The delete and the inserts share one transaction, so the old rows and their replacements
    // belong to a single unit of work.
    return fb::inTransaction(tr, [&] {
        // The five values given here are also written with each inserted row, so a repeated run
        // addresses the rows of the earlier one. The delete runs even when no group is left to
        // insert.
        fb::StoredProc del(&charges, &tr);
        del.setProcName(QStringLiteral("T_PLGOT_D_FORMIR"));
        del.setParam(QStringLiteral("PLGOT_FORMIR_MONTH"), formed.month);
        del.setParam(QStringLiteral("PLGOT_FORMIR_YEAR"), formed.year);
        del.setParam(QStringLiteral("PLGOT_SETTINGS_MONTH"), run.settingsMonth);
        del.setParam(QStringLiteral("PLGOT_SETTINGS_YEAR"), run.settingsYear);
        del.setParam(QStringLiteral("PLGOT_FORMIR_KORR"), run.correction ? 1 : 0);
        del.execProc();
        // Must stay in the order of slotSums, since names and amounts are paired only by index.
        static const char *sumColumns[14] = {"PLGOT_FACTPLOSHAD", "PLGOT_LGPLOSHAD", "PLGOT_SODREMONJIL",
                                              "PLGOT_SODREMONJILIZL", "PLGOT_NAEM", "PLGOT_TBO", "PLGOT_OTOPLENIE",
                                              "PLGOT_OTOPLENIEIZL", "PLGOT_VODOSNABVODOOTV", "PLGOT_PODOGREV",
                                              "PLGOT_GAZ", "PLGOT_ELECTRO", "PLGOT_SUMMA", "PLGOT_KORREKTIR"};
        int written = 0;
        fb::StoredProc ins(&charges, &tr);
        ins.setProcName(QStringLiteral("T_PLGOT_I"));
        for (const LossCodeGroup &g : groups) {
            if (g.persons == 0)
                continue;
            // Called before each insert with the number already written: 0, 1, 2 for three groups.
            // The test is needed because calling an empty std::function throws.
            if (storeHook())
                storeHook()(written);
            // The procedure object is reused, and each parameter is set again for every group so
            // that no value carries over from the one before.
            ins.setParam(QStringLiteral("PLGOT_SETTINGS_NAME"), run.settingsName);
            ins.setParam(QStringLiteral("PLGOT_SETTINGS_MONTH"), run.settingsMonth);
            ins.setParam(QStringLiteral("PLGOT_SETTINGS_YEAR"), run.settingsYear);
            ins.setParam(QStringLiteral("PLGOT_KODLG_GCGS"), g.code);
            ins.setParam(QStringLiteral("PLGOT_LG_NAME"), g.name);
            ins.setParam(QStringLiteral("PLGOT_VLADELCEV"), g.owners);
            ins.setParam(QStringLiteral("PLGOT_VSEGOCHEL"), g.persons);
            for (int i = 0; i < 14; ++i)
                ins.setParam(QString::fromLatin1(sumColumns[i]), stored(g.sums[i]));
            ins.setParam(QStringLiteral("PLGOT_FORMIR_NAME"), formed.name);
            ins.setParam(QStringLiteral("PLGOT_FORMIR_MONTH"), formed.month);
            ins.setParam(QStringLiteral("PLGOT_FORMIR_YEAR"), formed.year);
            ins.setParam(QStringLiteral("PLGOT_FORMIR_KORR"), run.correction ? 1 : 0);
            // Code and level together identify a group, so two rows can have the same code and
            // differ here.
            ins.setParam(QStringLiteral("PLGOT_FEDMUNIC"), g.level);
            ins.setParam(QStringLiteral("PLGOT_VODOSNABHOT"), stored(g.further[2]));
            ins.setParam(QStringLiteral("PLGOT_VODOSNABCOLD"), stored(g.further[3]));
            ins.setParam(QStringLiteral("PLGOT_VODOOTV"), stored(g.further[4]));
            ins.execProc();
            ++written;
        }
        return written;
    });
}

// The hook stays in place for later runs until replaced; an empty function turns it off.
void setLossStoreHook(std::function<void(int)> hook) { storeHook() = std::move(hook); }

// Each description ties a plain kind and its correction kind to one build function, which tells
// them apart by ReportKind. Band names must match those the build shows.
void registerBenefitLossKinds()
{
    KindDescription summary;
    summary.names = {QStringLiteral("poterilgot"), QStringLiteral("poterilgot_korr")};
    summary.templates = {QStringLiteral("poterilgot.frf"),
                         QStringLiteral("poterilgot_svod.frf"),
                         QStringLiteral("poterilgot_antenn.frf"),
                         QStringLiteral("poterilgot_svod_antenn.frf"),
                         QStringLiteral("poterilgot_svod_antenn_dbf.frf"),
                         QStringLiteral("poterilgot_radio.frf"),
                         QStringLiteral("poterilgot_svod_radio.frf")};
    summary.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("MasterData2"),
                     QStringLiteral("MasterData3"), QStringLiteral("ReportSummary1")};
    summary.variables = summaryVariables();
    summary.build = buildSummary;
    registerKind(summary);

    KindDescription residents;
    residents.names = {QStringLiteral("poterilgotpojilcam"), QStringLiteral("poterilgotpojilcam_korr")};
    residents.templates = {QStringLiteral("poterilgotpojilcam.frf"), QStringLiteral("poterilgotpojilcam_antenn.frf"),
                           QStringLiteral("poterilgotpojilcam_radio.frf")};
    residents.bands = {QStringLiteral("MasterData1"), QStringLiteral("MasterData2"), QStringLiteral("MasterData3"),
                       QStringLiteral("MasterData4"), QStringLiteral("MasterData5")};
    residents.variables = residentVariables();
    residents.build = buildByResidents;
    registerKind(residents);
}

} // namespace reports
