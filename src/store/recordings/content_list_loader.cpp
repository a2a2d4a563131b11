/*
 * Loads the recordings from the tuner over gRPC, page by page, into the in-memory list and the
 * database. `loadContentList` starts a run that alternates between requesting a page and judging
 * its result, until the tuner's total is reached, a short page arrives or the retries run out.
 * `fetchContentsPageEx` does one request, turns each item into a content map and stores the
 * records before handing the page back. A single flag allows one run at a time, and the run's
 * `finish` must be reached to release it.
 */
#include "store/recordings/content_list_loader.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/loader_retry.h"
#include "store/recordings/content.h"
#include "tuner/grpc_request.h"

#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace korvane::store {

using namespace dovur::v1;

namespace {

const QString kCategory = QStringLiteral("contents");
bool gLoadingContents = false;

QVariantList stringList(const google::protobuf::RepeatedPtrField<std::string>& list) {
    QVariantList out;
    for (const std::string& s : list) out.push_back(QString::fromStdString(s));
    return out;
}

}  // namespace

QVariantMap contentMapFromItem(const VideoItemProp& item, const QString& address) {
    const QUrl tuner(address);
    // Through a local tunnel, the host and port in the tuner's own resource uris are replaced by
    // those of the tunnel. Uris with the cloud marker do not point at the tuner and stay as they
    // are.
    const bool throughTunnel = tuner.host() == QLatin1String("127.0.0.1");
    const VideoKRStreamProp& stream = item.stream();
    const VideoEPGBaseProp& epg = item.epgbase();

    QVariantList res;
    for (const VideoItemResProp& r : item.res()) {
        // A resource without a uri still gets its entry, with an empty uri, so that positions and
        // durations match the tuner's list.
        QString uri;
        if (!r.resuri().empty()) {
            QUrl url(QString::fromStdString(r.resuri()));
            if (throughTunnel && !url.toString().contains(QLatin1String("cloudrec"))) {
                url.setHost(tuner.host());
                url.setPort(tuner.port());
            }
            uri = url.toString();
        }
        QVariantMap m;
        m.insert(QStringLiteral("duration"), qint64(r.duration()));
        m.insert(QStringLiteral("uri"), uri);
        res.push_back(m);
    }
    const QString targetUri =
        res.isEmpty() ? QString() : res.first().toMap().value(QStringLiteral("uri")).toString();
    // The first resource stands for the whole recording. Without resources the duration is 1,
    // which puts `end_time` one second after the start.
    const qint64 duration =
        res.isEmpty() ? 1 : res.first().toMap().value(QStringLiteral("duration")).toLongLong();
    const QDateTime start = KorvaneConverter::toJstDateTime(item.date());

    QVariantMap epgBase;
    epgBase.insert(QStringLiteral("dc_description"),
                   toHalfWidth(QString::fromStdString(epg.dcdescription())));
    epgBase.insert(QStringLiteral("scheduled_start_time"),
                   QVariant::fromValue(epg.scheduledstarttime()));
    epgBase.insert(QStringLiteral("scheduled_end_time"),
                   QVariant::fromValue(epg.scheduledendtime()));
    epgBase.insert(QStringLiteral("arib_long_description"), stringList(epg.ariblongdescription()));
    QVariantMap thumbnail;
    thumbnail.insert(QStringLiteral("img"), QString());
    thumbnail.insert(QStringLiteral("asset"), QString());

    QVariantMap m;
    // Pages are merged by this id, and `ContentListRun` reads it back to know where the next page
    // begins.
    m.insert(QStringLiteral("key"), qint64(item.contentid()));
    m.insert(QStringLiteral("source"), qint64(item.source()));
    m.insert(QStringLiteral("broadcaster_id"), qint64(stream.krservicetype()));
    m.insert(QStringLiteral("channel_id"), qint64(stream.krserviceid()));
    m.insert(QStringLiteral("channel_name"),
             toHalfWidth(QString::fromStdString(item.servicename())));
    m.insert(QStringLiteral("title"), toHalfWidth(QString::fromStdString(item.title())));
    m.insert(QStringLiteral("genre"), qint64(stream.krgenrecode()));
    m.insert(QStringLiteral("start_time"), start);
    // Derived from the recorded length, not from the programme's scheduled end, which is kept
    // separately in `epg_base`.
    m.insert(QStringLiteral("end_time"), start.addSecs(duration));
    m.insert(QStringLiteral("epg_base"), epgBase);
    m.insert(QStringLiteral("res"), res);
    m.insert(QStringLiteral("thumbnail"), thumbnail);
    m.insert(QStringLiteral("target_uri"), targetUri);
    m.insert(QStringLiteral("target_duration"), duration);
    m.insert(QStringLiteral("resume_position"), qint64(item.krresumeoffset()));
    m.insert(QStringLiteral("last_playing_time"), qint64(item.krlastplayingtime()));
    m.insert(QStringLiteral("network_id"), qint64(stream.krnetworkid()));
    m.insert(QStringLiteral("service_id"), qint64(stream.krserviceid()));
    m.insert(QStringLiteral("origin"), QVariant::fromValue(item));
    m.insert(QStringLiteral("ts_id"), qint64(stream.krtsid()));
    m.insert(QStringLiteral("thumbnail_base64"),
             QString::fromLatin1(QByteArray::fromStdString(item.representthumbnail()).toBase64()));
    m.insert(QStringLiteral("owner_url"), address);
    m.insert(QStringLiteral("event_id"), qint64(stream.krpresenteventid()));
    // Follows the count of the item's thumbnails, not the picture above. The list's merge wants
    // both this flag and a non-empty picture before it carries an old one over.
    m.insert(QStringLiteral("thumbnail_valid"), item.thumbnail_size() > 0);
    return m;
}

