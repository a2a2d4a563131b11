#pragma once

// The search assistant's local rules: which submitted texts go to the chat service, how its
// answers are read, and the three system prompts.

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::search {

// Whether a submitted text reads like a request or a question (and so goes to the
// classifier) rather than a plain keyword. Empty or blank texts never do.
[[nodiscard]] bool evaluateNeedLLM(const QString& text);

// The classifier's commands.
enum class SearchCommand {
    keywordSearch,
    minimumDurationSearch,
    maximumDurationSearch,
    liveRankingSearch,
    other,  // BroadcasTypeSearch, GenreSearch, Unclassifiable and anything unreadable
};

struct ClassifierAnswer {
    SearchCommand command = SearchCommand::other;
    qint64 seconds = 0;  // the duration commands' argument
};

// The longest duration argument taken (seconds, about 115 days).
inline constexpr qint64 kMaxDurationSeconds = 10'000'000;

// Reads an answer strictly: its first line, whose first word must be exactly a command; a
// duration command needs a second word of decimal digits within 0 to 10^7. Anything else is
// `other` (the plain search).
[[nodiscard]] ClassifierAnswer readClassifierAnswer(const QString& answer);

// The keywords of an alternatives answer: the text after "[出力キーワード]" (or the whole
// answer), trimmed, split on ","; blank pieces dropped, the others kept as they are.
[[nodiscard]] QStringList readAlternativeKeywords(const QString& answer);
// The keywords of a narrowing answer: split on ","; blank pieces dropped.
[[nodiscard]] QStringList readAdditionalKeywords(const QString& answer);

// The system prompts.
[[nodiscard]] const QString& searchClassifierPrompt();
[[nodiscard]] const QString& alternativeKeywordsPrompt();
[[nodiscard]] const QString& narrowingKeywordsPrompt();

}  // namespace korvane::search
