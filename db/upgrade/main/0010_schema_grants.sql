-- From version 9 to 10: the name of the table that keeps the logins' rights
-- while an update makes the code anew (the table itself is made before the
-- first step, from db/common/s00c_schema_grants.sql, since the rights are
-- read before any step runs).
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS)
  VALUES (0, 'T_SCHEMA_GRANT', 'Права учетных записей, сохраняемые при обновлении');
