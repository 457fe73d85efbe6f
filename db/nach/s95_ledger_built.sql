-- The stamp of the rebuild that wrote an account's ledger of a period, the
-- same value as in the main database's T_LEDGER_BUILT. Whatever else deletes
-- or changes the account's card of the period (the full recalculation's
-- transfer, a deleted month or account) takes the stamp away with it, so a
-- ledger written by anything but the rebuild is never taken for current.
CREATE TABLE T_LEDGER_BUILT (
  LEDGER_BUILT_LS_ID INTEGER NOT NULL,
  LEDGER_BUILT_YEAR INTEGER NOT NULL,
  LEDGER_BUILT_MONTH INTEGER NOT NULL,
  LEDGER_BUILT_STAMP BIGINT NOT NULL,
  PRIMARY KEY (LEDGER_BUILT_LS_ID, LEDGER_BUILT_YEAR, LEDGER_BUILT_MONTH)
);

SET TERM ^ ;

CREATE TRIGGER T_LS_LEDGER_BUILT FOR T_LS ACTIVE AFTER UPDATE OR DELETE POSITION 90 AS
BEGIN
  DELETE FROM T_LEDGER_BUILT WHERE LEDGER_BUILT_LS_ID = OLD.LS_NPP
    AND LEDGER_BUILT_YEAR = OLD.LS_SETTINGS_YEAR AND LEDGER_BUILT_MONTH = OLD.LS_SETTINGS_MONTH;
END^

SET TERM ; ^
