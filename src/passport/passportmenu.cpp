#include "passportmenu.h"

#include "formfiles.h"

#include <QAction>
#include <QMenu>

namespace passport {

QMenu *makePassportMenu(QWidget *owner)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("PopupMenuPS"));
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
