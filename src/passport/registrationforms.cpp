/*
 * Turns one resident's database rows into an ordered list of marks and texts for nine registration
 * forms, and runs a chosen form from the template check to the writing. The run collects the
 * user's answers in a FormChoices and hands it to that form's builder. The builder reads the
 * resident, follows the account key in that row to the flat, and adds history, provider, change of
 * name or organisation where the form has marks for them. Database rows are first copied into
 * plain structs, so a missing row becomes empty texts instead of an error. The order of the steps
 * matters, because some mark names are used twice in one form.
 */
#include "registrationforms.h"

#include "certificatesettings.h"
#include "marktexts.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "residentchoice.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <optional>

namespace passport {

namespace {

// A house, a flat or a history row: the names of its reference columns and
// its number-and-letter pairs. `found` is false when there was no row.
struct Place {
    bool found = false;
    QString state, region, district, city, street;
    // Kind 1 puts the name into the village mark. The default 0 counts as a town.
    int cityKind = 0;
    int house = 0, building = 0, structure = 0, flat = 0;
    QString houseLetter, buildingLetter, structureLetter, flatLetter;

    QString stateRegion() const { return found ? stateRegionText(state, region) : QString(); }
    QPair<QString, QString> settlement() const { return found ? settlementPair(city, cityKind) : QPair<QString, QString>(); }
    QString houseText() const { return found ? numberLetterText(house, houseLetter) : QString(); }
    // The forms have a box for the корпус and none for the строение: it goes
    // after the корпус ("4 А стр. 12"), so that no address loses it.
    QString buildingText() const
    {
        // Both halves go through numberLetterText first, so a missing корпус or строение arrives
        // as an empty text. With корпус 0 and строение 7 the box reads "стр. 7".
        return found ? buildingAndStructureText(numberLetterText(building, buildingLetter),
                                                numberLetterText(structure, structureLetter))
                     : QString();
    }
    // The корпус alone, for a form that writes the word "корпус" before it.
    QString onlyBuildingText() const { return found ? numberLetterText(building, buildingLetter) : QString(); }
    // Number 0 with a letter gives a text that starts with a blank, such as " А". A caller that
    // puts its own word before it has to trim.
    QString structureText() const { return found ? numberLetterText(structure, structureLetter) : QString(); }
    QString flatText() const { return found ? numberLetterText(flat, flatLetter) : QString(); }
};

// Inherits the address, so readPlaceNames can fill it like any other place and set the same found
// flag.
struct HistoryRow : Place {
    QDate registered; // JILREG_DATEREG
    QString document, particulars;
    QString documentText() const { return found ? registrationDocumentText(document, particulars) : QString(); }
};

// The resident's own row with the names of its references; also a provider.
struct ResidentRow {
    // Tells a resident that was not read from one whose columns are empty. The builders look at it
    // before they follow the account key, and declined() and names() give nothing without it.
    bool found = false;
    int account = 0;
    int provider = 0; // GILEC_GILECPRED_ID; 0 for no row
    QString surname, name, patronymic, birthText, citizenship, sex;
    QDate birth, registered, registeredUntil;
    Place birthPlace; // its street and numbers stay empty
    QString docKind, docSeries, docNumber, docIssuer;
    QDate docDate;

    QString declined() const
    {
        // Without the check a missing resident would still print " д.р. ", since
        // declinedResidentText writes that label even when the date is not known.
        return found ? declinedResidentText(surname, name, patronymic, birth) : QString();
    }
    QString names() const { return found ? fullName(surname, name, patronymic) : QString(); }
};

int number(const fb::Query &q, const char *column)
{
    return int(q.field(QString::fromLatin1(column)).toInt());
}

// The joins of the place books for the columns "<prefix>_GOSUD_ID" ... .
QString placeJoins(const QString &prefix)
{
    // The one argument replaces all four %1, so "ADRES" gives ADRES_GOSUD_ID = GOSUD_NPP and so
    // on. They are left joins: a reference that is not filled in leaves its name empty but keeps
    // the main row. The prefix becomes part of the SQL text, so pass a constant from the code and
    // not a value from the user.
    return QStringLiteral(" left join S_GOSUD on (%1_GOSUD_ID = GOSUD_NPP) "
                          " left join S_OBLAST on (%1_OBLAST_ID = OBLAST_NPP) "
                          " left join S_RAIONGOS on (%1_RAIONGOS_ID = RAIONGOS_NPP) "
                          " left join S_CITY on (%1_CITY_ID = CITY_NPP) ")
        .arg(prefix);
}

// The query must stand on a row and must select the five name columns under these names. The
// callers check isEmpty() first.
void readPlaceNames(const fb::Query &q, Place &p)
{
    // Means that the main row exists, not that a state or town was matched: with the left joins
    // the names may still be empty.
    p.found = true;
    p.state = text(q, "GOSUD_NAME");
    p.region = text(q, "OBLAST_NAME");
    p.district = text(q, "RAIONGOS_NAME");
    p.city = text(q, "CITY_NAME");
    p.cityKind = number(q, "CITY_GORODSELO");
}

// Reads the resident together with the names behind the reference keys. A key without a row gives
// a struct with its defaults: not found, account and provider 0, empty texts and invalid dates.
// The same function reads a provider, who is a row of the same table.
ResidentRow readResident(fb::Database &db, int key)
{
    ResidentRow r;
    // Declared before the query, so that on leaving the function the query is destroyed first and
    // the transaction after it. The other readers keep the same order.
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select GILEC_NOMLS_ID, GILEC_GILECPRED_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                            " GILEC_DATAROG, GILEC_DATAPROPIS, GILEC_DATAPROPISEND, GILEC_MESTOROJ, "
                            " GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_KEM, "
                            " GILEC_DOCUDLICHNOST_DATE, DOCUDLICHNOST_NAME, GRAJDANSTVO_NAME, POL_NAME, "
                            " GOSUD_NAME, OBLAST_NAME, RAIONGOS_NAME, CITY_NAME, CITY_GORODSELO "
                            " from T_GILEC "
                            " left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
                            " left join S_GRAJDANSTVO on (GILEC_GRAJDANSTVO_ID = GRAJDANSTVO_NPP) "
                            " left join S_POL on (GILEC_POL_ID = POL_NPP) ")
             + placeJoins(QStringLiteral("GILEC")) + QStringLiteral(" where GILEC_NPP = :G "));
    q.setParam(QStringLiteral("G"), key);
    q.open();
    if (!q.isEmpty()) {
        r.found = true;
        r.account = number(q, "GILEC_NOMLS_ID");
        r.provider = number(q, "GILEC_GILECPRED_ID");
        r.surname = text(q, "GILEC_NAMEF");
        r.name = text(q, "GILEC_NAMEI");
        r.patronymic = text(q, "GILEC_NAMEO");
        r.birth = date(q, "GILEC_DATAROG");
        r.registered = date(q, "GILEC_DATAPROPIS");
        r.registeredUntil = date(q, "GILEC_DATAPROPISEND");
        r.birthText = text(q, "GILEC_MESTOROJ");
        r.citizenship = text(q, "GRAJDANSTVO_NAME");
        r.sex = text(q, "POL_NAME");
        // The joins were built with the prefix GILEC, so these names belong to the place of birth
        // and not to the place where the resident lives now.
        readPlaceNames(q, r.birthPlace);
        r.docKind = text(q, "DOCUDLICHNOST_NAME");
        r.docSeries = text(q, "GILEC_DOCUDLICHNOST_SER");
        r.docNumber = text(q, "GILEC_DOCUDLICHNOST_NOMER");
        r.docIssuer = text(q, "GILEC_DOCUDLICHNOST_KEM");
        r.docDate = date(q, "GILEC_DOCUDLICHNOST_DATE");
    }
    // The values have been copied into the struct by now, so nothing reads from the query after
    // the commit.
    tr.commit();
    return r;
}

