-- Conversion of benefits kept in an older format into the current one. This
-- program has only ever written the current format, so there is nothing to
-- convert; the procedure stays so that the administrator's command runs.
SET TERM ^ ;
CREATE PROCEDURE SPEC_T_LG_ZAPOLN
AS
BEGIN
  EXIT;
END^
SET TERM ; ^
