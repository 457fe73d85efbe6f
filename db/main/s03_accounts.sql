-- Personal accounts, their residents, shares and rooms.
--
-- The account's columns are declared once, in ACCOUNT_COLUMNS below: the
-- table T_LS (its key, then these columns in this order), the parameters,
-- insert and set lists of T_LS_I and T_LS_U, and the program's account
-- record, card, list, list reports, selection fields, mass change and the
-- report of chosen fields
-- (src/platform/accountfields.cpp reads the same lines) are all made from
-- it. Areas keep four places, money two; a blank date is NULL.
--
-- One column a line; the comment after it says where the column is shown,
-- notes separated by ";" (docs/accounts.md, "An account's field"):
--   card <group> <order> "<caption>"  an input of the card: group main,
--       yesno (a "нет"/"да" box), more (the further page), info (read-only,
--       "Справочная информация") or lookup (a book's key LS_<BOOK>_ID beside
--       its name <BOOK>_NAME); order places it within its group; a letter
--       beside a number takes the number's caption ("").
--   card own "<caption>"  a control the editor builds itself, its caption.
--   list "<title>"  a column of the accounts list, in the order here (a
--       book's key shows the book's name).
--   book <list>  the list a key that is no card lookup is chosen in.
--   select <order> [<kind>] ["<caption>"]  a field of the selection
--       conditions, among the account's at its order; the kind (text,
--       integer, fraction, date, yesno) follows from the column unless given
--       (a book's key: a reference, a card's yes/no box: yes/no).
--   change <order> ["<caption>"]  a row of the mass change at its order (a
--       number with its letters, _CIFRA beside _BUKVA, is one row).
--   report [accounts] <order> ["<caption>"]  a column of the list reports
--       at its order (a book's key: the book's name; the house's key: the
--       house's columns); accounts: of the accounts' list only.
--   fields <order> ["<caption>"]  a field the report of chosen fields
--       offers, at its order (a book's key: the book's name).
--   not written: <why>  left out of T_LS_I and T_LS_U (the server fills it).
-- A caption left out is the card's. A new column goes last (an upgrade
-- step's ALTER TABLE ... ADD puts it there in existing sets) and is written
-- by T_LS_I and T_LS_U by itself.

CREATE TEMPLATE ACCOUNT_COLUMNS AS
  LS_NOMLS VARCHAR(10),                     -- card main 10 "Номер л/с"; list "Л/С"; select 10; report 10; fields 10
  LS_KODPAY VARCHAR(10),                    -- card main 20 "Код плател-ка."; select 20 "Код плательщика"; report 20 "Код плательщика"; fields 20 "Код плательщика"
  LS_ADRES_ID INTEGER DEFAULT -1,           -- card own "Адрес"; book A_T_ADRES; select 30 "Адрес дома"; change 20 "Адрес дома"; report 60
  LS_PD_CIFRA INTEGER DEFAULT 0,            -- card main 30 "Подъезд"; select 40 "Подъезд цифра"; change 30; report 30 "Подъезд цифра"; fields 30 "Подъезд цифра"
  LS_PD_BUKVA VARCHAR(3),                   -- card main 40 ""; select 50 "Подъезд буква"; report 40 "Подъезд буква"; fields 40 "Подъезд буква"
  LS_KW_CIFRA INTEGER DEFAULT 0,            -- card main 50 "Квартира"; list "Квартира|цифра"; select 60 "Квартира цифра"; change 40; report 70 "Квартира цифра"; fields 50 "Квартира цифра"
  LS_KW_BUKVA VARCHAR(3),                   -- card main 60 ""; list "Квартира|буква"; select 70 "Квартира буква"; report 80 "Квартира буква"; fields 60 "Квартира буква"
  LS_KPROG INTEGER DEFAULT 0,               -- card info 10 "Кол-во пост. прож. не в долях"; select 290 "Постоянно проживающих"; report 260 "Количество постоянно проживающих не в долях"
  LS_KVPROG INTEGER DEFAULT 0,              -- card info 20 "Кол-во вр. прож. не в долях"; select 280 "Временно проживающих"; report 270 "Количество временно проживающих не в долях"
  LS_KVVIB INTEGER DEFAULT 0,               -- card info 30 "Кол-во вр. выб. не в долях"; select 270 "Временно выбывших"; report 280 "Количество временно выбывших не в долях"
  LS_OP NUMERIC(18,4) DEFAULT 0,            -- card main 120 "Общая площадь л/с"; select 200; report 150 "Общая площадь лицевого счета"; fields 190
  LS_GP NUMERIC(18,4) DEFAULT 0,            -- card main 130 "Жилая площадь л/с"; select 210; report 160 "Жилая площадь лицевого счета"; fields 200
  LS_IZLPL NUMERIC(18,4) DEFAULT 0,         -- card info 120 "Излишки площади"; select 220 "Излишки площади л/с"; report 370; fields 210 "Излишки площади л/с"
  LS_GPS NUMERIC(18,4) DEFAULT 0,           -- card main 110 "Жилая площадь кв."; select 240 "Жилая площадь квартиры"; report 140 "Жилая площадь квартиры"; fields 230 "Жилая площадь квартиры"
  LS_OPS NUMERIC(18,4) DEFAULT 0,           -- card main 100 "Общая площадь кв."; select 230 "Общая площадь квартиры"; report 130 "Общая площадь квартиры"; fields 220 "Общая площадь квартиры"
  LS_RAD INTEGER DEFAULT 0,                 -- card main 250 "Количество радиоточ."; select 360 "Количество радиоточек"; change 60; report 170 "Количество радиоточек"; fields 350 "Количество радиоточек"
  LS_ANT INTEGER DEFAULT 0,                 -- card main 260 "Количество антенн"; select 370; change 70; report 180; fields 360
  LS_SPECNACH INTEGER DEFAULT 0,            -- card yesno 140 "Признак спец.нач."; select 610 "Признак спец.начислений"; change 280; fields 600 "Признак спец.начислений"
  LS_TIPZU_ID INTEGER DEFAULT -1,           -- card lookup 10 "Тип ЗУ"; select 720; change 240; report 630 "Тип запорного устройства"; fields 710
  LS_NOMDEL VARCHAR(255),                   -- card more 30 "Номер дела"; select 130; fields 120
  LS_STRAX VARCHAR(255),                    -- card more 40 "Страх. (№ полюса и дата)"; select 140; fields 130
  LS_DOBROV INTEGER DEFAULT 0,              -- card yesno 150 "Оплата по добр. ставкам"; change 310
  LS_KOMKV INTEGER DEFAULT 0,               -- card main 230 "Комнат всего"; select 250; report 110 "Комнат всего в квартире"; fields 240
  LS_KOMLS INTEGER DEFAULT 0,               -- card main 240 "Комнат л/с"; select 260; report 120 "Комнат в лицевом счете"; fields 250
  LS_ETAJNOST_ID INTEGER DEFAULT -1,        -- card lookup 20 "Тип этажа"; select 650; change 190; report 580 "Этажность"; fields 640
  LS_SDELKA_ID INTEGER DEFAULT -1,          -- card lookup 30 "Сделка"; select 490; change 110; report 690; fields 480
  LS_PRVTORJIL_ID INTEGER DEFAULT -1,       -- card lookup 40 "Вторжилье"; select 500; change 90; report 660 "Вторичное жилье"; fields 490
  LS_DRUGGIL INTEGER DEFAULT 0,             -- card yesno 160 "Есть еще жилье"; select 510; change 430; report 700; fields 500
  LS_ZAS INTEGER DEFAULT 0,                 -- card yesno 130 "Закрытый л/с"; select 600; change 270; report 450 "Закрытый лицевой счет"; fields 590
  LS_ZONA_ID INTEGER DEFAULT -1,            -- card lookup 50 "Тип зоны"; select 630; change 10; report 540 "Зона"; fields 620
  LS_IZNOS_ID INTEGER DEFAULT -1,           -- card lookup 60 "Износ"; select 620; change 150; report 530; fields 610
  LS_LIFT INTEGER DEFAULT 0,                -- card yesno 10 "Лифт"; select 470; change 320; report 400; fields 460
  LS_MUSPR INTEGER DEFAULT 0,               -- card yesno 20 "Мусоропровод"; select 390; change 330; report 410; fields 380
  LS_PLITA_ID INTEGER DEFAULT -1,           -- card lookup 70 "Тип плиты"; select 660; change 180; report 570 "Плита"; fields 650
  LS_GW INTEGER DEFAULT 0,                  -- card yesno 30 "Горячая вода"; select 400; change 340; report 420; fields 390
  LS_GKOL_ID INTEGER DEFAULT -1,            -- card lookup 80 "Тип газ. колонки"; select 700 "Тип газовой колонки"; change 220; report 610 "Газовая колонка"; fields 690 "Тип газовой колонки"
  LS_OSNPL NUMERIC(18,4) DEFAULT 0,         -- card info 100 "Основная площадь"; select 380; report 350; fields 370
  LS_DOPPL NUMERIC(18,4) DEFAULT 0,         -- card info 110 "Дополнительная площадь"; select 300 integer; report 360; fields 290
  LS_ELECTRO INTEGER DEFAULT 0,             -- card yesno 40 "Электроснабжение"; select 410; change 360; report 460; fields 400
  LS_VODOPROVOD INTEGER DEFAULT 0,          -- card yesno 50 "Водопровод"; select 420; change 380; report 480; fields 410
  LS_KANALIZACIA INTEGER DEFAULT 0,         -- card yesno 60 "Канализация"; select 430; change 390; report 490; fields 420
  LS_CENTROTOPL INTEGER DEFAULT 0,          -- card yesno 70 "Центр. отопление"; select 440 "Центральное отопление"; change 400; report 500 "Центральное отопление"; fields 430 "Центральное отопление"
  LS_VANNADUH INTEGER DEFAULT 0,            -- card yesno 80 "Ванна/душ"; select 450; change 410; report 510; fields 440
  LS_AVARIAKW INTEGER DEFAULT 0,            -- card yesno 120 "Аварийная кв-ра"; select 590 "Аварийная квартира"; change 290; report 440 "Аварийная квартира"; fields 580 "Аварийная квартира"
  LS_SHEMAVODA_ID INTEGER DEFAULT -1,       -- card lookup 90 "Схема вод-ния"; select 710 "Схема водоснабжения"; change 230; report 620 "Схема водоснабжения"; fields 700 "Схема водоснабжения"
  LS_TIPKW_ID INTEGER DEFAULT -1,           -- card lookup 100 "Тип заселения"; select 530; change 100; report 670; fields 520
  LS_VOENGOR INTEGER DEFAULT 0,             -- card yesno 110 "Военный городок"; select 580; change 370; report 470; fields 570
  LS_EXISTSUBSID INTEGER DEFAULT 0,         -- card yesno 180 "Наличие субсидий"; select 570; change 300; report 680; fields 560
  LS_TIPGILFOND_ID INTEGER DEFAULT -1,      -- card lookup 110 "Тип жилфонда"; select 540; change 120; report 710 "Тип жилищного фонда"; fields 530
  LS_FORMASOBSTV_ID INTEGER DEFAULT -1,     -- card lookup 120 "Форма собс-ти"; select 550 "Форма собственности"; change 130; report 720 "Форма собственности"; fields 540 "Форма собственности"
  LS_GCJS_ID INTEGER DEFAULT -1,            -- card lookup 130 "Отдел ГЦЖС"; select 520; change 140; report 730; fields 510
  LS_MEMO VARCHAR(255),                     -- card more 50 "Доп. информация по л/с"; select 150 "Дополнительная информация по л/с"; fields 140 "Дополнительная информация по л/с"
  LS_ETAG_CIFRA INTEGER DEFAULT 0,          -- card main 70 "Этаж"; select 80 "Этаж цифра"; change 50; report 90 "Этаж цифра"; fields 70 "Этаж цифра"
  LS_ETAG_BUKVA VARCHAR(3),                 -- card main 80 ""; select 90 "Этаж буква"; report 100 "Этаж буква"; fields 80 "Этаж буква"
  LS_ORDER VARCHAR(255),                    -- card more 10 "Ордер"; select 110; report accounts 820; fields 100
  LS_DOGOVOR VARCHAR(255),                  -- card more 20 "Договор"; select 120; report accounts 830; fields 110
  LS_KUHN NUMERIC(18,4) DEFAULT 0,          -- card main 180 "Кухня"; select 310 "Площадь кухни"; report 190; fields 300 "Площадь кухни"
  LS_SUZEL NUMERIC(18,4) DEFAULT 0,         -- card main 190 "Санузел"; select 320 "Площадь санузла"; report 200; fields 310 "Площадь санузла"
  LS_BALKON NUMERIC(18,4) DEFAULT 0,        -- card main 220 "Балкон"; select 330 "Площадь балкона"; report 230; fields 320 "Площадь балкона"
  LS_TELEFON VARCHAR(10),                   -- card main 90 "Телефон"; select 100; report 50; fields 90
  LS_SUZELRAZ INTEGER DEFAULT 0,            -- card yesno 90 "Раздельный сануз."; select 460 "Раздельный санузел"; change 420; report 520 "Раздельный санузел"; fields 450 "Раздельный санузел"
  LS_VANNA NUMERIC(18,4) DEFAULT 0,         -- card main 200 "Ванна"; select 340 "Площадь ванны"; report 210; fields 330 "Площадь ванны"
  LS_TUALET NUMERIC(18,4) DEFAULT 0,        -- card main 210 "Туалет"; select 350 "Площадь туалета"; report 220; fields 340 "Площадь туалета"
  LS_PRIVAT_ID INTEGER DEFAULT -1,          -- card lookup 140 "Тип договора"; select 560; change 80; report 650; fields 550 "Договор"
  LS_VUSOTAPOTOLKA_ID INTEGER DEFAULT -1,   -- card lookup 150 "Потолок"; select 670; change 200; report 590 "Высота потолка"; fields 660
  LS_BALKON_ID INTEGER DEFAULT -1,          -- card lookup 160 "Балкон"; select 680; change 210; report 600 "Балкон (вид)"; fields 670
  LS_NADCHEMNAHODKW_ID INTEGER DEFAULT -1,  -- card lookup 170 "Располож. кв-ры"; select 690 "Расположение квартиры"; change 170; report 560 "Над чем находится квартира"; fields 680 "Над чем квартира"
  LS_GAZ INTEGER DEFAULT 0,                 -- card yesno 100 "Газопровод"; select 480; change 350; report 430; fields 470
  LS_TIPDOMA_ID INTEGER DEFAULT -1,         -- card lookup 180 "Тип дома"; select 640; change 160; report 550; fields 630
  LS_KOLVOKANALTV_ID INTEGER DEFAULT -1,    -- card lookup 190 "Каналы ТВ"; select 730; change 250; report 640 "Количество каналов ТВ"; fields 720
  LS_BALANSST NUMERIC(18,2) DEFAULT 0,      -- card more 60 "Балансовая стоимость"; select 160; fields 150
  LS_BALANSSTIS NUMERIC(18,2) DEFAULT 0,    -- card more 70 "Фактическая стоимость квартиры за минусом износа"; select 170; fields 160
  LS_SUMMPAI NUMERIC(18,2) DEFAULT 0,       -- card more 80 "Сумма паенакопления составляет"; select 180; fields 170
  LS_DATEPAI DATE,                          -- card more 90 "Пай выплачен полностью"; select 190; fields 180
  LS_KARRIDOR_PL NUMERIC(18,4) DEFAULT 0,   -- card main 160 "Площадь коридора"; report 240
  LS_GP_PROJ NUMERIC(18,4) DEFAULT 0,       -- card main 150 "Заним. жил. пл. для прож."; report 250 "Занимаемая жилая площадь для проживания"
  LS_KPROG_DOLI INTEGER DEFAULT 0,          -- card info 40 "Пост. прож. в долях"; report 290 "Постоянно проживающих в долях"
  LS_KVPROG_DOLI INTEGER DEFAULT 0,         -- card info 50 "Вр. прож. в долях"; report 300 "Временно проживающих в долях"
  LS_KVVIB_DOLI INTEGER DEFAULT 0,          -- card info 60 "Вр. выб. в долях"; report 310 "Временно выбывших в долях"
  LS_KPROG_ALL INTEGER DEFAULT 0,           -- card info 70 "Пост. прож. всего"; report 320 "Постоянно проживающих всего"; fields 280 "Постоянно проживающих"
  LS_KVPROG_ALL INTEGER DEFAULT 0,          -- card info 80 "Вр. прож. всего"; report 330 "Временно проживающих всего"; fields 270 "Временно проживающих"
  LS_KVVIB_ALL INTEGER DEFAULT 0,           -- card info 90 "Вр. выб. всего"; report 340 "Временно выбывших всего"; fields 260 "Временно выбывших"
  LS_POMETKA INTEGER DEFAULT 0,
  LS_POMETKATEXT VARCHAR(255),
  LS_OPSLET NUMERIC(18,4) DEFAULT 0,        -- card main 140 "Общая площ. кв. c учет. летн."; report 380 "Общая площадь квартиры с учетом летних помещений"
  LS_PPODS NUMERIC(18,4) DEFAULT 0,         -- card main 170 "Площадь подсобн. пом."; report 390 "Площадь подсобных помещений"
  LS_EPDPODOLAM INTEGER DEFAULT 0,          -- card own "ЕПД по каждой доле"
  LS_RASCHETDOLI INTEGER DEFAULT 0,         -- card yesno 170 "Долевой расчет"; change 260; report 740
  LS_SETTINGS_MONTH INTEGER DEFAULT 0,
  LS_SETTINGS_YEAR INTEGER DEFAULT 0,
  LS_SETTINGS_NAME VARCHAR(50),
  LS_ESTDOLI VARCHAR(4),                    -- not written: RASHET_ESTLS sets it; list "Д"; report 750 "Есть доли"
  LS_ESTDOLI_ID INTEGER DEFAULT 0,          -- not written: RASHET_ESTLS sets it; select 740 yesno "Л.с. с долями"
  LS_ESTLGOTI VARCHAR(4),                   -- not written: RASHET_ESTLS sets it; list "Л"; report 760 "Есть льготы"
  LS_ESTLGOTI_ID INTEGER DEFAULT 0,         -- not written: RASHET_ESTLS sets it; select 750 yesno "Л.с. со льготами"
  LS_ESTKWSHET VARCHAR(4),                  -- not written: RASHET_ESTLS sets it; list "КС"; report 770 "Есть квартирные счетчики"
  LS_ESTKWSHET_ID INTEGER DEFAULT 0,        -- not written: RASHET_ESTLS sets it; select 760 yesno "Л.с. с кв. счетчиками"
  LS_ESTDOMSHET VARCHAR(4),                 -- not written: RASHET_ESTLS sets it; list "ДС"; report 780 "Есть домовые счетчики"
  LS_ESTDOMSHET_ID INTEGER DEFAULT 0,       -- not written: RASHET_ESTLS sets it; select 770 yesno "Л.с. с дом. счетчиками"
  LS_ESTRUKPER VARCHAR(4),                  -- not written: RASHET_ESTLS sets it; list "РП"; report 790 "Есть ручные перерасчеты"
  LS_ESTRUKPER_ID INTEGER DEFAULT 0,        -- not written: RASHET_ESTLS sets it; select 780 yesno "Л.с. с ручн. перерасчетом"
  LS_ESTSPRPER VARCHAR(4),                  -- not written: RASHET_ESTLS sets it; list "СП"; report 800 "Есть справки на перерасчет"
  LS_ESTSPRPER_ID INTEGER DEFAULT 0,        -- not written: RASHET_ESTLS sets it; select 790 yesno "Л.с. с перерасчетом по справкам"
  LS_ESTPRAVILA VARCHAR(4),                 -- not written: RASHET_ESTLS sets it; list "ПР"; report 810 "Есть правила"
  LS_ESTPRAVILA_ID INTEGER DEFAULT 0        -- not written: RASHET_ESTLS sets it; select 800 yesno "Л.с. с правилами переноса услуг"
;

-- Runs the text given: the statements below are made from the column list.
CREATE TEMPLATE ACCOUNT_STATEMENT (TEXT) AS {TEXT};

EXPAND ACCOUNT_STATEMENT (TEXT = q'[CREATE TABLE T_LS (
  LS_NPP INTEGER NOT NULL PRIMARY KEY,
  {ACCOUNT_COLUMNS:COLUMNS})]');

