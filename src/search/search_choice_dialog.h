#pragma once

// The question after a tap on a trend word that has local hits: search the programmes, or
// the web. A click outside the dialog closes it without an answer.

#include "core/future.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvane::search {

enum class SearchChoice { program, web };
// "SearchChoice.program", "SearchChoice.web".
[[nodiscard]] QString toString(SearchChoice choice);

// The message, "番組検索とweb検索、どちらを表示しますか？" under it, and the buttons "番組検索"
// (outlined) and "Web検索" (filled) side by side.
Future<std::optional<SearchChoice>> showSearchChoiceDialog(QWidget* context,
                                                           const QString& message);

}  // namespace korvane::search
