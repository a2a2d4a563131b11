/*
 * Keeps a horizontally scrolled strip of tiles in which widgets exist only near the viewport. The
 * hidden horizontal scroll bar holds the offset, and every change of its value reaches
 * scrollContentsBy, which makes, moves or drops tiles to match. A tap writes the selected key to
 * the provider; the listener on that provider then refreshes the tiles' state and scrolls to the
 * selection. With showAll set, index 0 is the tile for all channels and channel n sits at index n
 * + 1, so each lookup shifts by one. The scroll range has to be updated before tiles are laid out,
 * because shrinking it can move the offset.
 */
#include "search/horizontal_channel_list.h"

#include "search/search_providers.h"
#include "store/channels/channel_helper.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/interactive_button.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane::search {

namespace {

// One tile: a channel (name, logo, number) or, with an empty map, "すべて".
class ChannelTile final : public ui::InteractiveButton {
  public:
    ChannelTile(bool allTile, QString name, QString number, QByteArray logo, QWidget* parent)
        : ui::InteractiveButton({.focusPolicy = Qt::NoFocus}, parent),
          _all(allTile),
          _name(std::move(name)),
          _number(std::move(number)) {
        setObjectName(allTile ? QStringLiteral("allChannelTile") : QStringLiteral("channelTile"));
        // Scaled once: the strip repaints every tile whenever the results change.
        if (!logo.isEmpty() && _logo.loadFromData(logo))
            _logo = _logo.scaledToHeight(12, Qt::SmoothTransformation);
        setFixedSize(HorizontalChannelList::kTileWidth, HorizontalChannelList::kHeight);
    }
    // Being disabled is both a look and a behaviour here: the tile stops being actionable and
    // shows the plain arrow cursor. The click handler also asks tileEnabled again.
    void setState(bool selected, bool enabled) {
        _selected = selected;
        _enabled = enabled;
        setActionable(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    [[nodiscard]] bool hasLogo() const { return !_logo.isNull(); }

  protected:
    // A tile looks one of a few ways (selected, dimmed, under the pointer), and the strip
    // repaints every tile whenever a run's results change which are dimmed: each look is drawn
    // once and kept.
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ui::themeOf(this);
        // Hover counts only on an enabled tile, so a dimmed one never lights up under the pointer.
        const bool hover = _enabled && isHovered();
        const qreal dpr = devicePixelRatioF();
        // The three flags form a bit index into _faces: selected adds 1, enabled 2 and hover 4. A
        // selected, enabled, hovered tile uses slot 7. Slots 4 and 5 stay empty, since hover
        // implies enabled.
        Face& face = _faces[(_selected ? 1 : 0) | (_enabled ? 2 : 0) | (hover ? 4 : 0)];
        // A kept face is redrawn when the theme object, the device pixel ratio or the tile size
        // differs from what it was drawn for. The theme is compared by address.
        if (face.pixmap.isNull() || face.theme != &theme || face.pixmap.devicePixelRatio() != dpr ||
            face.size != size()) {
            face.theme = &theme;
            face.size = size();
            // The pixmap is sized in device pixels but painted in logical ones: a 100 x 40 tile at
            // ratio 1.5 gets 150 x 60 pixels. The ratio must be set before the painter opens, or
            // the face would be drawn at the wrong scale.
            face.pixmap = QPixmap((QSizeF(size()) * dpr).toSize());
            face.pixmap.setDevicePixelRatio(dpr);
            face.pixmap.fill(Qt::transparent);
            QPainter fp(&face.pixmap);
            paintFace(fp, theme, hover);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, face.pixmap);
    }

  private:
    struct Face {
        QPixmap pixmap;
        const ThemeData* theme = nullptr;
        QSize size;
    };

    void paintFace(QPainter& p, const ThemeData& theme, bool hover) const {
        p.setRenderHint(QPainter::Antialiasing);
        QColor bg = _selected ? MyAppTheme::mainDarkColor(theme) : ui::argb(0xFF141518);
        if (hover) bg = bg.lighter(140);
        QPainterPath box;
        // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres, so it is
        // not cut off at the widget's edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(box, bg);
        if (!_enabled) p.fillPath(box, QColor(0, 0, 0, 89));
        if (_all && !_selected)
            p.strokePath(box, QPen(_enabled ? ui::argb(0xFF585A60) : ui::argb(0xFF3A3B40), 1));
        const QFont nf = ui::styleFont(theme.textTheme.bodyMedium, 12, 600);
        const QFont sf = ui::styleFont(theme.textTheme.bodyMedium, 10, 500);
        // Set after the box is filled, so the opacity fades only the text and logo; the box was
        // already darkened by its own translucent black layer.
        p.setOpacity(_enabled ? 1.0 : 0.35);
        p.setPen(_all && !_enabled ? ui::argb(0xFF6A6C72) : QColor(Qt::white));
        p.setFont(nf);
        const QFontMetrics nm(nf);
        if (_all) {
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("すべて"));
            return;
        }
        p.drawText(QRect(8, 3, width() - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(_name, Qt::ElideRight, width() - 16));
        // The number starts at 8 without a logo. With one it moves right by the logo's width plus
        // 10: a logo 20 wide is drawn from 10 to 30, and the number starts at 38 with 58 pixels
        // left for it.
        int x = 8;
        if (!_logo.isNull()) {
            p.drawPixmap(x + 2, 23, _logo);
            x += _logo.width() + 4 + 6;
        }
        p.setFont(sf);
        p.setPen(ui::argb(0xFFA2A4AA));
        p.drawText(QRect(x, 21, width() - x - 4, 16), Qt::AlignLeft | Qt::AlignVCenter, _number);
    }

    bool _all;
    QString _name;
    QString _number;
    QPixmap _logo;  // at the tile's height for it
    bool _selected = false;
    bool _enabled = true;
    Face _faces[8];
};

// Falls back to the raw channel_id when the helper throws a standard exception, so one malformed
// channel map doesn't stop the strip from being built. The text is empty if that field is absent
// too.
QString numberOf(const QVariantMap& channel) {
    try {
        return store::ChannelHelper(channel)._getChannelNumberWithBranch();
    } catch (const std::exception&) {
        return channel.value(QStringLiteral("channel_id")).toString();
    }
}

}  // namespace

HorizontalChannelList::HorizontalChannelList(ProviderScope& scope, Params params, QWidget* parent)
    : QAbstractScrollArea(parent),
      _scope(scope),
      _params(std::move(params)),
      _anim(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("horizontal-channel-list"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::NoFocus);
    // Hidden, yet still in use: the bar's value is the strip's offset and its maximum the scroll
    // limit.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea{background:transparent}"));
    _anim->setDuration(kScrollMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only writes the bar's value; the tiles follow through scrollContentsBy, the
    // same path as any other change of offset.
    connect(_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { horizontalScrollBar()->setValue(v.toInt()); });
    _rebuildTiles();
    _scope.read(selectedChannelIdProvider)
        .listen(this, [this](const std::optional<ChannelKey>& key) {
            // Refreshes the selected state of existing tiles first, then scrolls. The scroll may
            // have to wait for the strip to be laid out, but the highlight does not.
            _rebuildTiles();
            _followSelection(key);
        });
}

ui::HorizontalScrollButtons* HorizontalChannelList::wrapped(HorizontalChannelList* list,
                                                            QWidget* parent) {
    auto* w = new ui::HorizontalScrollButtons(list, double(kButtonStep), std::nullopt, parent);
    w->setFixedHeight(kHeight);
    return w;
}

// Both comparisons must run before _params is overwritten. The callbacks are not compared, but
// they are replaced on each call, and the click handlers read them from _params at tap time, so
// new ones apply without a rebuild. Any difference in the tick counts, not just an increase.
void HorizontalChannelList::setParams(Params params) {
    const bool tickChanged = params.ensureVisibleTick != _params.ensureVisibleTick;
    const bool tilesChanged =
        params.channels != _params.channels || params.enabledKeys != _params.enabledKeys ||
        params.showAll != _params.showAll || params.allEnabled != _params.allEnabled;
    _params = std::move(params);
    if (tilesChanged) _rebuildTiles();
    if (tickChanged) _scheduleEnsureSelectedVisible();
}

ChannelKey HorizontalChannelList::keyOf(const QVariantMap& channel) {
    return channelEntryOf(channel).key;
}

int HorizontalChannelList::visibleCount() const {
    return int(_params.channels.size()) + (_params.showAll ? 1 : 0);
}

// A linear search that returns the first match, so if two channels share a key the earlier one is
// found. Gives -1 when the key is not in the line-up.
int HorizontalChannelList::indexOfKey(const ChannelKey& key) const {
    for (int i = 0; i < _params.channels.size(); ++i)
        if (keyOf(_params.channels[i]) == key) return i + (_params.showAll ? 1 : 0);
    return -1;
}

int HorizontalChannelList::indexOfSelected() const {
    const auto& key = _scope.read(selectedChannelIdProvider).value();
    // No selected key means all channels, which is index 0 if that tile is shown and no tile
    // otherwise.
    if (!key) return _params.showAll ? 0 : -1;
    return indexOfKey(*key);
}

bool HorizontalChannelList::tileEnabled(int index) const {
    if (_params.showAll && index == 0) return _params.allEnabled;
    // Turns a tile index into a channel index: with showAll, tile 3 is channel 2. Out-of-range
    // indices count as disabled.
    const int c = index - (_params.showAll ? 1 : 0);
    if (c < 0 || c >= _params.channels.size()) return false;
    return _params.enabledKeys.isEmpty() ||
           _params.enabledKeys.contains(keyOf(_params.channels[c]));
}

bool HorizontalChannelList::tileSelected(int index) const {
    const auto& key = _scope.read(selectedChannelIdProvider).value();
    if (_params.showAll && index == 0) return !key.has_value();
    const int c = index - (_params.showAll ? 1 : 0);
    if (c < 0 || c >= _params.channels.size() || !key) return false;
    return keyOf(_params.channels[c]) == *key;
}

QByteArray HorizontalChannelList::bytesFor(const QVariantMap& channel) {
    const ChannelKey k = keyOf(channel);
    const QString cacheKey =
        QStringLiteral("%1_%2_%3").arg(k.networkId).arg(k.tsId).arg(k.serviceId);
    const auto it = _logoCache.constFind(cacheKey);
    // An empty result is cached as well, so a channel without a logo is a cache hit next time.
    // Only non-empty text raises the decode count.
    if (it != _logoCache.constEnd()) return *it;
    const QString text = channel.value(QStringLiteral("logo_image_base64")).toString();
    QByteArray bytes;
    if (!text.isEmpty()) {
        ++_decodes;
        bytes = QByteArray::fromBase64(text.toLatin1());
    }
    _logoCache.insert(cacheKey, bytes);
    return bytes;
}

void HorizontalChannelList::_rebuildTiles() {
    const int count = visibleCount();
    // A new line-up drops every tile; the tiles in view are made again as they are laid out.
    if (_tiles.size() != count) {
        for (QWidget* t : std::as_const(_tiles))
            if (t != nullptr) {
                t->hide();
                t->deleteLater();
            }
        // One slot per index, null until _layoutTiles needs the tile. The list must have its new
        // length before _updateRange runs, since a clamped offset lays out tiles at once.
        _tiles = QList<QWidget*>(count, nullptr);
    }
    for (int i = 0; i < _tiles.size(); ++i)
        if (_tiles[i] != nullptr)
            static_cast<ChannelTile*>(_tiles[i])->setState(tileSelected(i), tileEnabled(i));
    _updateRange();
    _layoutTiles();
}

QWidget* HorizontalChannelList::_makeTile(int i) {
    ChannelTile* tile = nullptr;
    if (_params.showAll && i == 0) {
        tile = new ChannelTile(true, {}, {}, {}, viewport());
    } else {
        const QVariantMap& ch = _params.channels[i - (_params.showAll ? 1 : 0)];
        tile = new ChannelTile(false, ch.value(QStringLiteral("channel_name")).toString(),
                               numberOf(ch), bytesFor(ch), viewport());
    }
    connect(tile, &QAbstractButton::clicked, this, [this, i] {
        // The handler holds only the index, so whether the tile is enabled and which channel it
        // stands for are looked up when the tap arrives.
        if (!tileEnabled(i)) return;
        scrollToIndex(i);
        if (_params.showAll && i == 0) {
            _scope.read(selectedChannelIdProvider).set(std::nullopt);
            if (_params.onAllTap) _params.onAllTap();
            return;
        }
        // A copy, not a reference: setting the selection can run code that replaces _params, and
        // the map must still be valid for the callback after it.
        const QVariantMap ch = _params.channels[i - (_params.showAll ? 1 : 0)];
        _scope.read(selectedChannelIdProvider).set(keyOf(ch));
        if (_params.onChannelTap) _params.onChannelTap(ch, true);
    });
    tile->setState(tileSelected(i), tileEnabled(i));
    tile->show();
    return tile;
}

// The content ends at the right edge of the last tile. Ten tiles end at 8 + 112 * 9 + 100 = 1116,
// so a viewport 400 wide gives a maximum offset of 716. Content narrower than the viewport gives
// 0, which means no scrolling.
void HorizontalChannelList::_updateRange() {
    const int n = visibleCount();
    const int total = n == 0 ? 0 : tileStart(n - 1) + kTileWidth;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
}

void HorizontalChannelList::_layoutTiles() {
    // Only the tiles in view and half a view either side exist: a line-up of hundreds of
    // channels costs a screenful of tiles.
    const int w = viewport()->width();
    const int stride = kTileWidth + kGap;
    const int left = offset() - w / 2 - kLeading;
    const int right = offset() + w + w / 2;
    // With a width of 400 and an offset of 1000, left is 792 and right is 1600; divided by the
    // stride of 112 that keeps tiles 7 to 14. A viewport without width gives an empty range, so no
    // tile is kept.
    const int first = w <= 0 ? 0 : std::max(0, left / stride);
    const int last = w <= 0 ? -1 : std::min(int(_tiles.size()) - 1, right / stride);
    for (int i = 0; i < _tiles.size(); ++i) {
        if (i < first || i > last) {
            // Later: the tile may be the one whose tap brought us here.
            if (_tiles[i] != nullptr) {
                _tiles[i]->hide();
                _tiles[i]->deleteLater();
                _tiles[i] = nullptr;
            }
            continue;
        }
        if (_tiles[i] == nullptr) _tiles[i] = _makeTile(i);
        // Tiles are placed in viewport coordinates, so each one kept has to be moved again
        // whenever the offset changes.
        _tiles[i]->move(tileStart(i) - offset(), 0);
    }
}

int HorizontalChannelList::offset() const { return horizontalScrollBar()->value(); }

int HorizontalChannelList::maximumOffset() const { return horizontalScrollBar()->maximum(); }

bool HorizontalChannelList::_attached() const { return isVisible() && viewport()->width() > 0; }

// A key that is not in the line-up, or no key when there is no tile for all channels, leaves the
// offset alone.
void HorizontalChannelList::_followSelection(const std::optional<ChannelKey>& key) {
    if (!key) {
        if (_params.showAll) scrollToIndex(0);
        return;
    }
    const int i = indexOfKey(*key);
    if (i >= 0) scrollToIndex(i);
}

// Several requests within one turn of the event loop become one scroll. The index is looked up
// when the timer fires, so it reflects the selection and line-up of that moment. The flag is
// cleared first, so a request made during the scroll can queue again.
void HorizontalChannelList::_scheduleEnsureSelectedVisible() {
    if (_ensureScheduled) return;
    _ensureScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _ensureScheduled = false;
        const int i = indexOfSelected();
        if (i >= 0 && i < visibleCount()) scrollToIndex(i);
    });
}