-- Residents; the columns after the key in the order T_GILEC_I takes them.
--
-- The resident's columns are declared once, in RESIDENT_COLUMNS: the table
-- (its key, then these columns in this order), the columns the program's
-- writes pass to T_GILEC_I/_U (accounts::residentColumns) and the resident
-- card's inputs with their rules (src/accounts/residentswindows.cpp through
-- refbooks::declaredBook) come from it. The notes are those of every column
-- list (platform/accountfields.h): card <group> <order> "<caption>" (main,
-- yesno, lookup GILEC_<BOOK>_ID chosen in "A_S_<BOOK>", own: a control the
-- card builds itself) and the input's rules range, named, rule <kind>
-- [<field>], required and book A_S_<BOOK>. A new column goes last, with its
-- upgrade step ALTER TABLE T_GILEC ADD ... (docs/db.md, "Adding a column").
CREATE TEMPLATE RESIDENT_COLUMNS AS
  GILEC_NOMLS_ID INTEGER DEFAULT -1,
  GILEC_NAMEF VARCHAR(60),                -- card main 10 "Фамилия"
  GILEC_NAMEI VARCHAR(60),                -- card main 20 "Имя"
  GILEC_NAMEO VARCHAR(60),                -- card main 30 "Отчество"
  GILEC_DATAROG DATE,                     -- card main 50 "Дата рождения"; rule birth
  GILEC_POL_ID INTEGER DEFAULT -1,        -- card lookup 40 "Пол"
  GILEC_TIPPROG_ID INTEGER DEFAULT -1,    -- card lookup 250 "Тип проживания"
  GILEC_DATAPRIB DATE,                    -- card main 60 "Дата прибытия"; rule document GILEC_DATAROG
  GILEC_PRUB_ID INTEGER DEFAULT -1,       -- card lookup 70 "Причина убытия"
  GILEC_DATAUB DATE,                      -- card main 80 "Дата убытия"; rule end GILEC_DATAPRIB
  GILEC_RODSTVO_ID INTEGER DEFAULT -1,    -- card lookup 90 "Родство к собственнику"
  GILEC_PRVLAD INTEGER DEFAULT 0,         -- card yesno 330 "Собственник"
  GILEC_NOMERPENSSTRAX VARCHAR(50),       -- card main 100 "Страх. номер"
  GILEC_PRIZL_ID INTEGER DEFAULT -1,      -- card lookup 340 "Признак излишек"
  GILEC_DOLI_ID INTEGER DEFAULT -1,       -- card own "Собственник доли"
  GILEC_DOCUDLICHNOST_ID INTEGER DEFAULT -1, -- card lookup 110 "Документ уд. лич."
  GILEC_DOCUDLICHNOST_SER VARCHAR(20),    -- card main 120 "Серия"; rule series DOCUDLICHNOST_NAME
  GILEC_DOCUDLICHNOST_NOMER VARCHAR(50),  -- card main 130 "Номер"; rule number DOCUDLICHNOST_NAME
  GILEC_DOCUDLICHNOST_DATE DATE,          -- card main 140 "Дата выдачи"; rule document GILEC_DATAROG
  GILEC_DOCUDLICHNOST_KEM VARCHAR(250),   -- card main 150 "Кем выдан"
  GILEC_TSJB_DATE DATE,                   -- card main 170 "Дата членства в ТСЖ/ЖСК"; rule document GILEC_DATAROG
  GILEC_MESTOROJ VARCHAR(250),            -- card main 440 "Доп. информация"
  GILEC_OTKUDA VARCHAR(250),              -- card main 180 "Откуда прибыл"
  GILEC_GRAJDANSTVO_ID INTEGER DEFAULT -1, -- card lookup 190 "Гражданство"
  GILEC_VOEN_ID INTEGER DEFAULT -1,       -- card lookup 200 "Военный учет"
  GILEC_KUDA VARCHAR(250),                -- card main 210 "Куда выбыл"
  GILEC_DATAPROPIS DATE,                  -- card main 220 "Дата прописки"; rule document GILEC_DATAROG
  GILEC_ARHIVE INTEGER DEFAULT 0 NOT NULL,
  GILEC_RASHCET INTEGER DEFAULT 1,
  GILEC_DATAMOSCOW DATE,                  -- card main 240 "С какого года прож. в Москве"; rule past
  GILEC_BOLEN INTEGER DEFAULT 0,          -- card yesno 350 "Тяжелобольной"
  GILEC_SUBSID INTEGER DEFAULT 0,         -- card yesno 360 "Субсидент"
  GILEC_TIPPROGVIP_ID INTEGER DEFAULT -1, -- card lookup 260 "Тип прописки"; book A_S_TIPPROG
  GILEC_EPD INTEGER DEFAULT 0,            -- card yesno 380 "Лицевой счет открыт на этого жильца"
  GILEC_CELPRIB VARCHAR(250),             -- card main 270 "Цель прибытия"
  GILEC_PROPISKEM VARCHAR(250),           -- card main 280 "Кем сделана прописка"
  GILEC_LG_OTHER_KW INTEGER DEFAULT 0,    -- card yesno 370 "Единственное жилье"
  GILEC_NACIONALNOST_ID INTEGER DEFAULT -1, -- card lookup 290 "Национальность"
  GILEC_GOSUD_ID INTEGER DEFAULT -1,      -- card lookup 390 "Государство"
  GILEC_OBLAST_ID INTEGER DEFAULT -1,     -- card lookup 400 "Респ, край, обл, округ  "
  GILEC_RAIONGOS_ID INTEGER DEFAULT -1,   -- card lookup 410 "Район"
  GILEC_TIPCITY_ID INTEGER DEFAULT -1,    -- card lookup 420 "Тип населенного пункта"
  GILEC_CITY_ID INTEGER DEFAULT -1,       -- card lookup 430 "Населенный пункт"
  GILEC_MESTORABOTI VARCHAR(250),         -- card main 300 "Место работы"
  GILEC_DOLJN VARCHAR(250),               -- card main 310 "Должность"
  GILEC_GILECPRED_ID INTEGER DEFAULT -1,  -- card own "Жил. помещ. пред-но"
  GILEC_DATAPROPISEND DATE,               -- card main 230 "Дата окончания прописки (выписки)"; rule end GILEC_DATAPROPIS
  GILEC_KEMKOD VARCHAR(20),               -- card main 160 "Код подразделения"
  GILEC_VINPERESEL INTEGER DEFAULT 0,     -- card yesno 320 "Вынужденный переселенец"
  GILEC_SM_DATE DATE,                     -- card main 450 "Дата смерти"; rule document GILEC_DATAROG
  GILEC_SMAKTNOMER VARCHAR(50),           -- card main 460 "Номер актовой записи"
  GILEC_SMAKT_DATE DATE                   -- card main 470 "Дата актовой записи"; rule end GILEC_SM_DATE
