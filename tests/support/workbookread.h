// A written workbook as a spreadsheet reader sees it: a short openpyxl
// script run by the system's interpreter (which Debian's package of the
// reader serves) on the file, printing JSON.
#pragma once

#include "waitguard.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace testsupport {

// `script` reads the workbook named by sys.argv[1] and prints one JSON
// value; an empty document when the reader fails (its error is logged).
inline QJsonDocument readWorkbookJson(const QString &script, const QString &path)
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStringLiteral("python3");
    QProcess py;
    py.start(python, {QStringLiteral("-c"), QStringLiteral("import json,sys,openpyxl\n") + script, path});
    if (!py.waitForFinished(waitGuardMs) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput());
}

} // namespace testsupport
