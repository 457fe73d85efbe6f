#include "office.h"
#include "childfiles.h"

#include <QDesktopServices>
#include <QGuiApplication>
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
    fb::keepOpenFilesFromChildren();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace office
