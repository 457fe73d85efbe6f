#pragma once
// Address and name texts read from the main database: the address of an
// account, of a house, of the managing organisation and of a resident's
// previous registration, the payer's short name, the account number and the
// calculation kind of a service. Each reads one row (keys are bound, never
// spliced) and leaves nothing open.
#include <QString>

#include <memory>

namespace fb {
class Database;
class Query;
class Transaction;
} // namespace fb

// On the main database of the open program.
QString AccountAddress(int lsNpp);
QString AccountAddressShort(int lsNpp);
QString HouseAddressText(int adresNpp);
QString OrganisationAddress();
QString PrevRegistrationAddress(int gilecNpp, int direction);
QString PayerShortName(int lsNpp);
QString AccountNumber(int lsNpp);
int ServiceCalcKind(int uslugNpp);

// The same on a given database.
namespace accounttexts {
// Addresses of one account after another through one statement prepared
// once, run in the caller's transaction (started when needed, never ended
// here): for code that asks again and again, as the details of a preview do.
class AccountAddressReader {
public:
    AccountAddressReader(fb::Database &db, fb::Transaction &tr);
    ~AccountAddressReader();
    AccountAddressReader(const AccountAddressReader &) = delete;
    AccountAddressReader &operator=(const AccountAddressReader &) = delete;
    QString read(int lsNpp, bool withFlat = true);

private:
    std::unique_ptr<fb::Query> m_q;
};

QString accountAddress(fb::Database &db, int lsNpp, bool withFlat = true);
QString houseAddress(fb::Database &db, int adresNpp);
QString organisationAddress(fb::Database &db);
QString prevRegistrationAddress(fb::Database &db, int gilecNpp, int direction);
QString payerShortName(fb::Database &db, int lsNpp);
QString accountNumber(fb::Database &db, int lsNpp);
int serviceCalcKind(fb::Database &db, int uslugNpp);
} // namespace accounttexts
