-- Interest of a loan accrued at a month's end, before the instalment that pays it

-- One row per instalment and month of a month-end order; deleting a draft order reopens the month,
-- and a reversed order no longer counts.
CREATE TABLE loan_accruals (
    id INTEGER PRIMARY KEY,
    loan_id INTEGER NOT NULL REFERENCES loans (id) ON DELETE CASCADE,
    no INTEGER NOT NULL,
    period TEXT NOT NULL,
    amount_cents INTEGER NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE
);

CREATE INDEX loan_accruals_loan ON loan_accruals (loan_id, no);
CREATE INDEX loan_accruals_document ON loan_accruals (document_id);

-- The accrued interest an instalment's payment cleared instead of booking it again
ALTER TABLE loan_schedule ADD COLUMN accrued_cents INTEGER NOT NULL DEFAULT 0;
