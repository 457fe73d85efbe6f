/*
 * Turns the rules of a certificate into database work through one table, characteristics(), from
 * which the write, the read, the starting values and the substitution on the account all derive
 * their column names. A record travels as a CertificateValues map: newCertificate() fills one,
 * writeCertificate() binds it to the stored procedure in the order of certificateColumns(), and
 * readCertificate() brings it back with the names joined in. The small queries beside them feed
 * the editor's lists and the rules on people counts. deleteRecalculation() stands apart: it
 * removes the results of a certificate and then has the account's amounts due rebuilt.
 */
#include "certificates/certificaterecord.h"

#include "billing/moneyguard.h"
#include "billing/rebuildamountsdue.h"
#include "refbooks/usagecheck.h"

namespace certificates {

namespace {

using F = CharacteristicForm;

// List position and tabRow are independent: LIFT is the twenty-first entry but stands in row 3 of
// the second column. Counts and references together fill rows 0 to 19 of the first column, yes/no
// values rows 0 to 14 of the second, so a new entry needs a free row in its own column as well as
// the right place in the list.
QList<Characteristic> makeCharacteristics()
{
    // The order T_SPRAVKI_I takes them; tabRow is the place in the tab, where
    // counts and references share the first column and yes/no the second.
    return {
        {QStringLiteral("RAD"), QStringLiteral("Количество радиоточ."), F::Count, 0},
        {QStringLiteral("ANT"), QStringLiteral("Количество антенн"), F::Count, 1},
        {QStringLiteral("FORMASOBSTV"), QStringLiteral("Форма собс-ти"), F::Reference, 7},
        {QStringLiteral("TIPGILFOND"), QStringLiteral("Тип жилфонда"), F::Reference, 6},
        {QStringLiteral("SDELKA"), QStringLiteral("Сделка"), F::Reference, 5},
        {QStringLiteral("TIPKW"), QStringLiteral("Тип заселения"), F::Reference, 4},
        {QStringLiteral("PRIVAT"), QStringLiteral("Тип договора"), F::Reference, 2},
        {QStringLiteral("PRVTORJIL"), QStringLiteral("Вторжилье"), F::Reference, 3},
        {QStringLiteral("IZNOS"), QStringLiteral("Износ"), F::Reference, 8},
        {QStringLiteral("TIPDOMA"), QStringLiteral("Тип дома"), F::Reference, 10},
        {QStringLiteral("ETAJNOST"), QStringLiteral("Тип этажа"), F::Reference, 13},
        {QStringLiteral("PLITA"), QStringLiteral("Тип плиты"), F::Reference, 12},
        {QStringLiteral("VUSOTAPOTOLKA"), QStringLiteral("Потолок"), F::Reference, 14},
        {QStringLiteral("NADCHEMNAHODKW"), QStringLiteral("Располож. кв-ры"), F::Reference, 11},
        {QStringLiteral("ZONA"), QStringLiteral("Тип зоны"), F::Reference, 9},
        {QStringLiteral("BALKON"), QStringLiteral("Балкон"), F::Reference, 15},
        {QStringLiteral("GKOL"), QStringLiteral("Тип газ. колонки"), F::Reference, 16},
        {QStringLiteral("SHEMAVODA"), QStringLiteral("Схема вод-ния"), F::Reference, 17},
        {QStringLiteral("TIPZU"), QStringLiteral("Тип ЗУ"), F::Reference, 18},
        {QStringLiteral("KOLVOKANALTV"), QStringLiteral("Каналы ТВ"), F::Reference, 19},
        {QStringLiteral("LIFT"), QStringLiteral("Лифт"), F::YesNo, 3},
        {QStringLiteral("MUSPR"), QStringLiteral("Мусоропровод"), F::YesNo, 4},
        {QStringLiteral("GW"), QStringLiteral("Горячая вода"), F::YesNo, 5},
        {QStringLiteral("ELECTRO"), QStringLiteral("Электроснабжение"), F::YesNo, 7},
        {QStringLiteral("VODOPROVOD"), QStringLiteral("Водопровод"), F::YesNo, 9},
        {QStringLiteral("KANALIZACIA"), QStringLiteral("Канализация"), F::YesNo, 10},
        {QStringLiteral("CENTROTOPL"), QStringLiteral("Центр. отопление"), F::YesNo, 11},
        {QStringLiteral("VANNADUH"), QStringLiteral("Ванна/душ"), F::YesNo, 12},
        {QStringLiteral("SUZELRAZ"), QStringLiteral("Раздельный сануз."), F::YesNo, 13},
        {QStringLiteral("GAZ"), QStringLiteral("Газопровод"), F::YesNo, 6},
        {QStringLiteral("VOENGOR"), QStringLiteral("Военный городок"), F::YesNo, 8},
        {QStringLiteral("DRUGGIL"), QStringLiteral("Есть еще жилье"), F::YesNo, 14},
        {QStringLiteral("ZAS"), QStringLiteral("Закрытый л/с"), F::YesNo, 0},
        {QStringLiteral("AVARIAKW"), QStringLiteral("Аварийная кв-ра"), F::YesNo, 1},
        {QStringLiteral("EXISTSUBSID"), QStringLiteral("Наличие субсидий"), F::YesNo, 2},
    };
}

// The total is 14 leading columns, two for each of the 35 characteristics and two closing ones: 14
// + 70 + 2 = 86. The closing pair sits after the characteristics because the procedure takes it
// last.
QStringList makeColumns()
{
    QStringList c{QStringLiteral("SPRAVKI_NOMLS_ID"),      QStringLiteral("SPRAVKI_SPRAVKA"),
                  QStringLiteral("SPRAVKI_DATBEG"),        QStringLiteral("SPRAVKI_DATEND"),
                  QStringLiteral("SPRAVKI_DATREG"),        QStringLiteral("SPRAVKI_GILECKOMU_ID"),
                  QStringLiteral("SPRAVKI_LUDIPERTIP_ID"), QStringLiteral("SPRAVKI_GOST"),
                  QStringLiteral("SPRAVKI_LUDIKOL"),       QStringLiteral("SPRAVKI_TYPE"),
                  QStringLiteral("SPRAVKI_GILEC"),         QStringLiteral("SPRAVKI_USLUG"),
                  QStringLiteral("SPRAVKI_LGOT"),          QStringLiteral("SPRAVKI_LSHAR")};
    // The tick goes before its value, so RAD adds CHECK_SPRAVKI_RAD and then SPRAVKI_RAD1.
    for (const Characteristic &ch : characteristics())
        c << ch.checkColumn() << ch.valueColumn();
    c << QStringLiteral("SPRAVKI_LUDIPERTIP_NOGILEC") << QStringLiteral("SPRAVKI_LUDIPERTIP_GILEC");
    return c;
}

// Runs a query that yields a single value and ends the query's transaction at once. Only the first
// column of the first row is looked at.
fb::Value read(fb::Database &main, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&main);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.open();
    // No row gives a null value, just as a stored NULL does, so callers cannot tell the two apart.
    const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
    q.transaction()->commit();
    return v;
}

} // namespace

