/*
 * Drives a caption engine library loaded at run time: data and a clock go in, bitmaps and sound
 * events come out. advanceClock moves the library's clock, emits the due sounds, copies ready
 * frames into _pending and starts the presentation loop if it is idle. _pass picks the next frame
 * and may wait for its time, _present turns the pixels into an image, and _applied notes the pace
 * and schedules the next _pass. _draining stays set while the loop waits on a timer. A frame whose
 * gen is not above _appliedGen is outdated and is not shown.
 */
#include "host/captions/subtitle_engine.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "host/app_module.h"
#include "host/vosketa/vosketa.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace korvane::host {

namespace {
const QString kCategory = QStringLiteral("SubtitleEngine");
}

VosketaLibrary::VosketaLibrary(QString name) : _name(std::move(name)) {}

// Function pointers handed out by fn() die with the handle, so an engine holds its shared_ptr
// until after it has called sub_engine_destroy.
VosketaLibrary::~VosketaLibrary() {
    if (_handle) dlclose(_handle);
}

QString VosketaLibrary::configuredName() {
    return AppConfig::instance().string(QStringLiteral("captions/engine_library"),
                                        QStringLiteral("libvosketa.so"));
}

// Only a weak reference is kept here, so the library closes when its last user lets go. After a
// change of the configured name new callers get a new object, while users of the old one keep
// theirs.
std::shared_ptr<VosketaLibrary> VosketaLibrary::fromConfig() {
    static std::weak_ptr<VosketaLibrary> shared;
    static QString sharedName;
    const QString name = configuredName();
    if (auto lib = shared.lock(); lib && sharedName == name) return lib;
    auto lib = std::make_shared<VosketaLibrary>(name);
    shared = lib;
    sharedName = name;
    return lib;
}

// Loads on first need and caches each symbol found. _tried makes a failed load final for this
// object: later calls throw the stored message instead of searching again. A missing symbol is not
// cached.
void* VosketaLibrary::_resolve(const char* symbol) {
    if (!_handle) {
        if (_tried) throw SubtitleEngineError(_loadError.toStdString());
        _tried = true;
        for (const QString& c : appModuleCandidates(_name)) {
            if (c.contains(QLatin1Char('/')) && !QFileInfo::exists(c)) continue;
            _handle = dlopen(QFile::encodeName(c).constData(), RTLD_NOW | RTLD_LOCAL);
            if (_handle) break;
            _loadError = QStringLiteral("Failed to load dynamic library '%1': %2")
                             .arg(_name, QString::fromLocal8Bit(dlerror()));
        }
        if (!_handle) {
            if (_loadError.isEmpty())
                _loadError = QStringLiteral("Failed to load dynamic library '%1'").arg(_name);
            throw SubtitleEngineError(_loadError.toStdString());
        }
    }
    auto it = _symbols.find(symbol);
    if (it != _symbols.end()) return it->second;
    void* p = dlsym(_handle, symbol);
    if (!p) {
        throw SubtitleEngineError(QStringLiteral("Failed to lookup symbol '%1' in '%2'")
                                      .arg(QString::fromLatin1(symbol), _name)
                                      .toStdString());
    }
    _symbols.emplace(symbol, p);
    return p;
}

QString InternalSoundEvent::toString() const {
    return QStringLiteral(
               "InternalSoundEvent(kind=InternalSoundKind.%1, soundId=%2, pts=%3, gen=%4)")
        .arg(kind == InternalSoundKind::textsuper ? QStringLiteral("textsuper")
                                                  : QStringLiteral("subtitle"))
        .arg(soundId)
        .arg(pts)
        .arg(gen);
}

// For example, x 192 and width 960 on a plane 1920 wide become 128 and 640 on a canvas 1280 wide.
QRectF CaptionFrame::destRect(const QSizeF& size) const {
    if (planeWidth <= 0 || planeHeight <= 0) return QRectF(QPointF(0, 0), size);
    const double sx = size.width() / planeWidth;
    const double sy = size.height() / planeHeight;
    return QRectF(x * sx, y * sy, image.width() * sx, image.height() * sy);
}

qint64 LoopCaptionScheduler::wallMs() { return QDateTime::currentMSecsSinceEpoch(); }

void LoopCaptionScheduler::after(int ms, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(std::max(0, ms), Qt::PreciseTimer, context, std::move(fn));
}

void LoopCaptionScheduler::afterFrame(QObject* context, std::function<void()> fn) {
    QTimer::singleShot(kFrameMs, Qt::PreciseTimer, context, std::move(fn));
}

