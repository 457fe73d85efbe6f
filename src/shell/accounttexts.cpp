/*
 * Turns database keys into ready texts: each function selects the row or rows it needs, copies the
 * fields into plain structures and lets the formatters of addresstexts word the result. The
 * functions that take a database finish their own transaction by a commit once the values are
 * copied out, while AccountAddressReader stays inside the transaction it is given. A missing
 * account, house or payer gives a fixed substitute text instead of an error. The global functions
 * at the end pass the main database of the application to the same code.
 */
#include "accounttexts.h"

#include "addresstexts.h"
#include "appcontext.h"
#include "platform/fbdb.h"

namespace accounttexts {
namespace {

// Reads the number parts named "<prefix>_DOM_CIFRA" and so on from the current row.
AddressParts parts(const fb::Query &q, const QString &prefix)
{
    // A column the query did not select reads as 0 or as an empty string, so one helper serves
    // tables with different sets of columns. Flat and postal index are not read here; callers that
    // need them add them afterwards.
    auto num = [&](const QString &f) { return q.hasField(f) ? int(q.field(f).toInt()) : 0; };
    auto txt = [&](const QString &f) { return q.hasField(f) ? q.field(f).toString() : QString(); };
    AddressParts a;
    // The street has no prefix because its name comes from the joined S_STREET, not from the table
    // that holds the house numbers.
    a.street = txt(QStringLiteral("STREET_NAME"));
    a.domCifra = num(prefix + QStringLiteral("_DOM_CIFRA"));
    a.domBukva = txt(prefix + QStringLiteral("_DOM_BUKVA"));
    a.kvartalCifra = num(prefix + QStringLiteral("_KVARTAL_CIFRA"));
    a.kvartalBukva = txt(prefix + QStringLiteral("_KVARTAL_BUKVA"));
    a.korpusCifra = num(prefix + QStringLiteral("_KORPUS_CIFRA"));
    a.korpusBukva = txt(prefix + QStringLiteral("_KORPUS_BUKVA"));
    a.stroenCifra = num(prefix + QStringLiteral("_STROEN_CIFRA"));
    a.stroenBukva = txt(prefix + QStringLiteral("_STROEN_BUKVA"));
    return a;
}

} // namespace

// Only sets the statement; nothing runs until read. The query keeps working in the given
// transaction, so that transaction has to outlive the reader.
AccountAddressReader::AccountAddressReader(fb::Database &db, fb::Transaction &tr)
    : m_q(std::make_unique<fb::Query>(&db, &tr))
{
    // The order of the columns is a contract with read, which takes them by index 0 to 11: a
    // column added or moved here must be matched there. The left joins keep the account's row even
    // when its house or street is not found, so only an unknown account yields no row.
    m_q->setSql(QStringList{
        // Only what the text prints: the account's whole row is wide, and
        // this runs per click of a drill-down and per line of some lists.
        QStringLiteral(" select "), QStringLiteral(" T_LS.LS_KW_CIFRA, T_LS.LS_KW_BUKVA, "),
        QStringLiteral(" T_ADRES.ADRES_DOM_CIFRA,T_ADRES.ADRES_DOM_BUKVA, "),
        QStringLiteral(" T_ADRES.ADRES_KVARTAL_CIFRA,T_ADRES.ADRES_KVARTAL_BUKVA, "),
        QStringLiteral(" T_ADRES.ADRES_KORPUS_CIFRA,T_ADRES.ADRES_KORPUS_BUKVA, "),
        QStringLiteral(" T_ADRES.ADRES_STROEN_CIFRA,T_ADRES.ADRES_STROEN_BUKVA, "),
        QStringLiteral(" STREET_NAME, "), QStringLiteral(" T_ADRES.ADRES_INDEX "),
        QStringLiteral(" from "), QStringLiteral(" T_LS "),
        QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "),
        QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
        QStringLiteral(" where "), QStringLiteral(" LS_NPP = ? ")});
}

// Defined here because the header only declares fb::Query, and the unique_ptr needs the complete
// type to delete it.
AccountAddressReader::~AccountAddressReader() = default;

QString AccountAddressReader::read(int lsNpp, bool withFlat)
{
    // Columns by position, as the select above lists them.
    QString out = kNoAddressText;
    // The statement has a positional "?", so the key is bound by index 0 rather than by name.
    // Repeated calls change only this value and keep the same SQL.
    m_q->setParam(0, lsNpp);
    m_q->openEach([&](const QVector<fb::Value> &r) {
        AddressParts a;
        a.kwCifra = int(r[0].toInt());
        a.kwBukva = r[1].toString();
        a.domCifra = int(r[2].toInt());
        a.domBukva = r[3].toString();
        a.kvartalCifra = int(r[4].toInt());
        a.kvartalBukva = r[5].toString();
        a.korpusCifra = int(r[6].toInt());
        a.korpusBukva = r[7].toString();
        a.stroenCifra = int(r[8].toInt());
        a.stroenBukva = r[9].toString();
        a.street = r[10].toString();
        a.index = r[11].toString();
        // Without a row this is never reached and the result stays kNoAddressText. The flat is
        // read in either case; withFlat only selects the formatter.
        out = withFlat ? accountAddressText(a) : accountAddressShortText(a);
    });
    return out;
}

// For a single address. The transaction is declared before the reader so that it is destroyed
// after it, and the text is already a separate string when the commit comes.
QString accountAddress(fb::Database &db, int lsNpp, bool withFlat)
{
    fb::Transaction tr(&db);
    AccountAddressReader reader(db, tr);
    const QString out = reader.read(lsNpp, withFlat);
    tr.commit();
    return out;
}

QString houseAddress(fb::Database &db, int adresNpp)
{
    fb::Query q(&db);
    // T_ADRES.* supplies the ADRES_ columns that parts looks up by name, so the prefix passed
    // below has to match the table's column names.
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ADRES.*, "), QStringLiteral(" STREET_NAME "),
                         QStringLiteral(" from "), QStringLiteral(" T_ADRES "),
                         QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
                         QStringLiteral(" where "), QStringLiteral(" ADRES_NPP = :A ")});
    q.setParam(QStringLiteral("A"), adresNpp);
    q.open();
    // The text is built before the commit, while the query still stands on its row.
    const QString out = q.isEmpty() ? kNoAddressText : houseAddressText(parts(q, QStringLiteral("ADRES")));
    q.transaction()->commit();
    return out;
}