Future<ContentPage> fetchContentsPageEx(const QString& address, const StateReaderPtr& ref,
                                        qint64 contentIdBegin, int maxNum, bool noThumbnail) {
    if (address.isEmpty() || !ref) return makeReadyFuture(ContentPage());
    CdsGetVideoItemPropertyExRequest request;
    // The field is unsigned: without the clamp, -1 would turn into 4294967295.
    request.set_contentidbegin(static_cast<std::uint32_t>(std::max<qint64>(0, contentIdBegin)));
    request.set_maxnum(maxNum);
    request.set_nothumbnail(noThumbnail);
    const int port = ref->grpcPorts().content;

    detail::TryPlan<CdsGetVideoItemPropertyEx> plan;
    plan.ref = ref;
    plan.client = getClientWithPort(address, port, QStringLiteral("contents"));
    // The request is captured by value, since the plan can call this again after the function has
    // returned.
    plan.call = [request](const DOVURClient& client) {
        return client.funcCdsGetVideoItemPropertyEx(request,
                                                    CallOptions::withTimeout(kContentPageDeadline));
    };
    // A reply with another result code does not count as an answer, so it cannot be mistaken for
    // an empty library.
    plan.accept = [](const CdsGetVideoItemPropertyEx& reply) { return reply.resultcode() == 0; };
    plan.renew = [address,
                  port](const std::exception_ptr& error) -> Future<std::optional<DOVURClient>> {
        // After a missed deadline no new client is offered. Other errors close the client of this
        // port and open a fresh one.
        if (grpcStatusOf(error) == grpc::StatusCode::DEADLINE_EXCEEDED)
            return makeReadyFuture(std::optional<DOVURClient>());
        // A failed shutdown is swallowed, so that a new client is still obtained.
        return terminateWithPort(address, port)
            .onError([](std::exception_ptr) {})
            .then([address, port]() -> std::optional<DOVURClient> {
                return getClientWithPort(address, port, QStringLiteral("contents"));
            });
    };
    return detail::runTries(std::move(plan))
        .then([address](const detail::TryOutcome<CdsGetVideoItemPropertyEx>& outcome) {
            ContentPage page;
            // Returned without setting `answered`, which is how `onPage` tells silence from a
            // tuner that has no recordings.
            if (!outcome.reply) return page;
            page.answered = true;
            page.total = outcome.reply->totalnum();
            std::vector<Content> records;
            try {
                for (const VideoItemProp& item : outcome.reply->itemprops()) {
                    const QVariantMap map = contentMapFromItem(item, address);
                    // The map is added before its record is built. If `Content::fromMap` throws on
                    // the third item, the page holds three maps but only two records, and the
                    // items after it are left out.
                    page.items.push_back(map);
                    records.push_back(Content::fromMap(map));
                }
            } catch (const std::exception& e) {
                Logger::e(QStringLiteral("content page ends at a malformed item: %1")
                              .arg(QString::fromUtf8(e.what())),
                          kCategory);
            }
            if (!records.empty()) {
                try {
                    ContentCollection(DatabaseService::instance().database()).putAll(records);
                } catch (const std::exception& e) {
                    // The page is still shown; its records are written with the next load.
                    Logger::e(QStringLiteral("content page not stored: %1")
                                  .arg(QString::fromUtf8(e.what())),
                              kCategory);
                }
            }
            return page;
        });
}

