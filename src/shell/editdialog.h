#pragma once
// The common behaviour of every edit window of a table row: the caption with
// its mode suffix and change mark, the snapshot of the values taken on show,
// Save/Ok by the caption's mode, the question on closing with changes, the
// Enter walk, Esc, F12 and the keys of lookup fields.
//
// A window derives from it, makes its inputs (named as the table's columns),
// and fills in loadRow/showRow/writeRow. Its opener sets EditNpp (-1 for a
// new row), EditMode (true to edit, false to copy into a new row) and
// CallerCaption, then shows it modally.
#include "fieldrules.h"

#include <QDialog>

class QTabWidget;

class EditDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit EditDialogBase(QWidget *parent = nullptr);

    bool CloseWithoutAsking = false;
    QString ValuesSnapshot;
    int EditNpp = -1;
    bool EditMode = true;
    QString CallerCaption;

    // Save ("Записать"): writes by the caption's mode and then shows
    // " (изменить)". True when a row was written.
    bool save();
    // Ok: saves and closes once the row is written. A refused or failed save
    // keeps the window open with the typed values (and the close question).
    void ok();
    // Sets the change mark when the values differ from those of the show.
    // Keys, the wheel, a choice made with the mouse and a lookup run it by
    // themselves; handlers that change values in other ways call it.
    Q_INVOKABLE void markChanges();
    // What showing does (clear, load, caption, snapshot, first focus); the
    // show event calls it, tests may too.
    void prepareShow();
    // The further pages of `pages` edit what hangs on the row, so they open
    // only once the row is written: before that, leaving the first page asks
    // to save and returns to it.
    void guardPages(QTabWidget *pages);

protected:
    // Right after the inputs were cleared on show, before a row is loaded:
    // puts back what clearing must not lose (a parent's key, ranges).
    virtual void afterClear() {}
    // Reads the row EditNpp (nothing for a new row).
    virtual void loadRow() {}
    // Puts what loadRow read into the inputs.
    virtual void showRow() {}
    // Inserts (insert true) or updates the row; a server error is thrown.
    virtual void writeRow(bool insert) { Q_UNUSED(insert); }
    // Called by writeRow when it found it must not write (it has said why):
    // the caption keeps its mode and Save reports nothing written.
    void refuseWrite() { m_writeRefused = true; }
    // True once the current write was refused: what a derived window does
    // after a written row is left undone.
    bool writeRefused() const { return m_writeRefused; }
    // Guards and required fields, each with its own message; false stops Save.
    virtual bool saveAllowed() { return true; }
    // The tables whose columns the window's inputs are named after: every
    // text input named after one of their text columns is held to the
    // column's length. Empty: none.
    virtual QStringList fieldTables() const { return {}; }
    // A value a declared field rule compares with that is not on the window
    // (fieldrules::OutsideValue); nothing by default.
    virtual fieldrules::OutsideValue outsideValue(const QString &related) const
    {
        Q_UNUSED(related);
        return {};
    }
    // The field rules of the window (fieldrules::checkForm with the lengths
    // of fieldTables() and outsideValue()); save() runs it after the numbers
    // and dates, before saveAllowed(). False when a field was refused.
    bool checkFieldRules();

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void watchInputs();
    bool m_pageGuard = false;
    bool m_writeRefused = false;
};
