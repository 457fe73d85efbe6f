#include "monthchangerepair.h"

#include "platform/attachments.h"
#include "platform/dropdatabase.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/archivetable.h"
#include "shell/textservices.h"
#include "shell/failurewords.h"
#include "shell/sessions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace billing {

// ------------------------------------------------------------ durable files

namespace durable {

namespace {
QByteArray encoded(const QString &path) { return QFile::encodeName(path); }
QString why() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

bool syncFile(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa{}, sb{};
    if (::stat(encoded(a).constData(), &sa) != 0 || ::stat(encoded(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool copyFile(const QString &from, const QString &to, QString *error, const std::function<void()> &partWritten)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(to), out.errorString());
        return false;
    }
    auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1 → %2: %3").arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), why);
        return false;
    };
    const qint64 part = 64 << 20;
    bool told = !partWritten;
    auto written = [&] {
        if (!told) {
            told = true;
            partWritten();
        }
    };
    // The kernel copies without the data passing through this process; a
    // file system that cannot (another device, an old kernel) gets the
    // plain read and write.
    bool plain = false;
    for (qint64 copied = 0;;) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(part), 0);
        if (n < 0) {
            if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                plain = true;
                break;
            }
            return failed(why());
        }
        if (n == 0)
            break;
        copied += n;
        written();
    }
    if (plain) {
        QByteArray buf(4 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buf.data(), buf.size());
            if (n < 0 || (n > 0 && out.write(buf.constData(), n) != n))
                return failed(n < 0 ? in.errorString() : out.errorString());
            if (n == 0)
                break;
            if (!out.flush())
                return failed(out.errorString());
            written();
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(to), why());
        return false;
    }
    out.close();
    return syncFolder(QFileInfo(to).absolutePath());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0)
        return false;
    f.close();
    return syncFolder(QFileInfo(path).absolutePath());
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    if (std::rename(encoded(from).constData(), encoded(to).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Не удалось переименовать %1 в %2: %3")
                         .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), why());
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool link(const QString &existing, const QString &newName, QString *error)
{
    if (::link(encoded(existing).constData(), encoded(newName).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Не удалось дать файлу %1 второе имя %2: %3")
                         .arg(QDir::toNativeSeparators(existing), QDir::toNativeSeparators(newName), why());
        return false;
    }
    syncFolder(QFileInfo(newName).absolutePath());
    return true;
}

bool remove(const QString &path)
{
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT)
        return false;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace durable

// ------------------------------------------------------------ names

namespace leftovers {

QString forcedWritesMark(const DatabaseLocation &where)
{
    return where.localPath(where.baseFileName + QStringLiteral(".forcedwrites~"));
}

QString backupLockMark(const DatabaseLocation &where)
{
    return where.localPath(where.baseFileName + QStringLiteral(".backuplock~"));
}

QString backupDelta(const DatabaseLocation &where) { return where.localPath(where.baseFileName + QStringLiteral(".delta")); }

QString monthBackCopy(const DatabaseLocation &where, const Period &previous)
{
    return where.localPath(where.baseFileName + QLatin1Char('.') + previous.archiveFileName() + QStringLiteral(".back~"));
}

QString monthBackAside(const DatabaseLocation &where, const Period &current)
{
    return where.localPath(where.baseFileName + QLatin1Char('.') + current.archiveFileName() + QLatin1Char('~'));
}

} // namespace leftovers

// ------------------------------------------------------------ forced writes

bool markForcedWritesOff(const DatabaseLocation &where)
{
    return durable::writeFile(leftovers::forcedWritesMark(where),
                              QByteArrayLiteral("Forced writes of the main database are off for a month change; "
                                                "the next start or month change switches them on again.\n"));
}

bool markBackupLock(const DatabaseLocation &where)
{
    return durable::writeFile(leftovers::backupLockMark(where),
                              QByteArrayLiteral("The main database is under the engine's backup lock for a month "
                                                "change's copy; the next start or month change ends it.\n"));
}

bool endBackupLock(const DatabaseLocation &where, fb::Database &main, QString *error)
{
    try {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
        q.open();
        const int state = int(q.field(0).toInt());
        q.transaction()->commit();
        q.close();
        // The delta is written back into the file (and removed) by the
        // engine; the file then goes on as before the lock.
        if (state != 0)
            schema::setBackupLock(where.localPath(where.baseFileName), false);
    } catch (const fb::Error &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return durable::remove(leftovers::backupLockMark(where));
}

bool forcedWritesMarked(const DatabaseLocation &where) { return QFileInfo::exists(leftovers::forcedWritesMark(where)); }

bool restoreForcedWrites(const DatabaseLocation &where, QString *error)
{
    const QString file = where.localPath(where.baseFileName);
    try {
        schema::setForcedWrites(file, true);
    } catch (const fb::Error &e) {
        if (error)
            *error = failurewords::text(e, QDir::toNativeSeparators(file));
        return false;
    }
    // What the engine left in the system's cache reaches the disk before the
    // mark goes.
    durable::syncFile(file);
    return durable::remove(leftovers::forcedWritesMark(where));
}

// ------------------------------------------------------------ repair

namespace {


QString periodText(const Period &p) { return PeriodName(p.month0, p.year); }

// When this computer last started (seconds since the epoch); 0 when unknown.
qint64 bootTime()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

} // namespace

PeriodChangeRepair::PeriodChangeRepair(fb::Database &main, const DatabaseLocation &where) : m_main(main), m_where(where)
{
    closeMain = [this] { m_main.close(); };
    reopenMain = [this] { m_main.open(); };
}

bool PeriodChangeRepair::othersAttached(QStringList &lines)
{
    const attachments::Others others = attachments::others(m_main);
    if (others.present() && !others.seesEvery) {
        // Nobody else may be there, or a change still at work: this login
        // cannot tell, so what a change began is left, and said so.
        for (const archivetable::Begun &b : archivetable::begun(m_main))
            lines << QStringLiteral("Переход на новый месяц (%1) был прерван, его незавершённый архив %2 оставлен: "
                                    "убрать его может только администратор (SYSDBA) или владелец базы, когда с базой "
                                    "не работают другие пользователи. Учетной записи %3 не видно, работают ли они.")
                         .arg(periodText(Period{b.month0, b.year}), b.file, others.login);
    }
    // A program cut off a moment ago (its stamp fresh, no attachment: the
    // server restarted, its network dropped) is alive by the sessions' one
    // rule: it may be the change itself, coming back to what it began.
    return others.present() || !sessions::aliveOutOfSight(m_main).isEmpty();
}

QStringList PeriodChangeRepair::run()
{
    QStringList lines;
    if (m_where.remote()) {
        try {
            if (!m_main.isOpen())
                reopenMain();
            if (!othersAttached(lines))
                repairArchivesBegun(lines);
        } catch (const fb::Error &e) {
            lines << QStringLiteral("Не удалось привести базу в порядок после прерванной смены периода: %1")
                         .arg(failurewords::text(e, QStringLiteral("Приведение базы в порядок после смены периода")));
        }
        return lines;
    }
    if (m_where.localFolder.isEmpty())
        return lines;
    const QString mainPath = m_where.localPath(m_where.baseFileName);
    // A main file missing beside the month being left (an earlier program
    // renamed it away first): that month is the main database again.
    if (!m_where.remote() && !QFileInfo::exists(mainPath)) {
        const QString prefix = m_where.baseFileName + QLatin1Char('.');
        for (const QString &name : QDir(m_where.localFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            Period left;
            if (!name.startsWith(prefix) || !name.endsWith(QLatin1Char('~'))
                || !periodOfArchiveName(name.mid(prefix.size()).chopped(1), &left))
                continue;
            QString err;
            if (durable::renameOver(m_where.localPath(name), mainPath, &err))
                lines << QStringLiteral("Переход на месяц назад (на %1) был прерван и отменён: текущим остался месяц %2.")
                             .arg(periodText(left.previous()), periodText(left));
            break;
        }
    }
    try {
        if (!m_main.isOpen())
            reopenMain();
        // The change may still be at work in another program.
        if (othersAttached(lines))
            return lines;
    } catch (const fb::Error &) {
        return lines;
    }
    // Cached writes lost with the system (a power cut, a crash) may leave the
    // main file damaged: then the backup made before the change is kept.
    const QFileInfo mark(leftovers::forcedWritesMark(m_where));
    m_systemRestarted = !m_where.remote() && mark.exists()
                        && mark.lastModified().toSecsSinceEpoch() < bootTime();
    for (auto part : {&PeriodChangeRepair::repairMonthBack, &PeriodChangeRepair::repairMonthChange,
                      &PeriodChangeRepair::repairForcedWrites}) {
        try {
            (this->*part)(lines);
        } catch (const fb::Error &e) {
            lines << QStringLiteral("Не удалось привести базу в порядок после прерванной смены периода: %1")
                         .arg(failurewords::text(e, QStringLiteral("Приведение базы в порядок после смены периода")));
        }
    }
    if (!m_main.isOpen()) {
        try {
            reopenMain();
        } catch (const fb::Error &e) {
            lines << QStringLiteral("Основная база данных не открыта: %1").arg(failurewords::text(e));
        }
    }
    return lines;
}

void PeriodChangeRepair::repairMonthBack(QStringList &lines)
{
    if (m_where.remote())
        return;
    const QString mainPath = m_where.localPath(m_where.baseFileName);
    const QString prefix = m_where.baseFileName + QLatin1Char('.');
    QSet<QString> told; // the months left, each told once
    const QStringList names = QDir(m_where.localFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The month being left, under its second name.
    for (const QString &name : names) {
        Period left;
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".gdb~"))
            || !periodOfArchiveName(name.mid(prefix.size()).chopped(1), &left))
            continue;
        const QString aside = m_where.localPath(name);
        const QString tale = left.archiveFileName();
        if (durable::sameFile(aside, mainPath)) {
            // Not switched yet: the main file is the month being left.
            durable::remove(aside);
            if (!told.contains(tale))
                lines << QStringLiteral("Переход на месяц назад (на %1) был прерван и отменён: текущим остался месяц %2.")
                             .arg(periodText(left.previous()), periodText(left));
            told.insert(tale);
            continue;
        }
        const PeriodMark now = readPeriodMark(m_main);
        if (now.period == left.previous() && !now.archive) {
            finishMonthBack(left, lines);
            told.insert(tale);
        } else {
            lines << QStringLiteral("Найден файл %1, оставшийся от перехода на месяц назад; основная база хранит "
                                    "месяц %2, поэтому файл оставлен как есть.")
                         .arg(QDir::toNativeSeparators(aside), periodText(now.period));
        }
    }
    // A copy of the previous month that was never switched in.
    for (const QString &name : names) {
        Period previous;
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".gdb.back~"))
            || !periodOfArchiveName(name.mid(prefix.size()).chopped(QStringLiteral(".back~").size()), &previous))
            continue;
        durable::remove(m_where.localPath(name));
        const Period left = previous.next();
        if (!told.contains(left.archiveFileName()))
            lines << QStringLiteral("Переход на месяц назад (на %1) был прерван и отменён: текущим остался месяц %2.")
                         .arg(periodText(previous), periodText(left));
        told.insert(left.archiveFileName());
    }
}