// Only references carry _ID: LIFT gives SPRAVKI_LIFT1, while PLITA gives SPRAVKI_PLITA_ID1. The
// form of an entry must therefore match the real column, or the name built here will not exist.
QString Characteristic::valueColumn() const
{
    if (form == CharacteristicForm::Reference)
        return QStringLiteral("SPRAVKI_") + stem + QStringLiteral("_ID1");
    return QStringLiteral("SPRAVKI_") + stem + QStringLiteral("1");
}

// Unlike valueColumn() there is no trailing 1: PLITA gives LS_PLITA_ID. The name is pasted into
// the text of an update when a certificate is applied to a month, so stems have to stay fixed
// words of the program's own table.
QString Characteristic::accountColumn() const
{
    if (form == CharacteristicForm::Reference)
        return QStringLiteral("LS_") + stem + QStringLiteral("_ID");
    return QStringLiteral("LS_") + stem;
}

// Built on the first call and constant afterwards, which is why characteristic() may hand out
// pointers into it.
const QList<Characteristic> &characteristics()
{
    static const QList<Characteristic> list = makeCharacteristics();
    return list;
}

// A linear search with an exact, case-sensitive match. An unknown stem gives a null pointer, which
// the caller has to test; a found entry belongs to the static list and must not be deleted.
const Characteristic *characteristic(const QString &stem)
{
    for (const Characteristic &c : characteristics())
        if (c.stem == stem)
            return &c;
    return nullptr;
}

