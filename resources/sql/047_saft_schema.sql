-- The version of the revenue agency's schema that the monthly SAF-T file declares: a value in force
-- from a date, so that a new schema of the agency arrives as a package of legal values.

INSERT OR IGNORE INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('saft.schema_version', 'Версия на схемата на файла SAF-T', 'SAF-T', 'text', 'ДОПК, чл. 37б; схема на НАП', 660);

INSERT OR IGNORE INTO legal_params (key, valid_from, value) VALUES
    ('saft.schema_version', '2025-01-01', '1.0.3');
