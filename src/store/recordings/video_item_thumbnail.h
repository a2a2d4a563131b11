#pragma once

// Fetches the thumbnails of recorded contents from the tuner on demand, one content per
// call and at most five calls at once, and writes each into the listed content map under
// "thumbnail_base64". Nothing is stored in the database.
//
// Every start and cancel opens a new generation. A run remembers the generation it began
// in and writes nothing, and makes no further attempt, once that generation has passed: a
// slow answer of the previous tuner (or one arriving after the app reset) never lands in
// the list of the next one.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "tuner/dovur_client.h"
#include "tuner/task_pool.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace korvane::store {

class VideoItemThumbnailReceiver final : public QObject {
  public:
    explicit VideoItemThumbnailReceiver(ProviderScope& scope);
    ~VideoItemThumbnailReceiver() override;

    // Binds the receiver to a tuner (its web address and contents gRPC port).
    void start(const QString& tunerUrl, int grpcPort);
    // Queues a fetch of the content's thumbnail and schedules one processing run; the
    // future completes when that run has ended. Does nothing once cancelled.
    Future<void> receive(qint64 contentId);
    // Drops the queued requests, cancels the running calls and forgets the tuner.
    Future<void> cancel();
    // What arrives from now on is no longer written.
    void dispose();

    [[nodiscard]] int pendingCount() const { return static_cast<int>(_pending.size()); }
    [[nodiscard]] int inFlightCount() const { return static_cast<int>(_inFlight.size()); }
    [[nodiscard]] bool isCancelled() const { return _isCancelled; }

  private:
    struct Request {
        qint64 id = 0;
        int count = 1;
        qint64 serial = 0;  // the run fetching it; 0 while pending
    };
    using Stream = ResponseStream<dovur::v1::CdsGetVideoItemThumbnailResponse>;

    void _enqueue(qint64 id);
    std::optional<Request> _dequeue();
    Future<void> _processRequest();
    Future<void> _attempt(const std::shared_ptr<struct RunState>& run);
    void _finishRun(const std::shared_ptr<struct RunState>& run);
    void _write(qint64 generation, const dovur::v1::CdsGetVideoItemThumbnailResponse& item);
    [[nodiscard]] bool _current(qint64 generation) const {
        return generation == _generation && !_isCancelled && !_isDisposed;
    }

    ProviderScope& _scope;
    QList<Request> _pending;
    QList<Request> _inFlight;
    struct Active {
        qint64 serial = 0;
        Stream stream;
        std::shared_ptr<struct RunState> run;
    };
    QList<Active> _activeStreams;
    std::unique_ptr<TaskPool> _pool;
    std::optional<QString> _tunerUrl;
    std::optional<int> _grpcPort;
    bool _isCancelled = false;
    bool _isDisposed = false;
    qint64 _generation = 0;
    qint64 _nextSerial = 0;
};

inline const Provider<VideoItemThumbnailReceiver> videoItemThumbnailReceiverProvider{
    "videoItemThumbnailReceiverProvider",
    [](ProviderScope& scope) { return std::make_unique<VideoItemThumbnailReceiver>(scope); }};

}  // namespace korvane::store
