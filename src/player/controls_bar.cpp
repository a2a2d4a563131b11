/*
 * Builds and runs the controls drawn over the video: window buttons, the centre play button, and a
 * bottom panel with texts, slider, settings row and menu. The fixed widgets are made once in
 * _build; later changes of playback, seek state or providers lead to rebuild, which sets
 * visibility and texts and then places the children. Position changes take a shorter path that
 * leaves the layout alone. Choices made in a sheet update the bar's own fields and the playback or
 * preferences, then refresh the open menu. Callbacks hold a QPointer to the bar, because they can
 * outlive it.
 */
#include "player/controls_bar.h"

#include "app/assets.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/tuner_setting.h"
#include "playback/captions/caption_setup.h"
#include "playback/captions/subtitle_metadata_bridge.h"
#include "playback/playback_providers.h"
#include "playback/player_helpers.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "player/player_screen_state.h"
#include "player/player_window.h"
#include "tuner/tuner_providers.h"
#include "ui/interactive_button.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("_VideoPlayerScreenState");
const QColor kHighlightOrange(0xF0, 0x91, 0x03);

// The size is cut to whole pixels, so 14.3 gives 14. The weight is on Qt 6's scale of 1 to 1000,
// which is why 400 and 600 can be cast straight to QFont::Weight.
QFont barFont(double px, int weight = 400) {
    QFont f;
    f.setFamilies(
        themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("Noto Sans CJK JP")}));
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Is 1 off the TV edition, so sizes can be multiplied by it without asking for the edition first.
double ratio(const QWidget* w) { return ui::isTv() ? ui::sizeRatio(w) : 1.0; }

// Qt reports the main Return key and the keypad's Enter as two different keys, so both are listed.
bool isActivateKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
           key == Qt::Key_Space;
}

// A round window button: an icon from the assets, or a drawn symbol.
class WindowButton final : public ui::InteractiveButton {
  public:
    enum class Symbol { none, close, pip, leaveFullScreen };
    WindowButton(Symbol symbol, const QString& icon, QSize size, QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
          _symbol(symbol),
          _size(size) {
        if (!icon.isEmpty()) _icon = QIcon(assetPath(icon));
        setFixedSize(size);
    }
    [[nodiscard]] QSize sizeHint() const override { return _size; }
    // Both values are set together because sizeHint answers from _size while the layout obeys the
    // fixed size.
    void setButtonSize(QSize size) {
        _size = size;
        setFixedSize(size);
    }
    void setIconPath(const QString& icon) {
        // _updateLiveHeader calls this on each position change, so an unchanged path must not load
        // the icon again.
        if (icon == _iconPath) return;
        _iconPath = icon;
        _icon = QIcon(assetPath(icon));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the hover background fades together with the symbol
        // when the button is disabled.
        p.setOpacity(isEnabled() ? 1.0 : 0.35);
        if (isHovered() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 50));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // The symbol keeps 8 px clear on each side: a 40 x 40 button draws in a 24 x 24 square
        // that starts at (8, 8).
        const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (_symbol) {
            case Symbol::close:
                p.drawLine(r.topLeft() + QPointF(3, 3), r.bottomRight() - QPointF(3, 3));
                p.drawLine(r.topRight() + QPointF(-3, 3), r.bottomLeft() + QPointF(3, -3));
                break;
            case Symbol::pip: {
                p.drawRoundedRect(r.adjusted(0, 2, 0, -2), 2, 2);
                // The small filled window in the lower right of the outline. In a 40 x 40 button
                // it starts at (21, 21) and is 9 x 7, so it ends at (30, 28), inside the outline's
                // edges at 32 and 30.
                const QRectF inner(r.center().x() + 1, r.center().y() + 1, r.width() / 2 - 3,
                                   r.height() / 2 - 5);
                p.fillRect(inner, Qt::white);
                break;
            }
            case Symbol::leaveFullScreen: {
                // Draws two corners a third of the way in. With a 24 px square k is 8, so the
                // upper one has its point at (16, 16) and arms that run back to the top and left
                // edges; the lower one mirrors it.
                const double k = r.width() / 3;
                p.drawLine(r.topLeft() + QPointF(k, 0), r.topLeft() + QPointF(k, k));
                p.drawLine(r.topLeft() + QPointF(0, k), r.topLeft() + QPointF(k, k));
                p.drawLine(r.bottomRight() - QPointF(k, 0), r.bottomRight() - QPointF(k, k));
                p.drawLine(r.bottomRight() - QPointF(0, k), r.bottomRight() - QPointF(k, k));
                break;
            }
            case Symbol::none:
                // Wide artwork (the seek-bar header's buttons) fills the button.
                _icon.paint(&p, width() == height() ? r.toRect() : rect());
                break;
        }
    }

  private:
    Symbol _symbol;
    QIcon _icon;
    QString _iconPath;
    QSize _size;
};

// The centre play and pause button.
class CenterButton final : public QWidget {
  public:
    explicit CenterButton(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("_centerButtonNode"));
        // Not a stop of focus traversal; the screen gives it the focus.
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::PointingHandCursor);
        _play = QIcon(assetPath(QStringLiteral("icons/vicon_play.png")));
    }
    std::function<void()> toggle;
    std::function<void()> note;
    // The look is separate from visibility: with nothing the widget paints nothing but is still
    // there, and can keep the focus and answer keys. The TV edition relies on this in rebuild.
    std::function<void()> focusSlider;
    // What it shows: the pause bars, the play image, or nothing.
    enum class Look { pause, play, nothing };
    void setLook(Look look) {
        _look = look;
        update();
    }
    [[nodiscard]] Look look() const { return _look; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (_look == Look::nothing) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        const ThemeData& theme = ui::themeOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(hasFocus() ? theme.colorScheme.primary : QColor(0, 0, 0, 110));
        p.drawEllipse(r);
        if (_look == Look::play) {
            _play.paint(&p,
                        r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4)
                            .toRect());
            return;
        }
        // The bars lie evenly about the centre, from 0.8 to 1.8 bar widths on either side. At a
        // widget size of 72 the circle is 64 wide, so a bar is about 7 wide and 25 high, with a
        // gap of about 11.
        const double bw = r.width() / 9, bh = r.height() / 2.6;
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(r.center().x() - 1.8 * bw, r.center().y() - bh / 2, bw, bh), 2, 2);
        p.drawRoundedRect(QRectF(r.center().x() + 0.8 * bw, r.center().y() - bh / 2, bw, bh), 2, 2);
    }
    // QWidget hands an ignored press on to its parent, so it is accepted here to keep it from what
    // lies behind. The toggle itself waits for the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (toggle) toggle();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A held key repeats, and without this test it would switch between play and pause over
        // and over.
        if (e->isAutoRepeat()) return e->ignore();
        // Runs for keys that are ignored further down as well, so any fresh key press here counts
        // as activity.
        if (note) note();
        if (e->key() == Qt::Key_Down) {
            if (focusSlider) focusSlider();
        } else if (isActivateKey(e->key())) {
            if (toggle) toggle();
        } else {
            // An ignored key event goes on to the parent, which can then handle keys this button
            // has no use for.
            return e->ignore();
        }
        e->accept();
    }
    // The circle's colour depends on the focus, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

  private:
    QIcon _play;
    Look _look = Look::play;
};

// The bottom panel: transparent at the top, 80 % black from a quarter of its height.
class BottomPanel final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        // An alpha of 204 is 80 % of 255. The same colour at 0.25 and at 1 keeps the lower three
        // quarters even, and the fade stays within the top quarter.
        g.setColorAt(0.25, QColor(0, 0, 0, 204));
        g.setColorAt(1, QColor(0, 0, 0, 204));
        p.fillRect(rect(), g);
    }
    // Stops presses on bare parts of the panel from travelling to the widgets behind it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

