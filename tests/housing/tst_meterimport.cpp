// The meter-reading import on a real database: lines split and readings read
// with either decimal mark; flats matched within the chosen house or across
// all, refused when they match none or several; an existing reading of a
// group logged and kept; the whole file checked before the first write; all
// readings in one transaction (a failure at line 2 leaves none), its
// statements prepared once for the run; another user's reading entered or
// deleted while the file is written seen as it is; the log in its dated
// folder; and the menu command with its question and guard.
#include "housingfixture.h"

#include "housing/meterimport.h"
#include "housing/meterreadings.h"
#include "housing/meters.h"
#include <QSpinBox>
#include "platform/codepage.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "selections/reportdialogs.h"
#include "killchild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>

using namespace fixture;
using namespace housing;

namespace {

struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

void setFlat(int account, int digits, const QString &letters)
{
    run(QStringLiteral("update T_LS set LS_KW_CIFRA = ?, LS_KW_BUKVA = ? where LS_NPP = ?"), {digits, letters, account});
}

QStringList readings()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW from T_SHVV "
                            "order by SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID"));
    q.open();
    QStringList out;
    for (const auto &r : q.rows())
        out << QStringLiteral("%1/%2 %3-%4").arg(r.at(0).toInt()).arg(r.at(1).toInt())
                   .arg(plainNumber(r.at(2).toDecimal()), plainNumber(r.at(3).toDecimal()));
    q.transaction()->commit();
    return out;
}

// Records this connection has read of `table` so far.
qint64 recordReads(const QString &table)
{
    return scalar(QStringLiteral(
                      "select coalesce(sum(r.MON$RECORD_IDX_READS + r.MON$RECORD_SEQ_READS), 0) from MON$ATTACHMENTS a "
                      "join MON$TABLE_STATS t on t.MON$STAT_ID = a.MON$STAT_ID "
                      "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                      "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = ?"),
                  {table});
}

// Pages this connection has fetched so far.
qint64 pageFetches()
{
    return scalar(QStringLiteral("select io.MON$PAGE_FETCHES from MON$ATTACHMENTS a "
                                 "join MON$IO_STATS io on io.MON$STAT_ID = a.MON$STAT_ID "
                                 "where a.MON$ATTACHMENT_ID = current_connection"));
}

// The account's meter rows of the service, "old-new" in the order written.
QStringList meterRowsOf(int account, int service)
{
    QStringList out;
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW from T_SHETCHIK "
                            "where SHETCHIK_NOMLS_ID = ? and SHETCHIK_USLUG_ID = ? order by SHETCHIK_NPP"));
    q.setParam(0, account);
    q.setParam(1, service);
    q.open();
    for (const auto &r : q.rows())
        out << plainNumber(r.at(0).toDecimal()) + QLatin1Char('-') + plainNumber(r.at(1).toDecimal());
    q.transaction()->commit();
    return out;
}

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList l = cp::fromCp1251(f.readAll()).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

class TestMeterImport : public QObject {
    Q_OBJECT
    Base m_base;
    QTemporaryDir m_dir;
    int hotGroup = 0, coldGroup = 0, hot = 0, cold = 0;
    // The command's own house choice, before a test puts a script in its place.
    const std::function<std::optional<int>()> m_programChoice = meterImportHouseChoice;

