-- The server-side lock of the commands that work through the shared
-- recalculation buffers and switch the charges database's indexes: one row
-- per lock name, taken and released each in a committed transaction of its
-- own, so that every user sees who holds it. The holder is a program run
-- (LOCK_RUN, its token: PROGRAM_RUN of db/main/s01_shell.sql), not the
-- attachment that took the lock: the run may reopen its connections while
-- it holds it. A holder is live as PROGRAM_RUN_ALIVE says, with the run's
-- session stamp for a login that cannot see the run's attachments. A lock
-- whose holder is gone (a program killed or cut off) is stale and is taken
-- over by the next run.
CREATE TABLE T_RECALC_LOCK (
  LOCK_NAME VARCHAR(31) NOT NULL PRIMARY KEY,
  LOCK_TOKEN BIGINT,
  LOCK_ATTACHMENT BIGINT,
  LOCK_DB_USER VARCHAR(63),
  LOCK_SESSION_ID INTEGER,
  LOCK_USER_ID INTEGER,
  LOCK_USER_NAME VARCHAR(150),
  LOCK_COMMAND VARCHAR(250),
  LOCK_SINCE TIMESTAMP,
  LOCK_RUN VARCHAR(40)
);

CREATE SEQUENCE GEN_RECALC_LOCK_TOKEN;

-- The rebuilds of accounts' amounts due under way outside a run: each
-- rebuild's transaction writes a row here first (and deletes it before its
-- commit), then looks at the lock. A run that takes the lock waits for every
-- such transaction to end before it begins its work (billing::RecalcLock): so a rebuild either sees the run and stands aside, or the
-- run sees the rebuild and waits for it, whichever looks first.
CREATE TABLE T_REBUILD_ACTIVE (
  REBUILD_ACTIVE_TX BIGINT NOT NULL,
  REBUILD_ACTIVE_RUN VARCHAR(40)
);

SET TERM ^ ;

-- The lock's state for the calling attachment: 0 free, 1 held by a live
-- holder, 2 held by this attachment's own run, 3 held by a holder that is
-- gone.
CREATE PROCEDURE RECALC_LOCK_STATE (LOCK_NAME VARCHAR(31), STALE_SECONDS INTEGER)
RETURNS (STATE INTEGER, TOKEN BIGINT, HOLDER_NAME VARCHAR(150), HOLDER_COMMAND VARCHAR(250),
  HOLDER_SINCE TIMESTAMP)
AS
  DECLARE H_ATT BIGINT;
  DECLARE H_USER VARCHAR(63);
  DECLARE H_SESSION INTEGER;
  DECLARE H_RUN VARCHAR(40);
  DECLARE H_STAMP TIMESTAMP;
BEGIN
  STATE = 0;
  TOKEN = NULL;
  SELECT LOCK_TOKEN, LOCK_ATTACHMENT, LOCK_DB_USER, LOCK_SESSION_ID, LOCK_USER_NAME, LOCK_COMMAND, LOCK_SINCE, LOCK_RUN
    FROM T_RECALC_LOCK WHERE LOCK_NAME = :LOCK_NAME
    INTO :TOKEN, :H_ATT, :H_USER, :H_SESSION, :HOLDER_NAME, :HOLDER_COMMAND, :HOLDER_SINCE, :H_RUN;
  IF (TOKEN IS NULL) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END
  -- A lock of a program that recorded no run is its attachment's.
  H_RUN = COALESCE(H_RUN, '#' || H_ATT);
  IF (H_RUN = PROGRAM_RUN()) THEN
    STATE = 2;
  ELSE
  BEGIN
    -- The run's session stamp, for a login that cannot see its attachments:
    -- a holder that logged in and whose session is gone has stopped
    -- stamping; one that never logged in has no stamp and is not judged
    -- gone blind.
    SELECT MAX(USERSSESION_STAMP) FROM T_USERSSESION WHERE USERSSESION_RUN = :H_RUN INTO :H_STAMP;
    IF (H_STAMP IS NULL AND COALESCE(H_SESSION, 0) > 0) THEN
      SELECT USERSSESION_STAMP FROM T_USERSSESION WHERE USERSSESION_NPP = :H_SESSION INTO :H_STAMP;
    IF (H_STAMP IS NULL AND COALESCE(H_SESSION, 0) > 0) THEN
      H_STAMP = TIMESTAMP '1900-01-01 00:00:00';
    STATE = IIF(PROGRAM_RUN_ALIVE(H_RUN, H_USER, H_STAMP, :STALE_SECONDS) = 1, 1, 3);
  END
  SUSPEND;
END^

