/*
 * Turns playback events, tap actions and programme maps into the small displays over the video.
 * Buffering events pass through a delay into bufferingStateProvider, which the buffering spinner
 * watches, while the recovering notice watches the video events directly. The tap icon listens to
 * tapActionStateProvider and resets it once its fade is over. The tuning and explanation texts are
 * built by plain functions from an item's map, with missing keys leaving their parts empty.
 */
#include "player/player_indicators.h"

#include "app/assets.h"
#include "app/my_app.h"
#include "app/themes.h"
#include "core/resource_converter.h"
#include "playback/playback_providers.h"
#include "player/player_layout.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "ui/icons.h"
#include "ui/loading_indicator.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace korvane {

namespace {

std::optional<QDateTime> dateOf(const QVariantMap& item, const QString& key) {
    const QVariant v = item.value(key);
    // Only a real QDateTime is taken: a string or a missing key gives nullopt, even where QVariant
    // could convert it. Callers then leave the time out instead of showing a wrong one.
    if (v.metaType() != QMetaType::fromType<QDateTime>()) return std::nullopt;
    const QDateTime t = v.toDateTime();
    if (!t.isValid()) return std::nullopt;
    return KorvaneConverter::toJapanWallClock(t);
}

QFont sized(const QFont& base, int px, int weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void paintSpot(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 178));
    p.drawEllipse(r);
}

}  // namespace

// ---- buffering delay -----------------------------------------------------------------------

BufferingDelay::BufferingDelay(ProviderScope& scope, PlayerTimers& timers, QObject* parent)
    : QObject(parent), _scope(scope), _timer(timers.make()) {
    // The flag is raised only if buffering lasts kDelayMs, so a short stall never flashes the
    // spinner. A second start event starts the same timer again.
    scope.read(videoEventProvider).listen(this, [this](const std::optional<VideoEvent>& e) {
        if (!_mounted || !e) return;
        if (e->kind == QLatin1String("BufferingStarted")) {
            _timer->start(kDelayMs, [this] {
                if (_mounted) _scope.read(bufferingStateProvider).set(true);
            });
        } else if (e->kind == QLatin1String("BufferingEnded")) {
            // The timer has to be cancelled before the flag is cleared, or a start still pending
            // would raise it again after the buffering had ended.
            _timer->cancel();
            _scope.read(bufferingStateProvider).set(false);
        }
    });
}

void BufferingDelay::dispose() {
    // The listener stays connected until this object is destroyed, so the flag is what makes it
    // ignore events that arrive in between.
    _mounted = false;
    _timer->cancel();
}

// ---- tuning indicator ----------------------------------------------------------------------

TuningInfo tuningInfoFor(const QVariantMap& item, bool live, const QImage& liveThumbnail,
                         const QImage& logo) {
    TuningInfo info;
    info.live = live;
    // An empty item returns before the fallbacks, so there is no picture at all, not even the
    // default one.
    if (item.isEmpty()) return info;
    info.title = item.value(QStringLiteral("title")).toString();
    const QString channelName = item.value(QStringLiteral("channel_name")).toString();
    if (live) {
        // The order of choice is the live thumbnail, then the channel logo, then the bundled
        // default.
        info.picture = !liveThumbnail.isNull() ? liveThumbnail : logo;
        if (info.picture.isNull())
            info.picture.load(assetPath(QStringLiteral("images/logo_default.png")));
        info.subtitle = channelName;
        return info;
    }
    QString base64;
    const QVariant thumb = item.value(QStringLiteral("thumbnail"));
    // The thumbnail comes either as a map with the data under "img" or as the base64 string
    // itself. A missing one becomes an empty string and is not decoded.
    if (thumb.canConvert<QVariantMap>()) {
        base64 = thumb.toMap().value(QStringLiteral("img")).toString();
    } else {
        base64 = thumb.toString();
    }
    if (!base64.isEmpty()) info.picture.loadFromData(QByteArray::fromBase64(base64.toLatin1()));
    // Also reached when the data could not be decoded, since a failed load leaves the image null.
    if (info.picture.isNull())
        info.picture.load(assetPath(QStringLiteral("images/thumbnail_default.png")));
    // The start time and the channel name are joined by two spaces; if one is missing, the other
    // stands alone without a separator.
    QStringList parts;
    if (const auto start = dateOf(item, QStringLiteral("start_time")))
        parts << start->toString(QStringLiteral("MM/dd HH:mm"));
    if (!channelName.isEmpty()) parts << channelName;
    info.subtitle = parts.join(QStringLiteral("  "));
    return info;
}

