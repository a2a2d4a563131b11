#include "search/epg_row_tile.h"

#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "reservations/guide_reservation.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_list_view.h"
#include "search/search_row_helpers.h"
#include "store/db/database_service.h"
#include "store/recordings/content_library.h"
#include "tuner/provider_state_reader.h"
#include "ui/dialogs.h"
#include "ui/like_count_badge.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane::search {

using dovur::v1::X_ScheduledRecordingItem;
using ui::PopupMenuOption;

namespace {

const QString kCategory = QStringLiteral("SearchScreen");

struct ChannelNames {
    QString number;
    QString name;
};

ChannelNames channelNamesOf(qint64 networkId, qint64 tsId, qint64 serviceId) {
    try {
        if (const auto c =
                store::DatabaseService::instance().channels().findByIds(networkId, tsId, serviceId))
            return {c->channelNumberWithBranch(), c->channel_name};
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("[SearchScreen] channel lookup failed: ") + QString::fromUtf8(e.what()),
            kCategory);
    }
    return {};
}

std::optional<QDateTime> startOf(const store::VideoEPGInfoEntity& e) {
    if (e.epgBase && e.epgBase->scheduledStartTime) return *e.epgBase->scheduledStartTime;
    return std::nullopt;
}

}  // namespace

EpgRowTile::EpgRowTile(std::shared_ptr<const SearchRowContext> ctx, store::VideoEPGInfoEntity item,
                       QWidget* parent)
    : SearchRowTile(std::move(ctx), parent), _item(std::move(item)) {
    setObjectName(QStringLiteral("epgResultRow"));
    auto& s = scope();
    connect(&s.read(reservations::reservationEventSetProvider), &NotifierBase::changed, this,
            [this] { _refreshReservation(); });
    connect(&s.read(reservations::filteredReserveListProvider), &NotifierBase::changed, this,
            [this] { update(); });
    // The programme as the likes service knows it (a live channel's programme).
    const auto start = startOf(_item);
    if (start && _item.stream) {
        const QVariantMap programme{{QStringLiteral("service_id"), _item.stream->krServiceId},
                                    {QStringLiteral("network_id"), _item.stream->krNetworkId},
                                    {QStringLiteral("ts_id"), _item.stream->krTsId},
                                    {QStringLiteral("source"), _item.waveType},
                                    {QStringLiteral("event_id"), _item.eventId},
                                    {QStringLiteral("start_time"), *start},
                                    {QStringLiteral("title"), _item.title.value_or(QString())}};
        _likes = std::make_unique<vendor::ProgramLikesLiveChannel>(programme);
        _likes->logTag = kCategory;
        _likes->stateKey = vendor::liveChannelLikesProgramme(programme).stateKey();
        const auto& all = s.read(programLikesProvider).value();
        if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd())
            _likesEntry = *it;
    }
    connect(&s.read(programLikesProvider), &NotifierBase::changed, this, [this] {
        if (!_likes || !_likes->stateKey) return;
        const auto& all = scope().read(programLikesProvider).value();
        std::optional<QVariantMap> entry;
        if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd()) entry = *it;
        if (entry == _likesEntry) return;
        _likesEntry = entry;
        update();
    });
    _refreshReservation();
}

EpgRowTile::~EpgRowTile() = default;

void EpgRowTile::showEvent(QShowEvent* e) {
    SearchRowTile::showEvent(e);
    if (_likes && !_likesEntry) _likes->fetchProgramLikes(scope());
}

void EpgRowTile::_refreshReservation() {
    _reserved.reset();
    _overlaps.clear();
    const auto& sets = scope().read(reservations::reservationEventSetProvider).value();
    if (sets.error) {
        Logger::e(*sets.error, kCategory);
    } else if (sets.hasValue()) {
        _reserved = reservations::findReservationItem(sets.value, _item);
        if (_reserved)
            _overlaps = reservations::findOverlappingList(sets.value, _item)
                            .value_or(reservations::ReservationList{});
    }
    update();
}

std::optional<QString> EpgRowTile::likeKey() const {
    if (!_likes) return std::nullopt;
    return _likes->stateKey;
}

EpgRowState EpgRowTile::state() const {
    EpgRowState s;
    s.hasLikeKey = _likes != nullptr;
    if (_likesEntry) {
        const QVariant liked = _likesEntry->value(QStringLiteral("liked"));
        if (liked.isValid() && !liked.isNull()) s.liked = liked.toBool();
    }
    s.reserved = _reserved.has_value();
    s.editable = _reserved && reservations::isEditableReservation(*_reserved);
    s.hasOverlaps = !_overlaps.isEmpty();
    return s;
}

RowMenu EpgRowTile::popupMenu() const { return epgRowPopupMenu(state()); }
RowMenu EpgRowTile::actionMenu() const { return epgRowActionMenu(state()); }

QString EpgRowTile::mark() const {
    if (!_overlaps.isEmpty()) return QStringLiteral("overlap");
    if (_reserved) return QStringLiteral("reserved");
    return {};
}

QString EpgRowTile::dateText() const {
    if (!_item.epgBase || !_item.epgBase->scheduledStartTime || !_item.epgBase->scheduledEndTime)
        return {};
    return formatStartAndEndDateTime(*_item.epgBase->scheduledStartTime,
                                     *_item.epgBase->scheduledEndTime);
}

QString EpgRowTile::genreText() const {
    const int code = _item.stream ? int(_item.stream->krGenreCode) : -1;
    if (code < 0) return QStringLiteral("ジャンル");
    return store::genreCategoryToString(store::genreCodeToCategory((code >> 4) & 0xF));
}