Future<std::optional<QVariantMap>> fetchContent(const QString& address, const StateReaderPtr& ref,
                                                qint64 contentId) {
    // Asks for a page of one item beginning at this id, pictures included; the result is empty
    // when the page has no item, whatever the reason.
    return fetchContentsPageEx(address, ref, contentId, 1, false).then([](const ContentPage& page) {
        return page.items.isEmpty() ? std::optional<QVariantMap>()
                                    : std::optional<QVariantMap>(page.items.first());
    });
}

namespace {

// The state of one load. Each pending callback holds a shared pointer to it, which keeps the run
// alive between pages. `list` may vanish meanwhile; paging then goes on, and the records still
// reach the database.
struct ContentListRun : std::enable_shared_from_this<ContentListRun> {
    QString address;
    StateReaderPtr ref;
    QPointer<ContentListNotifier> list;
    ContentListRunControl control;
    Promise<void> done;

    bool outside = false;
    // Where the next page begins: 0 at first, then the last id received, and -1 once the run has
    // given up.
    qint64 beginId = 0;
    int pageSize = kContentPageSizeLan;
    // Index into the page sizes used for connections from outside: up one step after a full page,
    // down one after a failure.
    int ladder = 0;
    qint64 fetchedSum = 0;
    qint64 total = 0;
    bool gotAny = false;
    bool tunerSaidEmpty = false;  // some page was answered with no item
    // Failures in a row; a page with items sets it back to 0.
    int retries = 0;
    bool wasFull = false;
    bool failed = false;

    // The order matters to whoever waits on `done`: by then the list is final and the flag is
    // down, so a continuation can start the next load at once.
    void finish(bool emptyTheList) {
        if (emptyTheList && list)
            list->replaceWithAnswer(ContentListAnswer::fromSuccessfulReply({}));
        gLoadingContents = false;
        done.resolve();
    }

    void nextPage() {
        // Asked before every request, the first included. Stopping here leaves the pages merged so
        // far in the list.
        const bool cancelled = control.cancelled && control.cancelled();
        if (!ref || !ref->isAppActive() || cancelled) {
            finish(false);
            return;
        }
        if (control.onRequest) control.onRequest(pageSize);
        auto self = shared_from_this();
        fetchContentsPageEx(address, ref, beginId, pageSize, true)
            .subscribe([self](const Future<ContentPage>& f) { self->onPage(f); });
    }

