/*
 * Builds the frame shared by the wizard's pages and the widgets they fill it with. The constructor
 * lays out an optional bar above a body that holds _column; derived pages then append to that
 * column from top to bottom through addText, addGap, addCentred and addStretch, so call order is
 * screen order. The navigator is looked up at each call, as a page has none until it is pushed,
 * and isMounted() and pushPage() build on that lookup.
 */
#include "setup/setup_page.h"

#include "app/assets.h"
#include "app/navigation/navigator.h"
#include "ui/common_button.h"
#include "ui/desktop_scroll.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::setup {

namespace {

// Draws one asset, contained in the widget.
class AssetImage final : public QWidget {
  public:
    AssetImage(const QString& path, QSize size, QWidget* parent) : QWidget(parent), _path(path) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The suffix picks the renderer: SVG is drawn as vectors at the target size, anything else
        // is loaded as a pixmap. The test is case-sensitive.
        if (path.endsWith(QLatin1String(".svg"))) {
            _svg = new QSvgRenderer(path, this);
        } else {
            _pixmap.load(path);
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        QSizeF natural = _svg != nullptr ? QSizeF(_svg->defaultSize()) : QSizeF(_pixmap.size());
        // An image that failed to load has an empty size, and nothing is drawn.
        if (natural.isEmpty()) return;
        // A 100 x 50 image in a 24 x 24 widget becomes 24 x 12 and is drawn 6 pixels from the top.
        natural.scale(size(), Qt::KeepAspectRatio);
        const QRectF box((width() - natural.width()) / 2, (height() - natural.height()) / 2,
                         natural.width(), natural.height());
        if (_svg != nullptr) {
            _svg->render(&p, box);
        } else {
            p.drawPixmap(box, _pixmap, QRectF(_pixmap.rect()));
        }
    }

  private:
    QString _path;
    QSvgRenderer* _svg = nullptr;
    QPixmap _pixmap;
};

}  // namespace

QWidget* assetImage(const QString& relativePath, QSize size, QWidget* parent) {
    return new AssetImage(assetPath(relativePath), size, parent);
}

ui::TextView* setupText(QWidget* parent, const QString& text, double px, int weight, QColor color,
                        Qt::Alignment align) {
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, px, weight);
    look.color = color;
    look.lineHeight = 1.5;
    auto* v = new ui::TextView(text, look, parent);
    v->setAlignment(align);
    return v;
}

QWidget* checkLines(QWidget* parent, const QStringList& lines, int textWidth, double px,
                    double scale) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int icon = static_cast<int>(std::lround(24 * scale));
    for (const QString& line : lines) {
        auto* row = new QWidget(box);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 4);
        // Equal stretches on both sides and a fixed text width give the rows the same layout, so
        // the icons line up whatever the length of the lines.
        rl->addStretch();
        rl->addWidget(assetImage(QStringLiteral("images/done_icon.svg"), QSize(icon, icon), row));
        auto* t = setupText(row, line, px * scale, 400, QColor(0xEC, 0xED, 0xEE),
                            Qt::AlignLeft | Qt::AlignVCenter);
        t->setObjectName(QStringLiteral("checkLine"));
        t->setFixedWidth(static_cast<int>(std::lround(textWidth * scale)));
        rl->addWidget(t);
        rl->addStretch();
        column->addWidget(row);
    }
    return box;
}

SetupPage::SetupPage(SetupEnvPtr env, AppBar appBar, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _env(std::move(env)) {
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (appBar != AppBar::none) {
        auto* bar = new QWidget(this);
        // Stays null for AppBar::none, which makes setCompactAppBar do nothing.
        _bar = bar;
        bar->setFixedHeight(56);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 8, 8, 8);
        if (appBar == AppBar::back) {
            // Without a handler of its own the arrow goes back like the Back key.
            if (!onBack) {
                onBack = [this] {
                    if (Navigator* nav = navigator()) nav->maybePop();
                };
            }
            _back = new ui::CommonBackButton(std::move(onBack), bar);
            _back->setObjectName(QStringLiteral("setupBackButton"));
            row->addWidget(_back);
        }
        row->addStretch();
        outer->addWidget(bar);
    }
    auto* body = new QWidget(this);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* columnHost = new QWidget(body);
    // On a page 1200 wide the column stops at 810 and leaves 195 free on each side; its margins of
    // 16 leave 778 for the content.
    columnHost->setMaximumWidth(810);
    columnHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _column = new QVBoxLayout(columnHost);
    _column->setContentsMargins(16, 0, 16, 0);
    _column->setSpacing(0);
    centre->addWidget(columnHost);
    outer->addWidget(body, 1);
}

Navigator* SetupPage::navigator() const { return Navigator::of(this); }

// False without a navigator, without a route for this page, or when that route is no longer
// active.
bool SetupPage::isMounted() const {
    Navigator* nav = navigator();
    if (nav == nullptr) return false;
    Route* route = nav->routeOf(this);
    return route != nullptr && route->isActive();
}

QWidget* SetupPage::routed(QWidget* page) { return ui::withDesktopScroll(page); }

double SetupPage::designRatio() {
    const QWidget* window = QApplication::activeWindow();
    // No window is active while the app lacks focus, for example, so the first visible top-level
    // window stands in; with none at all the ratio is 1.
    if (window == nullptr) {
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                window = w;
                break;
            }
        }
    }
    return window != nullptr ? ui::sizeRatio(static_cast<double>(window->width())) : 1.0;
}

Route* SetupPage::pushPage(QWidget* page, const QString& routeName) {
    Navigator* nav = navigator();
    if (nav == nullptr) {
        // pushPage takes over the page: callers pass a fresh widget and must not use it after a
        // null result.
        delete page;
        return nullptr;
    }
    return nav->push(routed(page), RouteSettings{routeName, {}});
}

ui::TextLook SetupPage::textLook(const ThemeData& theme, double px, int weight, QColor color) {
    ui::TextLook look;
    look.font = ui::styleFont(theme.textTheme.bodyMedium, px, weight);
    look.color = color;
    look.lineHeight = 1.5;
    return look;
}

ui::TextView* SetupPage::addText(const QString& text, double px, int weight, QColor color,
                                 Qt::Alignment align) {
    return addText(text, textLook(ui::themeOf(this), px, weight, color), align);
}

ui::TextView* SetupPage::addText(const QString& text, const ui::TextLook& look,
                                 Qt::Alignment align) {
    // The column's addWidget moves the view from the page to the column's host widget, which owns
    // it from then on.
    auto* view = new ui::TextView(text, look, this);
    view->setAlignment(align);
    _column->addWidget(view);
    return view;
}

QSpacerItem* SetupPage::addGap(int px) {
    _column->addSpacing(px);
    // addSpacing returns nothing, so the spacer is fetched as the last item, the one just
    // appended.
    return _column->itemAt(_column->count() - 1)->spacerItem();
}

void SetupPage::setCompactAppBar(bool compact) {
    if (_bar == nullptr) return;
    // The button keeps 40 pixels either way: 56 less two margins of 8, or 40 with none.
    _bar->setFixedHeight(compact ? 40 : 56);
    _bar->layout()->setContentsMargins(8, compact ? 0 : 8, 8, compact ? 0 : 8);
}

void SetupPage::addStretch() { _column->addStretch(1); }

void SetupPage::addCentred(QWidget* widget) { _column->addWidget(widget, 0, Qt::AlignHCenter); }

// The constructor turns automatic background filling off, so this fill covers the whole page; a
// derived page that paints its own background must cover it too.
void SetupPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

}  // namespace korvane::setup
