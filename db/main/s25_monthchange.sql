-- The month change and going back a month: what the server does when a month
-- is closed (services that ended, meter readings, benefits and residents that
-- took part in the month's calculation) and the exclusive mark the change
-- runs under.

SET TERM ^ ;

-- Services of accounts whose service ended before the open period: run after
-- the new period is written, so "before" means an end month earlier than it.
CREATE PROCEDURE R_ADD_USLUGLS_END
AS
DECLARE M INTEGER;
DECLARE Y INTEGER;
DECLARE U INTEGER;
BEGIN
  SELECT FIRST 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR FROM T_GLOBAL_SETTINGS
  ORDER BY GLOBAL_SETTINGS_NPP INTO :M, :Y;
  FOR SELECT USLUG_NPP FROM S_USLUG
      WHERE COALESCE(USLUG_END, 0) = 1 AND USLUG_ENDMONTH >= 0
        AND USLUG_ENDYEAR * 12 + USLUG_ENDMONTH < :Y * 12 + :M
      INTO :U DO
    DELETE FROM T_LS_USLUG WHERE LS_USLUG_USLUG_ID = :U;
END^

-- The closing month's new readings become the old ones. A meter row whose
-- new reading is below the old one was not read in the closing month (the
-- state a cleared reading leaves): it keeps its old reading, the last real
-- one, however many months pass without a reading, so that the next reading
-- is measured from it and the months between are charged by the norm. So
-- does a flat meter read in a month whose service went by the norm because
-- another of its meters was not read (the engine recorded that norm in
-- T_SHNORM): the norm billed that month, and the reading that follows sets
-- the norm off against all it measures since the readings last billed.
-- CLEAR_NEW = 2: the new reading is cleared to 0 ("no reading yet", the
-- account is charged by the norm until one is typed); 1: it keeps the value,
-- so the month's use is 0.
CREATE PROCEDURE NEW_MONTH_SHETCHIK (CLEAR_NEW INTEGER)
AS
DECLARE CLOSING INTEGER;
BEGIN
  -- Runs after the new period is written: the closing month is the one before.
  SELECT FIRST 1 GLOBAL_SETTINGS_YEAR * 12 + GLOBAL_SETTINGS_MONTH - 1 FROM T_GLOBAL_SETTINGS
    ORDER BY GLOBAL_SETTINGS_NPP INTO :CLOSING;
  UPDATE T_SHETCHIK S
     SET SHETCHIK_POKAZ_OLD = IIF(COALESCE(SHETCHIK_POKAZ_NEW, 0) < COALESCE(SHETCHIK_POKAZ_OLD, 0)
                                  OR (COALESCE(SHETCHIK_TIPSHETCHIK_ID, -1) <> 1
                                      AND EXISTS (SELECT 1 FROM T_SHNORM N
                                                   WHERE N.SHNORM_NOMLS_ID = S.SHETCHIK_NOMLS_ID
                                                     AND N.SHNORM_USLUG_ID = S.SHETCHIK_USLUG_ID
                                                     AND N.SHNORM_VID = 1 AND N.SHNORM_PERIOD = :CLOSING)),
                                  SHETCHIK_POKAZ_OLD, COALESCE(SHETCHIK_POKAZ_NEW, 0)),
         SHETCHIK_POKAZ_NEW = IIF(:CLEAR_NEW = 2, 0, SHETCHIK_POKAZ_NEW);
END^

-- What the closing month's recalculations gave back of the water a flat
-- meter's service billed by the norm in some month (RASHET_NORM_VOZVRAT_OPEN:
-- a certificate of absence, a rate recalculation of that month) stays with
-- that month's norm (T_SHNORM, SHNORM_VID 3) once the month change clears the
-- recalculation rows, so that the reading that follows sets off only the
-- norm finally billed. Runs before the rows are cleared.
CREATE PROCEDURE NEW_MONTH_SHNORM
AS
BEGIN
  INSERT INTO T_SHNORM (SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_DOLI_ID, SHNORM_PERIOD, SHNORM_VID, SHNORM_OBEM)
    SELECT R.LS, R.USLUG, 0, R.P, 3, R.Q
      FROM (SELECT M.LS, M.USLUG, M.P, RASHET_NORM_VOZVRAT_OPEN(M.LS, M.USLUG, M.P) AS Q
              FROM (SELECT DISTINCT NACHFULLPER_NOMLS_ID AS LS, NACHFULLPER_USLUG_ID AS USLUG,
                        NACHFULLPER_YEAR_A * 12 + NACHFULLPER_MONTH_A - 1 AS P
                      FROM T_NACHFULLPER WHERE NACHFULLPER_DNEY_M > 0) M
              WHERE EXISTS (SELECT 1 FROM T_SHNORM N
                             WHERE N.SHNORM_NOMLS_ID = M.LS AND N.SHNORM_USLUG_ID = M.USLUG
                               AND N.SHNORM_VID = 1 AND N.SHNORM_PERIOD = M.P)) R
      WHERE R.Q <> 0;
