#pragma once
// File dialogs go through here, so that a test can answer them as it answers
// message boxes (msg::Script).
#include <QList>
#include <QString>
#include <deque>

class QWidget;

namespace filechoice {

struct Request {
    enum Mode { Open, Save } mode = Open;
    QString title;
    QString folder;   // initial folder
    QString filter;   // Qt filter text, e.g. "Файл отчета (RichLines.rpt)"
    QString fileName; // suggested name (save)
};

// Shows the dialog (or asks the installed script). Empty when cancelled.
QString choose(const Request &r, QWidget *parent = nullptr);

// Test hook: while a script is installed no dialog is shown; each request is
// recorded and answered with the next scripted path ("" = Cancel; Cancel also
// when the script has run out).
class Script {
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void answer(const QString &path) { m_answers.push_back(path); }
    const QList<Request> &requests() const { return m_log; }

private:
    friend QString choose(const Request &, QWidget *);
    std::deque<QString> m_answers;
    QList<Request> m_log;
    Script *m_previous = nullptr;
};

} // namespace filechoice
