#pragma once
// What the payment-document tests stand on: a temporary database set as
// the program's two databases, its folder as the data folder, the source
// tree as the program's folder (its Report holds the templates), user 1,
// the bank percentage of each row, no letterhead, the options at their
// defaults and every window and kind registered; and all of it taken back.
#include "dbtest.h"
#include "testsupport.h"

#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace epdfixture {

class Office {
public:
    // False when the set could not be made.
    bool start()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_set->isValid())
            return false;
        AppContext &a = app();
        testsupport::openAppOn(*m_set);
        a.CurrentUserId = 1;
        a.DbFolder = m_set->folder();
        a.ProgramFolder = QFileInfo(QFINDTESTDATA("../../Report")).absolutePath() + QLatin1Char('/');
        a.EpdBankPercent = Decimal::fromInt(-1);
        a.EpdHeaderKind = 0;
        a.reportVars.clear();
        reports::epd::state().options = reports::epd::EpdOptions();
        reports::epd::state().PrevMonthSubsidyCharges = Decimal();
        formRichText()->clearLines();
        program::registerAllWindows();
        return true;
    }

    void stop()
    {
        reports::epd::state().ledger.reset();
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &n : k.names)
                reports::unregisterKind(n);
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        formRichText()->hide();
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

private:
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
};

} // namespace epdfixture
