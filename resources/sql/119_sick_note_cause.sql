-- What a sick note gives as the cause of the incapacity: a general illness, or a work accident or an
-- occupational disease, for which the benefit needs no insured service before. Notes entered before
-- were all taken as general illness.
ALTER TABLE absences ADD COLUMN cause TEXT NOT NULL DEFAULT 'general'
    CHECK (cause IN ('general', 'work_accident', 'occupational_disease'));
