-- From version 9 to 10 (main and calculation databases, month archives): a
-- session and the recalculation lock belong to the program's run (its token,
-- which every attachment of the run carries), not to the attachment that
-- made them; the rebuilds of amounts due under way announce themselves to a
-- run that takes the lock.
ALTER TABLE T_USERSSESION ADD USERSSESION_RUN VARCHAR(40);
ALTER TABLE T_USERSSESION ADD USERSSESION_DB_USER VARCHAR(63);
ALTER TABLE T_RECALC_LOCK ADD LOCK_RUN VARCHAR(40);

CREATE TABLE T_REBUILD_ACTIVE (
  REBUILD_ACTIVE_TX BIGINT NOT NULL,
  REBUILD_ACTIVE_RUN VARCHAR(40)
);

INSERT INTO S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS)
  VALUES (0, 'T_REBUILD_ACTIVE', 'Пересчеты сумм к оплате, идущие сейчас');
