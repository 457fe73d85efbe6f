#include "rtftemplate.h"
#include "filemode.h"

#include "codepage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

namespace rtf {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups whose text is no text of the document.
const QSet<QByteArray> &hiddenDestinations()
{
    static const QSet<QByteArray> s{"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                    "themedata", "colorschememapping", "latentstyles", "datastore",
                                    "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator",
                                    "mmathPr", "fldinst", "bkmkstart", "bkmkend", "filetbl", "revtbl",
                                    "pgdsctbl", "xe", "tc", "nonshppict", "objdata", "shpinst"};
    return s;
}

QChar decodeByte(unsigned char b, int codePage)
{
    if (b < 0x80)
        return QChar(b);
    if (codePage == 1251)
        return cp::fromCp1251(QByteArray(1, char(b))).at(0);
    return QChar(b); // 1252 and others: close enough to Latin-1 for searching
}

// Where a control word ends right before `pos` (no delimiter after it), a
// letter, digit, blank or minus placed at `pos` would be read as part of it.
bool controlWordEndsAt(const QByteArray &d, int pos)
{
    int i = pos - 1;
    while (i >= 0 && isDigit(d[i]))
        --i;
    if (i >= 0 && d[i] == '-')
        --i;
    const int lettersEnd = i;
    while (i >= 0 && isLetter(d[i]))
        --i;
    if (i == lettersEnd || i < 0 || d[i] != '\\')
        return false;
    int slashes = 0;
    for (int k = i; k >= 0 && d[k] == '\\'; --k)
        ++slashes;
    return slashes % 2 == 1;
}

bool needsDelimiter(char next)
{
    return isLetter(next) || isDigit(next) || next == ' ' || next == '-';
}

} // namespace

Document::Document(const QByteArray &data)
{
    setData(data);
}

void Document::setData(const QByteArray &data)
{
    m_data = data;
    m_searchFrom = 0;
    m_inserted.clear();
    m_codePage = 1252;
    const int at = m_data.indexOf("\\ansicpg");
    if (at >= 0) {
        int i = at + 8, cp = 0;
        while (i < m_data.size() && isDigit(m_data[i]))
            cp = cp * 10 + (m_data[i++] - '0');
        if (cp > 0)
            m_codePage = cp;
    }
}

bool Document::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    setData(f.readAll());
    return true;
}

bool Document::save(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(m_data) == m_data.size() && f.flush();
}

