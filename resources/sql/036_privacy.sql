-- The retention period of personal data and the disk encryption notice

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('gdpr.keep_years', ''),
    ('security.disk_notice', '1');

-- The register of processing activities and the erasure mark of persons

CREATE TABLE processing_register (
    id INTEGER PRIMARY KEY,
    activity TEXT NOT NULL CHECK (activity <> ''),
    purpose TEXT NOT NULL DEFAULT '',
    subjects TEXT NOT NULL DEFAULT '',
    data TEXT NOT NULL DEFAULT '',
    recipients TEXT NOT NULL DEFAULT '',
    retention TEXT NOT NULL DEFAULT '',
    basis TEXT NOT NULL DEFAULT '',
    measures TEXT NOT NULL DEFAULT ''
);

-- What the program itself keeps about persons; the legal ground and the retention period are left
-- for the company to write.
INSERT INTO processing_register (activity, purpose, subjects, data, recipients, measures) VALUES ('Заплати и осигуровки', 'Изчисляване и изплащане на възнаграждения; декларации и файлове към НАП и НОИ', 'Служители и лица по граждански договори', 'Име, ЕГН или ЛНЧ, дата на раждане, адрес, телефон, имейл, банкова сметка, възнаграждения, отсъствия, болнични листове', 'НАП, НОИ, банки', 'Права по роли, одитна следа, архиви, шифрован архив с парола');
INSERT INTO processing_register (activity, purpose, subjects, data, recipients, measures) VALUES ('Разчети с контрагенти', 'Фактури, плащания и счетоводно отчитане', 'Контрагенти физически лица и лица за контакт', 'Име, ЕГН или ЕИК, адрес, имейл, банкова сметка, документи и разчети', 'НАП, банки, получатели на документите', 'Права по роли, одитна следа, архиви');
INSERT INTO processing_register (activity, purpose, subjects, data, recipients, measures) VALUES ('Потребители на програмата', 'Вход в програмата, права и одитна следа', 'Лицата, които работят с програмата', 'Име, роля, действия в програмата, опити за вход', '', 'Пароли с хеш, код от приложение, заключване при неуспешни опити');

-- 1: the person's identifying data were overwritten; the amounts in the books stay.
ALTER TABLE employees ADD COLUMN anonymised INTEGER NOT NULL DEFAULT 0;
ALTER TABLE partners ADD COLUMN anonymised INTEGER NOT NULL DEFAULT 0;
