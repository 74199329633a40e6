-- Per diems of a trip abroad are free of tax up to twice the norm of the country of the trip
-- (ЗДДФЛ, чл. 24, ал. 2, т. 5), the norms of the regulation on business trips abroad (Наредба за
-- служебните командировки и специализации в чужбина, приложение № 2): a dated parameter of each
-- country, its value the amount a day and the currency the annex gives it in.
INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('payroll.per_diem_abroad.AU', 'Дневни пари в чужбина: Австралия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AT', 'Дневни пари в чужбина: Австрия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AZ', 'Дневни пари в чужбина: Азербайджан', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AL', 'Дневни пари в чужбина: Албания', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.DZ', 'Дневни пари в чужбина: Алжир', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AO', 'Дневни пари в чужбина: Ангола', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AR', 'Дневни пари в чужбина: Аржентина', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AM', 'Дневни пари в чужбина: Армения', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.AF', 'Дневни пари в чужбина: Афганистан', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.BD', 'Дневни пари в чужбина: Бангладеш', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.BY', 'Дневни пари в чужбина: Беларус', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.BE', 'Дневни пари в чужбина: Белгия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.BA', 'Дневни пари в чужбина: Босна и Херцеговина', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.BR', 'Дневни пари в чужбина: Бразилия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.GB', 'Дневни пари в чужбина: Великобритания', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.VN', 'Дневни пари в чужбина: Виетнам', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.GH', 'Дневни пари в чужбина: Гана', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.DE', 'Дневни пари в чужбина: Германия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.GI', 'Дневни пари в чужбина: Гибралтар', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56),
    ('payroll.per_diem_abroad.GE', 'Дневни пари в чужбина: Грузия', 'Заплати', 'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56);

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('payroll.per_diem_abroad.AU', '2004-10-01', '35 AUD'),
    ('payroll.per_diem_abroad.AT', '2004-10-01', '35 EUR'),
    ('payroll.per_diem_abroad.AZ', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.AL', '2004-10-01', '30 EUR'),
    ('payroll.per_diem_abroad.DZ', '2004-10-01', '35 USD'),
    ('payroll.per_diem_abroad.AO', '2004-10-01', '35 USD'),
    ('payroll.per_diem_abroad.AR', '2004-10-01', '35 USD'),
    ('payroll.per_diem_abroad.AM', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.AF', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.BD', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.BY', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.BE', '2004-10-01', '35 EUR'),
    ('payroll.per_diem_abroad.BA', '2004-10-01', '35 EUR'),
    ('payroll.per_diem_abroad.BR', '2004-10-01', '35 USD'),
    ('payroll.per_diem_abroad.GB', '2004-10-01', '30 GBP'),
    ('payroll.per_diem_abroad.VN', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.GH', '2004-10-01', '30 USD'),
    ('payroll.per_diem_abroad.DE', '2004-10-01', '35 EUR'),
    ('payroll.per_diem_abroad.GI', '2004-10-01', '35 EUR'),
    ('payroll.per_diem_abroad.GE', '2004-10-01', '30 USD');

-- The country of a trip abroad (empty: a trip in the country, at the home norm) and the trip's
-- first day, on which the norm and the rate of its currency are read.
ALTER TABLE pay_entries ADD COLUMN country TEXT NOT NULL DEFAULT '';
ALTER TABLE pay_entries ADD COLUMN trip_from TEXT;
