-- From version 9 to 10 (main and calculation databases, month archives): the
-- opening readings a month by the norm waited from (T_SHNORM,
-- db/main/s22_engine.sql), so that a reading sets off only the months its
-- own meters cover. Rows written before stay empty and are set off as they
-- were.
ALTER TABLE T_SHNORM ADD SHNORM_POKAZ_OLD VARCHAR(500);
