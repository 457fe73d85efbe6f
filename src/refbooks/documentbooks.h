#pragma once
// The identity documents of a resident (T_DOCUDLICHNOSTT), docked into the
// resident editor's page "Документы": the list shows the resident's
// documents, and a new document is written for the docking resident and the
// resident's account.
#include "bookeditor.h"
#include "booklist.h"

class QSpinBox;

namespace refbooks {

class IdentityDocumentsList : public BookList {
    Q_OBJECT
public:
    IdentityDocumentsList(const BookDescription &description, QWidget *parent = nullptr);

    // Docks the list into `panel` for the resident `gilecNpp` of the account `lsNpp`.
    void dockResident(QWidget *panel, int gilecNpp, int lsNpp);

    QSpinBox *accountKey; // hidden DOCUDLICHNOSTT_NOMLS_ID
};

class IdentityDocumentEditor : public BookEditor {
    Q_OBJECT
public:
    IdentityDocumentEditor(const BookDescription &description, QWidget *parent = nullptr);

    QSpinBox *accountKey; // hidden DOCUDLICHNOSTT_NOMLS_ID

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

} // namespace refbooks
