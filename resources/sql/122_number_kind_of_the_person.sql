-- Whether a person's number is an ЕГН or a foreigner's number is the person's, as her number is: every
-- contract of one person says the same, and a file filed keeps the kind it declared with the number.
-- Contracts of one person that disagree take the foreigner's number, the one that was entered by hand.
UPDATE employees SET id_kind = (SELECT MAX(o.id_kind) FROM employees o WHERE o.person_id = employees.person_id)
WHERE person_id IS NOT NULL;

ALTER TABLE declared_facts ADD COLUMN id_kind INTEGER NOT NULL DEFAULT 0;
-- The files filed so far declared the kind their contract had then, which is the kind it has now.
UPDATE declared_facts SET id_kind = COALESCE((SELECT e.id_kind FROM employees e WHERE e.id = declared_facts.employee_id), 0);
