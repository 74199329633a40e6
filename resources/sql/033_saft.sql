-- The company data of the SAF-T file

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('saft.city', ''),
    ('saft.street', ''),
    ('saft.number', ''),
    ('saft.postcode', ''),
    ('saft.region', ''),
    ('saft.contact_first', ''),
    ('saft.contact_last', ''),
    ('saft.group', '5'),
    ('saft.basis', 'A'),
    ('saft.software_company', '');

-- The SAF-T mappings of accounts, VAT deals and units, and the related-party mark of partners

-- Only the accounts chosen by hand have a row; every other account is reported under the SAF-T
-- account that its own code leads to in the revenue agency's chart.
CREATE TABLE saft_accounts (
    account_code TEXT PRIMARY KEY REFERENCES accounts (code),
    saft_code TEXT NOT NULL
);

-- '000000' means that no tax code applies to the deal.
CREATE TABLE saft_tax_codes (
    deal_code TEXT PRIMARY KEY,
    tax_code TEXT NOT NULL
);

INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('20', '100211');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('20К', '100211');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('09', '100213');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('09К', '100213');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ИЗН', '100214');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ВОД', '100215');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('Д140', '100216');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('У21', '100217');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('Д69', '100218');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ОСВ', '100219');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ТРИ', '100225');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ВОП', '100212');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ОН', '100226');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('БДК', '100330');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ПДК', '100331');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ПДКК', '100331');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ЧДК', '100332');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ГКР', '100242');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('ТРП', '100344');
INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES ('OSS', '000000');

-- The unit as the company writes it, in lower case; a unit already written as a nomenclature code needs no row.
CREATE TABLE saft_units (
    unit TEXT PRIMARY KEY,
    code TEXT NOT NULL
);

INSERT INTO saft_units (unit, code) VALUES ('бр', 'H87');
INSERT INTO saft_units (unit, code) VALUES ('бр.', 'H87');
INSERT INTO saft_units (unit, code) VALUES ('брой', 'H87');
INSERT INTO saft_units (unit, code) VALUES ('кг', 'KGM');
INSERT INTO saft_units (unit, code) VALUES ('кг.', 'KGM');
INSERT INTO saft_units (unit, code) VALUES ('м', 'MTR');
INSERT INTO saft_units (unit, code) VALUES ('м.', 'MTR');
INSERT INTO saft_units (unit, code) VALUES ('л', 'LTR');
INSERT INTO saft_units (unit, code) VALUES ('л.', 'LTR');
INSERT INTO saft_units (unit, code) VALUES ('ч', 'HUR');
INSERT INTO saft_units (unit, code) VALUES ('ч.', 'HUR');
INSERT INTO saft_units (unit, code) VALUES ('час', 'HUR');
INSERT INTO saft_units (unit, code) VALUES ('км', 'KMT');
INSERT INTO saft_units (unit, code) VALUES ('м2', 'MTK');
INSERT INTO saft_units (unit, code) VALUES ('кв.м', 'MTK');
INSERT INTO saft_units (unit, code) VALUES ('м3', 'MTQ');
INSERT INTO saft_units (unit, code) VALUES ('куб.м', 'MTQ');
INSERT INTO saft_units (unit, code) VALUES ('т', 'TNE');

-- A related party in the sense of the tax procedure code (ДОПК, § 1, item 3 of the additional provisions),
-- and the date since when; the file reports it for every customer and supplier.
ALTER TABLE partners ADD COLUMN related_party INTEGER NOT NULL DEFAULT 0;
ALTER TABLE partners ADD COLUMN related_from TEXT;
