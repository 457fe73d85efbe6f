#include "databaselist.h"

#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "textservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace dblist {

namespace {

bool fits1251(const QString &text)
{
    for (QChar c : text)
        if (cp::cp1251Byte(c) < 0)
            return false;
    return true;
}

bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

QString entryProblem(const QString &name, const QString &path)
{
    if (name.contains(';'))
        return QStringLiteral("Название базы не может содержать символ \";\"!");
    if (hasControl(name) || hasControl(path))
        return QStringLiteral("Название и путь не могут содержать управляющие символы!");
    if (!fits1251(name))
        return QStringLiteral("Название базы содержит символы, которых нет в кодировке Windows-1251!");
    if (path.contains(';'))
        return QStringLiteral("Путь к базе не может содержать символ \";\"!");
    // config.ini is kept in 1251: a path it cannot hold would come back with
    // '?' in place of its letters and name a file that does not exist.
    if (!fits1251(path))
        return QStringLiteral("Путь к базе содержит символы, которых нет в кодировке Windows-1251!");
    return {};
}

QByteArray encode(const QList<DatabaseEntry> &entries)
{
    QByteArray out;
    for (const auto &e : entries) {
        const QString line = e.name + ';' + e.path;
        out += cp::toCp1251(line);
        out += "\n\r";
    }
    out += "\r\n";
    return out;
}

QList<DatabaseEntry> decode(const QByteArray &bytes)
{
    // A line ends at LF, CR LF or a lone CR (files saved with old Mac line
    // ends); the empty lines between "LF CR" are skipped.
    QList<QByteArray> lines;
    QByteArray cur;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lines << cur;
            cur.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        lines << cur;

    QList<DatabaseEntry> out;
    for (const QByteArray &raw : lines) {
        const QString line = cp::fromCp1251(raw);
        // A line with bytes no code page gives a character for, or with
        // control characters, is damaged: it is skipped, not guessed at.
        if (line.contains(QChar(0xFFFD)) || hasControl(line))
            continue;
        const int sep = line.indexOf(';');
        if (sep < 0)
            continue;
        const QString name = line.left(std::min<qsizetype>(sep, line.size() - 1));
        QString path = line.mid(sep + 1);
        path.remove(';');
        if (name.trimmed().isEmpty() || path.trimmed().isEmpty())
            continue;
        out << DatabaseEntry{name, path};
    }
    return out;
}

QList<DatabaseEntry> load(const QString &folder)
{
    const QString file = QDir(folder).filePath(kConfigFile);
    QFile f(file);
    if (!f.exists()) {
        f.open(QIODevice::WriteOnly);
        f.close();
        return {};
    }
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return decode(f.readAll());
}

bool save(const QString &folder, const QList<DatabaseEntry> &entries)
{
    // The whole list is written at once; a failed write leaves the old file.
    QSaveFile f(QDir(folder).filePath(kConfigFile));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(encode(entries));
    return f.commit();
}

QString proposeName(const QList<DatabaseEntry> &entries)
{
    int k = 1;
    for (const auto &e : entries)
        if (e.name == QStringLiteral("База_%1").arg(k))
            ++k;
    return QStringLiteral("База_%1").arg(k);
}

QList<DatabaseEntry> archives(const QString &folder)
{
    QList<DatabaseEntry> out;
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return out;
    const QStringList files = dir.entryList(QDir::Files);
    for (int year = 2000; year <= 2050; ++year)
        for (int month = 1; month <= 12; ++month) {
            const QString name = QStringLiteral("%1%2.gdb").arg(month).arg(year);
            for (const QString &f : files)
                if (f.compare(name, Qt::CaseInsensitive) == 0) {
                    out << DatabaseEntry{MonthNameNominative(month) + ' ' + QString::number(year),
                                         dir.filePath(f)};
                    break;
                }
        }
    return out;
}

int lastSeparator(const QString &path)
{
    for (int i = path.size() - 2; i >= 0; --i)
        if (path[i] == '\\' || path[i] == '/')
            return i;
    return -1;
}

namespace {

// A folder on this computer for the reports and logs of a database that
// lies on a server and is not visible here as a folder.
QString localFolderFor(const QString &server, const QString &remoteFolder)
{
    QString tail = remoteFolder;
    tail.replace(':', '_').replace('\\', '/');
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir::cleanPath(base + QStringLiteral("/servers/") + server + '/' + tail);
}

// Whether the server's folder, seen from this computer, takes this user's
// reports, logs and recalculation folders: only when it is the user's own
// (a share mounted for the user). A folder of the server's account keeps
// the server's files alone; the user's go to a folder of the user's.
bool keepsUserFiles(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo fi(folder);
    return fi.isDir() && fi.isWritable() && fi.ownerId() == uint(::geteuid());
}

} // namespace

ConnectionTarget target(const QString &path)
{
    ConnectionTarget t;
    const int sep = lastSeparator(path);
    if (sep >= 0) {
        t.baseDir = path.left(sep);
        t.baseFileName = path.mid(sep + 1);
    } else {
        t.baseFileName = path;
    }
    t.baseDirCopy = t.baseDir;

    if (path.startsWith('\\')) {
        // \\server\drive\folder\file: the share names the server's drive.
        t.connectionKind = QStringLiteral("NET");
        int slashes = 0;
        bool colonPut = false;
        for (QChar c : path) {
            if (c == '\\') {
                ++slashes;
                if (slashes <= 3)
                    continue;
            }
            if (slashes == 2)
                t.serverName += c;
            else if (slashes >= 3) {
                t.remoteBasePath += c;
                if (!colonPut) {
                    t.remoteBasePath += ':';
                    colonPut = true;
                }
            }
        }
    } else if (fb::Database::isRemoteName(path)) {
        // host:/folder/file as a Firebird server takes it.
        t.connectionKind = QStringLiteral("NET");
        const int colon = path.indexOf(':');
        t.serverName = path.left(colon);
        t.remoteBasePath = path.mid(colon + 1);
        const int s = lastSeparator(t.remoteBasePath);
        t.baseDir = t.baseDirCopy = s >= 0 ? t.remoteBasePath.left(s) : QString();
    } else {
        t.connectionKind = QStringLiteral("LOCAL");
        t.localBasePath = path;
    }

    if (t.connectionKind == QLatin1String("LOCAL")) {
        t.connectionPrefix = t.baseDir + '\\';
        t.mainName = path;
        const QString folder = t.baseDir.isEmpty() ? QStringLiteral(".") : t.baseDir;
        const QString nach = schema::findFileNoCase(folder, schema::kChargesFile);
        const QString calc = schema::findFileNoCase(folder, schema::kCalcFile);
        const QChar s = sep >= 0 ? path[sep] : QChar('/');
        t.chargesName = (t.baseDir.isEmpty() ? QString() : t.baseDir + s) + QFileInfo(nach).fileName();
        t.calcName = (t.baseDir.isEmpty() ? QString() : t.baseDir + s) + QFileInfo(calc).fileName();
        t.dbFolder = t.baseDir;
    } else {
        const int rs = lastSeparator(t.remoteBasePath);
        const QString remoteFolder = rs >= 0 ? t.remoteBasePath.left(rs + 1) : QString();
        t.connectionPrefix = t.serverName + ':' + remoteFolder;
        t.mainName = t.serverName + ':' + t.remoteBasePath;
        t.chargesName = t.connectionPrefix + schema::kChargesFile;
        t.calcName = t.connectionPrefix + schema::kCalcFile;
        t.dbFolder = keepsUserFiles(t.baseDirCopy) ? t.baseDirCopy : localFolderFor(t.serverName, remoteFolder);
    }
    return t;
}

} // namespace dblist
