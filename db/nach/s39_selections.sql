-- The report account list of the charges database: read by the user's key,
-- written from the main database's list as runs of consecutive keys (a list
-- of every account is a handful of runs, so the keys cross as a short text).

CREATE INDEX T_OTBORLS_REPORT_USER ON T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID);

SET TERM ^ ;

-- KEYS: comma-separated tokens, each a key ("17") or a run of keys, first
-- and last inclusive ("17:250"), in decimal.
CREATE PROCEDURE T_OTBORLS_REPORT_I_RUNS (OTBORLS_REPORT_USER_ID INTEGER, OTBORLS_REPORT_OTBOR_ID INTEGER,
  KEYS VARCHAR(32000) CHARACTER SET ASCII)
AS
DECLARE P INTEGER = 1;
DECLARE Q INTEGER;
DECLARE N INTEGER;
DECLARE C INTEGER;
DECLARE K INTEGER;
DECLARE LAST_KEY INTEGER;
DECLARE TOKEN VARCHAR(40) CHARACTER SET ASCII;
BEGIN
  N = CHAR_LENGTH(KEYS);
  WHILE (P <= N) DO
  BEGIN
    Q = POSITION(',', KEYS, P);
    IF (Q = 0) THEN Q = N + 1;
    IF (Q > P) THEN
    BEGIN
      TOKEN = SUBSTRING(KEYS FROM P FOR Q - P);
      C = POSITION(':', TOKEN);
      IF (C = 0) THEN
      BEGIN
        K = CAST(TOKEN AS INTEGER);
        LAST_KEY = K;
      END
      ELSE
      BEGIN
        K = CAST(SUBSTRING(TOKEN FROM 1 FOR C - 1) AS INTEGER);
        LAST_KEY = CAST(SUBSTRING(TOKEN FROM C + 1) AS INTEGER);
      END
      WHILE (K <= LAST_KEY) DO
      BEGIN
        INSERT INTO T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, OTBORLS_REPORT_OTBOR_ID)
          VALUES (:OTBORLS_REPORT_USER_ID, :K, :OTBORLS_REPORT_OTBOR_ID);
        K = K + 1;
      END
    END
    P = Q + 1;
  END
END^

SET TERM ; ^
