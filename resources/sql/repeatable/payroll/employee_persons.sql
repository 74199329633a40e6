-- Each contract with its person's own facts: what a list, a report or a form that names the
-- employee of a contract reads.
CREATE VIEW employee_persons AS
SELECT e.id AS id, e.person_id AS person_id, p.name AS name, p.egn AS egn, p.iban AS iban, p.birth_date AS birth_date,
       p.disability AS disability
FROM employees e JOIN persons p ON p.id = e.person_id;
