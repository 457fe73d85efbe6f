/*
 * Builds paths below the fixtures folder compiled in as DS_FIXTURES_DIR; version 3 gives
 * schema/v3/db, from which schema::templateFolderOf gets the template.
 */
#include "oldschema.h"

#include "platform/schema.h"

#include <QDir>

namespace testsupport {

QString fixturesFolder() { return QStringLiteral(DS_FIXTURES_DIR); }

QString olderSchemaRoot(int version)
{
    return QDir(fixturesFolder()).filePath(QStringLiteral("schema/v%1/db").arg(version));
}

QString olderSetTemplate(int version) { return schema::templateFolderOf(olderSchemaRoot(version)); }

} // namespace testsupport
