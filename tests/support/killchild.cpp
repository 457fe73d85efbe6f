#include "killchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace testsupport {

namespace {

// Whether another process of this program (a copy of the child between a
// fork and its exec) has a database file (*.GDB) of one of `folders` open.
bool databaseHeldBesideUs(const QStringList &folders)
{
    const QString self = QString::number(::getpid());
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || pid.toLongLong() <= 0
            || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QFileInfo target(QFile::symLinkTarget(fds.filePath(fd)));
            if (target.suffix().compare(QLatin1String("GDB"), Qt::CaseInsensitive) == 0
                && folders.contains(target.absolutePath()))
                return true;
        }
    }
    return false;
}

// A tool the child started just before it died holds the child's open files
// from its fork until its exec (a moment, longer on a busy machine); the
// test opens the databases only once that copy has let them go, as a
// program started a moment later finds them. A tool at work (gbak) is a
// program of its own and is not waited for.
void waitUntilTheChildsFilesAreLetGo(const QStringList &args)
{
    QStringList folders;
    for (const QString &a : args) {
        const QFileInfo f(a);
        if (f.isDir())
            folders << f.absoluteFilePath();
        else if (f.isFile())
            folders << f.absolutePath();
    }
    if (folders.isEmpty())
        return;
    const QDeadlineTimer deadline(waitGuardMs);
    while (databaseHeldBesideUs(folders) && !deadline.hasExpired())
        QThread::msleep(10);
}

} // namespace

std::function<void(const QString &step)> dieAt(const QString &at)
{
    return [at](const QString &step) {
        if (step != at)
            return;
        std::printf("at %s\n", qPrintable(step));
        std::fflush(stdout);
        std::raise(SIGKILL);
    };
}

QString runKilledChild(const QStringList &args, const QString &step, int timeoutMs)
{
    QProcess child;
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} << args << step);
    if (!child.waitForStarted(waitGuardMs))
        return QStringLiteral("the child did not start");
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(waitGuardMs);
        return QStringLiteral("the child did not finish");
    }
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    if (child.exitStatus() != QProcess::CrashExit)
        return QStringLiteral("the child exited with %1: %2").arg(child.exitCode()).arg(errors);
    if (!child.readAllStandardOutput().contains("at " + step.toUtf8()))
        return QStringLiteral("the child died before %1: %2").arg(step, errors);
    waitUntilTheChildsFilesAreLetGo(args);
    return {};
}

void waitForKillAt(const QString &step, const QString &at)
{
    if (step != at)
        return;
    std::printf("at %s\n", qPrintable(step));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

QString killChildOnceThere(const QStringList &args, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} << args);
    if (!child.waitForStarted(waitGuardMs))
        return QStringLiteral("the child did not start");
    QByteArray said;
    while (!said.contains("at ") && child.state() == QProcess::Running && child.waitForReadyRead(timeoutMs))
        said += child.readAllStandardOutput();
    said += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(waitGuardMs);
    waitUntilTheChildsFilesAreLetGo(args);
    return said.contains("at ") ? QString() : QString::fromLocal8Bit(said) + QStringLiteral(" (no step reached)");
}

} // namespace testsupport
