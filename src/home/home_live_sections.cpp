/*
 * Draws the home feed's live part: the large hot-trend card, the two scrolling rows of live cards,
 * and the view shown when offline. The live sections share a base that listens to the connection
 * and tuner states and answers a change by starting a zero-delay timer, whose timeout calls
 * rebuild(). A rebuild reads the providers afresh, throws away the old child widgets and makes new
 * ones, so nothing may hold on to a card across it. While the first connection is being made,
 * pulsing placeholders stand in for titles and cards. Sizes are multiplied by a ratio on a TV and
 * are fixed pixels elsewhere.
 */
#include "home/home_live_sections.h"

#include "app/themes.h"
#include "connection/connection_providers.h"
#include "store/channels/home_live_channel_list.h"
#include "tuner/tuner_providers.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane::home {

using store::HomeLiveChannelProviderArg;

namespace {

// Off the TV the ratio is 1.0, so an expression that multiplies by it keeps its plain pixel value
// there.
double ratioOf(const QWidget* w) { return ui::isTv() ? ui::sizeRatio(w) : 1.0; }

// The fixed size keeps the layout the same even if the picture comes out empty. The asset path
// becomes the object name, so the label can be looked up by the picture it shows.
QLabel* svgLabel(const QString& asset, QSize size, QWidget* parent) {
    auto* l = new QLabel(parent);
    const QPixmap pm = ui::svgPixmap(ui::assetFile(asset), size);
    l->setPixmap(pm);
    l->setFixedSize(size);
    l->setObjectName(asset);
    return l;
}

// The colour goes through the palette's WindowText role, which QLabel draws plain text with, so no
// style sheet is needed.
QLabel* textLabel(const QString& text, int px, QColor color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Medium);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Empties the layout but leaves the layout itself alive. The widgets go by deleteLater(), so they
// remain children of their parent until the event loop runs again, and a findChildren() made
// before that still meets them.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            clearLayout(l);
            l->deleteLater();
        }
        delete item;
    }
}

// The outlined "show all" button of the BS/CS row.
class ShowAllButton final : public ui::InteractiveButton {
  public:
    ShowAllButton(QSize size, QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
          _size(size) {
        setObjectName(QStringLiteral("showAllChannels"));
        setText(QStringLiteral("すべてのチャンネルを\n表示する"));
        setFixedSize(size);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = isFocused() ? 1.05 : 1.0;
        // Moving the origin to the centre, scaling and moving back makes the focused button grow
        // evenly on all sides instead of away from its top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(QPen(QColor(255, 255, 255, isHovered() ? 200 : 110), 1));
        // The half-pixel inset puts the centre of the one-pixel pen in the middle of the border
        // pixels; on whole coordinates the antialiased line would smear over two rows.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    QSize _size;
};

}  // namespace

// ---------------------------------------------------------------------------------------

VideoBackground::VideoBackground(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent() has to cover the whole area
    // itself. Both of its branches span the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Rebuilds call this every time, and the early return spares them loading the same picture again.
// The path is stored before the load, so a picture that failed to load is not tried again until
// another path has been set; paintEvent() draws its gradient meanwhile.
void VideoBackground::setPicture(const QString& assetPath) {
    if (assetPath == _path) return;
    _path = assetPath;
    _pixmap = QPixmap(ui::assetFile(assetPath));
    update();
}

void VideoBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_pixmap.isNull()) {
        // The picture is scaled to cover the widget and centred, and what sticks out is clipped.
        // For example, 1600 x 900 in a widget of 1200 x 421 becomes 1200 x 675 and is drawn from y
        // = (421 - 675) / 2 = -127.
        QSizeF s = _pixmap.size();
        s.scale(size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(
            QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()),
            _pixmap, QRectF(_pixmap.rect()));
        return;
    }
    // No reader for the picture's format here: a gradient of the section's own colours.
    const bool hot = _path.contains(QLatin1String("HOT_TREND"));
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0.0, hot ? QColor(0x5A, 0x10, 0x2A) : QColor(0x1C, 0x17, 0x3A));
    g.setColorAt(0.55, hot ? QColor(0x2A, 0x0B, 0x25) : QColor(0x12, 0x10, 0x24));
    g.setColorAt(1.0, QColor(0x08, 0x08, 0x0C));
    p.fillRect(rect(), g);
    // The glow fades to full transparency at its radius, so it can be filled over the whole
    // rectangle without hiding the gradient below. At 1200 x 421 its centre is about (936, 84) and
    // its radius 540.
    QRadialGradient glow(width() * 0.78, height() * 0.2, width() * 0.45);
    glow.setColorAt(0, hot ? QColor(255, 80, 120, 70) : QColor(140, 110, 255, 60));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), glow);
}

