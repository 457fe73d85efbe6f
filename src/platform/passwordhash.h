#pragma once
// Passwords of the program's users are kept as salted PBKDF2 hashes:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include <QString>

namespace password {

QString hash(const QString &plain);
bool verify(const QString &plain, const QString &stored);

} // namespace password