;

EXPAND ACCOUNT_STATEMENT (TEXT = q'[CREATE TABLE T_GILEC (
  GILEC_NPP INTEGER NOT NULL PRIMARY KEY,
  {RESIDENT_COLUMNS:COLUMNS})]');

-- Shares of ownership of an account, the columns in the order T_DOLI_I takes
-- them (DOLI_NOMER, which no window writes, last). Key 1 is never a share: on
-- the ledger's lines the share key 1 marks the part of the account outside
-- all shares, so the keys start at 2.
CREATE TABLE T_DOLI (
  DOLI_NPP INTEGER NOT NULL PRIMARY KEY CHECK (DOLI_NPP >= 2),
  DOLI_NOMLS_ID INTEGER DEFAULT -1,
  DOLI_GILEC_ID INTEGER DEFAULT -1,
  DOLI_CHISL INTEGER DEFAULT 1,
  DOLI_ZNAM INTEGER DEFAULT 1,
  DOLI_OP NUMERIC(18,4) DEFAULT 0,
  DOLI_GP NUMERIC(18,4) DEFAULT 0,
  DOLI_OSNPL NUMERIC(18,4) DEFAULT 0,
  DOLI_DOPPL NUMERIC(18,4) DEFAULT 0,
  DOLI_IZL NUMERIC(18,4) DEFAULT 0,
  DOLI_FORMASOBSTV_ID INTEGER DEFAULT -1,
  DOLI_PRVTORJIL_ID INTEGER DEFAULT -1,
  DOLI_PPROG INTEGER DEFAULT 0,
  DOLI_VPROG INTEGER DEFAULT 0,
  DOLI_VVIB INTEGER DEFAULT 0,
  DOLI_PRIVAT_ID INTEGER DEFAULT -1,
  DOLI_RAD INTEGER DEFAULT 0,
  DOLI_ANT INTEGER DEFAULT 0,
  DOLI_NOMER INTEGER DEFAULT 0
);

