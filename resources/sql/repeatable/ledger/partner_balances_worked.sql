-- Each partner's balance on each of its accounts and the first day a line lowered it naming nothing.
CREATE VIEW partner_balances_worked AS
SELECT partner_id, account_code, SUM(amount_cents) AS balance_cents, MIN(unnamed_day) AS unnamed_from
FROM partner_entry_sides GROUP BY partner_id, account_code;
