/*
 * Runs the like button from request to reward. fetchProgramLikes names the current item through
 * playerLikesProgramme, asks the likes service and stores a LikePair; toggleLike needs that pair
 * to choose between like and unlike, and a new like that was taken goes on to _rewards. Replies
 * with content are also handed to programLikesProvider. State changes reach PlayerLikeButton
 * through changed(), whose rebuild() reads the flags afresh. Replies come later, so the callbacks
 * hold a QPointer to the state and test it before use.
 */
#include "player/player_like_button.h"

#include "connection/connection_providers.h"
#include "core/logger.h"
#include "core/providers.h"
#include "player/player_menus.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_wrapper.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_env.h"
#include "vendor/dazovare_helper.h"
#include "vendor/vendor_providers.h"
#include "vendor/zeradeve_zudud.h"

#include <QHBoxLayout>

namespace korvane {

namespace {

const QString kPrefix = QLatin1Char('[') + PlayerLikeState::kLogTag + QLatin1Char(']');
constexpr std::chrono::seconds kTenMinutes{600};

// A missing or non-numeric id converts to 0 and so lands in the default, TR.
WaveSource waveOfNetwork(const QVariant& networkId) {
    switch (networkId.toLongLong()) {
        case 4:
            return WaveSource::BS;
        case 6:
        case 7:
            return WaveSource::CS;
        default:
            return WaveSource::TR;
    }
}

// Takes a QDateTime as it is and reads anything else as epoch seconds. A missing or non-numeric
// value gives an invalid QDateTime, which callers test before use.
QDateTime instantOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    bool ok = false;
    const qint64 seconds = v.toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
}

// Stream addresses of recordings kept in the cloud store.
bool isCloudContentUri(const QString& uri) { return uri.contains(QLatin1String("cloudrec")); }

// Tests presence, not value: 0 likes with liked false is a full state, while an empty reply is
// none.
bool hasLikeState(const QVariantMap& reply) {
    const QVariant likes = reply.value(QStringLiteral("likes"));
    const QVariant liked = reply.value(QStringLiteral("liked"));
    return likes.isValid() && !likes.isNull() && liked.isValid() && !liked.isNull();
}

LikePair pairOf(const QVariantMap& reply) {
    return {reply.value(QStringLiteral("likes")).toLongLong(),
            reply.value(QStringLiteral("liked")).toBool()};
}

}  // namespace

// Tries the item as a live channel, then as a recording. An item that is neither still gets its
// wave, service id and start, but its event id and name keep their defaults.
vendor::LikesProgramme playerLikesProgramme(const QVariantMap& item, const QDateTime& nowUtc) {
    vendor::LikesProgramme p;
    p.wave = waveOfNetwork(item.value(QStringLiteral("network_id")));
    p.serviceId = item.value(QStringLiteral("service_id")).toLongLong();
    const QVariant start = item.value(QStringLiteral("start_time"));
    if (const auto* live = store::ChannelHelper(item).origin()) {
        p.eventId = static_cast<qint64>(live->stream().krpresenteventid());
        p.name = QString::fromStdString(live->title());
        const QDateTime at = instantOf(start);
        p.startTime = vendor::japanLikesStartText(at.isValid() ? at : nowUtc);
    } else if (const auto* rec = store::contentOrigin(item)) {
        p.eventId = static_cast<qint64>(rec->stream().krpresenteventid());
        p.name = QString::fromStdString(rec->title());
        // A recording's start comes from its own schedule and goes through the UTC formatter;
        // start_time and nowUtc play no part here, unlike in the two branches that use the Japan
        // one.
        p.startTime = vendor::utcLikesStartText(rec->epgbase().scheduledstarttime().seconds());
    } else {
        const QDateTime at = instantOf(start);
        p.startTime = vendor::japanLikesStartText(at.isValid() ? at : nowUtc);
    }
    return p;
}

// ---- the state ----------------------------------------------------------------------------

PlayerLikeState::PlayerLikeState(ProviderScope& scope, QWidget* screen, Hooks hooks)
    : QObject(screen), _scope(scope), _screen(screen), _hooks(std::move(hooks)) {}

