#include "setupdate.h"

#include "appcontext.h"
#include "dbadmin.h"
#include "logins.h"
#include "platform/attachments.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "sessions.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace setupdate {
namespace {

QList<schema::SetDatabase> databasesOf(const Where &w)
{
    return schema::setDatabases(w.mainName, w.chargesName, w.calcName);
}

QString fileOf(const QString &name) { return QFileInfo(name.section(':', -1)).completeBaseName(); }

// The error log of the set: beside a local set, in the program's folder for
// one on a server.
QString logFolder(const Where &w)
{
    return fb::Database::isRemoteName(w.mainName) ? w.programFolder : QFileInfo(w.mainName).path();
}

void logError(const Where &w, const QString &text)
{
    errorlog::append(logFolder(w), QStringLiteral("Обновление баз данных: ") + text.simplified(),
                     QDateTime::currentDateTime());
}

void say(const Options &o, const QString &text, bool error)
{
    if (o.tell)
        o.tell(text, error);
    else if (error)
        msg::warning(text);
    else
        msg::info(text, QStringLiteral("Обновление баз данных"));
}

bool askYes(const Options &o, const QString &question)
{
    return o.askYes ? o.askYes(question) : msg::askYesNo(question, QStringLiteral("Обновление баз данных"));
}

void closeQuietly(fb::Database &db) noexcept
{
    try {
        db.close();
    } catch (...) {
    }
}

struct Copy {
    schema::SetDatabase db;
    QString backup;
};

// The set held by this process for its update: an attachment to each of its
// databases, kept from the hold to its release, so that the hold's trigger
// knows its holder alive; only gbak's putting back of a copy closes one for
// a while.
class Hold {
public:
    explicit Hold(const Where &w) : m_dbs(databasesOf(w))
    {
        for (int i = 0; i < m_dbs.size(); ++i)
            m_open.push_back(std::make_unique<fb::Database>(m_dbs.at(i).name));
    }
    ~Hold()
    {
        for (auto &d : m_open)
            closeQuietly(*d);
    }
    int size() const { return int(m_dbs.size()); }
    fb::Database &db(int i)
    {
        m_open.at(i)->open();
        return *m_open.at(i);
    }
    const schema::SetDatabase &of(int i) const { return m_dbs.at(i); }
    // Holds every database in the set's order; throws what another holder's
    // trigger says, after letting go of what this one took.
    void take(const QString &who)
    {
        m_who = who;
        // The attachments made at once (a server's login takes a few rounds
        // each); a failure is met again below, in the set's order.
        schema::sideBySide(size(), [this](int i) {
            try {
                m_open.at(i)->open();
            } catch (...) {
            }
        });
        for (int i = 0; i < size(); ++i) {
            try {
                schema::holdDatabase(db(i), who);
            } catch (const fb::Error &e) {
                for (int k = i - 1; k >= 0; --k)
                    releaseQuietly(k);
                // Turned out by another update that took the database at
                // the same moment: a new attachment hears who it is.
                if (schema::attachmentRefusal(e).isEmpty()) {
                    try {
                        fb::Database again(m_dbs.at(i).name);
                        again.open();
                    } catch (const fb::Error &refused) {
                        if (!schema::attachmentRefusal(refused).isEmpty())
                            throw refused;
                    }
                }
                throw;
            }
            m_taken = i + 1;
        }
    }
    void letGo(int i) { closeQuietly(*m_open.at(i)); }
    void takeAgain(int i) { schema::holdDatabase(db(i), m_who); }
    // Drops the holds, the main database's last.
    void release()
    {
        for (int k = m_taken - 1; k >= 0; --k)
            schema::releaseHold(db(k));
        m_taken = 0;
    }
    // The same where the update stops before changing anything: what cannot
    // be dropped is left to the next update, which takes it over.
    void releaseQuietly()
    {
        for (int k = m_taken - 1; k >= 0; --k)
            releaseQuietly(k);
        m_taken = 0;
    }

private:
    void releaseQuietly(int k)
    {
        try {
            schema::releaseHold(db(k));
        } catch (const std::exception &) {
        }
    }
    QList<schema::SetDatabase> m_dbs;
    std::vector<std::unique_ptr<fb::Database>> m_open;
    QString m_who;
    int m_taken = 0;
};

// The databases in the order their updates finish: the main database (the
// first of the set) last.
QList<int> updateOrder(int size)
{
    QList<int> out;
    for (int i = 1; i < size; ++i)
        out << i;
    if (size > 0)
        out << 0;
    return out;
}


// gbak -b of each database into the day's backup folder, named by the file,
// its version and the time, the three at once. Database triggers are not
// run: the hold (and a newer set's check) would turn gbak away. A failure
// leaves none of this run's copies.
QString backUp(const Where &w, Hold &hold, int version, QList<Copy> *copies, QString *folder)
{
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), w.programFolder);
    if (gbak.isEmpty())
        return QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе): без резервной копии "
                              "базы данных не обновляются.");
    const QString root = dbadmin::backupsOf(w.programFolder);
    *folder = QDir(root).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (!QDir().mkpath(*folder))
        return QStringLiteral("Не удалось создать папку резервных копий %1").arg(QDir::toNativeSeparators(*folder));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy_HH-mm-ss"));
    struct Run {
        QString file;
        dbadmin::RunResult result;
        QString heldAgain; // the error of taking the hold again, empty when taken
    };
    std::vector<Run> runs(static_cast<size_t>(hold.size()));
    for (int i = 0; i < hold.size(); ++i)
        runs[size_t(i)].file = QDir(*folder).filePath(
            QStringLiteral("%1_версия%2_%3.fbk").arg(fileOf(hold.of(i).name)).arg(version).arg(stamp));
    // The engine in this process keeps a local file from every other
    // process while it has it open: gbak gets the file for its run, the
    // hold's trigger keeping everybody else out. A server serves both at
    // once. Every local file is let go before the first gbak starts and
    // taken again once the last has ended: a tool starts from a copy of this
    // process, which has every file open here until the tool's own program
    // replaces it, so a database still open while another one's gbak starts
    // could be kept from its own gbak, or from its hold taken again.
    const auto isLocal = [&hold](int i) { return !fb::Database::isRemoteName(hold.of(i).name); };
    for (int i = 0; i < hold.size(); ++i)
        if (isLocal(i))
            hold.letGo(i);
    schema::sideBySide(hold.size(), [&](int i) {
        Run &run = runs[size_t(i)];
        const QString name = hold.of(i).name;
        const bool local = isLocal(i);
        // A server's database is read by the server itself, through its
        // service manager, the copy streamed here: half the time of gbak
        // reading it over the network.
        const QString host = name.section(QLatin1Char(':'), 0, 0);
        const bool service = !local && !name.startsWith(QLatin1String("inet://"));
        run.result = service
            ? dbadmin::runAndWait(gbak,
                                  {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-nodbtriggers"),
                                   QStringLiteral("-se"), host + QStringLiteral(":service_mgr"),
                                   name.mid(host.size() + 1), QStringLiteral("stdout")},
                                  dbadmin::toolEnvironment(), run.file)
            : dbadmin::runAndWait(
                  gbak, {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-nodbtriggers"), name, run.file},
                  dbadmin::toolEnvironment());
    });
    for (int i = 0; i < hold.size(); ++i) {
        if (!isLocal(i))
            continue;
        try {
            hold.takeAgain(i);
        } catch (const fb::Error &e) {
            const QString refused = schema::attachmentRefusal(e);
            logError(w, e.message());
            runs[size_t(i)].heldAgain =
                refused.isEmpty() ? QStringLiteral("База данных %1 занята другой программой во время "
                                                   "резервного копирования; базы данных не изменены.")
                                        .arg(fileOf(hold.of(i).name) + QStringLiteral(".GDB"))
                                  : refused;
        }
    }
    QString failed;
    for (int i = 0; i < hold.size() && failed.isEmpty(); ++i) {
        const Run &run = runs[size_t(i)];
        const QString name = hold.of(i).name;
        if (!run.heldAgain.isEmpty()) {
            failed = run.heldAgain;
        } else if (!run.result.ok() || QFileInfo(run.file).size() == 0) {
            // What gbak said goes to the log; the user is told in words (a
            // full disk with the folder, its free space and the size needed).
            logError(w, QStringLiteral("gbak -b %1: %2").arg(name, run.result.output));
            const QFileInfo localFile(name);
            failed = dbadmin::backupFailureText(name, run.file, run.result, localFile.isFile() ? localFile.size() : 0)
                + QStringLiteral(" Базы данных не изменены.");
        }
    }
    if (!failed.isEmpty()) {
        for (const Run &run : runs)
            QFile::remove(run.file);
        return failed;
    }
    for (int i = 0; i < hold.size(); ++i)
        copies->append({hold.of(i), runs[size_t(i)].file});
    return {};
}

