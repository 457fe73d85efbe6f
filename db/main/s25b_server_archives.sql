-- The month archives the month change made, one row per closed month. On a
-- server the clerks' computers need not see the database folder: the archive
-- list of the database choice and every lookup of a month's archive read
-- this table instead of the folder. ARHIV_MONTH counts from 0, as the
-- settings row does; ARHIV_FILE is the archive's file name beside the main
-- database.
--
-- A change writes its month's row, committed, before it makes the archive:
-- ARHIV_MADE empty (not made yet) and ARHIV_MARK a mark of its own. The
-- archive is made from the main database after that commit, so it carries
-- the same row and mark; the change's own transaction fills ARHIV_MADE. A
-- file under the archive's name is the leftover of an interrupted change,
-- to be dropped or written over, only while such an unfinished row names it
-- and the file carries its mark (or none at all: a restore cut off before
-- its rows were in); any other file is a month closed since, left alone.
CREATE TABLE T_ARHIV_MONTH (
  ARHIV_YEAR INTEGER NOT NULL,
  ARHIV_MONTH INTEGER NOT NULL,
  ARHIV_FILE VARCHAR(255) NOT NULL,
  ARHIV_MADE TIMESTAMP,
  ARHIV_MARK VARCHAR(38),
  PRIMARY KEY (ARHIV_YEAR, ARHIV_MONTH)
);
