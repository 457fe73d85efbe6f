/*
 * Turns the declared account fields into everything the account windows need: typed column
 * descriptions, captions, card groups, list queries, a blank card and the rules a card must meet.
 * Nearly all of it is derived from accountfields::all(), which is read once into accountColumns()
 * and then looked up by name. A card is a map from column name to value: newAccountCard fills it,
 * applyFieldRules corrects numbers silently, and invalidInput reports what has to be refused. The
 * list SQL is put together from an AccountQuery of columns and joins, to which the house, flag and
 * order clauses are appended as text.
 */
#include "accounts/accountrecord.h"

#include "platform/accountfields.h"
#include "platform/schema.h"

#include <QRegularExpression>

#include <algorithm>

namespace accounts {

namespace {

// The first matching test wins: a declared length makes a column text whatever its scale. Scales
// other than 4 and 2 fall through to Integer, so a new fractional scale would need its own case
// here.
ColumnKind kindOf(const schema::DeclaredColumn &c)
{
    if (c.length > 0)
        return ColumnKind::Text;
    if (c.type.startsWith(QLatin1String("DATE")))
        return ColumnKind::Date;
    if (c.scale == 4)
        return ColumnKind::Area;
    if (c.scale == 2)
        return ColumnKind::Money;
    return ColumnKind::Integer;
}

QList<AccountColumn> readAccountColumns()
{
    QList<AccountColumn> out;
    for (const accountfields::Field &f : accountfields::all()) {
        AccountColumn c;
        c.name = f.name();
        c.kind = kindOf(f.column);
        c.length = f.column.length;
        c.written = f.column.written;
        c.cardGroup = f.cardGroup;
        c.cardOrder = f.cardOrder;
        c.caption = f.cardCaption;
        c.listTitle = f.listTitle;
        c.bookStem = f.bookStem;
        out << c;
    }
    return out;
}

} // namespace

// Built on first use and never changed afterwards, so references and pointers to its elements,
// such as those accountColumn returns, stay valid until the program ends.
const QList<AccountColumn> &accountColumns()
{
    static const QList<AccountColumn> columns = readAccountColumns();
    return columns;
}

// Returns null for a name that is not declared, which columnKind and textLimit rely on for their
// defaults. The index holds positions in accountColumns(), so both must keep coming from the same
// list.
const AccountColumn *accountColumn(const QString &name)
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> h;
        for (qsizetype i = 0; i < accountColumns().size(); ++i)
            h.insert(accountColumns()[i].name, i);
        return h;
    }();
    const auto it = index.constFind(name);
    return it == index.constEnd() ? nullptr : &accountColumns()[*it];
}

// Keeps the declaration order, which also decides which refusal invalidInput reports first when
// several columns are wrong.
const QStringList &writtenColumns()
{
    static const QStringList cols = [] {
        QStringList out;
        for (const AccountColumn &c : accountColumns())
            if (c.written)
                out << c.name;
        return out;
    }();
    return cols;
}

// The account key is put in front by hand; the remaining columns and their order come from
// accountfields::listed.
QList<QPair<QString, QString>> accountListColumnsOf(const QList<accountfields::Field> &declaration)
{
    QList<QPair<QString, QString>> out{{QStringLiteral("LS_NPP"), QStringLiteral("Код")}};
    for (const accountfields::Field *f : accountfields::listed(declaration))
        out.append({f->readColumn(), f->listTitle});
    return out;
}

QList<QPair<QString, QString>> accountListColumns() { return accountListColumnsOf(accountfields::all()); }

const QStringList &serverFlagColumns()
{
    static const QStringList cols{"LS_ESTDOLI",   "LS_ESTLGOTI",  "LS_ESTKWSHET", "LS_ESTDOMSHET",
                                  "LS_ESTRUKPER", "LS_ESTSPRPER", "LS_ESTPRAVILA"};
    return cols;
}

// The second letter is given by its code, U+041F, the Cyrillic П, while the first is a Latin C. A
// Cyrillic С looks the same but makes a different string, and the flag filter compares the code
// exactly.
QString certificateFlagCode() { return QStringLiteral("C") + QChar(0x041F); }

