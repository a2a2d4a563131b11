/*
 * Draws the programme detail page and runs its actions. The constructor makes the parts that last
 * (bar, scroll area, related rows, likes) and subscribes to the providers; _build then replaces
 * the title and description part as a whole whenever something it shows has changed. Provider
 * changes go through _scheduleRebuild, which folds several of them into one rebuild, while
 * rebuildNow builds at once. What must survive a rebuild, such as the expanded flag or the focus
 * to restore, is kept in the page and not in the replaced widgets. Once _closing is set, no
 * further rebuild runs.
 */
#include "detail/item_detail_view.h"

#include "app/assets.h"
#include "app/base64_image.h"
#include "app/global_env.h"
#include "app/navigation/navigator.h"
#include "app/style.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "core/tuner_setting.h"
#include "detail/related_items.h"
#include "detail/related_rows.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/record_helper.h"
#include "reservations/record_state.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"
#include "store/channels/channel.h"
#include "store/channels/channel_helper.h"
#include "store/channels/program_tool.h"
#include "store/db/database_service.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/recording_actions.h"
#include "store/recordings/surrounding_list.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "tuner/live_thumbnail.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/top_overlay_toast.h"
#include "ui/url_opener.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"
#include "vendor/zeradeve_zudud.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QVBoxLayout>

namespace korvane::detail {

using dovur::v1::X_ScheduledRecordingItem;

namespace {

// fromRgba reads 0xAARRGGBB, so the leading FF is the alpha. The plain QColor(QRgb) constructor
// would ignore that byte.
const QColor kGrey = QColor::fromRgba(0xFF7A7882);
const QColor kHover = QColor::fromRgba(0xFF414146);
// A thumbnail or logo from the tuner larger than this is not decoded; the default shows.
constexpr qsizetype kMaxImageBase64 = 4 * 1024 * 1024;

// The index is fixed, so the colours and fonts taken through this helper do not follow another
// theme index.
const ThemeData& theme() { return themeAt(0); }
QColor primary() { return theme().colorScheme.primary; }

// appEnvIsSet comes first so that appEnv is not read before it has been set; until then the page
// takes the desktop layout.
bool isTvLike() { return appEnvIsSet() && appEnv().isTv; }

// The limit counts base64 characters, not decoded bytes: 4 * 1024 * 1024 = 4194304 characters hold
// about 3 MiB of picture. A text of exactly that length passes, one character more gives an empty
// string. The parameter what is used for the log line alone.
QString capped(const QString& base64, const char* what) {
    if (base64.size() <= kMaxImageBase64) return base64;
    Logger::e(QStringLiteral("%1 too large to show (%2 bytes of base64)")
                  .arg(QLatin1String(what))
                  .arg(base64.size()),
              kLogCategory);
    return {};
}

// The size is truncated, not rounded: 30 * 0.75 = 22.5 gives 22 pixels. Qt refuses a pixel size
// below 1, so callers must pass at least 1. The weight is cast straight to QFont::Weight and has
// to be on Qt's scale (400 normal, 700 bold). A label made without a parent gets one when its
// layout is placed in a widget.
QLabel* label(const QString& text, double px, int weight, const QColor& color,
              QWidget* parent = nullptr, bool wrap = true) {
    auto* l = new QLabel(text, parent);
    QFont f = theme().textTheme.bodyMedium.font();
    f.setPixelSize(static_cast<int>(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(wrap);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QLabel* smallGrey(const QString& text, QWidget* parent = nullptr) {
    return label(text, 12, 400, MyAppTheme::colorTextGrey(theme()), parent);
}

// A fixed-size SVG asset ("assets/icons/x.svg").
class Svg final : public QWidget {
  public:
    // mid(7) drops the leading "assets/", so "assets/icons/x.svg" reaches assetPath as
    // "icons/x.svg". A path without that prefix would lose its first seven characters. The full
    // path stays readable in the iconPath property.
    Svg(const QString& path, QSize size, QWidget* parent = nullptr)
        : QWidget(parent), _path(path), _renderer(assetPath(path.mid(7))) {
        setFixedSize(size);
        // Clicks pass through to the widget below; without this the play icon on a thumbnail would
        // swallow the tap meant for the box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("icon"));
        setProperty("iconPath", path);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _renderer.render(&p, QRectF(rect()));
    }

  private:
    QString _path;
    QSvgRenderer _renderer;
};

// Passing w to the constructor installs the layout on it, so w must not have a layout yet. The
// margins are zeroed because the style's defaults would otherwise indent each nested row; callers
// that want margins set them afterwards.
QHBoxLayout* row(QWidget* w, int spacing) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* column(QWidget* w, int spacing = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

void addGap(QVBoxLayout* l, int px) { l->addSpacing(px); }

// The scrolling body: black on the desktop, the TV edition's gradient there.
class PageBody final : public QWidget {
  public:
    explicit PageBody(bool tv) : _tv(tv) { setObjectName(QStringLiteral("detailBody")); }
    void setTv(bool tv) {
        _tv = tv;
        // The background is chosen in paintEvent, so a changed flag shows only after a repaint.
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // height() is that of the whole scrolled content, not of the visible part, so the gradient
        // is made for the full page and is made anew as the page grows.
        if (_tv)
            p.fillRect(rect(), MyAppTheme::cmnGradientBgFillAtv(height()));
        else
            p.fillRect(rect(), Qt::black);
    }

  private:
    bool _tv;
};

// The picture area of a thumbnail: a 16:9 image with an optional play button and progress.
class ThumbnailBox final : public QWidget {
  public:
    ThumbnailBox(QSize size, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(size); }
    std::function<void()> onTap;
    // Unset means no bar at all, while 0 still draws the empty track. Values have to lie between 0
    // and 1, as the filled part is not clipped to the track here.
    std::optional<double> progress;

  protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        // An empty onTap leaves the picture without an action, as for a ranking entry.
        if (onTap) onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF202024));
        if (!progress) return;
        const QRect bar(0, height() - 3, width(), 3);
        p.fillRect(bar, MyAppTheme::mainDarkColor(theme()));
        // Truncated to whole pixels: a box 433 wide at progress 0.5 fills 216 pixels.
        p.fillRect(QRect(0, height() - 3, static_cast<int>(width() * *progress), 3), primary());
    }
};

}  // namespace

// ---- LikeButton ---------------------------------------------------------------------------

LikeButton::LikeButton(ProviderScope& scope, vendor::ProgramLikes* likes, bool recording,
                       QWidget* parent)
    : ui::InteractiveButton({}, parent), _scope(scope), _likes(likes), _recording(recording) {
    setObjectName(QStringLiteral("likeButton"));
    // Set once from the state at construction. A button made before the likes have been fetched
    // stays inactive; the page makes a new one in the rebuild that follows a change of
    // programLikesProvider.
    setActionable(isLoaded());
    connect(this, &QAbstractButton::clicked, this, [this] { _toggleLike(); });
}

// _likes is borrowed and may be null, which reads as 0 likes, not liked and not loaded. The owner
// has to keep it alive as long as the button; on the page that is the unique_ptr _likes, which
// rebuilds leave in place.
qint64 LikeButton::count() const { return _likes ? _likes->likes : 0; }
bool LikeButton::isLiked() const { return _likes && _likes->liked; }
bool LikeButton::isLoaded() const { return _likes && _likes->fetched; }

QString LikeButton::iconPath() const {
    return isLiked() ? QStringLiteral("assets/icons/icon_good_L_select.svg")
                     : QStringLiteral("assets/icons/icon_good_L_nml.svg");
}

QSize LikeButton::sizeHint() const {
    if (isTvLike()) {
        // The TV's design size, scaled with the rest of the page.
        const double r = ui::sizeRatio(this);
        return {qRound(164 * r), qRound(72 * r)};
    }
    // In paintEvent the figure starts at x = 33, so 40 plus its width leaves 7 pixels to its
    // right. A figure 30 pixels wide gives 70; up to 16 pixels the minimum of 56 holds.
    return QSize(std::max(56, 40 + fontMetrics().horizontalAdvance(QString::number(count()))), 26);
}

void LikeButton::_toggleLike() {
    // Clicks are dropped until the likes are fetched and while an earlier toggle is still running,
    // so one button has at most one request open.
    if (!isLoaded() || _busy) return;
    _busy = true;
    QPointer<LikeButton> self(this);
    _likes
        ->toggleLike(vendor::ZeradeveZudud::didActivateTallymo(), 5, QPointer<QObject>(this),
                     _scope, _recording)
        .subscribe([self](const Future<vendor::LikeProgramResult>&) {
            // A rebuild may have deleted this button while the request ran. Its successor reads
            // the same likes object, so nothing has to be handed over. The callback does not read
            // the future's result: _busy is cleared whatever the toggle gave.
            if (!self) return;
            self->_busy = false;
            self->updateGeometry();
            self->update();
            emit self->toggled();
        });
}

void LikeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isTvLike()) {
        _paintTv(p);
        return;
    }
    const QColor bg = isHovered() ? kHover : MyAppTheme::mainBackColor(theme());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 13, 13);
    p.fillPath(path, bg);
    const int iconSize = 20;
    const QRect iconRect(8, (height() - iconSize) / 2, iconSize, iconSize);
    // Made at each paint because the icon follows the liked state, which can change between
    // paints.
    QSvgRenderer(assetPath(iconPath().mid(7))).render(&p, QRectF(iconRect));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(isLiked() ? primary() : MyAppTheme::colorBTWhite(theme()));
    // QRect::right() is the last pixel inside the rectangle: 8 + 20 - 1 = 27, so the text starts
    // at 33 and gets the rest of the width.
    p.drawText(QRect(iconRect.right() + 6, 0, width() - iconRect.right() - 6, height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(count()));
}