const QStringList &certificateColumns()
{
    static const QStringList list = makeColumns();
    return list;
}

// Sets each of the 86 names in certificateColumns(), so the dates are the values left null on
// purpose. A column added to makeColumns() needs a value here too, since otherwise a new
// certificate would send NULL for it.
CertificateValues newCertificate(int account)
{
    CertificateValues v;
    v[QStringLiteral("SPRAVKI_NOMLS_ID")] = account;
    v[QStringLiteral("SPRAVKI_SPRAVKA")] = QString();
    for (const char *date : {"SPRAVKI_DATBEG", "SPRAVKI_DATEND", "SPRAVKI_DATREG"})
        v[QString::fromLatin1(date)] = fb::Value();
    v[QStringLiteral("SPRAVKI_GILECKOMU_ID")] = 0;
    // -1 matches no kind of people recalculation, whose keys run from 1 to 6, so a certificate
    // saved without a choice changes no counts.
    v[QStringLiteral("SPRAVKI_LUDIPERTIP_ID")] = -1;
    for (const char *zero : {"SPRAVKI_GOST", "SPRAVKI_LUDIKOL", "SPRAVKI_TYPE", "SPRAVKI_GILEC", "SPRAVKI_USLUG",
                             "SPRAVKI_LGOT", "SPRAVKI_LSHAR", "SPRAVKI_LUDIPERTIP_GILEC"})
        v[QString::fromLatin1(zero)] = 0;
    v[QStringLiteral("SPRAVKI_LUDIPERTIP_NOGILEC")] = 1;
    for (const Characteristic &c : characteristics()) {
        v[c.checkColumn()] = 0;
        // For yes/no, 0 already means "нет", so "not chosen" needs its own value, -1. For
        // references 0 is free to mean that.
        v[c.valueColumn()] = c.form == CharacteristicForm::YesNo ? -1 : 0;
    }
    return v;
}

// The parameter npp does double duty: it selects insert or update on entry and holds the resulting
// key on return, being overwritten inside the transaction.
int writeCertificate(fb::Database &main, const CertificateValues &values, int npp)
{
    // Decided before npp is overwritten below. Only a negative key inserts; 0 would be sent as an
    // update of key 0.
    const bool insert = npp < 0;
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        // The books the certificate names (the kind of persons, the
        // characteristics' values) are held until the commit.
        npp = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_SPRAVKI"), npp, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(insert ? QStringLiteral("T_SPRAVKI_I") : QStringLiteral("T_SPRAVKI_U"));
            if (!insert)
                sp.setParam(QStringLiteral("SPRAVKI_NPP"), npp);
            // A name absent from the map is sent as NULL on an update as well, so a caller
            // changing one field must pass the full record, not just the changed columns.
            for (const QString &c : certificateColumns())
                sp.setParam(c, values.value(c));
            sp.execProc();
            // The new key is known only from the procedure's output; an update passes its own key
            // through so that both ways return the same kind of result.
            return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(npp);
        }));
    });
    return npp;
}

