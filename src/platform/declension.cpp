#include "declension.h"

#include <QList>
#include <QStringList>

#include <array>
#include <vector>

namespace padeg {
namespace {

// Endings of the genitive, dative, accusative, instrumental and prepositional
// (cases 2..6), appended after `cut` letters have been taken off the word.
struct Endings {
    std::array<const char *, 5> e;
};

// Nouns of the second declension: Иван, Шевчук, Гончар.
const Endings kNounHard{{"а", "у", "а", "ом", "е"}};
// The same with an unstressed ending after ч: Иванович, Петрович, Бабич.
const Endings kNounHissing{{"а", "у", "а", "ем", "е"}};
// Soft stems, the last letter (й or ь) replaced: Андрей, Игорь, Гайдай, Гоголь.
const Endings kNounSoft{{"я", "ю", "я", "ем", "е"}};
// Given names in -ий: Дмитрий, о Дмитрии.
const Endings kNounIy{{"я", "ю", "я", "ем", "и"}};
// Possessive surnames: Иванов, Пушкин (instrumental -ым, not -ом).
const Endings kPossessiveMale{{"а", "у", "а", "ым", "е"}};
// Their feminine forms, the final а replaced: Иванова, Пушкина.
const Endings kPossessiveFemale{{"ой", "ой", "у", "ой", "ой"}};
// Adjectival surnames, the last two letters replaced.
const Endings kAdjHardMale{{"ого", "ому", "ого", "ым", "ом"}};   // Белый, Толстой
const Endings kAdjVelarMale{{"ого", "ому", "ого", "им", "ом"}};  // Достоевский, Горький, Трубецкой
const Endings kAdjSoftMale{{"его", "ему", "его", "им", "ем"}};   // Рыжий, Синий
const Endings kAdjHardFemale{{"ой", "ой", "ую", "ой", "ой"}};    // Достоевская
const Endings kAdjSoftFemale{{"ей", "ей", "юю", "ей", "ей"}};    // Синяя
// First declension, the final а/я replaced.
const Endings kA{{"ы", "е", "у", "ой", "е"}};         // Анна, Никита, Ивановна
const Endings kAVelar{{"и", "е", "у", "ой", "е"}};    // Ольга, Лука, Глинка
const Endings kAHissing{{"и", "е", "у", "ей", "е"}};  // Маша, Кваша
const Endings kATs{{"ы", "е", "у", "ей", "е"}};       // Курица
const Endings kYa{{"и", "е", "ю", "ей", "е"}};        // Зоя, Наталья, Зозуля
const Endings kIya{{"и", "и", "ю", "ей", "и"}};       // Мария, Берия
const Endings kIlya{{"и", "е", "ю", "ёй", "е"}};      // Илья, Ильёй
// Third declension, the final ь replaced: Любовь, Нинель.
const Endings kSoftFemale{{"и", "и", "ь", "ью", "и"}};

enum : unsigned { S = 1, G = 2, P = 4 };
enum : unsigned { M = 1, F = 2, Any = 3 };

struct Rule {
    unsigned parts;
    unsigned sexes;
    QStringList suffixes; // matched on the lower-case word, ё read as е
    int cut;
    const Endings *endings; // nullptr: the word does not decline
    int minStem = 1;        // letters that must stay before the suffix
};

// Tried in order, the first match wins; an empty suffix matches any word.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table = {
        // Patronymics.
        {P, Any, {"оглы", "кызы", "улы", "уулу", "гызы"}, 0, nullptr},
        {P, Any, {"ич"}, 0, &kNounHissing},
        {P, Any, {"на"}, 1, &kA},
        {P, Any, {""}, 0, nullptr},

        // Words ending in a vowel other than а/я (Шевченко, Дурново, Гёте,
        // Руставели, Шоу, Мари) and the old genitive plurals Черных, Долгих
        // stay as they are for both sexes; so do а after a vowel (Гарсиа).
        {S, Any, {"их", "ых"}, 0, nullptr, 2},
        {S | G, Any, {"о", "е", "э", "и", "ы", "у", "ю", "ъ"}, 0, nullptr},
        {S | G, Any, {"иа", "уа", "оа", "еа", "эа", "юа"}, 0, nullptr},

        // Feminine surnames of the possessive and adjectival kinds.
        {S, F, {"ова", "ева", "ина", "ына"}, 1, &kPossessiveFemale},
        {S, F, {"ая"}, 2, &kAdjHardFemale, 2},
        {S, F, {"яя"}, 2, &kAdjSoftFemale, 2},

