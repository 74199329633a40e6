-- What the reversal of a change of the value of goods took back from the cost of each issue that had
-- carried part of it

-- Delivery costs or a write-down reversed after some of the goods left take the share of those goods
-- back off the accounts their cost went to. An issue reversed afterwards brings its units back net of
-- that share and takes it back off those accounts in turn, so the reversal names what it changed per
-- issue: the receipt whose goods carried the share (NULL for the item's or a lot's stock as a whole),
-- the account, and the change to the issue's cost (minus the share the issue had carried).
CREATE TABLE stock_issue_corrections (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    issue_document_id INTEGER NOT NULL REFERENCES documents (id),
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    move_id INTEGER,
    lot_id INTEGER,
    kind TEXT NOT NULL CHECK (kind IN ('landed', 'impairment')),
    account TEXT NOT NULL,
    value_cents INTEGER NOT NULL
);

CREATE INDEX stock_issue_corrections_issue ON stock_issue_corrections (issue_document_id);