void LikeButton::_paintTv(QPainter& p) {
    // A black pill that fills while focused, holding the icon and the count in a centred row,
    // every measure at the TV's scale.
    const double r = ui::sizeRatio(this);
    const bool focused = isFocused();
    // Unfocused, the pill is black and the like state shows in the foreground colour. Focused, the
    // state moves to the fill and the foreground takes the surface colour, which keeps icon and
    // count readable on it.
    QColor bg = Qt::black;
    if (focused) bg = isLiked() ? primary() : MyAppTheme::cmnColorAtvButtonAFocusedFill();
    // At the hinted height of 72 * r the half height, 36 * r, is the smaller value and gives fully
    // round ends.
    const double radius = std::min(70 * r, height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, bg);
    const QColor fg = focused     ? theme().colorScheme.surface
                      : isLiked() ? primary()
                                  : QColor::fromRgba(0xFFA2A4AA);
    QFont f = font();
    // A very small scale would round to 0, which Qt does not accept as a pixel size.
    f.setPixelSize(std::max(1, qRound(24 * r)));
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString text = QString::number(count());
    const QFontMetrics fm(f);
    const int icon = qRound(42 * r);
    const int gap = qRound(8 * r);
    // The content box: 8 in from the top, right and bottom, none from the left.
    const QRect content = rect().adjusted(0, qRound(8 * r), -qRound(8 * r), -qRound(8 * r));
    // Centres icon, gap and count as one group. At r = 1 in 164 x 72 the content is 156 wide; with
    // a 40 pixel count the row is 42 + 8 + 40 = 90 and starts at (156 - 90) / 2 = 33.
    const int rowWidth = icon + gap + fm.horizontalAdvance(text);
    const int left = content.left() + (content.width() - rowWidth) / 2;
    // QRect::center() rounds down for an even height, and the + 1 makes up for it. At r = 1 the
    // content runs from 8 to 63, its centre reads 35, and the icon's top is 35 - 21 + 1 = 15,
    // which leaves 15 pixels above and below it in 72.
    const QRect iconRect(left, content.center().y() - icon / 2 + 1, icon, icon);
    p.drawPixmap(iconRect.topLeft(), ui::tintedSvg(ui::assetFile(iconPath()), iconRect.size(), fg));
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRect(iconRect.right() + 1 + gap, content.top(), content.right() - iconRect.right(),
                     content.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- CardLikeButton -----------------------------------------------------------------------

CardLikeButton::CardLikeButton(vendor::ProgramLikes* likes, QWidget* parent)
    : QWidget(parent), _likes(likes) {
    setObjectName(QStringLiteral("cardLikeButton"));
    setFixedSize(45, 16);
}

// Read from the shared likes object at each paint and not copied, so a repaint is enough to show a
// new count.
qint64 CardLikeButton::count() const { return _likes ? _likes->likes : 0; }
bool CardLikeButton::isLiked() const { return _likes && _likes->liked; }

void CardLikeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString icon = isLiked() ? QStringLiteral("icons/icon_good_selected_16px.svg")
                                   : QStringLiteral("icons/icon_good_unselected_16px.svg");
    QSvgRenderer(assetPath(icon)).render(&p, QRectF(3, 0, 16, 16));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(isLiked() ? primary() : kGrey);
    // With the fixed width of 45, width() / 2 is 22 and the text starts at 26, 7 pixels after the
    // icon's last pixel at 18.
    p.drawText(QRect(width() / 2 + 4, 0, width() / 2 - 4, height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(count()));
}

// ---- HoverBorderWrapper -------------------------------------------------------------------

class HoverBorderWrapper::Border final : public QWidget {
  public:
    Border(QColor color, QWidget* parent) : QWidget(parent), _color(color) {
        // The border lies over the child, so without this attribute it would take the child's
        // clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(_color, 4);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // A pen 4 wide reaches 2 pixels to either side of the outline; the inset of 2 keeps the
        // whole stroke inside the widget.
        p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

  private:
    QColor _color;
};

HoverBorderWrapper::HoverBorderWrapper(QWidget* child, QColor borderColor, QWidget* parent)
    : QWidget(parent), _color(borderColor) {
    setObjectName(QStringLiteral("hoverBorderWrapper"));
    setCursor(Qt::PointingHandCursor);
    auto* l = column(this);
    l->addWidget(child);
    // Kept out of the layout on purpose of overlap: a layout would place it below the child. Its
    // geometry is therefore set by hand, on entering and in event() on a resize.
    _border = new Border(_color, this);
    _border->hide();
}

void HoverBorderWrapper::enterEvent(QEnterEvent* e) {
    _hovered = true;
    _border->setGeometry(rect());
    // Raised at each entry so that it stays above the child, whatever has changed the stacking in
    // between.
    _border->raise();
    _border->show();
    update();
    QWidget::enterEvent(e);
}

void HoverBorderWrapper::leaveEvent(QEvent* e) {
    _hovered = false;
    _border->hide();
    update();
    QWidget::leaveEvent(e);
}

// Nothing is drawn here because a parent paints beneath its children; the frame has to be a widget
// of its own above the child.
void HoverBorderWrapper::paintEvent(QPaintEvent*) {}

bool HoverBorderWrapper::event(QEvent* e) {
    // Keeps a visible border at the wrapper's size while the pointer rests on it. The null check
    // covers events that arrive before the constructor has made the border.
    if (e->type() == QEvent::Resize && _border) _border->setGeometry(rect());
    return QWidget::event(e);
}

// ---- ActionButtonWidget -------------------------------------------------------------------

ActionButtonWidget::ActionButtonWidget(const ActionButtonInfo& info, double width, bool tvLayout,
                                       QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent),
      _info(info),
      _width(width),
      _tv(tvLayout) {
    // _buildActionButtons replaces this name by one that carries the action's number. The two
    // properties tell which icon and action a button has without access to _info.
    setObjectName(QStringLiteral("actionButton"));
    setProperty("iconPath", info.icon);
    setProperty("action", static_cast<int>(info.action));
    setFixedSize(static_cast<int>(std::round(width)), 44);
}

QSize ActionButtonWidget::sizeHint() const {
    return QSize(static_cast<int>(std::round(_width)), 44);
}

void ActionButtonWidget::focusInEvent(QFocusEvent* e) {
    ui::InteractiveButton::focusInEvent(e);
    // The scrolling is for the TV layout, where the focus moves the page. The nearest enclosing
    // scroll area is asked to keep a vertical margin of 0.4 of its visible height around the
    // button: at 1000 visible pixels that is 400, so the focused button lands well away from the
    // edges.
    if (!_tv) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(this, 0, static_cast<int>(area->viewport()->height() * 0.4));
            break;
        }
    }
}

void ActionButtonWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1 pixel outline on pixel centres; on whole coordinates
    // antialiasing would smear it over two pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor bg;
    if (_tv) {
        // Focus outranks hover, so a pointer resting on the button does not hide where the remote
        // is. The filled flag plays no part in the TV colours.
        bg = isFocused()   ? primary()
             : isHovered() ? QColor::fromRgba(0xFFD1C7FF)
                           : QColor(Qt::transparent);
    } else if (_info.filled) {
        bg = isHovered() ? QColor::fromRgba(0xFFD1C7FF) : primary();
    } else {
        bg = isHovered() ? kHover : QColor(Qt::black);
    }
    QPainterPath path;
    path.addRoundedRect(r, 2, 2);
    p.fillPath(path, bg);
    p.setPen(QPen(primary(), 1));
    p.drawPath(path);
    QSvgRenderer svg(assetPath(_info.icon.mid(7)));
    QSizeF s = svg.defaultSize();
    if (s.isEmpty()) s = QSizeF(width(), height());
    // Fits the icon into the button with 4 pixels free on each side, keeping its proportions. In a
    // button 164 x 44 the room is 156 x 36, and an icon of 120 x 24 grows by 1.3 to 156 x 31.2. An
    // icon without a default size starts from the button's own size.
    s.scale(QSizeF(width() - 8, height() - 8), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), s);
    target.moveCenter(QRectF(rect()).center());
    if (_tv) {
        // The TV edition tints the icon by the button's state.
        const QColor tint = isFocused()   ? QColor(Qt::black)
                            : isHovered() ? theme().colorScheme.surface
                                          : primary();
        p.drawPixmap(target.topLeft(),
                     ui::tintedSvg(ui::assetFile(_info.icon), target.size().toSize(), tint));
        return;
    }
    svg.render(&p, target);
}

// ---- ItemDetailView -----------------------------------------------------------------------

