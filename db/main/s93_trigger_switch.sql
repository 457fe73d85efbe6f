-- The calculation database's triggers that the transfer of an account's
-- month switched off: one row per trigger, written and committed before the
-- trigger goes off and removed once all are on again. Rows left behind by a
-- transfer that was killed halfway are what the next transfer or program
-- start switches back on.
CREATE TABLE T_TRIGGER_SWITCHED_OFF (
  TRIGGER_NAME VARCHAR(63) NOT NULL PRIMARY KEY,
  SWITCHED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
