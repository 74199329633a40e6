-- Supplies that stay out of both terms of the partial-credit coefficient (ЗДДС чл. 73, ал. 5, т. 2): a supply of
-- real estate or a financial supply made only now and then, beside the company's business. It is reported as
-- any exempt supply, in cell 24 of the sales ledger.
ALTER TABLE vat_deals ADD COLUMN outside_coefficient INTEGER NOT NULL DEFAULT 0;

INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis, cash, outside_coefficient) VALUES
    ('ОСИ', 'Освободена инцидентна доставка на недвижим имот или финансова доставка (извън коефициента)', NULL, 'sale', 24, NULL, NULL, NULL, 0, 0, '', 81, 'Продажби к. 24 · извън коефициента', 'ЗДДС, чл. 73, ал. 5, т. 2', 0, 1);

INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ОСИ', '100219');
