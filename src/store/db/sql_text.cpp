/*
 * Builds SQL text from table and column names, leaving the values to parameters.
 */
#include "store/db/sql_text.h"

namespace korvane::store::sql_text {

std::string columnList(const std::vector<std::string>& columns) {
    std::string out;
    for (const auto& c : columns) out += (out.empty() ? "" : ", ") + c;
    return out;
}

std::string updateIfChanged(const std::string& table, const std::vector<std::string>& columns,
                            size_t firstParam) {
    std::string sets;
    std::string differs;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Numbered parameters let one bound value serve both the assignment and the comparison.
        // Two columns with firstParam 1 use ?1 and ?2, and the id is ?3.
        const std::string p = "?" + std::to_string(i + firstParam);
        sets += (i ? ", " : "") + columns[i] + " = " + p;
        // IS NOT also compares nulls, where <> would miss a change to or from null.
        differs += (i ? " OR " : "") + columns[i] + " IS NOT " + p;
    }
    return "UPDATE " + table + " SET " + sets + " WHERE id = ?" +
           std::to_string(columns.size() + firstParam) + " AND (" + differs + ")";
}

}  // namespace korvane::store::sql_text