using CreateFn = SubEngineHandle*(const SubEngineConfig*);
using HandleFn = void(SubEngineHandle*);
using FeedFn = void(SubEngineHandle*, const uint8_t*, int32_t, uint64_t);
using AdvanceFn = void(SubEngineHandle*, uint64_t);
using PopFrameFn = int32_t(SubEngineHandle*, SubFrame*);
using PopSoundFn = bool(SubEngineHandle*, SubInternalSoundEvent*);
using IntFn = void(SubEngineHandle*, int32_t);
using BoolFn = void(SubEngineHandle*, bool);
using TextFn = void(SubEngineHandle*, const char*);

SubtitleEngine::SubtitleEngine(const QString& fontPath, int scale,
                               std::shared_ptr<VosketaLibrary> library, CaptionScheduler* scheduler,
                               QObject* parent)
    : QObject(parent), _library(std::move(library)), _scheduler(scheduler), _scale(scale) {
    if (!_scheduler) {
        _ownScheduler = std::make_unique<LoopCaptionScheduler>();
        _scheduler = _ownScheduler.get();
    }
    if (!_library) throw SubtitleEngineError("no caption engine library");
    auto config = std::make_unique<SubEngineConfig>();
    std::memset(config.get(), 0, sizeof(SubEngineConfig));
    const QByteArray path = fontPath.toUtf8();  // NUL-terminated copy
    // `path` is a named local so that this pointer stays valid through the create call.
    config->fontPath = path.constData();
    config->planeWidth = kPlaneWidth;
    config->planeHeight = kPlaneHeight;
    config->scale = scale;
    _handle = _library->fn<CreateFn>("sub_engine_create")(config.get());
    if (!_handle) {
        throw SubtitleEngineError(
            QStringLiteral("sub_engine_create failed (font: %1, plane: %2x%3, scale: %4)")
                .arg(fontPath)
                .arg(kPlaneWidth)
                .arg(kPlaneHeight)
                .arg(scale)
                .toStdString());
    }
    _frame = std::make_unique<SubFrame>();
    std::memset(_frame.get(), 0, sizeof(SubFrame));
    _soundEvent = std::make_unique<SubInternalSoundEvent>();
    std::memset(_soundEvent.get(), 0, sizeof(SubInternalSoundEvent));
}

SubtitleEngine::~SubtitleEngine() { dispose(); }

void SubtitleEngine::_ensureLive() const {
    if (_disposed) throw SubtitleEngineError("SubtitleEngine has been disposed");
}

// Empty data is not sent at all. A negative clock becomes 0, since the cast to unsigned would turn
// -5 into 18446744073709551611, a time far in the future.
void SubtitleEngine::_feed(const char* symbol, const QByteArray& data, qint64 clockMs) {
    _ensureLive();
    if (data.isEmpty()) return;
    // The library gets its own copy, freed right after the call.
    std::vector<uint8_t> buffer(static_cast<size_t>(data.size()));
    std::memcpy(buffer.data(), data.constData(), buffer.size());
    _library->fn<FeedFn>(symbol)(_handle, buffer.data(), static_cast<int32_t>(buffer.size()),
                                 static_cast<uint64_t>(std::max<qint64>(0, clockMs)));
}

void SubtitleEngine::feedPes(const QByteArray& data, qint64 clockMs) {
    _feed("sub_engine_feed_pes", data, clockMs);
}

void SubtitleEngine::feedMessageData(const QByteArray& data, qint64 clockMs) {
    _feed("sub_engine_feed_message_data", data, clockMs);
}

void SubtitleEngine::advanceClock(qint64 clockMs) {
    _ensureLive();
    _library->fn<AdvanceFn>("sub_engine_advance_clock")(
        _handle, static_cast<uint64_t>(std::max<qint64>(0, clockMs)));
    _drainSounds();
    auto pop = _library->fn<PopFrameFn>("sub_engine_pop_frame");
    for (;;) {
        const int32_t result = pop(_handle, _frame.get());
        if (result == SUB_FRAME_NONE) break;
        Snapshot s;
        if (_takeFrame(result, &s)) _pending.push_back(std::move(s));
    }
    // Of 11 queued frames 3 go here, then the catch-up in _pass drops the rest down to the newest.
    // Zeroing the pace forgets the frame shown before the gap.
    if (static_cast<int>(_pending.size()) > kMaxQueued) {
        while (static_cast<int>(_pending.size()) > kMaxQueued) _pending.pop_front();
        _catchUp = true;
        _lastAppliedPts = 0;
        _lastAppliedWallMs = 0;
    }
    // Only an idle loop is started; a running one, even if it waits on a timer, finds the new
    // frames itself.
    if (!_draining && !_pending.empty()) {
        _draining = true;
        _pass();
    }
}

