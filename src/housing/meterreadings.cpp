/*
 * Keeps an account's flat meter readings and the meter rows derived from them in step, and
 * supplies the list and card through which a user edits them. A reading belongs to an account and
 * a meter group; saving it also writes a meter row for the group's services and, where the group
 * has a summary service, a row holding the sums over its groups. MeterReadings does this work,
 * either in a transaction of its own or in one the caller passes, and caches statements, procedure
 * calls and look-ups per transaction. After prefetch() the look-ups answer from memory, so each
 * write must also update that memory. ReadingEditor checks input through refusal() and writes
 * through save(), while ReadingList filters by account and deletes through remove().
 */
#include "meterreadings.h"

#include "gridhint.h"
#include "meters.h"
#include "metergroups.h"
#include "servicerules.h"
#include "accounts/accountservices.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace refbooks;

namespace housing {

// Given only when the old reading is strictly greater: 120 to 120 passes, 121 to 120 is refused.
const QString kReadingOrderRefusal = QStringLiteral("Старые показания счечика не могут быть больше новых!!");
const QString kReadingTwiceRefusal = QStringLiteral(
    "По данному лицевому счету и по данномй счетчику по группе услуг - уже был ввод данных! Новый ввод данных по "
    "этим же реквизитам невозможен.");
// ReadingEditor::inputValid compares the returned text with this constant and the next one to
// choose the field that gets the focus, so the two texts must stay different from each other and
// from the other refusals.
const QString kReadingRequiredRefusal = fieldrules::requiredRefusal(QStringLiteral("Л/с"));
const QString kReadingGroupRequiredRefusal = fieldrules::requiredRefusal(QStringLiteral("Группа счетчиков"));
const QString kReplaceQuestion = QStringLiteral("Заменить старые показания текущими?");
const QString kNoAccountLabel = QStringLiteral("Нет л.с. за № ");

namespace {

// The longest text an account-number field takes.
constexpr int kAccountNumberLength = 50;

const QString kQuestionCaption = QStringLiteral("Орвета:Кверант");

// Flat meters only: everything a reading writes or reads is of this type.
constexpr int kFlatMeter = kAccountMeter;

fb::Value param(const Decimal &d)
{
    return fb::Value(d);
}

void refuse(QWidget *parent, const QString &text)
{
    msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
}

// Reading inputs take digits with up to three decimals, nothing else.
// The user types the rest of a pre-filled account number: entering the
// field puts the cursor after what it holds instead of selecting it.
class AccountNumberEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        // The base handler goes first because it is what selects the text when the field is
        // entered by Tab; undoing the selection before it ran would have no effect. A read-only
        // field keeps its selection.
        QLineEdit::focusInEvent(e);
        if (!isReadOnly() && hasSelectedText()) {
            deselect();
            end(false);
        }
    }
};

// An account number field: typed text plus the chooser's button.
QLineEdit *accountNumberEdit(QWidget *parent, QAction **button)
{
    // The field is owned by its parent and the chooser's action by the field; the action is handed
    // back so that the list and the card can each connect their own chooser. The length limit is
    // the one accountByNumber tests against, so text typed here fits its query parameter.
    auto *e = new AccountNumberEdit(parent);
    e->setMaxLength(kAccountNumberLength);
    e->setObjectName(QStringLiteral("NOMLS_NAME"));
    *button = e->addAction(e->style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    (*button)->setObjectName(QStringLiteral("lookupButton"));
    return e;
}

// An invisible spin box that holds a record key, so that a change of key can drive other fields
// through valueChanged. The range must be widened before a key is set: a spin box starts with 0 to
// 99 and would cut key 1500 down to 99. -1 stands for nothing chosen.
QSpinBox *hiddenKey(QWidget *parent, const QString &name)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(-1, INT_MAX);
    s->setValue(-1);
    s->hide();
    return s;
}

} // namespace

// Drops zeros only behind a decimal point, so 100 stays 100. Traced: 12.500 becomes 12.5, and
// 7.000 loses its zeros, then the bare point, and becomes 7.
QString plainNumber(const Decimal &d)
{
    QString s = d.toString();
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// The interval in the text is that of the meter row already stored, not of the reading about to be
// saved.
QString existingReadingsNotice(const QString &serviceName, const Decimal &oldValue, const Decimal &newValue)
{
    return QStringLiteral("Внимание! По услуге ") + serviceName
           + QStringLiteral(" уже присутствуют показания по счетчику. Вы можете сохранить старые показания (интервал с ")
           + plainNumber(oldValue) + QStringLiteral(" по ") + plainNumber(newValue)
           + QStringLiteral("). Или заменить их текущими?");
}

// Gives 0 when no account has the number, and the lowest key when several share it. It runs on
// each edit of the account field, so half-typed numbers normally end in 0.
int accountByNumber(fb::Database &db, const QString &number)
{
    // The parameter is typed wide enough for anything the field takes, so a
    // long typed text is simply no account.
    if (number.isEmpty() || number.size() > kAccountNumberLength)
        return 0;
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select first 1 LS_NPP from T_LS where LS_NOMLS = cast(? as varchar(%1)) order by LS_NPP ")
                 .arg(kAccountNumberLength));
    q.setParam(0, number);
    q.open();
    // The key is copied out before the commit ends the transaction the query ran in.
    const int npp = q.isEmpty() ? 0 : int(q.field(0).toInt());
    q.transaction()->commit();
    return npp;
}

// ---------------------------------------------------------------- the rule

MeterReadings::MeterReadings(fb::Database &db) : m_db(db) {}

MeterReadings::~MeterReadings() = default;

// Statements are kept by their SQL text, so a batch prepares each one once and then only changes
// parameters. The caller gets a shared object: asking for the same text again and opening it
// replaces the earlier result, so take the rows out before calling a method that may use the same
// statement.
fb::Query &MeterReadings::statement(fb::Transaction &tr, const QString &sql)
{
    // A statement kept from another transaction (or one since destroyed,
    // which leaves it none) is made again on this one.
    std::unique_ptr<fb::Query> &q = m_statements[sql];
    if (!q || q->transaction() != &tr) {
        q = std::make_unique<fb::Query>(&m_db, &tr);
        q->setSql(sql);
    }
    return *q;
}

// Procedure objects are kept by name and reused with new values. Calls of one procedure must go on
// naming the same parameters, since a parameter left out would not be set for the new row. The two
// output pointers are optional, and an output is read only when it is asked for, as not every
// procedure called here is expected to return one.
void MeterReadings::callProc(fb::Transaction &tr, const QString &name, const QList<QPair<QString, fb::Value>> &params,
                             fb::Value *nppOut, fb::Value *meterNppOut)
{
    std::unique_ptr<fb::StoredProc> &sp = m_procs[name];
    if (!sp || sp->transaction() != &tr) {
        sp = std::make_unique<fb::StoredProc>(&m_db, &tr);
        sp->setProcName(name);
    }
    for (const auto &p : params)
        sp->setParam(p.first, p.second);
    sp->execProc();
    if (nppOut)
        *nppOut = sp->output(QStringLiteral("NPP_OUT"));
    if (meterNppOut)
        *meterNppOut = sp->output(QStringLiteral("SHETCHIK_NPP_OUT"));
}

