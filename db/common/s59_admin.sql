-- The program version mark of the benefit books, kept in both databases; the
-- administrator resets it to the one row (1,1).
CREATE TABLE S_LG_OTHER (
  LG_OTHER_ID INTEGER,
  LG_OTHER_DOPLGDLA_ID INTEGER
);
INSERT INTO S_LG_OTHER (LG_OTHER_ID, LG_OTHER_DOPLGDLA_ID) VALUES (1, 1);