// The account's flat and its house; not found when the account has no row.
Place readFlat(fb::Database &db, int account)
{
    // Starts as not found. The builders call this function only with the account of a resident
    // that was read, and use an empty Place otherwise.
    Place p;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // The flat's number comes from the account and the rest from its house. T_ADRES has to be
    // joined before the street and the place books, because their conditions use its ADRES_
    // columns. An account without a house row is still found, with its flat number and an empty
    // address.
    q.setSql(QStringLiteral(" select LS_KW_CIFRA, LS_KW_BUKVA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                            " ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, STREET_NAME, "
                            " GOSUD_NAME, OBLAST_NAME, RAIONGOS_NAME, CITY_NAME, CITY_GORODSELO "
                            " from T_LS "
                            " left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                            " left join S_STREET on (ADRES_STREET_ID = STREET_NPP) ")
             + placeJoins(QStringLiteral("ADRES")) + QStringLiteral(" where LS_NPP = :LS "));
    q.setParam(QStringLiteral("LS"), account);
    q.open();
    if (!q.isEmpty()) {
        readPlaceNames(q, p);
        p.street = text(q, "STREET_NAME");
        p.house = number(q, "ADRES_DOM_CIFRA");
        p.houseLetter = text(q, "ADRES_DOM_BUKVA");
        p.building = number(q, "ADRES_KORPUS_CIFRA");
        p.buildingLetter = text(q, "ADRES_KORPUS_BUKVA");
        p.structure = number(q, "ADRES_STROEN_CIFRA");
        p.structureLetter = text(q, "ADRES_STROEN_BUKVA");
        p.flat = number(q, "LS_KW_CIFRA");
        p.flatLetter = text(q, "LS_KW_BUKVA");
    }
    tr.commit();
    return p;
}

// The latest history row of the resident by its date (of a direction, or of
// either for -1); not found when there is none.
HistoryRow readLatestHistory(fb::Database &db, int resident, int direction)
{
    // Direction 0 is what the arrival parts of the forms ask for, 1 the departure parts, and -1
    // drops the condition, so that the latest row of either kind counts.
    HistoryRow h;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // JILREG_DATEREG sorts first and the row key JILREG_NPP breaks ties: of two rows of the same
    // date with keys 5 and 9, row 9 comes last and is the one taken. Changing this order changes
    // which address and document are printed.
    q.setSql(QStringLiteral(" select T_JILREG.*, STREET_NAME, PRICHINAREG_NAME, "
                            " GOSUD_NAME, OBLAST_NAME, RAIONGOS_NAME, CITY_NAME, CITY_GORODSELO "
                            " from T_JILREG "
                            " left join S_STREET on (JILREG_STREET_ID = STREET_NPP) "
                            " left join S_PRICHINAREG on (JILREG_PRICHINAREG_ID = PRICHINAREG_NPP) ")
             + placeJoins(QStringLiteral("JILREG")) + QStringLiteral(" where JILREG_GILEC_ID = :G ")
             + (direction >= 0 ? QStringLiteral(" and JILREG_PRIBUBIT = :D ") : QString())
             + QStringLiteral(" order by JILREG_DATEREG, JILREG_NPP "));
    q.setParam(QStringLiteral("G"), resident);
    // The parameter :D is in the SQL text under this same condition. The two tests must stay
    // alike, or a parameter would be set that the query does not have, or be left unset.
    if (direction >= 0)
        q.setParam(QStringLiteral("D"), direction);
    q.open();
    if (!q.isEmpty()) {
        // The rows are in ascending order, so the latest one is at the end.
        q.last();
        readPlaceNames(q, h);
        h.street = text(q, "STREET_NAME");
        h.house = number(q, "JILREG_DOM_CIFRA");
        h.houseLetter = text(q, "JILREG_DOM_BUKVA");
        h.building = number(q, "JILREG_KORPUS_CIFRA");
        h.buildingLetter = text(q, "JILREG_KORPUS_BUKVA");
        h.structure = number(q, "JILREG_STROEN_CIFRA");
        h.structureLetter = text(q, "JILREG_STROEN_BUKVA");
        h.flat = number(q, "JILREG_KW_CIFRA");
        h.flatLetter = text(q, "JILREG_KW_BUKVA");
        h.document = text(q, "PRICHINAREG_NAME");
        h.particulars = text(q, "JILREG_DOCREGREKV");
        h.registered = date(q, "JILREG_DATEREG");
    }
    tr.commit();
    return h;
}

// The change-of-name text of the latest change; empty when there is none.
QString latestChangeOfName(fb::Database &db, int resident)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // Sorted by the date of the change and then by the key, so the last row is the latest change,
    // and the higher key wins on equal dates.
    q.setSql(QStringLiteral(" select GILSMENAFIO_NAMEF, GILSMENAFIO_NAMEI, GILSMENAFIO_NAMEO, GILSMENAFIO_DATAROG "
                            " from T_GILSMENAFIO where GILSMENAFIO_GILEC_ID = :G "
                            " order by GILSMENAFIO_DATAREG, GILSMENAFIO_NPP "));
    q.setParam(QStringLiteral("G"), resident);
    q.open();
    // Stays empty when the resident has no change of name. The builders then pass it on to
    // splitTwoMarks, and the marks for the change come out empty.
    QString out;
    if (!q.isEmpty()) {
        q.last();
        out = changeOfNameText(text(q, "GILSMENAFIO_NAMEF"), text(q, "GILSMENAFIO_NAMEI"), text(q, "GILSMENAFIO_NAMEO"),
                               date(q, "GILSMENAFIO_DATAROG"));
    }
    tr.commit();
    return out;
}

