/*
 * Shows a warning whose texts are child views in a layout, while the background, border and mark
 * are painted by hand. setRatio() sets the fonts, the margins and the spacer that reserves the
 * mark's place; paintEvent() then finds that place again from the title's geometry. Both must use
 * the same constants and the same scaling, or the mark leaves its gap.
 */
#include "settings/remote_warning_box.h"

#include "app/themes.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

constexpr int kMark = 18;
constexpr int kPad = 12;
constexpr int kMarkGap = 6;

}  // namespace

RemoteWarningBox::RemoteWarningBox(const QString& heading, const QString& text, QWidget* parent)
    : QWidget(parent), _heading(heading) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    // The heading leaves room for the mark at its left.
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    _markSpace = new QSpacerItem(kMark + kMarkGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    head->addSpacerItem(_markSpace);
    _title = new ui::TextView(heading, {}, this);
    head->addWidget(_title, 1);
    layout->addLayout(head);
    _text = new ui::TextView(text, {}, this);
    layout->addWidget(_text);
    setRatio(1);
}

void RemoteWarningBox::setRatio(double ratio) {
    _ratio = ratio;
    const bool tv = ui::isTv();
    // The ratio counts on a TV only. At 1.5 the padding becomes 18 and the mark's space 36;
    // elsewhere they stay at 12 and 24.
    const double r = tv ? ratio : 1.0;
    const ThemeData& theme = ui::themeOf(this);
    ui::TextLook heading;
    heading.color = theme.colorScheme.error;
    heading.font = ui::styleFont(theme.textTheme.bodyMedium, (tv ? 22 : 14) * r, 700);
    _title->setLook(heading);
    ui::TextLook body;
    body.color = ui::argb(0xFFECEDEE);
    body.lineHeight = 1.5;
    body.font = ui::styleFont(theme.textTheme.bodyMedium, (tv ? 20 : 12) * r, 400);
    _text->setLook(body);
    const int pad = qRound(kPad * r);
    layout()->setContentsMargins(pad, pad, pad, pad);
    _markSpace->changeSize(qRound((kMark + kMarkGap) * r), 0, QSizePolicy::Fixed,
                           QSizePolicy::Minimum);
    // changeSize() does not tell the layout, which could otherwise go on using the old width.
    layout()->invalidate();
    updateGeometry();
    update();
}

void RemoteWarningBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor error = ui::themeOf(this).colorScheme.error;
    const double r = ui::isTv() ? _ratio : 1.0;
    QColor tint = error;
    tint.setAlphaF(0.12);
    QColor border = error;
    border.setAlphaF(0.6);
    p.setPen(QPen(border, 1));
    p.setBrush(tint);
    // The half-pixel inset keeps the 1-wide border inside the widget; on the bare rect its outer
    // half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8 * r, 8 * r);
    // The error mark: a filled circle with an exclamation mark, level with the heading.
    const double size = kMark * r;
    const QRect title = _title->geometry();
    // Steps back from the title by the spacer's width and centres on one line of the heading font:
    // with a line of 20 and a mark of 18 it sits 1 below the title's top.
    const QRectF mark(title.left() - (kMark + kMarkGap) * r,
                      title.top() + (QFontMetricsF(_title->look().font).height() - size) / 2, size,
                      size);
    p.setPen(Qt::NoPen);
    p.setBrush(error);
    p.drawEllipse(mark);
    p.setBrush(Qt::white);
    // Bar and dot are fractions of the mark. At size 18 the bar ends 10.8 below the top and the
    // dot begins at about 11.9, so they stay apart.
    const double w = size * 0.14;
    p.drawRoundedRect(QRectF(mark.center().x() - w / 2, mark.top() + size * 0.2, w, size * 0.4),
                      w / 2, w / 2);
    p.drawEllipse(QPointF(mark.center().x(), mark.top() + size * 0.76), w * 0.7, w * 0.7);
}

}  // namespace korvane::settings
