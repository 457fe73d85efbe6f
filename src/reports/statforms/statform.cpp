/*
 * Runs a statistics form from the dialogs to the opened workbook and holds the exact rounding its
 * money cells need. RunStatisticsForm asks for period and house, finds the template and a free
 * file name, then collects cells in a FilledForm through writeTitle, the caller's fill step and
 * writeSignature, and gives them to writeWorkbook. The form's current sheet is shared state: cells
 * go to whichever sheet was selected last, so the fill step must end on the sheet that carries the
 * signature. Rounding uses long double where it has a 64-bit mantissa, and otherwise repeats the
 * same steps in 128-bit integers.
 */
#include "statform.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfenv>
#include <unistd.h>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace statforms {

// ------------------------------------------------------------ the filled form

void FilledForm::putText(int row, int col, const QString &text)
{
    // The sheet's entry is created by its first cell, and a second write to the same position
    // replaces the first.
    m_sheets[m_current].insert({row, col}, xlsx::CellValue::ofText(text));
}

// The test also holds for -0.0, since the two zeros compare equal: -0.001 rounds to -0.0 and is
// stored as plain 0.
void FilledForm::putNumber(int row, int col, double value)
{
    // A rounded-away negative amount is written as 0, never as "-0".
    m_sheets[m_current].insert({row, col}, xlsx::CellValue::ofNumber(value == 0 ? 0.0 : value));
}

void FilledForm::putInteger(int row, int col, qint32 value)
{
    m_sheets[m_current].insert({row, col}, xlsx::CellValue::ofInteger(value));
}

std::optional<xlsx::CellValue> FilledForm::cell(int sheet, int row, int col) const
{
    // A sheet that was never written and a position that was never written both give nullopt.
    const auto s = m_sheets.constFind(sheet);
    if (s == m_sheets.cend())
        return std::nullopt;
    const auto c = s->constFind({row, col});
    if (c == s->cend())
        return std::nullopt;
    return *c;
}

// ------------------------------------------------------------ rounding

