#pragma once
// What a print command of the account editor leaves for the editor's report
// engine (src/reports/accountreports.h): the document's kind and the choices
// it asked for. Plain fields, set before the report is shown, read while it
// is built, never cleared by the engine.
#include "platform/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

namespace accounts {

struct EditorReportFields {
    QString AccountReportKind;      // compared exactly, letter case included
    int CertificateResidentNpp = 0; // the resident a certificate is made out for
    int ApplicantShareNpp = -1;     // share of the subsidy applicant, -1 for none
    QDate ReconcileDateFrom;        // first day of the first month of a reconciliation
    QDate ReconcileDateTo;          // last day of its last month
    QDate PaymentDateFrom;          // payment-register dates of its payment list
    QDate PaymentDateTo;
    int ReconcileShareNpp = 0;      // below 1: the whole account; otherwise that share
    // The residents (GILEC_NPP) the single housing document lists; the
    // engine binds them, so no condition text reaches its query.
    QList<int> EjdResidents;
    Decimal PrevMonthSubsidyCharges;
};

} // namespace accounts
