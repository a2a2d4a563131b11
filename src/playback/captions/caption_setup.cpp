#include "playback/captions/caption_setup.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "playback/captions/caption_assets.h"
#include "playback/captions/caption_painter.h"

namespace korvane {

namespace {
const QString kCategory = QStringLiteral("_VideoPlayerScreenState");
}

CaptionSetup::CaptionSetup(Dependencies deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)) {}

CaptionSetup::~CaptionSetup() { dispose(); }

bool CaptionSetup::init() {
    try {
        const QString folder = captions::stagingFolder(QStringLiteral("subtitle_fonts"));
        QString font;
        for (const QString& asset : captions::kFontAssets) {
            font = captions::assetFile(asset);
            if (!font.isEmpty()) break;
        }
        if (font.isEmpty()) {
            Logger::e(QStringLiteral("subtitle: no font asset found (tried: %1)")
                          .arg(captions::kFontAssets.join(QStringLiteral(", "))),
                      kCategory);
            return false;
        }
        QString error;
        _stagedFont = captions::stageFile(font, folder, &error);
        if (_stagedFont.isEmpty()) throw std::runtime_error(error.toStdString());
        if (!_deps.mounted()) return false;

        auto library = _deps.library ? _deps.library : host::VosketaLibrary::fromConfig();
        _engine =
            std::make_unique<host::SubtitleEngine>(_stagedFont, _deps.tvEdition ? 1 : 2, library);
        const QString serial = decryptSerialFrom(
            AppPreferences::instance().getString(prefkeys::connectedSerial).value_or(QString()));
        if (!serial.isEmpty()) _engine->setDecryptSerial(serial);
        setLive(_deps.live);
        _subtitleMode = getSubtitleModeFromSP();
        _textsuperMode = getTextsuperModeFromSP();
        applySettingsToEngine();

        _soundPlayer = std::make_unique<InternalSoundPlayer>(_deps.sounds);
        _soundSub = connect(_engine.get(), &host::SubtitleEngine::internalSound, _soundPlayer.get(),
                            &InternalSoundPlayer::onEvent);
        // Staged after the engine is live, from the event loop, so the screen is not held.
        QMetaObject::invokeMethod(
            _soundPlayer.get(), [p = _soundPlayer.get()] { p->stageAssets(); },
            Qt::QueuedConnection);

        _bridge = std::make_unique<SubtitleMetadataBridge>(*_engine, _deps.metadata);
        _bridge->setPlaybackSpeed(_deps.playbackSpeed);
        _bridge->start();
        if (_deps.mounted()) emit captionsReady();
        return true;
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("subtitle init failed: %1\n").arg(QString::fromUtf8(e.what())),
                  kCategory);
        return false;
    }
}

void CaptionSetup::dispose() {
    if (_bridge) {
        _bridge->stop();
        _bridge.reset();
    }
    if (_soundSub) {
        disconnect(_soundSub);
        _soundSub = {};
    }
    if (_soundPlayer) {
        _soundPlayer->dispose();
        _soundPlayer.reset();
    }
    if (_engine) {
        _engine->dispose();
        _engine.reset();
    }
}

void CaptionSetup::applySettingsToEngine() {
    if (!_engine) return;
    if (_subtitleMode != SubtitleMode::off)
        _engine->setSubtitleLanguage(_subtitleMode == SubtitleMode::lang2 ? 1 : 0);
    if (_textsuperMode != SubtitleMode::off)
        _engine->setTextsuperLanguage(_textsuperMode == SubtitleMode::lang2 ? 1 : 0);
    _engine->setSubtitleEnabled(_subtitleMode != SubtitleMode::off);
    _engine->setTextsuperEnabled(_textsuperMode != SubtitleMode::off);
}

void CaptionSetup::setModes(SubtitleMode subtitle, SubtitleMode textsuper) {
    _subtitleMode = subtitle;
    _textsuperMode = textsuper;
    applySettingsToEngine();
}

void CaptionSetup::setLive(bool live) {
    _deps.live = live;
    if (_engine)
        _engine->setDisplayMode(live ? host::SubtitleDisplayMode::live
                                     : host::SubtitleDisplayMode::recorded);
}

QWidget* CaptionSetup::wrapWithSubtitleOverlay(QWidget* video, QWidget* parent) {
    return korvane::wrapWithSubtitleOverlay(video, _engine ? &_engine->frameNotifier() : nullptr,
                                            parent);
}

}  // namespace korvane
