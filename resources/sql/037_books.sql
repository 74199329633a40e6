-- The second book switch

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('books.second', '0');

-- The second book's corrections, permanent once written, and the years it has closed

CREATE TABLE book_adjustments (
    id INTEGER PRIMARY KEY,
    doc_date TEXT NOT NULL CHECK (doc_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
    debit_code TEXT NOT NULL REFERENCES accounts (code),
    credit_code TEXT NOT NULL REFERENCES accounts (code),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    note TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL DEFAULT 'adjust' CHECK (kind IN ('adjust', 'closing')),
    reverses INTEGER REFERENCES book_adjustments (id),
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    CHECK (debit_code <> credit_code)
);

CREATE INDEX book_adjustments_date ON book_adjustments (doc_date);

-- a correction is reversed at most once
CREATE UNIQUE INDEX book_adjustments_reverses ON book_adjustments (reverses) WHERE reverses IS NOT NULL;

-- a wrong correction is answered by a reversing one, never by editing or deleting it
CREATE TRIGGER book_adjustments_no_update
BEFORE UPDATE ON book_adjustments
BEGIN
    SELECT RAISE(ABORT, 'Корекция във втората книга не се променя; сторнирайте я.');
END;

CREATE TRIGGER book_adjustments_no_delete
BEFORE DELETE ON book_adjustments
BEGIN
    SELECT RAISE(ABORT, 'Корекция във втората книга не се изтрива; сторнирайте я.');
END;

-- a closing in the second book is final: no operation removes a row
CREATE TABLE book_years (
    year INTEGER PRIMARY KEY,
    closed_on TEXT NOT NULL,
    closed_by TEXT
);
