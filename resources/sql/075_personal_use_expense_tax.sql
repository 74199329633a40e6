-- The expense tax on expenses in kind for personal use of assets and staff (ЗКПО, чл. 204, ал. 1, т. 4, on the
-- base of чл. 215а, both in force from 01.01.2016) is 10 %, as on the other expenses in kind: the built-in 3 % of
-- 2022 had no basis in the act. A value the user or a package entered stays.
DELETE FROM legal_params
WHERE key = 'corp.expense_tax_personal' AND valid_from = '2022-01-01' AND value = '3' AND source = 'вграден';

INSERT OR IGNORE INTO legal_params (key, valid_from, value) VALUES ('corp.expense_tax_personal', '2016-01-01', '10');

UPDATE legal_param_defs SET basis = 'ЗКПО, чл. 204, ал. 1, т. 4 и чл. 215а' WHERE key = 'corp.expense_tax_personal';
