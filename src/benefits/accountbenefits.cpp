/*
 * Checks the benefit card, decides what a save may do and writes the result to the database, with
 * no window involved. A save runs checkBeforeDates, then decideAfterDates, and hands the chosen
 * action to writeAccountBenefit or setBenefitArchive. The two checks only read, and each of their
 * queries commits its own short transaction. The two writers each open one write transaction, and
 * every procedure call inside it shares that transaction. The AccountBenefit and CardContext
 * passed in carry the whole state, so nothing is remembered between calls.
 */
#include "accountbenefits.h"

#include "personbenefits.h"
#include "refbooks/usagecheck.h"

namespace benefits {

namespace {

// Under nowait a row locked by another transaction makes the statement fail at once instead of
// waiting, so a write can throw while somebody else is saving the same benefit. With
// read_committed each statement sees what others have committed by then.
const QStringList kWriteTr{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

const QString kAttention = QStringLiteral("Внимание");
const QString kATTENTION = QStringLiteral("ВНИМАНИЕ");

fb::Value dateValue(const QDate &d)
{
    return d.isValid() ? fb::Value(d) : fb::Value(); // a blank date is no date
}

// Reads the first field of the first row as a number, and 0 when no row comes back. Parameters are
// bound by position, in the order of the question marks. Pass the transaction when the answer must
// include changes that are not committed yet, as the count of spread rows in writeAccountBenefit
// does.
qint64 scalarOf(fb::Database &db, fb::Transaction *tr, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db, tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const qint64 v = q.isEmpty() ? 0 : q.field(0).toInt();
    // Without a transaction from the caller the query ran in one of its own, which ends here. A
    // caller's transaction is left open, because a commit here would split the caller's write in
    // two.
    if (!tr)
        q.transaction()->commit();
    return v;
}

qint64 scalarOf(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    return scalarOf(db, nullptr, sql, params);
}

// Hands f a fresh write transaction. Everything f does has to go through that argument: a query on
// another transaction would neither see these changes nor be undone with them.
void inWriteTransaction(fb::Database &db, const std::function<void(fb::Transaction &)> &f)
{
    fb::Transaction tr(&db, kWriteTr);
    fb::inTransaction(tr, f);
}

// Parameters go by name, so the order of the pairs does not matter. Each call builds its own
// StoredProc, so no value is left over from the call before.
void call(fb::Database &db, fb::Transaction &tr, const QString &proc, const QList<QPair<QString, fb::Value>> &params)
{
    fb::StoredProc sp(&db, &tr);
    sp.setProcName(proc);
    for (const auto &[name, value] : params)
        sp.setParam(name, value);
    sp.execProc();
}

// Sends one archive value to the benefit and to both of its spreads. It opens no transaction, so
// the caller's must cover all three calls, or the benefit and its spreads could end up in
// different states. midway runs when only the benefit has been changed, which is the point where a
// failure would show such a split.
void archiveIn(fb::Database &db, fb::Transaction &tr, int benefit, int archived,
               const std::function<void()> &midway = {})
{
    call(db, tr, QStringLiteral("T_LGOTU_U_ARHIVE"),
         {{QStringLiteral("LGOTU_NPP"), benefit}, {QStringLiteral("LGOTU_ARHIVE"), archived}});
    if (midway)
        midway();
    // The spreads are addressed by the benefit's key, not by keys of their own, so the caller need
    // not know which spread rows exist.
    call(db, tr, QStringLiteral("T_LGOTUDOLI_U_ARHIVE_LGOTU"),
         {{QStringLiteral("LGOTUDOLI_LGOTU_ID"), benefit}, {QStringLiteral("LGOTUDOLI_ARHIVE"), archived}});
    call(db, tr, QStringLiteral("T_LGOTUKU_U_ARHIVE_LGOTU"),
         {{QStringLiteral("LGOTUKU_LGOTU_ID"), benefit}, {QStringLiteral("LGOTUKU_ARHIVE"), archived}});
}

RuleMessage warn(const QString &text)
{
    return {kATTENTION, text};
}

} // namespace

namespace texts {
QString noBenefit() { return QStringLiteral("Не выбрана льгота!"); }
QString noPersons() { return QStringLiteral("Кол-во людей на которую рассчитывается льгота не может быть равно нулю"); }
QString moreSpreadRowsThanPersons()
{
    return QStringLiteral("Кол-во людей в распотранение на ком. усл. больше кол-ва человек!");
}
QString duplicate() { return QStringLiteral("Такая льгота уже есть в лицевом счете у данного жильца!"); }
// Builds the refusal from up to three parts, leaving out the name lists that are empty. With
// living = 2 and two counted names, the second line gives 2 and then both names in brackets; with
// no names it ends right after the number.
QString personsOverResidents(qint64 living, const QStringList &counted, const QStringList &untyped)
{
    QString text = QStringLiteral("Кол-во людей на которую рассчитывается льгота не может быть больше постоянно+временно "
                                  "проживающих людей в лицевом счете!");
    text += QStringLiteral("\nУчтено проживающих: %1").arg(living);
    if (!counted.isEmpty())
        text += QStringLiteral(" (%1)").arg(counted.join(QStringLiteral(", ")));
    text += QLatin1Char('.');
    if (!untyped.isEmpty())
        text += QStringLiteral("\nНе учтены, не указан тип проживания: %1.").arg(untyped.join(QStringLiteral(", ")));
    return text;
}
QString noBeneficiary() { return QStringLiteral("Не указан льготник"); }
QString noDocument() { return QStringLiteral("Не указан ни один документ на льготу"); }
QString noFirstDocument() { return QStringLiteral("Не указан первый документ на льготу"); }
QString secondWithoutFirst()
{
    return QStringLiteral("Указан второй документ на льготу, но не указан первый документ на льготу");
}
QString thirdWithoutSecond()
{
    return QStringLiteral("Указан треий документ на льготу, но не указан второй документ на льготу");
}
QString calculatedLocked()
{
    return QStringLiteral("Нельзя изменять льготу, т.к. по данной льготе был расчет в других (предыдущих) периодах.");
}
QString archiveTransfer()
{
    return QStringLiteral("Будет выполнен перенос льготы из архива или наоборот в архив. Изменения в характеристиках "
                          "льготы не будут записаны, т.к. льгота уже расчитывалась в предыдущие периоды.");
}
QString areaTypeNeedsOnePerson()
{
    return QStringLiteral("Кол-во людей на которую рассчитывается льгота не соответствует параметру - Площадь для "
                          "расчета по ТО");
}
QString ownerChangeWarning()
{
    return QStringLiteral("Внимание. При смене владельца льготы распостранение на доли и ком. услуги будет очищено!! "
                          "распостранение на доли и ком. услуги будет заполнено для нового владельца льготы! "
                          "Сменить владельца льготы?");
}
QString closingWithMoreRows()
{
    return QStringLiteral("ОШИБКА!!! Кол-во людей в распотранение на ком. усл. больше кол-ва человек! Вернитесь в "
                          "льготу и исправьте ошибку.");
}
QString calculatedDeleteQuestion()
{
    return QStringLiteral("Нельзя удалять льготу, т.к. по данной льготе был расчет в других (предыдущих) периодах. "
                          "Можно отправить льготу в архив. Отправить льготу в архив");
}
} // namespace texts

// Runs the rules in a fixed order and stops at the first refusal, so the user is told one reason
// at a time. The tests on the card's own values come first, and the later ones rely on them:
// persons is at least 1 by the time it is compared with the residents.
RuleCheck checkBeforeDates(fb::Database &db, const AccountBenefit &b, const CardContext &ctx)
{
    RuleCheck out;
    // Returns a copy of out, so notices gathered before the refusal reach the caller together with
    // it.
    auto refuse = [&](const QString &text) {
        out.refusal = warn(text);
        return out;
    };
    if (b.benefit < 1)
        return refuse(texts::noBenefit());
    if (b.persons < 1)
        return refuse(texts::noPersons());
    // Only a stored benefit can have spread rows to compare. Three rows against two persons are
    // refused, while two against two pass.
    if (ctx.mode == CardMode::Edit && b.npp > 0 && utilitySpreadCount(db, b.npp) > b.persons)
        return refuse(texts::moreSpreadRowsThanPersons());
    // The same benefit of the book twice for one resident; archived ones do
    // not count, nor does the benefit itself.
    if (b.holder > 0 && (ctx.mode == CardMode::New || ctx.mode == CardMode::Edit)) {
        // In Edit mode the benefit's own key is left out of the count, otherwise each benefit
        // would be found as its own duplicate. A new benefit has no key yet and passes -1 instead.
        const qint64 same = scalarOf(db,
                                     QStringLiteral(" select count(*) from T_LGOTU where LGOTU_NOMLS_ID = ? and "
                                                    " LGOTU_LG_ID = ? and LGOTU_GILEC_ID = ? and LGOTU_ARHIVE <> 1 "
                                                    " and LGOTU_NPP <> ? "),
                                     {b.account, b.benefit, b.holder, ctx.mode == CardMode::Edit ? b.npp : -1});
        if (same > 0)
            return refuse(texts::duplicate());
    }
    // The sum of the two resident counts kept on the account row, a null counting as 0. With 2 and
    // 1 the limit is 3: a benefit for 3 persons passes and one for 4 is refused. If the account
    // row is not found the limit is 0, and the benefit is refused because persons is at least 1
    // here.
    const qint64 living = scalarOf(db,
                                   QStringLiteral(" select coalesce(LS_KPROG_ALL, 0) + coalesce(LS_KVPROG_ALL, 0) "
                                                  " from T_LS where LS_NPP = ? "),
                                   {b.account});
    if (living < b.persons) {
        // Who is counted and who is not: a resident saved without a type
        // is the usual reason the count falls short of the listed residents.
        QStringList counted, untyped;
        fb::Query q(&db);
        q.setSql(QStringLiteral(" select coalesce(GILEC_TIPPROG_ID, -1), trim(coalesce(GILEC_NAMEF, '') || ' ' || "
                                " coalesce(GILEC_NAMEI, '') || ' ' || coalesce(GILEC_NAMEO, '')) from T_GILEC "
                                " where GILEC_NOMLS_ID = ? and coalesce(GILEC_ARHIVE, 0) <> 1 order by GILEC_NPP "));
        q.setParam(0, b.account);
        q.open();
        for (; !q.eof(); q.next()) {
            // A null type arrives as -1 and lands in the untyped list. Types 0 and 1 go to the
            // counted list, and a resident of any higher type is named in neither.
            const qint64 type = q.field(0).toInt();
            // The SQL puts a space between the three name parts even when one is blank;
            // simplified() removes the doubled and trailing spaces this leaves.
            const QString name = q.field(1).toString().simplified();
            if (type == 0 || type == 1)
                counted << name;
            else if (type < 0)
                untyped << name;
        }
        q.transaction()->commit();
        return refuse(texts::personsOverResidents(living, counted, untyped));
    }
    if (b.holder <= 0)
        return refuse(texts::noBeneficiary());
    const bool first = b.documents[0].given(), second = b.documents[1].given(), third = b.documents[2].given();
    // A document is asked for only where one can be chosen: a new office's
    // book of benefit documents is empty, and a benefit must be possible.
    const bool documentsBook =
        first || second || third || scalarOf(db, QStringLiteral(" select count(*) from S_DOCLGS "), {}) > 0;
    // With an empty card and a filled book, both this notice and the refusal that follows are
    // returned, so the user sees two messages. With an empty card and an empty book neither
    // appears and the save goes on.
    if (documentsBook && !first && !second && !third)
        out.notices << warn(texts::noDocument());
    if (documentsBook && !first)
        return refuse(texts::noFirstDocument());
    if (second && !first)
        return refuse(texts::secondWithoutFirst());
    // Catches a gap in the middle, with slots 1 and 3 filled and slot 2 empty.
    if (third && !second)
        return refuse(texts::thirdWithoutSecond());
    return out;
}

// SaveDecision starts as Refuse, so each return that sets only a message stops the save. The
// caller is expected to have passed checkBeforeDates and its own date checks first.
SaveDecision decideAfterDates(fb::Database &db, const AccountBenefit &b, const CardContext &ctx)
{
    SaveDecision d;
    if (ctx.mode == CardMode::Edit && b.calculated == 1) {
        const bool archiveChanged = b.archived != ctx.archiveAtLoad;
        // The lock compares only the values held in BenefitKeyValues. On a calculated benefit,
        // changing persons from 2 to 3 is refused, while a new end date or document differs in no
        // key value and goes on to the tests below.
        if (!archiveChanged && !ctx.calculatedOverride && !(BenefitKeyValues::of(b) == ctx.keysAtLoad)) {
            d.message = RuleMessage{kAttention, texts::calculatedLocked()};
            return d;
        }
        // A changed archive state wins over the lock and over any other edit on the card. The area
        // rule below is skipped too, since the card's other values are not written in this case.
        if (archiveChanged) {
            d.action = SaveAction::ArchiveOnly;
            d.message = RuleMessage{kAttention, texts::archiveTransfer()};
            return d;
        }
    }
    // A benefit reckoned on the area of one person living alone is for one
    // person.
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select LG_TEHOB_PLOSHAD_ID, LG_OPLG_PLOSHAD_ID from S_LG where LG_NPP = ? "));
    q.setParam(0, b.benefit);
    q.open();
    // A benefit missing from the book gives -1 for both area types. That matches none of the
    // values tested below, so the rule does not apply to it.
    const qint64 maintenance = q.isEmpty() ? -1 : q.field(0).toInt();
    const qint64 housing = q.isEmpty() ? -1 : q.field(1).toInt();
    q.transaction()->commit();
    if (b.persons != 1 && (maintenance == 3 || maintenance == 6 || housing == 3)) {
        d.message = warn(texts::areaTypeNeedsOnePerson());
        return d;
    }
    // Reached only when no rule has stopped the save, so the card's mode alone settles the action.
    switch (ctx.mode) {
    case CardMode::Edit: d.action = SaveAction::Update; break;
    case CardMode::New: d.action = SaveAction::Insert; break;
    case CardMode::View: d.action = SaveAction::Nothing; break;
    }
    return d;
}

// b.npp must already be the stored key, because both spreads point to it. It works in the caller's
// transaction and commits nothing. The utility spread is written in every case, the share spread
// only when the holder has a share.
void createInitialSpreads(fb::Database &db, fb::Transaction &tr, const AccountBenefit &b)
{
    // The holder is passed twice: as the one who has the benefit and as the one it is spread to.
    call(db, tr, QStringLiteral("T_LGOTUKU_I"),
         {{QStringLiteral("LGOTUKU_NOMLS_ID"), b.account},
          {QStringLiteral("LGOTUKU_LGOTU_ID"), b.npp},
          {QStringLiteral("LGOTUKU_GILEC_ID"), b.holder},
          {QStringLiteral("LGOTUKU_GILECNAKOGO_ID"), b.holder},
          {QStringLiteral("LGOTUKU_KU"), 1},
          {QStringLiteral("LGOTUKU_MUSOR"), 1},
          {QStringLiteral("LGOTUKU_ARHIVE"), 0}});
    // The beneficiary's share, when he holds one.
    fb::Query q(&db, &tr);
    // A null GILEC_DOLI_ID fails the comparison with 0, just as 0 and -1 do, so a resident without
    // a share returns no row. The left join keeps a resident whose share row is missing, with a
    // null owner.
    q.setSql(QStringLiteral(" select GILEC_DOLI_ID, DOLI_GILEC_ID from T_GILEC left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP) "
                            " where GILEC_NPP = ? and GILEC_NOMLS_ID = ? and GILEC_DOLI_ID <> 0 and GILEC_DOLI_ID <> -1 "));
    q.setParam(0, b.holder);
    q.setParam(1, b.account);
    q.open();
    // No share is a normal case: the benefit then has its utility spread alone.
    if (q.isEmpty())
        return;
    // Both values are taken out while the query is still open; the call below needs them after it
    // is closed.
    const fb::Value share = q.field(0);
    const fb::Value owner = q.field(1);
    q.close();
    call(db, tr, QStringLiteral("T_LGOTUDOLI_I"),
         {{QStringLiteral("LGOTUDOLI_NOMLS_ID"), b.account},
          {QStringLiteral("LGOTUDOLI_LGOTU_ID"), b.npp},
          {QStringLiteral("LGOTUDOLI_DOLA_ID"), share},
          {QStringLiteral("LGOTUDOLI_RASPOPLG"), 1},
          {QStringLiteral("LGOTUDOLI_RASTTEHOB"), 1},
          {QStringLiteral("LGOTUDOLI_RASPOTOPL"), 1},
          {QStringLiteral("LGOTUDOLI_RASPKU"), 1},
          {QStringLiteral("LGOTUDOLI_GILEC_ID"), b.holder},
          {QStringLiteral("LGOTUDOLI_GILEC_DOLI_ID"), owner.isNull() ? fb::Value(0) : owner},
          {QStringLiteral("LGOTUDOLI_ARHIVE"), 0}});
}

int writeAccountBenefit(fb::Database &db, const AccountBenefit &card, SaveAction action, const CardContext &ctx,
                        const std::function<void()> &midway)
{
    // Any other action writes nothing and hands the card's key back unchanged.
    if (action != SaveAction::Insert && action != SaveAction::Update)
        return card.npp;
    const bool insert = action == SaveAction::Insert;
    // A working copy, because a new benefit receives its key inside the transaction and the
    // spreads written later read it from b.npp.
    AccountBenefit b = card;
    int key = b.npp;
    inWriteTransaction(db, [&](fb::Transaction &tr) {
        // The period as the settings hold it at the moment of the write.
        fb::Query period(&db, &tr);
        period.setSql(QStringLiteral(" select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                                     " order by GLOBAL_SETTINGS_NPP "));
        period.open();
        // Month and year are stored as 0 when the settings table has no row.
        const int month = period.isEmpty() ? 0 : int(period.field(0).toInt());
        const int year = period.isEmpty() ? 0 : int(period.field(1).toInt());
        period.close();

        // Compared with the owner in the database, not with the one last picked on the card, so
        // choosing another resident and then going back replaces nothing.
        const bool ownerChanged = !insert && b.holder != ctx.storedOwner;
        // The deletes must come before the inserts. They are given the account and the benefit but
        // no owner, so they have nothing to tell fresh rows from old ones.
        if (ownerChanged) {
            // The old owner's spreads give way to the new owner's first ones.
            call(db, tr, QStringLiteral("T_LGOTUKU_D_LS"),
                 {{QStringLiteral("LGOTUKU_NOMLS_ID"), b.account}, {QStringLiteral("LGOTUKU_LGOTU_ID"), b.npp}});
            call(db, tr, QStringLiteral("T_LGOTUDOLI_D_LS"),
                 {{QStringLiteral("LGOTUDOLI_NOMLS_ID"), b.account}, {QStringLiteral("LGOTUDOLI_LGOTU_ID"), b.npp}});
            createInitialSpreads(db, tr, b);
        }
        // After a change of owner, so that the new owner's spreads take the
        // archive state too.
        if (!insert && b.archived != ctx.archiveAtLoad)
            archiveIn(db, tr, b.npp, b.archived);
        // Counted through the same transaction and after the owner change, so it includes rows
        // that are not committed yet. If an old owner's three rows were replaced by one for the
        // new owner, 1 is stored. The count takes archived rows as well.
        const qint64 reached = insert ? 0
                                      : scalarOf(db, &tr,
                                                 QStringLiteral(" select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? "),
                                                 {b.npp});
        // The benefit and the documents the card names are held until the
        // commit: none is deleted under the save.
        key = int(usage::writeHoldingReferences(db, tr, QStringLiteral("T_LGOTU"), insert ? -1 : b.npp, [&] {
            fb::StoredProc sp(&db, &tr);
            // Both procedures take the same parameters, apart from the key, which only the update
            // is given. A column added to the card has to be accepted by both.
            sp.setProcName(insert ? QStringLiteral("T_LGOTU_I") : QStringLiteral("T_LGOTU_U"));
            if (!insert)
                sp.setParam(QStringLiteral("LGOTU_NPP"), b.npp);
            sp.setParam(QStringLiteral("LGOTU_NOMLS_ID"), b.account);
            sp.setParam(QStringLiteral("LGOTU_GILEC_ID"), b.holder > 0 ? b.holder : 0);
            sp.setParam(QStringLiteral("LGOTU_LG_ID"), b.benefit);
            sp.setParam(QStringLiteral("LGOTU_EGD"), b.dependants);
            sp.setParam(QStringLiteral("LGOTU_KOLVOCHEL"), b.persons);
            sp.setParam(QStringLiteral("LGOTU_DATNLG"), dateValue(b.starts));
            sp.setParam(QStringLiteral("LGOTU_DATKLG"), dateValue(b.ends));
            sp.setParam(QStringLiteral("LGOTU_MONTH"), month);
            sp.setParam(QStringLiteral("LGOTU_YEAR"), year);
            sp.setParam(QStringLiteral("LGOTU_KOLCHELLG"), reached);
            // Parameter names count from 1 and the array from 0: n = 2 fills LGOTU_DOCLGS2_ID and
            // its fellows from documents[1].
            for (int n = 1; n <= 3; ++n) {
                const BenefitDocument &d = b.documents[n - 1];
                sp.setParam(QStringLiteral("LGOTU_DOCLGS%1_ID").arg(n), d.kind);
                sp.setParam(QStringLiteral("LGOTU_SERIA%1").arg(n), d.series);
                sp.setParam(QStringLiteral("LGOTU_NOMER%1").arg(n), d.number);
                sp.setParam(QStringLiteral("LGOTU_DOC_ORG%1").arg(n), d.organisation);
                sp.setParam(QStringLiteral("LGOTU_DOC_DATEVID%1").arg(n), dateValue(d.issued));
                sp.setParam(QStringLiteral("LGOTU_DOC_DATEOKONCH%1").arg(n), dateValue(d.ends));
            }
            sp.setParam(QStringLiteral("LGOTU_ESTRASHCET"), b.calculated);
            // A new benefit is stored as not archived, whatever the card's flag says.
            sp.setParam(QStringLiteral("LGOTU_ARHIVE"), insert ? 0 : b.archived);
            sp.execProc();
            // An insert learns its key from the procedure's output; an update already knows it.
            return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(b.npp);
        }));
        b.npp = key;
        // An exception thrown here leaves through inWriteTransaction before the spreads are
        // brought into line, with the benefit's row already written.
        if (midway)
            midway();
        // The spreads get the same holder value as the benefit's row, with anything below 1 turned
        // into 0.
        const int holder = b.holder > 0 ? b.holder : 0;
        call(db, tr, QStringLiteral("T_LGOTUKU_U_JIL"),
             {{QStringLiteral("LGOTUKU_LGOTU_ID"), key}, {QStringLiteral("LGOTUKU_GILEC_ID"), holder}});
        call(db, tr, QStringLiteral("T_LGOTUDOLI_U_JIL"),
             {{QStringLiteral("LGOTUDOLI_LGOTU_ID"), key}, {QStringLiteral("LGOTUDOLI_GILEC_ID"), holder}});
        // This has to wait until b.npp holds the new key, otherwise the spreads would be tied to
        // the card's -1.
        if (insert)
            createInitialSpreads(db, tr, b);
    });
    return key;
}

// Runs archiveIn in a transaction of its own and applies no rule. The list uses it with 1 instead
// of deleting a calculated benefit, and the card uses it for SaveAction::ArchiveOnly.
void setBenefitArchive(fb::Database &db, int benefit, int archived, const std::function<void()> &midway)
{
    inWriteTransaction(db, [&](fb::Transaction &tr) { archiveIn(db, tr, benefit, archived, midway); });
}

// Gives the bare condition, without "where" or "and". View 0 leaves the archive out and view 2
// shows it alone. Any other index, such as 1 or the -1 of an empty combo box, returns an empty
// string, which the caller must not add to its conditions.
QString archiveViewCondition(int view)
{
    if (view == 0)
        return QStringLiteral("LGOTU_ARHIVE <> 1");
    if (view == 2)
        return QStringLiteral("LGOTU_ARHIVE = 1");
    return {};
}

} // namespace benefits
