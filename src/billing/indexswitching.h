#pragma once
// Switching the charges database's indexes off around a bulk load and on
// again. Only user indexes that back no constraint can be switched: the
// server refuses to deactivate the index of a primary key, unique key or
// foreign key. `IndexesOff` switches them off and, whatever happens
// afterwards, on again when it goes out of scope.
#include <QStringList>
#include <functional>

namespace fb { class Database; }

namespace billing {

// Names of the user indexes of `db` that back no constraint, by name.
QStringList switchableIndexes(fb::Database &db);
// Names of the user indexes of `db` that are switched off now.
QStringList inactiveIndexes(fb::Database &db);
// Switches the switchable indexes off (each its own committed statement);
// returns those it switched. Which ones is first written down and committed
// in T_INDEX_SWITCHED_OFF, so that a run killed midway leaves a record.
QStringList switchIndexesOff(fb::Database &db);
// Switches every switchable index that is off back on (rebuilding it) and
// clears the record.
void switchIndexesOn(fb::Database &db);
// The indexes recorded as switched off.
QStringList switchedOffIndexes(fb::Database &db);

// Indexes left off by a run that is gone (killed, cut off): when the record
// has any and no live run holds the recalculation lock, switches them on.
// True when it did. The ledger writes and the program's start call it.
bool restoreSwitchedIndexes(fb::Database &main, fb::Database &charges);
// The same, a failure swallowed (the next write or start tries again).
bool restoreSwitchedIndexesQuietly(fb::Database &main, fb::Database &charges);

// Off for the life of the object when `active` and nobody else is attached
// to `db` (attachments::othersPresent: a login that cannot see every
// attachment counts others as present) and, when `main` is given, no other
// run is alive there by the sessions' one rule without being attached (a
// program cut off a moment ago comes back into these tables); otherwise, or
// when switching fails, they stay on (keptOn()). On again in the destructor
// (or earlier through on()), also when a failure ends the run.
class IndexesOff {
public:
    IndexesOff(fb::Database &db, bool active, fb::Database *main = nullptr);
    ~IndexesOff();
    IndexesOff(const IndexesOff &) = delete;
    IndexesOff &operator=(const IndexesOff &) = delete;
    // Switches them on now; a failure here is passed on.
    void on();
    bool isOff() const { return m_off; }
    // Asked to switch them off, it kept them on (others attached).
    bool keptOn() const { return m_keptOn; }

private:
    fb::Database &m_db;
    bool m_off = false;
    bool m_keptOn = false;
};

} // namespace billing