namespace {

// The card's fields of one group in their order.
QList<CardField> cardGroup(const char *group)
{
    // Pointers into the static column list, so sorting moves no column data and leaves
    // accountColumns() in its declared order.
    QList<const AccountColumn *> in;
    for (const AccountColumn &c : accountColumns())
        if (c.cardGroup == QLatin1String(group))
            in << &c;
    // Stable, so fields with an equal cardOrder stay in declaration order.
    std::stable_sort(in.begin(), in.end(),
                     [](const AccountColumn *a, const AccountColumn *b) { return a->cardOrder < b->cardOrder; });
    QList<CardField> out;
    for (const AccountColumn *c : std::as_const(in))
        out.append({c->name, c->caption});
    return out;
}

} // namespace

QList<CardField> cardMainFields() { return cardGroup("main"); }
QList<CardField> cardYesNoFields() { return cardGroup("yesno"); }
QList<CardField> cardMoreFields() { return cardGroup("more"); }
QList<CardField> cardInfoFields() { return cardGroup("info"); }
QList<CardField> cardLookupFields()
{
    QList<CardField> out;
    // Drops the three characters at each end: LS_ADRES_ID has 11 characters, so mid(3, 5) leaves
    // ADRES. A lookup column must therefore have exactly this prefix and suffix.
    for (const CardField &f : cardGroup("lookup"))
        out.append({f.column.mid(3, f.column.size() - 6), f.caption}); // LS_<stem>_ID
    return out;
}

// A column without a caption here is answered with its own name, so a message can still say which
// field it means.
QString cardCaption(const QString &column)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        for (const auto &group : {cardMainFields(), cardYesNoFields(), cardMoreFields(), cardInfoFields()}) {
            // Starts empty for each group, so a caption is never carried over from the last field
            // of the group before. Within a group it passes along a whole run of fields without
            // captions.
            QString previous;
            for (const CardField &f : group) {
                QString caption = f.caption;
                // The letter beside a number is part of it.
                if (caption.isEmpty())
                    caption = previous;
                h.insert(f.column, caption);
                previous = caption;
            }
        }
        // A lookup answers under two names, the book's name column and the key column: stem ADRES
        // gives ADRES_NAME and LS_ADRES_ID.
        for (const CardField &f : cardLookupFields()) {
            h.insert(f.column + QStringLiteral("_NAME"), f.caption);
            h.insert(QStringLiteral("LS_") + f.column + QStringLiteral("_ID"), f.caption);
        }
        for (const AccountColumn &c : accountColumns())
            if (c.cardGroup == QLatin1String("own"))
                h.insert(c.name, c.caption);
        h.insert(QStringLiteral("LS_NPP"), QStringLiteral("Код"));
        // Copies a caption entered above, so it has to stay after the loops that fill the map.
        h.insert(QStringLiteral("ADRES_NAME"), h.value(QStringLiteral("LS_ADRES_ID")));
        return h;
    }();
    return captions.value(column, column);
}

// An undeclared column counts as Integer, so callers need no null check.
ColumnKind columnKind(const QString &c)
{
    const AccountColumn *col = accountColumn(c);
    return col ? col->kind : ColumnKind::Integer;
}

// Zero stands for both a column that is not text and one that is not declared.
int textLimit(const QString &c)
{
    const AccountColumn *col = accountColumn(c);
    return col ? col->length : 0;
}

