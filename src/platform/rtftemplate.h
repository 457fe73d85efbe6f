#pragma once
// Documents from RTF templates: placeholders such as "[s1]" or "[s2_3]" are
// replaced by values in the RTF text itself, without a word processor.
//
// A placeholder is found in the text a reader sees, so it may be split by
// control words or groups that a word processor put into it
// ("[s{\rtlch\insrsid123 1}]"); the characters of the placeholder are removed
// and the value is written where its first character stood. Values are
// written as RTF escapes: "\'XX" in code page 1251 for a 1251 document,
// "\uN?" otherwise.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace rtf {

class Document {
public:
    explicit Document(const QByteArray &data = {});
    bool load(const QString &path);
    bool save(const QString &path) const;
    void setData(const QByteArray &data);
    const QByteArray &data() const { return m_data; }

    // The text of the document as a reader sees it (body, headers and
    // footers; no font, colour or style tables, no hidden destinations).
    // Paragraph and line breaks read as "\n", tabs as "\t".
    QString plainText() const;

    // The search starts again at the beginning of the document.
    void goToStart() { m_searchFrom = 0; }
    // Replaces the first occurrence of `find` after the search position and
    // moves the position behind the value. False (and no change) when the
    // text does not occur. An empty value removes the placeholder.
    //
    // Only the document's own text is searched: a value written earlier is
    // never found again, even after goToStart, so a typed "[s2]" stays as it
    // was typed and a mark can never be made of a value and the text beside it.
    bool replaceNext(const QString &find, const QString &value);
    // Every occurrence; the number replaced.
    int replaceAll(const QString &find, const QString &value);
    // Leaves out each sentence of the document's own text that holds `mark`
    // (from the end of the sentence or paragraph before it to its full stop,
    // with the blanks after it), as a sentence whose value is not known would
    // read broken ("Справки по телефону ."). Control words stay. The number
    // of sentences left out.
    int removeSentencesWith(const QString &mark);

    // The marks still standing in the document's own text, in document order
    // (a mark standing twice is listed twice): "[s<N>]", "[s<N>_<M>]",
    // "[u<N>]" and "[j<N>]".
    QStringList marksLeft() const;
    // Removes every occurrence of every mark left; the number removed.
    int clearMarks();

    // `text` as RTF for a document of code page `codePage`.
    static QByteArray encode(const QString &text, int codePage);
    int codePage() const { return m_codePage; }

private:
    struct Char {
        QChar ch;
        int start = -1; // bytes of the character in the data; -1 for a break
        int end = -1;
    };
    QVector<Char> scan() const;

    bool isInserted(int byte) const;
    void shiftInserted(int from, int delta);

    QByteArray m_data;
    int m_codePage = 1252;
    int m_searchFrom = 0; // a byte position in m_data
    // The byte ranges [first, second) of the values written so far.
    QVector<QPair<int, int>> m_inserted;
};

// The first free name "<stem>_<dd.MM.yyyy>_<n><suffix>" in `folder`, n from 0.
QString freeNumberedName(const QString &folder, const QString &stem, const QDate &day, const QString &suffix);

// Writes `data` into `folder` (created when missing) under the first free
// name "<stem>_<dd.MM.yyyy>_<n>.rtf", n from 0 to 1000. The bytes go to a
// temporary file first, which is then renamed without ever replacing a file:
// when another writer took the name in between, the next free number is
// taken. Nothing is left behind on failure; the temporary file of a writer
// killed half-way is removed by a later write into the same folder once it is
// older than ten minutes. Returns the path, or an empty
// text (and `error`).
QString writeNumbered(const QByteArray &data, const QString &folder, const QString &stem, const QDate &day,
                      QString *error = nullptr);

// Test hook: called by writeNumbered at its steps, "temporary" (the bytes
// are in the temporary file) and "renamed" (the copy stands under its name),
// so that a test can kill the writing process at each.
void setWriteStepHook(std::function<void(const char *step)> hook);

// Test hook: while one exists, every writeNumbered fails as a full disk would,
// after its temporary file was made.
class WriteFault {
public:
    WriteFault();
    ~WriteFault();
    WriteFault(const WriteFault &) = delete;
    WriteFault &operator=(const WriteFault &) = delete;
};

// Copies the template into `folder` under a free numbered name and replaces
// the first occurrence of each placeholder by its value, in the order given
// (each search from the document's start); the marks still standing after
// that are removed, so that no produced document shows a mark. A template that cannot be read or
// does not begin with "{\rtf" is refused (`templateRefused` set, the error
// naming the file); the copy is written through a temporary file renamed at
// the end (writeNumbered), so no half-written copy ever stands under its name.
// Returns the path of the filled copy, or an empty text (and `error`).
// The sentences holding a mark of `sentencesLeftOut` are left out first
// (removeSentencesWith): a value the document has not got.
QString fillTemplate(const QString &templatePath, const QString &folder, const QString &stem,
                     const QList<QPair<QString, QString>> &values, QString *error = nullptr,
                     const QDate &day = QDate::currentDate(), bool *templateRefused = nullptr,
                     const QStringList &sentencesLeftOut = {});

} // namespace rtf
