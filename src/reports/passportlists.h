#pragma once
// The passport office's lists: changes of name, deaths, births,
// registrations, de-registrations, passports issued and replaced. A page per
// house, the residents numbered from 1 on each. The command reads the rows
// (its query over the residents and their books, the chosen date range and
// selection) and hands them over here before it runs the kind; the kinds run
// no SQL of their own.
#include <QString>
#include <QVariant>

namespace report {
class DataSource;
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

} // namespace reports
