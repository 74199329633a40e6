-- A purchase whose place of supply is abroad (a hotel in another country, goods dispatched from outside
-- the country) is outside the VAT act: it is reported in neither ledger nor in the return, and any VAT the
-- supplier charged there is part of the cost.
INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis, cash) VALUES
    ('ИЗВ', 'Покупка извън обхвата на ЗДДС', NULL, 'purchase', 0, 0, 0, 0, 0, 1, '', 235, 'Не влиза в дневниците', 'ЗДДС, чл. 2', 0);

INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ИЗВ', '000000');

-- What the supplier's invoice says was paid before it (an advance, a deposit): the document keeps its
-- whole amount in the accounts, and what is still owed on it is the amount less this.
ALTER TABLE documents ADD COLUMN prepaid_cents INTEGER;
ALTER TABLE documents ADD COLUMN fx_prepaid_cents INTEGER;

-- The VAT in euro that a supplier's invoice in another currency states: the credit is that tax, not the
-- one converted from the currency.
ALTER TABLE documents ADD COLUMN stated_vat_cents INTEGER;