// The kinship of the provider's first relation row; nullopt when there is none.
std::optional<QString> firstRelation(fb::Database &db, int resident)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // The lowest NESDETI_NPP comes first, and that row is read without moving on. The relation's
    // name comes by a left join, so a row without a matching kinship still counts as a row.
    q.setSql(QStringLiteral(" select RODSTVO_NAME from T_NESDETI "
                            " left join S_POL on (NESDETI_POL_ID = POL_NPP) "
                            " left join S_RODSTVO on (NESDETI_RODSTVO_ID = RODSTVO_NPP) "
                            " where NESDETI_GILEC_ID = :G order by NESDETI_NPP "));
    q.setParam(QStringLiteral("G"), resident);
    q.open();
    // Keeps "no relation row" apart from "a row with an empty kinship". Form No. 6 adds a blank
    // and the text in the second case and nothing in the first.
    std::optional<QString> out;
    if (!q.isEmpty())
        out = text(q, "RODSTVO_NAME");
    tr.commit();
    return out;
}

// The organisation's name and its director for the forms. The found flag matters to the simple
// application, which writes a blank after the signature texts when there is a row.
struct Organisation {
    bool found = false;
    QString fullName, director, position;
};

Organisation readOrganisation(fb::Database &db)
{
    Organisation o;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // Where the table has several rows, the one with the lowest key is used.
    q.setSql(QStringLiteral(" select ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ from T_ASSIST "
                            " order by ASSIST_NPP "));
    q.open();
    if (!q.isEmpty()) {
        o.found = true;
        o.fullName = text(q, "ASSIST_NAMEFULL");
        o.director = text(q, "ASSIST_DIREKTOR");
        o.position = text(q, "ASSIST_DIREKTORDOLJ");
    }
    tr.commit();
    return o;
}

// Appends and does not look for an earlier step with the same mark. A form that uses a name twice
// relies on that, so do not replace this with a map.
void add(MarkSteps &steps, const QString &mark, const QString &value)
{
    steps.append({mark, value});
}

// Marks "[s1]" style from their numbers.
void add(MarkSteps &steps, std::initializer_list<const char *> marks, const QStringList &values)
{
    // Marks and values belong together by position, so callers must pass lists of the same length
    // and order. A date split in three needs three marks, and a text split over two marks needs
    // two.
    QStringList m;
    for (const char *x : marks)
        m << QString::fromLatin1(x);
    addSteps(steps, m, values);
}

// Empty texts for a group of marks that has nothing to show. Using it keeps the value list as long
// as the mark list: blanks(8) goes with eight marks.
QStringList blanks(int n)
{
    return QStringList(n, QString());
}

// The identity document's date of issue in the short form: empty when not
// later than 01.01.1900.
QString issueDate(const QDate &d)
{
    // The second test is needed because dateText would write 01.01.1900 itself. So 01.01.1900
    // gives an empty text here, and 02.01.1900 gives "02.01.1900".
    return isRealDate(d) && d > QDate(1900, 1, 1) ? dateText(d) : QString();
}

} // namespace

