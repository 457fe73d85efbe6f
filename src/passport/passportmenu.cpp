#include "passportmenu.h"

#include "certificates.h"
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
        a->setEnabled(bool(account));
        const CertificateKind kind = c.kind;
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
    QMenu *blanks = menu->addMenu(QStringLiteral("Бланки форм"));
    blanks->setObjectName(QStringLiteral("N20Menu"));
    blanks->menuAction()->setObjectName(QStringLiteral("N20"));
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
