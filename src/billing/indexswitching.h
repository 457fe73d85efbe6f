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
// returns those it switched.
QStringList switchIndexesOff(fb::Database &db);
// Switches every switchable index that is off back on (rebuilding it).
void switchIndexesOn(fb::Database &db);

// Off for the life of the object when `active`; on again in the destructor
// (or earlier through on()), also when a failure ends the run.
class IndexesOff {
public:
    IndexesOff(fb::Database &db, bool active);
    ~IndexesOff();
    IndexesOff(const IndexesOff &) = delete;
    IndexesOff &operator=(const IndexesOff &) = delete;
    // Switches them on now; a failure here is passed on.
    void on();
    bool isOff() const { return m_off; }

private:
    fb::Database &m_db;
    bool m_off = false;
};

} // namespace billing
