-- The month archives the month change made, one row per closed month. On a
-- server the clerks' computers need not see the database folder: the archive
-- list of the database choice and every lookup of a month's archive read
-- this table instead of the folder. ARHIV_MONTH counts from 0, as the
-- settings row does; ARHIV_FILE is the archive's file name beside the main
-- database.
CREATE TABLE T_ARHIV_MONTH (
  ARHIV_YEAR INTEGER NOT NULL,
  ARHIV_MONTH INTEGER NOT NULL,
  ARHIV_FILE VARCHAR(255) NOT NULL,
  ARHIV_MADE TIMESTAMP,
  PRIMARY KEY (ARHIV_YEAR, ARHIV_MONTH)
);
