#pragma once

#include "playback/playback_providers.h"

#include <QString>

#include <optional>

namespace korvane {

// Sorts a player error text: open and network failures, a failed seek, a stream or decoder
// fault, anything else. Logs the category found.
[[nodiscard]] VideoErrorCategory classifyVideoError(const std::optional<QString>& text);

}  // namespace korvane
