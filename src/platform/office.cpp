/*
 * Hands saved documents to the desktop's default application, with a way to intercept that. Both
 * functions go through openDocument, which looks at the global g_recorder first: while one is set,
 * paths are only collected. Recorders form a stack through m_previous, so they must be destroyed
 * in the reverse order of their creation.
 */
#include "office.h"
#include "childfiles.h"

#include "messages.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace office {

namespace {
Recorder *g_recorder = nullptr;
}

Recorder::Recorder() : m_previous(g_recorder)
{
    g_recorder = this;
}

Recorder::~Recorder()
{
    g_recorder = m_previous;
}

bool openDocument(const QString &path)
{
    if (g_recorder) {
        g_recorder->m_opened << path;
        return true;
    }
    // Without a desktop (the tests' offscreen screen) nothing is started.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    // Has to come before xdg-mime and the opener, the steps below that can start child processes.
    fb::keepOpenFilesFromChildren();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop starts its opener whether or not any application takes the
    // file: ask first which one would.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        QProcess p;
        p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
        // Only a finished query with exit code 0 and an empty answer counts as no application. A
        // missing xdg-mime, a timeout after five seconds or another exit code leaves the decision
        // to openUrl.
        if (p.waitForFinished(5000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool openDocumentOrTell(const QString &path, QWidget *parent)
{
    if (openDocument(path))
        return true;
    const QString shown = QDir::toNativeSeparators(path);
    const msg::Button b =
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Файл сохранен: %1\nОткрыть его не удалось: на этом компьютере нет программы для "
                                 "файлов такого типа. Откройте файл из этой папки программой, которая его читает.")
                      .arg(shown),
                  msg::Icon::Warning, int(msg::Button::Ok) | int(msg::Button::CopyPath), parent);
    // The clipboard gets the same native-separator path the message showed. The result stays false
    // either way, since the file was not opened.
    if (b == msg::Button::CopyPath)
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(shown);
    return false;
}

} // namespace office
