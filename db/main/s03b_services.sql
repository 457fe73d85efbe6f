-- Services and their calculation rules, service codes, calculation kinds and
-- charge purposes, banks, suppliers, meter types and meters.

-- Calculation kinds. Keys 1 and 2 carry meaning for the program: the house
-- meter and the account's own meters.
CREATE TABLE S_VIDNACH (
  VIDNACH_NPP INTEGER NOT NULL PRIMARY KEY,
  VIDNACH_ID INTEGER DEFAULT -1,
  VIDNACH_NAME VARCHAR(150)
);
INSERT INTO S_VIDNACH (VIDNACH_ID, VIDNACH_NAME) VALUES (1, 'по общедомовому прибору учета');
INSERT INTO S_VIDNACH (VIDNACH_ID, VIDNACH_NAME) VALUES (2, 'по квартирным приборам учета');

CREATE TABLE S_ZACHTONACH (
  ZACHTONACH_NPP INTEGER NOT NULL PRIMARY KEY,
  ZACHTONACH_ID INTEGER DEFAULT -1,
  ZACHTONACH_NAME VARCHAR(150)
);

-- A service as a calculation rule, columns in the order its insert takes them.
--
-- The service's columns are declared once, in SERVICE_COLUMNS: the table (its
-- key, then these columns in this order) and the service card's inputs with
-- their rules (src/housing/services.cpp through refbooks::declaredBook) come
-- from it. The notes are those of every column list
-- (platform/accountfields.h): card <group> <order> "<caption>" (main,
-- lookup USLUG_<BOOK>_ID chosen in "A_S_<BOOK>", choice with its items
-- "..." stored as the item's index, name, own: a box the card builds
-- itself) and the input's rules range, rule <kind>. The list stays written
-- in the program: its flags read the yes/no book by value. A new column
-- goes last, with its upgrade step ALTER TABLE S_USLUG ADD ...
-- (docs/db.md, "Adding a column").
CREATE TEMPLATE SERVICE_COLUMNS AS
  USLUG_ID INTEGER DEFAULT -1,
  USLUG_NAME VARCHAR(150),                  -- card name "Наименование"
  USLUG_VIDNACH_ID INTEGER DEFAULT -1,      -- card lookup 10 "Вид расчета"
  USLUG_BANKPROCENT NUMERIC(18,4) DEFAULT 0, -- card main 20 "Ставка процента банка"; rule nonnegative
  USLUG_SALDO INTEGER DEFAULT 0,            -- card own "Вести сальдо по услуге"
  USLUG_DOBR INTEGER DEFAULT 0,             -- card own "Добровольная оплата по услуге"
  USLUG_SUBSID INTEGER DEFAULT 0,           -- card own "Распределять субсидию (если сумма субсидии пришла общей суммой по всем услугам) на эту услугу"
  USLUG_LG INTEGER DEFAULT 0,               -- card own "Распределять льготу по услуге"
  USLUG_KOP INTEGER DEFAULT 0,              -- card own "Распределять на услугу копейку при вводе оплат или субсидий"
  USLUG_OPISANIE VARCHAR(255),              -- card main 30 "Описание"
  USLUG_TIP INTEGER DEFAULT -1,             -- card choice 40 "Считается от другой услуги"; items "Стандартная услуга" "Процент от других услуг"
  USLUG_END INTEGER DEFAULT 0,              -- card own "Услуга расчитывается до нижеуказанного периода"
  USLUG_ENDMONTH INTEGER DEFAULT -1,        -- card choice 50 "Период окончания расчета. Месяц"; items "январь" "февраль" "март" "апрель" "май" "июнь" "июль" "август" "сентябрь" "октябрь" "ноябрь" "декабрь"
  USLUG_ENDYEAR INTEGER DEFAULT 0           -- card main 60 "Год"; range 0 2099
;

-- Runs the text given: the table is made from the column list.
CREATE TEMPLATE SERVICE_STATEMENT (TEXT) AS {TEXT};

EXPAND SERVICE_STATEMENT (TEXT = q'[CREATE TABLE S_USLUG (
  USLUG_NPP INTEGER NOT NULL PRIMARY KEY,
  {SERVICE_COLUMNS:COLUMNS})]');

-- Members of a service computed as a percentage of others (by service code).
CREATE TABLE S_USLUG_USL (
  USLUG_USL_NPP INTEGER NOT NULL PRIMARY KEY,
  USLUG_USL_ID INTEGER DEFAULT -1,
  USLUG_USL_USLUG_ID INTEGER DEFAULT 0,
  USLUG_USL_NACH INTEGER DEFAULT 0,
  USLUG_USL_NACHPER INTEGER DEFAULT 0,
  USLUG_USL_LGOT INTEGER DEFAULT 0,
  USLUG_USL_LGOTPER INTEGER DEFAULT 0
);

-- Service codes: USLUGS_ID is what other tables store, so it names one row.
CREATE TABLE S_USLUGS (
  USLUGS_NPP INTEGER NOT NULL PRIMARY KEY,
  USLUGS_ID INTEGER DEFAULT -1,
  USLUGS_ID_GCJS INTEGER DEFAULT 0,
  USLUGS_NAME VARCHAR(150),
  USLUGS_NAME_SHORT VARCHAR(150),
  USLUGS_USLUG_ID INTEGER DEFAULT -1,
  USLUGS_TARIFPOST NUMERIC(18,4) DEFAULT 0
);
CREATE UNIQUE INDEX S_USLUGS_ID_UNQ ON S_USLUGS (USLUGS_ID);

