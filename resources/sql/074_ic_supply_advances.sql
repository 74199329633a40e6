-- An advance received on an intra-Community supply of goods makes no tax chargeable (ЗДДС чл. 25, ал. 7 with
-- чл. 51): its invoice and its deduction from the final invoice stand in neither ledger, the return nor VIES,
-- and the supply is reported whole when it takes place.
INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis, cash) VALUES
    ('АВОД', 'Аванс по вътреобщностна доставка (не е данъчно събитие)', 0, 'sale', 0, 0, 0, 0, 0, 0, '', 31, 'Не влиза в дневниците и във VIES', 'ЗДДС, чл. 25, ал. 7 и чл. 51', 0);

INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('АВОД', '000000');
