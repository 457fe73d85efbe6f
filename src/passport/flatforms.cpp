/*
 * Computes two papers of one flat, the flat card and the house book, as ordered lists of marks and
 * texts, and runs the commands that write them. Each command checks its template first, then asks
 * its dialogs, cuts the answers down to the rows the form holds, builds the steps and passes them
 * to writeForm. The step builders show no dialogs: they read the database in short transactions
 * and otherwise depend on their arguments alone. They add steps for unused rows and missing
 * records too, because writeForm is called here without clearing leftover marks, and a mark
 * without a step would stay in the copy.
 */
#include "flatforms.h"

#include "marktexts.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "platform/messages.h"
#include "residentchoice.h"
#include "shell/appcontext.h"

namespace passport {

namespace {

// Keeps a NULL column apart from a stored zero: NULL comes back as a null QVariant, which
// compactNumberText and areaText print as nothing, while a stored value travels on as text.
QVariant value(const fb::Query &q, const char *column)
{
    const fb::Value v = q.field(QString::fromLatin1(column));
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

// The region, ", " and the district of the region, either alone when the other is empty.
QString regionAndDistrict(const QString &region, const QString &district)
{
    // Region alone, district alone or both with the comma; the comma appears only when there is
    // text on either side of it.
    if (district.isEmpty())
        return region;
    return region.isEmpty() ? district : region + QStringLiteral(", ") + district;
}

// The latest date of issue of a resident's documents of one age band in the account.
QString latestDocumentDate(fb::Database &db, int account, int resident, int band)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select max(OBMENPASP_DOCUDLICHNOST_DATE) as D from T_OBMENPASP "
                            " where OBMENPASP_NOMLS_ID = :LS and OBMENPASP_GILEC_ID = :G and OBMENPASP_PERVL = :B "));
    q.setParam(QStringLiteral("LS"), account);
    q.setParam(QStringLiteral("G"), resident);
    q.setParam(QStringLiteral("B"), band);
    q.open();
    // max() returns one row even when no document matches, so isEmpty() does not tell whether
    // there was one. The empty box comes from dateText below, which turns a date that is not real
    // into an empty text.
    const QDate d = q.isEmpty() ? QDate() : date(q, "D");
    tr.commit();
    return dateText(d);
}

// The корпус box of the flat card and the house book: the корпус, and the
// строение after it, which neither form has a box for ("2 стр. 1"), as the
// registration forms write them, so a house of several buildings is told
// apart. The query reads ADRES_KORPUS_* and ADRES_STROEN_*.
QString buildingBoxText(const fb::Query &q)
{
    // Each half is compacted first, so a number 0 without a letter counts as absent: корпус 2 with
    // строение 0 gives "2", and корпус 0 with строение 1 gives "стр. 1".
    return buildingAndStructureText(compactNumberText(value(q, "ADRES_KORPUS_CIFRA"), text(q, "ADRES_KORPUS_BUKVA")),
                                    compactNumberText(value(q, "ADRES_STROEN_CIFRA"), text(q, "ADRES_STROEN_BUKVA")));
}

} // namespace

// Tells the clerk what to choose, reads the residents into two parallel lists and maps the ticked
// positions back to keys. With keys 7, 12, 30 and positions 0 and 2 ticked the result is 7, 30. A
// cancelled list and a list with nothing ticked both give an empty result, so callers cannot tell
// them apart.
QList<int> choosePeople(fb::Database &db, int accountKey, QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"), QStringLiteral("Укажите кого вывести в справку"), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    QStringList lines;
    // keys[i] belongs to lines[i]. Both must grow together in the loop below, or a tick would
    // select another resident.
    QList<int> keys;
    {
        // The enclosing block ends the transaction before the list is shown, so it does not stay
        // open while the clerk decides.
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        // The left joins keep residents whose kinship or TIPPROG code finds no row; inner joins
        // would drop them from the list.
        q.setSql(QStringLiteral(" select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_ARHIVE, "
                                " RODSTVO_NAME, TIPPROG_NAME from T_GILEC "
                                " left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
                                " left join S_TIPPROG on (GILEC_TIPPROG_ID = TIPPROG_NPP) "
                                " where GILEC_NOMLS_ID = :LS order by RODSTVO_ID, GILEC_NPP "));
        q.setParam(QStringLiteral("LS"), accountKey);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const int key = int(q.field(QStringLiteral("GILEC_NPP")).toInt());
            lines << residentItemText(text(q, "GILEC_NAMEF"), text(q, "GILEC_NAMEI"), text(q, "GILEC_NAMEO"), key,
                                      text(q, "TIPPROG_NAME"), text(q, "RODSTVO_NAME"),
                                      q.field(QStringLiteral("GILEC_ARHIVE")).toInt() == 1);
            keys << key;
        }
        tr.commit();
    }
    const std::optional<QList<int>> ticked = tickLines(lines, keys, false);
    QList<int> people;
    if (ticked)
        for (int i : *ticked)
            people << keys[i];
    return people;
}

