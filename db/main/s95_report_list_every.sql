-- The main database's report account list of every account, written and
-- told in one pass: each key of T_LS is inserted and returned, so the
-- caller learns the list's accounts (for the charges database's list)
-- without reading T_LS or the new rows a second time.

SET TERM ^ ;

CREATE PROCEDURE T_OTBORLS_REPORT_I_EVERY (OTBORLS_REPORT_USER_ID INTEGER, OTBORLS_REPORT_OTBOR_ID INTEGER)
RETURNS (OTBORLS_REPORT_NOMLS_ID INTEGER)
AS
BEGIN
  FOR SELECT LS_NPP FROM T_LS INTO :OTBORLS_REPORT_NOMLS_ID DO
  BEGIN
    INSERT INTO T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, OTBORLS_REPORT_OTBOR_ID)
      VALUES (:OTBORLS_REPORT_USER_ID, :OTBORLS_REPORT_NOMLS_ID, :OTBORLS_REPORT_OTBOR_ID);
    SUSPEND;
  END
END^

SET TERM ; ^
