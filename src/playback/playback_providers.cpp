#include "playback/playback_providers.h"

namespace korvane {

void VideoEventNotifier::emitEvent(const VideoEvent& event) {
    if (_value && _value->isError()) return;  // an error stays until cleared
    set(event);
}

}  // namespace korvane
