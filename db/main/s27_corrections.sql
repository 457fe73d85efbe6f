-- Corrections by hand: manual recalculations and opening balances per service
-- group and the balance-transfer documents. The tables and their procedures
-- (T_NACHPERRUK_D_DOC among them) come with the ledger inputs; here the
-- indexes the companion rows and a document's recalculations are found by:
-- every save deletes the document's companion by its link.
CREATE INDEX T_NACHFULLPER_NACHPERRUK ON T_NACHFULLPER (NACHFULLPER_NACHPERRUK_ID);
-- Nearly every opening balance has no manual one (-1): the row's key after
-- it, as for the entry's index of s31_balances_penalties.sql.
CREATE INDEX T_SALDO_IN_SALDOPERRUK ON T_SALDO_IN (SALDO_IN_SALDOPERRUK_ID, SALDO_IN_NPP);
CREATE INDEX T_NACHPERRUK_DOC ON T_NACHPERRUK (NACHPERRUK_DOC_ID);