QVector<Document::Char> Document::scan() const
{
    struct State {
        int uc = 1;
        bool hidden = false;
    };
    QVector<State> stack{State()};
    QVector<Char> out;
    const QByteArray &d = m_data;
    const int n = d.size();
    bool groupStart = false;
    auto put = [&](QChar ch, int start, int end) {
        if (!stack.last().hidden)
            out.push_back(Char{ch, start, end});
    };
    int i = 0;
    while (i < n) {
        const char c = d[i];
        if (c == '{') {
            stack.push_back(stack.last());
            groupStart = true;
            ++i;
            continue;
        }
        const bool first = groupStart;
        groupStart = false;
        if (c == '}') {
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            put(decodeByte(uchar(c), m_codePage), i, i + 1);
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const char nc = d[i + 1];
        if (nc == '\'') {
            const int hi = i + 2 < n ? hexValue(d[i + 2]) : -1;
            const int lo = i + 3 < n ? hexValue(d[i + 3]) : -1;
            if (hi >= 0 && lo >= 0)
                put(decodeByte(uchar(hi * 16 + lo), m_codePage), i, i + 4);
            i += 4;
            continue;
        }
        if (nc == '\\' || nc == '{' || nc == '}') {
            put(QChar(nc), i, i + 2);
            i += 2;
            continue;
        }
        if (nc == '~') {
            put(QChar(0x00A0), i, i + 2);
            i += 2;
            continue;
        }
        if (nc == '_') {
            put(QChar(0x2011), i, i + 2);
            i += 2;
            continue;
        }
        if (nc == '*') {
            stack.last().hidden = true;
            i += 2;
            continue;
        }
        if (nc == '\n' || nc == '\r') {
            put(QLatin1Char('\n'), -1, -1);
            i += 2;
            continue;
        }
        if (!isLetter(nc)) {
            i += 2; // \- \: \| and the like: nothing to read
            continue;
        }
        // A control word with an optional numeric parameter and delimiter.
        int j = i + 1;
        while (j < n && isLetter(d[j]))
            ++j;
        const QByteArray word = d.mid(i + 1, j - i - 1);
        bool hasParam = false;
        int param = 0;
        bool negative = false;
        if (j < n && d[j] == '-' && j + 1 < n && isDigit(d[j + 1])) {
            negative = true;
            ++j;
        }
        while (j < n && isDigit(d[j])) {
            hasParam = true;
            param = param * 10 + (d[j] - '0');
            ++j;
        }
        if (negative)
            param = -param;
        if (j < n && d[j] == ' ')
            ++j;
        if (word == "u" && hasParam) {
            // The fallback characters after \uN belong to it.
            int k = j;
            for (int skip = stack.last().uc; skip > 0 && k < n; --skip) {
                if (d[k] == '{' || d[k] == '}')
                    break;
                if (d[k] == '\\' && k + 1 < n && d[k + 1] == '\'')
                    k += 4;
                else if (d[k] == '\\' && k + 1 < n && isLetter(d[k + 1])) {
                    ++k;
                    while (k < n && isLetter(d[k]))
                        ++k;
                    while (k < n && (isDigit(d[k]) || d[k] == '-'))
                        ++k;
                    if (k < n && d[k] == ' ')
                        ++k;
                } else if (d[k] == '\\')
                    k += 2;
                else
                    ++k;
            }
            put(QChar(ushort(param < 0 ? param + 65536 : param)), i, qMin(k, n));
            i = qMin(k, n);
            continue;
        }
        if (word == "uc" && hasParam)
            stack.last().uc = param;
        else if (word == "bin" && hasParam)
            j += param;
        else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "cell"
                 || word == "row")
            put(QLatin1Char('\n'), -1, -1);
        else if (word == "tab")
            put(QLatin1Char('\t'), -1, -1);
        else if (first && hiddenDestinations().contains(word))
            stack.last().hidden = true;
        i = j;
    }
    return out;
}

QString Document::plainText() const
{
    QString s;
    for (const Char &c : scan())
        s += c.ch;
    return s;
}

QByteArray Document::encode(const QString &text, int codePage)
{
    QByteArray out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}')) {
            out += '\\';
            out += char(u);
        } else if (ch == QLatin1Char('\n')) {
            out += "\\par ";
        } else if (ch == QLatin1Char('\t')) {
            out += "\\tab ";
        } else if (ch == QLatin1Char('\r')) {
            continue;
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (codePage == 1251 && cp::cp1251Byte(ch) >= 0) {
            out += "\\'" + QByteArray::number(cp::cp1251Byte(ch), 16).rightJustified(2, '0');
        } else {
            // One fallback character, whatever \uc the place has set.
            out += "{\\uc1\\u" + QByteArray::number(short(u)) + "?}";
        }
    }
    return out;
}

bool Document::isInserted(int byte) const
{
    for (const auto &r : m_inserted)
        if (byte >= r.first && byte < r.second)
            return true;
    return false;
}

void Document::shiftInserted(int from, int delta)
{
    for (auto &r : m_inserted)
        if (r.first >= from) {
            r.first += delta;
            r.second += delta;
        }
}