// Copies the popped frame, since the next pop reuses _frame; false means there is nothing to
// queue. _lastPoppedGen also counts frames rejected below, so that reset() can outdate them too.
bool SubtitleEngine::_takeFrame(int result, Snapshot* out) {
    const SubFrame& f = *_frame;
    if (result != SUB_FRAME_PRESENT && result != SUB_FRAME_CLEARED) return false;
    _lastPoppedGen = std::max(_lastPoppedGen, static_cast<qint64>(f.gen));
    out->gen = static_cast<qint64>(f.gen);
    out->pts = static_cast<qint64>(f.pts);
    if (result == SUB_FRAME_CLEARED) {
        out->isCleared = true;
        return true;
    }
    // Nothing is read from the library's memory unless the frame lies inside its plane.
    const qint64 w = f.width, h = f.height, stride = f.stride, x = f.x, y = f.y;
    const qint64 pw = f.planeWidth, ph = f.planeHeight;
    // A row needs 4 bytes per pixel and may exceed the plane's row by 64 bytes: at most 7744 for a
    // plane 1920 wide. With the height capped at 1080 the size of the copy below fits an int.
    const bool fits = f.pixels && w > 0 && h > 0 && pw > 0 && ph > 0 && pw <= kPlaneWidth &&
                      ph <= kPlaneHeight && stride >= w * 4 && stride <= pw * 4 + 64 && x >= 0 &&
                      y >= 0 && x + w <= pw && y + h <= ph;
    if (!fits) {
        ++_rejected;
        Logger::e(QStringLiteral("caption frame dropped: %1x%2 stride %3 at (%4, %5) on %6x%7")
                      .arg(w)
                      .arg(h)
                      .arg(stride)
                      .arg(x)
                      .arg(y)
                      .arg(pw)
                      .arg(ph),
                  kCategory);
        return false;
    }
    out->rgba = QByteArray(reinterpret_cast<const char*>(f.pixels), static_cast<int>(h * stride));
    out->width = f.width;
    out->height = f.height;
    out->stride = f.stride;
    out->x = f.x;
    out->y = f.y;
    out->planeWidth = f.planeWidth;
    out->planeHeight = f.planeHeight;
    return true;
}

// Takes out each waiting sound, with one check for receivers before the loop. A kind of 1 becomes
// textsuper, any other value subtitle.
void SubtitleEngine::_drainSounds() {
    auto pop = _library->fn<PopSoundFn>("sub_engine_pop_internal_sound");
    const bool listened =
        isSignalConnected(QMetaMethod::fromSignal(&SubtitleEngine::internalSound));
    while (pop(_handle, _soundEvent.get())) {
        if (!listened) continue;  // nobody listens: taken out so they do not pile up
        InternalSoundEvent e;
        e.kind =
            _soundEvent->kind == 1 ? InternalSoundKind::textsuper : InternalSoundKind::subtitle;
        e.soundId = _soundEvent->soundId;
        e.pts = static_cast<qint64>(_soundEvent->pts);
        e.gen = static_cast<qint64>(_soundEvent->gen);
        emit internalSound(e);
        // A receiver may have disposed of the engine, which frees _soundEvent and the handle;
        // another pop would use both.
        if (_disposed) return;
    }
}

void SubtitleEngine::_endLoop() { _draining = false; }

// One pass after another until one has to wait (the pace, the decode, the end of the UI
// frame); the wait's continuation comes back here.
void SubtitleEngine::_pass() {
    // Each turn ends the loop, skips a frame, or returns with a timer pending that leads back
    // here, so at most one frame is in flight.
    for (;;) {
        if (_disposed || _pending.empty()) return _endLoop();
        const bool catchUpAtStart = _catchUp;
        // Catching up discards all but the newest frame. catchUpAtStart stays true for that one,
        // so _applied does not take it as the base for pacing.
        if (_catchUp && _pending.size() >= 2) {
            _pending.pop_front();
            continue;
        }
        _catchUp = false;
        Snapshot s = std::move(_pending.front());
        _pending.pop_front();
        // Of neighbours due at the same time only the last is shown. A pts of 0 means unknown, so
        // those are not merged.
        if (s.pts != 0 && !_pending.empty() && _pending.front().pts == s.pts) continue;
        // Waits only when another frame is queued behind this one; a lone frame is not delayed. If
        // the last frame had pts 1000 and was shown 100 ms ago, a pts of 1400 gives 400 - 100 =
        // 300 ms. A wait of 50 ms or less is dropped, and the 2000 ms cap also bounds the effect
        // of a system clock set back.
        if (s.pts != 0 && _lastAppliedPts != 0 && !_pending.empty() && s.pts > _lastAppliedPts) {
            qint64 wait = (s.pts - _lastAppliedPts) - (_scheduler->wallMs() - _lastAppliedWallMs);
            if (wait <= kMinPaceMs) wait = 0;
            if (wait > kMaxPaceMs) wait = kMaxPaceMs;
            if (wait > 0) {
                // The frame now lives only in this closure, out of reach of _pending.clear().
                // After a reset() the gen test in _present discards it.
                _scheduler->after(static_cast<int>(wait), this,
                                  [this, s = std::move(s), catchUpAtStart]() mutable {
                                      if (_disposed) return _endLoop();
                                      _present(std::move(s), catchUpAtStart);
                                  });
                return;
            }
        }
        if (s.isCleared) {
            if (s.gen <= _appliedGen) continue;
            _appliedGen = s.gen;
            _frameNotifier.set(std::nullopt);
            _applied(s, catchUpAtStart);
            return;
        }
        if (s.gen <= _appliedGen) continue;
        _present(std::move(s), catchUpAtStart);
        return;
    }
}

