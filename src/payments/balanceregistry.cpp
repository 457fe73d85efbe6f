#include "payments/balanceregistry.h"

#include "payments/entrywindows.h"
#include "payments/paymentstore.h"
#include "payments/penaltywindows.h"
#include "payments/saldoimport.h"
#include "refbooks/bookdescription.h"
#include "refbooks/bookregistry.h"
#include "shell/startuprepairs.h"
#include "shell/windowregistry.h"

namespace payments {

void registerBalanceWindows()
{
    refbooks::registerBook(openingBalanceBook());
    refbooks::registerBook(recalculationBook());
    // The account editor docks a list of its own, so that the menu's always
    // shows every entry.
    windows::registerWindow(kDockedRecalculationList, [](QWidget *parent) -> QWidget * {
        const refbooks::BookDescription d = refbooks::completed(recalculationBook());
        refbooks::BookList *l = d.makeList(parent, d);
        l->setWindowFlag(Qt::Window);
        return l;
    });
    refbooks::registerBook(penaltyPaymentsBook());
    refbooks::registerBook(openingPenaltiesBook());
    refbooks::registerBook(penaltyAccrualsBook());
    windows::registerWindow(QStringLiteral("A_T_PENI_NACH_LS"),
                            [](QWidget *parent) -> QWidget * { return makeAccountAccrualsList(parent); });
    windows::registerAction(QStringLiteral("N50"), [] { importOpeningBalances(); });
    // Accounts a killed save, delete or import left without their rebuild.
    startup::addRepair([] {
        try {
            PaymentWriter writer;
            writer.finishWaitingRebuilds();
        } catch (...) {
        }
    });
}

} // namespace payments
