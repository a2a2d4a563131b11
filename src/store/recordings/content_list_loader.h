#pragma once

// The content-list loader: pages of the tuner's recordings as content maps, stored as
// `Content` records, and the run that pages through all of them into the recordings list.
//
// Content map keys: "key" (the content id), "source", "broadcaster_id" (the stream's service
// type), "channel_id" (the service id), "channel_name", "title", "genre", "start_time",
// "end_time" (UTC date-times), "epg_base" ("dc_description", "scheduled_start_time" and
// "scheduled_end_time" as the tuner's Timestamps, "arib_long_description"), "res" (maps of
// "duration" and "uri"), "thumbnail" ("img", "asset"), "target_uri", "target_duration",
// "resume_position", "last_playing_time", "network_id", "service_id", "origin" (the
// VideoItemProp), "ts_id", "thumbnail_base64", "owner_url", "event_id", "thumbnail_valid".
// Integers are qint64.

#include "core/future.h"
#include "store/recordings/content_library.h"
#include "tuner/state_reader.h"

#include "dovur/v1/dovur.pb.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace korvane::store {

inline constexpr std::chrono::milliseconds kContentPageDeadline{10'000};
inline constexpr int kContentPageSizeLan = 50;
// The page sizes through the remote tunnel: the first page is small and each full page
// moves one step up, each failed attempt one step down.
inline constexpr std::array<int, 4> kContentPageLadder = {5, 10, 20, 50};
inline constexpr int kContentPageMaxRetries = 10;

// One page of recordings.
struct ContentPage {
    QList<QVariantMap> items;
    qint64 total = 0;
    // The tuner answered the page (result code 0). False for a tuner that could not be
    // reached, timed out or refused: such a page is empty but says nothing about the list.
    bool answered = false;
};

// The content map of a recording read from the tuner at `address`; through the tunnel's
// local end (host 127.0.0.1) the local recordings' addresses move to the tunnel's host and
// port, recordings in the cloud store keep theirs.
[[nodiscard]] QVariantMap contentMapFromItem(const dovur::v1::VideoItemProp& item,
                                             const QString& address);

// Reads one page: FuncCdsGetVideoItemPropertyEx on the contents port, at most two tries of
// 10 s; after a failed try other than a passed deadline the contents channel is built anew,
// and the second try is made only after a health check succeeded. A reply with a non-zero
// result code counts as a failed try. The page's records are stored in one write
// transaction. Never fails: a failed page is empty with `answered` false.
Future<ContentPage> fetchContentsPageEx(const QString& address, const StateReaderPtr& ref,
                                        qint64 contentIdBegin, int maxNum,
                                        bool noThumbnail = false);

// The first recording of a one-item page from `contentId` (with its thumbnail), or none.
Future<std::optional<QVariantMap>> fetchContent(const QString& address, const StateReaderPtr& ref,
                                                qint64 contentId);

// How a run of `loadContentList` is steered from outside.
struct ContentListRunControl {
    // A stop asked between pages (the tuner changed); the list is then left as it is.
    std::function<bool()> cancelled;
    // The wait before the next attempt after a failed one; a single-shot timer when empty.
    std::function<Future<void>(std::chrono::milliseconds)> wait;
    // Receives the page size of every request (diagnostics and tests).
    std::function<void(int pageSize)> onRequest;
};

// Pages through every recording of the tuner into `list` with `mergeList`. One run at a
// time: a call during a run returns at once. 50 a page on the LAN; through the tunnel the
// ladder of `kContentPageLadder`. Empty or failed pages are retried after
// min(max(n, 1), 5) × 200 ms, ten in a row end the run. Between pages it stops when the app
// is inactive or `control.cancelled` says so. The list is emptied only when the tuner
// answered and no page of the run held an item; a tuner that never answered leaves it as
// it was.
Future<void> loadContentList(const QString& address, const StateReaderPtr& ref,
                             QPointer<ContentListNotifier> list,
                             ContentListRunControl control = {});
// Whether a run is in progress.
[[nodiscard]] bool isLoadingContents();

}  // namespace korvane::store
