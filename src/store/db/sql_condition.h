#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvane::store {

// A value bound to a statement parameter: SQL null, an integer or a text.
using SqlValue = std::variant<std::monostate, qint64, QString>;

// A fragment of a WHERE clause with its bound values, in parameter order. `Tag` names the
// record the condition is written against, so that a condition on one collection cannot
// be passed to a query of another. Every outside value travels as a bound parameter; the
// SQL text only ever holds column names and operators written in this subsystem.
template <class Tag>
class Condition final {
  public:
    // Admits every record.
    Condition() : _sql("1") {}
    Condition(std::string sql, std::vector<SqlValue> args)
        : _sql(std::move(sql)), _args(std::move(args)) {}

    [[nodiscard]] const std::string& sql() const { return _sql; }
    [[nodiscard]] const std::vector<SqlValue>& args() const { return _args; }

    friend Condition operator&&(const Condition& a, const Condition& b) {
        return join(a, " AND ", b);
    }
    friend Condition operator||(const Condition& a, const Condition& b) {
        return join(a, " OR ", b);
    }
    friend Condition operator!(const Condition& a) {
        return Condition("NOT (" + a._sql + ")", a._args);
    }

  private:
    static Condition join(const Condition& a, const char* op, const Condition& b) {
        std::vector<SqlValue> args = a._args;
        args.insert(args.end(), b._args.begin(), b._args.end());
        return Condition("(" + a._sql + ")" + op + "(" + b._sql + ")", std::move(args));
    }

    std::string _sql;
    std::vector<SqlValue> _args;
};

// `text` with the LIKE wildcards and the escape character itself escaped by a backslash,
// for "contains" matching with `LIKE ... ESCAPE '\'`.
[[nodiscard]] QString escapeLike(const QString& text);
// "%<escaped text>%".
[[nodiscard]] QString likeContainsPattern(const QString& text);

// `column LIKE ? ESCAPE '\'` matching `text` anywhere, ignoring the case of ASCII letters
// (every search text is half-width first, so full-width letters are ASCII by then).
template <class Tag>
[[nodiscard]] Condition<Tag> containsIgnoringCase(const char* column, const QString& text) {
    return Condition<Tag>(std::string(column) + " LIKE ? ESCAPE '\\'", {likeContainsPattern(text)});
}
// `text` anywhere in `column`, letter case counting; an absent column never matches.
template <class Tag>
[[nodiscard]] Condition<Tag> containsCaseSensitive(const char* column, const QString& text) {
    return Condition<Tag>("instr(" + std::string(column) + ", ?) > 0", {text});
}
template <class Tag>
[[nodiscard]] Condition<Tag> compare(const char* column, const char* op, SqlValue value) {
    return Condition<Tag>(std::string(column) + " " + op + " ?", {std::move(value)});
}

// The search words of a query: made half-width, split at runs of white space, empty words
// dropped.
[[nodiscard]] QStringList searchWords(const QString& query);

// Binds `args` to the parameters from `first` on.
void bindAll(SQLite::Statement& statement, const std::vector<SqlValue>& args, int first = 1);

// Instants are stored as microseconds since the epoch (UTC).
[[nodiscard]] qint64 toMicros(const QDateTime& instant);
[[nodiscard]] QDateTime fromMicros(qint64 micros);
[[nodiscard]] SqlValue toSql(const std::optional<QDateTime>& instant);
[[nodiscard]] SqlValue toSql(const std::optional<QString>& text);

// Reading columns that may hold null.
[[nodiscard]] std::optional<QString> optionalText(const SQLite::Column& column);
[[nodiscard]] std::optional<QDateTime> optionalInstant(const SQLite::Column& column);
[[nodiscard]] QString text(const SQLite::Column& column);

}  // namespace korvane::store
