-- Selectable procedures of the statements printed from the main menu.
--
-- Who reads which accounts: a report sets two values of its connection
-- before it opens its query, RDB$SET_CONTEXT('USER_SESSION', 'CurrentUserId')
-- and 'ReportSelection' ('1' while the user's dialog chose a selection). A
-- procedure without suffix reads the accounts of that user's rows of
-- T_OTBORLS_REPORT, its twin (_NOOTBOR, _NOOTB, _N, _NO) every account; a
-- procedure without a twin reads the listed accounts while a selection is in
-- force and every account otherwise. Other users' rows are never read.
--
-- Periods come as stored months (0 = January) and years. The turnover
-- statements sum the account's own rows together with its certificate and
-- rate-recalculation slices (not its shares, which split the same account
-- again): a slice carries recalculations and payments only, and the own
-- row's closing balance already holds them, so the balances are read from
-- the own rows alone. The balances of a range are those of the first and the
-- last period of the range in which the account has its service
-- (db/common/s04b_ledger_ranges.sql), and so over the range as over one
-- period SALDO_IN + SUMMA - OPLAT = SALDO_OUT.
--
-- The turnover procedures return one set of columns: GROUP_NAME (the outer
-- group of a two-level statement, else empty), NAME, NAME2 (what the line
-- is: a service, an account and its address, a house, a supplier), then the
-- sums SALDO_IN, NACH (charged), LG (benefits), PERER (recalculations of
-- charges less those of benefits, as the ЕПД's recalculation line),
-- SUBSID (subsidies with their recalculations), SUMMA (to pay), BANK (bank
-- percentage), OPLAT (paid), SALDO_OUT. So every line adds up:
-- NACH - LG + PERER - SUBSID = SUMMA, and over one period
-- SALDO_IN + SUMMA - OPLAT = SALDO_OUT. Last come RANGE_SALDO_IN and
-- RANGE_SALDO_OUT, the line's part of the balances of the whole range: a
-- line of a statement by month holds the balances of that month, and its
-- part of the range's only the openings of the services the range begins
-- with in that month and the closings of those it ends with there; on every
-- other line they are its balances. A statement's total sums them, so that
-- every statement over a range totals the same opening and closing balance,
-- and the total adds up as the lines do.
--
-- Each family is written once as a template and made per statement by
-- EXPAND (templates of the schema files: docs/architecture.md).

SET TERM ^ ;

-- ---------------------------------------------------------------- pieces

CREATE TEMPLATE TURNOVER_RETURNS AS
RETURNS (GROUP_NAME VARCHAR(250), NAME VARCHAR(250), NAME2 VARCHAR(250),
  SALDO_IN NUMERIC(18,2), NACH NUMERIC(18,4), LG NUMERIC(18,4), PERER NUMERIC(18,2),
  SUBSID NUMERIC(18,4), SUMMA NUMERIC(18,2), BANK NUMERIC(18,2), OPLAT NUMERIC(18,2),
  SALDO_OUT NUMERIC(18,2), RANGE_SALDO_IN NUMERIC(18,2), RANGE_SALDO_OUT NUMERIC(18,2))^

CREATE TEMPLATE TURNOVER_INTO AS
INTO :GROUP_NAME, :NAME, :NAME2, :SALDO_IN, :NACH, :LG, :PERER, :SUBSID, :SUMMA, :BANK, :OPLAT, :SALDO_OUT,
    :RANGE_SALDO_IN, :RANGE_SALDO_OUT^

-- A sum over no row is 0, never NULL.
CREATE TEMPLATE TURNOVER_SUSPEND AS
  BEGIN
    SALDO_IN = COALESCE(SALDO_IN, 0); NACH = COALESCE(NACH, 0); LG = COALESCE(LG, 0);
    PERER = COALESCE(PERER, 0); SUBSID = COALESCE(SUBSID, 0); SUMMA = COALESCE(SUMMA, 0);
    BANK = COALESCE(BANK, 0); OPLAT = COALESCE(OPLAT, 0); SALDO_OUT = COALESCE(SALDO_OUT, 0);
    RANGE_SALDO_IN = COALESCE(RANGE_SALDO_IN, 0); RANGE_SALDO_OUT = COALESCE(RANGE_SALDO_OUT, 0);
    SUSPEND;
  END^

CREATE TEMPLATE CURRENT_USER AS
U = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'CurrentUserId') AS INTEGER), -1)^

