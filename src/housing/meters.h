#pragma once
// Meters of houses and accounts (T_SHETCHIK): the list "Счетчики"
// (A_T_SHETCHIKDOM) that a host docks with its context and query pieces, and
// its editor, which takes the meter's type from the context and switches the
// account's calculation kind after a meter of its own. Every write of an
// account's meter row (new, changed, copied, deleted) takes the account's row
// lock in its transaction, as the readings and their import do
// (meterreadings.h); a held account refuses the write with a message.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QComboBox;
class QSpinBox;

namespace housing {

class MeterList : public refbooks::BookList {
    Q_OBJECT
public:
    MeterList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    // Context, set by the host.
    int HouseKey = -1;   // SHETCHIK_ADRES_ID
    int AccountKey = -1; // SHETCHIK_NOMLS_ID: -1 in a house context
    QString MeterSqlBase, MeterSqlOwn, MeterSqlHouse, MeterSqlOrder;
    QString MeterTypeFilter, MeterServiceFilter;

    // The three hosts' contexts with their query pieces.
    void setAccountContext(int house, int account); // the account editor: own meters and the house's
    void setHouseContext(int house);                // the house editor: house meters
    void setReadingContext(int house, int account); // the reading editor: own meters

    // The key controls a docking host fills (the account card: the account
    // and its house); docking takes them as the account's context.
    QSpinBox *accountKeyBox; // SHETCHIK_NOMLS_ID, hidden
    QSpinBox *houseKeyBox;   // SHETCHIK_ADRES_ID, hidden
    void dock(QWidget *panel, int parentKey) override;

    QComboBox *typeCombo;    // sComboBoxSHETCHIK_Name
    QComboBox *serviceCombo; // sComboBoxUslug_Name
    QList<int> TypeKeys, ServiceKeys;

    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;

protected:
    void showEvent(QShowEvent *e) override;
    QString listSql() const override;

private:
    bool houseMeterGuard();
    void passContext();
    void fillFilters();
    void filterChanged();
    bool m_filling = false;
};

class MeterEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    MeterEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QSpinBox *houseKey;   // SHETCHIK_ADRES_ID, hidden
    QSpinBox *accountKey; // SHETCHIK_NOMLS_ID, hidden
    // The context the list passes before every show; the form's clearing
    // must not lose it.
    void setContext(int house, int account);

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    void writeMore(fb::Transaction &tr, int npp, bool insert) override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;

private:
    int m_house = -1;
    int m_account = -1;
};

refbooks::BookDescription metersBook();
void registerMeterWindows();

} // namespace housing
