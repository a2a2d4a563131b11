/*
 * Sorts an error text by looking for fixed words in a set order, where the first group that
 * matches decides. A missing text is "other" and leaves no log line.
 */
#include "playback/video_error.h"

#include "core/logger.h"

#include <initializer_list>

namespace korvane {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (text.contains(QLatin1String(w))) return true;
    }
    return false;
}

}  // namespace

VideoErrorCategory classifyVideoError(const std::optional<QString>& text) {
    if (!text) return VideoErrorCategory::other;
    // The text is lowered once, so the words below have to be written in lower case to match.
    const QString t = text->toLower();
    const auto found = [](VideoErrorCategory c, const char* name) {
        Logger::trace(QString::fromLatin1(name), QStringLiteral("player"));
        return c;
    };
    // Tested first: "Source error: decoder failed" also holds a stream word, yet counts as a
    // network error.
    if (containsAny(t, {"nsurlerrordomain", "httpdatasource", "unknownhost", "timeout",
                        "response code", "source error"})) {
        return found(VideoErrorCategory::network, "network error");
    }
    if (t.contains(QLatin1String("cannot seek")))
        return found(VideoErrorCategory::seekError, "seek error");
    if (containsAny(t, {"avfoundation", "decoder", "mediacodec", "format"}))
        return found(VideoErrorCategory::stream, "stream/decoder error");
    return found(VideoErrorCategory::other, "other error");
}

}  // namespace korvane
