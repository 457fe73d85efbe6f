-- The share of a resident is looked up by its owner (the resident's card,
-- the family file for the city subsidy centre, the error search): without
-- an index each lookup read every share of the base.
CREATE INDEX T_DOLI_GILEC ON T_DOLI (DOLI_GILEC_ID);
