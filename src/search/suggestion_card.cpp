/*
 * Picks one of two fixed messages, shows it in a child text view and paints a translucent rounded
 * panel behind it. Everything is decided at construction; painting depends on nothing but the
 * widget's size.
 */
#include "search/suggestion_card.h"

#include "app/my_app.h"
#include "app/themes.h"
#include "ui/text_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane::search {

QString SuggestionCard::messageFor(bool limitOver) {
    return limitOver
               ? QStringLiteral("番組が見つかりませんでした、別のキーワードを入力してください")
               : QStringLiteral(
                     "番組が見つかりませんでした。\nほかの検索ワードを参考にしてみませんか？");
}

// Scaled sizes are truncated to whole pixels: on TV a ratio of 1.3 gives an 18 px font and margins
// of 15 across and 20 down. The desktop card ignores the ratio.
SuggestionCard::SuggestionCard(bool limitOver, bool tv, double sizeRatio, QWidget* parent)
    : QWidget(parent), _limitOver(limitOver), _tv(tv) {
    const ThemeData& theme = currentTheme(this);
    ui::TextLook look;
    look.font = QFont();
    // The two lines of the message fit the desktop card on two lines.
    look.font.setPixelSize(tv ? static_cast<int>(14 * sizeRatio) : 13);
    look.font.setWeight(QFont::Medium);
    look.color = theme.colorScheme.onSurface;
    look.lineHeight = 1.5;
    _text = new ui::TextView(messageFor(limitOver), look, this);
    _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    const double scale = tv ? sizeRatio : 1.0;
    const int across = static_cast<int>(12 * scale);
    const int down = static_cast<int>(16 * scale);
    layout->setContentsMargins(across, down, across, down);
    layout->addWidget(_text);
    if (!tv) setMaximumWidth(kDesktopMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString SuggestionCard::message() const { return _text->text(); }

void SuggestionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps it sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, QColor(255, 255, 255, 26));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(path);
}

}  // namespace korvane::search
