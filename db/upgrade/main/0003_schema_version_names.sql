-- From version 2 to 3: the names of the tables that keep the schema version
-- (the tables themselves are made before the first step, from
-- db/common/s00a_schema_version.sql).
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS)
  VALUES (0, 'T_SCHEMA_VERSION', 'Версия схемы базы данных');
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS)
  VALUES (0, 'T_SCHEMA_STEP', 'Примененные шаги обновления схемы');
