#pragma once
// "Расчет субсидий" of the capital-repair subsidy: the areas of the accounts
// of one house (or of all), grouped by deal kind, second housing, flat type
// and floors, written as text into a copy of the office's calculation sheet
// (Report/subskapit.xlsx of the data folder); the sheet's labels and
// formulas are its own.
#include "platform/decimal.h"
#include "platform/xlsxtemplate.h"

#include <QString>

namespace fb {
class Database;
}

namespace reports {

struct SubsidyScope {
    int houseId = -1; // ADRES_NPP, -1 for all houses
    int userId = -1;  // whose report account list narrows the areas; -1 none
};

// The cells of the first sheet: A4 (when there is an account), B51, C51,
// D13 and D17 to D35, every number as text with two decimals ("0.00" for an
// empty group).
xlsx::SheetCells capitalSubsidyCells(fb::Database &main, const SubsidyScope &scope);
// Text with two decimals and a decimal point, as the sheet takes it.
QString subsidyAreaText(const Decimal &area);

// Writes the cells into a copy of `templatePath` as the first free
// "subskapit_<dd.MM.yyyy>_<n>.xlsx" of `saveFolder` (made when missing),
// under a temporary name renamed when whole. Returns the file, or an empty
// text and *error: "Невозможно создание файла!" when the template is missing
// or the folder cannot be written, else what is wrong with the template.
QString writeCapitalSubsidyWorkbook(const QString &templatePath, const QString &saveFolder,
                                    const xlsx::SheetCells &cells, QString *error);

// The command's workbook: the template "subskapit.xlsx" found as every
// template is (the data folder's Report, else the program's; in neither,
// *error names both places), the copy written into the data folder's
// ReportSave (writeCapitalSubsidyWorkbook).
QString capitalSubsidyWorkbook(const QString &dbFolder, const QString &programFolder, const xlsx::SheetCells &cells,
                               QString *error);

// The menu command "N123": the selection dialog, the house dialog, the
// workbook, its opening.
void runCapitalSubsidyWorkbook();

} // namespace reports
