-- The main database's ledger buffers by account (the lines' own, narrower, in
-- s23c_ledger_lines.sql): the full recalculation
-- reads each run of accounts' rows back as soon as it has written them, and
-- the charges database takes them while the next run is written.
CREATE INDEX T_LS_BUFFER_ACCOUNT ON T_LS_BUFFER (LS_NPP);
CREATE INDEX T_KOPLATEOPLAT_BUFFER_ACCOUNT ON T_KOPLATEOPLAT_BUFFER (KOPLATEOPLAT_NOMLS_ID);
CREATE INDEX T_PENI_NACH_BUFFER_ACCOUNT ON T_PENI_NACH_BUFFER (PENI_NACH_NOMLS_ID);
CREATE INDEX T_PENI_BUFFER_ACCOUNT ON T_PENI_BUFFER (PENI_NOMLS_ID);