// The highlight chip: outlined and pressable, or on the TV edition a filled label.
class HighlightChip final : public ui::InteractiveButton {
  public:
    explicit HighlightChip(QWidget* parent)
        : ui::InteractiveButton(
              {ui::isTv() ? Qt::NoFocus : Qt::StrongFocus, ui::ActivationKeys::allClick}, parent) {
        setObjectName(QStringLiteral("highlight-chip"));
        setText(QStringLiteral("ハイライト再生"));
        // Together with the NoFocus policy above this makes the chip a plain label on the TV
        // edition, where the settings menu still leads to the same sheet.
        if (ui::isTv()) setActionable(false);
    }
    [[nodiscard]] QSize sizeHint() const override {
        // Has to be the same font as in paintEvent, or the measured width no longer fits the drawn
        // text. The 20 and 8 added below are the padding around it.
        const QFontMetrics fm(barFont(12 * (ui::isTv() ? 2 * ratio(this) : 1), 600));
        return {fm.horizontalAdvance(text()) + 20, fm.height() + 8};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (ui::isTv()) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHighlightOrange);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setPen(Qt::white);
        } else {
            p.setPen(QPen(kHighlightOrange, 1.2));
            p.setBrush(isHovered() ? QColor(255, 145, 3, 40) : QColor(Qt::transparent));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setPen(kHighlightOrange);
        }
        p.setFont(barFont(12 * (ui::isTv() ? 2 * ratio(this) : 1), 600));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Swallows taps and drag starts so they do not reach the video's gestures.
class TapSwallower final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

QLabel* makeLabel(const QString& text, double px, int weight, const QString& color,
                  QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(barFont(px, weight));
    // Only the colours go through the style sheet. The size stays in the font, so _applyScale can
    // change it later with setFont.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

// Empties a layout and discards the widgets in it. takeAt gives the item to the caller, and
// deleting an item does not delete its widget, so the two are released separately. Deferring the
// widget's deletion matters because a menu entry's own press can end up here through _rebuildMenu.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the screen now, deleted once the current event is done.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Gives a future that follows f but fails if f takes longer than ms. The timer is not stopped when
// f ends first, so it then rejects a promise that is already settled, and the first outcome has to
// stand. A timeout does not cancel f. If guard is destroyed, the timer never fires.
Future<void> withTimeout(Future<void> f, int ms, QObject* guard) {
    Promise<void> p;
    f.then([p] { p.resolve(); }).onError([p](std::exception_ptr e) { p.reject(e); });
    // The text names 5 s, which matches the 5000 passed by _nativeSeek; the two have to change
    // together.
    QTimer::singleShot(ms, guard,
                       [p] { p.rejectWith(std::runtime_error("the seek took longer than 5 s")); });
    return p.future();
}

}  // namespace

// ---- ViewerCountGroup --------------------------------------------------------------------

ViewerCountGroup::ViewerCountGroup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer-count"));
}

void ViewerCountGroup::set(std::optional<qint64> count, bool isRec) {
    // rebuild and the live header's updates call this often, so equal values end here without a
    // new layout or repaint.
    if (_count == count && _isRec == isRec) return;
    _count = count;
    _isRec = isRec;
    // The width depends on the number of digits: going from 99 to 100 needs more room, so the
    // layout has to ask for the size again.
    updateGeometry();
    update();
}

QString ViewerCountGroup::countText() const {
    // No count gives "-", which keeps it apart from a real 0.
    return _count ? QString::number(*_count) : QStringLiteral("-");
}

// Adds up the same pieces that paintEvent steps through: icon, gap of 4, number, gap of 4, the
// word, and 2 to spare. A change to one has to be made in the other.
QSize ViewerCountGroup::sizeHint() const {
    const double k = ui::isTv() ? 2 * ratio(this) : 1;
    const QFontMetrics big(barFont(13 * k, 600)), small(barFont(10 * k));
    return {int(18 * k) + 4 + big.horizontalAdvance(countText()) + 4 +
                small.horizontalAdvance(QStringLiteral("viewer")) + 2,
            std::max(int(18 * k), big.height())};
}

void ViewerCountGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = ui::isTv() ? 2 * ratio(this) : 1;
    const int icon = int(18 * k);
    const QIcon i(assetPath(_isRec ? QStringLiteral("icons/Seekbar_Rec.svg")
                                   : QStringLiteral("icons/Seekbar_Live.svg")));
    i.paint(&p, QRect(0, (height() - icon) / 2, icon, icon));
    const QFont big = barFont(13 * k, 600), small = barFont(10 * k);
    const QFontMetrics bm(big);
    // Centres the large text and gives the small word the same baseline. With height 20, ascent 14
    // and descent 4 the baseline is 15, so the text reaches from 1 to 19.
    const int baseline = (height() + bm.ascent() - bm.descent()) / 2;
    int x = icon + 4;
    p.setPen(Qt::white);
    p.setFont(big);
    p.drawText(x, baseline, countText());
    x += bm.horizontalAdvance(countText()) + 4;
    p.setFont(small);
    p.setPen(QColor(0xD4, 0xD4, 0xD4));
    p.drawText(x, baseline, QStringLiteral("viewer"));
}

// ---- PlayerControlsBar -------------------------------------------------------------------