// Takes no key: the select has no condition, and the row the query stands on after opening is the
// one used.
QString organisationAddress(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ASSIST.*, "), QStringLiteral(" STREET_NAME, "),
                         QStringLiteral(" TIPSTREET_NAME "), QStringLiteral(" from "), QStringLiteral(" T_ASSIST "),
                         QStringLiteral(" left join S_STREET on (ASSIST_STREET_ID=STREET_NPP) "),
                         QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) ")});
    q.open();
    QString out = kNoAddressText;
    if (!q.isEmpty()) {
        AddressParts a = parts(q, QStringLiteral("ASSIST"));
        // Added by hand since parts does not fill the index.
        a.index = q.field(QStringLiteral("ASSIST_INDEX")).toString();
        out = organisationAddressText(a);
    }
    q.transaction()->commit();
    return out;
}

// Collects the resident's registration rows in date order and leaves the wording to
// prevRegistrationText. With no rows at all, the free text GILEC_OTKUDA of the resident's own
// record is passed instead.
QString prevRegistrationAddress(fb::Database &db, int gilecNpp, int direction)
{
    fb::Query q(&db);
    QStringList sql{
        QStringLiteral(" select "), QStringLiteral(" T_JILREG.*, "), QStringLiteral(" GOSUD_NAME, "),
        QStringLiteral(" OBLAST_NAME, "), QStringLiteral(" RAIONGOS_NAME, "), QStringLiteral(" TIPCITY_NAME, "),
        QStringLiteral(" CITY_NAME, "), QStringLiteral(" STREET_NAME, "), QStringLiteral(" PRICHINAREG_NAME "),
        QStringLiteral(" from "), QStringLiteral(" T_JILREG "),
        QStringLiteral(" left join S_GOSUD on (JILREG_GOSUD_ID=GOSUD_NPP) "),
        QStringLiteral(" left join S_OBLAST on (JILREG_OBLAST_ID=OBLAST_NPP) "),
        QStringLiteral(" left join S_RAIONGOS on (JILREG_RAIONGOS_ID=RAIONGOS_NPP) "),
        QStringLiteral(" left join S_TIPCITY on (JILREG_TIPCITY_ID=TIPCITY_NPP) "),
        QStringLiteral(" left join S_CITY on (JILREG_CITY_ID=CITY_NPP) "),
        QStringLiteral(" left join S_STREET on (JILREG_STREET_ID=STREET_NPP) "),
        QStringLiteral(" left join S_PRICHINAREG on (JILREG_PRICHINAREG_ID=PRICHINAREG_NPP) "),
        QStringLiteral(" where "), QStringLiteral(" (JILREG_GILEC_ID = :G) ")};
    // Direction 0 or 1 keeps only the rows with that JILREG_PRIBUBIT; any other value, say -1,
    // takes both kinds. The same flag guards the condition and the binding of :D, because the
    // parameter exists only when the condition was added.
    const bool byDirection = direction == 0 || direction == 1;
    if (byDirection)
        sql << QStringLiteral(" and (JILREG_PRIBUBIT = :D) ");
    sql << QStringLiteral(" order by JILREG_DATEREG ");
    q.setSql(sql);
    q.setParam(QStringLiteral("G"), gilecNpp);
    if (byDirection)
        q.setParam(QStringLiteral("D"), direction);
    q.open();
    QList<RegistrationParts> rows;
    for (; !q.eof(); q.next()) {
        RegistrationParts r;
        r.country = q.field(QStringLiteral("GOSUD_NAME")).toString();
        r.region = q.field(QStringLiteral("OBLAST_NAME")).toString();
        r.district = q.field(QStringLiteral("RAIONGOS_NAME")).toString();
        r.cityType = q.field(QStringLiteral("TIPCITY_NAME")).toString();
        r.city = q.field(QStringLiteral("CITY_NAME")).toString();
        r.address = parts(q, QStringLiteral("JILREG"));
        // The flat belongs to the registration row and is not covered by parts, so it is read
        // separately.
        r.address.kwCifra = int(q.field(QStringLiteral("JILREG_KW_CIFRA")).toInt());
        r.address.kwBukva = q.field(QStringLiteral("JILREG_KW_BUKVA")).toString();
        rows << r;
    }
    // All rows are copied by now, so the read can end here and the same query object be given new
    // SQL below.
    q.transaction()->commit();
    QString whereFrom;
    if (rows.isEmpty()) {
        q.setSql(QStringLiteral(" select T_GILEC.GILEC_OTKUDA from T_GILEC where GILEC_NPP = :G "));
        q.setParam(QStringLiteral("G"), gilecNpp);
        q.open();
        whereFrom = q.field(0).toString();
        q.transaction()->commit();
    }
    return prevRegistrationText(rows, whereFrom);
}

