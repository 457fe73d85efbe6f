#pragma once
// The certificates of one account:
//
// - "A_T_SPRAVKI" ("Справки"): a member of the list family filtered by the
//   hidden SPRAVKI_NOMLS_ID, docked by the account editor. "новый",
//   "изменить", "копировать" open the certificate editor "A_T_SPRAVKI_E";
//   "удалить" removes the certificate with its rows, lists and plan in one
//   transaction and rebuilds the account's amounts due.
#include "refbooks/booklist.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace certificates {

class CertificateList : public refbooks::BookList {
    Q_OBJECT
public:
    CertificateList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
    // "Отчет по рассчитанной справке".
    void reportCommand();

    // The account (hidden SPRAVKI_NOMLS_ID).
    int account() const;

    QLineEdit *gridHint;          // GridHint
    QPushButton *secondPrintButton; // sButton3 "Реестр"
    QPushButton *reportButton;    // sButton2 "Отчет по рассчитанной справке"

    // Called before each delete procedure with its name; tests fail a delete there.
    std::function<void(const QString &procedure)> beforeDeleteStep;

protected:
    void showEvent(QShowEvent *e) override;
};

// The certificate with everything bound to it (its recalculation rows, its
// residents, services and benefit changes, its plan) in one transaction,
// which takes the money guard (billing::RecalcLockBusy beside another
// user's recalculation run, nothing deleted); then, for an account, the
// account's amounts due are rebuilt.
void deleteCertificate(fb::Database &main, int certificate, int account,
                       const std::function<void(const QString &procedure)> &beforeStep = {});

refbooks::BookDescription certificateListBook();

// Registers "A_T_SPRAVKI" (a list alone: the editor is the certificate
// editor).
void registerCertificateList();

} // namespace certificates
