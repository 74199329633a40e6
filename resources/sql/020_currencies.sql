-- Currency columns of documents, item lines, opening items and settlements; currency settings and features

-- NULL currency = euro
ALTER TABLE documents ADD COLUMN currency TEXT;
ALTER TABLE documents ADD COLUMN fx_rate_micros INTEGER;
ALTER TABLE documents ADD COLUMN fx_base_cents INTEGER;
ALTER TABLE documents ADD COLUMN fx_vat_cents INTEGER;

ALTER TABLE document_lines ADD COLUMN fx_base_cents INTEGER;
ALTER TABLE document_lines ADD COLUMN fx_vat_cents INTEGER;

ALTER TABLE open_items ADD COLUMN currency TEXT;
ALTER TABLE open_items ADD COLUMN fx_amount_cents INTEGER;

-- NULL for items in euro
ALTER TABLE settlements ADD COLUMN fx_amount_cents INTEGER;

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('fx.gain_account', '724'),
    ('fx.loss_account', '624'),
    ('report.currency2', 'BGN');

-- the ledger account of a bank or cash account in another currency keeps the amounts in that currency
INSERT OR IGNORE INTO account_features (account_code, feature, required)
    SELECT DISTINCT c.account_code, 'currency', 0
    FROM cash_accounts c
    JOIN accounts a ON a.code = c.account_code
    WHERE c.currency <> 'EUR';

-- The currency and the language of a partner's documents

-- NULL: the partner's documents are in euro.
ALTER TABLE partners ADD COLUMN currency TEXT;
-- 'en' prints sales invoices with Bulgarian and English labels.
ALTER TABLE partners ADD COLUMN language TEXT NOT NULL DEFAULT 'bg';

-- Currency nomenclature and the period-end revaluations of open items in a currency

-- EUR is the ledger's currency and BGN has a fixed rate: neither is a row
CREATE TABLE currencies (
    code TEXT PRIMARY KEY CHECK (length(code) = 3),
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

INSERT INTO currencies (code, name) VALUES
    ('USD', 'Щатски долар'),
    ('GBP', 'Британска лира'),
    ('CHF', 'Швейцарски франк'),
    ('RON', 'Румънска лея'),
    ('TRY', 'Турска лира'),
    ('PLN', 'Полска злота'),
    ('CZK', 'Чешка крона'),
    ('HUF', 'Унгарски форинт'),
    ('SEK', 'Шведска крона'),
    ('NOK', 'Норвежка крона'),
    ('DKK', 'Датска крона'),
    ('JPY', 'Японска йена'),
    ('CNY', 'Китайски юан'),
    ('CAD', 'Канадски долар'),
    ('AUD', 'Австралийски долар');

-- amount_cents is the change of the item's euro value; rows of a deleted draft go with it
CREATE TABLE fx_revaluations (
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    item_key TEXT NOT NULL,
    as_of TEXT NOT NULL,
    rate_micros INTEGER NOT NULL,
    amount_cents INTEGER NOT NULL
);

CREATE INDEX fx_revaluations_item ON fx_revaluations (item_key);