namespace {

using u128 = unsigned __int128;

// A finite binary value m·2^e with m below 2^64.
struct Binary {
    bool negative = false;
    // Zero is m == 0, whatever the exponent; the arithmetic below tests for it before aligning
    // mantissas.
    quint64 m = 0;
    int e = 0;
};

int bitLength(u128 v)
{
    // Gives 0 for 0 and 3 for 5 (binary 101).
    int n = 0;
    while (v) {
        v >>= 1;
        ++n;
    }
    return n;
}

// v·2^e rounded to `bits` significant bits, an exact half to the even one.
Binary roundBits(bool negative, u128 v, int e, int bits, bool sticky = false)
{
    const int len = bitLength(v);
    // A value that already fits is returned as it is and `sticky` is then not looked at, so a
    // caller with a remainder must supply more than `bits` bits.
    if (len > bits) {
        const int drop = len - bits;
        const u128 kept = v >> drop;
        const u128 rest = v & ((u128(1) << drop) - 1);
        const u128 half = u128(1) << (drop - 1);
        u128 r = kept;
        // `sticky` says that something nonzero was cut off below v, which turns an apparent half
        // into more than a half. To 3 bits, 11 keeps 5 with a half left, and the odd 5 goes up to
        // 6, giving 12. 9 keeps the even 4 and gives 8, but with `sticky` set it gives 10.
        if (rest > half || (rest == half && (sticky || (kept & 1))))
            ++r;
        v = r;
        e += drop;
        // Rounding up all ones adds a bit: 15 to 3 bits goes from 7 to 8, which is stored as 4
        // with the exponent raised once more, 4·2^2 = 16.
        if (bitLength(v) > bits) { // carried into a new bit
            v >>= 1;
            ++e;
        }
    }
    return {negative, quint64(v), e};
}

Binary decompose(double x)
{
    int exp = 0;
    // Scaling the fraction by 2^53 gives a whole number without loss, as a double has at most 53
    // significant bits. For 1 the fraction is 0.5 and exp is 1, so m = 2^52 and e = -52. x must be
    // finite.
    const double frac = std::frexp(std::fabs(x), &exp); // [0.5, 1)
    const quint64 m = quint64(std::ldexp(frac, 53));
    return {std::signbit(x), m, exp - 53};
}

double softwareRound(double x)
{
    // Zeros, infinities and NaN have no mantissa to work on and go back unchanged.
    if (x == 0 || !std::isfinite(x))
        return x;
    const Binary a = decompose(x);
    // The divisor is the double nearest 0.01, which lies slightly above it, as in the hardware
    // path. That decides apparent halves: 0.375 gives a quotient just under 37.5 and so rounds to
    // 0.37.
    const Binary d = decompose(0.01);
    // The quotient to 64 significant bits: (a.m << k) / d.m with enough bits.
    const int k = 66;
    const u128 num = u128(a.m) << k;
    const u128 q = num / d.m;
    const bool sticky = num % d.m != 0;
    const Binary quotient = roundBits(a.negative, q, a.e - k - d.e, 64, sticky);

    // To the nearest integer, a half to the even one: n = nm·2^ne.
    u128 nm;
    int ne = 0;
    if (quotient.e >= 0) {
        nm = quotient.m; // already whole
        ne = quotient.e;
    } else if (quotient.e < -65) {
        // A mantissa below 2^64 with an exponent of -66 or less is under a quarter, so it rounds
        // to 0. It also bounds the shifts below at 65.
        nm = 0;
    } else {
        const int drop = -quotient.e;
        // Widened first, because a shift by 64 or more is undefined on a 64-bit value.
        const u128 m = quotient.m;
        const u128 kept = m >> drop;
        const u128 rest = m & ((u128(1) << drop) - 1);
        const u128 half = u128(1) << (drop - 1);
        nm = kept;
        if (rest > half || (rest == half && (kept & 1)))
            ++nm;
    }
    // The sign of a rounded-away amount is kept here; putNumber drops it when the cell is written.
    if (nm == 0)
        return a.negative ? -0.0 : 0.0;
    // The two-decimal value itself, as the hardware path gives it.
    if (ne == 0 && nm < (u128(1) << 53)) {
        // Below 2^53 the whole number converts exactly, so the division is the only rounding and
        // gives the double nearest to n/100.
        const double r = double(quint64(nm)) / 100.0;
        return a.negative ? -r : r;
    }
    // n·0.01 to 64 bits, then to the double's 53.
    const Binary p64 = roundBits(a.negative, nm * d.m, ne + d.e, 64);
    // Rounded twice on purpose of matching the other path: an extended product has 64 bits before
    // it is stored as a double, and rounding straight to 53 bits can differ near a half.
    const Binary p53 = roundBits(a.negative, p64.m, p64.e, 53);
    const double r = std::ldexp(double(p53.m), p53.e);
    return a.negative ? -r : r;
}

// A value held with a 64-bit mantissa, as the extended format holds it.
Binary toExtended(double x)
{
    if (x == 0)
        return {std::signbit(x), 0, 0};
    const Binary d = decompose(x);
    // Moves the 53-bit mantissa up to 64 bits and lowers the exponent by the same 11, so the value
    // is unchanged.
    return {d.negative, d.m << 11, d.e - 11};
}

// a + b rounded to 64 significant bits, an exact half to the even one.
Binary addExtended(Binary a, Binary b)
{
    if (b.m == 0)
        return a;
    if (a.m == 0)
        return b;
    // Puts the larger exponent in a, so that the shift below is never negative. It does not settle
    // which value is larger, as equal exponents can go either way; the subtraction at the end
    // compares again.
    if (a.e < b.e)
        std::swap(a, b);
    // 62 bits below a's mantissa; what b loses below them is folded into the
    // lowest bit, which keeps the rounding exact.
    const int guard = 62;
    const u128 wa = u128(a.m) << guard;
    // A 64-bit mantissa moved up by 62 takes 126 bits, so the sum of two needs at most 127 and
    // cannot overflow. Up to a shift of 62, b loses nothing.
    const int shift = a.e - b.e;
    u128 wb = 0;
    if (shift < 126) {
        const u128 full = u128(b.m) << guard;
        wb = full >> shift;
        if (shift > 0 && (full & ((u128(1) << shift) - 1)) != 0)
            wb |= 1;
    } else {
        // From a shift of 126 on, no bit of b is left; the 1 records only that b was not zero.
        wb = 1;
    }
    const int e = a.e - guard;
    if (a.negative == b.negative)
        return roundBits(a.negative, wa + wb, e, 64);
    // Equal amounts of opposite sign give a positive zero.
    if (wa == wb)
        return {false, 0, 0};
    // The smaller is taken from the larger because the integers are unsigned; the result has the
    // sign of the larger.
    return wa > wb ? roundBits(a.negative, wa - wb, e, 64) : roundBits(b.negative, wb - wa, e, 64);
}

// a / 1000 rounded to 64 significant bits, then held as a double.
double extendedThousandth(const Binary &a)
{
    if (a.m == 0)
        return 0.0;
    // 64 bits shifted by 63 make 127, the most that is sure to fit. A full 64-bit mantissa leaves
    // a quotient of 117 or 118 bits, well over the 64 kept.
    const int k = 63;
    const u128 num = u128(a.m) << k;
    const u128 q = num / 1000;
    const Binary q64 = roundBits(a.negative, q, a.e - k, 64, num % 1000 != 0);
    // The second rounding stands for storing the extended quotient in a double.
    const Binary q53 = roundBits(a.negative, q64.m, q64.e, 53);
    const double r = std::ldexp(double(q53.m), q53.e);
    return a.negative ? -r : r;
}

double hardwareRound(double x)
{
    // volatile keeps the compiler from folding the steps into another precision.
    volatile long double q = static_cast<long double>(x) / static_cast<long double>(0.01);
    // nearbyintl follows the thread's current rounding mode, so it is set to nearest, with halves
    // to even, for this one call and then put back for the caller.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    volatile long double n = std::nearbyintl(q);
    std::fesetround(mode);
    // The cell holds the two-decimal value itself (the double nearest n/100):
    // n·0.01 in any precision can land a unit off it (862 gives
    // 8.620000000000001), which a reader sums as such.
    if (std::fabs(n) < 0x1p53L)
        return static_cast<double>(n) / 100.0;
    // Reached from 2^53 hundredths up, about 9·10^13, where n may no longer fit a double exactly.
    // Infinities and NaN also come this way, as they fail the comparison above.
    volatile long double p = n * static_cast<long double>(0.01);
    return static_cast<double>(p);
}

} // namespace

