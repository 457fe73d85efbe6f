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

    QListWidget *ListBox1;   // names
    QStringList ListBox2;    // paths, same order
    QLabel *Label1;          // path of the selected entry
    QPushButton *Button4;    // "Ок"
    QPushButton *Button5;    // "Выход"
    QPushButton *sBitBtn2;   // "Основная"
    QPushButton *sBitBtn1;   // "Архив"
    QPushButton *Button1;    // "Добавить"
    QPushButton *Button2;    // "Изменить"
    QPushButton *Button3;    // "Удалить"
    AddBaseDialog *AAddBase;
    // Backup, restore, rebuild and repair of the selected entry's files.
    QPushButton *sSaveBaseArhive;   // "Сохранить базу с архивами"
    QPushButton *sSaveBaseNoArhive; // "Сохранить базу без архивов"
    QPushButton *sSaveBaseALL;      // "Сохранить все базы"
    QPushButton *RestoreBase;       // "Восстановить базу"
    QPushButton *sBitBtn3;          // "Перестроить базу"
    QMenuBar *menuBar;
    QAction *N2;                    // "Сервис" > "Востановление поврежденной базы"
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