// Writes the address in one line, with a short word before each number. Town "Тула", street
// "Мира", house 12 "А", no корпус, строение 3 and flat 5 give "Тула Мира д. 12 А стр. 3 кв. 5".
// The строение stands last in the parameters but is printed before the flat. The blank between
// town and street is written even when both are empty, so a caller without a flat should not call
// this.
QString flatLine(const QString &city, const QString &street, int house, const QString &houseLetter, int building,
                 const QString &buildingLetter, int flat, const QString &flatLetter, int structure,
                 const QString &structureLetter)
{
    QString out = city + QLatin1Char(' ') + street;
    const auto part = [&out](const char *word, int n, const QString &letter) {
        // Number and letter are tested apart. Number 0 with the letter "Б" adds " Б" without the
        // word before it, and 0 without a letter adds nothing.
        if (n != 0)
            out += QString::fromUtf8(word) + QString::number(n);
        if (!letter.isEmpty())
            out += QLatin1Char(' ') + letter;
    };
    part(" д. ", house, houseLetter);
    part(" корп. ", building, buildingLetter);
    part(" стр. ", structure, structureLetter);
    part(" кв. ", flat, flatLetter);
    return out;
}

MarkSteps form1Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    // The limit and the cut differ here. A text of up to 58 characters stays whole in the first
    // mark. One of 60 is cut after character 50, and the second mark gets characters 51 to 60; if
    // that would split a word, the first mark gets 49 characters and "-", and the second starts at
    // character 50.
    add(s, {"[s1_1]", "[s1_2]"}, splitTwoMarks(c.destination, cuts::form1Destination));
    add(s, QStringLiteral("[s2]"), r.declined());
    add(s, {"[s3]", "[s4]", "[s5]"}, splitDate(r.registered));
    add(s, {"[s6]", "[s7]", "[s8]"}, splitDate(r.registeredUntil));
    add(s, {"[s9_1]", "[s9_2]"},
        splitTwoMarks(accounttexts::prevRegistrationAddress(db, c.resident, 0), cuts::form1ArrivedFrom));
    // A key below 1 means that no provider is recorded, and the query is skipped. The empty struct
    // then leaves the provider's document marks further down empty.
    const ResidentRow provider = r.provider < 1 ? ResidentRow() : readResident(db, r.provider);
    // The dash stands for "no provider recorded". A recorded key whose row does not exist gives an
    // empty text instead, because names() checks found.
    add(s, QStringLiteral("[s10]"), r.provider < 1 ? QStringLiteral("-") : provider.names());
    add(s, {"[s11_1]", "[s11_2]"},
        splitTwoMarks(readLatestHistory(db, c.resident, -1).documentText(), cuts::form1RegistrationDocument));
    // The account key comes from the resident's row, so without a resident there is nothing to
    // look up and the address marks are filled with empty texts.
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    add(s, {"[s12]", "[s13]", "[s14]", "[s15]", "[s16]"},
        {flat.city, flat.street, flat.houseText(), flat.buildingText(), flat.flatText()});
    add(s, {"[s17]", "[s18]", "[s19]", "[s20]"}, {r.docKind, r.docSeries, r.docNumber, r.docIssuer});
    add(s, {"[s21]", "[s22]", "[s23]"}, splitDate(r.docDate));
    add(s, {"[s24]", "[s25]", "[s26]", "[s27]"},
        {provider.docKind, provider.docSeries, provider.docNumber, provider.docIssuer});
    add(s, {"[s28]", "[s29]", "[s30]"}, provider.found ? splitDate(provider.docDate) : blanks(3));
    return s;
}

MarkSteps form2Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    // A reference into r, which lives until the end of the function.
    const Place &born = r.birthPlace;
    add(s, {"[s1]", "[s2]", "[s3_1]"}, {r.surname, r.name, r.patronymic});
    add(s, {"[s4]", "[s5_1]", "[s6]"}, splitDate(r.birth));
    add(s, {"[s7_1]", "[s8_1]"}, {r.citizenship, r.birthText});
    add(s, {"[s9_1]", "[s9_2]"}, splitTwoMarks(born.stateRegion(), cuts::form2BirthStateRegion));
    add(s, QStringLiteral("[s10]"), born.district);
    // Both marks are written, one of them empty: the name goes to the village mark for kind 1 and
    // to the town mark otherwise.
    add(s, {"[s11]", "[s12]"}, {born.settlement().first, born.settlement().second});
    add(s, QStringLiteral("[s13]"), r.sex);
    add(s, {"[s14]", "[s15]", "[s16]"}, splitDate(r.registered));
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    add(s, {"[s17]", "[s18]", "[s19]", "[s20]", "[s21]", "[s22]", "[s23]", "[s24]"},
        {flat.stateRegion(), flat.district, flat.settlement().first, flat.settlement().second, flat.street,
         flat.houseText(), flat.buildingText(), flat.flatText()});
    add(s, QStringLiteral("[s25]"), readOrganisation(db).fullName);
    add(s, {"[s26]", "[s27]", "[s28]"}, {r.docKind, r.docSeries, r.docNumber});
    add(s, {"[s29_1]", "[s29_2]"}, splitTwoMarks(r.docIssuer, cuts::form2IssuedBy));
    // The numbers of these marks do not follow their content: day, month and year of the
    // document's issue go to [s3], [s31] and [s7]. [s3_1] and [s7_1] above are other marks, for
    // the patronymic and the citizenship.
    add(s, {"[s3]", "[s31]", "[s7]"}, splitDate(r.docDate));

    // The latest arrival, direction 0. Its address goes to one of two groups of marks, depending
    // on whether the resident came from another town or moved within the same one.
    const HistoryRow arrival = readLatestHistory(db, c.resident, 0);
    const QStringList elsewhere{arrival.stateRegion(), arrival.district, arrival.settlement().first,
                                arrival.settlement().second, arrival.street, arrival.houseText(),
                                arrival.buildingText(), arrival.flatText()};
    const QStringList same{arrival.street, arrival.houseText(), arrival.buildingText(), arrival.flatText()};
    // A braced list held by auto is a std::initializer_list, and its array lives as long as this
    // variable. That is why the same list can be passed in several branches.
    const auto elsewhereMarks = {"[s32]", "[s33]", "[s34]", "[s35]", "[s36]", "[s37]", "[s38]", "[s39]"};
    const auto sameMarks = {"[s40]", "[s41]", "[s42]", "[s43]"};
    // Exactly one of three cases applies, and in each both groups get their steps: no arrival row
    // blanks all twelve marks, another town fills the eight, the same town fills the four.
    if (!arrival.found) {
        add(s, elsewhereMarks, blanks(8));
        add(s, sameMarks, blanks(4));
    } else if (arrival.city != flat.city) {
        // Reached when the town names differ as texts. Kind, region and state take no part in the
        // choice, and two empty names count as the same town.
        add(s, elsewhereMarks, elsewhere);
        add(s, sameMarks, blanks(4));
    } else {
        add(s, elsewhereMarks, blanks(8));
        add(s, sameMarks, same);
    }
    add(s, {"[s44_1]", "[s44_2]"}, splitTwoMarks(latestChangeOfName(db, c.resident), cuts::form2ChangeOfName));
    // The date of filling is written with always set, so that splitDate does not apply its lower
    // limit of 01.01.1900 to it.
    add(s, {"[s8]", "[s45]", "[s46]"}, splitDate(c.today, true));
    return s;
}