void PeriodChangeRepair::finishMonthBack(const Period &left, QStringList &lines)
{
    // The main file holds the previous month: what remains is the charges
    // of the month left, its archive and the old file.
    fb::Database charges(m_where.connectionName(schema::kChargesFile));
    charges.setParams(m_main.params());
    charges.open();
    {
        fb::Transaction tr(&charges);
        tr.start();
        deleteMonthCharges(charges, tr, left);
        tr.commit();
    }
    charges.close();
    durable::remove(m_where.localPath(left.previous().archiveFileName()));
    durable::remove(leftovers::monthBackAside(m_where, left));
    lines << QStringLiteral("Переход на месяц назад (на %1) был прерван и завершён: текущим стал месяц %1.")
                 .arg(periodText(left.previous()));
}

void PeriodChangeRepair::unflagKeptCopy(const QString &kept)
{
    try {
        fb::Database copy(m_where.connectionName(QFileInfo(kept).fileName()));
        copy.setParams(m_main.params());
        copy.open();
        fb::Transaction tr(&copy);
        tr.start();
        fb::StoredProc p(&copy, &tr);
        p.setProcName(QStringLiteral("T_GLOBAL_SETTINGS_U_ARH"));
        p.setParam(QStringLiteral("GLOBAL_SETTINGS_ARHIVE"), 0);
        p.execProc();
        tr.commit();
        copy.close();
        durable::syncFile(kept);
    } catch (const fb::Error &) {
        // Kept as the archive it was made: the user still has the data.
    }
}

