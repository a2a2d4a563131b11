#include "search/content_row_tile.h"

#include "app/themes.h"
#include "core/logger.h"
#include "reservations/content_action_dialogs.h"
#include "search/resume_progress_bar.h"
#include "search/search_row_helpers.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "ui/like_count_badge.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace korvane::search {

using ui::PopupMenuOption;

namespace {

const QString kCategory = QStringLiteral("SearchScreen");

constexpr double kLeadW = 118;
constexpr double kThumbW = 96;
constexpr double kThumbH = 52;

}  // namespace

ContentRowTile::ContentRowTile(std::shared_ptr<const SearchRowContext> ctx, store::Content record,
                               QWidget* parent)
    : SearchRowTile(std::move(ctx), parent), _record(std::move(record)) {
    setObjectName(QStringLiteral("contentResultRow"));
    _resume = new ResumeProgressBar(this);
    auto& s = scope();
    connect(&s.read(contentListProvider), &NotifierBase::changed, this, [this] { _refresh(); });
    connect(&s.read(programLikesProvider), &NotifierBase::changed, this, [this] {
        if (!_likes || !_likes->stateKey) return;
        const auto& all = scope().read(programLikesProvider).value();
        std::optional<QVariantMap> entry;
        if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd()) entry = *it;
        if (entry == _likesEntry) return;
        _likesEntry = entry;
        update();
    });
    _refresh();
}

ContentRowTile::~ContentRowTile() = default;

void ContentRowTile::_refresh() {
    const QVariantMap* found =
        scope().read(contentListProvider).entryWithKey(QVariant(_record.key));
    std::optional<QVariantMap> map = found ? std::optional<QVariantMap>(*found) : std::nullopt;
    const bool sameRecording = map && _map &&
                               map->value(QStringLiteral("key")).toLongLong() ==
                                   _map->value(QStringLiteral("key")).toLongLong();
    _map = std::move(map);
    if (!sameRecording) {
        // A recording without its origin has no guide start: it has no like key at all (a made-up
        // start would be a new key and a new request on every build).
        _likes.reset();
        _likesEntry.reset();
        if (_map && store::contentOrigin(*_map) != nullptr) {
            _likes = std::make_unique<vendor::ProgramLikesRecContents>(*_map);
            _likes->logTag = kCategory;
            _likes->stateKey = vendor::recordingLikesProgramme(*_map).stateKey();
            const auto& all = scope().read(programLikesProvider).value();
            if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd())
                _likesEntry = *it;
        }
    }
    QString data;
    try {
        if (_map) data = store::ContentWrapper(*_map).thumbnail();
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("[SearchScreen] unreadable thumbnail: ") + QString::fromUtf8(e.what()),
            kCategory);
    }
    if (data != _thumbnailData) {
        _thumbnailData = data;
        _thumbnail = QPixmap();
        if (!data.isEmpty()) _thumbnail.loadFromData(QByteArray::fromBase64(data.toLatin1()));
    }
    const qint64 position = _map ? _map->value(QStringLiteral("resume_position")).toLongLong() : 0;
    _resume->setValue(resumeFraction(position, _record.target_duration));
    setPulsing(stateMark() == QLatin1String("recording") && isVisible());
    update();
}

void ContentRowTile::showEvent(QShowEvent* e) {
    SearchRowTile::showEvent(e);
    setPulsing(stateMark() == QLatin1String("recording"));
    // Likes and thumbnails are asked only for the rows a person sees.
    if (_likes && !_likesEntry) _likes->fetchProgramLikes(scope());
    if (_map && store::ContentWrapper(*_map).needThumbnailDownload())
        (void)scope()
            .read(store::videoItemThumbnailReceiverProvider)
            .receive(_record.key.toLongLong());
}

bool ContentRowTile::_narrow() const {
    const QWidget* w = window();
    return (w ? w->width() : width()) < kNarrowWidth;
}

std::optional<QString> ContentRowTile::likeKey() const {
    if (!_likes) return std::nullopt;
    return _likes->stateKey;
}

ContentRowState ContentRowTile::state() const {
    ContentRowState s;
    s.hasLikeKey = _likes != nullptr;
    s.liked = _likesEntry && _likesEntry->value(QStringLiteral("liked")).toBool();
    if (_map) {
        const store::ContentWrapper w(*_map);
        s.recording = w.isRecording();
        const QVariant p = _map->value(QStringLiteral("isProtected"));
        s.isProtected = p.isValid() && !p.isNull() ? p.toBool() : w.isProtected();
    }
    return s;
}

RowMenu ContentRowTile::popupMenu() const { return contentRowPopupMenu(state()); }
RowMenu ContentRowTile::actionMenu() const { return contentRowActionMenu(state()); }

QString ContentRowTile::titleText() const {
    const auto* origin = _map ? store::contentOrigin(*_map) : nullptr;
    return origin ? QString::fromStdString(origin->title()) : _record.title;
}

