-- A program older than the set is turned away by the set itself, at
-- attachment: an older program cannot know what a newer version changed.
-- The program names itself "<executable> {domschet NNNN <token>}" (NNNN its
-- schema version); a set whose version, or the version an update under way
-- goes to, is above it refuses the attachment with a sentence the office can
-- act on. The server's tools reach the set all the same: gbak -b and isql
-- with -nodbtriggers, gbak -c/-rep and gfix without (they run no database
-- triggers).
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
    EXCEPTION E_PROGRAM_OLDER_THAN_SET
      'Базы данных переведены на новую версию программы «Домсчёт» (версия схемы ' || SET_VERSION ||
      '), а на этом компьютере программа старой версии. Работать с этими базами данных она не может: ' ||
      'установите на этом компьютере новую версию программы.';
END^

SET TERM ; ^
