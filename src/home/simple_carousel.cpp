/*
 * Shows pages side by side on a strip inside a scroll area and keeps the current page in step with
 * the scroll offset. The horizontal scroll bar leads: movePage animates its value, each change
 * reaches _onPageChanged, and the offset rounded to a page number becomes _page, which the dots,
 * the arrows and the select key then read. A resize runs _layoutPages, which places the pages for
 * the new width and sets the offset again from _page. The arrows exist on the desktop edition only
 * and the detail buttons on TV only, so code that touches them has to cope with their absence.
 */
#include "home/simple_carousel.h"

#include "app/themes.h"
#include "ui/icons.h"
#include "ui/popup_menu.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace korvane::home {

// An arrow over one end of the carousel: a shade towards the page and a white chevron.
class CarouselArrow final : public QWidget {
  public:
    CarouselArrow(SimpleCarousel* owner, bool right)
        : QWidget(owner), _owner(owner), _right(right) {
        setObjectName(right ? QStringLiteral("carouselRight") : QStringLiteral("carouselLeft"));
        setAttribute(Qt::WA_Hover);
        _fade.setDuration(150);
        _fade.setStartValue(0.0);
        _fade.setEndValue(1.0);
        connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    [[nodiscard]] bool shown() const { return _shown; }
    void setShown(bool shown) {
        // Set ahead of the early return, because canScroll can change while the shown state does
        // not, as on a page change with the pointer elsewhere.
        setCursor(canScroll() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (shown == _shown) return;
        _shown = shown;
        // Ignores the pointer while hidden.
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        // start() does nothing on a running animation, so a fade caught midway just turns round:
        // hidden 60 ms into its 150 ms, the arrow is at opacity 0.4 and takes 60 ms back to 0. A
        // finished fade starts from the end that fits the direction.
        _fade.setDirection(shown ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        _fade.start();
    }
    [[nodiscard]] bool canScroll() const {
        return _right ? _owner->canScrollRight() : _owner->canScrollLeft();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const double o = _fade.state() == QAbstractAnimation::Running
                             ? _fade.currentValue().toDouble()
                             : (_shown ? 1.0 : 0.0);
        if (o <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(o);
        const QColor c = _right ? QColor(Qt::black) : QColor::fromRgba(0xFF342874);
        // The gradient runs from the carousel's outer edge inwards for both arrows. The shade
        // holds its full strength over 70% of the width, then clears towards the page.
        QLinearGradient g(_right ? width() : 0, 0, _right ? 0 : width(), 0);
        QColor a = c;
        a.setAlpha(178);
        QColor z = c;
        z.setAlpha(0);
        g.setColorAt(0, a);
        g.setColorAt(0.7, a);
        g.setColorAt(1, z);
        p.fillRect(rect(), g);
        const double s = 24 * (underMouse() ? 1.4 : 1.0);
        const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
        QPen pen(Qt::white, 2.5 * s / 24);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const double x0 = box.left() + box.width() * (_right ? 0.38 : 0.62);
        const double x1 = box.left() + box.width() * (_right ? 0.62 : 0.38);
        p.drawPolyline(QList<QPointF>{{x0, box.top() + box.height() * 0.25},
                                      {x1, box.center().y()},
                                      {x0, box.top() + box.height() * 0.75}});
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The widget that got the press also gets the release, even with the pointer gone
        // elsewhere, so the position is checked to let a drag off the arrow cancel the click.
        if (_shown && rect().contains(e->position().toPoint())) _owner->movePage(_right ? 1 : -1);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

  private:
    SimpleCarousel* _owner;
    bool _right;
    bool _shown = false;
    QVariantAnimation _fade;
};

namespace {

// The TV edition's "番組詳細" under a page: drawn focused while the carousel has the focus;
// it has no press of its own, the carousel's select key opens the programme.
class DetailButton final : public QWidget {
  public:
    DetailButton(const QWidget* carousel, QWidget* parent) : QWidget(parent), _carousel(carousel) {
        setObjectName(QStringLiteral("specialDetailButton"));
        const double r = ui::sizeRatio(parent);
        // The width stops growing at 320, reached at a ratio of 1.6, while the height goes on: a
        // ratio of 2 gives 320 x 96.
        setFixedSize(std::min(320, qRound(200 * r)), qRound(48 * r));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = _carousel->hasFocus();
        const double r = ui::sizeRatio(this);
        const ThemeData& theme = ui::themeOf(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
        p.fillPath(path, focused ? MyAppTheme::cmnColorAtvButtonAFocusedFill()
                                 : MyAppTheme::mainBackColor(theme));
        const QColor fg =
            focused ? MyAppTheme::cmnColorTextIconBlack() : MyAppTheme::colorBTWhite(theme);
        const int icon = qRound(32 * r);
        QFont f = font();
        f.setPixelSize(qRound(16 * r));
        f.setWeight(QFont::Medium);
        const QString text = QStringLiteral("番組詳細");
        const int textW = QFontMetrics(f).horizontalAdvance(text);
        const int gap = qRound(8 * r);
        int x = (width() - icon - gap - textW) / 2;
        p.drawPixmap(
            x, (height() - icon) / 2,
            ui::tintedSvg(
                ui::assetFile(ui::getPopupMenuIconPath(ui::PopupMenuOption::showProgramDetails)),
                QSize(icon, icon), fg, devicePixelRatioF()));
        x += icon + gap;
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRect(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

  private:
    const QWidget* _carousel;
};

constexpr int kDot = 6;

}  // namespace

SimpleCarousel::SimpleCarousel(std::function<void(int)> onTap, std::function<void()> onDown,
                               QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _onDown(std::move(onDown)) {
    setObjectName(QStringLiteral("SimpleCarousel"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    _pager = new QScrollArea(this);
    _pager->setObjectName(QStringLiteral("carouselPager"));
    _pager->setFrameShape(QFrame::NoFrame);
    // A scroll area takes focus by default and would then scroll on the arrow keys itself, before
    // keyPressEvent here could page.
    _pager->setFocusPolicy(Qt::NoFocus);
    _pager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pager->setAutoFillBackground(false);
    _pager->viewport()->setAutoFillBackground(false);
    _strip = new QWidget;
    _strip->setAutoFillBackground(false);
    _pager->setWidget(_strip);
    // The scroll area fills its widget's ground; the band's picture shows through instead.
    _strip->setAutoFillBackground(false);
    _anim = new QPropertyAnimation(_pager->horizontalScrollBar(), "value", this);
    _anim->setDuration(220);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_pager->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onPageChanged(); });
    if (ui::isDesktop()) {
        _left = new CarouselArrow(this, false);
        _right = new CarouselArrow(this, true);
    }
    _fitHeight();
}

void SimpleCarousel::_fitHeight() {
    // The TV edition's page follows the window's scale, known once the carousel is placed.
    const int h = pageHeight() + (ui::isTv() ? 5 : 0) + kDot;
    // This also runs inside resizeEvent, through _layoutPages. A new height can bring one more
    // resize, and that pass finds the height in place and leaves it alone.
    if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
}

int SimpleCarousel::pageHeight() const {
    return ui::isDesktop() ? 120 : qRound(180 * (ui::isTv() ? ui::sizeRatio(this) : 1.0));
}

void SimpleCarousel::setItems(const QList<QWidget*>& items) {
    const bool otherLength = items.size() != _items.size();
    // The old pages leave the screen at once but are destroyed only back in the event loop, so one
    // that is still handling an event survives until then. A widget from the old list must not be
    // passed in again, since its deletion is already due.
    for (QWidget* w : std::as_const(_items)) {
        w->hide();
        w->deleteLater();
    }
    for (QWidget* w : std::as_const(_detailButtons)) {
        w->hide();
        w->deleteLater();
    }
    _items = items;
    _detailButtons.clear();
    for (QWidget* item : std::as_const(_items)) {
        item->setParent(_strip);
        item->setFocusPolicy(Qt::NoFocus);
        // setParent hides a widget, so each page has to be shown again.
        item->show();
        if (ui::isTv()) {
            auto* b = new DetailButton(this, _strip);
            b->show();
            _detailButtons << b;
        }
    }
    _layoutPages();
    if (otherLength) {
        _anim->stop();
        _pager->horizontalScrollBar()->setValue(0);
        _page = 0;
    }
    _onPageChanged();
    // _onPageChanged stops early when the page number is the same, yet a new list length can
    // change whether there is a page to the right.
    _refreshArrows();
    update();
}

void SimpleCarousel::_layoutPages() {
    _fitHeight();
    const int w = std::max(1, width());
    const int h = pageHeight();
    _pager->setGeometry(0, 0, w, h);
    // The scroll bar limits its value to a range that follows the strip's width, so the strip is
    // sized before the offset is set below.
    _strip->resize(w * std::max<qsizetype>(1, _items.size()), h);
    const double r = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    for (int i = 0; i < _items.size(); ++i) {
        int itemH = h;
        if (i < _detailButtons.size()) {
            QWidget* b = _detailButtons[i];
            // Buttons pair with pages by index. At a ratio of 1 the page is 180 high and the
            // button 48, so the item gets 180 - 48 - 4 = 128; the button starts right there and
            // the 4 pixels stay free under it.
            itemH = h - b->height() - qRound(4 * r);
            b->move(i * w + 16, itemH);
        }
        _items[i]->setGeometry(i * w, 0, w, itemH);
    }
    // Offsets are in pixels and depend on the width: page 2 lies at 800 in a carousel 400 wide, at
    // 1000 in one 500 wide.
    _pager->horizontalScrollBar()->setValue(_page * w);
    if (_left) {
        _left->setGeometry(0, 0, 46, h);
        _right->setGeometry(w - 56, 0, 56, h);
        _left->raise();
        _right->raise();
    }
}

// Steps from _page, not from the target of a slide under way, and does not wrap at the ends. With
// a width of 400, a second step to the right before the offset reaches 200 aims at page 1 again;
// after that it aims at page 2. The new slide starts from the current offset, so nothing jumps.
void SimpleCarousel::movePage(int step) {
    if (_items.size() <= 1) return;
    const int target = std::clamp(_page + step, 0, static_cast<int>(_items.size()) - 1);
    if (target == _page) return;
    _anim->stop();
    _anim->setStartValue(_pager->horizontalScrollBar()->value());
    _anim->setEndValue(target * std::max(1, width()));
    _anim->start();
}

void SimpleCarousel::_onPageChanged() {
    const int w = std::max(1, width());
    // The page changes halfway through a slide: at a width of 400, offset 199 is still page 0 and
    // 200 is page 1.
    const int page =
        static_cast<int>(std::lround(_pager->horizontalScrollBar()->value() / double(w)));
    if (page == _page) return;
    _page = page;
    _refreshArrows();
    update();
}

void SimpleCarousel::_refreshArrows() {
    if (!_left) return;
    _left->setShown(_hovered && canScrollLeft());
    _right->setShown(_hovered && canScrollRight());
}

void SimpleCarousel::keyPressEvent(QKeyEvent* e) {
    // A held key moves one page only; its repeats go to the base class, which leaves them to the
    // parent.
    if (e->isAutoRepeat()) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
        case Qt::Key_Left:
            movePage(-1);
            // Left and right count as handled even on the first and last page, so they do not
            // travel on to the parent.
            return;
        case Qt::Key_Right:
            movePage(1);
            return;
        case Qt::Key_Down:
            if (_onDown) {
                _onDown();
                return;
            }
            break;
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (_onTap && !_items.isEmpty()) _onTap(_page);
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(e);
}

void SimpleCarousel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _layoutPages();
}

void SimpleCarousel::paintEvent(QPaintEvent*) {
    if (_items.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int n = static_cast<int>(_items.size());
    // Every dot takes 16 pixels, its gap of 10 in front. Three dots in a width of 400 make a row
    // of 48 from 176, with dots at 186, 202 and 218.
    const int rowW = n * (kDot + 10);
    int x = (width() - rowW) / 2 + 10;
    const int y = height() - kDot;
    for (int i = 0; i < n; ++i, x += kDot + 10) {
        QColor c = i == _page ? QColor::fromRgba(0xE5FFFFFF) : QColor(255, 255, 255, 77);
        p.setBrush(c);
        p.drawEllipse(QRect(x, y, kDot, kDot));
    }
}

// Moving on to a child such as an arrow sends the carousel no leave event, so the arrows stay up
// while the pointer is on them.
void SimpleCarousel::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    _hovered = true;
    _refreshArrows();
}

void SimpleCarousel::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    _hovered = false;
    _refreshArrows();
}

void SimpleCarousel::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The buttons draw the carousel's focus and get no focus event for it themselves, so they
    // would keep their old look without this repaint.
    for (QWidget* b : std::as_const(_detailButtons)) b->update();
}

void SimpleCarousel::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    for (QWidget* b : std::as_const(_detailButtons)) b->update();
}

}  // namespace korvane::home