// The scratch folder of a copy's cleaning: beside the copy, named after it,
// so that what a killed cleaning left is known to be this copy's and no
// other update's (several sets may keep their copies in one folder).
QString scratchPrefix(const QString &copy) { return QFileInfo(copy).fileName() + QStringLiteral(".hold~"); }

// What a cleaning of `copy` cut by a kill left beside it: its scratch
// folders (the copy restored into a file there) and its new copy not yet
// renamed over the old one. Only the update that holds the set cleans its
// copies, so nothing else is at work on them.
void removeCleaningLeftovers(const Where &w, const QString &copy)
{
    const QFileInfo info(copy);
    QDir folder = info.dir();
    for (const QString &name : folder.entryList({scratchPrefix(copy) + QLatin1Char('*')},
                                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!QDir(folder.filePath(name)).removeRecursively())
            logError(w, QStringLiteral("не удалена временная папка %1").arg(QDir::toNativeSeparators(folder.filePath(name))));
    const QString part = copy + QStringLiteral(".part");
    if (QFileInfo::exists(part) && !QFile::remove(part))
        logError(w, QStringLiteral("не удален файл %1").arg(QDir::toNativeSeparators(part)));
}

// A copy made under the update's hold carries the hold, as gbak copies every
// trigger: restored as it is, it would turn away the program the office goes
// back to ("Базы данных переведены на новую версию программы"), and a later
// program would take it for an update that was cut. Each copy is therefore
// restored into a scratch file beside it, its hold dropped (this process is
// its holder, so it gets in) and backed up again in its place: the copy is
// the database as it was. The set stays held all the while; a kill leaves
// the copy held or cleaned, never neither, for the update's own putting
// back needs neither, and leaves the set marked midway, so that the finish
// at the next open cleans the copy again and removes what the kill left
// (removeCleaningLeftovers). Empty when done, else what failed (the held
// copy stays, and the update's putting back takes the hold again anyway).
QString dropHoldFromCopy(const Where &w, const QString &copy, const schema::StepHook &hook)
{
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), w.programFolder);
    QTemporaryDir scratch(QFileInfo(copy).dir().filePath(scratchPrefix(copy) + QStringLiteral("XXXXXX")));
    if (gbak.isEmpty() || !scratch.isValid())
        return QStringLiteral("%1: no scratch folder or gbak").arg(copy);
    const QString db = scratch.filePath(QStringLiteral("copy.fdb"));
    dbadmin::RunResult r = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), copy, db},
                                               dbadmin::toolEnvironment());
    if (!r.ok())
        return QStringLiteral("gbak -c %1: %2").arg(copy, r.output);
    if (hook)
        hook(QStringLiteral("copy restored: ") + QFileInfo(copy).fileName());
    try {
        fb::Database held(db);
        held.open();
        schema::releaseHold(held);
        held.close();
    } catch (const std::exception &e) {
        return QStringLiteral("%1: %2").arg(copy, QString::fromUtf8(e.what()));
    }
    const QString part = copy + QStringLiteral(".part");
    r = dbadmin::runAndWait(gbak, {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-nodbtriggers"), db, part},
                            dbadmin::toolEnvironment());
    std::error_code ec;
    if (r.ok() && QFileInfo(part).size() > 0)
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).constData()),
                                std::filesystem::path(QFile::encodeName(copy).constData()), ec);
    if (!r.ok() || ec) {
        QFile::remove(part);
        return QStringLiteral("gbak -b %1: %2").arg(part, r.ok() ? QString::fromStdString(ec.message()) : r.output);
    }
    return {};
}

