-- setup_admin: the currency and the language of a partner's documents

-- NULL: the partner's documents are in euro.
ALTER TABLE partners ADD COLUMN currency TEXT;
-- 'en' prints sales invoices with Bulgarian and English labels.
ALTER TABLE partners ADD COLUMN language TEXT NOT NULL DEFAULT 'bg';

-- reports_assets: currency nomenclature and the period-end revaluations of open items in a currency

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