QString ContentRowTile::dateLine() const {
    // A record without a sound end (none, or not after its start) ends after its length.
    QDateTime end = _record.end_time;
    if (!end.isValid() || !_record.start_time.isValid() || end <= _record.start_time)
        end = _record.start_time.addSecs(std::max<qint64>(0, _record.target_duration));
    return formatStartAndEndDateTime(_record.start_time, end) + QStringLiteral(" (") +
           formatDateTimeDiff(_record.start_time, end) + QStringLiteral(")");
}

QString ContentRowTile::channelLine() const {
    QString number;
    if (_map) number = store::ContentWrapper(*_map)._getChannelNumberWithBranch();
    const QString genre =
        store::genreCategoryToString(store::genreCodeToCategory(int(_record.genreMain)));
    // A part the recording lacks (no number, no channel name) leaves no stray space.
    QStringList parts{number, _record.channel_name,
                      genre.isEmpty() ? QStringLiteral("ジャンル") : genre};
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString ContentRowTile::qualityText() const {
    // The map's length when it has one, else the record's.
    const qint64 mapped =
        _map ? _map->value(QStringLiteral("target_duration")).toLongLong() : qint64(0);
    const qint64 seconds = mapped > 0 ? mapped : _record.target_duration;
    return recordedQualityText(_map ? &*_map : nullptr, seconds);
}

QStringList ContentRowTile::statusMarks() const {
    QStringList out;
    if (!_map) return out;
    const store::ContentWrapper w(*_map);
    if (w.isProtected()) out << QStringLiteral("lock");
    if (w.hasError()) out << QStringLiteral("error");
    return out;
}

int ContentRowTile::statusLine() const { return _narrow() ? 4 : 3; }

QString ContentRowTile::stateMark() const {
    if (!_map) return {};
    const store::ContentWrapper w(*_map);
    if (w.isRecording()) return QStringLiteral("recording");
    if (w.isNew()) return QStringLiteral("new");
    return {};
}

PlayRequest ContentRowTile::playRequest(bool highlight, bool resume) const {
    PlayRequest r;
    r.url = _record.target_uri;
    if (context().recordedRows)
        r.urlList =
            recordedPlayList(context().recordedRows(), scope().read(contentListProvider).value());
    bool ok = false;
    const qint64 key = _record.key.toLongLong(&ok);
    r.keyId = QString::number(ok ? key : 0);
    r.isHighlightPlayback = highlight;
    r.isResumePlay = resume;
    return r;
}

void ContentRowTile::tapped() { runOption(PopupMenuOption::showContent); }

void ContentRowTile::runOption(PopupMenuOption option) {
    auto& s = scope();
    QPointer<ContentRowTile> self(this);
    const auto play = [this](bool highlight, bool resume) {
        if (context().onPlay) context().onPlay(playRequest(highlight, resume));
    };
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            if (!_likes) return;
            _likes->liked = state().liked;
            (void)_likes->toggleLike(false, 5, QPointer<QObject>(this), s, state().recording);
            return;
        case PopupMenuOption::showContent:
            play(false, true);
            return;
        case PopupMenuOption::playFromStart:
            play(false, false);
            return;
        case PopupMenuOption::highlightPlay:
            play(true, false);
            return;
        case PopupMenuOption::showProgramDetails:
            if (_map) {
                showRecProgramDetails(s, this, *_map);
            } else {
                showRecProgramDetails(
                    s, this,
                    {{QStringLiteral("title"), titleText()},
                     {QStringLiteral("epg_base"), QVariantMap{{QStringLiteral("dc_description"),
                                                               _record.epg_base.dc_description}}},
                     {QStringLiteral("start_time"), _record.start_time},
                     {QStringLiteral("end_time"), _record.end_time},
                     {QStringLiteral("genre"), _record.genreMain},
                     {QStringLiteral("channel_name"), _record.channel_name},
                     {QStringLiteral("target_uri"), _record.target_uri}});
            }
            return;
        case PopupMenuOption::stopRecording: {
            const auto& item = s.read(oneRecordItemProvider).value();
            if (!item || item->id() < 1) return;
            reservations::stopRecordingWithDialogs(this, s, *item, context().tunerUrl)
                .then(this, [self](bool) {
                    if (self && self->isVisible()) self->_refresh();
                });
            return;
        }
        case PopupMenuOption::protectContents:
        case PopupMenuOption::unprotectContents:
            if (!_map) return;
            (void)reservations::protectContentsWithDialogs(this, s, *_map, state().isProtected,
                                                           [self](const QVariantMap&) {
                                                               if (self) self->_refresh();
                                                           });
            return;
        case PopupMenuOption::deleteContents:
            if (!_map) return;
            reservations::deleteContentsWithDialogs(this, s, *_map).then(this, [self](bool ok) {
                if (self && ok && self->isVisible()) self->_refresh();
            });
            return;
        default:
            return;
    }
}

