#pragma once
// Sets of the older schema versions the program updates: each is made by
// today's creator from the copy of that version's db/ files kept in
// tests/fixtures/schema/v<N>/db (no git history or network needed), once per
// machine as a template (schema::templateFolderOf), and copied for a test.
#include <QString>

namespace testsupport {

// The folder of version `version`'s schema files (1, 2, …).
QString olderSchemaRoot(int version);
// The template set of that version, made when missing.
QString olderSetTemplate(int version);
// The checkout's tests/fixtures folder.
QString fixturesFolder();

} // namespace testsupport