// The copies cleaned of the hold on a thread of their own, beside the
// update's steps (the server works on the steps, this computer on the
// copies); the main database's finish, and every other way out of the
// update, waits for it, and what failed goes to the error log. What an
// earlier cleaning of the same copies left (a run killed in it) goes first.
class CopyCleaning {
public:
    CopyCleaning(const Where &w, const QStringList &copies, schema::StepHook hook) : m_where(w)
    {
        QStringList todo;
        for (const QString &c : copies)
            if (!c.isEmpty() && QFileInfo::exists(c)) {
                removeCleaningLeftovers(w, c);
                todo << c;
            }
        if (todo.isEmpty())
            return;
        m_failed.resize(size_t(todo.size()));
        m_thread = std::thread([this, todo, hook] {
            schema::sideBySide(int(todo.size()),
                               [&](int i) { m_failed[size_t(i)] = dropHoldFromCopy(m_where, todo.at(i), hook); });
            m_done = true;
        });
    }
    ~CopyCleaning() { wait(); }
    // True when there is nothing left to wait for.
    bool done() const { return !m_thread.joinable() || m_done; }
    // Called by one thread at a time (the main database's finish, then the
    // update's end).
    void wait()
    {
        if (!m_thread.joinable())
            return;
        m_thread.join();
        for (const QString &f : m_failed)
            if (!f.isEmpty())
                logError(m_where, QStringLiteral("резервная копия осталась с запретом обновления: ") + f);
    }

private:
    Where m_where;
    std::vector<QString> m_failed;
    std::thread m_thread;
    std::atomic<bool> m_done = false;
};

