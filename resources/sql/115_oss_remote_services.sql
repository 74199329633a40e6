-- A telecommunications, broadcasting or electronically supplied service (ЗДДС, чл. 21, ал. 6): sold to a consumer in
-- another member state it counts in the year's threshold of 10 000 EUR together with the distance sales of goods, and
-- past it is supplied where the consumer is (ЗДДС, чл. 21, ал. 7; Directive 2006/112/ЕО, чл. 58 и 59в).
ALTER TABLE stock_items ADD COLUMN remote_service INTEGER NOT NULL DEFAULT 0;

-- A sale under OSS is supplied in another member state: the SAF-T file gives its VAT line the code of the return's
-- cell 23, where its base is declared, unless the company mapped the deal otherwise.
UPDATE saft_tax_codes SET tax_code = '100218' WHERE deal_code = 'OSS' AND tax_code = '000000';
