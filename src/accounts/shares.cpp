#include "accounts/shares.h"

#include "accounts/accountstore.h"
#include "platform/fbhelpers.h"
#include "refbooks/usagecheck.h"

namespace accounts {

namespace {


constexpr int kAreaScale = 8;

} // namespace

const QStringList &shareColumns()
{
    static const QStringList cols = QString::fromLatin1(
        "DOLI_NOMLS_ID DOLI_GILEC_ID DOLI_CHISL DOLI_ZNAM DOLI_OP DOLI_GP DOLI_OSNPL DOLI_DOPPL DOLI_IZL "
        "DOLI_FORMASOBSTV_ID DOLI_PRVTORJIL_ID DOLI_PPROG DOLI_VPROG DOLI_VVIB DOLI_PRIVAT_ID DOLI_RAD DOLI_ANT")
                                        .split(QLatin1Char(' '));
    return cols;
}

Areas otherSharesAreas(fb::Database &main, int accountNpp, int exceptShare)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select coalesce(sum(DOLI_OP),0), coalesce(sum(DOLI_GP),0) from T_DOLI "
                            "where DOLI_NOMLS_ID = ? and DOLI_NPP <> ?"));
    q.setParam(0, accountNpp);
    q.setParam(1, exceptShare);
    q.open();
    Areas a{q.field(0).toDecimal(), q.field(1).toDecimal()};
    q.transaction()->commit();
    return a;
}

Areas accountAreas(fb::Database &main, int accountNpp)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select LS_OP, LS_GP from T_LS where LS_NPP = ?"));
    q.setParam(0, accountNpp);
    q.open();
    Areas a;
    if (!q.isEmpty())
        a = {q.field(0).toDecimal(), q.field(1).toDecimal()};
    q.transaction()->commit();
    return a;
}

qint64 wholeMetres(const Decimal &v)
{
    return v.rescaled(0, Decimal::Rounding::HalfEven).units();
}

QString fractionRefusal()
{
    return QStringLiteral("Внимание ошибка!!! Рассчитаная площадь для доли неверна т.к. если проссумировать площадь по "
                          "все долям, то общая площадь становится больше площади л.с.");
}

FractionResult fractionToAreas(int numerator, int denominator, bool numeratorChanged, const Areas &account,
                               const Areas &others, const Areas &current)
{
    FractionResult r;
    r.numerator = numerator;
    r.denominator = denominator;
    r.areas = current;
    if (denominator == 0 || numerator == 0)
        return r;
    if (denominator < numerator) {
        if (numeratorChanged)
            r.numerator = denominator;
        else
            r.denominator = numerator;
    }
    const Decimal n = Decimal::fromInt(r.numerator), d = Decimal::fromInt(r.denominator);
    auto part = [&](const Decimal &whole) { return Decimal::divide(whole * n, d, kAreaScale); };
    const Decimal living = part(account.living);
    if (wholeMetres(living) > wholeMetres(account.living - others.living)) {
        r.refused = true;
        r.numerator = r.denominator = 0;
        return r;
    }
    r.areas.living = living;
    r.livingSet = true;
    const Decimal total = part(account.total);
    if (wholeMetres(total) > wholeMetres(account.total - others.total)) {
        r.refused = true;
        r.numerator = r.denominator = 0;
        return r;
    }
    r.areas.total = total;
    r.computed = true;
    return r;
}

QString areaRefusal(const Areas &account, const Areas &others, const Areas &share)
{
    if (wholeMetres(account.total - others.total) < wholeMetres(share.total) ||
        wholeMetres(account.living - others.living) < wholeMetres(share.living))
        return QStringLiteral("Внимание ошибка!!! Общая и жилая площадь всех долей не может привышать площадей лицевого счета!");
    return {};
}

QString requiredRefusal(int contractKind, int secondaryHousing)
{
    if (contractKind == -1)
        return QStringLiteral("Внимания! Небыл занесен обязательный реквизит Договор.");
    if (secondaryHousing == -1)
        return QStringLiteral("Внимания! Небыл занесен обязательный реквизит Признак втор.жилья.");
    return {};
}

