#pragma once
// Meter groups by service (T_SHETCHIKGROUP) and the services of a group
// (T_SHGROUPUSLUG). A group names one flat meter as the users see it (cold
// water, hot water) and lists the services that meter measures; its summary
// service receives the sum of the readings of every group naming it.
//
// The rules (which service may stand where) are plain functions the windows
// and the tests share; the windows are members of the reference-book family:
// "A_T_SHETCHIKGROUP" / "A_T_SHETCHIKGROUP_E" (the editor docks the group's
// services on its page "Услуги") and "A_T_SHGROUPUSLUG" / "A_T_SHGROUPUSLUG_E".
#include "platform/fbdb.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <QString>

class QCheckBox;
class QLabel;

namespace housing {

extern const QString kGroupOwnSummaryRefusal;   // the summary service is one of the group's own
extern const QString kServiceTwiceInGroupRefusal; // "В данной группе счетчиков уже есть счетчик по этой услуге!"
extern const QString kServiceInOtherGroupRefusal; // "Счетчик по данной услуге уже учтен в другой группе счетчиков!"

// The refusal of a service that is the summary service of `groupName`.
QString serviceIsSummaryRefusal(const QString &groupName);

// Why a group may not be saved with `summaryService` (empty: it may): the
// summary service is not one of the group's own services. Only the group's
// own services are looked at; a summary service that another group lists
// passes here (the service editor refuses the reverse case).
QString meterGroupSaveRefusal(fb::Database &db, int groupNpp, int summaryService);

// Why `service` may not be saved as a service of `groupNpp` (empty: it may),
// checked in this order: it is the summary service of some group; the group
// lists it already (the row being edited counts too, so an unchanged row is
// refused); another group lists it.
QString groupServiceSaveRefusal(fb::Database &db, int groupNpp, int service);

class MeterGroupEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    MeterGroupEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QLabel *summaryNote;      // the explanation beside "Суммировать в"
    QCheckBox *coldWaterBox;  // SHETCHIKGROUP_HVS
    QCheckBox *hotWaterBox;   // SHETCHIKGROUP_GVS
    QWidget *servicesPage;    // "Услуги"
    QWidget *servicesPanel;   // PanelSHETCHIKGROUP_SHGROUPUSLUG

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;

private:
    void pageChanged(int index);
};

class GroupServiceEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    GroupServiceEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

protected:
    bool inputValid() override;
};

refbooks::BookDescription meterGroupsBook();    // T_SHETCHIKGROUP "Счетчик по группе услуг"
refbooks::BookDescription groupServicesBook();  // T_SHGROUPUSLUG "Список услуг для счетчика"

} // namespace housing