PlayerControlsBar::PlayerControlsBar(ProviderScope& scope, ControlsPlayback* playback,
                                     SeekPositions* seek, ControlsHooks hooks, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _playback(playback),
      _seek(seek),
      _hooks(std::move(hooks)),
      _thumbs(std::make_unique<ThumbnailCache>(_hooks.mapAddress)) {
    setObjectName(QStringLiteral("player-controls"));
    setAttribute(Qt::WA_NoSystemBackground);
    const VideoInfoState info = scope.read(videoInfoProvider).value();
    // Taken from the shared state once, here. Afterwards the highlight sheet changes the bar's own
    // flag.
    _highlight = info.isHighlightPlayback;
    const bool outside = _outside();
    // Recordings and live streams over an outside connection have their quality stored apart, so
    // the connection kind picks the preference that is read.
    _qualityIndex = QualityConverter::indexForQuality(outside ? getOutsideLiveQualityToSP()
                                                              : getRecordQualityToSP());
    _subtitleMode = getSubtitleModeFromSP();
    _textsuperMode = getTextsuperModeFromSP();
    // The focus nodes have to exist before _build, which attaches the menu buttons to them. The
    // nodes for like and rec get their widgets later, from setLikeWidget and setRecordWidget.
    for (BottomSetting b : {BottomSetting::like, BottomSetting::rec, BottomSetting::setting,
                            BottomSetting::chapter, BottomSetting::info})
        _nodes.insert(b, new FocusNode(QStringLiteral("_bottom_") + bottomSettingName(b), this));
    _build();

    QPointer<PlayerControlsBar> self(this);
    // Defers nothing of its own: it calls rebuild directly if the bar is still there.
    auto later = [self] {
        if (self) self->rebuild();
    };
    if (_playback) {
        _subs << connect(_playback, &ControlsPlayback::changed, this, later);
        _subs << connect(_playback, &ControlsPlayback::controllerReplaced, this, [self] {
            if (self) self->resetForNewSession();
        });
    }
    if (_seek) {
        _subs << connect(_seek, &SeekPositions::changed, this, later);
        // Positions change often while playing, so only the texts, the slider and the live header
        // are refreshed, without a full rebuild and its layout pass.
        _subs << connect(_seek, &SeekPositions::positionChanged, this, [self] {
            if (!self) return;
            self->_updatePositionTexts();
            self->_updateSlider();
            self->_updateLiveHeader();
        });
    }
    _subs << scope.read(videoInfoProvider).listen(this, [later](const VideoInfoState&) {
        later();
    });
    _subs << scope.read(outsideConnectProvider).listen(this, [later](bool) { later(); });
    _subs << scope.read(showFitScreenSwitchProvider).listen(this, [later](bool) { later(); });
    _subs << scope.read(fitScreenProvider).listen(this, [self](bool) {
        if (self && self->_fitSwitch) self->_fitSwitch->update();
    });
    _subs << scope.read(dovPresentProgramsUnifiedRankingProvider)
                 .listen(this, [later](const QMap<QString, QList<RankingInfo>>&) { later(); });
    // The settings menu writes the audio track's name into its entry text, so an open menu has to
    // be made anew to show another track.
    _subs << scope.read(selectedAudioProvider).listen(this, [self](int) {
        if (self && self->_menuState == MenuState::setting) self->_rebuildMenu();
    });
    // Needed once by hand, since _build only creates and sizes the widgets and leaves visibility
    // and texts to rebuild.
    rebuild();
}

PlayerControlsBar::~PlayerControlsBar() {
    // QObject would drop these connections itself, but only after this class's members are gone.
    // Cutting them here keeps a late signal from reaching a half-destroyed bar.
    for (const auto& c : _subs) disconnect(c);
    if (_sheet) _sheet->deleteLater();
}

bool PlayerControlsBar::_isLive() const { return _scope.read(videoInfoProvider).value().isLive; }
bool PlayerControlsBar::_outside() const { return _scope.read(outsideConnectProvider).value(); }
// Milliseconds since the epoch, from the hook when one is given, so the clock can be replaced from
// outside.
qint64 PlayerControlsBar::_now() const {
    return _hooks.nowMs ? _hooks.nowMs() : QDateTime::currentMSecsSinceEpoch();
}
void PlayerControlsBar::_note() {
    if (_hooks.noteActivity) _hooks.noteActivity();
}

// The order matters: live wins over the others, and highlight wins over chase. A recording still
// being recorded that plays with highlights is therefore "highlight", which is why rebuild and
// _updateSlider ask isChaseVod themselves where the growing length counts.
StreamKind PlayerControlsBar::streamKind() const {
    if (_isLive()) return StreamKind::live;
    if (_highlight) return StreamKind::highlight;
    if (_seek && _seek->isChaseVod()) return StreamKind::chase;
    return StreamKind::recording;
}

void PlayerControlsBar::_build() {
    const bool tv = ui::isTv();
    QPointer<PlayerControlsBar> self(this);

    // Top left: close, mini player, volume.
    _topLeft = new QWidget(this);
    _topLeft->setObjectName(QStringLiteral("top-left-group"));
    auto* tl = new QHBoxLayout(_topLeft);
    tl->setContentsMargins(12, 12, 12, 0);
    tl->setSpacing(6);
    auto* close = new WindowButton(WindowButton::Symbol::close, {}, {40, 40}, _topLeft);
    close->setObjectName(QStringLiteral("close-button"));
    connect(close, &QAbstractButton::clicked, this, [self] {
        if (self && self->_hooks.close) self->_hooks.close();
    });
    _closeButton = close;
    auto* mini = new WindowButton(WindowButton::Symbol::pip, {}, {40, 40}, _topLeft);
    mini->setObjectName(QStringLiteral("mini-player-button"));
    connect(mini, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        if (self->_hooks.toMiniPlayer) {
            self->_hooks.toMiniPlayer();
            return;
        }
        // Without a hook the request goes out as a counter. Adding one makes each press a new
        // value, so a second press is seen as a change too.
        auto& counter = self->_scope.read(buttonToPipRequestProvider);
        counter.set(counter.value() + 1);
    });
    _miniButton = mini;
    // An empty holder: setVolumeWidget puts the real control in later. The layout installs itself
    // on the widget it is given, so the pointer need not be kept.
    _volumeSlot = new QWidget(_topLeft);
    _volumeSlot->setObjectName(QStringLiteral("volume-slot"));
    new QHBoxLayout(_volumeSlot);
    _volumeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(close);
    tl->addWidget(mini);
    tl->addWidget(_volumeSlot);

    // Top right: help, leave full screen.
    _topRight = new QWidget(this);
    _topRight->setObjectName(QStringLiteral("top-right-group"));
    auto* tr = new QHBoxLayout(_topRight);
    tr->setContentsMargins(12, 12, 12, 0);
    tr->setSpacing(6);
    auto* help = new WindowButton(WindowButton::Symbol::none, QStringLiteral("icons/ic_guide.svg"),
                                  {40, 40}, _topRight);
    help->setObjectName(QStringLiteral("help-button"));
    connect(help, &QAbstractButton::clicked, this, [self] {
        if (self && self->_hooks.openHelp) self->_hooks.openHelp();
    });
    auto* leave = new WindowButton(WindowButton::Symbol::leaveFullScreen, {}, {40, 40}, _topRight);
    leave->setObjectName(QStringLiteral("leave-full-screen-button"));
    leave->setToolTip(QStringLiteral("ウィンドウに戻す"));
    connect(leave, &QAbstractButton::clicked, this, [self] {
        if (self && self->_hooks.toggleFullscreen) self->_hooks.toggleFullscreen();
    });
    _leaveFullScreen = leave;
    tr->addWidget(help);
    tr->addWidget(leave);

    // Centre.
    auto* centre = new CenterButton(this);
    centre->toggle = [self] {
        if (self) self->togglePlay(!ui::isTv());
    };
    centre->note = [self] {
        if (self) self->_note();
    };
    centre->focusSlider = [self] {
        if (self) self->_slider->setFocus(Qt::OtherFocusReason);
    };
    _center = centre;

    // The screen's fit-screen switch, placed by the bar (not on the TV edition).
    if (!tv) {
        // Stays null on the TV edition, so later uses test the pointer first.
        _fitSwitch = new FitScreenSwitch(_scope, this);
        _fitSwitch->setObjectName(QStringLiteral("fit-screen-switch"));
    }

    // Bottom panel.
    _bottom = new BottomPanel(this);
    _bottom->setObjectName(QStringLiteral("bottom-panel"));
    // Rows are added from top to bottom. rebuild shows and hides them, and _layoutChildren then
    // sizes the panel by what is visible.
    _bottomLayout = new QVBoxLayout(_bottom);
    _bottomLayout->setSpacing(0);

    _programLabel = new QWidget(_bottom);
    _programLabel->setObjectName(QStringLiteral("program-label"));
    auto* pl = new QVBoxLayout(_programLabel);
    pl->setContentsMargins(4, 0, 4, 4);
    pl->setSpacing(2);
    _titleLabel = makeLabel({}, 16, 600, QStringLiteral("white"), _programLabel);
    _titleLabel->setObjectName(QStringLiteral("program-label-title"));
    _rangeLabel = makeLabel({}, 12, 400, QStringLiteral("#D4D4D4"), _programLabel);
    _rangeLabel->setObjectName(QStringLiteral("program-label-range"));
    pl->addWidget(_titleLabel);
    pl->addWidget(_rangeLabel);
    _bottomLayout->addWidget(_programLabel);

    _positionRow = new QWidget(_bottom);
    _positionRow->setObjectName(QStringLiteral("position-row"));
    auto* pr = new QHBoxLayout(_positionRow);
    pr->setContentsMargins(4, 0, 4, 0);
    pr->setSpacing(10);
    _positionText = makeLabel({}, 13, 500, QStringLiteral("white"), _positionRow);
    _positionText->setObjectName(QStringLiteral("position-text"));
    // _updatePositionTexts colours the total with a span, which needs rich text.
    _positionText->setTextFormat(Qt::RichText);
    auto* chip = new HighlightChip(_positionRow);
    connect(chip, &QAbstractButton::clicked, this, [self] {
        if (self) self->showHighlighPlaybackActionSheet();
    });
    _chip = chip;
    _recCount = new ViewerCountGroup(_positionRow);
    pr->addWidget(_positionText);
    pr->addWidget(chip);
    pr->addStretch();
    pr->addWidget(_recCount);
    _bottomLayout->addWidget(_positionRow);

    _liveGap = new QWidget(_bottom);
    _liveGap->setFixedHeight(4);
    _bottomLayout->addWidget(_liveGap);

    _dragLabel = makeLabel({}, 13, 600, QStringLiteral("white"), _bottom);
    _dragLabel->setObjectName(QStringLiteral("drag-label"));
    _dragLabel->setAlignment(Qt::AlignCenter);
    _bottomLayout->addWidget(_dragLabel);

    _liveHeader = new TapSwallower(_bottom);
    _liveHeader->setObjectName(QStringLiteral("live-header"));
    auto* lh = new QHBoxLayout(_liveHeader);
    lh->setContentsMargins(4, 0, 4, 0);
    lh->setSpacing(8);
    _behind = makeLabel({}, 13, 600, QStringLiteral("white"), _liveHeader);
    _behind->setObjectName(QStringLiteral("behind-text"));
    auto* back = new WindowButton(WindowButton::Symbol::none,
                                  tv ? QStringLiteral("icons/bt_atv_rewinding.svg")
                                     : QStringLiteral("icons/bt_back_live.svg"),
                                  QSize(72, 28), _liveHeader);
    back->setObjectName(QStringLiteral("back-to-live"));
    if (tv) back->setActionable(false);
    connect(back, &QAbstractButton::clicked, this, [self] {
        if (self) self->jumpToLive();
    });
    _backToLive = back;
    // Made without an icon: _updateLiveHeader sets the icon and _jumpBackSeconds together, and
    // shows the button only for a value above 0.
    _jumpBackBtn = new WindowButton(WindowButton::Symbol::none, {}, {72, 28}, _liveHeader);
    _jumpBackBtn->setObjectName(QStringLiteral("jump-back"));
    connect(static_cast<QAbstractButton*>(_jumpBackBtn), &QAbstractButton::clicked, this, [self] {
        if (self && self->_jumpBackSeconds > 0) self->jumpBack(self->_jumpBackSeconds);
    });
    _liveCount = new ViewerCountGroup(_liveHeader);
    lh->addWidget(_behind);
    lh->addWidget(back);
    lh->addWidget(_jumpBackBtn);
    lh->addStretch();
    lh->addWidget(_liveCount);
    _bottomLayout->addWidget(_liveHeader);

    PlayerSeekSlider::Hooks sh;
    sh.togglePlay = [self] {
        if (self) self->togglePlay(!ui::isTv());
    };
    sh.focusSetting = [self] {
        if (self) self->_menuButtons.value(BottomSetting::setting)->setFocus(Qt::OtherFocusReason);
    };
    sh.noteActivity = [self] {
        if (self) self->_note();
    };
    // The flag is set first because rebuild reads it to hide the rows that give way to the drag
    // label. The signal goes out last, so listeners find the bar already rearranged.
    sh.dragging = [self](bool on) {
        if (!self) return;
        self->_dragging = on;
        self->rebuild();
        emit self->draggingChanged(on);
    };
    _slider = new PlayerSeekSlider(_seek, sh, _bottom);
    _bottomLayout->addWidget(_slider);

    _settingsBar = new QWidget(_bottom);
    _settingsBar->setObjectName(QStringLiteral("settings-bar"));
    auto* sb = new QHBoxLayout(_settingsBar);
    sb->setContentsMargins(0, 2, 0, 0);
    _likeSlot = new QWidget(_settingsBar);
    _likeSlot->setObjectName(QStringLiteral("like-slot"));
    new QHBoxLayout(_likeSlot);
    _likeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _recSlot = new QWidget(_settingsBar);
    _recSlot->setObjectName(QStringLiteral("record-slot"));
    new QHBoxLayout(_recSlot);
    _recSlot->layout()->setContentsMargins(0, 0, 0, 0);
    sb->addWidget(_likeSlot);
    sb->addWidget(_recSlot);
    // Makes one entry of the settings row and registers it twice: in _menuButtons, which rebuild
    // walks to mark the open menu, and at its focus node, through which code outside the bar can
    // reach it.
    auto addMenu = [&](BottomSetting which, const QString& label, MenuState state) {
        auto* b = new MenuTextButton(label, state, _settingsBar);
        b->setObjectName(QStringLiteral("_bottom_") + bottomSettingName(which));
        b->setMenuState = [self](MenuState s) {
            if (self) self->setMenuState(s);
        };
        b->noteActivity = [self] {
            if (self) self->_note();
        };
        _nodes.value(which)->attach(b);
        _menuButtons.insert(which, b);
        sb->addWidget(b);
        return b;
    };
    addMenu(BottomSetting::setting, QStringLiteral("設定"), MenuState::setting);
    addMenu(BottomSetting::chapter, QStringLiteral("チャプター"), MenuState::chapter);
    auto* info = addMenu(BottomSetting::info, QStringLiteral("番組情報"), MenuState::program);
    // Answers true only when the focus has moved, which needs an open programme menu that has an
    // expand button.
    info->onDown = [self] {
        if (!self || !self->_programMenu || !self->_programMenu->expandButton()) return false;
        self->_programMenu->expandButton()->setFocus(Qt::OtherFocusReason);
        return true;
    };
    sb->addStretch();
    _bottomLayout->addWidget(_settingsBar);

    _menuArea = new QWidget(_bottom);
    _menuArea->setObjectName(QStringLiteral("menu-area"));
    _menuLayout = new QVBoxLayout(_menuArea);
    _menuLayout->setContentsMargins(0, 0, 0, 0);
    _bottomLayout->addWidget(_menuArea);

    setTabOrder(_slider, _menuButtons.value(BottomSetting::setting));
    // Comes last because it sets fonts and sizes on nearly all the widgets made above.
    _applyScale();
}

