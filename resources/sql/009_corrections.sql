-- Prior-period corrections

-- the correcting document is an ordinary memorial order; its draft takes the row with it
CREATE TABLE corrections (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    period TEXT NOT NULL CHECK (period GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'),
    reason TEXT NOT NULL DEFAULT ''
);

CREATE INDEX corrections_period ON corrections (period);

-- The e-mail address of partners

ALTER TABLE partners ADD COLUMN email TEXT;