void ContentRowTile::resizeEvent(QResizeEvent* e) {
    SearchRowTile::resizeEvent(e);
    const double r = ratio();
    const double thumbLeft = 8 * r + 20 * r + 2 * r;
    const double thumbTop = (height() - kThumbH * r) / 2;
    _resume->setGeometry(qRound(thumbLeft), qRound(thumbTop + kThumbH * r - 2), qRound(kThumbW * r),
                         2);
}

void ContentRowTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFrame(p);
    const ThemeData& theme = ui::themeOf(this);
    const double r = ratio();
    // The leading block: the state mark, then the thumbnail.
    const double markLeft = 8 * r;
    const QRectF mark(markLeft, (height() - 20 * r) / 2, 20 * r, 20 * r);
    const QString state = stateMark();
    if (state == QLatin1String("recording")) {
        QColor red(0xE8, 0x47, 0x3F);
        red.setAlphaF(pulse());
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(mark.center(), 5 * r, 5 * r);
    } else if (state == QLatin1String("new")) {
        drawAsset(p, QStringLiteral("assets/icons/status_icons=new.svg"), mark);
    }
    const QRectF thumb(mark.right() + 2 * r, (height() - kThumbH * r) / 2, kThumbW * r,
                       kThumbH * r);
    p.fillRect(thumb, QColor(0x1B, 0x1B, 0x1C));
    if (!_thumbnail.isNull()) {
        QSizeF sz = _thumbnail.size();
        sz.scale(thumb.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF(thumb.center().x() - sz.width() / 2,
                            thumb.center().y() - sz.height() / 2, sz.width(), sz.height()),
                     _thumbnail, QRectF(_thumbnail.rect()));
    }
    // The text block.
    const double left = markLeft + kLeadW * r + 8 * r;
    const double right = contentRight();
    const double w = std::max(0.0, right - left);
    QFont titleFont = font();
    titleFont.setPixelSize(qRound((tv() ? 26 : 15) * r));
    titleFont.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(qRound((tv() ? 20 : 12) * r));
    const QFontMetricsF tfm(titleFont), sfm(small);
    const bool narrow = _narrow();
    const int lines = narrow ? 4 : 3;
    const double lineH = std::max(16 * r, sfm.height());
    const double blockH = tfm.height() + lines * (lineH + 2 * r);
    double y = (height() - blockH) / 2;
    p.setFont(titleFont);
    p.setPen(MyAppTheme::colorBTWhite(theme));
    p.drawText(QRectF(left, y, w, tfm.height()), Qt::AlignVCenter,
               tfm.elidedText(titleText(), Qt::ElideRight, w));
    y += tfm.height() + 2 * r;
    p.setFont(small);
    p.setPen(MyAppTheme::colorTextGrey(theme));
    for (const QString& line : {dateLine(), channelLine()}) {
        p.drawText(QRectF(left, y, w, lineH), Qt::AlignVCenter,
                   sfm.elidedText(line, Qt::ElideRight, w));
        y += lineH + 2 * r;
    }
    // Line 3: likes, storage, quality, then the status marks unless narrow (then line 4).
    double x = left;
    if (_likes) {
        x += ui::LikeCountBadge::paint(p, QPointF(x, y), ui::LikeBadgeStyle::compact(theme),
                                       ui::LikeBadgeState::fromEntry(_likesEntry), font()) +
             8 * r;
    } else {
        // No like key: the badge's place shows "-".
        p.drawText(QRectF(x, y, 20 * r, lineH), Qt::AlignVCenter, QStringLiteral("-"));
        x += 20 * r;
    }
    if (_map) {
        const store::ContentWrapper cw(*_map);
        const QString storage =
            cw.isCloudUploadInProgress()
                ? QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg")
                : store::recordedStorageIcon(&*_map);
        if (!storage.isEmpty()) {
            drawAsset(p, storage, QRectF(x, y, 16 * r, 16 * r));
            x += 20 * r;
        }
    }
    const QString quality = qualityText();
    const double qw = std::min(sfm.horizontalAdvance(quality) + 2, std::max(0.0, right - x));
    p.drawText(QRectF(x, y, qw, lineH), Qt::AlignVCenter,
               sfm.elidedText(quality, Qt::ElideRight, qw));
    x += qw + 6 * r;
    if (narrow) {
        y += lineH + 2 * r;
        x = left;
    }
    for (const QString& m : statusMarks()) {
        drawAsset(p,
                  m == QLatin1String("lock") ? QStringLiteral("assets/icons/icon_lock.svg")
                                             : QStringLiteral("assets/icons/icon_error.svg"),
                  QRectF(x, y, 12 * r, 16 * r));
        x += 16 * r;
    }
}

}  // namespace korvane::search