void PlayerControlsBar::_applyScale() {
    // The TV edition's sizes follow the window's width. The bar is made before the screen is
    // placed in the window, so they are worked out again once it is there and whenever the
    // window's width changes.
    const double r = ratio(this);
    // Lets resizeEvent call this on each resize at little cost, since an unchanged ratio ends
    // here.
    if (r == _scale) return;
    _scale = r;
    const bool tv = ui::isTv();
    // The TV's design sizes are twice the desktop's, times the size ratio.
    const double k = tv ? 2 * r : 1;
    // With a ratio of 0.5 the TV side margin is 24 and k is 1, so a title is 16 px; with a ratio
    // of 1 they are 48, 2 and 32 px.
    const int side = tv ? int(48 * r) : 16;
    _bottomLayout->setContentsMargins(side, tv ? int(48 * r) : 40, side, tv ? int(24 * r) : 8);
    auto setPx = [](QLabel* l, double px) {
        QFont f = l->font();
        // setPixelSize takes only sizes above 0, and a very narrow window could cut the size down
        // to 0.
        f.setPixelSize(std::max(1, int(px)));
        l->setFont(f);
    };
    setPx(_titleLabel, 16 * k);
    setPx(_rangeLabel, 12 * k);
    setPx(_positionText, 13 * k);
    setPx(_dragLabel, 13 * k);
    setPx(_behind, 13 * k);
    // The header holds the back-to-live symbol and the viewer count, both drawn at k.
    _liveHeader->setFixedHeight(int(32 * k));
    static_cast<WindowButton*>(_backToLive)->setButtonSize(QSize(int(72 * k), int(28 * k)));
    _slider->setFixedHeight(int(28 * k));
    _settingsBar->layout()->setSpacing(tv ? int(24 * r) : 4);
    // Sizes the children work out themselves (buttons, the viewer count) are asked again.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    // An open menu is made again, because its contents were built at the old scale.
    if (_menuState != MenuState::none) _rebuildMenu();
}

MenuTextButton* PlayerControlsBar::menuButton(BottomSetting which) const {
    // Holds setting, chapter and info. For like and rec the answer is null, because their widgets
    // are supplied from outside.
    return _menuButtons.value(which);
}

FocusNode* PlayerControlsBar::bottomSettingNode(BottomSetting which) const {
    return _nodes.value(which);
}

void PlayerControlsBar::setMiniPlayer(bool mini) {
    _mini = mini;
    rebuild();
}

void PlayerControlsBar::setWindowFullScreen(bool fullScreen) {
    _windowFullScreen = fullScreen;
    rebuild();
}

void PlayerControlsBar::setProgrammeTexts(const ProgrammeTexts& texts) {
    _texts = texts;
    // The menu goes first so that the layout at the end of rebuild measures the panel with the new
    // texts in it.
    if (_menuState == MenuState::program) _rebuildMenu();
    rebuild();
}

void PlayerControlsBar::setRecordingThisProgramme(bool recording) {
    _recordingThisProgramme = recording;
    rebuild();
}

// Replaces what a slot holds; null just empties it. The widget that was there is scheduled for
// deletion, so callers must not keep using it, and must not hand in the same widget a second time,
// as it would be deleted as well.
static void putInSlot(QWidget* slot, QWidget* w) {
    clearLayout(slot->layout());
    if (w) slot->layout()->addWidget(w);
}

void PlayerControlsBar::setLikeWidget(QWidget* w) {
    putInSlot(_likeSlot, w);
    if (w) _nodes.value(BottomSetting::like)->attach(w);
}
void PlayerControlsBar::setRecordWidget(QWidget* w) {
    putInSlot(_recSlot, w);
    if (w) _nodes.value(BottomSetting::rec)->attach(w);
}
void PlayerControlsBar::setVolumeWidget(QWidget* w) { putInSlot(_volumeSlot, w); }