        // Masculine adjectival surnames. A short -ой (Цой) is no adjective and
        // falls through to the soft nouns below.
        {S, M, {"кий", "гий", "хий"}, 2, &kAdjVelarMale},
        {S, M, {"жий", "ший", "чий", "щий"}, 2, &kAdjSoftMale},
        {S, M, {"ий"}, 2, &kAdjSoftMale, 2},
        {S, M, {"ый"}, 2, &kAdjHardMale, 2},
        {S, M, {"кой", "гой", "хой", "жой", "шой", "чой", "щой"}, 2, &kAdjVelarMale, 2},
        {S, M, {"ой"}, 2, &kAdjHardMale, 3},
        {S, M, {"ов", "ев", "ин", "ын"}, 0, &kPossessiveMale},

        // Words in -а/-я decline alike for men and women: Никита, Анна,
        // Глинка, Зозуля, and the masculine surnames Дубина, Основа.
        {S | G, Any, {"ия"}, 1, &kIya},
        {S | G, Any, {"ка", "га", "ха"}, 1, &kAVelar},
        {S | G, Any, {"жа", "ша", "ча", "ща"}, 1, &kAHissing},
        {S | G, Any, {"ца"}, 1, &kATs},
        {S | G, Any, {"а"}, 1, &kA},
        {S | G, Any, {"я"}, 1, &kYa},

        // Men's consonant-final names and surnames.
        {G, M, {"ий"}, 1, &kNounIy},
        {S | G, M, {"й", "ь"}, 1, &kNounSoft},
        {S | G, M, {"ич"}, 0, &kNounHissing},
        {S | G, M, {""}, 0, &kNounHard},

        // Women's names in -ь decline (Любовь); other consonant-final women's
        // names and surnames (Шевчук, Бондарь, Кармен) do not.
        {G, F, {"ь"}, 1, &kSoftFemale},
        {S | G, F, {""}, 0, nullptr},
    };
    return table;
}

// Given names whose stem changes in the oblique cases.
struct StemChange {
    const char *name; // lower case, ё read as е
    const char *stem; // replaces the whole word before the ending
    const Endings *endings;
};
const std::array<StemChange, 4> kStemChanges = {{
    {"павел", "павл", &kNounHard},
    {"лев", "льв", &kNounHard},
    {"петр", "петр", &kNounHard},
    {"илья", "иль", &kIlya},
}};

// Men's names in -а/-я and women's names in -ь, which the last letter would
// misjudge; the short forms that both sexes use tell nothing.
const QStringList &maleNamesInA()
{
    static const QStringList names = {
        QStringLiteral("илья"),   QStringLiteral("никита"), QStringLiteral("кузьма"),
        QStringLiteral("фома"),   QStringLiteral("лука"),   QStringLiteral("савва"),
        QStringLiteral("данила"), QStringLiteral("гаврила"), QStringLiteral("фока"),
        QStringLiteral("иона"),   QStringLiteral("сила"),   QStringLiteral("аникита"),
        QStringLiteral("ерема"),  QStringLiteral("добрыня"), QStringLiteral("зосима"),
        QStringLiteral("никола"), QStringLiteral("миша"),   QStringLiteral("гриша"),
        QStringLiteral("паша"),   QStringLiteral("петя"),   QStringLiteral("вася"),
        QStringLiteral("ваня"),   QStringLiteral("коля"),   QStringLiteral("толя"),
        QStringLiteral("дима"),   QStringLiteral("вова"),   QStringLiteral("федя"),
    };
    return names;
}

const QStringList &unisexNames()
{
    static const QStringList names = {
        QStringLiteral("саша"), QStringLiteral("женя"), QStringLiteral("валя"),
        QStringLiteral("шура"), QStringLiteral("слава"),
    };
    return names;
}

// Women's names ending in -ь or a consonant.
const QStringList &femaleNamesNotInA()
{
    static const QStringList names = {
        QStringLiteral("любовь"), QStringLiteral("нинель"), QStringLiteral("адель"),
        QStringLiteral("эсфирь"), QStringLiteral("юдифь"),  QStringLiteral("руфь"),
        QStringLiteral("рахиль"), QStringLiteral("ассоль"), QStringLiteral("айгуль"),
        QStringLiteral("гузель"), QStringLiteral("гюзель"), QStringLiteral("жизель"),
        QStringLiteral("изабель"), QStringLiteral("кармен"), QStringLiteral("ирэн"),
        QStringLiteral("элизабет"), QStringLiteral("рут"),  QStringLiteral("эстер"),
        QStringLiteral("жаклин"), QStringLiteral("кэтрин"), QStringLiteral("маргарет"),
    };
    return names;
}

