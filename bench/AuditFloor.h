#pragma once

// The audit entry a write of the program leaves, written by SQL alone, for
// the floors that write the same rows as the program: the entry with the
// changes the file's capture triggers gathered since the last one (each
// change's fields in name order, as the program writes them), and then the
// capture emptied. Bind the user, the action, the entity and its id.

namespace tolmo::bench {

inline constexpr const char *auditEntryWithChanges =
    "INSERT INTO audit_log (user_name, action, entity, entity_id, details) "
    "SELECT ?, ?, ?, ?, CASE WHEN COUNT(*) = 0 THEN NULL "
    "ELSE json_object('changes', json_group_array(json(c))) END FROM ("
    " SELECT json_object('fields', json((SELECT json_group_object(key, CASE WHEN type IN ('object', 'array') "
    "  THEN json(value) ELSE value END) FROM (SELECT key, value, type FROM json_each(p.change) ORDER BY key))), "
    "  'key', CAST(p.entity_key AS TEXT), 'op', p.op, 'table', p.entity) AS c "
    " FROM audit_pending p WHERE p.change <> '{}' ORDER BY p.id)";

inline constexpr const char *auditCaptureEmptied = "DELETE FROM audit_pending";

} // namespace tolmo::bench
