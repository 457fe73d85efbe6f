#include "filechoice.h"

#include <QFileDialog>

namespace filechoice {

namespace {
Script *g_script = nullptr;
}

Script::Script() : m_previous(g_script)
{
    g_script = this;
}

Script::~Script()
{
    g_script = m_previous;
}

QString choose(const Request &r, QWidget *parent)
{
    if (g_script) {
        g_script->m_log.append(r);
        if (g_script->m_answers.empty())
            return QString();
        const QString answer = g_script->m_answers.front();
        g_script->m_answers.pop_front();
        return answer;
    }
    if (r.mode == Request::Save) {
        const QString start = r.fileName.isEmpty() ? r.folder : r.folder + '/' + r.fileName;
        return QFileDialog::getSaveFileName(parent, r.title, start, r.filter);
    }
    return QFileDialog::getOpenFileName(parent, r.title, r.folder, r.filter);
}

} // namespace filechoice