Future<void> PlayerLikeState::fetchProgramLikes() {
    // Raised before anything can fail, so a reply still on its way from an earlier fetch can't
    // overwrite the outcome of this one.
    const int generation = ++_fetchGeneration;
    _likeBusy = true;
    emit changed();
    vendor::LikesProgramme p;
    try {
        p = playerLikesProgramme(_hooks.currentItem ? _hooks.currentItem() : QVariantMap(),
                                 QDateTime::currentDateTimeUtc());
    } catch (const std::exception& e) {
        Logger::e(kPrefix + QStringLiteral(" e: ") + QString::fromUtf8(e.what()));
        // No request was sent, so no reply will end the busy state; it has to be closed here.
        _likePair.reset();
        _likesUnavailable = true;
        _likeBusy = false;
        emit changed();
        return makeReadyFuture();
    }
    QPointer<PlayerLikeState> self(this);
    return vendor::ExternalInformation::getProgramLikes(vendor::broadcastTypeOf(p.wave),
                                                        p.serviceId, p.eventId, p.startTime, p.name)
        .onError([](std::exception_ptr) { return QVariantMap(); })
        .then([self, p, generation](const QVariantMap& reply) {
            if (!self || !self->_mounted()) return;
            // Stored before the generation check: the reply is filed under the programme it was
            // asked for, so a late one is still worth keeping after a zap.
            if (!reply.isEmpty() && !self->_scope.isDisposed())
                self->_scope.read(programLikesProvider)
                    .updateById(p.wave, p.serviceId, p.eventId, p.startTime, p.name, reply);
            // Only the newest fetch describes the programme now shown.
            if (generation != self->_fetchGeneration) return;
            if (hasLikeState(reply)) {
                self->_likePair = pairOf(reply);
                self->_likesUnavailable = false;
            } else {
                // Failed requests end here too, since onError turned them into an empty map. The
                // old pair is dropped because it may belong to the previous programme.
                self->_likePair.reset();
                self->_likesUnavailable = true;
            }
            self->_likeBusy = false;
            emit self->changed();
        });
}

Future<void> PlayerLikeState::toggleLike() {
    // One like or unlike at a time: a second press would send the state the first one has
    // not updated yet and claim the rewards twice.
    if (_toggling) return makeReadyFuture();
    // The disposed test must come first, as the scope is read right after it.
    if (_scope.isDisposed() || !_scope.read(activityLogProvider).value()) {
        if (_screen) ui::showTopOverlayToast(_screen, kConsentText);
        return makeReadyFuture();
    }
    // Without a known state there is no telling whether the press means like or unlike.
    if (!_likePair) return makeReadyFuture();
    // Copied now, because a fetch may replace _likePair before the reply arrives and the rewards
    // depend on the state at the press.
    const bool wasLiked = _likePair->liked;
    vendor::LikesProgramme p;
    try {
        p = playerLikesProgramme(_hooks.currentItem ? _hooks.currentItem() : QVariantMap(),
                                 QDateTime::currentDateTimeUtc());
    } catch (const std::exception& e) {
        Logger::e(kPrefix + QStringLiteral(" e: ") + QString::fromUtf8(e.what()));
        return makeReadyFuture();
    }
    // Set only after the early returns above: from here on the chain's finally clears it, while a
    // return after this line would leave the button disabled.
    _toggling = true;
    emit changed();
    const QString type = vendor::broadcastTypeOf(p.wave);
    Future<QVariantMap> request = wasLiked ? vendor::ExternalInformation::deleteProgramLikes(
                                                 type, p.serviceId, p.eventId, p.startTime, p.name)
                                           : vendor::ExternalInformation::postProgramLikes(
                                                 type, p.serviceId, p.eventId, p.startTime, p.name);
    QPointer<PlayerLikeState> self(this);
    return request.onError([](std::exception_ptr) { return QVariantMap(); })
        .then([self, p, wasLiked](const QVariantMap& reply) -> Future<void> {
            if (!self || !self->_mounted()) return makeReadyFuture();
            if (!reply.isEmpty() && !self->_scope.isDisposed())
                self->_scope.read(programLikesProvider)
                    .updateById(p.wave, p.serviceId, p.eventId, p.startTime, p.name, reply);
            // A failed toggle leaves the pair as it was, so the button returns with its former
            // icon; only a fetch can make the likes unavailable.
            const bool done = hasLikeState(reply);
            if (done) {
                self->_likePair = pairOf(reply);
                self->_likesUnavailable = false;
                emit self->changed();
            }
            // The rewards are for a new like that the service took.
            if (!done || wasLiked || !vendor::ZeradeveZudud::didActivateTallymo())
                return makeReadyFuture();
            // Returning this future keeps _toggling set until the claims have ended, not just the
            // like itself.
            return self->_rewards();
        })
        .onError([](std::exception_ptr e) {
            // Rethrowing is how an exception_ptr gives up its message. Exceptions not derived from
            // std::exception are dropped without a log line.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Logger::e(kPrefix + QStringLiteral(" e: ") + QString::fromUtf8(x.what()));
            } catch (...) {
            }
        })
        .finally([self] {
            // Reached after success, early returns and errors alike. The screen isn't checked, as
            // only the state's own flag changes.
            if (!self) return;
            self->_toggling = false;
            emit self->changed();
        });
}

