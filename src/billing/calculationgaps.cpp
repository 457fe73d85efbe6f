#include "billing/calculationgaps.h"

#include "platform/fbdb.h"

namespace billing {

namespace {

bool hasCheck(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name = 'RASHET_CHECK_LS'"));
    q.open();
    const bool yes = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return yes;
}

QString gapText(const QString &service, const QString &reason)
{
    return QStringLiteral("услуга \"%1\": %2").arg(service.trimmed(), reason.trimmed());
}

} // namespace

QStringList calculationGaps(fb::Database &main, int accountNpp)
{
    QStringList out;
    if (!hasCheck(main))
        return out;
    fb::Query q(&main);
    q.setSql(QStringLiteral("select USLUG_NAME, PRICHINA from RASHET_CHECK_LS(?)"));
    q.setParam(0, accountNpp);
    q.open();
    for (; !q.eof(); q.next()) {
        QString line = gapText(q.field(0).toString(), q.field(1).toString());
        line[0] = line[0].toUpper();
        out << line;
    }
    q.transaction()->commit();
    return out;
}

QStringList calculationGapsOfAll(fb::Database &main)
{
    QStringList out;
    if (!hasCheck(main))
        return out;
    fb::Query q(&main);
    q.setSql(QStringLiteral(
        "select L.LS_NOMLS, L.LS_KW_CIFRA, L.LS_KW_BUKVA, S.STREET_NAME, A.ADRES_DOM_CIFRA, A.ADRES_DOM_BUKVA, "
        "A.ADRES_KORPUS_CIFRA, A.ADRES_KORPUS_BUKVA, C.USLUG_NAME, C.PRICHINA "
        "from T_LS L left join T_ADRES A on A.ADRES_NPP = L.LS_ADRES_ID "
        "left join S_STREET S on S.STREET_NPP = A.ADRES_STREET_ID "
        "join RASHET_CHECK_LS(L.LS_NPP) C on 1 = 1 "
        "where coalesce(L.LS_ZAS, 0) = 0 order by L.LS_NOMLS, L.LS_NPP, C.USLUG_NPP"));
    q.open();
    for (; !q.eof(); q.next()) {
        QString address = q.field(3).toString().trimmed();
        auto part = [&](const char *prefix, int number, int letter) {
            if (q.field(number).toInt() != 0)
                address += QString::fromUtf8(prefix) + q.field(number).toString();
            address += q.field(letter).toString().trimmed();
        };
        part(" д.", 4, 5);
        part(" кор.", 6, 7);
        address += QStringLiteral(" кв.") + q.field(1).toString() + q.field(2).toString().trimmed();
        out << QStringLiteral("Л/с %1 (%2): %3")
                   .arg(q.field(0).toString().trimmed(), address.trimmed(),
                        gapText(q.field(8).toString(), q.field(9).toString()));
    }
    q.transaction()->commit();
    return out;
}

} // namespace billing
