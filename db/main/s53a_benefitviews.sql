-- What the benefit snapshot by period copies into the charges database:
-- the current period's benefit charges by benefit, and the benefit payments
-- of the register by benefit and payment order.

CREATE VIEW LGLGOTU_NACH (LG_NPP, LG_ID, LG_NAME, LG_ID_GCJS, LG_NACH) AS
  SELECT L.LG_NPP, MAX(L.LG_ID), MAX(L.LG_NAZVLG), MAX(L.LG_KODLG_GCGS), CAST(SUM(P.LGPOTERIFULL_SUMMA) AS NUMERIC(18,2))
    FROM T_LGPOTERIFULL P
    JOIN S_LG L ON L.LG_NPP = P.LGPOTERIFULL_LG_ID
    GROUP BY L.LG_NPP;

CREATE VIEW LGLGOTU_OPLAT (LG_NPP, LG_ID, LG_NAME, LG_ID_GCJS, LG_OPLAT, LG_MONTH, LG_YEAR, LG_PLATNOMER, LG_PLATDATE,
  LG_PLATKEM) AS
  SELECT L.LG_NPP, L.LG_ID, L.LG_NAZVLG, L.LG_KODLG_GCGS, O.OPLLG_OPLAT, O.OPLLG_MONTH, O.OPLLG_YEAR, O.OPLLG_PLATNOMER,
         O.OPLLG_PLATDATE, O.OPLLG_PLATKEM
    FROM T_OPLLG O
    JOIN S_LG L ON L.LG_NPP = O.OPLLG_LG_ID;

-- The Russian names of the charges database's snapshot tables (its copy of
-- the benefit book shares the name of the main one) and of the staging table
-- of the supplier-tariff refresh.
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS) VALUES (0, 'T_LGNACHPERIOD', 'Начислено по льготам за периоды');
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS) VALUES (0, 'T_LGOPLATPERIOD', 'Оплачено по льготам за периоды');
INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS) VALUES (0, 'TMP_TARIFPOST', 'Тарифы поставщика к записи (временная)');
