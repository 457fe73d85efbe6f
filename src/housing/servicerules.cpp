#include "servicerules.h"

#include "shell/addresstexts.h"
#include "accounts/accountrecord.h"

#include <QRegularExpression>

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
    // The one rule of a house's text: the letters directly after the digits.
    s += housePartText(prefix, number.isNull() ? 0 : int(number.toInt()), letter.toString());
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

QList<QPair<int, QString>> calcBasisChoices()
{
    return {{1, QStringLiteral("по площади")},
            {2, QStringLiteral("по количеству проживающих")},
            {5, QStringLiteral("по количеству (штук)")}};
}

QList<QPair<int, QString>> calcAreaChoices()
{
    return {{1, QStringLiteral("общая площадь л/с")}, {2, QStringLiteral("жилая площадь л/с")}};
}

QList<QPair<int, QString>> calcBenefitChoices()
{
    return {{0, QStringLiteral("льгота не предоставляется")},
            {1, QStringLiteral("техническое обслуживание")},
            {2, QStringLiteral("наем")},
            {3, QStringLiteral("отопление")},
            {4, QStringLiteral("прочие коммунальные услуги")},
            {5, QStringLiteral("вывоз мусора")},
            {6, QStringLiteral("электроэнергия")},
            {7, QStringLiteral("радио")},
            {8, QStringLiteral("антенна")}};
}

QList<QPair<QString, QString>> calcFlagChoices()
{
    // The columns the calculation can read as a switch.
    static const char *const columns[] = {"LS_LIFT",         "LS_MUSPR",      "LS_GW",          "LS_GAZ",
                                          "LS_ELECTRO",      "LS_VODOPROVOD", "LS_KANALIZACIA", "LS_CENTROTOPL",
                                          "LS_VANNADUH",     "LS_DOBROV",     "LS_RAD",         "LS_ANT",
                                          "LS_FORMASOBSTV_ID", "LS_PLITA_ID", "LS_TIPZU_ID",    "LS_PRIVAT_ID",
                                          "LS_TIPGILFOND_ID"};
    QList<QPair<QString, QString>> out{{QString(), QStringLiteral("всегда (без признака)")}};
    for (const char *c : columns)
        out.append({QString::fromLatin1(c), accounts::cardCaption(QString::fromLatin1(c))});
    return out;
}

CalcSettings readCalcSettings(fb::Database &db, fb::Transaction *tr, int service)
{
    CalcSettings s;
    fb::Query q(&db, tr);
    q.setSql(QStringLiteral("select USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT, "
                            "USLUG_CALC_PRIZNAK, USLUG_CALC_PRIZNAK_VAL from S_USLUG_CALC where USLUG_CALC_USLUG_ID = ?"));
    q.setParam(0, service);
    q.open();
    if (!q.isEmpty()) {
        s.basis = q.field(0).isNull() ? 1 : int(q.field(0).toInt());
        s.area = q.field(1).isNull() ? 1 : int(q.field(1).toInt());
        s.socialNorm = int(q.field(2).toInt());
        s.benefitKind = int(q.field(3).toInt());
        s.flag = q.field(4).toString().trimmed();
        s.flagValues = q.field(5).toString().trimmed();
    }
    if (!tr)
        q.transaction()->commit();
    return s;
}

void writeCalcSettings(fb::Database &db, fb::Transaction &tr, int service, const CalcSettings &s)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(
        "update or insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
        "USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT, USLUG_CALC_PRIZNAK, USLUG_CALC_PRIZNAK_VAL) "
        "values (?, ?, ?, ?, ?, ?, ?) matching (USLUG_CALC_USLUG_ID)"));
    q.setParam(0, service);
    q.setParam(1, s.basis);
    q.setParam(2, s.area);
    q.setParam(3, s.socialNorm);
    q.setParam(4, s.benefitKind);
    q.setParam(5, s.flag.isEmpty() ? fb::Value() : fb::Value(s.flag));
    q.setParam(6, s.flagValues.trimmed().isEmpty() ? fb::Value() : fb::Value(s.flagValues.trimmed()));
    q.exec();
}

QString calcSettingsRefusal(const CalcSettings &s)
{
    static const QRegularExpression list(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    const QString v = s.flagValues.trimmed();
    if (!v.isEmpty() && s.flag.isEmpty())
        return QStringLiteral("Значения признака заданы, а признак лицевого счета не выбран");
    if (!v.isEmpty() && (v.size() > 100 || !list.match(v).hasMatch()))
        return QStringLiteral("Значения признака: целые числа через запятую (например: 2, 5)");
    return {};
}

} // namespace housing
