-- The opening readings the months by the norm were recorded with, carried
-- over into their meters by the file before; the meters take their place.
ALTER TABLE T_SHNORM DROP SHNORM_POKAZ_OLD;
ALTER TABLE T_SHNORM ALTER COLUMN SHNORM_SHETCHIK POSITION 9;
