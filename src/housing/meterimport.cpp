#include "housing/meterimport.h"

#include "housing/meterreadings.h"
#include "housing/servicerules.h"
#include "refbooks/importclaims.h"
#include "billing/moneyguard.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "selections/reportdialogs.h"
#include "shell/accounttexts.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "shell/failurewords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <memory>

namespace housing {

std::optional<Decimal> parseReading(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    for (const QChar c : std::as_const(t))
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            return std::nullopt;
    return Decimal::parse(t);
}

void splitMeterLine(const QString &line, QString &flat, QString &hot, QString &cold)
{
    const int first = line.indexOf(QLatin1Char(';'));
    if (first < 0) {
        flat = line;
        hot.clear();
        cold.clear();
        return;
    }
    flat = line.left(first);
    const int second = line.indexOf(QLatin1Char(';'), first + 1);
    if (second < 0) {
        hot = line.mid(first + 1);
        cold.clear();
        return;
    }
    hot = line.mid(first + 1, second - first - 1);
    cold = line.mid(second + 1);
}

namespace {

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = d(bytes);
    return !d.hasError();
}

} // namespace

QStringList meterFileLines(const QString &path, QByteArray bytes)
{
    // The vendor's program writes 1251; files saved again by other programs
    // come in UTF-8, with the byte-order mark or without it. Cyrillic 1251
    // text is practically never valid UTF-8, so a file that is, with some
    // byte above ASCII, is read as UTF-8.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes.remove(0, 3);
    const bool utf8 = bom || (std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return c & 0x80; }) && isUtf8(bytes));
    const QList<QByteArray> raw = bytes.split('\n');
    QStringList out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QByteArray &line = raw[i];
        if (utf8) {
            if (bom && !isUtf8(line))
                throw MeterFileError(QStringLiteral("Файл %1, строка %2: текст не в кодировке UTF-8, хотя файл помечен "
                                                    "как UTF-8. Показания не внесены.")
                                         .arg(QDir::toNativeSeparators(path))
                                         .arg(i + 1));
            out << QString::fromUtf8(line);
        } else {
            // 0x98 is the one byte 1251 leaves unassigned.
            if (line.contains('\x98'))
                throw MeterFileError(QStringLiteral("Файл %1, строка %2: текст не в кодировке Windows-1251 и не в UTF-8. "
                                                    "Показания не внесены.")
                                         .arg(QDir::toNativeSeparators(path))
                                         .arg(i + 1));
            out << cp::fromCp1251(line);
        }
    }
    return out;
}

QList<MeterLine> readMeterFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MeterFileError(QStringLiteral("Не удается прочитать файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw MeterFileError(QStringLiteral("Не удается прочитать файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), f.errorString()));
    if (bytes.contains('\0'))
        throw MeterFileError(QStringLiteral("Файл %1 не является текстовым файлом показаний.")
                                 .arg(QDir::toNativeSeparators(path)));
    const QStringList lines = meterFileLines(path, bytes);
    QList<MeterLine> out;
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines[i];
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue;
        MeterLine l;
        l.lineNo = i + 1;
        QString flat;
        splitMeterLine(text, flat, l.hotText, l.coldText);
        l.flat = flat.trimmed();
        l.hotText = l.hotText.trimmed();
        l.coldText = l.coldText.trimmed();
        auto bad = [&](const QString &what, const QString &value) {
            return MeterFileError(QStringLiteral("Файл %1, строка %2: %3 \"%4\" не является числом. Показания не внесены.")
                                      .arg(QDir::toNativeSeparators(path))
                                      .arg(l.lineNo)
                                      .arg(what, value));
        };
        if (l.flat.isEmpty())
            throw MeterFileError(QStringLiteral("Файл %1, строка %2: не указана квартира. Показания не внесены.")
                                     .arg(QDir::toNativeSeparators(path))
                                     .arg(l.lineNo));
        const auto hot = parseReading(l.hotText);
        if (!hot)
            throw bad(QStringLiteral("показание ГВС"), l.hotText);
        const auto cold = parseReading(l.coldText);
        if (!cold)
            throw bad(QStringLiteral("показание ХВС"), l.coldText);
        l.hot = *hot;
        l.cold = *cold;
        out << l;
    }
    return out;
}

