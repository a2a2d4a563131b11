#pragma once

// One table per stored record: each column is written once, with its name, its SQL
// declaration, how a record's value is bound and how it is read back. The record's
// CREATE TABLE, its column lists, its INSERT and UPDATE texts, its bind and its read all
// come from that one list, so a column cannot be added to one of them and missed in another.

#include "store/db/sql_condition.h"
#include "store/db/sql_text.h"
#include "store/db/text_util.h"

#include <QDateTime>
#include <QString>
#include <QStringEncoder>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane::store {

template <typename Record>
struct Column {
    std::string name;
    // The declaration after the name in CREATE TABLE: "INTEGER NOT NULL DEFAULT 0".
    std::string declaration;
    std::function<void(SQLite::Statement&, int, const Record&)> bind;
    std::function<void(const SQLite::Column&, Record&)> read;
};

// The declarations most columns use.
namespace sql_type {
inline constexpr const char* kInteger = "INTEGER NOT NULL DEFAULT 0";
inline constexpr const char* kText = "TEXT NOT NULL DEFAULT ''";
inline constexpr const char* kJsonList = "TEXT NOT NULL DEFAULT '[]'";
inline constexpr const char* kNullableInteger = "INTEGER";
inline constexpr const char* kNullableText = "TEXT";
}  // namespace sql_type

// The member of a record that a column holds, for the column makers below:
// KORVANE_FIELD(epg_base.dc_description).
#define KORVANE_FIELD(member) \
    [](auto& record_) -> auto& { return record_.member; }

// An index of a record table: "CREATE [UNIQUE] INDEX <name> ON <table> (<keys>)".
struct TableIndex {
    std::string name;
    std::string keys;
    bool unique = false;
};

// How values of each stored form are bound and read. Texts are UTF-8, instants
// microseconds since the epoch (UTC), truth values 0 and 1; an absent value is NULL.
namespace column_value {

inline void bindInteger(SQLite::Statement& q, int i, qint64 v) {
    q.bind(i, static_cast<int64_t>(v));
}
// Encoded straight into a buffer this thread keeps for it, which SQLite then copies: one
// conversion and no allocation of ours per text.
inline void bindText(SQLite::Statement& q, int i, const QString& s) {
    thread_local std::string buffer;
    // Stateless: a surrogate without its pair at the end is written as U+FFFD, not held
    // back for a next call that never comes.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    buffer.resize(static_cast<size_t>(utf8.requiredSpace(s.size())));
    char* end = utf8.appendToBuffer(buffer.data(), QStringView(s));
    buffer.resize(static_cast<size_t>(end - buffer.data()));
    q.bind(i, buffer);
}
inline void bindOptionalText(SQLite::Statement& q, int i, const std::optional<QString>& s) {
    if (s) {
        bindText(q, i, *s);
    } else {
        q.bind(i);
    }
}

}  // namespace column_value

// Column makers; `field` gives the record's member: `[](auto& r) -> auto& { return r.title; }`,
// called with a const record to bind and with a mutable one to read.
namespace columns {

template <typename Record, typename Field>
Column<Record> integer(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                column_value::bindInteger(q, i, static_cast<qint64>(field(r)));
            },
            [field](const SQLite::Column& c, Record& r) {
                auto& out = field(r);
                out = static_cast<std::remove_reference_t<decltype(out)>>(c.getInt64());
            }};
}

template <typename Record, typename Field>
Column<Record> flag(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) { q.bind(i, field(r) ? 1 : 0); },
            [field](const SQLite::Column& c, Record& r) { field(r) = c.getInt64() != 0; }};
}

template <typename Record, typename Field>
Column<Record> text(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                column_value::bindText(q, i, field(r));
            },
            [field](const SQLite::Column& c, Record& r) { field(r) = store::text(c); }};
}

template <typename Record, typename Field>
Column<Record> optionalText(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                column_value::bindOptionalText(q, i, field(r));
            },
            [field](const SQLite::Column& c, Record& r) { field(r) = store::optionalText(c); }};
}

// An instant that is always there.
template <typename Record, typename Field>
Column<Record> instant(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                column_value::bindInteger(q, i, toMicros(field(r)));
            },
            [field](const SQLite::Column& c, Record& r) { field(r) = fromMicros(c.getInt64()); }};
}

// An instant that may be absent (std::optional<QDateTime>).
template <typename Record, typename Field>
Column<Record> optionalInstant(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                if (const auto& t = field(r)) {
                    column_value::bindInteger(q, i, toMicros(*t));
                } else {
                    q.bind(i);
                }
            },
            [field](const SQLite::Column& c, Record& r) { field(r) = store::optionalInstant(c); }};
}

// An instant held as a QDateTime that is invalid when absent.
template <typename Record, typename Field>
Column<Record> instantOrInvalid(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                const QDateTime& t = field(r);
                if (t.isValid()) {
                    column_value::bindInteger(q, i, toMicros(t));
                } else {
                    q.bind(i);
                }
            },
            [field](const SQLite::Column& c, Record& r) {
                field(r) = store::optionalInstant(c).value_or(QDateTime());
            }};
}