// The wait window's text while the databases are updated at once: the
// last step of each database, a line per database, in the order they
// began; any other step in place of them all.
class ProgressLines {
public:
    explicit ProgressLines(schema::Progress out) : m_out(std::move(out)) {}
    void operator()(const QString &step)
    {
        if (!m_out)
            return;
        const QString file = step.section(QStringLiteral(": "), 0, 0);
        if (!file.endsWith(QLatin1String(".GDB"), Qt::CaseInsensitive) || file.contains(QLatin1Char(' '))) {
            m_order.clear();
            m_last.clear();
            m_out(step);
            return;
        }
        if (!m_order.contains(file))
            m_order << file;
        m_last[file] = step;
        QStringList lines;
        for (const QString &f : std::as_const(m_order))
            lines << m_last.value(f);
        m_out(lines.join(QLatin1Char('\n')));
    }

private:
    schema::Progress m_out;
    QStringList m_order;
    QHash<QString, QString> m_last;
};

// The databases brought up to date at once, each on a thread of its own
// through its own attachment of the hold: the server (or the engine here)
// works on the three side by side. Each database lets go of its hold in
// the commit that finishes it; the main one's, the last hold, waits until
// the others are finished and is not made when one of them failed, so that
// the main database, which every program opens first, keeps the set closed
// until the set is whole; just before it, `beforeMainFinish` runs with the
// progress line (the update waits there for the copies' cleaning). Hooks and
// progress are told one at a time. Throws the first failure, in the order
// the databases finish.
void updateSideBySide(Hold &hold, const Options &options,
                      const std::function<void(const schema::Progress &)> &beforeMainFinish)
{
    const int n = hold.size();
    // The steps (new tables and their keys) go one database at a time, and
    // a step, a hook and a progress line never at once: a program cut while
    // a step's commit makes a table's key leaves a key the engine cannot
    // make again, and the next run would have to put the copies back. The
    // code, the long part, goes side by side.
    std::recursive_mutex toldLock;
    ProgressLines lines(options.progress);
    const schema::StepHook hook = [&](const QString &step) {
        std::lock_guard<std::recursive_mutex> g(toldLock);
        if (options.hook)
            options.hook(step);
    };
    const schema::Progress progress = [&](const QString &step) {
        std::lock_guard<std::recursive_mutex> g(toldLock);
        lines(step);
    };
    std::vector<std::exception_ptr> failed(static_cast<size_t>(n));
    std::mutex othersLock;
    std::condition_variable othersDone;
    int othersLeft = n - 1;
    bool otherFailed = false;
    schema::sideBySide(n, [&](int i) {
        try {
            std::function<void()> beforeFinish;
            if (i == 0)
                beforeFinish = [&] {
                    std::unique_lock<std::mutex> l(othersLock);
                    othersDone.wait(l, [&] { return othersLeft == 0; });
                    if (otherFailed)
                        throw fb::Error(QStringLiteral("%1: не закончено, потому что не удалось обновить другую базу "
                                                       "данных")
                                            .arg(fileOf(hold.of(0).name) + QStringLiteral(".GDB")));
                    l.unlock();
                    if (beforeMainFinish)
                        beforeMainFinish(progress);
                };
            std::unique_lock<std::recursive_mutex> steps(toldLock);
            schema::updateDatabase(hold.db(i), hold.of(i).kind, hook, progress, beforeFinish, [&] { steps.unlock(); });
            if (steps.owns_lock())
                steps.unlock();
            // A database finished before (by a run cut midway) lets go now.
            schema::releaseHold(hold.db(i));
        } catch (...) {
            failed[size_t(i)] = std::current_exception();
        }
        if (i != 0) {
            std::lock_guard<std::mutex> l(othersLock);
            --othersLeft;
            otherFailed = otherFailed || bool(failed[size_t(i)]);
            othersDone.notify_all();
        }
    });
    for (int i : updateOrder(n))
        if (failed[size_t(i)])
            std::rethrow_exception(failed[size_t(i)]);
}

// Who updates, as the others are told: on a server the server's login the
// update came under (the office gives each person one), on a local file,
// where the engine takes no login, this computer's user.
QString updaterName(const Where &w, fb::Database &db)
{
    QString login;
    if (fb::Database::isRemoteName(w.mainName)) {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select trim(current_user) from rdb$database"));
        q.open();
        login = q.isEmpty() ? QString() : q.field(0).toString();
        q.transaction()->commit();
    }
    if (login.isEmpty())
        login = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
#ifdef Q_OS_UNIX
    if (login.isEmpty())
        if (const passwd *pw = ::getpwuid(::getuid()))
            login = QString::fromLocal8Bit(pw->pw_name);
#endif
    if (login.isEmpty())
        login = QStringLiteral("учетной записи %1").arg(QSysInfo::machineHostName());
    return login;
}

