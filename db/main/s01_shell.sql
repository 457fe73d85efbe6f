-- Application shell: settings of the open period, users and their sessions.

CREATE TABLE T_GLOBAL_SETTINGS (
  GLOBAL_SETTINGS_NPP INTEGER NOT NULL PRIMARY KEY,
  GLOBAL_SETTINGS_NAME VARCHAR(40),          -- "<month name> <year>"
  GLOBAL_SETTINGS_MONTH INTEGER DEFAULT 0,   -- 0 for January
  GLOBAL_SETTINGS_YEAR INTEGER,
  GLOBAL_SETTINGS_KOLDNEY INTEGER DEFAULT 0, -- days of the period
  GLOBAL_SETTINGS_ARHIVE INTEGER DEFAULT 0,  -- 1 in a month archive
  GLOBAL_SETTINGS_RASHET_LG_VLAD INTEGER DEFAULT 0,
  GLOBAL_SETTINGS_RASHET_LG_VLADO INTEGER DEFAULT 0,
  GLOBAL_SETTINGS_STAVKAREFEN NUMERIC(18,4) DEFAULT 0,
  GLOBAL_SETTINGS_REGLAMENTDO INTEGER DEFAULT 0,
  GLOBAL_SETTINGS_STAVKIVTORGIL INTEGER DEFAULT 0
);

INSERT INTO T_GLOBAL_SETTINGS (GLOBAL_SETTINGS_NAME, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR,
  GLOBAL_SETTINGS_KOLDNEY, GLOBAL_SETTINGS_ARHIVE) VALUES ('январь 2026', 0, 2026, 31, 0);

SET TERM ^ ;

-- The month change sets the archive flag just before it copies the database
-- and clears it in the new period; nothing else of the row changes.
CREATE PROCEDURE T_GLOBAL_SETTINGS_U_ARH (GLOBAL_SETTINGS_ARHIVE INTEGER)
AS
BEGIN
  UPDATE T_GLOBAL_SETTINGS SET GLOBAL_SETTINGS_ARHIVE = :GLOBAL_SETTINGS_ARHIVE;
END^

SET TERM ; ^

-- Passwords are kept only as salted hashes (see the program's password module).
CREATE TABLE T_USERS (
  USERS_NPP INTEGER NOT NULL PRIMARY KEY,
  USERS_FIO VARCHAR(150),
  USERS_DOLJ VARCHAR(150),
  USERS_LOGIN VARCHAR(150),
  USERS_PASS VARCHAR(200)
);

-- One row per login: a user logged in on two computers has two rows. A
-- session is the program's run, not one of its attachments: the program
-- opens and reopens connections while it runs (a reconnect, a page of a
-- closed month, the copies a recalculation computes in), and every one of
-- them carries the run's token in its process name ("{domschet NNNN
-- <token>}", see db/common/s00b_program_check.sql). USERSSESION_RUN keeps
-- that token (PROGRAM_RUN below), USERSSESION_DB_USER the server login it
-- came with; USERSSESION_ATTACHMENT is the attachment that last stamped the
-- row. TIME_OBNOVL is the stamp as the program sends it (time of day);
-- USERSSESION_STAMP is the server's own clock at the last stamp. Whether a
-- session is alive is PROGRAM_RUN_ALIVE's to say.
CREATE TABLE T_USERSSESION (
  USERSSESION_NPP INTEGER NOT NULL PRIMARY KEY,
  USERS_ID INTEGER,
  TIME_OBNOVL TIME,
  USERSSESION_MON INTEGER DEFAULT 0,
  USERSSESION_STAMP TIMESTAMP,
  USERSSESION_ATTACHMENT BIGINT,
  USERSSESION_RUN VARCHAR(40),
  USERSSESION_DB_USER VARCHAR(63)
);

