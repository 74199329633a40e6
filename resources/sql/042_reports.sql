-- A report schedule goes out with its owner's rights: the screen is built as
-- the owner would see it, and a schedule whose owner lost the right to that
-- screen is skipped. Schedules saved before owners were kept take the user who
-- last saved them, from the audit log; one the log does not name has no owner
-- and is skipped until someone saves it again.

ALTER TABLE report_schedules ADD COLUMN owner TEXT NOT NULL DEFAULT '';

UPDATE report_schedules SET owner = COALESCE((
    SELECT a.user_name FROM audit_log a
    WHERE a.entity = 'report_schedule' AND a.entity_id = report_schedules.id
      AND a.action LIKE 'График за изпращане на%'
    ORDER BY a.id DESC LIMIT 1), '');