ItemDetailView::ItemDetailView(ProviderScope& scope, ItemDetailRequest request, DetailPageEnv env,
                               QWidget* parent)
    : QWidget(parent), _scope(scope), _request(std::move(request)), _env(std::move(env)) {
    setObjectName(QStringLiteral("ItemDetailView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // start() on a running timer restarts it, so several changes reported in one turn of the event
    // loop end in one _build, after the events already waiting.
    _rebuild.setSingleShot(true);
    _rebuild.setInterval(0);
    connect(&_rebuild, &QTimer::timeout, this, [this] { _build(); });

    auto* outer = column(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("detailAppBar"));
    bar->setFixedHeight(56);
    auto* barRow = row(bar, 0);
    barRow->setContentsMargins(8, 0, 8, 0);
    // Captured by the callbacks below, some of which may run after the page is gone; each tests it
    // before touching the page.
    QPointer<ItemDetailView> guard(this);
    auto* back = new ui::CommonBackButton([guard] {
        if (guard) guard->_closePage();
    });
    back->setObjectName(QStringLiteral("detailBackButton"));
    barRow->addWidget(back);
    barRow->addStretch();
    outer->addWidget(bar);
    if (isTvLike()) bar->hide();
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("detailScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(_scroll, 1);
    auto* holder = new PageBody(isTvLike());
    holder->setObjectName(QStringLiteral("detailHolder"));
    _holder = holder;
    _holderLayout = column(holder);
    // A widget and not a layout spacing, because _build changes its height between 200 on the TV
    // and 32 elsewhere.
    _bottomGap = new QWidget(holder);
    // Takes ownership of the holder. The holder has its layout by now, as Qt requires: a layout
    // added after setWidget would leave the content invisible.
    _scroll->setWidget(holder);

    // 1. Recordings that leave the content list while the page is open.
    _scope.read(contentListProvider)
        .listen(this, [guard](const QList<QVariantMap>& previous, const QList<QVariantMap>& next) {
            if (!guard) return;
            guard->_scheduleRebuild();
            // Without a callback there is nobody to tell, and the comparison of the two lists is
            // skipped.
            if (!guard->_request.onDeleteContents) return;
            QSet<QString> keys;
            for (const QVariantMap& m : next)
                keys.insert(m.value(QStringLiteral("key")).toString());
            // Copied before the loop because the callback may close and delete the page, and with
            // it _request. A recording counts as gone when its key is missing from the new list:
            // previous a, b, c and next a, c give one call, for b.
            const auto onDelete = guard->_request.onDeleteContents;
            for (const QVariantMap& m : previous)
                if (!keys.contains(m.value(QStringLiteral("key")).toString())) onDelete(m);
        });
    // 2. The tuner connection going closes the page and everything above it.
    _scope.read(krConnectionStateProvider).listen(this, [guard](KrConnectionState s) {
        if (!guard) return;
        if (s == KrConnectionState::standby || s == KrConnectionState::searching ||
            s == KrConnectionState::tryOutSide)
            guard->_closeToFirstRoute();
    });
    // 3. The display model.
    QList<vendor::ServiceInfo> services;
    // Wave 1 is BS and 2 is CS; anything else, including a missing value, which toInt reads as 0,
    // becomes terrestrial.
    for (const QVariantMap& s : _scope.read(dovServiceInfoProvider).value()) {
        const int ws = s.value(QStringLiteral("waveSource")).toInt();
        services.push_back({ws == 1   ? WaveSource::BS
                            : ws == 2 ? WaveSource::CS
                                      : WaveSource::TR,
                            s.value(QStringLiteral("serviceId")).toLongLong(),
                            s.value(QStringLiteral("transportStreamId")).toLongLong(),
                            s.value(QStringLiteral("name")).toString()});
    }
    // Made once and reused by each rebuild. It has to precede the related items, which search by
    // its title, and _build, which shows it.
    _model = updateItemInfo(_request.itemType, _request.item, services);
    // 4. The related programmes and recordings of the series.
    {
        RelatedItems::Page page;
        page.itemType = _request.itemType;
        page.item = _request.item;
        page.title = _model.title;
        // Taken at opening time; a later connection change does not reach this copy.
        page.tunerlessMode = isTunerlessMode(_scope.read(krConnectionStateProvider).value());
        _related = new RelatedItems(
            _scope, page,
            []() -> store::LocalSearchIndex* {
                // Looked up when the callback is called, not when the page is made, since the
                // database can be opened or closed in between. A null index is logged and passed
                // on as null.
                store::LocalSearchIndex* index = store::DatabaseService::instance().searchIndex();
                if (!index)
                    Logger::e(QStringLiteral("no guide for the related search: the database is "
                                             "not open"),
                              kLogCategory);
                return index;
            },
            _env.now, this);
        RelatedRowsView::Env rows;
        rows.card.scope = &_scope;
        rows.card.env = _env;
        rows.card.onToggleLike = [guard](bool) {
            if (guard) guard->_scheduleRebuild();
        };
        rows.focusDescriptionToggle = [guard] {
            // The result tells the rows whether the focus has moved. False means that there is no
            // toggle to go to, and the rows keep the focus. _descriptionToggle is set anew by each
            // _build, so the current one is found here.
            if (!guard || guard->_model.longDescription.isEmpty() || !guard->_descriptionToggle)
                return false;
            guard->_descriptionToggle->setFocus(Qt::OtherFocusReason);
            guard->_scroll->ensureWidgetVisible(guard->_descriptionToggle);
            return true;
        };
        rows.tunerUrl = [guard] { return guard ? guard->_tunerUrl() : QString(); };
        _relatedRows = new RelatedRowsView(_related, std::move(rows), _holder);
        // These entries stay in the layout for the page's life. _build puts its part at index 0,
        // above them, and the final stretch takes up spare height on a short page.
        _holderLayout->addWidget(_relatedRows);
        _holderLayout->addWidget(_bottomGap);
        _holderLayout->addStretch();
    }
    // 5. The likes of the programme.
    switch (_request.itemType) {
        case ItemType::channelProgram:
            _likes = std::make_unique<vendor::ProgramLikesLiveChannel>(_request.item);
            break;
        case ItemType::recProgram:
            _likes = std::make_unique<vendor::ProgramLikesRecContents>(_request.item);
            break;
        default:
            // The remaining kinds have likes only through the ranking entry that came with the
            // request. Without one, or when its map holds no programme, _likes stays null and no
            // like button is made.
            if (_request.rankingInfo) {
                if (auto r = rankingInfoFromMap(*_request.rankingInfo))
                    _likes = std::make_unique<vendor::ProgramLikesRankingInfo>(*r);
            }
            break;
    }
    // What the page shows follows these.
    const auto rebuild = [guard](const auto&...) {
        if (guard) guard->_scheduleRebuild();
    };
    // The listeners ignore the values they are given: _build reads the providers again, so one
    // generic callback fits providers of different types.
    _scope.read(scheduledRecordItemsProvider).listen(this, rebuild);
    _scope.read(oneRecordItemProvider).listen(this, rebuild);
    _scope.read(connectedDevicesProvider).listen(this, rebuild);
    _scope.read(programLikesProvider).listen(this, rebuild);
    _scope.read(liveThumbnailCacheProvider).listen(this, rebuild);
    _scope.read(dovReservedRankingProvider).listen(this, rebuild);
    _scope.read(dovPlayedRankingsProvider).listen(this, rebuild);
    connect(&_scope.read(reservations::reservationEventSetProvider), &NotifierBase::changed, this,
            [guard] {
                if (guard) guard->_scheduleRebuild();
            });
    // 6. The recording's extended state arrives later.
    if (_request.itemType == ItemType::recProgram) {
        store::recordExMessage(_request.item, _scope, _reader(), _tunerUrl(),
                               &vendor::cloudStorageQuota)
            .then(this, [guard](const store::RecordExMessage& m) {
                if (!guard) return;
                guard->_recordExMessage = m;
                guard->_scheduleRebuild();
            });
    }
    // Built directly so that the page has its content before it is first shown. The width may not
    // be final yet; resizeEvent rebuilds once it changes.
    _build();
}

// Defined here, where vendor/program_likes.h is included, so that the unique_ptr to the likes
// deletes a complete type.
ItemDetailView::~ItemDetailView() = default;

QDateTime ItemDetailView::_now() const {
    // A clock supplied by the environment wins over the system's. The on-air check and the age of
    // live thumbnails both go through here, so they agree on the time.
    return _env.now ? _env.now() : QDateTime::currentDateTimeUtc();
}

QString ItemDetailView::_tunerUrl() const {
    // Read from the provider at each call, so the address follows a reconnection. It is empty
    // while no tuner is connected.
    return getTunerUrl(_scope.read(connectedDevicesProvider).value());
}

double ItemDetailView::_windowWidth() const {
    // The window's width, not the page's: the button widths and the 390 limit use it, while the
    // choice between wide and narrow layout goes by the page's own width.
    const QWidget* w = window();
    return w ? w->width() : width();
}

StateReaderPtr ItemDetailView::_reader() {
    // Made at first use and then shared. The callback lets asynchronous work that still holds the
    // reader find out that the page has gone.
    if (!_readerPtr) {
        QPointer<ItemDetailView> guard(this);
        _readerPtr =
            std::make_shared<ProviderStateReader>(_scope, [guard] { return !guard.isNull(); });
    }
    return _readerPtr;
}

QWidget* ItemDetailView::_context(QWidget* preferred) { return preferred ? preferred : this; }

void ItemDetailView::_scheduleRebuild() {
    // Starting the timer again while it runs is harmless; a closing page is left as it is.
    if (!_closing) _rebuild.start();
}

void ItemDetailView::rebuildNow() {
    // Drops a rebuild already waiting, which would otherwise repeat the same work right after this
    // one.
    _rebuild.stop();
    _build();
}

void ItemDetailView::_closeToFirstRoute() {
    Navigator* nav = Navigator::of(this);
    if (nav == nullptr || _closing) return;
    // Set before the routes are popped, so that whatever the popping triggers can neither rebuild
    // the page nor start a second close. A page without a navigator returns above with the flag
    // still clear.
    _closing = true;
    nav->popUntil([](Route* r) { return r->isFirst(); });
}

void ItemDetailView::_closePage() {
    Navigator* nav = Navigator::of(this);
    if (nav == nullptr || _closing) return;
    Route* route = nav->routeOf(this);
    if (route == nullptr) return;
    _closing = true;
    // First removes what lies above the page, such as an open dialog, then the page itself. With
    // list, detail, dialog on the stack, popUntil leaves list, detail and pop leaves list; a
    // single pop would have taken just the dialog.
    nav->popUntil([route](Route* r) { return r == route; });
    nav->pop();
}

bool ItemDetailView::isLiveContents() const {
    if (_request.itemType != ItemType::channelProgram) return false;
    try {
        // The answer depends on the clock, so it can change from one rebuild to the next as the
        // programme starts or ends. An item whose data makes the check throw counts as not on air.
        return store::isLiveContents(_request.item, _now());
    } catch (const std::exception&) {
        return false;
    }
}

bool ItemDetailView::hasThumbnail() const {
    // A channel programme has a picture only while it is on air. For the kinds without one, the
    // narrow layout keeps an empty area of the same size.
    switch (_request.itemType) {
        case ItemType::recProgram:
        case ItemType::liveRanking:
            return true;
        case ItemType::channelProgram:
            return isLiveContents();
        default:
            return false;
    }
}

bool ItemDetailView::likeButtonVisible() const {
    // For a channel programme that is not on air, the button goes once the reservation that came
    // with the request is done. Without such a reservation it stays. The reservation looked up by
    // _findReservationItem is not consulted.
    if (!_likes) return false;
    if (_request.itemType != ItemType::channelProgram) return true;
    return isLiveContents() || !_request.reservationItem ||
           !reservations::isDoneReservation(*_request.reservationItem);
}

std::optional<std::pair<QString, qint64>> ItemDetailView::rankingFigure() const {
    const QString title = _request.item.value(QStringLiteral("title")).toString();
    // Returns the count of the first entry whose title compareName accepts as the same, so the
    // order of the ranking decides between similar titles.
    const auto match = [&](const QList<RankingInfo>& list) -> std::optional<qint64> {
        for (const RankingInfo& r : list)
            if (store::ProgramTool::compareName(title, r.value(QStringLiteral("title")).toString()))
                return r.value(QStringLiteral("count")).toLongLong();
        return std::nullopt;
    };
    if (_request.itemType == ItemType::channelProgram) {
        if (auto n = match(_scope.read(dovReservedRankingProvider).value()))
            return std::make_pair(QStringLiteral("予約数"), *n);
    } else if (_request.itemType == ItemType::recProgram) {
        const auto& played = _scope.read(dovPlayedRankingsProvider).value();
        // Played figures come from this one list; if the map lacks it, the page shows no figure.
        const auto it = played.find(QStringLiteral("monthly_null"));
        if (it != played.end()) {
            if (auto n = match(*it)) return std::make_pair(QStringLiteral("再生数"), *n);
        }
    }
    return std::nullopt;
}

void ItemDetailView::_findReservationItem() {
    if (_request.itemType != ItemType::channelProgram) return;
    const auto& sets = _scope.read(reservations::reservationEventSetProvider).value();
    // While the sets load, or after an error, the reservation found earlier is kept. Clearing it
    // here would make the buttons flip to "reserve" and back on each reload.
    if (sets.loading) return;
    if (sets.error) {
        Logger::e(*sets.error, kLogCategory);
        return;
    }
    // The reservation given by the opener wins over the lookup by channel, which runs when there
    // was none.
    _reservationItem = _request.reservationItem ? _request.reservationItem
                                                : reservations::findReservationItemFromChannel(
                                                      sets.value, _request.item);
    if (!_reservationItem) return;
    const auto overlaps = reservations::findOverlappingListFromChannel(sets.value, _request.item);
    // A missing list and an empty one both mean that nothing overlaps.
    _hasOverlap = overlaps && !overlaps->isEmpty();
}

// State first, widgets second: the recording, the reservation, _buttons and the layout flags are
// members that the _build... helpers read, so they must be settled before _buildTitleBlock runs.
// The new part is then swapped in for the old one, and scroll position and focus are put back.
void ItemDetailView::_build() {
    if (_closing) return;
    // Also tells the first build from later ones, which limits the TV's autofocus to the opening
    // of the page.
    ++_builds;
    // The recording in progress on this channel, the likes, the reservation, the buttons.
    _recordingContent.reset();
    // For other kinds the recording stays empty, so state.recording is false for them.
    if (_request.itemType == ItemType::channelProgram)
        _recordingContent =
            findRecordingContent(_request.item, _scope.read(oneRecordItemProvider).value(),
                                 _scope.read(contentListProvider).value());
    // This runs at each build, so canFetch is asked before a request is sent. The returned future
    // is dropped; a change of programLikesProvider brings the rebuild that shows the result.
    if (_likes && _likes->canFetch()) (void)_likes->fetchProgramLikes(_scope);
    _findReservationItem();
    ActionState state;
    state.isLive = isLiveContents();
    state.recording = _recordingContent.has_value();
    state.reservation = _reservationItem;
    const double ww = _windowWidth();
    // Kept, like _wide, so that resizeEvent can tell when a limit has been crossed.
    _narrowButtons = ww < 390;
    _buttons = actionButtonSet(_request.itemType, state, ww);
    _wide = Style::isWideLayout(width());

    // Read before the content is swapped, because the scroll bar's range, and with it the value,
    // may shrink in between.
    const int scrollY = _scroll->verticalScrollBar()->value();
    QWidget* focused = QApplication::focusWidget();
    QString refocus;
    // The focus is carried over by object name, since the widget itself is replaced. A focusable
    // widget in this part therefore needs a name that is the same in each build and unique within
    // it, such as "actionButton_6" for the reserve button.
    if (focused && _body && _body->isAncestorOf(focused)) refocus = focused->objectName();
    // A focus asked for by a click handler outranks the one found. The exchange empties the wish,
    // so it serves one build.
    if (!_pendingFocus.isEmpty()) refocus = std::exchange(_pendingFocus, QString());

    const bool tv = isTvLike();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("detailBody"));
    auto* l = column(body);
    // The cast holds because the constructor makes _holder as a PageBody.
    static_cast<PageBody*>(_holder)->setTv(tv);
    if (tv) {
        const double r = ui::sizeRatio(this);
        _holderLayout->setContentsMargins(static_cast<int>(44 * r), static_cast<int>(64 * r),
                                          static_cast<int>(64 * r), 0);
    } else {
        _holderLayout->setContentsMargins(0, 0, 0, 0);
    }
    l->addWidget(_buildTitleBlock(tv));
    addGap(l, 32);
    // _buildDescription takes the first description without a check, so it must not be called with
    // an empty list.
    if (!_model.descriptions.isEmpty()) l->addWidget(_buildDescription(tv));
    _bottomGap->setFixedHeight(tv ? 200 : 32);
    // Null on the TV, where the title is a plain label under another name; the menu functions test
    // for that. The toggle below is likewise null when there is no long description.
    _titleView = body->findChild<QPlainTextEdit*>(QStringLiteral("detailTitle"));
    _descriptionToggle = body->findChild<QWidget*>(QStringLiteral("descriptionToggle"));
    QWidget* old = _body;
    // The focus leaves the old part for the page itself, not for the next widget in the
    // chain (a related card, whose row would scroll to it); `refocus` puts it back below.
    if (old && old->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    _body = body;
    _holderLayout->insertWidget(0, body);
    // Shown now, not at the layout's queued show: lookups and focus right after a rebuild
    // see the new part.
    body->show();
    if (old) {
        // Out of the page at once (lookups see only the new part), deleted once the event
        // that asked for the rebuild (maybe a click in the old part) has finished.
        _holderLayout->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The related rows live through rebuilds, so they have to be told to bring their cards up to
    // date.
    _relatedRows->refreshCards();
    // Gives the holder its new height now. The scroll bar limits setValue to its current range, so
    // restoring the position before the content has its size could cut it short.
    _holder->adjustSize();
    _scroll->verticalScrollBar()->setValue(scrollY);
    if (!refocus.isEmpty()) {
        if (auto* w = body->findChild<QWidget*>(refocus)) w->setFocus(Qt::OtherFocusReason);
    }
    // Last, when the new part is in place and the focus is back, so a receiver sees the finished
    // page.
    emit built();
}

void ItemDetailView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool wide = Style::isWideLayout(width());
    const bool narrowButtons = _windowWidth() < 390;
    // Any change of the page's width rebuilds, as the button widths are computed and fixed at
    // build time. A change of height alone, say 800 x 600 to 800 x 700, does not.
    if (wide != _wide || narrowButtons != _narrowButtons || e->oldSize().width() != width())
        _scheduleRebuild();
}

QWidget* ItemDetailView::_buildTitleBlock(bool tv) {
    auto* block = new QWidget;
    // Holds the text side (title, information, states, buttons), which is the same in the three
    // layouts. They differ in where the picture goes: to the right on the TV and in a wide page,
    // above in a narrow one.
    auto* col = new QWidget;
    auto* c = column(col);
    c->addWidget(_buildTitle(tv));
    if (tv) addGap(c, static_cast<int>(20 * ui::sizeRatio(this)));
    c->addWidget(_buildInfo());
    if (tv) addGap(c, static_cast<int>(20 * ui::sizeRatio(this)));
    // The status and parameter builders return null when they have nothing to show, and then the
    // gap before them is left out as well.
    if (QWidget* status = _buildStatusLine(tv)) {
        addGap(c, 12);
        c->addWidget(status);
    }
    if (QWidget* params = _buildParams()) {
        addGap(c, 12);
        c->addWidget(params);
    }
    // Either of the two is enough for the row, so a ranking figure can stand there without a like
    // button.
    if (likeButtonVisible() || rankingFigure()) {
        if (QWidget* likes = _buildLikesRow()) {
            addGap(c, 16);
            c->addWidget(likes);
        }
    }
    if (!_buttons.isEmpty()) {
        addGap(c, 24);
        c->addWidget(_buildActionButtons(tv));
    }
    if (tv) {
        block->setObjectName(QStringLiteral("titleInfoOnAtv"));
        auto* h = row(block, 16);
        h->setContentsMargins(static_cast<int>(20 * ui::sizeRatio(this)), 0, 0, 0);
        h->addWidget(col, 1, Qt::AlignTop);
        if (hasThumbnail()) {
            const double r = ui::sizeRatio(this);
            h->addWidget(
                _buildThumbnail(QSize(static_cast<int>(576 * r), static_cast<int>(324 * r))), 0,
                Qt::AlignTop);
        }
        return block;
    }
    if (_wide) {
        block->setObjectName(QStringLiteral("titleInfosWide"));
        auto* h = row(block, 16);
        h->setContentsMargins(16, 0, 16, 0);
        h->addWidget(col, 1, Qt::AlignTop);
        // 433 x 247 is 16:9 to the nearest pixels, as is the TV's 576 x 324.
        if (hasThumbnail()) h->addWidget(_buildThumbnail(QSize(433, 247)), 0, Qt::AlignTop);
        return block;
    }
    block->setObjectName(QStringLiteral("titleInfosNarrow"));
    auto* v = column(block);
    if (hasThumbnail()) {
        auto* holder = new QWidget;
        auto* hl = row(holder, 0);
        hl->setContentsMargins(16, 0, 0, 16);
        hl->addWidget(_buildThumbnail(QSize(433, 247)));
        hl->addStretch();
        v->addWidget(holder);
    } else {
        // The empty picture area keeps the title where it would be.
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("detailThumbnailEmpty"));
        empty->setFixedSize(433, 247);
        v->addWidget(empty, 0, Qt::AlignLeft);
    }
    auto* inner = new QWidget;
    auto* il = column(inner);
    il->setContentsMargins(16, 0, 16, 0);
    il->addWidget(col);
    v->addWidget(inner);
    return block;
}

QWidget* ItemDetailView::_buildTitle(bool tv) {
    if (tv) {
        const double r = ui::sizeRatio(this);
        auto* t = label(_model.title, 30 * r, 600, MyAppTheme::colorBTWhite(theme()));
        t->setObjectName(QStringLiteral("detailTitleText"));
        t->setMaximumWidth(static_cast<int>(1004 * r));
        return t;
    }
    // A read-only text edit and not a label, so that part of the title can be selected and then
    // searched for or copied.
    auto* t = new QPlainTextEdit;
    t->setObjectName(QStringLiteral("detailTitle"));
    t->setReadOnly(true);
    t->setPlainText(_model.title);
    t->setFrameShape(QFrame::NoFrame);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Replaces the edit's standard menu by the page's own, which _showTitleMenu opens.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->viewport()->setCursor(Qt::IBeamCursor);
    QFont f = theme().textTheme.bodyLarge.font();
    f.setPixelSize(16);
    f.setBold(true);
    t->setFont(f);
    t->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #ECEDEE; }"));
    // The default document margin would indent the title against the lines below it and would be
    // missing from the height computed in fit.
    t->document()->setDocumentMargin(0);
    // Tall enough for its wrapped lines.
    const auto fit = [t] {
        // Counts the lines after wrapping, block by block, with at least one for a block that has
        // not been laid out yet, and takes the larger of that and the document's own count. Two
        // lines at a spacing of 20 give 2 * 20 + 4 = 44 pixels.
        const int lines = std::max(1, t->document()->lineCount());
        int h = 0;
        for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next())
            h += std::max(1, b.layout()->lineCount());
        t->setFixedHeight(std::max(lines, h) * t->fontMetrics().lineSpacing() + 4);
    };
    // A new width wraps the title anew and changes the document's size, which runs fit again.
    // Setting the height leaves the width, and so the wrapping, alone.
    connect(t->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, t,
            fit);
    fit();
    QPointer<ItemDetailView> guard(this);
    connect(t, &QWidget::customContextMenuRequested, this, [guard](const QPoint& pos) {
        if (guard) guard->_showTitleMenu(pos);
    });
    return t;
}

QStringList ItemDetailView::titleMenuEntries() const {
    // Without a selection there are no entries, and _showTitleMenu then opens nothing.
    if (!_titleView || !_titleView->textCursor().hasSelection()) return {};
    return {QStringLiteral("検索する"), QStringLiteral("コピーする")};
}

void ItemDetailView::_showTitleMenu(const QPoint& pos) {
    const QStringList entries = titleMenuEntries();
    if (entries.isEmpty() || !_titleView) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("detailTitleMenu"));
    // A new menu is made for each request; without this they would pile up as children of the
    // page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ItemDetailView> guard(this);
    for (const QString& e : entries)
        menu->addAction(e, this, [guard, e] {
            if (guard) guard->runTitleMenuEntry(e);
        });
    // For a scroll area Qt reports the position in viewport coordinates, hence the mapping from
    // the viewport and not from the edit. popup returns at once, so a rebuild can happen while the
    // menu is open.
    menu->popup(_titleView->viewport()->mapToGlobal(pos));
}

