#pragma once
// The account chooser "Выбор лицевого счета": the accounts of one house,
// narrowed by their server flags, with the current account's residents,
// shares and benefits beside them; marks accounts, opens the account editor,
// deletes accounts in its delete mode and serves as the lookup list of
// accounts ("A_T_LS").
#include "platform/fbdb.h"
#include "shell/lookup.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTableView;
class LookupEdit;

namespace accounts {

class AccountList : public QDialog, public LookupList, public HouseChooser {
    Q_OBJECT
public:
    explicit AccountList(QWidget *parent = nullptr);

    int ChosenFlat = 0; // LS_KW_CIFRA of the chosen account

    // HouseChooser: the house of the next showing, locked to it or not.
    void presetHouse(int house, bool locked) override;
    int chosenFlat() const override { return ChosenFlat; }
    // The house list "ADRES_BOX".
    QComboBox *houseBox() const { return m_houses; }

    // The hidden house key an opener may set before showing the window.
    QSpinBox *houseKeyEdit() const { return m_houseKey; }
    QTableView *grid() const { return m_grid; }
    fb::QueryModel *model() const { return m_model; }
    QString listSql() const { return m_sql; }
    int currentNpp() const;
    // "Открыть архив" / "Открыть архив л.с.": the account in a closed month.
    void openClosedMonth();
    int houseCount() const;

    // Commands.
    void newAccount();
    void openAccount();
    void copyAccount();
    void deleteAccount();
    void chooseAccount();
    void toggleMark();
    void writeMarkReason();
    bool searchNumber(const QString &text);
    bool searchFlat(const QString &text);
    void selectHouse(int index);
    void flagsChanged();
    void refreshSidePanel();
    // The saved selection: its lookup, its Delete, and "Включить отбор".
    void chooseSelection();
    void clearSelection();
    void selectionToggled();
    QCheckBox *selectionBox() const { return m_selection; }
    LookupEdit *selectionName() const { return m_selectionName; }
    QSpinBox *selectionKey() const { return m_selectionKey; }

public slots:
    // Reopens the list and stands on `npp` (the editor calls it after a write).
    void reopenOn(int npp);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillHouses();
    void reopen(const QString &sql, const QList<fb::Value> &params = {});
    void openEditor(int npp, bool editMode, const QString &caption);
    int currentHouse() const;
    QList<bool> tickedFlags() const;
    QComboBox *m_houses = nullptr;
    QComboBox *m_houseKeys = nullptr;
    QSpinBox *m_houseKey = nullptr;
    QList<QCheckBox *> m_flags;
    QCheckBox *m_selection = nullptr;
    LookupEdit *m_selectionName = nullptr;
    QSpinBox *m_selectionKey = nullptr;
    QTableView *m_grid = nullptr;
    fb::QueryModel *m_model = nullptr;
    QTableView *m_residents = nullptr, *m_shares = nullptr, *m_benefits = nullptr;
    fb::QueryModel *m_residentsModel = nullptr, *m_sharesModel = nullptr, *m_benefitsModel = nullptr;
    QLineEdit *m_number = nullptr, *m_flat = nullptr, *m_reason = nullptr;
    QLabel *m_reasonLabel = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_delete = nullptr, *m_choose = nullptr;
    QString m_sql;
    QList<fb::Value> m_params;
    bool m_filling = false;
    bool m_houseLocked = false; // this showing keeps to the preset house
};

// The house texts of the chooser: type, name, " д." number, letters, and so
// on, each part only when present.
QString houseText(const QString &streetType, const QString &street, int dom, const QString &domLetters, int kvartal,
                  const QString &kvartalLetters, int korpus, const QString &korpusLetters, int stroen,
                  const QString &stroenLetters);

// Whether the account chooser is open in its delete mode (its item "удалить"
// shown by the main menu's command): records calculated in earlier periods
// may then be deleted outright instead of being archived.
bool chooserInDeleteMode();

// Registers the chooser, the editor and the command that derives the flags of
// every account.
void registerWindows();
// RASHET_ESTLS for every account, in one transaction.
void deriveFlagsOfAllAccounts(fb::Database &main);

} // namespace accounts
