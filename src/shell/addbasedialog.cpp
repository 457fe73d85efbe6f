#include "addbasedialog.h"

#include "databaselist.h"
#include "platform/messages.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddBaseDialog::AddBaseDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AAddBase"));
    setWindowTitle(QStringLiteral("Регистрация информационной базы"));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("Edit1"));
    pathEdit = new QLineEdit(this);
    pathEdit->setObjectName(QStringLiteral("Edit2"));
    browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setAutoDefault(false);
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("Button2"));
    cancelButton = new QPushButton(QStringLiteral("отмена"), this);
    cancelButton->setObjectName(QStringLiteral("Button3"));
    for (QPushButton *b : {okButton, cancelButton})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Название"), this), 0, 0);
    grid->addWidget(nameEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Путь"), this), 1, 0);
    grid->addWidget(pathEdit, 1, 1);
    grid->addWidget(browseButton, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 3);
    resize(520, 130);

    connect(okButton, &QPushButton::clicked, this, &AddBaseDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), pathEdit->text(),
                                                       QStringLiteral("База данных (BAZA.GDB)(BAZA.GDB BAZA.gdb baza.gdb)"));
        if (!f.isEmpty())
            pathEdit->setText(f);
    });
}

void AddBaseDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    nameEdit->setFocus();
}

void AddBaseDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter walks the fields instead of pressing a button.
        focusNextChild();
        if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()))
            edit->selectAll();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void AddBaseDialog::ok()
{
    if (nameEdit->text().isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Не заполнено название базы!"), msg::Icon::Error);
        return;
    }
    if (pathEdit->text().isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Не заполнен путь к базе!"), msg::Icon::Error);
        return;
    }
    if (const QString problem = dblist::entryProblem(nameEdit->text(), pathEdit->text()); !problem.isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), problem, msg::Icon::Error);
        return;
    }
    Accepted = true;
    close();
}