void ItemDetailView::runTitleMenuEntry(const QString& entry) {
    if (!_titleView) return;
    // Read when the entry is chosen. If a rebuild has replaced the title since the menu opened,
    // the new one has no selection and nothing happens.
    const QString selected = _titleView->textCursor().selectedText();
    if (selected.isEmpty()) return;
    if (entry == QStringLiteral("コピーする")) {
        QApplication::clipboard()->setText(selected);
        ui::showTopOverlayToast(this, QStringLiteral("コピーしました"));
        return;
    }
    if (entry != QStringLiteral("検索する")) return;
    const QUrl url = webSearchUrl(_env.searchSiteBase, selected);
    // webSearchUrl gives an invalid address when the base is not https; the browser is not called
    // then, and the user gets the same message as for a browser that fails to open.
    if (!url.isValid() || !ui::openExternalUrl(url)) {
        // The address carries what the user selected, never a secret; the scheme alone
        // would not say which search failed.
        Logger::e(QStringLiteral("!launched (uri:%1)").arg(QString::fromLatin1(url.toEncoded())),
                  kLogCategory);
        ui::showTopOverlayToast(this, QStringLiteral("ブラウザを開けませんでした"));
    }
}

QWidget* ItemDetailView::_buildInfo() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("detailInfo"));
    auto* c = column(w, 2);
    for (const QString& line : _model.infoLines) {
        auto* l = smallGrey(line);
        l->setObjectName(QStringLiteral("detailInfoLine"));
        // smallGrey wraps by default; an information line is meant to stay on one line.
        l->setWordWrap(false);
        c->addWidget(l);
    }
    return w;
}

