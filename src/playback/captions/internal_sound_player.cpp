#include "playback/captions/internal_sound_player.h"

#include "playback/captions/caption_assets.h"

#include <QDebug>
#include <QHash>

namespace korvane {

InternalSoundPlayer::InternalSoundPlayer(host::InternalSoundChannel* channel, QObject* parent)
    : QObject(parent), _channel(channel) {}

bool InternalSoundPlayer::stageAssets() {
    if (_registered || _staging) return _registered;
    _staging = true;
    try {
        const QString folder = captions::stagingFolder(QStringLiteral("subtitle_sounds"));
        QHash<QString, QString> map;
        for (int id = 0; id < captions::kSoundCount; ++id) {
            const QString asset = captions::assetFile(captions::soundAsset(id));
            if (asset.isEmpty())
                throw host::InternalSoundError(
                    ("missing asset " + captions::soundAsset(id)).toStdString());
            QString error;
            const QString staged = captions::stageFile(asset, folder, &error);
            if (staged.isEmpty()) throw host::InternalSoundError(error.toStdString());
            map.insert(QString::number(id), staged);
        }
        if (!_channel) {
            qDebug().noquote() << "InternalSoundPlayer: native channel not implemented";
        } else {
            _channel->registerSounds(map);
            _registered = true;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "InternalSoundPlayer.stageAssets failed:" << e.what();
    }
    _staging = false;
    return _registered;
}

void InternalSoundPlayer::onEvent(const host::InternalSoundEvent& event) {
    if (!_registered || !_channel) return;
    if (captions::soundAsset(event.soundId).isEmpty()) {
        if (!_warnedIds.contains(event.soundId)) {
            _warnedIds.insert(event.soundId);
            qDebug().noquote() << QStringLiteral(
                                      "InternalSoundPlayer: unknown PRA index %1 (no asset)")
                                      .arg(event.soundId);
        }
        return;
    }
    try {
        _channel->play(event.soundId);
    } catch (const std::exception& e) {
        qDebug().noquote() << "InternalSoundPlayer.play failed:" << e.what();
    }
}

void InternalSoundPlayer::dispose() {
    _registered = false;
    if (!_channel) return;
    try {
        _channel->clear();
    } catch (...) {
    }
}

}  // namespace korvane
