#pragma once
// The month plan of a certificate on screen:
//
// - "A_T_SPRAVKI_RASHET" / "A_T_SPRAVKI_RASHET_E" ("Информация о перерасчете"):
//   the plan's rows and their editor, members of the reference-book family
//   filtered by the certificate and handed its account. The editor refuses a
//   row to be calculated whose days are impossible.
// - "A_Pererashet" ("Перерасчет по справке на присутствие или отсутствие
//   людей"): the recalculation window with the plan docked in it, shown
//   without a modal loop over the certificate editor. "Продолжить перерасчет"
//   runs the command registered as kRecalculationRun and is enabled while one
//   is; "Ок" and "Закрыть" close and write nothing.
#include "certificates/certificatelists.h"
#include "certificates/certificateplan.h"
#include "billing/monthrowwindows.h"

namespace certificates {

inline const char *const kPlanList = "A_T_SPRAVKI_RASHET";
inline const char *const kPlanEditor = "A_T_SPRAVKI_RASHET_E";
inline const char *const kRecalculationWindow = "A_Pererashet";
// The recalculation of a certificate by its plan registers its command under
// this name; it reads the certificate from the window.
inline const char *const kRecalculationRun = "RecalcByCertificate";

class PlanList : public CertificateRowsList {
    Q_OBJECT
public:
    PlanList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class PlanRowEditor : public billing::MonthRowEditorOf<CertificateRowEditor> {
    Q_OBJECT
public:
    PlanRowEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class RecalculationWindow : public billing::MonthRunWindow {
    Q_OBJECT
public:
    explicit RecalculationWindow(QWidget *parent = nullptr);

    // Docks the plan of `certificate` of `account` and shows the window over
    // `over` (the certificate editor), which stays usable.
    void showPlan(int certificate, int account, QWidget *over);

    int certificate() const { return m_certificate; }
    int account() const { return m_account; }
    // The docked plan list (nullptr before the first showing).
    PlanList *planList() const;

protected:
    void dockRows() override;

private:
    void updateContinue();
    int m_certificate = 0;
    int m_account = 0;
};

refbooks::BookDescription planBook();

// Registers the plan list, its editor and the recalculation window.
void registerPlanWindows();

} // namespace certificates