QWidget* ItemDetailView::_buildStatusLine(bool tv) {
    const QVariantMap& item = _request.item;
    const auto* origin = store::contentOrigin(item);
    // The content wrapper is built only for a recording with an origin. Other items skip the
    // recorded part and go on to the reservation.
    const bool rec = _request.itemType == ItemType::recProgram && origin != nullptr;
    bool recorded = false;
    if (rec) {
        const store::ContentWrapper c(item);
        // A recorded or failed state is reason enough for the line. Without one, the desktop still
        // looks further: the wide layout for a running cloud upload, the narrow one for the
        // extended state.
        recorded = c._recordedState() != 0 || c._failRecordState() != 0;
        if (!recorded && !tv)
            recorded = _wide ? c.isCloudUploadInProgress() : c.recordStateEx() != 0;
    }
    if (recorded) {
        const store::ContentWrapper c(item);
        // The recorded state wins, and the failure state is used when it is 0: states 0 and 5 give
        // code 5. Both can be 0 when the line is due to the upload or the extended state, and code
        // 0 is then looked up.
        const qint64 code = c._recordedState() != 0 ? c._recordedState() : c._failRecordState();
        const QStringList messages = reservations::recordMessageForRS(
            static_cast<std::uint32_t>(code), c.isCloudRec(), true);
        const bool ex = _recordExMessage && !_recordExMessage->text.isEmpty();
        // Returning null, not an empty widget, lets the caller leave out the gap too.
        if (messages.isEmpty() && !ex) return nullptr;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("recordedState"));
        auto* col = column(w, 4);
        // At most two messages are shown, however many the state yields; the extended one comes in
        // addition.
        for (int i = 0; i < std::min<qsizetype>(2, messages.size()); ++i)
            col->addWidget(new reservations::RecordStateMessage(true, messages[i]));
        if (ex)
            col->addWidget(new reservations::RecordStateMessage(_recordExMessage->isError,
                                                                _recordExMessage->text));
        return w;
    }
    // Reached by items without a recorded state. A reservation gets a line if it overlaps another
    // or carries a failure state; messages for that state take precedence over the overlap text.
    if (!_reservationItem) return nullptr;
    if (!_hasOverlap && _reservationItem->failrecordstate() == 0) return nullptr;
    const QStringList messages = reservations::recordMessageForRS(
        _reservationItem->failrecordstate(), _reservationItem->usecloudstorage() == 1, false);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("reserveState"));
    auto* h = row(w, 8);
    h->setAlignment(Qt::AlignTop);
    const QColor error = theme().colorScheme.error;
    if (!messages.isEmpty()) {
        h->addWidget(new Svg(QStringLiteral("assets/icons/ic_reserve_error.svg"), QSize(20, 20)), 0,
                     Qt::AlignTop);
        for (int i = 0; i < std::min<qsizetype>(2, messages.size()); ++i) {
            auto* t = label(messages[i], 12, 700, error);
            // Room for two wrapped lines; the rest of a longer message is cut off. At a line
            // spacing of 15 that is 32 pixels.
            t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 2);
            h->addWidget(t, 1, Qt::AlignTop);
        }
    } else {
        h->addWidget(label(QStringLiteral("予約が重複しています"), 12, 700, error), 1);
    }
    return w;
}

