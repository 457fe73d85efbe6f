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

-- The record of switched-off indexes, as the charges database keeps it, so
-- that the administrator's "indexes on" runs alike on the main database.
CREATE TABLE T_INDEX_SWITCHED_OFF (
  INDEX_NAME VARCHAR(63) NOT NULL PRIMARY KEY,
  SWITCHED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
