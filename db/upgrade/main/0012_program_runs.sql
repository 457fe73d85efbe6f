-- From version 11 to 12: a program run on a server keeps a row of its own
-- locked by its heartbeat's attachment, so that every login, whatever it
-- may see of the server's attachments, can tell that the run is still
-- attached (PROGRAM_RUN_HELD, PROGRAM_RUN_ALIVE).
CREATE TABLE T_PROGRAM_RUN (
  RUN_TOKEN VARCHAR(40) NOT NULL PRIMARY KEY,
  RUN_DB_USER VARCHAR(63),
  RUN_ATTACHMENT BIGINT,
  RUN_TAKEN TIMESTAMP
);

INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS)
  VALUES (0, 'T_PROGRAM_RUN', 'Работающие программы');