// The sentence the hold's trigger says to everybody else.
QString holderText(int target, const QString &login)
{
    return QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь %2 на компьютере %3 (начато %4). "
                          "Пока обновление не закончится, работать с ними нельзя: дождитесь его конца и откройте базы "
                          "данных снова. Если обновление прервалось, его закончит программа версии %1 или новее, "
                          "открывшая базы данных от имени их владельца или администратора сервера (SYSDBA).")
        .arg(target)
        .arg(login, QSysInfo::machineHostName(),
             QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

// Puts database `i` back from its copy: its attachment is closed for gbak
// -rep and the hold taken again on the copy at once (a copy still carries
// this or the first run's hold until it is cleaned of it, then none).
QString restoreOne(const Where &w, Hold &hold, int i, const QString &copy)
{
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), w.programFolder);
    // A database the update finished let go of its hold: held again (and
    // whoever came in since turned out) before the copy goes over it.
    try {
        hold.takeAgain(i);
    } catch (const std::exception &e) {
        logError(w, QString::fromUtf8(e.what()));
        return hold.of(i).name;
    }
    hold.letGo(i);
    const dbadmin::RunResult r = dbadmin::runAndWait(gbak, {QStringLiteral("-rep"), copy, hold.of(i).name},
                                                     dbadmin::toolEnvironment());
    if (!r.ok()) {
        logError(w, QStringLiteral("gbak -rep %1 %2: %3").arg(copy, hold.of(i).name, r.output));
        return hold.of(i).name;
    }
    try {
        hold.takeAgain(i);
    } catch (const std::exception &e) {
        logError(w, QString::fromUtf8(e.what()));
        return hold.of(i).name;
    }
    return {};
}

// The copy of each database a finish puts back when it fails: the one its
// mark names, or, for a database the first run was cut before marking, the
// copy of the same run beside its siblings' (same folder, time and version).
QStringList copiesOfMarks(Hold &hold)
{
    QStringList out;
    QString sibling;
    for (int i = 0; i < hold.size(); ++i) {
        const schema::DatabaseVersion v = schema::databaseVersion(hold.db(i), hold.of(i).kind);
        out << v.backup;
        if (sibling.isEmpty() && !v.backup.isEmpty())
            sibling = v.backup;
    }
    static const QRegularExpression named(QStringLiteral("^(.*)[/\\\\]([^/\\\\]+)(_версия\\d+_[^/\\\\]+\\.fbk)$"));
    const auto m = named.match(sibling);
    for (int i = 0; i < out.size(); ++i)
        if (out.at(i).isEmpty() && m.hasMatch()) {
            const QString guess = QDir(m.captured(1)).filePath(fileOf(hold.of(i).name) + m.captured(3));
            if (QFileInfo::exists(guess))
                out[i] = guess;
        }
    return out;
}

// What went wrong, in words: where it happened (a step's file, a database),
// the server's own text going to the error log.
QString plainReason(const fb::Error &e)
{
    if (e.isConnectionLost())
        return QStringLiteral("прервалась связь с сервером баз данных");
    const QString where = e.message().section(QStringLiteral(": "), 0, 0);
    if (!where.isEmpty() && !where.contains(QLatin1Char(' ')) && !where.contains(QLatin1Char('\n')))
        return QStringLiteral("не выполнилась часть обновления «%1»").arg(where);
    return QStringLiteral("сервер баз данных отказал в операции");
}

// The hold an update left whose program is gone, let go of: on a set that
// reads finished (`finished`), or on one the update was cut on before it
// changed anything (the office answered "Нет"). Taken over first, through
// new attachments that the hold lets in only once its holder is gone, and
// the set read again under it: one that another program began to update
// meanwhile stays held, for that update's finish.
QString letGoOfLeftHold(const Where &where, bool finished)
{
    Hold hold(where);
    try {
        hold.take(holderText(schema::programVersion(), updaterName(where, hold.db(0))));
        bool asThought = true;
        for (int i = 0; i < hold.size(); ++i) {
            const schema::DatabaseVersion v = schema::databaseVersion(hold.db(i), hold.of(i).kind);
            asThought = asThought && v.problem.isEmpty() && v.target == 0
                && (finished ? v.version == schema::programVersion() : v.version < schema::programVersion());
        }
        if (!asThought)
            return QStringLiteral("Базы данных тем временем начала обновлять другая программа; откройте их снова.");
        hold.release();
        return {};
    } catch (const fb::Error &e) {
        const QString refused = schema::attachmentRefusal(e);
        if (!refused.isEmpty())
            return refused;
        logError(where, e.message());
        return QStringLiteral("Не удалось снять с баз данных запрет, оставленный прерванным обновлением (%1). "
                              "Подробности в журнале ошибок %2.")
            .arg(plainReason(e), QDir::toNativeSeparators(errorlog::filePath(logFolder(where))));
    }
}