QString meterLogFolder(const QString &dbFolder, const QDate &day)
{
    const QString base = QDir(dbFolder).filePath(QStringLiteral("Logs/Schetchik"));
    const QString stem = QStringLiteral("%1%2%3_").arg(day.day()).arg(day.month()).arg(day.year());
    for (int n = 0; n <= 10000; ++n) {
        const QString folder = QDir(base).filePath(stem + QString::number(n));
        if (!QFileInfo::exists(folder))
            return folder;
    }
    throw MeterFileError(QStringLiteral("Не удается создать папку журнала в %1").arg(QDir::toNativeSeparators(base)));
}

// A run's statements are prepared for its first file and kept for the next:
// a run of a hundred small files prepared them a hundred times, some
// milliseconds a file against a few microseconds a reading.
struct MeterImport::Kept {
    explicit Kept(fb::Database &db)
        : look(&db), write(&db, {QStringLiteral("concurrency"), QStringLiteral("nowait")}), readings(db),
          coldGroup(&db, &look), hotGroup(&db, &look), allAccounts(&db, &look), houseAccounts(&db, &look),
          existing(&db, &look), groupServices(&db, &look), claims(db, kMeterImportCommand)
    {
        coldGroup.setSql(QStringLiteral(" select SHETCHIKGROUP_NPP from T_SHETCHIKGROUP where SHETCHIKGROUP_HVS = 1 "
                                        " order by SHETCHIKGROUP_NPP "));
        hotGroup.setSql(QStringLiteral(" select SHETCHIKGROUP_NPP from T_SHETCHIKGROUP where SHETCHIKGROUP_GVS = 1 "
                                       " order by SHETCHIKGROUP_NPP "));
        const QString accounts = QStringLiteral(" select LS_NPP, LS_KW_CIFRA, LS_KW_BUKVA, LS_ADRES_ID from T_LS %1 "
                                                " order by LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP ");
        allAccounts.setSql(accounts.arg(QString()));
        houseAccounts.setSql(accounts.arg(QStringLiteral(" where LS_ADRES_ID = ? ")));
        existing.setSql(QStringLiteral(" select first 1 1 from T_SHETCHIK join T_SHGROUPUSLUG "
                                       " on (SHGROUPUSLUG_USLUG_ID = SHETCHIK_USLUG_ID) "
                                       " where SHETCHIK_NOMLS_ID = ? and SHETCHIK_TIPSHETCHIK_ID <> ? "
                                       " and SHGROUPUSLUG_SHETCHIKGROUP_ID in (?, ?) "));
        // The services the readings' meter rows name: the groups' services
        // and their summary services.
        groupServices.setSql(QStringLiteral(" select SHGROUPUSLUG_USLUG_ID from T_SHGROUPUSLUG "
                                            " where SHGROUPUSLUG_SHETCHIKGROUP_ID in (?, ?) "
                                            " union select SHETCHIKGROUP_USLUG_ID from T_SHETCHIKGROUP "
                                            " where SHETCHIKGROUP_NPP in (?, ?) "));
    }
    // The reads before the question, committed before it is asked.
    fb::Transaction look;
    // A file's writes, started anew for each file (and each attempt): a
    // snapshot, so that the readings it read at its start stay what it
    // checks its lines against.
    fb::Transaction write;
    MeterReadings readings;
    fb::Query coldGroup, hotGroup, allAccounts, houseAccounts, existing, groupServices;
    // The book rows a file's rows name, claimed before its writes and
    // released when it ends (see run()).
    usage::ImportClaims claims;
    // The ".part" folders killed runs left are removed by a run's first file.
    bool partsRemoved = false;
};

MeterImport::MeterImport(fb::Database &main, const QString &dbFolder) : m_main(main), m_dbFolder(dbFolder) {}

MeterImport::~MeterImport() = default;

MeterImport::MeterImport(MeterImport &&) noexcept = default;

MeterImport::Kept &MeterImport::kept()
{
    if (!m_kept)
        m_kept = std::make_unique<Kept>(m_main);
    return *m_kept;
}