// Assembles the select from the table of characteristics. For PRIVAT it adds the column
// S_PRIVAT.PRIVAT_NAME and a join of S_PRIVAT on SPRAVKI_PRIVAT_ID1 = PRIVAT_NPP.
CertificateValues readCertificate(fb::Database &main, int npp)
{
    QStringList select{QStringLiteral("T_SPRAVKI.*"), QStringLiteral("GILEC_NPP"), QStringLiteral("GILEC_NAMEF"),
                       QStringLiteral("GILEC_NAMEI"), QStringLiteral("GILEC_NAMEO"), QStringLiteral("LUDIPERTIP_NAME")};
    // These have to be left joins: a certificate with nobody chosen holds 0 there, and an inner
    // join would make the whole row vanish instead of leaving the name NULL.
    QStringList joins{QStringLiteral(" left join T_GILEC on (SPRAVKI_GILECKOMU_ID=GILEC_NPP) "),
                      QStringLiteral(" left join S_LUDIPERTIP on (SPRAVKI_LUDIPERTIP_ID=LUDIPERTIP_NPP) ")};
    for (const Characteristic &c : characteristics()) {
        // Counts and yes/no values have no book to take a name from.
        if (c.form != CharacteristicForm::Reference)
            continue;
        select << c.book() + QLatin1Char('.') + c.bookNameColumn();
        joins << QStringLiteral(" left join %1 on (%2=%3_NPP) ").arg(c.book(), c.valueColumn(), c.stem);
    }
    fb::Query q(&main);
    q.setSql(QStringList{QStringLiteral(" select ") + select.join(QStringLiteral(", ")), QStringLiteral(" from T_SPRAVKI ")}
             + joins + QStringList{QStringLiteral(" where SPRAVKI_NPP = ? ")});
    q.setParam(0, npp);
    q.open();
    CertificateValues v;
    // Keys are stored in upper case because lookups in the map are case-sensitive and use the
    // upper-case names built above. Without a row the map stays empty, which is the caller's sign
    // that the certificate does not exist.
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            v.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    return v;
}

// The tick alone decides, not the value. With CHECK_SPRAVKI_RAD 1 and SPRAVKI_RAD1 2 the result
// holds LS_RAD with 2; with the tick at 0 the stored 2 is ignored.
QList<QPair<QString, fb::Value>> substitutedAccountColumns(const CertificateValues &certificate)
{
    QList<QPair<QString, fb::Value>> out;
    for (const Characteristic &c : characteristics())
        if (certificate.value(c.checkColumn()).toInt() == 1)
            out.append({c.accountColumn(), certificate.value(c.valueColumn())});
    return out;
}

Choice residentChoice(fb::Database &main, int account)
{
    Choice c;
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                            " left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "
                            " where GILEC_NOMLS_ID = ? order by GILEC_NPP "));
    q.setParam(0, account);
    q.open();
    for (; !q.eof(); q.next()) {
        // The key leads the text, so two residents with the same full name can still be told
        // apart. Text and key are appended together: the index chosen in the list is the index
        // into keys.
        c.texts << QStringList{q.field(0).toString(), q.field(1).toString(), q.field(2).toString(), q.field(3).toString()}
                       .join(QLatin1Char(' '));
        c.keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    return c;
}

// Fills both lists in step, so entry i of the texts belongs to key i. Left joins keep a benefit
// whose book entry or holder is not found, with blanks where the names would stand.
Choice benefitChoice(fb::Database &main, int account)
{
    Choice c;
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select LGOTU_NPP, LGOTU_ARHIVE, LG_NAZVLG, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_LGOTU "
                            " left join S_LG on (LGOTU_LG_ID=LG_NPP) "
                            " left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "
                            " where (LGOTU_NOMLS_ID = ?) order by LGOTU_NPP "));
    q.setParam(0, account);
    q.open();
    for (; !q.eof(); q.next()) {
        QString t = q.field(2).toString() + QStringLiteral(" вл. ")
                    + QStringList{q.field(3).toString(), q.field(4).toString(), q.field(5).toString()}.join(QLatin1Char(' '));
        if (q.field(1).toInt() == 1)
            t.prepend(QStringLiteral("АРХИВ - "));
        c.texts << t;
        c.keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    return c;
}

// A count query yields a row even when nothing matches, so no residents gives 0 without a special
// case.
int listedResidents(fb::Database &main, int certificate)
{
    return int(read(main, QStringLiteral("select count(*) from T_SPRAVKI_GILEC where SPRAVKI_GILEC_SPRAVKI_ID = ?"),
                    {certificate})
                   .toInt());
}

