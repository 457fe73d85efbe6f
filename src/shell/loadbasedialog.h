#pragma once
// "Выбор базы": the registered databases and their month archives; "Ок"
// connects the selected one.
#include "databaselist.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class AddBaseDialog;
class QMenuBar;
namespace dbadmin { class Commands; }

class LoadBaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadBaseDialog(QWidget *parent = nullptr);
    ~LoadBaseDialog() override;

    QListWidget *nameList;   // names
    QStringList pathList;    // paths, same order
    QLabel *pathLabel;          // path of the selected entry
    QPushButton *okButton;    // "Ок"
    QPushButton *exitButton;    // "Выход"
    QPushButton *mainListButton;   // "Основная"
    QPushButton *archiveListButton;   // "Архив"
    QPushButton *addButton;    // "Добавить"
    QPushButton *changeButton;    // "Изменить"
    QPushButton *removeButton;    // "Удалить"
    AddBaseDialog *addBaseDialog;
    // Backup, restore, rebuild and repair of the selected entry's files.
    QPushButton *saveWithArchivesButton;   // "Сохранить базу с архивами"
    QPushButton *saveWithoutArchivesButton; // "Сохранить базу без архивов"
    QPushButton *saveAllButton;      // "Сохранить все базы"
    QPushButton *restoreButton;       // "Восстановить базу"
    QPushButton *rebuildButton;          // "Перестроить базу"
    QMenuBar *menuBar;
    QAction *repairAction;                    // "Сервис" > "Востановление поврежденной базы"
    // The commands behind them; tests replace its dialogs.
    dbadmin::Commands *admin;

    bool OkPressed = false;
    // Called when the choice ends the program (the main window is closed).
    std::function<void()> closeMainWindow;
    // Shows the registration window modally; tests replace it.
    std::function<void(AddBaseDialog *)> showAddBase;

    void loadMainList();
    void loadArchiveList();
    void addEntry();
    void changeEntry();
    void removeEntry();
    void connectSelected();
    void leave();
    // The entry selected in the list, if any.
    bool selectedEntry(DatabaseEntry *e) const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QList<DatabaseEntry> entries() const;
    void writeConfig();
    void selectRow(int row);
    void fillList(const QList<DatabaseEntry> &list);
    void showListState();
    QString folder() const;
};