// An update needs a login that sees every attachment (SYSDBA, the owner,
// RDB$ADMIN): no other can tell that nobody else works with the set, nor
// take its hold. Anyone else is told so before any question, with what the
// administrator does; empty for such a login, or when the main database
// does not open (the update's own steps then tell why).
QString loginRefusal(const Where &w, int setVersion)
{
    attachments::Others seen;
    try {
        fb::Database db(w.mainName);
        db.open();
        seen = attachments::others(db);
    } catch (const fb::Error &) {
        return {};
    }
    if (seen.seesEvery)
        return {};
    return QStringLiteral("Базы данных созданы более старой версией программы (версия схемы %1, программе нужна "
                          "версия %2), а обновить их может только администратор сервера (SYSDBA) или владелец баз "
                          "данных; программа открыта под учетной записью %3. Попросите администратора обновить базы "
                          "данных: открыть их этой программой под учетной записью SYSDBA или выполнить команду\n"
                          "    DOMSCHET_DB_USER=SYSDBA DOMSCHET_DB_PASSWORD=<пароль> domschet-createdb %4 "
                          "--keep-existing --update\nБазы данных не изменены.")
        .arg(setVersion)
        .arg(schema::programVersion())
        .arg(seen.login, logins::setFolderOf(w.mainName));
}

// What the office is told of an update cut before it changed the set: who
// began it and when (from its hold's sentence), and that the set is closed.
QString cutUpdateText(const QString &holdSentence, int setVersion)
{
    static const QRegularExpression said(
        QStringLiteral("до версии (\\d+) пользователь (.+?) на компьютере (.+?) \\(начато ([^)]*)\\)"));
    const auto m = said.match(holdSentence);
    QString target = QString::number(schema::programVersion());
    QString who;
    if (m.hasMatch()) {
        target = m.captured(1);
        const QString user = m.captured(2) == QLatin1String("(без имени)") ? QString() : m.captured(2) + QLatin1Char(' ');
        who = QStringLiteral(" (его начал пользователь %1на компьютере %2, %3)").arg(user, m.captured(3), m.captured(4));
    }
    return QStringLiteral("Обновление баз данных до версии %1%2 было прервано, не успев их изменить: базы данных "
                          "остались версии %3, но закрыты, пока обновление не закончено, — для всех пользователей, "
                          "для программы прежней версии и для резервного копирования (gbak).")
        .arg(target, who)
        .arg(setVersion);
}

} // namespace

namespace {


} // namespace

QStringList otherUsers(const Where &where)
{
    // The three databases asked at once; the first failure, in the set's
    // order, thrown.
    const QList<schema::SetDatabase> dbs = databasesOf(where);
    std::vector<QStringList> seen(static_cast<size_t>(dbs.size()));
    std::vector<std::exception_ptr> failed(static_cast<size_t>(dbs.size()));
    schema::sideBySide(int(dbs.size()), [&](int i) {
        try {
            fb::Database db(dbs.at(i).name);
            db.open();
            seen[size_t(i)] = schema::otherAttachments(db);
            // A run cut off a moment ago (the server restarted) is a user at
            // work as well: it comes back with its windows' input, and an
            // older program would find the updated set closed to it.
            if (dbs.at(i).name == where.mainName)
                seen[size_t(i)] << sessions::cutOffUsers(db);
        } catch (...) {
            failed[size_t(i)] = std::current_exception();
        }
    });
    QStringList out;
    for (int i = 0; i < dbs.size(); ++i) {
        if (failed[size_t(i)])
            std::rethrow_exception(failed[size_t(i)]);
        for (const QString &who : seen[size_t(i)])
            if (!out.contains(who))
                out << who;
    }
    return out;
}