-- Takes the lock for the calling attachment's run, in the caller's
-- transaction (which commits at once). TOKEN is the holder's token when
-- taken (OWN 1 when this run already held it), NULL with the holder's name,
-- command and time when a live holder has it. Two takers at once: the
-- second meets the first's update of the row and fails with a lock
-- conflict, which the caller takes as busy.
CREATE PROCEDURE RECALC_LOCK_TAKE (LOCK_NAME VARCHAR(31), USER_ID INTEGER, USER_NAME VARCHAR(150),
  SESSION_ID INTEGER, COMMAND VARCHAR(250), STALE_SECONDS INTEGER)
RETURNS (TOKEN BIGINT, OWN INTEGER, HOLDER_NAME VARCHAR(150), HOLDER_COMMAND VARCHAR(250), HOLDER_SINCE TIMESTAMP)
AS
  DECLARE STATE INTEGER;
BEGIN
  UPDATE OR INSERT INTO T_RECALC_LOCK (LOCK_NAME) VALUES (:LOCK_NAME) MATCHING (LOCK_NAME);
  SELECT STATE, TOKEN, HOLDER_NAME, HOLDER_COMMAND, HOLDER_SINCE FROM RECALC_LOCK_STATE(:LOCK_NAME, :STALE_SECONDS)
    INTO :STATE, :TOKEN, :HOLDER_NAME, :HOLDER_COMMAND, :HOLDER_SINCE;
  OWN = 0;
  IF (STATE = 1) THEN
    TOKEN = NULL;
  ELSE IF (STATE = 2) THEN
    OWN = 1;
  ELSE
  BEGIN
    TOKEN = GEN_ID(GEN_RECALC_LOCK_TOKEN, 1);
    UPDATE T_RECALC_LOCK SET LOCK_TOKEN = :TOKEN, LOCK_ATTACHMENT = CURRENT_CONNECTION, LOCK_DB_USER = CURRENT_USER,
      LOCK_SESSION_ID = :SESSION_ID, LOCK_USER_ID = :USER_ID, LOCK_USER_NAME = :USER_NAME, LOCK_COMMAND = :COMMAND,
      LOCK_SINCE = CURRENT_TIMESTAMP, LOCK_RUN = PROGRAM_RUN()
    WHERE LOCK_NAME = :LOCK_NAME;
    HOLDER_NAME = USER_NAME;
    HOLDER_COMMAND = COMMAND;
    HOLDER_SINCE = CURRENT_TIMESTAMP;
  END
  SUSPEND;
END^

-- A rebuild of amounts due outside a run announces itself in its own
-- transaction (T_REBUILD_ACTIVE) and then reads the state of the
-- recalculation lock, as RECALC_LOCK_STATE gives it. REBUILD_ACTIVE_LEAVE
-- takes the row away again before the rebuild commits.
CREATE PROCEDURE REBUILD_ACTIVE_ENTER (STALE_SECONDS INTEGER)
RETURNS (STATE INTEGER, HOLDER_NAME VARCHAR(150), HOLDER_COMMAND VARCHAR(250), HOLDER_SINCE TIMESTAMP)
AS
BEGIN
  INSERT INTO T_REBUILD_ACTIVE (REBUILD_ACTIVE_TX, REBUILD_ACTIVE_RUN) VALUES (CURRENT_TRANSACTION, PROGRAM_RUN());
  SELECT STATE, HOLDER_NAME, HOLDER_COMMAND, HOLDER_SINCE FROM RECALC_LOCK_STATE('RECALC', :STALE_SECONDS)
    INTO :STATE, :HOLDER_NAME, :HOLDER_COMMAND, :HOLDER_SINCE;
  SUSPEND;
END^

CREATE PROCEDURE REBUILD_ACTIVE_LEAVE
AS
BEGIN
  DELETE FROM T_REBUILD_ACTIVE WHERE REBUILD_ACTIVE_TX = CURRENT_TRANSACTION;
END^

-- Gives the lock up, when TOKEN is still the holder's.
CREATE PROCEDURE RECALC_LOCK_RELEASE (LOCK_NAME VARCHAR(31), TOKEN BIGINT)
AS
BEGIN
  UPDATE T_RECALC_LOCK SET LOCK_TOKEN = NULL, LOCK_ATTACHMENT = NULL, LOCK_DB_USER = NULL, LOCK_SESSION_ID = NULL,
    LOCK_USER_ID = NULL, LOCK_USER_NAME = NULL, LOCK_COMMAND = NULL, LOCK_SINCE = NULL, LOCK_RUN = NULL
  WHERE LOCK_NAME = :LOCK_NAME AND LOCK_TOKEN = :TOKEN;
END^

SET TERM ; ^
