/*
 * Keeps the entry rules of a form's inputs and tells the user the first one that is broken.
 * declare() stores a rule on the widget itself as dynamic properties, and checkForm() later walks
 * the form's children, reads those properties back and picks the text or the date check by kind.
 * The refusal functions show nothing: they return the message, and an empty string means the value
 * passes. checkForm() alone puts the message on screen and moves the focus. The column lengths it
 * compares with come from its caller, and textLengths() reads such lengths from the database's
 * system tables, cached under a mutex until the database is reopened or its metadata changes.
 */
#include "fieldrules.h"

#include "formservices.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/numberedit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QRegularExpression>

namespace fieldrules {

namespace {

// The rule travels with the widget as dynamic properties, so no separate table has to follow the
// widget's lifetime. These names are the sole link between declare() and the readers kindOf(),
// labelOf() and checkForm().
const char *const kKindProperty = "fieldRuleKind";
const char *const kCaptionProperty = "fieldRuleCaption";
const char *const kRelatedProperty = "fieldRuleRelated";

QString shown(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The kind of identity document a series or number belongs to, by its name
// in the book of documents.
bool isPassport(const QString &documentKind)
{
    // Wider than isRussianPassport(), which has to be asked first wherever both are used, or its
    // six-digit rule would never be reached.
    return documentKind.contains(QStringLiteral("паспорт"), Qt::CaseInsensitive);
}
bool isRussianPassport(const QString &documentKind)
{
    // The pattern is not anchored, so other words may stand around the phrase. Both "Паспорт
    // гражданина РФ" and "паспорт гражданина Российской Федерации" match, in whatever case they
    // are written.
    static const QRegularExpression rf(QStringLiteral("паспорт\\s+гражданина\\s+(рф|российской)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return rf.match(documentKind).hasMatch();
}

// Letters, digits, blanks, "-", "/", "." and "№": how any document writes its
// series and number.
bool isDocumentText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[\\p{L}\\p{N} ./№-]*$"));
    return form.match(text).hasMatch();
}

// Compares with the characters 0 to 9 and not with QChar::isDigit(), which also takes the digits
// of other scripts. digitAt() relies on this, as its subtraction is right for these ten alone.
bool allDigits(const QString &text, int count)
{
    if (text.size() != count)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The caller must have passed the text through allDigits() and keep i inside it: there is no check
// here, and another character would give a number outside 0 to 9.
int digitAt(const QString &text, int i)
{
    return text.at(i).unicode() - '0';
}

// The control digit of an ИНН: the digits before it weighted, the sum
// modulo 11, then modulo 10.
bool innDigitAgrees(const QString &inn, std::initializer_list<int> weights)
{
    // After the loop i equals the number of weights, so it points at the control digit itself. For
    // 1234567894 with the nine weights of a ten-digit number the sum is 279, 279 % 11 is 4, and
    // the tenth digit is 4, so it agrees.
    int sum = 0, i = 0;
    for (int w : weights)
        sum += w * digitAt(inn, i++);
    return sum % 11 % 10 == digitAt(inn, i);
}

bool innAgrees(const QString &inn)
{
    if (inn.size() == 10)
        return innDigitAgrees(inn, {2, 4, 10, 3, 5, 9, 4, 6, 8});
    // Whatever is not ten digits long is taken for twelve, so the length must be checked before
    // the call. Twelve digits carry two control digits: ten weights check the eleventh, then
    // eleven weights, which take in the eleventh digit too, check the twelfth.
    return innDigitAgrees(inn, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && innDigitAgrees(inn, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
}

// The control digit of an ОКПО: the digits before it weighted 1, 2, ... 10,
// 1, ... modulo 11; a remainder of 10 is weighed again from 3, and a second
// 10 makes the digit 0.
bool okpoAgrees(const QString &okpo)
{
    // n is both the count of weighted digits and the index of the control digit, so one routine
    // serves eight and ten digits. For 12345678 the sum 1*1 + 2*2 + ... + 7*7 is 140, 140 % 11 is
    // 8, and the last digit is 8.
    const int n = int(okpo.size()) - 1;
    const auto remainder = [&](int shift) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += ((i + shift) % 10 + 1) * digitAt(okpo, i);
        return sum % 11;
    };
    // The shift of 2 makes the weights start at 3 and wrap to 1 after 10. For 00000035 the first
    // pass gives 3*7 = 21, remainder 10; the second gives 3*9 = 27, remainder 5, which is the last
    // digit. The % 10 turns a second remainder of 10 into 0.
    int r = remainder(0);
    if (r == 10)
        r = remainder(2) % 10;
    return r == digitAt(okpo, n);
}

// The control key of a bank account: the three digits the БИК gives it
// (a settlement account: the БИК's last three; a correspondent account: "0"
// and the БИК's fifth and sixth) before the twenty of the account, weighted
// 7, 1, 3 repeating; the sum ends in 0.
bool accountAgrees(const QString &account, const QString &bik, bool correspondent)
{
    // With the БИК 123456789 a settlement account is preceded by "789" and a correspondent one by
    // "056", since mid() counts from 0. Both strings must already be plain digits of full length,
    // nine and twenty, or the weights fall on the wrong places.
    const QString keyed = (correspondent ? QStringLiteral("0") + bik.mid(4, 2) : bik.right(3)) + account;
    static const int weights[3] = {7, 1, 3};
    int sum = 0;
    // The three leading digits use up one round of the weights, so the account's first digit is
    // weighted 7 again. The prefix "789" gives 49 + 8 + 27 = 84, so the account's own digits must
    // add a sum ending in 6.
    for (int i = 0; i < keyed.size(); ++i)
        sum += weights[i % 3] * digitAt(keyed, i);
    return sum % 10 == 0;
}

} // namespace

// An empty caption or related name leaves the property as an earlier call set it, so declaring
// again changes the kind but does not clear the other two.
void declare(QWidget *input, Kind kind, const QString &caption, const QString &related)
{
    if (!input)
        return;
    input->setProperty(kKindProperty, int(kind));
    if (!caption.isEmpty())
        input->setProperty(kCaptionProperty, caption.simplified());
    if (!related.isEmpty())
        input->setProperty(kRelatedProperty, related);
    // This kind is enforced by the input's own range, since checkForm() does nothing for it. A
    // minimum already at or above zero is kept; on an input that is no NumberEdit just the
    // property is set.
    if (kind == Kind::NonNegative)
        if (auto *n = qobject_cast<NumberEdit *>(input); n && n->minimum() < Decimal())
            n->setRange(Decimal(), n->maximum());
}

// A null input and one never declared both give Kind::None, so callers need not test for either.
Kind kindOf(const QWidget *input)
{
    const QVariant v = input ? input->property(kKindProperty) : QVariant();
    return v.isValid() ? Kind(v.toInt()) : Kind::None;
}

namespace {

QString labelText(const QLabel *label)
{
    // Makes a label fit to be quoted in a message: the mnemonic sign and the closing colons go, so
    // "&Дата выдачи:" becomes "Дата выдачи". A label that comes out empty counts as no label.
    QString t = label->text().simplified();
    t.remove(QLatin1Char('&'));
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t;
}

// The label that stands before `w` in the layout holding it (a row of a box
// or a cell of a grid), or names it as its buddy.
QString neighbourLabel(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    if (!p)
        return {};
    // A buddy is an explicit link, so it wins over position. Only labels with the same parent as
    // the input are looked at.
    for (const QLabel *l : p->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == w && !labelText(l).isEmpty())
            return labelText(l);
    // A std::function, because the search calls itself for layouts nested in layouts. The first
    // item that holds the input settles the answer for its layout, even when no label stands
    // before it.
    const std::function<QString(QLayout *)> search = [&](QLayout *layout) -> QString {
        if (!layout)
            return {};
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == w) {
                if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
                    int row = 0, column = 0, rs = 0, cs = 0;
                    grid->getItemPosition(i, &row, &column, &rs, &cs);
                    // The cell to the left in the same row counts, not the item added before it,
                    // since a grid can be filled in any order. The first column has nothing to its
                    // left.
                    QLayoutItem *before = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
                    auto *l = before ? qobject_cast<QLabel *>(before->widget()) : nullptr;
                    return l ? labelText(l) : QString();
                }
                auto *l = i > 0 && qobject_cast<QBoxLayout *>(layout) ? qobject_cast<QLabel *>(layout->itemAt(i - 1)->widget())
                                                                     : nullptr;
                return l ? labelText(l) : QString();
            }
            if (const QString t = search(item->layout()); !t.isEmpty())
                return t;
        }
        return {};
    };
    return search(p->layout());
}

} // namespace

// The sources are tried in order: the declared caption, the form layout's label, then the
// neighbour. The result may be empty; captionOf() is the one that falls back to a name.
QString labelOf(const QWidget *input)
{
    if (!input)
        return {};
    const QString declared = input->property(kCaptionProperty).toString();
    if (!declared.isEmpty())
        return declared;
    // The label beside it in its form: the input itself or the box that holds it.
    for (const QWidget *w = input; w && !w->isWindow(); w = w->parentWidget()) {
        // Climbing the parents finds the label of an input that sits inside a box, where the form
        // layout knows the box and not the input. The climb stops at the window, so a label
        // outside it is not picked up.
        const QWidget *p = w->parentWidget();
        if (auto *form = p ? qobject_cast<QFormLayout *>(p->layout()) : nullptr)
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(const_cast<QWidget *>(w))))
                if (const QString t = labelText(label); !t.isEmpty())
                    return t;
    }
    return neighbourLabel(input);
}

