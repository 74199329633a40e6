-- A taxable supply of real estate made only now and then, beside the company's business (a new building, a plot
-- for building, or an exempt one taxed by choice): charged at 20 % as any taxable supply, in cells 11 and 12, yet out
-- of both terms of the partial-credit coefficient (ЗДДС чл. 73, ал. 5, т. 2).
INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis, cash, outside_coefficient) VALUES
    ('ОБИ', 'Облагаема инцидентна доставка на недвижим имот, 20 % (извън коефициента)', 20000000, 'sale', 11, 12, NULL, NULL, 1, 0, '', 12, 'Продажби к. 11 и 12 · извън коефициента', 'ЗДДС, чл. 73, ал. 5, т. 2', 0, 1);

INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ОБИ', '100211');
