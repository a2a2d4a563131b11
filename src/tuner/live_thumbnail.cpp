/*
 * Fetches thumbnails over gRPC, by a single call or by a stream, and passes both kinds of answer
 * through _store into the cache the service was given. Entries are keyed by ts id and service id,
 * so a newer picture of a channel replaces the older one. Callbacks may run after the service or
 * the caller's screen has gone, so they hold a QPointer to the service and share ownership of the
 * state reader. One stream is held at a time: opening another cancels it first, as does destroying
 * the service.
 */
#include "tuner/live_thumbnail.h"

#include "core/logger.h"
#include "tuner/grpc_request.h"

#include <QTimeZone>

namespace korvane {

using namespace dovur::v1;

QString liveThumbnailKey(qint64 tsId, qint64 serviceId) {
    return QString::number(tsId) + QLatin1Char('_') + QString::number(serviceId);
}

bool isLiveThumbnailValid(const LiveThumbnailEntry& entry, const QDateTime& now) {
    if (!entry.updated.isValid()) return false;
    // The limit itself is already stale: at 12:03:00 a picture stamped 12:00:00 fails and one
    // stamped 12:00:01 passes. A stamp later than `now` passes too.
    return entry.updated > now.addSecs(-kLiveThumbnailFreshness.count());
}

LiveThumbnailService::LiveThumbnailService(LiveThumbnailCache& cache, QObject* parent)
    : QObject(parent), _cache(cache) {}

LiveThumbnailService::~LiveThumbnailService() { cancelStream(); }

// An info without a picture leaves the channel's earlier entry in place. The stamp is cut to whole
// milliseconds: 12 s and 345678901 ns become 12345 ms. Without a stamp the time of arrival stands
// in, so the entry counts as fresh from then on.
void LiveThumbnailService::_store(const LiveThumbnailInfo& info) {
    if (info.thumbnail().empty()) return;
    LiveThumbnailEntry entry;
    // Copies the bytes, since the entry outlives the message; passing the size keeps zero bytes
    // inside the picture.
    entry.thumbnail =
        QByteArray(info.thumbnail().data(), static_cast<qsizetype>(info.thumbnail().size()));
    // Unlike programme times, the stamp is a true instant: no Japan offset to take off.
    entry.updated =
        info.has_updated()
            ? QDateTime::fromMSecsSinceEpoch(
                  info.updated().seconds() * 1000 + info.updated().nanos() / 1000000, Qt::UTC)
            : QDateTime::currentDateTimeUtc();
    const QString key = liveThumbnailKey(info.target().tsid(), info.target().serviceid());
    // Builds a changed copy and returns it, leaving the map passed in untouched.
    _cache.update([&](const QMap<QString, LiveThumbnailEntry>& m) {
        auto next = m;
        next.insert(key, entry);
        return next;
    });
}

Future<QList<LiveThumbnailInfo>> LiveThumbnailService::getLiveThumbnail(
    const QString& tunerUrl, const StateReaderPtr& ref,
    const QList<VideoBroadcastTarget>& targets) {
    GetLiveThumbnailRequest req;
    for (const auto& t : targets) *req.add_list() = t;
    // The time allowed grows with the list: 3 targets give 15000 ms. An empty list would give 0
    // that way, so it has its own deadline.
    const std::chrono::milliseconds deadline =
        targets.isEmpty()
            ? kLiveThumbnailDeadlineAll
            : std::chrono::milliseconds(kLiveThumbnailDeadlinePerTarget.count() * targets.size());
    // If the service is destroyed before the answer comes, the caller still gets its list, but
    // nothing is cached.
    QPointer<LiveThumbnailService> self(this);
    return getClientWithPort(tunerUrl, ref->grpcPorts().thumbnail,
                             QStringLiteral("getLiveThumbnail"))
        .funcGetLiveThumbnail(req, CallOptions::withTimeout(deadline))
        .then([self, ref](const GetLiveThumbnailResponse& r) {
            QList<LiveThumbnailInfo> out;
            // A caller that has gone, or a refusal, stores nothing.
            if (!ref->isMounted() || r.resultcode() != 0) return out;
            for (const auto& info : r.thumbnails()) {
                out.push_back(info);
                if (self) self->_store(info);
            }
            return out;
        })
        .onError([](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                Logger::e(QStringLiteral("getLiveThumbnail: %1").arg(QString::fromUtf8(ex.what())),
                          QStringLiteral("LiveThumbnail"));
            }
            // The error goes no further than the log; to the caller a failed call looks the same
            // as one that found no thumbnails.
            return QList<LiveThumbnailInfo>{};
        });
}

void LiveThumbnailService::getLiveThumbnailStream(const StateReaderPtr& ref,
                                                  const QString& tunerUrl,
                                                  const QList<VideoBroadcastTarget>& targets) {
    cancelStream();
    ++_streamRequests;
    _streamTargets = targets;
    GetLiveThumbnailStreamRequest req;
    for (const auto& t : targets) *req.add_list() = t;
    // The condition must agree with the list: SELECT when targets are named, DEFAULT when there
    // are none.
    req.set_condition(targets.isEmpty() ? LIVE_THUMBNAIL_CONDITION_DEFAULT
                                        : LIVE_THUMBNAIL_CONDITION_SELECT);
    QPointer<LiveThumbnailService> self(this);
    _stream = getClientWithPort(tunerUrl, ref->grpcPorts().thumbnail,
                                QStringLiteral("getLiveThumbnailStream"))
                  .funcGetLiveThumbnailStream(req);
    const QString tag = QStringLiteral("live_thumbnail");
    _stream
        ->onMessage([self, ref](const GetLiveThumbnailStreamResponse& item) {
            // Messages are dropped once the screen is unmounted, but the stream stays open until
            // cancelStream runs.
            if (!self || !ref->isMounted()) return;
            for (const auto& info : item.thumbnails()) self->_store(info);
        })
        .onError([tag](const GrpcError& e) {
            // The stream ends here; the service does not reopen it.
            Logger::e(QStringLiteral("[STREAM] gRPC error: code=%1 message=%2")
                          .arg(e.codeNumber())
                          .arg(QString::fromStdString(e.message())),
                      tag);
        })
        .onDone([tag] { Logger::trace(QStringLiteral("[STREAM] done"), tag); });
}

void LiveThumbnailService::cancelStream() {
    // Emptying the optional makes a repeated call harmless, which the destructor and
    // getLiveThumbnailStream rely on.
    if (_stream) _stream->cancel();
    _stream.reset();
}

}  // namespace korvane
