-- The five buffer tables of the full recalculation, the same in both
-- databases: the main database's server procedures write one account's period
-- ledger into them as the rebuild of the amounts due writes it; the program
-- moves the rows into the charges database's ledger in bulk, and the charges
-- database's *_INS_BUFFER procedures move whatever stands in its own.
-- Temporary tables that keep their rows for the connection: a run sees only
-- its own rows, and emptying them leaves no garbage in the file.

CREATE TEMPLATE BUFFER_TABLE (NAME, COLUMNS) AS
CREATE GLOBAL TEMPORARY TABLE {NAME} ({COLUMNS}) ON COMMIT PRESERVE ROWS;

EXPAND BUFFER_TABLE (NAME = 'T_LS_BUFFER', COLUMNS = q'[
  LS_NPP INTEGER,
  {LS_COLUMNS},
  LS_SETTINGS_MONTH INTEGER,
  LS_SETTINGS_YEAR INTEGER,
  LS_SETTINGS_NAME VARCHAR(40)]');

EXPAND BUFFER_TABLE (NAME = 'T_KOPLATE_BUFFER', COLUMNS = '{KOPLATE_COLUMNS:COLUMNS}');

EXPAND BUFFER_TABLE (NAME = 'T_KOPLATEOPLAT_BUFFER', COLUMNS = '{KOPLATEOPLAT_COLUMNS}');

EXPAND BUFFER_TABLE (NAME = 'T_PENI_BUFFER', COLUMNS = '{PENI_COLUMNS}');

EXPAND BUFFER_TABLE (NAME = 'T_PENI_NACH_BUFFER', COLUMNS = '{PENI_NACH_COLUMNS}');
