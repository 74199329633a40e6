-- The ledger columns of the VAT deals, further deals, the VAT entries of documents and the filed VAT periods

-- A ledger column of NULL or 0 means the deal is not reported in that ledger.
ALTER TABLE vat_deals ADD COLUMN side TEXT NOT NULL DEFAULT 'sale';
ALTER TABLE vat_deals ADD COLUMN sale_base INTEGER;
ALTER TABLE vat_deals ADD COLUMN sale_vat INTEGER;
ALTER TABLE vat_deals ADD COLUMN purchase_base INTEGER;
ALTER TABLE vat_deals ADD COLUMN purchase_vat INTEGER;
ALTER TABLE vat_deals ADD COLUMN in_total INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vat_deals ADD COLUMN no_credit INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vat_deals ADD COLUMN vies TEXT NOT NULL DEFAULT '';
ALTER TABLE vat_deals ADD COLUMN basis TEXT NOT NULL DEFAULT '';
ALTER TABLE vat_deals ADD COLUMN sort INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vat_deals ADD COLUMN active INTEGER NOT NULL DEFAULT 1;

-- The nine oldest deals get their full names, ledger columns and legal basis; their rates stay.
UPDATE vat_deals SET name = 'Облагаема доставка, 20 %', side = 'sale', sale_base = 11, sale_vat = 12, purchase_base = NULL, purchase_vat = NULL, in_total = 1, no_credit = 0, vies = '', sort = 10, reporting = 'Продажби к. 11 и 12', basis = 'ЗДДС, чл. 66, ал. 1' WHERE code = '20';
UPDATE vat_deals SET name = 'Облагаема доставка, 9 %', side = 'sale', sale_base = 17, sale_vat = 18, purchase_base = NULL, purchase_vat = NULL, in_total = 1, no_credit = 0, vies = '', sort = 20, reporting = 'Продажби к. 17 и 18', basis = 'ЗДДС, чл. 66, ал. 2' WHERE code = '09';
UPDATE vat_deals SET name = 'Вътреобщностна доставка на стоки', side = 'sale', sale_base = 20, sale_vat = NULL, purchase_base = NULL, purchase_vat = NULL, in_total = 1, no_credit = 0, vies = 'goods', sort = 30, reporting = 'Продажби к. 20 · VIES', basis = 'ЗДДС, чл. 53' WHERE code = 'ВОД';
UPDATE vat_deals SET name = 'Износ и други доставки с нулева ставка по глава трета', side = 'sale', sale_base = 19, sale_vat = NULL, purchase_base = NULL, purchase_vat = NULL, in_total = 1, no_credit = 0, vies = '', sort = 40, reporting = 'Продажби к. 19', basis = 'ЗДДС, глава трета' WHERE code = 'ИЗН';
UPDATE vat_deals SET name = 'Освободена доставка', side = 'sale', sale_base = 24, sale_vat = NULL, purchase_base = NULL, purchase_vat = NULL, in_total = 0, no_credit = 0, vies = '', sort = 80, reporting = 'Продажби к. 24', basis = 'ЗДДС, глава четвърта' WHERE code = 'ОСВ';
UPDATE vat_deals SET name = 'Вътреобщностно придобиване', side = 'both', sale_base = 13, sale_vat = 15, purchase_base = 10, purchase_vat = 11, in_total = 1, no_credit = 0, vies = '', sort = 110, reporting = 'Протокол по чл. 117 · продажби к. 13 и 15, покупки к. 10 и 11', basis = 'ЗДДС, чл. 84' WHERE code = 'ВОП';
UPDATE vat_deals SET name = 'Получена доставка с обратно начисляване', side = 'both', sale_base = 14, sale_vat = 15, purchase_base = 10, purchase_vat = 11, in_total = 1, no_credit = 0, vies = '', sort = 120, reporting = 'Протокол по чл. 117 · продажби к. 14 и 15, покупки к. 10 и 11', basis = 'ЗДДС, чл. 82, ал. 2-6' WHERE code = 'ОН';
UPDATE vat_deals SET name = 'Покупка с право на пълен данъчен кредит', side = 'purchase', sale_base = NULL, sale_vat = NULL, purchase_base = 10, purchase_vat = 11, in_total = 0, no_credit = 0, vies = '', sort = 210, reporting = 'Покупки к. 10 и 11', basis = 'ЗДДС, чл. 69' WHERE code = 'ПДК';
UPDATE vat_deals SET name = 'Покупка без право на данъчен кредит или без данък', side = 'purchase', sale_base = NULL, sale_vat = NULL, purchase_base = 9, purchase_vat = NULL, in_total = 0, no_credit = 1, vies = '', sort = 230, reporting = 'Покупки к. 9', basis = 'ЗДДС, чл. 70' WHERE code = 'БДК';

INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis) VALUES
    ('Д140', 'Доставка по чл. 140, 146 и 173', 0, 'sale', 21, NULL, NULL, NULL, 1, 0, '', 50, 'Продажби к. 21', 'ЗДДС, чл. 140, 146, 173'),
    ('У21', 'Услуга по чл. 21, ал. 2 с място на изпълнение в друга държава членка', NULL, 'sale', 22, NULL, NULL, NULL, 0, 0, 'services', 60, 'Продажби к. 22 · VIES', 'ЗДДС, чл. 21, ал. 2'),
    ('Д69', 'Доставка с място на изпълнение извън страната', NULL, 'sale', 23, NULL, NULL, NULL, 0, 0, '', 70, 'Продажби к. 23', 'ЗДДС, чл. 69, ал. 2'),
    ('ТРИ', 'Доставка като посредник в тристранна операция', NULL, 'sale', 25, NULL, NULL, NULL, 0, 0, 'triangular', 90, 'Продажби к. 25 · VIES', 'ЗДДС, чл. 15'),
    ('ЧДК', 'Покупка с право на частичен данъчен кредит', 20000000, 'purchase', NULL, NULL, 12, 13, 0, 0, '', 220, 'Покупки к. 12 и 13', 'ЗДДС, чл. 73'),
    ('ТРП', 'Придобиване от посредник в тристранна операция', NULL, 'purchase', NULL, NULL, 15, NULL, 0, 0, '', 240, 'Покупки к. 15', 'ЗДДС, чл. 15');

