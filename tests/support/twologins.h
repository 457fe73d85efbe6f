#pragma once
// Two users of an office at two computers, on the loopback server: two
// logins given the program's rights and nothing more, the program's set
// opened under the first, and under the second a connection of its own to
// the main database, as another user's program beside it.
#include "fbserver.h"
#include "shell/logins.h"
#include "tablerows.h"
#include "testsupport.h"

#include <QFileInfo>
#include <memory>

namespace testsupport {

// Empty when both are in; else what failed.
inline QString openAsTwoLogins(FirebirdServer &server, const TempDatabaseSet &set, const QString &first,
                               const QString &second, const QString &password, const billing::LedgerPeriod &period,
                               std::unique_ptr<fb::Database> &other)
{
    const QString mainName = server.remoteName(set.mainPath());
    for (const QString &login : {first, second}) {
        QString error;
        if (!server.createLogin(login, password, &error))
            return error;
        const logins::GrantResult r =
            logins::grantLogin(server.remoteName(QFileInfo(set.mainPath()).absolutePath()), login, false);
        if (!r.problems.isEmpty())
            return r.problems.join(u'\n');
    }
    {
        ServerLogin as(server, first, password);
        openAppSet({mainName, server.remoteName(set.chargesPath()), server.remoteName(set.calcPath())}, period);
    }
    ServerLogin as(server, second, password);
    other = std::make_unique<fb::Database>(mainName);
    other->setParams({QStringLiteral("lc_ctype=UTF8")});
    other->open();
    return {};
}

} // namespace testsupport
