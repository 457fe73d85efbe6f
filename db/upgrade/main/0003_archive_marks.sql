-- The mark of the month change that is making a month's archive (see
-- s25b_server_archives.sql): an unfinished row (ARHIV_MADE empty) names the
-- one file under the archive's name that the change may drop or write over.
ALTER TABLE T_ARHIV_MONTH ADD ARHIV_MARK VARCHAR(38);