// Gives each written column an empty value of its kind first, then overrides some of them; the
// overrides must come after the loop or it would reset them.
Card newAccountCard(fb::Database &main)
{
    Card card;
    for (const QString &c : writtenColumns()) {
        switch (columnKind(c)) {
        case ColumnKind::Text: card[c] = QString(); break;
        case ColumnKind::Area: card[c] = Decimal(0, 4); break;
        case ColumnKind::Money: card[c] = Decimal(0, 2); break;
        case ColumnKind::Date: card[c] = fb::Value(); break;
        // Keys start at -1, meaning nothing chosen, while plain numbers start at 0.
        case ColumnKind::Integer: card[c] = c.endsWith(QLatin1String("_ID")) ? -1 : 0; break;
        }
    }
    for (const char *yes : {"LS_LIFT", "LS_MUSPR", "LS_GW", "LS_GAZ", "LS_ELECTRO", "LS_VODOPROVOD", "LS_KANALIZACIA",
                            "LS_CENTROTOPL", "LS_VANNADUH", "LS_SUZELRAZ"})
        card[QString::fromLatin1(yes)] = 1;
    for (const char *no : {"LS_VOENGOR", "LS_AVARIAKW", "LS_ZAS", "LS_DOBROV", "LS_SPECNACH"})
        card[QString::fromLatin1(no)] = 0;
    // These start at -1, neither yes nor no. calculatedByShares tests LS_RASCHETDOLI for exactly
    // 1, so a new card does not count as calculated by shares because of it.
    for (const char *open : {"LS_DRUGGIL", "LS_RASCHETDOLI", "LS_EXISTSUBSID"})
        card[QString::fromLatin1(open)] = -1;
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 ASSIST_GCJS_ID, ASSIST_TIPGILFOND_ID from T_ASSIST order by ASSIST_NPP"));
    q.open();
    // With no row in T_ASSIST both keys keep what the loop gave them; a null field in the row
    // becomes -1.
    if (!q.isEmpty()) {
        card[QStringLiteral("LS_GCJS_ID")] = q.field(0).isNull() ? -1 : int(q.field(0).toInt());
        card[QStringLiteral("LS_TIPGILFOND_ID")] = q.field(1).isNull() ? -1 : int(q.field(1).toInt());
    }
    q.transaction()->commit();
    return card;
}

namespace {
qint64 intOf(const Card &card, const char *c) { return card.value(QString::fromLatin1(c)).toInt(); }
Decimal decOf(const Card &card, const char *c) { return card.value(QString::fromLatin1(c)).toDecimal(4); }
} // namespace

// Shares the area ops out in the proportion gp to gps: 60 with 20 of 40 gives 30. Multiplying
// before dividing leaves only one step that can lose digits. A zero gps has no proportion, so the
// current area is kept and no division by zero occurs.
Decimal accountTotalArea(const Decimal &ops, const Decimal &gp, const Decimal &gps, const Decimal &current)
{
    if (gps.isZero())
        return current;
    return Decimal::divide(ops * gp, gps, 4);
}

// Changes the card in place and reports nothing. With withArea false LS_OP is left as it stands.
void applyFieldRules(Card &card, bool withArea)
{
    for (const char *c : {"LS_KOMKV", "LS_RAD", "LS_ANT", "LS_PD_CIFRA", "LS_KW_CIFRA", "LS_ETAG_CIFRA", "LS_KPROG",
                          "LS_KVPROG", "LS_KVVIB", "LS_KOMLS"})
        if (intOf(card, c) < 0)
            card[QString::fromLatin1(c)] = 0;
    // The caps must follow the clamping above. With LS_KPROG -1 and LS_KVVIB 3, LS_KPROG is first
    // raised to 0 and LS_KVVIB then lowered to 0; the other way round LS_KVVIB would take the -1.
    if (intOf(card, "LS_KVVIB") > intOf(card, "LS_KPROG"))
        card[QStringLiteral("LS_KVVIB")] = intOf(card, "LS_KPROG");
    if (intOf(card, "LS_KOMLS") > intOf(card, "LS_KOMKV"))
        card[QStringLiteral("LS_KOMLS")] = intOf(card, "LS_KOMKV");
    // Every area and value that cannot be negative clamps itself.
    for (const char *c : {"LS_KUHN", "LS_SUZEL", "LS_VANNA", "LS_TUALET", "LS_BALKON", "LS_KARRIDOR_PL", "LS_GP_PROJ"})
        if (decOf(card, c).isNegative())
            card[QString::fromLatin1(c)] = Decimal(0, 4);
    for (const char *c : {"LS_SUMMPAI", "LS_BALANSST", "LS_BALANSSTIS"})
        if (card.value(QString::fromLatin1(c)).toDecimal(2).isNegative())
            card[QString::fromLatin1(c)] = Decimal(0, 2);
    if (withArea)
        card[QStringLiteral("LS_OP")] = accountTotalArea(decOf(card, "LS_OPS"), decOf(card, "LS_GP"), decOf(card, "LS_GPS"),
                                                     decOf(card, "LS_OP"));
}