// The anchor is a query that does nothing but remember its transaction. Comparing through it, and
// not through a saved address, keeps a new transaction at the address of a destroyed one from
// inheriting old data. On a change everything goes at once: cached rows, the noted locks, the
// holds and the set of prefetched accounts.
MeterReadings::Lookups &MeterReadings::lookups(fb::Transaction &tr)
{
    if (!m_lookups.anchor || m_lookups.anchor->transaction() != &tr) {
        m_lookups = Lookups();
        m_lookups.anchor = std::make_unique<fb::Query>(&m_db, &tr);
    }
    return m_lookups;
}

// The order by key matters to the callers: the first service listed stands for the whole group in
// openingReading, summarySums and the joint insert of write(). An empty list is cached too, so a
// group without services is queried once per transaction. Thanks to the left join, a service
// missing from S_USLUG is still returned, without a name.
QList<MeterReadings::GroupService> MeterReadings::groupServices(fb::Transaction &tr, int group)
{
    Lookups &known = lookups(tr);
    if (const auto it = known.services.constFind(group); it != known.services.cend())
        return *it;
    fb::Query &q = statement(tr, QStringLiteral(" select SHGROUPUSLUG_USLUG_ID, USLUG_NAME from T_SHGROUPUSLUG "
                                                " left join S_USLUG on (SHGROUPUSLUG_USLUG_ID=USLUG_NPP) "
                                                " where SHGROUPUSLUG_SHETCHIKGROUP_ID = ? order by SHGROUPUSLUG_NPP "));
    q.setParam(0, group);
    q.open();
    QList<GroupService> out;
    for (const auto &row : q.rows())
        out.append({int(row.at(0).toInt()), row.at(1).toString()});
    known.services.insert(group, out);
    return out;
}

// Returns the account's row with the lowest key for the service, or nothing. For a prefetched
// account the answer comes from memory alone, so a meter row written in this transaction without
// updating the look-ups would go unseen here.
std::optional<MeterReadings::MeterRow> MeterReadings::firstMeterRow(fb::Transaction &tr, int account, int service)
{
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(account)) {
        const QList<MeterRow> rows = known.meters.value(qMakePair(account, service));
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }
    // Any type but the house meter counts as the account's row.
    fb::Query &q = statement(tr, QStringLiteral(" select first 1 SHETCHIK_NPP, USLUG_NAME, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW "
                                                " from T_SHETCHIK left join S_USLUG on (SHETCHIK_USLUG_ID=USLUG_NPP) "
                                                " where SHETCHIK_USLUG_ID = ? and SHETCHIK_TIPSHETCHIK_ID <> ? and SHETCHIK_NOMLS_ID = ? "
                                                " order by SHETCHIK_NPP "));
    q.setParam(0, service);
    q.setParam(1, kHouseMeter);
    q.setParam(2, account);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    // This branch does not read the meter type into the result, whereas prefetched rows carry it.
    // Code that tests the type must therefore use prefetched rows or its own query, as
    // writeSummaryRow does. A null reading counts as zero.
    MeterRow r;
    r.npp = int(q.field(0).toInt());
    r.serviceName = q.field(1).toString();
    r.oldValue = q.field(2).isNull() ? Decimal() : q.field(2).toDecimal();
    r.newValue = q.field(3).isNull() ? Decimal() : q.field(3).toDecimal();
    return r;
}

// Loads houses, readings, service names and meter rows of many accounts in four queries, so that
// later saves need no look-up query per account. Call it at the start of a batch, before any lock
// or write: it empties the look-ups, including the list of accounts already locked.
void MeterReadings::prefetch(fb::Transaction &tr, const QList<int> &accounts)
{
    // A batch starts with what it reads itself: the transaction object may
    // be one an earlier batch ran in, whose look-ups another user may have
    // made stale since its commit.
    m_lookups = Lookups();
    Lookups &known = lookups(tr);
    if (accounts.isEmpty())
        return;
    // The set does the exact filtering that the key range cannot. For accounts 120, 125 and 400
    // the queries read keys 120 to 400, and rows of the other accounts in between are dropped.
    const QSet<int> wanted(accounts.cbegin(), accounts.cend());
    const auto [low, high] = std::minmax_element(accounts.cbegin(), accounts.cend());
    // By key range: the accounts of a house or a file mostly lie together.
    auto each = [&](const QString &sql, const std::function<void(const QVector<fb::Value> &)> &onRow,
                    const fb::Value &third = {}) {
        // Each query run through here must take the lowest and highest account as its first two
        // parameters and return the account key in column 0, which the filter reads. The third
        // parameter is set only when one is given, as only the meter query has a place for it.
        fb::Query &q = statement(tr, sql);
        q.setParam(0, *low);
        q.setParam(1, *high);
        if (!third.isNull())
            q.setParam(2, third);
        q.open();
        for (const auto &row : q.rows())
            if (wanted.contains(int(row.at(0).toInt())))
                onRow(row);
    };
    each(QStringLiteral(" select LS_NPP, LS_ADRES_ID from T_LS where LS_NPP between ? and ? "),
         [&](const QVector<fb::Value> &row) {
             // A null house is stored as 0, the same answer houseOf gives when it asks the
             // database.
             known.house.insert(int(row.at(0).toInt()), row.at(1).isNull() ? 0 : int(row.at(1).toInt()));
         });
    each(QStringLiteral(" select SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_NPP from T_SHVV "
                        " where SHVV_NOMLS_ID between ? and ? "),
         [&](const QVector<fb::Value> &row) {
             // All reading keys are kept per account and group, not just a flag, because
             // duplicate() has to leave out the key of the reading being edited.
             known.readings[qMakePair(int(row.at(0).toInt()), int(row.at(1).toInt()))] << int(row.at(2).toInt());
         });
    // The names must be in memory before the meter rows are read, since each meter row takes its
    // service name from this map instead of a join.
    fb::Query &names = statement(tr, QStringLiteral(" select USLUG_NPP, USLUG_NAME from S_USLUG "));
    names.open();
    for (const auto &row : names.rows())
        known.serviceNames.insert(int(row.at(0).toInt()), row.at(1).toString());
    // The rows firstMeterRow reads, in its order, with their type.
    each(QStringLiteral(" select SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_NPP, SHETCHIK_POKAZ_OLD, "
                        " SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID from T_SHETCHIK "
                        " where SHETCHIK_NOMLS_ID between ? and ? and SHETCHIK_TIPSHETCHIK_ID <> ? "
                        " order by SHETCHIK_NPP "),
         [&](const QVector<fb::Value> &row) {
             MeterRow m;
             const int service = int(row.at(1).toInt());
             m.npp = int(row.at(2).toInt());
             m.serviceName = known.serviceNames.value(service);
             m.oldValue = row.at(3).isNull() ? Decimal() : row.at(3).toDecimal();
             m.newValue = row.at(4).isNull() ? Decimal() : row.at(4).toDecimal();
             m.type = int(row.at(5).toInt());
             known.meters[qMakePair(int(row.at(0).toInt()), service)] << m;
         },
         kHouseMeter);
    // Marked last, so that a query that throws does not leave accounts counted as known with half
    // their rows. Accounts for which nothing was found are marked too: from here on an empty list
    // means that there are no rows.
    known.prefetched += wanted;
}

