-- What each open item still asks and what each partner's accounts hold, kept where every change writes them.
-- Every reader of open items (the notices, the ageing, reminders and confirmations, the bank's matching)
-- would otherwise sum each invoice's notes and payments, and each partner's entries, again. The triggers
-- below work a changed item out afresh from the views that hold the rule, so the kept row is always what
-- the views give; the integrity check compares the two and names any row that differs.

-- An item as the documents, notes, payments and revaluations make it: a posted invoice, note or protocol
-- with a VAT base that is neither a storno nor a note lowering an invoice. Its amount is what it says less
-- what it says was paid before it, with the notes lowering it that no storno cancelled and, for an item
-- in a currency, the revaluations of posted documents not reversed. A payment counts once posted and not
-- reversed by a storno; a draft payment's part is pending.
CREATE VIEW invoice_items_worked AS
SELECT d.id AS document_id,
       d.type_code AS type_code,
       COALESCE(d.number, '') AS number,
       CASE WHEN d.kind = 'sell' THEN 'R' ELSE 'P' END AS side,
       COALESCE(d.partner_id, 0) AS partner_id,
       d.doc_date AS doc_date,
       d.due_date AS due_date,
       COALESCE(d.currency, '') AS currency,
       CASE WHEN d.kind = 'vop' THEN d.vat_base_cents ELSE d.vat_base_cents + COALESCE(d.vat_amount_cents, 0) END
           - COALESCE(d.prepaid_cents, 0)
           + COALESCE((SELECT SUM(COALESCE(n.vat_base_cents, 0)
                                  + CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.vat_amount_cents, 0) END)
                       FROM documents n
                       WHERE n.related_doc_id = d.id AND n.status = 'posted'
                         AND (n.type_code IN ('КИ', 'КИП') OR (n.type_code = 'ПР' AND n.vat_base_cents < 0))
                         AND NOT EXISTS (SELECT 1 FROM documents nr WHERE nr.storno_of = n.id)), 0)
           + CASE WHEN COALESCE(d.currency, '') = '' THEN 0
                  ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                                 WHERE f.item_key = 'doc:' || d.id AND p.status = 'posted'
                                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS amount_cents,
       CASE WHEN d.currency IS NULL THEN 0
            WHEN d.kind = 'vop' THEN COALESCE(d.fx_base_cents, 0)
            ELSE COALESCE(d.fx_base_cents, 0) + COALESCE(d.fx_vat_cents, 0) END
           - COALESCE(d.fx_prepaid_cents, 0)
           + COALESCE((SELECT SUM(COALESCE(n.fx_base_cents, 0)
                                  + CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.fx_vat_cents, 0) END)
                       FROM documents n
                       WHERE n.related_doc_id = d.id AND n.status = 'posted'
                         AND (n.type_code IN ('КИ', 'КИП') OR (n.type_code = 'ПР' AND n.vat_base_cents < 0))
                         AND NOT EXISTS (SELECT 1 FROM documents nr WHERE nr.storno_of = n.id)), 0)
           AS fx_amount_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.invoice_doc_id = d.id AND p.status = 'posted'
                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) AS paid_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.invoice_doc_id = d.id AND p.status <> 'posted'), 0) AS pending_cents,
       CASE WHEN COALESCE(d.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(COALESCE(s.fx_amount_cents, 0)) FROM settlements s
                           JOIN documents p ON p.id = s.payment_doc_id
                           WHERE s.invoice_doc_id = d.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS fx_paid_cents,
       CASE WHEN COALESCE(d.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                           WHERE f.item_key = 'doc:' || d.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS revaluation_cents,
       EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) AS reversed
FROM documents d
WHERE d.status = 'posted' AND d.storno_of IS NULL AND d.vat_base_cents IS NOT NULL AND d.kind IN ('sell', 'buy', 'vop')
  AND NOT (d.type_code IN ('КИ', 'КИП') AND d.related_doc_id IS NOT NULL)
  AND NOT (d.type_code = 'ПР' AND d.related_doc_id IS NOT NULL AND d.vat_base_cents < 0);

-- An item carried from before the company's first period: on 41 a receivable, else a payable.
CREATE VIEW opening_items_worked AS
SELECT o.id AS open_item_id,
       '' AS type_code,
       o.number AS number,
       CASE WHEN substr(o.account_code, 1, 2) = '41' THEN 'R' ELSE 'P' END AS side,
       o.partner_id AS partner_id,
       o.doc_date AS doc_date,
       o.due_date AS due_date,
       COALESCE(o.currency, '') AS currency,
       o.amount_cents
           + CASE WHEN COALESCE(o.currency, '') = '' THEN 0
                  ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                                 WHERE f.item_key = 'item:' || o.id AND p.status = 'posted'
                                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS amount_cents,
       COALESCE(o.fx_amount_cents, 0) AS fx_amount_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.open_item_id = o.id AND p.status = 'posted'
                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) AS paid_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.open_item_id = o.id AND p.status <> 'posted'), 0) AS pending_cents,
       CASE WHEN COALESCE(o.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(COALESCE(s.fx_amount_cents, 0)) FROM settlements s
                           JOIN documents p ON p.id = s.payment_doc_id
                           WHERE s.open_item_id = o.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS fx_paid_cents,
       CASE WHEN COALESCE(o.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                           WHERE f.item_key = 'item:' || o.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS revaluation_cents,
       0 AS reversed
FROM open_items o;

-- One row per item, as the views above give it; written only by the triggers below. The type and number of
-- a posted document are fixed, and an opening item's are written again with it: the readers need no other
-- table but the partners'.
CREATE TABLE item_balances (
    id INTEGER PRIMARY KEY,
    document_id INTEGER,
    open_item_id INTEGER,
    type_code TEXT NOT NULL,
    number TEXT NOT NULL,
    side TEXT NOT NULL CHECK (side IN ('R', 'P')),
    partner_id INTEGER NOT NULL,
    doc_date TEXT,
    due_date TEXT,
    currency TEXT NOT NULL,
    amount_cents INTEGER NOT NULL,
    fx_amount_cents INTEGER NOT NULL,
    paid_cents INTEGER NOT NULL,
    pending_cents INTEGER NOT NULL,
    fx_paid_cents INTEGER NOT NULL,
    revaluation_cents INTEGER NOT NULL,
    reversed INTEGER NOT NULL,
    CHECK ((document_id IS NULL) <> (open_item_id IS NULL))
);
CREATE UNIQUE INDEX item_balances_document ON item_balances (document_id) WHERE document_id IS NOT NULL;
CREATE UNIQUE INDEX item_balances_opening ON item_balances (open_item_id) WHERE open_item_id IS NOT NULL;
-- What falls due by a day among the items still open, by either count (in euro or in the currency).
CREATE INDEX item_balances_due ON item_balances (due_date, side, amount_cents, paid_cents, currency, fx_amount_cents,
                                                 fx_paid_cents, open_item_id, partner_id, reversed)
    WHERE reversed = 0 AND (paid_cents < amount_cents OR fx_paid_cents < fx_amount_cents);
CREATE INDEX item_balances_partner ON item_balances (partner_id, side);
-- The few items in a currency, which the revaluation at each month's end reads.
CREATE INDEX item_balances_foreign ON item_balances (side) WHERE currency <> '';

-- Each side of each entry line of a posted document on a partner's account (40 and 41), debit less
-- credit, with the day the line lowered the account when the document named nothing it paid: neither a
-- storno, nor a note to an invoice, nor a payment with its settlements.
CREATE VIEW partner_entry_sides AS
SELECT e.document_id AS document_id, COALESCE(e.partner_id, d.partner_id) AS partner_id, e.debit_code AS account_code,
       e.amount_cents AS amount_cents,
       CASE WHEN e.amount_cents < 0 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
           AS unnamed_day
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.debit_code >= '40' AND e.debit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL
UNION ALL
SELECT e.document_id, COALESCE(e.partner_id, d.partner_id), e.credit_code, -e.amount_cents,
       CASE WHEN e.amount_cents > 0 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.credit_code >= '40' AND e.credit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL;

CREATE VIEW partner_balances_worked AS
SELECT partner_id, account_code, SUM(amount_cents) AS balance_cents, MIN(unnamed_day) AS unnamed_from
FROM partner_entry_sides GROUP BY partner_id, account_code;

CREATE TABLE partner_balances (
    partner_id INTEGER NOT NULL,
    account_code TEXT NOT NULL,
    balance_cents INTEGER NOT NULL,
    unnamed_from TEXT,
    PRIMARY KEY (partner_id, account_code)
) WITHOUT ROWID;

-- The revaluations of one document, read when it is posted or reversed.
CREATE INDEX fx_revaluations_document ON fx_revaluations (document_id);

-- A document changes the items of: itself, the invoice it is a note to, the document it reverses (and
-- that one's invoice, payments and revaluations), and what it pays or revalues. Posted documents keep
-- their header, so a draft's edits touch nothing here but a storno's target.
CREATE TRIGGER item_balances_document_insert
AFTER INSERT ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' OR NEW.storno_of IS NOT NULL
BEGIN
    DELETE FROM item_balances WHERE document_id IN (
        SELECT NEW.id UNION ALL SELECT NEW.related_doc_id UNION ALL SELECT NEW.storno_of
        UNION ALL SELECT related_doc_id FROM documents WHERE id = NEW.storno_of
        UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of)
        UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
            WHERE document_id IN (NEW.id, NEW.storno_of) AND substr(item_key, 1, 4) = 'doc:');
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id IN (
            SELECT NEW.id UNION ALL SELECT NEW.related_doc_id UNION ALL SELECT NEW.storno_of
            UNION ALL SELECT related_doc_id FROM documents WHERE id = NEW.storno_of
            UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of)
            UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
                WHERE document_id IN (NEW.id, NEW.storno_of) AND substr(item_key, 1, 4) = 'doc:');
END;

CREATE TRIGGER item_balances_document_update
AFTER UPDATE ON documents
FOR EACH ROW
WHEN NEW.status IS NOT OLD.status OR NEW.storno_of IS NOT OLD.storno_of
    OR ((NEW.status = 'posted' OR OLD.status = 'posted')
        AND (NEW.id IS NOT OLD.id OR NEW.kind IS NOT OLD.kind OR NEW.type_code IS NOT OLD.type_code
             OR NEW.number IS NOT OLD.number
             OR NEW.related_doc_id IS NOT OLD.related_doc_id OR NEW.partner_id IS NOT OLD.partner_id
             OR NEW.doc_date IS NOT OLD.doc_date OR NEW.due_date IS NOT OLD.due_date
             OR NEW.vat_base_cents IS NOT OLD.vat_base_cents OR NEW.vat_amount_cents IS NOT OLD.vat_amount_cents
             OR NEW.prepaid_cents IS NOT OLD.prepaid_cents OR NEW.currency IS NOT OLD.currency
             OR NEW.fx_base_cents IS NOT OLD.fx_base_cents OR NEW.fx_vat_cents IS NOT OLD.fx_vat_cents
             OR NEW.fx_prepaid_cents IS NOT OLD.fx_prepaid_cents))
BEGIN
    DELETE FROM item_balances WHERE document_id IN (
        SELECT NEW.id UNION ALL SELECT NEW.related_doc_id UNION ALL SELECT NEW.storno_of
        UNION ALL SELECT related_doc_id FROM documents WHERE id = NEW.storno_of
        UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of)
        UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
            WHERE document_id IN (NEW.id, NEW.storno_of) AND substr(item_key, 1, 4) = 'doc:'
        UNION ALL SELECT OLD.id UNION ALL SELECT OLD.related_doc_id UNION ALL SELECT OLD.storno_of
        UNION ALL SELECT related_doc_id FROM documents WHERE id = OLD.storno_of
        UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id = OLD.storno_of
        UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
            WHERE document_id = OLD.storno_of AND substr(item_key, 1, 4) = 'doc:');
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id IN (
            SELECT NEW.id UNION ALL SELECT NEW.related_doc_id UNION ALL SELECT NEW.storno_of
            UNION ALL SELECT related_doc_id FROM documents WHERE id = NEW.storno_of
            UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of)
            UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
                WHERE document_id IN (NEW.id, NEW.storno_of) AND substr(item_key, 1, 4) = 'doc:'
            UNION ALL SELECT OLD.id UNION ALL SELECT OLD.related_doc_id UNION ALL SELECT OLD.storno_of
            UNION ALL SELECT related_doc_id FROM documents WHERE id = OLD.storno_of
            UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id = OLD.storno_of
            UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
                WHERE document_id = OLD.storno_of AND substr(item_key, 1, 4) = 'doc:');
