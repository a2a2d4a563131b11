#pragma once

// The user's caption choices, kept in the preference store by ordinal under "subtitleMode"
// (subtitles) and "textsuperMode" (text super).

#include <QString>

namespace korvane {

enum class SubtitleMode { off = 0, lang1 = 1, lang2 = 2 };

// "なし", "第1言語", "第2言語".
[[nodiscard]] QString subtitleModeLabel(SubtitleMode mode);
// A stored value outside 0..2, or none, reads as off.
[[nodiscard]] SubtitleMode subtitleModeFromStored(int value);

[[nodiscard]] SubtitleMode getSubtitleModeFromSP();
[[nodiscard]] SubtitleMode getTextsuperModeFromSP();
void setSubtitleModeToSP(SubtitleMode mode);
void setTextsuperModeToSP(SubtitleMode mode);

// The text after the last "_" of the saved tuner's serial (the whole text without one);
// empty when there is nothing to give the engine.
[[nodiscard]] QString decryptSerialFrom(const QString& connectedSerial);

}  // namespace korvane