// Creates a flat meter row with an empty meter number and records the key the procedure returns,
// so that a later look-up in the same transaction finds the row.
void MeterReadings::insertMeterRow(fb::Transaction &tr, int house, int account, int service, const Decimal &o,
                                   const Decimal &n)
{
    fb::Value npp;
    callProc(tr, QStringLiteral("T_SHETCHIK_I"),
             {{QStringLiteral("SHETCHIK_ADRES_ID"), house},
              {QStringLiteral("SHETCHIK_NOMLS_ID"), account},
              {QStringLiteral("SHETCHIK_USLUG_ID"), service},
              {QStringLiteral("SHETCHIK_NOMER"), QString()},
              {QStringLiteral("SHETCHIK_POKAZ_OLD"), param(o)},
              {QStringLiteral("SHETCHIK_POKAZ_NEW"), param(n)},
              {QStringLiteral("SHETCHIK_TIPSHETCHIK_ID"), kFlatMeter}},
             &npp);
    rememberMeterRow(tr, account, service, int(npp.toInt()), o, n);
}

// Adds a row just written to the prefetched ones; for other accounts it does nothing, as their
// look-ups go to the database. Without it summarySums, running later in the same save, would miss
// the new row and the summary would come out too low.
void MeterReadings::rememberMeterRow(fb::Transaction &tr, int account, int service, int npp, const Decimal &o,
                                     const Decimal &n)
{
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(account)) {
        MeterRow m;
        m.npp = npp;
        m.serviceName = known.serviceNames.value(service);
        m.oldValue = o;
        m.newValue = n;
        m.type = kFlatMeter;
        known.meters[qMakePair(account, service)] << m; // the newest key
    }
}

// Changes the readings of one meter row by its key, then the same row in memory, so that the sums
// taken afterwards use the new values.
void MeterReadings::updateMeterRow(fb::Transaction &tr, int house, int account, int service, int npp,
                                   const Decimal &o, const Decimal &n)
{
    callProc(tr, QStringLiteral("T_SHETCHIK_U_POKAZ"),
             {{QStringLiteral("SHETCHIK_NPP"), npp},
              {QStringLiteral("SHETCHIK_POKAZ_OLD"), param(o)},
              {QStringLiteral("SHETCHIK_POKAZ_NEW"), param(n)},
              {QStringLiteral("SHETCHIK_ADRES_ID"), house}});
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(account))
        for (MeterRow &m : known.meters[qMakePair(account, service)])
            if (m.npp == npp) {
                m.oldValue = o;
                m.newValue = n;
            }
}

// Removes the account's flat-meter rows of a service. Memory loses only rows of that type:
// firstMeterRow also accepts other types except the house meter, and such rows must stay visible
// to it.
void MeterReadings::deleteFlatMeterRows(fb::Transaction &tr, const QString &proc, int account, int service)
{
    callProc(tr, proc,
             {{QStringLiteral("SHETCHIK_NOMLS_ID"), account},
              {QStringLiteral("SHETCHIK_USLUG_ID"), service},
              {QStringLiteral("SHETCHIK_TIPSHETCHIK_ID"), kFlatMeter}});
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(account))
        known.meters[qMakePair(account, service)].removeIf([](const MeterRow &m) { return m.type == kFlatMeter; });
}

// The account's summary meter row takes the summed readings in its own row:
// it stays the same meter from one reading to the next, as the engine knows
// a meter by its row (the norm billed while it waited is set off only by the
// same meter's reading). Further flat-meter rows of the summary service go,
// as the rewrite of the row always took them; without a row it is made.
void MeterReadings::writeSummaryRow(fb::Transaction &tr, int house, int account, int summary, const SummarySums &sums)
{
    // Only flat-meter rows count here, in key order, whichever branch supplies them. The first is
    // the one that survives, so the order decides which meter row is kept.
    QList<int> rows;
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(account)) {
        for (const MeterRow &m : known.meters.value(qMakePair(account, summary)))
            if (m.type == kFlatMeter)
                rows << m.npp;
    } else {
        fb::Query &q = statement(tr, QStringLiteral(" select SHETCHIK_NPP from T_SHETCHIK where SHETCHIK_NOMLS_ID = ? "
                                                    " and SHETCHIK_USLUG_ID = ? and SHETCHIK_TIPSHETCHIK_ID = ? "
                                                    " order by SHETCHIK_NPP "));
        q.setParam(0, account);
        q.setParam(1, summary);
        q.setParam(2, kFlatMeter);
        q.open();
        for (const auto &row : q.rows())
            rows << int(row.at(0).toInt());
    }
    if (rows.isEmpty()) {
        insertMeterRow(tr, house, account, summary, sums.oldSum, sums.newSum);
        return;
    }
    // Starts at 1 to spare the oldest row: with keys 15, 22 and 40, rows 22 and 40 are deleted and
    // 15 then takes the sums. The memory is cleaned key by key, because rows of another type may
    // lie under the same account and service.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const int npp = rows.at(i);
        callProc(tr, QStringLiteral("T_SHETCHIK_D"), {{QStringLiteral("SHETCHIK_NPP"), npp}});
        if (known.prefetched.contains(account))
            known.meters[qMakePair(account, summary)].removeIf([npp](const MeterRow &m) { return m.npp == npp; });
    }
    updateMeterRow(tr, house, account, summary, rows.first(), sums.oldSum, sums.newSum);
}

// The service that collects the sums of the group, or -1 when the group is gone or names none.
// Callers test for at least 1, so a stored 0 also means no summary.
int MeterReadings::summaryServiceOf(fb::Transaction &tr, int group)
{
    Lookups &known = lookups(tr);
    if (const auto it = known.summary.constFind(group); it != known.summary.cend())
        return *it;
    fb::Query &q = statement(tr, QStringLiteral(" select SHETCHIKGROUP_USLUG_ID from T_SHETCHIKGROUP where SHETCHIKGROUP_NPP = ? "));
    q.setParam(0, group);
    q.open();
    const int summary = q.isEmpty() || q.field(0).isNull() ? -1 : int(q.field(0).toInt());
    known.summary.insert(group, summary);
    return summary;
}

// The house of the account, 0 when the account is gone or has no house. The answer is remembered
// for the rest of the transaction even if the account was not prefetched.
int MeterReadings::houseOf(fb::Transaction &tr, int account)
{
    Lookups &known = lookups(tr);
    if (const auto it = known.house.constFind(account); it != known.house.cend())
        return *it;
    fb::Query &q = statement(tr, QStringLiteral(" select LS_ADRES_ID from T_LS where LS_NPP = ? "));
    q.setParam(0, account);
    q.open();
    const int house = q.isEmpty() || q.field(0).isNull() ? 0 : int(q.field(0).toInt());
    known.house.insert(account, house);
    return house;
}

namespace {
// In Firebird "with lock" holds the selected row against other writers until the transaction ends;
// closing the query does not release it.
const QString kAccountRowLockSql = QStringLiteral(" select LS_NPP from T_LS where LS_NPP = ? with lock ");
} // namespace

const QString kAccountMetersHeld = QStringLiteral(
    "Счетчики этого л.с. сейчас изменяет другой пользователь (ввод показаний). Изменения не записаны.");

