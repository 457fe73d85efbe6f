#pragma once
// The passport office's lists: changes of name, deaths, births,
// registrations, de-registrations, passports issued and replaced. A page per
// house, the residents numbered from 1 on each. The command reads the rows
// (its query over the residents and their books, the chosen date range and
// selection) and hands them over here before it runs the kind; the kinds run
// no SQL of their own.
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class QWidget;

namespace report {
class DataSource;
class PreviewWindow;
}

namespace reports {

// The rows of the list about to be built, in house order; null or empty
// prints the closing band alone. The source must outlive the build.
void setPassportRows(const report::DataSource *rows);
const report::DataSource *passportRows();

// ", вынужденный переселенец, срок регистрации <date>" after the reason for
// a forced migrant (flag 1); the reason alone otherwise.
QString departureReasonText(const QString &reason, int forcedMigrant, const QVariant &registrationEnd);

void registerPassportListKinds();

// The seven list commands "NPasp1" ... "NPasp7", in menu order (index 0 to 6).
struct PassportList {
    QString item;     // the menu item and action
    QString kind;     // ReportKind and template stem
    QString prompt;   // asked before the period
    QString nothing;  // told when the period has no row
};
const QList<PassportList> &passportLists();

// The list query of list `index` over [from, to] (both days included), its
// dates and keys bound. With `selection` only the accounts of the current
// user's report list (`userId`) are read.
struct PassportListQuery {
    QString sql;
    QList<fb::Value> params;
};
PassportListQuery passportListQuery(int index, const QDate &from, const QDate &to, bool selection, int userId);

// The command: prompt, "AViborDateSPo", "AViborViborkaLS", the query, the
// preview. Null when the command ended without one.
report::PreviewWindow *runPassportList(int index, QWidget *parent = nullptr);
// Registers the actions "NPasp1" ... "NPasp7".
void registerPassportListCommands();

} // namespace reports
