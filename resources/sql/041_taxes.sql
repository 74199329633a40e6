-- The dates and the base year of the corporate tax advances as legal parameters

-- The program's rule: the advances of a year follow the net sales of the year before the previous one; the quarterly
-- instalments fall due on 15 April, 15 July and 1 December; the monthly ones on the 15th of their month, those of
-- January to March on 15 April and that of December on 1 December. The act's text of a year may differ: a new value
-- entered here from its date changes the plan without a new version.
INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('corp.advance_sales_years_back', 'Авансови вноски: нетни приходи от продажби отпреди години', 'Данъци върху печалбата', 'number', 'ЗКПО, чл. 83, ал. 2 и чл. 84: годината, чиито приходи определят вноските', 631),
    ('corp.advance_due_q1', 'Авансова вноска за първото тримесечие: срок', 'Данъци върху печалбата', 'monthday', 'ЗКПО, чл. 87', 632),
    ('corp.advance_due_q2', 'Авансова вноска за второто тримесечие: срок', 'Данъци върху печалбата', 'monthday', 'ЗКПО, чл. 87', 633),
    ('corp.advance_due_q3', 'Авансова вноска за третото тримесечие: срок', 'Данъци върху печалбата', 'monthday', 'ЗКПО, чл. 87', 634),
    ('corp.advance_due_first_months', 'Месечни авансови вноски за януари – март: срок', 'Данъци върху печалбата', 'monthday', 'ЗКПО, чл. 84', 635),
    ('corp.advance_due_day', 'Месечни авансови вноски за април – ноември: ден от месеца', 'Данъци върху печалбата', 'day', 'ЗКПО, чл. 84', 636),
    ('corp.advance_due_december', 'Месечна авансова вноска за декември: срок', 'Данъци върху печалбата', 'monthday', 'ЗКПО, чл. 84', 637);

INSERT OR IGNORE INTO legal_params (key, valid_from, value) VALUES
    ('corp.advance_sales_years_back', '2008-01-01', '2'),
    ('corp.advance_due_q1', '2008-01-01', '04-15'),
    ('corp.advance_due_q2', '2008-01-01', '07-15'),
    ('corp.advance_due_q3', '2008-01-01', '12-01'),
    ('corp.advance_due_first_months', '2008-01-01', '04-15'),
    ('corp.advance_due_day', '2008-01-01', '15'),
    ('corp.advance_due_december', '2008-01-01', '12-01');
