-- Prepaid expenses wait on 490 (the chart's "Разходи за бъдещи периоди") until their months come: they are
-- the balance sheet's section "Г. Разходи за бъдещи периоди" (04000), not other receivables, where the
-- catch-all row of class 4 used to take them (ЗСч, приложение № 1).
--
-- The other lines no row of the shipped map points at, and why:
-- - 08002 "Приходи за бъдещи периоди": the chart has no account for income received in advance; the
--   statement takes the balance accounts of the deferral register, a credit balance to 08002 and a debit
--   balance to 04000, unless the user mapped the account himself.
-- - 08001 "Финансирания", 15410 and 15411 "приходи от финансирания": the chart has no account for grants,
--   and the program books none; a company that receives financing opens its own accounts and links them
--   here.
-- - 06300 "Други провизии и сходни задължения" and 10520 "в това число: провизии": the program books no
--   provision of СС 37 and the chart has no account for one. The provision for unused leave is a liability
--   to the staff and their insurers (СС 19), among the liabilities of class 4.
-- - 10311 "в т. ч. компенсируеми отпуски": no account tells it; the statement takes it from the program's
--   own documents of the provision for unused leave.
CREATE TEMP TABLE statement_map_added (form TEXT, prefix TEXT, measure TEXT, line_code TEXT);
INSERT INTO statement_map_added (form, prefix, measure, line_code) VALUES
    ('BS', '490', 'balance', '04000');

INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code)
SELECT form, prefix, measure, line_code FROM statement_map_added;

-- A company whose map already has a row of its own for the account keeps it as it is.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT a.form, a.prefix, a.measure, a.line_code, 1
FROM statement_map_added a
WHERE NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = a.form AND m.prefix = a.prefix AND m.builtin = 0);

DROP TABLE statement_map_added;
