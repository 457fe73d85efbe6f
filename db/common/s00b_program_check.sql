-- A program older than the set is turned away by the set itself, at
-- attachment: an older program cannot know what a newer version changed.
-- Only this program is turned away: the server's tools (gbak, also through
-- the service manager, gfix, isql, nbackup) and other clients come in as
-- they always did, without switches.
--
-- What is this program, and of which version:
-- - it names itself "<executable> {domschet NNNN <token>}" (NNNN its schema
--   version) from version 5 on;
-- - a program from before version 5 names nothing itself. On a server the
--   client library names it by its executable, domschet or domschet.exe in
--   some folder; on a local file (the engine in its own process) it comes
--   nameless, with the login the engine takes from its parameters ("User name
--   in DPB") and the UTF8 character set it always asked for. A tool on a local
--   file comes nameless too, with no character set of its own; one asked for
--   UTF8 (isql -ch utf8) is taken for the program and needs -nodbtriggers.
-- The server's own attachment for EXECUTE STATEMENT ... ON EXTERNAL DATA
-- SOURCE (the ledger's transfer into the charges database on a server) names
-- nothing and carries the authentication of the attachment it runs for,
-- never the embedded login: it is no program, and is let in.
--
-- The same test stands in the hold an update puts on the set
-- (platform/schemaupdate.cpp expands PROGRAM_CHECK with the version the
-- update goes to), from before its copies to its end: a killed update leaves
-- the set closed to every program older than that version. The hold keeps
-- this exception through the update's remake of the code, hence CREATE OR
-- ALTER.
SET TERM ^ ;

CREATE TEMPLATE PROGRAM_CHECK (HEAD, SET_VERSION, FIRST, LAST) AS
{HEAD} AS
  DECLARE PROCESS_NAME VARCHAR(255);
  DECLARE AT_ INTEGER;
  DECLARE PROGRAM_VERSION INTEGER = 0;
  DECLARE OURS BOOLEAN = FALSE;
  DECLARE SET_VERSION INTEGER;
BEGIN
  PROCESS_NAME = COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS'), '');
  {FIRST}
  AT_ = POSITION('{domschet ' IN PROCESS_NAME);
  IF (AT_ > 0) THEN
  BEGIN
    OURS = TRUE;
    IF (SUBSTRING(PROCESS_NAME FROM AT_ + 10 FOR 4) SIMILAR TO '[0-9][0-9][0-9][0-9]') THEN
      PROGRAM_VERSION = CAST(SUBSTRING(PROCESS_NAME FROM AT_ + 10 FOR 4) AS INTEGER);
  END
  ELSE IF (UPPER(PROCESS_NAME) SIMILAR TO '(%[/\])?DOMSCHET[^/\]*') THEN
    OURS = TRUE;
  ELSE IF (PROCESS_NAME = '' AND RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NULL) THEN
    OURS = EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION
                     AND MON$AUTH_METHOD = 'User name in DPB' AND MON$CHARACTER_SET_ID = 4);
  -- Read for the program only: another client's login may not read the
  -- version table.
  IF (OURS) THEN
    SET_VERSION = {SET_VERSION};
  IF (OURS AND PROGRAM_VERSION < COALESCE(SET_VERSION, 0)) THEN
    EXCEPTION E_PROGRAM_OLDER_THAN_SET
      'Базы данных переведены на новую версию программы «Домсчёт» (версия схемы ' || SET_VERSION ||
      '), а на этом компьютере программа старой версии. Работать с этими базами данных она не может: ' ||
      'установите на этом компьютере новую версию программы.';
  {LAST}
END^

CREATE OR ALTER EXCEPTION E_PROGRAM_OLDER_THAN_SET 'Эта программа старее базы данных'^

EXPAND PROGRAM_CHECK (HEAD = 'CREATE TRIGGER PROGRAM_VERSION_CHECK ACTIVE ON CONNECT POSITION 0',
  SET_VERSION = q'[(SELECT MAX(MAXVALUE(SCHEMA_VERSION_NUMBER, COALESCE(SCHEMA_VERSION_TARGET, 0))) FROM T_SCHEMA_VERSION)]',
  FIRST = '', LAST = '')^

SET TERM ; ^