TuningIndicator::TuningIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tuningIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _spinner = new ui::Spinner(50, 3, Qt::white, this);
    _spinner->resize(50, 50);
}

void TuningIndicator::setInfo(const TuningInfo& info) {
    _info = info;
    update();
}

QString TuningIndicator::stateText() const {
    return _info.live ? QStringLiteral("選局中") : QStringLiteral("再生準備中");
}

QRect TuningIndicator::boxRect() const {
    // The heights added here must match the steps in paintEvent: 22 for the title, 17 for the
    // subtitle, 12 between them and 20 under the box. With both texts the column is the box plus
    // 71, with only a title plus 42, with only a subtitle plus 37.
    const QSizeF box = player_layout::tuningBox(size());
    // The column (box, 20, title 16, 12, subtitle 12) is centred.
    double column = box.height();
    if (!_info.title.isEmpty() || !_info.subtitle.isEmpty()) column += 20;
    if (!_info.title.isEmpty()) column += 22;
    if (!_info.title.isEmpty() && !_info.subtitle.isEmpty()) column += 12;
    if (!_info.subtitle.isEmpty()) column += 17;
    const double top = (height() - column) / 2;
    return QRectF((width() - box.width()) / 2, top, box.width(), box.height()).toRect();
}

void TuningIndicator::resizeEvent(QResizeEvent*) {
    const QRect box = boxRect();
    // 25 is half the spinner's side. The further 14 px lift it above the centre, making room for
    // the state text that starts 14 px below the centre.
    _spinner->move(box.center().x() - 25, box.center().y() - 25 - 14);
}

void TuningIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = boxRect();
    const ThemeData& theme = currentTheme(this);
    if (!_info.picture.isNull()) {
        // The picture is scaled to cover the box and the clip cuts what sticks out. A 400 x 300
        // picture in a box of 320 x 180 becomes 320 x 240 and loses 30 px at the top and at the
        // bottom.
        const QImage pic = _info.picture.scaled(box.size(), Qt::KeepAspectRatioByExpanding,
                                                Qt::SmoothTransformation);
        p.save();
        p.setClipRect(box);
        p.drawImage(box.center() - QPoint(pic.width() / 2, pic.height() / 2), pic);
        p.restore();
    }
    // Drawn without a picture too, so the white state text has a dark ground in either case.
    p.fillRect(box, QColor(0, 0, 0, 166));
    const QColor white = MyAppTheme::colorBTWhite(theme);
    p.setPen(white);
    p.setFont(sized(font(), 16, 600));
    p.drawText(QRect(box.left(), box.center().y() + 14, box.width(), 24), Qt::AlignCenter,
               stateText());
    // QRect::bottom() is the last row inside the box, so 1 is added to reach its edge before the
    // 20 px gap.
    int y = box.bottom() + 1 + 20;
    if (!_info.title.isEmpty()) {
        const QFont f = sized(font(), 16);
        p.setFont(f);
        const QString t = QFontMetrics(f).elidedText(_info.title, Qt::ElideRight, width() - 40);
        p.drawText(QRect(20, y, width() - 40, 22), Qt::AlignCenter, t);
        // The 12 px gap is added only when a subtitle follows, as in boxRect.
        y += 22 + (!_info.subtitle.isEmpty() ? 12 : 0);
    }
    if (!_info.subtitle.isEmpty()) {
        const QFont f = sized(font(), 12);
        p.setFont(f);
        p.setPen(QColor(white.red(), white.green(), white.blue(), 170));
        const QString t = QFontMetrics(f).elidedText(_info.subtitle, Qt::ElideRight, width() - 40);
        p.drawText(QRect(20, y, width() - 40, 17), Qt::AlignCenter, t);
    }
}

