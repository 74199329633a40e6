-- The minimum insurable income, and what a Declaration 6 left declared for its month.

-- The minimum insurable income: the monthly amount below which neither a labour contract nor a
-- contract of management is insured. The 2026 budget law of the social insurance fund raises every
-- amount of its table below the minimum wage to it; a company whose activity and qualification
-- group have a higher amount enters it for the group.

INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('payroll.min_insurable', 'Минимален осигурителен доход по дейност и квалификационна група, EUR', 'Заплати', 'amount',
     'КСО, чл. 6, ал. 2, т. 1; ЗБДОО за 2026 г., чл. 9 и приложение № 1', 54),
    ('payroll.min_insurable.1', 'Минимален осигурителен доход, група 1 (ръководители), EUR', 'Заплати', 'amount',
     'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.2', 'Минимален осигурителен доход, група 2 (специалисти), EUR', 'Заплати', 'amount',
     'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.3', 'Минимален осигурителен доход, група 3 (техници и приложни специалисти), EUR', 'Заплати',
     'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.4', 'Минимален осигурителен доход, група 4 (помощен административен персонал), EUR', 'Заплати',
     'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.5', 'Минимален осигурителен доход, група 5 (услуги, търговия и охрана), EUR', 'Заплати',
     'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.6', 'Минимален осигурителен доход, група 6 (селско, горско и рибно стопанство), EUR',
     'Заплати', 'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.7', 'Минимален осигурителен доход, група 7 (квалифицирани работници), EUR', 'Заплати',
     'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.8', 'Минимален осигурителен доход, група 8 (машинни оператори), EUR', 'Заплати', 'amount',
     'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55),
    ('payroll.min_insurable.9', 'Минимален осигурителен доход, група 9 (без специална квалификация), EUR', 'Заплати',
     'amount', 'ЗБДОО, приложение № 1: редът на основната икономическа дейност', 55);

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('payroll.min_insurable', '2026-01-01', '620.20');

-- What a Declaration 6 left declared for its month, so that a later file of the month carries
-- only what changed: the rises as regular data, a fall as a correction of the column.
ALTER TABLE declaration_log ADD COLUMN declared TEXT;
