#pragma once
// What the tests of the statements share: the office of selectionfixture.h
// with the report templates of the checkout and scripted messages, the
// period dialog answered as a user would, and rows of the charges database
// read as text.
#include "../selections/selectionfixture.h"

#include "platform/messages.h"
#include "selections/reportdialogs.h"

#include <QComboBox>
#include <QPushButton>

namespace fixture {

// The rows of `sql` on the charges database, their first three columns
// joined by '|'.
inline QStringList chargeRowsOf(const QString &sql)
{
    fb::Query q(&chargesDb());
    q.setSql(sql);
    q.open();
    QStringList out;
    for (const auto &r : q.rows())
        out << r.at(0).toString() + QLatin1Char('|') + r.at(1).toString() + QLatin1Char('|') + r.at(2).toString();
    q.transaction()->commit();
    return out;
}

// The next period dialog: the periods `from` to `to` (their places in the
// lists) and "Ок"; cancelled when `from` is negative.
inline void answerPeriods(int from, int to)
{
    testsupport::onNextModal([from, to](QWidget *w) {
        auto *d = qobject_cast<selections::ReportDialog *>(w);
        QVERIFY(d);
        if (from < 0) {
            d->cancelButton->click();
            return;
        }
        d->fromCombo->setCurrentIndex(from);
        d->toCombo->setCurrentIndex(to);
        d->okButton->click();
    });
}

// A statement test: a fresh office, the checkout's templates, every message
// scripted (`messages`).
class StatementBase : public Base {
public:
    std::unique_ptr<msg::Script> messages;
    void startStatements()
    {
        messages = std::make_unique<msg::Script>();
        start();
        app().ProgramFolder = QFINDTESTDATA("../../Report") + QStringLiteral("/..");
        app().reportVars.clear();
    }
    void stopStatements()
    {
        stop();
        messages.reset();
    }
};

} // namespace fixture