bool hardwareExtendedPrecision()
{
    // True for the 80-bit x87 format. Where long double has 53 or 113 digits instead, the integer
    // path is taken, so that the results do not depend on the platform.
    return std::numeric_limits<long double>::digits == 64;
}

double roundTo2(double x, RoundingPath path)
{
    // Any path other than Automatic forces the integer version, even where the hardware could do
    // it.
    if (path == RoundingPath::Automatic && hardwareExtendedPrecision())
        return hardwareRound(x);
    return softwareRound(x);
}

double thousandsOfFields(const QList<double> &fields, RoundingPath path)
{
    double quotient = 0;
    if (path == RoundingPath::Automatic && hardwareExtendedPrecision()) {
        // The sum stays in extended precision and becomes a double only after the division by
        // 1000. Each addition rounds, so the order of the fields matters. For 1234.56 and 4321.10
        // the total 5555.66 gives 5.55566 and is written as 5.56; an empty list gives 0.
        volatile long double total = 0;
        for (double f : fields)
            total = total + static_cast<long double>(f);
        volatile long double q = total / 1000.0L;
        quotient = static_cast<double>(q);
    } else {
        Binary total{false, 0, 0};
        // Rounds after every addition, as the loop above does, so that both paths carry the same
        // intermediate totals.
        for (double f : fields)
            total = addExtended(total, toExtended(f));
        quotient = extendedThousandth(total);
    }
    return roundTo2(quotient, path);
}

double thousands(double roubles)
{
    // For a total that is already a double: 1234567 gives 1234.567, rounded to 1234.57.
    return roundTo2(roubles / 1000);
}

void conditionLine(selections::SqlPart &q, const QString &prefix, qint64 n)
{
    // Closes the bracket the prefix must have opened: " and (PLGOT_GAZ> " becomes " and
    // (PLGOT_GAZ> ?) ". Text and value are added together, so placeholders and parameters stay in
    // step.
    q.sql += prefix + QStringLiteral("?) ");
    q.params << fb::Value(n);
}