bool Document::replaceNext(const QString &find, const QString &value)
{
    if (find.isEmpty())
        return false;
    const QVector<Char> chars = scan();
    QString visible;
    visible.reserve(chars.size());
    for (const Char &c : chars)
        visible += c.ch;
    // A match must lie behind the search position, wholly in the document's
    // own text, and not over a break (which has no bytes of its own).
    auto usable = [&](int at) {
        if (chars[at].start < m_searchFrom)
            return false;
        for (int k = at; k < at + find.size(); ++k)
            if (chars[k].start < 0 || isInserted(chars[k].start))
                return false;
        return true;
    };
    int at = visible.indexOf(find);
    while (at >= 0 && !usable(at))
        at = visible.indexOf(find, at + 1);
    if (at < 0)
        return false;

    // Remove the placeholder's characters from the last to the first, so the
    // earlier positions stay valid; control words between them stay.
    for (int k = at + find.size() - 1; k >= at; --k) {
        const Char &c = chars[k];
        m_data.remove(c.start, c.end - c.start);
        shiftInserted(c.end, -(c.end - c.start));
        if (k != at && c.start < m_data.size() && controlWordEndsAt(m_data, c.start)
            && needsDelimiter(m_data[c.start])) {
            m_data.insert(c.start, ' ');
            shiftInserted(c.start, 1);
        }
    }
    const int pos = chars[at].start;
    QByteArray coded = encode(value, m_codePage);
    const char next = !coded.isEmpty() ? coded[0] : (pos < m_data.size() ? m_data[pos] : '\0');
    if (controlWordEndsAt(m_data, pos) && needsDelimiter(next))
        coded.prepend(' ');
    m_data.insert(pos, coded);
    shiftInserted(pos, int(coded.size()));
    if (!coded.isEmpty())
        m_inserted.push_back({pos, pos + int(coded.size())});
    m_searchFrom = pos + int(coded.size());
    return true;
}

int Document::replaceAll(const QString &find, const QString &value)
{
    goToStart();
    int count = 0;
    while (replaceNext(find, value))
        ++count;
    return count;
}

int Document::removeSentencesWith(const QString &mark)
{
    if (mark.isEmpty())
        return 0;
    int removed = 0;
    for (;;) {
        const QVector<Char> chars = scan();
        QString visible;
        visible.reserve(chars.size());
        for (const Char &c : chars)
            visible += c.ch;
        int at = visible.indexOf(mark);
        while (at >= 0 && (chars[at].start < 0 || isInserted(chars[at].start)))
            at = visible.indexOf(mark, at + 1);
        if (at < 0)
            return removed;
        // The sentence starts after the full stop (or the break) before the
        // mark and ends with the first full stop after it; the blanks after
        // it go with it.
        int from = at;
        while (from > 0 && chars[from - 1].start >= 0 && visible[from - 1] != QLatin1Char('.')
               && visible[from - 1] != QLatin1Char('!') && visible[from - 1] != QLatin1Char('?'))
            --from;
        while (from < at && visible[from].isSpace())
            ++from;
        int to = at + int(mark.size());
        while (to < visible.size() && chars[to].start >= 0 && visible[to] != QLatin1Char('.'))
            ++to;
        if (to < visible.size() && chars[to].start >= 0)
            ++to; // the full stop
        while (to < visible.size() && chars[to].start >= 0 && visible[to].isSpace())
            ++to;
        for (int k = to - 1; k >= from; --k) {
            const Char &c = chars[k];
            if (c.start < 0)
                continue;
            m_data.remove(c.start, c.end - c.start);
            shiftInserted(c.end, -(c.end - c.start));
            if (m_searchFrom > c.start)
                m_searchFrom = std::max(c.start, m_searchFrom - (c.end - c.start));
            if (c.start < m_data.size() && controlWordEndsAt(m_data, c.start) && needsDelimiter(m_data[c.start])) {
                m_data.insert(c.start, ' ');
                shiftInserted(c.start, 1);
            }
        }
        ++removed;
    }
}

QStringList Document::marksLeft() const
{
    static const QRegularExpression mark(QStringLiteral("\\[(?:s\\d+(?:_\\d+)?|u\\d+|j\\d+)\\]"));
    const QVector<Char> chars = scan();
    QString visible;
    visible.reserve(chars.size());
    for (const Char &c : chars)
        visible += c.ch;
    QStringList out;
    auto it = mark.globalMatch(visible);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool own = true;
        for (int k = int(m.capturedStart()); k < m.capturedEnd(); ++k)
            own = own && chars[k].start >= 0 && !isInserted(chars[k].start);
        if (own)
            out << m.captured();
    }
    return out;
}

int Document::clearMarks()
{
    int removed = 0;
    // Removing a mark can join its neighbours into a new one ("[s[s1]1]"):
    // go on until none is left or nothing more can be removed.
    for (;;) {
        const QStringList left = marksLeft();
        if (left.isEmpty())
            break;
        int before = removed;
        for (const QString &m : left) {
            goToStart();
            if (replaceNext(m, QString()))
                ++removed;
        }
        if (removed == before)
            break;
    }
    goToStart();
    return removed;
}

