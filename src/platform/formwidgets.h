#pragma once
// The input widgets every edit window is made of, beyond Qt's own: a date edit
// that may stay blank, and the read-only name field of a reference with its
// lookup button.
#include <QDate>
#include <QLineEdit>

class QAction;

// A date typed as day.month.year into the mask "  .  .    ". A blank mask is a
// valid value (no date). A text that is no real date (31.02.2005, 01.01.1899)
// never becomes the value: date() keeps the last good date.
class BlankDateEdit : public QLineEdit {
    Q_OBJECT
public:
    static const QString blankText; // "  .  .    "

    explicit BlankDateEdit(QWidget *parent = nullptr);

    // The date held; null when the edit is blank.
    QDate date() const { return m_date; }
    // A null date blanks the edit.
    void setDate(const QDate &d);
    void clearDate() { setDate(QDate()); }
    bool isBlank() const { return maskText() == blankText; }
    // The text with its points and blanks, always ten characters.
    QString maskText() const { return displayText(); }

    // Parses a mask text: a date, or null for a blank or impossible text.
    static QDate parse(const QString &text);

signals:
    void dateChanged(const QDate &d);

private:
    void takeText();
    QDate m_date;
};

// The name of a referenced element: read-only, typed characters are dropped,
// its button (and F4 through the form services) opens the lookup list. A long
// name shows its start; the hint holds the whole name.
class LookupEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LookupEdit(QWidget *parent = nullptr);
    // Presses the button: what a click on it does.
    void clickButton();
    QAction *buttonAction() const { return m_button; }
    // The field whose button is being pressed, while its handlers run (the
    // lookup list it opens is placed beside it); nullptr otherwise.
    static LookupEdit *asking();

signals:
    void buttonClicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QAction *m_button;
};
