// Time to make a new local set of the three databases: statement by
// statement (as the template itself and a set on a server are made) against a
// copy of the template, in the same run; and the whole command line tool
// (process start, engine load, copy, registration) as a first start runs it.
//
//   bench_createdb [copies]
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const int copies = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    QElapsedTimer t;

    // The template, when this version has none yet (not part of either figure).
    const bool ready = schema::templateReady();
    t.start();
    schema::templateFolder();
    if (!ready)
        std::printf("template made first: %.2f s\n", t.nsecsElapsed() / 1e9);

    schema::CreateOptions bySteps;
    bySteps.byStatements = true;
    t.start();
    schema::createDatabaseSet(dir.filePath(QStringLiteral("statements")), bySteps);
    const double statements = t.nsecsElapsed() / 1e9;

    QList<double> copied;
    QMap<QString, double> stepTimes; // the slowest run's steps are not the point: sum per step
    for (int i = 0; i < copies; ++i) {
        schema::CreateOptions opt;
        QElapsedTimer step;
        QString current;
        opt.progress = [&](const QString &s) {
            if (!current.isEmpty())
                stepTimes[current] += step.nsecsElapsed() / 1e9;
            current = s.startsWith(QLatin1String("Перенос")) ? QStringLiteral("Перенос") : s;
            step.start();
        };
        t.start();
        schema::createDatabaseSet(dir.filePath(QStringLiteral("copy%1").arg(i)), opt);
        copied << t.nsecsElapsed() / 1e9;
        stepTimes[current] += step.nsecsElapsed() / 1e9;
    }

    // The command line tool, as scripts/run calls it on a first start.
    QList<double> tool;
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb");
    for (int i = 0; i < copies; ++i) {
        QProcess p;
        t.start();
        p.start(exe, {dir.filePath(QStringLiteral("tool%1/data").arg(i)), QStringLiteral("--register"),
                      dir.filePath(QStringLiteral("tool%1").arg(i)), QStringLiteral("--quiet")});
        p.waitForFinished(600000);
        if (p.exitCode() != 0) {
            std::printf("domschet-createdb failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        tool << t.nsecsElapsed() / 1e9;
    }

    const double copy = median(copied);
    std::printf("new local set, statement by statement:     %.2f s\n", statements);
    std::printf("new local set from the template (median of %d): %.3f s (best %.3f s)\n", copies, copy,
                *std::min_element(copied.begin(), copied.end()));
    for (auto it = stepTimes.cbegin(); it != stepTimes.cend(); ++it)
        std::printf("    %-40s %.3f s\n", it.key().toUtf8().constData(), it.value() / copies);
    std::printf("domschet-createdb, whole process (median):  %.3f s\n", median(tool));
    std::printf("speed-up of the template:                   %.1fx (goal: at least 10x, at most 1 s)\n",
                statements / copy);
    return 0;
}