// With 13 people and a fit of 10 the message reports 10 and 3, and the first ten come back in
// their old order. A list that fits is returned unchanged and without a message.
QList<int> keepFirst(const QList<int> &people, int fit, QWidget *parent)
{
    if (people.size() <= fit)
        return people;
    msg::show(QStringLiteral("Внимание"),
              QStringLiteral("В форму помещается %1 чел.; не выведено: %2 чел.").arg(fit).arg(people.size() - fit),
              msg::Icon::Warning, int(msg::Button::Ok), parent);
    return people.mid(0, fit);
}

// Builds the card block by block: resident, flat, organisation, document dates, person rows. The
// steps need not follow the order of the marks on the form, since applySteps searches from the
// document's start for each one.
MarkSteps form10Steps(fb::Database &db, const FlatCardChoices &c)
{
    MarkSteps steps;
    QString residentName;
    // Key 0 means that no resident was chosen. The name then stays empty, and the step after this
    // block still removes its mark.
    if (c.resident != 0) {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC where GILEC_NPP = :G "));
        q.setParam(QStringLiteral("G"), c.resident);
        q.open();
        if (!q.isEmpty())
            residentName = fullName(text(q, "GILEC_NAMEF"), text(q, "GILEC_NAMEI"), text(q, "GILEC_NAMEO"));
        tr.commit();
    }
    steps << MarkStep{QStringLiteral("[s12]"), residentName};

    // Nine empty texts to begin with, so an account that is not found still yields nine steps. The
    // list assigned below must also have nine entries in mark order, because the loop after it
    // pairs flat[0] with [s1] and so on up to flat[8] with [s9].
    QStringList flat(9);
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select LS_TELEFON, LS_GP, LS_KW_CIFRA, LS_KW_BUKVA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                " ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, "
                                " STREET_NAME, RAION_NAME, CITY_NAME, "
                                " OBLAST_NAME, RAIONGOS_NAME from T_LS "
                                " left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                                " left join S_STREET on (ADRES_STREET_ID = STREET_NPP) "
                                " left join S_RAION on (ADRES_RAION_ID = RAION_NPP) "
                                " left join S_CITY on (ADRES_CITY_ID = CITY_NPP) "
                                " left join S_OBLAST on (ADRES_OBLAST_ID = OBLAST_NPP) "
                                " left join S_RAIONGOS on (ADRES_RAIONGOS_ID = RAIONGOS_NPP) "
                                " where LS_NPP = :LS "));
        q.setParam(QStringLiteral("LS"), c.account);
        q.open();
        if (!q.isEmpty()) {
            flat = QStringList{text(q, "STREET_NAME"),
                               regionAndDistrict(text(q, "OBLAST_NAME"), text(q, "RAIONGOS_NAME")),
                               compactNumberText(value(q, "ADRES_DOM_CIFRA"), text(q, "ADRES_DOM_BUKVA")),
                               buildingBoxText(q),
                               compactNumberText(value(q, "LS_KW_CIFRA"), text(q, "LS_KW_BUKVA")),
                               text(q, "RAION_NAME"),
                               text(q, "LS_TELEFON"),
                               text(q, "CITY_NAME"),
                               areaText(value(q, "LS_GP"))};
        }
        tr.commit();
    }
    for (int i = 0; i < 9; ++i)
        steps << MarkStep{QStringLiteral("[s%1]").arg(i + 1), flat[i]};

    QString stock, organisation;
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select first 1 ASSIST_NAMEKR, TIPGILFOND_NAME from T_ASSIST "
                                " left join S_TIPGILFOND on (ASSIST_TIPGILFOND_ID = TIPGILFOND_NPP) "));
        q.open();
        // With an empty table both texts stay empty, and the steps below still remove [s10] and
        // [s11].
        if (!q.isEmpty()) {
            stock = text(q, "TIPGILFOND_NAME");
            organisation = text(q, "ASSIST_NAMEKR");
        }
        tr.commit();
    }
    steps << MarkStep{QStringLiteral("[s10]"), stock} << MarkStep{QStringLiteral("[s11]"), organisation};
    // The last argument is the OBMENPASP_PERVL value to match: 1 fills [s13] and 2 fills [s14].
    steps << MarkStep{QStringLiteral("[s13]"), latestDocumentDate(db, c.account, c.resident, 1)};
    steps << MarkStep{QStringLiteral("[s14]"), latestDocumentDate(db, c.account, c.resident, 2)};

    // Person rows use marks 15 to 24. The counter lives outside the loop because the clearing loop
    // goes on from where this one stops: three people fill 15 to 17, then 18 to 24 are emptied.
    int row = 15;
    // The second bound holds for callers that did not go through keepFirst; people beyond it are
    // dropped here without a message.
    for (int n = 0; n < c.people.size() && n < kFlatCardRows; ++n, ++row) {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_DATAPROPIS, "
                                " GILEC_DATAUB, RODSTVO_NAME from T_GILEC "
                                " left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) where GILEC_NPP = :G "));
        q.setParam(QStringLiteral("G"), c.people[n]);
        q.open();
        QStringList values(6);
        // Set before the lookup is tested, so a key without a resident row still prints its
        // number, with the other five columns empty.
        values[0] = QString::number(n + 1);
        if (!q.isEmpty()) {
            values[1] = text(q, "RODSTVO_NAME");
            values[2] = fullName(text(q, "GILEC_NAMEF"), text(q, "GILEC_NAMEI"), text(q, "GILEC_NAMEO"));
            values[3] = dateText(date(q, "GILEC_DATAROG"));
            values[4] = dateText(date(q, "GILEC_DATAPROPIS"));
            values[5] = dateText(date(q, "GILEC_DATAUB"));
        }
        tr.commit();
        // Columns count from 1 in the marks and from 0 in the list: the second person's full name,
        // values[2], goes to [s16_3].
        for (int k = 0; k < 6; ++k)
            steps << MarkStep{QStringLiteral("[s%1_%2]").arg(row).arg(k + 1), values[k]};
    }
    // Empty values remove the marks of the rows nobody fills. The bound must match the number of
    // person rows in the loop above.
    for (; row < 15 + kFlatCardRows; ++row)
        for (int k = 0; k < 6; ++k)
            steps << MarkStep{QStringLiteral("[s%1_%2]").arg(row).arg(k + 1), QString()};
    return steps;
}

