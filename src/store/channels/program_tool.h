#pragma once

#include "core/wave_source.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>

#include <optional>

namespace korvane::store {

// Finds "the same programme" by title among recordings and stored guide events, for titles
// that broadcasters write with varying punctuation, numerals, widths and decorations.
class ProgramTool final {
  public:
    // Fills the conversion table once (6,512 entries).
    static void _init();
    [[nodiscard]] static const QHash<char32_t, QString>& convertTable();

    [[nodiscard]] static QString convertComparableTitle(const QString& text);
    // `words` split at U+0020; true when there is a word and each occurs in `container`.
    [[nodiscard]] static bool containsAllWords(const QString& container, const QString& words);
    // Sørensen–Dice over adjacent UTF-16 pairs, after removing whitespace next to ASCII word
    // characters.
    [[nodiscard]] static double similarity(const QString& a, const QString& b);
    [[nodiscard]] static bool compareName(const QString& title, const QString& other);

    // The longest recording whose title matches and whose guide range overlaps [begin, end].
    [[nodiscard]] static std::optional<QVariantMap> searchRecContentsWithPlayRanking(
        const QList<QVariantMap>& contents, const QString& rankingTitle, const QDateTime& begin,
        const QDateTime& end);
    // The stored event of a reservation-ranking entry: same wave and major genre, matching
    // title, earliest start.
    [[nodiscard]] static std::optional<VideoEPGInfoEntity> searchEpgInfoWithRecRanking(
        SQLite::Database& db, const QString& rankingTitle, WaveSource wave, qint64 genreCode,
        const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The next stored event of a special-list programme, by half-width name containment.
    [[nodiscard]] static std::optional<VideoEPGInfoEntity> searchEpgInfoWithSpecial(
        SQLite::Database& db, const QString& name, const QString& nameShort,
        const QList<qint64>& genreCodes, const QDateTime& now = QDateTime::currentDateTimeUtc());
};

}  // namespace korvane::store
