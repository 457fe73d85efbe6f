#pragma once
// The lost-income and benefit-correction commands of "Отчеты > Отчеты для
// ГЦЖС Москвы": each asks "AViborGCJS", runs the loss export (or the
// correction export once per corrected period) for the whole organisation,
// district by district, or for one district, and shows the printed reports.
//
//   "N120071"          "Отчет о выпадающих доходах"                   poterilgot, poterilgot_svod
//   "NOtxhLgotiPoJil"  "Отчет о выпадающих доходах по льготникам"     poterilgotpojilcam
//   "N120072"          "Отчет о корректировке льгот"                  files, poterilgot, poterilgot_svod
//   "N64"              "Отчет о корректировке льгот по льготникам"    poterilgotpojilcam
//
// Only a city-centre run over the whole organisation without a selection
// stores its benefit rows in T_PLGOT: the summary command once per run, the
// correction command once per corrected period, each after every district
// of the run was built; a preview never stores.
#include "reports/lossexport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace fb {
class Database;
}

namespace reports {

// A district run of the centre's reports. The houses without a district
// make a row of their own, covering exactly their accounts.
struct GcjsDistrict {
    bool withoutDistrict = false;
    int key = -1;       // RAION_NPP
    QString contractNo; // RAION_NUMDOG_GCJS (the organisation's without a district)
    QString name;       // RAION_NAME
};

// The districts of the houses that have accounts, in the server's order;
// `onlyKey` >= 0 keeps that district alone.
QList<GcjsDistrict> gcjsDistricts(fb::Database &main, const QString &organisationContract, int onlyKey = -1);

// A corrected period of T_LGPOTERIFULLPER.
struct CorrectedPeriod {
    QString name;
    int month = 1; // 1..12, as LGPOTERIFULLPER_MONTH_A stores it
    int year = 0;
};

// The corrected periods, by year and month: all, or those of one district's
// accounts; `onlyName` not empty keeps the period of that name (bound).
QList<CorrectedPeriod> correctedPeriods(fb::Database &main, const GcjsDistrict *district, const QString &onlyName);

// The name of a period's correction file: "<contract>_<M><YY>_<M><YYYY>_<n>.txt".
QString correctionFileName(const QString &contractNo, const CorrectedPeriod &p, int n);

// Test hook: called with (kind, template) before each report is run.
void setGcjsReportHook(std::function<void(const QString &kind, const QString &templateName)> hook);

void runLostIncomeReport(bool byResidents);     // "N120071", "NOtxhLgotiPoJil"
void runBenefitCorrectionReport(bool byResidents); // "N120072", "N64"

void registerGcjsLossCommands();

} // namespace reports
