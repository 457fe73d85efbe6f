/*
 * Gives an export run a folder of its own and keeps unfinished output distinguishable from
 * finished output. A run constructs a RunFolder, which picks a free number, calls make() to create
 * and lock the folder, writes each RunFile and closes it, then calls publish() and release(). A
 * run that fails calls discard() instead. The lock file is the mark of an unfinished run:
 * release() takes it away, and the next RunFolder on the same root deletes folders where one
 * remains that no running process holds.
 */
#include "reports/exportfiles.h"

#include "billing/recalcrun.h"
#include "platform/codepage.h"
#include "reports/lossfields.h"

#include <QDir>
#include <QFileInfo>

namespace lossexport {

const QString kRunLockName = QStringLiteral(".run.lock");

// "a.dbf" becomes "a.part.dbf", while "a.txt" becomes "a.txt.part". publish() and discard() derive
// the name again from the final path, so the mapping must stay the same throughout a run.
QString tempPath(const QString &finalPath)
{
    if (finalPath.endsWith(QLatin1String(".dbf")))
        return finalPath.chopped(4) + QStringLiteral(".part.dbf");
    return finalPath + QStringLiteral(".part");
}

RunFile::RunFile(const QString &finalPath) : m_final(finalPath), m_file(tempPath(finalPath))
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RunError(QStringLiteral("Не удается создать файл %1.").arg(QDir::toNativeSeparators(m_final)));
}

void RunFile::failed() const
{
    throw RunError(QStringLiteral("Не удается записать файл %1.").arg(QDir::toNativeSeparators(m_final)));
}

void RunFile::writeLines(const QStringList &lines, bool oem)
{
    for (const QString &l : lines) {
        const QByteArray bytes = (oem ? AnsiToOemText(l) : cp::toCp1251(l)) + QByteArrayLiteral("\r\n");
        // A short write counts as a failure too, not only the -1 of an error.
        if (m_file.write(bytes) != bytes.size())
            failed();
    }
    m_lines += int(lines.size());
}

void RunFile::writeBytes(const QByteArray &line)
{
    const QByteArray bytes = line + QByteArrayLiteral("\r\n");
    if (m_file.write(bytes) != bytes.size())
        failed();
    ++m_lines;
}

// Writes are buffered, so a full disk may show only at the flush. Call this before publish():
// Windows does not normally let an open file be renamed.
void RunFile::close()
{
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        failed();
    m_file.close();
}

void publish(const QStringList &finals, const std::function<void(int)> &renamed)
{
    QStringList done;
    for (const QString &f : finals) {
        // QFile::rename() does not replace an existing file, so an old one has to go first.
        QFile::remove(f);
        if (!QFile::rename(tempPath(f), f)) {
            for (const QString &g : std::as_const(done))
                QFile::remove(g);
            throw RunError(QStringLiteral("Не удается записать файл %1.").arg(QDir::toNativeSeparators(f)));
        }
        done << f;
        // Gets the zero-based index of the file just renamed. If the callback throws, the files
        // already moved stay under their final names; discard() covers that by deleting both
        // names.
        if (renamed)
            renamed(int(done.size()) - 1);
    }
}

void copyWhole(const QString &from, const QString &to)
{
    const QString temp = to + QStringLiteral(".part");
    // QFile::copy() refuses an existing target, so a leftover temporary file would block it. The
    // old target is deleted only after the copy is complete, so a failed copy leaves it as it was.
    QFile::remove(temp);
    if (!QFile::copy(from, temp)) {
        QFile::remove(temp);
        throw RunError(QStringLiteral("Не удается скопировать файл в %1.").arg(QDir::toNativeSeparators(to)));
    }
    QFile::remove(to);
    if (!QFile::rename(temp, to)) {
        QFile::remove(temp);
        throw RunError(QStringLiteral("Не удается скопировать файл в %1.").arg(QDir::toNativeSeparators(to)));
    }
}

void removeInterruptedRuns(const QString &root)
{
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        const QDir run(QDir(root).filePath(name));
        if (!run.exists(kRunLockName))
            continue;
        QLockFile lock(run.filePath(kRunLockName));
        // Zero turns off staleness by age, so a long run does not lose its lock; QLockFile still
        // recognises a lock whose process has ended.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a run still writing there
        // The lock is let go first because Windows cannot delete a lock file that is still open.
        lock.unlock();
        QDir(run.absolutePath()).removeRecursively();
    }
}

const QString kNoFreeNumberText = QStringLiteral("В папке %1 нет свободного номера папки отчета за %2.");

RunFolder::RunFolder(const QString &root, const QDate &day, int maxNumber, const QString &noNumberText)
{
    if (!QDir().mkpath(root))
        throw RunError(QStringLiteral("Не удается создать папку %1.").arg(QDir::toNativeSeparators(root)));
    removeInterruptedRuns(root);
    int n = 0;
    // With maxNumber 2 the numbers 0, 1 and 2 are tried; if all exist, n ends at 3 and the check
    // below throws. Nothing is created under the chosen name until make().
    for (; n <= maxNumber; ++n) {
        m_path = QDir(root).filePath(billing::runFolderName(day, n));
        if (!QFileInfo::exists(m_path))
            break;
    }
    if (n > maxNumber)
        throw RunError(noNumberText.arg(QDir::toNativeSeparators(root), day.toString(QStringLiteral("dd.MM.yyyy"))));
    m_number = n;
}

void RunFolder::make(const QStringList &subs)
{
    m_subs = subs;
    if (!QDir().mkpath(m_path))
        throw RunError(QStringLiteral("Не удается создать папку %1.").arg(QDir::toNativeSeparators(m_path)));
    for (const QString &sub : subs)
        if (!QDir(m_path).mkpath(sub)) {
            removeFolder();
            throw RunError(QStringLiteral("Не удается создать папку %1.")
                               .arg(QDir::toNativeSeparators(QDir(m_path).filePath(sub))));
        }
    // While the lock is held no later run takes this folder's leftovers for
    // those of a killed run.
    m_lock = std::make_unique<QLockFile>(QDir(m_path).filePath(kRunLockName));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

// rmdir() removes only empty folders, so a folder holding any other file survives; the sub-folders
// go first for the same reason.
void RunFolder::removeFolder()
{
    for (const QString &sub : std::as_const(m_subs))
        QDir(m_path).rmdir(sub);
    QDir().rmdir(m_path);
}

RunFolder::~RunFolder()
{
    release();
}

void RunFolder::release()
{
    // unlock() also deletes the lock file, after which removeInterruptedRuns() passes the folder
    // by. Calling release() twice is harmless, since the pointer is reset.
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

void RunFolder::discard(const QStringList &finals)
{
    for (const QString &f : finals) {
        QFile::remove(tempPath(f));
        QFile::remove(f); // a rename stopped midway
    }
    // The lock file lies inside the folder, so it must be gone before rmdir() can succeed.
    release();
    removeFolder();
}

namespace {

std::function<void(const QString &)> &stepHook()
{
    static std::function<void(const QString &)> h;
    return h;
}

} // namespace

void setStepHook(const std::function<void(const QString &)> &hook)
{
    stepHook() = hook;
}

// Does nothing until a hook is set. An exception from the hook passes straight to the caller.
void exportStep(const QString &name)
{
    if (stepHook())
        stepHook()(name);
}

} // namespace lossexport
