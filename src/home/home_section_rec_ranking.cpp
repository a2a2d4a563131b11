/*
 * Drives a ranking list whose cards look their programme up in the stored guide and then follow
 * its reservation. The section filters the ranking provider's entries by genre, keeps ten at most
 * and lets syncRankingCards match cards to them. A card's look-up goes through findInGuide, on a
 * pool thread when there is a worker connection, and its answer waits in _found until
 * relatedContentsFound takes it over as _epgItem. From that, _updateReservation derives the
 * reservation fields, again at each change of the reservation set, and the menu and the icon read
 * them. Widgets and providers are touched on the loop; the SQL search alone may leave it.
 */
#include "home/home_section_rec_ranking.h"

#include "connection/connection_providers.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_list_view.h"
#include "store/channels/channel.h"
#include "store/channels/program_tool.h"
#include "store/db/database_service.h"
#include "store/db/worker_read_connection.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_helper.h"
#include "tuner/provider_state_reader.h"
#include "ui/popup_menu.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"

#include <QHBoxLayout>
#include <QThreadPool>
#include <QVBoxLayout>

namespace korvane::home {

using dovur::v1::X_ScheduledRecordingItem;
using ui::PopupMenuOption;

namespace {

const QString kTag = QStringLiteral("rec_ranking_card");

// Scans the stored channels for the one that has all three ids and gives its number and name.
std::pair<QString, QString> channelOf(qint64 network, qint64 ts, qint64 service) {
    try {
        for (const store::Channel& c :
             store::ChannelCollection(store::DatabaseService::instance().database()).all()) {
            if (c.network_id == network && c.ts_id == ts && c.service_id == service)
                return {c.channelNumberWithBranch(), c.channel_name};
        }
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("channel lookup failed: %1").arg(QString::fromUtf8(e.what())),
                  kTag);
    }
    // An unknown channel or a failed read gives two empty strings, so the dialogs opened with them
    // still come up.
    return {};
}

using FoundEvent = std::optional<store::VideoEPGInfoEntity>;

// The stored event of an entry, narrowed in SQL to its wave and major genre and its titles
// compared after. Off the loop through `reads` when there is one (the comparison of every
// title of a wave and genre costs more than a frame over a week's guide); the answer comes on
// the loop, where a failed read is logged and gives none.
Future<FoundEvent> findInGuide(std::shared_ptr<store::WorkerReadConnection> reads, QString title,
                               WaveSource wave, qint64 genre) {
    // Holds its arguments by value, so the same query can run on a pool thread and again later on
    // the loop.
    auto search = [title, wave, genre](SQLite::Database& db) {
        return store::ProgramTool::searchEpgInfoWithRecRanking(db, title, wave, genre);
    };
    // Serves twice: as the whole look-up when there is no worker connection, and as the fallback
    // when the worker's connection did not read.
    auto onLoop = [search]() -> FoundEvent {
        try {
            return search(store::DatabaseService::instance().database());
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("guide lookup failed: %1").arg(QString::fromUtf8(e.what())),
                      kTag);
        }
        return std::nullopt;
    };
    // The answer is already there, but it is wrapped as a future so that callers chain on it the
    // same way in both cases.
    if (!reads) return makeReadyFuture(onLoop());
    Promise<FoundEvent> promise;
    // The task holds its own share of `reads`, so the connection outlives a section that has gone
    // or moved to another one meanwhile.
    QThreadPool::globalInstance()->start([reads, search, onLoop, promise] {
        FoundEvent found;
        QString error;
        bool read = false;
        try {
            // A false result means the search was not made here; the loop then makes it itself.
            read = reads->use([&](SQLite::Database& db) { found = search(db); });
        } catch (const std::exception& e) {
            // A throw counts as a read that was made: the error is logged and the empty result
            // stands, instead of the search being repeated on the loop.
            read = true;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            // Nothing may leave the task as an exception: that would end the program, and the
            // promise would stay unresolved.
            read = true;
            error = QStringLiteral("unknown error");
        }
        // Resolved on the loop, since what is chained on the future touches cards and providers.
        postToLoop([promise, found = std::move(found), error, read, onLoop] {
            if (!error.isEmpty())
                Logger::e(QStringLiteral("guide lookup failed: %1").arg(error), kTag);
            promise.resolve(read ? found : onLoop());
        });
    });
    return promise.future();
}

