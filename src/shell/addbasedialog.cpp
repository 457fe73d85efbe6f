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
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Ок"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("отмена"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton *b : {Button2, Button3})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Название"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Путь"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(browseButton, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    grid->addLayout(buttons, 2, 0, 1, 3);
    resize(520, 130);

    connect(Button2, &QPushButton::clicked, this, &AddBaseDialog::ok);
    connect(Button3, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), Edit2->text(),
                                                       QStringLiteral("База данных (BAZA.GDB)(BAZA.GDB BAZA.gdb baza.gdb)"));
        if (!f.isEmpty())
            Edit2->setText(f);
    });
}

void AddBaseDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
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
    if (Edit1->text().isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Не заполнено название базы!"), msg::Icon::Error);
        return;
    }
    if (Edit2->text().isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Не заполнен путь к базе!"), msg::Icon::Error);
        return;
    }
    if (const QString problem = dblist::entryProblem(Edit1->text(), Edit2->text()); !problem.isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), problem, msg::Icon::Error);
        return;
    }
    Accepted = true;
    close();
}