END;

-- Only a draft goes: a storno in draft reverses its target until then.
CREATE TRIGGER item_balances_document_delete
AFTER DELETE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted' OR OLD.storno_of IS NOT NULL
BEGIN
    DELETE FROM item_balances WHERE document_id IN (
        SELECT OLD.id UNION ALL SELECT OLD.related_doc_id UNION ALL SELECT OLD.storno_of
        UNION ALL SELECT related_doc_id FROM documents WHERE id = OLD.storno_of
        UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (OLD.id, OLD.storno_of)
        UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
            WHERE document_id IN (OLD.id, OLD.storno_of) AND substr(item_key, 1, 4) = 'doc:');
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id IN (
            SELECT OLD.id UNION ALL SELECT OLD.related_doc_id UNION ALL SELECT OLD.storno_of
            UNION ALL SELECT related_doc_id FROM documents WHERE id = OLD.storno_of
            UNION ALL SELECT invoice_doc_id FROM settlements WHERE payment_doc_id IN (OLD.id, OLD.storno_of)
            UNION ALL SELECT CAST(substr(item_key, 5) AS INTEGER) FROM fx_revaluations
                WHERE document_id IN (OLD.id, OLD.storno_of) AND substr(item_key, 1, 4) = 'doc:');
END;

-- The opening items a document pays or revalues, itself or as the document its storno reverses.
CREATE TRIGGER item_balances_opening_by_document
AFTER UPDATE OF status, storno_of ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of, OLD.storno_of)
                                         AND open_item_id IS NOT NULL)
    OR EXISTS (SELECT 1 FROM fx_revaluations WHERE document_id IN (NEW.id, NEW.storno_of, OLD.storno_of)
                                              AND substr(item_key, 1, 5) = 'item:')
