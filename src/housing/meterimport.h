#pragma once
// The import of flat meter readings from the heat-meter vendor's text file
// ("N94"): lines "flat;hot;cold" in code page 1251, one per flat of the house
// chosen first (or of every house).
//
// The whole file is checked before anything is written: a line whose reading
// is empty or no number (comma or point as the decimal mark) stops the import
// with a message naming the line. Then every reading of the file goes in ONE
// transaction (a snapshot, written again whole when another user's reading or
// meter row of one of its accounts comes between: see meterreadings.h; given
// up, naming the account, when another user holds it through every run) through
// `MeterReadings`, with the old reading 0: a reading of
// the account and group that exists already is logged and left alone, a flat
// matching no account or several accounts is logged and left out, a reading
// the save refuses is logged with the reason. The book rows the file's rows
// name (the groups, their services, the accounts' houses) are claimed
// before the transaction (usage::ImportClaims) and the claims taken away
// when the file ends: another user's delete of one meanwhile is refused,
// naming the import. A group or service found deleted before its claim
// refuses the file, a house the lines of its accounts, logged with the
// reason. The question about replacing
// existing meter rows is asked once, before the transaction, and its answer
// holds for every line. The log goes to
// `<DbFolder>/Logs/Schetchik/<D><M><YYYY>_<n>/zagruzkaschetchik.txt` (1251);
// the folder is made with the log in it, never empty. The file is read as
// 1251, or as UTF-8 when it is (see meterFileLines).
//
// One `MeterImport` may import several files, one after another, each in a
// transaction of its own: what it prepared for the first (its statements and
// the procedure calls of the saves) serves the next, so a run of many small
// files pays for them once.
#include "platform/decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace fb {
class Database;
}

namespace housing {

inline const QString kNoColdGroup = QStringLiteral(
    "Не определен счетчик на группу услуг на услугу ХВС! Заполните cправочник счетчики по группам услуг");
inline const QString kNoHotGroup = QStringLiteral(
    "Не определен счетчик на группу услуг на услугу ГВС! Заполните cправочник счетчики по группам услуг");
inline const QString kMeterImportDone = QStringLiteral(
    "Ввод показаний счетчиков из файла выполнен. Сейчас будет выведено окно информации по вводу данных!");
inline const QString kMeterLogName = QStringLiteral("zagruzkaschetchik.txt");
// The import as a refused delete of a book row it names calls it.
inline const QString kMeterImportCommand = QStringLiteral("Ввод показаний счетчиков из файла");

// A file that cannot be imported; the text names the file or the line.
class MeterFileError : public std::runtime_error {
public:
    explicit MeterFileError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The file given up on: another user held one of its accounts through every
// run of it. Nothing was written; the text names the account, the log lines
// say the same, and the log file holds them.
class MeterAccountHeld : public std::runtime_error {
public:
    MeterAccountHeld(const QString &text, const QStringList &log)
        : std::runtime_error(text.toStdString()), m_text(text), m_log(log)
    {
    }
    QString text() const { return m_text; }
    QStringList log() const { return m_log; }

private:
    QString m_text;
    QStringList m_log;
};
// The account as the log names it: the flat of the file's line.
QString meterAccountHeldText(const QString &flat);

struct MeterLine {
    int lineNo = 0;    // from 1, as the file numbers it
    QString flat;      // field 1, trimmed
    QString hotText;   // field 2 as written
    QString coldText;  // field 3 as written
    Decimal hot, cold;
};

// A reading as the file writes it: digits with a comma or a point.
std::optional<Decimal> parseReading(const QString &text);
// Splits one line: field 1 before the first ";", field 2 up to the second,
// field 3 all the rest.
void splitMeterLine(const QString &line, QString &flat, QString &hot, QString &cold);
// The file's lines as text: UTF-8 when it starts with the byte-order mark,
// or is valid UTF-8 with some byte above ASCII; else 1251. A line that is
// not text of its code page is refused, naming it.
QStringList meterFileLines(const QString &path, QByteArray bytes);
// Reads and checks the whole file; blank lines are skipped.
QList<MeterLine> readMeterFile(const QString &path);

// The log folder of a run started on `day`: the first "<D><M><YYYY>_<n>" not
// yet there under `<dbFolder>/Logs/Schetchik`.
QString meterLogFolder(const QString &dbFolder, const QDate &day);

class MeterImport {
public:
    MeterImport(fb::Database &main, const QString &dbFolder);
    ~MeterImport();
    MeterImport(MeterImport &&) noexcept;

    // -1: flats of every house; else the house's key.
    int house = -1;
    // The moment of each log line (tests fix it); asked once a second.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Asked once when some account of the file already has meter rows of a
    // group's service: true replaces them. Unset: they are kept.
    std::function<bool()> askReplace;
    // Tests: runs before each line's writes with the line number; a throw
    // leaves nothing written.
    std::function<void(int lineNo)> midway;
    // Progress in thousandths.
    std::function<void(int)> progress;

    // The groups: an empty text when both are there, else the message.
    QString findGroups();
    // Checks the file, then writes (see the file's comment). Returns the log
    // lines; the log file is `logPath()`. MeterFileError for a bad file or
    // missing groups, MeterAccountHeld when another user held an account
    // through every run of the file; nothing written either way. May be
    // called again for another file.
    QStringList run(const QString &path);
    QString logPath() const { return m_logPath; }
    int entered() const { return m_entered; }

private:
    QString stamp() const;
    // The transactions, statements and saves kept from one file to the next.
    struct Kept;
    Kept &kept();
    fb::Database &m_main;
    QString m_dbFolder;
    QString m_logPath;
    int m_hotGroup = 0, m_coldGroup = 0;
    int m_entered = 0;
    std::unique_ptr<Kept> m_kept;
    // The text of the log lines' time, and the second it was asked in.
    mutable QString m_stampText;
    mutable qint64 m_stampSecond = -1;
};

// "N94": house choice, file choice, run, message and log window.
void importMeterReadings();
void registerMeterImport();

} // namespace housing

namespace housing {
// The house choice of "N94" (tests replace it): the house key, -1 for every
// house, nothing when cancelled.
extern std::function<std::optional<int>()> meterImportHouseChoice;
} // namespace housing
