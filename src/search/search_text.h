#pragma once

// Texts as the search screen trims and splits them: white space is Unicode's (the
// ideographic space included), as the store splits search words.

#include <QString>
#include <QStringList>

namespace korvane::search {

[[nodiscard]] bool isWhiteSpace(char16_t u);
// Without white space at either end.
[[nodiscard]] QString trimmedText(const QString& text);
// Empty, or white space only.
[[nodiscard]] bool isBlank(const QString& text);
// The pieces between runs of white space, empty ones dropped.
[[nodiscard]] QStringList splitOnWhiteSpace(const QString& text);

}  // namespace korvane::search