// Words that stand in a surname without being declined: фон Штейн, де Вит.
const QStringList &particles()
{
    static const QStringList words = {
        QStringLiteral("фон"), QStringLiteral("ван"), QStringLiteral("дер"),
        QStringLiteral("де"),  QStringLiteral("ди"),  QStringLiteral("да"),
        QStringLiteral("дю"),  QStringLiteral("ла"),  QStringLiteral("ле"),
        QStringLiteral("дель"), QStringLiteral("эль"), QStringLiteral("аль"),
        QStringLiteral("бен"), QStringLiteral("ибн"),
    };
    return words;
}

bool isPatronymicMarker(const QString &lower)
{
    static const QStringList markers = {
        QStringLiteral("оглы"), QStringLiteral("кызы"), QStringLiteral("улы"),
        QStringLiteral("уулу"), QStringLiteral("гызы"),
    };
    return markers.contains(lower);
}

bool isCyrillicLetter(QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF && c.isLetter(); }

// Lower case with ё read as е, which is how the rules are written.
QString normalised(const QString &word)
{
    QString s = word.toLower();
    s.replace(QChar(0x0451), QChar(0x0435));
    return s;
}

bool isAllUpper(const QString &word)
{
    int letters = 0;
    for (QChar c : word) {
        if (!c.isLetter())
            continue;
        if (!c.isUpper())
            return false;
        ++letters;
    }
    return letters >= 2;
}

// `stem` written with the capitals of `original`, letter by letter.
QString withCaseOf(const QString &stem, const QString &original)
{
    QString out = stem;
    for (qsizetype i = 0; i < out.size() && !original.isEmpty(); ++i) {
        const QChar model = original[qMin(i, original.size() - 1)];
        out[i] = model.isUpper() ? out[i].toUpper() : out[i].toLower();
    }
    return out;
}

unsigned partBit(NamePart part)
{
    switch (part) {
    case NamePart::Surname: return S;
    case NamePart::GivenName: return G;
    case NamePart::Patronymic: return P;
    }
    return 0;
}

QString ending(const Endings &endings, int caseNo, bool upper)
{
    const QString e = QString::fromUtf8(endings.e[caseNo - 2]);
    return upper ? e.toUpper() : e;
}

// One hyphen-free word.
QString declineSimple(const QString &word, NamePart part, Sex sex, int caseNo)
{
    if (word.size() < 2 || !isCyrillicLetter(word.back()))
        return word;
    const QString norm = normalised(word);
    if (part == NamePart::Surname && particles().contains(norm))
        return word;
    const bool upper = isAllUpper(word);

    if (part == NamePart::GivenName) {
        for (const StemChange &sc : kStemChanges) {
            if (norm == QString::fromUtf8(sc.name))
                return withCaseOf(QString::fromUtf8(sc.stem), word) + ending(*sc.endings, caseNo, upper);
        }
    }

    const unsigned bit = partBit(part);
    const unsigned sexBit = sex == Sex::Male ? M : F;
    for (const Rule &rule : rules()) {
        if (!(rule.parts & bit) || !(rule.sexes & sexBit))
            continue;
        for (const QString &suf : rule.suffixes) {
            if (!norm.endsWith(suf) || norm.size() - suf.size() < rule.minStem)
                continue;
            if (!rule.endings)
                return word;
            return word.left(word.size() - rule.cut) + ending(*rule.endings, caseNo, upper);
        }
    }
    return word;
}

// A word counts as showing the sex only when its form leaves no doubt.
enum class Hint { None, Male, Female };

Hint hintFromPatronymic(const QString &norm)
{
    if (norm == QStringLiteral("оглы") || norm == QStringLiteral("улы") || norm == QStringLiteral("уулу"))
        return Hint::Male;
    if (norm == QStringLiteral("кызы") || norm == QStringLiteral("гызы"))
        return Hint::Female;
    if (norm.endsWith(QStringLiteral("ич")))
        return Hint::Male;
    if (norm.endsWith(QStringLiteral("вна")) || norm.endsWith(QStringLiteral("чна")))
        return Hint::Female;
    return Hint::None;
}

// Names in -а/-я are women's and names in a consonant, -й or -ь men's, but
// for the listed exceptions; a name in another vowel (Нино, Хосе) or a short
// form both sexes use leaves the question to the surname.
Hint hintFromGivenName(const QString &norm)
{
    if (norm.isEmpty() || !isCyrillicLetter(norm.back()) || unisexNames().contains(norm))
        return Hint::None;
    if (maleNamesInA().contains(norm))
        return Hint::Male;
    if (femaleNamesNotInA().contains(norm))
        return Hint::Female;
    static const QString otherVowels = QStringLiteral("еиоуыэюъ");
    if (otherVowels.contains(norm.back()))
        return Hint::None;
    if (norm.endsWith(QChar(0x0430)) || norm.endsWith(QChar(0x044F))) // а, я
        return Hint::Female;
    return Hint::Male;
}