// Takes the same lock as lockAccount for code that has a transaction but no MeterReadings object.
// It keeps no record, so each call runs the query again. A key below 1 names no account and is
// passed over.
void lockAccountRow(fb::Database &db, fb::Transaction &tr, int account)
{
    if (account < 1)
        return;
    fb::Query q(&db, &tr);
    q.setSql(kAccountRowLockSql);
    q.setParam(0, account);
    q.open();
    q.close();
}

// Serialises writers of one account. The lock is on the account's own row and not on its readings,
// because a first reading has no T_SHVV row yet that could be locked. It must come before
// duplicate(), or two users could both find no reading and both insert one.
void MeterReadings::lockAccount(fb::Transaction &tr, int account)
{
    Lookups &known = lookups(tr);
    if (account < 1 || known.locked.contains(account))
        return;
    fb::Query &q = statement(tr, kAccountRowLockSql);
    q.setParam(0, account);
    q.open();
    // Noted only after the query has opened, so a lock that failed with an exception is not taken
    // for held.
    known.locked.insert(account);
}

// True when another reading of the same account and group exists. With reading 7 stored, editing
// it (key 7) finds nothing, while a new one (key -1) is a duplicate. For a prefetched account the
// readings saved earlier in the batch count as well, since write() adds their keys.
bool MeterReadings::duplicate(fb::Transaction &tr, const MeterReading &r)
{
    Lookups &known = lookups(tr);
    if (known.prefetched.contains(r.account)) {
        const QList<int> keys = known.readings.value(qMakePair(r.account, r.group));
        return std::any_of(keys.cbegin(), keys.cend(), [&](int npp) { return npp != r.npp; });
    }
    fb::Query &q = statement(tr, QStringLiteral(" select count(*) from T_SHVV "
                                                " where SHVV_SHETCHIKGROUP_ID = ? and SHVV_NOMLS_ID = ? and SHVV_NPP <> ? "));
    q.setParam(0, r.group);
    q.setParam(1, r.account);
    q.setParam(2, r.npp);
    q.open();
    return q.field(0).toInt() > 0;
}

// Sums the old and new readings over the groups that share the summary service. Say group 3 lists
// services 10 and 11, and group 5 lists 12: only the rows of 10 and 12 are taken, so 0 to 15 and 0
// to 8 give 0 to 23. Counting service 11 too would add the same meter twice.
SummarySums MeterReadings::summarySums(fb::Transaction &tr, int account, int summaryService)
{
    SummarySums sums;
    fb::Query &q = statement(tr, QStringLiteral(" select SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID from T_SHGROUPUSLUG "
                                                " join T_SHETCHIKGROUP on (SHGROUPUSLUG_SHETCHIKGROUP_ID=SHETCHIKGROUP_NPP) "
                                                " where SHETCHIKGROUP_USLUG_ID = ? "
                                                " order by SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_NPP "));
    q.setParam(0, summaryService);
    q.open();
    const auto rows = q.rows();
    // Each group is one meter: its first listed service speaks for it.
    bool first = true;
    // The flag is needed besides the previous key, as a first group with key 0 would otherwise
    // look like a repeat. The comparison relies on the query sorting by group.
    qint64 previousGroup = 0;
    for (const auto &row : rows) {
        const qint64 group = row.at(0).toInt();
        if (first || group != previousGroup) {
            // When the first service has no meter row the group adds nothing; its other services
            // are not tried, because the group is noted as seen either way.
            if (const auto m = firstMeterRow(tr, account, int(row.at(1).toInt()))) {
                sums.oldSum += m->oldValue;
                sums.newSum += m->newValue;
            }
        }
        first = false;
        previousGroup = group;
    }
    return sums;
}

// The check made before anything is written; an empty text means the reading may be saved. The
// tests that need no database come first, so a reading with several errors reports the order of
// the values before a missing account or group. The duplicate test holds only for this moment,
// which is why save() repeats it under the lock.
QString MeterReadings::refusal(const MeterReading &r)
{
    if (r.oldValue > r.newValue)
        return kReadingOrderRefusal;
    if (r.account < 1)
        return kReadingRequiredRefusal;
    if (r.group < 1)
        return kReadingGroupRequiredRefusal;
    fb::Transaction tr(&m_db);
    const bool twice = duplicate(tr, r);
    tr.commit();
    return twice ? kReadingTwiceRefusal : QString();
}

// The old reading of the meter row that stands for the group, which the card offers as a starting
// value. Nothing comes back when no account or group is chosen, the group has no services or the
// account has no such row.
std::optional<Decimal> MeterReadings::openingReading(int account, int group)
{
    if (account <= 0 || group <= 0)
        return std::nullopt;
    fb::Transaction look(&m_db);
    std::optional<Decimal> out;
    const QList<GroupService> services = groupServices(look, group);
    if (!services.isEmpty())
        if (const auto m = firstMeterRow(look, account, services.first().service))
            out = m->oldValue;
    look.commit();
    return out;
}

// Saves in a transaction of its own in three stages: the cheap refusals, the questions about
// existing meter rows, and then the locked write. The answers are gathered per service and passed
// on to write(), which asks nothing.
ReadingSaveResult MeterReadings::save(const MeterReading &r)
{
    ReadingSaveResult result;
    result.refusal = refusal(r);
    if (!result.refusal.isEmpty())
        return result;

    // The questions come first, so that no transaction waits on the user.
    QHash<int, bool> replace;
    {
        fb::Transaction look(&m_db);
        for (const GroupService &s : groupServices(look, r.group)) {
            const auto m = firstMeterRow(look, r.account, s.service);
            // A service without a meter row needs no question, and one listed twice in the group
            // is asked about once.
            if (!m || replace.contains(s.service))
                continue;
            // A preset answer decides without a question: Replace gives yes, and any other value
            // except Ask gives no.
            bool yes = answer == ReplaceAnswer::Replace;
            if (answer == ReplaceAnswer::Ask) {
                const QString notice = existingReadingsNotice(m->serviceName, m->oldValue, m->newValue);
                if (ask) {
                    yes = ask(notice);
                } else {
                    // Without a callback the user sees two boxes: first the notice with the stored
                    // interval, then the yes or no question.
                    msg::show(kQuestionCaption, notice, msg::Icon::Warning, int(msg::Button::Ok));
                    yes = msg::show(kQuestionCaption, kReplaceQuestion, msg::Icon::Warning,
                                    int(msg::Button::Yes) | int(msg::Button::No))
                          == msg::Button::Yes;
                }
            }
            replace.insert(s.service, yes);
        }
        look.commit();
    }

    fb::Transaction tr(&m_db);
    try {
        fb::inTransaction(tr, [&] {
            // Another user may have written the same reading meanwhile, or
            // deleted the one being edited; a refused reading leaves nothing
            // written. Held, the account's readings stay as read here.
            lockAccount(tr, r.account);
            // Repeats the test of refusal() now that the account is locked. The explicit rollback
            // also gives up that lock.
            if (duplicate(tr, r)) {
                result.refusal = kReadingTwiceRefusal;
                result.twice = true;
                tr.rollback();
            } else if (!write(tr, r, replace, result)) {
                tr.rollback();
            } else {
                holdNamedRows(tr, r);
            }
        });
    } catch (const usage::HoldRefused &e) {
        // A book row the reading names was deleted by another user meanwhile:
        // nothing is written, and the card keeps what was typed.
        result = ReadingSaveResult();
        // The result is made anew because write() may already have marked it as written and given
        // it a key before the refusal came; the caller would otherwise take the reading for saved.
        result.refusal = e.message();
    }
    return result;
}

