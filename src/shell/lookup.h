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

// The account chooser's side of a choice of an account of one house (the
// chooser "A_T_LS" implements it): the house it opens on and the flat of
// the chosen account.
class HouseChooser {
public:
    virtual ~HouseChooser() = default;
    // The house the next showing opens on. `locked`: for that showing the
    // house list is disabled and only that house's accounts are listed, none
    // for house -1 (no house chosen); unlocked, a house it does not know
    // gives its first house.
    virtual void presetHouse(int house, bool locked) = 0;
    // LS_KW_CIFRA of the account chosen last.
    virtual int chosenFlat() const = 0;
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
// nothing when the list was closed without one (or is not there). The list
// opens beside the field it chooses for (windowstack::placeBeside): `field`,
// else the lookup field whose button asked, else the field with the focus.
std::optional<Choice> choose(const QString &windowName, int locateNpp, QWidget *field = nullptr);

// The field a list opened now would be placed beside (as choose() finds it).
QWidget *askingField(QWidget *field = nullptr);

// An account of one house, as the account chooser gave it.
struct AccountChoice {
    int npp = 0;
    QString number; // LS_NOMLS
    int flat = 0;   // LS_KW_CIFRA
};

// The protocol on the account chooser "A_T_LS", opened on `house` and
// standing on `locateNpp`; `lockHouse` keeps it to that house (see
// HouseChooser). Nothing when no account was chosen or there is no chooser.
std::optional<AccountChoice> chooseHouseAccount(int house, int locateNpp, bool lockHouse);

} // namespace lookup