CREATE TEMPLATE SELECTION_IN_FORCE AS
IIF(RDB$GET_CONTEXT('USER_SESSION', 'ReportSelection') = '1', 1, 0)^

-- The rows of whole accounts (no share, certificate or rate slice), only
-- the current user's listed accounts while SEL is 1.
CREATE TEMPLATE KOPLATE_WHOLE_LISTED AS
      AND KOPLATE_DOLI_ID = 0 AND KOPLATE_SPRAVKI_ID = 0 AND KOPLATE_STAVKIPER_ID = 0
      AND (:SEL = 0 OR EXISTS(SELECT 1 FROM T_OTBORLS_REPORT WHERE OTBORLS_REPORT_USER_ID = :U AND OTBORLS_REPORT_NOMLS_ID = KOPLATE_NOMLS_ID))^

-- The account's own rows with their certificate and rate-recalculation
-- slices (no share), only the current user's listed accounts while SEL is 1.
CREATE TEMPLATE KOPLATE_OWN_AND_SLICES_LISTED AS
      AND KOPLATE_DOLI_ID = 0 AND KOPLATE_SPRAVKI_ID >= 0 AND KOPLATE_STAVKIPER_ID >= 0
      AND (:SEL = 0 OR EXISTS(SELECT 1 FROM T_OTBORLS_REPORT WHERE OTBORLS_REPORT_USER_ID = :U AND OTBORLS_REPORT_NOMLS_ID = KOPLATE_NOMLS_ID))^

-- The rows of the range P1..P2, each with the first and the last period of
-- the range in which its account has its service on an own row
-- (OWN_ROW, ROW_PERIOD, RANGE_PERIODS, FIRST_SALDO_IN and LAST_SALDO_OUT:
-- db/common/s04b_ledger_ranges.sql).
CREATE TEMPLATE RANGE_ROWS AS
(SELECT T_KOPLATE.*,
          {RANGE_PERIODS}
        FROM T_KOPLATE
        WHERE KOPLATE_SETTINGS_YEAR BETWEEN :Y1 AND :Y2
          AND {ROW_PERIOD} BETWEEN :P1 AND :P2
{KOPLATE_OWN_AND_SLICES_LISTED}) R^

-- The closing balance of the own rows of one period (a slice's row carries
-- its own part of it, which the own row already holds).
CREATE TEMPLATE OWN_SALDO_OUT AS
SUM(IIF({OWN_ROW}, KOPLATE_SUM_SALDO_OUT, 0))^

-- The columns between the balances: charged, benefits, recalculations (of
-- charges less of benefits), subsidies (with their recalculations), to pay,
-- bank percentage, paid.
CREATE TEMPLATE TURNOVER_SUMS AS
SUM(KOPLATE_NACHFULL), SUM(KOPLATE_LGPOTERIFULL),
           COALESCE(SUM(KOPLATE_NACHFULLPER), 0) - COALESCE(SUM(KOPLATE_LGPOTERIFULLPER), 0),
           COALESCE(SUM(KOPLATE_SUBSID_NACH), 0) + COALESCE(SUM(KOPLATE_SUBSIDPER), 0),
           SUM(KOPLATE_SUMM_USLUG), SUM(KOPLATE_BANKPROCENT_KOPLATE), SUM(KOPLATE_OPLAT_OPLAT)^

-- The flat part the rebuild writes after the house: " кв.<number><letters>"
-- (" кв.<letters>" without a number, nothing without either); rows of
-- months built before wrote " кв.<number>", then " <letters>".
CREATE TEMPLATE FLAT_OF_ROW AS
IIF(COALESCE(KOPLATE_KW_CIFRA, 0) <> 0 OR COALESCE(KOPLATE_KW_BUKVA, '') <> '',
    ' кв.' || IIF(COALESCE(KOPLATE_KW_CIFRA, 0) <> 0, KOPLATE_KW_CIFRA, '') || COALESCE(KOPLATE_KW_BUKVA, ''), '')^
