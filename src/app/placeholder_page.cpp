/*
 * Builds a dark page with a centred title and one button per action, stacked between two equal
 * stretches that keep the group in the vertical middle. The constructor does all the work and
 * records the buttons in the order of the actions, which is the order actionButton counts in.
 */
#include "app/placeholder_page.h"

#include "app/themes.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

PlaceholderPage::PlaceholderPage(const QString& title, std::vector<Action> actions, QWidget* parent)
    : QWidget(parent), _title(title) {
    setObjectName(QStringLiteral("placeholder:") + title);
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    // Qt style sheets write the namespace separator :: as two dashes.
    setStyleSheet(QStringLiteral("korvane--PlaceholderPage { background: #000000; }"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(24);
    layout->addStretch(1);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = defaultTextTheme().titleLarge.font();
    f.setPixelSize(24);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #ECEDEE;"));
    layout->addWidget(label);
    for (Action& action : actions) {
        auto* button = new QPushButton(action.label, this);
        button->setObjectName(QStringLiteral("action:") + action.label);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumSize(240, 46);
        button->setCursor(Qt::PointingHandCursor);
        // The radius of 23 is half the minimum height of 46, which makes the ends round.
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: #ECEDEE; background: #292929; border: 1px solid "
                           "#585A60; border-radius: 23px;"
                           " font-size: 16px; padding: 0 24px; }"
                           "QPushButton:hover { background: #414146; }"
                           "QPushButton:focus { border: 2px solid #FFFFFF; }"));
        // The label was read before this move empties the action's function. An action without a
        // function gives a button that does nothing.
        connect(button, &QPushButton::clicked, this, [run = std::move(action.run)] {
            if (run) run();
        });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        _buttons.push_back(button);
    }
    layout->addStretch(1);
}

QPushButton* PlaceholderPage::actionButton(int index) const {
    if (index < 0 || index >= static_cast<int>(_buttons.size())) return nullptr;
    return _buttons[static_cast<size_t>(index)];
}

}  // namespace korvane