// ---------------------------------------------------------------------------------------

ConnectionStateCardItem::ConnectionStateCardItem(int width, int height, QWidget* parent)
    : QWidget(parent), _size(width, height) {
    setFixedSize(_size);
    setObjectName(QStringLiteral("ConnectionStateCardItem"));
    _sweep.setStartValue(0.0);
    _sweep.setEndValue(1.0);
    _sweep.setDuration(1500);
    // A loop count of -1 repeats without end, so the sweep runs until the placeholder is
    // destroyed.
    _sweep.setLoopCount(-1);
    connect(&_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _phase = v.toDouble();
        update();
    });
    _sweep.start();
}

void ConnectionStateCardItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The opacity applies to both fills below, which add up: away from the band the result is 1 -
    // 0.85 x 0.85, about 28 percent white over whatever lies behind.
    p.setOpacity(0.15);
    // The highlight band moves from beyond the left edge to beyond the right one.
    const double w = width();
    // For a width of 200, x runs from -200 through 0 to 200, and the middle of the band from -100
    // through 100 to 300. At both ends the band lies outside the widget and the gradient's white
    // end colour fills it, so the jump back to the start is not seen.
    const double x = -w + _phase * 2 * w;
    QLinearGradient g(x, 0, x + w, 0);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(0.35, Qt::white);
    g.setColorAt(0.5, QColor::fromRgba(0xFF7A7882));
    g.setColorAt(0.65, Qt::white);
    g.setColorAt(1.0, Qt::white);
    p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), g);
}

// ---------------------------------------------------------------------------------------

LiveSectionBase::LiveSectionBase(LiveCardContext context, QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)) {
    // Starting a running timer only restarts it, so several changes in one turn of the event loop
    // lead to one rebuild. It also runs after the signal that asked for it has returned. The base
    // does not call rebuild() here: the derived constructors do so last, when the widgets it fills
    // exist.
    _rebuildSoon.setSingleShot(true);
    _rebuildSoon.setInterval(0);
    connect(&_rebuildSoon, &QTimer::timeout, this, [this] { rebuild(); });
    connect(&_ctx.scope->read(connectingTunerStateProvider), &NotifierBase::changed, this,
            [this] { _scheduleRebuild(); });
    connect(&_ctx.scope->read(krConnectionStateProvider), &NotifierBase::changed, this,
            [this] { _scheduleRebuild(); });
}

void LiveSectionBase::_scheduleRebuild() { _rebuildSoon.start(); }

bool LiveSectionBase::firstConnecting() const {
    return _ctx.scope->read(connectingTunerStateProvider).value() ==
           ConnectingTunerState::initialConnection;
}

bool LiveSectionBase::tunerless() const {
    return isTunerlessMode(_ctx.scope->read(krConnectionStateProvider).value());
}

// Searches the whole widget tree. Right after a hot-trend rebuild the outgoing card can still be
// among the results, as its deletion is deferred; the rows delete their old content at once.
QList<LiveItemCard*> LiveSectionBase::cards() const { return findChildren<LiveItemCard*>(); }

// ---------------------------------------------------------------------------------------