namespace {

// The update of a set read as `before` (neither newer nor a problem): all
// but that reading of updateSet.
QString updateSetAsRead(const Where &where, const schema::SetVersion &before, const Options &options, QString *backup)
{
    // Nobody else may work with the set while its tables and code change.
    QStringList users;
    try {
        users = otherUsers(where);
    } catch (const fb::Error &e) {
        const QString refused = schema::attachmentRefusal(e);
        if (!refused.isEmpty())
            return refused;
        logError(where, e.message());
        return QStringLiteral("Базы данных не открываются (%1); они не изменены.").arg(plainReason(e));
    }
    if (!users.isEmpty())
        return QStringLiteral("Базы данных нельзя обновить, пока с ними работают другие пользователи: %1. "
                              "Попросите их выйти из программы и повторите.")
            .arg(users.join(QStringLiteral("; ")));
    if (options.hook)
        options.hook(QStringLiteral("checked"));
    // From here to the end the set is this program's alone: programs of
    // every version are turned away at attachment, whoever slipped in since
    // the check above is turned out, and a second update is refused.
    Hold hold(where);
    try {
        hold.take(holderText(schema::programVersion(), updaterName(where, hold.db(0))));
    } catch (const fb::Error &e) {
        const QString refused = schema::attachmentRefusal(e);
        if (!refused.isEmpty() || !e.message().contains(QLatin1Char('\n')))
            return refused.isEmpty() ? e.message() : refused;
        logError(where, e.message());
        return QStringLiteral("Базы данных не удалось занять для обновления (%1); они не изменены.").arg(plainReason(e));
    }
    if (options.hook)
        options.hook(QStringLiteral("held"));
    QList<Copy> copies;
    QStringList restoreFrom; // per database, empty: none
    std::unique_ptr<CopyCleaning> cleaning;
    QString folder;
    QString error;
    bool lost = false;
    try {
        // Another program may have finished or begun the update in between.
        QList<schema::DatabaseVersion> now;
        bool interrupted = false, current = true;
        for (int i = 0; i < hold.size(); ++i) {
            now << schema::databaseVersion(hold.db(i), hold.of(i).kind);
            if (now.last().version > schema::programVersion() || now.last().target > schema::programVersion()) {
                hold.releaseQuietly();
                return schema::newerSetText(std::max(now.last().version, now.last().target));
            }
            interrupted = interrupted || now.last().target != 0;
            current = current && now.last().version == schema::programVersion() && now.last().target == 0;
        }
        if (current) {
            hold.releaseQuietly();
            return {};
        }
        if (!interrupted) {
            if (options.progress)
                options.progress(QStringLiteral("Резервная копия баз данных"));
            const QString failed = backUp(where, hold, before.version, &copies, &folder);
            if (!failed.isEmpty()) {
                hold.releaseQuietly();
                return failed;
            }
            for (const Copy &c : copies)
                restoreFrom << c.backup;
            if (backup)
                *backup = folder;
            if (options.hook)
                options.hook(QStringLiteral("backup"));
        } else {
            restoreFrom = copiesOfMarks(hold);
            for (const QString &c : restoreFrom)
                if (!c.isEmpty() && folder.isEmpty())
                    folder = QFileInfo(c).path();
        }
        // Every database is marked first: an update cut after the first
        // database is done is still found midway by the next open, which
        // learns from the mark which copy to put back.
        // (The three at once, each through its own attachment.)
        std::vector<std::exception_ptr> unmarked(static_cast<size_t>(hold.size()));
        schema::sideBySide(hold.size(), [&](int i) {
            try {
                schema::markUpdateBegun(hold.db(i), hold.of(i).kind, restoreFrom.value(i));
            } catch (...) {
                unmarked[size_t(i)] = std::current_exception();
            }
        });
        for (const std::exception_ptr &e : unmarked)
            if (e)
                std::rethrow_exception(e);
        // The copies made clean of the hold beside the steps (a finish's
        // too: a kill may have come before the first run cleaned them).
        // Begun once the set is marked, and waited for before the main
        // database's finish: a kill while it works leaves the set midway,
        // and the finish at the next open cleans the copies again.
        cleaning = std::make_unique<CopyCleaning>(where, restoreFrom, options.copyHook);
        if (options.hook)
            options.hook(QStringLiteral("begun"));
        // The main database's finish last: it lets go of the last hold, and
        // no hold is left once it is committed, whenever the program is cut.
        updateSideBySide(hold, options, [&cleaning](const schema::Progress &say) {
            if (!cleaning->done())
                say(QStringLiteral("Резервные копии баз данных: снятие запрета обновления"));
            cleaning->wait();
        });
    } catch (const fb::Error &e) {
        logError(where, e.message());
        error = plainReason(e);
        lost = e.isConnectionLost();
    }
    if (error.isEmpty()) {
        // The update is committed whatever follows: a hold that cannot be
        // dropped now lets everyone in once this program is gone, and the
        // next update takes it over.
        try {
            hold.release();
        } catch (const fb::Error &e) {
            logError(where, e.message());
        }
        return {};
    }
    const QString log = QDir::toNativeSeparators(errorlog::filePath(logFolder(where)));
    const QString target = QString::number(schema::programVersion());
    if (lost)
        return QStringLiteral("Обновление баз данных до версии %1 прервано: %2. Базы данных остались обновленными не "
                              "до конца; когда сервер снова будет доступен, откройте их — программа закончит "
                              "обновление%3. Подробности в журнале ошибок %4.")
            .arg(target, error,
                 folder.isEmpty() ? QString()
                                  : QStringLiteral(" (резервная копия прежних баз данных: %1)")
                                        .arg(QDir::toNativeSeparators(folder)),
                 log);
    // Only this update's work is undone: nothing else could be written
    // while the set was held.
    QStringList notRestored;
    bool anyCopy = false;
    for (int i = hold.size() - 1; i >= 0; --i) {
        if (restoreFrom.value(i).isEmpty())
            continue;
        anyCopy = true;
        const QString failed = restoreOne(where, hold, i, restoreFrom.at(i));
        if (!failed.isEmpty())
            notRestored << fileOf(failed) + QStringLiteral(".GDB");
    }
    if (!anyCopy)
        return QStringLiteral("Обновление баз данных до версии %1 не удалось: %2. Резервной копии этого обновления "
                              "не найдено, базы данных остались обновленными не до конца; программа попробует "
                              "закончить обновление при следующем открытии. Подробности в журнале ошибок %3.")
            .arg(target, error, log);
    if (!notRestored.isEmpty())
        return QStringLiteral("Обновление баз данных до версии %1 не удалось: %2. Вернуть из резервной копии не "
                              "удалось: %3; базы данных остались обновленными не до конца, не работайте с ними. "
                              "Программа попробует закончить обновление при следующем открытии; если не выйдет, "
                              "восстановите базы данных из резервной копии %4. Подробности в журнале ошибок %5.")
            .arg(target, error, notRestored.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder), log);
    try {
        hold.release();
    } catch (const fb::Error &e) {
        logError(where, e.message());
    }
    return QStringLiteral("Обновление баз данных до версии %1 не удалось: %2. Базы данных возвращены к прежнему "
                          "виду из резервной копии %3. Подробности в журнале ошибок %4.")
        .arg(target, error, QDir::toNativeSeparators(folder), log);
}

} // namespace