QWidget* ItemDetailView::_buildParams() {
    // A channel programme gets a row even when it stays empty (not on air, not reserved). A
    // recording gets one if it has an origin, and the other kinds get null.
    const bool tv = isTvLike();
    if (_request.itemType == ItemType::channelProgram) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("liveParams"));
        auto* h = row(w, 8);
        const auto icon = [&](const QString& name) {
            h->addWidget(new Svg(QStringLiteral("assets/icons/") + name, QSize(40, 22)));
        };
        if (isLiveContents()) {
            // On air, the row shows the live mark or, when this channel is being recorded, the
            // recording mark with the lock, storage and quality of that recording. These come from
            // the content map in the recordings list, not from the page's item.
            if (!_recordingContent) {
                icon(tv ? QStringLiteral("ic_tv_live_info.svg")
                        : QStringLiteral("ic_live_info.svg"));
            } else {
                const store::ContentWrapper c(*_recordingContent);
                icon(tv ? QStringLiteral("ic_tv_rec_info.svg") : QStringLiteral("ic_rec_info.svg"));
                if (c.isProtected()) icon(QStringLiteral("ic_lock_info.svg"));
                h->addWidget(
                    new Svg(c.isCloudUploadInProgress()
                                ? QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg")
                                : store::recordedStorageIcon(&*_recordingContent),
                            QSize(22, 22)));
                h->addWidget(
                    new Svg(store::recordedQualityIcon(*_recordingContent), QSize(22, 22)));
            }
        } else if (_reservationItem) {
            // The overlap mark takes the place of the reservation mark; the two are not shown
            // together.
            icon(_hasOverlap ? QStringLiteral("ic_tyofuku_info.svg")
                             : QStringLiteral("ic_yoyaku_info.svg"));
            if (_reservationItem->usecloudstorage() == 1) icon(QStringLiteral("ic_cloud_info.svg"));
            h->addWidget(
                label(QStringLiteral("繰り返し : ") + repeatName(_reservationItem->repeat()), 11,
                      700, kGrey, nullptr, false));
            const auto q = _reservationItem->quality();
            // The size is estimated from the quality and the reserved duration, hence the 約 before
            // it.
            h->addWidget(label(QualityConverter::toDisplayName(q) + QStringLiteral("(約") +
                                   store::estimateAndFormatSize(q, _reservationItem->duration()) +
                                   QStringLiteral(")"),
                               11, 700, kGrey, nullptr, false));
        }
        h->addStretch();
        // Names the text labels in one go; the Svg icons are not QLabels and keep their name
        // "icon".
        for (auto* l : w->findChildren<QLabel*>()) l->setObjectName(QStringLiteral("paramText"));
        return w;
    }
    if (_request.itemType != ItemType::recProgram || !store::contentOrigin(_request.item))
        return nullptr;
    const store::ContentWrapper c(_request.item);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("recParams"));
    auto* h = row(w, 4);
    // A recording still running is not marked as new, so the new mark and the recording mark
    // exclude each other.
    if (c.isNew() && !c.isRecording())
        h->addWidget(new Svg(QStringLiteral("assets/icons/ic_new_info.svg"), QSize(40, 22)));
    if (c.isRecording())
        h->addWidget(new Svg(QStringLiteral("assets/icons/ic_rec_info.svg"), QSize(40, 22)));
    if (c.isProtected())
        h->addWidget(new Svg(QStringLiteral("assets/icons/ic_lock_info.svg"), QSize(40, 22)));
    // While the upload runs, its icon stands in for the storage icon.
    h->addWidget(new Svg(c.isCloudUploadInProgress()
                             ? QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg")
                             : store::recordedStorageIcon(&_request.item),
                         QSize(22, 22)));
    h->addWidget(new Svg(store::recordedQualityIcon(_request.item), QSize(22, 22)));
    h->addStretch();
    return w;
}

QWidget* ItemDetailView::_buildLikesRow() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("likesRow"));
    auto* h = row(w, 8);
    h->setContentsMargins(0, 8, 0, 8);
    if (likeButtonVisible()) {
        bool recording = false;
        if (_request.itemType == ItemType::recProgram) {
            try {
                // A content whose state cannot be read counts as not recording; the like button is
                // made all the same.
                recording = store::ContentWrapper(_request.item).isRecording();
            } catch (const std::exception&) {
            }
        }
        auto* b = new LikeButton(_scope, _likes.get(), recording);
        QPointer<ItemDetailView> guard(this);
        connect(b, &LikeButton::toggled, this, [guard] {
            if (guard) {
                // The rebuild replaces the button just pressed. Naming it here gives its successor
                // the focus, even if the focus has gone elsewhere meanwhile.
                guard->_pendingFocus = QStringLiteral("likeButton");
                guard->_scheduleRebuild();
            }
        });
        h->addWidget(b);
    }
    if (const auto figure = rankingFigure()) {
        // A reserved count of 120 reads "予約数  120pt".
        auto* t = smallGrey(figure->first + QStringLiteral("  ") + QString::number(figure->second) +
                            QStringLiteral("pt"));
        t->setObjectName(QStringLiteral("rankingFigure"));
        h->addWidget(t);
    }
    h->addStretch();
    return w;
}

QWidget* ItemDetailView::_buildActionButtons(bool tv) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("actionButtons"));
    auto* h = row(w, 8);
    // One width for the whole row. _buildTitleBlock calls this only with a non-empty _buttons, so
    // the count is at least 1.
    const double width = actionButtonWidth(_windowWidth(), static_cast<int>(_buttons.size()));
    QPointer<ItemDetailView> guard(this);
    for (const ActionButtonInfo& info : _buttons) {
        auto* b = new ActionButtonWidget(info, width, tv);
        // The number is the action's position in DetailAction, for example 3 for livePlay. _build
        // finds the button to refocus by this name.
        b->setObjectName(QStringLiteral("actionButton_%1").arg(static_cast<int>(info.action)));
        // For the autofocus below. The button is not in the page until _build inserts the new
        // part, so the focus has to wait for the event loop, and by then another rebuild may have
        // deleted it.
        QPointer<ActionButtonWidget> button(b);
        // The page, not the button, is the actions' context: a rebuild while an action waits
        // replaces the buttons, and the page outlives them.
        connect(b, &QAbstractButton::clicked, this, [guard, info] {
            // info is captured by copy: it refers to an element of _buttons, which the next build
            // replaces.
            if (guard) guard->runAction(info.action);
        });
        h->addWidget(b);
        // The TV edition starts on the first button (autofocus), once.
        if (tv && info.filled && _builds == 1 && &info == &_buttons.first())
            QTimer::singleShot(0, b, [button] {
                if (button) button->setFocus(Qt::OtherFocusReason);
            });
    }
    h->addStretch();
    return w;
}

