#pragma once
// The recalculation of an account by a certificate: every month of the
// certificate's plan is restored from its source database into the
// calculation database, computed there as it was, the certificate applied,
// computed again, and the difference for the certificate's days kept as
// reversal and new rows. The main database sees nothing until every month is
// done: then the certificate's rows are replaced in one transaction, and the
// account is calculated.
//
// The calculation database is scratch space that one run owns at a time (the
// row of T_RASCHET_LOCK, held for the whole run); the source databases are
// only read, each on a connection of its own opened for its month.
#include "certificates/certificateplan.h"
#include "certificates/certificaterecord.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace dbadmin { class Progress; }

namespace certificates {

using Row = QHash<QString, fb::Value>; // column name (upper case) -> value

// A resident named by the certificate, with his row of the main database.
struct RunResident {
    int resident = 0; // SPRAVKI_GILEC_GILEC_ID
    int account = 0;  // SPRAVKI_GILEC_NOMLS_ID
    int kind = 0;     // SPRAVKI_GILEC_LUDIPERTIP_ID
    Row main;         // T_GILEC (empty when the resident is gone)
};

// A benefit the certificate adds (0) or removes (1), with its main row.
struct RunBenefit {
    int benefit = 0; // SPRAVKI_ADDDELG_LGOTU_ID
    int addDel = 0;  // SPRAVKI_ADDDELG_ADDDEL
    Row main;        // T_LGOTU (empty when the benefit is gone)
};

// The certificate as one run reads it at its start and uses unchanged.
struct CertificateRun {
    int certificate = 0;
    CertificateValues row; // T_SPRAVKI, all columns
    QList<RunResident> residents; // when SPRAVKI_GILEC is 1
    QList<int> services;          // SPRAVKI_USLUG_USLUG_ID, when SPRAVKI_USLUG is 1
    QList<RunBenefit> benefits;   // when SPRAVKI_LGOT is 1