QString captionOf(const QWidget *input)
{
    const QString label = labelOf(input);
    // A message has to name the field somehow, so the object name stands in when there is no
    // label. A null input gives an empty string.
    return label.isEmpty() && input ? input->objectName() : label;
}

// Turns a written word into a kind. The match is exact, case included, and an unknown word gives
// nullopt and not Kind::None, so the caller can tell a mistyped word from a field without a rule.
std::optional<Kind> kindNamed(const QString &name)
{
    static const QHash<QString, Kind> kinds{
        {QStringLiteral("past"), Kind::PastDate},
        {QStringLiteral("birth"), Kind::BirthDate},
        {QStringLiteral("document"), Kind::DocumentDate},
        {QStringLiteral("end"), Kind::PeriodEnd},
        {QStringLiteral("series"), Kind::DocumentSeries},
        {QStringLiteral("number"), Kind::DocumentNumber},
        {QStringLiteral("digits"), Kind::Digits},
        {QStringLiteral("required"), Kind::Required},
        {QStringLiteral("bik"), Kind::Bik},
        {QStringLiteral("inn"), Kind::Inn},
        {QStringLiteral("kpp"), Kind::Kpp},
        {QStringLiteral("okpo"), Kind::Okpo},
        {QStringLiteral("settlement"), Kind::SettlementAccount},
        {QStringLiteral("correspondent"), Kind::CorrespondentAccount},
        {QStringLiteral("nonnegative"), Kind::NonNegative},
    };
    const auto it = kinds.constFind(name);
    if (it == kinds.constEnd())
        return std::nullopt;
    return *it;
}

