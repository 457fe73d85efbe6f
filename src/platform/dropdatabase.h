#pragma once
// Dropping a database through whatever holds it (schema.cpp).
#include <QString>

namespace schema {

// Drops a database (DROP DATABASE): on a server the server removes the file,
// so no access to its folder is needed here. Throws fb::Error.
void dropDatabase(const QString &name);

} // namespace schema