BEGIN
    DELETE FROM item_balances WHERE open_item_id IN (
        SELECT open_item_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of, OLD.storno_of)
        UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
            WHERE document_id IN (NEW.id, NEW.storno_of, OLD.storno_of) AND substr(item_key, 1, 5) = 'item:');
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id IN (
            SELECT open_item_id FROM settlements WHERE payment_doc_id IN (NEW.id, NEW.storno_of, OLD.storno_of)
            UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
                WHERE document_id IN (NEW.id, NEW.storno_of, OLD.storno_of) AND substr(item_key, 1, 5) = 'item:');
END;

CREATE TRIGGER item_balances_opening_by_storno
AFTER INSERT ON documents
FOR EACH ROW
WHEN NEW.storno_of IS NOT NULL
    AND (EXISTS (SELECT 1 FROM settlements WHERE payment_doc_id = NEW.storno_of AND open_item_id IS NOT NULL)
         OR EXISTS (SELECT 1 FROM fx_revaluations WHERE document_id = NEW.storno_of
                                                   AND substr(item_key, 1, 5) = 'item:'))
BEGIN
    DELETE FROM item_balances WHERE open_item_id IN (
        SELECT open_item_id FROM settlements WHERE payment_doc_id = NEW.storno_of
        UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
            WHERE document_id = NEW.storno_of AND substr(item_key, 1, 5) = 'item:');
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id IN (
            SELECT open_item_id FROM settlements WHERE payment_doc_id = NEW.storno_of
            UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
                WHERE document_id = NEW.storno_of AND substr(item_key, 1, 5) = 'item:');
