/*
 * Loads the current item's chapter, highlight and thumbnail files into one NavigationState and
 * steers highlight playback by the player's position. An address starts from the item's
 * target_uri, is built and signed, then mapped through the session's reverse proxy and fetched,
 * and the parsed cues replace one field of the state. Names of chapter thumbnails need both the
 * chapters and the thumbnails, so only the combined load picks them. Highlight playback depends on
 * onPositionChanged being called as the position moves; it chooses the cue index and seeks through
 * the session's PlayerSeek. Callbacks hold a QPointer, because an answer can arrive after this
 * object is gone.
 */
#include "playback/player_navigation.h"

#include "core/http_exchange.h"
#include "core/logger.h"
#include "core/providers.h"
#include "playback/cloud_object_store.h"
#include "playback/playback_session.h"
#include "playback/stream_address.h"
#include "tuner/dovur_client.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace korvane {

namespace {
const QString kTag = QStringLiteral("_VideoPlayerScreenState");
constexpr int kFetchLimitMs = 15000;
constexpr int kSeekLimitMs = 5000;
// Chapter lists and highlights are JSON of a few kilobytes, thumbnails small pictures.
constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

HttpExchange::Request fetchOf(const QString& address, qint64 cap) {
    HttpExchange::Request r;
    r.verb = "GET";
    r.url = QUrl(address);
    r.timeoutMs = kFetchLimitMs;
    r.maxBytes = cap;
    return r;
}
}  // namespace

PlayerNavigation::PlayerNavigation(ProviderScope& scope, PlaybackSession& session, QObject* parent)
    : QObject(parent), _scope(scope), _session(session) {}

QString PlayerNavigation::_currentUri() const {
    const QString target = _session.currentItem().value(QStringLiteral("target_uri")).toString();
    if (target.isEmpty()) return QString();
    return convertToConnectedKrUrl(_scope.read(connectedDevicesProvider).value(), target);
}

QString PlayerNavigation::chapterUrl() const {
    return generateConoHaTempUri(buildChapterUrl(_currentUri()));
}
QString PlayerNavigation::highlightUrl() const {
    return generateConoHaTempUri(buildHighlightUrl(_currentUri()));
}
QString PlayerNavigation::thumbnailsUrl() const {
    return generateConoHaTempUri(buildThumbnailsUrl(_currentUri()));
}

QString PlayerNavigation::chapterThumbnailUrl(int chapter) const {
    const QStringList& names = _state.value().chapterThumbnails;
    // Before the combined load has picked the names the list is empty, so every index ends here
    // with an empty address.
    if (chapter < 0 || chapter >= names.size()) return QString();
    const QString address = buildThumbnailUrl(_currentUri(), names[chapter]);
    // An empty address is passed on unsigned, because fetchChapterThumbnail tests for emptiness to
    // skip the download.
    return address.isEmpty() ? QString() : generateConoHaTempUri(address);
}

// Maps the address through the proxy, then fetches it. A failed transport or a status other than
// 200 becomes an empty string, so the loads cannot tell a missing file from an empty one. An error
// of the proxy lookup passes through and is swallowed by the loads.
Future<QString> PlayerNavigation::_fetchContentAsString(const QString& address) {
    if (address.isEmpty()) return makeReadyFuture(QString());
    QPointer<PlayerNavigation> self(this);
    return _session.reverseProxyUrl(address).then(nullptr, [self](const QString& mapped) {
        if (!self) return makeReadyFuture(QString());
        return HttpExchange::send(fetchOf(mapped, kMaxTextBytes), self)
            .then(nullptr, [](const HttpReply& reply) {
                return reply.transportOk && reply.status == 200 ? QString::fromUtf8(reply.body)
                                                                : QString();
            });
    });
}

// Differs from the text fetch in that a failure is nullopt, which keeps an empty picture with
// status 200 apart from none. Errors become nullopt too, so the future that fetchChapterThumbnail
// caches carries no exception.
Future<std::optional<QByteArray>> PlayerNavigation::_fetchBytes(const QString& address) {
    QPointer<PlayerNavigation> self(this);
    return _session.reverseProxyUrl(address)
        .then(nullptr,
              [self](const QString& mapped) {
                  if (!self) return makeReadyFuture(std::optional<QByteArray>());
                  return HttpExchange::send(fetchOf(mapped, kMaxBytes), self)
                      .then(nullptr, [](const HttpReply& reply) {
                          return reply.transportOk && reply.status == 200
                                     ? std::optional<QByteArray>(reply.body)
                                     : std::optional<QByteArray>();
                      });
              })
        .onError([](std::exception_ptr) { return std::optional<QByteArray>(); });
}

