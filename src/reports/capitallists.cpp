/*
 * Prints a list of flat accounts house by house, with two amounts per account, subtotals per
 * ownership and settlement type, and house totals. The query sorts the accounts by the same
 * grouping that the code computes, which lets a subtotal stand on the last row of its group. Each
 * house is gone through twice: once to add up the groups and find their last rows, once to print.
 * The totals of a house are printed when the next one starts, and for the last house after the
 * walk.
 */
#include "reports/capitallists.h"

#include "platform/reportengine.h"
#include "platform/reportvariables.h"
#include "reports/frame.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <array>

namespace reports {

using selections::SqlPart;

// Zero means no flat number and an empty letter means none. 12 with "а" gives " кв.12 а", 0 with
// "а" gives " а", and 0 without a letter gives an empty string. The leading space is part of the
// result.
QString capitalFlatLabel(qint64 number, const QString &letter)
{
    QString out;
    if (number != 0)
        out = QStringLiteral(" кв.") + QString::number(number);
    if (!letter.isEmpty())
        out += QLatin1Char(' ') + letter;
    return out;
}

// Any code other than 1 and 2 gets the last text, including the 0 that the report passes for a
// missing ownership form.
QString ownershipText(qint64 code)
{
    if (code == 1)
        return QStringLiteral("муниципальная");
    if (code == 2)
        return QStringLiteral("приватизированная");
    return QStringLiteral("частная (единственная)");
}

// Numbers the groups 1 to 6, two per ownership form; 0 means no group. Form 2 with settlement type
// 2 gives 1 * 2 + 2 = 4, and form 5 with type 1 gives 2 * 2 + 1 = 5. A null form must be tested
// before conversion, or it would fall in with the other forms.
int capitalGroup(const fb::Value &ownershipCode, qint64 settlementCode)
{
    if (ownershipCode.isNull() || (settlementCode != 1 && settlementCode != 2))
        return 0;
    const qint64 form = ownershipCode.toInt();
    const int row = form == 1 ? 0 : form == 2 ? 1 : 2;
    return row * 2 + int(settlementCode);
}

// The sort value is the group number of capitalGroup less one: form 2 with type 2 sorts as 2 + 1 =
// 3 and is group 4. Both must change together, or a group's rows would no longer be adjacent. The
// filter admits types 1 and 2, so the else branch stands for 2.
SqlPart capitalQuery(bool selection, int house)
{
    // Rows by group, so that a group's subtotal stands on its last printed
    // row; rows of no group (no ownership form) after the six.
    const QString order = QStringLiteral(
        "case when S_FORMASOBSTV.FORMASOBSTV_ID is null then 6"
        " when S_FORMASOBSTV.FORMASOBSTV_ID = 1 then 0 when S_FORMASOBSTV.FORMASOBSTV_ID = 2 then 2 else 4 end"
        " + case when S_TIPKW.TIPKW_ID = 1 then 0 else 1 end, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP");
    return houseWalkQuery(selection, house,
                          {QStringLiteral("S_PRVTORJIL.PRVTORJIL_ID = 0 and S_TIPKW.TIPKW_ID in (1, 2)"), {}}, order);
}

namespace {

void buildCapital(report::Report &r)
{
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    bool first = true;
    Decimal houseOp(0, 4), houseGp(0, 4);
    // Captures the totals by reference, so it must run before they are reset for the next house.
    auto closeHouse = [&] {
        v.insert(QStringLiteral("sti6"), moneyText(houseOp));
        v.insert(QStringLiteral("sti7"), moneyText(houseGp));
        r.showBand(QStringLiteral("DetailFooter1"));
        r.showBand(QStringLiteral("ReportSummary1"));
    };
    walkHouses(capitalQuery(houseSelectionActive(), -1), [&](const WalkHouse &house) {
        if (!first) {
            closeHouse();
            // The flag goes up before the page break so that the new page already starts with it,
            // and comes down once the title bands are out.
            app().HideMainPageHeader = true;
            r.newPage();
        }
        first = false;
        app().HideMainPageHeader = true;
        // The house's title prints its address.
        const QString address = AccountAddressShort(int(house.accounts.first().integer(QStringLiteral("LS_NPP"))));
        // st2 and st3 are shared with the account rows; without this the title would still hold
        // the last flat label of the previous house.
        v.insert(QStringLiteral("st3"), QString());
        v.insert(QStringLiteral("st2"), address);
        r.showBand(QStringLiteral("ReportTitle1"));
        r.showBand(QStringLiteral("MasterData1"));
        app().HideMainPageHeader = false;
        houseOp = Decimal(0, 4);
        houseGp = Decimal(0, 4);

        // The groups' subtotals and last rows.
        std::array<Decimal, 7> groupOp, groupGp;
        // Row numbers counted from 1, so 0 means the group has no row. If rows 1 to 3 are group 1
        // and rows 4 and 5 group 4, last[1] is 3 and last[4] is 5, and the subtotals appear on
        // rows 3 and 5.
        std::array<int, 7> last{};
        groupOp.fill(Decimal(0, 4));
        groupGp.fill(Decimal(0, 4));
        for (int i = 0; i < house.accounts.size(); ++i) {
            const AccountRow &a = house.accounts[i];
            const int g = capitalGroup(a.value(QStringLiteral("FORMASOBSTV_ID")), a.integer(QStringLiteral("TIPKW_ID")));
            if (!g)
                continue;
            groupOp[size_t(g)] += a.number(QStringLiteral("LS_OP"));
            groupGp[size_t(g)] += a.number(QStringLiteral("LS_GP"));
            last[size_t(g)] = i + 1;
        }
        for (int i = 0; i < house.accounts.size(); ++i) {
            const AccountRow &a = house.accounts[i];
            const Decimal op = a.number(QStringLiteral("LS_OP")), gp = a.number(QStringLiteral("LS_GP"));
            const fb::Value form = a.value(QStringLiteral("FORMASOBSTV_ID"));
            v.insert(QStringLiteral("st1"), i + 1);
            v.insert(QStringLiteral("st2"), address);
            v.insert(QStringLiteral("st3"),
                     capitalFlatLabel(a.integer(QStringLiteral("LS_KW_CIFRA")), a.text(QStringLiteral("LS_KW_BUKVA"))));
            v.insert(QStringLiteral("st4"), ownershipText(form.isNull() ? 0 : form.toInt()));
            v.insert(QStringLiteral("st5"), a.text(QStringLiteral("TIPKW_NAME")));
            v.insert(QStringLiteral("st6"), moneyText(op));
            v.insert(QStringLiteral("st7"), moneyText(gp));
            // Rows without a group count here as well, so the house total can exceed the sum of
            // the printed subtotals.
            houseOp += op;
            houseGp += gp;
            const int g = capitalGroup(form, a.integer(QStringLiteral("TIPKW_ID")));
            const bool closes = g && last[size_t(g)] == i + 1;
            // The other rows get an empty string, which also clears the subtotal left by an
            // earlier row.
            v.insert(QStringLiteral("st8"), closes ? moneyText(groupOp[size_t(g)]) : QString());
            v.insert(QStringLiteral("st9"), closes ? moneyText(groupGp[size_t(g)]) : QString());
            r.showBand(QStringLiteral("DetailData1"));
        }
    });
    closeHouse();
}

} // namespace

void registerCapitalListKinds()
{
    KindDescription k;
    k.names = {QStringLiteral("spisoklskapital")};
    k.templates = {QStringLiteral("spisoklskapital.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("DetailData1"),
               QStringLiteral("DetailFooter1"), QStringLiteral("ReportSummary1")};
    // These names must cover what buildCapital fills: st1 to st9 for the rows, sti6 and sti7 for
    // the house totals.
    k.variables = organisationHeaderVariables() + numbered(QStringLiteral("st"), 1, 9) +
                  QStringList{QStringLiteral("sti6"), QStringLiteral("sti7")};
    k.build = buildCapital;
    registerKind(k);
}

} // namespace reports
