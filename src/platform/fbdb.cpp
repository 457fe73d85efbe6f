/*
 * Runs SQL on Firebird databases through the client library's interfaces and turns its message
 * buffers into Value objects and back. A Query translates named parameters into "?", prepares its
 * text, writes the inputs into a buffer, runs and keeps the rows, while a StoredProc first reads
 * the declared inputs from the system tables and then drives an inner Query. Calls to the server
 * run inside guarded, which turns a library exception into an Error. Databases, transactions,
 * queries and procedures list one another by plain pointer, so each destructor takes its object
 * out of the others. A metadata change releases the prepared statements and raises a counter by
 * which a StoredProc sees that its call is stale.
 */
#include "fbdb.h"
#include "childfiles.h"

#include <firebird/Interface.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <limits>
#include <cerrno>
#include <optional>

#ifdef __linux__
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <fcntl.h>
#include <cstdlib>
#endif

using namespace Firebird;

namespace fb {
namespace {

IMaster *master() { return fb_get_master_interface(); }

IUtil *util() { return master()->getUtilInterface(); }

// The message is formatted into a fixed buffer, so a long chain of errors is limited to what fits
// in 2048 bytes.
QString statusText(IStatus *st)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, st);
    return QString::fromUtf8(buf).trimmed();
}

// A status vector is a list of kind and value pairs; the code counts only when the very first pair
// is an isc_arg_gds one, otherwise the result is 0.
qint64 firstGds(IStatus *st)
{
    const intptr_t *v = st->getErrors();
    if (v && v[0] == isc_arg_gds)
        return v[1];
    return 0;
}

// Every isc_arg_gds code of a status vector, in order; an operating
// system's error number (what the server's file call met) as its negative.
QVector<qint64> allGds(IStatus *st)
{
    // Server codes are positive, so negating the system's numbers keeps both in one list without
    // confusion: a vector of gds code A, a string, unix error 2 and the end mark gives A, -2.
    // isFileExisting relies on this sign.
    QVector<qint64> out;
    const intptr_t *v = st->getErrors();
    while (v && v[0] != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            out << v[1];
        else if (kind == isc_arg_unix || kind == isc_arg_win32)
            out << -qint64(v[1]);
        // Each argument is a kind and a value, except the counted strings.
        v += kind == isc_arg_cstring ? 3 : 2;
    }
    return out;
}

// Wraps a status so that a call throws our Error with the server's message.
class Status {
public:
    // The wrapper throws FbException as soon as a call leaves an error in the status, so callers
    // test no return codes; a Status is therefore used inside guarded.
    Status() : m_st(master()->getStatus()), m_wrap(m_st) {}
    ~Status() { m_st->dispose(); }
    // A copy would dispose the same status twice.
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    // Overloaded so that "&st" gives an interface call the wrapper it expects, not the address of
    // this object.
    ThrowStatusWrapper *operator&() { return &m_wrap; }

private:
    // Declared before m_wrap because members are initialised in this order and the wrapper is
    // built from this pointer.
    IStatus *m_st;
    ThrowStatusWrapper m_wrap;
};

// Runs f and rethrows a library exception as Error with the message, the first code, the SQL code
// and the full list of codes. Other exceptions, such as an Error thrown inside f or by a caller's
// callback, pass through unchanged.
template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const FbException &e) {
        // A Status made inside f is already gone when this handler runs, so everything is read
        // from the status the exception carries.
        IStatus *st = e.getStatus();
        throw Error(statusText(st), firstGds(st), int(isc_sqlcode(st->getErrors())), allGds(st));
    }
}

// Releases an interface when the scope is left by an exception; release()
// hands it over on the normal path.
template <typename T>
struct Releasing {
    // Owned while not null; the destructor gives up one reference.
    T *p = nullptr;
    explicit Releasing(T *x = nullptr) : p(x) {}
    ~Releasing() { if (p) p->release(); }
    // Two holders of one pointer would release it twice.
    Releasing(const Releasing &) = delete;
    Releasing &operator=(const Releasing &) = delete;
    T *operator->() const { return p; }
    // Gives the pointer up without releasing it. Needed after a successful close or detach, which
    // frees the interface itself; a release on top of that would touch freed memory.
    T *take() { T *x = p; p = nullptr; return x; }
};

// A blob being read or written: cancelled (and so freed) unless closed.
class BlobHandle {
public:
    explicit BlobHandle(IBlob *b) : m_b(b) {}
    ~BlobHandle()
    {
        // Null after a successful close, so nothing is left to cancel.
        if (!m_b)
            return;
        // This wrapper records an error and does not throw: the destructor may run while another
        // exception is on its way, and a second one would end the program.
        IStatus *s = master()->getStatus();
        CheckStatusWrapper w(s);
        m_b->cancel(&w); // frees the interface when it succeeds
        // A cancel that failed has not freed the interface, so the reference is given up by hand.
        if (w.getState() & IStatus::STATE_ERRORS)
            m_b->release();
        s->dispose();
    }
    BlobHandle(const BlobHandle &) = delete;
    BlobHandle &operator=(const BlobHandle &) = delete;
    IBlob *operator->() const { return m_b; }
    void close(ThrowStatusWrapper *st)
    {
        // If this throws, m_b is still set and the destructor cancels the blob; the pointer is
        // cleared only after success.
        m_b->close(st); // frees the interface
        m_b = nullptr;
    }

private:
    IBlob *m_b;
};

// A value that cannot be written into its parameter; the caller adds which
// parameter it was, so the label is made only when something is wrong.
struct ValueError {
    // Only the reason; writeInputs and run put "Параметр ...: " before it and throw the whole as
    // Error.
    QString text;
};

// Letters of any alphabet count, so a parameter name may be Cyrillic. translateRange uses this to
// find where a name ends, skipQuoted to see whether a q belongs to a longer word.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

