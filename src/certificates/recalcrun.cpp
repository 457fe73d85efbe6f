// "Продолжить перерасчет" of the recalculation window: the run of
// certificaterun.h under the wait window, then the account's calculation and
// the closing message.
#include "billing/batchfailures.h"
#include "billing/accountcalculation.h"
#include "billing/calculationgaps.h"
#include "certificates/certificateeditor.h"
#include "certificates/certificaterun.h"
#include "certificates/planwindows.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QMetaObject>

namespace certificates {

namespace {

// The restore's progress shown in the wait window under the month's line.
class WaitProgress : public dbadmin::Progress {
public:
    explicit WaitProgress(ThreadWindow &w) : m_wait(w) {}
    void setMonth(const QString &line)
    {
        m_month = line;
        m_wait.SetText(line);
        m_wait.SetProgress(-1);
    }
    void showText(const QString &text) override { m_wait.SetText(m_month + QLatin1Char('\n') + text); }
    void setPosition(int position, int maximum) override
    {
        m_wait.SetProgress(maximum > 0 ? int(qint64(position) * 1000 / maximum) : -1);
    }
    void close() override { m_wait.SetText(m_month); }

private:
    ThreadWindow &m_wait;
    QString m_month;
};

int houseOf(int account)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select LS_ADRES_ID from T_LS where LS_NPP = ? "));
    q.setParam(0, account);
    q.open();
    const int house = q.isEmpty() || q.field(0).isNull() ? -1 : int(q.field(0).toInt());
    q.transaction()->commit();
    return house;
}

} // namespace

bool RecalcByCertificate(int certificate, int account, QWidget *parent)
{
    AppContext &a = app();
    FormRichText *logWindow = formRichText();
    logWindow->clearLines();
    RecalculationWindow *window = qobject_cast<RecalculationWindow *>(parent);
    PlanList *plan = window ? window->planList() : nullptr;

    RecalcOptions o = programRecalcOptions();
    RecalcOutcome outcome;
    // The calculation database is the run's alone while it restores into it.
    const bool calcWasOpen = a.IBDatabaseArhive.isOpen();
    a.IBDatabaseArhive.close();
    {
        ThreadWindow wait;
        WaitProgress progress(wait);
        o.progress = &progress;
        o.log = [logWindow](const QString &line) { ThreadWindow::runOnGui([&] { logWindow->addLine(line); }); };
        o.monthStarted = [&progress, plan](int index, const QString &text) {
            progress.setMonth(text);
            if (plan)
                ThreadWindow::runOnGui([&] { plan->setCurrentRow(index); });
        };
        try {
            wait.run([&] { outcome = recalculateCertificate(a.IBDatabase1, certificate, o); });
        } catch (const ThreadWindowError &e) {
            outcome.error = e.text();
        }
    }
    if (calcWasOpen) {
        try {
            a.IBDatabaseArhive.open();
        } catch (const fb::Error &) {
        }
    }
    if (!outcome.refusal.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), outcome.refusal, msg::Icon::Warning, int(msg::Button::Ok), parent);
        return false;
    }
    if (!outcome.written) {
        logWindow->addLine(runFailedText());
        logWindow->addLine(outcome.error);
        logWindow->show();
        msg::show(QStringLiteral("Орвета:Кверант"), runFailedText(), msg::Icon::Warning, int(msg::Button::Ok), parent);
        return false;
    }
    // The account takes its new rows into the current period.
    QStringList memo;
    const billing::AccountCalculationResult calc = billing::CalculateAccount(
        a.IBDatabase1, a.IBDatabaseNach, account, houseOf(account),
        {a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName}, memo);
    for (const QString &l : memo)
        logWindow->addLine(l);
    if (!calc.refusal.isEmpty())
        msg::warning(calc.refusal);
    else if (!calc.calculated)
        msg::error(calc.error);
    // What the calculation leaves to correct (a subsidy above the charge of a
    // service): said in the log and the closing message.
    QStringList left;
    if (calc.calculated) {
        try {
            left = billing::calculationChecks(a.IBDatabase1, {account});
        } catch (const fb::Error &e) {
            // Said of the account; the server's text goes to the error log.
            logWindow->addLine(QStringLiteral("Проверка после расчета не выполнена: ")
                               + billing::runFailureText(e, &a.IBDatabase1, account));
        }
        for (const QString &l : std::as_const(left))
            logWindow->addLine(l);
    }
    // The certificate's pages show what the run wrote when it ends.
    if (auto *editor = qobject_cast<CertificateEditor *>(windows::existingInstance(QString::fromLatin1(kEditorName))))
        if (editor->certificateKey() == certificate)
            editor->showRecalculationRows();
    if (!left.isEmpty()) {
        logWindow->show();
        msg::show(QStringLiteral("Орвета:Кверант"), runDoneText() + QLatin1Char('\n') + billing::calculationGapsNotice(left.size()),
                  msg::Icon::Warning, int(msg::Button::Ok), parent);
    } else {
        msg::show(QStringLiteral("Орвета:Кверант"), runDoneText(), msg::Icon::Warning, int(msg::Button::Ok), parent);
    }
    if (window)
        window->close();
    return true;
}

void registerRecalcRun()
{
    windows::registerAction(QString::fromLatin1(kRecalculationRun), [] {
        auto *w = qobject_cast<RecalculationWindow *>(windows::instance(QString::fromLatin1(kRecalculationWindow)));
        if (!w || w->certificate() <= 0)
            return;
        RecalcByCertificate(w->certificate(), w->account(), w);
    });
}

} // namespace certificates
