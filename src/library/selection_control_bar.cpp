/*
 * Builds a bar with a select-all box, the figures of the selection and two buttons, protect and
 * delete. The bar decides nothing about the selection: setParams() brings in the state, the texts
 * and the callbacks, and a press calls the callback held in _params at that moment. What is shown
 * changes when setParams() is called again, so a press alone leaves the bar as it was.
 */
#include "library/selection_control_bar.h"

#include "library/card_paint.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::library {

namespace {

// A bound no bar reaches: the halves decide how wide the buttons are.
constexpr double kButtonsMaxWidth = 16384;
// The common button's design width on the desktop.
constexpr int kDesignButtonWidth = 480;

// The select-all check box: the cards' box, pressed as a person presses it.
class SelectAllBox final : public QWidget {
  public:
    explicit SelectAllBox(std::function<void()> onPressed) : _onPressed(std::move(onPressed)) {
        setObjectName(QStringLiteral("selectAllCheckBox"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    void setChecked(bool checked) {
        if (_checked == checked) return;
        _checked = checked;
        update();
    }
    [[nodiscard]] bool checked() const { return _checked; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        card::drawCheckBox(p, QRectF(rect()), _checked, ui::themeOf(this), 1);
    }
    // Acts on release, and only with the pointer still over the box, so sliding off cancels the
    // press. The check mark is not flipped here; it follows setChecked().
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (rect().contains(e->position().toPoint()) && _onPressed) _onPressed();
    }

  private:
    std::function<void()> _onPressed;
    bool _checked = false;
};

// The label is made without a parent and gets one when the layout it is put in joins the bar's.
QLabel* whiteLabel(const QString& text, int weight) {
    auto* l = new QLabel(text);
    l->setFont(card::font(l->font(), 12, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
}

}  // namespace

SelectionControlBar::SelectionControlBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionControlBar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 8, 12, 12);
    col->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(0);
    auto* box = new SelectAllBox([this] {
        if (_params.onSelectAllChanged) _params.onSelectAllChanged(!_params.isAllSelected);
    });
    _check = box;
    first->addWidget(box);
    first->addSpacing(8);
    auto* all = whiteLabel(QStringLiteral("すべてを選択"), 700);
    first->addWidget(all);
    first->addStretch(1);
    _figures = whiteLabel(QString(), 500);
    _figures->setObjectName(QStringLiteral("selectionFigures"));
    first->addWidget(_figures);
    col->addLayout(first);
    col->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    // Each button sits in a holder with stretch 1, so the row is shared out by the equal stretch
    // and not by the length of the labels.
    auto cell = [buttons](ui::CommonButton* b) {
        auto* c = new QWidget;
        auto* l = new QHBoxLayout(c);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(b);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(c, 1);
    };
    ui::CommonButtonOptions prior;
    prior.state = ui::CommonButtonState::prior;
    prior.outlined = true;
    prior.isValid = false;
    // Each button is as wide as its half, however wide the bar is.
    prior.constraintMaxWidth = kButtonsMaxWidth;
    _protect = ui::commonButton(
        nullptr, QStringLiteral("保護する"),
        [this] {
            if (_params.onProtect) _params.onProtect();
        },
        prior);
    _protect->setObjectName(QStringLiteral("selectionProtectButton"));
    // Copied once the options are complete, so the delete button also starts outlined, invalid and
    // with the same width bound; only its state differs.
    ui::CommonButtonOptions alert = prior;
    alert.state = ui::CommonButtonState::alert;
    _delete = ui::commonButton(
        nullptr, QStringLiteral("削除する"),
        [this] {
            if (_params.onDelete) _params.onDelete();
        },
        alert);
    _delete->setObjectName(QStringLiteral("selectionDeleteButton"));
    cell(_protect);
    cell(_delete);
    col->addLayout(buttons);
    col->addSpacing(44);
    // Has to come last, as setParams() uses the box, the figures and both buttons.
    setParams({});
}

void SelectionControlBar::setParams(Params params) {
    _params = std::move(params);
    // The cast holds because the constructor puts a SelectAllBox in _check; its type is local to
    // this file.
    static_cast<SelectAllBox*>(_check)->setChecked(_params.isAllSelected);
    _figures->setText(figuresText());
    _protect->setLabel(_params.protectLabel);
    // Whether a callback is set decides whether its button is valid, so an action is switched off
    // by leaving its function empty.
    _protect->setValid(bool(_params.onProtect));
    _delete->setValid(bool(_params.onDelete));
}

QSize SelectionControlBar::sizeHint() const {
    QSize s = QWidget::sizeHint();
    // Caps the hint at two buttons of design width, the 12 between them and the side margins of 4
    // + 12: 960 + 12 + 16 = 988. A smaller hint is kept, and a layout may still make the bar
    // wider.
    s.setWidth(std::min(s.width(), 2 * kDesignButtonWidth + 12 + 16));
    return s;
}

QString SelectionControlBar::figuresText() const {
    return _params.countText + QStringLiteral("  ") + _params.sizeText;
}

// The bar draws nothing itself; what shows comes from its children.
void SelectionControlBar::paintEvent(QPaintEvent*) {}

}  // namespace korvane::library
