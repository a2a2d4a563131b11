/*
 * Reads single values out of a QVariantMap by their stored type and refuses to convert between
 * types. The readers first settle absence through isAbsent, then compare the type id, and only
 * then take the value out. Each mismatch ends in typeError, which throws, so a caller gets either
 * a value of the right type or an exception that names the key.
 */
#include "store/db/map_value.h"

namespace korvane::store::map_value {

namespace {

// Being noreturn, it may stand as the last statement of textOrNumber and textList without a return
// after it. An invalid QVariant has no type name, hence "nothing" in the message for a required
// key that is absent.
[[noreturn]] void typeError(const QString& key, const QVariant& value, const char* wanted) {
    throw RecordTypeError(
        QStringLiteral("\"%1\" holds %2, not %3")
            .arg(key, QString::fromLatin1(value.typeName() ? value.typeName() : "nothing"),
                 QString::fromLatin1(wanted))
            .toStdString());
}

}  // namespace

bool isAbsent(const QVariantMap& map, const QString& key) {
    // The end test has to come first, since the iterator may be dereferenced only when the key was
    // found.
    const auto it = map.constFind(key);
    return it == map.constEnd() || !it->isValid() || it->isNull();
}

bool isInteger(const QVariant& value) {
    // Goes by the stored type, not by what QVariant could convert: the text "5" could become a
    // number but is refused. Plain char is not in the list either, only its signed and unsigned
    // forms.
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

qint64 integer(const QVariantMap& map, const QString& key, qint64 fallback) {
    if (isAbsent(map, key)) return fallback;
    const QVariant v = map.value(key);
    if (!isInteger(v)) typeError(key, v, "an integer");
    return v.toLongLong();
}

qint64 requiredInteger(const QVariantMap& map, const QString& key) {
    // For an absent key this is an invalid QVariant, which typeError can still describe.
    const QVariant v = map.value(key);
    if (isAbsent(map, key) || !isInteger(v)) typeError(key, v, "an integer");
    return v.toLongLong();
}

QString text(const QVariantMap& map, const QString& key) {
    if (isAbsent(map, key)) return QString();
    const QVariant v = map.value(key);
    if (v.metaType().id() != QMetaType::QString) typeError(key, v, "a text");
    return v.toString();
}

QString textOrNumber(const QVariantMap& map, const QString& key) {
    if (isAbsent(map, key)) return QString();
    const QVariant v = map.value(key);
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    if (isInteger(v)) {
        // The unsigned path keeps values above the qint64 range: 18446744073709551615 would come
        // out as -1 through toLongLong.
        return v.metaType().id() == QMetaType::ULongLong ? QString::number(v.toULongLong())
                                                         : QString::number(v.toLongLong());
    }
    typeError(key, v, "a text or an integer");
}

QDateTime dateTime(const QVariantMap& map, const QString& key, const QDateTime& fallback) {
    if (isAbsent(map, key)) return fallback;
    const QVariant v = map.value(key);
    if (v.metaType().id() != QMetaType::QDateTime) typeError(key, v, "a date-time");
    const QDateTime dt = v.toDateTime();
    // The fallback stands in for absence only. A QDateTime that is present but invalid throws.
    if (!dt.isValid()) typeError(key, v, "a valid date-time");
    return dt;
}

bool requiredBool(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    if (isAbsent(map, key) || v.metaType().id() != QMetaType::Bool)
        typeError(key, v, "a truth value");
    return v.toBool();
}

QVariantMap submap(const QVariantMap& map, const QString& key) {
    if (isAbsent(map, key)) return {};
    const QVariant v = map.value(key);
    if (v.metaType().id() != QMetaType::QVariantMap) typeError(key, v, "a map");
    return v.toMap();
}

QStringList textList(const QVariantMap& map, const QString& key) {
    if (isAbsent(map, key)) return {};
    const QVariant v = map.value(key);
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList();
    if (v.metaType().id() == QMetaType::QVariantList) {
        QStringList out;
        // A list built as QVariantList is checked item by item, and one wrong item rejects the
        // whole list. The error names the list's key with the item's type, so an invalid item is
        // reported as "nothing".
        for (const QVariant& item : v.toList()) {
            if (item.metaType().id() != QMetaType::QString) typeError(key, item, "a list of texts");
            out.append(item.toString());
        }
        return out;
    }
    typeError(key, v, "a list of texts");
}

}  // namespace korvane::store::map_value
