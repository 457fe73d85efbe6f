-- The balances of a range of periods, as every statement over a range counts
-- them (the turnover statements, the managing organisation's statements).
--
-- An account's service opens the range with the opening balance of the first
-- period of the range in which the account has it on an own row, and closes
-- it with the closing balance of the last: an account whose ledger begins
-- (or ends) inside the range brings its balance of that month. A certificate
-- or rate-recalculation slice is no own row: the own row's balances already
-- hold what the slices carry. So over a range, as over one period,
-- opening + to pay - paid = closing.
--
-- A line of a statement by month takes its part of these balances: the
-- openings of the accounts' services whose first period of the range the
-- month is, the closings of those whose last it is. The parts of every month
-- add up to the balances of the range, which a statement of the whole range
-- gives on its own lines.

-- A row of the account itself, not of a certificate or rate slice.
CREATE TEMPLATE OWN_ROW AS
KOPLATE_SPRAVKI_ID = 0 AND KOPLATE_STAVKIPER_ID = 0;

-- The period of a ledger row as one number.
CREATE TEMPLATE ROW_PERIOD AS
KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH;

-- Two columns of a ledger row read over the range: FIRST_PERIOD and
-- LAST_PERIOD, the first and the last period of the range in which the row's
-- account has its service on an own row.
CREATE TEMPLATE RANGE_PERIODS AS
MIN(IIF({OWN_ROW}, {ROW_PERIOD}, NULL)) OVER (PARTITION BY KOPLATE_NOMLS_ID, KOPLATE_USLUG_ID) AS FIRST_PERIOD,
          MAX(IIF({OWN_ROW}, {ROW_PERIOD}, NULL)) OVER (PARTITION BY KOPLATE_NOMLS_ID, KOPLATE_USLUG_ID) AS LAST_PERIOD;

-- The range's opening and closing balance of the rows summed (rows that
-- carry FIRST_PERIOD and LAST_PERIOD).
CREATE TEMPLATE FIRST_SALDO_IN AS
SUM(IIF({OWN_ROW} AND {ROW_PERIOD} = FIRST_PERIOD, KOPLATE_SALDO_IN, 0));

CREATE TEMPLATE LAST_SALDO_OUT AS
SUM(IIF({OWN_ROW} AND {ROW_PERIOD} = LAST_PERIOD, KOPLATE_SUM_SALDO_OUT, 0));
