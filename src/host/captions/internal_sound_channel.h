#pragma once

// "subtitle_internal_sound": the built-in caption sounds. "register" hands over the staged
// files by number, "play" plays one once without waiting for its end, "clear" forgets them.
// On this desktop the sounds play through a second, audio-only libmpv instance.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <stdexcept>

struct mpv_handle;

namespace korvane::host {

// A call the native side cannot answer.
class InternalSoundError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class InternalSoundChannel : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Throw InternalSoundError on failure.
    virtual void registerSounds(const QHash<QString, QString>& soundIdToPath) = 0;
    virtual void play(int soundId) = 0;
    virtual void clear() = 0;

  signals:
    // A sound began to play (the player has loaded its file).
    void started(int soundId);
};

class MpvInternalSoundChannel final : public InternalSoundChannel {
    Q_OBJECT
  public:
    // `audioOutput` is mpv's "ao" ("null" in tests); empty: mpv's choice, or the setting
    // "captions/sound_audio_output".
    explicit MpvInternalSoundChannel(QString audioOutput = {}, QObject* parent = nullptr);
    ~MpvInternalSoundChannel() override;

    void registerSounds(const QHash<QString, QString>& soundIdToPath) override;
    void play(int soundId) override;
    void clear() override;
    [[nodiscard]] int registeredCount() const { return static_cast<int>(_paths.size()); }

  private:
    void _ensurePlayer();
    void _drainEvents();
    QString _audioOutput;
    mpv_handle* _mpv = nullptr;
    QHash<int, QString> _paths;
    int _loading = -1;  // the sound whose file the player loads
    QPointer<MpvInternalSoundChannel>* _wakeContext = nullptr;  // lives as long as the handle
};

}  // namespace korvane::host
