/*
 * Draws the indicator shown while a connection is being made: a dark disc with a spinner, and a
 * caption below it. ConnectingIndicator lays out and paints the disc, spinner and caption, and
 * IndicatorHolder positions it within a wider area. Whether a top offset is given decides the
 * variant, the vertical placement and whether the holder follows its parent's size.
 */
#include "ui/connection_indicators.h"

#include "ui/loading_indicator.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane::ui {

namespace {
constexpr int kCircle = 60;
constexpr int kGap = 4;

// Keeps a child filling its parent, with the indicator placed inside.
class IndicatorHolder final : public QWidget {
  public:
    IndicatorHolder(QWidget* context, std::optional<int> top, QWidget* parent)
        : QWidget(parent), _top(top) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _indicator = new ConnectingIndicator(context, !top.has_value(), this);
        setObjectName(top ? QStringLiteral("retryConnectionLoadingIcon")
                          : QStringLiteral("initialConnetionLoadingIcon"));
        // Only the variant with a top offset sizes itself to the parent; the centred one takes its
        // geometry from whoever places it.
        if (parent != nullptr && top) {
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        }
    }

  protected:
    // Centres the indicator horizontally at its hinted size. A holder 400 wide with a 60 wide
    // indicator puts it at x = 170.
    void resizeEvent(QResizeEvent*) override {
        const QSize s = _indicator->sizeHint();
        const int y = _top ? *_top : (height() - s.height()) / 2;
        _indicator->setGeometry((width() - s.width()) / 2, y, s.width(), s.height());
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The event is only observed, not consumed, so the parent still handles its own resize.
        if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, e);
    }

  private:
    std::optional<int> _top;
    ConnectingIndicator* _indicator;
};
}  // namespace

ConnectingIndicator::ConnectingIndicator(QWidget* context, bool initial, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const ThemeData& t = themeOf(context);
    _spinner = new Spinner(32, 2.0, t.colorScheme.primary, this);
    TextLook look;
    look.font = styleFont(t.textTheme.bodyMedium, 12, 500);
    look.color = MyAppTheme::colorBTWhite(t);
    if (!initial) {
        look.shadowColor = t.colorScheme.surface;
        look.shadowBlur = 6;
    }
    _caption = new TextView(QStringLiteral("接続中"), look, this);
    _caption->setSingleLine(true);
    _caption->setAlignment(Qt::AlignCenter);
    if (initial) _caption->setOpacity(0.7);
    // Has to come after the caption is created, because sizeHint measures it.
    resize(sizeHint());
}

// A caption of 36 x 17 gives 60 x 87: the disc is wider than 36 + 12, and the height is 60 + 4 +
// 17 + 6.
QSize ConnectingIndicator::sizeHint() const {
    const QSize c = _caption->sizeHint();
    return {std::max(kCircle, c.width() + 12), kCircle + kGap + c.height() + 6};
}

void ConnectingIndicator::resizeEvent(QResizeEvent*) {
    const int cx = width() / 2;
    _spinner->move(cx - 16, (kCircle - 32) / 2);
    const QSize c = _caption->sizeHint();
    _caption->setGeometry(0, kCircle + kGap, width(), c.height() + 6);
}

void ConnectingIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, qRound(0.7 * 255)));
    p.drawEllipse(QRectF(width() / 2.0 - kCircle / 2.0, 0, kCircle, kCircle));
}

QWidget* initialConnetionLoadingIcon(QWidget* context, QWidget* parent) {
    return new IndicatorHolder(context, std::nullopt, parent);
}

QWidget* retryConnectionLoadingIcon(QWidget* context, int top, QWidget* parent) {
    return new IndicatorHolder(context, top, parent);
}

}  // namespace korvane::ui