// Switches the open menu; MenuState::none closes it. The menu is made before rebuild so that its
// height counts in the layout, and the hiding timer is asked for last, once the new state is on
// screen.
void PlayerControlsBar::setMenuState(MenuState state) {
    _menuState = state;
    // Those who share the state hear it before the new menu lays anything out.
    emit menuStateChanged(state);
    _rebuildMenu();
    rebuild();
    if (_hooks.scheduleAutoHide) _hooks.scheduleAutoHide();
}

void PlayerControlsBar::resetForNewSession() {
    // Resets the bar's own record of the speed, which the settings entry and the speed sheet show.
    // Nothing is sent to the playback here.
    _playbackSpeed = 1.0;
    if (_menuState == MenuState::setting) _rebuildMenu();
    rebuild();
}

int PlayerControlsBar::bottomPanelHeight() const { return _bottom->height(); }

qint64 PlayerControlsBar::_behindEdgeMs() const {
    if (!_seek) return 0;
    // Taking the smaller of edge and target keeps a target past the edge from counting as a
    // distance: an edge of 100000 with a target of 70000 gives 30000, with a target of 105000 it
    // gives 0.
    return std::max<qint64>(
        0, _seek->liveWindowEndMs() - std::min(_seek->liveWindowEndMs(), _seek->liveTargetMs()));
}

// Sets everything from the present state rather than from what changed, so it may be called at any
// time after _build, and more than once without harm.
void PlayerControlsBar::rebuild() {
    const bool tv = ui::isTv();
    const bool live = _isLive();
    const StreamKind kind = streamKind();
    const bool hasController = _playback && _playback->hasController();
    const bool noMenu = _menuState == MenuState::none;

    _topLeft->setVisible(!tv);
    _miniButton->setVisible(!_mini);
    // A hook replaces the built-in rule entirely. Without it the mini player needs an initialized,
    // playing stream that is not being tuned.
    if (_hooks.canPressMiniPip)
        _miniButton->setEnabled(_hooks.canPressMiniPip());
    else
        _miniButton->setEnabled(hasController && _playback->isInitialized() &&
                                !_playback->isTuning() && _playback->isPlaying());
    _volumeSlot->setVisible(ui::isDesktop() && !_mini);
    _topRight->setVisible(!tv && !_mini);
    _leaveFullScreen->setVisible(ui::isDesktop() && _windowFullScreen);

    _programLabel->setVisible(!_dragging && noMenu);
    _titleLabel->setText(_texts.title);
    _rangeLabel->setText(live ? _texts.shortRange : _texts.range);
    _positionRow->setVisible(!live && !_dragging);
    _chip->setVisible(kind == StreamKind::highlight);
    // Asks the seek state and not kind, which says highlight for a growing recording played with
    // highlights.
    const bool chaseRow = !live && _seek && _seek->isChaseVod();
    _recCount->setVisible(chaseRow);
    if (chaseRow) {
        // The count may be missing, and this row then shows "-". The live header puts 0 in its
        // place.
        const auto count =
            viewerCountOf(_scope.read(dovPresentProgramsUnifiedRankingProvider).value(),
                          _playback ? _playback->currentItem() : QVariantMap{});
        _recCount->set(count, true);
    }
    _liveGap->setVisible(hasController && live);
    _dragLabel->setVisible(hasController && _dragging);
    _liveHeader->setVisible(hasController && live && !_dragging);
    _slider->setVisible(hasController);
    _settingsBar->setVisible(!_dragging);
    _recSlot->setVisible(live);
    _menuButtons.value(BottomSetting::chapter)->setVisible(!live);
    for (auto it = _menuButtons.begin(); it != _menuButtons.end(); ++it)
        it.value()->setSelected(it.value()->state() == _menuState);
    // Whether programme details can be opened depends on the time and on how far behind the edge
    // the viewer is, so it is worked out again on each rebuild.
    _menuButtons.value(BottomSetting::info)
        ->setMenuEnabled(
            programInfoEnabled(live, hasController, _texts.startMs, _now(), _behindEdgeMs()));
    // like and rec are menu states without a menu of their own, so the area stays closed for them.
    _menuArea->setVisible(!noMenu && _menuState != MenuState::like && _menuState != MenuState::rec);

    auto* centre = static_cast<CenterButton*>(_center);
    const bool playing = hasController && _playback->isPlaying();
    // The TV edition shows the present state, with pause bars while stopped, and otherwise keeps
    // the button there but unpainted. The desktop shows what a press will do, with pause bars
    // while playing, and hides the button when a menu is open.
    if (tv) {
        centre->setVisible(!_dragging);
        centre->setLook(!playing && noMenu ? CenterButton::Look::pause
                                           : CenterButton::Look::nothing);
    } else {
        centre->setVisible(!_dragging && noMenu);
        centre->setLook(playing ? CenterButton::Look::pause : CenterButton::Look::play);
    }

    // Texts and visibility have to be final before the children are placed, because the panel's
    // height follows from them.
    _updatePositionTexts();
    _updateSlider();
    _updateLiveHeader();
    _layoutChildren();
}

void PlayerControlsBar::_updatePositionTexts() {
    if (!_seek) return;
    const bool live = _isLive();
    if (!live) {
        // Cut to whole seconds before formatting: 83.7 s is shown as 83000 ms, so the text does
        // not round up ahead of the playback.
        const qint64 shown = qint64(std::floor(_seek->vodDisplayedSec())) * 1000;
        const qint64 total =
            _seek->isChaseVod() ? _seek->recLenMs() : (_playback ? _playback->durationMs() : 0);
        _positionText->setText(QStringLiteral("%1<span style=\"color:#A2A4AA\"> / %2</span>")
                                   .arg(formatDuration(shown), formatDuration(total)));
    }
    if (_dragging) {
        QString text;
        if (live) {
            const qint64 window = liveWindowMs(_outside());
            // The slider's right end is now, so the offset is 0 or negative. With a window of
            // 3600000 and the handle at 3000000 it is -600000, ten minutes back. If the programme
            // began five minutes ago, that point lies before its start and the text gets the
            // "previous programme" line.
            const qint64 draggedOffset = qint64(_slider->value()) - window;
            if (_texts.startMs && _now() + draggedOffset <= *_texts.startMs)
                text = QStringLiteral("前の番組\n");
            // Uses the pending position, not the handle's, and is left out when nothing is
            // pending. In the example above it formats -600 seconds.
            if (const auto pending = _seek->livePendingSliderMs())
                text += formatHms(qint64(*pending - window) / 1000);
        } else {
            text = formatHms(qint64(std::floor(_seek->vodDisplayedSec())));
        }
        _dragLabel->setText(text);
    }
}

void PlayerControlsBar::_updateSlider() {
    if (!_seek) return;
    const ThemeData& theme = ui::themeOf(this);
    const StreamKind kind = streamKind();
    _slider->setLive(kind == StreamKind::live);
    switch (kind) {
        case StreamKind::live: {
            // The live scale has a fixed length that depends only on the connection kind, even
            // when less than that can be reached yet.
            const double window = double(liveWindowMs(_outside()));
            _slider->setRange(0, window);
            _slider->setValue(std::clamp(_seek->liveDisplayedSliderMs(), 0.0, window));
            LiveDvrMarkerSliderTrackShape shape;
            const double span = double(_seek->liveWindowEndMs() - _seek->liveWindowStartMs());
            // The share of the track that lies before the reachable part. With a window of 3600000
            // and a span of 900000 it is 0.75, so only the last quarter can be reached.
            shape.windowStart = 1 - span / window;
            // Marks where the programme began, as a fraction of the track. A start 15 minutes ago
            // in an hour's window gives 0.75; a start older than the window gives a value below 0.
            if (_texts.startMs)
                shape.markers = {(window - double(_now() - *_texts.startMs)) / window};
            _slider->setShape(shape, theme.colorScheme.primary, QColor(0xFFA2A4AAu));
            break;
        }
        case StreamKind::highlight:
        case StreamKind::chase:
        case StreamKind::recording: {
            // These three kinds share one path, so the growing recording is asked for separately:
            // its length comes from the seek state, not from the player's duration.
            const bool chase = _seek->isChaseVod();
            const double max =
                chase ? _seek->recMaxSec() : (_playback ? _playback->durationMs() / 1000.0 : 0);
            _slider->setRange(0, max);
            // Without a known duration max is 0 and the handle stays at 0. The test also keeps
            // std::clamp from getting an upper bound below its lower one.
            if (chase)
                _slider->setValue(_seek->vodDisplayedClampedSec());
            else
                _slider->setValue(max > 0 ? std::clamp(_seek->vodDisplayedSec(), 0.0, max) : 0);
            // With highlights on, the track shows the ranges that will be played; otherwise it
            // shows a mark at the start of each chapter.
            if (_highlight) {
                ChapterIntervalSliderTrackShape shape;
                shape.intervals = _seek->highlightRanges();
                _slider->setShape(shape, QColor(0xFFF09103u), QColor(0xFF595959u));
            } else {
                ChapterMarkerSliderTrackShape shape;
                shape.chapterStarts = _seek->chapterStartFractions();
                _slider->setShape(shape, theme.colorScheme.primary, QColor(0xFF595959u));
            }
            break;
        }
    }
}