-- One row per program run on a server: the run's heartbeat (a thread of the
-- program with a connection of its own) keeps its row locked (SELECT ...
-- WITH LOCK in a transaction it holds open), so that any login can test
-- whether the run is still attached by trying the row
-- (PROGRAM_RUN_HELD), without seeing other logins' attachments.
-- RUN_ATTACHMENT is the heartbeat's attachment (the run's own, never
-- "another user" to its own program), RUN_TAKEN when it last took the row.
CREATE TABLE T_PROGRAM_RUN (
  RUN_TOKEN VARCHAR(40) NOT NULL PRIMARY KEY,
  RUN_DB_USER VARCHAR(63),
  RUN_ATTACHMENT BIGINT,
  RUN_TAKEN TIMESTAMP
);

-- The one row every login updates first: two logins at the same moment are
-- put one after the other, so the second sees what the first has written.
CREATE TABLE T_USERSSESION_GATE (
  GATE_ID INTEGER NOT NULL PRIMARY KEY,
  GATE_STAMP TIMESTAMP
);

INSERT INTO T_USERSSESION_GATE (GATE_ID, GATE_STAMP) VALUES (1, CURRENT_TIMESTAMP);

-- Raised only to undo PROGRAM_RUN_HELD's try; never reaches a caller.
CREATE EXCEPTION E_RUN_PROBE 'run probe';

SET TERM ^ ;

-- The program run the calling attachment belongs to: the token its process
-- name carries after "{domschet NNNN ", the same for every attachment of the
-- run; an attachment that names no run (a tool, a program of long ago) is a
-- run of its own, '#' and its attachment's number.
CREATE FUNCTION PROGRAM_RUN RETURNS VARCHAR(40)
AS
  DECLARE P VARCHAR(255);
  DECLARE AT_ INTEGER;
BEGIN
  P = COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS'), '');
  AT_ = POSITION('{domschet ' IN P);
  IF (AT_ > 0) THEN
  BEGIN
    P = SUBSTRING(P FROM AT_ + 15);
    AT_ = POSITION('}' IN P);
    IF (AT_ > 0) THEN
      P = SUBSTRING(P FROM 1 FOR AT_ - 1);
    P = TRIM(P);
    IF (P <> '') THEN
      RETURN LEFT(P, 40);
  END
  RETURN '#' || CURRENT_CONNECTION;
END^

-- Whether a run's heartbeat still holds its row of T_PROGRAM_RUN: 1 held
-- (the run is attached), 0 its row is there and free (the heartbeat's
-- attachment is gone), NULL when the calling transaction cannot tell (no
-- row: a run without a heartbeat, a local file, a program of before; or a
-- transaction that waits for locks, is read-only or reads a snapshot, in
-- which the try would wait or mislead). The try is an update in an
-- autonomous transaction that is always undone, so it leaves no lock behind
-- for the next judge or for the run coming back.
CREATE FUNCTION PROGRAM_RUN_HELD (RUN VARCHAR(40))
RETURNS SMALLINT
AS
  DECLARE HELD SMALLINT = NULL;
