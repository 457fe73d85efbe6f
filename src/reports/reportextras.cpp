#include "reportextras.h"

#include "reports/surplusage.h"
#include "shell/windowregistry.h"

namespace reports {

void registerReportExtras()
{
    windows::registerAction(QStringLiteral("N55"), [] { SurplusAgeCheck(); });
}

} // namespace reports
