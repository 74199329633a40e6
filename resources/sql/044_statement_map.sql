-- Classes 6 and 7 are closed into 123 at the year end and never carried
-- forward, so none of their accounts is a balance-sheet row of its own: until
-- the closing they all make up the current result.

DELETE FROM form_map WHERE form = 'BS' AND builtin = 1
    AND ((prefix = '65' AND measure = 'balance' AND line_code = '04000')
      OR (prefix = '75' AND measure = 'credit_minus' AND line_code = '08002'));

DELETE FROM form_map_defaults WHERE form = 'BS'
    AND ((prefix = '65' AND measure = 'balance' AND line_code = '04000')
      OR (prefix = '75' AND measure = 'credit_minus' AND line_code = '08002'));
