#pragma once
// Suppliers ("Организации", S_POSTAVSHIKS) with their editor of four pages
// that docks the supplier's bank accounts ("Расчетные счета",
// S_POSTAVSHIKSRS), employees (the employees list when it is registered) and
// services ("Услуги по поставщику", T_USLUGPOST); the members of a
// percentage service (S_USLUG_USL, "Услуги").
#include "refbooks/bookeditor.h"

class QCheckBox;
class QComboBox;

namespace housing {

refbooks::BookDescription suppliersBook();
refbooks::BookDescription supplierAccountsBook();
refbooks::BookDescription supplierServicesBook();

class SupplierEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    SupplierEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    QWidget *accountsPage, *employeesPage, *servicesPage; // their panels hold the docked lists

private:
    void pageChanged(int index);
};

// An editor whose table has no name of its own: the name input stays hidden
// and is not required.
class NamelessEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    NamelessEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

protected:
    bool inputValid() override { return true; }
};

// The service of a supplier: Delete clears it, F4 does nothing.
class SupplierServiceEditor : public NamelessEditor {
    Q_OBJECT
public:
    using NamelessEditor::NamelessEditor;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

// A bank account of a supplier: F4 opens the banks, Delete does nothing.
class SupplierAccountEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    using BookEditor::BookEditor;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

class ServiceMemberEditor : public NamelessEditor {
    Q_OBJECT
public:
    ServiceMemberEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    QComboBox *memberCombo; // USLUG_NAME, names of S_USLUGS
    QList<int> MemberCodes; // USLUG_USL_USLUG_ID, index for index
    QCheckBox *flags[4];    // USLUG_USL_NACH, _NACHPER, _LGOT, _LGOTPER

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void fillMembers();
};

void registerSupplierWindows();
void registerServiceMemberWindows();

} // namespace housing
