#include "store/db/json_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace korvane::store::json_list {

namespace {

QString compact(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonArray> parse(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

}  // namespace

QString fromTexts(const QStringList& texts) {
    if (texts.isEmpty()) return QStringLiteral("[]");
    return compact(QJsonArray::fromStringList(texts));
}

std::optional<QStringList> toTexts(const QString& json) {
    if (json == QLatin1String("[]")) return QStringList();
    const auto array = parse(json);
    if (!array) return std::nullopt;
    QStringList out;
    out.reserve(array->size());
    for (const QJsonValue& v : *array) out.append(v.toString());
    return out;
}

QString fromIntegers(const QList<qint64>& values) {
    if (values.isEmpty()) return QStringLiteral("[]");
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QString::number(values[i]);
    }
    return out + QLatin1Char(']');
}

QList<qint64> toIntegers(const QString& json) {
    QList<qint64> out;
    if (json == QLatin1String("[]")) return out;
    const auto array = parse(json);
    if (!array) return out;
    for (const QJsonValue& v : *array) out.append(v.toInteger());
    return out;
}

QString fromPairs(const QList<std::pair<qint64, qint64>>& values) {
    if (values.isEmpty()) return QStringLiteral("[]");
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QStringLiteral("[%1,%2]").arg(values[i].first).arg(values[i].second);
    }
    return out + QLatin1Char(']');
}

QList<std::pair<qint64, qint64>> toPairs(const QString& json) {
    QList<std::pair<qint64, qint64>> out;
    if (json == QLatin1String("[]")) return out;
    const auto array = parse(json);
    if (!array) return out;
    for (const QJsonValue& v : *array) {
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toInteger(), pair.at(1).toInteger()});
    }
    return out;
}

}  // namespace korvane::store::json_list
