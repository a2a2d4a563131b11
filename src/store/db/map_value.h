#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

namespace korvane::store {

// A channel or content map holds a value of the wrong type under a key: the record cannot
// be built from it.
class RecordTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Typed reads of the loaders' maps. A key that is absent or holds a null value gives the
// default; a value of another type throws RecordTypeError naming the key. Integers accept
// every integral type (the loaders carry the tuner's unsigned 32-bit fields as they come),
// never a text, a floating-point number or a truth value.
namespace map_value {

[[nodiscard]] bool isAbsent(const QVariantMap& map, const QString& key);
[[nodiscard]] bool isInteger(const QVariant& value);
[[nodiscard]] qint64 integer(const QVariantMap& map, const QString& key, qint64 fallback);
// The key must hold an integer: absence is a type error too.
[[nodiscard]] qint64 requiredInteger(const QVariantMap& map, const QString& key);
[[nodiscard]] QString text(const QVariantMap& map, const QString& key);
// A text, or the decimal form of an integer ("key" and "channel_id" of a content map).
[[nodiscard]] QString textOrNumber(const QVariantMap& map, const QString& key);
[[nodiscard]] QDateTime dateTime(const QVariantMap& map, const QString& key,
                                 const QDateTime& fallback);
[[nodiscard]] bool requiredBool(const QVariantMap& map, const QString& key);
[[nodiscard]] QVariantMap submap(const QVariantMap& map, const QString& key);
[[nodiscard]] QStringList textList(const QVariantMap& map, const QString& key);

}  // namespace map_value

}  // namespace korvane::store