QString requiredRefusal(const QString &caption)
{
    const QString start = QStringLiteral("Не заполнены все обязательные для заполнения поля");
    const QString named = caption.simplified();
    return named.isEmpty() ? start : start + QStringLiteral(": \"%1\"").arg(named);
}

QString lengthRefusal(const QString &caption, const QString &text, int limit)
{
    // A limit of 0 means no limit. checkForm() depends on that: an input whose name is not among
    // the lengths looks up as 0 and passes.
    if (limit <= 0 || text.size() <= limit)
        return {};
    return QStringLiteral("Поле \"%1\" не может быть длиннее %2 символов").arg(caption).arg(limit);
}

QString singleLineRefusal(const QString &caption, const QString &text)
{
    // Besides the tab and the usual line breaks this catches the Unicode line and paragraph
    // separators and the vertical tab and form feed, which also come in with pasted text.
    for (const QChar c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028)
            || c == QChar(0x2029) || c == QChar(0x0B) || c == QChar(0x0C))
            return QStringLiteral("Поле \"%1\" пишется в одну строку: в нем есть табуляция или перенос строки "
                                  "(обычно они вставляются вместе со скопированным текстом). Уберите их.")
                .arg(caption);
    return {};
}

// What `other` means depends on the kind: the document's name for a series or number, the bank's
// БИК for an account; the remaining kinds ignore it. Empty text passes for every kind but
// Required, so a field that must also be filled has to be caught elsewhere. Text is judged as
// given, untrimmed, so a stray blank in an ИНН is refused.
QString textRefusal(Kind kind, const QString &caption, const QString &text, const QString &other)
{
    const QString &documentKind = other;
    const auto form = [&](const QString &what) {
        // The three values go into one arg() call, which fills the places together. Chained calls
        // would treat a "%1" typed by the user as another place to fill.
        return QStringLiteral("Поле \"%1\": %2, введено \"%3\"").arg(caption, what, text);
    };
    switch (kind) {
    case Kind::Bik:
        if (!text.isEmpty() && !allDigits(text, 9))
            return form(QStringLiteral("БИК - девять цифр"));
        return {};
    case Kind::Inn:
        if (text.isEmpty())
            return {};
        // The form is checked before the control digits because innAgrees() reads fixed positions
        // and trusts them to be digits. ОКПО and the accounts below keep the same order.
        if (!allDigits(text, 10) && !allDigits(text, 12))
            return form(QStringLiteral("ИНН организации - десять цифр, физического лица - двенадцать"));
        if (!innAgrees(text))
            return form(QStringLiteral("контрольные цифры ИНН не сходятся, в номере ошибка"));
        return {};
    case Kind::Kpp: {
        static const QRegularExpression kpp(QStringLiteral("^[0-9]{4}[0-9A-Z]{2}[0-9]{3}$"));
        if (!text.isEmpty() && !kpp.match(text).hasMatch())
            return form(QStringLiteral("КПП - девять знаков: четыре цифры, две цифры или заглавные латинские буквы, "
                                       "три цифры"));
        return {};
    }
    case Kind::Okpo:
        if (text.isEmpty())
            return {};
        if (!allDigits(text, 8) && !allDigits(text, 10))
            return form(QStringLiteral("ОКПО организации - восемь цифр, индивидуального предпринимателя - десять"));
        if (!okpoAgrees(text))
            return form(QStringLiteral("контрольная цифра ОКПО не сходится, в номере ошибка"));
        return {};
    case Kind::SettlementAccount:
    case Kind::CorrespondentAccount: {
        if (text.isEmpty())
            return {};
        const bool correspondent = kind == Kind::CorrespondentAccount;
        if (!allDigits(text, 20))
            return form(correspondent ? QStringLiteral("корреспондентский счет - двадцать цифр")
                                      : QStringLiteral("расчетный счет - двадцать цифр"));
        // Keyed to the bank's БИК once one is given; a wrong БИК is told in its own field.
        if (allDigits(other, 9) && !accountAgrees(text, other, correspondent))
            return QStringLiteral("Поле \"%1\": счет %2 не сходится с БИК банка %3 (контрольный ключ). Ошибка в "
                                  "счете или в БИК.")
                .arg(caption, text, other);
        return {};
    }
    case Kind::Required:
        // The one kind that trims, so a field holding nothing but blanks counts as not filled.
        if (text.trimmed().isEmpty())
            return QStringLiteral("Поле \"%1\" не заполнено. Без него запись не может быть сохранена.").arg(caption);
        return {};
    case Kind::Digits: {
        static const QRegularExpression digits(QStringLiteral("^[0-9-]*$"));
        if (!digits.match(text).hasMatch())
            return QStringLiteral("В поле \"%1\" допускаются только цифры и \"-\"").arg(caption);
        return {};
    }
    case Kind::DocumentSeries: {
        if (text.isEmpty())
            return {};
        // The strict form applies to the Russian passport alone; a series of another passport
        // falls through to the general document characters.
        if (isRussianPassport(documentKind)) {
            static const QRegularExpression four(QStringLiteral("^[0-9]{2} ?[0-9]{2}$"));
            if (!four.match(text).hasMatch())
                return QStringLiteral("Поле \"%1\": серия паспорта гражданина РФ - четыре цифры (например, 4507 или "
                                      "45 07), введено \"%2\"")
                    .arg(caption, text);
            return {};
        }
        if (!isDocumentText(text))
            return QStringLiteral("В поле \"%1\" допускаются только буквы, цифры, пробел и знаки \"-\", \"/\", "
                                  "\".\", \"№\"")
                .arg(caption);
        return {};
    }
    case Kind::DocumentNumber: {
        if (text.isEmpty())
            return {};
        if (isRussianPassport(documentKind)) {
            static const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
            if (!six.match(text).hasMatch())
                return QStringLiteral("Поле \"%1\": номер паспорта гражданина РФ - шесть цифр, введено \"%2\"")
                    .arg(caption, text);
            return {};
        }
        if (isPassport(documentKind)) {
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (!digits.match(text).hasMatch())
                return QStringLiteral("Поле \"%1\": номер паспорта состоит только из цифр, введено \"%2\"")
                    .arg(caption, text);
            return {};
        }
        if (!isDocumentText(text))
            return QStringLiteral("В поле \"%1\" допускаются только буквы, цифры, пробел и знаки \"-\", \"/\", "
                                  "\".\", \"№\"")
                .arg(caption);
        return {};
    }
    default:
        return {};
    }
}

