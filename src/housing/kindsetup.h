#pragma once
// Writing the calculation kinds of chosen services from the book into the
// accounts of chosen houses. Every account and service is handled in one
// transaction (read, delete, insert and the meter rule), so an account never
// ends without the service it had or with two rows of it. The window
// (ServiceKindSetupWindow) only collects the choices and answers.
#include "platform/fbdb.h"

#include <QList>
#include <QString>
#include <functional>

namespace housing {

struct KindSetupOptions {
    bool replace = true;        // "Zamena": replace the account's kind; else only add missing services
    bool meterRule = true;      // "sCheckBoxSH": kinds by house and flat meters after a replacement
    bool askPerAccount = false; // "sCheckBoxRucLS": ask before replacing a differing kind
};

enum class KindAnswer { Replace, Keep, ReplaceForAll, KeepForAll };

struct KindQuestion {
    int account = 0;
    int service = 0;
    QString serviceName;
    QString accountKindName;
    QString bookKindName;
};

class KindSetup {
public:
    explicit KindSetup(fb::Database &db) : m_db(db) {}

    KindSetupOptions options;
    // Asked for a differing kind in the asking variant; no answer keeps it.
    std::function<KindAnswer(const KindQuestion &)> ask;
    // Progress within a house: accounts done of its total (0 of N first).
    std::function<void(int house, int done, int total)> progress;
    // Tests: runs inside the transaction between the delete and the insert.
    std::function<void(int account, int service)> afterDelete;

    // Houses and services by key, in the order given.
    void run(const QList<int> &houses, const QList<int> &services);
    // One account and service (answers "for all" as they stand).
    void writeOne(int account, int service);

private:
    void meterRule(fb::Transaction &tr, int account, int service);
    fb::Database &m_db;
    bool m_replaceForAll = false;
    bool m_keepForAll = false;
};

} // namespace housing
