#include "office.h"

#include <QDesktopServices>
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
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace office
