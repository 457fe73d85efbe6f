#pragma once
// Meter readings per account (T_SHVV): one row per account and meter group
// with the old and the new value of that flat meter.
//
// Saving a reading writes, in ONE transaction, the reading row, the
// account's flat-meter row of every service of the group with its kind of
// charge switched to "by the flat meter", and the summary meter row of the
// group's summary service (the sums over every group naming it). Deleting a
// reading removes those meter rows and rebuilds the summary row, also in one
// transaction. A failure leaves nothing half-written.
//
// Every write of an account's readings (a save, a delete, each account of an
// import) first takes the lock of the account's row (T_LS) in its
// transaction and holds it to its commit: two users never write readings of
// one account at once, and an import, which reads its accounts' readings
// once in a snapshot, meets the lock of any reading written or deleted since
// (an update conflict) and runs its file again.
//
// The book rows a save names (the reading's meter group, the house and the
// services its meter rows name) are held until its commit, so that another
// user's delete of one never crosses the save: the save that comes after
// the delete is refused in words and writes nothing
// (usage::TransactionHolds). An import's saves hold nothing (see save(tr)).
//
// `MeterReadings` is the rule without a window: the reading editor and the
// meter-reading import call it. The question about an existing meter row is
// asked before the transaction starts; an import sets `answer` so that no
// question ever appears in the middle of a batch.
//
// The windows: "A_T_SHVV" (ReadingList, "Показания счетчикиков по л.с.") and
// "A_T_SHVV_E" (ReadingEditor).
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/usagecheck.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class NumberEdit;
class QSpinBox;
class LookupEdit;

namespace housing {

class MeterList;

extern const QString kReadingOrderRefusal;  // "Старые показания счечика не могут быть больше новых!!"
extern const QString kReadingTwiceRefusal;  // a second reading for the same account and group
extern const QString kReadingRequiredRefusal; // no account chosen: the required field "Л/с"
extern const QString kReadingGroupRequiredRefusal; // no group chosen: "Группа счетчиков"
extern const QString kReplaceQuestion;      // "Заменить старые показания текущими?"
extern const QString kNoAccountLabel;       // "Нет л.с. за № "

// A reading as a plain decimal number: "100", "43.5", "112.65".
QString plainNumber(const Decimal &d);

// The notice shown before the question, for a service whose meter row
// already holds readings.
QString existingReadingsNotice(const QString &serviceName, const Decimal &oldValue, const Decimal &newValue);

// Takes the lock of the account's row (T_LS) in `tr`: every write of the
// account's readings and meter rows does so in its transaction, so that two
// of them never pass each other unseen (an update conflict for a snapshot
// that began before the other's commit, a lock conflict while it runs).
// Nothing for an account below 1 (a house meter).
void lockAccountRow(fb::Database &db, fb::Transaction &tr, int account);
// Why a write of the account's meters was refused while another user's
// write (a reading, the import) holds the account.
extern const QString kAccountMetersHeld;

// The key of the account numbered exactly `number` (bound, never spliced
// into the statement); 0 when there is none.
int accountByNumber(fb::Database &db, const QString &number);

struct MeterReading {
    int npp = -1;     // the row being edited; -1 for a new or copied row
    int account = 0;  // SHVV_NOMLS_ID
    int group = 0;    // SHVV_SHETCHIKGROUP_ID
    Decimal oldValue; // SHVV_POKAZ_OLD
    Decimal newValue; // SHVV_POKAZ_NEW
};

// What to do with a service whose account meter row already holds readings.
enum class ReplaceAnswer {
    Ask,     // the notice and "Заменить старые показания текущими?" (or `ask`)
    Replace, // always replace, without asking
    Keep,    // always keep the row and its kind of charge, without asking
};

struct SummarySums {
    Decimal oldSum;
    Decimal newSum;
};

struct ReadingSaveResult {
    bool written = false;
    QString refusal; // why nothing was written (empty when written)
    bool twice = false; // refused as another reading of the account and group
    int npp = -1;    // the reading's key
};

class MeterReadings {
public:
    explicit MeterReadings(fb::Database &db);
    ~MeterReadings();

