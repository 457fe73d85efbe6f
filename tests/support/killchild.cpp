#include "killchild.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace testsupport {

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
    return said.contains("at ") ? QString() : QString::fromLocal8Bit(said) + QStringLiteral(" (no step reached)");
}

} // namespace testsupport