void PlayerControlsBar::_updateLiveHeader() {
    // Also reached for recordings through the position signal, where there is no live header to
    // fill.
    if (!_seek || !_isLive()) return;
    const LiveHeaderModel m = liveHeaderModel(_seek->liveWindowStartMs(), _seek->liveWindowEndMs(),
                                              _seek->liveTargetMs(), _outside(), ui::isTv());
    _behind->setVisible(m.behindText.has_value());
    _behind->setText(m.behindText.value_or(QString()));
    _backToLive->setVisible(m.backToLive);
    // Kept for the click handler, so that a press jumps exactly as far as the icon on the button
    // says.
    _jumpBackSeconds = m.jumpBackSeconds;
    _jumpBackBtn->setVisible(m.jumpBackSeconds > 0);
    if (m.jumpBackSeconds > 0) {
        // There are two pictures: 120 seconds takes the two-minute one, and any other value above
        // 0 the five-minute one.
        static_cast<WindowButton*>(_jumpBackBtn)
            ->setIconPath(m.jumpBackSeconds == 120 ? QStringLiteral("icons/bt_to2minutes.svg")
                                                   : QStringLiteral("icons/bt_to5minutes.svg"));
    }
    const auto count = viewerCountOf(_scope.read(dovPresentProgramsUnifiedRankingProvider).value(),
                                     _playback ? _playback->currentItem() : QVariantMap{});
    _liveCount->set(count.value_or(0), _recordingThisProgramme);
}

// Places the top-level children by hand, since they overlap the video and are not in a common
// layout. It depends on the visibility and texts that rebuild has set.
void PlayerControlsBar::_layoutChildren() {
    const int w = width(), h = height();
    _topLeft->adjustSize();
    _topLeft->move(0, 0);
    _topRight->adjustSize();
    _topRight->move(w - _topRight->width(), 0);
    // Makes the layout take in rows that were just shown or hidden; otherwise the height read
    // below could be the old one.
    _bottomLayout->activate();
    const int ph = _bottomLayout->hasHeightForWidth() ? _bottomLayout->totalHeightForWidth(w)
                                                      : _bottomLayout->totalSizeHint().height();
    // A panel taller than the bar is cut to the bar's height, so its top never lies above the
    // bar's.
    const int panelH = std::min(h, ph);
    _bottom->setGeometry(0, h - panelH, w, panelH);
    // Sent only on a real change, because this function runs on each rebuild and listeners would
    // otherwise be called without need.
    if (panelH != _lastPanelHeight) {
        _lastPanelHeight = panelH;
        emit bottomPanelHeightChanged(panelH);
    }
    if (_fitSwitch) {
        // Above the panel at its right; in portrait it belongs to the panel only while the
        // programme menu shows its long description, else it stands under a 16:9 box.
        const bool portrait = w <= h;
        const bool inPanel = !portrait || (_menuState == MenuState::program && _showLongDesc);
        const bool show = _scope.read(showFitScreenSwitchProvider).value() && !_dragging;
        _fitSwitch->setVisible(show);
        const QSize s = _fitSwitch->sizeHint();
        if (inPanel) {
            _fitSwitch->setGeometry(w - s.width() - 8, h - panelH - s.height(), s.width(),
                                    s.height());
        } else {
            // With a bar of 720 x 1280 the box is 405 high and centred, so its bottom edge is at
            // 842, and the switch's lower edge is set there.
            const int boxH = w * 9 / 16;
            const int boxBottom = (h + boxH) / 2;
            _fitSwitch->setGeometry(w - s.width() - 8, boxBottom - s.height(), s.width(),
                                    s.height());
        }
        _fitSwitch->raise();
    }
    const int size = ui::isTv() ? int(96 * ratio(this)) : 72;
    double cy = h / 2.0;
    // Moves the button's middle up when the panel grows, keeping it at least 32 px above the
    // panel. With a height of 720, a panel of 400 moves it from 360 to 288, while a panel of 200
    // leaves it at 360.
    if (h > 0 && panelH > 0) cy = std::min(h / 2.0, double(h - panelH - 32));
    // Keeps the whole button inside the bar. The inner max is for a bar lower than the button:
    // without it the upper bound could fall below the lower one, which std::clamp does not allow.
    cy = std::clamp(cy, size / 2.0, std::max(size / 2.0, h - size / 2.0));
    const QRect target((w - size) / 2, int(cy - size / 2.0), size, size);
    if (!_centerPlaced || !_center->isVisible() || _center->size() != target.size()) {
        // The first place, or hidden: no movement to show.
        if (_centerMove) _centerMove->stop();
        // Any running move is stopped first, as it would otherwise overwrite this geometry on its
        // next step.
        _center->setGeometry(target);
        _centerPlaced = true;
    } else if (target != _center->geometry() &&
               (!_centerMove || _centerMove->endValue().toRect() != target ||
                _centerMove->state() != QAbstractAnimation::Running)) {
        if (!_centerMove) {
            _centerMove = new QPropertyAnimation(_center, "geometry", this);
            _centerMove->setDuration(150);
            _centerMove->setEasingCurve(QEasingCurve::OutCubic);
        }
        // Starts from where the button is now, so a target that changes halfway does not make it
        // jump. A move already running to the same target does not come here; restarting it on
        // each rebuild would keep it from finishing in time.
        _centerMove->stop();
        _centerMove->setStartValue(_center->geometry());
        _centerMove->setEndValue(target);
        _centerMove->start();
    }
    // Raised after the fit-screen switch, so the centre button ends up on top.
    _center->raise();
}

void PlayerControlsBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The scale comes first because it changes the margins and fixed heights that the layout then
    // measures. The settings menu comes last, as it needs the width its area has just been given.
    _applyScale();
    _layoutChildren();
    if (_settingsMenu)
        _settingsMenu->relayout(_menuArea->width() > 0 ? _menuArea->width() : width());
}

// ---- menus -------------------------------------------------------------------------------

