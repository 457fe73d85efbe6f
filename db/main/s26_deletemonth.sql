-- The carry of balances from the previous month's archive for one account.
-- Written as CREATE OR ALTER so that a procedure another part already made
-- under the same name is taken over rather than refused.

SET TERM ^ ;

-- The opening balances of one account. The opening-balance documents delete
-- theirs by document key, T_SALDO_IN_LS_ID.
CREATE OR ALTER PROCEDURE T_SALDO_IN_D_LS (SALDO_IN_NOMLS_ID INTEGER)
AS
BEGIN
  DELETE FROM T_SALDO_IN WHERE SALDO_IN_NOMLS_ID = :SALDO_IN_NOMLS_ID;
END^

SET TERM ; ^
