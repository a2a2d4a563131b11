#pragma once

#include <QString>

namespace korvane::store {

// The short key that series matching of reservations compares: broadcast symbols, free and
// new/final markers, quoted sub-titles and episode numbers stripped, dashes unified, at most
// five characters.
class FuzzySearchFilter final {
  public:
    [[nodiscard]] static QString toFuzzySearchTitle(const QString& title);

    [[nodiscard]] static QString removeAribGaiji(const QString& text);
    [[nodiscard]] static QString removeSpecialUnicode(const QString& text);
    [[nodiscard]] static QString removeFreeMarkers(const QString& text);
    [[nodiscard]] static QString normalizeChouon(const QString& text);
    [[nodiscard]] static QString removeSharpNumber(const QString& text);
    [[nodiscard]] static QString removeEpisodeNumber(const QString& text);
    [[nodiscard]] static QString removeDaiNumber(const QString& text);
    [[nodiscard]] static QString removeKagiKakkoContent(const QString& text);
    [[nodiscard]] static QString removeNewEndMarkers(const QString& text);
    // The first five grapheme clusters.
    [[nodiscard]] static QString _trimToFive(const QString& text);
    [[nodiscard]] static bool _isAribGaiji(char32_t codePoint);
};

}  // namespace korvane::store
