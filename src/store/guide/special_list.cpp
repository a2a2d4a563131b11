/*
 * Turns the untyped maps of a parsed special-list document into typed lists and programmes,
 * checking field types on the way. The list parser reads its own texts and hands each map in
 * "collection" to the programme parser. Both use the same small readers, which throw on a mistyped
 * field, so one programme with a bad field fails its whole list.
 */
#include "store/guide/special_list.h"

#include <QMetaType>

namespace korvane::store {

namespace {

[[noreturn]] void fail(const QString& what) { throw SpecialListFormatError(what.toStdString()); }

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        case QMetaType::Double: {
            // A double counts as an integer when the cast to 64 bits loses nothing: 5.0 passes,
            // while 5.5 becomes 5 and is refused.
            const double d = v.toDouble();
            return d == static_cast<double>(static_cast<qint64>(d));
        }
        default:
            return false;
    }
}

QString requiredText(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    if (!isText(v)) fail(QStringLiteral("\"%1\" missing or not a text").arg(key));
    return v.toString();
}

QString optionalText(const QVariantMap& m, const QString& key) {
    // An absent key and a null value both give an empty text; a present value of another type
    // throws.
    if (!m.contains(key) || m.value(key).isNull()) return {};
    const QVariant v = m.value(key);
    if (!isText(v)) fail(QStringLiteral("\"%1\" is not a text").arg(key));
    return v.toString();
}

std::optional<QVariantList> optionalArray(const QVariantMap& m, const QString& key) {
    if (!m.contains(key) || m.value(key).isNull()) return std::nullopt;
    const QVariant v = m.value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        fail(QStringLiteral("\"%1\" is not an array").arg(key));
    return v.toList();
}

}  // namespace

SpecialProgram SpecialProgram::from(const QVariantMap& o, const QDateTime& now) {
    SpecialProgram p;
    const QString start = requiredText(o, QStringLiteral("start_time"));
    p.startTime = QDateTime::fromString(start, Qt::ISODateWithMs);
    if (!p.startTime.isValid()) p.startTime = QDateTime::fromString(start, Qt::ISODate);
    if (!p.startTime.isValid()) p.startTime = now;
    // A "keyword" that is no array throws, but elements of another type inside the array are
    // merely dropped. The genre codes below follow the same rule.
    if (const auto kw = optionalArray(o, QStringLiteral("keyword")))
        for (const QVariant& v : *kw)
            if (isText(v)) p.keywords << v.toString();
    if (const auto g = optionalArray(o, QStringLiteral("genre_code")))
        for (const QVariant& v : *g)
            if (isInteger(v)) p.genreCodes << v.toLongLong();
    // These two texts are kept; the two reads after them discard their results and serve as type
    // checks.
    p.name = optionalText(o, QStringLiteral("name"));
    p.nameShort = optionalText(o, QStringLiteral("name_short"));
    (void)optionalText(o, QStringLiteral("description"));
    (void)optionalText(o, QStringLiteral("channel_name"));
    return p;
}

SpecialList SpecialList::from(const QVariantMap& o, const QDateTime& now) {
    SpecialList l;
    (void)requiredText(o, QStringLiteral("category"));
    l.description = requiredText(o, QStringLiteral("description"));
    l.logoUrl = optionalText(o, QStringLiteral("logo_url"));
    const QVariant collection = o.value(QStringLiteral("collection"));
    // A missing or non-array collection leaves the list without programmes instead of throwing.
    if (collection.typeId() == QMetaType::QVariantList) {
        for (const QVariant& v : collection.toList()) {
            if (v.typeId() != QMetaType::QVariantMap) continue;
            l.programs << SpecialProgram::from(v.toMap(), now);
        }
    }
    return l;
}

bool SpecialList::searchCompleted() const {
    for (const auto& p : programs)
        if (!p.searched) return false;
    return true;
}

}  // namespace korvane::store
