-- The moves of one document: its reversal, a customer's or supplier's note against it, and the
-- deletion of any document, whose moves go with it, look them up by document. Without an index
-- each of these read every move of the company, some 50 ms a look on 500 000 moves.
CREATE INDEX stock_moves_document ON stock_moves (document_id);
