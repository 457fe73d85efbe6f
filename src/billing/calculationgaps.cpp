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

QStringList calculationGapsOfAll(fb::Database &main, const std::function<void(int, int)> &progress)
{
    QStringList out;
    if (!hasCheck(main))
        return out;
    // The accounts first, then the check one account at a time, so that a
    // long check shows how far it got.
    struct Account {
        int npp;
        QString head;
    };
    QList<Account> accounts;
    fb::Query q(&main);
    q.setSql(QStringLiteral(
        "select L.LS_NPP, L.LS_NOMLS, L.LS_KW_CIFRA, L.LS_KW_BUKVA, S.STREET_NAME, A.ADRES_DOM_CIFRA, "
        "A.ADRES_DOM_BUKVA, A.ADRES_KORPUS_CIFRA, A.ADRES_KORPUS_BUKVA "
        "from T_LS L left join T_ADRES A on A.ADRES_NPP = L.LS_ADRES_ID "
        "left join S_STREET S on S.STREET_NPP = A.ADRES_STREET_ID "
        "where coalesce(L.LS_ZAS, 0) = 0 order by L.LS_NOMLS, L.LS_NPP"));
    q.open();
    for (; !q.eof(); q.next()) {
        QString address = q.field(4).toString().trimmed();
        auto part = [&](const char *prefix, int number, int letter) {
            if (q.field(number).toInt() != 0)
                address += QString::fromUtf8(prefix) + q.field(number).toString();
            address += q.field(letter).toString().trimmed();
        };
        part(" д.", 5, 6);
        part(" кор.", 7, 8);
        address += QStringLiteral(" кв.") + q.field(2).toString() + q.field(3).toString().trimmed();
        accounts << Account{int(q.field(0).toInt()),
                            QStringLiteral("Л/с %1 (%2)").arg(q.field(1).toString().trimmed(), address.trimmed())};
    }
    q.close();
    fb::Query check(&main, q.transaction());
    check.setSql(QStringLiteral("select USLUG_NAME, PRICHINA from RASHET_CHECK_LS(?) order by USLUG_NPP"));
    for (int i = 0; i < accounts.size(); ++i) {
        if (progress)
            progress(i, int(accounts.size()));
        check.setParam(0, accounts[i].npp);
        check.open();
        for (; !check.eof(); check.next())
            out << accounts[i].head + QStringLiteral(": ")
                       + gapText(check.field(0).toString(), check.field(1).toString());
        check.close();
    }
    if (progress)
        progress(int(accounts.size()), int(accounts.size()));
    q.transaction()->commit();
    return out;
}

} // namespace billing
