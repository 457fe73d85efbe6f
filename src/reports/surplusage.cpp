/*
 * Lists the residents whose surplus mark no longer fits their age. SurplusAgeCheck takes the check
 * date from the settings row, passes it to surplusAgeLines and turns that walk's progress calls
 * into movements of the gauge window. The residents are read in one query before the walk; an
 * address is looked up only for a resident who gets a line.
 */
#include "surplusage.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QApplication>

namespace reports {

// The settings row counts months from 0 and QDate from 1, hence the + 1: month 0 with year 2011
// gives 1 January 2011. With no settings row the date returned is invalid.
QDate surplusCheckDate(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
    q.open();
    QDate out;
    if (!q.isEmpty())
        out = QDate(int(q.field(1).toInt()), int(q.field(0).toInt()) + 1, 1);
    q.transaction()->commit();
    return out;
}

QStringList surplusAgeLines(fb::Database &db, const QDate &checkDate, const std::function<void(int, int)> &progress)
{
    struct Resident {
        QString first, surname, patronymic;
        QDate born;
        int mark = 0;
        int account = -1;
    };
    // Collected whole, so the total is known for the first progress call and the transaction is
    // committed before the address lookups start.
    QList<Resident> residents;
    {
        fb::Query q(&db);
        // The left join keeps a resident whose account has no T_LS row; LS_NPP is then null and
        // the account becomes -1. The filter on 3 and 4 matters below, where any mark other than 3
        // is handled as 4.
        q.setSql(QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_PRIZL_ID, LS_NPP "
                                "from T_GILEC left join T_LS on (GILEC_NOMLS_ID = LS_NPP) "
                                "where GILEC_ARHIVE <> 1 and GILEC_PRIZL_ID in (3, 4) "
                                "order by GILEC_NPP"));
        q.open();
        auto name = [&q](const char *f) {
            const fb::Value v = q.field(QString::fromLatin1(f));
            return v.isNull() ? QString() : v.toString();
        };
        for (; !q.eof(); q.next()) {
            Resident r;
            r.surname = name("GILEC_NAMEF");
            r.first = name("GILEC_NAMEI");
            r.patronymic = name("GILEC_NAMEO");
            r.born = q.field(QStringLiteral("GILEC_DATAROG")).toDate();
            r.mark = int(q.field(QStringLiteral("GILEC_PRIZL_ID")).toInt());
            const fb::Value ls = q.field(QStringLiteral("LS_NPP"));
            r.account = ls.isNull() ? -1 : int(ls.toInt());
            residents << r;
        }
        q.transaction()->commit();
    }
    const int total = int(residents.size());
    if (progress)
        progress(0, total);
    QStringList out;
    for (int i = 0; i < total; ++i) {
        const Resident &r = residents[i];
        const int limit = r.mark == 3 ? 16 : 18;
        // A missing birth date cannot show the child is still young enough.
        if (!r.born.isValid() || IsAgeReached(limit, r.born, checkDate)) {
            const QString start = accounttexts::accountAddress(db, r.account) + QStringLiteral(", жильцу ") + r.first
                                  + QLatin1Char(' ') + r.surname + QLatin1Char(' ') + r.patronymic + QLatin1Char(' ');
            out << start
                       + (r.mark == 3
                              ? QStringLiteral(" в этом месяце больше 16 лет, а признак излишек установлен в ребенок до 16 лет")
                              : QStringLiteral(" в этом месяце больше 18 лет, а признак излишек установлен в ребенок сирота "
                                               "до 18 лет."));
        }
        // Counting from 1 leaves 0 to the opening call: three residents report 0, 1, 2 and 3 of 3.
        if (progress)
            progress(i + 1, total);
    }
    return out;
}

void SurplusAgeCheck()
{
    fb::Database &db = app().IBDatabase1;
    const QDate on = surplusCheckDate(db);
    GaugeWindow *gauge = AGauge();
    QStringList lines;
    try {
        lines = surplusAgeLines(db, on, [gauge](int done, int total) {
            if (done == 0) {
                gauge->start(total);
                gauge->show();
            } else {
                gauge->setProgress(done);
            }
            // Lets the gauge repaint during the walk but holds back mouse and keyboard input, so
            // the user cannot start another command meanwhile.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (...) {
        // An exception must not leave the gauge on the screen.
        gauge->close();
        throw;
    }
    gauge->close();
    FormRichText *log = formRichText();
    log->clearLines();
    if (lines.isEmpty())
        return;
    for (const QString &l : std::as_const(lines))
        log->addLine(l);
    msg::show(QStringLiteral("Орвета:Кверант"),
              QStringLiteral("Сейчас будет сформирован отчет по результатам перехода на новый месяц."), msg::Icon::Warning);
    windows::showModal(log);
}

} // namespace reports