    ReplaceAnswer answer = ReplaceAnswer::Ask;
    // With Ask: gets the notice, returns true to replace. Unset: the notice
    // and the question go through msg:: (caption "Орвета:Кверант").
    std::function<bool(const QString &notice)> ask;
    // Tests: runs inside the write transaction after the meter rows of the
    // group's services, before the summary row.
    std::function<void()> midway;

    // Why the reading may not be saved (empty: it may), in this order: the
    // old value above the new one, no account or group, a reading of that
    // account and group other than this one.
    QString refusal(const MeterReading &r);

    // Saves the reading and its meter rows (see the file's comment).
    ReadingSaveResult save(const MeterReading &r);
    // The same inside the caller's transaction, which the caller commits or
    // rolls back (an import puts all its readings in one). No question is
    // asked here: `answer` must be Replace or Keep (Ask keeps). Another
    // reading of the account and group is the first refusal (`twice`), then
    // the old value above the new one and a missing account or group.
    // The book rows it names are not held: an import's snapshot runs the
    // whole file, and holding them that long would make every other user's
    // save naming them wait for the file.
    ReadingSaveResult save(fb::Transaction &tr, const MeterReading &r);

    // Before an import's saves in `tr`: the houses, readings and meter rows
    // of `accounts` read with one statement each, which the saves in `tr`
    // then take (and keep up to date with their own writes) instead of
    // looking them up reading by reading. What earlier saves looked up is
    // forgotten, so one transaction object may serve batch after batch,
    // committed between them; the prepared statements stay.
    void prefetch(fb::Transaction &tr, const QList<int> &accounts);

    // The opening reading a new reading of the account and group starts
    // from: the opening value of the account's meter row of the group's
    // first service, which the month change leaves at the last real closing
    // reading however many months pass without one. None without a row.
    std::optional<Decimal> openingReading(int account, int group);
    // Deletes the reading with its meter rows and rebuilds the summary row;
    // the kinds of charge stay as they are. False when the row is gone.
    bool remove(int npp);

    // The readings summed into `summaryService` for the account: per group
    // naming it, the first listed service's first flat-meter row (none adds
    // 0), read on `tr`.
    SummarySums summarySums(fb::Transaction &tr, int account, int summaryService);

private:
    struct MeterRow {
        int npp = 0;
        QString serviceName;
        Decimal oldValue, newValue;
        int type = 0;
    };
    struct GroupService {
        int service = 0;
        QString name;
    };
    // What the saves of one transaction look up, read once for the
    // transaction: an import saves thousands of readings in one, and these
    // look-ups were half of its statements. A group's services and summary
    // service and an account's house are never written by a save; the
    // readings and meter rows of the prefetched accounts are, and each write
    // of a save in the transaction is made here too, so a later reading of
    // the same run sees what an earlier one wrote.
    struct Lookups {
        std::unique_ptr<fb::Query> anchor; // on the transaction: left without one when it goes
        QHash<int, QList<GroupService>> services;
        QHash<int, int> summary;
        QHash<int, int> house;
        QSet<int> prefetched;                            // accounts
        QSet<int> locked;                                // accounts whose row the transaction holds
        QHash<QPair<int, int>, QList<int>> readings;     // (account, group): keys
        QHash<QPair<int, int>, QList<MeterRow>> meters;  // (account, service): any type but the house meter, by key
        QHash<int, QString> serviceNames;
        // The book rows the readings saved in the transaction name (their
        // group, house and services), each held once until its end.
        std::unique_ptr<usage::TransactionHolds> holds;
    };
    Lookups &lookups(fb::Transaction &tr);
    // Holds the book rows the reading written in `tr` names until `tr` ends;
    // throws usage::HoldRefused when one was deleted by another user.
    void holdNamedRows(fb::Transaction &tr, const MeterReading &r);
    // The writes of meter rows and readings, made in the look-ups as well.
    void insertMeterRow(fb::Transaction &tr, int house, int account, int service, const Decimal &o, const Decimal &n);
    void updateMeterRow(fb::Transaction &tr, int house, int account, int service, int npp, const Decimal &o,
                        const Decimal &n);
    void deleteFlatMeterRows(fb::Transaction &tr, const QString &proc, int account, int service);
    void writeSummaryRow(fb::Transaction &tr, int house, int account, int summary, const SummarySums &sums);
    QList<GroupService> groupServices(fb::Transaction &tr, int group);
    std::optional<MeterRow> firstMeterRow(fb::Transaction &tr, int account, int service);
    int summaryServiceOf(fb::Transaction &tr, int group);
    int houseOf(fb::Transaction &tr, int account);
    bool duplicate(fb::Transaction &tr, const MeterReading &r);
    // Takes the account's row lock in `tr` (once per transaction); an
    // update conflict when another user wrote its readings since `tr`'s
    // snapshot, a lock conflict while another user's write holds it.
    void lockAccount(fb::Transaction &tr, int account);
    // The writes of a save on `tr`, `replace` answering per service whether
    // an existing meter row takes the new values. False: refused (why in
    // `result.refusal`), nothing written.
    bool write(fb::Transaction &tr, const MeterReading &r, const QHash<int, bool> &replace, ReadingSaveResult &result);
    // The statement of `sql` on `tr`, prepared once and kept: an import
    // saves thousands of readings in one transaction, and preparing each
    // statement (and learning each procedure's inputs) again per reading
    // was nearly all of its time.
    fb::Query &statement(fb::Transaction &tr, const QString &sql);
    void callProc(fb::Transaction &tr, const QString &name, const QList<QPair<QString, fb::Value>> &params,
                  fb::Value *nppOut = nullptr, fb::Value *meterNppOut = nullptr);
    // A meter row written in `tr`, made known to the later saves in it.
    void rememberMeterRow(fb::Transaction &tr, int account, int service, int npp, const Decimal &o, const Decimal &n);

