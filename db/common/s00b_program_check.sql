-- A program older than the set is turned away by the set itself, at
-- attachment: an older program cannot know what a newer version changed.
-- The program names itself "<executable> {domschet NNNN <token>}" (NNNN its
-- schema version); a set whose version, or the version an update under way
-- goes to, is above it refuses the attachment with a sentence the office can
-- act on. The server's tools reach the set all the same: gbak -b and isql
-- with -nodbtriggers, gbak -c/-rep and gfix without (they run no database
-- triggers).
--
-- One attachment names no program and is let in: the one the server makes
-- itself for EXECUTE STATEMENT ... ON EXTERNAL DATA SOURCE (the ledger's
-- transfer into the charges database on a server). It comes through no
-- network and names no client process, and carries the authentication of
-- the attachment it runs for, which came through the network. Letting it in
-- is safe: that attachment met this same check in its own database of the
-- set (every database of the set has it) before it could run a statement.
-- Every other attachment names a process or a network: a program or tool
-- on another computer comes through the network, and the program embedded
-- names itself or, when older, is told by its embedded login ("User name in
-- DPB"), which the server's own attachment never has. The monitoring table
-- is read only for an attachment that names neither.
SET TERM ^ ;

CREATE EXCEPTION E_PROGRAM_OLDER_THAN_SET 'Эта программа старее базы данных'^

CREATE TRIGGER PROGRAM_VERSION_CHECK ACTIVE ON CONNECT POSITION 0 AS
  DECLARE PROCESS_NAME VARCHAR(255);
  DECLARE AT_ INTEGER;
  DECLARE PROGRAM_VERSION INTEGER = 0;
  DECLARE SET_VERSION INTEGER;
BEGIN
  SELECT MAX(MAXVALUE(SCHEMA_VERSION_NUMBER, COALESCE(SCHEMA_VERSION_TARGET, 0))) FROM T_SCHEMA_VERSION
    INTO SET_VERSION;
  PROCESS_NAME = COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS'), '');
  AT_ = POSITION('{domschet ' IN PROCESS_NAME);
  IF (AT_ > 0 AND SUBSTRING(PROCESS_NAME FROM AT_ + 10 FOR 4) SIMILAR TO '[0-9]{4}') THEN
    PROGRAM_VERSION = CAST(SUBSTRING(PROCESS_NAME FROM AT_ + 10 FOR 4) AS INTEGER);
  IF (PROGRAM_VERSION < COALESCE(SET_VERSION, 0)) THEN
  BEGIN
    IF (RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS') IS NULL
        AND RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NULL
        AND EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION
                      AND MON$AUTH_METHOD IS DISTINCT FROM 'User name in DPB')) THEN
      EXIT;
    EXCEPTION E_PROGRAM_OLDER_THAN_SET
      'Базы данных переведены на новую версию программы «Домсчёт» (версия схемы ' || SET_VERSION ||
      '), а на этом компьютере программа старой версии. Работать с этими базами данных она не может: ' ||
      'установите на этом компьютере новую версию программы.';
  END
END^

SET TERM ; ^
