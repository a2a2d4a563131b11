#pragma once

// The app's side of the caption engine library: the library opened by name at run time,
// its functions looked up on first use, and `SubtitleEngine`, which feeds it, copies its
// frames out, queues and paces them and publishes the frame being shown.

#include "core/state/notifier.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct SubEngineHandle;
struct SubFrame;
struct SubInternalSoundEvent;

namespace korvane::host {

// A state error of the engine ("SubtitleEngine has been disposed", a failed create) or of
// the loader (library or symbol missing).
class SubtitleEngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The caption engine library, opened the first time a function is needed. Its file name
// is a setting ("captions/engine_library", default "libvosketa.so"); a bare name is looked
// for in the program's lib/korvane/ first, then where the dynamic loader looks.
class VosketaLibrary final {
  public:
    explicit VosketaLibrary(QString name);
    ~VosketaLibrary();
    VosketaLibrary(const VosketaLibrary&) = delete;
    VosketaLibrary& operator=(const VosketaLibrary&) = delete;

    // The library named in the configuration file, shared by every engine of the process.
    [[nodiscard]] static std::shared_ptr<VosketaLibrary> fromConfig();
    [[nodiscard]] static QString configuredName();

    // The function of that symbol; throws SubtitleEngineError when the library or the
    // symbol is missing.
    template <class Fn>
    Fn* fn(const char* symbol) {
        return reinterpret_cast<Fn*>(_resolve(symbol));
    }

  private:
    void* _resolve(const char* symbol);
    QString _name;
    void* _handle = nullptr;
    std::unordered_map<std::string, void*> _symbols;
    bool _tried = false;
    QString _loadError;
};

enum class SubtitleDisplayMode { live, recorded };
enum class InternalSoundKind { subtitle, textsuper };

struct InternalSoundEvent {
    InternalSoundKind kind = InternalSoundKind::subtitle;
    int soundId = 0;
    qint64 pts = 0;
    qint64 gen = 0;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const InternalSoundEvent&, const InternalSoundEvent&) = default;
};

// The frame being shown: the bitmap and where it sits on the plane it was drawn for.
struct CaptionFrame {
    QImage image;
    int x = 0, y = 0, planeWidth = 0, planeHeight = 0;
    qint64 gen = 0;
    // When its statement was due on the caption clock (its designed waits included); 0:
    // not known.
    qint64 pts = 0;
    // The bitmap's rectangle on a canvas of `size`: the plane covers the whole canvas, its
    // axes scaled apart; without a plane size, the whole canvas.
    [[nodiscard]] QRectF destRect(const QSizeF& size) const;
    friend bool operator==(const CaptionFrame& a, const CaptionFrame& b) {
        return a.gen == b.gen && a.x == b.x && a.y == b.y && a.planeWidth == b.planeWidth &&
               a.planeHeight == b.planeHeight && a.image.cacheKey() == b.image.cacheKey();
    }
};

using CaptionFrameNotifier = StateNotifier<std::optional<CaptionFrame>>;

// The presentation loop's wall clock and waits. The real one uses QTimer on the event loop;
// tests run their own.
class CaptionScheduler {
  public:
    virtual ~CaptionScheduler() = default;
    [[nodiscard]] virtual qint64 wallMs() = 0;
    // Runs `fn` on the event loop after `ms` (0: as soon as the loop is free) while
    // `context` lives.
    virtual void after(int ms, QObject* context, std::function<void()> fn) = 0;
    // Runs `fn` after the current UI frame has ended.
    virtual void afterFrame(QObject* context, std::function<void()> fn) = 0;
};

// The event loop's scheduler: a UI frame is 16 ms.
class LoopCaptionScheduler final : public CaptionScheduler {
  public:
    static constexpr int kFrameMs = 16;
    qint64 wallMs() override;
    void after(int ms, QObject* context, std::function<void()> fn) override;
    void afterFrame(QObject* context, std::function<void()> fn) override;
};

