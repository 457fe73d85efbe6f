#pragma once
// The files of the exports for the city subsidy centre: every file of a run is
// written under a temporary name beside its final one and renamed once all are
// complete; a run folder holds a lock while its run writes, so that the next
// run can tell the leftovers of a killed run and remove them; a copy to a
// place the user chose is made whole or not at all.
#include <QDate>
#include <QFile>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace lossexport {

// A run that could not write its folder or a file; the text names it. The
// run has removed what it wrote.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The temporary name of a run's file. The table library names a table by its
// base name plus ".dbf", so a table keeps that extension.
QString tempPath(const QString &finalPath);

// The lock file a run holds in its folder while it writes there.
extern const QString kRunLockName;

// One output file written under its temporary name. Lines are written in
// 866 (`oem`) or 1251, each ending in CR LF.
class RunFile {
public:
    explicit RunFile(const QString &finalPath);
    void writeLines(const QStringList &lines, bool oem);
    // The bytes of one line as they stand, CR LF added.
    void writeBytes(const QByteArray &line);
    void close();
    int lines() const { return m_lines; }
    QString finalPath() const { return m_final; }

private:
    void failed() const;
    QString m_final;
    QFile m_file;
    int m_lines = 0;
};

// Moves the finished temporary files under their final names; on a failure
// takes back those already moved. `renamed(i)` follows each rename.
void publish(const QStringList &finals, const std::function<void(int)> &renamed = {});

// Copies a finished file to a place the user chose, whole or not at all.
void copyWhole(const QString &from, const QString &to);

// Undoes the runs killed midway under `root`: a run folder whose lock no
// living process holds never got all its files under their final names.
void removeInterruptedRuns(const QString &root);

// What a run says when every folder number of the day is taken: %1 the
// root, %2 the day.
extern const QString kNoFreeNumberText;

// A run folder "<D><M><YYYY>_<n>" of `day` under `root`, every export's:
// the constructor makes `root`, undoes the runs killed there and picks the
// first free n of 0..maxNumber (`noNumberText` told when there is none);
// `make()` makes the folder with its sub-folders and takes its lock, held
// until `release()` or destruction. `discard()` removes the folder with the
// files of `finals` under their temporary and final names (what a failed
// run leaves).
class RunFolder {
public:
    RunFolder(const QString &root, const QDate &day, int maxNumber, const QString &noNumberText = kNoFreeNumberText);
    ~RunFolder();
    void make(const QStringList &subs = {});
    QString path() const { return m_path; }
    int number() const { return m_number; }
    void release();
    void discard(const QStringList &finals);

private:
    void removeFolder();
    QString m_path;
    QStringList m_subs;
    int m_number = -1;
    std::unique_ptr<QLockFile> m_lock;
};

// Test hook shared by the subsidy-centre exports: called at each step of a
// run ("holder:<i>" or "account:<i>" after each holder or account, "written"
// when the files are complete, "renamed:<i>" after each file got its final
// name); what it throws fails the run there.
void setStepHook(const std::function<void(const QString &step)> &hook);
void exportStep(const QString &name);

} // namespace lossexport
