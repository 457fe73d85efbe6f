#include "selections/reportaccounts.h"

#include "platform/fbbeside.h"
#include "platform/fbdb.h"
#include "selections/selectionsql.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <future>
#include <mutex>
#include <optional>

namespace selections {

namespace {

// The statements of a write of every account, named once: the writer
// beside a build prepares them on its connections while the dialog is shown.
const QString kClearList = QStringLiteral("execute procedure T_OTBORLS_REPORT_D_ALL(?)");
const QString kEveryAccount = QStringLiteral("select LS_NPP from T_LS");
const QString kInsertFromAccounts = QStringLiteral(
    "insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, OTBORLS_REPORT_OTBOR_ID) "
    "select cast(? as integer), L.LS_NPP, cast(? as integer) from T_LS L");
const QString kWrittenKeys = QStringLiteral("select OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT "
                                            "where OTBORLS_REPORT_USER_ID = ?");
const QString kListedKeys = QStringLiteral("select OTBORLS_REPORT_NOMLS_ID, OTBORLS_REPORT_OTBOR_ID from T_OTBORLS_REPORT "
                                           "where OTBORLS_REPORT_USER_ID = ?");
const QString kInsertRuns = QStringLiteral("execute procedure T_OTBORLS_REPORT_I_RUNS(?, ?, ?)");
const QString kInsertEvery = QStringLiteral("select OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT_I_EVERY(?, ?)");

// What one selection contributes: its two sides and how they meet.
struct SelectionSides {
    QString name;
    SqlCondition account;
    SqlCondition due;
    Joiner joiner = Joiner::And;
};

// The rows a resident, benefit, substation or water-input condition looks
// at, reached from the account `L` of the outer statement. Left joins from
// the one row of RDB$DATABASE: an account without residents still meets a
// condition that an account column alone satisfies under "ИЛИ".
QString joinedTables(int joins)
{
    QString from = QStringLiteral("select 1 from RDB$DATABASE");
    if (joins & JoinSubstation)
        from += QStringLiteral(" left join T_CTPT on (CTPT_ADRES_ID=L.LS_ADRES_ID)"
                               " left join S_CTPS on (CTPT_CTPS_ID=CTPS_NPP)");
    if (joins & JoinWaterInput)
        from += QStringLiteral(" left join T_VVODT on (VVODT_ADRES_ID=L.LS_ADRES_ID)"
                               " left join S_VVODS on (VVODT_VVODS_ID=VVODS_NPP)");
    if (joins & JoinBenefit)
        from += QStringLiteral(" left join T_LGOTU on (LGOTU_NOMLS_ID=L.LS_NPP)"
                               " left join S_LG on (LGOTU_LG_ID=LG_NPP)");
    if (joins & JoinResident)
        from += QStringLiteral(" left join T_GILEC on (GILEC_NOMLS_ID=L.LS_NPP)");
    return from;
}

// The condition on the account `L` of one selection; empty when it has no
// conditions (every account). `set` names its amounts-due keys in
// TMP_OTBOR_KEYS.
SqlPart selectionPredicate(const SelectionSides &s, int set)
{
    SqlPart account;
    if (!s.account.isEmpty()) {
        if (s.account.joins == JoinNone)
            account = {QLatin1Char('(') + s.account.sql + QLatin1Char(')'), s.account.params};
        else
            account = {QStringLiteral("exists (") + joinedTables(s.account.joins) + QStringLiteral(" where (")
                           + s.account.sql + QStringLiteral("))"),
                       s.account.params};
    }
    SqlPart due;
    if (!s.due.isEmpty())
        due = {QStringLiteral("exists (select 1 from TMP_OTBOR_KEYS where KEYS_SET=? and KEYS_NOMLS_ID=L.LS_NPP)"),
               {set}};
    if (account.sql.isEmpty())
        return due;
    if (due.sql.isEmpty())
        return account;
    const QString op = s.joiner == Joiner::Or ? QStringLiteral(" or ") : QStringLiteral(" and ");
    return {QLatin1Char('(') + account.sql + op + due.sql + QLatin1Char(')'), account.params + due.params};
}

// Several selections' predicates as one: intersected or united. A selection
// without conditions is every account: it changes nothing in an
// intersection and makes a union every account.
SqlPart combined(const QList<SqlPart> &parts, bool intersect)
{
    SqlPart out;
    for (const SqlPart &p : parts) {
        if (p.sql.isEmpty()) {
            if (intersect)
                continue;
            return {};
        }
        if (!out.sql.isEmpty())
            out.sql += intersect ? QStringLiteral(" and ") : QStringLiteral(" or ");
        out.sql += QLatin1Char('(') + p.sql + QLatin1Char(')');
        out.params += p.params;
    }
    return out;
}

// Keys as comma-separated texts of at most `chars` characters each: the
// procedures take one text parameter, which the client sends in the
// connection's character set, so a batch is bounded by characters.
QList<QString> keyBatches(const QList<int> &keys, int chars)
{
    QList<QString> out;
    QString current;
    for (int k : keys) {
        const QString key = QString::number(k);
        if (!current.isEmpty() && current.size() + 1 + key.size() > chars) {
            out << current;
            current.clear();
        }
        if (!current.isEmpty())
            current += QLatin1Char(',');
        current += key;
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

QList<int> readKeys(fb::Query &q)
{
    q.open();
    QList<int> keys;
    keys.reserve(q.rowCount());
    for (const auto &row : q.rows())
        keys << int(row.at(0).toInt());
    q.close();
    return keys;
}

void execute(fb::Database &db, fb::Transaction &tr, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.exec();
}

// Keys as runs of consecutive keys ("first:last", or a lone key), joined
// by commas into texts of at most `chars` characters each: a list of every
// account is a few runs, where the keys one by one made tens of calls.
QList<QString> runBatches(QList<int> keys, int chars)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QList<QString> out;
    QString current;
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype j = i;
        while (j + 1 < keys.size() && keys.at(j + 1) == keys.at(j) + 1)
            ++j;
        const QString token = j == i ? QString::number(keys.at(i))
                                     : QString::number(keys.at(i)) + QLatin1Char(':') + QString::number(keys.at(j));
        if (!current.isEmpty() && current.size() + 1 + token.size() > chars) {
            out << current;
            current.clear();
        }
        if (!current.isEmpty())
            current += QLatin1Char(',');
        current += token;
        i = j + 1;
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

void writeKeysToCharges(fb::Database &charges, fb::Transaction &tr, int userId, int key, const QList<int> &keys,
                        int batch)
{
    fb::Query ins(&charges, &tr);
    ins.setSql(kInsertRuns);
    for (const QString &b : runBatches(keys, batch)) {
        ins.setParam(0, userId);
        ins.setParam(1, key);
        ins.setParam(2, b);
        ins.exec();
    }
}

// The keys of `userId`'s list in `db`, sorted, when every row of it was
// written for selection `key`; nothing otherwise (or when it is empty).
std::optional<QList<int>> listKeys(fb::Database &db, fb::Transaction &tr, int userId, int key)
{
    fb::Query q(&db, &tr);
    q.setSql(kListedKeys);
    q.setParam(0, userId);
    QList<int> keys;
    bool same = true;
    q.openEach([&](const QVector<fb::Value> &row) {
        if (row.at(1).isNull() || row.at(1).toInt() != key)
            same = false;
        keys << int(row.at(0).toInt());
    });
    if (!same || keys.isEmpty())
        return std::nullopt;
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The number of accounts when the lists of `userId` already hold every
// account of T_LS once, each row written for selection `key`, in the main
// database and (for `Both`) in the charges database, so that a fill would
// write them again as they are; nothing otherwise. Read in the fill's own
// transactions.
std::optional<int> holdsEveryAccount(fb::Database &main, fb::Database &charges, fb::Transaction &tr,
                                     fb::Transaction &chargesTr, int userId, int key, ListTargets targets)
{
    const std::optional<QList<int>> listed = listKeys(main, tr, userId, key);
    if (!listed || std::adjacent_find(listed->cbegin(), listed->cend()) != listed->cend())
        return std::nullopt;
    fb::Query all(&main, &tr);
    all.setSql(kEveryAccount);
    QList<int> accounts = readKeys(all);
    std::sort(accounts.begin(), accounts.end());
    if (accounts != *listed)
        return std::nullopt;
    if (targets == ListTargets::Both) {
        const std::optional<QList<int>> copied = listKeys(charges, chargesTr, userId, key);
        if (!copied || *copied != *listed)
            return std::nullopt;
    }
    return int(listed->size());
}

// The last fill that wrote both lists, so that FillReportAccountsNach right
// after it knows its work is done.
struct LastFill {
    int key = 0;
    int user = 0;
    bool valid = false;
};
LastFill &lastFill()
{
    static LastFill f;
    return f;
}

} // namespace

ReportAccountList::ReportAccountList(fb::Database &main, fb::Database &charges)
    : askCross(askCrossSelection), m_main(main), m_charges(charges)
{
}

namespace {
std::optional<CrossChoice> &lastCross()
{
    static std::optional<CrossChoice> choice;
    return choice;
}
} // namespace

std::optional<CrossChoice> lastCrossChoice() { return lastCross(); }

std::optional<CrossChoice> ReportAccountList::choose(int key)
{
    if (key != kCrossSelection)
        return CrossChoice{{key}, true};
    const std::optional<CrossChoice> choice = askCross ? askCross(m_main) : std::nullopt;
    if (!choice || choice->selections.isEmpty())
        return std::nullopt;
    lastCross() = *choice;
    return choice;
}

FillResult ReportAccountList::fill(int key, int userId, ListTargets targets)
{
    const std::optional<CrossChoice> chosen = choose(key);
    if (!chosen)
        return {};
    return write(*chosen, key, userId, targets);
}

FillResult ReportAccountList::write(const CrossChoice &chosen, int key, int userId, ListTargets targets)
{
    auto step = [this](const char *name) {
        if (midway)
            midway(QString::fromLatin1(name));
    };
    // Which selections, and how their sets meet.
    const QList<int> &keys = chosen.selections;
    const bool intersect = chosen.intersect;

    // Each database works in a transaction of its own, and the two are
    // joined into one before the commit (two-phase), so that the charges
    // list of every account can be written on a thread of its own while
    // the main list is written. Declared after the transactions, the
    // charges write is waited for before either rolls back. The main
    // database's work sees one snapshot, so the keys of T_LS read for that
    // charges list are the accounts the main list's insert reads again.
    fb::Transaction tr(&m_main, {QStringLiteral("concurrency"), QStringLiteral("nowait")});
    fb::Transaction chargesTr(&m_charges);
    std::future<void> chargesWrite;
    auto writeCharges = [this, &chargesTr, userId, key](const QList<int> &accounts) {
        if (beforeChargesList)
            beforeChargesList();
        execute(m_charges, chargesTr, kClearList, {userId});
        writeKeysToCharges(m_charges, chargesTr, userId, key, accounts, batchChars);
    };
    return fb::inTransaction(tr, [&]() -> FillResult {
        QList<SelectionSides> sides;
        for (int k : keys) {
            const StoredSelection s = readSelection(m_main, &tr, k);
            sides.append({s.name, buildCondition(s.conditions, s.joiner, ConditionSide::Account, s.name),
                          buildCondition(s.conditions, s.joiner, ConditionSide::AmountsDue, s.name), s.joiner});
        }

        // The amounts-due conditions run where the amounts are; their
        // accounts are brought over for the statement that writes the list.
        step("amounts due");
        QList<SqlPart> predicates;
        for (int i = 0; i < sides.size(); ++i) {
            const SelectionSides &s = sides.at(i);
            if (!s.due.isEmpty()) {
                fb::Query due(&m_charges, &chargesTr);
                due.setSql(QStringLiteral("select distinct KOPLATE_NOMLS_ID from T_KOPLATE where ") + s.due.sql);
                for (int p = 0; p < s.due.params.size(); ++p)
                    due.setParam(p, s.due.params.at(p));
                const QList<int> found = readKeys(due);
                fb::Query add(&m_main, &tr);
                add.setSql(QStringLiteral("execute procedure TMP_OTBOR_KEYS_ADD(?, ?)"));
                for (const QString &b : keyBatches(found, batchChars)) {
                    add.setParam(0, i);
                    add.setParam(1, b);
                    add.exec();
                }
            }
            predicates << selectionPredicate(s, i);
        }
        const SqlPart where = combined(predicates, intersect);
        const bool every = where.sql.isEmpty();
        const bool both = targets == ListTargets::Both;

        // Every account of T_LS is known to be the list before a row is
        // written; any other list once the main list is written.
        if (every && listed)
            listed(std::nullopt);

        // Every account again, already listed so: nothing to write.
        if (keepSameList && every) {
            if (const std::optional<int> held = holdsEveryAccount(m_main, m_charges, tr, chargesTr, userId, key, targets))
                return {true, *held, true};
        }

        step("clear");
        execute(m_main, tr, kClearList, {userId});

        // Every account: the charges list is written from T_LS's keys beside
        // the main list. Not when the charges list is to wait for other work
        // (beforeChargesList): it would gain nothing beside the main list,
        // and the extra read of T_LS would slow that work down; it is then
        // written after the main list, from its keys, as for a selection.
        if (both && every && !beforeChargesList) {
            fb::Query all(&m_main, &tr);
            all.setSql(kEveryAccount);
            const QList<int> keys = readKeys(all);
            step("charges list");
            chargesWrite = std::async(std::launch::async, writeCharges, keys);
        }

        step("main list");
        FillResult result{true, 0, false};
        if (every && both && beforeChargesList) {
            // Written and told in one pass; the charges list from its keys.
            fb::Query ins(&m_main, &tr);
            ins.setSql(kInsertEvery);
            ins.setParam(0, userId);
            ins.setParam(1, key);
            const QList<int> accounts = readKeys(ins);
            result.accounts = int(accounts.size());
            step("charges list");
            writeCharges(accounts);
        } else {
            // One statement from T_LS: real accounts only, each once.
            QString insert = kInsertFromAccounts;
            if (!every)
                insert += QStringLiteral(" where ") + where.sql;
            fb::Query ins(&m_main, &tr);
            ins.setSql(insert);
            const QList<fb::Value> params = QList<fb::Value>{userId, key} + where.params;
            for (int i = 0; i < params.size(); ++i)
                ins.setParam(i, params.at(i));
            ins.exec();
            result.accounts = ins.rowsAffected();

            if (chargesWrite.valid()) {
                // Both reads of T_LS saw the same snapshot, so the charges
                // list already holds the main list's accounts.
                std::future<void> done = std::move(chargesWrite);
                done.get(); // throws what failed
            } else if (both || (listed && !every)) {
                fb::Query written(&m_main, &tr);
                written.setSql(kWrittenKeys);
                written.setParam(0, userId);
                const QList<int> accounts = readKeys(written);
                if (listed && !every)
                    listed(accounts);
                if (both) {
                    step("charges list");
                    writeCharges(accounts);
                }
            }
        }
        step("commit");
        tr.join(chargesTr);
        return result;
    });
}

int ReportAccountList::copyToCharges(int userId)
{
    fb::Transaction tr(&m_main);
    tr.addDatabase(&m_charges);
    return fb::inTransaction(tr, [&] {
        fb::Query listed(&m_main, &tr);
        listed.setSql(kListedKeys);
        listed.setParam(0, userId);
        listed.open();
        QList<int> keys;
        int otbor = 0;
        for (const auto &row : listed.rows()) {
            keys << int(row.at(0).toInt());
            otbor = int(row.at(1).toInt());
        }
        listed.close();
        execute(m_charges, tr, kClearList, {userId});
        if (midway)
            midway(QStringLiteral("charges list"));
        writeKeysToCharges(m_charges, tr, userId, otbor, keys, batchChars);
        return int(keys.size());
    });
}

void ReportAccountList::clear(int userId)
{
    fb::Transaction tr(&m_main);
    tr.addDatabase(&m_charges);
    fb::inTransaction(tr, [&] {
        execute(m_main, tr, kClearList, {userId});
        if (midway)
            midway(QStringLiteral("clear"));
        execute(m_charges, tr, kClearList, {userId});
    });
}

std::optional<CrossChoice> askCrossSelection(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select OTBOR_NPP, OTBOR_NAME from T_OTBOR order by OTBOR_NAME"));
    q.open();
    const auto rows = q.rows();
    q.transaction()->commit();

    CheckListDialog *chooser = AOtchetSpisokChek();
    chooser->clearItems();
    chooser->keyList->clear();
    chooser->ItemKeys.clear();
    chooser->SingleChoice = false;
    for (const auto &row : rows) {
        chooser->addItem(row.at(1).toString());
        chooser->ItemKeys << int(row.at(0).toInt());
    }
    chooser->conditionLabel->show();
    chooser->conditionCombo->show();
    chooser->conditionCombo->setCurrentIndex(0);
    chooser->Accepted = false;
    chooser->setWindowTitle(QStringLiteral("Список выборок"));
    windows::showModal(chooser);
    if (!chooser->Accepted)
        return std::nullopt;
    CrossChoice c;
    c.intersect = chooser->conditionCombo->currentIndex() == 1; // the second item is "И"
    for (int row : chooser->checkedRows())
        if (row < chooser->ItemKeys.size())
            c.selections << chooser->ItemKeys.at(row);
    if (c.selections.isEmpty())
        return std::nullopt;
    return c;
}

bool readsAmountsDue(fb::Database &main, const CrossChoice &chosen)
{
    for (int k : chosen.selections)
        if (!SelectionConditionKoplate(main, k).sql.isEmpty())
            return true;
    return false;
}

std::function<bool(QWidget *parent)> &ledgerGuard()
{
    static std::function<bool(QWidget *)> guard;
    return guard;
}

bool ledgerReady(QWidget *parent)
{
    const std::function<bool(QWidget *)> &guard = ledgerGuard();
    return !guard || guard(parent);
}

namespace {

// The cross chooser asked, then the ledger's guard when the selections read
// the amounts due. Nothing: cancelled or refused, the lists stay.
std::optional<CrossChoice> chooseReadyToRead(ReportAccountList &list, int key)
{
    std::optional<CrossChoice> chosen = list.choose(key);
    if (chosen && readsAmountsDue(app().IBDatabase1, *chosen) && !ledgerReady())
        return std::nullopt;
    return chosen;
}

} // namespace

bool FillReportAccounts(int key, int userId)
{
    lastFill().valid = false;
    ReportAccountList list(app().IBDatabase1, app().IBDatabaseNach);
    list.keepSameList = true;
    const std::optional<CrossChoice> chosen = chooseReadyToRead(list, key);
    if (!chosen || !list.write(*chosen, key, userId, ListTargets::Both).done)
        return false;
    lastFill() = {key, userId, true};
    return true;
}

bool FillReportAccountsNach(int key, int userId)
{
    const LastFill last = lastFill();
    lastFill().valid = false;
    if (last.valid && last.key == key && last.user == userId)
        return true;
    ReportAccountList list(app().IBDatabase1, app().IBDatabaseNach);
    list.copyToCharges(userId);
    return true;
}

FillResult FillReportAccountsMain(int key, int userId)
{
    lastFill().valid = false;
    ReportAccountList list(app().IBDatabase1, app().IBDatabaseNach);
    const std::optional<CrossChoice> chosen = chooseReadyToRead(list, key);
    if (!chosen)
        return {};
    return list.write(*chosen, key, userId, ListTargets::MainOnly);
}

void ClearReportAccounts(int userId)
{
    lastFill().valid = false;
    ReportAccountList list(app().IBDatabase1, app().IBDatabaseNach);
    list.clear(userId);
}

bool runSelectionStep(int otborId)
{
    const int user = app().CurrentUserId;
    if (otborId == 0) {
        ClearReportAccounts(user);
        return true;
    }
    if (!FillReportAccounts(otborId, user))
        return false;
    return FillReportAccountsNach(otborId, user);
}

// ------------------------------------------------------------ written beside

namespace {
// Opened once, by the first release; waited for by the write.
class Gate {
public:
    void release()
    {
        std::call_once(m_once, [this] { m_open.set_value(); });
    }
    void wait() const { m_opened.wait(); }

private:
    std::once_flag m_once;
    std::promise<void> m_open;
    std::shared_future<void> m_opened = m_open.get_future().share();
};
} // namespace

struct ListWriter::State {
    fb::PendingConnection main, charges;
    bool held = false;
    Gate chargesFree;
    std::promise<ListedAccounts> listed;
    std::shared_future<ListedAccounts> accounts;
    std::future<FillResult> write;
    std::optional<FillResult> done;
    int key = 0, user = 0;
};

ListWriter::ListWriter() : m_state(std::make_shared<State>())
{
    const AppContext &a = app();
    m_state->main = fb::openBeside(a.IBDatabase1, [](fb::Database &db) {
        fb::prepareOnly(db, {kListedKeys, kEveryAccount, kClearList, kInsertEvery, kInsertFromAccounts, kWrittenKeys});
    });
    m_state->charges = fb::openBeside(a.IBDatabaseNach, [](fb::Database &db) {
        fb::prepareOnly(db, {kListedKeys, kClearList, kInsertRuns});
    });
    m_state->accounts = m_state->listed.get_future().share();
}

ListWriter::~ListWriter()
{
    m_state->chargesFree.release();
    if (m_state->write.valid())
        m_state->write.wait();
    // The detach is no part of the command's work.
    fb::closeBeside(m_state->main);
    fb::closeBeside(m_state->charges);
}

bool ListWriter::start(int otborId)
{
    if (m_started)
        throw std::logic_error("the lists are written once per writer");
    const int user = app().CurrentUserId;
    lastFill().valid = false;
    if (otborId == 0) {
        ClearReportAccounts(user);
        m_state->listed.set_value({});
        m_state->done = FillResult{true, 0, false};
        m_started = true;
        return true;
    }
    ReportAccountList chooser(app().IBDatabase1, app().IBDatabaseNach);
    const std::optional<CrossChoice> chosen = chooseReadyToRead(chooser, otborId);
    if (!chosen)
        return false;
    m_state->key = otborId;
    m_state->user = user;
    m_state->write = std::async(std::launch::async, [state = m_state, chosen = *chosen, step = midway]() {
        bool told = false;
        try {
            const std::shared_ptr<fb::Database> main = state->main.get(), charges = state->charges.get();
            ReportAccountList list(*main, *charges);
            list.keepSameList = true;
            list.midway = step;
            if (state->held)
                list.beforeChargesList = [&] { state->chargesFree.wait(); };
            list.listed = [&](const std::optional<QList<int>> &keys) {
                ListedAccounts a;
                a.every = !keys;
                if (keys)
                    a.keys = QSet<int>(keys->cbegin(), keys->cend());
                state->listed.set_value(std::move(a));
                told = true;
            };
            const FillResult r = list.write(chosen, state->key, state->user);
            if (!told)
                throw std::logic_error("the list's accounts were not told");
            return r;
        } catch (...) {
            if (!told)
                state->listed.set_exception(std::current_exception());
            throw;
        }
    });
    m_started = true;
    return true;
}

ListedAccounts ListWriter::accounts()
{
    if (!m_started)
        throw std::logic_error("no list is being written");
    return m_state->accounts.get();
}

void ListWriter::holdForReads()
{
    if (m_started)
        throw std::logic_error("the writes are held before they start");
    m_state->held = true;
}

void ListWriter::chargesReadsDone() { m_state->chargesFree.release(); }

FillResult ListWriter::finish()
{
    if (!m_started)
        throw std::logic_error("no list is being written");
    m_state->chargesFree.release(); // the caller's own work is over

    if (m_state->write.valid()) {
        std::future<FillResult> write = std::move(m_state->write);
        m_state->done = write.get(); // throws what failed
        lastFill() = {m_state->key, m_state->user, true};
    }
    if (!m_state->done)
        throw std::runtime_error("Список лицевых счетов отчета не записан");
    return *m_state->done;
}

} // namespace selections
