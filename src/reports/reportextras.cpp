/*
 * Binds three main-menu action names to the functions that run them, so each action calls its
 * function directly and keeps no state here.
 */
#include "reportextras.h"

#include "reports/capitalrepairsubsidy.h"
#include "reports/chessboardgrid.h"
#include "reports/surplusage.h"
#include "shell/windowregistry.h"

namespace reports {

void registerReportExtras()
{
    windows::registerAction(QStringLiteral("N55"), [] { SurplusAgeCheck(); });
    windows::registerAction(QStringLiteral("N123"), [] { runCapitalSubsidyWorkbook(); });
    windows::registerAction(QStringLiteral("N168"), [] { runNewChessboard(); });
}

} // namespace reports