fieldrules::Kind columnRule(const QString &column)
{
    if (column == QLatin1String("LS_KODPAY") || column == QLatin1String("LS_TELEFON"))
        return fieldrules::Kind::Digits;
    return fieldrules::Kind::None;
}

QHash<QString, int> textLimits()
{
    QHash<QString, int> out;
    for (const AccountColumn &c : accountColumns())
        if (c.length > 0)
            out.insert(c.name, c.length);
    return out;
}

// Returns the first refusal found, or an empty string when the card passes. It leaves the card
// unchanged.
QString invalidInput(const Card &card)
{
    for (const QString &c : writtenColumns()) {
        // Columns of other kinds are checked as empty text, so their numbers and dates never reach
        // the text rules.
        const QString text = columnKind(c) == ColumnKind::Text ? card.value(c).toString() : QString();
        if (const QString r = fieldrules::lengthRefusal(cardCaption(c), text, textLimit(c)); !r.isEmpty())
            return r;
        if (const QString r = fieldrules::textRefusal(columnRule(c), cardCaption(c), text); !r.isEmpty())
            return r;
    }
    // Checks the upper end only: 999 passes, 1000 is refused. Negative values are raised to 0 by
    // applyFieldRules instead.
    for (const char *c : {"LS_PD_CIFRA", "LS_KW_CIFRA", "LS_ETAG_CIFRA"})
        if (intOf(card, c) > 999)
            return QStringLiteral("Поле \"%1\": не более трех цифр.").arg(cardCaption(QString::fromLatin1(c)));
    return {};
}

bool isShareContract(int privatId) { return privatId == 4 || privatId == 9; }

// Either condition is enough: a share contract counts even when LS_RASCHETDOLI is 0 or -1.
bool calculatedByShares(const Card &card)
{
    return isShareContract(int(intOf(card, "LS_PRIVAT_ID"))) || intOf(card, "LS_RASCHETDOLI") == 1;
}