CREATE TEMPLATE OLD_FLAT_OF_ROW AS
IIF(COALESCE(KOPLATE_KW_CIFRA, 0) <> 0, ' кв.' || KOPLATE_KW_CIFRA, '')
  || IIF(COALESCE(KOPLATE_KW_BUKVA, '') <> '', ' ' || KOPLATE_KW_BUKVA, '')^

-- The house of a ledger row: its address without the flat part, of either form.
CREATE TEMPLATE HOUSE_OF_ROW AS
LEFT(KOPLATE_ADRES_NAME, CHAR_LENGTH(KOPLATE_ADRES_NAME)
       - IIF(RIGHT(KOPLATE_ADRES_NAME, CHAR_LENGTH({FLAT_OF_ROW})) = {FLAT_OF_ROW},
             CHAR_LENGTH({FLAT_OF_ROW}), CHAR_LENGTH({OLD_FLAT_OF_ROW})))^

-- ---------------------------------------------------------------- turnover

-- The turnover over a range of periods, a line per GROUPS; SEL 1: the
-- current user's listed accounts, 0: every account.
CREATE TEMPLATE DS_TURNOVER (KEY, ARGS, NAMES, SALDO_IN, SALDO_OUT, GROUPS, ORDERS) AS
CREATE PROCEDURE DS_TURNOVER_{KEY} (M1 INTEGER, Y1 INTEGER, M2 INTEGER, Y2 INTEGER, {ARGS}SEL INTEGER)
{TURNOVER_RETURNS}
AS
DECLARE U INTEGER;
DECLARE P1 INTEGER;
DECLARE P2 INTEGER;
BEGIN
  {CURRENT_USER};
  P1 = Y1 * 12 + M1;
  P2 = Y2 * 12 + M2;
  FOR SELECT {NAMES},
           {SALDO_IN}, {TURNOVER_SUMS}, {SALDO_OUT}, {FIRST_SALDO_IN}, {LAST_SALDO_OUT}
    FROM {RANGE_ROWS}
    GROUP BY {GROUPS}
    ORDER BY {ORDERS}
  {TURNOVER_INTO} DO
{TURNOVER_SUSPEND}
END^