SET GENERATOR GEN_T_DOLI TO 1;

CREATE INDEX T_GILEC_NOMLS ON T_GILEC (GILEC_NOMLS_ID);
CREATE INDEX T_GILEC_DOLI ON T_GILEC (GILEC_DOLI_ID);
CREATE INDEX T_DOLI_NOMLS ON T_DOLI (DOLI_NOMLS_ID);

-- Rooms of an account, the columns in the order T_NUMLS_KOMNAT_I takes them.
CREATE TABLE T_NUMLS_KOMNAT (
  NUMLS_KOMNAT_NPP INTEGER NOT NULL PRIMARY KEY,
  NUMLS_KOMNAT_NOMLS_ID INTEGER DEFAULT -1,
  NUMLS_KOMNAT_GP NUMERIC(18,4) DEFAULT 0,
  NUMLS_KOMNAT_TIPKOMNAT_ID INTEGER DEFAULT -1,
  NUMLS_KOMNAT_SHKAF NUMERIC(18,4) DEFAULT 0,
  NUMLS_KOMNAT_NOMERCIFRA INTEGER DEFAULT 0,
  NUMLS_KOMNAT_NOMERBUKVA VARCHAR(3),
  NUMLS_KOMNAT_OP NUMERIC(18,4) DEFAULT 0
);

