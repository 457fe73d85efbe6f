-- The book rows an import under way names. An import writes its whole file
-- in one long transaction and holds no lock on the book rows its rows name:
-- a lock that long would keep every other user's save naming the same row
-- waiting for the file. Before it writes a row naming a book row, it claims
-- that row here in a short transaction of its own, committed at once, so
-- that every user sees it; a checked delete of the book row
-- (usage::deleteUnlessUsed) is refused while a claim of a live run names
-- it. Other writers never read the claims. The import takes its claims
-- away when it ends; the claim of a run that is gone (PROGRAM_RUN_ALIVE,
-- the run's session stamp) counts for nothing and is cleared by the next
-- claimer or delete. No column here names a book by the naming rule: a
-- claim is no use of the row.
CREATE TABLE T_BOOK_CLAIM (
  BOOK_CLAIM_NPP INTEGER NOT NULL PRIMARY KEY,
  BOOK_CLAIM_BOOK VARCHAR(31) NOT NULL,
  BOOK_CLAIM_KEY BIGINT NOT NULL,
  BOOK_CLAIM_RUN VARCHAR(40),
  BOOK_CLAIM_DB_USER VARCHAR(63),
  BOOK_CLAIM_USER_NAME VARCHAR(150),
  BOOK_CLAIM_COMMAND VARCHAR(250),
  BOOK_CLAIM_SINCE TIMESTAMP
);

CREATE INDEX T_BOOK_CLAIM_ROW ON T_BOOK_CLAIM (BOOK_CLAIM_BOOK, BOOK_CLAIM_KEY);
