-- The credit and debit notes a supplier issues against a purchase invoice

-- They are entered under the supplier's own number and date and belong with the purchases: the
-- recipient corrects the tax credit of the invoice in the note's month.
INSERT INTO doc_types (code, name, kind, journal, numbering, pad_width) VALUES
    ('КИП', 'Кредитно известие от доставчик', 'buy', 'Покупки', 'external', 0),
    ('ДИП', 'Дебитно известие от доставчик', 'buy', 'Покупки', 'external', 0);
