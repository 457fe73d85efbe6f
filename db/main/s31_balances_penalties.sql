-- Opening-balance entries and recalculation entries spread over an
-- account's services. An entry is one sum of one account; its parts per
-- service are rows of T_SALDO_IN (SALDO_IN_SALDO_IN_LS_ID = the entry) or of
-- T_NACHFULLPER (NACHFULLPER_RASPRED_ID = the entry). The due slice the sum
-- was spread over is kept with the entry: share, certificate, rate
-- recalculation (-1 = none) and the month (0 = January) and year of the
-- amounts due.
CREATE TABLE T_SALDO_IN_LS (
  SALDO_IN_LS_NPP INTEGER NOT NULL PRIMARY KEY,
  SALDO_IN_LS_NOMLS_ID INTEGER DEFAULT -1,
  SALDO_IN_LS_SUMM NUMERIC(18,2) DEFAULT 0,
  SALDO_IN_LS_DOLA_ID INTEGER DEFAULT -1,
  SALDO_IN_LS_SPRAVKI_ID INTEGER DEFAULT -1,
  SALDO_IN_LS_STAVKIPER_ID INTEGER DEFAULT -1,
  SALDO_IN_LS_MONTH INTEGER DEFAULT 0,
  SALDO_IN_LS_YEAR INTEGER DEFAULT 0
);

CREATE INDEX T_SALDO_IN_LS_NOMLS ON T_SALDO_IN_LS (SALDO_IN_LS_NOMLS_ID);
-- Nearly every opening balance has no entry (0). An index that holds one
-- value for a million rows costs the engine some 28 k instructions for each
-- row put in (it seeks the row's place among all the others), one whose
-- values differ some 17 k: so the row's key follows the entry, and each row
-- the month change carries costs less. A look-up by entry reads the first
-- column alone.
CREATE INDEX T_SALDO_IN_ENTRY ON T_SALDO_IN (SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_NPP);
CREATE INDEX T_NACHFULLPER_RASPRED ON T_NACHFULLPER (NACHFULLPER_RASPRED_ID);

SET TERM ^ ;

-- One opening balance row's sum.
CREATE PROCEDURE T_SALDO_IN_U_SUMMA (SALDO_IN_NPP INTEGER, SALDO_IN_SUMMA NUMERIC(18,2))
AS
BEGIN
  UPDATE T_SALDO_IN SET SALDO_IN_SUMMA = :SALDO_IN_SUMMA WHERE SALDO_IN_NPP = :SALDO_IN_NPP;
END^

-- The recalculation rows of one entry. Rows of the other writers carry 0 or
-- -1 and are never touched.
CREATE PROCEDURE T_NACHFULLPER_D_RASPRED (NACHFULLPER_RASPRED_ID INTEGER)
AS
BEGIN
  DELETE FROM T_NACHFULLPER WHERE NACHFULLPER_RASPRED_ID = :NACHFULLPER_RASPRED_ID AND :NACHFULLPER_RASPRED_ID > 0;
END^

SET TERM ; ^
