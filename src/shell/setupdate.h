#pragma once
// Opening a set of databases of another schema version: one place that the
// program's opening, domschet-createdb --keep-existing and a set on a server
// all go through.
//
// A set of the program's version opens. A newer set is refused, naming both
// versions, and is never written to. An older set is offered the update
// ("Обновить базы данных"): the three databases are first backed up with
// gbak into the backups' folder (named by date and version), the update is
// refused while anybody else works with them (named), then each database is
// brought up to date (schema::updateDatabase, each in its own transactions).
// From the check to the end the set is held alone (schema::holdDatabase):
// programs of every version, and a second update, are turned away at
// attachment with a sentence naming who updates. On a failure the set is
// restored from the backup (nothing else can have been written meanwhile)
// and the user told in words what state it is in; the server's text goes to
// the error log. A kill leaves every database either as it was or updated,
// or marked as midway with the copy it was backed up to; an update found
// midway is finished at the next open, without a question (the user agreed
// to it before), and a finish that fails puts back the first run's copy. A
// set whose version, or the version its update goes to, is above the
// program's is refused and never written.
#include "platform/schemaupdate.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace setupdate {

struct Where {
    QString mainName;    // connection names: a local path or "host:/path"
    QString chargesName;
    QString calcName;
    QString programFolder; // whose Backup folder takes the copies
};

struct Options {
    // For the question; false (the tool's --update not given): an older set
    // is only told, not updated.
    bool ask = true;
    bool update = true;
    // A kill test stops here: "checked" (nobody else was attached), "held"
    // (the set is this program's alone), "backup", "begun", then the
    // databases' steps.
    schema::StepHook hook;
    // The same for the copies' cleaning of the hold, on its own thread:
    // "copy restored: <copy's file>" once a copy is put back into its
    // scratch folder.
    schema::StepHook copyHook;
    schema::Progress progress;    // the wait window's text
    // Where the story is told: msg:: by default; the console tool prints.
    std::function<void(const QString &text, bool error)> tell;
    std::function<bool(const QString &question)> askYes;
};

enum class Result {
    Current,  // at the program's version (perhaps just updated)
    Older,    // older and not updated (declined, or not asked to)
    Refused,  // newer, unknown, other users, or the update failed (told)
};

// What the program says and does with the set before opening it.
Result ensureCurrent(const Where &where, const Options &options = {}, QString *told = nullptr);

// The update itself, no question asked: backs up (unless `finishing` an
// update that was cut), checks nobody else works with the set, updates the
// databases; on a failure restores the backup. Empty when done, else why.
// `backup` gets the folder of the copies.
QString updateSet(const Where &where, bool finishing, const Options &options, QString *backup = nullptr);

// The databases' users other than this program, on every database of the set:
// the attachments, and the runs alive by the sessions' one rule whose
// attachment is gone for the moment (sessions::aliveOutOfSight).
QStringList otherUsers(const Where &where);

} // namespace setupdate
