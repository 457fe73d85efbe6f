#pragma once
// What the main window owns and every window shares: the three connections
// and the shared procedure callers, the open period, the modes, the user, the
// working folders and the report variables. Reached through app().
#include "databaselist.h"
#include "lossexportstate.h"
#include "platform/fbdb.h"
#include "platform/reportvariables.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>

class AppContext {
public:
    AppContext();

    // Connections: main database, charges database, calculation database.
    fb::Database IBDatabase1;
    fb::Database IBDatabaseNach;
    fb::Database IBDatabaseArhive;

    // Generic procedure callers, each with its own transaction.
    fb::Transaction IBTransactionQBase{&IBDatabase1};
    fb::StoredProc IBStoredProcBase{&IBDatabase1, &IBTransactionQBase};
    fb::Transaction IBTransactionNach{&IBDatabaseNach};
    fb::StoredProc IBStoredProcNach{&IBDatabaseNach, &IBTransactionNach};
    fb::Transaction IBTransactionTime{&IBDatabase1};
    fb::StoredProc IBStoredProcTime{&IBDatabase1, &IBTransactionTime};

    // The prepared ledger inserts of the charges database.
    fb::Transaction IBTransactionKOPLATEINSRT{&IBDatabaseNach};
    fb::StoredProc IBStoredProcKOPLATEINSRT{&IBDatabaseNach, &IBTransactionKOPLATEINSRT};
    fb::Transaction IBTransactionOPLATINSRT{&IBDatabaseNach};
    fb::StoredProc IBStoredProcOPLATINSRT{&IBDatabaseNach, &IBTransactionOPLATINSRT};
    fb::Transaction IBTransactionNACHOPLATPENI{&IBDatabaseNach};
    fb::StoredProc IBStoredProcNACHOPLATPENI{&IBDatabaseNach, &IBTransactionNACHOPLATPENI};

    // The chosen database and how it is reached.
    dblist::ConnectionTarget connection;
    QString DbFolder;
    QString CurrentFolder;   // where config.ini and the user's settings lie
    QString ProgramFolder;   // the folder of the program file

    // The logged-in user.
    int CurrentUserId = -1;
    QString UserFio;
    QString UserPosition;

    // The open period.
    int CurrentPeriodYear = 0;
    int CurrentPeriodMonth = 0; // 0 for January
    QString CurrentPeriodName;
    QDate PeriodFirstDay;
    QDate PeriodLastDay;

    bool ArchiveMode = false;
    bool AdminSetupMode = false;
    bool AdminComputedEdit = false;
    QString FirstAccountNumber;
    int EpdHeaderKind = 0;
    int EditColorMain = 255;
    int EditColorImportant = 65280;
    int EditColorSecondary = 16777215;
    int EditColorPassport = 12632256;
    int DirtyCheckKey = 0;
    bool KeyHeld = false;
    bool IndexSwitching = false;

    // What report commands hand to the report engine (src/reports/frame.h):
    // the kind to build and its template, and what the kinds read besides
    // their dialogs. Commands set them before they run a kind; the build
    // only reads them.
    QString ReportKind, ReportFileName, ReportFilePath;
    // The certificate (SPRAVKI_NPP) whose recalculation "spravki_per" prints.
    int CertificateId = -1;
    bool HideMainPageHeader = false;
    int ReportHouseId = -1;            // the house of "AViborDom", -1 for all houses
    QString UniversalBreakdown1;       // the two breakdowns of "AViborRazrez"
    QString UniversalBreakdown2;
    Decimal EpdBankPercent = Decimal::fromInt(-1); // -1: no bank percentage asked
    QString CorrectedPeriodName;       // the corrected period being reported
    int CorrectedPeriodMonth = 0;      // 0 for January
    int CorrectedPeriodYear = 0;
    int ReportMonthFrom = 0;           // the range of the debtor and payment lists
    int ReportYearFrom = 0;            // (months from 0)
    int ReportMonthTo = 0;
    int ReportYearTo = 0;
    Decimal ReportPercent;             // payment in percent of the charge
    QDate ReportDateFrom;
    QDate ReportDateTo;

    // Named values kept between reports ("period", "org", "veloris", ...):
    // the report layer's one list, names in any letter case.
    report::Variables &reportVars = report::globalVariables();

    // The state of the exports for the city subsidy centre.
    LossExportState lossExport;

    // Texts of the main window's three status-bar panels.
    QStringList statusTexts{QString(), QString(), QString()};

    // Start-up flags of the database choice.
    bool BaseConnected = false;
    bool ExitChosen = false;

    // Closes the three connections (charges and calculation after main).
    void closeConnections();
};

AppContext &app();

// The maker's footer line of every document.
// The main window's key chord that switches the administrator setup mode
// on, and the sentence a refusal adds so that the user learns how to get
// there (nothing else on screen names the chord).
extern const char *const kAdminModeChord;
QString adminModeHint();
QString makerFooterText();

namespace errorlog {
// Appends "<message>; <date> <time>" CR LF to Log/errlog.txt in `dbFolder`
// (1251). Returns false when the line could not be written.
bool append(const QString &dbFolder, const QString &message, const QDateTime &when);
QString filePath(const QString &dbFolder);
} // namespace errorlog