QStringList readSnapshotParams()
{
    // In Firebird "concurrency" is snapshot isolation: the transaction sees the data as it was at
    // its start, whatever others commit later. "nowait" makes a lock conflict fail at once instead
    // of waiting.
    return {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")};
}

void appendLine(selections::SqlPart &q, const QString &text)
{
    q.sql += text + u'\n';
}

void appendCondition(selections::SqlPart &q, const QString &prefix, qint64 n)
{
    conditionLine(q, prefix, n);
    q.sql += u'\n';
}

// ------------------------------------------------------------ title

std::optional<Organisation> readOrganisation(fb::Database &db)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // The left join keeps an organisation whose street is not found. Only the first row by
    // ASSIST_NPP is used.
    q.setSql(QStringLiteral(" select ASSIST_NAMEFULL, ASSIST_INDEX, STREET_NAME, ASSIST_DOM_CIFRA, ASSIST_DOM_BUKVA,"
                            " ASSIST_KORPUS_CIFRA, ASSIST_KORPUS_BUKVA, ASSIST_STROEN_CIFRA, ASSIST_STROEN_BUKVA,"
                            " ASSIST_OKPO, ASSIST_OKVED, ASSIST_OKATO, ASSIST_OKOGU, ASSIST_OKOPF, ASSIST_OKFS,"
                            " ASSIST_OKTMO, ASSIST_DIREKTOR, ASSIST_TELEFON"
                            " from T_ASSIST"
                            " left join S_STREET on (ASSIST_STREET_ID=STREET_NPP)"
                            " order by ASSIST_NPP"));
    q.open();
    std::optional<Organisation> out;
    if (!q.eof()) {
        Organisation o;
        // The fields are read by a running index, so these lines must keep the order of the select
        // list; a column added in one place only would shift all that follow.
        int i = 0;
        o.nameFull = q.field(i++).toString();
        o.postcode = q.field(i++).toString();
        o.streetName = q.field(i++).toString();
        o.houseNumber = int(q.field(i++).toInt());
        o.houseLetters = q.field(i++).toString();
        o.buildingNumber = int(q.field(i++).toInt());
        o.buildingLetters = q.field(i++).toString();
        o.structureNumber = int(q.field(i++).toInt());
        o.structureLetters = q.field(i++).toString();
        o.okpo = q.field(i++).toString();
        o.okved = q.field(i++).toString();
        o.okato = q.field(i++).toString();
        o.okogu = q.field(i++).toString();
        o.okopf = q.field(i++).toString();
        o.okfs = q.field(i++).toString();
        o.oktmo = q.field(i++).toString();
        o.director = q.field(i++).toString();
        o.telephone = q.field(i++).toString();
        out = o;
    }
    q.close();
    tr.commit();
    return out;
}

QString titleAddressText(const Organisation &o)
{
    QString s;
    if (!o.postcode.isEmpty())
        s += u' ' + o.postcode;
    // The text begins with a space with or without a postcode, as each part brings its own
    // separator.
    s += QStringLiteral(" г.Москва");
    if (!o.streetName.isEmpty())
        s += u' ' + o.streetName;
    const auto part = [&s](const QString &label, int number, const QString &letters) {
        // A number of 0 means there is none and drops the label too, while letters are added
        // either way: 5 with "А" gives " д.5А", and 0 with no letters gives nothing.
        if (number != 0)
            s += label + QString::number(number);
        if (!letters.isEmpty())
            s += letters;
    };
    part(QStringLiteral(" д."), o.houseNumber, o.houseLetters);
    part(QStringLiteral(" кор."), o.buildingNumber, o.buildingLetters);
    part(QStringLiteral(" стр."), o.structureNumber, o.structureLetters);
    return s;
}

QString periodMonthName(const QString &periodName)
{
    // Cuts five characters, a space and a four-digit year: "Январь 2024" becomes "Январь". A name
    // shorter than five characters gives an empty text instead of a negative length.
    return periodName.left(qMax<qsizetype>(0, periodName.size() - 5));
}

QString periodYearDigits(const QString &periodName)
{
    return periodName.right(2);
}

// ------------------------------------------------------------ layout

const StatisticsFormLayout &form22Layout()
{
    // Built once, on first use. The title positions are cells of sheet 1; director and telephone
    // are cells of the sheet the fill step leaves current.
    static const StatisticsFormLayout l = [] {
        StatisticsFormLayout x;
        x.command = QStringLiteral("Форма 22-жкх");
        x.templateName = QStringLiteral("22jkh.xlsx");
        x.outputStem = QStringLiteral("22jkh_");
        x.periodFrom = {9, 74};
        x.periodTo = {9, 75};
        x.yearDigits = {9, 92};
        x.name = {17, 48};
        x.address = {19, 19};
        x.okpo = {24, 17};
        x.okved = {24, 36};
        x.okato = {24, 54};
        x.okogu = {24, 72};
        x.okopf = {24, 91};
        x.okfs = {24, 110};
        x.oktmo = {24, 127};
        x.director = {62, 25};
        x.telephone = {68, 25};
        x.sheetCount = 3;
        return x;
    }();
    return l;
}