QString payerShortName(fb::Database &db, int lsNpp)
{
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_GILEC.* "), QStringLiteral(" from "),
                         QStringLiteral(" T_GILEC "), QStringLiteral(" where "),
                         QStringLiteral(" (GILEC_NOMLS_ID = :LS) "),
                         // The holder of the account first; among equals the first entered.
                         QStringLiteral(" ORDER BY GILEC_EPD desc, GILEC_NPP ")});
    q.setParam(QStringLiteral("LS"), lsNpp);
    q.open();
    // Only the first row is used, so the sort order decides who is named: a resident with
    // GILEC_EPD 1 and key 40 comes before one with GILEC_EPD 0 and key 12.
    const QString out = q.isEmpty()
        ? kNoResidentText
        : payerShortNameText(q.field(QStringLiteral("GILEC_NAMEF")).toString(),
                             q.field(QStringLiteral("GILEC_NAMEI")).toString(),
                             q.field(QStringLiteral("GILEC_NAMEO")).toString());
    q.transaction()->commit();
    return out;
}

QString accountNumber(fb::Database &db, int lsNpp)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select T_LS.LS_NOMLS from T_LS where LS_NPP = :LS "));
    q.setParam(QStringLiteral("LS"), lsNpp);
    q.open();
    // An unknown account yields a phrase, not an empty string, so the result is meant for display
    // and cannot be assumed to be a number.
    const QString out = q.isEmpty() ? QStringLiteral("л.с. не определн") : q.field(0).toString();
    q.transaction()->commit();
    return out;
}

int serviceCalcKind(fb::Database &db, int uslugNpp)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select S_USLUG.USLUG_VIDNACH_ID from S_USLUG where USLUG_NPP = :U "));
    q.setParam(QStringLiteral("U"), uslugNpp);
    q.open();
    // An unknown service gives 0, the same result as a stored 0.
    const int out = q.isEmpty() ? 0 : int(q.field(0).toInt());
    q.transaction()->commit();
    return out;
}

} // namespace accounttexts

// These wrappers need the application object with its main database open. The full and the short
// account address differ only in the last argument.
QString AccountAddress(int lsNpp) { return accounttexts::accountAddress(app().IBDatabase1, lsNpp, true); }
QString AccountAddressShort(int lsNpp) { return accounttexts::accountAddress(app().IBDatabase1, lsNpp, false); }
QString HouseAddressText(int adresNpp) { return accounttexts::houseAddress(app().IBDatabase1, adresNpp); }
QString OrganisationAddress() { return accounttexts::organisationAddress(app().IBDatabase1); }
QString PrevRegistrationAddress(int gilecNpp, int direction)
{
    return accounttexts::prevRegistrationAddress(app().IBDatabase1, gilecNpp, direction);
}
QString PayerShortName(int lsNpp) { return accounttexts::payerShortName(app().IBDatabase1, lsNpp); }
QString AccountNumber(int lsNpp) { return accounttexts::accountNumber(app().IBDatabase1, lsNpp); }
int ServiceCalcKind(int uslugNpp) { return accounttexts::serviceCalcKind(app().IBDatabase1, uslugNpp); }