// An id that may be absent (std::optional<qint64>), such as a to-one link.
template <typename Record, typename Field>
Column<Record> optionalId(std::string name, std::string declaration, Field field) {
    return {std::move(name), std::move(declaration),
            [field](SQLite::Statement& q, int i, const Record& r) {
                if (const auto& v = field(r)) {
                    column_value::bindInteger(q, i, *v);
                } else {
                    q.bind(i);
                }
            },
            [field](const SQLite::Column& c, Record& r) {
                field(r) = c.isNull() ? std::nullopt : std::optional<qint64>(c.getInt64());
            }};
}

// A text column whose value is derived from the record by `toText` and back by `fromText`
// (JSON lists).
template <typename Record, typename ToText, typename FromText>
Column<Record> encodedText(std::string name, std::string declaration, ToText toText,
                           FromText fromText) {
    return {
        std::move(name), std::move(declaration),
        [toText](SQLite::Statement& q, int i, const Record& r) {
            column_value::bindOptionalText(q, i, toText(r));
        },
        [fromText](const SQLite::Column& c, Record& r) { fromText(store::optionalText(c), r); }};
}

// The case-insensitive hash of an optional text (foldedTextHash), NULL when the text is
// absent. Written with the record and never read back: the text is the value.
template <typename Record, typename Field>
Column<Record> foldedHash(std::string name, Field field) {
    return {std::move(name), sql_type::kNullableInteger,
            [field](SQLite::Statement& q, int i, const Record& r) {
                if (const auto& t = field(r)) {
                    column_value::bindInteger(q, i, foldedTextHash(QStringView(*t)));
                } else {
                    q.bind(i);
                }
            },
            [](const SQLite::Column&, Record&) {}};
}

}  // namespace columns

// A record's table: "id INTEGER PRIMARY KEY AUTOINCREMENT" and then the columns in order.
template <typename Record>
class ColumnTable final {
  public:
    ColumnTable(std::string name, std::vector<Column<Record>> columns,
                std::vector<TableIndex> indexes = {})
        : _name(std::move(name)), _columns(std::move(columns)), _indexes(std::move(indexes)) {
        for (const auto& c : _columns) _names.push_back(c.name);
    }

    [[nodiscard]] const std::string& name() const { return _name; }
    [[nodiscard]] int size() const { return static_cast<int>(_columns.size()); }
    [[nodiscard]] const std::vector<std::string>& names() const { return _names; }

    // "a, b, c", or with an alias "t.a, t.b, t.c"; the id is not among them.
    [[nodiscard]] std::string columnList(const std::string& alias = {}) const {
        if (alias.empty()) return sql_text::columnList(_names);
        std::vector<std::string> qualified;
        for (const auto& n : _names) qualified.push_back(alias + "." + n);
        return sql_text::columnList(qualified);
    }

    // "t.id, t.a, t.b ...": the read order of `read`.
    [[nodiscard]] std::string selectList(const std::string& alias = {}) const {
        return (alias.empty() ? std::string("id") : alias + ".id") + ", " + columnList(alias);
    }

    // The table as the schema creates it; with `ifNotExists` the statement leaves a table of
    // that name alone (SQLite stores both forms alike).
    [[nodiscard]] std::string createTable(bool ifNotExists = false) const {
        std::string out =
            std::string(ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") + _name +
            " (\n    id INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& c : _columns) out += ",\n    " + c.name + " " + c.declaration;
        return out + "\n)";
    }

    // Its indexes, one statement each.
    [[nodiscard]] std::vector<std::string> createIndexes(bool ifNotExists = false) const {
        std::vector<std::string> out;
        for (const auto& i : _indexes) {
            out.push_back(std::string(i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                          (ifNotExists ? "IF NOT EXISTS " : "") + i.name + " ON " + _name + " (" +
                          i.keys + ")");
        }
        return out;
    }

    // "INSERT INTO t (a, b) VALUES (?, ?)"; with `withId` the id comes first.
    [[nodiscard]] std::string insertSql(bool withId = false) const {
        std::string placeholders = withId ? "?" : "";
        for (size_t i = 0; i < _columns.size(); ++i)
            placeholders += (placeholders.empty() ? "?" : ", ?");
        return "INSERT INTO " + _name + " (" + (withId ? "id, " : "") + columnList() +
               ") VALUES (" + placeholders + ")";
    }

    // See sql_text::updateIfChanged; the columns are bound from `firstParam` on.
    [[nodiscard]] std::string updateIfChangedSql(size_t firstParam) const {
        return sql_text::updateIfChanged(_name, _names, firstParam);
    }

    // Binds the columns from parameter `first` on; returns the parameter after the last.
    int bind(SQLite::Statement& q, const Record& r, int first = 1) const {
        return bindColumns(q, r, first, size());
    }

    // Binds the first `count` columns only, from parameter `first` on; returns the parameter
    // after the last bound.
    int bindColumns(SQLite::Statement& q, const Record& r, int first, int count) const {
        int i = first;
        for (int c = 0; c < count; ++c) _columns[static_cast<size_t>(c)].bind(q, i++, r);
        return i;
    }

    // Reads the columns from result column `first` on into `r` (the id is not read).
    void read(SQLite::Statement& q, Record& r, int first) const {
        int i = first;
        for (const auto& c : _columns) c.read(q.getColumn(i++), r);
    }

  private:
    std::string _name;
    std::vector<Column<Record>> _columns;
    std::vector<TableIndex> _indexes;
    std::vector<std::string> _names;
};

}  // namespace korvane::store
