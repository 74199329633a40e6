-- Indexes for the open items, the notes of an invoice, the statements and the count of drafts

CREATE INDEX documents_invoices ON documents (kind, status) WHERE vat_base_cents IS NOT NULL;
CREATE INDEX documents_related ON documents (related_doc_id) WHERE related_doc_id IS NOT NULL;
-- statements that leave out the closing entries
CREATE INDEX documents_cover_type ON documents (doc_date, status, type_code, partner_id);
-- the corporate-tax lines the income statement shows on a line of their own
CREATE INDEX entries_tax_notes ON entries (document_id) WHERE note IN ('Начислен корпоративен данък', 'Намален корпоративен данък');
CREATE INDEX documents_drafts ON documents (doc_date) WHERE status = 'draft';
-- the debit and credit turnovers of one account read from the indexes alone: its entries here, and
-- the date of each posted document in the small index below instead of the wide document rows
CREATE INDEX entries_debit_cover ON entries (debit_code, document_id, amount_cents);
CREATE INDEX entries_credit_cover ON entries (credit_code, document_id, amount_cents);
CREATE INDEX documents_posted_dates ON documents (id, doc_date) WHERE status = 'posted';
