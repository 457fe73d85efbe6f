#include "accounts/residents.h"

#include "accounts/accountstore.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/textservices.h"
#include "platform/fbhelpers.h"
#include "refbooks/usagecheck.h"

namespace accounts {

namespace {


QString fullName(const fb::Value &f, const fb::Value &i, const fb::Value &o)
{
    return f.toString() + QLatin1Char(' ') + i.toString() + QLatin1Char(' ') + o.toString();
}

int readInt(fb::Database &main, const QString &sql, const QList<fb::Value> &params, int missing)
{
    fb::Query q(&main);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const int v = q.isEmpty() || q.field(0).isNull() ? missing : int(q.field(0).toInt());
    q.transaction()->commit();
    return v;
}

} // namespace

const QStringList &residentColumns()
{
    // The declared order is the table's, which T_GILEC_I takes.
    static const QStringList cols = [] {
        QStringList out;
        for (const schema::DeclaredColumn &c : schema::declaredColumns(QStringLiteral("RESIDENT_COLUMNS")))
            if (c.written)
                out << c.name;
        return out;
    }();
    return cols;
}

int sexFromSurname(const QString &surname)
{
    if (surname.isEmpty())
        return 0;
    const QChar last = surname.at(surname.size() - 1).toUpper();
    return (last == QChar(0x0410) || last == QChar(0x042F)) ? 1 : 0; // А, Я
}

QString sexName(int sex)
{
    return sex == 1 ? QStringLiteral("ЖЕНСКИЙ") : QStringLiteral("МУЖСКОЙ");
}

QDate periodStartDate(int month0, int year)
{
    return QDate(year, month0 + 1, 1);
}

ChildQuestion childQuestion(const QDate &birth, const QDate &periodStart, int surplusSign)
{
    if (!birth.isValid() || surplusSign == kChildUnder16 || surplusSign == kOrphanUnder18)
        return ChildQuestion::None;
    if (IsAgeReached(18, birth, periodStart))
        return ChildQuestion::None;
    if (IsAgeReached(16, birth, periodStart))
        return ChildQuestion::Under18;
    return ChildQuestion::Under16;
}

QString childQuestionText(ChildQuestion q)
{
    switch (q) {
    case ChildQuestion::Under18:
        return QStringLiteral("Жильцу меньше 18 лет! Нажмите Да, чтобы установить признак излишек в ребенок сирота до "
                              "18 лет. Нажмите Нет, чтобы не изменять признак излишек.");
    case ChildQuestion::Under16:
        return QStringLiteral("Жильцу меньше 16 лет! Нажмите Да, чтобы установить признак излишек в ребенок до 16 лет. "
                              "Нажмите Нет, чтобы установить признак излишек в ребенок сирота до 18 лет. Нажмите "
                              "Отмена, чтобы не изменять признак излишек.");
    case ChildQuestion::None: break;
    }
    return {};
}

int childSignForAnswer(ChildQuestion q, int answer)
{
    const auto b = msg::Button(answer);
    if (q == ChildQuestion::Under18)
        return b == msg::Button::Yes ? kOrphanUnder18 : -1;
    if (q == ChildQuestion::Under16) {
        if (b == msg::Button::Yes)
            return kChildUnder16;
        if (b == msg::Button::No)
            return kOrphanUnder18;
    }
    return -1;
}

QString surplusSignName(int sign)
{
    if (sign == kChildUnder16)
        return QStringLiteral("ребенок до 16 лет");
    if (sign == kOrphanUnder18)
        return QStringLiteral("ребенок сирота до 18 лет");
    return {};
}

KeyedChoice shareChoice(fb::Database &main, int accountNpp)
{
    KeyedChoice c;
    const int kind = readInt(main, QStringLiteral("select LS_PRIVAT_ID from T_LS where LS_NPP = ?"), {accountNpp}, -1);
    if (isShareContract(kind)) {
        c.texts << QStringLiteral("доля не выбрана");
        c.keys << 0;
    } else {
        c.texts << QStringLiteral("нет долей в л.с.");
        c.keys << -1;
    }
    fb::Query q(&main);
    q.setSql(QStringLiteral("select DOLI_NPP, DOLI_CHISL, DOLI_ZNAM, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO "
                            "from T_DOLI left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "
                            "where DOLI_NOMLS_ID = ? order by DOLI_NPP"));
    q.setParam(0, accountNpp);
    q.open();
    for (; !q.eof(); q.next()) {
        c.texts << QStringLiteral("владелец ") + fullName(q.field(3), q.field(4), q.field(5)) + QStringLiteral(", доля") +
                       q.field(1).toString() + QLatin1Char('/') + q.field(2).toString() + QStringLiteral(" доля");
        c.keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    return c;
}

namespace {
KeyedChoice residentsOf(fb::Database &main, int accountNpp, KeyedChoice c)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_ARHIVE from T_GILEC "
                            "where GILEC_NOMLS_ID = ? order by GILEC_NPP"));
    q.setParam(0, accountNpp);
    q.open();
    for (; !q.eof(); q.next()) {
        QString t = q.field(0).toString() + QLatin1Char(' ') + fullName(q.field(1), q.field(2), q.field(3));
        if (q.field(4).toInt() == 1)
            t += QStringLiteral(" (АРХИВ)");
        c.texts << t;
        c.keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    return c;
}
} // namespace

KeyedChoice providerChoice(fb::Database &main, int accountNpp)
{
    KeyedChoice c;
    c.texts << QStringLiteral("не указывать");
    c.keys << -1;
    return residentsOf(main, accountNpp, c);
}

