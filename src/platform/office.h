#pragma once
// Opening documents (workbooks, RTF documents) with the desktop's default
// application, and the waiting for the user in between.
#include <QString>
#include <QStringList>

class QWidget;

namespace office {

// Opens the file with the application the desktop associates with its type.
// While a Recorder exists nothing is started; the path is recorded instead.
// False when the desktop could not open it, and always without a desktop
// (the offscreen screen of the tests).
bool openDocument(const QString &path);
// The same for a file the user asked to see: when it cannot be opened, the
// user is told where the file was saved and that it could not be opened,
// with a button that puts the path on the clipboard.
bool openDocumentOrTell(const QString &path, QWidget *parent = nullptr);

class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    const QStringList &opened() const { return m_opened; }

private:
    friend bool openDocument(const QString &);
    QStringList m_opened;
    Recorder *m_previous;
};

} // namespace office