int writeShare(fb::Database &main, const Card &values, int npp, int loadedOwner, const std::function<void()> &midway)
{
    int result = npp;
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        const bool insert = npp < 0;
        const int owner = int(values.value(QStringLiteral("DOLI_GILEC_ID"), 0).toInt());
        if (!insert && owner != loadedOwner && loadedOwner > 0)
            fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DOLI"), {{"GILEC_NPP", loadedOwner}, {"GILEC_DOLI_ID", 0}});
        // The books the share names are held until the commit.
        result = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_DOLI"), insert ? -1 : npp, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(insert ? QStringLiteral("T_DOLI_I") : QStringLiteral("T_DOLI_U"));
            if (!insert)
                sp.setParam(QStringLiteral("DOLI_NPP"), npp);
            for (const QString &c : shareColumns()) {
                fb::Value v = values.value(c);
                if (v.isNull())
                    v = c == QLatin1String("DOLI_PRIVAT_ID") || c == QLatin1String("DOLI_PRVTORJIL_ID") ||
                                c == QLatin1String("DOLI_FORMASOBSTV_ID")
                            ? fb::Value(-1)
                            : fb::Value(0);
                if (c == QLatin1String("DOLI_GILEC_ID"))
                    v = owner < 0 ? 0 : owner;
                sp.setParam(c, v);
            }
            sp.execProc();
            return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(npp);
        }));
        if (midway)
            midway();
        if (owner > 0)
            fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DOLI"), {{"GILEC_NPP", owner}, {"GILEC_DOLI_ID", result}});
    });
    return result;
}

KeyedChoice residentsOnNoShare(fb::Database &main, int accountNpp, int ownerNpp, bool withArchived)
{
    KeyedChoice c;
    fb::Query q(&main);
    q.setSql(QStringLiteral("select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_ARHIVE from T_GILEC "
                            "where GILEC_NOMLS_ID = ? and GILEC_NPP <> ? and GILEC_DOLI_ID = 0") +
             (withArchived ? QString() : QStringLiteral(" and GILEC_ARHIVE = 0")) +
             QStringLiteral(" order by GILEC_NPP"));
    q.setParam(0, accountNpp);
    q.setParam(1, ownerNpp);
    q.open();
    for (; !q.eof(); q.next()) {
        QString t = q.field(0).toString() + QLatin1Char(' ') + q.field(1).toString() + QLatin1Char(' ') +
                    q.field(2).toString() + QLatin1Char(' ') + q.field(3).toString();
        if (q.field(4).toInt() == 1)
            t += QStringLiteral(" (АРХИВ)");
        c.texts << t + QStringLiteral(" - доля не выбрана ");
        c.keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    return c;
}

QString offerResidentsQuestion()
{
    return QStringLiteral("Хотите выбрать и записать на данную долю жильцов л.с., не зарегистрированных в долях?");
}

QString chooseResidentsCaption()
{
    return QStringLiteral("Выберете жильцов, которые проживают в данной доле");
}

void moveResidentsOntoShare(fb::Database &main, int shareNpp, const QList<int> &residents,
                            const std::function<void()> &midway)
{
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        for (int i = 0; i < residents.size(); ++i) {
            fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DOLI"), {{"GILEC_NPP", residents[i]}, {"GILEC_DOLI_ID", shareNpp}});
            if (i == 0 && midway)
                midway();
        }
    });
}

void deleteShare(fb::Database &main, int shareNpp, const std::function<void()> &midway)
{
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        int account = -1;
        {
            fb::Query q(&main, &tr);
            q.setSql(QStringLiteral("select DOLI_NOMLS_ID from T_DOLI where DOLI_NPP = ?"));
            q.setParam(0, shareNpp);
            q.open();
            if (!q.isEmpty())
                account = int(q.field(0).toInt());
        }
        fb::callProcedure(main, tr, QStringLiteral("T_DOLI_D"), {{"DOLI_NPP", shareNpp}});
        fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DELDOLI"), {{"DOLI_ID", shareNpp}});
        if (midway)
            midway();
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUDOLI_D_DOLA"), {{"DOLA_ID", shareNpp}});
        if (account >= 0)
            recountAccountIn(main, tr, account);
    });
}

} // namespace accounts