void PlayerControlsBar::_rebuildMenu() {
    // The old menu may still be handling the press that led here, so clearLayout only schedules
    // its deletion. The three pointers are cleared at once so that nothing uses a menu that is on
    // its way out.
    clearLayout(_menuLayout);
    _settingsMenu = nullptr;
    _programMenu = nullptr;
    _chapterMenu = nullptr;
    QPointer<PlayerControlsBar> self(this);
    switch (_menuState) {
        case MenuState::setting: {
            const bool live = _isLive();
            const int audio = _playback ? _playback->audioTrackIndex() : 0;
            QList<SettingsMenu::Entry> entries;
            if (live) {
                // The numbers are what _pressSetting receives. Live and recorded streams number
                // their entries differently, so an entry added or moved here has to be changed
                // there as well.
                entries = {
                    {0, qualityEntryLabel(_outside()) + QStringLiteral(": ") +
                            qualityName(_qualityIndex)},
                    {1, QStringLiteral("字幕: ") + subtitleModeLabel(_subtitleMode)},
                    {2, QStringLiteral("文字スーパー: ") + subtitleModeLabel(_textsuperMode)},
                    {3, QStringLiteral("音声 : ") + audioTrackName(audio)}};
            } else {
                entries = {
                    {0, speedEntryLabel(_playbackSpeed)},
                    {1, highlightEntryLabel(_highlight)},
                    {2, QStringLiteral("字幕: ") + subtitleModeLabel(_subtitleMode)},
                    {3, QStringLiteral("文字スーパー: ") + subtitleModeLabel(_textsuperMode)},
                    {4, QStringLiteral("音声 : ") + audioTrackName(audio)}};
            }
            SettingsMenu::Hooks h;
            h.press = [self](int node) {
                if (self) self->_pressSetting(node);
            };
            h.focusSetting = [self] {
                if (self)
                    self->_menuButtons.value(BottomSetting::setting)
                        ->setFocus(Qt::OtherFocusReason);
            };
            h.noteActivity = [self] {
                if (self) self->_note();
            };
            _settingsMenu = new SettingsMenu(live, entries, h, _menuArea);
            // The new menu has not been laid out yet, so its width is worked out from the bar's
            // own, less the panel's side margins, and kept at 1 or more.
            _settingsMenu->relayout(std::max(1, width() - _bottomLayout->contentsMargins().left() -
                                                    _bottomLayout->contentsMargins().right()));
            _menuLayout->addWidget(_settingsMenu);
            break;
        }
        case MenuState::program: {
            _programMenu = new ProgramMenu(_texts, _showLongDesc, _menuArea);
            // The long description changes the menu's height, so the panel, the fit-screen switch
            // and the centre button all need new places.
            _programMenu->toggled = [self] {
                if (self) self->_layoutChildren();
            };
            _programMenu->focusInfoButton = [self] {
                if (self)
                    self->_menuButtons.value(BottomSetting::info)->setFocus(Qt::OtherFocusReason);
            };
            _menuLayout->addWidget(_programMenu);
            break;
        }
        case MenuState::chapter: {
            ChapterMenu::Hooks h;
            h.seek = [self](double seconds) {
                if (self && self->_seek) self->_seek->seekVodFromUi(seconds);
            };
            h.focusSetting = [self] {
                if (self)
                    self->_menuButtons.value(BottomSetting::setting)
                        ->setFocus(Qt::OtherFocusReason);
            };
            h.sign = _hooks.signThumbnail;
            // The menu may ask after the seek state is gone; it then gets no future at all, rather
            // than one that never ends.
            h.fetch = [self](int i) -> std::optional<Future<std::optional<QByteArray>>> {
                if (!self || !self->_seek) return std::nullopt;
                return self->_seek->chapterThumbnail(i);
            };
            const QString uri =
                _playback ? _playback->currentItem().value(QStringLiteral("target_uri")).toString()
                          : QString();
            // The chapters are read now, so the menu shows them as they were when it was made. The
            // thumbnail cache belongs to the bar and so outlives each menu, which lets a reopened
            // menu use it again.
            _chapterMenu = new ChapterMenu(
                _seek ? _seek->chapters() : QList<ChapterCue>{},
                _seek ? _seek->chapterThumbnails() : QStringList{},
                uri.isEmpty() ? _scope.read(videoInfoProvider).value().videoUrl : uri, *_thumbs, h,
                _menuArea);
            _menuLayout->addWidget(_chapterMenu);
            break;
        }
        case MenuState::episode: {
            auto* l = makeLabel(QStringLiteral("エピソード"), 14, 500, QStringLiteral("white"),
                                _menuArea);
            l->setAlignment(Qt::AlignCenter);
            _menuLayout->addWidget(l);
            break;
        }
        case MenuState::none:
        case MenuState::like:
        case MenuState::rec:
            break;
    }
}

// Opens the sheet for a settings entry. The numbers are those given to the entries in
// _rebuildMenu; a number without a case does nothing.
void PlayerControlsBar::_pressSetting(int node) {
    if (_isLive()) {
        switch (node) {
            case 0:
                showVideoQualityActionSheet();
                return;
            case 1:
                showSubtitleActionSheet();
                return;
            case 2:
                showTextSuperActionSheet();
                return;
            case 3:
                showAudioEsActionSheet();
                return;
        }
        return;
    }
    switch (node) {
        case 0:
            showPlaybackSpeedActionSheet();
            return;
        case 1:
            showHighlighPlaybackActionSheet();
            return;
        case 2:
            showSubtitleActionSheet();
            return;
        case 3:
            showTextSuperActionSheet();
            return;
        case 4:
            showAudioEsActionSheet();
            return;
    }
}

// ---- sheets ------------------------------------------------------------------------------

void PlayerControlsBar::_openSheet(ActionSheet::Options options, std::function<void(int)> choose) {
    // At most one sheet is kept open: the earlier one is closed before its pointer is replaced.
    if (_sheet) _sheet->close();
    _sheet = new ActionSheet(this, std::move(options), std::move(choose));
}

void PlayerControlsBar::showVideoQualityActionSheet() {
    const bool outside = _outside();
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    const double h = window()->height();
    // The order has to follow the indexes of QualityConverter, because the chosen row is used as
    // the quality index. The last name is offered only on an outside connection.
    const QStringList names{QStringLiteral("プレミアム"), QStringLiteral("スタンダード"),
                            QStringLiteral("ライト"), QStringLiteral("エコ")};
    const int rows = outside ? 4 : 3;
    ActionSheet::Options options;
    options.title = outside ? QStringLiteral("画質（宅外）") : QStringLiteral("画質");
    for (int i = 0; i < rows; ++i) options.rows.append({names[i], i == _qualityIndex});
    options.height = qualitySheetHeight(h, rows);
    options.autoFocusRow = 0;
    QPointer<PlayerControlsBar> self(this);
    // The connection kind is captured with the sheet, so the choice is stored for the kind named
    // in its title even if the connection changes while it is open.
    _openSheet(options, [self, outside, info](int index) {
        if (!self) return;
        // 1, 2: the index, and the quality stored for this connection kind.
        self->_qualityIndex = index;
        const auto quality = QualityConverter::qualityForIndex(index);
        AppPreferences::instance().setInt(qualityPreferenceKey(outside), int(quality));
        // 3: the stream again with what was playing when the sheet opened; the tune reads
        // the stored quality.
        if (self->_playback) self->_playback->restart(info);
        // 4, 5.
        if (self->_sheet) self->_sheet->close();
        if (self->_hooks.toggleControls) self->_hooks.toggleControls();
        self->_rebuildMenu();
        self->rebuild();
    });
}

void PlayerControlsBar::showAudioEsActionSheet() {
    const int selected = _playback ? _playback->audioTrackIndex() : 0;
    ActionSheet::Options options;
    options.title = QStringLiteral("音声");
    // Track 1 is the second audio; any other index marks the first row, so one row is marked in
    // each case.
    options.rows = {{QStringLiteral("第１音声"), selected != 1},
                    {QStringLiteral("第２音声"), selected == 1}};
    options.height = audioSheetHeight(window()->height());
    options.autoFocusRow = selected == 1 ? 1 : 0;
    QPointer<PlayerControlsBar> self(this);
    _openSheet(options, [self](int index) {
        if (!self || !self->_playback) return;
        const auto id = self->_playback->playerId();
        // Without a player there is nothing to switch; the sheet stays.
        if (!self->_playback->hasController() || !id) return;
        // The answer comes later, when another sheet may be open or the bar may be gone, so this
        // very sheet is remembered and only it is closed.
        QPointer<ActionSheet> sheet = self->_sheet;
        self->_playback->setAudioTrack(*id, index).then([self, sheet](int code) {
            // A code other than 0 is logged, but the sheet closes all the same and the menu shows
            // the track the playback then reports.
            if (code != 0)
                Logger::e(QStringLiteral("set_audio_track answered %1").arg(code), kCategory);
            if (sheet) sheet->close();
            if (self && self->_menuState == MenuState::setting) self->_rebuildMenu();
        });
    });
}

void PlayerControlsBar::_chooseSubtitle(bool textsuper, SubtitleMode mode) {
    // A reference to the field in question, so the comparison and the assignment below serve both
    // settings. Choosing the mode already set writes nothing and leaves the captions alone.
    SubtitleMode& current = textsuper ? _textsuperMode : _subtitleMode;
    if (mode == current) return;
    current = mode;
    if (textsuper)
        setTextsuperModeToSP(mode);
    else
        setSubtitleModeToSP(mode);
    // Both the hook and what it returns may be missing. The modes are passed as a pair, the
    // unchanged one included, and have to be set before they are applied to the engine.
    if (CaptionSetup* c = _hooks.captions ? _hooks.captions() : nullptr) {
        c->setModes(_subtitleMode, _textsuperMode);
        c->applySettingsToEngine();
    }
    if (_menuState == MenuState::setting) _rebuildMenu();
}