QWidget* ItemDetailView::_buildThumbnail(QSize size) {
    auto* box = new ThumbnailBox(size);
    box->setObjectName(QStringLiteral("detailThumbnail"));
    // A child of the box, so it covers what the box paints in its area.
    auto* img = new Base64Image(box);
    img->setObjectName(QStringLiteral("detailThumbnailImage"));
    img->setGeometry(0, 0, size.width(), size.height());
    QPointer<ItemDetailView> guard(this);
    const bool tv = isTvLike();
    switch (_request.itemType) {
        case ItemType::recProgram: {
            const store::ContentWrapper c(_request.item);
            // The download is requested and not waited for. This try is apart from the next one so
            // that a failed request does not keep a stored thumbnail from being shown.
            try {
                if (c.needThumbnailDownload())
                    (void)_scope.read(store::videoItemThumbnailReceiverProvider).receive(c.key());
            } catch (const std::exception&) {
            }
            QString base64;
            try {
                base64 = c.thumbnail();
            } catch (const std::exception&) {
            }
            img->setImage(capped(base64, "recording thumbnail"), Base64Image::Fit::contain, true);
            box->setCursor(Qt::PointingHandCursor);
            box->onTap = [guard] {
                if (guard) guard->_resumePlay();
            };
            // The TV shows no play icon on the picture. In a box of 433 x 247 the icon stands at
            // (433 - 56) / 2 = 188 and (247 - 56) / 2 = 95.
            if (!tv) {
                auto* play =
                    new Svg(QStringLiteral("assets/icons/icon_detail_thumbnail_recplay.svg"),
                            QSize(56, 56), box);
                play->move((size.width() - 56) / 2, (size.height() - 56) / 2);
            }
            // Set even when it is 0, so a recording has the track of the bar whether or not it has
            // been watched.
            box->progress = resumeProgress(_request.item);
            box->setProperty("progress", *box->progress);
            // Three pixels shorter than the box: at full height the image would cover the bar that
            // the box paints at its bottom.
            img->setGeometry(0, 0, size.width(), size.height() - 3);
            break;
        }
        case ItemType::liveRanking: {
            // When the map holds no programme, code 15 picks the picture.
            const auto ranking = rankingInfoFromMap(_request.item);
            const QString path = vendor::genreThumbnailPath(
                ranking ? static_cast<int>(ranking->epgInfo.stream().krgenrecode()) : 15);
            auto* genre = new QLabel(box);
            genre->setObjectName(QStringLiteral("genreThumbnail"));
            genre->setProperty("assetPath", path);
            genre->setGeometry(0, 0, size.width(), size.height());
            genre->setScaledContents(true);
            genre->setPixmap(QPixmap(assetPath(path.mid(7))));
            img->hide();
            break;
        }
        default: {
            const qint64 ts = _request.item.value(QStringLiteral("ts_id")).toLongLong();
            const qint64 sid = _request.item.value(QStringLiteral("service_id")).toLongLong();
            const auto& cache = _scope.read(liveThumbnailCacheProvider).value();
            const auto it = cache.find(liveThumbnailKey(ts, sid));
            QString base64;
            Base64Image::Fit fit = Base64Image::Fit::contain;
            // A live picture has to be present, still valid at _now and not empty; otherwise the
            // channel's logo is shown. A rebuild can therefore go from one to the other as the
            // cached picture ages.
            if (it != cache.end() && isLiveThumbnailValid(*it, _now()) &&
                !it->thumbnail.isEmpty()) {
                // The cache holds raw bytes, while the image widget takes base64 text as the logo
                // field does.
                base64 = QString::fromLatin1(it->thumbnail.toBase64());
            } else {
                base64 = _request.item.value(QStringLiteral("logo_image_base64")).toString();
                fit = Base64Image::Fit::none;
            }
            img->setImage(capped(base64, "channel picture"), fit, true);
            box->setProperty("source", fit == Base64Image::Fit::none ? "logo" : "live");
            // On the TV the channel picture takes no tap; the action buttons are the way to play
            // there.
            if (!tv) {
                box->setCursor(Qt::PointingHandCursor);
                box->onTap = [guard] {
                    if (guard) guard->_livePlay();
                };
            }
            break;
        }
    }
    return box;
}

QWidget* ItemDetailView::_buildDescription(bool tv) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("detailDescription"));
    auto* c = column(w);
    const double r = ui::sizeRatio(this);
    c->setContentsMargins(tv ? static_cast<int>(20 * r) : 16, 0, tv ? 0 : 16, 0);
    c->addWidget(smallGrey(QStringLiteral("番組詳細")));
    addGap(c, 12);
    // Only the first description is shown in full; further text comes from the long description
    // behind the toggle.
    auto* text = label(_model.descriptions.first(), 14, 400, MyAppTheme::colorBTWhite(theme()));
    text->setObjectName(QStringLiteral("descriptionText"));
    c->addWidget(text);
    addGap(c, 12);
    if (_model.longDescription.isEmpty()) return w;
    // The flag belongs to the page, so a rebuild for another reason, such as a new thumbnail, does
    // not fold the text up again.
    const bool expanded = _descriptionExpanded;
    auto* toggle =
        new QPushButton(expanded ? QStringLiteral("閉じる") : QStringLiteral("もっと見る"));
    toggle->setObjectName(QStringLiteral("descriptionToggle"));
    toggle->setIcon(QIcon(assetPath(expanded ? QStringLiteral("icons/bt_expand_close.svg")
                                             : QStringLiteral("icons/bt_more.svg"))));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFocusPolicy(Qt::StrongFocus);
    if (tv) toggle->setFixedHeight(static_cast<int>(56 * r));
    toggle->setStyleSheet(QStringLiteral(
        "QPushButton { color: #C8C8CC; background: #242428; border: none; padding: 6px 14px; "
        "border-radius: 4px; } QPushButton:hover { background: #414146; } "
        "QPushButton:focus { color: #242428; background: #BBADFF; }"));
    QPointer<ItemDetailView> guard(this);
    QPointer<QPushButton> button(toggle);
    connect(toggle, &QPushButton::clicked, this, [guard, button] {
        if (!guard) return;
        // Flipped before the rebuild, because _buildDescription reads it to choose the toggle's
        // text and whether to add the lines.
        guard->_descriptionExpanded = !guard->_descriptionExpanded;
        if (guard->_descriptionExpanded && button) {
            // The button stands at a fifth of the visible height, at once.
            const int y = button->mapTo(guard->_holder, QPoint(0, 0)).y();
            const int visible = guard->_scroll->viewport()->height();
            // Holder coordinates equal scroll bar values, as the holder is what scrolls. At y =
            // 700 with 500 pixels visible the page goes to 700 - 100 = 600; at y = 60 the result
            // would be negative and 0 is used.
            guard->_scroll->verticalScrollBar()->setValue(std::max(0, y - visible / 5));
        }
        guard->_pendingFocus = QStringLiteral("descriptionToggle");
        // Built at once and not scheduled, because the lines below need the new toggle's position.
        // The old toggle, whose click is being handled, is only marked for later deletion and
        // stays valid until this returns.
        guard->rebuildNow();
        // Placed a second time: before the rebuild the range was that of the folded page and may
        // have cut the value short. With the lines added there is room to scroll further.
        if (guard->_descriptionExpanded && guard->_descriptionToggle) {
            const int y = guard->_descriptionToggle->mapTo(guard->_holder, QPoint(0, 0)).y();
            const int visible = guard->_scroll->viewport()->height();
            guard->_scroll->verticalScrollBar()->setValue(std::max(0, y - visible / 5));
        }
    });
    c->addWidget(toggle, 0, Qt::AlignLeft);
    if (expanded) {
        for (const QString& line : _model.longDescription) {
            auto* l = label(line, 14, 400, MyAppTheme::colorBTWhite(theme()));
            l->setObjectName(QStringLiteral("longDescriptionLine"));
            // On the TV each line can take the focus, so moving the focus walks through a text
            // longer than the screen.
            l->setFocusPolicy(tv ? Qt::StrongFocus : Qt::NoFocus);
            l->setContentsMargins(tv ? static_cast<int>(12 * r) : 0, static_cast<int>(24 * r), 0,
                                  static_cast<int>(24 * r));
            c->addWidget(l);
        }
    }
    return w;
}

// ---- actions ------------------------------------------------------------------------------

void ItemDetailView::runAction(DetailAction action) {
    // Actions that may open dialogs get the page as their context. There is no default branch, so
    // a compiler that checks switches over enums can report a newly added action.
    switch (action) {
        case DetailAction::resumePlay:
            _resumePlay();
            break;
        case DetailAction::playFromStart:
            _playFromStart();
            break;
        case DetailAction::playHighlight:
            _playHighlight();
            break;
        case DetailAction::livePlay:
            _livePlay();
            break;
        case DetailAction::reserve:
            _reserveItem(this);
            break;
        case DetailAction::editReservation:
            _editReserveItem(this);
            break;
        case DetailAction::deleteReservation:
            _deleteReservation(this);
            break;
        case DetailAction::startRecording:
            _startRecording(this);
            break;
        case DetailAction::stopRecording:
            _stopRecording(this);
            break;
    }
}

