/*
 * Asks the user to pick one of two searches and delivers the reply through a future. A panel with
 * the message and two buttons sits in an overlay; a button stores its value in the panel and
 * closes the overlay, and an event filter closes it on a press elsewhere. The overlay's closed
 * signal then resolves the promise with whatever the panel holds.
 */
#include "search/search_choice_dialog.h"

#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/ui_env.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvane::search {

QString toString(SearchChoice choice) {
    return choice == SearchChoice::program ? QStringLiteral("SearchChoice.program")
                                           : QStringLiteral("SearchChoice.web");
}

namespace {

class ChoicePanel final : public ui::DialogPanel {
  public:
    // `context` only supplies the theme here; the panel is built without a parent and handed to
    // the overlay afterwards.
    ChoicePanel(const QString& message, QWidget* context) {
        setObjectName(QStringLiteral("searchChoiceDialog"));
        setCornerRadius(16);
        const ThemeData& theme = ui::themeOf(context);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 28, 24, 24);
        col->setSpacing(12);
        auto* text = new QLabel(message, this);
        text->setObjectName(QStringLiteral("choiceMessage"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        text->setFont(ui::styleFont(theme.textTheme.bodyMedium, 16, 600));
        text->setStyleSheet(QStringLiteral("color:white"));
        auto* question =
            new QLabel(QStringLiteral("番組検索とweb検索、どちらを表示しますか？"), this);
        question->setWordWrap(true);
        question->setAlignment(Qt::AlignHCenter);
        question->setFont(ui::styleFont(theme.textTheme.bodyMedium, 12, 500));
        question->setStyleSheet(QStringLiteral("color:#A2A4AA"));
        col->addWidget(text);
        col->addWidget(question);
        col->addSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        ui::CommonButtonOptions outlined;
        outlined.outlined = true;
        outlined.forcedOutlined = true;
        program = ui::commonButton(
            this, QStringLiteral("番組検索"), [this] { choose(SearchChoice::program); }, outlined);
        program->setObjectName(QStringLiteral("choiceProgram"));
        web = ui::commonButton(this, QStringLiteral("Web検索"),
                               [this] { choose(SearchChoice::web); });
        web->setObjectName(QStringLiteral("choiceWeb"));
        row->addWidget(program, 1);
        row->addWidget(web, 1);
        col->addLayout(row);
    }

    double panelWidth(QSize) const override { return 360; }
    void applyMetrics(QSize) override {}

    // The answer is stored before close(), because the closed handler reads it from the panel.
    void choose(SearchChoice c) {
        answer = c;
        if (overlay) overlay->close();
    }

    // Stays empty until a button is pressed, and that empty value is what the caller receives for
    // a dismissed dialog.
    std::optional<SearchChoice> answer;
    // Set after construction, since the overlay itself needs the finished panel as an argument.
    QPointer<ui::DialogOverlay> overlay;
    ui::CommonButton* program = nullptr;
    ui::CommonButton* web = nullptr;
};

// Closes the dialog on a press outside its panel.
class OutsideClose final : public QObject {
  public:
    // The overlay is also the parent, so the filter is deleted with it and the bare pointer does
    // not outlive its target.
    OutsideClose(ui::DialogOverlay* overlay) : QObject(overlay), _overlay(overlay) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == _overlay && e->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(e);
            // geometry() is in the coordinates of the panel's parent, so the test relies on the
            // panel being a direct child of the overlay.
            if (!_overlay->panel()->geometry().contains(me->position().toPoint())) {
                _overlay->close();
                return true;
            }
        }
        return false;
    }

  private:
    ui::DialogOverlay* _overlay;
};

}  // namespace

Future<std::optional<SearchChoice>> showSearchChoiceDialog(QWidget* context,
                                                           const QString& message) {
    Promise<std::optional<SearchChoice>> promise;
    auto* panel = new ChoicePanel(message, context);
    auto* overlay = new ui::DialogOverlay(context, panel);
    panel->overlay = overlay;
    overlay->installEventFilter(new OutsideClose(overlay));
    // Connected before open(), so no close can be missed. The lambda resolves its own copy of the
    // promise while the future below comes from the local one, so copies have to share one state.
    // The panel must still exist when closed is emitted.
    QObject::connect(overlay, &ui::DialogOverlay::closed, overlay,
                     [promise, panel]() mutable { promise.resolve(panel->answer); });
    overlay->open();
    return promise.future();
}

}  // namespace korvane::search