void PlayerControlsBar::showSubtitleActionSheet() {
    ActionSheet::Options options;
    options.title = QStringLiteral("字幕");
    for (SubtitleMode m : {SubtitleMode::off, SubtitleMode::lang1, SubtitleMode::lang2})
        options.rows.append({subtitleModeLabel(m), m == _subtitleMode});
    options.height = subtitleSheetHeight(window()->height());
    // The row number and the mode are converted into each other, here and in the choice below.
    // This needs the rows in the order of the enum's values, starting at 0.
    options.autoFocusRow = int(_subtitleMode);
    QPointer<PlayerControlsBar> self(this);
    _openSheet(options, [self](int row) {
        if (!self) return;
        self->_chooseSubtitle(false, SubtitleMode(row));
        if (self->_sheet) self->_sheet->close();
    });
}

void PlayerControlsBar::showTextSuperActionSheet() {
    ActionSheet::Options options;
    options.title = QStringLiteral("文字スーパー");
    for (SubtitleMode m : {SubtitleMode::off, SubtitleMode::lang1, SubtitleMode::lang2})
        options.rows.append({subtitleModeLabel(m), m == _textsuperMode});
    options.height = subtitleSheetHeight(window()->height());
    options.autoFocusRow = int(_textsuperMode);
    QPointer<PlayerControlsBar> self(this);
    _openSheet(options, [self](int row) {
        if (!self) return;
        // true picks the superimposed text instead of the subtitles; the rest works as in
        // showSubtitleActionSheet.
        self->_chooseSubtitle(true, SubtitleMode(row));
        if (self->_sheet) self->_sheet->close();
    });
}

// The speed is remembered even without a controller. The caption bridge is told as well, so that
// captions keep pace with the picture.
void PlayerControlsBar::changePlaybackSpeed(double speed) {
    _playbackSpeed = speed;
    if (_playback && _playback->hasController()) _playback->setPlaybackSpeed(speed);
    if (CaptionSetup* c = _hooks.captions ? _hooks.captions() : nullptr) {
        if (c->bridge()) c->bridge()->setPlaybackSpeed(speed);
    }
    if (_menuState == MenuState::setting) _rebuildMenu();
    rebuild();
}

void PlayerControlsBar::showPlaybackSpeedActionSheet() {
    const QList<double> speeds{0.5, 1.0, 1.5, 2.0};
    ActionSheet::Options options;
    options.title = QStringLiteral("再生速度");
    options.headerHeight = 44;
    options.dividers = false;
    int selected = -1;
    for (int i = 0; i < speeds.size(); ++i) {
        options.rows.append({QString::number(speeds[i], 'f', 1), speeds[i] == _playbackSpeed});
        // Comparing for equality works here because 0.5, 1.0, 1.5 and 2.0 are exact as doubles. At
        // any other speed no row is marked and the sheet keeps its default focus.
        if (speeds[i] == _playbackSpeed) selected = i;
    }
    options.height = speedSheetHeight(window()->height());
    if (selected >= 0) options.autoFocusRow = selected;
    QPointer<PlayerControlsBar> self(this);
    _openSheet(options, [self, speeds](int row) {
        if (!self) return;
        if (self->_sheet) self->_sheet->close();
        self->changePlaybackSpeed(speeds[row]);
    });
}

void PlayerControlsBar::showHighlighPlaybackActionSheet() {
    ActionSheet::Options options;
    options.title = QStringLiteral("ハイライト再生");
    options.headerHeight = 44;
    options.dividers = false;
    options.rows = {{QStringLiteral("オン"), _highlight}, {QStringLiteral("オフ"), !_highlight}};
    options.height = highlightSheetHeight(window()->height());
    options.autoFocusRow = _highlight ? 0 : 1;
    QPointer<PlayerControlsBar> self(this);
    _openSheet(options, [self](int row) {
        if (!self) return;
        // Row 0 is "on". The seek state is told before the rebuild, which reads the highlight
        // ranges from it to draw the slider.
        self->_highlight = row == 0;
        if (self->_seek) self->_seek->setHighlightPlayback(self->_highlight);
        if (self->_menuState == MenuState::setting) self->_rebuildMenu();
        self->rebuild();
        if (self->_sheet) self->_sheet->close();
    });
}

// ---- play, pause and jumps ---------------------------------------------------------------

void PlayerControlsBar::togglePlay(bool desktopPath) {
    // Without a controller nothing changes, the shared playing flag included.
    if (!_playback || !_playback->hasController()) return;
    auto& playing = _scope.read(isVideoPlayingProvider);
    if (_playback->isPlaying()) {
        playing.set(false);
        _playback->pause();
        // On the desktop path the pause is also recorded for the background, and the resume below
        // takes it back; the TV edition passes false and skips both.
        if (desktopPath) _playback->setPauseInBackground(true);
    } else {
        playing.set(true);
        _playback->resume(_isLive());
        if (desktopPath) _playback->setPauseInBackground(false);
    }
    rebuild();
}

void PlayerControlsBar::_nativeSeek(int playerId, qint64 targetMs) {
    if (!_seek) return;
    // The seek state can be destroyed before the answer arrives, so the later steps hold a guarded
    // pointer and test it.
    QPointer<SeekPositions> seek = _seek;
    // Paired with onTaskFinish in the last step, which runs after success, failure or timeout, so
    // a started task does not stay open when a seek fails.
    seek->onTaskStart();
    withTimeout(seek->nativeSeekTo(playerId, targetMs), 5000, seek)
        .onError([](std::exception_ptr e) {
            QString what = QStringLiteral("unknown error");
            try {
                // Rethrowing is the way to get at the message inside an exception_ptr. Anything
                // not derived from std::exception keeps the text "unknown error".
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                what = QString::fromUtf8(x.what());
            } catch (...) {
            }
            Logger::e(QStringLiteral("live seek failed"), kCategory, what);
        })
        .finally([seek] {
            if (seek) seek->onTaskFinish();
        });
}

void PlayerControlsBar::jumpBack(int seconds) {
    if (!_playback || !_seek) return;
    // True means the seek state has taken the jump itself, so only the display is refreshed and no
    // native seek is sent.
    if (_seek->jumpLiveBack(seconds)) {
        rebuild();
        return;
    }
    const auto id = _playback->playerId();
    if (!id) return;
    // The captions on screen belong to the old position, so the bridge is told before the jump.
    if (CaptionSetup* c = _hooks.captions ? _hooks.captions() : nullptr) {
        if (c->bridge()) c->bridge()->notifyContentChanged();
    }
    const qint64 target =
        jumpBackTarget(_seek->liveWindowStartMs(), _seek->liveWindowEndMs(), seconds);
    // Set before the seek starts, so the handle goes to the new place at once instead of waiting
    // for the player's answer.
    _seek->setLivePending(_seek->liveSliderMsFromTargetMs(target));
    rebuild();
    _nativeSeek(*id, target);
}

void PlayerControlsBar::jumpToLive() {
    if (!_playback || !_seek) return;
    if (_seek->jumpToLive()) {
        rebuild();
        return;
    }
    const auto id = _playback->playerId();
    if (!id) return;
    if (CaptionSetup* c = _hooks.captions ? _hooks.captions() : nullptr) {
        if (c->bridge()) c->bridge()->notifyContentChanged();
    }
    const qint64 target = _seek->liveWindowEndMs();
    const double window = double(liveWindowMs(_outside()));
    // The target is the window's end, so the difference is 0 and the handle goes to the far right:
    // a window of 3600000 gives a pending value of 3600000.
    _seek->setLivePending(
        std::clamp(window + double(target - _seek->liveWindowEndMs()), 0.0, window));
    // The target and, after the rebuild, the position are set to the edge ahead of the native
    // seek, so the bar already counts as live while the player is still on its way.
    _seek->setLiveTarget(target);
    rebuild();
    _seek->setPositionMs(target);
    _nativeSeek(*id, target);
}

}  // namespace korvane