-- The calculation kind of each service of an account.
CREATE TABLE T_LS_USLUG (
  LS_USLUG_NPP INTEGER NOT NULL PRIMARY KEY,
  LS_USLUG_NOMLS_ID INTEGER DEFAULT -1,
  LS_USLUG_USLUG_ID INTEGER DEFAULT -1,
  LS_USLUG_VIDNACH_ID INTEGER DEFAULT -1
);

-- The report account list: the accounts a selection chose, per user.
-- Rewritten whole at every report dialog's OK and read only by user and
-- account (the index on both), never by its own key: the key is filled
-- but not indexed, since a unique index on it made each written row some
-- 1.7 times as dear.
CREATE TABLE T_OTBORLS_REPORT (
  OTBORLS_REPORT_NPP INTEGER NOT NULL,
  OTBORLS_REPORT_USER_ID INTEGER DEFAULT -1,
  OTBORLS_REPORT_NOMLS_ID INTEGER DEFAULT -1,
  OTBORLS_REPORT_OTBOR_ID INTEGER DEFAULT -1
);

CREATE INDEX T_NUMLS_KOMNAT_NOMLS ON T_NUMLS_KOMNAT (NUMLS_KOMNAT_NOMLS_ID);
CREATE INDEX T_LS_USLUG_NOMLS ON T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID);
CREATE INDEX T_OTBORLS_REPORT_USER ON T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID);
CREATE INDEX T_LS_ADRES ON T_LS (LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA);
CREATE INDEX T_LS_NOMLS ON T_LS (LS_NOMLS);
CREATE INDEX T_LS_KODPAY ON T_LS (LS_KODPAY);

