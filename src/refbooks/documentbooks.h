#pragma once
// Rows kept per resident and docked into the resident editor's pages (the
// identity documents T_DOCUDLICHNOSTT, the passport office's registers): the
// list shows the docking resident's rows, and a new row is written for that
// resident and the resident's account, the hidden "<STEM>_NOMLS_ID".
#include "bookeditor.h"
#include "booklist.h"

class QSpinBox;

namespace refbooks {

class ResidentRowsList : public BookList {
    Q_OBJECT
public:
    ResidentRowsList(const BookDescription &description, QWidget *parent = nullptr);

    // Docks the list into `panel` for the resident `gilecNpp` of the account `lsNpp`.
    void dockResident(QWidget *panel, int gilecNpp, int lsNpp);

    QSpinBox *accountKey; // hidden <STEM>_NOMLS_ID
};

class ResidentRowEditor : public BookEditor {
    Q_OBJECT
public:
    ResidentRowEditor(const BookDescription &description, QWidget *parent = nullptr);

    QSpinBox *accountKey; // hidden <STEM>_NOMLS_ID
    // The hidden resident key of the row shown (<STEM>_GILEC_ID).
    int residentKey() const;

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

using IdentityDocumentsList = ResidentRowsList;
using IdentityDocumentEditor = ResidentRowEditor;

} // namespace refbooks
