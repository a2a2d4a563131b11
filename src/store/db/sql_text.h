#pragma once

#include <string>
#include <vector>

namespace korvane::store::sql_text {

// "a, b, c".
[[nodiscard]] std::string columnList(const std::vector<std::string>& columns);

// "UPDATE <table> SET a = ?N, b = ?N+1 ... WHERE id = ?M AND (a IS NOT ?N OR ...)": the
// columns are bound from parameter `firstParam` on and the record's id right after them, and
// nothing is written when no column differs, so an unchanged record costs no write at all.
[[nodiscard]] std::string updateIfChanged(const std::string& table,
                                          const std::vector<std::string>& columns,
                                          size_t firstParam);

}  // namespace korvane::store::sql_text