CREATE EXCEPTION E_LS_NOMLS_TAKEN 'Уже есть лицевой счет с таким номером л.с. Измените номер л.с.';
CREATE EXCEPTION E_LS_KODPAY_TAKEN 'Уже есть лицевой счет с таким кодом плательщика. Измените номер кода плательщика.';

SET TERM ^ ;

CREATE TRIGGER T_GILEC_ARHIVE_BIU FOR T_GILEC ACTIVE BEFORE INSERT OR UPDATE POSITION 1 AS
BEGIN
  NEW.GILEC_ARHIVE = COALESCE(NEW.GILEC_ARHIVE, 0);
END^

EXPAND ACCOUNT_STATEMENT (TEXT = q'[CREATE PROCEDURE T_LS_I (
  {ACCOUNT_COLUMNS:PARAMS(T_LS)})
RETURNS (NPP_OUT INTEGER)
AS
  DECLARE VARIABLE LS_NPP INTEGER = NULL;
BEGIN
  IF (COALESCE(:LS_NOMLS, '') <> '' AND EXISTS (SELECT 1 FROM T_LS WHERE LS_NOMLS = :LS_NOMLS AND LS_NPP IS DISTINCT FROM :LS_NPP)) THEN
    EXCEPTION E_LS_NOMLS_TAKEN;
  IF (COALESCE(:LS_KODPAY, '') <> '' AND EXISTS (SELECT 1 FROM T_LS WHERE LS_KODPAY = :LS_KODPAY AND LS_NPP IS DISTINCT FROM :LS_NPP)) THEN
    EXCEPTION E_LS_KODPAY_TAKEN;
  NPP_OUT = GEN_ID(GEN_T_LS, 1);
  INSERT INTO T_LS (LS_NPP, {ACCOUNT_COLUMNS:NAMES})
  VALUES (:NPP_OUT, {ACCOUNT_COLUMNS:VALUES});
END]')^

