/*
 * Builds the frame that the points pages fill and paints what lies behind it. The constructor
 * fixes the scale first, then lays out either the TV columns or the desktop bar and row; both
 * paths end in one body widget, whose column a derived page fills through content(). The TV path
 * returns early, so no back button is made there. A request to make back inert is only stored, and
 * showEvent applies it to the page's route.
 */
#include "points/points_page.h"

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "app/themes.h"
#include "ui/common_button.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane::points {

bool isWideLayout(double width) { return width >= 600 || ui::isTv() || ui::isDesktop(); }

bool PointsPage::tv() { return ui::isTv(); }

PointsPage::PointsPage(PointsEnvPtr env, Options options, QWidget* parent)
    : QWidget(parent), _env(std::move(env)), _options(std::move(options)) {
    // A page is made before it has a window: its scale is the app window's.
    const QWidget* context = parent != nullptr ? parent : rootNavigatorKey().currentState();
    // Worked out once, so a page keeps the scale it was built with. On the desktop the factor is 1
    // and sizes multiplied by it stay as written.
    _r = tv() ? ui::sizeRatio(context != nullptr ? context : this) : 1.0;
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("pointsBody"));
    _body->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the black does not spread to the widgets inside the
    // body.
    _body->setStyleSheet(QStringLiteral("#pointsBody { background: black; }"));
    _content = new QVBoxLayout(_body);
    _content->setSpacing(0);

    if (tv()) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (_options.frame == Frame::header) {
            auto* side = new QWidget(this);
            // The layout is drawn for a width of 1920, so 1920 - 1192 = 728 goes to the title
            // column. At a scale of 0.5 that is 364 beside a body of 596, together 960.
            side->setFixedWidth(static_cast<int>((1920 - 1192) * _r));
            auto* sideColumn = new QVBoxLayout(side);
            sideColumn->setContentsMargins(static_cast<int>(72 * _r), static_cast<int>(48 * _r), 0,
                                           0);
            sideColumn->addWidget(label(kPointsTitle, 26 * _r, 600, ui::argb(0xFFECEDEE),
                                        Qt::AlignLeft | Qt::AlignTop, false));
            sideColumn->addStretch();
            row->addWidget(side);
            _body->setFixedWidth(static_cast<int>(1192 * _r));
            // Replaces the black set above, so that the gradient from paintEvent shows through the
            // body.
            _body->setStyleSheet(QStringLiteral("#pointsBody { background: transparent; }"));
            row->addWidget(_body);
            row->addStretch();
        } else {
            _content->setContentsMargins(static_cast<int>(24 * _r), 0, static_cast<int>(24 * _r),
                                         0);
            _body->setFixedWidth(static_cast<int>(_options.columnWidth * _r));
            row->addStretch();
            row->addWidget(_body);
            row->addStretch();
        }
        outer->addLayout(row, 1);
        return;
    }

    // Desktop: a bar with the back button (and the title), then the body.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    // Of the bar's 56 pixels, 8 above and 8 below leave 40 for its content.
    barRow->setContentsMargins(8, 8, 56, 8);
    if (_options.backButton) {
        _back = new ui::CommonBackButton({}, bar);
        barRow->addWidget(_back);
    } else {
        barRow->addSpacing(40);
    }
    if (_options.frame == Frame::header) {
        barRow->addWidget(label(_options.title, 18, 600, Qt::white), 1);
    } else {
        barRow->addStretch(1);
    }
    outer->addWidget(bar);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (_options.frame == Frame::header) {
        _content->setContentsMargins(24, 0, 24, 0);
        _body->setMaximumWidth(1920);
        row->addWidget(_body, 1);
    } else {
        _content->setContentsMargins(24, 0, 24, 0);
        _body->setFixedWidth(static_cast<int>(_options.columnWidth));
        row->addStretch(1);
        row->addWidget(_body);
        row->addStretch(1);
    }
    outer->addLayout(row, 1);
}

QLabel* PointsPage::label(const QString& text, double px, int weight, QColor color,
                          Qt::Alignment align, bool wrap) {
    auto* l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setAlignment(align);
    QFont f = l->font();
    // Truncation can give 0, which QFont does not accept as a pixel size: 12 * 0.05 is 0.6,
    // becomes 0 and is raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(px)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    l->setPalette(p);
    return l;
}

// Takes effect at the next show event; a page that is already visible keeps its back behaviour
// until it is shown again.
void PointsPage::setBackInert() { _backInert = true; }

void PointsPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!_backInert) return;
    // The route is looked up here because the page is constructed before it is pushed, when it has
    // no route yet.
    if (Navigator* nav = Navigator::of(this)) {
        if (Route* route = nav->routeOf(this)) route->setPopHandler([] {});
    }
}

void PointsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (tv()) {
        p.fillRect(rect(), MyAppTheme::cmnGradientBgFillAtv(height()));
    } else {
        // The column frame's sides are slightly lighter than its black body, which sets the column
        // off.
        p.fillRect(rect(),
                   _options.frame == Frame::header ? QColor(Qt::black) : QColor(20, 20, 22));
    }
}

}  // namespace korvane::points
