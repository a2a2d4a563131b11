/*
 * Stacks one self-painted pill button per choice and connects each click to a shared callback. The
 * column lays the buttons out and, as their parent, owns them; each button measures, elides and
 * colours its own label.
 */
#include "search/vertical_choice_buttons.h"

#include "app/my_app.h"
#include "app/themes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane::search {

namespace {

// Set as the widget font in the constructor, so sizeHint() and paintEvent() measure the label
// alike.
QFont pillFont() {
    QFont f;
    f.setPixelSize(ChoicePillButton::kFontSize);
    f.setWeight(QFont::Medium);
    return f;
}

}  // namespace

ChoicePillButton::ChoicePillButton(const QString& text, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent) {
    setText(text);
    setFont(pillFont());
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChoicePillButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * kHorizontalPadding, kHeight};
}

// Leaves out the text width, so a long label cannot force the column wider; paintEvent() elides it
// instead.
QSize ChoicePillButton::minimumSizeHint() const { return {2 * kHorizontalPadding, kHeight}; }

void ChoicePillButton::paintEvent(QPaintEvent*) {
    const ThemeData& theme = currentTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const QRectF r = QRectF(rect());
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    const bool focused = hasFocus();
    QColor fill = focused ? QColor(Qt::white) : theme.colorScheme.primary;
    // Focus wins over hover and press: a focused pill stays white.
    if (!focused && (isHovered() || isDown())) fill = fill.lighter(115);
    p.fillPath(pill, fill);
    p.setPen(focused ? theme.colorScheme.surface : theme.colorScheme.onPrimary);
    p.setFont(font());
    const QRect textRect = rect().adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    p.drawText(textRect, Qt::AlignCenter,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

VerticalChoiceButtons::VerticalChoiceButtons(const QStringList& choices,
                                             std::function<void(const QString&)> onChoice,
                                             QWidget* parent)
    : QWidget(parent), _choices(choices) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    for (const QString& choice : choices) {
        auto* button = new ChoicePillButton(choice, this);
        // The lambda holds its own copies of the callback and the text, as the constructor's
        // references end before a click comes. An empty callback makes the click do nothing.
        connect(button, &QAbstractButton::clicked, this, [onChoice, choice] {
            if (onChoice) onChoice(choice);
        });
        layout->addWidget(button);
        _buttons.push_back(button);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace korvane::search