BEGIN
  IF (COALESCE(RDB$GET_CONTEXT('SYSTEM', 'LOCK_TIMEOUT'), '') <> '0'
      OR COALESCE(RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY'), '') <> 'FALSE'
      OR COALESCE(RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL'), '') <> 'READ COMMITTED') THEN
    RETURN NULL;
  BEGIN
    IN AUTONOMOUS TRANSACTION DO
    BEGIN
      UPDATE T_PROGRAM_RUN SET RUN_TAKEN = RUN_TAKEN WHERE RUN_TOKEN = :RUN;
      IF (ROW_COUNT > 0) THEN
        HELD = 0;
      EXCEPTION E_RUN_PROBE;
    END
    WHEN EXCEPTION E_RUN_PROBE DO
      HELD = HELD;
    WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, GDSCODE DEADLOCK DO
      HELD = 1;
  END
  RETURN HELD;
END^

-- The one rule of whether a program run is alive, as the calling attachment
-- can tell: 1 alive, 0 gone. Every judge, administrator or not, counts a
-- run alive
-- - while its stamp (STAMP, the server's clock) is younger than
--   STALE_SECONDS: a run cut off (its attachment dropped, the server
--   restarted) comes back within that time, and its session and locks wait
--   for it;
-- - while it is attached, whatever its stamp: its heartbeat holds its row
--   (PROGRAM_RUN_HELD), or an attachment in sight carries its token (or,
--   for '#N', attachment N is there).
-- A run whose heartbeat's row is free and whose stamp is old is gone for
-- every judge. Where the row cannot tell, a login that sees every
-- attachment (SYSDBA, RDB$ADMIN, the owner) or every attachment of the
-- run's own login finds it gone by not seeing it; any other goes by the old
-- stamp, and a run without a stamp is never judged gone blind.
CREATE FUNCTION PROGRAM_RUN_ALIVE (RUN VARCHAR(40), DB_USER VARCHAR(63), STAMP TIMESTAMP, STALE_SECONDS INTEGER)
RETURNS SMALLINT
AS
  DECLARE HELD SMALLINT;
BEGIN
  IF (STAMP IS NOT NULL AND DATEDIFF(SECOND, STAMP, CURRENT_TIMESTAMP) <= STALE_SECONDS) THEN
    RETURN 1;
  IF (RUN IS NULL) THEN
    RETURN IIF(STAMP IS NULL, 1, 0);
  IF (RUN = PROGRAM_RUN()) THEN
    RETURN 1;
  HELD = PROGRAM_RUN_HELD(RUN);
  IF (HELD = 1) THEN
    RETURN 1;
  IF (RUN STARTING WITH '#') THEN
  BEGIN
    IF (EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID || '' = SUBSTRING(:RUN FROM 2))) THEN
      RETURN 1;
  END
  ELSE IF (EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$REMOTE_PROCESS CONTAINING :RUN)) THEN
    RETURN 1;
  IF (HELD = 0) THEN
    RETURN 0;
  IF (CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN' OR CURRENT_USER = TRIM(DB_USER) OR CURRENT_USER =
      (SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE')) THEN
    RETURN 0;
  RETURN IIF(STAMP IS NULL, 1, 0);
END^

CREATE PROCEDURE T_USERSSESION_I (
  USERS_ID INTEGER,
  TIME_OBNOVL TIME,
  USERSSESION_MON INTEGER)
RETURNS (NPP_OUT INTEGER)
AS
BEGIN
  NPP_OUT = GEN_ID(GEN_T_USERSSESION, 1);
  INSERT INTO T_USERSSESION (USERSSESION_NPP, USERS_ID, TIME_OBNOVL, USERSSESION_MON, USERSSESION_STAMP,
    USERSSESION_ATTACHMENT, USERSSESION_RUN, USERSSESION_DB_USER)
  VALUES (:NPP_OUT, :USERS_ID, :TIME_OBNOVL, :USERSSESION_MON, CURRENT_TIMESTAMP, CURRENT_CONNECTION, PROGRAM_RUN(),
    CURRENT_USER);
END^

-- The session rows of runs that are gone (a program killed, a server
-- stopped and started again, stamps stopped) are no users: they go, judged
-- by PROGRAM_RUN_ALIVE. A live run's row is never touched, whatever
-- attachment of it logged in.
CREATE PROCEDURE T_USERSSESION_D_GONE (STALE_SECONDS INTEGER)
AS
BEGIN
  DELETE FROM T_USERSSESION S
  WHERE PROGRAM_RUN_ALIVE(S.USERSSESION_RUN, S.USERSSESION_DB_USER, S.USERSSESION_STAMP, :STALE_SECONDS) = 0;
  -- The heartbeat rows of runs that left no session and hold nothing.
  DELETE FROM T_PROGRAM_RUN R
  WHERE R.RUN_TOKEN <> PROGRAM_RUN()
    AND NOT EXISTS (SELECT 1 FROM T_USERSSESION S WHERE S.USERSSESION_RUN = R.RUN_TOKEN)
    AND PROGRAM_RUN_HELD(R.RUN_TOKEN) = 0;
END^

-- The entry of a login, in the caller's transaction: the gate row first (a
-- concurrent entry holding it makes this one fail with a lock conflict, and
-- the caller tries again once that entry is over), then the sessions of
-- runs that are gone and this run's own old session of the user go, the
-- live ones are judged, and the session is registered when entry is
-- allowed.
-- RESULT: 0 entered (NPP_OUT is the session), 1 an exclusive session is
-- live, 2 an exclusive entry while others work.
CREATE PROCEDURE T_USERSSESION_ENTER (
  USERS_ID INTEGER,
  TIME_OBNOVL TIME,
  USERSSESION_MON INTEGER,
  STALE_SECONDS INTEGER)
RETURNS (RESULT INTEGER, NPP_OUT INTEGER)
AS
BEGIN
  UPDATE T_USERSSESION_GATE SET GATE_STAMP = CURRENT_TIMESTAMP WHERE GATE_ID = 1;
  EXECUTE PROCEDURE T_USERSSESION_D_GONE(:STALE_SECONDS);
  DELETE FROM T_USERSSESION WHERE USERSSESION_RUN = PROGRAM_RUN() AND USERS_ID = :USERS_ID;
  RESULT = 0;
  NPP_OUT = NULL;
  IF (EXISTS (SELECT 1 FROM T_USERSSESION WHERE USERSSESION_MON = 1)) THEN
    RESULT = 1;
  ELSE IF (:USERSSESION_MON = 1 AND EXISTS (SELECT 1 FROM T_USERSSESION)) THEN
    RESULT = 2;
  ELSE
  BEGIN
    NPP_OUT = GEN_ID(GEN_T_USERSSESION, 1);
    INSERT INTO T_USERSSESION (USERSSESION_NPP, USERS_ID, TIME_OBNOVL, USERSSESION_MON, USERSSESION_STAMP,
      USERSSESION_ATTACHMENT, USERSSESION_RUN, USERSSESION_DB_USER)
    VALUES (:NPP_OUT, :USERS_ID, :TIME_OBNOVL, :USERSSESION_MON, CURRENT_TIMESTAMP, CURRENT_CONNECTION, PROGRAM_RUN(),
      CURRENT_USER);
  END
  SUSPEND;
END^

-- Renews one session's stamp through whichever attachment of the run is at
-- hand; FOUND is 0 when the row is gone (judged gone by another login), so
-- that the caller registers again.
CREATE PROCEDURE T_USERSSESION_RENEW (
  USERSSESION_NPP INTEGER,
  TIME_OBNOVL TIME)
RETURNS (FOUND INTEGER)
AS
BEGIN
  UPDATE T_USERSSESION SET TIME_OBNOVL = :TIME_OBNOVL, USERSSESION_STAMP = CURRENT_TIMESTAMP,
    USERSSESION_ATTACHMENT = CURRENT_CONNECTION
  WHERE USERSSESION_NPP = :USERSSESION_NPP;
  FOUND = ROW_COUNT;
  SUSPEND;
END^

CREATE PROCEDURE T_USERSSESION_U_TIME (
  USERS_ID INTEGER,
  TIME_OBNOVL TIME)
AS
BEGIN
  UPDATE T_USERSSESION SET TIME_OBNOVL = :TIME_OBNOVL, USERSSESION_STAMP = CURRENT_TIMESTAMP
  WHERE USERS_ID = :USERS_ID;
END^

CREATE PROCEDURE T_USERSSESION_D_USER (USERS_ID INTEGER)
AS
BEGIN
  DELETE FROM T_USERSSESION WHERE USERS_ID = :USERS_ID;
END^

SET TERM ; ^
