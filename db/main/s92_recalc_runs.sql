-- The run over all accounts of the per-account recalculation, several
-- accounts to a call.

SET TERM ^ ;

-- What RASHET_LS_ONE_CONSOLIDATION does for one account, for every account
-- LS_FROM..LS_TO of the run over all accounts (whose deletes the program did
-- for the whole base before), in one call: the services' facts gathered once,
-- the charges, benefits and percent services of the whole run by the range
-- procedures, then account by account (ascending) the account's flags, the
-- distribution to its shares and its ledger into the buffers. Each account
-- comes out as its own call would leave it: no calculation reads another
-- account's rows, and an account's rows keep their order among themselves.
-- The distribution is left out for an account without rules: its rows were
-- just written with nothing taken off (the minus columns 0), so the spread
-- would write every row again unchanged. ACCOUNTS = the accounts it went
-- through, for the caller to check against the run it meant.
CREATE PROCEDURE RASHET_LS_RANGE_CONSOLIDATION (LS_FROM INTEGER, LS_TO INTEGER, MAIN_SETTINGS_NAME VARCHAR(40),
  MAIN_SETTINGS_YEAR INTEGER, MAIN_SETTINGS_MONTH INTEGER)
RETURNS (ACCOUNTS INTEGER)
AS
  DECLARE HELD INTEGER;
  DECLARE LS INTEGER;
BEGIN
  ACCOUNTS = 0;
  HELD = RDB$SET_CONTEXT('USER_TRANSACTION', 'RASHET_USLUG_HELD', NULL);
  EXECUTE PROCEDURE RASHET_PREP_USLUG;
  HELD = RDB$SET_CONTEXT('USER_TRANSACTION', 'RASHET_USLUG_HELD', '1');
  BEGIN
    EXECUTE PROCEDURE RASHET_NACH_RANGE(:LS_FROM, :LS_TO);
    EXECUTE PROCEDURE RASHET_LGOT_RANGE(:LS_FROM, :LS_TO);
    EXECUTE PROCEDURE RASHET_NACH_USL_OTHER_PR_RANGE(:LS_FROM, :LS_TO);
    WHEN ANY DO
    BEGIN
      HELD = RDB$SET_CONTEXT('USER_TRANSACTION', 'RASHET_USLUG_HELD', NULL);
      EXCEPTION;
    END
  END
  HELD = RDB$SET_CONTEXT('USER_TRANSACTION', 'RASHET_USLUG_HELD', NULL);
  FOR SELECT LS_NPP FROM T_LS WHERE LS_NPP BETWEEN :LS_FROM AND :LS_TO ORDER BY LS_NPP INTO :LS DO
  BEGIN
    EXECUTE PROCEDURE RASHET_ESTLS(:LS);
    IF (EXISTS(SELECT 1 FROM T_NACHPERDOLA WHERE NACHPERDOLA_NOMLS_ID = :LS)) THEN
      EXECUTE PROCEDURE RASPDOLA_LS(:LS);
    EXECUTE PROCEDURE LEDGER_LS_TO_BUFFER(:LS, :MAIN_SETTINGS_MONTH, :MAIN_SETTINGS_YEAR, :MAIN_SETTINGS_NAME);
    ACCOUNTS = ACCOUNTS + 1;
  END
  SUSPEND;
END^

SET TERM ; ^