// Ends after the joins with a space and has no where or order clause, so callers can append
// further joins first and conditions after them.
QString AccountQuery::sql() const
{
    return QStringLiteral(" select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from T_LS ") +
           joins.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

// Adds the name column and its join together, since one without the other breaks the query. A name
// already selected is skipped: stem STREET adds nothing to the list query, which has STREET_NAME
// from the address joins, and so the book is not joined twice.
void AccountQuery::addBookName(const QString &stem)
{
    const QString name = stem + QStringLiteral("_NAME");
    if (columns.contains(name))
        return;
    columns << name;
    joins << accountfields::bookJoin(stem);
}

AccountQuery accountListQuery() { return accountListQueryOf(accountfields::all()); }

AccountQuery accountListQueryOf(const QList<accountfields::Field> &declaration)
{
    AccountQuery q;
    q.columns = QStringList{
        QStringLiteral("T_LS.*"),
        QStringLiteral("T_ADRES.ADRES_DOM_CIFRA"),     QStringLiteral("T_ADRES.ADRES_DOM_BUKVA"),
        QStringLiteral("T_ADRES.ADRES_KVARTAL_CIFRA"), QStringLiteral("T_ADRES.ADRES_KVARTAL_BUKVA"),
        QStringLiteral("T_ADRES.ADRES_KORPUS_CIFRA"),  QStringLiteral("T_ADRES.ADRES_KORPUS_BUKVA"),
        QStringLiteral("T_ADRES.ADRES_STROEN_CIFRA"),  QStringLiteral("T_ADRES.ADRES_STROEN_BUKVA"),
        QStringLiteral("STREET_NAME"),                 QStringLiteral("TIPSTREET_NAME")};
    // Each join uses a column of the one before, so the order is fixed. Left joins keep an account
    // in the list even when its house or street is not found.
    q.joins = QStringList{QStringLiteral("left join T_ADRES on (LS_ADRES_ID=ADRES_NPP)"),
                          QStringLiteral("left join S_STREET on (ADRES_STREET_ID=STREET_NPP)"),
                          QStringLiteral("left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP)")};
    // A book's key the list shows by the book's name.
    for (const accountfields::Field &f : declaration)
        if (!f.listTitle.isEmpty() && !f.bookStem.isEmpty())
            q.addBookName(f.bookStem);
    return q;
}

// An empty function adds every book of the card. Otherwise a book is added only if the function
// accepts its table, S_ followed by the stem.
void addCardBookNames(AccountQuery &query, const std::function<bool(const QString &table)> &has)
{
    for (const CardField &l : cardLookupFields())
        if (!has || has(QStringLiteral("S_") + l.column))
            query.addBookName(l.column);
}

QString AccountListSql() { return accountListQuery().sql(); }

// The position of a filter here is its position in the ticked list, so reordering the entries
// changes which tick sets which condition.
const QList<FlagFilter> &flagFilters()
{
    static const QList<FlagFilter> f{
        {QStringLiteral("Л.с. с долями"), "LS_ESTDOLI", QStringLiteral("Д")},
        {QStringLiteral("Л.с. с льготами"), "LS_ESTLGOTI", QStringLiteral("Л")},
        {QStringLiteral("Л.с. с кв.счетч."), "LS_ESTKWSHET", QStringLiteral("КС")},
        {QStringLiteral("Л.с. с дом.счетч."), "LS_ESTDOMSHET", QStringLiteral("ДС")},
        {QStringLiteral("Л.с. с руч.пер"), "LS_ESTRUKPER", QStringLiteral("РП")},
        {QStringLiteral("Л.с. со справк. на перер."), "LS_ESTSPRPER", certificateFlagCode()},
        {QStringLiteral("Л.с. с правилами распр. услуг"), "LS_ESTPRAVILA", QStringLiteral("ПР")},
    };
    return f;
}

namespace {
// The flag codes are fixed texts of the program, never user input.
QString flagConditions(const QList<bool> &ticked)
{
    // Conditions are joined with "and", so an account must carry all the ticked flags. A shorter
    // ticked list leaves the remaining filters off; with only the first ticked the result is " and
    // (LS_ESTDOLI= 'Д') ".
    QString out;
    const auto &f = flagFilters();
    for (int i = 0; i < f.size() && i < ticked.size(); ++i)
        if (ticked[i])
            out += QStringLiteral(" and (%1= '%2') ").arg(QString::fromLatin1(f[i].column), f[i].code);
    return out;
}
const QString kOrder = QStringLiteral(" ORDER BY  LS_KW_CIFRA, LS_KW_BUKVA ");
} // namespace

// The flag conditions begin with "and", so they must follow the house condition, which is always
// present. The key is an int, so only digits and a sign can enter the text.
QString houseListSql(int houseKey, const QList<bool> &ticked)
{
    return AccountListSql() + QStringLiteral(" where  (LS_ADRES_ID= '%1') ").arg(houseKey) + flagConditions(ticked) +
           kOrder;
}

selections::SqlPart selectionListSql(int houseKey, int userId, const QList<bool> &ticked, bool conditionsEmpty)
{
    // Without conditions the list covers the accounts of all houses; the house key, the user and
    // the ticked flags are not used, and there are no parameters to bind.
    if (conditionsEmpty)
        return {AccountListSql() + kOrder, {}};
    // Only the current user's list: another user's list is no business of
    // this window, and an inner join lists real accounts only.
    const selections::SqlPart join = selections::selectionJoin(QStringLiteral("LS_NPP"), userId);
    // The selection's join has to stand between the query's own joins and the where clause. Its
    // parameters travel with the text, and the caller must bind them when opening the query.
    return {AccountListSql() + join.sql + QStringLiteral(" where (LS_ADRES_ID= '%1') ").arg(houseKey) +
                flagConditions(ticked) + kOrder,
            join.params};
}

} // namespace accounts
