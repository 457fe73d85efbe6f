-- From version 11 to 12 (main and calculation databases, month archives): a
-- month by the norm keeps the meters that waited by their rows and numbers
-- (T_SHNORM.SHNORM_SHETCHIK, db/main/s22_engine.sql) in place of their
-- opening readings, so that a corrected opening reading of the same meter
-- keeps the months it covers. The rows are carried over by the next file.
ALTER TABLE T_SHNORM ADD SHNORM_SHETCHIK VARCHAR(1000);