namespace {

// True means refused. The log line is written in any case, the message to the user only when there
// is a context to show it on.
bool refusedTarget(const QString& target, const QString& tunerUrl, QWidget* context) {
    if (isPlayableTargetUri(target, tunerUrl)) return false;
    // Logged by scheme only: the address may carry a tunnel's credentials.
    Logger::e(QStringLiteral("play refused: scheme \"%1\"").arg(QUrl(target).scheme()),
              kLogCategory);
    if (context) ui::showTopOverlayToast(context, QStringLiteral("この番組は再生できません"));
    return true;
}

}  // namespace

bool livePlay(const DetailPageEnv& env, const QString& tunerUrl, const QVariantMap& item,
              const QList<QVariantMap>& channels, QWidget* context) {
    // Checked before the player callback, so a refused address is reported even where no player is
    // set. The function's true means that the request was handed over, not that playback has
    // begun.
    if (refusedTarget(item.value(QStringLiteral("target_uri")).toString(), tunerUrl, context))
        return false;
    if (!env.openVideoPlayer) return false;
    env.openVideoPlayer(livePlayRequest(item, channels));
    return true;
}

bool contentPlay(const DetailPageEnv& env, const QString& tunerUrl, const QVariantMap& item,
                 const QList<QVariantMap>& surrounding, bool highlight, bool resume,
                 QWidget* context) {
    // The same gate and the same meaning of the result as in livePlay; what differs is the
    // request, which carries the highlight and resume flags.
    if (refusedTarget(item.value(QStringLiteral("target_uri")).toString(), tunerUrl, context))
        return false;
    if (!env.openVideoPlayer) return false;
    env.openVideoPlayer(contentPlayRequest(item, surrounding, highlight, resume));
    return true;
}

void ItemDetailView::_playContent(bool highlight, bool resume) {
    // Built when play is pressed and not when the page opens, so the player's neighbouring items
    // reflect the lists of that moment.
    const QList<QVariantMap> list =
        store::buildSurroundingList(_scope, _request.surroundingListContext);
    (void)contentPlay(_env, _tunerUrl(), _request.item, list, highlight, resume, this);
}

void ItemDetailView::_livePlay() {
    // The channels of the item's own wave, so zapping in the player stays within that wave.
    const QList<QVariantMap> channels =
        _scope.read(getChannelListProvider(itemWaveSource(_request.item))).value();
    (void)livePlay(_env, _tunerUrl(), _request.item, channels, this);
}

void ItemDetailView::_reserveItem(QWidget* context) {
    // Fixed at the press: the dialog works with the tuner connected then, even if the connection
    // changes while the cloud registration is looked up.
    const QString tunerUrl = _tunerUrl();
    QPointer<QWidget> ctx(_context(context));
    QPointer<ItemDetailView> guard(this);
    vendor::isCloudRegistered(_scope, _reader()).then(this, [guard, ctx, tunerUrl](bool cloud) {
        // The page and the dialog's parent are tested apart, because the context may be another
        // widget with a shorter life.
        if (!guard || !ctx) return;
        const QVariantMap& item = guard->_request.item;
        // A preference that was never stored reads as 0.
        const int useCloud =
            AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0);
        const auto reserve =
            newReservationItem(item, reservations::getRecordQualityToSP(), useCloud);
        if (!reserve) {
            Logger::e(
                QStringLiteral("[ProgramDetail] can not reserve this item because channel[origin] "
                               "is null"),
                kLogCategory);
            return;
        }
        // The dialog gets the duration in seconds: 21:00 to 21:54 gives 3240. If either time is
        // missing or invalid, 0 is passed.
        const QDateTime start = item.value(QStringLiteral("start_time")).toDateTime();
        const QDateTime end = item.value(QStringLiteral("end_time")).toDateTime();
        QString number;
        try {
            // If the number cannot be worked out, the dialog still opens, with the number left
            // empty.
            number = store::ChannelHelper(item)._getChannelNumberWithBranch();
        } catch (const std::exception&) {
        }
        const reservations::ScheduleRef ref{&guard->_scope, guard->_reader()};
        reservations::showReserveRegisterDialog(
            ctx, number, item.value(QStringLiteral("channel_name")).toString(),
            start.isValid() && end.isValid() ? start.secsTo(end) : 0, cloud, false,
            std::make_shared<X_ScheduledRecordingItem>(*reserve), ref, start, guard->_model.title,
            tunerUrl)
            .then(guard.data(), [guard](std::optional<bool> stored) {
                // A dialog that ends without an answer counts as not stored. After a stored
                // reservation the page is rebuilt at once, without waiting for a provider to
                // report it.
                if (guard && stored.value_or(false)) guard->rebuildNow();
            });
    });
}

void ItemDetailView::_editReserveItem(QWidget* context) {
    if (!_reservationItem) return;
    const QString tunerUrl = _tunerUrl();
    // A copy, because rebuilds go on while the registration is looked up and the dialog is open,
    // and they may replace _reservationItem.
    const X_ScheduledRecordingItem item = *_reservationItem;
    const QDateTime start = KorvaneConverter::toJstDateTime(item.starttime());
    QString number, name;
    try {
        for (const store::Channel& c :
             store::ChannelCollection(store::DatabaseService::instance().database()).all()) {
            // The three ids are compared together, as a service id alone need not be unique across
            // networks. If no channel matches or the lookup fails, number and name stay empty and
            // the dialog opens without them.
            if (c.network_id == item.networkid() && c.ts_id == item.tsid() &&
                c.service_id == item.serviceid()) {
                number = c.channelNumberWithBranch();
                name = c.channel_name;
                break;
            }
        }
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("channel lookup failed: %1").arg(QString::fromUtf8(e.what())),
                  kLogCategory);
    }
    QPointer<QWidget> ctx(_context(context));
    QPointer<ItemDetailView> guard(this);
    vendor::isCloudRegistered(_scope, _reader())
        .then(this, [guard, ctx, tunerUrl, item, start, number, name](bool cloud) {
            if (!guard || !ctx) return;
            const std::uint32_t id = item.id();
            const reservations::ScheduleRef ref{&guard->_scope, guard->_reader()};
            reservations::showReserveRegisterDialog(
                ctx, number, name, item.duration(), cloud, true,
                std::make_shared<X_ScheduledRecordingItem>(item), ref, start,
                QString::fromStdString(item.title()), tunerUrl)
                .then(guard.data(), [guard, id](std::optional<bool> stored) {
                    if (!guard || !stored.value_or(false)) return;
                    // Looks for the edited id in the current list. With id 12, a list of 11, 12
                    // rebuilds the page; a list of 11, 13 no longer has the reservation shown, so
                    // the page closes.
                    for (const auto& r : guard->_scope.read(scheduledRecordItemsProvider).value()) {
                        if (r.id() == id) {
                            guard->rebuildNow();
                            return;
                        }
                    }
                    guard->_closePage();
                });
        });
}

void ItemDetailView::_deleteReservation(QWidget* context) {
    if (!_reservationItem) {
        Logger::e(QStringLiteral("[ProgramDetail] _reservationItem = null, internal error"),
                  kLogCategory);
        return;
    }
    const QString tunerUrl = _tunerUrl();
    // Deletion goes to the tuner, so without one nothing is asked and the page stays.
    if (tunerUrl.isEmpty()) return;
    QPointer<ItemDetailView> guard(this);
    const reservations::ScheduleRef ref{&_scope, _reader()};
    reservations::deleteReservationItem(_context(context), ref, _reservationItem->id(), tunerUrl)
        .then(this, [guard](bool confirmed) {
            // Closes on a confirmed deletion; after a cancel the page stays as it was.
            if (guard && confirmed) guard->_closePage();
        });
}

void ItemDetailView::_startRecording(QWidget* context) {
    // Points need a liked programme and the activation together; a kind without likes gives false
    // without a look at the activation.
    const bool points = _likes && _likes->liked && vendor::ZeradeveZudud::didActivateTallymo();
    QPointer<ItemDetailView> guard(this);
    reservations::recordNowWithDialogs(_context(context), _scope, _request.item, _tunerUrl(),
                                       points)
        .subscribe([guard](const Future<bool>&) {
            // Runs whatever the outcome, as the result is not read: the rebuild takes the
            // recording state from the providers.
            if (guard) guard->_scheduleRebuild();
        });
}

void ItemDetailView::_stopRecording(QWidget* context) {
    // The one-touch recording, not the recording shown: that is what runs on the tuner.
    const auto item = _scope.read(oneRecordItemProvider).value();
    // No one-touch item, or one with an id below 1, leaves nothing to stop.
    if (!item || item->id() < 1) return;
    QPointer<ItemDetailView> guard(this);
    reservations::stopRecordingWithDialogs(_context(context), _scope, *item, _tunerUrl())
        .subscribe([guard](const Future<bool>&) {
            if (guard) guard->_scheduleRebuild();
        });
}

}  // namespace korvane::detail
