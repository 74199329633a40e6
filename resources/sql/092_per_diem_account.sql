-- Per diems are a travel expense, not pay (the regulation on business trips in the country): the
-- element books them to 609, the travel expenses of the chart, and they stay owed to the employee
-- on 421. An element an accountant already pointed elsewhere keeps its account.
UPDATE pay_elements SET account = '609' WHERE code = 'ДНЕВНИ' AND account = '';
