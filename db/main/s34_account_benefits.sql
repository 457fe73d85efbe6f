-- Money received for a benefit of the book as a whole (not per account):
-- the amount, the month it pays for (0 = January, -1 when none was chosen),
-- the payment order and the payer, in the order T_OPLLG_I takes them. The
-- register holds the open period only: the month change empties it.
CREATE TABLE T_OPLLG (
  OPLLG_NPP INTEGER NOT NULL PRIMARY KEY,
  OPLLG_LG_ID INTEGER DEFAULT -1,
  OPLLG_OPLAT NUMERIC(18,2) DEFAULT 0,
  OPLLG_MONTH INTEGER DEFAULT -1,
  OPLLG_YEAR INTEGER DEFAULT 0,
  OPLLG_PLATNOMER VARCHAR(30),
  OPLLG_PLATDATE DATE,
  OPLLG_PLATKEM VARCHAR(150)
);

CREATE INDEX T_OPLLG_LG ON T_OPLLG (OPLLG_LG_ID);

SET TERM ^ ;

CREATE PROCEDURE T_OPLLG_DALL
AS
BEGIN
  DELETE FROM T_OPLLG;
END^

SET TERM ; ^
