#pragma once
// The bold red labels of the payment windows (an account's address, a scan
// prompt, a warning), named so that the forms' code finds them.

#include <QFont>
#include <QLabel>

namespace payments {

inline QLabel *redBold(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

} // namespace payments