QString MeterImport::stamp() const
{
    // The local time costs microseconds to ask, and a file's lines ask it
    // hundreds of times: it is asked once a second (of the system's time,
    // which costs nothing to read), and its text kept for that second.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_stampSecond || m_stampText.isEmpty()) {
        const QDateTime now = clock();
        m_stampText = now.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
                      + now.time().toString(QStringLiteral("hh:mm:ss"));
        m_stampSecond = second;
    }
    return m_stampText;
}

QString MeterImport::findGroups()
{
    Kept &k = kept();
    fb::inTransaction(k.look, [&] {
        k.coldGroup.open();
        m_coldGroup = k.coldGroup.isEmpty() ? 0 : int(k.coldGroup.field(0).toInt());
        k.hotGroup.open();
        m_hotGroup = k.hotGroup.isEmpty() ? 0 : int(k.hotGroup.field(0).toInt());
    });
    if (m_coldGroup == 0)
        return kNoColdGroup;
    if (m_hotGroup == 0)
        return kNoHotGroup;
    return {};
}

namespace {

QString flatOf(const fb::Value &digits, const fb::Value &letters)
{
    return (QString::number(digits.isNull() ? 0 : digits.toInt()) + letters.toString().trimmed()).toUpper();
}

// A run's log folder is made only together with its log: the log is
// written into "<folder>.part" and that folder renamed into place, so a run
// killed at any step leaves no empty or half-written folder. A ".part" that a
// killed run left is removed by the next run.
const QString kPartSuffix = QStringLiteral(".part");

// Attempts of a file whose writes meet another user's readings of its
// accounts, the pauses between them growing by kPauseMs.
constexpr int kAttempts = 6;
constexpr int kPauseMs = 50;

void removeLeftParts(const QString &dbFolder)
{
    QDir base(QDir(dbFolder).filePath(QStringLiteral("Logs/Schetchik")));
    for (const QString &name : base.entryList({QStringLiteral("*") + kPartSuffix}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(base.filePath(name)).removeRecursively();
}

void writeLog(const QString &path, const QStringList &lines)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString part = folder + kPartSuffix;
    auto fail = [&](const QString &why) {
        return MeterFileError(QStringLiteral("Не удается записать журнал %1: %2").arg(QDir::toNativeSeparators(path), why));
    };
    QDir(part).removeRecursively();
    if (!QDir().mkpath(part))
        throw fail(QStringLiteral("не удается создать папку"));
    QFile f(QDir(part).filePath(QFileInfo(path).fileName()));
    if (!f.open(QIODevice::WriteOnly))
        throw fail(f.errorString());
    f.write(cp::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    if (!f.flush())
        throw fail(f.errorString());
    f.close();
    if (!QDir().rename(part, folder))
        throw fail(QStringLiteral("не удается переименовать папку %1").arg(QDir::toNativeSeparators(part)));
}

} // namespace

QString meterAccountHeldText(const QString &flat)
{
    return QStringLiteral("л.с. %1 сейчас изменяет другой пользователь. Показания из файла не внесены.").arg(flat);
}

QStringList MeterImport::run(const QString &path)
{
    m_entered = 0;
    m_stampText.clear(); // the clock may have been replaced since the last file
    const QString groups = findGroups();
    if (!groups.isEmpty())
        throw MeterFileError(groups);
    const QList<MeterLine> lines = readMeterFile(path);

    Kept &k = kept();
    // The accounts by flat, of the chosen house or of all; then whether some
    // account of the file already has meter rows of the groups' services.
    QHash<QString, QList<int>> byFlat;
    QHash<int, int> houseOf; // account -> house
    QList<int> services;     // of the groups and their summaries
    bool existing = false;
    fb::inTransaction(k.look, [&] {
        fb::Query &q = house == -1 ? k.allAccounts : k.houseAccounts;
        if (house != -1)
            q.setParam(0, house);
        q.open();
        for (int r = 0; r < q.rowCount(); ++r) {
            byFlat[flatOf(q.value(r, 1), q.value(r, 2))] << int(q.value(r, 0).toInt());
            houseOf.insert(int(q.value(r, 0).toInt()), q.value(r, 3).isNull() ? 0 : int(q.value(r, 3).toInt()));
        }
        k.groupServices.setParam(0, m_hotGroup);
        k.groupServices.setParam(1, m_coldGroup);
        k.groupServices.setParam(2, m_hotGroup);
        k.groupServices.setParam(3, m_coldGroup);
        k.groupServices.open();
        for (int r = 0; r < k.groupServices.rowCount(); ++r)
            if (!k.groupServices.value(r, 0).isNull())
                services << int(k.groupServices.value(r, 0).toInt());
        if (!askReplace)
            return;
        for (const MeterLine &l : lines) {
            const QList<int> accounts = byFlat.value(l.flat.toUpper());
            if (accounts.size() != 1)
                continue;
            k.existing.setParam(0, accounts.first());
            k.existing.setParam(1, kHouseMeter);
            k.existing.setParam(2, m_hotGroup);
            k.existing.setParam(3, m_coldGroup);
            k.existing.open();
            if (!k.existing.isEmpty()) {
                existing = true;
                break;
            }
        }
    });

    // One question for the whole file, before anything is written.
    ReplaceAnswer answer = ReplaceAnswer::Keep;
    if (existing && askReplace())
        answer = ReplaceAnswer::Replace;

    // The folder itself comes with the log (writeLog).
    if (!k.partsRemoved) {
        removeLeftParts(m_dbFolder);
        k.partsRemoved = true;
    }
    const QString folder = meterLogFolder(m_dbFolder, clock().date());
    m_logPath = QDir(folder).filePath(kMeterLogName);

    QStringList log;
    log << QStringLiteral("Начало записи показаний счетчиков ") + stamp();
    log << QStringLiteral("Всего записей ") + QString::number(lines.size());

    MeterReadings &readings = k.readings;
    readings.answer = answer;
    fb::Transaction &tr = k.write;
    // The file's accounts are looked up together, not line by line.
    QList<int> matched;
    for (const MeterLine &l : lines) {
        const QList<int> accounts = byFlat.value(l.flat.toUpper());
        if (accounts.size() == 1)
            matched << accounts.first();
    }
    // The book rows the file's rows name are claimed before anything is
    // written, and the claims taken away when the file ends however it
    // ends: a delete of one of them meanwhile is refused, naming the import
    // (usage::ImportClaims). The groups and their services concern every
    // line: one found deleted refuses the file, as a missing group does. A
    // house found deleted refuses the lines of its accounts.
    usage::ImportClaims &claims = k.claims;
    struct Release {
        usage::ImportClaims &claims;
        ~Release() { claims.release(); }
    } release{claims};
    for (int group : {m_hotGroup, m_coldGroup})
        claims.note(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), group}});
    for (int service : std::as_const(services))
        claims.note(QStringLiteral("T_SHETCHIK"), {{QStringLiteral("SHETCHIK_USLUG_ID"), service}});
    for (int account : std::as_const(matched))
        claims.note(QStringLiteral("T_SHETCHIK"), {{QStringLiteral("SHETCHIK_ADRES_ID"), houseOf.value(account)}});
    int refusedRows = 0;
    try {
        refusedRows = claims.claim();
    } catch (const fb::Error &e) {
        // The server's failure in words naming the file, as the writes'.
        if (!failurewords::isServerText(e))
            throw;
        const QString where = QStringLiteral("Файл %1").arg(QDir::toNativeSeparators(path));
        QString why = failurewords::text(e, where);
        if (!why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        throw MeterFileError(QStringLiteral("%1: %2\nПоказания из файла не внесены.").arg(where, why));
    }
    if (refusedRows > 0) {
        QString why;
        for (int group : {m_hotGroup, m_coldGroup})
            if (why.isEmpty())
                why = claims.refusal(QStringLiteral("T_SHVV"), {{QStringLiteral("SHVV_SHETCHIKGROUP_ID"), group}});
        for (int service : std::as_const(services))
            if (why.isEmpty())
                why = claims.refusal(QStringLiteral("T_SHETCHIK"), {{QStringLiteral("SHETCHIK_USLUG_ID"), service}});
        if (!why.isEmpty())
            throw MeterFileError(why + QStringLiteral(" Показания из файла не внесены."));
    }
    // The file is written in a snapshot that read its accounts' readings and
    // meter rows at its start; each account's first save takes the account's
    // lock, which meets (an update conflict) any reading another user wrote
    // or deleted for it since, or (a lock conflict) one being written now.
    // Then the whole file is written again, from what is there by then.
    const QStringList head = log;
    for (int attempt = 1;; ++attempt) {
        log = head;
        m_entered = 0;
        // The flat whose writes are under way: the one another user holds
        // when they meet a conflict.
        QString writing;
        tr.start();
        try {
            // The readings the charges are computed from: none is written
            // beside another user's recalculation run, and a run that begins
            // meanwhile waits for the file.
            billing::MoneyWrite guard(m_main, tr);
            readings.prefetch(tr, matched);
            for (int i = 0; i < lines.size(); ++i) {
                const MeterLine &l = lines[i];
                if (midway)
                    midway(l.lineNo);
                const QList<int> accounts = byFlat.value(l.flat.toUpper());
                if (accounts.isEmpty()) {
                    log << QStringLiteral("л.с. %1 не найден. Значения не внесены. ").arg(l.flat) + stamp();
                } else if (accounts.size() > 1) {
                    log << QStringLiteral("л.с. %1 найдена в нескольких л.с. Значения не внесены. ").arg(l.flat) + stamp();
                } else if (const QString why = claims.refusal(
                               QStringLiteral("T_SHETCHIK"),
                               {{QStringLiteral("SHETCHIK_ADRES_ID"), houseOf.value(accounts.first())}});
                           !why.isEmpty()) {
                    for (const auto &[name, text] : {std::pair{QStringLiteral("ГВС"), l.hotText},
                                                     std::pair{QStringLiteral("ХВС"), l.coldText}})
                        log << QStringLiteral("л.с. %1 запись %2 значения %3 не выполнена: %4 ")
                                       .arg(l.flat, name, text, why)
                                   + stamp();
                } else {
                    const int account = accounts.first();
                    writing = l.flat;
                    struct Side {
                        int group;
                        const char *name;
                        QString text;
                        Decimal value;
                        const char *doneTail;
                    };
                    const Side sides[] = {{m_hotGroup, "ГВС", l.hotText, l.hot, " выполнена "},
                                          {m_coldGroup, "ХВС", l.coldText, l.cold, " выполнена. "}};
                    for (const Side &s : sides) {
                        const QString name = QString::fromUtf8(s.name);
                        MeterReading r;
                        r.account = account;
                        r.group = s.group;
                        r.oldValue = Decimal(0, 0);
                        r.newValue = s.value;
                        // The save looks for an existing reading first.
                        const ReadingSaveResult saved = readings.save(tr, r);
                        if (saved.twice) {
                            log << QStringLiteral("л.с. %1 уже есть введенные ранее значения показаний счетчиков %2. "
                                                  "Значение %3 не внесено. ")
                                           .arg(l.flat, name, s.text)
                                       + stamp();
                        } else if (saved.written) {
                            ++m_entered;
                            log << QStringLiteral("л.с. %1 запись %2 значения %3").arg(l.flat, name, s.text)
                                       + QString::fromUtf8(s.doneTail) + stamp();
                        } else {
                            log << QStringLiteral("л.с. %1 запись %2 значения %3 не выполнена: %4 ")
                                           .arg(l.flat, name, s.text, saved.refusal)
                                       + stamp();
                        }
                    }
                    writing.clear();
                }
                log << QStringLiteral("Пройдено %1 л.с. ").arg(i + 1) + stamp();
                if (progress)
                    progress(int(qint64(i + 1) * 1000 / lines.size()));
            }
            guard.leave();
            tr.commit();
            break;
        } catch (const std::exception &e) {
            fb::rollbackQuietly(tr);
            m_entered = 0;
            const auto *db = dynamic_cast<const fb::Error *>(&e);
            if (db && db->isLockConflict() && attempt < kAttempts) {
                QThread::msleep(kPauseMs * attempt);
                continue;
            }
            if (db && db->isLockConflict() && !writing.isEmpty()) {
                // Held through every run: said in words, with the log.
                const QString text = meterAccountHeldText(writing);
                log << text + QLatin1Char(' ') + stamp();
                try {
                    writeLog(m_logPath, log);
                } catch (const MeterFileError &) {
                }
                throw MeterAccountHeld(text, log);
            }
            // The server's failure in words naming the file and the account
            // being written; its text goes to the error log.
            const QString where = QStringLiteral("Файл %1").arg(QDir::toNativeSeparators(path))
                + (writing.isEmpty() ? QString() : QStringLiteral(", л.с. %1").arg(writing));
            QString why = failurewords::text(e, where);
            if (!why.endsWith(QLatin1Char('.')))
                why += QLatin1Char('.');
            log << QStringLiteral("Ошибка: %1: %2 Показания из файла не внесены. ").arg(where, why) + stamp();
            try {
                writeLog(m_logPath, log);
            } catch (const MeterFileError &) {
            }
            if (db && failurewords::isServerText(*db))
                throw MeterFileError(QStringLiteral("%1: %2\nПоказания из файла не внесены.").arg(where, why));
            throw;
        }
    }
    log << QStringLiteral("Конец записи сальдо ") + stamp();
    writeLog(m_logPath, log);
    return log;
}

