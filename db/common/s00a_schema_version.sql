-- The schema version of this database: one row, written when the database
-- is made (SCHEMA_VERSION_MADE, 0 for a database made before versions were
-- kept, whose mark's hash told its version) and by every update. An update
-- under way names the version it goes to in SCHEMA_VERSION_TARGET until its
-- last step; a database found so was cut off and is finished by the next
-- open. SCHEMA_VERSION_BACKUP names the copy of this database the update
-- took before it began, which a finish that fails puts back.
-- SCHEMA_VERSION_FORCED_WRITES is 1 while the update has switched off the
-- database's forced writes (they were on) to make its code; whoever finishes
-- the update, after a kill the next open, switches them on again. The same
-- statements make the table in an older database before its first update,
-- and a column missing from an older table is added to it then
-- (platform/schemaupdate.cpp reads this file).
CREATE TABLE T_SCHEMA_VERSION (
  SCHEMA_VERSION_NUMBER INTEGER NOT NULL,
  SCHEMA_VERSION_MADE INTEGER NOT NULL,
  SCHEMA_VERSION_TARGET INTEGER,
  SCHEMA_VERSION_BACKUP VARCHAR(1000),
  SCHEMA_VERSION_FORCED_WRITES SMALLINT
);

-- The upgrade steps (db/upgrade/<main|nach>/NNNN_name.sql) applied to this
-- database, each with its number and time, in the step's own transaction.
CREATE TABLE T_SCHEMA_STEP (
  SCHEMA_STEP_FILE VARCHAR(100) NOT NULL PRIMARY KEY,
  SCHEMA_STEP_NUMBER INTEGER NOT NULL,
  SCHEMA_STEP_APPLIED TIMESTAMP NOT NULL
);
