-- A draft counts its saves: a form that read it at one count and saves it
-- after another program has saved it since is refused, so that the other
-- program's change is not lost without a word.
ALTER TABLE documents ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;