END;

CREATE TRIGGER item_balances_opening_by_storno_delete
AFTER DELETE ON documents
FOR EACH ROW
WHEN OLD.storno_of IS NOT NULL
    AND (EXISTS (SELECT 1 FROM settlements WHERE payment_doc_id = OLD.storno_of AND open_item_id IS NOT NULL)
         OR EXISTS (SELECT 1 FROM fx_revaluations WHERE document_id = OLD.storno_of
                                                   AND substr(item_key, 1, 5) = 'item:'))
BEGIN
    DELETE FROM item_balances WHERE open_item_id IN (
        SELECT open_item_id FROM settlements WHERE payment_doc_id = OLD.storno_of
        UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
            WHERE document_id = OLD.storno_of AND substr(item_key, 1, 5) = 'item:');
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id IN (
            SELECT open_item_id FROM settlements WHERE payment_doc_id = OLD.storno_of
            UNION ALL SELECT CAST(substr(item_key, 6) AS INTEGER) FROM fx_revaluations
                WHERE document_id = OLD.storno_of AND substr(item_key, 1, 5) = 'item:');
END;

-- A settlement, added or taken off a draft payment, changes what its item has pending.
CREATE TRIGGER item_balances_settlement_insert
AFTER INSERT ON settlements
FOR EACH ROW
BEGIN
    DELETE FROM item_balances WHERE document_id = NEW.invoice_doc_id OR open_item_id = NEW.open_item_id;
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id = NEW.invoice_doc_id;
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id = NEW.open_item_id;
END;