END^

-- Benefits that were in force in the closing month are marked as calculated
-- in an earlier period: their windows then refuse to change or delete them.
-- Runs before the new period is written, so the settings hold the closing month.
CREATE PROCEDURE T_LGOTU_U_ESTRASHCET
AS
DECLARE M INTEGER;
DECLARE Y INTEGER;
DECLARE D1 DATE;
DECLARE D2 DATE;
BEGIN
  SELECT FIRST 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR FROM T_GLOBAL_SETTINGS
  ORDER BY GLOBAL_SETTINGS_NPP INTO :M, :Y;
  D1 = CAST(LPAD(:Y, 4, '0') || '-' || LPAD(:M + 1, 2, '0') || '-01' AS DATE);
  D2 = DATEADD(-1 DAY TO DATEADD(1 MONTH TO D1));
  UPDATE T_LGOTU SET LGOTU_ESTRASHCET = 1
  WHERE LGOTU_ARHIVE = 0
    AND (LGOTU_DATNLG IS NULL OR LGOTU_DATNLG <= :D2)
    AND (LGOTU_DATKLG IS NULL OR LGOTU_DATKLG >= :D1)
    AND LGOTU_ESTRASHCET IS DISTINCT FROM 1;
END^

-- Residents of the calculated residence types (permanent, temporary,
-- registered elsewhere: codes 0 to 2) took part in the closing month's
-- calculation; the resident list then refuses to delete them.
CREATE PROCEDURE T_GILEC_U_TRASHCET
AS
BEGIN
  UPDATE T_GILEC SET GILEC_RASHCET = 1
  WHERE GILEC_ARHIVE = 0 AND GILEC_TIPPROG_ID BETWEEN 0 AND 2 AND GILEC_RASHCET IS DISTINCT FROM 1;
END^

-- The exclusive mark of a period change, under the login gate so that no
-- login slips in between the judgement and the mark. The sessions of runs
-- that are gone go as at login (PROGRAM_RUN_ALIVE); then RESULT 0 when no
-- other live session and no other attachment is
-- there (the session USERSSESION_NPP is marked exclusive; without a session a
-- new exclusive one is made for this attachment, NPP_OUT), otherwise 1 with
-- the numbers of other sessions and attachments.
CREATE PROCEDURE MONTHCHANGE_EXCLUSIVE (
  USERSSESION_NPP INTEGER,
  USERS_ID INTEGER,
  STALE_SECONDS INTEGER)
RETURNS (RESULT INTEGER, NPP_OUT INTEGER, OTHER_SESSIONS INTEGER, OTHER_ATTACHMENTS INTEGER)
AS
BEGIN
  UPDATE T_USERSSESION_GATE SET GATE_STAMP = CURRENT_TIMESTAMP WHERE GATE_ID = 1;
  EXECUTE PROCEDURE T_USERSSESION_D_GONE(:STALE_SECONDS);
  SELECT COUNT(*) FROM T_USERSSESION
  WHERE USERSSESION_NPP IS DISTINCT FROM :USERSSESION_NPP INTO :OTHER_SESSIONS;
  -- This run's own heartbeat is no other user.
  SELECT COUNT(*) FROM MON$ATTACHMENTS
  WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0
    AND MON$ATTACHMENT_ID IS DISTINCT FROM (SELECT RUN_ATTACHMENT FROM T_PROGRAM_RUN WHERE RUN_TOKEN = PROGRAM_RUN())
  INTO :OTHER_ATTACHMENTS;
  NPP_OUT = :USERSSESION_NPP;
  IF (OTHER_SESSIONS > 0 OR OTHER_ATTACHMENTS > 0) THEN
    RESULT = 1;
  ELSE
  BEGIN
    RESULT = 0;
    IF (:USERSSESION_NPP IS NULL OR :USERSSESION_NPP < 1) THEN
    BEGIN
      NPP_OUT = GEN_ID(GEN_T_USERSSESION, 1);
      INSERT INTO T_USERSSESION (USERSSESION_NPP, USERS_ID, TIME_OBNOVL, USERSSESION_MON, USERSSESION_STAMP,
        USERSSESION_ATTACHMENT, USERSSESION_RUN, USERSSESION_DB_USER)
      VALUES (:NPP_OUT, :USERS_ID, CURRENT_TIME, 1, CURRENT_TIMESTAMP, CURRENT_CONNECTION, PROGRAM_RUN(), CURRENT_USER);
    END
    ELSE
      UPDATE T_USERSSESION SET USERSSESION_MON = 1, USERSSESION_STAMP = CURRENT_TIMESTAMP
      WHERE USERSSESION_NPP = :USERSSESION_NPP;
  END
  SUSPEND;
END^

SET TERM ; ^
CREATE INDEX T_LS_USLUG_USLUG ON T_LS_USLUG (LS_USLUG_USLUG_ID);