EXPAND DS_TURNOVER (KEY = 'USLUG', ARGS = '',
  NAMES = q'['', MAX(KOPLATE_USLUG_NAME), '']', SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_USLUG_ID', ORDERS = 'MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID')^

EXPAND DS_TURNOVER (KEY = 'LS', ARGS = 'KOD INTEGER, ',
  NAMES = q'['', MAX(KOPLATE_LS_NOMLS), MAX(KOPLATE_ADRES_NAME)]', SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_NOMLS_ID', ORDERS = '2, KOPLATE_NOMLS_ID')^

EXPAND DS_TURNOVER (KEY = 'LSDOM', ARGS = 'KOD INTEGER, ',
  NAMES = q'['', MAX({HOUSE_OF_ROW}), COUNT(DISTINCT KOPLATE_NOMLS_ID) || ' л.с.']',
  SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_ADRES_NPP', ORDERS = '2, KOPLATE_ADRES_NPP')^

EXPAND DS_TURNOVER (KEY = 'USLUGLS', ARGS = '',
  NAMES = 'MAX(KOPLATE_USLUG_NAME), MAX(KOPLATE_LS_NOMLS), MAX(KOPLATE_ADRES_NAME)',
  SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_USLUG_ID, KOPLATE_NOMLS_ID', ORDERS = 'MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID, 2, KOPLATE_NOMLS_ID')^

EXPAND DS_TURNOVER (KEY = 'USLUGPOST', ARGS = '',
  NAMES = q'[MAX(KOPLATE_USLUG_NAME), COALESCE(MAX(KOPLATE_POSTAVSHIKS_NAME), ''), '']',
  SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_USLUG_ID, KOPLATE_POSTAVSHIKS_ID', ORDERS = 'MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID, 2')^

-- By month: every period's own balances (the range's: RANGE_SALDO_IN and
-- RANGE_SALDO_OUT).
EXPAND DS_TURNOVER (KEY = 'USLUG_MONTH', ARGS = '',
  NAMES = q'[MAX(KOPLATE_SETTINGS_NAME), MAX(KOPLATE_USLUG_NAME), '']',
  SALDO_IN = 'SUM(IIF({OWN_ROW}, KOPLATE_SALDO_IN, 0))', SALDO_OUT = '{OWN_SALDO_OUT}',
  GROUPS = 'KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH, KOPLATE_USLUG_ID',
  ORDERS = 'KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH, MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID')^

-- Charges by account and service (the chessboard statements).
EXPAND DS_TURNOVER (KEY = 'VEDOMOST', ARGS = '',
  NAMES = q'[MAX(KOPLATE_LS_NOMLS) || ' ' || COALESCE(MAX(KOPLATE_ADRES_NAME), ''), MAX(KOPLATE_USLUG_NAME), '']',
  SALDO_IN = '{FIRST_SALDO_IN}', SALDO_OUT = '{LAST_SALDO_OUT}',
  GROUPS = 'KOPLATE_NOMLS_ID, KOPLATE_USLUG_ID', ORDERS = '1, KOPLATE_NOMLS_ID, MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID')^

-- The named turnover statements: NAME over the rows of DS_TURNOVER_<KEY>
-- with SEL as given (1 for a procedure without suffix, 0 for its twin).
CREATE TEMPLATE TURNOVER_STATEMENT (NAME, KEY, ARGS, PASS, SEL) AS
CREATE PROCEDURE {NAME} (M1 INTEGER, Y1 INTEGER, M2 INTEGER, Y2 INTEGER{ARGS})
{TURNOVER_RETURNS}
AS
BEGIN
  FOR SELECT * FROM DS_TURNOVER_{KEY}(:M1, :Y1, :M2, :Y2{PASS}, {SEL})
  {TURNOVER_INTO} DO SUSPEND;
END^

EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUG', KEY = 'USLUG', ARGS = '', PASS = '', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUG_NOOTBOR', KEY = 'USLUG', ARGS = '', PASS = '', SEL = '0')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_LS', KEY = 'LS', ARGS = ', KOD INTEGER', PASS = ', :KOD', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_LS_NOOTBOR', KEY = 'LS', ARGS = ', KOD INTEGER', PASS = ', :KOD', SEL = '0')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_LSDOM', KEY = 'LSDOM', ARGS = ', KOD INTEGER', PASS = ', :KOD', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_LSDOM_NOOTBOR', KEY = 'LSDOM', ARGS = ', KOD INTEGER', PASS = ', :KOD', SEL = '0')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUGLS', KEY = 'USLUGLS', ARGS = '', PASS = '', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUGLS_NOOTBOR', KEY = 'USLUGLS', ARGS = '', PASS = '', SEL = '0')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUGPOST', KEY = 'USLUGPOST', ARGS = '', PASS = '', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUGPOST_NOOTBOR', KEY = 'USLUGPOST', ARGS = '', PASS = '', SEL = '0')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUG_MONTH', KEY = 'USLUG_MONTH', ARGS = '', PASS = '', SEL = '1')^
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_KOPLATE_USLUG_MONTH_NOOTB', KEY = 'USLUG_MONTH', ARGS = '', PASS = '', SEL = '0')^
-- Without a twin: the listed accounts while a selection is in force.
EXPAND TURNOVER_STATEMENT (NAME = 'SVOD_VEDOMOST_NACH', KEY = 'VEDOMOST', ARGS = '', PASS = '', SEL = '{SELECTION_IN_FORCE}')^

-- ---------------------------------------------------------------- one period

