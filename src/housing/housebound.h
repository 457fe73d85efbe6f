#pragma once
// What is bound to a house (heating substation, water input, service
// organisation, supplier of one service), each for a range of the house's
// accounts or one account; shown docked in the house card.
#include "refbooks/bookeditor.h"

namespace housing {

// The edit window of a binding: the object lookups of the description plus
// the three account boxes, which open the account chooser restricted to the
// binding's house.
class BindingEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    BindingEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

protected:
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void chooseAccount(const QString &keyColumn, const QString &nameColumn, bool lockHouse);
    QString m_stem;
};

} // namespace housing