// ---------------------------------------------------------------- the command

namespace {

// "Выбор адреса" (the report dialog of one house or all): every house, or one.
std::optional<int> chooseHouse()
{
    auto *d = windows::instanceAs<selections::HouseChoiceDialog>(QStringLiteral("AViborDom"));
    std::unique_ptr<selections::HouseChoiceDialog> own;
    if (!d) {
        own = std::make_unique<selections::HouseChoiceDialog>();
        d = own.get();
    }
    d->Accepted = 0;
    windows::showModal(d);
    if (d->Accepted != 1)
        return std::nullopt;
    return d->chosenHouse();
}

} // namespace

std::function<std::optional<int>()> meterImportHouseChoice = chooseHouse;

namespace {

void showLog(const QStringList &log)
{
    FormRichText *w = formRichText();
    w->clearLines();
    for (const QString &l : log)
        w->addLine(l);
    windows::showModal(w);
}

} // namespace

void importMeterReadings()
{
    const QString caption = QStringLiteral("Ввод показаний счетчиков по формату НПО \"Текон-Автоматика\"");
    if (!admin::confirmWritingCommand(caption))
        return;
    AppContext &a = app();
    // Refused beside another user's run before the house and the file are asked.
    try {
        billing::refuseBesideRun(a.IBDatabase1);
    } catch (const billing::RecalcLockBusy &busy) {
        billing::tellRefusal(busy);
        return;
    }
    MeterImport import(a.IBDatabase1, a.DbFolder);
    const QString groups = import.findGroups();
    if (!groups.isEmpty()) {
        msg::warning(groups);
        return;
    }
    const std::optional<int> house = meterImportHouseChoice();
    if (!house)
        return;
    import.house = *house;
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Файл показаний счетчиков");
    r.folder = a.DbFolder;
    r.filter = QStringLiteral("Файл показаний счетчиков (*.csv)");
    const QString path = filechoice::choose(r);
    if (path.isEmpty())
        return;
    import.askReplace = [] { return msg::askYesNo(kReplaceQuestion, QStringLiteral("Орвета:Кверант")); };
    QStringList log;
    try {
        // The question comes before the wait window; the writes run under it.
        log = [&] {
            ThreadWindow wait;
            wait.SetText(QStringLiteral("Запись показаний счетчиков"));
            wait.SetProgress(0);
            QStringList out;
            const auto ask = import.askReplace;
            import.askReplace = [&wait, ask] {
                bool yes = false;
                ThreadWindow::runOnGui([&] {
                    wait.SetShown(false);
                    yes = ask();
                    wait.SetShown(true);
                });
                return yes;
            };
            import.progress = [&wait](int t) { wait.SetProgress(t); };
            wait.run([&] { out = import.run(path); });
            return out;
        }();
    } catch (const MeterFileError &e) {
        msg::error(e.text());
        return;
    } catch (const MeterAccountHeld &e) {
        msg::show(QStringLiteral("ВНИМАНИЕ"), e.text(), msg::Icon::Warning);
        showLog(e.log());
        return;
    } catch (const billing::RecalcLockBusy &busy) {
        billing::tellRefusal(busy);
        return;
    }
    msg::show(QStringLiteral("ВНИМАНИЕ"), kMeterImportDone, msg::Icon::Error);
    showLog(log);
}

void registerMeterImport()
{
    windows::registerAction(QStringLiteral("N94"), importMeterReadings);
}

} // namespace housing