QString dateRefusal(Kind kind, const QString &caption, const QDate &date, const QDate &related,
                    const QString &relatedCaption, const QDate &today)
{
    // A blank or incomplete date is not this function's concern and passes; the comparison with
    // the related date is likewise skipped when that one is not valid.
    if (!date.isValid())
        return {};
    // A date of something done (a birth, a document, a start) has come; an
    // issue and a period's end come after what they follow.
    const bool mustHaveCome = kind == Kind::BirthDate || kind == Kind::PastDate || kind == Kind::DocumentDate;
    // A document's date is held on both sides, a period's end on one: it may lie in the future.
    // Equal dates pass both tests, so a document dated 10.03.2020 is accepted with a related date
    // of 10.03.2020 and refused with 11.03.2020.
    const bool followsRelated = kind == Kind::DocumentDate || kind == Kind::PeriodEnd;
    if (mustHaveCome && date > today)
        return QStringLiteral("Поле \"%1\": дата %2 еще не наступила (сегодня %3)").arg(caption, shown(date), shown(today));
    if (followsRelated && related.isValid() && date < related)
        return QStringLiteral("Поле \"%1\": дата %2 раньше, чем \"%3\" %4")
            .arg(caption, shown(date), relatedCaption, shown(related));
    return {};
}

QHash<QString, int> textLengths(fb::Database &db, const QString &table)
{
    struct Entry {
        quint64 generation = 0;
        QHash<QString, int> lengths;
    };
    static QMutex lock;
    static QHash<QPair<const fb::Database *, QString>, Entry> cache;
    // One number stands for both counters, so reopening the database or changing its metadata
    // makes the cached entry stale. The large factor keeps them apart: 2 openings and generation 5
    // give 2000011, which other pairs reach only with a generation past a million.
    const quint64 generation = db.openCount() * 1000003ULL + db.metadataGeneration();
    // Upper case, because Firebird stores unquoted names so and the query compares them exactly.
    // It also lets differently written names of a table share one entry.
    const auto key = qMakePair(static_cast<const fb::Database *>(&db), table.toUpper());
    {
        // The lock covers the cache alone and is released before the query, so a slow server does
        // not hold up other threads. Two of them may then read the same table at once; the later
        // insert simply replaces the earlier.
        const QMutexLocker guard(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it->generation == generation)
            return it->lengths;
    }
    Entry e;
    e.generation = generation;
    // Column lengths are in characters, not bytes, as the check compares them with typed
    // characters. Computed columns are left out, and so are those with no character length, such
    // as numbers and dates.
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select rf.rdb$field_name, f.rdb$character_length from rdb$relation_fields rf "),
                         QStringLiteral(" join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "),
                         QStringLiteral(" where rf.rdb$relation_name = ? and f.rdb$computed_blr is null "),
                         QStringLiteral(" and f.rdb$character_length > 0 ")});
    q.setParam(0, key.second);
    q.open();
    for (const auto &row : q.rows())
        e.lengths.insert(row.at(0).toString().trimmed(), int(row.at(1).toInt()));
    q.transaction()->commit();
    const QMutexLocker guard(&lock);
    cache.insert(key, e);
    return e.lengths;
}