EXPAND ACCOUNT_STATEMENT (TEXT = q'[CREATE PROCEDURE T_LS_U (
  LS_NPP TYPE OF COLUMN T_LS.LS_NPP,
  {ACCOUNT_COLUMNS:PARAMS(T_LS)})
AS
BEGIN
  IF (COALESCE(:LS_NOMLS, '') <> '' AND EXISTS (SELECT 1 FROM T_LS WHERE LS_NOMLS = :LS_NOMLS AND LS_NPP IS DISTINCT FROM :LS_NPP)) THEN
    EXCEPTION E_LS_NOMLS_TAKEN;
  IF (COALESCE(:LS_KODPAY, '') <> '' AND EXISTS (SELECT 1 FROM T_LS WHERE LS_KODPAY = :LS_KODPAY AND LS_NPP IS DISTINCT FROM :LS_NPP)) THEN
    EXCEPTION E_LS_KODPAY_TAKEN;
  UPDATE T_LS SET {ACCOUNT_COLUMNS:SETS}
  WHERE LS_NPP = :LS_NPP;
END]')^

CREATE PROCEDURE T_LS_U_POMETKA (LS_NPP INTEGER, LS_POMETKA INTEGER, LS_POMETKATEXT TYPE OF COLUMN T_LS.LS_POMETKATEXT)
AS
BEGIN
  UPDATE T_LS SET LS_POMETKA = :LS_POMETKA, LS_POMETKATEXT = :LS_POMETKATEXT WHERE LS_NPP = :LS_NPP;
END^

CREATE PROCEDURE T_LS_U_KPROG (LS_NPP INTEGER, LS_KPROG INTEGER)
AS
BEGIN
  UPDATE T_LS SET LS_KPROG = :LS_KPROG WHERE LS_NPP = :LS_NPP;
END^

CREATE PROCEDURE T_LS_U_KVPROG (LS_NPP INTEGER, LS_KVPROG INTEGER)
AS
BEGIN
  UPDATE T_LS SET LS_KVPROG = :LS_KVPROG WHERE LS_NPP = :LS_NPP;
END^

CREATE PROCEDURE T_LS_U_KVVIB (LS_NPP INTEGER, LS_KVVIB INTEGER)
AS
BEGIN
  UPDATE T_LS SET LS_KVVIB = :LS_KVVIB WHERE LS_NPP = :LS_NPP;
END^

CREATE PROCEDURE T_DOLI_U_VVIB (DOLI_NPP INTEGER, DOLI_VVIB INTEGER)
AS
BEGIN
  UPDATE T_DOLI SET DOLI_VVIB = :DOLI_VVIB WHERE DOLI_NPP = :DOLI_NPP;
END^

CREATE PROCEDURE T_DOLI_U_KPROG (DOLI_NPP INTEGER, DOLI_PPROG INTEGER)
AS
BEGIN
  UPDATE T_DOLI SET DOLI_PPROG = :DOLI_PPROG WHERE DOLI_NPP = :DOLI_NPP;
END^

CREATE PROCEDURE T_DOLI_U_VPROG (DOLI_NPP INTEGER, DOLI_VPROG INTEGER)
AS
BEGIN
  UPDATE T_DOLI SET DOLI_VPROG = :DOLI_VPROG WHERE DOLI_NPP = :DOLI_NPP;
END^

CREATE PROCEDURE T_GILEC_U_ARHIV (GILEC_NPP INTEGER, GILEC_ARHIVE INTEGER)
AS
BEGIN
  UPDATE T_GILEC SET GILEC_ARHIVE = COALESCE(:GILEC_ARHIVE, 0) WHERE GILEC_NPP = :GILEC_NPP;
END^

CREATE PROCEDURE T_GILEC_U_DOLI_NOMLS (GILEC_NOMLS_ID INTEGER, GILEC_DOLI_ID INTEGER)
AS
BEGIN
  UPDATE T_GILEC SET GILEC_DOLI_ID = :GILEC_DOLI_ID WHERE GILEC_NOMLS_ID = :GILEC_NOMLS_ID;
END^

-- The share's 17 written columns; DOLI_NOMER is no window's to write.
CREATE PROCEDURE T_DOLI_I (
  DOLI_NOMLS_ID TYPE OF COLUMN T_DOLI.DOLI_NOMLS_ID,
  DOLI_GILEC_ID TYPE OF COLUMN T_DOLI.DOLI_GILEC_ID,
  DOLI_CHISL TYPE OF COLUMN T_DOLI.DOLI_CHISL,
  DOLI_ZNAM TYPE OF COLUMN T_DOLI.DOLI_ZNAM,
  DOLI_OP TYPE OF COLUMN T_DOLI.DOLI_OP,
  DOLI_GP TYPE OF COLUMN T_DOLI.DOLI_GP,
  DOLI_OSNPL TYPE OF COLUMN T_DOLI.DOLI_OSNPL,
  DOLI_DOPPL TYPE OF COLUMN T_DOLI.DOLI_DOPPL,
  DOLI_IZL TYPE OF COLUMN T_DOLI.DOLI_IZL,
  DOLI_FORMASOBSTV_ID TYPE OF COLUMN T_DOLI.DOLI_FORMASOBSTV_ID,
  DOLI_PRVTORJIL_ID TYPE OF COLUMN T_DOLI.DOLI_PRVTORJIL_ID,
  DOLI_PPROG TYPE OF COLUMN T_DOLI.DOLI_PPROG,
  DOLI_VPROG TYPE OF COLUMN T_DOLI.DOLI_VPROG,
  DOLI_VVIB TYPE OF COLUMN T_DOLI.DOLI_VVIB,
  DOLI_PRIVAT_ID TYPE OF COLUMN T_DOLI.DOLI_PRIVAT_ID,
  DOLI_RAD TYPE OF COLUMN T_DOLI.DOLI_RAD,
  DOLI_ANT TYPE OF COLUMN T_DOLI.DOLI_ANT)
