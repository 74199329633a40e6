-- An error of an earlier year corrected through the equity names the account of income or expense it belongs to,
-- so that the income statement's comparatives are restated with it as if it had been booked in its year
-- (МСС 8, т. 42; СС 8). A correction made before names none, and the statement says it is not restated.
ALTER TABLE corrections ADD COLUMN result_account TEXT;
