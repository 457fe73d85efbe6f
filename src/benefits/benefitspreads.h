#pragma once
// The spreads of a person's benefit, docked by the benefit's editors:
//
// - over utilities by family member (T_LGOTUKU, "A_T_LGOTUKU" /
//   "A_T_LGOTUKU_E", "распространение по к.у."): which member of the family
//   the benefit reaches, for the communal services and for refuse removal.
//   A benefit reckoned for one person (its kind of persons has the code 2 or
//   4) takes one member only: "новый", "копировать" and the save of a new row
//   refuse a second one; the one row may still be edited.
// - over ownership shares (T_LGOTUDOLI, "A_T_LGOTUDOLI" / "_E",
//   "распространение по долям"): which share with its owner, and for which
//   of four kinds of charge.
//
// Both lists show archived rows too; their editors write back the loaded
// archive flag (0 for a new row, the copied row's for a copy).
#include "benefitforms.h"

namespace benefits {

// The code of the benefit's kind of persons (KU_CHEL_ID), 0 when the
// benefit, its book row or its kind is missing.
int personsKind(fb::Database &db, int benefit);
// The refusal of one more family member for the benefit ("" when allowed):
// a one-person benefit that already has a row.
QString onePersonRefusal(fb::Database &db, int benefit);

// The item of a resident in the family member box: "<key> <surname> <name>
// <patronymic>", " (АРХИВ)" after an archived one.
QString residentItemText(int key, const QString &f, const QString &i, const QString &o, bool archived);
// The item of a share: "Доля <n>/<d> ,владелец <surname> <name> <patronymic>",
// " (АРХИВ)" after an archived owner.
QString shareItemText(const QString &numerator, const QString &denominator, const QString &f, const QString &i,
                      const QString &o, bool archived);

class UtilitySpreadList : public KeyedList {
    Q_OBJECT
public:
    UtilitySpreadList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    void newRow() override;
    void copyRow() override;
};

class UtilitySpreadEditor : public KeyedEditor {
    Q_OBJECT
public:
    UtilitySpreadEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    KeyedChoice member; // GILECNAKOGO_NAME / LGOTUKU_GILECNAKOGO_ID

protected:
    void afterClear() override;
    void showRow() override;
    bool saveAllowed() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void fillMembers(int account);
};

class ShareSpreadList : public KeyedList {
    Q_OBJECT
public:
    ShareSpreadList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class ShareSpreadEditor : public KeyedEditor {
    Q_OBJECT
public:
    ShareSpreadEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    KeyedChoice share;   // DOLA_NAME / LGOTUDOLI_DOLA_ID
    QComboBox *owners;   // LGOTUDOLI_GILEC_DOLI_ID, hidden, in step with the shares

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void fillShares(int account);
    int m_ownerKey = 0;
};

refbooks::BookDescription utilitySpreadBook();
refbooks::BookDescription shareSpreadBook();

} // namespace benefits
