-- The charges database's indexes that a bulk load switched off: one row per
-- index, written and committed before the index goes off and removed once
-- it is on again. Rows left behind by a run that was killed half way are
-- what the next ledger write or program start switches back on.
CREATE TABLE T_INDEX_SWITCHED_OFF (
  INDEX_NAME VARCHAR(63) NOT NULL PRIMARY KEY,
  SWITCHED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