// ---- buffering and recovering ---------------------------------------------------------------

BufferingIndicator::BufferingIndicator(ProviderScope& scope, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bufferingIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(40, 40);
    auto* spinner = new ui::Spinner(22, 2, currentTheme(this).colorScheme.primary, this);
    // (40 - 22) / 2 = 9 centres the spinner in the spot.
    spinner->setGeometry(9, 9, 22, 22);
    scope.read(bufferingStateProvider).watch(this, [this](bool on) { setVisible(on); });
}

void BufferingIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSpot(p, rect());
}

StreamRecoveringIndicator::StreamRecoveringIndicator(ProviderScope& scope, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("streamRecoveringIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _spinner = new ui::Spinner(32, 2, currentTheme(this).colorScheme.primary, this);
    scope.read(videoEventProvider).watch(this, [this](const std::optional<VideoEvent>& e) {
        // Follows the latest event alone: an error shows the notice, and the next event that is
        // not an error hides it.
        setVisible(e && e->isError());
    });
}

void StreamRecoveringIndicator::resizeEvent(QResizeEvent*) {
    // The top works out at height / 2 - 32, which puts the spinner's centre at height / 2 - 16.
    // That is the centre of the circle in paintEvent, so the two offsets must change together.
    _spinner->setGeometry(width() / 2 - 16, height() / 2 - 30 - 16 + 14, 32, 32);
}

void StreamRecoveringIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0 - 16);
    paintSpot(p, QRectF(c.x() - 30, c.y() - 30, 60, 60));
    p.setPen(MyAppTheme::colorBTWhite(currentTheme(this)));
    p.setFont(sized(font(), 12, QFont::Medium));
    p.drawText(QRectF(0, c.y() + 36, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("視聴を再開します"));
}

// ---- tap action icon -----------------------------------------------------------------------