RETURNS (NPP_OUT INTEGER)
AS
BEGIN
  NPP_OUT = GEN_ID(GEN_T_DOLI, 1);
  INSERT INTO T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_GP, DOLI_OSNPL, DOLI_DOPPL, DOLI_IZL, DOLI_FORMASOBSTV_ID, DOLI_PRVTORJIL_ID, DOLI_PPROG, DOLI_VPROG, DOLI_VVIB, DOLI_PRIVAT_ID, DOLI_RAD, DOLI_ANT)
  VALUES (:NPP_OUT, :DOLI_NOMLS_ID, :DOLI_GILEC_ID, :DOLI_CHISL, :DOLI_ZNAM, :DOLI_OP, :DOLI_GP, :DOLI_OSNPL, :DOLI_DOPPL, :DOLI_IZL, :DOLI_FORMASOBSTV_ID, :DOLI_PRVTORJIL_ID, :DOLI_PPROG, :DOLI_VPROG, :DOLI_VVIB, :DOLI_PRIVAT_ID, :DOLI_RAD, :DOLI_ANT);
END^

CREATE PROCEDURE T_DOLI_U (
  DOLI_NPP TYPE OF COLUMN T_DOLI.DOLI_NPP,
  DOLI_NOMLS_ID TYPE OF COLUMN T_DOLI.DOLI_NOMLS_ID,
  DOLI_GILEC_ID TYPE OF COLUMN T_DOLI.DOLI_GILEC_ID,
  DOLI_CHISL TYPE OF COLUMN T_DOLI.DOLI_CHISL,
  DOLI_ZNAM TYPE OF COLUMN T_DOLI.DOLI_ZNAM,
  DOLI_OP TYPE OF COLUMN T_DOLI.DOLI_OP,
  DOLI_GP TYPE OF COLUMN T_DOLI.DOLI_GP,
  DOLI_OSNPL TYPE OF COLUMN T_DOLI.DOLI_OSNPL,
  DOLI_DOPPL TYPE OF COLUMN T_DOLI.DOLI_DOPPL,
  DOLI_IZL TYPE OF COLUMN T_DOLI.DOLI_IZL,
  DOLI_FORMASOBSTV_ID TYPE OF COLUMN T_DOLI.DOLI_FORMASOBSTV_ID,
  DOLI_PRVTORJIL_ID TYPE OF COLUMN T_DOLI.DOLI_PRVTORJIL_ID,
  DOLI_PPROG TYPE OF COLUMN T_DOLI.DOLI_PPROG,
  DOLI_VPROG TYPE OF COLUMN T_DOLI.DOLI_VPROG,
  DOLI_VVIB TYPE OF COLUMN T_DOLI.DOLI_VVIB,
  DOLI_PRIVAT_ID TYPE OF COLUMN T_DOLI.DOLI_PRIVAT_ID,
  DOLI_RAD TYPE OF COLUMN T_DOLI.DOLI_RAD,
  DOLI_ANT TYPE OF COLUMN T_DOLI.DOLI_ANT)
AS
BEGIN
  UPDATE T_DOLI SET DOLI_NOMLS_ID = :DOLI_NOMLS_ID, DOLI_GILEC_ID = :DOLI_GILEC_ID, DOLI_CHISL = :DOLI_CHISL, DOLI_ZNAM = :DOLI_ZNAM, DOLI_OP = :DOLI_OP, DOLI_GP = :DOLI_GP, DOLI_OSNPL = :DOLI_OSNPL, DOLI_DOPPL = :DOLI_DOPPL, DOLI_IZL = :DOLI_IZL, DOLI_FORMASOBSTV_ID = :DOLI_FORMASOBSTV_ID, DOLI_PRVTORJIL_ID = :DOLI_PRVTORJIL_ID, DOLI_PPROG = :DOLI_PPROG, DOLI_VPROG = :DOLI_VPROG, DOLI_VVIB = :DOLI_VVIB, DOLI_PRIVAT_ID = :DOLI_PRIVAT_ID, DOLI_RAD = :DOLI_RAD, DOLI_ANT = :DOLI_ANT
  WHERE DOLI_NPP = :DOLI_NPP;
END^

-- One resident onto a share (0: on no share of the account).
CREATE PROCEDURE T_GILEC_U_DOLI (GILEC_NPP INTEGER, GILEC_DOLI_ID INTEGER)
AS
BEGIN
  UPDATE T_GILEC SET GILEC_DOLI_ID = :GILEC_DOLI_ID WHERE GILEC_NPP = :GILEC_NPP;
END^

-- The residents of a deleted share stay on the account, on no share.
CREATE PROCEDURE T_GILEC_U_DELDOLI (DOLI_ID INTEGER)
AS
BEGIN
  UPDATE T_GILEC SET GILEC_DOLI_ID = 0 WHERE GILEC_DOLI_ID = :DOLI_ID;
END^

-- The account's number of rooms is the number of its rows of rooms, which
-- the account's consistency check compares with.
CREATE PROCEDURE INSERT_LS_KOMLS (NOMLS_ID INTEGER)
AS
BEGIN
  UPDATE T_LS SET LS_KOMLS = (SELECT COUNT(*) FROM T_NUMLS_KOMNAT WHERE NUMLS_KOMNAT_NOMLS_ID = :NOMLS_ID)
  WHERE LS_NPP = :NOMLS_ID;
END^

CREATE PROCEDURE T_OTBORLS_REPORT_D_ALL (OTBORLS_REPORT_USER_ID INTEGER)
AS
BEGIN
  DELETE FROM T_OTBORLS_REPORT WHERE OTBORLS_REPORT_USER_ID = :OTBORLS_REPORT_USER_ID;
END^

SET TERM ; ^