CREATE TRIGGER item_balances_settlement_delete
AFTER DELETE ON settlements
FOR EACH ROW
BEGIN
    DELETE FROM item_balances WHERE document_id = OLD.invoice_doc_id OR open_item_id = OLD.open_item_id;
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id = OLD.invoice_doc_id;
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id = OLD.open_item_id;
END;

-- A revaluation's rows, written with its document, and an opening item's own row.
CREATE TRIGGER item_balances_revaluation_insert
AFTER INSERT ON fx_revaluations
FOR EACH ROW
BEGIN
    DELETE FROM item_balances
        WHERE document_id = CASE WHEN substr(NEW.item_key, 1, 4) = 'doc:' THEN CAST(substr(NEW.item_key, 5) AS INTEGER) END
           OR open_item_id = CASE WHEN substr(NEW.item_key, 1, 5) = 'item:' THEN CAST(substr(NEW.item_key, 6) AS INTEGER) END;
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked
        WHERE document_id = CASE WHEN substr(NEW.item_key, 1, 4) = 'doc:' THEN CAST(substr(NEW.item_key, 5) AS INTEGER) END;
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked
        WHERE open_item_id = CASE WHEN substr(NEW.item_key, 1, 5) = 'item:' THEN CAST(substr(NEW.item_key, 6) AS INTEGER) END;
END;

CREATE TRIGGER item_balances_revaluation_delete
AFTER DELETE ON fx_revaluations
FOR EACH ROW
BEGIN
    DELETE FROM item_balances
        WHERE document_id = CASE WHEN substr(OLD.item_key, 1, 4) = 'doc:' THEN CAST(substr(OLD.item_key, 5) AS INTEGER) END
           OR open_item_id = CASE WHEN substr(OLD.item_key, 1, 5) = 'item:' THEN CAST(substr(OLD.item_key, 6) AS INTEGER) END;
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
               pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked
        WHERE document_id = CASE WHEN substr(OLD.item_key, 1, 4) = 'doc:' THEN CAST(substr(OLD.item_key, 5) AS INTEGER) END;
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked
        WHERE open_item_id = CASE WHEN substr(OLD.item_key, 1, 5) = 'item:' THEN CAST(substr(OLD.item_key, 6) AS INTEGER) END;
END;

CREATE TRIGGER item_balances_opening_insert
AFTER INSERT ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id = NEW.id;
END;

CREATE TRIGGER item_balances_opening_update
AFTER UPDATE ON open_items
FOR EACH ROW
BEGIN
    DELETE FROM item_balances WHERE open_item_id IN (OLD.id, NEW.id);
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
                               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
               paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id = NEW.id;
END;

CREATE TRIGGER item_balances_opening_delete
AFTER DELETE ON open_items
FOR EACH ROW
BEGIN
    DELETE FROM item_balances WHERE open_item_id = OLD.id;
END;

-- A posted document's lines on the partners' accounts go into their balances once, when it is posted:
-- its lines and its header are fixed from then on.
CREATE TRIGGER partner_balances_posting
AFTER UPDATE OF status ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' AND OLD.status IS NOT 'posted'
BEGIN
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT partner_id, account_code, SUM(amount_cents), MIN(unnamed_day) FROM partner_entry_sides
        WHERE document_id = NEW.id GROUP BY partner_id, account_code
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
END;

INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
                           paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
    SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
           pending_cents, fx_paid_cents, revaluation_cents, reversed
    FROM invoice_items_worked;
INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents,
                           paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed)
    SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents,
           pending_cents, fx_paid_cents, revaluation_cents, reversed
    FROM opening_items_worked;
INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
    SELECT partner_id, account_code, balance_cents, unnamed_from FROM partner_balances_worked;