Hint hintFromSurname(const QString &norm)
{
    for (const QString &part : norm.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        for (const char *s : {"ова", "ева", "ина", "ына", "ая", "яя"})
            if (part.endsWith(QString::fromUtf8(s)) && part.size() > 3)
                return Hint::Female;
        for (const char *s : {"ов", "ев", "ин", "ын", "ий", "ый", "ой"})
            if (part.endsWith(QString::fromUtf8(s)) && part.size() > 3)
                return Hint::Male;
    }
    return Hint::None;
}

// The words of a full name, each with where it stands in the text.
struct Word {
    qsizetype start;
    qsizetype length;
};

QString textOf(const QString &fio, const Word &w) { return fio.mid(w.start, w.length); }

struct Layout {
    QList<Word> surname;    // a surname may be several words (фон Штейн)
    QList<Word> given;      // zero or one
    QList<Word> patronymic; // zero, one, or two with "оглы"/"кызы"
};

Layout layoutOf(const QString &fio)
{
    QList<Word> words;
    for (qsizetype i = 0; i < fio.size();) {
        if (fio[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < fio.size() && !fio[j].isSpace())
            ++j;
        words.append({i, j - i});
        i = j;
    }

    Layout layout;
    const qsizetype n = words.size();
    if (n >= 3 && isPatronymicMarker(normalised(textOf(fio, words[n - 1])))) {
        layout.patronymic = words.mid(n - 2);
        layout.given = words.mid(n - 3, 1);
        layout.surname = words.mid(0, n - 3);
    } else if (n >= 3) {
        layout.patronymic = words.mid(n - 1);
        layout.given = words.mid(n - 2, 1);
        layout.surname = words.mid(0, n - 2);
    } else if (n == 2 && hintFromPatronymic(normalised(textOf(fio, words[1]))) != Hint::None) {
        // "<surname>  <patronymic>": the given name is missing, not the patronymic.
        layout.surname = words.mid(0, 1);
        layout.patronymic = words.mid(1, 1);
    } else {
        layout.surname = words.mid(0, 1);
        layout.given = words.mid(1, 1);
    }
    return layout;
}

Sex sexOf(const QString &fio, const Layout &layout)
{
    if (!layout.patronymic.isEmpty()) {
        const Hint h = hintFromPatronymic(normalised(textOf(fio, layout.patronymic.back())));
        if (h != Hint::None)
            return h == Hint::Male ? Sex::Male : Sex::Female;
    }
    const QString given = layout.given.isEmpty() ? QString() : normalised(textOf(fio, layout.given.front()));
    Hint h = hintFromGivenName(given);
    if (h == Hint::None && !layout.surname.isEmpty())
        h = hintFromSurname(normalised(textOf(fio, layout.surname.back())));
    return h == Hint::Female ? Sex::Female : Sex::Male;
}

} // namespace

QString declineNamePart(const QString &word, NamePart part, Sex sex, int caseNo)
{
    if (caseNo < 2 || caseNo > 6 || word.contains(QLatin1Char('.')))
        return word;
    // Each part of a double-barrelled word declines on its own: Иванова-Петрова.
    QStringList parts = word.split(QLatin1Char('-'));
    for (QString &p : parts)
        p = declineSimple(p, part, sex, caseNo);
    return parts.join(QLatin1Char('-'));
}

Sex sexOfFio(const QString &fio) { return sexOf(fio, layoutOf(fio)); }

int declineFio(const QString &fio, int caseNo, QString &out)
{
    if (caseNo < 1 || caseNo > 6) {
        out.clear();
        return -1;
    }
    out = fio;
    if (caseNo == 1)
        return 0;

    const Layout layout = layoutOf(fio);
    const Sex sex = sexOf(fio, layout);

    struct Job {
        Word word;
        NamePart part;
    };
    QList<Job> jobs;
    for (const Word &w : layout.surname)
        jobs.append({w, NamePart::Surname});
    for (const Word &w : layout.given)
        jobs.append({w, NamePart::GivenName});
    // A patronymic of two words ("Гусейн оглы") is the father's name in a form
    // of its own and does not decline.
    if (layout.patronymic.size() == 1)
        jobs.append({layout.patronymic.front(), NamePart::Patronymic});

    // Replace from the end so that the earlier positions stay valid.
    for (qsizetype i = jobs.size() - 1; i >= 0; --i) {
        const Job &job = jobs[i];
        out.replace(job.word.start, job.word.length,
                    declineNamePart(textOf(fio, job.word), job.part, sex, caseNo));
    }
    return 0;
}

} // namespace padeg
