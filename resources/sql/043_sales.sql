-- The approval level an order was made under, and the impairments of open items

-- The number of approvals in force when the order was made; switching approval
-- off later does not let orders already waiting through.
ALTER TABLE payment_orders ADD COLUMN approval_levels INTEGER;

CREATE TRIGGER payment_orders_approval_levels
AFTER INSERT ON payment_orders
WHEN NEW.approval_levels IS NULL
BEGIN
    UPDATE payment_orders SET approval_levels = (
        SELECT CASE
            WHEN s.value GLOB '[0-9]*' AND s.value NOT GLOB '*[^0-9]*' THEN
                CASE WHEN length(ltrim(s.value, '0')) > 1 THEN 2 ELSE MIN(CAST(s.value AS INTEGER), 2) END
            ELSE 0 END
        FROM settings s WHERE s.key = 'payments.approval_levels')
    WHERE id = NEW.id;
END;

-- What each impairment document took of an item; a deleted draft frees its amount.
CREATE TABLE impairments (
    id INTEGER PRIMARY KEY,
    item_key TEXT NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0)
);

CREATE INDEX impairments_item ON impairments (item_key);

-- The rule of the statutory late-payment interest, shown beside its value
UPDATE legal_param_defs
SET basis = 'въвежда се от фирмата: законната лихва (от 2026 г. основният лихвен процент на ЕЦБ плюс 8 пункта) или договорена лихва'
WHERE key = 'interest.late_rate';
