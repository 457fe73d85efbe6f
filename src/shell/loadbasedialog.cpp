#include "loadbasedialog.h"

#include "addbasedialog.h"
#include "appcontext.h"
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

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("Ок"));
    Button5 = button(QStringLiteral("Button5"), QStringLiteral("Выход"));
    sBitBtn2 = button(QStringLiteral("sBitBtn2"), QStringLiteral("Основная"));
    sBitBtn1 = button(QStringLiteral("sBitBtn1"), QStringLiteral("Архив"));
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("Добавить"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("Изменить"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("Удалить"));
    AAddBase = new AddBaseDialog(this);
    sSaveBaseArhive = button(QStringLiteral("sSaveBaseArhive"), QStringLiteral("Сохранить базу с архивами"));
    sSaveBaseNoArhive = button(QStringLiteral("sSaveBaseNoArhive"), QStringLiteral("Сохранить базу без архивов"));
    sSaveBaseALL = button(QStringLiteral("sSaveBaseALL"), QStringLiteral("Сохранить все базы"));
    RestoreBase = button(QStringLiteral("RestoreBase"), QStringLiteral("Восстановить базу"));
    sBitBtn3 = button(QStringLiteral("sBitBtn3"), QStringLiteral("Перестроить базу"));
    menuBar = new QMenuBar(this);
    QMenu *service = menuBar->addMenu(QStringLiteral("Сервис"));
    N2 = service->addAction(QStringLiteral("Востановление поврежденной базы"));
    N2->setObjectName(QStringLiteral("N2"));
    admin = new dbadmin::Commands;
    admin->parent = this;

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {sBitBtn2, sBitBtn1, Button1, Button2, Button3})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton *b : {sSaveBaseArhive, sSaveBaseNoArhive, sSaveBaseALL, RestoreBase, sBitBtn3})
        side->addWidget(b);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(ListBox1, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Button4);
    bottom->addWidget(Button5);
    auto *all = new QVBoxLayout(this);
    all->setMenuBar(menuBar);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(640, 380);

    showAddBase = [](AddBaseDialog *d) { d->exec(); };

    connect(Button4, &QPushButton::clicked, this, &LoadBaseDialog::connectSelected);
    connect(Button5, &QPushButton::clicked, this, &LoadBaseDialog::leave);
    connect(sBitBtn2, &QPushButton::clicked, this, &LoadBaseDialog::loadMainList);
    connect(sBitBtn1, &QPushButton::clicked, this, &LoadBaseDialog::loadArchiveList);
    connect(Button1, &QPushButton::clicked, this, &LoadBaseDialog::addEntry);
    connect(Button2, &QPushButton::clicked, this, &LoadBaseDialog::changeEntry);
    connect(Button3, &QPushButton::clicked, this, &LoadBaseDialog::removeEntry);
    // The commands act on the selected entry and neither connect nor disconnect.
    auto onEntry = [this](bool (dbadmin::Commands::*command)(const DatabaseEntry &)) {
        return [this, command] {
            DatabaseEntry e;
            if (selectedEntry(&e))
                (admin->*command)(e);
        };
    };
    connect(sSaveBaseArhive, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::saveWithArchives));
    connect(sSaveBaseNoArhive, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::saveWithoutArchives));
    connect(RestoreBase, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::restore));
    connect(sBitBtn3, &QPushButton::clicked, this, onEntry(&dbadmin::Commands::rebuild));
    connect(sSaveBaseALL, &QPushButton::clicked, this, [this] { admin->saveAll(entries()); });
    connect(N2, &QAction::triggered, this, [this] {
        DatabaseEntry e;
        selectedEntry(&e);
        admin->repair(e.name);
    });
    connect(ListBox1, &QListWidget::currentRowChanged, this,
            [this](int row) { Label1->setText(ListBox2.value(row)); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        if (ListBox1->count() > 0)
            connectSelected();
    });
}

LoadBaseDialog::~LoadBaseDialog() { delete admin; }

bool LoadBaseDialog::selectedEntry(DatabaseEntry *e) const
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= ListBox2.size())
        return false;
    *e = DatabaseEntry{ListBox1->item(row)->text(), ListBox2[row]};
    return true;
}

QString LoadBaseDialog::folder() const { return app().CurrentFolder; }

QList<DatabaseEntry> LoadBaseDialog::entries() const
{
    QList<DatabaseEntry> out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << DatabaseEntry{ListBox1->item(i)->text(), ListBox2.value(i)};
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
    ListBox1->setCurrentRow(row);
    Label1->setText(ListBox2.value(row));
}

void LoadBaseDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    loadMainList();
    ListBox1->setFocus();
}

void LoadBaseDialog::loadMainList()
{
    OkPressed = false;
    fillList(dblist::load(folder()));
    sBitBtn2->setEnabled(false);
    sBitBtn1->setEnabled(true);
    Button1->setEnabled(true);
    showListState();
}

void LoadBaseDialog::fillList(const QList<DatabaseEntry> &list)
{
    ListBox1->clear();
    ListBox2.clear();
    for (const auto &e : list) {
        ListBox1->addItem(e.name);
        ListBox2 << e.path;
    }
}

void LoadBaseDialog::showListState()
{
    // Ок, Изменить and Удалить need an entry; the first one is selected.
    const bool any = ListBox1->count() > 0;
    Button4->setEnabled(any);
    Button2->setEnabled(any);
    Button3->setEnabled(any);
    if (any)
        selectRow(0);
    else
        Label1->clear();
}

void LoadBaseDialog::loadArchiveList()
{
    const QString path = ListBox2.value(ListBox1->currentRow());
    const int sep = dblist::lastSeparator(path);
    const QString dir = sep >= 0 ? path.left(sep) : QString();
    const QList<DatabaseEntry> list = dblist::archives(dir);
    fillList(list);
    sBitBtn2->setEnabled(true);
    sBitBtn1->setEnabled(false);
    Button4->setEnabled(!list.isEmpty());
    if (!list.isEmpty())
        selectRow(0);
    else
        Label1->clear();
}

void LoadBaseDialog::addEntry()
{
    AAddBase->Edit1->setText(dblist::proposeName(entries()));
    AAddBase->Edit2->clear();
    AAddBase->Accepted = false;
    showAddBase(AAddBase);
    if (!AAddBase->Accepted)
        return;
    ListBox1->addItem(AAddBase->Edit1->text());
    ListBox2 << AAddBase->Edit2->text();
    Button4->setEnabled(true);
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    selectRow(ListBox1->count() - 1);
    writeConfig();
}

void LoadBaseDialog::changeEntry()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    AAddBase->Edit1->setText(ListBox1->item(row)->text());
    AAddBase->Edit2->setText(ListBox2.value(row));
    AAddBase->Accepted = false;
    showAddBase(AAddBase);
    if (!AAddBase->Accepted)
        return;
    ListBox1->item(row)->setText(AAddBase->Edit1->text());
    ListBox2[row] = AAddBase->Edit2->text();
    Label1->setText(ListBox2[row]);
    writeConfig();
}

void LoadBaseDialog::removeEntry()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    delete ListBox1->takeItem(row);
    ListBox2.removeAt(row);
    showListState();
    writeConfig();
}

void LoadBaseDialog::connectSelected()
{
    OkPressed = true;
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= ListBox2.size())
        return;
    if (connection::connectPath(ListBox2[row]) == connection::Outcome::MissingFile)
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
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ListBox1->hasFocus()) {
        if (Button4->isEnabled())
            connectSelected();
        return;
    }
    QDialog::keyPressEvent(e);
}