// The template is checked before any dialog, so the clerk is not asked for choices that could not
// be printed. Neither dialog's answer ends the command: with no resident and no people chosen the
// card is still written, with those boxes empty.
QString runForm10(int lsNpp, QWidget *parent)
{
    if (!checkTemplate(kForm10, currentFolders(), parent))
        return {};
    fb::Database &db = app().IBDatabase1;
    FlatCardChoices c;
    c.account = lsNpp;
    c.resident = chooseResident(db, lsNpp, ResidentList::Active, parent).key;
    c.people = keepFirst(choosePeople(db, lsNpp, parent), kFlatCardRows, parent);
    return writeForm(kForm10, form10Steps(db, c), false, currentFolders(), parent);
}

namespace {

// Surname, name and patronymic with a blank between each, empty parts kept.
QString spacedName(const fb::Query &q)
{
    // Unlike fullName this trims and drops nothing. An empty name leaves two blanks side by side,
    // and three empty parts give just two blanks.
    return text(q, "GILEC_NAMEF") + QLatin1Char(' ') + text(q, "GILEC_NAMEI") + QLatin1Char(' ') + text(q, "GILEC_NAMEO");
}

// Joins the document's particulars into one line and leaves out the label together with an empty
// part. Series 1234 and number 567890 without an issuer or date give the document's name followed
// by " серия 1234 номер 567890".
QString documentLine(const fb::Query &q)
{
    QString out = text(q, "DOCUDLICHNOST_NAME");
    const QString series = text(q, "GILEC_DOCUDLICHNOST_SER"), number = text(q, "GILEC_DOCUDLICHNOST_NOMER"),
                  issuer = text(q, "GILEC_DOCUDLICHNOST_KEM");
    if (!series.isEmpty())
        out += QStringLiteral(" серия ") + series;
    if (!number.isEmpty())
        out += QStringLiteral(" номер ") + number;
    if (!issuer.isEmpty())
        out += QLatin1Char(' ') + issuer;
    const QDate issued = date(q, "GILEC_DOCUDLICHNOST_DATE");
    // Tested here although dateText would return an empty text anyway, because the blank in front
    // of it would still be added.
    if (isRealDate(issued))
        out += QLatin1Char(' ') + dateText(issued);
    return out;
}

} // namespace