    fb::Database &m_db;
    std::map<QString, std::unique_ptr<fb::Query>> m_statements;
    std::map<QString, std::unique_ptr<fb::StoredProc>> m_procs;
    Lookups m_lookups;
};

// ---------------------------------------------------------------- windows

class ReadingList : public refbooks::BookList {
    Q_OBJECT
public:
    ReadingList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QLineEdit *accountEdit;  // NOMLS_NAME of the filter panel "Л/с" (typed)
    QAction *accountButton;  // its chooser button
    QSpinBox *accountKey;    // OTBOR_NOMLS_ID, hidden
    QLabel *addressLabel;    // LabelAdr

    // Filters the list to the account (0: every reading).
    void FilterReadingsByAccount(int account);
    void deleteRow() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void accountTyped(const QString &text);
    void chooseAccount();
};

class ReadingEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    ReadingEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QLineEdit *accountEdit;   // NOMLS_NAME (typed)
    QAction *accountButton;   // its chooser button
    QSpinBox *accountKey;     // SHVV_NOMLS_ID, hidden
    QLabel *addressLabel;     // LabelAdr
    LookupEdit *groupEdit;    // SHETCHIKGROUP_NAME
    QSpinBox *groupKey;       // SHVV_SHETCHIKGROUP_ID, hidden
    QSpinBox *houseKey;       // LS_ADRES_ID, hidden
    NumberEdit *oldEdit;      // SHVV_POKAZ_OLD
    NumberEdit *newEdit;      // SHVV_POKAZ_NEW
    QWidget *metersPanel;     // PanelDannie

    // How existing meter rows are answered (the import sets Replace or Keep).
    ReplaceAnswer answer = ReplaceAnswer::Ask;
    // Tests: passed on to MeterReadings::midway.
    std::function<void()> midway;

    // Docks the account's meters into PanelDannie (the key 0 closes them).
    void ShowAccountMeters();

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    void writeRow(bool insert) override;
    bool inputValid() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void accountChanged();
    void chooseAccount();
    void chooseGroup();
    std::optional<Decimal> reading(NumberEdit *e) const;
    // A new reading starts from the meter's last closing reading: offered
    // in the opening field while the user has not typed one of his own.
    void offerOpening();
    MeterList *m_meters = nullptr;
    std::optional<Decimal> m_offered;
};

refbooks::BookDescription readingsBook();

// Registers the meter groups, the readings and the services of an account.
void registerMeterReadingWindows();

} // namespace housing
