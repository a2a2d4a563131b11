#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvane::store::json_list {

// Lists are stored as compact JSON arrays. A stored text that is not such an array reads
// as none (a damaged value never takes the record down with it).
[[nodiscard]] QString fromTexts(const QStringList& texts);
[[nodiscard]] std::optional<QStringList> toTexts(const QString& json);
[[nodiscard]] QString fromIntegers(const QList<qint64>& values);
[[nodiscard]] QList<qint64> toIntegers(const QString& json);
// Pairs as two-element arrays.
[[nodiscard]] QString fromPairs(const QList<std::pair<qint64, qint64>>& values);
[[nodiscard]] QList<std::pair<qint64, qint64>> toPairs(const QString& json);

}  // namespace korvane::store::json_list
