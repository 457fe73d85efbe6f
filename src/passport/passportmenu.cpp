/*
 * Builds a popup menu in which an account's certificates, registration forms and two house-book
 * forms can be run, with a submenu of blank forms below them. The items come from command tables,
 * apart from forms No. 10 and 11, which are added by hand. The account callback is copied into the
 * handlers and asked on a click, so the menu can outlive a change of account.
 */
#include "passportmenu.h"

#include "certificates.h"
#include "flatforms.h"
#include "formfiles.h"
#include "registrationforms.h"

#include <QAction>
#include <QMenu>

namespace passport {

QMenu *makePassportMenu(QWidget *owner, std::function<int()> account)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("PopupMenuPS"));
    for (const CertificateCommand &c : certificateCommands()) {
        QAction *a = menu->addAction(c.caption);
        a->setObjectName(QString::fromLatin1(c.objectName));
        // Decided once, by whether a callback was given at all. An enabled item still does nothing
        // when the callback answers 0 or less.
        a->setEnabled(bool(account));
        const CertificateKind kind = c.kind;
        // The owner is the connection's context: the handler goes when the owner is destroyed, and
        // a null owner would leave the item unconnected.
        QObject::connect(a, &QAction::triggered, owner, [kind, account, owner] {
            if (account && account() > 0)
                runCertificate(kind, account(), owner);
        });
    }
    for (const RegistrationFormCommand &c : registrationFormCommands()) {
        QAction *a = menu->addAction(c.caption);
        a->setObjectName(QString::fromLatin1(c.objectName));
        a->setEnabled(bool(account));
        const RegistrationForm form = c.form;
        QObject::connect(a, &QAction::triggered, owner, [form, account, owner] {
            if (account && account() > 0)
                runRegistrationForm(form, account(), owner);
        });
    }
    // "N101" is a main-menu command too: the item runs the form itself.
    QAction *card = menu->addAction(QStringLiteral("Форма № 10 - Поквартирная карточка"));
    card->setObjectName(QStringLiteral("N101"));
    card->setEnabled(bool(account));
    QObject::connect(card, &QAction::triggered, owner, [account, owner] {
        if (account && account() > 0)
            runForm10(account(), owner);
    });
    QAction *book = menu->addAction(QStringLiteral("Форма № 11 - Домовая (поквартирная) книга"));
    book->setObjectName(QStringLiteral("N111"));
    book->setEnabled(bool(account));
    QObject::connect(book, &QAction::triggered, owner, [account, owner] {
        if (account && account() > 0)
            runForm11(account(), owner);
    });
    QMenu *blanks = menu->addMenu(QStringLiteral("Бланки форм"));
    blanks->setObjectName(QStringLiteral("N20Menu"));
    blanks->menuAction()->setObjectName(QStringLiteral("N20"));
    // Blanks need no account, so they stay enabled without a callback.
    blanks->menuAction()->setEnabled(true);
    for (const BlankForm &form : blankForms()) {
        QAction *a = blanks->addAction(form.caption);
        a->setObjectName(form.objectName);
        const FormFile file = form.file;
        QObject::connect(a, &QAction::triggered, owner, [file, owner] { writeBlankForm(file, currentFolders(), owner); });
    }
    return menu;
}

} // namespace passport
