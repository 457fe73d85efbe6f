-- The correction files for the city subsidy centre read the benefit losses
-- of one recalculated month at a time.
CREATE INDEX T_LGPOTERIFULLPER_PERIOD_A ON T_LGPOTERIFULLPER (LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A);