Future<void> PlayerNavigation::loadChapters() {
    const QVariantMap item = _session.currentItem();
    const QDateTime start = item.value(QStringLiteral("start_time")).toDateTime();
    const QDateTime end = item.value(QStringLiteral("end_time")).toDateTime();
    // The length comes from the item's own times: 21:00 to 21:30 gives 1800000 ms. A missing or
    // unreadable time gives 0.
    const qint64 lengthMs = start.isValid() && end.isValid() ? start.msecsTo(end) : 0;
    const QString endText = formatDurationAsVtt(lengthMs);
    QPointer<PlayerNavigation> self(this);
    return _fetchContentAsString(chapterUrl())
        .then(nullptr,
              [self, endText](const QString& raw) {
                  if (!self) return;
                  const QString text = simplifyChapterVtt(raw, endText);
                  // Leaving here keeps the field as it was: nullopt if nothing was loaded yet,
                  // otherwise the earlier list.
                  if (text.isEmpty()) return;
                  self->_state.update([&](NavigationState s) {
                      s.chapters = parseWebVtt(text);
                      return s;
                  });
              })
        .onError([](std::exception_ptr) {});
}

Future<void> PlayerNavigation::loadHighlights() {
    QPointer<PlayerNavigation> self(this);
    return _fetchContentAsString(highlightUrl())
        .then(nullptr,
              [self](const QString& raw) {
                  if (!self) return;
                  const QString text = simplifyHighlightVtt(raw);
                  if (text.isEmpty()) return;
                  self->_state.update([&](NavigationState s) {
                      s.highlights = parseWebVtt(text);
                      return s;
                  });
              })
        .onError([](std::exception_ptr) {});
}

Future<void> PlayerNavigation::loadThumbnails() {
    QPointer<PlayerNavigation> self(this);
    return _fetchContentAsString(thumbnailsUrl())
        .then(nullptr,
              [self](const QString& raw) {
                  if (!self || raw.isEmpty()) return;
                  self->_state.update([&](NavigationState s) {
                      s.thumbnails = parseWebVtt(raw);
                      return s;
                  });
              })
        .onError([](std::exception_ptr) {});
}

// Each load swallows its own errors, so the thumbnails are fetched even when the chapters failed,
// and loaded() is emitted whether or not there was anything to pick.
Future<void> PlayerNavigation::loadChaptersAndThumbnails() {
    QPointer<PlayerNavigation> self(this);
    return loadChapters()
        .then(nullptr,
              [self] {
                  if (!self) return makeReadyFuture();
                  return self->loadThumbnails();
              })
        .then(nullptr, [self] {
            if (!self) return;
            const NavigationState& s = self->_state.value();
            // The names are picked only when both lists exist, since both are dereferenced below;
            // otherwise chapterThumbnails keeps its earlier value.
            if (s.chapters && s.thumbnails) {
                self->_state.update([](NavigationState next) {
                    next.chapterThumbnails =
                        pickFirstThumbnailPerChapterAsList(*next.chapters, *next.thumbnails);
                    return next;
                });
            }
            emit self->loaded();
        });
}

// Without a controller the duration is passed as 0, so the conversion has no real length to scale
// by.
QList<double> PlayerNavigation::chapterStartPositions() const {
    const host::VideoPlayerControllerPtr c = _session.controller();
    return korvane::chapterStartPositions(_state.value().chapters.value_or(QList<VttCue>()),
                                          c ? c->value().durationMs : 0);
}

QList<std::pair<double, double>> PlayerNavigation::highlightRanges() const {
    const host::VideoPlayerControllerPtr c = _session.controller();
    return korvane::highlightRanges(_state.value().highlights.value_or(QList<VttCue>()),
                                    c ? c->value().durationMs : 0);
}

