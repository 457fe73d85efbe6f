/*
 * Joins prepared fields into the export's text records and checks their contents, adding numbered
 * lines to the error and warning lists of the shared state. A record's first character gives its
 * kind: 1 holder, 2 benefit, 3 service, 4 trailer. Numbers pass through numberField, digitsField
 * or signedField, which keep the field width even when the value does not fit. The checks read the
 * finished field texts, and for some rules the dates and ids kept beside them, and change nothing
 * in the record. Each message starts with the state's LossExportRowText, so that text must
 * describe the current row before a field is formatted or a record checked.
 */
#include "reports/lossrecords.h"

namespace lossexport {

namespace {
// The earliest date accepted: 1 January 1900 itself passes, since the checks look for dates
// strictly before it.
const QDate kOldest(1900, 1, 1);

// Text fields are padded with blanks, so an empty one is found by trimming and not by its length.
bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// An empty text also counts as all zeros, while a blank or a minus sign does not.
bool allZeros(const QString &s)
{
    for (const QChar c : s)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

bool emptyDate(const QString &s)
{
    return s == QLatin1String("00000000");
}
} // namespace

// The row text and the message go in through one two-argument call, so a percent sign followed by
// a digit in the row text is not taken for the message's place.
void addError(LossExportState &state, const QString &message)
{
    state.LossExportErrors << QStringLiteral("%1. %2%3").arg(state.LossExportErrorCount + 1).arg(state.LossExportRowText, message);
    ++state.LossExportErrorCount;
}

// Warnings have their own counter even when they are listed among the errors. The error list can
// therefore hold two number sequences, and its length can exceed LossExportErrorCount.
void addWarning(LossExportState &state, const QString &message, bool toErrorFile)
{
    const QString line =
        QStringLiteral("%1. %2%3").arg(state.LossExportWarningCount + 1).arg(state.LossExportRowText, message);
    ++state.LossExportWarningCount;
    (toErrorFile ? state.LossExportErrors : state.LossExportWarnings) << line;
}

// A negative value is reported and written without its sign: -5.25 with 4 and 2 digits gives
// "000525". The fraction is cut later, not rounded, so a caller that needs rounding does it first,
// as trailerText does.
QString numberField(LossExportState &state, const Decimal &value, int intDigits, int fracDigits)
{
    Decimal v = value;
    if (v.isNegative()) {
        addError(state, QStringLiteral(". Ошибка: отрицательное значение %1 записано в файл без знака").arg(v.toString()));
        v = -v;
    }
    const QString t = FormatFixedNumber(v.toString(), intDigits, fracDigits, state);
    // An overflow comes back as empty text; zeros take its place so that the fields after it keep
    // their positions.
    return t.isEmpty() ? QString(intDigits + fracDigits, QLatin1Char('0')) : t;
}

// Formats numbers kept as text: "12/7" in 7 digits gives "0001207". Blanks are trimmed first
// because they would otherwise become zeros. Commas and points are replaced here too, or
// FormatFixedNumber would take them as a decimal separator and drop what follows.
QString digitsField(LossExportState &state, const QString &text, int intDigits)
{
    QString digits = text.trimmed();
    for (QChar &c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('0');
    const QString t = FormatFixedNumber(digits, intDigits, 0, state);
    return t.isEmpty() ? QString(intDigits, QLatin1Char('0')) : t;
}

// Nothing is padded here, so each field must already have its full width. An empty correction adds
// no characters, which gives the monthly layout.
QString ServiceRecord::text() const
{
    return QStringLiteral("3") + period + service + rate + users + volume + loss + correction + reserve + order;
}

QString BenefitRecord::text() const
{
    QString t = QStringLiteral("2") + services + benefit;
    // Documents are written by position, so an absent one still needs its zero and blank fields at
    // full width.
    for (const BenefitDocument &d : docs)
        t += d.kind + d.series + d.number + d.issued + d.ends + d.issuer;
    return t;
}

// bornDate, idIssuedDate, stockId and organisationStock are not written; they serve
// checkHolderRecord only.
QString HolderRecord::text() const
{
    return QStringLiteral("1") + benefits + district + payer + account + pension + surname + firstName + patronymic +
           street + house + building + structure + flat + telephone + stock + flatType + ownership + permanent +
           residing + totalArea + livingArea + sex + born + idKind + idSeries + idNumber + idIssued + idIssuer;
}

// The record has 44 characters: the kind, 7 for the contract, three counts of 8 and 12 for the
// total. A total of 1234.56 is written as "000000123456".
QString trailerText(LossExportState &state, const QString &contractNo, int holders, int benefits, int services,
                    const Decimal &total)
{
    return QStringLiteral("4") + digitsField(state, contractNo, 7) + numberField(state, Decimal::fromInt(holders), 8, 0) +
           numberField(state, Decimal::fromInt(benefits), 8, 0) + numberField(state, Decimal::fromInt(services), 8, 0) +
           numberField(state, roundLoss(total, 2), 10, 2);
}

// The sign takes one extra position in front of the digits, with 0 for zero and positive values.
// With 9 and 2 digits, -1234.56 gives "-00000123456". Passing the value without its sign keeps
// numberField from reporting it as a negative error.
QString signedField(LossExportState &state, const Decimal &value, int intDigits, int fracDigits)
{
    return (value.isNegative() ? QStringLiteral("-") : QStringLiteral("0")) +
           numberField(state, value.isNegative() ? -value : value, intDigits, fracDigits);
}

// One integer digit fewer makes room for the sign, so this trailer is as long as the monthly one.
QString correctionTrailerText(LossExportState &state, const QString &contractNo, int holders, int benefits,
                              int services, const Decimal &total)
{
    return QStringLiteral("4") + digitsField(state, contractNo, 7) + numberField(state, Decimal::fromInt(holders), 8, 0) +
           numberField(state, Decimal::fromInt(benefits), 8, 0) + numberField(state, Decimal::fromInt(services), 8, 0) +
           signedField(state, roundLoss(total, 2), 9, 2);
}

// Works on the formatted text, so an amount whose digits were all cut away, or one replaced by
// zeros after an overflow, is also reported as zero.
void checkServiceRecord(LossExportState &state, const ServiceRecord &r)
{
    if (allZeros(r.period))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - месяц, за который предоставлена льгота"));
    if (allZeros(r.service))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - код услуги"));
    if (allZeros(r.rate))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - цена ставка тариф за услугу"));
    if (allZeros(r.users))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - кол-во польз. льготой"));
    if (allZeros(r.volume))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - объем на который произведен расчет льготной скидки"));
    // An empty correction marks a monthly record, where the loss itself must not be zero. In a
    // correction record one of the two amounts may be zero, and only both together are an error. A
    // zero correction from signedField is all zeros, its sign position included.
    if (r.correction.isEmpty()) {
        if (allZeros(r.loss))
            addError(state, QStringLiteral(". Ошибка: нулевое значение - размер льготной скидки"));
    } else if (allZeros(r.loss) && allZeros(r.correction)) {
        addError(state, QStringLiteral(". Ошибка: нулевое значение - размер льготной скидки и размер корректировки "
                                       "льготной скидки"));
    }
    if (r.order != QLatin1String("0") && r.order != QLatin1String("1") && r.order != QLatin1String("2"))
        addError(state, QStringLiteral(". Ошибка: неверное значение порядка расчета услуги"));
}

// Two passes: the first applies the rules for required fields and date limits, the second looks
// for partly filled documents. A gap in document 1 can therefore produce a line from each.
void checkBenefitRecord(LossExportState &state, const BenefitRecord &r, CheckRules rules)
{
    // The monthly file takes these findings as warnings listed with the
    // errors; the correction file refuses them as errors.
    const auto finding = [&state, rules](const QString &what) {
        if (rules == CheckRules::Correction)
            addError(state, QStringLiteral(". Ошибка: ") + what);
        else
            addWarning(state, QStringLiteral(". Предупреждение: ") + what, true);
    };
    // The first document must have a kind, number, issue date and issuer. Its series may be blank
    // and its end date absent, but an end date that is present must not lie before 1900.
    const BenefitDocument &d1 = r.docs[0];
    if (d1.kind == QLatin1String("00"))
        finding(QStringLiteral("нулевое значение - документ 1 на льготы"));
    if (blank(d1.number))
        finding(QStringLiteral("нулевое значение - номер документа 1 на льготы"));
    if (!d1.issuedDate.isValid() || d1.issuedDate < kOldest)
        finding(QStringLiteral("дата выдачи документа №1 на льготу"));
    if (d1.endsDate.isValid() && d1.endsDate < kOldest)
        finding(QStringLiteral("дата окончания документа №1 на льготу"));
    if (blank(d1.issuer))
        finding(QStringLiteral("нулевое значение - организация, выдавшая документ 1 на льготы"));
    // Documents 2 and 3 are optional, so a missing date passes and only one before 1900 is a
    // finding.
    for (int n = 2; n <= 3; ++n) {
        const BenefitDocument &d = r.docs[n - 1];
        if (d.issuedDate.isValid() && d.issuedDate < kOldest)
            finding(QStringLiteral("дата выдачи документа №%1 на льготу").arg(n));
        if (d.endsDate.isValid() && d.endsDate < kOldest)
            finding(QStringLiteral("дата окончания документа №%1 на льготу").arg(n));
    }
    // A zero benefit code is an error under both sets of rules, so it does not go through finding.
    if (r.benefit == QLatin1String("000"))
        addError(state, QStringLiteral(". Ошибка: нулевое значение - код льготы"));

    // A document's field missing while the document's other fields are filled.
    for (int n = 1; n <= 3; ++n) {
        const BenefitDocument &d = r.docs[n - 1];
        const bool empty[6] = {d.kind == QLatin1String("00"), blank(d.series), blank(d.number),
                               emptyDate(d.issued), emptyDate(d.ends), blank(d.issuer)};
        // True when a field other than the given one is filled. A wholly empty document thus gives
        // no warning, while one with only a number gets four: kind, series, issue date and issuer.
        const auto othersFilled = [&empty](int self) {
            for (int i = 0; i < 6; ++i)
                if (i != self && !empty[i])
                    return true;
            return false;
        };
        // The indexes match those of empty. The end date has no text and is left out of the loop
        // below because it may be missing, yet a filled one still counts as a filled field of the
        // document.
        static const char *const kWhat[] = {"вид документа %1 на льготы", "серия документа %1 на льготы",
                                            "номер документа %1 на льготы", "дата выдачи документа %1 на льготы",
                                            nullptr, "организация на документ %1 на льготы"};
        for (int i : {0, 1, 2, 3, 5})
            if (empty[i] && othersFilled(i))
                addWarning(state,
                           QStringLiteral(". Предупреждение: нулевое значение - %1 при ненулевых значениях реквизитов "
                                          "этого документа")
                               .arg(QString::fromUtf8(kWhat[i]).arg(n)),
                           false);
    }
}

void checkBenefitArea(LossExportState &state, const Decimal &benefitArea, const Decimal &accountArea, CheckRules rules)
{
    // Both areas are rounded to two decimals before comparing, so a benefit area of 50.004 against
    // an account area of 50.00 passes, while 50.006 becomes 50.01 and is reported. Equal areas
    // pass.
    if (roundLoss(benefitArea, 2) <= roundLoss(accountArea, 2))
        return;
    // The correction file's text is the one the centre has always received,
    // misspelling and all.
    if (rules == CheckRules::Correction)
        addError(state, QStringLiteral(". Ошибка: площадь лицевого счета меньге, чем площадь, на которую "
                                       "рассчитывается льгота "));
    else
        addWarning(state,
                   QStringLiteral(". Предупреждение: площадь лицевого счета меньше, чем площадь, на которую "
                                  "рассчитывается льгота "),
                   true);
}

// The rules matter only for the stock comparison, which the correction leaves out; the other
// findings are the same for both files.
void checkHolderRecord(LossExportState &state, const HolderRecord &r, CheckRules rules)
{
    if (rules == CheckRules::Monthly && r.stockId != r.organisationStock)
        addError(state, QStringLiteral(". Ошибка: неверное значение типа жилфонда для лицевого счета"));
    // A missing date passes here. An empty birth date is reported by the zero checks below, an
    // empty issue date only when other details of the identity document are filled.
    if (r.bornDate.isValid() && r.bornDate < kOldest)
        addError(state, QStringLiteral(". Ошибка: дата рождения льготника"));
    if (r.idIssuedDate.isValid() && r.idIssuedDate < kOldest)
        addError(state, QStringLiteral(". Ошибка: дата выдачи документа удостоверяющего личность"));
    const auto zero = [&state](bool found, const char *what) {
        if (found)
            addError(state, QStringLiteral(". Ошибка: нулевое значение - ") + QString::fromUtf8(what));
    };
    // Fields tested with allZeros are zero-filled codes and amounts, those tested with blank are
    // padded texts. Fields not listed, such as telephone, building or payer, may be empty without
    // a message.
    zero(allZeros(r.district), "код района");
    zero(blank(r.surname), "фамилия");
    zero(blank(r.firstName), "имя");
    zero(blank(r.patronymic), "отчество");
    zero(allZeros(r.street), "код улицы");
    zero(blank(r.house), "номер дома");
    zero(blank(r.flat), "номер квартиры");
    zero(allZeros(r.stock), "жилищный фонд");
    zero(allZeros(r.flatType), "тип заселения");
    zero(allZeros(r.ownership), "форма собственности");
    zero(allZeros(r.permanent), "кол-во пост. прож");
    zero(allZeros(r.totalArea), "общая площадь");
    zero(allZeros(r.livingArea), "жилая площадь");
    zero(blank(r.sex), "пол");
    zero(emptyDate(r.born), "дата рождения");

    // The identity document follows the same idea as the benefit documents: wholly empty gives no
    // warning, partly filled gives one for each missing field. With only the number present there
    // are four. The kind is compared with a single "0" here, not "00".
    const bool empty[5] = {r.idKind == QLatin1String("0"), blank(r.idSeries), allZeros(r.idNumber),
                           emptyDate(r.idIssued), blank(r.idIssuer)};
    static const char *const kWhat[] = {"вид документа удост личность", "серия документа удост личность",
                                        "номер документа удост личность", "дата выдачи документа удост личность",
                                        "орг. выд. док. удост личность"};
    for (int i = 0; i < 5; ++i) {
        if (!empty[i])
            continue;
        bool other = false;
        for (int j = 0; j < 5; ++j)
            other = other || (j != i && !empty[j]);
        if (other)
            addWarning(state,
                       QStringLiteral(". Предупреждение: нулевое значение - %1 при ненулевых значениях реквизитов этого "
                                      "документа")
                           .arg(QString::fromUtf8(kWhat[i])),
                       false);
    }
}

} // namespace lossexport