// The form for batches: it works inside the caller's transaction, neither commits nor rolls back,
// and asks nothing, so an answer of Ask counts as keeping the existing rows. A refusal is found
// before the first write, which lets the caller log it and go on with the next reading. Holding
// the named book rows is also left to the caller.
ReadingSaveResult MeterReadings::save(fb::Transaction &tr, const MeterReading &r)
{
    ReadingSaveResult result;
    lockAccount(tr, r.account);
    if (duplicate(tr, r)) {
        // Tested first here, unlike in refusal(), so a repeated reading is reported as such even
        // when its values are also wrong. The flag lets the caller tell this case without
        // comparing texts.
        result.refusal = kReadingTwiceRefusal;
        result.twice = true;
    } else if (r.oldValue > r.newValue) {
        result.refusal = kReadingOrderRefusal;
    } else if (r.account < 1) {
        result.refusal = kReadingRequiredRefusal;
    } else if (r.group < 1) {
        result.refusal = kReadingGroupRequiredRefusal;
    }
    if (!result.refusal.isEmpty())
        return result;
    QHash<int, bool> replace;
    for (const GroupService &s : groupServices(tr, r.group))
        replace.insert(s.service, answer == ReplaceAnswer::Replace);
    write(tr, r, replace, result);
    return result;
}

// Writes the reading, then the meter rows of the group's services, then the summary row. It
// expects the account to be locked and the duplicate test done. False comes back only when the
// reading being edited no longer exists, and at that point nothing has been written.
bool MeterReadings::write(fb::Transaction &tr, const MeterReading &r, const QHash<int, bool> &replace,
                          ReadingSaveResult &result)
{
    // Starts with the reading's own key: an update leaves it as it is, an insert overwrites it
    // with the key the procedure returns.
    fb::Value npp = r.npp;
    const QList<QPair<QString, fb::Value>> values{{QStringLiteral("SHVV_NOMLS_ID"), r.account},
                                                  {QStringLiteral("SHVV_SHETCHIKGROUP_ID"), r.group},
                                                  {QStringLiteral("SHVV_POKAZ_OLD"), param(r.oldValue)},
                                                  {QStringLiteral("SHVV_POKAZ_NEW"), param(r.newValue)}};
    const QList<GroupService> services = groupServices(tr, r.group);
    const int house = houseOf(tr, r.account);
    // A new reading whose first service has no meter row of the account yet
    // (an import's every reading) goes in one call with that row and the
    // service's switch: the same writes in the same order, a server call
    // instead of three.
    const bool together = r.npp <= 0 && !services.isEmpty() && !firstMeterRow(tr, r.account, services.first().service);
    // The test above asks whether a row of the first service exists, so this call can never
    // replace one and needs no answer from the user.
    if (together) {
        const int service = services.first().service;
        fb::Value meterNpp;
        callProc(tr, QStringLiteral("T_SHVV_I_SHETCHIK"),
                 values + QList<QPair<QString, fb::Value>>{{QStringLiteral("SHETCHIK_ADRES_ID"), house},
                                                           {QStringLiteral("SHETCHIK_USLUG_ID"), service},
                                                           {QStringLiteral("SHETCHIK_NOMER"), QString()},
                                                           {QStringLiteral("SHETCHIK_TIPSHETCHIK_ID"), kFlatMeter},
                                                           {QStringLiteral("LS_USLUG_VIDNACH_ID"), kKindAccountMeters}},
                 &npp, &meterNpp);
        rememberMeterRow(tr, r.account, service, int(meterNpp.toInt()), r.oldValue, r.newValue);
    } else if (r.npp > 0) {
        fb::Query &exists = statement(tr, QStringLiteral(" select 1 from T_SHVV where SHVV_NPP = ? "));
        exists.setParam(0, r.npp);
        exists.open();
        // Checked before the update so that a reading deleted meanwhile is reported to the user
        // and its meter rows are not written without it.
        if (exists.isEmpty()) {
            result.refusal = QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны.");
            return false;
        }
        callProc(tr, QStringLiteral("T_SHVV_U"), QList<QPair<QString, fb::Value>>{{QStringLiteral("SHVV_NPP"), r.npp}} + values);
    } else {
        callProc(tr, QStringLiteral("T_SHVV_I"), values, &npp);
    }
    Lookups &known = lookups(tr);
    // If reading 7 moves from group 3 to group 5, its key is taken out of every list first and
    // then added under the new pair below. Left under group 3, it would make the next reading of
    // that group look like a duplicate.
    if (r.npp > 0) {
        // The edited row may have come from another account or group.
        for (QList<int> &keys : known.readings)
            keys.removeAll(r.npp);
    }
    if (known.prefetched.contains(r.account))
        known.readings[qMakePair(r.account, r.group)] << int(npp.toInt());
    auto switchKind = [&](int service) {
        callProc(tr, QStringLiteral("T_LS_USLUG_U_VIDNACH"),
                 {{QStringLiteral("LS_USLUG_NOMLS_ID"), r.account},
                  {QStringLiteral("LS_USLUG_USLUG_ID"), service},
                  {QStringLiteral("LS_USLUG_VIDNACH_ID"), kKindAccountMeters}});
    };
    auto insertMeter = [&](int service, const Decimal &o, const Decimal &n) {
        insertMeterRow(tr, house, r.account, service, o, n);
    };
    // After the joint call the loop starts at the second service, as the first already has its
    // meter row and its switch.
    for (int i = together ? 1 : 0; i < services.size(); ++i) {
        const GroupService &s = services.at(i);
        if (const auto m = firstMeterRow(tr, r.account, s.service)) {
            // A row that appeared after the question was never asked
            // about: it is kept unless the caller replaces everything.
            if (!replace.value(s.service, answer == ReplaceAnswer::Replace))
                continue;
            updateMeterRow(tr, house, r.account, s.service, m->npp, r.oldValue, r.newValue);
        } else {
            insertMeter(s.service, r.oldValue, r.newValue);
        }
        // Reached only when a meter row was inserted or replaced. A service whose old row was kept
        // skips this step, so its setting on the account stays as it was.
        switchKind(s.service);
    }
    if (midway)
        midway();
    // Must follow the loop: the sums are read from the meter rows just written, so taken earlier
    // they would hold the previous values.
    const int summary = summaryServiceOf(tr, r.group);
    if (summary >= 1) {
        writeSummaryRow(tr, house, r.account, summary, summarySums(tr, r.account, summary));
        switchKind(summary);
    }
    result.written = true;
    result.npp = int(npp.toInt());
    return true;
}