-- Sums of one period a line per GROUPS over the accounts' own rows and
-- their certificate and rate slices, the listed accounts while a selection
-- is in force.
CREATE TEMPLATE PERIOD_STATEMENT (NAME, NAMES, SUMS, GROUPS, ORDERS) AS
CREATE PROCEDURE {NAME} (M INTEGER, Y INTEGER)
{TURNOVER_RETURNS}
AS
DECLARE U INTEGER;
DECLARE SEL INTEGER;
BEGIN
  {CURRENT_USER};
  SEL = {SELECTION_IN_FORCE};
  FOR SELECT {NAMES},
           {SUMS}
    FROM T_KOPLATE
    WHERE KOPLATE_SETTINGS_YEAR = :Y AND KOPLATE_SETTINGS_MONTH = :M
{KOPLATE_OWN_AND_SLICES_LISTED}
    GROUP BY {GROUPS}
    ORDER BY {ORDERS}
  INTO :GROUP_NAME, :NAME, :NAME2, :SALDO_IN, :NACH, :LG, :PERER, :SUBSID, :SUMMA, :BANK, :OPLAT, :SALDO_OUT DO
  BEGIN
    -- One period is its own range.
    RANGE_SALDO_IN = SALDO_IN;
    RANGE_SALDO_OUT = SALDO_OUT;
{TURNOVER_SUSPEND}
  END
END^

-- The benefit and subsidy statements read the accounts' own rows with their
-- certificate and rate slices: a slice's recalculations count, its balances
-- do not (the own row's balances already hold every slice's).
CREATE TEMPLATE SUBSID_SUMS AS
SUM(IIF({OWN_ROW}, KOPLATE_SUBSID_SALDO_IN, 0)), SUM(KOPLATE_SUBSID_NACH), 0, SUM(KOPLATE_SUBSIDPER), 0, 0, 0, SUM(KOPLATE_SUBSID_OPLAT), SUM(IIF({OWN_ROW}, KOPLATE_SUBSID_SALDO_OUT, 0))^

CREATE TEMPLATE LGOT_SUMS AS
SUM(IIF({OWN_ROW}, KOPLATE_LG_SALDO_IN_SUMMA, 0)), SUM(KOPLATE_LGPOTERIFULL), 0, SUM(KOPLATE_LGPOTERIFULLPER), 0, 0, 0, SUM(KOPLATE_LG_OPLAT_SUMMA), SUM(IIF({OWN_ROW}, KOPLATE_LG_SALDO_OUT_SUMMA, 0))^


-- Subsidies of one period by service: balances, charged, recalculated, paid.
EXPAND PERIOD_STATEMENT (NAME = 'SVOD_SUBSID_USLUG', NAMES = q'['', MAX(KOPLATE_USLUG_NAME), '']', SUMS = '{SUBSID_SUMS}',
  GROUPS = 'KOPLATE_USLUG_ID', ORDERS = 'MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID')^
-- Subsidies of one period by account.
EXPAND PERIOD_STATEMENT (NAME = 'SVOD_SUBSID_LS', NAMES = q'['', MAX(KOPLATE_LS_NOMLS), MAX(KOPLATE_ADRES_NAME)]', SUMS = '{SUBSID_SUMS}',
  GROUPS = 'KOPLATE_NOMLS_ID', ORDERS = '2, KOPLATE_NOMLS_ID')^
-- Benefits of one period by service.
EXPAND PERIOD_STATEMENT (NAME = 'SVOD_LGOT_USLUG', NAMES = q'['', MAX(KOPLATE_USLUG_NAME), '']', SUMS = '{LGOT_SUMS}',
  GROUPS = 'KOPLATE_USLUG_ID', ORDERS = 'MIN(KOPLATE_USLUG_NPP), KOPLATE_USLUG_ID')^
-- Benefits of one period by account.
EXPAND PERIOD_STATEMENT (NAME = 'SVOD_LG_LS', NAMES = q'['', MAX(KOPLATE_LS_NOMLS), MAX(KOPLATE_ADRES_NAME)]', SUMS = '{LGOT_SUMS}',
  GROUPS = 'KOPLATE_NOMLS_ID', ORDERS = '2, KOPLATE_NOMLS_ID')^

-- ---------------------------------------------------------------- penalties