// Makes one or two claims. Under ten minutes watched with no recording running, it claims
// kMissionLikeProgram for 5 points and stops. Otherwise it claims that one first, then
// kMissionLikeProgramEngaged for 10, or for 20 when a cloud recording is played after ten minutes.
Future<void> PlayerLikeState::_rewards() {
    const auto watched = _scope.isDisposed()
                             ? std::chrono::microseconds(0)
                             : _scope.read(dazovareWatchTimerProvider).value().accumulated;
    const bool live = _hooks.isLive && _hooks.isLive();
    const bool recording = _hooks.recordingRunning && _hooks.recordingRunning();
    bool first = true;
    QString key = vendor::kMissionLikeProgramEngaged;
    int points = 10;
    // Exactly 600 s already counts as watched. A disposed scope gave 0 above and so takes this
    // branch.
    if (watched < kTenMinutes) {
        if (!recording) {
            first = false;
            key = vendor::kMissionLikeProgram;
            points = 5;
        }
    } else if (!live) {
        points = isCloudContentUri(_hooks.currentUri ? _hooks.currentUri() : QString()) ? 20 : 10;
    }

    QPointer<PlayerLikeState> self(this);
    // The ready 0 lets a single claim run through the same chain as the second of two.
    Future<std::optional<int>> firstPoints = makeReadyFuture(std::optional<int>(0));
    if (first) {
        firstPoints = vendor::runDazovareReward(vendor::kMissionLikeProgram, 5, kPrefix)
                          .then([self](const vendor::RewardOutcome& r) -> std::optional<int> {
                              // The result steers the second claim: a number lets it go on and is
                              // added to its toast, nullopt stops it. Either cap stops it, and
                              // only the held points cap brings a message to show.
                              if (r.code == vendor::claimcode::ok) return 5;
                              if (r.code == vendor::claimcode::heldPointsCap) {
                                  if (self && self->_mounted() && r.message)
                                      self->_showPointsToast(*r.message);
                                  return std::nullopt;
                              }
                              if (r.code == vendor::claimcode::dailyCap) return std::nullopt;
                              // Other codes don't block the second claim; they just add nothing to
                              // its total.
                              return 0;
                          });
    }
    return firstPoints.then([self, key, points](std::optional<int> earlier) -> Future<void> {
        if (!earlier || !self) return makeReadyFuture();
        const int before = *earlier;
        return vendor::runDazovareReward(key, points, kPrefix)
            .then([self, points, before](const vendor::RewardOutcome& r) {
                if (!self || !self->_mounted()) return;
                if (r.code == vendor::claimcode::ok) {
                    // One toast covers both claims: 5 from the first and 10 from this one show as
                    // 15, or as 10 when the first gave 0.
                    self->_showPointsToast(vendor::getDazovareMessage(
                        vendor::DazovareMessage::missionClear, points + before));
                } else if (r.code == vendor::claimcode::heldPointsCap && r.message) {
                    self->_showPointsToast(*r.message);
                }
            });
    });
}

void PlayerLikeState::_showPointsToast(const QString& text) {
    // The scope supplies the toast service and the screen carries the toast, so both must still be
    // there.
    if (_scope.isDisposed() || !_screen) return;
    _scope.read(vendor::dazovareUiProvider).showPointsToast(_screen.data(), text);
}

// ---- the button ---------------------------------------------------------------------------

PlayerLikeButton::PlayerLikeButton(PlayerLikeState& state, std::function<bool()> isTuning,
                                   QWidget* parent)
    : QWidget(parent), _state(state), _isTuning(std::move(isTuning)) {
    setObjectName(QStringLiteral("likeButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignBottom);
    QPointer<PlayerLikeButton> self(this);
    _button = new MenuIconButton(
        ui::assetFile(kDisabledIcon), MenuState::like,
        [self] {
            // The press acts on the state the button was built with.
            if (self && !self->_disabled) (void)self->_state.toggleLike();
        },
        this);
    _button->setObjectName(QStringLiteral("likeIconButton"));
    row->addWidget(_button);
    // Focus given to this wrapper goes on to the inner button, which takes the presses.
    setFocusProxy(_button);
    connect(&_state, &PlayerLikeState::changed, this, [this] { rebuild(); });
    // Sets the first look, as no signal has come yet; with no pair fetched the button starts
    // disabled.
    rebuild();
}

// Derives the whole look from the current flags, so it may be called at any time and repeatedly.
void PlayerLikeButton::rebuild() {
    if (_state.likesUnavailable()) {
        _button->hide();
        // Hiding the inner button alone would leave this widget's fixed size as a gap in the row.
        setFixedSize(0, 0);
        return;
    }
    const bool tv = ui::isTv();
    const int side = tv ? int(64 * ui::sizeRatio(this)) : 38;
    const auto& pair = _state.likePair();
    // Includes the missing pair, which the next line relies on: it dereferences pair only when the
    // button is enabled.
    _disabled = (_isTuning && _isTuning()) || _state.likeBusy() || _state.toggling() || !pair;
    _iconPath = _disabled ? kDisabledIcon : (pair->liked ? kSelectedIcon : kUnselectedIcon);
    _button->setIconPath(ui::assetFile(_iconPath));
    // Off the TV, side is 38 and the box 50 x 50.
    _button->setEnabled(!_disabled);
    // The icon fills the box (the bar's icon buttons keep a 6 px margin around theirs).
    _button->setFixedSize(side + 12, side + 12);
    // Undoes the hide() of an earlier unavailable state once a fetch has succeeded.
    _button->show();
    setFixedSize(_button->size());
}

}  // namespace korvane
