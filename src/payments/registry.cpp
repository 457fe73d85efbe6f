/*
 * Ties window names to factories, so that a window can later be built from its name and a parent.
 * Books go whole to refbooks::registerBook, while payment lists, dialogs and views go to
 * windows::registerWindow with a lambda that creates the widget. These lambdas build nothing until
 * they are called, and each sets Qt::Window so that a widget with a parent still opens as a window
 * of its own.
 */
#include "payments/registry.h"

#include "payments/balanceregistry.h"
#include "payments/accountpayments.h"
#include "payments/balances.h"
#include "payments/cashorder.h"
#include "payments/manualsum.h"
#include "payments/paymentcard.h"
#include "payments/paymentlines.h"
#include "payments/paymentlists.h"
#include "payments/registers.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

namespace payments {

namespace {

// A list of payments is registered under its own name only: its table's
// book and edit window are the registers' payment card's.
void registerPaymentList(const refbooks::BookDescription &description)
{
    // The lambda below captures this copy by value, so it stays usable after the caller's
    // temporary description is gone.
    const refbooks::BookDescription d = refbooks::completed(description);
    windows::registerWindow(d.listName(), [d](QWidget *parent) -> QWidget * {
        refbooks::BookList *l = d.makeList(parent, d);
        l->setWindowFlag(Qt::Window);
        return l;
    });
}

// T must be a QWidget constructible from a parent alone; the name must be Latin-1.
template <typename T> void registerDialog(const char *name)
{
    windows::registerWindow(QLatin1String(name), [](QWidget *parent) -> QWidget * {
        auto *w = new T(parent);
        w->setWindowFlag(Qt::Window);
        return w;
    });
}

} // namespace

void registerWindows()
{
    registerBalanceWindows();
    refbooks::registerBook(registersBook());
    refbooks::registerBook(linesBook());
    refbooks::registerBook(openingBalancesBook());
    refbooks::registerBook(closingBalancesBook());
    registerPaymentList(registerPaymentsBook());
    registerPaymentList(accountPaymentsBook());
    // PaymentCard serves two names; the CardHost argument fixed in each factory tells the
    // instances apart.
    windows::registerWindow(QStringLiteral("A_T_OPLATLS_E"), [](QWidget *parent) -> QWidget * {
        auto *card = new PaymentCard(parent, CardHost::Register);
        card->setWindowFlag(Qt::Window);
        return card;
    });
    windows::registerWindow(QStringLiteral("A_T_OPLATLS_LS_E"), [](QWidget *parent) -> QWidget * {
        auto *card = new PaymentCard(parent, CardHost::Account);
        card->setWindowFlag(Qt::Window);
        return card;
    });
    registerDialog<ManualSumDialog>("A_KOPLATE_RASPREDSUMMA");
    registerDialog<CashReceiptOrder>("APrihodnik");
    registerDialog<RegisterChoiceDialog>("A_Vibor_LS");
    registerDialog<NewRegisterDialog>("A_T_PAY_REESTR_E_LS");
    // The views come from make functions, not from a constructor, so registerDialog does not fit
    // them.
    windows::registerWindow(QStringLiteral("AOplatsLSReestrUslug"), [](QWidget *parent) -> QWidget * {
        auto *v = makeLinesView(parent);
        v->setWindowFlag(Qt::Window);
        return v;
    });
    windows::registerWindow(QStringLiteral("AOplatsLSReestr"), [](QWidget *parent) -> QWidget * {
        auto *v = makePaymentsView(parent);
        v->setWindowFlag(Qt::Window);
        return v;
    });
}

} // namespace payments