// Called after write() has succeeded, still inside the transaction. The holder is kept with the
// look-ups and so belongs to this one transaction. One note covers the reading and its group, and
// one more per service pairs it with the house.
void MeterReadings::holdNamedRows(fb::Transaction &tr, const MeterReading &r)
{
    // The reading names its group; its meter rows name the house and the
    // services of the group and its summary (all looked up already).
    Lookups &known = lookups(tr);
    if (!known.holds)
        known.holds = std::make_unique<usage::TransactionHolds>(m_db, tr);
    known.holds->note(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), r.group}});
    const int house = houseOf(tr, r.account);
    QList<int> services;
    for (const GroupService &s : groupServices(tr, r.group))
        services << s.service;
    if (const int summary = summaryServiceOf(tr, r.group); summary >= 1)
        services << summary;
    for (int service : std::as_const(services))
        known.holds->note(QStringLiteral("T_SHETCHIK"),
                          {{QStringLiteral("SHETCHIK_ADRES_ID"), house}, {QStringLiteral("SHETCHIK_USLUG_ID"), service}});
    known.holds->hold();
}

// Deletes a reading together with the flat-meter rows of its group's services and brings the
// summary row up to date. Returns false when the reading is already gone.
bool MeterReadings::remove(int npp)
{
    fb::Transaction tr(&m_db);
    return fb::inTransaction(tr, [&] {
        fb::Query q(&m_db, &tr);
        q.setSql(QStringLiteral(" select SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID from T_SHVV where SHVV_NPP = ? "));
        q.setParam(0, npp);
        q.open();
        if (q.isEmpty()) {
            tr.rollback();
            return false;
        }
        // Account and group are copied out first, as the rest of the work depends on them and the
        // reading itself is deleted at the end.
        const int account = int(q.field(0).toInt());
        const int group = int(q.field(1).toInt());
        lockAccount(tr, account);
        auto deleteRows = [&](int service) {
            deleteFlatMeterRows(tr, QStringLiteral("T_SHETCHIK_D_NOMLSUSL"), account, service);
        };
        for (const GroupService &s : groupServices(tr, group))
            deleteRows(s.service);
        if (midway)
            midway();
        const int summary = summaryServiceOf(tr, group);
        if (summary >= 1) {
            // Taken after the group's own rows are gone, so only the other groups count. If the
            // summary stood at 23 and this group gave 15, it is rewritten to 8.
            const SummarySums sums = summarySums(tr, account, summary);
            // Two zero sums mean that no other group contributes a value, and the summary row is
            // deleted instead of being kept at zero.
            if (!sums.oldSum.isZero() || !sums.newSum.isZero()) {
                writeSummaryRow(tr, houseOf(tr, account), account, summary, sums);
            } else {
                deleteRows(summary);
            }
        }
        callProc(tr, QStringLiteral("T_SHVV_D"), {{QStringLiteral("SHVV_NPP"), npp}});
        return true;
    });
}

// ---------------------------------------------------------------- the list

namespace {
// Serves both the list and the card; loadRow appends its own condition, so the text must end
// without a where clause. The left joins keep a reading in the list even when its account or group
// cannot be found.
const QString kReadingSelect = QStringLiteral(
    " select T_SHVV.*, LS_NOMLS as NOMLS_NAME, LS_ADRES_ID, SHETCHIKGROUP_NAME from T_SHVV "
    " left join T_LS on (SHVV_NOMLS_ID=LS_NPP) "
    " left join T_SHETCHIKGROUP on (SHVV_SHETCHIKGROUP_ID=SHETCHIKGROUP_NPP) ");
}

// Describes the readings as a book without code or name fields of its own. The account number,
// which comes from the join in the query and is not a column of T_SHVV, stands in as the name
// column. The two factories put in the list and card classes defined below.
BookDescription readingsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SHVV");
    d.caption = QStringLiteral("Показания счетчикиков по л.с.");
    d.listQuery = kReadingSelect;
    d.columns = {{"NOMLS_NAME", "Лицевой счет", 100},
                 {"SHETCHIKGROUP_NAME", "Группа счетчиков", 200},
                 {"SHVV_POKAZ_OLD", "Показания|старые", 90},
                 {"SHVV_POKAZ_NEW", "Показания|новые", 90}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.nameColumn = QStringLiteral("NOMLS_NAME");
    d.uniqueCode = false;
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ReadingList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ReadingEditor(desc, p); };
    return d;
}

ReadingList::ReadingList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
{
    attachGridHint(grid);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(QStringLiteral("Л/с"), top);
    label->setObjectName(QStringLiteral("Label1"));
    QAction *button = nullptr;
    auto *edit = accountNumberEdit(top, &button);
    accountEdit = edit;
    accountButton = button;
    accountKey = hiddenKey(top, QStringLiteral("OTBOR_NOMLS_ID"));
    // The filter uses 0 for no account, in place of the -1 that hiddenKey starts with; resets of
    // the list go back to 0 as well.
    accountKey->setValue(0);
    addressLabel = new QLabel(top);
    addressLabel->setObjectName(QStringLiteral("LabelAdr"));
    QFont f = addressLabel->font();
    f.setBold(true);
    addressLabel->setFont(f);
    addressLabel->setStyleSheet(QStringLiteral("color: red"));
    row->addWidget(label);
    row->addWidget(edit);
    row->addWidget(addressLabel, 1);
    // Relies on the base list being laid out in a QVBoxLayout; the panel becomes the second item
    // from the top.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, top);
    // textEdited fires for typing only. Text set by the chooser or cleared by code does not start
    // a search, so that code has to set the key and the address itself.
    connect(edit, &QLineEdit::textEdited, this, &ReadingList::accountTyped);
    connect(button, &QAction::triggered, this, &ReadingList::chooseAccount);
    edit->installEventFilter(this);
    orderClause = QStringLiteral(" order by SHVV_NOMLS_ID ");
}

void ReadingList::showEvent(QShowEvent *e)
{
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and leaves the filter alone. A show by the program starts with no account, and the
    // filter is emptied before the base handler runs.
    if (!e->spontaneous()) {
        accountEdit->clear();
        addressLabel->clear();
        accountKey->setValue(0);
        filterConditions.clear();
        filterParams.clear();
    }
    BookList::showEvent(e);
}

void ReadingList::FilterReadingsByAccount(int account)
{
    // Condition and parameter are cleared and filled together, as the one question mark needs
    // exactly one value. An account of 0 or less shows all readings.
    filterConditions.clear();
    filterParams.clear();
    if (account > 0) {
        filterConditions << QStringLiteral("SHVV_NOMLS_ID = ?");
        filterParams << account;
    }
    if (isVisible())
        reopen();
}

// Follows the typing: once the text matches an account the list narrows to it. In between, the
// label reports that there is no such account, and an empty field shows no message.
void ReadingList::accountTyped(const QString &text)
{
    const int account = accountByNumber(app().IBDatabase1, text);
    if (account > 0) {
        accountKey->setValue(account);
        addressLabel->setText(AccountAddress(account));
        FilterReadingsByAccount(account);
    } else {
        // No such account: the list keeps what it shows.
        accountKey->setValue(0);
        addressLabel->setText(text.isEmpty() ? QString() : kNoAccountLabel + text);
    }
}

void ReadingList::chooseAccount()
{
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), accountKey->value());
    if (!c)
        return;
    accountKey->setValue(c->npp);
    accountEdit->setText(c->name);
    addressLabel->setText(AccountAddress(c->npp));
    FilterReadingsByAccount(c->npp);
}