// Callers dereference both times right after this test, so it has to cover each link from epgBase
// to the end.
bool hasScheduledRange(const store::VideoEPGInfoEntity& p) {
    return p.epgBase && p.epgBase->scheduledStartTime && p.epgBase->scheduledEndTime;
}

}  // namespace

std::optional<X_ScheduledRecordingItem> rankingReservationItem(const store::VideoEPGInfoEntity& p,
                                                               dovur::v1::DMS_X_SRS_QUALITY quality,
                                                               int useCloudStorage) {
    if (!hasScheduledRange(p)) return std::nullopt;
    const QDateTime start = *p.epgBase->scheduledStartTime;
    // In seconds: 21:00 to 21:54 gives 3240. An end before the start gives 0 instead of a negative
    // length.
    const qint64 duration = std::max<qint64>(0, start.secsTo(*p.epgBase->scheduledEndTime));
    return reservations::newEpgReservationItem(
        reservations::epgReservationTargetOf(p, start, duration), quality, useCloudStorage);
}

// ---------------------------------------------------------------------------------------

RecRankingInfoCard::RecRankingInfoCard(LiveCardContext context, RankingInfo entry, int index,
                                       std::shared_ptr<store::WorkerReadConnection> reads,
                                       QWidget* parent)
    : RankingInfoCardBase(std::move(context), std::move(entry), index, parent),
      _reads(std::move(reads)) {
    // `this` as the context object ends the connection together with the card.
    connect(&_ctx.scope->read(reservations::reservationEventSetProvider), &NotifierBase::changed,
            this, [this] {
                // The fields come first, then the repaint, so that the card is drawn from the new
                // reservation state.
                _updateReservation();
                update();
            });
}

Future<std::optional<QVariantMap>> RecRankingInfoCard::updateRelatedContents() {
    // What the previous entry found is gone before this one's answer comes.
    _epgItem.reset();
    // Cleared at once, so a menu opened during the look-up offers no action on the former
    // programme's reservation.
    _reservationItem.reset();
    _isOverlapped = _editable = false;
    _found.reset();
    // Each look-up keeps the number it was given. If entry A got 1 and entry B then got 2, A's
    // late answer finds 1 != 2 and is dropped.
    const quint64 lookUp = ++_lookUps;
    QPointer<RecRankingInfoCard> self(this);
    return findInGuide(_reads, item().value(QStringLiteral("title")).toString(), rowWave(item()),
                       rankingGenreCode(item()))
        .then([self, lookUp](const FoundEvent& found) -> Future<std::optional<QVariantMap>> {
            // Gone, or given another entry since: the answer is for nobody.
            if (!self || self->_lookUps != lookUp || !found)
                return makeReadyFuture(std::optional<QVariantMap>());
            // Not yet _epgItem: the conversion below is still to come, and until it ends the card
            // counts as unmatched.
            self->_found = found;
            return self->_ctx.scope->read(reservations::itemDetailOpenerProvider)
                .convertToLiveProgramInfo(*found)
                .then([](const QVariantMap& m) { return std::optional<QVariantMap>(m); });
        });
}

void RecRankingInfoCard::relatedContentsFound() {
    // Taken over only together with the converted content, so a card without that content has no
    // programme to reserve either.
    _epgItem = relatedContent() ? _found : std::nullopt;
    _updateReservation();
}

// Works out all three reservation fields afresh from _epgItem and the current set. It starts by
// clearing them, so every early return leaves the card as not reserved.
void RecRankingInfoCard::_updateReservation() {
    _reservationItem.reset();
    _isOverlapped = _editable = false;
    if (!_epgItem) return;
    const auto& sets = _ctx.scope->read(reservations::reservationEventSetProvider).value();
    if (sets.error) {
        Logger::e(*sets.error, kTag);
        return;
    }
    // A set still loading says nothing yet; the change signal connected in the constructor brings
    // the card back here when the set moves on.
    if (sets.loading) return;
    _reservationItem = reservations::findReservationItem(sets.value, *_epgItem);
    if (!_reservationItem) return;
    const auto overlapping = reservations::findOverlappingList(sets.value, *_epgItem);
    // Both no list and an empty list mean that nothing overlaps.
    _isOverlapped = overlapping && !overlapping->isEmpty();
    _editable = reservations::isEditableReservation(*_reservationItem);
}

