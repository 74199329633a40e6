-- The read-only views for business-intelligence tools

-- These five views are the published interface for BI tools: their names and columns change only with
-- a note in a new version, while the tables behind them may change freely. Amounts are euros and
-- quantities and prices plain numbers (REAL); texts that may be NULL come out as ''.

-- Posted entry lines; the partner of a line is its own, else its document's.
CREATE VIEW bi_ledger AS
SELECT
    l.entry_id AS entry_id,
    l.document_id AS document_id,
    l.doc_date AS date,
    CAST(substr(l.doc_date, 1, 4) AS INTEGER) AS year,
    CAST(substr(l.doc_date, 6, 2) AS INTEGER) AS month,
    l.type_code AS document_type,
    COALESCE(l.number, '') AS document_number,
    l.basis AS basis,
    COALESCE(p.name, l.partner_label, '') AS partner,
    COALESCE(p.eik, '') AS partner_eik,
    l.debit_code AS debit_account,
    COALESCE(da.name, '') AS debit_name,
    l.credit_code AS credit_account,
    COALESCE(ca.name, '') AS credit_name,
    l.amount_cents / 100.0 AS amount,
    COALESCE(l.note, '') AS note,
    COALESCE(l.quantity_micros, 0) / 1000000.0 AS quantity,
    COALESCE(l.unit, '') AS unit,
    COALESCE(l.currency, '') AS currency,
    COALESCE(l.fx_amount_cents, 0) / 100.0 AS currency_amount
FROM ledger_lines l
LEFT JOIN partners p ON p.id = l.partner_id
LEFT JOIN accounts da ON da.code = l.debit_code
LEFT JOIN accounts ca ON ca.code = l.credit_code;

-- Each posted line counts once on its debit account and once on its credit account.
CREATE VIEW bi_account_months AS
SELECT
    t.year AS year,
    t.month AS month,
    a.code AS account,
    a.name AS name,
    a.kind AS kind,
    SUM(t.debit_cents) / 100.0 AS debit,
    SUM(t.credit_cents) / 100.0 AS credit
FROM (
    SELECT
        CAST(substr(doc_date, 1, 4) AS INTEGER) AS year,
        CAST(substr(doc_date, 6, 2) AS INTEGER) AS month,
        debit_code AS code,
        amount_cents AS debit_cents,
        0 AS credit_cents
    FROM ledger_lines
    UNION ALL
    SELECT
        CAST(substr(doc_date, 1, 4) AS INTEGER),
        CAST(substr(doc_date, 6, 2) AS INTEGER),
        credit_code,
        0,
        amount_cents
    FROM ledger_lines
) t
JOIN accounts a ON a.code = t.code
GROUP BY t.year, t.month, a.code;

-- Every document, drafts and stornos included.
CREATE VIEW bi_documents AS
SELECT
    d.id AS id,
    d.type_code AS type,
    COALESCE(d.number, '') AS number,
    d.doc_date AS date,
    d.status AS status,
    d.kind AS kind,
    COALESCE(p.name, d.partner_label, '') AS partner,
    COALESCE(p.eik, '') AS partner_eik,
    d.basis AS basis,
    COALESCE(d.vat_base_cents, 0) / 100.0 AS vat_base,
    COALESCE(d.vat_amount_cents, 0) / 100.0 AS vat,
    COALESCE(d.due_date, '') AS due_date,
    d.paid AS paid,
    COALESCE((SELECT SUM(e.amount_cents) FROM entries e WHERE e.document_id = d.id), 0) / 100.0 AS entries_total
FROM documents d
LEFT JOIN partners p ON p.id = d.partner_id;

CREATE VIEW bi_partners AS
SELECT
    id,
    name,
    COALESCE(role, '') AS role,
    COALESCE(eik, '') AS eik,
    COALESCE(vat_number, '') AS vat_number,
    COALESCE(city, '') AS city,
    COALESCE(country, '') AS country,
    active
FROM partners;

-- Item lines of posted invoices, notes and protocols.
CREATE VIEW bi_invoice_lines AS
SELECT
    d.id AS document_id,
    d.type_code AS type,
    COALESCE(d.number, '') AS number,
    d.doc_date AS date,
    d.kind AS kind,
    COALESCE(p.name, '') AS partner,
    COALESCE(i.code, '') AS item_code,
    dl.description AS description,
    dl.quantity_micros / 1000000.0 AS quantity,
    COALESCE(dl.unit, '') AS unit,
    dl.price_micros / 1000000.0 AS price,
    dl.base_cents / 100.0 AS base,
    dl.vat_cents / 100.0 AS vat
FROM document_lines dl
JOIN documents d ON d.id = dl.document_id AND d.status = 'posted'
LEFT JOIN partners p ON p.id = d.partner_id
LEFT JOIN stock_items i ON i.id = dl.item_id;
