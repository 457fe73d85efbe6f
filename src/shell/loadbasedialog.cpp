#include "loadbasedialog.h"

#include "addbasedialog.h"
#include "appcontext.h"
#include "archivetable.h"
#include "connection.h"
#include "dbadmin.h"
#include "platform/messages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

LoadBaseDialog::LoadBaseDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ALoadBase"));
    setWindowTitle(QStringLiteral("Выбор базы"));
    // No system menu and no close button: the window is left by its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    nameList = new QListWidget(this);
    nameList->setObjectName(QStringLiteral("ListBox1"));
    pathLabel = new QLabel(this);
    pathLabel->setObjectName(QStringLiteral("Label1"));
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    okButton = button(QStringLiteral("Button4"), QStringLiteral("Ок"));
    exitButton = button(QStringLiteral("Button5"), QStringLiteral("Выход"));
    mainListButton = button(QStringLiteral("sBitBtn2"), QStringLiteral("Основная"));
    archiveListButton = button(QStringLiteral("sBitBtn1"), QStringLiteral("Архив"));
    addButton = button(QStringLiteral("Button1"), QStringLiteral("Добавить"));
    changeButton = button(QStringLiteral("Button2"), QStringLiteral("Изменить"));
    removeButton = button(QStringLiteral("Button3"), QStringLiteral("Удалить"));
    addBaseDialog = new AddBaseDialog(this);
    saveWithArchivesButton = button(QStringLiteral("sSaveBaseArhive"), QStringLiteral("Сохранить базу с архивами"));
    saveWithoutArchivesButton = button(QStringLiteral("sSaveBaseNoArhive"), QStringLiteral("Сохранить базу без архивов"));
    saveAllButton = button(QStringLiteral("sSaveBaseALL"), QStringLiteral("Сохранить все базы"));
    restoreButton = button(QStringLiteral("RestoreBase"), QStringLiteral("Восстановить базу"));
    rebuildButton = button(QStringLiteral("sBitBtn3"), QStringLiteral("Перестроить базу"));
    menuBar = new QMenuBar(this);
    QMenu *service = menuBar->addMenu(QStringLiteral("Сервис"));
    repairAction = service->addAction(QStringLiteral("Востановление поврежденной базы"));
    repairAction->setObjectName(QStringLiteral("N2"));
    admin = new dbadmin::Commands;
    admin->parent = this;

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {mainListButton, archiveListButton, addButton, changeButton, removeButton})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton *b : {saveWithArchivesButton, saveWithoutArchivesButton, saveAllButton, restoreButton, rebuildButton})
        side->addWidget(b);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(nameList, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(pathLabel, 1);
    bottom->addWidget(okButton);
    bottom->addWidget(exitButton);
    auto *all = new QVBoxLayout(this);
    all->setMenuBar(menuBar);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(640, 380);

    showAddBase = [](AddBaseDialog *d) { d->exec(); };

    connect(okButton, &QPushButton::clicked, this, &LoadBaseDialog::connectSelected);
    connect(exitButton, &QPushButton::clicked, this, &LoadBaseDialog::leave);
    connect(mainListButton, &QPushButton::clicked, this, &LoadBaseDialog::loadMainList);
    connect(archiveListButton, &QPushButton::clicked, this, &LoadBaseDialog::loadArchiveList);
    connect(addButton, &QPushButton::clicked, this, &LoadBaseDialog::addEntry);
    connect(changeButton, &QPushButton::clicked, this, &LoadBaseDialog::changeEntry);
    connect(removeButton, &QPushButton::clicked, this, &LoadBaseDialog::removeEntry);
    // The commands act on the selected entry and neither connect nor disconnect.
    auto onEntry = [this](bool (dbadmin::Commands::*command)(const DatabaseEntry &)) {
        return [this, command] {
            DatabaseEntry e;
            if (selectedEntry(&e))
                (admin->*command)(e);
        };
    };
    connect(saveWithArchivesButton, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::saveWithArchives));
    connect(saveWithoutArchivesButton, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::saveWithoutArchives));
    connect(restoreButton, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::restore));
    connect(rebuildButton, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::rebuild));
    connect(saveAllButton, &QPushButton::clicked, this, [this] { admin->saveAll(entries()); });
    connect(repairAction, &QAction::triggered, this, [this] {
        DatabaseEntry e;
        selectedEntry(&e);
        admin->repair(e.name);
    });
    connect(nameList, &QListWidget::currentRowChanged, this,
            [this](int row) { pathLabel->setText(pathList.value(row)); });
    connect(nameList, &QListWidget::itemDoubleClicked, this, [this] {
        if (nameList->count() > 0)
            connectSelected();
    });
}

LoadBaseDialog::~LoadBaseDialog() { delete admin; }

bool LoadBaseDialog::selectedEntry(DatabaseEntry *e) const
{
    const int row = nameList->currentRow();
    if (row < 0 || row >= pathList.size())
        return false;
    *e = DatabaseEntry{nameList->item(row)->text(), pathList[row]};
    return true;
}

QString LoadBaseDialog::folder() const { return app().CurrentFolder; }