// In the account field Delete removes the whole number and the filter, not one character, and F4
// opens the chooser. Returning true keeps the line edit from handling the key as well.
bool ReadingList::eventFilter(QObject *o, QEvent *e)
{
    if (o == accountEdit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete) {
            accountEdit->clear();
            addressLabel->clear();
            accountKey->setValue(0);
            FilterReadingsByAccount(0);
            return true;
        }
        if (key == Qt::Key_F4) {
            chooseAccount();
            return true;
        }
    }
    return BookList::eventFilter(o, e);
}

// Goes through MeterReadings::remove instead of deleting the T_SHVV row alone, so that the meter
// rows and the summary follow.
void ReadingList::deleteRow()
{
    deleteCurrentThrough([&](int key) {
        MeterReadings readings(app().IBDatabase1);
        readings.remove(key);
    });
}

// ---------------------------------------------------------------- the editor

ReadingEditor::ReadingEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    // The fields are tied together by the hidden keys: typing or choosing only sets a key, and the
    // key's change signal fetches the address, shows the meters and offers the old reading.
    accountEdit = accountNumberEdit(mainPage, &accountButton);
    accountKey = hiddenKey(mainPage, QStringLiteral("SHVV_NOMLS_ID"));
    houseKey = hiddenKey(mainPage, QStringLiteral("LS_ADRES_ID"));
    addressLabel = new QLabel(mainPage);
    addressLabel->setObjectName(QStringLiteral("LabelAdr"));
    QFont f = addressLabel->font();
    f.setBold(true);
    addressLabel->setFont(f);
    addressLabel->setStyleSheet(QStringLiteral("color: red"));
    fieldsLayout->addRow(new QLabel(QStringLiteral("Л/с"), mainPage), accountEdit);
    fieldsLayout->addRow(addressLabel);

    const forms::LookupPair group = forms::makeLookupPair(mainPage, QStringLiteral("SHVV_SHETCHIKGROUP_ID"),
                                                          QStringLiteral("SHETCHIKGROUP_NAME"));
    groupKey = group.key;
    groupEdit = group.name;
    fieldsLayout->addRow(new QLabel(QStringLiteral("Группа счетчиков"), mainPage), groupEdit);

    oldEdit = new NumberEdit(mainPage, 3);
    oldEdit->setObjectName(QStringLiteral("SHVV_POKAZ_OLD"));
    oldEdit->setCaption(QStringLiteral("Входящие показания"));
    newEdit = new NumberEdit(mainPage, 3);
    newEdit->setObjectName(QStringLiteral("SHVV_POKAZ_NEW"));
    newEdit->setCaption(QStringLiteral("Исходящие показания"));
    // Both readings run from 0 to 999999999999, so the field itself is set up without room for
    // negative values.
    for (NumberEdit *e : {oldEdit, newEdit})
        e->setRange(Decimal(), Decimal::fromInt(999999999999LL));
    fieldsLayout->addRow(new QLabel(QStringLiteral("Входящие показания"), mainPage), oldEdit);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Исходящие показания"), mainPage), newEdit);

    auto *note = new QLabel(
        QStringLiteral(">>Справочная информация о введенных счетчиках в лицевом счете (не изменяется)<<"), mainPage);
    note->setObjectName(QStringLiteral("Label5"));
    fieldsLayout->addRow(note);
    metersPanel = new QWidget(mainPage);
    metersPanel->setObjectName(QStringLiteral("PanelDannie"));
    // Disabling the panel disables the meter list docked in it, which is there to be looked at and
    // not edited.
    metersPanel->setEnabled(false);
    metersPanel->setMinimumHeight(150);
    fieldsLayout->addRow(metersPanel);

    connect(accountEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int account = accountByNumber(app().IBDatabase1, text);
        if (account > 0) {
            // The address needs no line here, because accountChanged sets it when the key changes.
            accountKey->setValue(account);
            return;
        }
        // The key goes first: its change signal runs accountChanged, which empties the label, so a
        // message written before it would be wiped.
        accountKey->setValue(0);
        addressLabel->setText(text.isEmpty() ? QString() : kNoAccountLabel + text);
    });
    connect(accountButton, &QAction::triggered, this, &ReadingEditor::chooseAccount);
    connect(groupEdit, &LookupEdit::buttonClicked, this, &ReadingEditor::chooseGroup);
    connect(accountKey, &QSpinBox::valueChanged, this, &ReadingEditor::accountChanged);
    connect(groupKey, &QSpinBox::valueChanged, this, &ReadingEditor::offerOpening);
    accountEdit->installEventFilter(this);
}

// Runs on each change of the account key, whether typed, chosen, loaded or cleared. The house key
// is set before the meters are shown, because ShowAccountMeters passes it on to the list.
void ReadingEditor::accountChanged()
{
    const int account = accountKey->value();
    if (account > 0) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_ADRES_ID from T_LS where LS_NPP = ? "));
        q.setParam(0, account);
        q.open();
        if (!q.isEmpty())
            houseKey->setValue(int(q.field(0).toInt()));
        q.transaction()->commit();
    }
    addressLabel->setText(account > 0 ? AccountAddress(account) : QString());
    ShowAccountMeters();
    offerOpening();
}

// Fills in the old reading without overwriting what the user typed. If 120 was offered and still
// stands, choosing another group may change it to 45; if the user has made it 130, it stays 130.
void ReadingEditor::offerOpening()
{
    if (EditNpp != -1 && EditMode)
        return; // an existing reading keeps what it holds
    const bool untouched = oldEdit->isBlank() || (m_offered && oldEdit->value() == *m_offered);
    if (!untouched)
        return;
    MeterReadings readings(app().IBDatabase1);
    // Remembered even when nothing was found, so that the next call compares with the latest offer
    // and not with an earlier one.
    m_offered = readings.openingReading(accountKey->value(), groupKey->value());
    if (m_offered)
        oldEdit->setValue(*m_offered);
    else
        oldEdit->clearValue(); // no longer the chosen meter's reading
}

// Shows the meters of the chosen account below the fields. The list is made on first need and then
// reused. Without an account its context is reset to -1 before it is hidden, so it does not go on
// holding the previous account.
void ReadingEditor::ShowAccountMeters()
{
    const int account = accountKey->value();
    if (account <= 0) {
        if (m_meters) {
            m_meters->setReadingContext(-1, -1);
            m_meters->hide();
        }
        return;
    }
    if (!m_meters) {
        // A list of our own: the one the account and house cards dock stays
        // where they put it.
        m_meters = new MeterList(completed(metersBook()), metersPanel);
        m_meters->setWindowFlags(Qt::Widget);
    }
    m_meters->hide();
    m_meters->setReadingContext(houseKey->value(), account);
    m_meters->dock(metersPanel, -1);
    for (QWidget *w : m_meters->findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
}

void ReadingEditor::chooseAccount()
{
    if (accountEdit->isReadOnly())
        return;
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), accountKey->value());
    if (!c)
        return;
    accountEdit->setText(c->name);
    accountKey->setValue(c->npp);
    markChanges();
}

