-- Interest on a statement goes by its direction: received to 721, paid to 621,
-- where the chart has them and no rule of the text names that side yet.
INSERT INTO posting_rules (kind, match, debit, credit, note)
    SELECT 'bank_text', 'лихв', '621', NULL, ''
    WHERE EXISTS (SELECT 1 FROM accounts WHERE code = '621')
      AND NOT EXISTS (SELECT 1 FROM posting_rules WHERE kind = 'bank_text' AND match = 'лихв' AND debit IS NOT NULL);

INSERT INTO posting_rules (kind, match, debit, credit, note)
    SELECT 'bank_text', 'лихв', NULL, '721', ''
    WHERE EXISTS (SELECT 1 FROM accounts WHERE code = '721')
      AND NOT EXISTS (SELECT 1 FROM posting_rules WHERE kind = 'bank_text' AND match = 'лихв' AND credit IS NOT NULL);
