/*
 * Appends each level and line to two parallel lists, so equal indexes belong together.
 */
#include "core/native_log_channel.h"

namespace korvane::host {

void MemoryNativeLog::log(const QString& level, const QString& message) {
    _levels.append(level);
    _lines.append(message);
}

void MemoryNativeLog::clear() {
    _lines.clear();
    _levels.clear();
}

}  // namespace korvane::host
