-- The rights that logins and roles hold on this database, kept while an
-- update makes its code anew. Dropping a procedure, function, view or
-- exception takes every right on it with it, so before the first step and
-- the first drop the update writes here (in one committed transaction):
-- - each right on an object of the code (or held by one: a right granted to
--   a procedure or trigger), with its object and column;
-- - each right a login or role holds on every object of a kind (every
--   table, view, procedure, function, sequence or exception), as one row
--   with an empty SCHEMA_GRANT_OBJECT: it is granted on every object of that
--   kind the update leaves, the new ones too.
-- Once the code is made again, the rights are granted again and the rows
-- go in the same transaction; an update killed in between finds them and
-- grants them at its finish. SYSDBA, the owner and the program's role
-- DOMSCHET (which the program gives its rights anew) are not written.
-- The same statement makes the table in an older database before its first
-- update (platform/grants.cpp reads this file).
CREATE TABLE T_SCHEMA_GRANT (
  SCHEMA_GRANT_USER VARCHAR(63) NOT NULL,
  SCHEMA_GRANT_USER_TYPE SMALLINT NOT NULL,
  SCHEMA_GRANT_PRIVILEGE VARCHAR(6) NOT NULL,
  SCHEMA_GRANT_KIND VARCHAR(10) NOT NULL,
  SCHEMA_GRANT_OBJECT VARCHAR(63) NOT NULL,
  SCHEMA_GRANT_FIELD VARCHAR(63) NOT NULL,
  SCHEMA_GRANT_OPTION SMALLINT NOT NULL
);
