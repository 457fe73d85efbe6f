#pragma once
// The splash window: product name and version over a picture. It closes by
// itself ten seconds after it was made, on any key, or on a click on the picture.
#include <QDialog>

class QLabel;
class QTimer;

class LogoWindow : public QDialog {
    Q_OBJECT
public:
    explicit LogoWindow(QWidget *parent = nullptr);
    QLabel *passportLabel; // "+ Паспортный стол"
    QLabel *schemaLabel;   // the program's schema version and the open set's (in "О программе")
    QLabel *picture;
    QTimer *timer;
    // "О программе": the timer is stopped, only a key or a click closes it.
    void showAbout();
    // "версия схемы 3, база данных — версия 3" for the open set (`setVersion`
    // 0: none open).
    static QString schemaText(int setVersion);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};