MarkSteps form6Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    add(s, {"[s1_1]", "[s1_2]"}, splitTwoMarks(c.destination, cuts::form6RegistrationAuthority));
    add(s, {"[s16_1]", "[s16_2]"}, splitTwoMarks(c.secondDestination, cuts::form6RemovalAuthority));
    const QString declined = r.declined();
    // The form has three places for the same declined name and date of birth, so the text is built
    // once.
    add(s, {"[s2]", "[s17]", "[s24]"}, {declined, declined, declined});
    const QString previous = accounttexts::prevRegistrationAddress(db, c.resident, 0);
    add(s, {"[s3_1]", "[s3_2]"}, splitTwoMarks(previous, cuts::form6PreviousAddress));
    QString provider;
    // Without a provider the text stays empty; form No. 1 writes a dash in that case. Otherwise it
    // is the provider's full name and, if there is a relation row, a blank and the kinship.
    if (r.provider >= 1) {
        provider = readResident(db, r.provider).names();
        // The relation is looked up by the provider's key, not by the key of the resident the form
        // is for.
        if (const auto relation = firstRelation(db, r.provider))
            provider += QLatin1Char(' ') + *relation;
    }
    add(s, {"[s4_1]", "[s4_2]"}, splitTwoMarks(provider, cuts::form6Provider));
    add(s, {"[s5_1]", "[s5_2]"},
        splitTwoMarks(readLatestHistory(db, c.resident, -1).documentText(), cuts::form6RegistrationDocument));
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    add(s, {"[s6]", "[s7]", "[s8]", "[s9]", "[s10]"},
        {flat.city, flat.street, flat.houseText(), flat.buildingText(), flat.flatText()});
    add(s, {"[s23_1]", "[s23_2]"},
        splitTwoMarks(accounttexts::accountAddress(db, r.account), cuts::form6AccountAddress));
    // The document kind goes whole into [s18_1], and its second mark is given an empty text.
    add(s, {"[s11]", "[s18_1]", "[s18_2]"}, {r.docKind, r.docKind, QString()});
    // The marks come in pairs, one for the registration part and one for the removal part, so each
    // value stands twice in a row. Keep the pairs together when adding one, or the later values
    // move to the wrong marks.
    add(s, {"[s12]", "[s19]", "[s13]", "[s20]", "[s14]", "[s21]", "[s15]", "[s22]"},
        {r.docSeries, r.docSeries, r.docNumber, r.docNumber, r.docIssuer, r.docIssuer, issueDate(r.docDate),
         issueDate(r.docDate)});
    // The same address as in [s3_1], with another cut. An address of 100 characters is over the
    // limit of 94 there, so it is split into 93 characters with "-" and the rest from character
    // 94. Here the limit is 106, and it stays whole in the first mark.
    add(s, {"[s25_1]", "[s25_2]"}, splitTwoMarks(previous, cuts::form6RemovedFrom));
    return s;
}

namespace {

// The resident's marks that forms No. 7 and 9 share.
void departureSheetResident(MarkSteps &s, const ResidentRow &r)
{
    // Adds [s1] to [s6] and stops there on purpose of the numbering: from [s7] on the two forms
    // differ, since form No. 7 puts the citizenship there and form No. 9 the state and region of
    // birth.
    add(s, {"[s1]", "[s2]", "[s3]"}, {r.surname, r.name, r.patronymic});
    add(s, {"[s4]", "[s5]", "[s6]"}, splitDate(r.birth));
}

} // namespace