-- Penalties over a range of periods a line per GROUPS, the listed accounts
-- while a selection is in force. As the turnover's balances: an account's
-- penalty (of the account, or of each of its shares) opens the range with
-- the opening penalty of the first period of the range that has it and
-- closes with the closing one of the last (PENI_FIRST_IN, PENI_LAST_OUT).
CREATE TEMPLATE PENI_PERIOD AS
PENI_SETTINGS_YEAR * 12 + PENI_SETTINGS_MONTH^

CREATE TEMPLATE PENI_FIRST_IN AS
SUM(IIF({PENI_PERIOD} = FIRST_PERIOD, PENI_IN, 0))^

CREATE TEMPLATE PENI_LAST_OUT AS
SUM(IIF({PENI_PERIOD} = LAST_PERIOD, PENI_OUT, 0))^

CREATE TEMPLATE PENALTY_STATEMENT (NAME, NAMES, SALDO_IN, SALDO_OUT, GROUPS, ORDERS) AS
CREATE PROCEDURE {NAME} (M1 INTEGER, Y1 INTEGER, M2 INTEGER, Y2 INTEGER)
{TURNOVER_RETURNS}
AS
DECLARE U INTEGER;
DECLARE P1 INTEGER;
DECLARE P2 INTEGER;
DECLARE SEL INTEGER;
BEGIN
  {CURRENT_USER};
  P1 = Y1 * 12 + M1;
  P2 = Y2 * 12 + M2;
  SEL = {SELECTION_IN_FORCE};
  FOR SELECT {NAMES},
           {SALDO_IN}, SUM(PENI_NACH), 0, 0, 0, 0, 0, SUM(PENI_OPLAT), {SALDO_OUT}, {PENI_FIRST_IN}, {PENI_LAST_OUT}
    FROM (SELECT T_PENI.*,
            MIN({PENI_PERIOD}) OVER (PARTITION BY PENI_NOMLS_ID, PENI_DOLI_ID) AS FIRST_PERIOD,
            MAX({PENI_PERIOD}) OVER (PARTITION BY PENI_NOMLS_ID, PENI_DOLI_ID) AS LAST_PERIOD
          FROM T_PENI
          WHERE PENI_SETTINGS_YEAR BETWEEN :Y1 AND :Y2
            AND {PENI_PERIOD} BETWEEN :P1 AND :P2
            AND (:SEL = 0 OR EXISTS(SELECT 1 FROM T_OTBORLS_REPORT WHERE OTBORLS_REPORT_USER_ID = :U AND OTBORLS_REPORT_NOMLS_ID = PENI_NOMLS_ID))) R
    GROUP BY {GROUPS}
    ORDER BY {ORDERS}
  {TURNOVER_INTO} DO
{TURNOVER_SUSPEND}
END^

-- By account: the range's opening and closing penalties.
EXPAND PENALTY_STATEMENT (NAME = 'SVOD_PENI_LS', NAMES = q'['', MAX(PENI_LS_NOMLS), MAX(PENI_ADRES_NAME)]',
  SALDO_IN = '{PENI_FIRST_IN}', SALDO_OUT = '{PENI_LAST_OUT}',
  GROUPS = 'PENI_NOMLS_ID', ORDERS = '2, PENI_NOMLS_ID')^
-- By month: every period's own penalties (the range's: RANGE_SALDO_IN and
-- RANGE_SALDO_OUT).
EXPAND PENALTY_STATEMENT (NAME = 'SVOD_PENI_MONTH', NAMES = q'['', MAX(PENI_SETTINGS_NAME), '']',
  SALDO_IN = 'SUM(PENI_IN)', SALDO_OUT = 'SUM(PENI_OUT)',
  GROUPS = 'PENI_SETTINGS_YEAR, PENI_SETTINGS_MONTH', ORDERS = 'PENI_SETTINGS_YEAR, PENI_SETTINGS_MONTH')^

-- ---------------------------------------------------------------- debtors

