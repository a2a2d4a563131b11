/*
 * Plays short sounds by id through one mpv player without video, which registerSounds creates on
 * first use. play hands mpv a file and notes its id in _loading; mpv later signals through the
 * wakeup callback, and _drainEvents, run from this object's event loop, reports the start.
 * registerSounds has to come before play, which throws for an unknown id.
 */
#include "host/captions/internal_sound_channel.h"

#include "core/app_config.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <mpv/client.h>

namespace korvane::host {

MpvInternalSoundChannel::MpvInternalSoundChannel(QString audioOutput, QObject* parent)
    : InternalSoundChannel(parent), _audioOutput(std::move(audioOutput)) {
    if (_audioOutput.isEmpty())
        _audioOutput =
            AppConfig::instance().string(QStringLiteral("captions/sound_audio_output"), {});
}

MpvInternalSoundChannel::~MpvInternalSoundChannel() {
    // The player goes first, as its wakeup callback still reads _wakeContext until mpv has shut
    // down.
    if (_mpv) mpv_terminate_destroy(_mpv);
    delete _wakeContext;
}

void MpvInternalSoundChannel::_ensurePlayer() {
    if (_mpv) return;
    mpv_handle* mpv = mpv_create();
    if (!mpv) throw InternalSoundError("mpv_create failed");
    mpv_set_option_string(mpv, "config", "no");
    mpv_set_option_string(mpv, "terminal", "no");
    mpv_set_option_string(mpv, "video", "no");
    mpv_set_option_string(mpv, "vo", "null");
    mpv_set_option_string(mpv, "audio-display", "no");
    // Keeps the player alive while it has no file, before the first sound and between sounds.
    mpv_set_option_string(mpv, "idle", "yes");
    mpv_set_option_string(mpv, "ytdl", "no");
    mpv_set_option_string(mpv, "input-default-bindings", "no");
    if (!_audioOutput.isEmpty())
        mpv_set_option_string(mpv, "ao", _audioOutput.toUtf8().constData());
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        throw InternalSoundError("mpv_initialize failed");
    }
    // Stored only after a successful initialisation, so a failed attempt leaves _mpv null and the
    // next registerSounds tries again.
    _mpv = mpv;
    _wakeContext = new QPointer<MpvInternalSoundChannel>(this);
    // mpv may call this from a thread of its own and forbids calls into its API from here, so the
    // work is only queued.
    mpv_set_wakeup_callback(
        _mpv,
        [](void* ctx) {
            auto* p = static_cast<QPointer<MpvInternalSoundChannel>*>(ctx);
            QPointer<MpvInternalSoundChannel> target = *p;
            if (target)
                QMetaObject::invokeMethod(
                    target,
                    [target] {
                        if (target) target->_drainEvents();
                    },
                    Qt::QueuedConnection);
        },
        _wakeContext);
}

void MpvInternalSoundChannel::_drainEvents() {
    // One wakeup can stand for several events, so the queue is read until it is empty.
    while (_mpv) {
        mpv_event* e = mpv_wait_event(_mpv, 0);
        if (!e || e->event_id == MPV_EVENT_NONE) return;
        if (e->event_id == MPV_EVENT_FILE_LOADED) {
            if (_loading >= 0) emit started(_loading);
            _loading = -1;
        }
    }
}

void MpvInternalSoundChannel::registerSounds(const QHash<QString, QString>& soundIdToPath) {
    _ensurePlayer();
    _paths.clear();
    for (auto it = soundIdToPath.cbegin(); it != soundIdToPath.cend(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        // Keys that are not whole numbers and files that do not exist are left out silently; play
        // throws for them later.
        if (ok && QFile::exists(it.value())) _paths.insert(id, it.value());
    }
}

void MpvInternalSoundChannel::play(int soundId) {
    const QString path = _paths.value(soundId);
    if (path.isEmpty() || !_mpv) throw InternalSoundError("sound not registered");
    const QByteArray file = QFile::encodeName(path);
    const char* args[] = {"loadfile", file.constData(), "replace", nullptr};
    _loading = soundId;
    // A failure here means that the command was not queued; a file that fails to load later does
    // not throw.
    if (mpv_command_async(_mpv, 0, args) < 0) throw InternalSoundError("loadfile failed");
}

void MpvInternalSoundChannel::clear() {
    _paths.clear();
    if (_mpv) {
        const char* args[] = {"stop", nullptr};
        mpv_command_async(_mpv, 0, args);
    }
}

}  // namespace korvane::host