CREATE TABLE S_BANK (
  BANK_NPP INTEGER NOT NULL PRIMARY KEY,
  BANK_ID INTEGER DEFAULT -1,
  BANK_NAME VARCHAR(40),
  BANK_KS VARCHAR(20),
  BANK_BIK VARCHAR(10)
);

CREATE TABLE S_POSTAVSHIKS (
  POSTAVSHIKS_NPP INTEGER NOT NULL PRIMARY KEY,
  POSTAVSHIKS_ID INTEGER DEFAULT -1,
  POSTAVSHIKS_NAME VARCHAR(250),
  POSTAVSHIKS_URADRES VARCHAR(250),
  POSTAVSHIKS_FAKTADRES VARCHAR(250),
  POSTAVSHIKS_TELEPHONE VARCHAR(50),
  POSTAVSHIKS_INN VARCHAR(20),
  POSTAVSHIKS_KPP VARCHAR(20)
);

CREATE TABLE S_POSTAVSHIKSRS (
  POSTAVSHIKSRS_NPP INTEGER NOT NULL PRIMARY KEY,
  POSTAVSHIKSRS_ID INTEGER DEFAULT -1,
  POSTAVSHIKSRS_RS VARCHAR(30),
  POSTAVSHIKSRS_POSTAVSHIKS_ID INTEGER DEFAULT -1,
  POSTAVSHIKSRS_BANK_ID INTEGER DEFAULT -1
);

CREATE TABLE T_USLUGPOST (
  USLUGPOST_NPP INTEGER NOT NULL PRIMARY KEY,
  USLUGPOST_USLUG_ID INTEGER DEFAULT -1,
  USLUGPOST_POSTAVSHIKS_ID INTEGER DEFAULT -1
);

-- Meter types: 1 the house meter, 2 the account's own meter.
CREATE TABLE S_TIPSHETCHIK (
  TIPSHETCHIK_NPP INTEGER NOT NULL PRIMARY KEY,
  TIPSHETCHIK_ID INTEGER DEFAULT -1,
  TIPSHETCHIK_NAME VARCHAR(100)
);
INSERT INTO S_TIPSHETCHIK (TIPSHETCHIK_ID, TIPSHETCHIK_NAME) VALUES (1, 'общедомовой');
INSERT INTO S_TIPSHETCHIK (TIPSHETCHIK_ID, TIPSHETCHIK_NAME) VALUES (2, 'квартирный');

-- Meters of houses (account -1, type 1) and of accounts (type 2).
--
-- The meter's columns are declared once, in METER_COLUMNS: the table (its
-- key, then these columns in this order), its generated T_SHETCHIK_I and
-- T_SHETCHIK_U, and the program's meter book (its inputs, its list's
-- columns and the books its list joins, src/housing/meters.cpp through
-- refbooks::declaredBook) all come from it. The notes after a column are
-- the account's (db/main/s03_accounts.sql, docs/accounts.md): card <group>
-- <order> "<caption>" with the groups main, yesno, lookup (a book's key
-- SHETCHIK_<BOOK>_ID beside <BOOK>_NAME, chosen in "A_S_<BOOK>"), name (the
-- book's name input) and own (a control the window builds itself); list
-- [<order>] "<title>" [<width>] a column of the list. A new column goes last,
-- with its upgrade step ALTER TABLE T_SHETCHIK ADD ...; a writer that does
-- not name it gives it its default (docs/db.md, "Adding a column").
CREATE TEMPLATE METER_COLUMNS AS
  SHETCHIK_ADRES_ID INTEGER DEFAULT -1,        -- card own "Дом"
  SHETCHIK_NOMLS_ID INTEGER DEFAULT -1,        -- card own "Лицевой счет"
  SHETCHIK_USLUG_ID INTEGER DEFAULT -1,        -- card lookup 10 "Услуга"; list 10 "Услуга" 200
  SHETCHIK_NOMER VARCHAR(100),                 -- card name "Инф. по счетчику"
  SHETCHIK_POKAZ_OLD NUMERIC(18,4) DEFAULT 0,  -- card main 20 "Входящие показания"; list 30 "Показания|входящие"
  SHETCHIK_POKAZ_NEW NUMERIC(18,4) DEFAULT 0,  -- card main 30 "Исходящие показания"; list 40 "Показания|исходящие"
  SHETCHIK_TIPSHETCHIK_ID INTEGER DEFAULT -1   -- card lookup 40 "Тип счетчика"; list 20 "Тип счетчика" 120
;

-- Runs the text given: the table is made from the column list.
CREATE TEMPLATE METER_STATEMENT (TEXT) AS {TEXT};

EXPAND METER_STATEMENT (TEXT = q'[CREATE TABLE T_SHETCHIK (
  SHETCHIK_NPP INTEGER NOT NULL PRIMARY KEY,
  {METER_COLUMNS:COLUMNS})]');
CREATE INDEX T_SHETCHIK_NOMLS ON T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID);
CREATE INDEX T_SHETCHIK_ADRES ON T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_USLUG_ID);