QString updateSet(const Where &where, bool finishing, const Options &options, QString *backup)
{
    // Whether an update was cut is read from the marks under the hold.
    Q_UNUSED(finishing)
    const schema::SetVersion before = schema::setVersion(databasesOf(where));
    if (!before.problem.isEmpty())
        return before.problem;
    if (before.newer())
        return schema::newerSetText(before.newest);
    if (const QString refused = loginRefusal(where, before.version); !refused.isEmpty())
        return refused;
    return updateSetAsRead(where, before, options, backup);
}

Result ensureCurrent(const Where &where, const Options &options, QString *told)
{
    auto tell = [&](const QString &text, bool error) {
        if (told)
            *told = text;
        say(options, text, error);
    };
    const schema::SetVersion v = schema::setVersion(databasesOf(where));
    if (!v.problem.isEmpty()) {
        tell(v.problem, true);
        return Result::Refused;
    }
    if (v.newer()) {
        tell(schema::newerSetText(v.newest), true);
        return Result::Refused;
    }
    if (!v.older()) {
        // An update's hold left on a set that reads finished: let go of, so
        // that every login comes in again.
        if (!v.leftHold.isEmpty()) {
            const QString failed = letGoOfLeftHold(where, true);
            if (!failed.isEmpty()) {
                tell(failed, true);
                return Result::Refused;
            }
        }
        return Result::Current;
    }
    // An update cut before it changed anything (before its marks) left only
    // its hold: the set is as it was, and closed.
    const bool cutBeforeChanges = !v.interrupted && !v.leftHold.isEmpty();
    if (!v.interrupted) {
        if (!options.update) {
            tell(QStringLiteral("База данных создана более старой версией программы (версия схемы %1, программе "
                                "нужна версия %2). Её обновит программа при открытии или domschet-createdb "
                                "с ключом --update.")
                         .arg(v.version)
                         .arg(schema::programVersion())
                     + (cutBeforeChanges ? QStringLiteral(" ") + cutUpdateText(v.leftHold, v.version)
                                               + QStringLiteral(" Закончит обновление domschet-createdb с ключом "
                                                                "--update или программа, открывшая базы данных от "
                                                                "имени их владельца или администратора сервера (SYSDBA).")
                                         : QString()),
                 false);
            return Result::Older;
        }
        if (const QString refused = loginRefusal(where, v.version); !refused.isEmpty()) {
            tell(refused, true);
            return Result::Refused;
        }
        const QString question = cutBeforeChanges
            ? cutUpdateText(v.leftHold, v.version)
                + QStringLiteral(" Обновить базы данных сейчас? Перед обновлением делается резервная копия трех баз "
                                 "данных; на время обновления с базами не должен работать никто другой. Если ответить "
                                 "«Нет», запрет снимается: базы данных останутся версии %1, как были, и с ними снова "
                                 "сможет работать программа прежней версии.")
                      .arg(v.version)
            : schema::olderSetText(v.version);
        if (options.ask && !askYes(options, question)) {
            if (cutBeforeChanges) {
                const QString failed = letGoOfLeftHold(where, false);
                if (!failed.isEmpty()) {
                    tell(failed, true);
                    return Result::Refused;
                }
            }
            return Result::Older;
        }
    }
    QString backup;
    // The set as read above (whether it changed meanwhile is read again
    // under the hold).
    const QString failed = updateSetAsRead(where, v, options, &backup);
    if (!failed.isEmpty()) {
        tell(failed, true);
        return Result::Refused;
    }
    tell(v.interrupted ? QStringLiteral("Прерванное обновление баз данных до версии %1 завершено.")
                             .arg(schema::programVersion())
                       : QStringLiteral("Базы данных обновлены с версии %1 до версии %2. Резервная копия прежних баз "
                                        "данных: %3")
                             .arg(v.version)
                             .arg(schema::programVersion())
                             .arg(QDir::toNativeSeparators(backup)),
         false);
    return Result::Current;
}

} // namespace setupdate
