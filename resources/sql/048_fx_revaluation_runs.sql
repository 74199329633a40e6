-- One row per revaluation document, also when it restates only bank and cash
-- balances and so has no row in fx_revaluations: the order of revaluations and
-- a forgotten draft are read from here.
CREATE TABLE fx_revaluation_runs (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    as_of TEXT NOT NULL
);

CREATE INDEX fx_revaluation_runs_as_of ON fx_revaluation_runs (as_of);

INSERT INTO fx_revaluation_runs (document_id, as_of)
    SELECT document_id, MAX(as_of) FROM fx_revaluations GROUP BY document_id;
