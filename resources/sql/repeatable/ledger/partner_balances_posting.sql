-- A document posted adds its lines on the partners' accounts to the kept balances as partner_entry_sides
-- reads them: what a line adds to a partner's balance, and whether it lowered the account without naming
-- what it paid, is the view's rule alone.
CREATE TRIGGER partner_balances_posting
AFTER UPDATE OF status ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' AND OLD.status IS NOT 'posted'
BEGIN
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT partner_id, account_code, amount_cents, unnamed_day FROM partner_entry_sides
        WHERE document_id = NEW.id
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
END;
