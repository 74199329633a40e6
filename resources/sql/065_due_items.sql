-- The notices of a day sum what falls due by then over every invoice that is
-- an open item. Holding exactly those invoices, with every column the sum
-- reads, this index lets it read nothing else; the few invoices that have
-- payments, notes, a currency or a storno are then read one by one. Its
-- condition is the one the readers write, term for term, or SQLite would
-- not use it.
CREATE INDEX documents_items_due
    ON documents (due_date, kind, vat_base_cents, vat_amount_cents, prepaid_cents, status, storno_of, type_code,
                  related_doc_id)
    WHERE status = 'posted' AND storno_of IS NULL AND vat_base_cents IS NOT NULL
      AND kind IN ('sell', 'buy', 'vop') AND NOT (type_code IN ('КИ', 'КИП') AND related_doc_id IS NOT NULL);
