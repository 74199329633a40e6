-- An invoice (document_id) or an opening item (open_item_id) to work out afresh; it holds no rows.
CREATE VIEW item_refreshes AS SELECT NULL AS document_id, NULL AS open_item_id WHERE 0;
