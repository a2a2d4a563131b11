/*
 * Turns the value map of one recording into a home feed card with its picture, texts, badges and
 * menu. setItem() reduces the map to a look struct; painting, the menu options and the tap
 * handling then read that struct instead of parsing the map again. Placement runs through one
 * transform, _face, which _applyScale() recomputes on placeAt() and on each step of the focus
 * animation, so painted parts and child widgets grow together. Clicks, holds and menu choices end
 * in _tap() or runOption(), which call the owner's callbacks or pass the action to a library card
 * sharing this card's like counter.
 */
#include "home/large_content_card.h"

#include "app/base64_image.h"
#include "app/themes.h"
#include "core/logger.h"
#include "home/live_ranking.h"
#include "library/content_card.h"
#include "library/content_list_format.h"
#include "library/content_list_like_count.h"
#include "library/contents_progess.h"
#include "reservations/record_state.h"
#include "store/db/map_value.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/video_item_thumbnail.h"
#include "ui/active_menu.h"
#include "ui/card_action_menu.h"
#include "ui/dialogs.h"
#include "ui/easing.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

namespace korvane::home {

using ui::PopupMenuOption;

namespace {

const QColor kGrey = QColor::fromRgba(0xFF7A7882);
const QColor kTitle = QColor::fromRgba(0xFFECEDEE);

// A reading that throws on a value of another type gives the fallback instead.
template <class F, class T>
T orElse(F&& f, T fallback) {
    // Only std::exception is turned into the fallback; anything else thrown passes through. The
    // result type follows the fallback, which is why callers write qint64(0) rather than 0.
    try {
        return f();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Reads a number leniently: a missing key, or a value that does not convert such as the text
// "abc", counts as 0, while the text "12.5" gives 12.5.
double realOf(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    if (!v.isValid()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// The marks over the thumbnail: a layer above the picture, painted by its card.
class ThumbnailMarks final : public QWidget {
  public:
    // This has to be a child widget: a parent's own painting lies beneath its children, so marks
    // drawn in the card's paintEvent() would be hidden by the thumbnail.
    ThumbnailMarks(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), _paint(std::move(paint)) {
        setObjectName(QStringLiteral("thumbnailMarks"));
        // Presses on the picture must reach the card below, which handles the click and the hold.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        _paint(p);
    }

  private:
    std::function<void(QPainter&)> _paint;
};

}  // namespace

// Each field is read on its own, so a value of the wrong type costs only that field its content
// and the rest of the card still shows.
LargeContentCardLook largeContentCardLook(const QVariantMap& item,
                                          LargeContentCardVariant variant) {
    LargeContentCardLook l;
    const bool large = variant == LargeContentCardVariant::large;
    const QVariant key = item.value(QStringLiteral("key"));
    if (store::map_value::isInteger(key)) l.key = key.toLongLong();
    const QVariant title = item.value(QStringLiteral("title"));
    if (title.metaType() == QMetaType::fromType<QString>()) l.title = title.toString();
    // Only a large card whose title is absent gets the placeholder. A title present with another
    // type stays empty on both variants, since the value is valid but not a string.
    if (large && !title.isValid()) l.title = QStringLiteral("(未設定)");
    const qint64 source = orElse(
        [&] { return store::map_value::integer(item, QStringLiteral("source"), 1); }, qint64(1));
    // Source 2 becomes wave 1 and source 3 becomes wave 2; everything else, a missing source
    // included, becomes 0. liveEntry() compares this number with the ranking rows' waveSource.
    l.wave = source == 2 ? 1 : source == 3 ? 2 : 0;
    l.serviceId = static_cast<quint32>(
        orElse([&] { return store::map_value::integer(item, QStringLiteral("service_id"), 0); },
               qint64(0)));
    const double resume = realOf(item, QStringLiteral("resume_position"));
    const double duration = realOf(item, QStringLiteral("target_duration"));
    // The duration test avoids a division by zero, and the clamp keeps a resume point past the end
    // at a full bar: 900 of 3600 gives 0.25, 4000 of 3600 gives 1.
    l.progress = duration <= 0 ? 0 : std::clamp(resume / duration, 0.0, 1.0);
    const auto start = library::localTimeOf(item, QStringLiteral("start_time"));
    const auto end = library::localTimeOf(item, QStringLiteral("end_time"));
    // Without an end time the start stands in for both ends of the range; without a start time the
    // text stays empty.
    if (start) l.timeText = store::formatProgramRange(*start, end.value_or(*start), !large);
    if (large) {
        const QVariant genre = item.value(QStringLiteral("genre"));
        // One major-genre rule for every screen: a code without its genre bit is no genre.
        const qint64 code = store::map_value::isInteger(genre) ? genre.toLongLong() : 0;
        l.channelLine = item.value(QStringLiteral("channel_name")).toString() +
                        QStringLiteral("  |  ") + store::genreNameOfCode(code);
    }
    const store::ContentWrapper w(item);
    // May be null for a map without an origin, so every use below tests it first. Such an item is
    // neither unplayed nor recording.
    const auto* origin = store::contentOrigin(item);
    l.unplayed =
        origin && origin->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
    l.recording = origin && origin->krrecordingstate();
    l.playable = orElse([&] { return w.isPlayableContent(); }, false);
    l.isProtected = orElse([&] { return w.isProtected(); }, false);
    l.cloudUploading = orElse([&] { return w.isCloudUploadInProgress(); }, false);
    const qint64 recorded = origin ? origin->krrecordedstate() : 0;
    // A second source of failure, kept in the map itself, that counts even when the origin reports
    // none.
    const qint64 failed = orElse(
        [&] { return store::map_value::integer(item, QStringLiteral("failRecordState"), 0); },
        qint64(0));
    l.originError = recorded != 0;
    l.hasError = recorded != 0 || failed != 0;
    // The origin's bits win over the map's. With origin 0 and failRecordState 4, originError is
    // false, hasError is true and failBits is 4; _tap() later turns these bits into a message.
    l.failBits = static_cast<std::uint32_t>(recorded != 0 ? recorded : failed);
    l.cloud = orElse([&] { return w.isCloudRec(); }, false);
    // A running upload takes the place of the ordinary storage icon, so the two are never shown
    // together.
    l.storageIcon = l.cloudUploading
                        ? QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg")
                        : orElse([&] { return store::recordedStorageIcon(&item); }, QString());
    l.qualityIcon = orElse([&] { return store::recordedQualityIcon(item); }, QString());
    l.thumbnail = orElse([&] { return w.thumbnail(); }, QString());
    l.needThumbnail = orElse([&] { return w.needThumbnailDownload(); }, false);
    return l;
}

QList<PopupMenuOption> largeContentCardMenu(const LargeContentCardLook& l,
                                            const ui::LikeBadgeState& likes, bool tv) {
    using O = PopupMenuOption;
    // The order here is the order on screen, and the details row has to stay last because
    // _openTvMenu() leaves the divider out below it. On the desktop, a playable, unprotected,
    // error-free recording with fetched likes and none given yields like, play from start,
    // highlights, protect, delete, details.
    QList<O> rows;
    // Until the likes are fetched it is unknown which of the two rows applies, so neither is
    // offered.
    if (likes.isFetched) rows << (ui::LikeCountBadge::showsLiked(likes) ? O::unlike : O::like);
    if (tv) rows << O::showContent;
    if (l.recording) rows << O::stopRecording;
    if (l.playable) rows << O::playFromStart << O::highlightPlay;
    rows << (l.isProtected ? O::unprotectContents : O::protectContents) << O::deleteContents;
    // The TV's details row reads the origin's state alone.
    const bool error = tv ? l.originError : l.hasError;
    rows << (error ? O::showProgramDetailsWithError : O::showProgramDetails);
    return rows;
}

// ---------------------------------------------------------------------------------------

QSize LargeContentCard::cardSize(LargeContentCardVariant v, bool tv, double r) {
    const bool compact = v == LargeContentCardVariant::compact;
    if (tv)
        return compact ? QSize(qRound(306 * r), qRound(373 * r))
                       : QSize(qRound(462 * r), qRound(423 * r));
    // The desktop card keeps 16 at its right; its height is what the face needs.
    return compact ? QSize(176 + 16, 202) : QSize(352 + 16, 295);
}

int LargeContentCard::focusReach(LargeContentCardVariant v, bool tv, double r) {
    // Half of the 5% growth falls on each side, and the outline adds 4 more. A large desktop card
    // at ratio 1 gives 295 * 0.05 / 2 + 4 = 11.375, rounded up to 12. The 1.05 must match the end
    // value of _scale, and the 4 the outline in _applyScale() and paintEvent().
    return int(std::ceil(cardSize(v, tv, r).height() * (1.05 - 1) / 2 + 4 * r));
}

LargeContentCard::LargeContentCard(Params params, QVariantMap item, int index, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _p(std::move(params)),
      _index(index) {
    setObjectName(QStringLiteral("LargeContentCard"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Set before the first sizeHint(), which multiplies the TV sizes by it. The desktop sizes are
    // fixed, so the ratio is 1 there.
    _ratio = ui::isTv() ? ui::sizeRatio(parent ? parent : this) : 1.0;
    setFixedSize(sizeHint());
    _scale.setDuration(50);
    _scale.setEasingCurve(ui::easeInOut());
    _scale.setStartValue(1.0);
    _scale.setEndValue(1.05);
    connect(&_scale, &QVariantAnimation::valueChanged, this, [this] { _applyScale(); });
    // _grown stays true during the whole shrink so that the sizes in between are still drawn; only
    // the end of a backward run clears it, after which _applyScale() uses exactly 1.0.
    connect(&_scale, &QAbstractAnimation::finished, this, [this] {
        if (_scale.direction() == QAbstractAnimation::Backward) _grown = false;
        _applyScale();
    });
    _thumb = new Base64Image(this);
    _thumb->setObjectName(QStringLiteral("thumbnail"));
    _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    _marks = new ThumbnailMarks([this](QPainter& p) { _paintMarks(p); }, this);
    _hold.setSingleShot(true);
    _hold.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&_hold, &QTimer::timeout, this, &LargeContentCard::longPress);
    connect(this, &QAbstractButton::clicked, this, &LargeContentCard::_onPressed);
    // The menu callbacks hold a guarded pointer because one of them may run after the card has
    // been deleted; they then return an empty menu or do nothing.
    QPointer<LargeContentCard> self(this);
    _menu = ui::cmnPopupMenuButton<PopupMenuOption>(
        this,
        [self]() {
            QList<ui::PopupMenuEntry*> out;
            if (!self) return out;
            const ThemeData& theme = ui::themeOf(self);
            // The options are taken when the menu asks for its entries, so they follow the current
            // look and like state rather than those at construction.
            for (const PopupMenuOption o : self->menuOptions()) {
                const bool details = o == PopupMenuOption::showProgramDetails ||
                                     o == PopupMenuOption::showProgramDetailsWithError;
                auto d = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), !details);
                d.submenu = details || o == PopupMenuOption::playFromStart ||
                            o == PopupMenuOption::highlightPlay;
                out << ui::createPopupMenuItem(d, theme);
            }
            return out;
        },
        [self](PopupMenuOption o) {
            if (self) self->runOption(o);
        });
    _menu->setParent(this);
    // The TV has no pointer for the small button, so it is hidden and a menu attached to the whole
    // card takes its place. On the desktop _tvMenu is not created here, which is why its users
    // test it for null.
    if (ui::isTv()) {
        _menu->hide();
        _tvMenu = ui::attachCardActionMenu(this);
        ui::wrapIfFirstForTv(_index == 0, _tvMenu, this);
    }
    // The likes cache answered: the card takes its recording's entry from it.
    connect(&_p.scope->read(programLikesProvider), &NotifierBase::changed, this, [this] {
        if (_likes) _likes->fetch(*_p.scope);
        update();
    });
    // A repaint is enough: the viewer count is looked up in the ranking while the marks are
    // painted and is not stored in the card.
    connect(&_p.scope->read(dovPresentProgramsUnifiedRankingProvider), &NotifierBase::changed, this,
            [this] { update(); });
    // Comes last because it ends in _refresh(), which already needs the thumbnail widget.
    setItem(std::move(item), index);
}

LargeContentCard::~LargeContentCard() = default;

QSize LargeContentCard::sizeHint() const { return cardSize(_p.variant, ui::isTv(), _ratio); }

QString LargeContentCard::_logTag() const {
    return _p.variant == LargeContentCardVariant::compact ? QStringLiteral("playing_contents")
                                                          : QStringLiteral("recently_contents");
}

store::SurroundingListContext LargeContentCard::_context() const {
    return _p.variant == LargeContentCardVariant::compact ? store::kCurrentlyWatchingContext
                                                          : store::kRecentlyRecordedContext;
}

// Also serves to give an existing card new data. The look must be rebuilt before the lines after
// it, which read its key, title and thumbnail.
void LargeContentCard::setItem(QVariantMap item, int index) {
    _item = std::move(item);
    _index = index;
    _look = largeContentCardLook(_item, _p.variant);
    // An update of the same recording keeps its counter, so a like state already fetched does not
    // vanish and come back; another key gets a new one.
    if (!_likes || _likesKey != _look.key) {
        _likes = std::make_shared<library::ContentListLikeCount>(_item);
        _likesKey = _look.key;
    }
    setAccessibleName(_look.title);
    _refresh();
}

void LargeContentCard::_refresh() {
    if (_likes) _likes->fetch(*_p.scope);
    if (_look.needThumbnail && _look.key)
        (void)_p.scope->read(store::videoItemThumbnailReceiverProvider).receive(*_look.key);
    // Decoded once per text: a text that does not decode is not tried again on every change.
    if (!_thumbSet || _look.thumbnail != _shownThumbnail) {
        _thumb->setImage(_look.thumbnail, Base64Image::Fit::contain, true);
        _shownThumbnail = _look.thumbnail;
        // Lets the first call through even when the first text equals the initial _shownThumbnail;
        // without it the picture widget would never be given its image.
        _thumbSet = true;
    }
    update();
}

ui::LikeBadgeState LargeContentCard::likeState() const {
    return _likes ? _likes->state() : ui::LikeBadgeState{};
}

// Finds the ranking row of the channel this recording is on, or nothing if the list or the row is
// absent. Waves 1 and 2 share one list, so the service id alone is not enough and waveSource is
// compared as well: an item of source 3 looks in the BS/CS list for rows of wave 2.
std::optional<RankingInfo> LargeContentCard::liveEntry() const {
    const auto& map = _p.scope->read(dovPresentProgramsUnifiedRankingProvider).value();
    const auto it = map.find(_look.wave == 0 ? kRankingTrKey : kRankingBsCsKey);
    if (it == map.end()) return std::nullopt;
    for (const RankingInfo& r : *it) {
        const auto epg = r.value(QStringLiteral("epgInfo")).value<dovur::v1::VideoEPGInfo>();
        if (epg.stream().krserviceid() == _look.serviceId &&
            r.value(QStringLiteral("waveSource")).toInt() == _look.wave)
            return r;
    }
    return std::nullopt;
}

// Empty for a card that is not recording; a running recording without a ranking row shows "0".
QString LargeContentCard::viewerText() const {
    if (!_look.recording) return {};
    const auto entry = liveEntry();
    return QString::number(entry ? rowCount(*entry) : 0);
}

QList<PopupMenuOption> LargeContentCard::menuOptions() const {
    return largeContentCardMenu(_look, likeState(), ui::isTv());
}

void LargeContentCard::_tap(bool isLongPress) {
    if (!_look.playable) {
        // A recording that cannot be played says why instead of opening an empty player.
        const QStringList texts =
            reservations::recordMessageForRS(_look.failBits, _look.cloud, false);
        // With no message for these bits and no playable content, the tap does nothing.
        if (texts.isEmpty()) return;
        ui::DialogMessage1TextOptions o;
        o.closeButtonLabel = QStringLiteral("OK");
        (void)ui::dialogMessage1Text(this, texts.first(), QString(), o);
        return;
    }
    if (_p.onCardTap) _p.onCardTap(isLongPress);
}

void LargeContentCard::runOption(PopupMenuOption option) {
    // Made anew for each choice from the current item. Passing _likes lets a toggle made there
    // show in this card's own badge.
    library::ContentCard actions(*_p.scope, _item, {}, this, _likes);
    library::ContentCardGroup group;
    group.context = _context();
    group.zappingList = _p.rowList;
    actions.setGroup(group);
    switch (option) {
        case PopupMenuOption::showContent:
            _tap(false);
            break;
        case PopupMenuOption::playFromStart:
            // Playability is tested again here, since runOption() can be called with an option
            // that the menu would not have offered.
            if (_look.playable && _p.onPlayContents) _p.onPlayContents(false, false);
            break;
        case PopupMenuOption::highlightPlay:
            // Highlights start at their own beginning, as from the library.
            if (_look.playable && _p.onPlayContents) _p.onPlayContents(false, true);
            break;
        case PopupMenuOption::stopRecording:
            if (!store::contentOrigin(_item)) {
                Logger::e(QStringLiteral("[%1] item is null or item.id <= 0, internal error")
                              .arg(_logTag()));
                return;
            }
            // This recording's own running item, whichever other recording also runs.
            actions._stopRecording();
            break;
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            actions._toggleLike(_look.recording);
            break;
        default:
            actions.choose(option);
            break;
    }
}

// A hold counts as a long tap on the desktop and opens the menu on a large TV card; on a compact
// TV card it does nothing. The flag set here makes mouseReleaseEvent() swallow the release that
// follows.
void LargeContentCard::longPress() {
    _longPressed = true;
    setDown(false);
    if (!ui::isTv()) {
        _tap(true);
    } else if (_p.variant == LargeContentCardVariant::large) {
        _onPressed();
    }
}

void LargeContentCard::mousePressEvent(QMouseEvent* e) {
    // A flag left over from an earlier hold would otherwise swallow the release of this press, and
    // the click would be lost.
    _longPressed = false;
    if (e->button() == Qt::LeftButton) _hold.start();
    ui::InteractiveButton::mousePressEvent(e);
}

void LargeContentCard::mouseReleaseEvent(QMouseEvent* e) {
    // Stopped first, so a press released before the interval stays a plain click and the hold
    // cannot fire afterwards.
    _hold.stop();
    if (_longPressed) {
        // The hold already acted; the release is not also a click.
        _longPressed = false;
        setDown(false);
        e->accept();
        return;
    }
    ui::InteractiveButton::mouseReleaseEvent(e);
}

void LargeContentCard::_onPressed() {
    if (!ui::isTv()) {
        _tap(false);
        return;
    }
    _openTvMenu();
}

void LargeContentCard::_openTvMenu() {
    if (_tvMenu == nullptr) return;
    // The same press that opens the menu closes it when it is already open.
    if (_tvMenu->isOpen()) {
        _tvMenu->close();
        return;
    }
    QList<ui::CardMenuRow> rows;
    for (const PopupMenuOption o : menuOptions()) {
        const bool last = o == PopupMenuOption::showProgramDetails ||
                          o == PopupMenuOption::showProgramDetailsWithError;
        ui::CardMenuRow row{o};
        row.divider = !last;
        row.submenu =
            last || o == PopupMenuOption::playFromStart || o == PopupMenuOption::highlightPlay;
        row.autofocus = o == PopupMenuOption::showContent;
        rows << row;
    }
    // The rows of the previous opening are deleted later rather than at once, as one of them may
    // still be handling the event that led here.
    for (const auto& old : _tvRows)
        if (old) old->deleteLater();
    QPointer<LargeContentCard> self(this);
    _tvRows =
        ui::openCardActionMenu(this, _tvMenu, rows, ui::LikeCountBadge::showsLiked(likeState()),
                               [self](PopupMenuOption o) {
                                   if (self) self->runOption(o);
                               });
}

void LargeContentCard::focusInEvent(QFocusEvent* e) {
    // A click focuses the desktop card too, but only the keyboard's focus shows it larger.
    _focusByPointer = e->reason() == Qt::MouseFocusReason;
    // Follows the line above because interactionChanged() reads _focusByPointer to decide whether
    // the card grows.
    ui::InteractiveButton::focusInEvent(e);
}

void LargeContentCard::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::focus) {
        const bool grow = isFocused() && (ui::isTv() || !_focusByPointer);
        if (grow && !_grown) {
            _grown = true;
            // Above its neighbours, whose gaps it grows into.
            raise();
            _scale.setDirection(QAbstractAnimation::Forward);
            if (_scale.state() != QAbstractAnimation::Running) _scale.start();
        } else if (!grow && _grown) {
            // When the focus is lost halfway through the growth, the running animation only turns
            // round and the card shrinks from its present size. Starting is needed only when it
            // had already come to rest.
            _scale.setDirection(QAbstractAnimation::Backward);
            if (_scale.state() != QAbstractAnimation::Running) _scale.start();
        }
        if (isFocused() && ui::isTv()) ui::scrollIntoView(this);
    }
    update();
}

// Sets where the unscaled box belongs. Layouts must use this instead of move(), because the widget
// itself sits further up and left by the outline and the growth, and the next _applyScale() would
// undo a plain move.
void LargeContentCard::placeAt(QPoint topLeft) {
    _home = topLeft;
    _applyScale();
}

void LargeContentCard::_applyScale() {
    // The box grows about the centre of what it shows (the desktop card's gap at its right
    // stays out); the widget spans the box as placed and the grown box with its outline, so
    // that nothing of it is cut off and the pointer finds it where it is drawn.
    const double s = _grown ? scale() : 1.0;
    const QSize box = sizeHint();
    const double shownW = _thumbRect().width();
    const QPointF c(shownW / 2, box.height() / 2.0);
    // The step added last acts on a point first: the centre goes to the origin, the scaling
    // happens there, and the centre is moved back, so it stays in place.
    QTransform grow;
    grow.translate(c.x(), c.y());
    grow.scale(s, s);
    grow.translate(-c.x(), -c.y());
    // The focus outline stands outside the box, clear of the picture.
    const double o = 4 * _ratio;
    const QRect grown =
        grow.mapRect(QRectF(-o, -o, shownW + 2 * o, box.height() + 2 * o)).toAlignedRect();
    // Even at rest the widget is larger than its box. For a large desktop card the box is 368 x
    // 295 and the outline reaches from -4 to 356 across and -4 to 299 down, so the span is 372 x
    // 303 and starts at (-4, -4).
    const QRect span = QRect(QPoint(0, 0), box).united(grown);
    // Growth first, then the shift that brings the span's corner to the widget's own (0, 0).
    // move() below adds the same offset back, so the box stays at _home on screen.
    _face = grow * QTransform::fromTranslate(-span.left(), -span.top());
    setFixedSize(span.size());
    move(_home + span.topLeft());
    // Called directly as well as from resizeEvent(), because the transform can change while the
    // rounded size stays the same, and then no resize event arrives.
    _layoutChildren();
    update();
}

QRectF LargeContentCard::_thumbRect() const {
    const bool compact = _p.variant == LargeContentCardVariant::compact;
    const double r = _ratio;
    const bool tv = ui::isTv();
    const int w = tv ? qRound((compact ? 306 : 462) * r) : (compact ? 176 : 352);
    const int h = tv ? qRound((compact ? 172 : 260) * r) : (compact ? 98 : 196);
    return QRectF(0, 0, w, h);
}

void LargeContentCard::_layoutChildren() {
    const QRectF thumb = _thumbRect();
    const QRect shown = _face.mapRect(thumb).toAlignedRect();
    _thumb->setGeometry(shown);
    _marks->setGeometry(shown);
    // Keeps the picture at the bottom and the marks above it, since both have the same rectangle.
    _thumb->lower();
    _marks->raise();
    // Beside the title line.
    if (!ui::isTv())
        _menu->setGeometry(
            _face.mapRect(QRectF(thumb.width() - 30, thumb.height() + 3, 30, 30)).toAlignedRect());
}

void LargeContentCard::resizeEvent(QResizeEvent* e) {
    ui::InteractiveButton::resizeEvent(e);
    _layoutChildren();
}

void LargeContentCard::_paintMarks(QPainter& p) {
    const bool tv = ui::isTv();
    const double r = _ratio;
    // The marks grow with the card.
    const double s = _grown ? scale() : 1.0;
    // The widget already has its grown size, so the painter is scaled and the size divided by the
    // same factor. Everything below can then use unscaled card measures.
    p.scale(s, s);
    const QRectF thumb(QPointF(0, 0), QSizeF(_marks->size()) / s);
    const int mark = qRound((tv ? 24 : 16) * r);
    if (showsNewMark())
        p.drawPixmap(QPointF(thumb.left() + 8, thumb.bottom() - 8 - mark),
                     ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_new_info.svg")),
                                   QSize(mark * 2, mark), devicePixelRatioF()));
    if (_look.recording) {
        QFont count = font();
        count.setPixelSize(qRound(10 * r));
        QFont unit = font();
        unit.setPixelSize(qRound(8 * r));
        const QString n = viewerText();
        // The 10 is the sum of the gaps used below: 4 before the number, 2 between number and
        // unit, and 4 after the unit.
        const double boxW = QFontMetricsF(count).horizontalAdvance(n) +
                            QFontMetricsF(unit).horizontalAdvance(QStringLiteral("viewer")) +
                            10 * r;
        const double boxH = std::max(QFontMetricsF(count).height(), 14.0 * r);
        const QRectF box(thumb.right() - 8 - boxW, thumb.bottom() - 8 - boxH, boxW, boxH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xB0));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(Qt::white);
        p.setFont(count);
        const double nw = QFontMetricsF(count).horizontalAdvance(n);
        p.drawText(QRectF(box.left() + 4 * r, box.top(), nw, box.height()), Qt::AlignVCenter, n);
        p.setFont(unit);
        p.drawText(QRectF(box.left() + 6 * r + nw, box.top(), box.width(), box.height()),
                   Qt::AlignVCenter, QStringLiteral("viewer"));
        p.drawPixmap(QPointF(box.left() - 4 - mark * 2, thumb.bottom() - 8 - mark),
                     ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_rec_info.svg")),
                                   QSize(mark * 2, mark), devicePixelRatioF()));
    }
}

void LargeContentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeData& theme = ui::themeOf(this);
    const bool tv = ui::isTv();
    const bool compact = _p.variant == LargeContentCardVariant::compact;
    const double r = _ratio;
    // From here on, coordinates are those of the unscaled box with the thumbnail's corner at (0,
    // 0), and y runs downwards from block to block.
    p.setTransform(_face);
    const QRectF thumb = _thumbRect();
    const double w = thumb.width();
    const double boxH = sizeHint().height();
    const bool menuOpen = _tvMenu && _tvMenu->isOpen();

    if (compact) p.fillRect(thumb, theme.colorScheme.secondary);
    const double barH = (tv ? 5 : 3) * r;
    library::ContentsProgressBar::paint(p, QRectF(0, thumb.bottom(), w, barH), _look.progress, 0.8,
                                        theme);
    double y = thumb.bottom() + barH + (tv ? 8 * r : 4);

    QFont tf = font();
    tf.setPixelSize(qRound((tv ? 30 : 14) * r));
    tf.setWeight(QFont::Medium);
    const QFontMetricsF tm(tf);
    // On the desktop the last 30 belong to the menu button, which _layoutChildren() puts beside
    // the title.
    const double titleW = w - (tv ? 0 : 30);
    p.setFont(tf);
    p.setPen(kTitle);
    QString first = tm.elidedText(_look.title, Qt::ElideRight, titleW);
    QString second;
    if (compact && tm.horizontalAdvance(_look.title) > titleW) {
        // Drops characters from the end until the first line fits, but keeps at least one; the
        // rest goes to the second line and is elided there. With a width of 146 and glyphs 14
        // wide, a title of 25 characters puts 10 on the first line and leaves 15 for the second.
        int cut = _look.title.size();
        while (cut > 1 && tm.horizontalAdvance(_look.title.left(cut)) > titleW) --cut;
        first = _look.title.left(cut);
        second = tm.elidedText(_look.title.mid(cut), Qt::ElideRight, titleW);
    }
    const double lineH = tm.height() * (compact ? 1.3 : 1.0);
    p.drawText(QRectF(0, y, titleW, lineH), Qt::AlignLeft | Qt::AlignVCenter, first);
    y += lineH;
    if (compact) {
        if (!second.isEmpty())
            p.drawText(QRectF(0, y, titleW, lineH), Qt::AlignLeft | Qt::AlignVCenter, second);
        // The second line takes its height even when it is empty, so the rows below stand at the
        // same level on every compact card of a row.
        y += lineH;
    }
    y += tv ? 4 * r : 2;

    QFont sf = font();
    sf.setPixelSize(qRound((tv ? (compact ? 21 : 22) : 12) * r));
    const QFontMetricsF sm(sf);
    p.setFont(sf);
    p.setPen(kGrey);
    auto line = [&](const QString& text) {
        p.drawText(QRectF(0, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(text, Qt::ElideRight, w));
        y += sm.height();
    };
    line(_look.timeText);
    if (!compact) line(_look.channelLine);
    y += tv ? 6 * r : 4;

    const int icon = qRound((tv ? 24 : 16) * r);
    // Draws from x onwards and returns where the next item could start. An empty path takes no
    // space, so the icons close up without gaps.
    auto statusIcons = [&](double x) {
        auto draw = [&](const QString& path) {
            if (path.isEmpty()) return;
            p.drawPixmap(QPointF(x, y), ui::svgPixmap(ui::assetFile(path), QSize(icon, icon),
                                                      devicePixelRatioF()));
            x += icon + 8;
        };
        draw(_look.storageIcon);
        draw(_look.qualityIcon);
        if (_look.isProtected) draw(QStringLiteral("assets/icons/icon_lock.svg"));
        if (_look.hasError) draw(QStringLiteral("assets/icons/icon_error.svg"));
        return x;
    };
    auto likeBadge = [&](double x) {
        ui::LikeBadgeStyle s;
        s.likedColor = theme.colorScheme.primary;
        s.normalColor = kGrey;
        s.fontSize = 12 * r;
        return x + ui::LikeCountBadge::paint(p, QPointF(x, y), s, likeState(), font()) +
               (tv ? 8 * r : 8);
    };
    // The narrow card stacks the icons above the like badge; the wide one puts both on a single
    // row, the badge first and the icons from where it ends.
    if (compact) {
        statusIcons(0);
        y += icon + 4 * r;
        likeBadge(0);
    } else {
        statusIcons(likeBadge(0));
    }

    if (isFocused() || isHovered() || menuOpen) {
        p.setPen(QPen(MyAppTheme::colorBTWhite(theme), 4 * r));
        p.setBrush(Qt::NoBrush);
        // The pen is 4 wide and centred on its path, so moving the path out by 2 puts the whole
        // stroke outside the box, from 0 to 4. That is exactly the margin _applyScale() reserves;
        // a thicker pen would be cut off at the widget's edge.
        p.drawRect(QRectF(0, 0, w, boxH).adjusted(-2 * r, -2 * r, 2 * r, 2 * r));
    }
}

}  // namespace korvane::home
