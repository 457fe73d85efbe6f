#pragma once
// The lookup protocol: how an editor lets the user pick one element of a
// reference list (or of the account list, the house list, a selection list)
// for one of its reference fields.
//
// The opener clears `Chosen`, sets `LookupMode` and `LocateNpp` (the key it
// holds now, -1 for none) and shows the list modally. The list stands on
// `LocateNpp` each time its query opens; a choice sets `ChosenNpp`,
// `ChosenName` and `Chosen`, clears `LookupMode` and closes the list. A list
// closed in any other way leaves `Chosen` false and clears `LookupMode` too,
// so that its next opening from the menu browses rather than chooses.
//
// Every list window that can serve as a lookup derives from LookupList beside
// its Qt base class and is registered in the window registry under its
// instance name ("A_S_CITY", "A_T_ADRES", "A_T_LS"). A list with more results
// (the account list's flat) adds them as fields of its own; the opener reads
// them from the list that `lookup::list()` returns.
#include <QString>
#include <optional>

class QWidget;

class LookupList {
public:
    virtual ~LookupList() = default;

    int LocateNpp = -1;     // the row to stand on each time the list opens
    QString KeyFieldName;   // the key column, <X>_NPP
    bool LookupMode = false; // open for choosing
    int ChosenNpp = 0;      // result: the chosen row's key
    QString ChosenName;     // result: the chosen row's name
    bool Chosen = false;    // result: a row was chosen
};

namespace lookup {

struct Choice {
    int npp = 0;
    QString name;
};

// The registered list window `windowName` as a lookup list; nullptr when no
// such window is registered or it does not serve as a lookup.
LookupList *list(const QString &windowName);

// Runs the protocol: opens the list on `locateNpp` and returns the choice, or
// nothing when the list was closed without one (or is not there).
std::optional<Choice> choose(const QString &windowName, int locateNpp);

} // namespace lookup