// What the caption clock (the metadata bridge) needs of an engine.
class CaptionEngine {
  public:
    virtual ~CaptionEngine() = default;
    virtual void feedPes(const QByteArray& data, qint64 clockMs) = 0;
    virtual void feedMessageData(const QByteArray& data, qint64 clockMs) = 0;
    virtual void advanceClock(qint64 clockMs) = 0;
    virtual void reset() = 0;
    // Decoded frames waiting to be shown.
    [[nodiscard]] virtual int pendingCount() const = 0;
};

class SubtitleEngine final : public QObject, public CaptionEngine {
    Q_OBJECT
  public:
    static constexpr int kPlaneWidth = 1920;
    static constexpr int kPlaneHeight = 1080;
    static constexpr int kMaxQueued = 8;
    static constexpr int kMaxPaceMs = 2000;
    static constexpr int kMinPaceMs = 50;

    // Creates the native engine; throws SubtitleEngineError when the library, a symbol or
    // the engine cannot be had. The scheduler is not owned (null: the event loop's).
    SubtitleEngine(const QString& fontPath, int scale,
                   std::shared_ptr<VosketaLibrary> library = VosketaLibrary::fromConfig(),
                   CaptionScheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~SubtitleEngine() override;

    void feedPes(const QByteArray& data, qint64 clockMs) override;
    void feedMessageData(const QByteArray& data, qint64 clockMs) override;
    // Advances the library's clock and takes what became due: sounds go out at once,
    // frames join the queue that the presentation loop shows.
    void advanceClock(qint64 clockMs) override;
    void setDisplayMode(SubtitleDisplayMode mode);
    void setSubtitleEnabled(bool enabled);
    void setTextsuperEnabled(bool enabled);
    void setSubtitleLanguage(int language);
    void setTextsuperLanguage(int language);
    void setDecryptSerial(const QString& serial);
    // Forgets everything decoded and queued.
    void reset() override;
    // Releases the native engine; later calls throw. Twice is harmless.
    void dispose();

    [[nodiscard]] CaptionFrameNotifier& frameNotifier() { return _frameNotifier; }
    // Frames copied out and waiting to be shown.
    [[nodiscard]] int pendingCount() const override { return static_cast<int>(_pending.size()); }
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] int scale() const { return _scale; }
    // Frames dropped because their geometry does not fit the plane.
    [[nodiscard]] int rejectedFrames() const { return _rejected; }

  signals:
    // The built-in sound requests ("internalSounds"); with no receiver they are dropped.
    void internalSound(const korvane::host::InternalSoundEvent& event);

  private:
    struct Snapshot {
        bool isCleared = false;
        QByteArray rgba;
        int width = 0, height = 0, stride = 0, x = 0, y = 0, planeWidth = 0, planeHeight = 0;
        qint64 gen = 0, pts = 0;
    };
    void _ensureLive() const;
    void _feed(const char* symbol, const QByteArray& data, qint64 clockMs);
    void _drainSounds();
    bool _takeFrame(int result, Snapshot* out);
    void _pass();
    void _present(Snapshot snapshot, bool catchUpAtStart);
    void _applied(const Snapshot& snapshot, bool catchUpAtStart);
    void _endLoop();

    std::shared_ptr<VosketaLibrary> _library;
    CaptionScheduler* _scheduler;
    std::unique_ptr<CaptionScheduler> _ownScheduler;
    int _scale;
    SubEngineHandle* _handle = nullptr;
    std::unique_ptr<SubFrame> _frame;
    std::unique_ptr<SubInternalSoundEvent> _soundEvent;
    bool _disposed = false;
    CaptionFrameNotifier _frameNotifier;
    std::deque<Snapshot> _pending;
    bool _draining = false;
    qint64 _appliedGen = -1;
    qint64 _lastPoppedGen = -1;
    qint64 _lastAppliedPts = 0;
    qint64 _lastAppliedWallMs = 0;
    bool _catchUp = false;
    int _rejected = 0;
    quint64 _loopEpoch = 0;  // a reset or disposal ends the loop that runs
};

}  // namespace korvane::host

Q_DECLARE_METATYPE(korvane::host::InternalSoundEvent)