// Where a string, a q'...' literal, a quoted name or a comment starting at i
// ends (the index after it), or -1 when none starts there.
int skipQuoted(const QString &sql, int i)
{
    const int n = sql.size();
    const QChar c = sql[i];
    // A q that ends a longer identifier opens no literal, hence the look at the character before
    // it.
    if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !isIdentChar(sql[i - 1]))) {
        // q'{...}', q'(...)', q'[...]', q'<...>' or q'X...X' with any other X.
        const QChar open = sql[i + 2];
        QChar close = open;
        if (open == '{') close = '}';
        else if (open == '(') close = ')';
        else if (open == '[') close = ']';
        else if (open == '<') close = '>';
        // Only the closing character followed by a quote ends the literal, so a quote inside is
        // plain content: q'{it's}' runs to its final }' and not to the quote after "it".
        for (int j = i + 3; j + 1 < n; ++j)
            if (sql[j] == close && sql[j + 1] == '\'')
                return j + 2;
        // An unfinished literal takes the rest of the text, so nothing in it is read as a
        // parameter.
        return n;
    }
    if (c == '\'' || c == '"') {
        int j = i + 1;
        while (j < n) {
            if (sql[j] == c) {
                // A doubled quote is a quote inside the string. In 'it''s' the pair at indexes 3
                // and 4 is jumped over and the quote at 6 closes, giving 7.
                if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
        // The index of the line break itself is returned, so the break stays in the text after the
        // comment; a comment on the last line runs to the end.
        const int j = sql.indexOf('\n', i);
        return j < 0 ? n : j;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
        const int j = sql.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    return -1;
}

// The next word after blanks and comments from `pos` (upper case), with
// `pos` moved past it; empty when something else comes.
QString nextWord(const QString &sql, int &pos)
{
    const int n = sql.size();
    while (pos < n) {
        if (sql[pos].isSpace()) {
            ++pos;
            continue;
        }
        // Only a dash or a slash can start a comment, so a string or a quoted name is not skipped
        // but ends the search with an empty word. A lone minus or slash gives -1 and ends it too.
        const int e = (sql[pos] == '-' || sql[pos] == '/') ? skipQuoted(sql, pos) : -1;
        if (e < 0)
            break;
        pos = e;
    }
    const int b = pos;
    // Digits and "$" end the word, which is enough for the SQL keywords this is used to recognise.
    while (pos < n && (sql[pos].isLetter() || sql[pos] == '_'))
        ++pos;
    return sql.mid(b, pos - b).toUpper();
}

// Turns ":NAME" placeholders in sql[from, to) outside strings and comments
// into "?", appending to `out` and `names`; stops early at an unbalanced ")"
// when `untilClose` (the input list of EXECUTE BLOCK), returning where.
int translateRange(const QString &sql, int from, int to, QString &out, QStringList &names,
                   bool untilClose)
{
    // The caller has already passed the list's own "(", so inner pairs as in numeric(15,2) go to 1
    // and back to 0, and the ")" that takes the count to -1 is the one closing the list.
    int depth = 0;
    for (int i = from; i < to; ++i) {
        const QChar c = sql[i];
        // Tried before anything else, so a ":" or "?" inside a string or comment is copied as it
        // stands.
        const int e = skipQuoted(sql, i);
        if (e >= 0) {
            out += QStringView(sql).mid(i, e - i);
            // One less than the end, since the loop adds one before the next turn.
            i = e - 1;
        } else if (c == ':' && i + 1 < to && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < to && isIdentChar(sql[j]))
                ++j;
            // A name used twice is listed twice: ":A + :a" becomes "? + ?" with the names A and A,
            // and each mark keeps its own position.
            names << sql.mid(i + 1, j - i - 1).toUpper();
            out += '?';
            i = j - 1;
        } else if (c == '?') {
            // A bare mark gets an empty name, so that names stay in step with the marks; such a
            // parameter can be set by index only.
            names << QString();
            out += c;
        } else {
            if (untilClose) {
                if (c == '(') {
                    ++depth;
                } else if (c == ')' && --depth < 0) {
                    // The closing bracket is not copied; the caller goes on from it.
                    return i;
                }
            }
            out += c;
        }
    }
    return to;
}

// The statement as the server takes it, with its parameters in order. The
// bodies of procedures, triggers, functions and packages go as they stand
// (their ":name" are variables); in EXECUTE BLOCK only the input list holds
// parameters.
QString translateParams(const QString &sql, QStringList &names)
{
    // Cleared first because the routine bodies below return with no parameters at all.
    names.clear();
    int pos = 0;
    const QString w1 = nextWord(sql, pos);
    if (w1 == QLatin1String("CREATE") || w1 == QLatin1String("ALTER") || w1 == QLatin1String("RECREATE")) {
        QString w2 = nextWord(sql, pos);
        // CREATE OR ALTER has two more words before the kind of object.
        if (w2 == QLatin1String("OR")) {
            nextWord(sql, pos); // ALTER
            w2 = nextWord(sql, pos);
        }
        static const QStringList routines = {QStringLiteral("PROCEDURE"), QStringLiteral("TRIGGER"),
                                             QStringLiteral("FUNCTION"), QStringLiteral("PACKAGE")};
        // Other definitions, such as a view, go on to the general translation below.
        if (routines.contains(w2))
            return sql;
    }
    QString out;
    out.reserve(sql.size());
    if (w1 == QLatin1String("EXECUTE")) {
        // A second position, used to look one word ahead for BLOCK without moving the first.
        int p = pos;
        if (nextWord(sql, p) == QLatin1String("BLOCK")) {
            while (p < sql.size() && sql[p].isSpace())
                ++p;
            // All up to the bracket is copied untouched, with any comments before it.
            out += QStringView(sql).left(p);
            if (p < sql.size() && sql[p] == '(') {
                out += '(';
                // For "execute block (a int = :A) as begin b = :a; end" the list becomes "(a int =
                // ?" with the name A; the ")" and the body follow unchanged, so ":a" there remains
                // a variable.
                const int close = translateRange(sql, p + 1, sql.size(), out, names, true);
                p = close;
            }
            // With no input list nothing was translated, and the whole statement goes out as
            // written.
            out += QStringView(sql).mid(p);
            return out;
        }
    }
    translateRange(sql, 0, sql.size(), out, names, false);
    return out;
}

ISC_DATE encodeDate(QDate d) { return util()->encodeDate(d.year(), d.month(), d.day()); }

QDate decodeDate(ISC_DATE v)
{
    unsigned y, m, d;
    util()->decodeDate(v, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

// Firebird counts fractions in ten-thousandths of a second and Qt in thousandths, so 123 ms is
// passed as 1230.
ISC_TIME encodeTime(QTime t)
{
    return util()->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
}

// The division drops the digit finer than a millisecond: 1239 ten-thousandths are read as 123 ms.
QTime decodeTime(ISC_TIME v)
{
    unsigned h, m, s, frac;
    util()->decodeTime(v, &h, &m, &s, &frac);
    return QTime(int(h), int(m), int(s), int(frac / 10));
}

// Dates and times are wall-clock values: kept in UTC, which has no gaps.
QDateTime wallClock(QDate d, QTime t) { return QDateTime(d, t, Qt::UTC); }

// The formats are tried in turn and the first that gives a real date wins; text that fits none
// gives an invalid QDate, which callers test with isValid.
QDate parseDate(const QString &text)
{
    const QString s = text.trimmed();
    for (const char *f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// Seconds may be left out, so "9:05" is 09:05:00. Text that fits no format gives an invalid QTime.
QTime parseTime(const QString &text)
{
    const QString s = text.trimmed();
    for (const char *f : {"HH:mm:ss", "HH:mm:ss.zzz", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-ddTHH:mm:ss", or a date alone.
QDateTime parseDateTime(const QString &text)
{
    const QString s = text.trimmed();
    // The "T" of the ISO form is looked for first, then a blank; what stands before the cut is the
    // date and what follows it the time.
    int cut = s.indexOf('T');
    if (cut < 0)
        cut = s.indexOf(' ');
    // With no time part the result is midnight of that day.
    if (cut < 0) {
        const QDate d = parseDate(s);
        return d.isValid() ? wallClock(d, QTime(0, 0)) : QDateTime();
    }
    const QDate d = parseDate(s.left(cut));
    const QTime t = parseTime(s.mid(cut + 1));
    // Both halves must be good: a proper date with an unreadable time is refused, not cut down to
    // the date.
    return d.isValid() && t.isValid() ? wallClock(d, t) : QDateTime();
}

// Ignores case and returns the first match, so of two columns with the same name the left one is
// found; -1 when there is none.
int columnIndex(const QVector<Column> &cols, const QString &name)
{
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Gives 1 for zero or a negative n. The result fits 64 bits up to n = 18.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Expects the type without its NULL flag, which is how describe stores it and Column::sqlType
// receives it.
bool isNumericType(int type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64 || type == SQL_FLOAT
        || type == SQL_DOUBLE || type == SQL_D_FLOAT;
}

const unsigned kOctets = 1; // the character set of raw bytes

// Where blobs are read from and written to.
struct BlobContext {
    IAttachment *att = nullptr;
    ITransaction *tra = nullptr;
};

QByteArray readBlob(ThrowStatusWrapper *st, const BlobContext &ctx, ISC_QUAD id)
{
    BlobHandle blob(ctx.att->openBlob(st, ctx.tra, &id, 0, nullptr));
    QByteArray out;
    // The size of one read, not a limit on the blob: the loop goes on until the server has no more
    // data.
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        // RESULT_SEGMENT means the segment was longer than the buffer and its rest comes with the
        // next call, so both results add their bytes; any other result ends the loop, and errors
        // throw.
        const int r = blob->getSegment(st, sizeof chunk, chunk, &got);
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
            out.append(chunk, int(got));
        else
            break;
    }
    // Without this explicit close the handle's destructor would cancel the blob.
    blob.close(st);
    return out;
}

ISC_QUAD writeBlob(ThrowStatusWrapper *st, const BlobContext &ctx, const QByteArray &data)
{
    // Filled in by createBlob. The id is tied to the transaction in ctx, so the statement that
    // stores it must run in the same one.
    ISC_QUAD id{};
    BlobHandle blob(ctx.att->createBlob(st, ctx.tra, &id, 0, nullptr));
    // A segment's length is a 16-bit number, so data go in pieces of at most 32000 bytes: 70000
    // bytes are sent as 32000, 32000 and 6000. Empty data make no turn and leave an empty blob,
    // which is not NULL.
    for (int pos = 0; pos < data.size(); pos += 32000) {
        const int n = std::min<int>(32000, data.size() - pos);
        blob->putSegment(st, unsigned(n), data.constData() + pos);
    }
    blob.close(st);
    return id;
}

} // namespace

namespace detail {

// One field of a message, read from its metadata once per prepared statement.
struct Field {
    unsigned type = 0; // without the NULL flag
    // Firebird's way round: -2 for a number with two decimals, 0 for a whole one.
    int scale = 0;
    // In bytes; for SQL_VARYING it leaves out the two-byte count in front of the text.
    unsigned length = 0;
    // From the start of the message, as is nullOffset.
    unsigned offset = 0;
    // Place of a two-byte flag that is non-zero when the value is NULL.
    unsigned nullOffset = 0;
    unsigned charSet = 0;
    // For a blob, 1 means text; readValue returns other blobs as raw bytes.
    int subType = 0;
};

// A prepared statement with what a run needs of its messages, learnt once.
struct Prepared {
    IStatement *stmt = nullptr;
    // The database whose m_prepared list holds the owning query. releaseStatement takes the query
    // off that list, and prepareStatement compares this with the query's present database.
    Database *db = nullptr;
    IMessageMetadata *inMeta = nullptr;
    // What plainMetadata returned, so the messages read through it hold no arrays.
    IMessageMetadata *outMeta = nullptr;
    QVector<Field> in, out;
    // Sized once from the message lengths and reused by each run, so a repeated statement
    // allocates no buffers.
    QByteArray inBuf, outBuf;
    QVector<Column> cols;
    bool isSelect = false;
    bool isDdl = false;
    bool isProcCall = false;
    // The embedded engine reads the input message's layout from its metadata
    // on every execution that passes it; once told, a statement run again
    // with no metadata keeps the layout it learnt. For a per-row call with a
    // hundred inputs that reading was a fifth of the call. A server's
    // connection is always given the metadata.
    bool formatOnce = false;
    // Set once the statement has been run with inMeta's layout. copyRows and insertRows clear it,
    // because they run the statement with rows laid out in another way, and the next ordinary run
    // must pass inMeta again.
    bool inFormatKnown = false;

    ~Prepared()
    {
        // Any of the three may still be null when prepare failed halfway.
        if (outMeta) outMeta->release();
        if (inMeta) inMeta->release();
        if (stmt) stmt->release();
    }
};

} // namespace detail

namespace {

QVector<detail::Field> describe(ThrowStatusWrapper *st, IMessageMetadata *meta)
{
    const unsigned n = meta->getCount(st);
    QVector<detail::Field> out(static_cast<qsizetype>(n));
    for (unsigned i = 0; i < n; ++i) {
        detail::Field &f = out[int(i)];
        // The lowest bit only says that the column may be NULL (496 and 497 are both SQL_LONG); it
        // is cleared so that types can be compared and switched on directly.
        f.type = meta->getType(st, i) & ~1u;
        f.scale = meta->getScale(st, i);
        f.length = meta->getLength(st, i);
        f.offset = meta->getOffset(st, i);
        f.nullOffset = meta->getNullOffset(st, i);
        f.charSet = meta->getCharSet(st, i);
        f.subType = meta->getSubType(st, i);
    }
    return out;
}

// Reads one value from a message buffer as its field describes it.
Value readValue(ThrowStatusWrapper *st, const detail::Field &f, const unsigned char *buf,
                const BlobContext &ctx)
{
    // Tested before anything else, as the value's own bytes mean nothing when the flag is set.
    if (*reinterpret_cast<const short *>(buf + f.nullOffset))
        return Value();
    const unsigned char *p = buf + f.offset;
    // A NUMERIC column arrives as an integer count of its smallest units: 12345 with scale -2
    // becomes the Decimal 123.45. With scale 0 the factor is 1 and the value stays a plain qint64.
    auto integer = [&](qint64 v) -> Value {
        if (f.scale < 0)
            return Decimal(v, -f.scale);
        return v * pow10(f.scale);
    };
    switch (f.type) {
    case SQL_SHORT: return integer(*reinterpret_cast<const ISC_SHORT *>(p));
    case SQL_LONG: return integer(*reinterpret_cast<const ISC_LONG *>(p));
    case SQL_INT64: return integer(*reinterpret_cast<const ISC_INT64 *>(p));
    case SQL_FLOAT: return double(*reinterpret_cast<const float *>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return *reinterpret_cast<const double *>(p);
    case SQL_TEXT: {
        // Raw bytes keep their full declared width, since a trailing blank or zero may be data.
        if (f.charSet == kOctets)
            return QByteArray(reinterpret_cast<const char *>(p), int(f.length));
        QString s = QString::fromUtf8(reinterpret_cast<const char *>(p), f.length);
        // CHAR columns come padded with blanks to their full length, so the padding is cut; blanks
        // that really ended the text go with it.
        while (s.endsWith(' '))
            s.chop(1);
        return s;
    }
    case SQL_VARYING: {
        // The first two bytes hold the actual length and the text starts right after them.
        const auto l = *reinterpret_cast<const ISC_USHORT *>(p);
        if (f.charSet == kOctets)
            return QByteArray(reinterpret_cast<const char *>(p + 2), l);
        return QString::fromUtf8(reinterpret_cast<const char *>(p + 2), l);
    }
    case SQL_TYPE_DATE: return decodeDate(*reinterpret_cast<const ISC_DATE *>(p));
    case SQL_TYPE_TIME: return decodeTime(*reinterpret_cast<const ISC_TIME *>(p));
    case SQL_TIMESTAMP: {
        auto ts = reinterpret_cast<const ISC_TIMESTAMP *>(p);
        return wallClock(decodeDate(ts->timestamp_date), decodeTime(ts->timestamp_time));
    }
    case SQL_BOOLEAN: return *reinterpret_cast<const FB_BOOLEAN *>(p) != 0;
    case SQL_BLOB: {
        // The message holds only the blob's id; the content is fetched now, in the same
        // transaction, so the returned Value needs no connection later.
        const QByteArray data = readBlob(st, ctx, *reinterpret_cast<const ISC_QUAD *>(p));
        if (f.subType == 1)
            return QString::fromUtf8(data);
        return data;
    }
    default:
        // A type without a case stops the read with an Error, so its bytes are not misread as
        // something else.
        throw Error(QStringLiteral("Неподдерживаемый тип поля %1").arg(f.type));
    }
}

// The exact units of a value at `scale` decimals, for the integer and
// NUMERIC columns; refuses what is no number.
qint64 unitsOf(const Value &v, int scale)
{
    // A whole 5 for a column with two decimals gives 500 units. Decimal's overflow and domain
    // errors become a ValueError; a ValueError thrown inside matches neither handler and passes on
    // as it is.
    try {
        return std::visit([&](const auto &x) -> qint64 {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, qint64>) return Decimal(x, 0).rescaled(scale).units();
            else if constexpr (std::is_same_v<T, Decimal>) return x.rescaled(scale).units();
            else if constexpr (std::is_same_v<T, double>) return Decimal::fromDouble(x, scale).units();
            else if constexpr (std::is_same_v<T, bool>) return Decimal(x ? 1 : 0, 0).rescaled(scale).units();
            else if constexpr (std::is_same_v<T, QString>) {
                const auto d = Decimal::parse(x);
                if (!d)
                    throw ValueError{QStringLiteral("«%1» не число").arg(x)};
                return d->rescaled(scale).units();
            } else {
                // Dates, times and raw bytes end up here, as they have no meaning as a number.
                throw ValueError{QStringLiteral("«%1» не число").arg(v.toString())};
            }
        }, v.storage());
    } catch (const std::overflow_error &) {
        throw ValueError{QStringLiteral("значение %1 не помещается в поле").arg(v.toString())};
    } catch (const std::domain_error &) {
        throw ValueError{QStringLiteral("значение %1 не число").arg(v.toString())};
    }
}

double doubleOf(const Value &v)
{
    return std::visit([&](const auto &x) -> double {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, qint64>) return double(x);
        else if constexpr (std::is_same_v<T, Decimal>) return x.toDouble();
        else if constexpr (std::is_same_v<T, double>) return x;
        else if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
        else if constexpr (std::is_same_v<T, QString>) {
            // Text is read by the same rules as Decimal first, so it means the same for a floating
            // column as for a NUMERIC one.
            if (const auto d = Decimal::parse(x))
                return d->toDouble();
            // Text that Decimal does not take gets a second try in the C locale, so the result
            // does not depend on the system's settings.
            bool ok = false;
            const double r = QLocale::c().toDouble(x.trimmed(), &ok);
            if (!ok)
                throw ValueError{QStringLiteral("«%1» не число").arg(x)};
            return r;
        } else {
            throw ValueError{QStringLiteral("«%1» не число").arg(v.toString())};
        }
    }, v.storage());
}

// A date with time gives its date part and text goes through parseDate; a number is refused, not
// taken as a count of days.
QDate dateOf(const Value &v)
{
    if (auto d = std::get_if<QDate>(&v.storage())) return *d;
    if (auto dt = std::get_if<QDateTime>(&v.storage())) return dt->date();
    if (auto s = std::get_if<QString>(&v.storage())) {
        const QDate d = parseDate(*s);
        if (d.isValid())
            return d;
    }
    throw ValueError{QStringLiteral("«%1» не дата").arg(v.toString())};
}

// As dateOf, for the time of day: a date with time gives up its date part.
QTime timeOf(const Value &v)
{
    if (auto t = std::get_if<QTime>(&v.storage())) return *t;
    if (auto dt = std::get_if<QDateTime>(&v.storage())) return dt->time();
    if (auto s = std::get_if<QString>(&v.storage())) {
        const QTime t = parseTime(*s);
        if (t.isValid())
            return t;
    }
    throw ValueError{QStringLiteral("«%1» не время").arg(v.toString())};
}

// The date and the wall-clock time of a value, whatever zone it was made in.
std::pair<QDate, QTime> timestampOf(const Value &v)
{
    if (auto dt = std::get_if<QDateTime>(&v.storage())) return {dt->date(), dt->time()};
    // A date alone stands for its midnight.
    if (auto d = std::get_if<QDate>(&v.storage())) return {*d, QTime(0, 0)};
    if (auto s = std::get_if<QString>(&v.storage())) {
        const QDateTime dt = parseDateTime(*s);
        if (dt.isValid())
            return {dt.date(), dt.time()};
    }
    throw ValueError{QStringLiteral("«%1» не дата и время").arg(v.toString())};
}

// Byte arrays go out untouched; other values are sent as their text in UTF-8, so the number 5
// becomes the single character "5".
QByteArray bytesOf(const Value &v)
{
    if (auto b = std::get_if<QByteArray>(&v.storage()))
        return *b;
    return v.toString().toUtf8();
}

// Writes a value into a message buffer, converted to the field's type; a
// value that does not fit, or text of the wrong kind, is refused.
void writeValue(ThrowStatusWrapper *st, const detail::Field &f, unsigned char *buf, const Value &v,
                const BlobContext &ctx)
{
    short &nullFlag = *reinterpret_cast<short *>(buf + f.nullOffset);
    // Only the flag is set. The buffer may still hold the value of an earlier run, which the
    // server ignores while the flag says NULL.
    if (v.isNull()) {
        nullFlag = -1;
        return;
    }
    nullFlag = 0;
    unsigned char *p = buf + f.offset;
    // The number of decimals as a positive count: Firebird's -2 becomes 2.
    const int scale = f.scale < 0 ? -f.scale : 0;
    auto tooBig = [&] {
        return ValueError{QStringLiteral("значение %1 не помещается в поле").arg(v.toString())};
    };
    switch (f.type) {
    case SQL_SHORT: {
        // The range is tested on the scaled units, not on the value: 400 in a SMALLINT with two
        // decimals is 40000 units, above 32767, and is refused.
        const qint64 u = unitsOf(v, scale);
        if (u < std::numeric_limits<ISC_SHORT>::min() || u > std::numeric_limits<ISC_SHORT>::max())
            throw tooBig();
        *reinterpret_cast<ISC_SHORT *>(p) = ISC_SHORT(u);
        break;
    }
    case SQL_LONG: {
        // As above with 32-bit limits. Without the test the cast would silently cut the number.
        const qint64 u = unitsOf(v, scale);
        if (u < std::numeric_limits<ISC_LONG>::min() || u > std::numeric_limits<ISC_LONG>::max())
            throw tooBig();
        *reinterpret_cast<ISC_LONG *>(p) = ISC_LONG(u);
        break;
    }
    // Needs no range test of its own: unitsOf already gives 64 bits and reports a value beyond
    // them.
    case SQL_INT64: *reinterpret_cast<ISC_INT64 *>(p) = unitsOf(v, scale); break;
    case SQL_FLOAT: {
        const double d = doubleOf(v);
        // Tested before the cast, because converting a double outside float's range is undefined.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            throw tooBig();
        *reinterpret_cast<float *>(p) = float(d);
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double d = doubleOf(v);
        // Infinity and not-a-number are refused.
        if (!std::isfinite(d))
            throw tooBig();
        *reinterpret_cast<double *>(p) = d;
        break;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        // Only byte columns take a byte array as it is; for others it is turned into text first,
        // like any other value.
        const QByteArray b = f.charSet == kOctets ? bytesOf(v) : v.toString().toUtf8();
        // The length is in bytes, and a Cyrillic letter takes two of them in UTF-8. Text that is
        // too long is refused, not cut.
        if (unsigned(b.size()) > f.length)
            throw ValueError{QStringLiteral("слишком длинное значение: %1").arg(v.toString())};
        if (f.type == SQL_TEXT) {
            // A fixed-width field must be filled to its end, with blanks for text and zeros for
            // bytes; the value is then laid over the start.
            std::memset(p, f.charSet == kOctets ? 0 : ' ', f.length);
            std::memcpy(p, b.constData(), b.size());
        } else {
            *reinterpret_cast<ISC_USHORT *>(p) = ISC_USHORT(b.size());
            // The text follows its two-byte count; bytes left beyond it from a longer earlier
            // value are not read.
            std::memcpy(p + 2, b.constData(), b.size());
        }
        break;
    }
    case SQL_TYPE_DATE: *reinterpret_cast<ISC_DATE *>(p) = encodeDate(dateOf(v)); break;
    case SQL_TYPE_TIME: *reinterpret_cast<ISC_TIME *>(p) = encodeTime(timeOf(v)); break;
    case SQL_TIMESTAMP: {
        // Date and time are taken without converting between zones, so the clock reading the value
        // shows is the one stored.
        const auto [d, t] = timestampOf(v);
        auto ts = reinterpret_cast<ISC_TIMESTAMP *>(p);
        ts->timestamp_date = encodeDate(d);
        ts->timestamp_time = encodeTime(t);
        break;
    }
    case SQL_BOOLEAN: {
        // Text must be one of four words, in any letter case. Other values go through unitsOf, so
        // a non-zero whole number is true and a date is refused.
        if (auto s = std::get_if<QString>(&v.storage())) {
            const QString t = s->trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                *reinterpret_cast<FB_BOOLEAN *>(p) = 1;
            else if (t == QLatin1String("false") || t == QLatin1String("0"))
                *reinterpret_cast<FB_BOOLEAN *>(p) = 0;
            else
                throw ValueError{QStringLiteral("«%1» не логическое значение").arg(*s)};
        } else {
            *reinterpret_cast<FB_BOOLEAN *>(p) = unitsOf(v, 0) != 0 ? 1 : 0;
        }
        break;
    }
    // The content is sent to the server first and only its id goes into the message.
    case SQL_BLOB: *reinterpret_cast<ISC_QUAD *>(p) = writeBlob(st, ctx, bytesOf(v)); break;
    default:
        throw ValueError{QStringLiteral("неподдерживаемый тип %1").arg(f.type)};
    }
}

// Arrays are asked for as text, so that a message buffer always holds plain values.
IMessageMetadata *plainMetadata(ThrowStatusWrapper *st, IMessageMetadata *meta)
{
    // The result is a reference the caller must release, in both branches.
    const unsigned n = meta->getCount(st);
    bool change = false;
    for (unsigned i = 0; i < n; ++i)
        if ((meta->getType(st, i) & ~1u) == SQL_ARRAY)
            change = true;
    if (!change) {
        // The caller releases what it gets, so the unchanged metadata need a reference of their
        // own.
        meta->addRef();
        return meta;
    }
    Releasing<IMetadataBuilder> b(meta->getBuilder(st));
    for (unsigned i = 0; i < n; ++i) {
        if ((meta->getType(st, i) & ~1u) == SQL_ARRAY) {
            // Adding 1 sets the NULL flag, without which an empty array could not be told from a
            // value.
            b->setType(st, i, SQL_VARYING + 1);
            b->setLength(st, i, 32000);
            b->setCharSet(st, i, 4 /* UTF8 */);
        }
    }
    return b->getMetadata(st);
}

// Builds the transaction parameter block in `store` and returns a pointer into it, so `store` must
// outlive the call that uses the pointer and stay unchanged until then.
unsigned char *tpbFrom(const QStringList &params, QByteArray &store)
{
    store.clear();
    // The block must start with its version byte.
    store.append(char(isc_tpb_version3));
    bool access = false;
    for (QString p : params) {
        p = p.trimmed().toLower();
        if (p == "read_committed") store.append(char(isc_tpb_read_committed));
        else if (p == "rec_version") store.append(char(isc_tpb_rec_version));
        else if (p == "no_rec_version") store.append(char(isc_tpb_no_rec_version));
        else if (p == "nowait") store.append(char(isc_tpb_nowait));
        else if (p == "wait") store.append(char(isc_tpb_wait));
        else if (p == "concurrency") store.append(char(isc_tpb_concurrency));
        else if (p == "consistency") store.append(char(isc_tpb_consistency));
        else if (p == "no_auto_undo") store.append(char(isc_tpb_no_auto_undo));
        else if (p == "read") { store.append(char(isc_tpb_read)); access = true; }
        else if (p == "write") { store.append(char(isc_tpb_write)); access = true; }
        else if (p.startsWith("lock_timeout=")) {
            // "lock_timeout=" has 13 characters, so "lock_timeout=10" leaves 10, in seconds. The
            // option is followed by its length, 4, and the four bytes of the number.
            int s = p.mid(13).toInt();
            store.append(char(isc_tpb_lock_timeout));
            store.append(char(4));
            store.append(reinterpret_cast<const char *>(&s), 4);
        } else if (!p.isEmpty())
            throw Error(QStringLiteral("Неизвестный параметр транзакции: %1").arg(p));
    }
    // When neither "read" nor "write" was asked for, the transaction may write.
    if (!access)
        store.append(char(isc_tpb_write));
    return reinterpret_cast<unsigned char *>(store.data());
}

} // namespace

// ---------------------------------------------------------------- Error

Error::Error(const QString &message, qint64 gdsCode, int sqlCode, const QVector<qint64> &codes)
    : std::runtime_error(message.toStdString()), m_message(message), m_gds(gdsCode), m_sql(sqlCode), m_codes(codes)
{
}

bool Error::isConnectionLost() const
{
    // The network codes come first when the server went away, the shutdown
    // codes when it closed the attachment itself; a call on an attachment
    // the client library already knows dead says the handle is invalid.
    for (qint64 c : {qint64(isc_network_error), qint64(isc_net_read_err), qint64(isc_net_write_err),
                     qint64(isc_lost_db_connection), qint64(isc_conn_lost), qint64(isc_net_server_shutdown),
                     qint64(isc_att_shutdown), qint64(isc_shutdown), qint64(isc_shutinprog),
                     qint64(isc_bad_db_handle)})
        if (hasCode(c))
            return true;
    return false;
}

// Shares four codes with isConnectionLost (the general network error, the failed read and write,
// the server's shutdown), so one error may answer true to both.
bool Error::isServerUnreachable() const
{
    for (qint64 c : {qint64(isc_net_connect_err), qint64(isc_net_lookup_err), qint64(isc_net_connect_listen_err),
                     qint64(isc_net_init_error), qint64(isc_network_error), qint64(isc_net_read_err),
                     qint64(isc_net_write_err), qint64(isc_net_server_shutdown), qint64(isc_connect_reject)})
        if (hasCode(c))
            return true;
    return false;
}

bool Error::isLoginRefused() const { return hasCode(isc_login); }

bool Error::isPermissionDenied() const { return hasCode(isc_no_priv); }

// isc_io_error is the general file error and is tested by isFileNotOpened as well, so a failed
// open may answer true here too. isFileExisting insists on the creation code.
bool Error::isFileNotCreated() const { return hasCode(isc_io_create_err) || hasCode(isc_io_error); }

bool Error::isFileExisting() const
{
    // The server's own creation of a file refused by the system: EEXIST (a
    // Windows server's ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS), or the text
    // where a status came without its number.
    return hasCode(isc_io_create_err)
        && (m_codes.contains(-qint64(EEXIST)) || m_codes.contains(-80) || m_codes.contains(-183)
            || m_message.contains(QLatin1String("File exists")));
}

// Besides a file that cannot be reached, this covers a file that is no database and one whose
// on-disk structure the engine does not read.
bool Error::isFileNotOpened() const
{
    return hasCode(isc_io_error) || hasCode(isc_io_open_err) || hasCode(isc_io_access_err)
        || hasCode(isc_bad_db_format) || hasCode(isc_wrong_ods);
}

bool Error::isDamagedDatabase() const
{
    return hasCode(isc_db_corrupt) || hasCode(isc_page_type_err) || hasCode(isc_bad_checksum)
        || hasCode(isc_badpage) || hasCode(isc_bug_check);
}

// Only the first server code is compared, not the whole list. SQL code -901 is shared by many
// unrelated errors, so it counts only together with the word "lock" in the message.
bool Error::isLockConflict() const
{
    return m_gds == isc_lock_conflict || m_gds == isc_update_conflict || m_gds == isc_deadlock
        || m_sql == -913 || (m_sql == -901 && m_message.contains(QLatin1String("lock"), Qt::CaseInsensitive))
        // A row the statement waited for was deleted by the transaction that
        // held it, which then committed: the other user's change is met as a
        // conflict is, and the statement goes again over what he left. The
        // server says so in words only (also inside the error of a statement
        // it ran on another database for this attachment).
        || ((m_gds != 0 || !m_codes.isEmpty())
            && m_message.contains(QLatin1String("cannot update erased record"), Qt::CaseInsensitive));
}

// ---------------------------------------------------------------- Value

qint64 Value::toInt() const
{
    // Lenient where unitsOf refuses: text that is no number, dates, bytes and NULL give 0.
    return std::visit([](const auto &v) -> qint64 {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return v;
        else if constexpr (std::is_same_v<T, Decimal>) return v.rescaled(0).units();
        else if constexpr (std::is_same_v<T, double>) return qRound64(v);
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? d->rescaled(0).units() : 0;
        } else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else return 0;
    }, m_v);
}

Decimal Value::toDecimal(int scaleIfInteger) const
{
    return std::visit([&](const auto &v) -> Decimal {
        using T = std::decay_t<decltype(v)>;
        // The asked scale shapes whole numbers and the zero given for non-numbers: 5 at scale 2
        // becomes 5.00. A Decimal keeps the scale it came with.
        if constexpr (std::is_same_v<T, qint64>) return Decimal(v, 0).rescaled(scaleIfInteger);
        else if constexpr (std::is_same_v<T, Decimal>) return v;
        else if constexpr (std::is_same_v<T, double>) {
            // Six decimals where the value leaves room for them.
            if (!std::isfinite(v))
                return Decimal(0, scaleIfInteger);
            // Units are held in 64 bits, so large values get fewer decimals: 1e15 would need 1e21
            // units with six, and first fits with three, at 1e18.
            for (int scale = 6; scale > 0; --scale) {
                try {
                    return Decimal::fromDouble(v, scale);
                } catch (const std::overflow_error &) {
                }
            }
            try {
                return Decimal::fromDouble(v, 0);
            } catch (const std::overflow_error &) {
                // Too large even without decimals: the result is zero, as for text that is no
                // number.
                return Decimal(0, scaleIfInteger);
            }
        }
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? *d : Decimal(0, scaleIfInteger);
        } else if constexpr (std::is_same_v<T, bool>) return Decimal(v ? 1 : 0, 0);
        else return Decimal(0, scaleIfInteger);
    }, m_v);
}

// Unlike doubleOf this does not refuse: text that Decimal cannot parse, dates, bytes and NULL give
// 0.
double Value::toDouble() const
{
    return std::visit([](const auto &v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return double(v);
        else if constexpr (std::is_same_v<T, Decimal>) return v.toDouble();
        else if constexpr (std::is_same_v<T, double>) return v;
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? d->toDouble() : 0.0;
        } else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else return 0.0;
    }, m_v);
}

// writeValue uses this form for text columns, so it decides what is stored there. Dates come out
// in the form parseDate reads back, milliseconds are dropped, true is "1", NULL is empty, and 15
// significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3.
QString Value::toString() const
{
    return std::visit([](const auto &v) -> QString {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return QString::number(v);
        else if constexpr (std::is_same_v<T, Decimal>) return v.toString();
        else if constexpr (std::is_same_v<T, double>) return QString::number(v, 'g', 15);
        else if constexpr (std::is_same_v<T, QString>) return v;
        else if constexpr (std::is_same_v<T, QByteArray>) return QString::fromUtf8(v);
        else if constexpr (std::is_same_v<T, QDate>) return v.toString(QStringLiteral("dd.MM.yyyy"));
        else if constexpr (std::is_same_v<T, QTime>) return v.toString(QStringLiteral("HH:mm:ss"));
        else if constexpr (std::is_same_v<T, QDateTime>) return v.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        else if constexpr (std::is_same_v<T, bool>) return v ? QStringLiteral("1") : QStringLiteral("0");
        else return QString();
    }, m_v);
}

// Gives an invalid QDate, and no exception, for NULL, numbers and text that is no date; toTime and
// toDateTime act alike.
QDate Value::toDate() const
{
    if (auto d = std::get_if<QDate>(&m_v)) return *d;
    if (auto dt = std::get_if<QDateTime>(&m_v)) return dt->date();
    if (auto s = std::get_if<QString>(&m_v)) return parseDate(*s);
    return {};
}

QTime Value::toTime() const
{
    if (auto t = std::get_if<QTime>(&m_v)) return *t;
    if (auto dt = std::get_if<QDateTime>(&m_v)) return dt->time();
    if (auto s = std::get_if<QString>(&m_v)) return parseTime(*s);
    return {};
}

// A date without a time becomes midnight in UTC, the zone in which decoded values are kept, so the
// two compare as equal.
QDateTime Value::toDateTime() const
{
    if (auto dt = std::get_if<QDateTime>(&m_v)) return *dt;
    if (auto d = std::get_if<QDate>(&m_v)) return wallClock(*d, QTime(0, 0));
    if (auto s = std::get_if<QString>(&m_v)) return parseDateTime(*s);
    return {};
}

// ---------------------------------------------------------------- Database

Database::Database(const QString &name) : m_name(name)
{
    m_params = {QStringLiteral("lc_ctype=UTF8")};
}

Database::~Database()
{
    // A destructor must not throw, so a failed detach is dropped. close has released the prepared
    // statements before that point.
    try {
        close();
    } catch (...) {
    }
    // Whatever still points here is told so; using it afterwards raises an Error.
    for (Query *q : QList<Query *>(m_queries)) {
        q->m_db = nullptr;
        q->m_dbLost = true;
    }
    // The first loop has already cut the inner queries off as well, since they are in m_queries,
    // so dropping m_call does not reach back into this object.
    for (StoredProc *p : QList<StoredProc *>(m_procs)) {
        p->m_db = nullptr;
        p->m_dbLost = true;
        p->m_call.reset();
    }
    for (Transaction *t : QList<Transaction *>(m_transactions))
        t->detachFrom(this);
}

// An open attachment belongs to the old name, so it is closed first. The new name is not opened
// here.
void Database::setDatabaseName(const QString &name)
{
    if (isOpen())
        close();
    m_name = name;
}

bool Database::isRemoteName(const QString &name)
{
    // "host:/path", "host/port:/path" or "host:C:\path"; a drive letter alone ("C:\x") is local.
    static const QRegularExpression re(QStringLiteral("^[^:/\\\\]{2,}(/[0-9]+)?:"));
    return re.match(name).hasMatch() || name.startsWith(QLatin1String("inet://"));
}

namespace {
// Null until setSchemaVersionSource is called; programIdentity then writes version 0000.
int (*g_schemaVersion)() = nullptr;
} // namespace

// Has to be called before the first programIdentity, as the text made there is kept for the life
// of the process.
void setSchemaVersionSource(int (*version)()) { g_schemaVersion = version; }

QString programIdentity()
{
    // Made once per process: the token tells this process's attachments from
    // every other's, the version lets a set turn away an older program.
    static const QString identity = [] {
        QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (exe.isEmpty())
            exe = QStringLiteral("domschet");
        // Gives for instance "name {domschet 0042 <uuid>}" for version 42. If the whole is too
        // long, the program's name is shortened by whole characters and the tag stays complete,
        // because it is the part read by others.
        const QString tag = QStringLiteral(" {domschet %1 %2}")
                                .arg(g_schemaVersion ? g_schemaVersion() : 0, 4, 10, QLatin1Char('0'))
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The server keeps at most 255 bytes of the name.
        while (exe.toUtf8().size() + tag.toUtf8().size() > 250)
            exe.chop(1);
        return exe + tag;
    }();
    return identity;
}

QString programToken()
{
    // The last part after a blank is the unique id with its closing brace, and dropping one
    // character removes the brace.
    static const QString token = programIdentity().section(QLatin1Char(' '), -1).chopped(1);
    return token;
}

namespace {
// The builder belongs to the library and is freed by its own dispose, not by delete.
struct XpbDisposer {
    void operator()(IXpbBuilder *b) const { b->dispose(); }
};
using Dpb = std::unique_ptr<IXpbBuilder, XpbDisposer>;

// Besides the account and character set, a connection takes
// "no_garbage_collect": old record versions stay where they are, for
// throw-away copies that are computed in and dropped. (A cache size asked by
// one connection is not taken: the engine keeps one cache per database.)
Dpb makeDpb(ThrowStatusWrapper *st, const QString &name, const QStringList &params, bool create)
{
    Dpb dpb(util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
    QString user, password;
    QString lcType = QStringLiteral("UTF8");
    bool noGarbageCollect = false;
    // Optional, so that a name or role given as empty differs from one not given: "role="
    // suppresses the default role, and no entry at all brings it in.
    std::optional<QString> processName;
    std::optional<QString> role;
    for (const QString &p : params) {
        // Only the first "=" splits, so a value may contain more of them. Without one, left(-1)
        // returns the whole entry as the key, which is how a plain "no_garbage_collect" is
        // recognised.
        const int eq = p.indexOf('=');
        const QString key = p.left(eq).trimmed().toLower();
        const QString val = eq < 0 ? QString() : p.mid(eq + 1);
        if (key == "user_name") user = val;
        else if (key == "password") password = val;
        else if (key == "lc_ctype") lcType = val;
        else if (key == "no_garbage_collect") noGarbageCollect = true;
        else if (key == "process_name") processName = val;
        else if (key == "role") role = val;
    }
    // Our data are UTF-8 throughout; an old-style WIN1251 request is served in UTF8.
    lcType = QStringLiteral("UTF8");
    // What the parameters give wins over the environment, and the program's own variables win over
    // the ISC ones.
    if (Database::isRemoteName(name)) {
        // A server's account never comes from the code: the environment gives it.
        if (user.isEmpty()) user = qEnvironmentVariable("DOMSCHET_DB_USER", qEnvironmentVariable("ISC_USER"));
        if (password.isEmpty())
            password = qEnvironmentVariable("DOMSCHET_DB_PASSWORD", qEnvironmentVariable("ISC_PASSWORD"));
    } else if (user.isEmpty()) {
        // An embedded connection has no login to pass but still needs a user name.
        user = QStringLiteral("SYSDBA");
    }
    // On a server the program's role gives a login of the office the
    // program's rights; the embedded engine's SYSDBA needs none.
    const QString roleName = role.value_or(Database::isRemoteName(name) ? kProgramRole : QString());
    // Left out on creation: a database that does not exist yet has no such role.
    if (!roleName.isEmpty() && !create) dpb->insertString(st, isc_dpb_sql_role_name, roleName.toUtf8().constData());
    if (!user.isEmpty()) dpb->insertString(st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty()) dpb->insertString(st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(st, isc_dpb_lc_ctype, lcType.toUtf8().constData());
    if (noGarbageCollect) dpb->insertTag(st, isc_dpb_no_garbage_collect);
    // The program names itself with its schema version: a set of a newer
    // version turns it away at attachment (its ON CONNECT trigger), and an
    // update under way lets in only the attachments of its own process.
    const QString process = processName.value_or(programIdentity());
    if (!process.isEmpty()) dpb->insertString(st, isc_dpb_process_name, process.toUtf8().constData());
    // The engine in our own process collects old record versions as it
    // meets them. Its default also runs a collector thread beside, and the
    // two fight over the same pages: reading a table after 120,000 of its
    // rows were deleted took 3-4.5 s that way against 0.3-0.4 s cooperatively.
    // Only the first attachment of a file in the process sets it; a server
    // keeps its own setting.
    if (!Database::isRemoteName(name)) dpb->insertString(st, isc_dpb_config, "GCPolicy = cooperative");
    if (create) {
        // Fixed for the life of the new database. Dialect 3 is the one prepare and
        // executeImmediate name with each statement.
        dpb->insertInt(st, isc_dpb_page_size, 8192);
        dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    }
    return dpb;
}
} // namespace

void Database::open()
{
    // A second call on an open connection does nothing.
    if (m_att)
        return;
    if (m_name.isEmpty())
        throw Error(QStringLiteral("Не задано имя базы данных"));
    guarded([&] {
        Status st;
        Dpb dpb = makeDpb(&st, m_name, m_params, false);
        Releasing<IProvider> prov(master()->getDispatcher());
        // Raised before the attempt, so a failed one counts too. StoredProc compares the number to
        // see that its prepared call belongs to an earlier connection.
        ++m_openCount;
        m_att = prov->attachDatabase(&st, m_name.toUtf8().constData(), dpb->getBufferLength(&st),
                                     dpb->getBuffer(&st));
    });
    // Done after each open, since the embedded engine opens the database file inside this process
    // and a child started later would inherit it.
    keepOpenFilesFromChildren();
}

void Database::close()
{
    if (!m_att)
        return;
    // Statements go before the detach. The loop runs over a copy because releaseStatement takes
    // the query off m_prepared.
    for (Query *q : QList<Query *>(m_prepared))
        q->releaseStatement();
    for (Transaction *t : QList<Transaction *>(m_transactions)) {
        if (t->inTransaction()) {
            // A rollback that fails must not keep the others, or the detach, from happening. A
            // transaction over several databases is ended in all of them.
            try {
                t->rollback();
            } catch (...) {
            }
        }
    }
    // Cleared before the detach, so the object counts as closed even when the server answers with
    // an error.
    IAttachment *att = m_att;
    m_att = nullptr;
    try {
        guarded([&] {
            Status st;
            att->detach(&st);
        });
    } catch (...) {
        // A failed detach has not freed the interface; it is released here and the error goes on
        // to the caller.
        att->release();
        throw;
    }
}

void Database::metadataChanged(Query *except)
{
    // StoredProc compares this number and reads a procedure's inputs again after a change.
    ++m_metaGen;
    // Released queries keep their text and parameters and are prepared again at the next run.
    // `except` is the query now running the change, whose statement is still in use.
    for (Query *q : QList<Query *>(m_prepared))
        if (q != except)
            q->releaseStatement();
}

void Database::create(const QString &name, bool forcedWrites)
{
    // Leaves no connection open: the new database is detached at once and m_att is not touched.
    guarded([&] {
        Status st;
        Dpb dpb = makeDpb(&st, name, {}, true);
        // Without forced writes pages reach the disk when the system chooses, which is faster but
        // risks the file if the machine stops.
        if (!forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        Releasing<IProvider> prov(master()->getDispatcher());
        Releasing<IAttachment> att(prov->createDatabase(&st, name.toUtf8().constData(),
                                                        dpb->getBufferLength(&st), dpb->getBuffer(&st)));
        att->detach(&st); // frees the interface
        att.take();
    });
}

// The single check that a connection is there; callers use the result without testing it for null.
IAttachment *Database::handle() const
{
    if (!m_att)
        throw Error(QStringLiteral("База данных не подключена: %1").arg(m_name));
    return m_att;
}

void keepOpenFilesFromChildren()
{
#ifdef __linux__
    // Lists the descriptors this process really has open, so there is no guessing up to a limit.
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    // The directory being read has a descriptor of its own, which is skipped and closed at the
    // end.
    const int own = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // The entries "." and ".." are no numbers and fall out here; 0, 1 and 2 are the standard
        // streams, which a child is meant to inherit.
        if (end == e->d_name || *end != '\0' || fd < 3 || fd == own)
            continue;
        // Negative when the descriptor was closed in the meantime, for instance by another thread.
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
#endif
}

void keepOpenFilesFromThisChild() noexcept
{
#ifdef __linux__
    // close_range with its close-on-exec flag marks every descriptor at
    // once (Linux 5.11); an older kernel refuses it and the descriptors are
    // marked one by one up to the process's limit.
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0)
        return;
    // The fallback allocates nothing and reads no directory, unlike keepOpenFilesFromChildren.
    rlimit lim{};
    // Used when the limit cannot be read or is unlimited.
    int last = 65535;
    // The limit is one more than the highest number, so 1024 gives 1023. A huge limit is cut to
    // 1048576 to keep the loop from running for ages.
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        last = int(std::min<rlim_t>(lim.rlim_cur, 1u << 20)) - 1;
    for (int fd = 3; fd <= last; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
#endif
}

// ---------------------------------------------------------------- Transaction

QStringList Transaction::defaultParams()
{
    // Each statement sees what others have committed, a row under change is read in its last
    // committed version, and a write that meets another's lock fails at once without waiting.
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

// The database may be null; setDefaultDatabase or addDatabase then has to give one before start.
Transaction::Transaction(Database *db, const QStringList &params) : m_params(params)
{
    if (db)
        addDatabase(db);
}

Transaction::~Transaction()
{
    if (m_tra) {
        // Work not committed is undone, and an error is dropped because a destructor must not
        // throw.
        try {
            rollback();
        } catch (...) {
        }
    }
    for (Database *db : m_dbs)
        db->m_transactions.removeAll(this);
    // Queries and procedures may outlive the transaction they were given; with the pointer
    // cleared, their next run raises an Error and does not use freed memory.
    for (Query *q : std::as_const(m_users))
        q->m_tr = nullptr;
    for (StoredProc *p : std::as_const(m_procUsers))
        p->m_tr = nullptr;
}

void Transaction::setDefaultDatabase(Database *db)
{
    // value(0) is null for an empty list. After a lost database the rest is done even for an equal
    // pointer, so that the mark is cleared.
    if (m_dbs.value(0) == db && !m_dbLost)
        return;
    // Changes not committed are lost when the database is exchanged.
    if (m_tra)
        rollback();
    for (Database *d : m_dbs)
        d->m_transactions.removeAll(this);
    m_dbs.clear();
    m_dbLost = false;
    if (db)
        addDatabase(db);
}

// Both sides note each other, once only. For a transaction already running the added database
// counts from the next start.
void Transaction::addDatabase(Database *db)
{
    if (!db || m_dbs.contains(db))
        return;
    m_dbs << db;
    db->m_transactions << this;
}

void Transaction::detachFrom(Database *db)
{
    // The database rolled back what was running before it went.
    m_dbs.removeAll(db);
    // Makes start fail with a clear message and not go on with only the databases that remain.
    m_dbLost = true;
    if (m_tra) {
        m_tra->release();
        m_tra = nullptr;
    }
}

void Transaction::start()
{
    // Safe to repeat: a running transaction is kept as it is.
    if (m_tra)
        return;
    if (m_dbLost)
        throw Error(QStringLiteral("База данных транзакции закрыта и удалена"));
    if (m_dbs.isEmpty())
        throw Error(QStringLiteral("У транзакции нет базы данных"));
    // Holds the bytes p points to, so it has to live until the transaction has started.
    QByteArray tpb;
    unsigned char *p = tpbFrom(m_params, tpb);
    guarded([&] {
        Status st;
        if (m_dbs.size() == 1) {
            m_tra = m_dbs[0]->handle()->startTransaction(&st, tpb.size(), p);
        } else {
            // Several databases are started as one transaction through the library's coordinator,
            // so that they are committed or rolled back together.
            IDtc *dtc = master()->getDtc();
            struct Builder {
                IDtcStart *b;
                // Disposes the builder when adding a database or the start throws; after a
                // successful start it is already gone, and the pointer is cleared for that.
                ~Builder() { if (b) b->dispose(); }
            } b{dtc->startBuilder(&st)};
            for (Database *db : m_dbs)
                b.b->addWithTpb(&st, db->handle(), tpb.size(), p);
            m_tra = b.b->start(&st); // disposes the builder
            b.b = nullptr;
        }
    });
    m_ranDdl = false;
}

// Statements prepared while the metadata changed inside the transaction may
// hold the old shape; they are made anew when the change is over.
void Transaction::afterEnd()
{
    if (!m_ranDdl)
        return;
    m_ranDdl = false;
    // Each database of the transaction is told, as the flag does not say in which one the change
    // was made.
    for (Database *db : m_dbs)
        db->metadataChanged(nullptr);
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    // When the commit throws, m_tra stays set, so the caller can still roll back, as execute and
    // executeDdl do.
    guarded([&] {
        Status st;
        m_tra->commit(&st);
    });
    m_tra = nullptr;
    afterEnd();
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    // The handle is taken off before the call: whatever the server answers, the transaction counts
    // as over and the next start makes a new one.
    ITransaction *t = m_tra;
    m_tra = nullptr;
    try {
        guarded([&] {
            Status st;
            t->rollback(&st);
        });
    } catch (...) {
        // A failed rollback has not freed the interface. The statements are renewed all the same
        // before the error goes on.
        t->release();
        afterEnd();
        throw;
    }
    afterEnd();
}

// Merges `other` into this transaction, so that one commit covers both. If the library refuses,
// neither object has changed its handle or its list of databases.
void Transaction::join(Transaction &other)
{
    if (&other == this)
        return;
    // Only running transactions can be joined, so both are started where needed.
    startIfNeeded();
    other.startIfNeeded();
    guarded([&] {
        Status st;
        // On success both handles are taken over by the one returned.
        m_tra = m_tra->join(&st, other.m_tra);
    });
    // The handle now belongs to the joined transaction and must not be ended a second time through
    // `other`.
    other.m_tra = nullptr;
    for (Database *db : std::as_const(other.m_dbs)) {
        db->m_transactions.removeAll(&other);
        // A database both of them had is kept once.
        if (!m_dbs.contains(db)) {
            m_dbs << db;
            db->m_transactions << this;
        }
    }
    // Without databases `other` cannot start again until it is given one.
    other.m_dbs.clear();
    // The duty to renew statements after a metadata change moves along with the work.
    m_ranDdl = m_ranDdl || other.m_ranDdl;
    other.m_ranDdl = false;
}

// Runs one statement without parameters or result, on the first database of the transaction only.
void Transaction::executeImmediate(const QString &sql)
{
    startIfNeeded();
    Database *db = m_dbs.value(0);
    // What is prepared may be in the way of the change or stale after it.
    db->metadataChanged(nullptr);
    // Set before the call, so that even after a failed statement the end of the transaction renews
    // what is prepared.
    m_ranDdl = true;
    const QByteArray text = sql.toUtf8();
    guarded([&] {
        Status st;
        db->handle()->execute(&st, m_tra, unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr,
                              nullptr);
    });
}

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    // Makes the changes permanent but leaves the transaction running, so m_tra keeps its value and
    // its queries go on without a new start.
    guarded([&] {
        Status st;
        m_tra->commitRetaining(&st);
    });
    afterEnd();
}

// ---------------------------------------------------------------- Query

Query::Query(Database *db, Transaction *tr) : m_db(db), m_tr(tr)
{
    // With no transaction given the query makes one for itself; m_tr points to it, so the rest of
    // the code need not tell the cases apart.
    if (!m_tr) {
        m_ownTr = std::make_unique<Transaction>(db);
        m_tr = m_ownTr.get();
    }
    m_tr->m_users << this;
    if (m_db)
        m_db->m_queries << this;
}

Query::~Query()
{
    releaseStatement();
    if (m_db)
        m_db->m_queries.removeAll(this);
    // A transaction of the query's own is a member and is destroyed after this body, so m_tr still
    // points to a live object here.
    if (m_tr)
        m_tr->m_users.removeAll(this);
}

// Drops only the prepared statement; text, parameters and rows already read stay, and the next run
// prepares again.
void Query::releaseStatement()
{
    if (!m_prep)
        return;
    if (m_prep->db)
        m_prep->db->m_prepared.removeAll(this);
    m_prep.reset();
}

void Query::setDatabase(Database *db)
{
    // Done first, as the statement belongs to the old database's attachment.
    releaseStatement();
    if (m_db)
        m_db->m_queries.removeAll(this);
    m_db = db;
    m_dbLost = false;
    if (m_db)
        m_db->m_queries << this;
    // Only a transaction of its own follows to the new database. One that was passed in may serve
    // other queries and is left to its owner.
    if (m_ownTr)
        m_ownTr->setDefaultDatabase(db);
}

void Query::setSql(const QString &sql)
{
    // Rows and statement belong to the old text. Values set before this call are lost too, since
    // m_params is made anew below.
    close();
    m_sql = sql;
    if (m_paramCheck) {
        m_sentSql = translateParams(sql, m_paramNames);
    } else {
        // The text goes out as written and there are no parameters to set, by name or by index.
        m_sentSql = sql;
        m_paramNames.clear();
    }
    m_paramPos.clear();
    // For "a = :X or b = :X" the map holds X with the positions 0 and 1, so one setParam fills
    // both. Bare "?" marks have empty names and are left out.
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (!m_paramNames[i].isEmpty())
            m_paramPos[m_paramNames[i]] << i;
    m_paramLabels.clear();
    m_params = QVector<Value>(m_paramNames.size());
}

void Query::setParam(const QString &name, const Value &v)
{
    // Keys are upper case; the name is tried as given first, which spares the conversion when the
    // caller writes it that way.
    auto it = m_paramPos.constFind(name);
    if (it == m_paramPos.cend())
        it = m_paramPos.constFind(name.toUpper());
    if (it == m_paramPos.cend())
        throw Error(QStringLiteral("Нет параметра %1 в запросе").arg(name));
    for (int i : *it)
        m_params[i] = v;
}

void Query::setParam(int index, const Value &v)
{
    // Sets one position only, even if the same name stands in others.
    if (index < 0 || index >= m_params.size())
        throw Error(QStringLiteral("Нет параметра номер %1 в запросе").arg(index));
    m_params[index] = v;
}

Value Query::param(const QString &name) const
{
    // An unknown name gives a null Value, unlike setParam, which throws. For a repeated name the
    // value at its first position is returned.
    const auto it = m_paramPos.constFind(name.toUpper());
    return it == m_paramPos.cend() ? Value() : m_params.value(it->first());
}

void Query::clearParams() { m_params = QVector<Value>(m_paramNames.size()); }

void Query::open() { run(true, m_params); }

void Query::openEach(const std::function<void(const QVector<Value> &)> &onRow)
{
    // Points to the caller's function, so it may be set only while run is working; it is cleared
    // on both ways out. The rows go to the function and none are kept in the query.
    m_sink = &onRow;
    try {
        run(true, m_params);
    } catch (...) {
        m_sink = nullptr;
        throw;
    }
    m_sink = nullptr;
}

// A select started this way opens its cursor and closes it without fetching a row.
void Query::exec() { run(false, m_params); }

qint64 Query::copyRows(Query &from, Query &into, const std::function<void(qint64)> &beforeRow)
{
    // Copies rows straight from one statement's output message into the other's input, without
    // making a Value of anything. Returns the number copied, or -1, before any row is touched,
    // when the two do not fit together.
    from.prepareStatement();
    into.prepareStatement();
    detail::Prepared &src = *from.m_prep;
    detail::Prepared &dst = *into.m_prep;
    if (!src.isSelect || dst.isSelect || src.out.size() != dst.in.size())
        return -1;
    // The engine converts each value to its parameter's type as it would a
    // value sent by the program; a blob is an id in its own database only.
    for (int i = 0; i < src.out.size(); ++i)
        if (src.out[i].type == SQL_BLOB || src.out[i].type == SQL_ARRAY || dst.in[i].type == SQL_BLOB
            || dst.in[i].type == SQL_ARRAY)
            return -1;
    qint64 n = 0;
    guarded([&] {
        Status st;
        from.writeInputs();
        Releasing<IResultSet> rs(src.stmt->openCursor(&st, from.m_tr->handle(), src.inMeta,
                                                      reinterpret_cast<unsigned char *>(src.inBuf.data()), src.outMeta, 0));
        // The cursor writes into this buffer and the insert reads from it, which works because the
        // insert is given the select's own metadata as the layout.
        auto *row = reinterpret_cast<unsigned char *>(src.outBuf.data());
        // The embedded engine learns the rows' layout from the first call
        // (reading it again for every row was a good part of the row's
        // cost); what the insert learnt is forgotten afterwards, as its own
        // parameters may be laid out otherwise.
        bool told = false;
        dst.inFormatKnown = false;
        while (rs->fetchNext(&st, row) == IStatus::RESULT_OK) {
            // Called with the number of rows already copied, before the row is inserted. An
            // exception from it stops the copy; rows inserted so far stay in the transaction for
            // the caller to commit or undo.
            if (beforeRow)
                beforeRow(n);
            dst.stmt->execute(&st, into.m_tr->handle(), told ? nullptr : src.outMeta, row, nullptr, nullptr);
            told = dst.formatOnce;
            ++n;
        }
        rs->close(&st); // frees the interface
        rs.take();
    });
    // Lets the caller ask for the columns although no rows are kept.
    from.m_cols = src.cols;
    return n;
}

RowBatch::~RowBatch()
{
    // The batch has a reference of its own, taken in fetchRows, so it can outlive the query that
    // filled it.
    if (m_meta)
        m_meta->release();
}

const QVector<RowBatch::Slot> &RowBatch::layout() const
{
    // Read from the metadata on first use and kept; fetchRows empties the list when the batch
    // takes on another layout.
    if (m_slots.isEmpty() && m_meta)
        guarded([&] {
            Status st;
            const unsigned n = m_meta->getCount(&st);
            for (unsigned i = 0; i < n; ++i) {
                Slot s;
                s.name = QString::fromUtf8(m_meta->getAlias(&st, i));
                s.type = m_meta->getType(&st, i) & ~1u;
                s.offset = m_meta->getOffset(&st, i);
                s.nullOffset = m_meta->getNullOffset(&st, i);
                s.length = m_meta->getLength(&st, i);
                s.charSet = m_meta->getCharSet(&st, i);
                s.scale = m_meta->getScale(&st, i);
                m_slots << s;
            }
        });
    return m_slots;
}

// The position to pass to integer, roundHalfEven and setText, or -1 for an unknown name.
int RowBatch::column(const QString &name) const
{
    const QVector<Slot> &all = layout();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool RowBatch::integer(qint64 r, int c, qint64 *out) const
{
    const Slot &s = layout().at(c);
    // Rows lie one after another at equal distances. r is not tested here, so it has to be below
    // the number of rows held.
    const auto *row = reinterpret_cast<const unsigned char *>(m_data.constData()) + r * m_stride;
    // A number with decimals is stored in the same integer types; its bare units would be
    // misleading, so it is refused.
    if (s.scale != 0 || (s.type != SQL_SHORT && s.type != SQL_LONG && s.type != SQL_INT64))
        throw Error(QStringLiteral("Столбец %1 не целый").arg(s.name));
    // NULL gives false and leaves *out as it was.
    if (*reinterpret_cast<const ISC_SHORT *>(row + s.nullOffset))
        return false;
    switch (s.type) {
    case SQL_SHORT: *out = *reinterpret_cast<const ISC_SHORT *>(row + s.offset); return true;
    case SQL_LONG: *out = *reinterpret_cast<const ISC_LONG *>(row + s.offset); return true;
    case SQL_INT64: *out = *reinterpret_cast<const ISC_INT64 *>(row + s.offset); return true;
    default: throw Error(QStringLiteral("Столбец %1 не целый").arg(s.name));
    }
}

void RowBatch::roundHalfEven(qint64 r, int c, int places)
{
    const Slot &s = layout().at(c);
    // Rounding can only take decimals away, so the column needs at least `places` of them.
    if (-s.scale < places || s.type != SQL_INT64)
        throw Error(QStringLiteral("Столбец %1 не число с %2 знаками после запятой").arg(s.name).arg(places));
    auto *row = reinterpret_cast<unsigned char *>(m_data.data()) + r * m_stride;
    if (*reinterpret_cast<const ISC_SHORT *>(row + s.nullOffset))
        return;
    // The value is rounded and brought back to the column's own scale, so the layout stays the
    // same. With four decimals and places = 2, 12350 units (1.2350) become 12400, and 12250
    // (1.2250) become 12200: a half goes to the even digit.
    auto *v = reinterpret_cast<ISC_INT64 *>(row + s.offset);
    *v = Decimal(*v, -s.scale).rescaled(places, Decimal::Rounding::HalfEven).rescaled(-s.scale).units();
}

void RowBatch::setText(qint64 r, int c, const QByteArray &utf8)
{
    const Slot &s = layout().at(c);
    if (s.type != SQL_VARYING || s.charSet != 4 /* UTF8 */)
        throw Error(QStringLiteral("Столбец %1 не текст в UTF8").arg(s.name));
    auto *row = reinterpret_cast<unsigned char *>(m_data.data()) + r * m_stride;
    // A null byte array means NULL; an empty one that is not null is stored as empty text.
    if (utf8.isNull()) {
        *reinterpret_cast<ISC_SHORT *>(row + s.nullOffset) = -1;
        return;
    }
    // Measured in bytes. The room for the text is fixed by the layout, and a longer one would run
    // into the next field.
    if (unsigned(utf8.size()) > s.length)
        throw Error(QStringLiteral("Текст длиннее столбца %1").arg(s.name));
    *reinterpret_cast<ISC_SHORT *>(row + s.nullOffset) = 0;
    *reinterpret_cast<ISC_USHORT *>(row + s.offset) = ISC_USHORT(utf8.size());
    memcpy(row + s.offset + sizeof(ISC_USHORT), utf8.constData(), size_t(utf8.size()));
}

bool Query::fetchRows(Query &from, RowBatch &rows, const std::function<void(qint64)> &beforeRow)
{
    from.prepareStatement();
    detail::Prepared &src = *from.m_prep;
    if (!src.isSelect)
        throw Error(QStringLiteral("fetchRows: запрос не выбирает строк"));
    // A blob field holds only an id, which is of no use in another database, so such rows are not
    // kept at all.
    for (const detail::Field &f : src.out)
        if (f.type == SQL_BLOB || f.type == SQL_ARRAY)
            return false;
    // Each row at a multiple of 16 bytes, as a message buffer of its own is
    // aligned.
    const qsizetype stride = (qsizetype(src.outBuf.size()) + 15) / 16 * 16;
    // A batch holds rows of one prepared statement only. Further calls for the same statement add
    // rows at the end; an empty batch may change to another layout, a filled one may not, as its
    // rows would be misread. A message of 45 bytes gives a stride of 48.
    if (rows.m_meta != src.outMeta || rows.m_stride != stride) {
        if (rows.m_rows)
            throw Error(QStringLiteral("fetchRows: строки другого запроса"));
        if (rows.m_meta)
            rows.m_meta->release();
        // Keeps the layout alive after the query has released its statement.
        src.outMeta->addRef();
        rows.m_meta = src.outMeta;
        rows.m_stride = stride;
        rows.m_slots.clear();
    }
    guarded([&] {
        Status st;
        from.writeInputs();
        Releasing<IResultSet> rs(src.stmt->openCursor(&st, from.m_tr->handle(), src.inMeta,
                                                      reinterpret_cast<unsigned char *>(src.inBuf.data()), src.outMeta, 0));
        qint64 n = 0;
        for (;;) {
            const qsizetype at = qsizetype(rows.m_rows) * stride;
            // The buffer at least doubles when it is full, so that adding many rows does not copy
            // them again each time.
            if (rows.m_data.size() < at + stride)
                rows.m_data.resize(qMax<qsizetype>(at + stride, rows.m_data.size() * 2));
            // Worked out anew on each turn, because growing the buffer may have moved it.
            auto *row = reinterpret_cast<unsigned char *>(rows.m_data.data()) + at;
            // Rows are fetched directly into their final place. The count goes up only after
            // beforeRow has returned, so a row at which it throws is not part of the batch.
            if (rs->fetchNext(&st, row) != IStatus::RESULT_OK)
                break;
            if (beforeRow)
                beforeRow(n);
            ++rows.m_rows;
            ++n;
        }
        rs->close(&st); // frees the interface
        rs.take();
    });
    from.m_cols = src.cols;
    return true;
}

bool Query::insertRows(Query &into, const RowBatch &rows)
{
    into.prepareStatement();
    detail::Prepared &dst = *into.m_prep;
    if (dst.isSelect)
        return false;
    // No rows is a success, and the batch may then have no metadata to ask.
    if (!rows.m_rows)
        return true;
    // The checks that follow come before the first insert, so false means that nothing was
    // written.
    const unsigned columns = guarded([&] {
        Status st;
        return rows.m_meta->getCount(&st);
    });
    if (columns != unsigned(dst.in.size()))
        return false;
    for (const detail::Field &f : dst.in)
        if (f.type == SQL_BLOB || f.type == SQL_ARRAY)
            return false;
    guarded([&] {
        Status st;
        // As copyRows: the layout told with the first row only.
        bool told = false;
        dst.inFormatKnown = false;
        const auto *data = reinterpret_cast<const unsigned char *>(rows.m_data.constData());
        for (qint64 i = 0; i < rows.m_rows; ++i) {
            // The call takes a pointer to non-const, though the message is only input here.
            auto *row = const_cast<unsigned char *>(data + i * rows.m_stride);
            dst.stmt->execute(&st, into.m_tr->handle(), told ? nullptr : rows.m_meta, row, nullptr, nullptr);
            told = dst.formatOnce;
        }
    });
    return true;
}

qint64 Query::insertRows(Query &from, Query &into, const QString &table, const QStringList &columns,
                         const QString &typesFrom, const std::function<void(qint64)> &beforeRow)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString list = columns.join(QStringLiteral(", "));
    // The insert for a single row. It serves both the fallback to copyRows and the rows left over
    // after the last full block.
    into.setSql(QStringLiteral("insert into %1  (%2) values (%3) ").arg(table, list, marks.join(QStringLiteral(", "))));
    from.prepareStatement();
    into.prepareStatement();
    detail::Prepared &src = *from.m_prep;
    if (!src.isSelect || src.out.size() != columns.size())
        return copyRows(from, into, beforeRow);
    // One message of a block holds at most 64 KB.
    const qsizetype rowLength = src.outBuf.size();
    // At most 16 rows go into a block, fewer when they are wide: rows of 1000 bytes give 16, of
    // 10000 bytes 6, and of 40000 bytes 1, for which a block is no gain. qMax keeps an empty row
    // from dividing by zero.
    const int perCall = int(qMin<qsizetype>(16, 60000 / qMax<qsizetype>(1, rowLength)));
    if (perCall < 2)
        return copyRows(from, into, beforeRow);
    for (const detail::Field &f : src.out)
        if (f.type == SQL_BLOB || f.type == SQL_ARRAY)
            return -1;
    QStringList params, inserts;
    for (int r = 0; r < perCall; ++r) {
        QStringList names;
        for (int c = 0; c < columns.size(); ++c) {
            // Each value becomes an input such as R0C1, typed like the column of `typesFrom`, so
            // that its bytes in the message are laid out like the selected value's.
            params << QStringLiteral("R%1C%2 TYPE OF COLUMN %3.%4 = ?").arg(r).arg(c).arg(typesFrom, columns[c]);
            names << QStringLiteral(":R%1C%2").arg(r).arg(c);
        }
        inserts << QStringLiteral("  insert into %1 (%2) values (%3);\n").arg(table, list, names.join(QStringLiteral(", ")));
    }
    // Works in the transaction of `into`, which preparing `into` above has already started.
    Query block(into.m_db, into.m_tr);
    // Switched off because the text is already in its final form: its "?" are the inputs and its
    // ":R0C0" are variables.
    block.setParamCheck(false);
    block.setSql(QStringLiteral("execute block (%1)\nas\nbegin\n%2end").arg(params.join(QStringLiteral(", ")), inserts.join(QString())));
    try {
        block.prepare();
    } catch (const Error &) {
        // A block the server will not prepare is no failure of the copy; the rows then go one by
        // one.
        return copyRows(from, into, beforeRow);
    }
    detail::Prepared &eb = *block.m_prep;
    const int n = int(src.out.size());
    if (eb.in.size() != perCall * n)
        return copyRows(from, into, beforeRow);
    for (int r = 0; r < perCall; ++r)
        for (int c = 0; c < n; ++c) {
            // Values are copied as bytes without any conversion, so type, length and scale have to
            // be equal, and the character set too for text. One difference sends the whole copy to
            // copyRows, where the engine converts.
            const detail::Field &a = src.out[c];
            const detail::Field &b = eb.in[r * n + c];
            if (a.type != b.type || a.length != b.length || a.scale != b.scale || a.subType != b.subType
                || (a.type == SQL_VARYING || a.type == SQL_TEXT ? a.charSet != b.charSet : false))
                return copyRows(from, into, beforeRow);
        }
    detail::Prepared &one = *into.m_prep;
    qint64 total = 0;
    guarded([&] {
        Status st;
        // The block's input message, filled from the held rows and reused for each block.
        auto *msg = reinterpret_cast<unsigned char *>(eb.inBuf.data());
        // Rows kept until a block is full: the last ones, fewer than a
        // block, go one by one.
        QVector<QByteArray> held(perCall, QByteArray(int(rowLength), '\0'));
        int inBlock = 0;
        bool blockTold = false, oneTold = false;
        // Both statements are run with layouts given below, so whatever they learnt earlier no
        // longer holds.
        one.inFormatKnown = false;
        eb.inFormatKnown = false;
        from.writeInputs();
        Releasing<IResultSet> rs(src.stmt->openCursor(&st, from.m_tr->handle(), src.inMeta,
                                                      reinterpret_cast<unsigned char *>(src.inBuf.data()), src.outMeta, 0));
        auto *row = reinterpret_cast<unsigned char *>(src.outBuf.data());
        while (rs->fetchNext(&st, row) == IStatus::RESULT_OK) {
            if (beforeRow)
                beforeRow(total);
            // The next fetch overwrites the buffer, so the row is put aside.
            std::memcpy(held[inBlock].data(), row, size_t(rowLength));
            ++inBlock;
            ++total;
            if (inBlock < perCall)
                continue;
            for (int r = 0; r < perCall; ++r) {
                const auto *from_ = reinterpret_cast<const unsigned char *>(held[r].constData());
                for (int c = 0; c < n; ++c) {
                    const detail::Field &a = src.out[c];
                    // Column c of row r is input r * n + c: with three columns, column 1 of row 2
                    // is input 7.
                    const detail::Field &b = eb.in[r * n + c];
                    // The fields lie at other offsets in the block's message, so they are copied
                    // one at a time. A VARYING field has two more bytes in front, its length.
                    std::memcpy(msg + b.offset, from_ + a.offset, a.length + (a.type == SQL_VARYING ? 2 : 0));
                    std::memcpy(msg + b.nullOffset, from_ + a.nullOffset, sizeof(short));
                }
            }
            eb.stmt->execute(&st, into.m_tr->handle(), blockTold ? nullptr : eb.inMeta, msg, nullptr, nullptr);
            blockTold = eb.formatOnce;
            inBlock = 0;
        }
        rs->close(&st); // frees the interface
        rs.take();
        // With 20 rows and blocks of 16, one block is run and these are the last 4, so the rows
        // arrive in the order they were read. The held bytes still have the select's layout, hence
        // its metadata.
        for (int r = 0; r < inBlock; ++r) {
            one.stmt->execute(&st, into.m_tr->handle(), oneTold ? nullptr : src.outMeta,
                              reinterpret_cast<unsigned char *>(held[r].data()), nullptr, nullptr);
            oneTold = one.formatOnce;
        }
    });
    from.m_cols = src.cols;
    return total;
}

void Query::execCommit()
{
    // If the run throws, nothing is committed and the transaction stays open; the caller has to
    // roll it back.
    run(false, m_params);
    if (m_tr)
        m_tr->commit();
}

// Forgets the rows and columns but keeps the statement and the parameter values, so a repeated run
// starts clean without preparing again.
void Query::clearResult()
{
    m_open = false;
    m_rows.clear();
    m_cols.clear();
    m_pos = 0;
}

void Query::close()
{
    clearResult();
    releaseStatement();
}

int Query::fieldIndex(const QString &name) const { return columnIndex(m_cols, name); }

Value Query::field(const QString &name) const
{
    const int i = fieldIndex(name);
    // A misspelt name is an error, whereas field(int) gives NULL for a wrong index.
    if (i < 0)
        throw Error(QStringLiteral("Поле %1 не найдено").arg(name));
    return field(i);
}

Value Query::field(int index) const
{
    // With no rows, or past the last one, the answer is NULL, so an empty result can be read
    // without a test.
    if (m_pos >= m_rows.size())
        return Value();
    return m_rows[m_pos].value(index);
}

QString Query::paramLabel(int position) const
{
    const QString name = m_paramNames.value(position);
    if (!name.isEmpty())
        return name;
    // A procedure's call has bare marks, and StoredProc supplies the input names as labels. With
    // neither name nor label the position counts from 1, so the third mark is "3".
    const QString label = m_paramLabels.value(position);
    return label.isEmpty() ? QString::number(position + 1) : label;
}

// Prepares the text and learns, once, how its messages lie.
void Query::prepare()
{
    guarded([&] {
        Status st;
        // Built apart and handed to m_prep at the end: if a call in between throws, its destructor
        // releases what was obtained and the query stays unprepared.
        auto p = std::make_unique<detail::Prepared>();
        const QByteArray sqlText = m_sentSql.toUtf8();
        // Length 0 means that the text ends at its zero byte, and 3 is the SQL dialect.
        // Prefetching brings the descriptions asked for below along with the prepare.
        p->stmt = m_db->handle()->prepare(&st, m_tr->handle(), 0, sqlText.constData(), 3,
                                          IStatement::PREPARE_PREFETCH_METADATA);
        p->db = m_db;
        p->formatOnce = !Database::isRemoteName(m_db->databaseName());
        const unsigned type = p->stmt->getType(&st);
        p->isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        p->isDdl = type == isc_info_sql_stmt_ddl;
        p->isProcCall = type == isc_info_sql_stmt_exec_procedure;
        p->inMeta = p->stmt->getInputMetadata(&st);
        p->in = describe(&st, p->inMeta);
        p->inBuf = QByteArray(int(p->inMeta->getMessageLength(&st)), '\0');
        {
            // plainMetadata returns a reference of its own, so the first one is released at the
            // end of this block.
            Releasing<IMessageMetadata> out(p->stmt->getOutputMetadata(&st));
            p->outMeta = plainMetadata(&st, out.p);
        }
        p->out = describe(&st, p->outMeta);
        p->outBuf = QByteArray(int(p->outMeta->getMessageLength(&st)), '\0');
        const unsigned nOut = unsigned(p->out.size());
        for (unsigned i = 0; i < nOut; ++i) {
            Column c;
            // The alias is the name after AS or else the column's own, and it is what field looks
            // up.
            c.name = QString::fromUtf8(p->outMeta->getAlias(&st, i));
            c.relation = QString::fromUtf8(p->outMeta->getRelation(&st, i));
            c.sqlType = int(p->out[int(i)].type);
            c.scale = p->out[int(i)].scale;
            c.length = int(p->out[int(i)].length);
            p->cols << c;
        }
        m_prep = std::move(p);
        // Enlisted so that close and metadataChanged can release the statement.
        m_db->m_prepared << this;
    });
}

// Converts m_params into the input message for copyRows, fetchRows and insertRows, which open
// their cursors themselves. The statement must be prepared, and the transaction running, as blobs
// are written at this point.
void Query::writeInputs()
{
    Status st;
    detail::Prepared &p = *m_prep;
    const BlobContext blobs{m_db->handle(), m_tr->handle()};
    auto *in = reinterpret_cast<unsigned char *>(p.inBuf.data());
    static const Value null;
    for (int i = 0; i < p.in.size(); ++i) {
        try {
            // An input beyond the values set is sent as NULL.
            writeValue(&st, p.in[i], in, i < m_params.size() ? m_params[i] : null, blobs);
        } catch (const ValueError &e) {
            throw Error(QStringLiteral("Параметр %1: %2").arg(paramLabel(i), e.text));
        }
    }
}

void Query::prepareStatement()
{
    // The old result is gone even if the checks below fail.
    clearResult();
    if (!m_db)
        throw Error(m_dbLost ? QStringLiteral("База данных запроса закрыта и удалена")
                             : QStringLiteral("Запросу не задана база данных"));
    if (!m_tr)
        throw Error(QStringLiteral("Транзакция запроса удалена"));
    // Preparing needs a running transaction, so it is started before.
    m_tr->startIfNeeded();
    if (m_prep && m_prep->db != m_db)
        releaseStatement();
    // A statement still at hand is used again; this is where repeated runs save their time.
    if (!m_prep)
        prepare();
}

// The common way of open, openEach, exec and the StoredProc calls. The values come as an argument
// because a procedure keeps its own and does not copy them into m_params.
void Query::run(bool fetch, const QVector<Value> &params)
{
    prepareStatement();
    detail::Prepared &p = *m_prep;
    // This query's own statement is spared, since it is about to run. The mark on the transaction
    // makes its end release statements prepared in the meantime.
    if (p.isDdl) {
        // What is prepared may be in the way of the change or stale after it.
        m_db->metadataChanged(this);
        m_tr->m_ranDdl = true;
    }
    guarded([&] {
        Status st;
        const BlobContext blobs{m_db->handle(), m_tr->handle()};
        auto *in = reinterpret_cast<unsigned char *>(p.inBuf.data());
        const int nIn = p.in.size();
        static const Value null;
        for (int i = 0; i < nIn; ++i) {
            try {
                writeValue(&st, p.in[i], in, i < params.size() ? params[i] : null, blobs);
            } catch (const ValueError &e) {
                throw Error(QStringLiteral("Параметр %1: %2").arg(paramLabel(i), e.text));
            }
        }
        const int nOut = p.out.size();
        auto *ob = reinterpret_cast<unsigned char *>(p.outBuf.data());
        // Rows handed to a sink share one buffer (a sink that keeps a row
        // keeps its own copy), so that no row allocates.
        QVector<Value> sinkRow;
        auto readRow = [&] {
            if (m_sink) {
                // When the sink kept a copy, the vector shares its data with it. Writing would
                // then first copy the old row only to overwrite it, so a new vector is taken.
                if (sinkRow.size() != nOut || !sinkRow.isDetached())
                    sinkRow = QVector<Value>(nOut);
                for (int i = 0; i < nOut; ++i)
                    sinkRow[i] = readValue(&st, p.out[i], ob, blobs);
                (*m_sink)(sinkRow);
                return;
            }
            QVector<Value> row(nOut);
            for (int i = 0; i < nOut; ++i)
                row[i] = readValue(&st, p.out[i], ob, blobs);
            m_rows << row;
        };
        // Set before the first row, so that a sink can already look up columns.
        m_cols = p.cols;
        if (p.isSelect) {
            Releasing<IResultSet> rs(p.stmt->openCursor(&st, m_tr->handle(), p.inMeta, in, p.outMeta, 0));
            if (fetch)
                while (rs->fetchNext(&st, ob) == IStatus::RESULT_OK)
                    readRow();
            rs->close(&st); // frees the interface
            rs.take();
        } else {
            // The layout is passed until the statement is known to have learnt it. An output
            // buffer goes along only when there are output values.
            p.stmt->execute(&st, m_tr->handle(), p.inFormatKnown ? nullptr : p.inMeta, in,
                            nOut ? p.outMeta : nullptr, nOut ? ob : nullptr);
            p.inFormatKnown = p.formatOnce;
            // A statement that is not a select returns at most one row, as from a procedure's
            // outputs or a RETURNING clause.
            if (nOut)
                readRow();
            // A procedure call changes no rows of its own, and asking costs a
            // round to the engine on every per-row insert.
            m_affected = p.isProcCall ? 0 : int(p.stmt->getAffectedRecords(&st));
        }
    });
    m_cols = p.cols;
    // Its work is done, and a second run prepares the text again against the changed metadata.
    if (p.isDdl)
        releaseStatement();
    m_open = true;
    m_pos = 0;
}

// ---------------------------------------------------------------- StoredProc

StoredProc::StoredProc(Database *db, Transaction *tr) : m_db(db), m_tr(tr)
{
    // As in Query: without a transaction given, one is made and owned here.
    if (!m_tr) {
        m_ownTr = std::make_unique<Transaction>(db);
        m_tr = m_ownTr.get();
    }
    m_tr->m_procUsers << this;
    if (m_db)
        m_db->m_procs << this;
}

StoredProc::~StoredProc()
{
    // The inner query goes first, while the transaction and database that list it are still there.
    m_call.reset();
    if (m_db)
        m_db->m_procs.removeAll(this);
    if (m_tr)
        m_tr->m_procUsers.removeAll(this);
}

// The prepared call is not dropped here: callIsCurrent compares its database with m_db, so the
// next execProc makes a new one.
void StoredProc::setDatabase(Database *db)
{
    if (m_db)
        m_db->m_procs.removeAll(this);
    m_db = db;
    m_dbLost = false;
    if (m_db)
        m_db->m_procs << this;
    if (m_ownTr)
        m_ownTr->setDefaultDatabase(db);
}

void StoredProc::setProcName(const QString &name)
{
    const QString upper = name.toUpper();
    // The same name in other letter case keeps what is known. For another procedure, values
    // already set wait under their names until its inputs are read.
    if (upper != m_name)
        forgetSignature();
    m_name = upper;
    m_outCols.clear();
    m_outRow.clear();
}

// The known input names stay, so setting the parameters again remains quick.
void StoredProc::clearParams()
{
    m_defs.clear();
    m_defIndex.clear();
    clearValues();
    m_outCols.clear();
    m_outRow.clear();
}

void StoredProc::addParam(const QString &name, ParamType type, Direction dir)
{
    const QString key = name.toUpper();
    const auto it = m_defIndex.constFind(key);
    // A second declaration of a name changes its entry and does not add another.
    if (it != m_defIndex.cend()) {
        m_defs[*it].type = type;
        m_defs[*it].dir = dir;
        return;
    }
    m_defIndex.insert(key, m_defs.size());
    m_defs.append(ParamDef{key, type, dir});
}

void StoredProc::setParam(const QString &name, const Value &v)
{
    // The per-row path: callers set the inputs in the same order row after
    // row, so the input after the one set last is tried first, by a plain
    // comparison, which is cheaper than hashing the name; then a known input
    // goes straight to its position.
    const int guess = m_lastSet + 1;
    // With inputs A, B, C and m_lastSet at -1, setting them in order hits positions 0, 1 and 2
    // straight away; execProc puts the counter back to -1 for the next row.
    if (guess < m_inputs.size() && m_inputs[guess] == name) {
        m_inValues[guess] = v;
        m_lastSet = guess;
        return;
    }
    const auto it = m_inputPos.constFind(name);
    if (it != m_inputPos.cend()) {
        m_inValues[*it] = v;
        m_lastSet = *it;
        return;
    }
    setSlow(name, v);
}

void StoredProc::setSlow(const QString &name, const Value &v)
{
    const QString key = name.toUpper();
    const auto pos = m_inputPos.constFind(key);
    if (pos != m_inputPos.cend()) {
        // The spelling the caller used is added as a second key for the position, so upper case is
        // made only the first time.
        m_inputPos.insert(name, *pos); // the next time by the name as given
        m_inValues[*pos] = v;
        return;
    }
    const auto def = m_defIndex.constFind(key);
    if (def != m_defIndex.cend()) {
        // Outputs are read with output; setting one is reported and not ignored.
        if (m_defs[*def].dir == Direction::Output)
            throw Error(QStringLiteral("Параметр %1 процедуры %2 выходной").arg(name, m_name));
    } else {
        m_defIndex.insert(key, m_defs.size());
        m_defs.append(ParamDef{key, ParamType::String, Direction::Input});
    }
    // Kept by name until learnSignature knows the positions. A name no input matches is still here
    // afterwards, and execProc reports it.
    m_pending.insert(key, v);
}

void StoredProc::clearValues()
{
    // All known inputs become NULL, so none of the last call's values slips into the next.
    m_inValues = QVector<Value>(m_inputs.size());
    m_pending.clear();
}

bool StoredProc::callIsCurrent() const
{
    // m_call is tested first, as the other tests read through it. Another name, another database,
    // a reopened connection or a metadata change each make the call stale. Needs m_db, which
    // execProc has checked.
    return m_call && m_callFor == m_name && m_call->database() == m_db
        && m_callOpenCount == m_db->openCount() && m_callGen == m_db->metadataGeneration();
}

// The values set so far go back to their names, to be placed again by
// whatever inputs the procedure is found to have.
void StoredProc::forgetSignature()
{
    // A value already pending was set later and wins over the old one. NULL inputs need no
    // carrying over, since that is what they start as.
    for (int i = 0; i < m_inputs.size(); ++i)
        if (!m_inValues.value(i).isNull() && !m_pending.contains(m_inputs[i]))
            m_pending.insert(m_inputs[i], m_inValues[i]);
    m_inputs.clear();
    m_inputPos.clear();
    m_inValues.clear();
    m_lastSet = -1;
    m_call.reset();
}

void StoredProc::learnSignature()
{
    forgetSignature();
    // The server's declared input order decides the positions.
    Query meta(m_db, m_tr);
    // Parameter type 0 selects the inputs, and the test on the package leaves out routines of the
    // same name inside packages.
    meta.setSql(QStringLiteral(
        "select trim(rdb$parameter_name) from rdb$procedure_parameters "
        "where rdb$procedure_name = :P and rdb$parameter_type = 0 and rdb$package_name is null "
        "order by rdb$parameter_number"));
    meta.setParam(QStringLiteral("P"), m_name);
    meta.open();
    // An empty list means either a procedure without inputs or none at all, so a second query
    // tells the two apart.
    if (meta.isEmpty()) {
        Query exists(m_db, m_tr);
        exists.setSql(QStringLiteral("select 1 from rdb$procedures where rdb$procedure_name = :P"));
        exists.setParam(QStringLiteral("P"), m_name);
        exists.open();
        if (exists.isEmpty())
            throw Error(QStringLiteral("Процедура %1 не найдена в базе данных").arg(m_name));
    }
    QStringList inputs;
    for (meta.first(); !meta.eof(); meta.next())
        inputs << meta.field(0).toString();
    QStringList marks;
    for (int i = 0; i < inputs.size(); ++i)
        marks << QStringLiteral("?");
    auto call = std::make_unique<Query>(m_db, m_tr);
    // Two inputs give "execute procedure NAME(?,?)"; with none the brackets are left out.
    call->setSql(QStringLiteral("execute procedure %1%2")
                     .arg(m_name, inputs.isEmpty() ? QString() : '(' + marks.join(',') + ')'));
    // Set after setSql, which clears the labels; errors about a value can then name the input.
    call->m_paramLabels = inputs;
    m_inputs = inputs;
    m_inValues = QVector<Value>(inputs.size());
    for (int i = 0; i < inputs.size(); ++i) {
        m_inputPos.insert(inputs[i], i);
        // Values set before the inputs were known move to their positions; those left in m_pending
        // belong to no input.
        const auto it = m_pending.constFind(inputs[i]);
        if (it != m_pending.cend()) {
            m_inValues[i] = *it;
            m_pending.erase(it);
        }
    }
    m_call = std::move(call);
    m_callFor = m_name;
    // Noted as they are now, for callIsCurrent to compare with later.
    m_callOpenCount = m_db->openCount();
    m_callGen = m_db->metadataGeneration();
}

void StoredProc::execProc()
{
    if (!m_db)
        throw Error(m_dbLost ? QStringLiteral("База данных процедуры закрыта и удалена")
                             : QStringLiteral("Процедуре не задана база данных"));
    if (m_name.isEmpty())
        throw Error(QStringLiteral("Не задано имя процедуры"));
    if (!m_tr)
        throw Error(QStringLiteral("Транзакция процедуры %1 удалена").arg(m_name));
    // Set when the inputs were read in this very call, so that an unknown name does not cause a
    // second reading at once.
    bool fresh = false;
    if (!callIsCurrent()) {
        learnSignature();
        fresh = true;
    }
    if (!m_pending.isEmpty() && !fresh) {
        // A name the known inputs lack: the procedure may have been altered since.
        learnSignature();
    }
    if (!m_pending.isEmpty())
        throw Error(QStringLiteral("У процедуры %1 нет параметра %2").arg(m_name, m_pending.cbegin().key()));
    // The next row's first setParam again tries the first input first.
    m_lastSet = -1;
    // The values stay set after the run, so an input not set again goes into the next call
    // unchanged.
    m_call->run(false, m_inValues);
    m_outCols = m_call->columns();
    // A procedure without outputs gives no row, and output then returns NULL.
    m_outRow = m_call->isEmpty() ? QVector<Value>() : m_call->rows().first();
}

void StoredProc::execCommit()
{
    execProc();
    if (m_tr)
        m_tr->commit();
}

Value StoredProc::output(const QString &name) const
{
    const int i = columnIndex(m_outCols, name);
    // An unknown output name gives NULL, not an error.
    return i < 0 ? Value() : m_outRow.value(i);
}

bool Column::isWholeNumber() const
{
    // NUMERIC columns are stored in the same integer types, so the type alone is not enough: the
    // scale must be 0 as well.
    return scale == 0 && (sqlType == SQL_SHORT || sqlType == SQL_LONG || sqlType == SQL_INT64);
}

// ---------------------------------------------------------------- QueryModel

void QueryModel::load(const Query &q)
{
    // The rows are copied, so the query may be closed or run again while the model is shown. The
    // reset tells the views that earlier indexes no longer hold.
    beginResetModel();
    m_cols = q.columns();
    m_rows = q.rows();
    endResetModel();
}

void QueryModel::setHeader(const QString &field, const QString &caption)
{
    // A two-level title "upper|lower" shows its upper title over the lower.
    m_headers.insert(field.toUpper(), QString(caption).replace(QLatin1Char('|'), QLatin1Char('\n')));
    // Headings may be set before the rows are loaded; views are notified only when the column is
    // there.
    const int i = fieldIndex(field);
    if (i >= 0)
        emit headerDataChanged(Qt::Horizontal, i, i);
}

void QueryModel::clear()
{
    // Only the rows go; columns and headings stay, so an empty table keeps its shape.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// A valid parent is a cell, and cells of a table have no children; the same holds for the columns.
int QueryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_cols.size(); }

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Value &v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole) {
        // Decimals are shown with a comma, while other values use the same text as toString.
        if (auto d = std::get_if<Decimal>(&v.storage()))
            return d->toStringComma();
        return v.toString();
    }
    if (role == Qt::TextAlignmentRole) {
        const auto &s = v.storage();
        if (std::holds_alternative<qint64>(s) || std::holds_alternative<Decimal>(s)
            || std::holds_alternative<double>(s))
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1.
    if (o == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_cols.size())
        return {};
    // A column without a caption shows its own name.
    return m_headers.value(m_cols[section].name.toUpper(), m_cols[section].name);
}

int QueryModel::fieldIndex(const QString &name) const { return columnIndex(m_cols, name); }

const Column *QueryModel::column(const QString &name) const
{
    const int c = fieldIndex(name);
    // Points into m_cols, so it holds only until the next load.
    return c < 0 ? nullptr : &m_cols[c];
}

Value QueryModel::value(int row, const QString &field) const
{
    const int c = fieldIndex(field);
    // Unknown fields and rows outside the table give NULL.
    if (c < 0 || row < 0 || row >= m_rows.size())
        return Value();
    return m_rows[row][c];
}

// Returns the first matching row, or -1.
int QueryModel::findRow(const QString &field, const Value &key) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        return -1;
    // A NULL key finds a row whose field is NULL; the comparisons below skip such rows.
    if (key.isNull()) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r][c].isNull())
                return r;
        return -1;
    }
    const auto &ks = key.storage();
    const bool numericKey = std::holds_alternative<qint64>(ks) || std::holds_alternative<Decimal>(ks)
        || std::holds_alternative<double>(ks);
    // The column's type decides how to compare, not the key's, so that a key typed as text finds a
    // number.
    if (isNumericType(m_cols[c].sqlType)) {
        // 5, "5" and 5.00 are the same number; a key that is no number finds nothing.
        std::optional<Decimal> k;
        if (auto s = std::get_if<QString>(&ks))
            k = Decimal::parse(*s);
        else if (numericKey || std::holds_alternative<bool>(ks))
            k = key.toDecimal();
        for (int r = 0; r < m_rows.size(); ++r) {
            const Value &v = m_rows[r][c];
            if (v.isNull())
                continue;
            // As soon as one side is floating, both are compared as doubles, exactly and without a
            // tolerance.
            if (std::holds_alternative<double>(v.storage()) || std::holds_alternative<double>(ks)) {
                if (k && v.toDouble() == k->toDouble())
                    return r;
                continue;
            }
            std::optional<Decimal> d;
            if (auto s = std::get_if<QString>(&v.storage()))
                d = Decimal::parse(*s);
            else
                d = v.toDecimal();
            // k is empty when the key is no number, so no row matches.
            if (k && d && *d == *k)
                return r;
        }
        return -1;
    }
    // Other columns compare by their text: a date is found by a QDate as well as by "01.02.2024".
    // Letter case counts.
    const QString text = key.toString();
    for (int r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r][c].isNull() && m_rows[r][c].toString() == text)
            return r;
    return -1;
}

// ---------------------------------------------------------------- helpers

void rollbackQuietly(Transaction &tr) noexcept
{
    // Meant for use while another error is being handled: a failed rollback must not take its
    // place.
    try {
        tr.rollback();
    } catch (...) {
    }
}

void execute(Database &db, const QString &sql, const QList<Value> &params)
{
    // Has a transaction of its own, so the statement is committed or undone by itself. Values go
    // by position, and ":A, :B" take the first and the second.
    Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    try {
        q.execCommit();
    } catch (...) {
        // Undone before the error goes on to the caller; a failed commit leaves the transaction
        // open, so this covers it too.
        q.transaction()->rollback();
        throw;
    }
}

void executeDdl(Database &db, const QString &sql)
{
    Query q(&db);
    // Colons in the text are sent to the server as written, so it may hold any definition; it
    // takes no parameters.
    q.setParamCheck(false);
    q.setSql(sql);
    try {
        q.execCommit();
    } catch (...) {
        q.transaction()->rollback();
        throw;
    }
}

} // namespace fb
