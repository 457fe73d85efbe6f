#include "shell/admincommands.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QScopeGuard>

namespace admin {

namespace {

const QString kAttention = QStringLiteral("Внимание");

void execSql(fb::Database &db, fb::Transaction &tr, const QString &sql)
{
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
}

void execProc(fb::Database &db, fb::Transaction &tr, const QString &name)
{
    fb::StoredProc sp(&db, &tr);
    sp.setProcName(name);
    sp.execProc();
}

// The wait cursor for a command's run, put back however it ends.
} // namespace

QString questionText(const QString &caption)
{
    return QStringLiteral("Выполнить операцию \"%1\"?").arg(caption);
}

bool confirmWritingCommand(const QString &caption, bool exemptFromArchiveGuard)
{
    if (!exemptFromArchiveGuard && ArchiveRefusesChange())
        return false;
    return msg::askYesNo(questionText(caption), kAttention);
}

void makeDataNotArchived(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        for (const char *name : {"T_GILEC_U_NOARHIVE", "T_LGOTU_U_NOARHIVE", "T_LGOTUDOLI_U_NOARHIVE", "T_LGOTUKU_U_NOARHIVE"})
            execProc(main, tr, QString::fromLatin1(name));
    });
}

void makeMonthNotArchived(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("T_GLOBAL_SETTINGS_U_ARH"));
        sp.setParam(QStringLiteral("GLOBAL_SETTINGS_ARHIVE"), 0);
        sp.execProc();
    });
}

void resetProgramVersion(fb::Database &main, fb::Database &charges)
{
    fb::Transaction tr(&main);
    tr.addDatabase(&charges);
    fb::inTransaction(tr, [&] {
        for (fb::Database *db : {&main, &charges}) {
            execSql(*db, tr, QStringLiteral(" DELETE FROM S_LG_OTHER "));
            execSql(*db, tr, QStringLiteral(" INSERT INTO S_LG_OTHER (LG_OTHER_ID, LG_OTHER_DOPLGDLA_ID)\n VALUES (1,1)"));
        }
    });
}

void setServiceRulesByMeters(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        execSql(main, tr,
                QStringList{QStringLiteral(" UPDATE T_LS_USLUG "), QStringLiteral(" SET LS_USLUG_VIDNACH_ID=1 "),
                            QStringLiteral(" WHERE EXISTS ( "), QStringLiteral(" SELECT * FROM T_SHETCHIK "),
                            QStringLiteral(" LEFT JOIN T_ADRES ON (ADRES_NPP=SHETCHIK_ADRES_ID) "),
                            QStringLiteral(" RIGHT JOIN T_LS ON (ADRES_NPP=LS_ADRES_ID) "),
                            QStringLiteral(" WHERE LS_NPP=LS_USLUG_NOMLS_ID AND SHETCHIK_USLUG_ID=LS_USLUG_USLUG_ID AND "
                                           "SHETCHIK_TIPSHETCHIK_ID=1) ")}
                    .join(QLatin1Char('\n')));
        execSql(main, tr,
                QStringList{QStringLiteral(" UPDATE T_LS_USLUG "), QStringLiteral("   SET LS_USLUG_VIDNACH_ID=2 "),
                            QStringLiteral("   WHERE EXISTS (SELECT * FROM T_SHETCHIK "),
                            QStringLiteral("             WHERE SHETCHIK_NOMLS_ID=LS_USLUG_NOMLS_ID AND "
                                           "SHETCHIK_USLUG_ID=LS_USLUG_USLUG_ID AND SHETCHIK_TIPSHETCHIK_ID=2) ")}
                    .join(QLatin1Char('\n')));
    });
}

void matchResidenceTypes(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] { execSql(main, tr, QStringLiteral(" UPDATE T_GILEC\n SET GILEC_TIPPROGVIP_ID=GILEC_TIPPROG_ID")); });
}

void convertBenefitsFormat(fb::Database &main)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] { execProc(main, tr, QStringLiteral("SPEC_T_LG_ZAPOLN")); });
}

int readEveryAccountCharges(fb::Database &main, int month0, int year, const std::function<void(int, int)> &progress)
{
    fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait"), QStringLiteral("read")});
    tr.start();
    auto end = qScopeGuard([&tr] { fb::rollbackQuietly(tr); });
    fb::Query accounts(&main, &tr);
    accounts.setSql(QStringLiteral(" select LS_NPP from T_LS order by LS_NPP"));
    accounts.open();
    const int total = accounts.rowCount();
    fb::Query charges(&main, &tr);
    charges.setSql(QStringLiteral(" select * from NACH_OPLAT_USL_ONELS (?, ?, ?) "));
    for (int r = 0; r < total; ++r) {
        charges.setParam(0, accounts.value(r, 0));
        charges.setParam(1, month0);
        charges.setParam(2, year);
        charges.openEach([](const QVector<fb::Value> &) {});
        if (progress)
            progress(r + 1, total);
    }
    return total;
}

