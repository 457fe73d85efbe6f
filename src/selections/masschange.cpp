#include "selections/masschange.h"

#include "platform/fbdb.h"
#include "refbooks/usagecheck.h"
#include "selections/selectionsql.h"

namespace selections {

namespace {

struct ChangeRowEntry {
    const char *caption;
    const char *check;
    const char *stem;
    ChangeKind kind;
    const char *picker;
    bool charged; // the charges read the column (the calculation's procedures)
};

using CK = ChangeKind;

// clang-format off
const ChangeRowEntry kChangeRowEntries[] = {
    {"Тип зоны", "Check_LS_ZONA", "ZONA", CK::Reference, "A_S_ZONA", false},
    {"Адрес дома", "Check_LS_ADRES", "ADRES", CK::Reference, "A_T_ADRES", true},
    {"Подъезд", "Check_LS_PD", "PD", CK::NumberAndLetters, "", false},
    {"Квартира", "Check_LS_KW", "KW", CK::NumberAndLetters, "", true},
    {"Этаж", "Check_LS_ETAG", "ETAG", CK::NumberAndLetters, "", false},
    {"Количество радиоточ.", "Check_LS_RAD", "RAD", CK::Number, "", true},
    {"Количество антенн", "Check_LS_ANT", "ANT", CK::Number, "", true},
    {"Тип договора", "Check_LS_PRIVAT", "PRIVAT", CK::Reference, "A_S_PRIVAT", true},
    {"Вторжилье", "Check_LS_PRVTORJIL", "PRVTORJIL", CK::Reference, "A_S_PRVTORJIL", true},
    {"Тип заселения", "Check_LS_TIPKW", "TIPKW", CK::Reference, "A_S_TIPKW", false},
    {"Сделка", "Check_LS_SDELKA", "SDELKA", CK::Reference, "A_S_SDELKA", false},
    {"Тип жилфонда", "Check_LS_TIPGILFOND", "TIPGILFOND", CK::Reference, "A_S_TIPGILFOND", true},
    {"Форма собс-ти", "Check_LS_FORMASOBSTV", "FORMASOBSTV", CK::Reference, "A_S_FORMASOBSTV", true},
    {"Отдел ГЦЖС", "Check_LS_GCJS", "GCJS", CK::Reference, "A_S_GCJS", false},
    {"Износ", "Check_LS_IZNOS", "IZNOS", CK::Reference, "A_S_IZNOS", false},
    {"Тип дома", "Check_LS_TIPDOMA", "TIPDOMA", CK::Reference, "A_S_TIPDOMA", false},
    {"Располож. кв-ры", "Check_LS_NADCHEMNAHODKW", "NADCHEMNAHODKW", CK::Reference, "A_S_NADCHEMNAHODKW", false},
    {"Тип плиты", "Check_LS_PLITA", "PLITA", CK::Reference, "A_S_PLITA", true},
    {"Тип этажа", "Check_LS_ETAJNOST", "ETAJNOST", CK::Reference, "A_S_ETAJNOST", false},
    {"Потолок", "Check_LS_VUSOTAPOTOLKA", "VUSOTAPOTOLKA", CK::Reference, "A_S_VUSOTAPOTOLKA", false},
    {"Балкон", "Check_LS_BALKON", "BALKON", CK::Reference, "A_S_BALKON", false},
    {"Тип газ. колонки", "Check_LS_GKOL", "GKOL", CK::Reference, "A_S_GKOL", false},
    {"Схема вод-ния", "Check_LS_SHEMAVODA", "SHEMAVODA", CK::Reference, "A_S_SHEMAVODA", false},
    {"Тип ЗУ", "Check_LS_TIPZU", "TIPZU", CK::Reference, "A_S_TIPZU", true},
    {"Каналы ТВ", "Check_LS_KOLVOKANALTV", "KOLVOKANALTV", CK::Reference, "A_S_KOLVOKANALTV", false},
    {"Долевой расчет", "Check_LS_RASCHETDOLI", "RASCHETDOLI", CK::YesNo, "", true},
    {"Закрытый л/с", "Check_LS_ZAS", "ZAS", CK::YesNo, "", true},
    {"Признак спец.нач.", "Check_LS_SPECNACH", "SPECNACH", CK::YesNo, "", false},
    {"Аварийная кв-ра", "Check_LS_AVARIAKW", "AVARIAKW", CK::YesNo, "", false},
    {"Наличие субсидий", "Check_LS_EXISTSUBSID", "EXISTSUBSID", CK::YesNo, "", false},
    {"Оплата по добр. ставкам", "Check_LS_DOBROV", "DOBROV", CK::YesNo, "", true},
    {"Лифт", "Check_LS_LIFT", "LIFT", CK::YesNo, "", true},
    {"Мусоропровод", "Check_LS_MUSPR", "MUSPR", CK::YesNo, "", true},
    {"Горячая вода", "Check_LS_GW", "GW", CK::YesNo, "", true},
    {"Газопровод", "Check_LS_GAZ", "GAZ", CK::YesNo, "", true},
    {"Электроснабжение", "Check_LS_ELECTRO", "ELECTRO", CK::YesNo, "", true},
    {"Военный городок", "Check_LS_VOENGOR", "VOENGOR", CK::YesNo, "", false},
    {"Водопровод", "Check_LS_VODOPROVOD", "VODOPROVOD", CK::YesNo, "", true},
    {"Канализация", "Check_LS_KANALIZACIA", "KANALIZACIA", CK::YesNo, "", true},
    {"Центр. отопление", "CheckLS_CENTROTOPL", "CENTROTOPL", CK::YesNo, "", true},
    {"Ванна/душ", "Check_LS_VANNADUH", "VANNADUH", CK::YesNo, "", true},
    {"Раздельный сануз.", "Check_LS_SUZELRAZ", "SUZELRAZ", CK::YesNo, "", false},
    {"Есть еще жилье", "Check_LS_DRUGGIL", "DRUGGIL", CK::YesNo, "", false},
};
// clang-format on

constexpr int kLetters = 3; // the letters columns of T_LS hold three characters

} // namespace

const QList<ChangeRow> &changeRows()
{
    static const QList<ChangeRow> rows = [] {
        QList<ChangeRow> out;
        int n = 0;
        for (const ChangeRowEntry &d : kChangeRowEntries) {
            ChangeRow r;
            r.number = ++n;
            r.caption = QString::fromUtf8(d.caption);
            r.checkName = QString::fromLatin1(d.check);
            r.stem = QString::fromLatin1(d.stem);
            r.kind = d.kind;
            r.picker = QString::fromLatin1(d.picker);
            r.charged = d.charged;
            const QString base = QStringLiteral("LS_") + r.stem;
            switch (d.kind) {
            case CK::Reference: r.columns = {base + QStringLiteral("_ID")}; break;
            case CK::NumberAndLetters: r.columns = {base + QStringLiteral("_CIFRA"), base + QStringLiteral("_BUKVA")}; break;
            case CK::Number:
            case CK::YesNo: r.columns = {base}; break;
            }
            out << r;
        }
        return out;
    }();
    return rows;
}

QString valueRefusal(const ChangeRow &row, const ChangeValues &v, ChangeMode mode)
{
    switch (row.kind) {
    case ChangeKind::Reference:
    case ChangeKind::Number: {
        // The zone may be looked for as 0; elsewhere 0 means nothing chosen.
        const qint64 lowestOld = row.number == 1 ? 0 : 1;
        if (mode == ChangeMode::Matching && v.oldValue < lowestOld)
            return row.kind == ChangeKind::Number ? QStringLiteral("значение, которое заменить, должно быть больше 0")
                                                  : QStringLiteral("не выбрано значение, которое заменить");
        // No house has the key 0 (the window's house fields start at 0):
        // writing it would take every account of the list off its house.
        const qint64 lowestNew = row.stem == QLatin1String("ADRES") ? 1 : 0;
        if (v.newValue < lowestNew)
            return QStringLiteral("не выбрано новое значение");
        return {};
    }
    case ChangeKind::NumberAndLetters:
        if (v.oldLetters.size() > kLetters || v.newLetters.size() > kLetters)
            return QStringLiteral("буквы длиннее %1 знаков").arg(kLetters);
        return {};
    case ChangeKind::YesNo:
        return {};
    }
    return {};
}

QStringList MassChangeReport::logLines() const
{
    QStringList lines;
    lines << QStringLiteral("Замена характеристик лицевых счетов: л/с в списке %1").arg(accounts);
    for (const ChangeOutcome &o : rows) {
        const QString caption = changeRows().value(o.row).caption;
        if (o.skipped)
            lines << QStringLiteral("%1: не заменено, %2").arg(caption, o.why);
        else
            lines << QStringLiteral("%1: изменено л/с %2").arg(caption).arg(o.changed);
    }
    return lines;
}

QStringList MassChangeReport::chargedChanges() const
{
    QStringList out;
    for (const ChangeOutcome &o : rows)
        if (!o.skipped && o.changed > 0 && changeRows().value(o.row).charged)
            out << changeRows().value(o.row).caption;
    return out;
}

QString recalculationNotice(const QStringList &captions, bool offer)
{
    QString text = QStringLiteral("Изменены характеристики, по которым рассчитываются начисления: %1.\n"
                                  "Начисления лицевых счетов (и уже напечатанные ЕПД) изменятся только после "
                                  "перерасчета начислений.")
                       .arg(captions.join(QStringLiteral(", ")));
    if (offer)
        text += QStringLiteral("\nПересчитать начисления всех л.с. сейчас?");
    return text;
}

MassChangeReport runMassChange(fb::Database &main, const MassChangeRequest &request,
                               const std::function<void(int, int)> &progress,
                               const std::function<void(const QString &)> &midway)
{
    MassChangeReport report;
    const QList<ChangeRow> &rows = changeRows();
    QList<int> ticked;
    for (int i = 0; i < rows.size() && i < request.values.size(); ++i)
        if (request.values.at(i).ticked)
            ticked << i;

    // The accounts of the list, as one condition on T_LS.
    SqlPart list;
    if (request.throughList)
        list = selectionExists(QStringLiteral("T_LS.LS_NPP"), request.userId);

    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select count(*) from T_LS") + (list.sql.isEmpty() ? QString() : QStringLiteral(" where") + list.sql));
        for (int i = 0; i < list.params.size(); ++i)
            q.setParam(i, list.params.at(i));
        q.open();
        report.accounts = int(q.field(0).toInt());
        q.close();
        if (report.accounts == 0) {
            tr.rollback();
            return;
        }
        report.ran = true;
        int done = 0;
        for (int i : ticked) {
            const ChangeRow &row = rows.at(i);
            const ChangeValues &v = request.values.at(i);
            ChangeOutcome outcome;
            outcome.row = i;
            outcome.why = valueRefusal(row, v, request.mode);
            if (!outcome.why.isEmpty()) {
                outcome.skipped = true;
                report.rows << outcome;
                if (progress)
                    progress(++done, int(ticked.size()));
                continue;
            }
            if (midway)
                midway(row.caption);
            // A book row given to the accounts is held until the commit: one
            // another user deleted meanwhile is not written, and his delete
            // meets the hold (usage::deleteUnlessUsed).
            if (row.kind == ChangeKind::Reference) {
                outcome.why = usage::holdGivenReferences(
                    main, tr, usage::givenReferences(main, tr, QStringLiteral("T_LS"), {{row.columns.at(0), v.newValue}}, {}));
                if (!outcome.why.isEmpty()) {
                    outcome.skipped = true;
                    report.rows << outcome;
                    if (progress)
                        progress(++done, int(ticked.size()));
                    continue;
                }
            }
            QStringList sets, conditions;
            QList<fb::Value> setParams, conditionParams;
            if (row.kind == ChangeKind::NumberAndLetters) {
                sets << row.columns.at(0) + QStringLiteral(" = ?") << row.columns.at(1) + QStringLiteral(" = ?");
                setParams << v.newValue << v.newLetters;
                if (request.mode == ChangeMode::Matching) {
                    // A flat without letters is one whose letters are empty:
                    // "5" matches old letters left empty, and nothing else.
                    conditions << row.columns.at(0) + QStringLiteral(" = ?")
                               << QStringLiteral("coalesce(%1, '') = ?").arg(row.columns.at(1));
                    conditionParams << v.oldValue << v.oldLetters;
                }
            } else {
                sets << row.columns.at(0) + QStringLiteral(" = ?");
                setParams << v.newValue;
                if (request.mode == ChangeMode::Matching) {
                    conditions << row.columns.at(0) + QStringLiteral(" = ?");
                    conditionParams << v.oldValue;
                }
            }
            if (!list.sql.isEmpty()) {
                conditions << list.sql.trimmed();
                conditionParams += list.params;
            }
            QString sql = QStringLiteral("update T_LS set ") + sets.join(QStringLiteral(", "));
            if (!conditions.isEmpty())
                sql += QStringLiteral(" where (") + conditions.join(QStringLiteral(") and (")) + QLatin1Char(')');
            fb::Query u(&main, &tr);
            u.setSql(sql);
            const QList<fb::Value> params = setParams + conditionParams;
            for (int p = 0; p < params.size(); ++p)
                u.setParam(p, params.at(p));
            u.exec();
            outcome.changed = u.rowsAffected();
            report.rows << outcome;
            if (progress)
                progress(++done, int(ticked.size()));
        }
        if (midway)
            midway(QStringLiteral("commit"));
    });
    return report;
}

} // namespace selections
