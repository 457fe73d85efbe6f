-- Whole-table deletes of the certificates and of the recalculation rows,
-- which the month change and the clearing of tables call by these names
-- (here because those tables are made by the certificates' file).

SET TERM ^ ;

CREATE PROCEDURE T_SPRAVKI_DALL
AS
BEGIN
  DELETE FROM T_SPRAVKI;
END^

CREATE PROCEDURE T_NACHFULLPER_DALL
AS
BEGIN
  DELETE FROM T_NACHFULLPER;
END^

CREATE PROCEDURE T_LGPOTERIFULLPER_DALL
AS
BEGIN
  DELETE FROM T_LGPOTERIFULLPER;
END^

SET TERM ; ^