void PeriodChangeRepair::repairMonthChange(QStringList &lines)
{
    const PeriodMark now = readPeriodMark(m_main);
    if (now.archive)
        return;
    static const QRegularExpression temp(QStringLiteral("^(\\d{5,6}\\.gdb)\\.(fbk|new)~$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // An archive the change had named and not yet committed goes by its
    // row in the archive list, like one on a server.
    QSet<QString> told;
    // A change killed while it copied the main file left it under the
    // engine's backup lock: the lock is ended before anything else, so that
    // the file takes its changes again and the delta goes.
    if (QFileInfo::exists(leftovers::backupLockMark(m_where))) {
        QString error;
        if (!endBackupLock(m_where, m_main, &error)) {
            lines << QStringLiteral("Не удалось снять блокировку копирования с базы %1: %2")
                         .arg(QDir::toNativeSeparators(m_where.localPath(m_where.baseFileName)), error);
        } else {
            lines << QStringLiteral("Переход на новый месяц (%1) был прерван и отменён: месяц %1 остался открытым.")
                         .arg(periodText(now.period));
            told.insert(now.period.archiveFileName());
        }
    }
    QStringList archiveLines;
    repairArchivesBegun(archiveLines);
    for (const QString &name : QDir(m_where.localFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QRegularExpressionMatch m = temp.match(name);
        Period closing;
        if (!m.hasMatch() || !periodOfArchiveName(m.captured(1), &closing))
            continue;
        // With the system restarted while the change wrote through its
        // cache, the copy made before the change is kept for the user: the
        // backup of an older program's change as it is, a copy of the file
        // (flagged an archive before forced writes went off) made a main
        // database again, as it was before the change.
        const bool backup = m.captured(2).compare(QLatin1String("fbk"), Qt::CaseInsensitive) == 0;
        // After the commit the copy is the archive itself under a second
        // name: it stays the archive.
        if (m_systemRestarted && !durable::sameFile(m_where.localPath(name), m_where.localPath(m.captured(1)))) {
            const QString kept = m_where.localPath(m.captured(1) + (backup ? QStringLiteral(".fbk") : QStringLiteral(".copy")));
            QString err;
            if (!QFileInfo::exists(kept) && durable::link(m_where.localPath(name), kept, &err)) {
                if (!backup)
                    unflagKeptCopy(kept);
                lines << QStringLiteral("Компьютер был перезапущен, пока переход на новый месяц (%1) писал базу %2 через "
                                        "кэш системы: база могла пострадать. Копия базы, сделанная перед переходом, "
                                        "сохранена в файле %3; проверьте базу и при ошибках восстановите её из этой копии.")
                             .arg(periodText(closing), QDir::toNativeSeparators(m_where.localPath(m_where.baseFileName)), QDir::toNativeSeparators(kept));
            }
        }
        durable::remove(m_where.localPath(name));
        if (told.contains(m.captured(1)))
            continue;
        told.insert(m.captured(1));
        if (now.period == closing.next() && QFileInfo::exists(m_where.localPath(closing.archiveFileName())))
            lines << QStringLiteral("Переход на новый месяц (%1 → %2) был выполнен до конца; оставшиеся от него "
                                    "временные файлы удалены.")
                         .arg(periodText(closing), periodText(closing.next()));
        else if (now.period == closing)
            lines << QStringLiteral("Переход на новый месяц (%1) был прерван и отменён: месяц %1 остался открытым.")
                         .arg(periodText(closing));
    }
    lines << archiveLines;
}

namespace {

int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    q.close();
    return n;
}

} // namespace

bool unfinishedRestore(fb::Database &db)
{
    // gbak makes the procedures once the data is in; every finished
    // database of the program has hundreds. An archive whose update (by a
    // program that still updated archives in place) was cut between
    // dropping its code and making it again says so in its version row.
    if (count(db, QStringLiteral("select count(*) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0")) > 0)
        return false;
    if (count(db, QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'T_SCHEMA_VERSION'")) == 0)
        return true;
    return count(db, QStringLiteral("select count(*) from T_SCHEMA_VERSION where SCHEMA_VERSION_TARGET is not null")) == 0;
}

ArchiveFile judgeArchiveFile(const DatabaseLocation &where, const QStringList &params, const Period &month,
                             const QString &file, const QString &mark)
{
    if (!where.remote() && !QFileInfo::exists(where.localPath(file)))
        return ArchiveFile::Missing;
    QString carried;
    bool unfinished = false;
    try {
        fb::Database probe(where.connectionName(file));
        probe.setParams(params);
        probe.open();
        carried = archivetable::markIn(probe, month.month0, month.year);
        unfinished = carried.isEmpty() && unfinishedRestore(probe);
        probe.close();
    } catch (const fb::Error &e) {
        if (e.isConnectionLost() || e.isServerUnreachable())
            throw;
        return ArchiveFile::Unopenable;
    }
    if (mark.isEmpty())
        return ArchiveFile::Foreign;
    // The archive is restored from a backup taken after its row was
    // committed, so the change's own file carries the row's mark. A file
    // without any mark is the change's only while it is no database of the
    // program yet (the empty database a change on a server makes first, or
    // its restore cut off before the code); an archive of any version, an
    // older one without marks included, is left alone.
    return carried == mark || unfinished ? ArchiveFile::Own : ArchiveFile::Foreign;
}

void PeriodChangeRepair::repairArchivesBegun(QStringList &lines)
{
    // Only what an unfinished row names as its own work may go: after the
    // main database was restored from an earlier copy the list may lack a
    // month closed since, and that month's archive stays whatever its name.
    for (const archivetable::Begun &b : archivetable::begun(m_main)) {
        const Period month{b.month0, b.year};
        switch (judgeArchiveFile(m_where, m_main.params(), month, b.file, b.mark)) {
        case ArchiveFile::Missing:
        case ArchiveFile::Foreign:
            // Nothing of the change is there: the row goes, the file (if
            // any) stays; the next change refuses to write over it.
            archivetable::forget(m_main, b.month0, b.year, b.mark);
            break;
        case ArchiveFile::Unopenable:
            // A file the server never wrote out opens as no database and
            // cannot be dropped through the server: the row stays, and the
            // next change of the month restores over it. (A local one is
            // in use elsewhere: left for now.)
            break;
        case ArchiveFile::Own:
            if (m_where.remote()) {
                const QString archive = m_where.connectionName(b.file);
                schema::dropDatabase(archive);
                lines << QStringLiteral("Переход на новый месяц (%1) был прерван и отменён: недоделанный архив %2 удалён "
                                        "на сервере.")
                             .arg(periodText(month), archive);
            } else {
                const QString archive = m_where.localPath(b.file);
                if (!durable::remove(archive))
                    break;
                lines << QStringLiteral("Незавершённый архив %1 удалён; при следующем переходе он будет создан заново.")
                             .arg(QDir::toNativeSeparators(archive));
            }
            archivetable::forget(m_main, b.month0, b.year, b.mark);
            break;
        }
    }
}

void PeriodChangeRepair::repairForcedWrites(QStringList &lines)
{
    if (m_where.remote() || !forcedWritesMarked(m_where))
        return;
    const bool wasOpen = m_main.isOpen();
    if (wasOpen)
        closeMain();
    QString error;
    const bool ok = restoreForcedWrites(m_where, &error);
    reopenMain();
    const QString file = QDir::toNativeSeparators(m_where.localPath(m_where.baseFileName));
    if (ok)
        lines << QStringLiteral("Принудительная запись базы %1 была выключена прерванным переходом на новый месяц; "
                                "она снова включена.")
                     .arg(file);
    else
        lines << QStringLiteral("Не удалось снова включить принудительную запись базы %1: %2").arg(file, error);
}

// ------------------------------------------------------------ start-up

void repairPeriodChangesAtStart()
{
    AppContext &a = app();
    if (!a.IBDatabase1.isOpen())
        return;
    const DatabaseLocation where = DatabaseLocation::fromApp();
    // An archive chosen at start is no main database of a set.
    if (periodOfArchiveName(where.baseFileName))
        return;
    PeriodChangeRepair repair(a.IBDatabase1, where);
    const QStringList lines = repair.run();
    if (lines.isEmpty())
        return;
    errorlog::append(a.DbFolder, lines.join(QLatin1Char(' ')), QDateTime::currentDateTime());
    msg::show(QStringLiteral("Орвета:Кверант"), lines.join(QStringLiteral("\n\n")), msg::Icon::Warning);
}

} // namespace billing
