#pragma once

namespace tolmo {
class Database;

// Whether the company keeps its main book under the international standards
// (МСС) rather than the national ones (НСС).
bool mainBookUnderIfrs(const Database &db);

} // namespace tolmo