// Likes belong to the matched live programme when there is one, otherwise to the ranking entry
// itself.
std::unique_ptr<vendor::ProgramLikes> RecRankingInfoCard::makeProgramLikes() const {
    if (relatedContent())
        return std::make_unique<vendor::ProgramLikesLiveChannel>(*relatedContent());
    return rankingEntryLikes(item());
}

QString RecRankingInfoCard::itemGenreString() const {
    // The stored programme's genre, cut down to its major one, goes before the genre the ranking
    // entry carries.
    if (_epgItem && _epgItem->stream)
        return rankingGenreLabel(store::majorGenre(_epgItem->stream->krGenreCode));
    return rankingGenreLabel(rankingGenreCode(item()));
}

std::optional<std::pair<QDateTime, QDateTime>> RecRankingInfoCard::relatedTimes() const {
    // Both times or none, so a caller never gets a start without an end.
    if (!_epgItem || !hasScheduledRange(*_epgItem)) return std::nullopt;
    return std::pair(*_epgItem->epgBase->scheduledStartTime, *_epgItem->epgBase->scheduledEndTime);
}

// At most one icon: the overlap icon takes the place of the plain reservation icon, it is not
// added to it.
QStringList RecRankingInfoCard::contentsInfoLabel() const {
    if (!_epgItem || !reserved()) return {};
    return {_isOverlapped ? QStringLiteral("assets/icons/icon_yoyaku_overlap.svg")
                          : QStringLiteral("assets/icons/icon_yoyaku.svg")};
}

QList<PopupMenuOption> RecRankingInfoCard::menuOptions() const {
    QList<PopupMenuOption> rows;
    // Whether the row reads like or unlike depends on the fetched state, so it is left out until
    // that has come.
    if (hasLikes() && likeState().isFetched)
        rows << (isLiked() ? PopupMenuOption::unlike : PopupMenuOption::like);
    if (_epgItem) {
        // _editable is set only beside a reservation, so it is tested first; a reservation that
        // cannot be edited gets deletion instead. An editable, overlapped one gives edit, overlap
        // check and details, in that order.
        if (_editable) {
            rows << PopupMenuOption::editReservation;
            if (_isOverlapped) rows << PopupMenuOption::checkOverlapped;
        } else if (reserved()) {
            rows << PopupMenuOption::deleteReservation;
        } else if (hasScheduledRange(*_epgItem)) {
            // Without a scheduled end there is nothing to reserve (details still open).
            rows << PopupMenuOption::createReservation;
        }
    }
    rows << PopupMenuOption::showProgramDetails;
    return rows;
}

void RecRankingInfoCard::runOtherOption(PopupMenuOption option) {
    switch (option) {
        case PopupMenuOption::createReservation:
            _createReservation();
            break;
        case PopupMenuOption::editReservation:
            _editReservation();
            break;
        case PopupMenuOption::deleteReservation:
            _deleteReservation();
            break;
        case PopupMenuOption::checkOverlapped:
            _checkOverlapped();
            break;
        // Options other than these four do nothing here.
        default:
            break;
    }
}

// With a guide match the converted programme is shown as a channel programme. Without one the
// ranking entry goes out in both arguments, under its own kind.
void RecRankingInfoCard::showProgramDetails() {
    if (!_ctx.hooks || !_ctx.hooks->showDetail) return;
    if (relatedContent())
        _ctx.hooks->showDetail(LiveDetailKind::channelProgram, *relatedContent(), std::nullopt,
                               this);
    else
        _ctx.hooks->showDetail(LiveDetailKind::reservedRanking, item(), item(), this);
}

