/*
 * Turns search input, instants and optional values into what SQL statements take, and turns
 * columns back into Qt values. Query text is split into words or escaped into a LIKE pattern, and
 * bindAll places the collected values on a statement in the order of its parameters.
 */
#include "store/db/sql_condition.h"

#include "store/db/text_util.h"

#include <QTimeZone>

namespace korvane::store {

namespace {

// Division rounded toward negative infinity. C++ truncates toward zero, so -1500 / 1000 gives -1,
// and the correction makes it -2; without it, instants before 1970 would round the other way from
// later ones.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, or one in the text would act as an escape itself: 50%_a
        // becomes 50\%\_a.
        if (c == u'\\' || c == u'%' || c == u'_') out.append(u'\\');
        out.append(c);
    }
    return out;
}

QString likeContainsPattern(const QString& text) {
    return QStringLiteral("%") + escapeLike(text) + QStringLiteral("%");
}

QStringList searchWords(const QString& query) {
    QStringList words;
    const QString half = toHalfWidth(query);
    QString current;
    for (const QChar c : half) {
        if (isSearchWhitespace(c.unicode())) {
            if (!current.isEmpty()) words.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last word may end with the text instead of at white space. A blank query gives an empty
    // list.
    if (!current.isEmpty()) words.append(current);
    return words;
}

void bindAll(SQLite::Statement& statement, const std::vector<SqlValue>& args, int first) {
    int index = first;
    for (const SqlValue& v : args) {
        if (std::holds_alternative<std::monostate>(v)) {
            // Binding without a value sets null; the index still advances, so later values keep
            // their own parameters.
            statement.bind(index);
        } else if (const auto* i = std::get_if<qint64>(&v)) {
            statement.bind(index, static_cast<int64_t>(*i));
        } else {
            statement.bind(index, std::get<QString>(v).toStdString());
        }
        ++index;
    }
}

// Precision is milliseconds, so the results are multiples of 1000.
qint64 toMicros(const QDateTime& instant) { return instant.toMSecsSinceEpoch() * 1000; }

QDateTime fromMicros(qint64 micros) {
    // Qt::UTC: the instant without a time-zone object (see KorvaneConverter::toJstDateTime).
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::UTC);
}

SqlValue toSql(const std::optional<QDateTime>& instant) {
    if (!instant) return std::monostate{};
    return toMicros(*instant);
}

SqlValue toSql(const std::optional<QString>& text) {
    if (!text) return std::monostate{};
    return *text;
}

std::optional<QString> optionalText(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return QString::fromUtf8(column.getText(), column.getBytes());
}

std::optional<QDateTime> optionalInstant(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return fromMicros(column.getInt64());
}

// A null column reads as an empty text here; optionalText keeps the two apart.
QString text(const SQLite::Column& column) {
    return QString::fromUtf8(column.getText(), column.getBytes());
}

}  // namespace korvane::store
