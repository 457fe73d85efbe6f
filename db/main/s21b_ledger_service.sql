-- What the ledger writes for a service, one row per service: its first kind
-- (by the kind's key) with the kind's code, name and supplier's rate, and the
-- name the single payment document prints (the kind's short name, else the
-- service's own). The ledger's lines and the full recalculation's transfer,
-- which puts the names back into the lines its buffer keeps narrow, read
-- them here alike.
CREATE VIEW LEDGER_SERVICE (USLUG_NPP, USLUG_NAME, USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_TARIFPOST,
  USLUG_NAMEEPD) AS
SELECT U.USLUG_NPP, U.USLUG_NAME, IIF(K.USLUGS_NPP IS NULL, -1, K.USLUGS_ID), COALESCE(K.USLUGS_ID_GCJS, 0),
  K.USLUGS_NAME, COALESCE(K.USLUGS_TARIFPOST, 0), COALESCE(NULLIF(TRIM(K.USLUGS_NAME_SHORT), ''), U.USLUG_NAME)
FROM S_USLUG U
  LEFT JOIN S_USLUGS K ON K.USLUGS_NPP = (SELECT FIRST 1 F.USLUGS_NPP FROM S_USLUGS F
    WHERE F.USLUGS_USLUG_ID = U.USLUG_NPP ORDER BY F.USLUGS_NPP);
