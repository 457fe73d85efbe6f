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

class LoadBaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadBaseDialog(QWidget *parent = nullptr);

    QListWidget *nameList;              // names
    QStringList pathList;               // paths, same order
    QLabel *pathLabel;                  // path of the selected entry
    QPushButton *okButton;              // "Ок"
    QPushButton *exitButton;            // "Выход"
    QPushButton *mainListButton;        // "Основная"
    QPushButton *archiveListButton;     // "Архив"
    QPushButton *addButton;             // "Добавить"
    QPushButton *changeButton;          // "Изменить"
    QPushButton *removeButton;          // "Удалить"
    AddBaseDialog *addBaseDialog;

    bool OkPressed = false;             // Called when the choice ends the program (the main window is closed).
    std::function<void()> closeMainWindow;// Shows the registration window modally; tests replace it.
    std::function<void(AddBaseDialog *)> showAddBase;

    void loadMainList();
    void loadArchiveList();
    void addEntry();
    void changeEntry();
    void removeEntry();
    void connectSelected();
    void leave();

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