MarkSteps form7Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    const Place &born = r.birthPlace;
    departureSheetResident(s, r);
    add(s, {"[s7]", "[s8]", "[s9]", "[s10]", "[s11]", "[s12]"},
        {r.citizenship, born.stateRegion(), born.district, born.settlement().first, born.settlement().second, r.sex});
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    add(s, {"[s13]", "[s14]", "[s15]", "[s16]", "[s17]", "[u1]", "[u2]", "[u3]"},
        {flat.stateRegion(), flat.district, flat.settlement().first, flat.settlement().second, flat.street,
         flat.houseText(), flat.buildingText(), flat.flatText()});

    // Direction 1, the latest departure. The choice between the two groups of marks below works as
    // for the arrival in form No. 2.
    const HistoryRow departure = readLatestHistory(db, c.resident, 1);
    // The house, building and flat have marks of their own series, [u4] to [u6], after the
    // street's [s22]. For a move within the town the street is in [s22_1] and the flat in [u7].
    const auto elsewhereMarks = {"[s18]", "[s19]", "[s20]", "[s21]", "[s22]", "[u4]", "[u5]", "[u6]"};
    const auto sameMarks = {"[s22_1]", "[s23]", "[s24]", "[u7]"};
    if (!departure.found) {
        add(s, elsewhereMarks, blanks(8));
        add(s, sameMarks, blanks(4));
    } else if (departure.city != flat.city) {
        add(s, elsewhereMarks,
            {departure.stateRegion(), departure.district, departure.settlement().first, departure.settlement().second,
             departure.street, departure.houseText(), departure.buildingText(), departure.flatText()});
        add(s, sameMarks, blanks(4));
    } else {
        add(s, elsewhereMarks, blanks(8));
        // The place of departure is in the resident's present town, so the street, house, building
        // and flat are enough.
        add(s, sameMarks, {departure.street, departure.houseText(), departure.buildingText(), departure.flatText()});
    }
    add(s, {"[s25_1]", "[s25_2]"}, splitTwoMarks(latestChangeOfName(db, c.resident), cuts::form7ChangeOfName));
    add(s, {"[s26]", "[s27]", "[s28]"}, {r.docKind, r.docSeries, r.docNumber});
    // The usual cut with 36: an issuer of 36 characters stays whole, and one of 37 gives 35
    // characters and "-", then characters 36 and 37.
    add(s, {"[s29]", "[s31]"}, splitTwoMarks(r.docIssuer, cuts::form7IssuedBy));
    add(s, {"[u8]", "[s32]", "[s33]"}, splitDate(r.docDate));
    add(s, {"[j1]", "[s34]", "[s35]"}, splitDate(c.today, true));
    return s;
}

MarkSteps form9Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    const Place &born = r.birthPlace;
    departureSheetResident(s, r);
    // The place of birth takes [s7] to [s10] here, one mark fewer than in form No. 7 before it,
    // because this form has no step for the citizenship.
    add(s, {"[s7]", "[s8]", "[s9]", "[s10]"},
        {born.stateRegion(), born.district, born.settlement().first, born.settlement().second});
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    // The town's name goes into one mark whatever its kind, so settlement() is not used. The marks
    // are out of numerical order, which does no harm because no name occurs twice in this form.
    add(s, {"[s16]", "[s17]", "[s18]", "[s19]", "[s20]"},
        {flat.city, flat.street, flat.houseText(), flat.buildingText(), flat.flatText()});
    add(s, {"[s11]", "[s12]", "[s13]", "[s14]"}, {r.docKind, r.docSeries, r.docNumber, r.docIssuer});
    return s;
}

MarkSteps form14Steps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    add(s, {"[s1_1]", "[s1_2]"}, splitTwoMarks(c.destination, cuts::form14Destination));
    add(s, QStringLiteral("[s1_3]"), QString());
    // Without the check a missing resident would leave a lone blank in the mark.
    const QString resident = r.found ? r.declined() + QLatin1Char(' ') + r.birthText : QString();
    add(s, {"[s2_1]", "[s2_2]"}, splitTwoMarks(resident, cuts::form14Resident));
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    // Passes the raw numbers and letters, not houseText() and the like, because flatLine adds its
    // own words and blanks. The check on found avoids the blank that flatLine writes between an
    // empty town and street.
    const QString line = flat.found ? flatLine(flat.city, flat.street, flat.house, flat.houseLetter, flat.building,
                                               flat.buildingLetter, flat.flat, flat.flatLetter, flat.structure,
                                               flat.structureLetter)
                                    : QString();
    add(s, {"[s3_1]", "[s3_2]"}, splitTwoMarks(line, cuts::form14Address));
    // The end of registration is written from 01.01.1900 on.
    add(s, {"[s4_1]", "[s4_2]", "[s4_3]"},
        isRealDate(r.registeredUntil) ? splitDate(r.registeredUntil, true) : blanks(3));
    // The destination is used a second time, here whole in one mark, while [s1_1] and [s1_2] above
    // share it after 35 characters.
    add(s, {"[s6]", "[s7]"}, {c.destination, QString()});
    add(s, {"[s8_1]", "[s8_2]", "[s8_3]"}, splitDate(c.today, true));
    return s;
}

