#include "servicerules.h"

namespace housing {

const QString kSaldoRefusal = QStringLiteral("По услуге есть входящее сальдо. Нельзя выключать ведение сальдо.");
const QString kServiceIdRefusal = QStringLiteral("Уже есть услуга с таким ID. Измените ID услуги.");
const QString kCentreCodeRefusal = QStringLiteral(
    "Уже есть услуга с таким кодом услуги по справочнику ГЦЖС. Измените код услуги по справочнику ГЦЖС.");
const QString kReadingRefusal = QStringLiteral("Старые показания счечика не могут быть больше новых!!");
const QString kHouseMeterRefusal = QStringLiteral("Нельзя менять параметры общедомового счетчика из л/с!");
const QString kMeterKindMessage = QStringLiteral(
    "Вы ввели показания по квартирному счетчику. Тип рассчета для указанной Вами услуге для данного л.с. будет "
    "автоматически установлен в состояние \"по квартирным приборам учетапо квартирным приборам учета\"");

namespace {

fb::Value first(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
    tr.commit();
    return v;
}

void appendPair(QString &s, const fb::Value &number, const fb::Value &letter, const QString &prefix)
{
    if (!number.isNull() && number.toInt() != 0)
        s += prefix + number.toString();
    const QString l = letter.toString();
    if (!l.isEmpty())
        s += ' ' + l;
}

} // namespace

QString serviceSaveRefusal(fb::Database &db, int npp, bool saldoOn, bool kopOn)
{
    if (!saldoOn && npp > 0) {
        const fb::Value n = first(db, QStringLiteral(" select COUNT(SALDO_IN_USLUG_ID) AS COUNT_USLUG_ID from T_SALDO_IN "
                                                     " where SALDO_IN_USLUG_ID = ? "),
                                  {npp});
        if (n.toInt() != 0)
            return kSaldoRefusal;
    }
    if (kopOn) {
        const fb::Value other = first(db, QStringLiteral(" select first 1 coalesce(USLUG_NAME, '') from S_USLUG "
                                                         " where USLUG_KOP = 1 and USLUG_NPP <> ? order by USLUG_NPP "),
                                      {npp});
        if (!other.isNull())
            return QStringLiteral("Копейку уже распределяет услуга «%1». Снимите этот признак у неё.")
                .arg(other.toString().trimmed());
    }
    return {};
}

QString serviceCodeSaveRefusal(fb::Database &db, int npp, int uslugsId, int centreCode)
{
    if (first(db, QStringLiteral(" select count(*) from S_USLUGS where USLUGS_ID = ? and USLUGS_NPP <> ? "), {uslugsId, npp})
            .toInt()
        > 0)
        return kServiceIdRefusal;
    if (first(db, QStringLiteral(" select count(*) from S_USLUGS where USLUGS_ID_GCJS = ? and USLUGS_NPP <> ? "),
              {centreCode, npp})
            .toInt()
        > 0)
        return kCentreCodeRefusal;
    return {};
}

QString houseListText(const QHash<QString, fb::Value> &row)
{
    QString s;
    const QString street = row.value(QStringLiteral("STREET_NAME")).toString();
    if (!street.isEmpty())
        s += ' ' + street;
    appendPair(s, row.value(QStringLiteral("ADRES_DOM_CIFRA")), row.value(QStringLiteral("ADRES_DOM_BUKVA")),
               QStringLiteral(" д."));
    appendPair(s, row.value(QStringLiteral("ADRES_KVARTAL_CIFRA")), row.value(QStringLiteral("ADRES_KVARTAL_BUKVA")),
               QStringLiteral(" кварт."));
    appendPair(s, row.value(QStringLiteral("ADRES_KORPUS_CIFRA")), row.value(QStringLiteral("ADRES_KORPUS_BUKVA")),
               QStringLiteral(" кор."));
    appendPair(s, row.value(QStringLiteral("ADRES_STROEN_CIFRA")), row.value(QStringLiteral("ADRES_STROEN_BUKVA")),
               QStringLiteral(" стр."));
    return s;
}

QString houseListText(const fb::Query &q)
{
    QHash<QString, fb::Value> row;
    for (int c = 0; c < q.columns().size(); ++c)
        row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    return houseListText(row);
}

QString readingRefusal(const Decimal &opening, const Decimal &closing)
{
    return closing < opening ? kReadingRefusal : QString();
}

int serviceCalcKind(fb::Database &db, int service)
{
    const fb::Value v = first(db, QStringLiteral(" select USLUG_VIDNACH_ID from S_USLUG where USLUG_NPP = ? "), {service});
    return v.isNull() ? -1 : int(v.toInt());
}

int accountCalcKind(fb::Database &db, int account, int service)
{
    const fb::Value v = first(db, QStringLiteral(" select first 1 coalesce(LS_USLUG_VIDNACH_ID, -1) from T_LS_USLUG "
                                                 " where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "),
                              {account, service});
    return v.isNull() ? kNoRow : int(v.toInt());
}

bool meterKindSwitchNeeded(fb::Database &db, int account, int service)
{
    if (account <= 0)
        return false;
    return serviceCalcKind(db, service) != kKindAccountMeters
           || accountCalcKind(db, account, service) != kKindAccountMeters;
}

void switchToAccountMeters(fb::Database &db, int account, int service)
{
    fb::Transaction tr(&db);
    fb::StoredProc sp(&db, &tr);
    sp.setProcName(QStringLiteral("T_LS_USLUG_U_VIDNACH"));
    sp.setParam(QStringLiteral("LS_USLUG_NOMLS_ID"), account);
    sp.setParam(QStringLiteral("LS_USLUG_USLUG_ID"), service);
    sp.setParam(QStringLiteral("LS_USLUG_VIDNACH_ID"), kKindAccountMeters);
    sp.execProc();
    tr.commit();
}

} // namespace housing