KeyedChoice residentChoice(fb::Database &main, int accountNpp)
{
    return residentsOf(main, accountNpp, {});
}

QString birthDateRefusal(const QDate &birth)
{
    if (!birth.isValid() || birth < QDate(1900, 1, 1))
        return QStringLiteral("Неверно указана дата рождения. Сохранение невозможно");
    return {};
}

QString sexRefusal(int sex)
{
    return sex < 0 ? QStringLiteral("Неверно указан пол. Сохранение невозможно") : QString();
}

QString missingResidenceTypeQuestion()
{
    return QStringLiteral("Не указан \"Тип проживания\". Без него жилец не учитывается ни в количестве проживающих, "
                          "ни в начислениях по людям, ни в льготах. Записать жильца без типа проживания?");
}

QString permanentlyLeftNotice()
{
    return QStringLiteral("Вы выбрали для жильца тип проживания - постоянно выбыл! Расчет начислений на такого жильца "
                          "автоматически прекращаются с данного расчетного периода. Информация по жильцу будет "
                          "доступна в архивной информации по жильцам лицевого счета.");
}

QString shareGuardRefusal(fb::Database &main, int residentNpp, int accountNpp, int chosenShare, int loadedShare)
{
    if (chosenShare != loadedShare &&
        readInt(main, QStringLiteral("select count(*) from T_DOLI where DOLI_GILEC_ID = ? and DOLI_NPP = ?"),
                {residentNpp, loadedShare}, 0) > 0)
        return QStringLiteral("Данный жилец является владельцем одной из долей в лицевом счете. Нельзя изменять поле "
                              "доля. Сначала измените владельца доли в самой доле.");
    const int owned = readInt(main,
                              QStringLiteral("select first 1 DOLI_NPP from T_DOLI where DOLI_NOMLS_ID = ? and "
                                             "DOLI_GILEC_ID = ? order by DOLI_NPP"),
                              {accountNpp, residentNpp}, -2);
    if (owned != -2 && owned != chosenShare)
        return QStringLiteral("У жильца есть доля, но в свойствах жильца доля не выбрана");
    return {};
}

ResidentWriteResult writeResident(fb::Database &main, const Card &values, int npp, const std::function<void()> &midway)
{
    return fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        const int type = int(values.value(QStringLiteral("GILEC_TIPPROG_ID"), -1).toInt());
        const int account = int(values.value(QStringLiteral("GILEC_NOMLS_ID"), -1).toInt());
        const bool insert = npp < 0;
        // The books the resident names (his relation, documents, places) are
        // held until the commit: none is deleted under the save.
        const int key = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_GILEC"), insert ? -1 : npp, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(insert ? QStringLiteral("T_GILEC_I") : QStringLiteral("T_GILEC_U"));
            if (!insert)
                sp.setParam(QStringLiteral("GILEC_NPP"), npp);
            for (const QString &c : residentColumns()) {
                fb::Value v = values.value(c);
                if (c == QLatin1String("GILEC_ARHIVE"))
                    v = type == 3 ? 1 : 0;
                else if (c == QLatin1String("GILEC_RASHCET") && v.isNull())
                    v = 0;
                sp.setParam(c, v);
            }
            sp.execProc();
            return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(npp);
        }));
        ResidentWriteResult r;
        r.npp = key;
        if (midway)
            midway();
        r.archivedBenefits = residenceTypeEffectsIn(main, tr, r.npp, int(type));
        recountAccountIn(main, tr, account);
        return r;
    });
}

void archiveResidentRecounted(fb::Database &main, int residentNpp, const std::function<void()> &midway)
{
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        if (midway) {
            // The resident's own flag first, so an injected failure lands
            // between his row and his benefits.
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(QStringLiteral("T_GILEC_U_ARHIV"));
            sp.setParam(QStringLiteral("GILEC_NPP"), residentNpp);
            sp.setParam(QStringLiteral("GILEC_ARHIVE"), 1);
            sp.execProc();
            midway();
        }
        archiveResidentIn(main, tr, residentNpp);
    });
}

QString chargedResidentMessage()
{
    return QStringLiteral("Нельзя удалять жильца, т.к. по данному жильцу был расчет в других (предыдущих) периодах. "
                          "Если Вы хотите прекратить расчеты по данному жильцу, то надо этого жильца отправить в архив");
}

QString archiveQuestion()
{
    return QStringLiteral("Отправить жильца в архив? Внимание! В архив будут отпавлены и льготы по данному жильцу!");
}

void deleteResident(fb::Database &main, int residentNpp, const std::function<void()> &midway)
{
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        int account = -1;
        {
            fb::Query q(&main, &tr);
            q.setSql(QStringLiteral("select GILEC_NOMLS_ID from T_GILEC where GILEC_NPP = ?"));
            q.setParam(0, residentNpp);
            q.open();
            if (!q.isEmpty())
                account = int(q.field(0).toInt());
        }
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("T_GILEC_D"));
        sp.setParam(QStringLiteral("GILEC_NPP"), residentNpp);
        sp.execProc();
        if (midway)
            midway();
        if (account >= 0)
            recountAccountIn(main, tr, account);
    });
}

const QStringList &archiveViews()
{
    static const QStringList v{QStringLiteral("без архива"), QStringLiteral("все"), QStringLiteral("только архив")};
    return v;
}

QString archiveViewCondition(int view)
{
    if (view == 0)
        return QStringLiteral(" and (GILEC_ARHIVE<> '1') ");
    if (view == 2)
        return QStringLiteral(" and (GILEC_ARHIVE= '1') ");
    return {};
}

} // namespace accounts