// Reads the programme again, builds the reservation from it, asks for the cloud registration and
// then opens the register dialog. Whatever is missing on the way ends it without a dialog.
void RecRankingInfoCard::_createReservation() {
    if (!_epgItem) {
        Logger::e(QStringLiteral("[rec_ranking_card] _epgItem is null, internal error"), kTag);
        return;
    }
    // The stream carries the three ids that the search below needs.
    if (!_epgItem->stream) return;
    // The stored programme as it stands now.
    std::optional<store::VideoEPGInfoEntity> stored;
    try {
        store::ContentHelper helper(store::DatabaseService::instance().database());
        const auto found =
            helper.searchEpgProgram(_epgItem->stream->krNetworkId, _epgItem->stream->krTsId,
                                    _epgItem->stream->krServiceId, _epgItem->eventId);
        if (!found.empty()) stored = found.front();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("guide lookup failed: %1").arg(QString::fromUtf8(e.what())), kTag);
    }
    // The programme may have left the guide since the look-up, or the read failed; there is
    // nothing to reserve then.
    if (!stored) return;
    // A preference that was never set counts as 0.
    const int useCloud = AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0);
    const auto record =
        rankingReservationItem(*stored, reservations::getRecordQualityToSP(), useCloud);
    // None when the scheduled start or end is missing. Past this line both are known to be there,
    // which the dereference of the start below relies on.
    if (!record) return;
    const auto [number, name] = channelOf(record->networkid(), record->tsid(), record->serviceid());
    const QDateTime start = *stored->epgBase->scheduledStartTime;
    const QString title = stored->title.value_or(QString());
    const QString tunerUrl = _ctx.tunerUrl;
    ProviderScope* scope = _ctx.scope;
    // Shared, because it has to last through the cloud check and the dialog, long after this
    // method has returned.
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    QPointer<RecRankingInfoCard> self(this);
    vendor::isCloudRegistered(*scope, reader)
        .then(this,
              [self, scope, reader, record, number, name, start, title, tunerUrl](bool cloud) {
                  // The cloud answer comes later; by then the card may be gone or the scope
                  // disposed.
                  if (!self || scope->isDisposed()) return;
                  reservations::showReserveRegisterDialog(
                      self, number, name, record->duration(), cloud, false,
                      std::make_shared<X_ScheduledRecordingItem>(*record),
                      reservations::ScheduleRef{scope, reader}, start, title, tunerUrl)
                      .then(self.data(), [self](std::optional<bool> ok) {
                          // This is just a repaint. The reservation fields themselves change
                          // through the connection made in the constructor.
                          if (self && ok.value_or(false)) self->update();
                      });
              });
}

void RecRankingInfoCard::_editReservation() {
    // The menu offers this row only with a reservation, but a change of the set can clear it
    // before the choice is carried out.
    if (!_reservationItem) {
        Logger::e(QStringLiteral("[rec_ranking_card] _reservationItem is null, internal error"),
                  kTag);
        return;
    }
    // A copy, since _updateReservation can reset the member while the cloud check is still
    // running.
    const X_ScheduledRecordingItem item = *_reservationItem;
    const QDateTime start = KorvaneConverter::toJstDateTime(item.starttime());
    const auto [number, name] = channelOf(item.networkid(), item.tsid(), item.serviceid());
    const QString tunerUrl = _ctx.tunerUrl;
    ProviderScope* scope = _ctx.scope;
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    QPointer<RecRankingInfoCard> self(this);
    vendor::isCloudRegistered(*scope, reader)
        .then(this, [self, scope, reader, item, number, name, start, tunerUrl](bool cloud) {
            if (!self || scope->isDisposed()) return;
            // The same dialog as for a new reservation, but with the flag after `cloud` set and
            // with title, start and length taken from the reservation, not from the guide.
            reservations::showReserveRegisterDialog(
                self, number, name, item.duration(), cloud, true,
                std::make_shared<X_ScheduledRecordingItem>(item),
                reservations::ScheduleRef{scope, reader}, start,
                QString::fromStdString(item.title()), tunerUrl)
                .then(self.data(), [self](std::optional<bool> ok) {
                    if (self && ok.value_or(false)) self->update();
                });
        });
}

void RecRankingInfoCard::_deleteReservation() {
    if (!_reservationItem) {
        Logger::e(QStringLiteral("[rec_ranking_card] _reservationItem = null, internal error"),
                  kTag);
        return;
    }
    // The card's fields are not touched here; they follow when the reservation set changes.
    const reservations::ScheduleRef ref{_ctx.scope,
                                        std::make_shared<ProviderStateReader>(*_ctx.scope)};
    (void)reservations::deleteReservationItem(this, ref, _reservationItem->id(), _ctx.tunerUrl);
}

