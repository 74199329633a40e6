-- The cash desk switches

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('cash.block_negative', '1'),
    ('cash.block_limit', '1');

-- Bank accounts, cash desks and card accounts; the budget accounts of the revenue agency and the payments to them

-- Each money account has its own ledger account, so its balance is that account's balance.
CREATE TABLE cash_accounts (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('bank', 'cash', 'pos')),
    name TEXT NOT NULL,
    account_code TEXT NOT NULL UNIQUE REFERENCES accounts (code),
    currency TEXT NOT NULL DEFAULT 'EUR',
    iban TEXT,
    bic TEXT,
    bank_name TEXT,
    cash_limit_cents INTEGER,
    fee_account TEXT REFERENCES accounts (code),
    settle_account_id INTEGER REFERENCES cash_accounts (id),
    is_default INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
);

-- Accounts without an IBAN may be many; an IBAN belongs to one account only.
CREATE UNIQUE INDEX cash_accounts_iban ON cash_accounts (iban) WHERE iban IS NOT NULL;

-- The bank accounts registered so far become bank accounts here; the one with the first IBAN
-- is the default. A row that would break a uniqueness rule is left out.
INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, iban, bic, is_default)
SELECT
    'bank',
    COALESCE(NULLIF(trim(b.name), ''), a.name, b.account_code),
    b.account_code,
    NULLIF(upper(replace(b.iban, ' ', '')), ''),
    NULLIF(upper(trim(b.bic)), ''),
    CASE WHEN b.id = (SELECT f.id FROM bank_accounts f ORDER BY f.account_code, f.iban LIMIT 1) THEN 1 ELSE 0 END
FROM bank_accounts b
LEFT JOIN accounts a ON a.code = b.account_code
ORDER BY b.account_code, b.iban;

INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, is_default)
SELECT 'cash', name, code, 1
FROM accounts
WHERE code = '501' AND kind <> 'group';

CREATE TABLE budget_accounts (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    payee TEXT NOT NULL DEFAULT 'НАП',
    iban TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT '',
    sort INTEGER NOT NULL DEFAULT 0
);

INSERT INTO budget_accounts (code, name, iban, source, sort) VALUES
    ('tax', 'Данъци (приходи на централния бюджет)', 'BG88BNBG96618000195001', 'по списъка на банковите сметки на НАП, в сила от 02.10.2023', 10),
    ('doo', 'Вноски за държавно обществено осигуряване (ДОО)', 'BG97BNBG96618000112001', 'по списъка на банковите сметки на НАП, в сила от 02.10.2023', 20),
    ('health', 'Вноски за здравно осигуряване', 'BG16BNBG96618000112101', 'по списъка на банковите сметки на НАП, в сила от 02.10.2023', 30),
    ('dzpo', 'Вноски за допълнително задължително пенсионно осигуряване (ДЗПО)', 'BG65BNBG96618000111801', 'по списъка на банковите сметки на НАП, в сила от 02.10.2023', 40);

-- A payment waits with exported_at NULL until the SEPA export writes it into a file.
CREATE TABLE budget_payments (
    id INTEGER PRIMARY KEY,
    account_code TEXT NOT NULL REFERENCES budget_accounts (code),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    basis TEXT NOT NULL,
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    exported_at TEXT
);