-- Accounts of one period whose closing balance passes HAVING, SEL as given
-- (1: the listed accounts only). As the turnover statements: what is due and
-- paid is that of the account's own rows with its certificate and rate
-- slices (the closing balance holds them), the closing balance that of the
-- own rows; shares are left out. HAVING reads the debt as OWN_SALDO_OUT
-- and the period's due as DEBTOR_DUE.
CREATE TEMPLATE DEBTOR_DUE AS
COALESCE(SUM(KOPLATE_SUMM_USLUG), 0)^

CREATE TEMPLATE DEBTOR_LIST (NAME, ARGS, SEL, HAVING) AS
CREATE PROCEDURE {NAME} (M INTEGER, Y INTEGER, {ARGS})
RETURNS (NAME VARCHAR(250), NAME2 VARCHAR(250), FIO VARCHAR(250), SUMMA NUMERIC(18,2), OPLAT NUMERIC(18,2),
  SALDO_OUT NUMERIC(18,2), MONTHS NUMERIC(18,2))
AS
DECLARE U INTEGER;
DECLARE SEL INTEGER;
BEGIN
  {CURRENT_USER};
  SEL = {SEL};
  FOR SELECT MAX(KOPLATE_LS_NOMLS), MAX(KOPLATE_ADRES_NAME), MAX(KOPLATE_FIOSOBSTVENNIK),
           {DEBTOR_DUE}, COALESCE(SUM(KOPLATE_OPLAT_OPLAT), 0), COALESCE({OWN_SALDO_OUT}, 0)
    FROM T_KOPLATE
    WHERE KOPLATE_SETTINGS_YEAR = :Y AND KOPLATE_SETTINGS_MONTH = :M
{KOPLATE_OWN_AND_SLICES_LISTED}
    GROUP BY KOPLATE_NOMLS_ID
    HAVING {HAVING}
    ORDER BY 1, KOPLATE_NOMLS_ID
  INTO :NAME, :NAME2, :FIO, :SUMMA, :OPLAT, :SALDO_OUT DO
  BEGIN
    MONTHS = IIF(SUMMA > 0, CAST(SALDO_OUT / SUMMA AS NUMERIC(18,2)), NULL);
    SUSPEND;
  END
END^

-- A debt of at least SUMMA_MIN; FLAG 1: the listed accounts only.
EXPAND DEBTOR_LIST (NAME = 'SVOD_KOPLATE_DOLG_SUMMA', ARGS = 'SUMMA_MIN NUMERIC(18,2), FLAG INTEGER', SEL = 'IIF(FLAG = 1, 1, 0)',
  HAVING = '{OWN_SALDO_OUT} > 0 AND {OWN_SALDO_OUT} >= :SUMMA_MIN')^
-- A debt of at least MONTHS_MIN months of the period's charges: the listed accounts, then every account.
EXPAND DEBTOR_LIST (NAME = 'SVOD_KOPLATE_DOLG_NACH', ARGS = 'MONTHS_MIN NUMERIC(18,2)', SEL = '1',
  HAVING = '{OWN_SALDO_OUT} > 0 AND {OWN_SALDO_OUT} >= :MONTHS_MIN * {DEBTOR_DUE}')^
EXPAND DEBTOR_LIST (NAME = 'SVOD_KOPLATE_DOLG_NACH_N', ARGS = 'MONTHS_MIN NUMERIC(18,2)', SEL = '0',
  HAVING = '{OWN_SALDO_OUT} > 0 AND {OWN_SALDO_OUT} >= :MONTHS_MIN * {DEBTOR_DUE}')^
-- In debt (FLAG 1) or in credit (FLAG -1) at the end of the period: the listed accounts, then every account.
EXPAND DEBTOR_LIST (NAME = 'SVOD_MIN_SALDO', ARGS = 'FLAG INTEGER', SEL = '1', HAVING = 'SIGN({OWN_SALDO_OUT}) = :FLAG')^
EXPAND DEBTOR_LIST (NAME = 'SVOD_MIN_SALDO_NOOTBOR', ARGS = 'FLAG INTEGER', SEL = '0', HAVING = 'SIGN({OWN_SALDO_OUT}) = :FLAG')^

SET TERM ; ^