    QString file(const QString &text)
    {
        const QString p = m_dir.filePath(QStringLiteral("pokaz.csv"));
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(cp::toCp1251(text));
        return p;
    }
    MeterImport importer(int house)
    {
        MeterImport i(app().IBDatabase1, m_dir.path());
        i.house = house;
        i.clock = [] { return QDateTime(QDate(2009, 3, 5), QTime(9, 15, 0)); };
        return i;
    }
    int group(const QString &name, int service, bool isHot)
    {
        run(QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME, SHETCHIKGROUP_HVS, SHETCHIKGROUP_GVS) "
                           "values (?, ?, ?)"),
            {name, isHot ? 0 : 1, isHot ? 1 : 0});
        const int g = int(scalar(QStringLiteral("select max(SHETCHIKGROUP_NPP) from T_SHETCHIKGROUP")));
        run(QStringLiteral("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (?, ?)"),
            {g, service});
        return g;
    }

    // House 3 with the flats 1 to 40, an account each.
    void addFortyFlats()
    {
        addHouse(3, 3);
        for (int flat = 1; flat <= 40; ++flat) {
            addAccount(100 + flat, 3);
            setFlat(100 + flat, flat, QString());
        }
    }
    // The records of `tables` one run over `text` in house 3 read, and the
    // readings it entered.
    QPair<qint64, int> readsOfRun(const QStringList &tables, const QString &text)
    {
        const auto reads = [&] {
            qint64 n = 0;
            for (const QString &t : tables)
                n += recordReads(t);
            return n;
        };
        const qint64 before = reads();
        MeterImport i = importer(3);
        i.run(file(text));
        return qMakePair(reads() - before, i.entered());
    }
    // A line for each flat of `from`..`to`.
    static QString flatLines(int from, int to)
    {
        QString out;
        for (int flat = from; flat <= to; ++flat)
            out += QStringLiteral("%1;%2;%3\r\n").arg(flat).arg(flat + 10).arg(flat + 20);
        return out;
    }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_base.start();
        addHouse(1, 1);
        addHouse(2, 2);
        addAccount(10, 1);
        setFlat(10, 12, QStringLiteral("А"));
        addAccount(11, 2);
        setFlat(11, 12, QStringLiteral("А"));
        addAccount(12, 1);
        setFlat(12, 5, QString());
        addAccount(13, 1);
        setFlat(13, 7, QString());
        addAccount(14, 1);
        setFlat(14, 7, QString());
        hot = addService(QStringLiteral("ГВС"), 0);
        cold = addService(QStringLiteral("ХВС"), 0);
        hotGroup = group(QStringLiteral("Горячая"), hot, true);
        coldGroup = group(QStringLiteral("Холодная"), cold, false);
    }
    void cleanup()
    {
        app().DbFolder.clear();
        m_base.stop();
    }

    void linesSplitAndReadingsParse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("flat");
        QTest::addColumn<QString>("hotText");
        QTest::addColumn<QString>("coldText");
        QTest::newRow("three") << "12а;15,5;7" << "12а" << "15,5" << "7";
        QTest::newRow("no separator") << "12" << "12" << "" << "";
        QTest::newRow("two fields") << "12;3" << "12" << "3" << "";
        QTest::newRow("rest of the line") << "12;3;4;5" << "12" << "3" << "4;5";
    }
    void linesSplitAndReadingsParse()
    {
        QFETCH(QString, line);
        QString f, h, c;
        splitMeterLine(line, f, h, c);
        QTEST(f, "flat");
        QTEST(h, "hotText");
        QTEST(c, "coldText");
    }

    void entersTheReadingsOfTheChosenHouseAndLogsThem()
    {
        MeterImport i = importer(1);
        const QStringList log = i.run(file(QStringLiteral("12а;15,5;7\r\n\r\n5;1.25;2\r\n")));
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 0-15.5").arg(hotGroup), QStringLiteral("10/%1 0-7").arg(coldGroup),
                                          QStringLiteral("12/%1 0-1.25").arg(hotGroup), QStringLiteral("12/%1 0-2").arg(coldGroup)}));
        QCOMPARE(i.entered(), 4);
        const QString logPath = QDir(m_dir.path()).filePath(QStringLiteral("Logs/Schetchik/532009_0/zagruzkaschetchik.txt"));
        QCOMPARE(i.logPath(), logPath);
        QCOMPARE(fileLines(logPath), log);
        const QString at = QStringLiteral("05.03.2009 09:15:00");
        QCOMPARE(log.first(), QStringLiteral("Начало записи показаний счетчиков ") + at);
        QCOMPARE(log.at(1), QStringLiteral("Всего записей 2"));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а запись ГВС значения 15,5 выполнена ") + at));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а запись ХВС значения 7 выполнена. ") + at));
        QVERIFY(log.contains(QStringLiteral("Пройдено 2 л.с. ") + at));
        QCOMPARE(log.last(), QStringLiteral("Конец записи сальдо ") + at);
        // The flat meter rows were written by the reading's rules.
        QCOMPARE(kindOf(10, hot), 2);
        // A second run that day gets a folder of its own.
        MeterImport again = importer(1);
        again.run(file(QStringLiteral("99;1;1\r\n")));
        QVERIFY(again.logPath().contains(QStringLiteral("532009_1")));
    }

    void anExistingHotReadingLetsOnlyTheColdOneIn()
    {
        run(QStringLiteral("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW) "
                           "values (10, ?, 1, 2)"),
            {hotGroup});
        MeterImport i = importer(1);
        const QStringList log = i.run(file(QStringLiteral("12а;15,5;7")));
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 1-2").arg(hotGroup), QStringLiteral("10/%1 0-7").arg(coldGroup)}));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а уже есть введенные ранее значения показаний счетчиков ГВС. "
                                            "Значение 15,5 не внесено. 05.03.2009 09:15:00")));
    }

    // The writes' statements are prepared once per run, not once per
    // reading: the procedures' inputs are learnt (read from the system table
    // of procedure parameters) as often for a file of 38 flats as for one of
    // a single flat.
    void statementsArePreparedOncePerRunNotPerReading()
    {
        addFortyFlats();
        const QStringList parameters{QStringLiteral("RDB$PROCEDURE_PARAMETERS")};
        readsOfRun(parameters, QStringLiteral("1;1;1\r\n")); // the procedures' metadata loaded once
        const auto one = readsOfRun(parameters, QStringLiteral("2;1;1\r\n"));
        const auto all = readsOfRun(parameters, flatLines(3, 40));
        QCOMPARE(one.second, 2);
        QCOMPARE(all.second, 76);
        QVERIFY(one.first > 0);
        QCOMPARE(all.first, one.first);
    }

    // One import object takes file after file (a run of many files): the
    // saves' procedure calls are learnt for its first file only, so the next
    // files read no procedure inputs at all, and each file still enters its
    // own readings and gets a log folder of its own.
    void statementsArePreparedOncePerRunOfManyFiles()
    {
        addFortyFlats();
        const QString parameters = QStringLiteral("RDB$PROCEDURE_PARAMETERS");
        readsOfRun({parameters}, QStringLiteral("1;1;1\r\n")); // the procedures' metadata loaded once
        MeterImport i = importer(3);
        const qint64 before = recordReads(parameters);
        i.run(file(QStringLiteral("2;1;1\r\n")));
        const qint64 first = recordReads(parameters) - before;
        QVERIFY(first > 0);
        QStringList folders;
        for (int flat = 3; flat <= 7; ++flat) {
            i.run(file(flatLines(flat, flat)));
            QCOMPARE(i.entered(), 2);
            folders << QFileInfo(i.logPath()).dir().dirName();
        }
        QCOMPARE(recordReads(parameters) - before, first);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SHVV")), 14);
        QCOMPARE(folders, (QStringList{QStringLiteral("532009_2"), QStringLiteral("532009_3"), QStringLiteral("532009_4"),
                                       QStringLiteral("532009_5"), QStringLiteral("532009_6")}));
    }

    // The next file of one import object reads anew what its saves look up:
    // readings another user deleted or entered between the files are seen
    // as they are then, and a file whose write failed leaves the object fit
    // for the next.
    void eachFileOfARunSeesTheDatabaseAsItIsThen()
    {
        MeterImport i = importer(1);
        i.run(file(QStringLiteral("5;1;2\n")));
        QCOMPARE(i.entered(), 2);
        {
            fb::Database other(m_base.set->mainPath());
            other.setParams({QStringLiteral("lc_ctype=UTF8")});
            other.open();
            fb::Transaction tr(&other);
            fb::Query q(&other, &tr);
            q.setSql(QStringLiteral("delete from T_SHVV where SHVV_NOMLS_ID = 12"));
            q.exec();
            q.setSql(QStringLiteral("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, "
                                    "SHVV_POKAZ_NEW) values (10, ?, 3, 4)"));
            q.setParam(0, hotGroup);
            q.exec();
            tr.commit();
        }
        const QString lines = QStringLiteral("12а;5;6\n5;7;8\n");
        i.midway = [](int line) {
            if (line == 2)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, i.run(file(lines)));
        i.midway = nullptr;
        const QStringList log = i.run(file(lines));
        QCOMPARE(i.entered(), 3);
        QVERIFY(log.contains(QStringLiteral("л.с. 12а уже есть введенные ранее значения показаний счетчиков ГВС. "
                                            "Значение 5 не внесено. 05.03.2009 09:15:00")));
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 3-4").arg(hotGroup), QStringLiteral("10/%1 0-6").arg(coldGroup),
                                          QStringLiteral("12/%1 0-7").arg(hotGroup), QStringLiteral("12/%1 0-8").arg(coldGroup)}));
    }

    // Another user enters or deletes a reading of an account of the file
    // while the file is being written (between its lines): the import counts
    // what is there when it writes the account, not what it read at its
    // start. An entered reading is kept and the file's is told as entered
    // before (no second reading, no second meter row); a deleted one no
    // longer refuses the file's.
    void anotherUsersReadingDuringTheFileIsSeen_data()
    {
        QTest::addColumn<bool>("entered");
        QTest::newRow("another user enters the reading") << true;
        QTest::newRow("another user deletes the reading") << false;
    }
    void anotherUsersReadingDuringTheFileIsSeen()
    {
        QFETCH(bool, entered);
        fb::Database other(m_base.set->mainPath());
        other.setParams({QStringLiteral("lc_ctype=UTF8")});
        other.open();
        MeterReadings otherReadings(other);
        otherReadings.answer = ReplaceAnswer::Replace;
        auto hotOf10 = [&](int from, int to) {
            MeterReading r;
            r.account = 10;
            r.group = hotGroup;
            r.oldValue = Decimal(from, 0);
            r.newValue = Decimal(to, 0);
            return r;
        };
        int earlier = -1;
        if (!entered) {
            const ReadingSaveResult saved = otherReadings.save(hotOf10(1, 2));
            QVERIFY(saved.written);
            earlier = saved.npp;
        }
        MeterImport i = importer(1);
        bool done = false;
        i.midway = [&](int line) {
            if (line != 2 || done)
                return;
            done = true;
            if (entered)
                QVERIFY(otherReadings.save(hotOf10(0, 9)).written);
            else
                QVERIFY(otherReadings.remove(earlier));
        };
        const QStringList log = i.run(file(QStringLiteral("5;1;2\n12а;5;6\n")));
        QVERIFY(done);
        const QString twice = QStringLiteral("л.с. 12а уже есть введенные ранее значения показаний счетчиков ГВС. "
                                             "Значение 5 не внесено. 05.03.2009 09:15:00");
        const QString hot10 = entered ? QStringLiteral("0-9") : QStringLiteral("0-5");
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 ").arg(hotGroup) + hot10,
                                          QStringLiteral("10/%1 0-6").arg(coldGroup),
                                          QStringLiteral("12/%1 0-1").arg(hotGroup),
                                          QStringLiteral("12/%1 0-2").arg(coldGroup)}));
        QCOMPARE(meterRowsOf(10, hot), QStringList{hot10});
        QCOMPARE(log.contains(twice), entered);
        QCOMPARE(i.entered(), entered ? 3 : 4);
    }

    // A flat meter added through the account's meter list while the file is
    // written: the list's write takes the account's row as the readings do,
    // so the file, meeting it, is written again from what is there then and
    // the account keeps one meter row of the service, not two.
    void aMeterAddedInTheAccountsListDuringTheFileStaysTheOnlyOne()
    {
        // Both kinds already by the flat meters: the list's write touches
        // no other row than the meter's.
        run(QStringLiteral("update S_USLUG set USLUG_VIDNACH_ID = 2 where USLUG_NPP = ?"), {hot});
        addKind(10, hot, 2);
        registerMeterWindows();
        auto *list = windows::instanceAs<MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
        QVERIFY(list);
        list->setAccountContext(1, 10);
        list->show();
        msg::Script boxes;
        MeterImport i = importer(1);
        bool added = false;
        i.midway = [&](int line) {
            if (line != 2 || added)
                return;
            added = true;
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<MeterEditor *>(w);
                QVERIFY(ed);
                child<QSpinBox>(ed, "SHETCHIK_USLUG_ID")->setValue(hot);
                typeInto(ed->input(QStringLiteral("SHETCHIK_POKAZ_OLD")), QStringLiteral("3"));
                typeInto(ed->input(QStringLiteral("SHETCHIK_POKAZ_NEW")), QStringLiteral("4"));
                QVERIFY(ed->save());
                ed->CloseWithoutAsking = true;
                ed->close();
            });
            list->newRow();
        };
        i.run(file(QStringLiteral("5;1;2\n12а;5;6\n")));
        list->hide();
        QVERIFY(added);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(meterRowsOf(10, hot).size(), 1);
        QCOMPARE(readings().size(), 4);
    }

    // Another user holds an account of the file through every run of it:
    // the command says in words which account and that nothing was
    // entered, and shows its log, which says the same; nothing is written.
    void theCommandThatGivesUpNamesTheHeldAccountAndShowsTheLog()
    {
        program::registerAllWindows();
        app().DbFolder = m_dir.path();
        meterImportHouseChoice = [] { return std::optional<int>(1); };
        fb::Database other(m_base.set->mainPath());
        other.setParams({QStringLiteral("lc_ctype=UTF8")});
        other.open();
        fb::Transaction hold(&other);
        hold.start();
        {
            fb::Query q(&other, &hold);
            q.setSql(QStringLiteral("update T_LS set LS_NPP = LS_NPP where LS_NPP = 10"));
            q.exec();
        }
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        filechoice::Script files;
        files.answer(file(QStringLiteral("5;1;2\n12а;15,5;7\n")));
        QStringList shown;
        onNextModal([&](QWidget *w) {
            if (auto *log = qobject_cast<FormRichText *>(w))
                shown = log->lines();
        });
        QVERIFY(windows::open(QStringLiteral("N94")));
        hold.rollback();
        const QString held = meterAccountHeldText(QStringLiteral("12а"));
        QVERIFY(held.contains(QStringLiteral("Показания из файла не внесены")));
        QCOMPARE(boxes.texts().mid(1), QStringList{held});
        QVERIFY2(!shown.isEmpty() && shown.last().startsWith(held), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY(readings().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SHETCHIK")), 0);
    }

    // A new reading of a group of one service is one server call: after a
    // run of 38 flats the import holds one prepared procedure call (the
    // reading, its meter row and the service's kind of charge together),
    // and every reading, meter row and kind is written.
    void aReadingIsOneServerCall()
    {
        addFortyFlats();
        MeterImport i = importer(3);
        i.run(file(flatLines(1, 38)));
        QCOMPARE(i.entered(), 76);
        QStringList calls;
        {
            fb::Query q(&app().IBDatabase1);
            q.setSql(QStringLiteral("select MON$SQL_TEXT from MON$STATEMENTS where MON$ATTACHMENT_ID = current_connection "
                                    "order by MON$STATEMENT_ID"));
            q.open();
            for (const auto &r : q.rows()) {
                const QString text = r.at(0).toString().simplified();
                if (text.startsWith(QLatin1String("execute"), Qt::CaseInsensitive))
                    calls << text.section(QLatin1Char('('), 0, 0);
            }
            q.transaction()->commit();
        }
        QCOMPARE(calls, QStringList{QStringLiteral("execute procedure T_SHVV_I_SHETCHIK")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SHVV")), 76);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SHETCHIK where SHETCHIK_TIPSHETCHIK_ID = 2 "
                                       "and SHETCHIK_ADRES_ID = 3 and SHETCHIK_POKAZ_OLD = 0 and SHETCHIK_NOMER = ''")),
                 76);
        for (const int account : {101, 138})
            for (const int service : {hot, cold})
                QCOMPARE(kindOf(account, service), 2);
        QCOMPARE(scalar(QStringLiteral("select SHETCHIK_POKAZ_NEW from T_SHETCHIK where SHETCHIK_NOMLS_ID = 138 "
                                       "and SHETCHIK_USLUG_ID = ?"),
                        {cold}),
                 58);
    }

    // The time of the log lines is asked once a second of the run, not once
    // a line: a file of 38 flats (some 120 lines of log, each with its
    // time) asks the clock once for its log folder's day and then no more
    // often than the seconds it took.
    void theLogAsksTheTimeOnceASecond()
    {
        addFortyFlats();
        MeterImport i = importer(3);
        int asked = 0;
        i.clock = [&asked] {
            ++asked;
            return QDateTime(QDate(2009, 3, 5), QTime(9, 15, 0));
        };
        const qint64 from = QDateTime::currentSecsSinceEpoch();
        const QStringList log = i.run(file(flatLines(1, 38)));
        const qint64 seconds = QDateTime::currentSecsSinceEpoch() - from + 1;
        QCOMPARE(i.entered(), 76);
        QVERIFY(log.size() > 110);
        QVERIFY2(asked <= 1 + seconds, qPrintable(QStringLiteral("asked %1 times in %2 s").arg(asked).arg(seconds)));
        for (const QString &line : log.mid(2))
            QVERIFY2(line.endsWith(QStringLiteral(" 05.03.2009 09:15:00")), qPrintable(line));
    }

    // What the saves never write (the groups' services and summary
    // services) is read once per run: a file of 38 flats reads the group
    // tables as often as a file of one.
    void groupsAreReadOncePerRunNotPerReading()
    {
        addFortyFlats();
        const QStringList groups{QStringLiteral("T_SHGROUPUSLUG"), QStringLiteral("T_SHETCHIKGROUP")};
        const auto one = readsOfRun(groups, QStringLiteral("1;1;1\r\n"));
        const auto all = readsOfRun(groups, flatLines(2, 39));
        QCOMPARE(one.second, 2);
        QCOMPARE(all.second, 76);
        QCOMPARE(all.first, one.first);
    }

    // The readings and meter rows a run has written are seen by its later
    // readings: a service in both groups keeps the one row the hot reading
    // wrote, the summary row sums both readings, and a flat's second line
    // finds the readings of its first.
    void laterReadingsOfAFileSeeWhatEarlierOnesWrote()
    {
        const int sewer = addService(QStringLiteral("Водоотведение"), 0);
        run(QStringLiteral("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (?, ?)"),
            {coldGroup, hot});
        run(QStringLiteral("update T_SHETCHIKGROUP set SHETCHIKGROUP_USLUG_ID = ?"), {sewer});
        MeterImport i = importer(1);
        const QStringList log = i.run(file(QStringLiteral("12а;5;7\n5;1;2\n12а;6;8\n")));
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 0-5").arg(hotGroup), QStringLiteral("10/%1 0-7").arg(coldGroup),
                                          QStringLiteral("12/%1 0-1").arg(hotGroup), QStringLiteral("12/%1 0-2").arg(coldGroup)}));
        const auto meterRows = [](int account, int service) {
            QStringList out;
            fb::Query q(&app().IBDatabase1);
            q.setSql(QStringLiteral("select SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW from T_SHETCHIK "
                                    "where SHETCHIK_NOMLS_ID = ? and SHETCHIK_USLUG_ID = ? order by SHETCHIK_NPP"));
            q.setParam(0, account);
            q.setParam(1, service);
            q.open();
            for (const auto &r : q.rows())
                out << plainNumber(r.at(0).toDecimal()) + QLatin1Char('-') + plainNumber(r.at(1).toDecimal());
            q.transaction()->commit();
            return out;
        };
        QCOMPARE(meterRows(10, hot), QStringList{QStringLiteral("0-5")});
        QCOMPARE(meterRows(10, cold), QStringList{QStringLiteral("0-7")});
        QCOMPARE(meterRows(10, sewer), QStringList{QStringLiteral("0-12")});
        QCOMPARE(meterRows(12, sewer), QStringList{QStringLiteral("0-3")});
        const QString at = QStringLiteral("05.03.2009 09:15:00");
        QVERIFY(log.contains(QStringLiteral("л.с. 12а уже есть введенные ранее значения показаний счетчиков ГВС. "
                                            "Значение 6 не внесено. ") + at));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а уже есть введенные ранее значения показаний счетчиков ХВС. "
                                            "Значение 8 не внесено. ") + at));
        QCOMPARE(i.entered(), 4);
    }

    // A reading switches the kind of charge of its account's services: the
    // account's own rows are found through its index, whatever the rows of
    // other accounts. An account whose rows came after tens of thousands of
    // other accounts' rows costs its reading as many page reads as one
    // whose rows came before them (the lowest key was looked for along the
    // whole table's keys).
    void aReadingCostsAsMuchAmongManyAccountsAsAmongFew()
    {
        addAccount(20, 1);
        setFlat(20, 8, QString());
        addAccount(21, 1);
        setFlat(21, 9, QString());
        for (const int service : {hot, cold})
            addKind(20, service, 1);
        // Some 65,000 rows of services of other accounts.
        addKind(999999, hot, 1);
        for (int i = 0; i < 16; ++i)
            run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                               "select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, 1 from T_LS_USLUG where LS_USLUG_NOMLS_ID = 999999"));
        for (const int service : {hot, cold})
            addKind(21, service, 1);
        const auto fetchesOf = [&](const QString &line) {
            MeterImport i = importer(1);
            const qint64 before = pageFetches();
            i.run(file(line));
            const qint64 pages = pageFetches() - before;
            [&] { QCOMPARE(i.entered(), 2); }();
            return pages;
        };
        fetchesOf(QStringLiteral("5;1;2\n")); // the statements prepared, the tables' metadata loaded
        const qint64 before = fetchesOf(QStringLiteral("8;1;2\n"));
        const qint64 after = fetchesOf(QStringLiteral("9;1;2\n"));
        QVERIFY2(after <= before + 8, qPrintable(QStringLiteral("%1 pages against %2").arg(after).arg(before)));
        for (const int account : {20, 21})
            for (const int service : {hot, cold}) {
                QCOMPARE(kindOf(account, service), 2);
                QCOMPARE(rowsOf(account, service), 1);
            }
    }

    void flatsOfNoAccountOrOfSeveralAreRefused()
    {
        MeterImport i = importer(-1);
        const QStringList log = i.run(file(QStringLiteral("7;1;1\n99;1;1\n12а;1;1\n5;-3;2\n")));
        // Only flat 5 is one account across the houses; its negative reading is refused.
        QCOMPARE(readings(), QStringList{QStringLiteral("12/%1 0-2").arg(coldGroup)});
        const QString at = QStringLiteral(" 05.03.2009 09:15:00");
        QVERIFY(log.contains(QStringLiteral("л.с. 7 найдена в нескольких л.с. Значения не внесены.") + at));
        QVERIFY(log.contains(QStringLiteral("л.с. 99 не найден. Значения не внесены.") + at));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а найдена в нескольких л.с. Значения не внесены.") + at));
        QVERIFY(log.contains(QStringLiteral("л.с. 5 запись ГВС значения -3 не выполнена: ") + kReadingOrderRefusal + at));
    }

    void aBadReadingAnywhereWritesNothing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("named");
        QTest::newRow("letter") << "5;1;1\n12а;2;2\n12а;7,x;3\n" << "строка 3";
        QTest::newRow("empty") << "5;1;1\n12а;;3\n" << "строка 2";
        QTest::newRow("no fields") << "5\n" << "строка 1";
    }
    void aBadReadingAnywhereWritesNothing()
    {
        QFETCH(QString, content);
        QFETCH(QString, named);
        MeterImport i = importer(1);
        try {
            i.run(file(content));
            QFAIL("no error");
        } catch (const MeterFileError &e) {
            QVERIFY2(e.text().contains(named), qPrintable(e.text()));
            QVERIFY(e.text().contains(QStringLiteral("pokaz.csv")));
        }
        QVERIFY(readings().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("Logs"))));
    }

    void aFileThatCannotBeReadIsNamed()
    {
        MeterImport i = importer(1);
        QVERIFY_THROWS_EXCEPTION(MeterFileError, i.run(m_dir.filePath(QStringLiteral("missing.csv"))));
        QVERIFY(readings().isEmpty());
    }

    // The file's code page: 1251 as the vendor writes it, UTF-8 with or
    // without the byte-order mark as other programs save it again; a file
    // that is neither is refused, naming the line.
    void codePagesOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: flat 12А gets its readings
        const QString text = QStringLiteral("5;1;2\r\n12а;15,5;7\r\n");
        QTest::newRow("1251") << cp::toCp1251(text) << QString();
        QTest::newRow("UTF-8") << text.toUtf8() << QString();
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QString();
        QTest::newRow("marked UTF-8, a 1251 line") << QByteArray("\xEF\xBB\xBF" "5;1;2\r\n") + cp::toCp1251(QStringLiteral("12а;15,5;7"))
                                                << QStringLiteral("строка 2");
        QTest::newRow("neither") << QByteArray("5;1;2\r\n12\x98;15,5;7\r\n") << QStringLiteral("строка 2");
    }
    void codePagesOfTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        const QString p = m_dir.filePath(QStringLiteral("pokaz.csv"));
        {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        MeterImport i = importer(1);
        if (!refusal.isEmpty()) {
            try {
                i.run(p);
                QFAIL("not refused");
            } catch (const MeterFileError &e) {
                QVERIFY2(e.text().contains(refusal) && e.text().contains(QStringLiteral("pokaz.csv")), qPrintable(e.text()));
            }
            QVERIFY(readings().isEmpty());
            return;
        }
        const QStringList log = i.run(p);
        QCOMPARE(readings(), (QStringList{QStringLiteral("10/%1 0-15.5").arg(hotGroup), QStringLiteral("10/%1 0-7").arg(coldGroup),
                                          QStringLiteral("12/%1 0-1").arg(hotGroup), QStringLiteral("12/%1 0-2").arg(coldGroup)}));
        QVERIFY(log.contains(QStringLiteral("л.с. 12а запись ГВС значения 15,5 выполнена 05.03.2009 09:15:00")));
    }

    // A run killed halfway leaves no log folder, empty or not; the next run
    // takes the day's first folder.
    void aKilledRunLeavesNoEmptyLogFolder()
    {
        const QString csv = file(QStringLiteral("12а;1;2\n5;3;4\n"));
        app().IBDatabase1.close();
        const QString killed =
            testsupport::runKilledChild({m_base.set->mainPath(), m_dir.path(), csv}, QStringLiteral("line 2"));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        app().IBDatabase1.open();
        QVERIFY(readings().isEmpty());
        const QDir logs(QDir(m_dir.path()).filePath(QStringLiteral("Logs/Schetchik")));
        QCOMPARE(logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        MeterImport next = importer(1);
        next.run(csv);
        QCOMPARE(logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("532009_0")});
        QCOMPARE(readings().size(), 4);
    }

    void aFailureAtLineTwoLeavesNoReading()
    {
        MeterImport i = importer(1);
        i.midway = [](int line) {
            if (line == 2)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, i.run(file(QStringLiteral("12а;1;2\n5;3;4\n"))));
        QVERIFY(readings().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SHETCHIK")), 0);
        QVERIFY(fileLines(i.logPath()).last().contains(QStringLiteral("Показания из файла не внесены")));
    }

    // The server failing midway: the clerk reads in words which file was
    // not entered, the import's log says the same; the server's text is in
    // the error log alone.
    void aServerFailureIsToldInWordsAndLogged()
    {
        app().DbFolder = m_dir.path();
        QFile::remove(errorlog::filePath(m_dir.path()));
        MeterImport i = importer(1);
        i.midway = [](int line) {
            if (line == 2)
                throw fb::Error(QStringLiteral("SERVER-OWN-TEXT: internal consistency check"), 335544569, -104,
                                {335544569});
        };
        const QString csv = file(QStringLiteral("12а;1;2\n5;3;4\n"));
        QString told;
        try {
            i.run(csv);
        } catch (const MeterFileError &e) {
            told = e.text();
        }
        QVERIFY2(told.startsWith(QStringLiteral("Файл %1: сервер не выполнил шаг (код ошибки 335544569). ")
                                     .arg(QDir::toNativeSeparators(csv))),
                 qPrintable(told));
        QVERIFY2(told.endsWith(QStringLiteral("Показания из файла не внесены.")), qPrintable(told));
        const QString last = fileLines(i.logPath()).last();
        QVERIFY2(last.contains(QStringLiteral("Показания из файла не внесены")) && !last.contains(QStringLiteral("SERVER-OWN")),
                 qPrintable(last));
        QVERIFY(readings().isEmpty());
        const QStringList errors = fileLines(errorlog::filePath(m_dir.path()));
        QVERIFY2(!errors.isEmpty() && errors.last().startsWith(QStringLiteral("Файл %1: SERVER-OWN-TEXT").arg(QDir::toNativeSeparators(csv))),
                 qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void theReplaceQuestionIsAskedOnceForTheFile()
    {
        // Both accounts already have a flat meter row of the hot-water service.
        for (int a : {10, 12})
            run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                               "SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) values (1, ?, ?, 1, 1, 2)"),
                {a, hot});
        for (const bool yes : {false, true}) {
            run(QStringLiteral("delete from T_SHVV"));
            int asked = 0;
            MeterImport i = importer(1);
            i.askReplace = [&] {
                ++asked;
                return yes;
            };
            i.run(file(QStringLiteral("12а;5;6\n5;7;8\n")));
            QCOMPARE(asked, 1);
            QCOMPARE(scalar(QStringLiteral("select max(SHETCHIK_POKAZ_NEW) from T_SHETCHIK where SHETCHIK_NOMLS_ID = 12 "
                                           "and SHETCHIK_USLUG_ID = ?"),
                            {hot}),
                     yes ? 7 : 1);
        }
    }

    // The house is chosen in the report dialog of one house or all; a
    // cancel chooses nothing.
    void theHouseIsChosenInTheReportDialog()
    {
        program::registerAllWindows();
        const auto items = selections::HouseChoiceDialog::houseItems();
        QCOMPARE(items.size(), 3);
        testsupport::onNextModal([](QWidget *w) {
            QCOMPARE(w->objectName(), QStringLiteral("AViborDom"));
            auto *d = qobject_cast<selections::HouseChoiceDialog *>(w);
            QVERIFY(d);
            d->houseName->setCurrentIndex(2);
            d->ok();
        });
        QCOMPARE(m_programChoice(), std::optional<int>(items.at(2).second));
        testsupport::onNextModal([](QWidget *w) { qobject_cast<selections::HouseChoiceDialog *>(w)->cancel(); });
        QCOMPARE(m_programChoice(), std::optional<int>());
        testsupport::onNextModal([](QWidget *w) { qobject_cast<selections::HouseChoiceDialog *>(w)->ok(); });
        QCOMPARE(m_programChoice(), std::optional<int>(-1));
    }

    void theMenuCommandAsksGuardsAndShowsTheLog()
    {
        program::registerAllWindows();
        app().DbFolder = m_dir.path();
        meterImportHouseChoice = [] { return std::optional<int>(1); };
        const QString path = file(QStringLiteral("12а;15,5;7\n"));
        {
            // "Нет" writes nothing and chooses no file.
            msg::Script boxes;
            boxes.answer(msg::Button::No);
            filechoice::Script files;
            files.answer(path);
            QVERIFY(windows::open(QStringLiteral("N94")));
            QCOMPARE(boxes.texts().first(),
                     QStringLiteral("Выполнить операцию \"Ввод показаний счетчиков по формату НПО \"Текон-Автоматика\"\"?"));
            QVERIFY(files.requests().isEmpty());
            QVERIFY(readings().isEmpty());
        }
        {
            app().ArchiveMode = true;
            msg::Script boxes;
            QVERIFY(windows::open(QStringLiteral("N94")));
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            app().ArchiveMode = false;
        }
        {
            msg::Script boxes;
            boxes.answer(msg::Button::Yes);
            filechoice::Script files;
            files.answer(path);
            QStringList shown;
            onNextModal([&](QWidget *w) {
                if (auto *log = qobject_cast<FormRichText *>(w))
                    shown = log->lines();
            });
            QVERIFY(windows::open(QStringLiteral("N94")));
            QCOMPARE(files.requests().size(), 1);
            QCOMPARE(files.requests().first().filter, QStringLiteral("Файл показаний счетчиков (*.csv)"));
            QVERIFY(boxes.texts().contains(kMeterImportDone));
            QCOMPARE(readings().size(), 2);
            QVERIFY(shown.size() > 3);
            QVERIFY(shown.first().startsWith(QStringLiteral("Начало записи показаний счетчиков")));
        }
        {
            // Without a cold-water group the command says so and stops.
            run(QStringLiteral("update T_SHETCHIKGROUP set SHETCHIKGROUP_HVS = 0"));
            msg::Script boxes;
            boxes.answer(msg::Button::Yes);
            QVERIFY(windows::open(QStringLiteral("N94")));
            QVERIFY(boxes.texts().contains(kNoColdGroup));
        }
    }
};

// The child of the kill test: the import of the parent's file, killed at a line.
static int runChild(const QStringList &args)
{
    fb::Database main(args.value(2));
    main.open();
    MeterImport i(main, args.value(3));
    i.house = 1;
    i.clock = [] { return QDateTime(QDate(2009, 3, 5), QTime(9, 15, 0)); };
    const auto die = testsupport::dieAt(args.value(5));
    i.midway = [die](int line) { die(QStringLiteral("line %1").arg(line)); };
    i.run(args.value(4));
    return 3; // the line never came
}

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestMeterImport t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_meterimport.moc"
