-- Services procedures that reach into accounts and houses, so they are
-- declared after all tables.

SET TERM ^ ;

-- Writes the services of the book into the accounts of a house (ADRES_ID -1:
-- of every house), one service or all (VHUSLUG_ID -1). An account keeps the
-- rows it has; a missing one is added with the service's own kind.
CREATE PROCEDURE R_ADD_USLUGLS (ADRES_ID INTEGER, VHUSLUG_ID INTEGER)
AS
  DECLARE VARIABLE NOMLS INTEGER;
BEGIN
  FOR SELECT LS_NPP FROM T_LS WHERE (:ADRES_ID = -1 OR LS_ADRES_ID = :ADRES_ID) INTO :NOMLS DO
    EXECUTE PROCEDURE R_ADD_USLUGLS_ONELS (:NOMLS, :VHUSLUG_ID);
END^

-- Sets an account's calculation kind of a service; an account without a row
-- of the service gets one, so the switch never misses. Extra rows of the
-- same service are folded into one. The first row is found through the
-- account's index alone ("+ 0"): the lowest key by the primary index walked
-- the whole table's keys up to the account's row, a call costing in
-- proportion to the rows of every account.
CREATE PROCEDURE T_LS_USLUG_U_VIDNACH (LS_USLUG_NOMLS_ID INTEGER, LS_USLUG_USLUG_ID INTEGER,
                                       LS_USLUG_VIDNACH_ID INTEGER)
AS
  DECLARE VARIABLE KEEP INTEGER;
BEGIN
  SELECT MIN(LS_USLUG_NPP + 0) FROM T_LS_USLUG
   WHERE LS_USLUG_NOMLS_ID = :LS_USLUG_NOMLS_ID AND LS_USLUG_USLUG_ID = :LS_USLUG_USLUG_ID
    INTO :KEEP;
  IF (KEEP IS NULL) THEN
    INSERT INTO T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID)
    VALUES (:LS_USLUG_NOMLS_ID, :LS_USLUG_USLUG_ID, :LS_USLUG_VIDNACH_ID);
  ELSE
  BEGIN
    DELETE FROM T_LS_USLUG
     WHERE LS_USLUG_NOMLS_ID = :LS_USLUG_NOMLS_ID AND LS_USLUG_USLUG_ID = :LS_USLUG_USLUG_ID
       AND LS_USLUG_NPP <> :KEEP;
    UPDATE T_LS_USLUG SET LS_USLUG_VIDNACH_ID = :LS_USLUG_VIDNACH_ID WHERE LS_USLUG_NPP = :KEEP;
  END
END^

SET TERM ; ^