-- What a document reports for VAT, one row per deal, kept apart from its entry lines.
CREATE TABLE vat_entries (
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    deal_code TEXT NOT NULL REFERENCES vat_deals (code),
    base_cents INTEGER NOT NULL,
    vat_cents INTEGER NOT NULL DEFAULT 0,
    rate_micros INTEGER NOT NULL DEFAULT 0,
    period TEXT NOT NULL CHECK (period GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'),
    source TEXT NOT NULL DEFAULT 'auto' CHECK (source IN ('auto', 'user'))
);

CREATE INDEX vat_entries_document ON vat_entries (document_id);

CREATE INDEX vat_entries_period ON vat_entries (period);

-- Unfiling a month clears filed_at and keeps the row.
CREATE TABLE vat_periods (
    year INTEGER NOT NULL,
    month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
    filed_at TEXT,
    filed_by TEXT,
    PRIMARY KEY (year, month)
);

-- The filed months in the same text form as vat_entries.period, so the two compare directly.
CREATE VIEW vat_filed_months AS
    SELECT printf('%04d-%02d', year, month) AS ym
    FROM vat_periods
    WHERE filed_at IS NOT NULL;

-- Documents from before the VAT entries existed report through one automatic entry each,
-- its deal guessed from the document's kind, rate and partner country.
INSERT INTO vat_entries (document_id, deal_code, base_cents, vat_cents, rate_micros, period, source)
SELECT
    d.id,
    CASE
        WHEN d.kind = 'vop' THEN 'ВОП'
        WHEN d.kind = 'buy' THEN CASE WHEN COALESCE(d.vat_amount_cents, 0) = 0 THEN 'БДК' ELSE 'ПДК' END
        WHEN d.rate = 20000000 THEN '20'
        WHEN d.rate = 9000000 THEN '09'
        WHEN d.country <> 'BG'
            AND d.country IN ('AT', 'BE', 'CY', 'CZ', 'DE', 'DK', 'EE', 'EL', 'GR', 'ES', 'FI', 'FR', 'HR', 'HU', 'IE', 'IT', 'LT', 'LU', 'LV', 'MT', 'NL', 'PL', 'PT', 'RO', 'SE', 'SI', 'SK')
            THEN 'ВОД'
        ELSE 'ИЗН'
    END,
    d.vat_base_cents,
    COALESCE(d.vat_amount_cents, 0),
    d.rate,
    substr(d.doc_date, 1, 7),
    'auto'
FROM (
    SELECT
        x.id,
        x.kind,
        x.doc_date,
        x.vat_base_cents,
        x.vat_amount_cents,
        upper(COALESCE(p.country, 'BG')) AS country,
        CASE
            WHEN x.vat_rate_micros IS NOT NULL THEN x.vat_rate_micros
            WHEN x.vat_base_cents = 0 THEN 0
            ELSE CAST(ROUND(ABS(COALESCE(x.vat_amount_cents, 0)) * 100.0 / ABS(x.vat_base_cents)) AS INTEGER) * 1000000
        END AS rate
    FROM documents x
    LEFT JOIN partners p ON p.id = x.partner_id
    WHERE x.vat_base_cents IS NOT NULL
        AND x.kind IN ('sell', 'buy', 'vop')
) d
ORDER BY d.id;

-- The last line of defence behind the services: a posted document's VAT amounts are fixed,
-- and nothing of it changes once its month has been filed with the revenue agency.
CREATE TRIGGER vat_entries_posted_amounts
BEFORE UPDATE OF document_id, base_cents, vat_cents, rate_micros ON vat_entries
WHEN (SELECT status FROM documents WHERE id = OLD.document_id) = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Сумите по ДДС на осчетоводен документ не могат да бъдат променяни.');
END;

CREATE TRIGGER vat_entries_filed_update
BEFORE UPDATE ON vat_entries
WHEN (SELECT status FROM documents WHERE id = OLD.document_id) = 'posted'
    AND (OLD.period IN (SELECT ym FROM vat_filed_months) OR NEW.period IN (SELECT ym FROM vat_filed_months))
BEGIN
    SELECT RAISE(ABORT, 'Данъчният период е подаден в НАП.');
END;

CREATE TRIGGER vat_entries_posted_delete
BEFORE DELETE ON vat_entries
WHEN (SELECT status FROM documents WHERE id = OLD.document_id) = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Записите по ДДС на осчетоводен документ не могат да бъдат изтривани.');
END;

CREATE TRIGGER vat_entries_filed_insert
BEFORE INSERT ON vat_entries
WHEN (SELECT status FROM documents WHERE id = NEW.document_id) = 'posted'
    AND NEW.period IN (SELECT ym FROM vat_filed_months)
BEGIN
    SELECT RAISE(ABORT, 'Данъчният период е подаден в НАП.');
END;
