#pragma once
// The mass change of account characteristics: for each ticked characteristic
// the new value is written into T_LS of every account of the list (the
// current user's report account list, or every account), in mode 0 only where
// the account holds the value to look for. One UPDATE per characteristic, all
// in one transaction: a failure anywhere leaves every account as it was.
#include "platform/accountfields.h"

#include <QList>
#include <QString>
#include <functional>

namespace fb { class Database; }

namespace selections {

enum class ChangeKind {
    Reference,        // a key of a reference row (LS_<F>_ID)
    Number,           // a whole number 0..500
    NumberAndLetters, // a number and its letters, two columns
    YesNo,            // 0 "нет" / 1 "да" (DANET_ID)
};

// One characteristic of the window, in the order the change applies them.
struct ChangeRow {
    int number = 0;         // 1, 2, ...: its place
    QString caption;        // "Тип зоны"
    QString checkName;      // "Check_LS_ZONA"
    QString stem;           // "ZONA": names the row's controls
    QStringList columns;    // "LS_ZONA_ID"; number and letters: "LS_KW_CIFRA", "LS_KW_BUKVA"
    ChangeKind kind = ChangeKind::Reference;
    QString picker;         // reference rows: the list to choose from ("A_S_ZONA")
    bool charged = false;   // the calculation of charges reads it: a change
                            // shows in the charges only once they are recalculated
};
// The rows as the account's declaration places them (ACCOUNT_COLUMNS, the
// "change" notes): a book's key is a reference row picked in its list, a
// card's yes/no box a yes/no row, a number with its letters ("_CIFRA" beside
// "_BUKVA") one row of both, any other number a number row.
const QList<ChangeRow> &changeRows();
// The same rows made from a declaration of the account's fields (a test's own).
QList<ChangeRow> changeRowsOf(const QList<accountfields::Field> &declaration);

// What the user gave for one row.
struct ChangeValues {
    bool ticked = false;
    qint64 oldValue = -1; // the key, number or yes/no position to look for
    qint64 newValue = -1;
    QString oldLetters = {}; // number and letters only
    QString newLetters = {};
};

// Mode 0: replace only where the account holds the old value; mode 1: set the
// new value on every account of the list.
enum class ChangeMode { Matching = 0, Every = 1 };

// Why a ticked row's values cannot run (empty: they can).
QString valueRefusal(const ChangeRow &row, const ChangeValues &values, ChangeMode mode);

struct ChangeOutcome {
    int row = 0;            // index into changeRows()
    bool skipped = false;
    QString why;            // skipped: the reason
    int changed = 0;        // accounts changed
};

struct MassChangeReport {
    bool ran = false;       // false: the list held no account, nothing was done
    int accounts = 0;       // accounts in the list
    QList<ChangeOutcome> rows; // the ticked rows in order
    // The lines of the log window: the count per characteristic, each
    // skipped row with its reason.
    QStringList logLines() const;
    // The captions of the characteristics the charges read that the run
    // changed on at least one account: the charges, and an ЕПД printed
    // before, stand as they were until the next recalculation.
    QStringList chargedChanges() const;
};

// What the user is told after a run that changed a characteristic the
// charges read (`captions`: chargedChanges()); `offer`: the full
// recalculation is there to be offered.
QString recalculationNotice(const QStringList &captions, bool offer);

struct MassChangeRequest {
    ChangeMode mode = ChangeMode::Matching;
    bool throughList = false;   // narrow to the user's report account list
    int userId = -1;
    QList<ChangeValues> values; // one per changeRows() entry (missing ones: not ticked)
};

// Runs the change on `main`. `progress` gets (rows done, rows to do);
// `midway` (tests) is called before each row's update with its caption.
MassChangeReport runMassChange(fb::Database &main, const MassChangeRequest &request,
                               const std::function<void(int, int)> &progress = {},
                               const std::function<void(const QString &)> &midway = {});

} // namespace selections