void SubtitleEngine::_present(Snapshot s, bool catchUpAtStart) {
    if (s.isCleared) {
        if (s.gen <= _appliedGen) return _pass();
        _appliedGen = s.gen;
        _frameNotifier.set(std::nullopt);
        return _applied(s, catchUpAtStart);
    }
    if (s.gen <= _appliedGen) return _pass();
    // The pixels become an image off this call, as a decode would; a reset or a newer
    // frame in between makes this one stale.
    _scheduler->after(0, this, [this, s = std::move(s), catchUpAtStart]() {
        if (_disposed) return _endLoop();
        QImage image(reinterpret_cast<const uchar*>(s.rgba.constData()), s.width, s.height,
                     s.stride, QImage::Format_RGBA8888);
        image = image.copy();  // owns its pixels
        if (_appliedGen >= s.gen) return _pass();
        _appliedGen = s.gen;
        _frameNotifier.set(
            CaptionFrame{image, s.x, s.y, s.planeWidth, s.planeHeight, s.gen, s.pts});
        _applied(s, catchUpAtStart);
    });
}

// Notes pts and wall time as the pair the next wait is measured from; a frame of unknown pts
// leaves the pair as it was. Going on only after the UI frame keeps the loop from publishing
// several captions within one.
void SubtitleEngine::_applied(const Snapshot& s, bool catchUpAtStart) {
    if (s.pts != 0 && !catchUpAtStart) {
        _lastAppliedPts = s.pts;
        _lastAppliedWallMs = _scheduler->wallMs();
    }
    _scheduler->afterFrame(this, [this] { _pass(); });
}

void SubtitleEngine::setDisplayMode(SubtitleDisplayMode mode) {
    _ensureLive();
    _library->fn<IntFn>("sub_engine_set_display_mode")(_handle, static_cast<int32_t>(mode));
}

void SubtitleEngine::setSubtitleEnabled(bool enabled) {
    _ensureLive();
    _library->fn<BoolFn>("sub_engine_set_subtitle_enabled")(_handle, enabled);
}

void SubtitleEngine::setTextsuperEnabled(bool enabled) {
    _ensureLive();
    _library->fn<BoolFn>("sub_engine_set_textsuper_enabled")(_handle, enabled);
}

void SubtitleEngine::setSubtitleLanguage(int language) {
    _ensureLive();
    _library->fn<IntFn>("sub_engine_set_subtitle_language")(_handle, language);
}

void SubtitleEngine::setTextsuperLanguage(int language) {
    _ensureLive();
    _library->fn<IntFn>("sub_engine_set_textsuper_language")(_handle, language);
}

void SubtitleEngine::setDecryptSerial(const QString& serial) {
    _ensureLive();
    const QByteArray text = serial.toUtf8();
    _library->fn<TextFn>("sub_engine_set_decrypt_serial")(_handle, text.constData());
}

// Raising _appliedGen to the newest popped gen outdates a frame still held by a timer, say gen 7
// when gen 5 was the last shown. _draining is left alone: the pending timer returns to _pass,
// which ends the loop if the queue is empty.
void SubtitleEngine::reset() {
    _ensureLive();
    _library->fn<HandleFn>("sub_engine_reset")(_handle);
    _pending.clear();
    _catchUp = false;
    _appliedGen = _lastPoppedGen;
    _lastAppliedPts = 0;
    _lastAppliedWallMs = 0;
    _frameNotifier.set(std::nullopt);
}

// _disposed is set before the notifier fires, so an observer that tries to feed the engine gets an
// exception. Timers still pending see the flag and end the loop.
void SubtitleEngine::dispose() {
    if (_disposed) return;
    _disposed = true;
    _pending.clear();
    _frameNotifier.set(std::nullopt);
    if (_handle) {
        // Also runs from the destructor, where an escaping exception would terminate the program,
        // so a missing destroy symbol is only logged.
        try {
            _library->fn<HandleFn>("sub_engine_destroy")(_handle);
        } catch (const SubtitleEngineError& e) {
            Logger::e(QString::fromUtf8(e.what()), kCategory);
        }
        _handle = nullptr;
    }
    _frame.reset();
    _soundEvent.reset();
}

}  // namespace korvane::host
