-- A group account is a heading of the chart and takes no postings. The check runs for every entry
-- written, so it looks up each side by its key: an IN over the row's two codes made SQLite build a
-- small table for every row, about a third of the cost of writing one entry.
DROP TRIGGER entries_no_group_accounts;

CREATE TRIGGER entries_no_group_accounts
BEFORE INSERT ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM accounts WHERE code = NEW.debit_code AND kind = 'group')
  OR EXISTS (SELECT 1 FROM accounts WHERE code = NEW.credit_code AND kind = 'group')
BEGIN
    SELECT RAISE(ABORT, 'Не може да се осчетоводява по групова сметка.');
END;
