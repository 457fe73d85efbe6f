#pragma once
// The passport-office certificates of the account editor's "Отчеты ПС": each
// command says what to fill in, asks where (and for one whom) the
// certificate goes in "Настройка справки", lets the clerk tick residents of
// the account in the check list, composes the wording into the report
// variables, and shows the certificate's template ("<kind>.rpt") through
// the account editor's report engine in a preview. Nothing is written to any database.
//
// Every command first empties the variables its template prints, so that a
// wording it does not compose (a resident of unknown sex, a cancelled child
// list) prints as nothing rather than as an earlier certificate's.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace report {
class PreviewWindow;
}

namespace passport {

enum class CertificateKind {
    SprSostSemi,
    SprSMestaJit,
    SprOProjSUmershem,
    SprObUmershem,
    SprZamenaPasp,
    SprOformlPasp,
    SprORojdReb,
    SprORegReb,
    SprPrizivniku,
    SprSmenaFioPol, // the changes of name and sex; laid out as the family composition
};

struct CertificateCommand {
    CertificateKind kind;
    const char *objectName; // "N10" ...
    QString caption;        // "Справка о составе семьи" ...
    QString stem;           // the kind's name, also the template's stem
};
// The commands in menu order (the changes of name and sex last: the menu
// puts it after the forms).
const QList<CertificateCommand> &certificateCommands();

// What the last command left for the report engine of the account editor.
struct CertificateState {
    QString AccountReportKind;
    int CertificateResidentNpp = 0;
};
CertificateState &certificateState();

// Today's date of the certificates (the minor mark); tests may fix it.
extern std::function<QDate()> CertificateToday;

// The certificate is laid out by the account editor's report engine, which
// lives in the report part (a library above this one): it installs the
// step that builds and shows `kind` for the account and the resident at
// start. Without it nothing is shown.
// `templateStem` names the template ("<stem>.rpt"), most often the kind itself.
using CertificateShower = std::function<report::PreviewWindow *(const QString &kind, const QString &templateStem,
                                                                int lsNpp, int residentNpp, QWidget *parent)>;
void setCertificateShower(CertificateShower shower);

// Runs one command for the account `lsNpp`; the preview, or nullptr when the
// command ended without one (a cancel, a No, a missing template).
report::PreviewWindow *runCertificate(CertificateKind kind, int lsNpp, QWidget *parent = nullptr);

} // namespace passport
