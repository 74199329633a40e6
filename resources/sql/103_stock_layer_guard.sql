-- A move that draws on a delivery's layer is refused when the layer no longer holds its units:
-- two programs that planned their issues from the same layers cannot both take them, and no
-- layer is left below nothing. A layer waiting to be worked out again from its moves is not
-- judged by what it keeps.
CREATE TRIGGER stock_layers_guard
BEFORE INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.layer_id IS NOT NULL AND NEW.qty_milli < 0 AND substr(NEW.kind, 1, 8) <> 'transfer'
BEGIN
    SELECT RAISE(ABORT, 'Доставката, от която се изписва, вече няма толкова количество: друго действие я изписа междувременно. Нищо не е записано: опитайте отново.')
    WHERE NOT EXISTS (SELECT 1 FROM stock_layers_stale s WHERE s.item_id = NEW.item_id)
      AND (SELECT l.qty_milli FROM stock_layers l WHERE l.receipt_id = NEW.layer_id AND l.item_id = NEW.item_id)
          + NEW.qty_milli < 0;
END;