void writeTitle(FilledForm &form, const StatisticsFormLayout &l, const RunParameters &p,
                const std::optional<Organisation> &org)
{
    form.selectSheet(1);
    const auto put = [&form](const CellPos &c, const QString &text) {
        // A position whose row is 0 is one the form does not have.
        if (c.row > 0)
            form.putText(c.row, c.col, text);
    };
    put(l.periodFrom, QStringLiteral("за ") + periodMonthName(p.periodNameFrom) + QStringLiteral(" - "));
    put(l.periodTo, periodMonthName(p.periodNameTo));
    // The year digits come from the end period alone, also when the range begins in an earlier
    // year.
    put(l.yearDigits, periodYearDigits(p.periodNameTo));
    // The period is already written at this point, so a database without an organisation still
    // gives a dated title.
    if (!org)
        return;
    put(l.name, org->nameFull);
    put(l.address, titleAddressText(*org));
    put(l.okpo, org->okpo);
    put(l.okved, org->okved);
    put(l.okato, org->okato);
    put(l.okogu, org->okogu);
    put(l.okopf, org->okopf);
    put(l.okfs, org->okfs);
    put(l.oktmo, org->oktmo);
}

void writeSignature(FilledForm &form, const StatisticsFormLayout &l, const std::optional<Organisation> &org)
{
    // No sheet is selected here: the cells go to the sheet the fill step left current.
    if (!org)
        return;
    if (l.director.row > 0)
        form.putText(l.director.row, l.director.col, org->director);
    if (l.telephone.row > 0)
        form.putText(l.telephone.row, l.telephone.col, org->telephone);
}

// ------------------------------------------------------------ workbook