void ReadingEditor::chooseGroup()
{
    // An existing reading keeps its group field enabled and readable but marks it as locked, so
    // both states have to be tested.
    if (!groupEdit->isEnabled() || groupEdit->property("locked").toBool())
        return;
    const auto c = lookup::choose(QStringLiteral("A_T_SHETCHIKGROUP"), groupKey->value());
    if (!c)
        return;
    groupKey->setValue(c->npp);
    groupEdit->setText(c->name);
    markChanges();
}

void ReadingEditor::afterClear()
{
    BookEditor::afterClear();
    // An existing reading keeps its account and group.
    const bool editing = EditNpp != -1 && EditMode;
    accountEdit->setReadOnly(editing);
    groupEdit->setProperty("locked", editing);
    groupEdit->buttonAction()->setEnabled(!editing);
    // Setting the keys to -1 fires their change signals, which clear the dependent fields. The
    // remembered offer is reset after them, as offerOpening runs in between.
    accountKey->setValue(-1);
    groupKey->setValue(-1);
    houseKey->setValue(-1);
    addressLabel->clear();
    m_offered.reset();
    // Only the text is filled in. Setting it fires no textEdited, so the account key stays at -1
    // until the user types or chooses, and saving before that is refused for want of an account.
    if (EditNpp == -1)
        accountEdit->setText(app().FirstAccountNumber);
}

// Reads the row once into a map under upper-case column names, which showRow then uses. An empty
// map is the sign that the reading no longer exists, and showRow then leaves the card as it is.
void ReadingEditor::loadRow()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(kReadingSelect + QStringLiteral(" where SHVV_NPP = ? "));
    q.setParam(0, EditNpp);
    q.open();
    m_row.clear();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void ReadingEditor::showRow()
{
    if (m_row.isEmpty())
        return;
    keyEdit->setValue(int(m_row.value(QStringLiteral("SHVV_NPP")).toInt()));
    accountEdit->setText(m_row.value(QStringLiteral("NOMLS_NAME")).toString());
    groupEdit->setText(m_row.value(QStringLiteral("SHETCHIKGROUP_NAME")).toString());
    groupKey->setValue(int(m_row.value(QStringLiteral("SHVV_SHETCHIKGROUP_ID")).toInt()));
    for (auto [edit, column] : {std::pair{oldEdit, "SHVV_POKAZ_OLD"}, std::pair{newEdit, "SHVV_POKAZ_NEW"}}) {
        const fb::Value v = m_row.value(QLatin1String(column));
        // A null reading is shown as a blank field and not as 0.
        if (v.isNull())
            edit->clearValue();
        else
            edit->setValue(v.toDecimal());
    }
    // House before account: the account key's change signal runs accountChanged and with it the
    // display of the meters, by which time the other fields should hold the row's values.
    houseKey->setValue(int(m_row.value(QStringLiteral("LS_ADRES_ID")).toInt()));
    accountKey->setValue(int(m_row.value(QStringLiteral("SHVV_NOMLS_ID")).toInt()));
}

// A blank field counts as zero, so a blank old reading with 15 as the new one is checked and saved
// as 0 to 15.
std::optional<Decimal> ReadingEditor::reading(NumberEdit *e) const
{
    if (e->isBlank())
        return Decimal();
    return e->value();
}

// Tests the two numbers first and then asks MeterReadings for a refusal. The first bad field, old
// before new, gets the message and the focus.
bool ReadingEditor::inputValid()
{
    const std::optional<Decimal> o = reading(oldEdit);
    const std::optional<Decimal> n = reading(newEdit);
    for (auto [value, edit, label] : {std::tuple{&o, oldEdit, "Входящие показания"},
                                      std::tuple{&n, newEdit, "Исходящие показания"}}) {
        if (!*value || value->value().isNegative()) {
            refuse(this, QStringLiteral("В поле \"%1\" должно быть число").arg(QString::fromUtf8(label)));
            edit->setFocus();
            return false;
        }
    }
    MeterReading r;
    // The window's caption decides whether this is an edit. For a new reading the key must be -1,
    // or the duplicate test would leave out a stored row with that key.
    r.npp = forms::captionIsEdit(windowTitle()) ? keyEdit->value() : -1;
    r.account = accountKey->value();
    r.group = groupKey->value();
    r.oldValue = *o;
    r.newValue = *n;
    MeterReadings readings(app().IBDatabase1);
    const QString why = readings.refusal(r);
    if (!why.isEmpty()) {
        refuse(this, why);
        // The field the refusal names takes the focus.
        if (why == kReadingRequiredRefusal)
            accountEdit->setFocus(Qt::OtherFocusReason);
        else if (why == kReadingGroupRequiredRefusal)
            groupEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Saves what inputValid has passed. A refusal is still possible here, since another user may have
// written or deleted the reading in the meantime.
void ReadingEditor::writeRow(bool insert)
{
    MeterReading r;
    r.npp = insert ? -1 : keyEdit->value();
    r.account = accountKey->value();
    r.group = groupKey->value();
    r.oldValue = reading(oldEdit).value_or(Decimal());
    r.newValue = reading(newEdit).value_or(Decimal());
    MeterReadings readings(app().IBDatabase1);
    // Both are handed on to the short-lived MeterReadings object; with an answer of Ask, save()
    // may open message boxes from here.
    readings.answer = answer;
    readings.midway = midway;
    const ReadingSaveResult result = readings.save(r);
    if (!result.written) {
        refuse(this, result.refusal);
        // The message alone would not stop the base card from treating the write as done, so the
        // failure is also reported to it.
        refuseWrite();
        return;
    }
    keyEdit->setValue(result.npp);
    if (Caller && Caller->isVisible())
        Caller->reopenOn(result.npp);
    // The save may have changed the account's meter rows, so the information list is set up again.
    ShowAccountMeters();
}

// Delete empties the account field and its key together, and F4 opens the chooser. For a read-only
// account both keys are still swallowed but do nothing, so neither can reach a handler that
// changes the reading.
bool ReadingEditor::eventFilter(QObject *o, QEvent *e)
{
    if (o == accountEdit && e->type() == QEvent::KeyPress && accountEdit == focusWidget()) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F4) {
            if (!accountEdit->isReadOnly()) {
                if (key == Qt::Key_Delete) {
                    accountEdit->clear();
                    accountKey->setValue(-1);
                } else {
                    chooseAccount();
                }
            }
            return true;
        }
    }
    // An existing reading keeps its group: Delete must not empty it either.
    if (o == groupEdit && e->type() == QEvent::KeyPress && groupEdit->property("locked").toBool()) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F4)
            return true;
    }
    return BookEditor::eventFilter(o, e);
}

void ReadingEditor::closeEvent(QCloseEvent *e)
{
    BookEditor::closeEvent(e);
    // A close that the base card refuses leaves the window open, and its page, address and meter
    // list must then stay as they are.
    if (!e->isAccepted())
        return;
    // The window may be shown again, so it is left on its first page, with no address or meters of
    // the last account.
    pages->setCurrentIndex(0);
    addressLabel->clear();
    if (m_meters)
        m_meters->hide();
}

// ---------------------------------------------------------------- registration

void registerMeterReadingWindows()
{
    registerBook(meterGroupsBook());
    registerBook(groupServicesBook());
    registerBook(readingsBook());
    accounts::registerAccountServiceWindows();
}

} // namespace housing