QList<PaymentMismatch> findPaymentMismatches(fb::Database &main)
{
    // Accounts with payments but no spread, or a spread but no payments,
    // count as well: their missing side is 0.
    fb::Query q(&main);
    q.setSql(QStringLiteral(
        " select A, sum(S), sum(P) from ( "
        "   select OPLAT_NOMLS_ID as A, OPLAT_SUMMA as S, cast(0 as numeric(18,4)) as P from T_OPLAT "
        "   union all "
        "   select OPLATLS_NOMLS_ID, cast(0 as numeric(18,4)), OPLATLS_SUMM from T_OPLATLS "
        " ) group by A order by A "));
    q.open();
    QList<PaymentMismatch> out;
    for (int r = 0; r < q.rowCount(); ++r) {
        const fb::Value s = q.value(r, 1), p = q.value(r, 2);
        PaymentMismatch m;
        m.account = int(q.value(r, 0).toInt());
        m.spread = s.isNull() ? Decimal(0, 4) : s.toDecimal();
        m.paid = p.isNull() ? Decimal(0, 4) : p.toDecimal();
        if (m.spread != m.paid)
            out << m;
    }
    q.transaction()->commit();
    return out;
}

namespace {

// A writing command of the menu: guard, question, the work, the message.
void writingCommand(const QString &name, const QString &caption, const std::function<void()> &work,
                    const QString &done, bool exempt = false)
{
    windows::registerAction(name, [=] {
        if (!confirmWritingCommand(caption, exempt))
            return;
        {
            OverrideCursor cursor;
            work();
        }
        msg::warning(done, kAttention);
    });
}

void showMismatches()
{
    QList<PaymentMismatch> found;
    {
        OverrideCursor cursor;
        found = findPaymentMismatches(app().IBDatabase1);
    }
    FormRichText *log = formRichText();
    log->clearLines();
    for (const PaymentMismatch &m : std::as_const(found))
        log->addLine(AccountNumber(m.account));
    if (found.isEmpty())
        log->addLine(kNoMismatch);
    log->deleteUnspreadButton->show();
    windows::showModal(log);
}

void timingRun()
{
    const AppContext &a = app();
    ThreadWindow wait;
    wait.SetText(QStringLiteral("Чтение начислений по лицевым счетам"));
    wait.SetProgress(0);
    wait.run([&] {
        readEveryAccountCharges(app().IBDatabase1, a.CurrentPeriodMonth, a.CurrentPeriodYear, [&](int done, int total) {
            wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : 1000);
        });
    });
}

} // namespace

void registerShellAdminCommands()
{
    writingCommand(QStringLiteral("N67"), QStringLiteral("Сделать данные не архивными (жильцы и льготы)"),
                   [] { makeDataNotArchived(app().IBDatabase1); },
                   QStringLiteral("Жильцы и льготы сделаны не архивными."));
    // The month's own archive mark is what the guard reads: this command is
    // how an administrator gets out of it, so it is not refused by it.
    writingCommand(QStringLiteral("N6"), QStringLiteral("Сделать месяц не архивным"),
                   [] { makeMonthNotArchived(app().IBDatabase1); }, kMonthNotArchived, true);
    writingCommand(QStringLiteral("N128"), QStringLiteral("Сбросить версию программы"),
                   [] { resetProgramVersion(app().IBDatabase1, app().IBDatabaseNach); },
                   QStringLiteral("Версия программы сброшена."));
    writingCommand(QStringLiteral("N188"), QStringLiteral("Расставить автоматически правила расчета услуг (для счетчиков)"),
                   [] { setServiceRulesByMeters(app().IBDatabase1); }, kDone);
    writingCommand(QStringLiteral("N114"), QStringLiteral("Сопоставить тип проживания у жильцов"),
                   [] { matchResidenceTypes(app().IBDatabase1); },
                   QStringLiteral("Тип проживания жильцов сопоставлен."));
    writingCommand(QStringLiteral("N79"), QStringLiteral("Приведение льгот к новому формату"),
                   [] { convertBenefitsFormat(app().IBDatabase1); },
                   QStringLiteral("Льготы приведены к новому формату."));
    windows::registerAction(QStringLiteral("N187"), showMismatches);
    windows::registerAction(QStringLiteral("N86"), timingRun);
}

} // namespace admin