namespace {
int g_writeFaults = 0;
std::function<void(const char *)> g_writeStepHook;

void writeStep(const char *step)
{
    if (g_writeStepHook)
        g_writeStepHook(step);
}

// Temporary files of writers that were killed between writing and renaming.
void removeOrphans(const QString &folder, const QString &stem)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".") + stem + QStringLiteral("_*.tmp")},
                                            QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        if (QFileInfo(dir.filePath(name)).lastModified().toUTC() < before)
            QFile::remove(dir.filePath(name));
}
} // namespace

void setWriteStepHook(std::function<void(const char *step)> hook)
{
    g_writeStepHook = std::move(hook);
}

WriteFault::WriteFault()
{
    ++g_writeFaults;
}

WriteFault::~WriteFault()
{
    --g_writeFaults;
}

QString writeNumbered(const QByteArray &data, const QString &folder, const QString &stem, const QDate &day,
                      QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder));
    removeOrphans(folder, stem);
    QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral(".") + stem + QStringLiteral("_XXXXXX.tmp")));
    if (!tmp.open())
        return fail(QStringLiteral("Не удалось записать файл в папку ") + QDir::toNativeSeparators(folder));
    const bool written = g_writeFaults == 0 && tmp.write(data) == data.size() && tmp.flush();
    if (!written)
        return fail(QStringLiteral("Не удалось записать файл в папку ") + QDir::toNativeSeparators(folder));
    tmp.close();
    // The document is the user's like any other file: not the temporary's
    // private mode.
    files::giveUsualMode(tmp.fileName());
    writeStep("temporary");
    // The rename refuses an existing target, so a name another writer took
    // after our search is never replaced: search again and take the next.
    for (int attempt = 0; attempt <= 1001; ++attempt) {
        const QString name = freeNumberedName(folder, stem, day, QStringLiteral(".rtf"));
        if (name.isEmpty())
            return fail(QStringLiteral("Нет свободного имени файла в папке ") + QDir::toNativeSeparators(folder));
        if (tmp.rename(name)) {
            tmp.setAutoRemove(false);
            writeStep("renamed");
            return name;
        }
        if (!QFileInfo::exists(name))
            return fail(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(name));
    }
    return fail(QStringLiteral("Нет свободного имени файла в папке ") + QDir::toNativeSeparators(folder));
}

QString freeNumberedName(const QString &folder, const QString &stem, const QDate &day, const QString &suffix)
{
    const QDir dir(folder);
    const QString date = day.toString(QStringLiteral("dd.MM.yyyy"));
    for (int n = 0; n <= 1000; ++n) {
        const QString name = stem + QLatin1Char('_') + date + QLatin1Char('_') + QString::number(n) + suffix;
        if (!QFileInfo::exists(dir.filePath(name)))
            return dir.filePath(name);
    }
    return QString();
}

QString fillTemplate(const QString &templatePath, const QString &folder, const QString &stem,
                     const QList<QPair<QString, QString>> &values, QString *error, const QDate &day,
                     bool *templateRefused, const QStringList &sentencesLeftOut)
{
    if (templateRefused)
        *templateRefused = false;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    auto refuse = [&](const QString &text) {
        if (templateRefused)
            *templateRefused = true;
        return fail(text);
    };
    Document doc;
    if (!doc.load(templatePath))
        return refuse(QStringLiteral("Не удалось прочитать шаблон документа ") + QDir::toNativeSeparators(templatePath));
    if (!doc.data().trimmed().startsWith("{\\rtf"))
        return refuse(QStringLiteral("Шаблон документа ") + QDir::toNativeSeparators(templatePath)
                      + QStringLiteral(" не является файлом RTF"));
    for (const QString &mark : sentencesLeftOut)
        doc.removeSentencesWith(mark);
    for (const auto &pair : values) {
        doc.goToStart();
        doc.replaceNext(pair.first, pair.second);
    }
    // A mark the values do not fill (a template may hold more than the
    // document has to say) would print as it stands: it is taken out.
    doc.clearMarks();
    return writeNumbered(doc.data(), folder, stem, day, error);
}

} // namespace rtf