namespace {

// Chooses the line edits whose text goes to a column as typed. Dates, numbers and lookups have
// their own form, and the parent tests leave out the inner edit that a spin box or a combo box
// creates, which the walk over all children also finds.
bool isPlainText(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) && !qobject_cast<const BlankDateEdit *>(w)
           && !qobject_cast<const NumberEdit *>(w) && !qobject_cast<const LookupEdit *>(w)
           && !qobject_cast<const QAbstractSpinBox *>(w->parentWidget())
           && !qobject_cast<const QComboBox *>(w->parentWidget());
}

// The text an input holds as the rules read it.
QString textOf(const QWidget *w)
{
    // A combo box with no chosen item reads as empty, so Required refuses it whatever its edit
    // line shows.
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentIndex() < 0 ? QString() : c->currentText();
    // Must come before the QLineEdit branch: a blank date has to read as empty, not as its mask's
    // separators.
    if (auto *d = qobject_cast<const BlankDateEdit *>(w))
        return d->isBlank() ? QString() : d->maskText();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->inputMask().isEmpty() ? e->text() : e->displayText().trimmed();
    // An input of another type reads as empty, so a Required rule declared on one would refuse it
    // each time.
    return {};
}

// Whether the input is a field the user fills now.
bool isLive(const QWidget *w)
{
    // isHidden() and not isVisible(): a field on a tab page that is not open is invisible but not
    // itself hidden, and it must still be checked. A field disabled through its parent is skipped.
    return !w->isHidden() && w->isEnabled();
}

} // namespace

