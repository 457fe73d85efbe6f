-- The months by the norm recorded with the opening readings their meters
-- waited from: those whose readings are still the opening readings of the
-- account's meters of the service (the months the reading to come would have
-- set off) take those meters' rows and numbers; the others waited on meters
-- since replaced and take a mark no meter has, so they stay out of every
-- reading as before. Months recorded without readings stay without meters
-- and are set off as before.
SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE VARIABLE LS INTEGER;
DECLARE VARIABLE USLUG INTEGER;
DECLARE VARIABLE MROW INTEGER;
DECLARE VARIABLE MNOMER VARCHAR(100);
DECLARE VARIABLE MOLD NUMERIC(18,4);
DECLARE VARIABLE N INTEGER;
DECLARE VARIABLE READINGS VARCHAR(500);
DECLARE VARIABLE METERS VARCHAR(1000);
BEGIN
  FOR SELECT DISTINCT SHNORM_NOMLS_ID, SHNORM_USLUG_ID FROM T_SHNORM
      WHERE SHNORM_VID = 1 AND SHNORM_POKAZ_OLD IS NOT NULL
      INTO :LS, :USLUG
  DO
  BEGIN
    N = 0;
    READINGS = '';
    FOR SELECT SHETCHIK_POKAZ_OLD FROM T_SHETCHIK
        WHERE SHETCHIK_NOMLS_ID = :LS AND SHETCHIK_USLUG_ID = :USLUG AND COALESCE(SHETCHIK_TIPSHETCHIK_ID, -1) <> 1
        ORDER BY SHETCHIK_POKAZ_OLD
        INTO :MOLD
    DO
    BEGIN
      N = N + 1;
      IF (N > 1) THEN READINGS = LEFT(READINGS || ';', 500);
      READINGS = LEFT(READINGS || CAST(COALESCE(MOLD, 0) AS VARCHAR(24)), 500);
    END
    N = 0;
    METERS = '';
    FOR SELECT SHETCHIK_NPP, SHETCHIK_NOMER FROM T_SHETCHIK
        WHERE SHETCHIK_NOMLS_ID = :LS AND SHETCHIK_USLUG_ID = :USLUG AND COALESCE(SHETCHIK_TIPSHETCHIK_ID, -1) <> 1
        ORDER BY SHETCHIK_NPP
        INTO :MROW, :MNOMER
    DO
    BEGIN
      N = N + 1;
      IF (N > 1) THEN METERS = LEFT(METERS || ';', 1000);
      METERS = LEFT(METERS || MROW || '/' || TRIM(COALESCE(MNOMER, '')), 1000);
    END
    UPDATE T_SHNORM SET SHNORM_SHETCHIK = IIF(:N > 0 AND SHNORM_POKAZ_OLD = :READINGS, :METERS, '-')
      WHERE SHNORM_NOMLS_ID = :LS AND SHNORM_USLUG_ID = :USLUG AND SHNORM_VID = 1 AND SHNORM_POKAZ_OLD IS NOT NULL;
  END
END^
SET TERM ; ^
