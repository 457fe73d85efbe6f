/*
 * Collects the people and benefits whose dates ran out before a chosen day and lays them out as
 * text lines. expiredDateSections runs one query per section inside a single read transaction and
 * returns header and lines separately. expiredDateText then adds the day and the spacing without
 * touching the database, and it depends on the residents' section being first.
 */
#include "expireddates.h"

#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "shell/accounttexts.h"

namespace billing {

namespace {

QString personLine(fb::Database &db, const fb::Query &q)
{
    // The account comes from a left join and may be null, in which case -1 is passed as the key.
    // The query must stand on a row and have selected LS_NPP and the three name columns.
    const fb::Value ls = q.field(QStringLiteral("LS_NPP"));
    const QString address = accounttexts::accountAddress(db, ls.isNull() ? -1 : int(ls.toInt()));
    return address + QLatin1Char(' ') + text(q, "GILEC_NAMEF") + QLatin1Char(' ') + text(q, "GILEC_NAMEI")
           + QLatin1Char(' ') + text(q, "GILEC_NAMEO");
}

// The date condition of one column: after 01.01.2000 and before the chosen
// date, both bound.
QString dateCondition(const QString &column)
{
    // Both bounds are strict: for 15.03.2024 a date of 14.03.2024 is listed, while 15.03.2024 and
    // 01.01.2000 are not. The column name is spliced into the SQL, so pass only fixed names, and
    // the caller must bind both D and OLD.
    return QStringLiteral(" (%1 < :D) and (%1 > :OLD) and (%1 is not null) ").arg(column);
}

QStringList residentLines(fb::Database &db, fb::Transaction &tr, const QDate &date)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, LS_NPP "
                            "from T_GILEC "
                            "left join T_LS on (GILEC_NOMLS_ID = LS_NPP) "
                            "where ")
             + dateCondition(QStringLiteral("GILEC_DATAUB"))
             + QStringLiteral(" and GILEC_ARHIVE = 0 "
                              "order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, GILEC_NPP"));
    q.setParam(QStringLiteral("D"), fb::Value(date));
    q.setParam(QStringLiteral("OLD"), fb::Value(QDate(2000, 1, 1)));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << personLine(db, q);
    return out;
}

QStringList benefitLines(fb::Database &db, fb::Transaction &tr, const QDate &date, const QString &column)
{
    fb::Query q(&db, &tr);
    // The left joins keep a benefit in the list even when its account, resident or benefit kind is
    // not found. An inner join would silently drop such rows.
    q.setSql(QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, LS_NPP, LG_NAZVLG "
                            "from T_LGOTU "
                            "left join T_LS on (LGOTU_NOMLS_ID = LS_NPP) "
                            "left join T_GILEC on (LGOTU_GILEC_ID = GILEC_NPP) "
                            "left join S_LG on (LGOTU_LG_ID = LG_NPP) "
                            "where ")
             + dateCondition(column)
             + QStringLiteral(" and LGOTU_ARHIVE <> 1 "
                              "order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LGOTU_NPP"));
    q.setParam(QStringLiteral("D"), fb::Value(date));
    q.setParam(QStringLiteral("OLD"), fb::Value(QDate(2000, 1, 1)));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << personLine(db, q) + QLatin1Char(' ') + text(q, "LG_NAZVLG");
    return out;
}

} // namespace

QList<ExpiredSection> expiredDateSections(fb::Database &db, const QDate &date)
{
    // The concurrency mode gives one snapshot, so the section queries see the same state of the
    // data even if others commit changes meanwhile.
    fb::Transaction tr(&db, {QStringLiteral("read"), QStringLiteral("concurrency")});
    tr.start();
    QList<ExpiredSection> out;
    // The residents' header ends in a Cyrillic "с", the benefits' in a Latin "c":
    // the clerks know the list by these words.
    out.append({QStringLiteral("Жильцы, которые убыли с "), residentLines(db, tr, date)});
    out.append({QStringLiteral("Окончившиеся льготы c "), benefitLines(db, tr, date, QStringLiteral("LGOTU_DATKLG"))});
    // Each pass tests its own column, LGOTU_DOC_DATEOKONCH1 to LGOTU_DOC_DATEOKONCH3. A benefit
    // with several expired dates therefore appears in several sections.
    for (int n = 1; n <= 3; ++n)
        out.append({QStringLiteral("Окончившиеся документ №%1 на льготы c ").arg(n),
                    benefitLines(db, tr, date, QStringLiteral("LGOTU_DOC_DATEOKONCH%1").arg(n))});
    tr.commit();
    return out;
}

QStringList expiredDateText(const QList<ExpiredSection> &sections, const QDate &date)
{
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    QStringList out;
    for (int i = 0; i < sections.size(); ++i) {
        const ExpiredSection &s = sections[i];
        // Empty sections are skipped here and not when collected, so the index keeps its meaning
        // for the test below.
        if (s.lines.isEmpty())
            continue;
        if (i > 0) // the residents' section opens the text without one
            out << QString();
        // The header already ends in a space, so the day follows directly. With two residents, one
        // line in the third section and the rest empty, the result has eight entries: header,
        // blank, two lines, blank, header, blank, one line.
        out << s.header + day << QString();
        out += s.lines;
    }
    return out;
}

} // namespace billing
