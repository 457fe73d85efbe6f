-- An account's rows in the tables that hold its money, found by the account:
-- the delete of an account checks them inside its transaction, waiting only
-- for writers of that account's rows.
CREATE INDEX T_RNACH_NOMLS ON T_RNACH (RNACH_NOMLS_ID);
CREATE INDEX T_MDNACH_NOMLS ON T_MDNACH (MDNACH_NOMLS_ID);
