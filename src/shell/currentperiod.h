#pragma once
// The open period and the archive mode as the main window keeps them, read
// from the settings row of the main database.
#include <QString>

// Reads T_GLOBAL_SETTINGS (first row, with the month's name) into
// CurrentPeriodYear, CurrentPeriodMonth (from 0), CurrentPeriodName
// ("<month name> <year>") and ArchiveMode, and sets the main window's caption
// to "Орвета:Домсчёт. Период: <GLOBAL_SETTINGS_NAME>", followed by ". АРХИВ"
// in an archive database. Returns the caption (also when there is no main
// window). Run at start, after a month change, after going back a month and
// after the settings are saved.
QString RefreshCurrentPeriod();

// Why a change is refused in the open database, or empty when it is not: in
// an archive database outside the administrator's mode "В архивной базе
// нельзя делать изменения"; in an older archive open from a copy (see
// archivecopy.h) the refusal that says why and what to do, in the
// administrator's mode too, for a change would stay in the copy.
QString ArchiveChangeRefusal();

// The archive guard of changing commands: tells the user
// ArchiveChangeRefusal() when there is one and gives true (the command stops).
bool ArchiveRefusesChange();
