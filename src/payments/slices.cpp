/*
 * Translates a chosen due slice into the keys a document or line stores, finds the choice again
 * from stored keys, and builds the SQL that selects a slice's rows. The account without its shares
 * is key 1 in choices and rows but 0 in stored keys, so both directions translate it. The whole
 * account is recognised by having no key of 1 or above.
 */
#include "payments/slices.h"
#include "payments/paymentstore.h"

namespace payments {

namespace {

using rowvalue::none;

} // namespace

StoredSlice storedSlice(const accounts::DueSlice &choice)
{
    StoredSlice s;
    s.share = choice.share == 1 ? 0 : none(choice.share);
    s.certificate = none(choice.certificate);
    s.rate = none(choice.rateRecalculation);
    return s;
}

StoredSlice storedSliceOfRow(const RowSlice &row)
{
    StoredSlice s;
    s.share = row.share == 1 ? 0 : none(row.share);
    s.certificate = none(row.certificate);
    s.rate = none(row.rate);
    return s;
}

int choiceIndex(const QList<accounts::DueSlice> &choices, const StoredSlice &stored)
{
    // A stored share of 0 is not a key: (0, -1, -1) looks for the choice with share 1, while (-1,
    // -1, -1) takes the first choice whose three keys are all below 1.
    const bool keyed = stored.share > 0 || stored.certificate > 0 || stored.rate > 0;
    for (int i = 0; i < choices.size(); ++i) {
        const accounts::DueSlice &c = choices[i];
        if (keyed) {
            if ((stored.share > 0 && c.share == stored.share) ||
                (stored.certificate > 0 && c.certificate == stored.certificate) ||
                (stored.rate > 0 && c.rateRecalculation == stored.rate))
                return i;
        } else if (stored.share == 0) {
            if (c.share == 1)
                return i;
        } else if (c.share < 1 && c.certificate < 1 && c.rateRecalculation < 1) {
            return i;
        }
    }
    return -1;
}

bool lineCountsInRow(const StoredSlice &line, const RowSlice &row)
{
    // A recalculation slice counts its own lines of any share; the account's
    // parts count their shares' lines of any slice.
    if (row.certificate >= 1)
        return line.certificate == row.certificate;
    if (row.rate >= 1)
        return line.rate == row.rate;
    // Stored shares -1 and 0 both count here, as neither names a share.
    if (row.share == 1)
        return line.share <= 0;
    if (row.share > 1)
        return line.share == row.share;
    return true;
}

QString sliceCondition(const accounts::DueSlice &choice, bool allShares, QList<int> *params)
{
    if (allShares) {
        params->append(0);
        return QStringLiteral(" and KOPLATE_DOLI_ID > ? ");
    }
    QString sql;
    auto add = [&](const char *column, int key) {
        // Choice (-1, 5, -1) gives < 1, = 5, < 1 with params 1, 5, 1; the placeholders are
        // positional, so text and value must be added together.
        if (key <= 0) {
            sql += QStringLiteral(" and %1 < ? ").arg(QLatin1String(column));
            params->append(1);
        } else {
            sql += QStringLiteral(" and %1 = ? ").arg(QLatin1String(column));
            params->append(key);
        }
    };
    add("KOPLATE_DOLI_ID", choice.share);
    add("KOPLATE_SPRAVKI_ID", choice.certificate);
    add("KOPLATE_STAVKIPER_ID", choice.rateRecalculation);
    return sql;
}

} // namespace payments
