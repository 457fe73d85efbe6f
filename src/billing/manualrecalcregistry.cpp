#include "billing/manualrecalcregistry.h"

#include "billing/balancetransferwindows.h"
#include "billing/manualrecalcwindows.h"
#include "billing/overpayment.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/editdialog.h"
#include "shell/windowregistry.h"

#include <QApplication>

namespace billing {

namespace {

int openAccount()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("A_T_LS_E") && w->isVisible())
            if (auto *e = qobject_cast<EditDialogBase *>(w))
                return e->EditNpp;
    return -1;
}

} // namespace

void registerCorrectionWindows()
{
    refbooks::registerBook(manualRecalcBook());
    refbooks::registerBook(manualBalanceBook());
    refbooks::registerBook(transferBook());
    windows::registerAction(QString::fromLatin1(kReallocateBalanceOfAccount), [] { reallocateBalanceOfOpenAccount(); });
    windows::registerAction(QString::fromLatin1(kReallocateByHouse), [] { reallocateBalanceByHouse(); });
    windows::registerAction(QString::fromLatin1(kMoveOverpaymentOfAccount), [] {
        const int account = openAccount();
        if (account > 0)
            MoveOverpaymentToRecalc(account);
    });
    // The menu item of all accounts.
    windows::registerAction(QString::fromLatin1(kMoveOverpaymentAll), [] { MoveOverpaymentToRecalc(-1); });
}

} // namespace billing