// Reads the saved count, not one typed in an editor; a stored NULL gives 0 too.
int storedPeopleCount(fb::Database &main, int certificate)
{
    const fb::Value v = read(main, QStringLiteral(" select T_SPRAVKI.SPRAVKI_LUDIKOL from T_SPRAVKI where SPRAVKI_NPP = ? "),
                             {certificate});
    return v.isNull() ? 0 : int(v.toInt());
}

QString countWithResidentsRefusal()
{
    return QStringLiteral("В справке уже определен список жильцов для перерасчета. Нельзя установить колличество людей "
                          "для перерасчета. Сначала удалите жильцов из списка");
}

QString residentsWithTypedCountRefusal()
{
    return QStringLiteral("В справке колличество людей для перерасчета больше нуля. Нельзя установить добавлять жильцов "
                          "для перерасчета. Сначала обнулите колличество людей для перерасчета и сохраните справку");
}

QString residentsWithStoredCountRefusal()
{
    // The stored count's message has two blanks before "и": the two messages
    // tell the user which of the counts stands in the way.
    return QStringLiteral("В справке колличество людей для перерасчета больше нуля. Нельзя установить добавлять жильцов "
                          "для перерасчета. Сначала обнулите колличество людей для перерасчета  и сохраните справку");
}

// The lines do not stand in numeric order: they run 1, 2, 5, 3, 4, 6. The third line is kind 5, so
// the key has to be taken from the leading digit and not from the position.
const QStringList &peopleKindLegend()
{
    static const QStringList lines{
        QStringLiteral("1 прибавить временно убывшие = -1 жилец изменится расчет только по КУ (в меньшую сторону)"),
        QStringLiteral("2 убавить временно убывшие = +1 жилец изменится расчет только по КУ (в большую сторону)"),
        QStringLiteral("5 прибавить временно проживающих = +1 жилец изменится расчет только по КУ (в большую сторону)"),
        QStringLiteral("3 прибавить постоянно проживающего = +1 жилец изменится расчет по КУ (в большую сторону), а так "
                       "же соц норма для расчета ТО"),
        QStringLiteral("4 убавить постоянно проживающего = -1 жилец изменится расчет по КУ (в меньшую сторону), а так же "
                       "соц норма для расчета ТО"),
        QStringLiteral("6 убавить временно проживающих = -1 жилец изменится расчет только по КУ (в меньшую сторону)"),
    };
    return lines;
}

const QStringList &certificateKinds()
{
    static const QStringList kinds{QStringLiteral("Прибавить (убавить) выбранных жильцов"),
                                   QStringLiteral("Отключить расчет начислений по выбранным услугам"),
                                   QStringLiteral("Добавить (удалить) выбранную льготу"),
                                   QStringLiteral("Прибавить (убавить) выбранных жильцов с учетом льгот")};
    return kinds;
}

// The two deletes share one transaction, and the rebuild follows after it has ended, so the
// amounts due are computed from tables that no longer hold the rows. An account of 0 or less skips
// the rebuild.
void deleteRecalculation(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period,
                         int certificate, int account, const std::function<void()> &midway)
{
    fb::Transaction tr(&main);
    // One procedure object serves both deletes and is tied to tr, which keeps them in the same
    // transaction.
    fb::StoredProc sp(&main, &tr);
    billing::inGuardedTransaction(main, tr, [&] {
        sp.setProcName(QStringLiteral("T_NACHFULLPER_D_SPR"));
        sp.setParam(QStringLiteral("SPRAVKI_ID"), certificate);
        sp.execProc();
        if (midway)
            midway();
        // The object is used again for another procedure, so the parameters bound for the first
        // are dropped before the second is named.
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_LGPOTERIFULLPER_D_SPR"));
        sp.setParam(QStringLiteral("SPRAVKI_ID"), certificate);
        sp.execProc();
    });
    // The rows are gone; the amounts due must stop counting them now, not at
    // the account's next calculation.
    if (account > 0)
        billing::rebuildAfterWrite(main, charges, period, account);
}

} // namespace certificates