TapActionIcon::TapActionIcon(ProviderScope& scope, PlayerTimers& timers, bool phone,
                             QWidget* parent)
    : QWidget(parent), _scope(scope), _hide(timers.make()), _cleanup(timers.make()) {
    setObjectName(QStringLiteral("tapActionIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(phone ? QSize(64, 22) : QSize(128, 36));
    _effect = new QGraphicsOpacityEffect(this);
    // Starts transparent. The widget is made visible by opacity, not by hiding it, so a finished
    // fade leaves it shown but unseen.
    _effect->setOpacity(0);
    setGraphicsEffect(_effect);
    _animation = new QPropertyAnimation(_effect, "opacity", this);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    scope.read(tapActionStateProvider).listen(this, [this](const TapActionState& s) {
        _onAction(s.action);
    });
}

TapActionIcon::~TapActionIcon() {
    // Both callbacks capture this, so neither may stay pending once the icon is gone.
    _hide->cancel();
    _cleanup->cancel();
}

QString TapActionIcon::iconAsset() const {
    switch (_action) {
        case TapAction::fowardTo15sec:
            return QStringLiteral("assets/icons/ic_15s_forward.svg");
        case TapAction::backTo15sec:
            return QStringLiteral("assets/icons/ic_15s_back.svg");
        case TapAction::startPlaySpeedx2:
            return QStringLiteral("assets/icons/ic_x2.svg");
        case TapAction::none:
        case TapAction::endPlaySpeedx2:
            break;
    }
    // An empty path makes paintEvent draw nothing.
    return {};
}

void TapActionIcon::_onAction(TapAction action) {
    switch (action) {
        case TapAction::none:
            // This also ends the loop with _fadeOut, whose clean-up sets the state to none and so
            // comes back through the listener. Fading again here would repeat that without end.
            return;
        case TapAction::fowardTo15sec:
        case TapAction::backTo15sec:
            _showNow(action);
            _hide->start(kHideAfterMs, [this] { _fadeOut(); });
            return;
        // No hide timer is started: the icon stays up until endPlaySpeedx2 arrives or another
        // action replaces it.
        case TapAction::startPlaySpeedx2:
            _showNow(action);
            return;
        case TapAction::endPlaySpeedx2:
            _fadeOut();
            return;
    }
}

void TapActionIcon::_showNow(TapAction action) {
    _hide->cancel();
    _cleanup->cancel();
    // Marks a new showing, so that a clean-up belonging to an earlier fade can tell that it is out
    // of date.
    ++_shown;
    _action = action;
    _target = 1;
    // A fade still running would overwrite the full opacity on its next step, so it is stopped
    // first.
    _animation->stop();
    _effect->setOpacity(1);
    show();
    raise();
    update();
}

void TapActionIcon::_fadeOut() {
    _hide->cancel();
    _target = 0;
    _animation->stop();
    _animation->setDuration(kFadeMs);
    // Starting from the present opacity avoids a jump when a fade is requested while another is
    // under way.
    _animation->setStartValue(_effect->opacity());
    _animation->setEndValue(0.0);
    _animation->start();
    // The clean-up belongs to this fade only: an icon shown meanwhile keeps its image.
    const quint64 faded = _shown;
    // If the third showing fades, faded is 3; once a fourth has begun, _shown is 4 and the
    // callback leaves the new icon and the shared state alone.
    _cleanup->start(kFadeMs, [this, faded] {
        if (_shown != faded) return;
        _action = TapAction::none;
        update();
        auto& state = _scope.read(tapActionStateProvider);
        state.set({TapAction::none, state.value().seq + 1});
    });
}

void TapActionIcon::paintEvent(QPaintEvent*) {
    const QString asset = iconAsset();
    if (asset.isEmpty()) return;
    QPainter p(this);
    p.drawPixmap(rect(), ui::svgPixmap(ui::assetFile(asset), size(), devicePixelRatioF()));
}

// ---- explanation texts ---------------------------------------------------------------------

ProgramExplanation explanationFor(const QVariantMap& item, bool live) {
    // Starts with Sunday. Qt numbers Monday 1 to Sunday 7, so the remainder by 7 sends Sunday to
    // index 0 and leaves Saturday at 6.
    static const QString weekdays = QStringLiteral("日月火水木金土");
    ProgramExplanation e;
    e.title = item.value(QStringLiteral("title")).toString();
    const auto start = dateOf(item, QStringLiteral("start_time"));
    const auto end = dateOf(item, QStringLiteral("end_time"));
    if (start) {
        // Each range ends in its separator, to which the end time is appended. Without an end the
        // separator stays as an open range; without a start the end time stands alone.
        e.range = start->toString(QStringLiteral("MM/dd")) + QStringLiteral(" (") +
                  weekdays.at(start->date().dayOfWeek() % 7) + QStringLiteral(") ") +
                  start->toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ");
        e.shortRange = start->toString(QStringLiteral("MM/dd HH:mm")) + QStringLiteral(" ~ ");
    }
    if (end) {
        e.range += end->toString(QStringLiteral("HH:mm"));
        e.shortRange += end->toString(QStringLiteral("HH:mm"));
    }
    // An item without a genre is looked up as code 0.
    e.genre = store::tunerGenreNameOfCode(item.value(QStringLiteral("genre"), 0).toLongLong());
    try {
        // Live items and recordings need different wrappers to find the number. A throw from
        // either leaves channelNumber at its initial value, and the remaining fields are still
        // filled in.
        e.channelNumber = live ? store::ChannelHelper(item)._getChannelNumberWithBranch()
                               : store::ContentWrapper(item)._getChannelNumberWithBranch();
    } catch (const std::exception&) {
        // An item without its origin has no number to show.
    }
    e.channelName = item.value(QStringLiteral("channel_name")).toString();
    // A missing "epg_base" becomes an empty map, so the description stays empty and the loop below
    // does not run.
    const QVariantMap epg = item.value(QStringLiteral("epg_base")).toMap();
    e.description = epg.value(QStringLiteral("dc_description")).toString();
    for (const QVariant& entry : epg.value(QStringLiteral("arib_long_description")).toList()) {
        // The blank line goes in only once there is text before it, so the result never starts
        // with one.
        if (!e.longDescription.isEmpty()) e.longDescription += QStringLiteral("\n\n");
        e.longDescription += entry.toString();
    }
    return e;
}

}  // namespace korvane
