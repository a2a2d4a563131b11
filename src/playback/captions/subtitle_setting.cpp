/*
 * Turns a caption mode into its label and moves it to and from the preference store as the enum's
 * integer. Both getters go through read(), so a missing or stray number is handled in one place,
 * and the setters store the ordinal, which ties saved choices to the enum's numbering.
 */
#include "playback/captions/subtitle_setting.h"

#include "core/app_preferences.h"

namespace korvane {

QString subtitleModeLabel(SubtitleMode mode) {
    switch (mode) {
        case SubtitleMode::lang1:
            return QStringLiteral("第1言語");
        case SubtitleMode::lang2:
            return QStringLiteral("第2言語");
        case SubtitleMode::off:
            break;
    }
    return QStringLiteral("なし");
}

SubtitleMode subtitleModeFromStored(int value) {
    return value >= 0 && value <= 2 ? static_cast<SubtitleMode>(value) : SubtitleMode::off;
}

namespace {
SubtitleMode read(const QString& key) {
    return subtitleModeFromStored(AppPreferences::instance().getInt(key).value_or(0));
}
}  // namespace

SubtitleMode getSubtitleModeFromSP() { return read(prefkeys::subtitleMode); }
SubtitleMode getTextsuperModeFromSP() { return read(prefkeys::textsuperMode); }

void setSubtitleModeToSP(SubtitleMode mode) {
    AppPreferences::instance().setInt(prefkeys::subtitleMode, static_cast<int>(mode));
}

void setTextsuperModeToSP(SubtitleMode mode) {
    AppPreferences::instance().setInt(prefkeys::textsuperMode, static_cast<int>(mode));
}

QString decryptSerialFrom(const QString& connectedSerial) {
    // Cuts at the last "_", so "A_B_123" gives "123"; a text ending in "_" gives an empty string.
    const qsizetype cut = connectedSerial.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? connectedSerial : connectedSerial.mid(cut + 1);
}

}  // namespace korvane
