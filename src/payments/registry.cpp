#include "payments/registry.h"

#include "payments/manualsum.h"
#include "payments/paymentcard.h"
#include "payments/paymentlines.h"
#include "payments/registers.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

namespace payments {

void registerWindows()
{
    refbooks::registerBook(registersBook());
    refbooks::registerBook(linesBook());
    windows::registerWindow(QStringLiteral("A_T_OPLATLS_E"), [](QWidget *parent) -> QWidget * {
        auto *card = new PaymentCard(parent);
        card->setWindowFlag(Qt::Window);
        return card;
    });
    windows::registerWindow(QStringLiteral("A_KOPLATE_RASPREDSUMMA"), [](QWidget *parent) -> QWidget * {
        auto *d = new ManualSumDialog(parent);
        d->setWindowFlag(Qt::Window);
        return d;
    });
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