HomeSectionHotTrendLive::HomeSectionHotTrendLive(LiveCardContext context, QWidget* parent)
    : LiveSectionBase(std::move(context), parent) {
    setObjectName(QStringLiteral("HomeSectionHotTrendLive"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _bg = new VideoBackground(this);
    outer->addWidget(_bg);
    connect(&_ctx.scope->read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::tr),
            &NotifierBase::changed, this, [this] { _scheduleRebuild(); });
    connect(&_ctx.scope->read(videoInfoProvider), &NotifierBase::changed, this,
            [this] { _scheduleRebuild(); });
    rebuild();
}

// A width of 0 counts as 1280 and so as wide. On the desktop 56 pixels are taken off first, which
// puts the switch at 1008: 1007 - 56 = 951 is narrow, 1008 - 56 = 952 is wide. On other non-TV
// platforms it lies at 976.
bool HomeSectionHotTrendLive::isWideLayout() const {
    if (ui::isTv()) return true;
    const int w = width() > 0 ? width() : 1280;
    return ui::isDesktop() ? w - 56 >= 952 : w >= 976;
}

void HomeSectionHotTrendLive::resizeEvent(QResizeEvent* e) {
    LiveSectionBase::resizeEvent(e);
    // Compares with the layout last built, so resizing within one layout costs nothing. The
    // rebuild changes the section's fixed height and is therefore left to the timer instead of
    // running inside the resize event; the height does not affect the test, so this cannot loop.
    if (isWideLayout() != _builtWide) _scheduleRebuild();
}

void HomeSectionHotTrendLive::rebuild() {
    const auto list =
        _ctx.scope->read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::tr)
            .value();
    const bool first = firstConnecting();
    // The section shows just the head of the list; HomeSectionLiveRow drops that same entry from
    // its own row.
    const std::optional<store::HomeLiveChannel> entry =
        list.isEmpty() ? std::nullopt : std::optional(list.front());
    _trending = entry && entry->rankingInfo ? contentsTrending(*entry->rankingInfo)
                                            : ContentsTrending::nowHot;
    _bg->setPicture(bgImageUrl(first ? ContentsTrending::nowHot : _trending));
    const bool wide = isWideLayout();
    _builtWide = wide;
    const bool tv = ui::isTv();
    const double r = ratioOf(this);
    const QColor white = MyAppTheme::colorBTWhite(ui::themeOf(this));

    // The wide and narrow forms need different layout classes, and a widget accepts no second
    // layout while it has one. The old layout must therefore be emptied and deleted before the new
    // one is created on _bg.
    if (_bg->layout()) {
        clearLayout(_bg->layout());
        delete _bg->layout();
    }
    LiveCardInputs in;
    // With an empty list both fields stay unset, and the branches below then put in a blank box of
    // fixed size, so the title keeps its place.
    if (entry) {
        in.rankingInfo = entry->rankingInfo;
        in.channel = entry->channel;
    }
    in.isTunerlessMode = tunerless();

    if (wide) {
        auto* row = new QHBoxLayout(_bg);
        row->setContentsMargins(tv ? qRound(102 * r) : 0, tv ? qRound(81 * r) : 22 + 0,
                                tv ? qRound(240 * r) : 0, tv ? qRound(81 * r) : 52);
        row->setSpacing(tv ? 0 : 32);
        // Off the TV, stretches at both ends centre the title and card as a group. On a TV the
        // single stretch between them pushes the card to the right margin.
        if (!tv) row->addStretch();
        auto* title = new QWidget(_bg);
        title->setFixedSize(qRound(200 * r), qRound(170 * r));
        auto* tl = new QVBoxLayout(title);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(tv ? qRound(4 * r) : 6);
        tl->addStretch();
        if (first) {
            tl->addWidget(new ConnectionStateCardItem(tv ? qRound(200 * r) : 120,
                                                      tv ? qRound(170 * r) : 101, title));
        } else {
            tl->addWidget(svgLabel(sectionTitleImageWide(_trending),
                                   tv ? QSize(qRound(200 * r), qRound(152 * r)) : QSize(138, 104),
                                   title));
            tl->addWidget(
                textLabel(trendingCaption(_trending), qRound((tv ? 14 : 10) * r), white, title));
        }
        tl->addStretch();
        row->addWidget(title);
        if (tv) row->addStretch();
        if (first) {
            row->addWidget(new ConnectionStateCardItem(tv ? qRound(1200 * r) : 775,
                                                       tv ? qRound(398 * r) : 254, _bg));
        } else if (!in.channel && !in.rankingInfo) {
            auto* empty = new QWidget(_bg);
            empty->setFixedSize(tv ? QSize(qRound(1179 * r), qRound(400 * r)) : QSize(775, 254));
            row->addWidget(empty);
        } else {
            auto* card = new LiveItemCard(_ctx, in, true, _bg);
            // Pinned to its own hint, so the layout can neither stretch nor squeeze the card.
            card->setFixedSize(card->sizeHint());
            row->addWidget(card);
        }
        if (!tv) row->addStretch();
        // With r = 1 on a TV, the margins and the blank box need 81 + 400 + 81 = 562, which is 560
        // + 2.
        setFixedHeight(tv ? qRound(560 * r) + 2 : 421);
    } else {
        auto* col = new QVBoxLayout(_bg);
        col->setContentsMargins(15, 22 + 26, 15, 0);
        col->setSpacing(0);
        if (first) {
            col->addWidget(new ConnectionStateCardItem(228, 40, _bg));
        } else {
            col->addWidget(svgLabel(sectionTitleImageNarrow(_trending), QSize(312, 32), _bg));
            col->addWidget(textLabel(trendingCaption(_trending), 10, white, _bg));
        }
        col->addSpacing(32);
        if (first) {
            col->addWidget(new ConnectionStateCardItem(356, 278, _bg), 0, Qt::AlignHCenter);
        } else if (!in.channel && !in.rankingInfo) {
            auto* empty = new QWidget(_bg);
            empty->setFixedSize(356, 278);
            col->addWidget(empty, 0, Qt::AlignHCenter);
        } else {
            // Set in the narrow layout alone; the wide one passes true as the card's third
            // argument instead.
            in.isTopCard = true;
            auto* card = new LiveItemCard(_ctx, in, false, _bg);
            card->setFixedSize(card->sizeHint());
            col->addWidget(card, 0, Qt::AlignHCenter);
        }
        col->addStretch();
        setFixedHeight(495);
    }
}

