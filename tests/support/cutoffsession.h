#pragma once
// A program cut off a moment ago (the server restarted, its connection
// dropped): its session row as it left it, with no attachment of its run,
// its stamp `ageSeconds` old. Alive by the sessions' rule while the stamp is
// fresh, gone once it is older than the stale time.
#include "platform/fbdb.h"
#include "shell/sessions.h"

#include <QtTest>

namespace testsupport {

inline const QString kCutOffRun = QStringLiteral("clerks-run-cut-off");

inline void addCutOffSession(fb::Database &main, int ageSeconds, int user = 1)
{
    fb::execute(main, QStringLiteral("insert into T_USERSSESION (USERSSESION_NPP, USERS_ID, TIME_OBNOVL, "
                                     "USERSSESION_MON, USERSSESION_STAMP, USERSSESION_RUN, USERSSESION_DB_USER) "
                                     "values (gen_id(GEN_T_USERSSESION, 1), ?, current_time, 0, "
                                     "dateadd(second, cast(? as integer), current_timestamp), ?, 'DS_CLERK')"),
                {user, -ageSeconds, kCutOffRun});
}

inline void forgetCutOffSession(fb::Database &main)
{
    fb::execute(main, QStringLiteral("delete from T_USERSSESION where USERSSESION_RUN = ?"), {kCutOffRun});
}

// The two ages a test of such a program takes: "alive" while fresh.
inline void cutOffCases()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("alive");
    QTest::newRow("stamped a minute ago") << 60 << true;
    QTest::newRow("stamp old") << sessions::kStaleAfterSeconds + 60 << false;
}

} // namespace testsupport