MarkSteps simpleApplicationSteps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    // This form has single marks for the destination and, below, for the previous address and the
    // document, so no text is cut.
    add(s, {"[s1_1]", "[s2]"}, {c.destination, r.declined()});
    add(s, {"[s3]", "[s4]", "[s5]"}, splitDate(r.registered));
    add(s, {"[s6]", "[s7]", "[s8]"}, splitDate(r.registeredUntil));
    add(s, QStringLiteral("[s9_1]"), accounttexts::prevRegistrationAddress(db, c.resident, 0));
    add(s, QStringLiteral("[s11_1]"), readLatestHistory(db, c.resident, -1).documentText());
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    // The строение has its own word in this form, so the корпус is taken alone and not with
    // buildingText(). Trimming removes the leading blank that number 0 with a letter gives, which
    // would otherwise double the blank after "строение".
    const QString building = flat.onlyBuildingText(), structure = flat.structureText().trimmed();
    // The words travel inside the value, so an absent part leaves neither a word nor a gap. Корпус
    // 4 "А" and строение 12 give " корпус 4 А строение 12", and with neither the text is empty.
    const QString buildingPart = (building.isEmpty() ? QString() : QStringLiteral(" корпус ") + building) +
                                 (structure.isEmpty() ? QString() : QStringLiteral(" строение ") + structure);
    // [s15] and [s16] here, and [s17] in the next step, occur again at the end for the signature.
    // The position in the list is what tells the two uses apart, so these steps must stay before
    // the signature's.
    add(s, {"[s12]", "[s13]", "[s14]", "[s15]", "[s16]"},
        {flat.city, flat.street.isEmpty() ? QString() : QLatin1Char(' ') + flat.street, flat.houseText(),
         buildingPart, flat.flatText()});
    add(s, {"[s17]", "[s18]", "[s19]", "[s20]"}, {r.docKind, r.docSeries, r.docNumber, r.docIssuer});
    add(s, {"[s21]", "[s22]", "[s23]"}, splitDate(r.docDate));
    // Without an organisation row the signature marks print as nothing.
    const Organisation o = readOrganisation(db);
    // Adds a blank after each text, to part it from what follows. A row with an empty column
    // therefore gives one blank, and no row gives an empty text.
    const auto signature = [&o](const QString &v) { return o.found ? v + QLatin1Char(' ') : QString(); };
    add(s, {"[s15]", "[s16]", "[s17]"}, {signature(o.position), signature(o.fullName), signature(o.director)});
    return s;
}

MarkSteps form12pSteps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    // Eight marks for one date: 15.03.2021 gives "15", "Март", "0", "3", "2", "0", "2", "1". A
    // date that is not known gives eight empty texts, so the marks are still matched one to one.
    add(s, {"[s1_1]", "[s1_2]", "[s1_3]", "[s1_4]", "[s1_5]", "[s1_6]", "[s1_7]", "[s1_8]"},
        digitBoxDate(r.registered));
    add(s, {"[s2_1]", "[s2_2]", "[s2_3]", "[s2_4]", "[s2_5]", "[s2_6]", "[s2_7]", "[s2_8]"},
        digitBoxDate(r.registeredUntil));
    const HistoryRow arrival = readLatestHistory(db, c.resident, 0);
    // State and region have separate marks here, so the plain fields are used and not
    // stateRegion(). They are empty by default, so no check on found is needed.
    add(s, {"[s19]", "[s20]", "[s21]", "[s22]", "[s23]"},
        {arrival.state, arrival.region, arrival.district, arrival.settlement().first, arrival.settlement().second});
    // Kept in a variable because the same four names are used once more near the end.
    const auto yearMarks = {"[s24_1]", "[s24_2]", "[s24_3]", "[s24_4]"};
    add(s, yearMarks, arrival.found ? yearDigits(arrival.registered) : blanks(4));
    const Place &born = r.birthPlace;
    add(s, {"[s3]", "[s4]", "[s5]"}, {r.surname, r.name, r.patronymic});
    add(s, {"[s6_1]", "[s6_2]", "[s6_3]", "[s6_4]", "[s6_5]", "[s6_6]", "[s6_7]", "[s6_8]"}, digitBoxDate(r.birth));
    add(s, {"[s7]", "[s8]", "[s9]", "[s10]", "[s11]", "[s12]", "[s13]"},
        {born.state, born.region, born.district, born.settlement().first, born.settlement().second, r.citizenship,
         r.sex});
    // "[s15]" and "[s16]" stand twice: the date of registration takes the
    // first ones, the house's region and district the second ones.
    add(s, {"[s14]", "[s15]", "[s16]"}, splitDate(r.registered));
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    // Must come after the date of registration, which has used [s15] and [s16] already. Swapping
    // the two steps would exchange the region and district with the month and year.
    add(s, {"[s15]", "[s16]", "[s17]", "[s18]"},
        {flat.region, flat.district, flat.settlement().first, flat.settlement().second});
    // A second round for the year marks, now empty. It has to stay behind the step with the year
    // of arrival, or the empty texts would take that step's place.
    add(s, yearMarks, blanks(4));
    add(s, QStringLiteral("[s25]"), signerText());
    add(s, {"[s26_1]", "[s26_2]", "[s26_3]"}, splitDate(c.today, true));
    return s;
}

MarkSteps form12vSteps(fb::Database &db, const FormChoices &c)
{
    MarkSteps s;
    const ResidentRow r = readResident(db, c.resident);
    // The latest departure gives the place the resident left for, in the same five parts that form
    // No. 12P uses for the arrival.
    const HistoryRow departure = readLatestHistory(db, c.resident, 1);
    add(s, {"[s17]", "[s18]", "[s19]", "[s20]", "[s21]"},
        {departure.state, departure.region, departure.district, departure.settlement().first,
         departure.settlement().second});
    // These digits come from the resident's own date of registration, not from the departure row.
    add(s, {"[s21_1]", "[s21_2]", "[s21_3]", "[s21_4]"}, yearDigits(r.registered));
    const Place &born = r.birthPlace;
    add(s, {"[s1]", "[s2]", "[s3]"}, {r.surname, r.name, r.patronymic});
    add(s, {"[s4_1]", "[s4_2]", "[s4_3]", "[s4_4]", "[s4_5]", "[s4_6]", "[s4_7]", "[s4_8]"}, digitBoxDate(r.birth));
    // The last value is empty: [s11] gets no text, and the list still has seven values for its
    // seven marks.
    add(s, {"[s5]", "[s6]", "[s7]", "[s8]", "[s9]", "[s10]", "[s11]"},
        {born.state, born.region, born.district, born.settlement().first, born.settlement().second, r.citizenship,
         QString()});
    const Place flat = r.found ? readFlat(db, r.account) : Place();
    add(s, {"[s12]", "[s13]", "[s14]", "[s15]", "[s16]"},
        {flat.state, flat.region, flat.district, flat.settlement().first, flat.settlement().second});
    add(s, QStringLiteral("[s22]"), signerText());
    add(s, {"[s23_1]", "[s23_2]", "[s23_3]"}, splitDate(c.today, true));
    return s;
}