QList<DatabaseEntry> LoadBaseDialog::entries() const
{
    QList<DatabaseEntry> out;
    for (int i = 0; i < nameList->count(); ++i)
        out << DatabaseEntry{nameList->item(i)->text(), pathList.value(i)};
    return out;
}

void LoadBaseDialog::writeConfig()
{
    if (!dblist::save(folder(), entries()))
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Не удалось записать файл %1 в папке %2").arg(dblist::kConfigFile, folder()),
                  msg::Icon::Error);
}

void LoadBaseDialog::selectRow(int row)
{
    nameList->setCurrentRow(row);
    pathLabel->setText(pathList.value(row));
}

void LoadBaseDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    loadMainList();
    nameList->setFocus();
}

void LoadBaseDialog::loadMainList()
{
    OkPressed = false;
    fillList(dblist::load(folder()));
    mainListButton->setEnabled(false);
    archiveListButton->setEnabled(true);
    addButton->setEnabled(true);
    showListState();
}

void LoadBaseDialog::fillList(const QList<DatabaseEntry> &list)
{
    nameList->clear();
    pathList.clear();
    for (const auto &e : list) {
        nameList->addItem(e.name);
        pathList << e.path;
    }
}

void LoadBaseDialog::showListState()
{
    // Ок, Изменить and Удалить need an entry; the first one is selected.
    const bool any = nameList->count() > 0;
    okButton->setEnabled(any);
    changeButton->setEnabled(any);
    removeButton->setEnabled(any);
    if (any)
        selectRow(0);
    else
        pathLabel->clear();
}

void LoadBaseDialog::loadArchiveList()
{
    const QString path = pathList.value(nameList->currentRow());
    const dblist::ConnectionTarget t = dblist::target(path);
    QList<DatabaseEntry> list;
    if (t.connectionKind == QLatin1String("NET")) {
        // The server's folder need not be visible here: its main database
        // lists the archives the month change made.
        QString why;
        list = archivetable::serverArchives(t.mainName, &why);
        if (!why.isEmpty())
            msg::show(QStringLiteral("Ошибка"),
                      QStringLiteral("Не удалось прочитать список архивов базы %1:\n%2").arg(path, why),
                      msg::Icon::Error);
    } else {
        const int sep = dblist::lastSeparator(path);
        list = dblist::archives(sep >= 0 ? path.left(sep) : QString());
    }
    fillList(list);
    mainListButton->setEnabled(true);
    archiveListButton->setEnabled(false);
    okButton->setEnabled(!list.isEmpty());
    if (!list.isEmpty())
        selectRow(0);
    else
        pathLabel->clear();
}

void LoadBaseDialog::addEntry()
{
    addBaseDialog->nameEdit->setText(dblist::proposeName(entries()));
    addBaseDialog->pathEdit->clear();
    addBaseDialog->Accepted = false;
    showAddBase(addBaseDialog);
    if (!addBaseDialog->Accepted)
        return;
    nameList->addItem(addBaseDialog->nameEdit->text());
    pathList << addBaseDialog->pathEdit->text();
    okButton->setEnabled(true);
    changeButton->setEnabled(true);
    removeButton->setEnabled(true);
    selectRow(nameList->count() - 1);
    writeConfig();
}

void LoadBaseDialog::changeEntry()
{
    const int row = nameList->currentRow();
    if (row < 0)
        return;
    addBaseDialog->nameEdit->setText(nameList->item(row)->text());
    addBaseDialog->pathEdit->setText(pathList.value(row));
    addBaseDialog->Accepted = false;
    showAddBase(addBaseDialog);
    if (!addBaseDialog->Accepted)
        return;
    nameList->item(row)->setText(addBaseDialog->nameEdit->text());
    pathList[row] = addBaseDialog->pathEdit->text();
    pathLabel->setText(pathList[row]);
    writeConfig();
}

void LoadBaseDialog::removeEntry()
{
    const int row = nameList->currentRow();
    if (row < 0)
        return;
    delete nameList->takeItem(row);
    pathList.removeAt(row);
    showListState();
    writeConfig();
}

void LoadBaseDialog::connectSelected()
{
    OkPressed = true;
    const int row = nameList->currentRow();
    if (row < 0 || row >= pathList.size())
        return;
    const connection::Outcome outcome = connection::connectPath(pathList[row]);
    // What the user can mend from here (a missing file, a server that
    // refused or did not answer) keeps the choice open; the message told why.
    if (outcome == connection::Outcome::MissingFile || outcome == connection::Outcome::ServerFailed
        || outcome == connection::Outcome::Refused)
        return;
    close();
}

void LoadBaseDialog::leave()
{
    app().ExitChosen = true;
    if (closeMainWindow)
        closeMainWindow();
    close();
}

void LoadBaseDialog::closeEvent(QCloseEvent *e)
{
    // Left without any "Ок": the program ends once start-up is over.
    if (!OkPressed && !app().ExitChosen && closeMainWindow)
        closeMainWindow();
    QDialog::closeEvent(e);
}

void LoadBaseDialog::keyPressEvent(QKeyEvent *e)
{
    // Esc does not leave the choice; only its buttons do.
    if (e->key() == Qt::Key_Escape)
        return;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && nameList->hasFocus()) {
        if (okButton->isEnabled())
            connectSelected();
        return;
    }
    QDialog::keyPressEvent(e);
}
