#pragma once
// One-off charges (T_RNACH, "Разовое начисление"), mass top-up charges
// (T_MDNACH, "Массовый добор") and the book of their grounds (T_OSNOV, kept
// under "Справочники > Пользовательские > Основания для разовых начислений"
// and captioned "Глобальные настройки"), all members of the reference-book
// window family.
//
// A ground that a one-off or mass top-up charge names is not deleted: the
// usage check of the family leaves the computed tables aside, so the
// grounds' delete looks into those two tables itself and logs what it finds
// beside the family's findings.
#include "refbooks/booklist.h"
#include "refbooks/usagecheck.h"

namespace billing {

refbooks::BookDescription groundsBook();
// "T_RNACH" or "T_MDNACH".
refbooks::BookDescription oneOffChargesBook(const QString &table);

// The charges that name the ground: T_MDNACH and T_RNACH rows, by table.
QList<usage::Finding> groundChargeReferences(fb::Database &db, qint64 groundNpp);

// The check before a ground is deleted: true when nothing names it.
// Otherwise the log window holds the findings (the caller shows it).
bool CheckGroundUsage(qint64 groundNpp);

// The grounds list: the family's list with the delete that checks the
// charges too.
class GroundsList : public refbooks::BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    void deleteRow() override;
};

void registerOneOffCharges();

} // namespace billing