    void onPage(const Future<ContentPage>& f) {
        // Cleared only at the end of the branch that received items. An exception, silence and an
        // answered empty page are all retried, so an empty library is believed only once the
        // retries are used up.
        bool pageFailed = true;
        try {
            const ContentPage& page = f.value();
            total = page.total;
            if (!page.items.isEmpty()) {
                gotAny = true;
                const qint64 firstKey =
                    page.items.first().value(QStringLiteral("key")).toLongLong();
                // A page begins at the last id of the one before, so its first item may be a
                // repeat that must not be counted twice. This has to be worked out before
                // `beginId` moves on.
                const int overlap = (beginId != 0 && firstKey == beginId) ? 1 : 0;
                fetchedSum += page.items.size() - overlap;
                beginId = page.items.last().value(QStringLiteral("key")).toLongLong();
                if (list) {
                    list->expectSize(total);
                    list->mergeList(page.items);
                }
                // Compared with the size this page was requested with, so it must come before the
                // next line raises it.
                wasFull = page.items.size() == pageSize;
                if (outside && wasFull && ladder < 3) pageSize = kContentPageLadder[++ladder];
                retries = 0;
                failed = false;
                pageFailed = false;
            } else if (page.answered) {
                tunerSaidEmpty = true;
            }
        } catch (const std::exception& e) {
            Logger::e(
                QStringLiteral("content list page failed: %1").arg(QString::fromUtf8(e.what())),
                kCategory);
        }
        std::chrono::milliseconds pause{0};
        if (pageFailed) {
            ++retries;
            // Waits 200 ms after the first failure, 400 after the second, and 1000 from the fifth
            // on.
            pause = std::chrono::milliseconds(std::min(std::max(retries, 1), 5) * 200);
            if (outside && ladder > 0) pageSize = kContentPageLadder[--ladder];
            wasFull = false;
            if (retries < kContentPageMaxRetries)
                failed = true;
            else
                beginId = -1;
        }
        // With 120 recordings in pages of 50, the sum goes 50, 99, 120: the second and third pages
        // each repeat one item, and the third ends the run. A total of 0 or less is taken as
        // unknown, and then only a page that is not full, or the end of the retries, stops the
        // paging.
        const bool more = beginId >= 0 && (total <= 0 || fetchedSum < total) &&
                          (wasFull || failed) && retries < kContentPageMaxRetries;
        if (!more) {
            // Only a tuner that answered "no recordings" empties the list; one that could
            // not be reached says nothing about it.
            finish(!gotAny && tunerSaidEmpty);
            return;
        }
        // Only a failed page sets a pause; after a good one the next request goes out directly.
        if (pause.count() == 0) {
            nextPage();
            return;
        }
        // The caller's `wait` takes the place of the timer when given. The outcome of the wait is
        // not looked at, so the run goes on even if it failed.
        auto self = shared_from_this();
        (control.wait ? control.wait(pause) : delayFuture(pause))
            .subscribe([self](const Future<void>&) { self->nextPage(); });
    }
};

}  // namespace

bool isLoadingContents() { return gLoadingContents; }

Future<void> loadContentList(const QString& address, const StateReaderPtr& ref,
                             QPointer<ContentListNotifier> list, ContentListRunControl control) {
    // A call during a running load gets a future that is already resolved: it does not wait for
    // that load, and its own list is not filled.
    if (gLoadingContents) return makeReadyFuture();
    // Raised before the first page, because `nextPage` can finish within the call, for instance
    // when `ref` is null, and `finish` lowers it again.
    gLoadingContents = true;
    // Has to be owned by a shared pointer before `nextPage`, which calls `shared_from_this`.
    auto run = std::make_shared<ContentListRun>();
    run->address = address;
    run->ref = ref;
    run->list = std::move(list);
    run->control = std::move(control);
    run->outside = ref && ref->isOutsideConnect();
    run->pageSize = run->outside ? kContentPageLadder[0] : kContentPageSizeLan;
    run->nextPage();
    return run->done.future();
}

}  // namespace korvane::store