void RecRankingInfoCard::_checkOverlapped() {
    // Both are needed: the id to open the list at, and an overlap to show there.
    if (!_reservationItem || !_isOverlapped) {
        Logger::e(QStringLiteral("[rec_ranking_card] _reservationItem = %1 || _isOverlapped = %2, "
                                 "internal error")
                      .arg(_reservationItem ? QString::number(_reservationItem->id())
                                            : QStringLiteral("null"))
                      .arg(_isOverlapped ? QStringLiteral("true") : QStringLiteral("false")),
                  kTag);
        return;
    }
    (void)reservations::openReserveListPage(this, *_ctx.scope, _ctx.tunerUrl,
                                            _reservationItem->id());
}

// ---------------------------------------------------------------------------------------

HomeSectionRecRanking::HomeSectionRecRanking(LiveCardContext context, QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)) {
    setObjectName(QStringLiteral("HomeSectionRecRanking"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 32);
    col->setSpacing(0);
    col->addWidget(rankingTitleRow(QStringLiteral("assets/images/title_rec_rank.svg"),
                                   QStringLiteral("今週の予約ランキングTOP10"), this));
    _rows = addRankingRows(
        this, col, [this](int v) { onTypeChanged(v); }, 16, 16);
    // A zero-length single shot gathers changes: if the ranking and the service information change
    // in the same turn of the loop, start() runs twice but rebuild() once.
    _rebuildSoon.setSingleShot(true);
    _rebuildSoon.setInterval(0);
    connect(&_rebuildSoon, &QTimer::timeout, this, [this] { rebuild(); });
    auto soon = [this] { _rebuildSoon.start(); };
    connect(&_ctx.scope->read(dovReservedRankingProvider), &NotifierBase::changed, this, soon);
    connect(&_ctx.scope->read(dovServiceInfoProvider), &NotifierBase::changed, this, soon);
    // The first build is direct, so the rows are filled when the constructor returns.
    rebuild();
}

void HomeSectionRecRanking::rebuild() {
    const auto& list = _ctx.scope->read(dovReservedRankingProvider).value();
    // The chips come from the whole ranking, not the filtered one, so choosing a genre does not
    // take the other chips away.
    _rows.chips->setChips(genreChipsOf(list), _genre);
    // Filtered first, cut after: the 14th entry overall still shows if it is the 3rd of its genre.
    const QList<RankingInfo> shown = filteredByGenre(list, _genre).mid(0, 10);
    auto* layout = static_cast<QBoxLayout*>(_rows.row->widget()->layout());
    // When the fit reports a change, syncing with an empty list first clears the cards, so the
    // call below makes them all anew.
    if (fitRankingRows(_rows, this, &_builtRatio))
        syncRankingCards<RecRankingInfoCard>(_cards, {}, {}, layout);
    syncRankingCards<RecRankingInfoCard>(
        _cards, shown,
        [this](const RankingInfo& e, int i) {
            return new RecRankingInfoCard(_ctx, e, i, _workerReads(), _rows.row->widget());
        },
        layout);
    // Exactly one of the row and the empty label is visible.
    _rows.rowBox->setVisible(!shown.isEmpty());
    _rows.empty->setVisible(shown.isEmpty());
}

std::shared_ptr<store::WorkerReadConnection> HomeSectionRecRanking::_workerReads() {
    std::string path;
    try {
        path = store::DatabaseService::instance().database().getFilename();
    } catch (const std::exception&) {
        return nullptr;  // no database: the look-up on the loop says why
    }
    // An in-memory database has no file another connection could open.
    if (path.empty() || path == ":memory:") return nullptr;
    // One connection is shared by the cards for as long as the path stays the same. After a change
    // of database new cards get a new one, while older cards keep theirs through their own share.
    if (!_reads || path != _readsPath) {
        _reads = std::make_shared<store::WorkerReadConnection>(path);
        _readsPath = path;
    }
    return _reads;
}

void HomeSectionRecRanking::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The rebuild is put off through the timer, so cards are not replaced in the middle of a
    // resize.
    if (ui::isTv() && ui::sizeRatio(this) != _builtRatio) _rebuildSoon.start();
}

void HomeSectionRecRanking::onTypeChanged(int genre) {
    // Stored before the rebuild, which reads it for both the chips and the filter.
    _genre = genre;
    rebuild();
}

}  // namespace korvane::home