QString nextFreeOutputName(const QString &folder, const QString &stem, const QDate &day)
{
    const QString date = day.toString(QStringLiteral("dd.MM.yyyy"));
    // Tries the suffixes _0 to _1000 and gives an empty name when all 1001 are taken. The name is
    // not reserved, which is why writeWorkbook checks it again.
    for (int n = 0; n <= 1000; ++n) {
        const QString candidate = QDir(folder).filePath(stem + date + u'_' + QString::number(n) + QStringLiteral(".xlsx"));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

bool writeWorkbook(const QString &templatePath, const FilledForm &form, int sheetCount, const QString &output,
                   QString *error)
{
    const auto step = [](const char *name) {
        if (workbookStepHook())
            workbookStepHook()(name);
    };
    if (QFileInfo::exists(output)) {
        *error = QStringLiteral("Файл ") + output + QStringLiteral(" уже существует");
        return false;
    }
    xlsx::Template t;
    if (!t.open(templatePath)) {
        *error = t.error();
        return false;
    }
    // The message names the first sheet the template lacks: with 2 sheets where 3 are needed, it
    // is sheet 3.
    if (t.sheetCount() < sheetCount) {
        *error = QStringLiteral("В файле ") + templatePath + QStringLiteral(" нет листа ") + QString::number(t.sheetCount() + 1);
        return false;
    }
    // Only sheets that received a cell are touched; the others stay as the template has them.
    for (auto it = form.sheets().cbegin(); it != form.sheets().cend(); ++it)
        if (!t.setCells(it.key(), it.value())) {
            *error = t.error();
            return false;
        }
    // Wide forms printed whole across the page, not in fragments.
    for (int sheet = 1; sheet <= t.sheetCount(); ++sheet)
        if (!t.fitToPageWidth(sheet)) {
            *error = t.error();
            return false;
        }
    step("filled");
    // A temporary name beside the output, renamed when whole; never over
    // another file. What a killed run left there is written over.
    const QString tmp = output + QStringLiteral(".part");
    QFile::remove(tmp);
    // The callback reports "part" on its first call only, so a hook can act while the temporary
    // file is being written.
    if (!t.save(tmp, [&step](int n) {
            if (n == 1)
                step("part");
        })) {
        *error = t.error();
        return false;
    }
    step("saved");
    // On disk before it gets its name, so that the name never stands for a
    // file the system had not yet written.
    bool synced = false;
    {
        QFile f(tmp);
        synced = f.open(QIODevice::ReadWrite) && ::fsync(f.handle()) == 0;
    }
    // The output is checked again because it may have appeared since the first check, and
    // QFile::rename itself refuses an existing target. On any failure here the temporary file is
    // removed.
    if (!synced || QFileInfo::exists(output) || !QFile::rename(tmp, output)) {
        QFile::remove(tmp);
        *error = QStringLiteral("Невозможно записать файл ") + output;
        return false;
    }
    step("renamed");
    return true;
}

std::function<void(const char *)> &workbookStepHook()
{
    // Returned by reference so that a caller can set it. It starts empty, and the steps then do
    // nothing.
    static std::function<void(const char *)> f;
    return f;
}

std::function<void()> &beforeWorkbookHook()
{
    static std::function<void()> f;
    return f;
}

// ------------------------------------------------------------ the command

namespace {

struct WaitCursor {
    // Override cursors form a stack in Qt, so each set needs one restore. The destructor gives it
    // on every return and exception; copying is barred because a copy would restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

void cannotCreate(const QString &why)
{
    msg::show(QStringLiteral("Внимание"), QStringLiteral("Невозможно создание файла!\n") + why, msg::Icon::Error);
}

} // namespace

void RunStatisticsForm(const StatisticsFormLayout &layout, const FillStep &fill)
{
    auto *period = windows::instanceAs<selections::ReportDialog>(QStringLiteral("AViborPeriod"));
    if (!period)
        throw std::runtime_error("Нет окна AViborPeriod");
    // Declining either dialog ends the command without a message.
    if (!showAndAccept(period))
        return;
    report::Variables &vars = app().reportVars;
    vars.insert(QStringLiteral("otbor"), period->otborId() == 0 ? QString() : period->selectionCaption());

    WaitCursor wait;
    RunParameters p;
    p.monthFrom = period->MonthFrom;
    p.yearFrom = period->YearFrom;
    p.periodNameFrom = period->PeriodNameFrom;
    p.monthTo = period->MonthTo;
    p.yearTo = period->YearTo;
    p.periodNameTo = period->PeriodNameTo;
    vars.insert(QStringLiteral("period"), QStringLiteral("с ") + p.periodNameFrom + QStringLiteral(" по ") + p.periodNameTo);

    auto *house = windows::instanceAs<selections::HouseChoiceDialog>(QStringLiteral("AViborDom"));
    if (!house)
        throw std::runtime_error("Нет окна AViborDom");
    if (!showAndAccept(house))
        return;
    // The choice is stored for the whole application before the range is checked, so it stays even
    // if the period is then refused.
    app().ReportHouseId = house->chosenHouse();
    p.houseId = app().ReportHouseId;

    // Equal indices pass: a range of one month is valid.
    if (p.fromIndex() > p.toIndex()) {
        msg::warning(QStringLiteral("Начальный период не может быть позже конечного!"));
        return;
    }

    // The data folder's template, else the program's: a clerk whose data
    // folder is a folder of their own (the set lies on a server) has only
    // the program's.
    const QString templatePath = reportTemplatePath(layout.templateName, app().DbFolder, app().ProgramFolder);
    if (templatePath.isEmpty()) {
        auto place = [&](const QString &root) {
            return QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("Report/") + layout.templateName));
        };
        cannotCreate(QStringLiteral("Нет шаблона %1 ни в %2, ни в %3.")
                         .arg(layout.templateName, place(app().DbFolder), place(app().ProgramFolder)));
        return;
    }
    // Output goes under the data folder even when the template came from the program's folder.
    const QString saveFolder = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
    QDir().mkpath(saveFolder);
    const QString output = nextFreeOutputName(saveFolder, layout.outputStem, QDate::currentDate());
    if (output.isEmpty()) {
        cannotCreate(QStringLiteral("Не удаётся записать файл в папку %1.").arg(QDir::toNativeSeparators(saveFolder)));
        return;
    }

    FilledForm form;
    const auto org = readOrganisation(app().IBDatabase1);
    writeTitle(form, layout, p, org);
    // The fill step begins on sheet 1 and selects its own sheets from there.
    form.selectSheet(1);
    fill(form, p);
    // Must come after the fill step, whose last selected sheet receives the signature. Until
    // writeWorkbook below, the cells exist only in memory, so an exception in the fill leaves no
    // workbook behind.
    writeSignature(form, layout, readOrganisation(app().IBDatabase1));
    if (beforeWorkbookHook())
        beforeWorkbookHook()();

    QString error;
    if (!writeWorkbook(templatePath, form, layout.sheetCount, output, &error)) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Невозможно создание файла!\n") + error, msg::Icon::Error);
        return;
    }
    // Opened only after the finished file has its final name.
    office::openDocument(output);
}

} // namespace statforms