void HorizontalChannelList::scrollToIndex(int index) {
    if (index < 0 || index >= visibleCount()) return;
    _scrollWhenAttached(index, 3);
}

// Tries at once, then up to three more times, one per turn of the event loop, as turnsLeft counts
// down from 3 to 0.
void HorizontalChannelList::_scrollWhenAttached(int index, int turnsLeft) {
    if (_attached()) {
        _scrollNow(index);
        return;
    }
    // Not laid out yet: give up after three turns; the next request scrolls.
    if (turnsLeft <= 0) return;
    QTimer::singleShot(0, this,
                       [this, index, turnsLeft] { _scrollWhenAttached(index, turnsLeft - 1); });
}

void HorizontalChannelList::_scrollNow(int index) {
    // Checked again because the line-up may have shrunk while the scroll was waiting.
    if (index < 0 || index >= visibleCount()) return;
    const double s = tileStart(index);
    const double t = s + kTileWidth;
    // While a scroll is running, its end point counts as the current position. A second request
    // for a tile that will be in view there then returns early instead of restarting the
    // animation.
    const double p = _anim->state() == QAbstractAnimation::Running ? _anim->endValue().toDouble()
                                                                   : double(offset());
    const double v = viewport()->width();
    const double e = p + v;
    if (p <= s + 0.5 && t - 0.5 <= e) return;
    // Moves by the least distance that shows the whole tile. With a width of 400 and an offset of
    // 0, tile 5 spans 568 to 668, so the target is 268 and the tile ends flush right. A tile to
    // the left of the view is aligned to its left edge instead.
    double target = p;
    if (s < p)
        target = s;
    else if (t > e)
        target = t - v;
    target = std::clamp(target, 0.0, double(maximumOffset()));
    if (std::abs(target - offset()) < 0.5) return;
    ++_scrollsStarted;
    // Restarts from the offset now on screen, so a scroll that is redirected midway continues
    // without a jump.
    _anim->stop();
    _anim->setStartValue(offset());
    _anim->setEndValue(int(std::lround(target)));
    _anim->start();
}

void HorizontalChannelList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    _updateRange();
    _layoutTiles();
}

// Replaces the base handling: the deltas are ignored and positions are worked out afresh from the
// bar's value.
void HorizontalChannelList::scrollContentsBy(int, int) { _layoutTiles(); }

void HorizontalChannelList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    _updateRange();
    _layoutTiles();
    // Only the first show brings the selection into view; later ones refresh the range and tiles
    // and keep the user's offset.
    if (!_firstFrameDone) {
        _firstFrameDone = true;
        // Once after the first frame: the selected tile into view.
        QTimer::singleShot(
            0, this, [this] { _followSelection(_scope.read(selectedChannelIdProvider).value()); });
    }
}

}  // namespace korvane::search
