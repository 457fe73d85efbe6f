#pragma once
// The names of the report dialogs that several report commands open.

#include <QString>

namespace reports {

inline const QString kSelectionDialog = QStringLiteral("ASvodKoplateVibor1");
inline const QString kPercentDialog = QStringLiteral("AViborSummaP");
inline const QString kChessPeriodDialog = QStringLiteral("AViborPeriodShah");
inline const QString kPeriodDialog = QStringLiteral("AViborPeriod");

} // namespace reports
