-- A bank's new repayment plan, entered after an early repayment or a new agreement, replaces the instalments
-- without a document from a date. What it replaced is kept, so that a day before the change still reads the
-- plan as it stood then and a balance sheet already drawn up keeps its split within and beyond a year.
CREATE TABLE loan_plan_changes (
    id INTEGER PRIMARY KEY,
    loan_id INTEGER NOT NULL REFERENCES loans (id) ON DELETE CASCADE,
    from_date TEXT NOT NULL,
    from_no INTEGER NOT NULL CHECK (from_no >= 1),
    entered_by TEXT NOT NULL,
    entered_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'))
);

CREATE INDEX loan_plan_changes_loan ON loan_plan_changes (loan_id, from_date);

CREATE TABLE loan_replaced_instalments (
    change_id INTEGER NOT NULL REFERENCES loan_plan_changes (id) ON DELETE CASCADE,
    no INTEGER NOT NULL,
    due_date TEXT NOT NULL,
    principal_cents INTEGER NOT NULL,
    interest_cents INTEGER NOT NULL,
    PRIMARY KEY (change_id, no)
);
