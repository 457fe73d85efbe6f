#pragma once
// The frame of the state statistics forms (22-ЖКХ, 26-ЖКХ).
//
// A form's fill step writes typed cells into a FilledForm (sheets of cells at
// the form's rows and columns); when the form is complete one writer puts it
// into a copy of the form's workbook template from the `Report` folder of the
// data folder, so the office may keep its own layout of the form as long as
// the cells stand where the form puts them. The workbook appears in
// `ReportSave` under its final name only once it is whole.
#include "platform/xlsxtemplate.h"
#include "selections/selectionsql.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace statforms {

// ---- the filled form ----

class FilledForm {
public:
    // Makes sheet n (from 1, in workbook order) the one written to.
    void selectSheet(int n) { m_current = n; }
    int currentSheet() const { return m_current; }

    // Cells of the current sheet, row and column from 1.
    void putText(int row, int col, const QString &text);
    void putNumber(int row, int col, double value);
    void putInteger(int row, int col, qint32 value);

    const QMap<int, xlsx::SheetCells> &sheets() const { return m_sheets; }
    // The value of a cell, or nothing.
    std::optional<xlsx::CellValue> cell(int sheet, int row, int col) const;

private:
    int m_current = 1;
    QMap<int, xlsx::SheetCells> m_sheets;
};

// ---- numbers and SQL ----

// Rounding to two decimals as the forms have always rounded: x divided by the
// double nearest 0.01 with the quotient held to a 64-bit mantissa, rounded to
// the nearest integer (an exact half to the even one) and multiplied by 0.01.
// 0.015 gives 0.01 and 0.025 gives 0.03. Where long double lacks the 64-bit
// mantissa, an exact software path gives the same result.
enum class RoundingPath { Automatic, Software };
double roundTo2(double x, RoundingPath path = RoundingPath::Automatic);
// True where the automatic path uses the hardware's extended precision.
bool hardwareExtendedPrecision();

// Money of a cell: roubles divided by 1000, then rounded to two decimals.
double thousands(double roubles);
// Money of a cell of several fields: the fields added in their order and the
// total divided by 1000, both with a 64-bit mantissa, the quotient held as a
// double and then rounded to two decimals.
double thousandsOfFields(const QList<double> &fields, RoundingPath path = RoundingPath::Automatic);

// One numeric condition line: the prefix, then a bound parameter and ") ";
// " and (KOPLATE_DOLI_ID< " with 1 gives " and (KOPLATE_DOLI_ID< ?) " bound to 1.
void conditionLine(selections::SqlPart &q, const QString &prefix, qint64 n);
// The same condition, or a text, as a line of its own (ending in a line break).
void appendCondition(selections::SqlPart &q, const QString &prefix, qint64 n);
void appendLine(selections::SqlPart &q, const QString &text);

// A snapshot that reads only: every figure of one form comes from the same
// state of the ledger.
QStringList readSnapshotParams();

// ---- the run parameters and the title ----

struct RunParameters {
    int monthFrom = 0; // 0 for January
    int yearFrom = 0;
    QString periodNameFrom; // "Январь 2011"
    int monthTo = 0;
    int yearTo = 0;
    QString periodNameTo;
    int houseId = -1; // ADRES_NPP, -1 for all houses

    int fromIndex() const { return yearFrom * 12 + monthFrom; }
    int toIndex() const { return yearTo * 12 + monthTo; }
    bool allHouses() const { return houseId == -1; }
};

// The managing organisation's row as the title and the signature read it.
struct Organisation {
    QString nameFull, postcode, streetName;
    int houseNumber = 0, buildingNumber = 0, structureNumber = 0;
    QString houseLetters, buildingLetters, structureLetters;
    QString okpo, okved, okato, okogu, okopf, okfs, oktmo;
    QString director, telephone;
};

// The organisation row of the main database, or nothing when there is none.
std::optional<Organisation> readOrganisation(fb::Database &db);

// The address as the title sheet shows it: always beginning with a blank,
// " 101000 г.Москва Мясницкая д.5а кор.2". The street type is not shown.
QString titleAddressText(const Organisation &o);

// "Январь 2011" -> "Январь"; -> "11".
QString periodMonthName(const QString &periodName);
QString periodYearDigits(const QString &periodName);

// ---- the layout of a form ----

struct CellPos {
    int row = 0;
    int col = 0;
};

struct StatisticsFormLayout {
    QString command;        // "Форма 22-жкх"
    QString templateName;   // "22jkh.xlsx", in <DbFolder>/Report
    QString outputStem;     // "22jkh_", in <DbFolder>/ReportSave
    // Title cells of sheet 1; a cell with row 0 is not written.
    CellPos periodFrom, periodTo, yearDigits;
    CellPos name, address;
    CellPos okpo, okved, okato, okogu, okopf, okfs, oktmo;
    // The signature: on the sheet the fill step leaves current.
    CellPos director, telephone;
    // The sheets the form writes (to check the template before the fill).
    int sheetCount = 3;
};

const StatisticsFormLayout &form22Layout();

// Writes the title cells on sheet 1: the period cells always, the
// organisation's cells only when there is an organisation.
void writeTitle(FilledForm &form, const StatisticsFormLayout &layout, const RunParameters &p,
                const std::optional<Organisation> &org);
// The director and the telephone onto the current sheet, when there is an
// organisation.
void writeSignature(FilledForm &form, const StatisticsFormLayout &layout, const std::optional<Organisation> &org);

// ---- the workbook ----

// <folder>/<stem><dd.MM.yyyy>_<n>.xlsx with the first n from 0 to 1000 whose
// file does not exist; empty when all exist.
QString nextFreeOutputName(const QString &folder, const QString &stem, const QDate &day);

// Puts the filled form into a copy of the template at `output`: written under
// a temporary name beside it and renamed at the end, so a failure leaves
// nothing. False and *error (naming the file and what is wrong) otherwise.
bool writeWorkbook(const QString &templatePath, const FilledForm &form, int sheetCount, const QString &output,
                   QString *error);

// ---- the command ----

// A form's fill step: the run's parameters in, cells into the form. It starts
// with sheet 1 current and leaves current the sheet of the signature.
using FillStep = std::function<void(FilledForm &, const RunParameters &)>;

// The whole command: the period and house dialogs, the output name, the
// title, the fill, the signature, the workbook, and its opening.
void RunStatisticsForm(const StatisticsFormLayout &layout, const FillStep &fill);

// Tests: called between the fill and the writing of the workbook, so that a
// failure can be injected there.
std::function<void()> &beforeWorkbookHook();
// Tests: called at each step of writing the workbook file, with "filled"
// (nothing on disk yet), "part" (the temporary file begun), "saved" (the
// temporary file whole) and "renamed" (the workbook under its name).
std::function<void(const char *)> &workbookStepHook();

} // namespace statforms