Future<std::optional<QByteArray>> PlayerNavigation::fetchChapterThumbnail(int chapter) {
    const QString address = chapterThumbnailUrl(chapter);
    if (address.isEmpty()) return makeReadyFuture(std::optional<QByteArray>());
    // Keyed by the path: a new signature of the same image is the same download.
    const QString key = QUrl(address).path();
    // The cache holds futures, not bytes, so a second request during a download joins it. Asking
    // twice for the same picture before the first answer leaves _downloads at 1.
    if (auto it = _thumbnailCache.constFind(key); it != _thumbnailCache.constEnd()) return *it;
    ++_downloads;
    Future<std::optional<QByteArray>> f = _fetchBytes(address);
    _thumbnailCache.insert(key, f);
    return f;
}

// Changes only the flag. The cue index stays where it was until onPositionChanged next matches the
// position to a cue.
void PlayerNavigation::setHighlightPlayback(bool on) {
    _state.update([on](NavigationState s) {
        s.isHighlightPlayback = on;
        return s;
    });
}

void PlayerNavigation::playCurrentCue() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    // A buffering player is neither sought nor started.
    if (c && c->value().isBuffering) return;
    const NavigationState& s = _state.value();
    // With no highlights, or an index outside the list, the seek is skipped and playback just
    // starts from where it is.
    if (s.highlights && s.highlightCueIndex >= 0 && s.highlightCueIndex < s.highlights->size()) {
        // Cue times are milliseconds and the seek takes seconds, so 90500 becomes 90.5. Going
        // through seekVodFromUi also makes the seek bar show the target at once.
        _session.seek().seekVodFromUi(
            static_cast<double>((*s.highlights)[s.highlightCueIndex].startMs) / 1000.0);
    }
    if (c) (void)c->play();
}

// Sorts the position into one of three cases. With cues at 10–20 s and 40–50 s, 15 s only sets the
// index to 0, 30 s jumps to 40 s, and 60 s pauses and goes back to 50 s.
void PlayerNavigation::onPositionChanged() {
    const NavigationState& s = _state.value();
    const host::VideoPlayerControllerPtr c = _session.controller();
    // While the player seeks or refills its buffer its position is not where playback is.
    if (!s.isHighlightPlayback || _session.seek().isSeeking() || !c || !c->value().isPlaying ||
        c->value().isBuffering || !s.highlights || s.highlights->isEmpty())
        return;
    const QList<VttCue>& cues = *s.highlights;
    const qint64 p = c->value().positionMs;
    for (int i = 0; i < cues.size(); ++i) {
        // Both ends belong to the cue and the first match wins, so when one cue ends at 20000 and
        // the next starts there, 20000 counts as the first.
        if (cues[i].startMs <= p && p <= cues[i].endMs) {
            // The state is updated only on a change of cue, not on each position report inside the
            // same one.
            if (i != s.highlightCueIndex) {
                _state.update([i](NavigationState next) {
                    next.highlightCueIndex = i;
                    return next;
                });
            }
            return;
        }
    }
    for (int i = 0; i < cues.size(); ++i) {
        // This takes the first cue that starts later than the position, which is the nearest one
        // only while the list is in ascending order of start.
        if (cues[i].startMs > p) {
            _state.update([i](NavigationState next) {
                next.highlightCueIndex = i;
                return next;
            });
            // The index has to be set before this call, since playCurrentCue reads its target from
            // the state.
            playCurrentCue();
            return;
        }
    }
    // After the last cue: playback stops at its end.
    const int last = static_cast<int>(cues.size()) - 1;
    _state.update([last](NavigationState next) {
        next.highlightCueIndex = last;
        return next;
    });
    DynamicTaskWaiter& waiter = _session.seek().taskWaiter();
    // This start is paired with the finish below, which runs on success, failure and timeout alike
    // while this object lives; without it the waiter would keep counting an open task.
    waiter.onTaskStart();
    (void)c->pause();
    Promise<void> limited;
    c->seekTo(cues[last].endMs).whenDone(nullptr, [limited](const Future<void>& f) {
        if (f.hasError())
            limited.reject(f.error());
        else
            limited.resolve();
    });
    // The limit bounds only the wait: it does not cancel the seek. With this object as context,
    // the timer does not fire once the object is destroyed.
    QTimer::singleShot(kSeekLimitMs, this, [limited] {
        limited.rejectWith(std::runtime_error("the seek to the end of the highlights timed out"));
    });
    QPointer<PlayerNavigation> self(this);
    limited.future().whenDone(nullptr, [self](const Future<void>& f) {
        if (f.hasError()) Logger::e(errorText(f.error()), kTag);
        if (self) self->_session.seek().taskWaiter().onTaskFinish();
    });
}

}  // namespace korvane
