#pragma once
// The menu commands that are neither statements nor code-built reports: the
// surplus-mark check against residents' age ("N55"), the capital-repair
// subsidy workbook ("N123") and the new chessboard grid ("N168").
namespace reports {

void registerReportExtras();

} // namespace reports
