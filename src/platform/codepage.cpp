/*
 * Converts between Unicode text and the single-byte pages 1251 and 866 with two tables of their
 * upper halves; bytes below 0x80 are ASCII in both. Decoding indexes a table directly, while
 * encoding looks characters up in a reversed map built on first use. Both encoders compose the
 * text first and give one byte for a character, which fixedWidth relies on when it counts
 * characters as bytes. The 866 encoder also tries a nearest character before '?', and cp866Lacks
 * runs that same encoder to gather what was replaced.
 */
#include "codepage.h"

#include <array>
#include <unordered_map>

namespace cp {
namespace {

// Upper halves (0x80..0xFF) as Unicode code points; 0 marks an unassigned byte.
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Position i holds byte 0x80 + i, so U+0410 at position 64 of the 1251 table maps back to 0xC0.
// Zero entries are skipped: otherwise U+0000 would gain the unassigned byte 0x98.
std::unordered_map<char16_t, char> reverse(const std::array<char16_t, 128> &table)
{
    std::unordered_map<char16_t, char> map;
    for (int i = 0; i < 128; ++i)
        if (table[i])
            map.emplace(table[i], char(0x80 + i));
    return map;
}

// Whether text[i] starts a surrogate pair (one character outside the BMP).
bool pairAt(const QString &text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

QByteArray encode(const QString &raw, const std::unordered_map<char16_t, char> &map)
{
    const QString text = composed(raw);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // For a pair, u keeps the high half, which no table has, so skipping the low half leaves
        // one '?' for the whole character.
        if (pairAt(text, i))
            ++i;
        auto it = map.find(u);
        out.append(it == map.end() ? '?' : it->second);
    }
    return out;
}

QString decode(const QByteArray &bytes, const std::array<char16_t, 128> &table)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // A plain char may be signed, and a byte such as 0xC0 would then be negative and pass for
        // ASCII.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.append(QChar(b));
        else
            out.append(QChar(table[b - 0x80] ? table[b - 0x80] : char16_t(0xFFFD)));
    }
    return out;
}

const std::unordered_map<char16_t, char> &map1251()
{
    // The static is built once, even with several threads calling first, and callers can compare
    // an iterator with end() because each call returns the same map.
    static const auto m = reverse(kCp1251);
    return m;
}

const std::unordered_map<char16_t, char> &map866()
{
    static const auto m = reverse(kCp866);
    return m;
}

// Characters 866 lacks and the 866 character nearest to each.
const std::unordered_map<char16_t, char16_t> &nearest866()
{
    static const std::unordered_map<char16_t, char16_t> m{
        {0x0490, 0x0413}, {0x0491, 0x0433}, // Ґ ґ -> Г г
        {0x0403, 0x0413}, {0x0453, 0x0433}, // Ѓ ѓ -> Г г
        {0x040C, 0x041A}, {0x045C, 0x043A}, // Ќ ќ -> К к
        {0x0406, u'I'},   {0x0456, u'i'},   // І і
        {0x0408, u'J'},   {0x0458, u'j'},   // Ј ј
        {0x0405, u'S'},   {0x0455, u's'},   // Ѕ ѕ
        {0x00AB, u'"'},   {0x00BB, u'"'},   // « »
        {0x201E, u'"'},   {0x201C, u'"'},   {0x201D, u'"'}, {0x201F, u'"'}, // „ “ ” ‟
        {0x2018, u'\''}, {0x2019, u'\''}, {0x201A, u'\''}, {0x201B, u'\''}, // ‘ ’ ‚ ‛
        {0x2039, u'<'},   {0x203A, u'>'},   // ‹ ›
        {0x2010, u'-'},   {0x2011, u'-'},   {0x2012, u'-'}, {0x2013, u'-'}, {0x2014, u'-'}, {0x2015, u'-'},
        {0x00AD, u'-'},   {0x2212, u'-'},   // soft hyphen, minus
        {0x2022, 0x2219},                   // bullet -> bullet operator
        {0x2007, u' '},   {0x2009, u' '},   {0x202F, u' '}, {0x2002, u' '}, {0x2003, u' '}, // spaces
    };
    return m;
}

// One 866 byte per UTF-16 unit; `lacking` gathers what could not be written
// as itself.
QByteArray encode866(const QString &raw, QString *lacking)
{
    const QString text = composed(raw);
    const auto &map = map866();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // An exact byte comes first, so only characters 866 really lacks reach the substitutes and
        // are gathered in lacking.
        if (auto it = map.find(u); it != map.end()) {
            out.append(it->second);
            continue;
        }
        QString missing(ch);
        if (pairAt(text, i)) {
            // One character outside the BMP is one unknown character, not two.
            missing += text[++i];
            out.append('?');
        } else if (auto n = nearest866().find(u); n != nearest866().end()) {
            // A target of nearest866 must be ASCII or in the 866 table, else map.at throws. U+0490
            // goes to U+0413 and from there to byte 0x83.
            out.append(n->second < 0x80 ? char(n->second) : map.at(n->second));
        } else {
            out.append('?');
        }
        // Substituted characters are gathered as well as those written as '?', each of them once.
        // The null from toCp866 skips this.
        if (lacking && !lacking->contains(missing))
            *lacking += missing;
    }
    return out;
}

} // namespace

QString composed(const QString &text)
{
    // Most texts are plain ASCII and Cyrillic, already composed.
    bool plain = true;
    // Combining marks start at U+0300 and the Cyrillic ones at U+0483; characters below the first,
    // or from U+0400 up to the second, stay as they are under NFC. Another character, even one
    // like U+2116, just sends the text through normalisation.
    for (QChar ch : text)
        if (ch.unicode() >= 0x0300 && !(ch.unicode() >= 0x0400 && ch.unicode() < 0x0483)) {
            plain = false;
            break;
        }
    return plain ? text : text.normalized(QString::NormalizationForm_C);
}

QString fixedWidth(const QString &text, int width)
{
    if (width <= 0)
        return QString();
    const QString c = composed(text);
    QString out;
    out.reserve(width);
    int chars = 0;
    // i counts UTF-16 units and chars counts characters, so a pair moves i twice but chars once
    // and is not cut in half. With width 4, "ab" gets two spaces and "abcde" becomes "abcd".
    for (qsizetype i = 0; i < c.size() && chars < width; ++i, ++chars) {
        out += c[i];
        if (pairAt(c, i))
            out += c[++i];
    }
    if (chars < width)
        out += QString(width - chars, QLatin1Char(' '));
    return out;
}

QByteArray toCp1251(const QString &text) { return encode(text, map1251()); }
QString fromCp1251(const QByteArray &bytes) { return decode(bytes, kCp1251); }
QByteArray toCp866(const QString &text) { return encode866(text, nullptr); }

QString cp866Lacks(const QString &text)
{
    QString lacking;
    encode866(text, &lacking);
    return lacking;
}
QString fromCp866(const QByteArray &bytes) { return decode(bytes, kCp866); }

// The character is looked up as it stands, without composing, and half of a surrogate pair gives
// -1. The cast to unsigned char matters: U+044F is byte 0xFF, which as a signed char would be -1,
// the answer for a missing character.
int cp1251Byte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return u;
    auto it = map1251().find(u);
    return it == map1251().end() ? -1 : static_cast<unsigned char>(it->second);
}

} // namespace cp
