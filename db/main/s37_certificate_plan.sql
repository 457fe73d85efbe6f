-- The month plan of a certificate is read, replaced and deleted by its
-- certificate.
CREATE INDEX T_SPRAVKI_RASHET_SPRAVKI ON T_SPRAVKI_RASHET (SPRAVKI_RASHET_SPRAVKI_ID);
