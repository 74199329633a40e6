-- The day a line lowered a partner's account without naming what it paid, kept for the suppliers' accounts
-- as for the customers'. A customer's account (41) is lowered by a credit, a supplier's (40) by a debit:
-- the day was taken the customers' way for both, so a payment to a supplier that named no invoice set no
-- day and every purchase invoice did, and the notices counted a supplier's invoices as late though a
-- payment naming none had paid them (ЗЗД, чл. 76).

DROP TRIGGER partner_balances_posting;
DROP VIEW partner_balances_worked;
DROP VIEW partner_entry_sides;

CREATE VIEW partner_entry_sides AS
SELECT e.document_id AS document_id, COALESCE(e.partner_id, d.partner_id) AS partner_id, e.debit_code AS account_code,
       e.amount_cents AS amount_cents,
       CASE WHEN CASE WHEN substr(e.debit_code, 1, 2) = '41' THEN e.amount_cents < 0 ELSE e.amount_cents > 0 END
                 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
           AS unnamed_day
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.debit_code >= '40' AND e.debit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL
UNION ALL
SELECT e.document_id, COALESCE(e.partner_id, d.partner_id), e.credit_code, -e.amount_cents,
       CASE WHEN CASE WHEN substr(e.credit_code, 1, 2) = '41' THEN e.amount_cents > 0 ELSE e.amount_cents < 0 END
                 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.credit_code >= '40' AND e.credit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL;

CREATE VIEW partner_balances_worked AS
SELECT partner_id, account_code, SUM(amount_cents) AS balance_cents, MIN(unnamed_day) AS unnamed_from
FROM partner_entry_sides GROUP BY partner_id, account_code;

-- The suppliers' rows take their day again; their balances stand. The table is made anew after the views:
-- SQLite 3.40 checks the free list and the unused pages of a file only when the first table of its schema
-- is not a view, and the schema takes the objects made last first.
CREATE TABLE partner_balances_new (
    partner_id INTEGER NOT NULL,
    account_code TEXT NOT NULL,
    balance_cents INTEGER NOT NULL,
    unnamed_from TEXT,
    PRIMARY KEY (partner_id, account_code)
) WITHOUT ROWID;
INSERT INTO partner_balances_new (partner_id, account_code, balance_cents, unnamed_from)
    SELECT b.partner_id, b.account_code, b.balance_cents,
           CASE WHEN b.account_code >= '40' AND b.account_code < '41' THEN w.unnamed_from ELSE b.unnamed_from END
    FROM partner_balances b
    LEFT JOIN (SELECT partner_id, account_code, MIN(unnamed_day) AS unnamed_from FROM partner_entry_sides
               WHERE account_code >= '40' AND account_code < '41' AND unnamed_day IS NOT NULL
               GROUP BY partner_id, account_code) w
        ON w.partner_id = b.partner_id AND w.account_code = b.account_code;
DROP TABLE partner_balances;
ALTER TABLE partner_balances_new RENAME TO partner_balances;

CREATE TRIGGER partner_balances_posting
AFTER UPDATE OF status ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' AND OLD.status IS NOT 'posted'
BEGIN
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT COALESCE(e.partner_id, NEW.partner_id), e.debit_code, e.amount_cents,
               CASE WHEN CASE WHEN substr(e.debit_code, 1, 2) = '41' THEN e.amount_cents < 0 ELSE e.amount_cents > 0 END
                         AND NEW.storno_of IS NULL AND NEW.related_doc_id IS NULL
                         AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = NEW.id)
                    THEN NEW.doc_date END
        FROM entries e
        WHERE e.document_id = NEW.id AND e.debit_code >= '40' AND e.debit_code < '42'
          AND COALESCE(e.partner_id, NEW.partner_id) IS NOT NULL
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT COALESCE(e.partner_id, NEW.partner_id), e.credit_code, -e.amount_cents,
               CASE WHEN CASE WHEN substr(e.credit_code, 1, 2) = '41' THEN e.amount_cents > 0 ELSE e.amount_cents < 0 END
                         AND NEW.storno_of IS NULL AND NEW.related_doc_id IS NULL
                         AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = NEW.id)
                    THEN NEW.doc_date END
        FROM entries e
        WHERE e.document_id = NEW.id AND e.credit_code >= '40' AND e.credit_code < '42'
          AND COALESCE(e.partner_id, NEW.partner_id) IS NOT NULL
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
END;
