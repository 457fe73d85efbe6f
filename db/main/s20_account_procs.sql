-- Account procedures that reach into the tables of several subsystems, so
-- they are declared after all of them.

SET TERM ^ ;

-- A new account's services: one row per service of the book it has not got
-- yet (VHUSLUG_ID -1: every service), with the service's own calculation kind.
CREATE PROCEDURE R_ADD_USLUGLS_ONELS (NOMLS_ID INTEGER, VHUSLUG_ID INTEGER)
AS
BEGIN
  INSERT INTO T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID)
  SELECT :NOMLS_ID, U.USLUG_NPP, COALESCE(U.USLUG_VIDNACH_ID, 0)
  FROM S_USLUG U
  WHERE (:VHUSLUG_ID = -1 OR U.USLUG_NPP = :VHUSLUG_ID)
    AND NOT EXISTS (SELECT 1 FROM T_LS_USLUG L
                    WHERE L.LS_USLUG_NOMLS_ID = :NOMLS_ID AND L.LS_USLUG_USLUG_ID = U.USLUG_NPP);
END^


-- The flags of one account derived from what is bound to it. Each text flag
-- holds its code when the account has the thing and is empty otherwise; its
-- companion is 1 or 0. The certificate code is a Latin C followed by a
-- Cyrillic П, as every comparison of the program expects. Flags whose tables
-- are not in this database yet stay empty.
CREATE PROCEDURE RASHET_ESTLS (NOMLS_ID INTEGER)
AS
  DECLARE VARIABLE HAS_DOLI INTEGER;
  DECLARE VARIABLE HAS_LG INTEGER;
  DECLARE VARIABLE HAS_SPR INTEGER;
  DECLARE VARIABLE HAS_KS INTEGER;
  DECLARE VARIABLE HAS_DS INTEGER;
BEGIN
  -- Meters: the account's own ("КС") and those of its house ("ДС").
  HAS_KS = IIF(EXISTS (SELECT 1 FROM T_SHETCHIK WHERE SHETCHIK_NOMLS_ID = :NOMLS_ID
                       AND SHETCHIK_TIPSHETCHIK_ID = 2), 1, 0);
  HAS_DS = IIF(EXISTS (SELECT 1 FROM T_SHETCHIK S JOIN T_LS L ON (L.LS_ADRES_ID = S.SHETCHIK_ADRES_ID)
                       WHERE L.LS_NPP = :NOMLS_ID AND S.SHETCHIK_TIPSHETCHIK_ID = 1), 1, 0);
  HAS_DOLI = IIF(EXISTS (SELECT 1 FROM T_DOLI WHERE DOLI_NOMLS_ID = :NOMLS_ID), 1, 0);
  HAS_LG = IIF(EXISTS (SELECT 1 FROM T_LGOTU WHERE LGOTU_NOMLS_ID = :NOMLS_ID AND LGOTU_ARHIVE <> 1), 1, 0);
  HAS_SPR = IIF(EXISTS (SELECT 1 FROM T_SPRAVKI WHERE SPRAVKI_NOMLS_ID = :NOMLS_ID), 1, 0);
  UPDATE T_LS SET
    LS_ESTDOLI = IIF(:HAS_DOLI = 1, 'Д', ''), LS_ESTDOLI_ID = :HAS_DOLI,
    LS_ESTLGOTI = IIF(:HAS_LG = 1, 'Л', ''), LS_ESTLGOTI_ID = :HAS_LG,
    LS_ESTSPRPER = IIF(:HAS_SPR = 1, 'CП', ''), LS_ESTSPRPER_ID = :HAS_SPR,
    LS_ESTKWSHET = TRIM(IIF(:HAS_KS = 1, 'КС', '')), LS_ESTKWSHET_ID = :HAS_KS,
    LS_ESTDOMSHET = TRIM(IIF(:HAS_DS = 1, 'ДС', '')), LS_ESTDOMSHET_ID = :HAS_DS,
    LS_ESTRUKPER = COALESCE(LS_ESTRUKPER, ''), LS_ESTRUKPER_ID = COALESCE(LS_ESTRUKPER_ID, 0),
    LS_ESTPRAVILA = COALESCE(LS_ESTPRAVILA, ''), LS_ESTPRAVILA_ID = COALESCE(LS_ESTPRAVILA_ID, 0)
  WHERE LS_NPP = :NOMLS_ID;
END^

-- Deletes an account of the main database with everything that only
-- describes it: residents, shares and their benefit spreads, rooms, services
-- and benefit grants. The program refuses the delete beforehand while money
-- rows refer to the account (accounts::AccountDelete).
CREATE PROCEDURE T_LS_D (LS_NPP INTEGER)
AS
BEGIN
  DELETE FROM T_LGOTUDOLI WHERE LGOTUDOLI_NOMLS_ID = :LS_NPP
    OR LGOTUDOLI_DOLA_ID IN (SELECT DOLI_NPP FROM T_DOLI WHERE DOLI_NOMLS_ID = :LS_NPP);
  DELETE FROM T_LGOTUKU WHERE LGOTUKU_NOMLS_ID = :LS_NPP;
  DELETE FROM T_LGOTU WHERE LGOTU_NOMLS_ID = :LS_NPP;
  DELETE FROM T_GILEC WHERE GILEC_NOMLS_ID = :LS_NPP;
  DELETE FROM T_DOLI WHERE DOLI_NOMLS_ID = :LS_NPP;
  DELETE FROM T_NUMLS_KOMNAT WHERE NUMLS_KOMNAT_NOMLS_ID = :LS_NPP;
  DELETE FROM T_LS_USLUG WHERE LS_USLUG_NOMLS_ID = :LS_NPP;
  DELETE FROM T_LS WHERE LS_NPP = :LS_NPP;
END^

SET TERM ; ^