    bool exists() const { return !row.isEmpty(); }
    int flag(const char *column) const;
    int account() const { return flag("SPRAVKI_NOMLS_ID"); }
    bool residentsApply() const { return flag("SPRAVKI_GILEC") == 1; }
    bool servicesApply() const { return flag("SPRAVKI_USLUG") == 1; }
    bool benefitsApply() const { return flag("SPRAVKI_LGOT") == 1; }
    bool characteristicsApply() const { return flag("SPRAVKI_LSHAR") == 1; }
    bool isCertificateService(int service) const { return servicesApply() && services.contains(service); }
};

// `everyList` reads the residents, services and benefits whatever the
// certificate's flags say (the recalculation by all certificates applies
// every list of a certificate).
CertificateRun readCertificateRun(fb::Database &main, int certificate, bool everyList = false);

// ---------------------------------------------------------------- row rules

enum class RowKind { Reversal, New };
enum class RowScope { None, AllServices, CertificateServices };

// Which services a month's rows cover: every service when residents,
// benefits or characteristics apply, else the certificate's services when
// those apply, else none. Each source row in scope gets one reversal and one
// new row; a certificate service's new row sums 0.
RowScope rowScope(const CertificateRun &run);

// The days' part of a month sum: S × days ÷ monthDays, exact, rounded once
// to kopecks (halves to even). Throws std::domain_error for monthDays 0.
Decimal daysPart(const Decimal &monthSum, int days, int monthDays);

// The guest value of every row: 1 for a guest certificate, else the month's.
int rowGuest(const CertificateRun &run, const PlanRow &month);

// One row to be written to the main database: its insert procedure and its
// inputs by name.
struct RecalcRow {
    QString procedure; // T_NACHFULLPER_I or T_LGPOTERIFULLPER_I
    QList<QPair<QString, fb::Value>> inputs;
    fb::Value input(const QString &name) const;
};

// The rows of the month's computed charges and benefits (T_NACHFULL and
// T_LGPOTERIFULL of `calc`, the run's account), appended to `out`.
void WriteCertificateRows(const CertificateRun &run, const PlanRow &month, RowKind kind, RowScope scope,
                          fb::Database &calc, QList<RecalcRow> &out);
// The same rule on rows already read (column name -> value), for the tests.
RecalcRow chargeRow(const CertificateRun &run, const PlanRow &month, RowKind kind, const Row &source);
RecalcRow benefitRow(const CertificateRun &run, const PlanRow &month, RowKind kind, const Row &source);

// ------------------------------------------------------------- apply rules

// A kind of people already in effect for a resident of this residence type.
bool kindInEffect(int kind, int residenceType);
// The steps for a named resident of kind `kind` whose residence type in the
// month is `residenceType` (none when he was not there), in order: the
// benefit deletes and the head-count procedures, plain names (the caller
// picks the share variants). Empty when the kind is already in effect.
QStringList residentSteps(int kind, std::optional<int> residenceType);
// The head-count procedures for one person of kind `kind` counted without
// a name.
QStringList countSteps(int kind);

// Applies the certificate to the month restored in `calc`: characteristics,
// residents, benefits, as the certificate's flags say. Reads `main` only for
// a benefit's spreads.
void ApplyCertificateToMonth(const CertificateRun &run, const PlanRow &month, fb::Database &calc, fb::Database &main);

// Applies only the residents the certificate names (each with the kind of
// its own row, the certificate's where the row has none; a resident of no
// kind is left as he is) and its benefit changes to the month in `calc`, in
// one transaction of `calc`. Used where many certificates meet in one month.
void ApplyNamedChanges(const CertificateRun &run, fb::Database &calc, fb::Database &main);

// ------------------------------------------------------------------ the run

// The row of T_RASCHET_LOCK: the recalculations by certificate hold it (a
// SELECT ... WITH LOCK in a read-committed nowait transaction kept open) for
// their whole run; a second run finds it busy at once, a killed run gives it
// up with its attachment.
class CertificateRunLock {
public:
    explicit CertificateRunLock(fb::Database &main);
    ~CertificateRunLock();
    CertificateRunLock(const CertificateRunLock &) = delete;
    CertificateRunLock &operator=(const CertificateRunLock &) = delete;
    bool held() const { return m_held; }

private:
    void rollback();
    fb::Transaction m_tr;
    bool m_held = false;
};

// "Не найдены базы данных для перерасчета: <files>. Перерасчет не будет выполнен!"
QString missingSourcesRefusal(const QStringList &files);
QString badDaysRefusal(const QString &periodName);
QString lockBusyRefusal();
QString runFailedText();
QString runDoneText();

struct RecalcOptions {
    // The calculation database and its connection parameters.
    QString calcDatabase;
    QStringList calcParams;
    QStringList sourceParams;
    // The database a plan row's file names (planSourceDatabase by default).
    std::function<QString(const QString &file)> sourceName;
    // Whether a source is there (a file test locally, an attachment on a server).
    std::function<bool(const QString &name)> sourceExists;
    // Lines for the log window.
    std::function<void(const QString &line)> log;
    // A month begins (its index in the plan, its line for the wait window).
    std::function<void(int index, const QString &text)> monthStarted;
    dbadmin::Progress *progress = nullptr;
    // Called between the steps of a month ("restored", "computed",
    // "applied", "recomputed"), before the write ("write") and before its
    // commit ("written"); tests fail or stop a run there.
    std::function<void(int index, const QString &step)> midway;
};

struct RecalcOutcome {
    bool written = false;   // the rows were replaced
    QString refusal;        // a check refused the run before anything was done
    QString error;          // the run failed: the server's message
    int monthsProcessed = 0;
    int rowsWritten = 0;
};

// The run without windows: checks, the month loop, the one write. Never
// calculates the account (the caller does once it was written).
RecalcOutcome recalculateCertificate(fb::Database &main, int certificate, const RecalcOptions &options);

// The defaults of the program: the calculation database of app(), sources
// found beside the main database.
RecalcOptions programRecalcOptions();

// "Продолжить перерасчет": the run under the wait window, the account's
// calculation and the final message. Returns true when the rows were written.
bool RecalcByCertificate(int certificate, int account, QWidget *parent = nullptr);

// Registers RecalcByCertificate under kRecalculationRun for the window.
void registerRecalcRun();

} // namespace certificates