const QList<RegistrationFormCommand> &registrationFormCommands()
{
    using F = RegistrationForm;
    // Built on the first call and kept for the life of the program, so references and pointers to
    // its entries stay valid. A new form needs an entry here and a case in runRegistrationForm,
    // and a place in its conditions there if it asks for a destination. The object names are what
    // the menu gives its actions.
    static const QList<RegistrationFormCommand> list{
        {F::Form1, "N19", QStringLiteral("Форма № 1 - Заявление о регистрации по месту пребывания"),
         {QStringLiteral("forma1.rtf"), QStringLiteral("forma1")}},
        {F::Form2, "N22", QStringLiteral("Форма № 2 - Адресный листок прибытия"),
         {QStringLiteral("forma2.rtf"), QStringLiteral("forma2")}},
        {F::Form6, "N61", QStringLiteral("Форма № 6 - Заявление о регистрации по месту жительства"),
         {QStringLiteral("forma6.rtf"), QStringLiteral("forma6")}},
        {F::Form7, "N71", QStringLiteral("Форма № 7 - Адресный листок убытия"),
         {QStringLiteral("forma7.rtf"), QStringLiteral("forma7")}},
        {F::Form9, "N91", QStringLiteral("Форма № 9 - Карточка регистрации"),
         {QStringLiteral("forma9.rtf"), QStringLiteral("forma9")}},
        {F::Form14, "N141", QStringLiteral("Форма № 14 - Уведомление"),
         {QStringLiteral("forma14.rtf"), QStringLiteral("forma14")}},
        {F::SimpleApplication, "N24", QStringLiteral("Заявление о регистрации по месту пребывания (простая форма)"),
         {QStringLiteral("forma1_small.rtf"), QStringLiteral("forma1_small")}},
        {F::Form12P, "N121", QStringLiteral("Форма № 12П - Листок статистического учета прибытия"),
         {QStringLiteral("forma12p.rtf"), QStringLiteral("forma12p")}},
        {F::Form12V, "N122", QStringLiteral("Форма № 12В - Листок статистического учета выбытия"),
         {QStringLiteral("forma12v.rtf"), QStringLiteral("forma12v")}},
    };
    return list;
}

QString runRegistrationForm(RegistrationForm form, int lsNpp, QWidget *parent)
{
    // Points into the static list, so it is still valid when the form is written at the end.
    const RegistrationFormCommand *command = nullptr;
    for (const RegistrationFormCommand &c : registrationFormCommands())
        if (c.form == form)
            command = &c;
    // Checked before the questions, so that nobody fills in the dialogs for a form whose template
    // check fails. A form that is not in the list ends here too.
    if (!command || !checkTemplate(command->file, currentFolders(), parent))
        return {};

    using F = RegistrationForm;
    FormChoices choices;
    // Taken once, so one form carries one date even if the run passes midnight while a dialog is
    // open.
    choices.today = today();
    // The destination (or the two authorities of form No. 6) before the
    // resident; a cancel ends the command with nothing written.
    if (form == F::Form6) {
        const auto first = askDestination(QStringLiteral("Укажите орган регистрации места жительства"), parent);
        if (!first)
            return {};
        // A cancel here also drops the first answer, because both are stored only after the second
        // one is given.
        const auto second = askDestination(QStringLiteral("Укажите орган регистрации снятия с регистрации"), parent);
        if (!second)
            return {};
        choices.destination = *first;
        choices.secondDestination = *second;
    } else if (form == F::Form1 || form == F::Form14 || form == F::SimpleApplication) {
        const auto destination = askDestination(QStringLiteral("Укажите куда выдается справка"), parent);
        if (!destination)
            return {};
        choices.destination = *destination;
    }
    // The list of residents shows active ones, except for form No. 14, which offers all of them.
    fb::Database &db = app().IBDatabase1;
    // "Отмена" in the resident list goes on with key 0: the form comes out
    // with what does not depend on the resident.
    choices.resident =
        chooseResident(db, lsNpp, form == F::Form14 ? ResidentList::All : ResidentList::Active, parent).key;

    MarkSteps steps;
    // There is no default case, which lets a compiler warn about a form without a builder. Such a
    // form would reach the writing with an empty list of steps.
    switch (form) {
    case F::Form1: steps = form1Steps(db, choices); break;
    case F::Form2: steps = form2Steps(db, choices); break;
    case F::Form6: steps = form6Steps(db, choices); break;
    case F::Form7: steps = form7Steps(db, choices); break;
    case F::Form9: steps = form9Steps(db, choices); break;
    case F::Form14: steps = form14Steps(db, choices); break;
    case F::SimpleApplication: steps = simpleApplicationSteps(db, choices); break;
    case F::Form12P: steps = form12pSteps(db, choices); break;
    case F::Form12V: steps = form12vSteps(db, choices); break;
    }
    // Reached after a resident was chosen or the choice was cancelled; the earlier exits return an
    // empty text.
    return writeForm(command->file, steps, false, currentFolders(), parent);
}

} // namespace passport
