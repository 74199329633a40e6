-- Posting rules with the two bank-fee rules, and the retired two-factor switch

CREATE TABLE posting_rules (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('partner', 'bank_text')),
    match TEXT NOT NULL CHECK (match <> ''),
    debit TEXT REFERENCES accounts (code),
    credit TEXT REFERENCES accounts (code),
    vat_rate_micros INTEGER,
    note TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1
);

-- bank fees and commissions go to 629 when the chart has it; the empty side is the bank account
INSERT INTO posting_rules (kind, match, debit, credit, note)
    SELECT 'bank_text', 'такс', '629', NULL, 'Банкови такси'
    WHERE EXISTS (SELECT 1 FROM accounts WHERE code = '629');

INSERT INTO posting_rules (kind, match, debit, credit, note)
    SELECT 'bank_text', 'комис', '629', NULL, 'Банкови комисиони'
    WHERE EXISTS (SELECT 1 FROM accounts WHERE code = '629');

DELETE FROM settings WHERE key = 'two_factor';

-- Passwords and the last sign-in of users, the last VIES check of partners

-- A NULL hash means the user has no password; each hash keeps its own salt and iteration count
-- so that a later change of the count does not lock out older passwords.
ALTER TABLE users ADD COLUMN password_hash TEXT;
ALTER TABLE users ADD COLUMN password_salt TEXT;
ALTER TABLE users ADD COLUMN password_iterations INTEGER;
ALTER TABLE users ADD COLUMN password_changed_at TEXT;
ALTER TABLE users ADD COLUMN last_login TEXT;

-- The result of the last recorded check; cleared when the partner's VAT number changes.
ALTER TABLE partners ADD COLUMN vies_status TEXT;
ALTER TABLE partners ADD COLUMN vies_name TEXT;
ALTER TABLE partners ADD COLUMN vies_checked_at TEXT;
