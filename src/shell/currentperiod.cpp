/*
 * Copies the settings row into the shared application context and the main window's caption, then
 * decides from that context whether a change may go ahead. The two guards do not read the settings
 * again, so their answer is only as fresh as the last refresh.
 */
#include "currentperiod.h"

#include "appcontext.h"
#include "archivecopy.h"
#include "mainform.h"
#include "platform/messages.h"
#include "textservices.h"

QString RefreshCurrentPeriod()
{
    AppContext &a = app();
    fb::Query q(&a.IBDatabase1);
    // The left join keeps the settings row even when its month has no match in S_MONTH; the order
    // makes the row with the lowest GLOBAL_SETTINGS_NPP the one read.
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_GLOBAL_SETTINGS.*,MONTH_NAME "),
                         QStringLiteral(" from "), QStringLiteral(" T_GLOBAL_SETTINGS "),
                         QStringLiteral(" left join S_MONTH on (GLOBAL_SETTINGS_MONTH=MONTH_ID) "),
                         QStringLiteral(" order by GLOBAL_SETTINGS_NPP ")});
    q.open();
    a.CurrentPeriodYear = int(q.field(QStringLiteral("GLOBAL_SETTINGS_YEAR")).toInt());
    a.CurrentPeriodMonth = int(q.field(QStringLiteral("GLOBAL_SETTINGS_MONTH")).toInt());
    a.CurrentPeriodName = q.field(QStringLiteral("MONTH_NAME")).toString() + QLatin1Char(' ')
        + QString::number(a.CurrentPeriodYear);
    // QDate counts months from 1, the stored month from 0: year 2024 with month 0 gives 1 January
    // 2024.
    a.PeriodFirstDay = QDate(a.CurrentPeriodYear, a.CurrentPeriodMonth + 1, 1);
    a.PeriodLastDay = LastDayOfMonth(a.PeriodFirstDay);
    const bool archive = q.field(QStringLiteral("GLOBAL_SETTINGS_ARHIVE")).toInt() == 1;
    QString caption = QStringLiteral("Орвета:Домсчёт. Период: ")
        + q.field(QStringLiteral("GLOBAL_SETTINGS_NAME")).toString();
    if (archive)
        caption += QStringLiteral(". АРХИВ");
    // The caption tells the mode as long as it lasts, also after a new period.
    if (a.AdminSetupMode)
        caption += QStringLiteral(" (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ!");
    a.ArchiveMode = archive;
    q.transaction()->commit();
    if (MainForm *w = mainForm())
        w->setWindowTitle(caption);
    return caption;
}

QString ArchiveChangeRefusal()
{
    const AppContext &a = app();
    if (!a.ArchiveMode)
        return {};
    // In this mode an empty answer from editRefusal lets the change through, so the general
    // archive refusal below is never reached.
    if (a.AdminSetupMode)
        // Not even the administrator corrects an older archive through its
        // copy: the correction would never reach the archive.
        return archivecopy::editRefusal(a.IBDatabase1.databaseName());
    return QStringLiteral("В архивной базе нельзя делать изменения");
}

bool ArchiveRefusesChange()
{
    const QString refusal = ArchiveChangeRefusal();
    if (refusal.isEmpty())
        return false;
    msg::warning(refusal);
    return true;
}