StateReaderPtr EpgRowTile::_reader() {
    if (!_readerPtr) {
        QPointer<EpgRowTile> guard(this);
        _readerPtr =
            std::make_shared<ProviderStateReader>(scope(), [guard] { return !guard.isNull(); });
    }
    return _readerPtr;
}

void EpgRowTile::tapped() { runOption(PopupMenuOption::showProgramDetails); }

void EpgRowTile::runOption(PopupMenuOption option) {
    auto& s = scope();
    QPointer<EpgRowTile> self(this);
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            if (!_likes) return;
            _likes->liked = state().liked.value_or(false);
            (void)_likes->toggleLike(false, 5, QPointer<QObject>(this), s, false);
            return;
        case PopupMenuOption::createReservation:
            _createReservation();
            return;
        case PopupMenuOption::editReservation:
            if (_reserved) _editReservation();
            return;
        case PopupMenuOption::deleteReservation:
            if (!_reserved) {
                Logger::e(QStringLiteral("[SearchScreen] reservedItem = null, internal error"),
                          kCategory);
                return;
            }
            (void)reservations::deleteReservationItem(this, {&s, _reader()}, _reserved->id(),
                                                      context().tunerUrl);
            return;
        case PopupMenuOption::checkOverlapped:
            (void)reservations::openReserveListPage(
                this, s, context().tunerUrl,
                _reserved ? std::optional<std::uint32_t>(_reserved->id()) : std::nullopt);
            return;
        case PopupMenuOption::showProgramDetails:
            s.read(reservations::itemDetailOpenerProvider)
                .convertToLiveProgramInfo(_item)
                .then(this, [self](const QVariantMap& map) {
                    if (self && self->isVisible()) showLiveProgramDetails(self->scope(), self, map);
                });
            return;
        default:
            return;
    }
}

void EpgRowTile::_createReservation() {
    const int useCloud = AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0);
    const auto reservation =
        reservations::newGuideReservation(_item, reservations::getRecordQualityToSP(), useCloud);
    if (!reservation) {
        // Without its times the programme cannot be reserved: a 0-second reservation from now
        // would record nothing the user asked for.
        Logger::e(QStringLiteral("[SearchScreen] the programme has no start or end time"),
                  kCategory);
        (void)ui::dialogMessage1Text(this, QStringLiteral("この番組は予約できません。"), QString());
        return;
    }
    const ChannelNames names = _item.stream
                                   ? channelNamesOf(_item.stream->krNetworkId, _item.stream->krTsId,
                                                    _item.stream->krServiceId)
                                   : ChannelNames{};
    QPointer<EpgRowTile> self(this);
    const auto reader = _reader();
    vendor::isCloudRegistered(scope(), reader)
        .then(this, [self, reservation, names, reader](bool cloud) {
            if (!self || !self->isVisible()) return;
            (void)reservations::showReserveRegisterDialog(
                self, names.number, names.name, reservation->durationSec, cloud, false,
                std::make_shared<X_ScheduledRecordingItem>(reservation->item),
                {&self->scope(), reader}, reservation->start, self->_item.title.value_or(QString()),
                self->context().tunerUrl);
        });
}

void EpgRowTile::_editReservation() {
    const X_ScheduledRecordingItem item = *_reserved;
    const ChannelNames names = channelNamesOf(item.networkid(), item.tsid(), item.serviceid());
    (void)reservations::_showEditReservationDialog(context().tunerUrl, {&scope(), _reader()}, this,
                                                   item, QString::fromStdString(item.title()),
                                                   names.number, names.name);
}

void EpgRowTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFrame(p);
    const ThemeData& theme = ui::themeOf(this);
    const double r = ratio();
    const double left = (tv() ? 16 : 16 + 22) * r;
    const double right = contentRight();
    QFont titleFont = font();
    titleFont.setPixelSize(qRound((tv() ? 28 : 15) * r));
    titleFont.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(qRound((tv() ? 22 : 12) * r));
    const QFontMetricsF tfm(titleFont), sfm(small);
    const double gap = (tv() ? 12 : 6) * r;
    const double blockH = tfm.height() + gap + sfm.height() + gap + 16 * r;
    double y = (height() - blockH) / 2;
    p.setFont(titleFont);
    p.setPen(MyAppTheme::colorBTWhite(theme));
    p.drawText(QRectF(left, y, right - left, tfm.height()), Qt::AlignVCenter,
               tfm.elidedText(_item.title.value_or(QString()), Qt::ElideRight, right - left));
    y += tfm.height() + gap;
    p.setFont(small);
    p.setPen(MyAppTheme::colorTextGrey(theme));
    p.drawText(QRectF(left, y, right - left, sfm.height()), Qt::AlignVCenter,
               sfm.elidedText(dateText() + QStringLiteral("     ") + genreText(), Qt::ElideRight,
                              right - left));
    y += sfm.height() + gap;
    double x = left;
    if (!_overlaps.isEmpty()) {
        drawAsset(p, QStringLiteral("assets/icons/icon_yoyaku_overlap.svg"),
                  QRectF(x, y, 17 * r, 16 * r));
        x += 17 * r + 8 * r;
    } else if (_reserved) {
        drawAsset(p, QStringLiteral("assets/icons/icon_yoyaku.svg"), QRectF(x, y, 12 * r, 16 * r));
        x += 12 * r + 8 * r;
    }
    if (_likes)
        ui::LikeCountBadge::paint(p, QPointF(x, y), ui::LikeBadgeStyle::compact(theme),
                                  ui::LikeBadgeState::fromEntry(_likesEntry), font());
}

}  // namespace korvane::search