// Stops at the first refusal, so the user sees one message at a time, and returns true once no
// live input is refused. lengths is keyed by column names in upper case.
bool checkForm(QWidget *form, const QHash<QString, int> &lengths, const OutsideValues &outside)
{
    if (!form)
        return true;
    // Child dialogs are children of the form as well; comparing windows keeps their inputs out of
    // the check and out of the search by name.
    const QWidget *own = form->window();
    auto named = [&](const QString &name) -> QWidget * {
        for (QWidget *w : form->findChildren<QWidget *>(name))
            if (w->window() == own)
                return w;
        return nullptr;
    };
    auto refuse = [&](QWidget *w, const QString &text) {
        // The order matters: the input is brought into view before the message speaks of it, and
        // the focus is set after the message box closes, since the box takes the focus while open.
        // Selecting the text lets the next key replace it.
        forms::revealInput(w);
        msg::show(QStringLiteral("Внимание"), text, msg::Icon::Warning, int(msg::Button::Ok), form);
        w->setFocus(Qt::OtherFocusReason);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
        return false;
    };
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->window() != own || !isLive(w))
            continue;
        // The column's length: whatever the input is, a text no longer than it.
        if (isPlainText(w)) {
            const auto *e = static_cast<const QLineEdit *>(w);
            // Inputs are named after columns, so the object name in upper case is the key.
            const int limit = lengths.value(w->objectName().toUpper());
            if (const QString r = lengthRefusal(captionOf(w), e->text(), limit); !r.isEmpty())
                return refuse(w, r);
            if (const QString r = singleLineRefusal(captionOf(w), e->text()); !r.isEmpty())
                return refuse(w, r);
        }
        const Kind kind = kindOf(w);
        if (kind == Kind::None)
            continue;
        // The related name is looked up among the form's inputs without asking isLive(), so a
        // disabled or hidden input still gives its value.
        const QString related = w->property(kRelatedProperty).toString();
        switch (kind) {
        case Kind::Digits:
        case Kind::DocumentSeries:
        case Kind::DocumentNumber:
        case Kind::Required:
        case Kind::Bik:
        case Kind::Inn:
        case Kind::Kpp:
        case Kind::Okpo:
        case Kind::SettlementAccount:
        case Kind::CorrespondentAccount: {
            // The other value: an input of the window, else one the window
            // knows from elsewhere (the БИК of the bank chosen).
            QString other;
            if (!related.isEmpty()) {
                // An input found in the window wins even when it is blank; the outside source is
                // asked just when there is no such input.
                if (const QWidget *o = named(related))
                    other = textOf(o);
                else if (outside)
                    other = outside(related).text;
            }
            const QString r = textRefusal(kind, captionOf(w), textOf(w), other);
            if (!r.isEmpty())
                return refuse(w, r);
            break;
        }
        case Kind::NonNegative:
            break; // the number's own range (declare), checked with the window's numbers
        case Kind::BirthDate:
        case Kind::PastDate:
        case Kind::DocumentDate:
        case Kind::PeriodEnd: {
            auto *d = qobject_cast<BlankDateEdit *>(w);
            // A date rule declared on something other than a date input has no date to read and is
            // passed over.
            if (!d)
                break;
            QDate other;
            QString otherCaption;
            if (!related.isEmpty()) {
                // Here the related input must itself be a date input; with one of another type the
                // outside source is asked, as if the name had not been found.
                if (auto *o = qobject_cast<BlankDateEdit *>(named(related))) {
                    other = o->date();
                    otherCaption = captionOf(o);
                } else if (outside) {
                    const OutsideValue v = outside(related);
                    other = v.date;
                    otherCaption = v.caption;
                }
            }
            const QString r = dateRefusal(kind, captionOf(w), d->date(), other, otherCaption);
            if (!r.isEmpty())
                return refuse(w, r);
            break;
        }
        // Already left by the continue above; it is listed so that the switch names this kind too.
        case Kind::None:
            break;
        }
    }
    return true;
}

} // namespace fieldrules