// Reads the account first and lets LS_PRIVAT_ID choose the source: 4 and 9 list the rows of
// T_DOLI, anything else gives exactly one row. The first case may return an empty list or more
// owners than the form holds; cutting and warning are left to runForm11. One transaction and one
// query object serve both reads.
QList<QPair<QString, QString>> houseBookOwners(fb::Database &db, int account)
{
    QList<QPair<QString, QString>> owners;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select LS_PRIVAT_ID, LS_OP from T_LS where LS_NPP = :LS "));
    q.setParam(QStringLiteral("LS"), account);
    q.open();
    // -1 is neither 4 nor 9, so an account that is not found takes the single-owner branch.
    const int kind = q.isEmpty() ? -1 : int(q.field(QStringLiteral("LS_PRIVAT_ID")).toInt());
    // Taken out now because the query object is closed and given another statement below, after
    // which this row can no longer be read.
    const QString accountArea = q.isEmpty() ? QString() : areaText(value(q, "LS_OP"));
    q.close();
    if (kind == 4 || kind == 9) {
        q.setSql(QStringLiteral(" select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, DOLI_CHISL, DOLI_ZNAM, DOLI_OP "
                                " from T_DOLI left join T_GILEC on (DOLI_GILEC_ID = GILEC_NPP) "
                                " where DOLI_NOMLS_ID = :LS order by DOLI_NPP "));
        q.setParam(QStringLiteral("LS"), account);
        q.open();
        // A share of 1/3 with an area of 18.50 becomes "1/3 общ. пл.: 18,5". The left join keeps a
        // share whose resident is not found.
        for (q.first(); !q.eof(); q.next())
            owners << qMakePair(spacedName(q), text(q, "DOLI_CHISL") + QLatin1Char('/') + text(q, "DOLI_ZNAM") +
                                                   QStringLiteral(" общ. пл.: ") + areaText(value(q, "DOLI_OP")));
    } else {
        // The first payer who is not archived; the row is written even without one.
        q.setSql(QStringLiteral(" select first 1 GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                                " where GILEC_NOMLS_ID = :LS and GILEC_EPD = 1 and GILEC_ARHIVE <> 1 order by GILEC_NPP "));
        q.setParam(QStringLiteral("LS"), account);
        q.open();
        // The two blanks equal what spacedName gives for three empty parts. The single owner gets
        // the whole, 1/1, with the account's own area.
        owners << qMakePair(q.isEmpty() ? QStringLiteral("  ") : spacedName(q),
                            QStringLiteral("1/1 общ. пл.: ") + accountArea);
    }
    tr.commit();
    return owners;
}

// Builds the heading, the owner rows and the person rows in that order. The owners come in as an
// argument rather than being read here, so the caller can cut the list and warn beforehand.
MarkSteps form11Steps(fb::Database &db, const HouseBookChoices &c, const QList<QPair<QString, QString>> &owners)
{
    MarkSteps steps;
    // Four empty texts keep the loop below within bounds when the account is not found; the list
    // assigned later must keep the order of [s1] to [s4].
    QStringList flat(4);
    QString building;
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select LS_KW_CIFRA, LS_KW_BUKVA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, "
                                " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, STREET_NAME, "
                                " CITY_NAME, TIPCITY_NAME from T_LS "
                                " left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
                                " left join S_STREET on (ADRES_STREET_ID = STREET_NPP) "
                                " left join S_CITY on (ADRES_CITY_ID = CITY_NPP) "
                                " left join S_TIPCITY on (ADRES_TIPCITY_ID = TIPCITY_NPP) "
                                " where LS_NPP = :LS "));
        q.setParam(QStringLiteral("LS"), c.account);
        q.open();
        if (!q.isEmpty()) {
            // Held in a variable because the blank after the settlement type is added only when
            // there is a city name to follow it.
            const QString city = text(q, "CITY_NAME");
            flat = QStringList{compactNumberText(value(q, "ADRES_DOM_CIFRA"), text(q, "ADRES_DOM_BUKVA")),
                               compactNumberText(value(q, "LS_KW_CIFRA"), text(q, "LS_KW_BUKVA")),
                               text(q, "STREET_NAME"),
                               text(q, "TIPCITY_NAME") + (city.isEmpty() ? QString() : QLatin1Char(' ') + city)};
            building = buildingBoxText(q);
        }
        tr.commit();
    }
    for (int i = 0; i < 4; ++i)
        steps << MarkStep{QStringLiteral("[s%1]").arg(i + 1), flat[i]};
    // The book's heading names the building after the house.
    steps << MarkStep{QStringLiteral("[u1]"), building};

    // Owner rows use marks 5 to 9: two owners fill 5 and 6, and the loop after this one empties 7
    // to 9. Column 3 gets an empty value in filled rows as well.
    int row = 5;
    for (int n = 0; n < owners.size() && n < kHouseBookOwners; ++n, ++row)
        addSteps(steps,
                 {QStringLiteral("[s%1_1]").arg(row), QStringLiteral("[s%1_2]").arg(row),
                  QStringLiteral("[s%1_3]").arg(row), QStringLiteral("[s%1_4]").arg(row)},
                 {QString::number(n + 1), owners[n].first, QString(), owners[n].second});
    for (; row < 5 + kHouseBookOwners; ++row)
        for (int k = 1; k <= 4; ++k)
            steps << MarkStep{QStringLiteral("[s%1_%2]").arg(row).arg(k), QString()};

    // Person rows restart at mark 20 and run to 29, with seven columns each. They share the
    // ten-row limit of the flat card.
    row = 20;
    for (int n = 0; n < c.people.size() && n < kFlatCardRows; ++n, ++row) {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_MESTOROJ, GILEC_DATAROG, "
                                " GILEC_DATAPROPIS, GILEC_DATAUB, VOEN_NAME, DOCUDLICHNOST_NAME, "
                                " GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_KEM, "
                                " GILEC_DOCUDLICHNOST_DATE from T_GILEC "
                                " left join S_VOEN on (GILEC_VOEN_ID = VOEN_NPP) "
                                " left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID = DOCUDLICHNOST_NPP) "
                                " where GILEC_NPP = :G "));
        q.setParam(QStringLiteral("G"), c.people[n]);
        q.open();
        QStringList values(7);
        values[0] = QString::number(n + 1);
        // A key without a resident row keeps its running number and leaves the other six columns
        // empty.
        if (!q.isEmpty()) {
            values[1] = spacedName(q) + QStringLiteral(", ") + text(q, "GILEC_MESTOROJ");
            values[2] = dateText(date(q, "GILEC_DATAROG"));
            values[3] = text(q, "VOEN_NAME");
            values[4] = documentLine(q);
            values[5] = dateText(date(q, "GILEC_DATAPROPIS"));
            values[6] = dateText(date(q, "GILEC_DATAUB"));
        }
        tr.commit();
        for (int k = 0; k < 7; ++k)
            steps << MarkStep{QStringLiteral("[s%1_%2]").arg(row).arg(k + 1), values[k]};
    }
    // Same clearing as on the flat card; here k is already the column number in the mark, so
    // nothing is added to it.
    for (; row < 20 + kFlatCardRows; ++row)
        for (int k = 1; k <= 7; ++k)
            steps << MarkStep{QStringLiteral("[s%1_%2]").arg(row).arg(k), QString()};
    return steps;
}

// Owners are read, and their warning shown, before the clerk picks people. As with the flat card,
// an empty choice of people still produces a book.
QString runForm11(int lsNpp, QWidget *parent)
{
    if (!checkTemplate(kForm11, currentFolders(), parent))
        return {};
    fb::Database &db = app().IBDatabase1;
    QList<QPair<QString, QString>> owners = houseBookOwners(db, lsNpp);
    // form11Steps would drop the surplus silently, so the clerk is told here: seven owners give a
    // message with 5 and 2.
    if (owners.size() > kHouseBookOwners) {
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("В форму помещается собственников: %1; не выведено: %2.")
                      .arg(kHouseBookOwners)
                      .arg(owners.size() - kHouseBookOwners),
                  msg::Icon::Warning, int(msg::Button::Ok), parent);
        owners = owners.mid(0, kHouseBookOwners);
    }
    HouseBookChoices c;
    c.account = lsNpp;
    c.people = keepFirst(choosePeople(db, lsNpp, parent), kFlatCardRows, parent);
    return writeForm(kForm11, form11Steps(db, c, owners), false, currentFolders(), parent);
}

} // namespace passport