// ---------------------------------------------------------------------------------------

HomeSectionLiveRow::HomeSectionLiveRow(LiveCardContext context, bool bscs, QWidget* parent)
    : LiveSectionBase(std::move(context), parent), _bscs(bscs) {
    setObjectName(bscs ? QStringLiteral("HomeSectionBsCs") : QStringLiteral("HomeSectionNowHot"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 27, 0, 0);
    col->setSpacing(16);
    _header = new QWidget(this);
    // This layout is made once and kept: rebuild() empties and refills it, and reads it without a
    // null check.
    new QHBoxLayout(_header);
    _header->layout()->setContentsMargins(15, 0, 0, 0);
    col->addWidget(_header);
    _row = new QScrollArea(this);
    _row->setFrameShape(QFrame::NoFrame);
    _row->setWidgetResizable(true);
    _row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _row->viewport()->setAutoFillBackground(false);
    // Transparent through the palette, not a style sheet: a style sheet over the cards would
    // repaint the palettes of everything under it (the action menus' labels among them).
    _row->setAutoFillBackground(false);
    const double r = ratioOf(this);
    // The distance equals one card plus the gap of 12 between cards: 356 + 12 = 368, or 462 + 12 =
    // 474 on a TV with r = 1.
    col->addWidget(new ui::HorizontalScrollButtons(_row, (ui::isTv() ? 474 : 368) * r));
    connect(
        &_ctx.scope->read(store::homeLiveChannelListProvider,
                          bscs ? HomeLiveChannelProviderArg::bscs : HomeLiveChannelProviderArg::tr),
        &NotifierBase::changed, this, [this] { _scheduleRebuild(); });
    rebuild();
}

// Counts within the scrolled content, so the header's placeholder is left out: 10 during the first
// connection, otherwise 0.
int HomeSectionLiveRow::placeholderCount() const {
    return _row->widget() ? _row->widget()->findChildren<ConnectionStateCardItem*>().size() : 0;
}

void HomeSectionLiveRow::rebuild() {
    const bool first = firstConnecting();
    const bool tv = ui::isTv();
    const double r = ratioOf(this);
    clearLayout(_header->layout());
    auto* hl = static_cast<QHBoxLayout*>(_header->layout());
    if (first) {
        hl->addWidget(new ConnectionStateCardItem(228, 40, _header));
    } else {
        hl->addWidget(svgLabel(_bscs ? QStringLiteral("assets/images/BSCS.svg")
                                     : QStringLiteral("assets/images/NOW_HOT.svg"),
                               QSize(123, 22), _header));
        hl->addSpacing(16);
        auto* caption = textLabel(QStringLiteral("いま見られている注目の番組"), 10,
                                  QColor(0xC8, 0xC8, 0xCC), _header);
        caption->setContentsMargins(0, 4, 0, 0);
        hl->addWidget(caption);
    }
    hl->addStretch();

    auto list =
        _ctx.scope
            ->read(store::homeLiveChannelListProvider,
                   _bscs ? HomeLiveChannelProviderArg::bscs : HomeLiveChannelProviderArg::tr)
            .value();
    // The first entry is the one in the hot-trend section. From A, B, C this row shows B and C,
    // and from A alone it shows nothing and is hidden. The list is a local copy, so the provider's
    // value is untouched.
    if (!_bscs && !list.isEmpty()) list.removeFirst();
    const QSize card = tv ? QSize(qRound(462 * r), qRound(420 * r)) : QSize(356, 293);
    const bool rowVisible = first || !list.isEmpty();
    _row->parentWidget()->setVisible(true);
    auto* content = new QWidget;
    auto* rl = new QHBoxLayout(content);
    rl->setContentsMargins(16, tv ? 6 : 0, 16, tv ? 6 : 0);
    rl->setSpacing(12);
    // The old button dies with the old content further down, so the pointer is cleared here and
    // set again only if a new button is made.
    _showAllButton = nullptr;
    if (first) {
        for (int i = 0; i < 10; ++i) rl->addWidget(new ConnectionStateCardItem(358, 200, content));
    } else {
        const bool tunerlessNow = tunerless();
        int shown = 0;
        // With a tuner and 8 BS/CS entries the row shows 5 cards and the button; after a click it
        // shows all 8 and no button. Without a tuner all are shown from the start. The other row
        // stops at 10.
        const int limit = _bscs ? ((tunerlessNow || _showAll) ? list.size() : 5) : 10;
        for (const auto& e : list) {
            if (shown >= limit) break;
            LiveCardInputs in;
            in.rankingInfo = e.rankingInfo;
            in.channel = e.channel;
            in.isTunerlessMode = tunerlessNow;
            in.isFirst = shown == 0;
            auto* c = new LiveItemCard(_ctx, in, false, content);
            c->setFixedSize(card);
            rl->addWidget(c);
            ++shown;
        }
        if (_bscs && !tunerlessNow && !_showAll && !list.isEmpty()) {
            auto* b = new ShowAllButton(
                tv ? QSize(qRound(418 * r), qRound(380 * r)) : QSize(356, 293), content);
            // The rebuild must wait for the timer: it deletes the row's content at once, and this
            // button with it, while the button would still be emitting clicked. Nothing here sets
            // _showAll back, so the row stays expanded for the life of the section.
            connect(b, &QAbstractButton::clicked, this, [this] {
                _showAll = true;
                _scheduleRebuild();
            });
            _showAllButton = b;
            rl->addWidget(b);
        }
    }
    rl->addStretch();
    // takeWidget() hands over ownership, so the old content has to be deleted here. On the first
    // build it returns null, which delete accepts.
    delete _row->takeWidget();
    _row->setWidget(content);
    // The row lies on the feed's background (setWidget turns filling on).
    content->setAutoFillBackground(false);
    const int rowH = first ? 200 : card.height();
    // The extra 12 on a TV are the content's top and bottom margins of 6. An empty row is set to 0
    // high and hidden with its wrapper, while the header stays.
    _row->setFixedHeight(rowVisible ? rowH + (tv ? 12 : 0) : 0);
    _row->parentWidget()->setFixedHeight(_row->height());
    _row->parentWidget()->setVisible(rowVisible);
}

// ---------------------------------------------------------------------------------------

OfflineView::OfflineView(QWidget* parent) : QWidget(parent) {
    // Built once in the constructor, with no subscription and no rebuild. On a TV the icon sits at
    // a fixed distance from the top and the rest is stretch; elsewhere the stretch is above and
    // the text keeps 176 pixels below it.
    setObjectName(QStringLiteral("OfflineView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bg = new VideoBackground(this);
    bg->setPicture(QStringLiteral("assets/images/NOW_HOT.png"));
    outer->addWidget(bg);
    const bool tv = ui::isTv();
    const double r = ratioOf(this);
    setFixedHeight(tv ? qRound(560 * r) : 593);
    auto* col = new QVBoxLayout(bg);
    if (tv)
        col->addSpacing(qRound(268 * r));
    else
        col->addStretch();
    auto* icon = svgLabel(QStringLiteral("assets/icons/ic_offline.svg"), QSize(72, 72), bg);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(4);
    auto* text = textLabel(QStringLiteral("現在オフラインです"), 12,
                           MyAppTheme::colorBTWhite(ui::themeOf(this)), bg);
    // The label takes ownership of the effect. It dims the text alone; the icon keeps its full
    // opacity.
    auto* effect = new QGraphicsOpacityEffect(text);
    effect->setOpacity(0.3);
    text->setGraphicsEffect(effect);
    col->addWidget(text, 0, Qt::AlignHCenter);
    if (tv)
        col->addStretch();
    else
        col->addSpacing(176);
}

}  // namespace korvane::home
