#pragma once

// Plays the caption engine's built-in sound requests through "subtitle_internal_sound".
// The sounds are staged and registered once; until that has worked every request is
// ignored, and a number outside the table is reported once.

#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_engine.h"

#include <QPointer>
#include <QSet>

namespace korvane {

class InternalSoundPlayer final : public QObject {
    Q_OBJECT
  public:
    explicit InternalSoundPlayer(host::InternalSoundChannel* channel, QObject* parent = nullptr);

    // Stages the sound files and registers them; later calls do nothing once registered.
    // Returns whether the sounds are registered.
    bool stageAssets();
    void onEvent(const host::InternalSoundEvent& event);
    void dispose();

    [[nodiscard]] bool isRegistered() const { return _registered; }
    [[nodiscard]] const QSet<int>& warnedIds() const { return _warnedIds; }

  private:
    QPointer<host::InternalSoundChannel> _channel;
    bool _registered = false;
    bool _staging = false;
    QSet<int> _warnedIds;
};

}  // namespace korvane
