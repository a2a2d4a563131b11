/*
 * Lets a user enter a PIN by turning one wheel per digit, inline or in a dialog. Keys, scrolling
 * and focus changes on a wheel go to PinWheelInput, which holds the values, the confirmations and
 * the current index; changes in value or confirmation end in one notification carrying the text
 * confirmed so far and whether it is complete. PinWheelWidget and the dialog panel keep the last
 * notification and let the submit button act only when it was complete. Confirming the last digit
 * moves the focus to that button through afterLast. The dialog's future resolves when the overlay
 * closes.
 */
#include "ui/pin_wheel.h"

#include "app/focus/directional_focus.h"
#include "app/focus/focus_node.h"
#include "app/themes.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/easing.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace korvane::ui {

namespace {

const QString kUnset = QStringLiteral("–");
const QString kHidden = QStringLiteral("*");
const QString kSubmit = QStringLiteral("決定");
const QColor kArrowColor = argb(0xFFA2A4AA);
const QColor kDividerColor = argb(0x1FFFFFFF);

int px(double v) { return static_cast<int>(std::lround(v)); }

// The remainder of a negative int is negative in C++, hence the added 10: -1 gives 9, and 10 gives
// 0.
int wrap(int value) { return ((value % 10) + 10) % 10; }

// Strokes an open chevron centred in the row. With r = 1 and the centre at (20, 10), the up arrow
// runs (13, 14), (20, 6), (27, 14).
void paintArrow(QPainter& p, const QRectF& row, bool up, double r) {
    const double w = 14 * r;
    const double h = 8 * r;
    const QPointF c = row.center();
    QPainterPath path;
    if (up) {
        path.moveTo(c.x() - w / 2, c.y() + h / 2);
        path.lineTo(c.x(), c.y() - h / 2);
        path.lineTo(c.x() + w / 2, c.y() + h / 2);
    } else {
        path.moveTo(c.x() - w / 2, c.y() - h / 2);
        path.lineTo(c.x(), c.y() + h / 2);
        path.lineTo(c.x() + w / 2, c.y() - h / 2);
    }
    QPen pen(kArrowColor, std::max(1.5, 2.5 * r));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}  // namespace

// One digit's box: three rows of the wheel in a frame, the selected one in the middle.
class PinDigitWheel final : public QWidget {
  public:
    PinDigitWheel(PinWheelInput* owner, int index) : QWidget(owner), _owner(owner), _index(index) {
        setObjectName(QStringLiteral("pinWheelDigit%1").arg(index));
        setFocusPolicy(Qt::StrongFocus);
        // The wheel moves the focus itself on every arrow key.
        setProperty(focus::kHandlesArrowKeysProperty, true);
        setProperty(focus::kHandlesLeftKeyProperty, true);
        _border = PinWheelInput::kBorder;
        _borderAnimation.setDuration(PinWheelInput::kAnimationMs);
        _borderAnimation.setEasingCurve(easeOut());
        QObject::connect(&_borderAnimation, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& v) {
                             _border = v.toDouble();
                             update();
                         });
        _scrollAnimation.setDuration(PinWheelInput::kAnimationMs);
        _scrollAnimation.setEasingCurve(easeOut());
        QObject::connect(&_scrollAnimation, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& v) {
                             _offset = v.toDouble();
                             update();
                         });
        applyRatio(1.0);
    }

    void applyRatio(double r) {
        _ratio = r;
        const double side = PinWheelInput::kBoxSpacing * r;
        // The side margins are part of the wheel's own width; the row in PinWheelInput has no
        // spacing, so they alone separate the boxes.
        setFixedSize(px(PinWheelInput::kWheelWidth * r + 2 * side),
                     px(PinWheelInput::kItemHeight * PinWheelInput::kVisibleItems * r));
        update();
    }

    // Turns the wheel to its new item: the rows slide in from the side it came from.
    void animateBy(int delta) {
        // The offset counts rows: +1 starts the digit one row below the middle and lets it slide
        // up to 0. Both callers store the new value first, so a restart halfway only cuts the
        // movement short.
        _scrollAnimation.stop();
        _scrollAnimation.setStartValue(static_cast<double>(delta));
        _scrollAnimation.setEndValue(0.0);
        _scrollAnimation.start();
    }

    [[nodiscard]] int index() const { return _index; }

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        _animateBorder(PinWheelInput::kFocusedBorder);
        // Keeps the input's current index right when the focus arrives by mouse or Tab rather than
        // through _requestDigitFocus.
        _owner->_digitFocused(_index);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        _animateBorder(PinWheelInput::kBorder);
        // The digit must turn into the hidden mark at once, since shownText depends on the focus.
        update();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (_owner->_handleKeyEvent(e)) {
            e->accept();
            return;
        }
        // An ignored key travels on to the parent widget, so keys the wheel has no use for still
        // reach it.
        e->ignore();
    }
    void wheelEvent(QWheelEvent* e) override {
        const int dy = e->angleDelta().y();
        if (dy == 0) {
            e->ignore();
            return;
        }
        // Scrolling down brings the next digit up into the middle.
        _owner->_wheelScrolled(_index, dy < 0 ? 1 : -1);
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        setFocus(Qt::MouseFocusReason);
        e->accept();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& theme = themeOf(this);
        const double r = _ratio;
        const bool focused = hasFocus();
        const double side = PinWheelInput::kBoxSpacing * r;
        // The box keeps its outer size; the frame grows inwards.
        const double b = _border * r;
        const QRectF outer(side, 0, PinWheelInput::kWheelWidth * r, height());
        // A pen is centred on its path, so the path is inset by half the width: with b = 4 it lies
        // 2 inside and the stroke covers 0 to 4 from the edge.
        const QRectF frame = outer.adjusted(b / 2, b / 2, -b / 2, -b / 2);
        p.setPen(QPen(focused ? theme.colorScheme.primary : kDividerColor, b));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 8 * r, 8 * r);

        p.save();
        // Cuts off the digit while it slides, so it does not paint over the frame or outside it.
        p.setClipRect(outer.adjusted(b, b, -b, -b));
        const double item = PinWheelInput::kItemHeight * r;
        const double shift = _offset * item;
        // At rest the middle row starts one item height down; with an offset of 1 it starts two
        // down, in the place of the lower row.
        const QRectF middle(outer.left(), item + shift, outer.width(), item);
        QFont f = styleFont(theme.textTheme.bodyMedium, 30 * r, 600);
        p.setFont(f);
        p.setPen(MyAppTheme::colorBTWhite(theme));
        p.drawText(middle, Qt::AlignCenter, _owner->shownText(_index));
        if (focused) {
            paintArrow(p, middle.translated(0, -item), true, r);
            paintArrow(p, middle.translated(0, item), false, r);
        }
        p.restore();
    }

  private:
    void _animateBorder(double to) {
        _borderAnimation.stop();
        // Starts from the width now shown, not from the nominal one, so a focus change during a
        // running animation causes no jump.
        _borderAnimation.setStartValue(_border);
        _borderAnimation.setEndValue(to);
        _borderAnimation.start();
    }

    PinWheelInput* _owner;
    int _index;
    double _ratio = 1;
    double _border;
    double _offset = 0;
    QVariantAnimation _borderAnimation;
    QVariantAnimation _scrollAnimation;
};

// ---------------------------------------------------------------------------------------------

PinWheelInput::PinWheelInput(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("pinWheelInput"));
    // At least one digit, so that front() below has a wheel to return.
    const int n = std::max(1, _options.digitCount);
    _digits.assign(static_cast<size_t>(n), std::nullopt);
    _confirmed.assign(static_cast<size_t>(n), false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < n; ++i) {
        auto* wheel = new PinDigitWheel(this, i);
        _wheels.push_back(wheel);
        row->addWidget(wheel);
    }
    // Focusing the input (or its node) focuses the current digit.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(_wheels.front());
    if (_options.focusNode != nullptr) _options.focusNode->attach(this);
    _afterLast = _options.afterLast;
}

PinWheelInput::~PinWheelInput() = default;

std::optional<int> PinWheelInput::digit(int index) const {
    if (index < 0 || index >= digitCount()) return std::nullopt;
    return _digits[static_cast<size_t>(index)];
}

bool PinWheelInput::isConfirmed(int index) const {
    return index >= 0 && index < digitCount() && _confirmed[static_cast<size_t>(index)];
}

// Counts the unbroken run from the left: with digits 1 and 3 confirmed but not 2, the result is 1.
int PinWheelInput::confirmedCount() const {
    int n = 0;
    while (n < digitCount() && _confirmed[static_cast<size_t>(n)]) ++n;
    return n;
}

// Holds only the confirmed run: 1 and 2 confirmed and a third wheel turned to 7 still gives "12".
QString PinWheelInput::currentText() const {
    QString text;
    const int n = confirmedCount();
    for (int i = 0; i < n; ++i) {
        if (const auto d = _digits[static_cast<size_t>(i)]) text += QChar(u'0' + *d);
    }
    return text;
}

QString PinWheelInput::shownText(int index) const {
    const std::optional<int> d = digit(index);
    if (!d) return kUnset;
    const QWidget* w = digitWidget(index);
    return w != nullptr && w->hasFocus() ? QString(QChar(u'0' + *d)) : kHidden;
}

QWidget* PinWheelInput::digitWidget(int index) const {
    if (index < 0 || index >= digitCount()) return nullptr;
    return _wheels[static_cast<size_t>(index)];
}

// An unset wheel counts as 0 here, so its first scroll step gives 1 going forward and 9 going
// back.
int PinWheelInput::wheelItem(int index) const { return digit(index).value_or(0); }

void PinWheelInput::focusDigit(int index) { _requestDigitFocus(index); }

void PinWheelInput::applyRatio(double ratio) {
    for (PinDigitWheel* w : _wheels) w->applyRatio(ratio);
    adjustSize();
}

void PinWheelInput::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The ratio is applied anew on every show, while the first focus and notification below happen
    // once.
    applyRatio(sizeRatio(this));
    if (_started) return;
    _started = true;
    // After the first frame the first digit takes the focus and the owner hears the
    // (empty) entry.
    QPointer<PinWheelInput> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // If the input was hidden again before the timer fired, it must not take the focus, but
        // the owner is still told.
        if (self->isVisible()) self->_requestDigitFocus(0);
        self->_syncControllerTextAndNotify();
    });
}

bool PinWheelInput::_handleKeyEvent(QKeyEvent* e) {
    // Repeats are refused, so a held key turns or confirms just once; they go on to the parent.
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat()) return false;
    switch (e->key()) {
        case Qt::Key_Up:
            _changeDigit(+1);
            return true;
        case Qt::Key_Down:
            _changeDigit(-1);
            return true;
        case Qt::Key_Left:
            // Left is taken on the first digit too, so the focus does not leave the input that
            // way.
            if (_current > 0) _requestDigitFocus(_current - 1);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Select:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            _confirmAndMoveNextOrExit();
            return true;
        default:
            return false;
    }
}

void PinWheelInput::_changeDigit(int delta) {
    const size_t i = static_cast<size_t>(_current);
    const std::optional<int> old = _digits[i];
    // A set digit wraps round, so up from 9 gives 0; an unset one begins at 0 going up and at 9
    // going down.
    const int value = old ? wrap(*old + delta) : (delta > 0 ? 0 : 9);
    _digits[i] = value;
    // Changing a digit withdraws its confirmation and those to its right: with all four confirmed,
    // turning the second leaves a run of one.
    for (size_t j = i; j < _confirmed.size(); ++j) _confirmed[j] = false;
    _wheels[i]->animateBy(delta > 0 ? 1 : -1);
    _wheels[i]->update();
    _syncControllerTextAndNotify();
}

void PinWheelInput::_confirmAndMoveNextOrExit() {
    _confirmed[static_cast<size_t>(_current)] = true;
    // The owner hears the new entry before the focus moves, so the submit button already has the
    // latest state when it is reached.
    _syncControllerTextAndNotify();
    if (_current == digitCount() - 1) {
        if (_afterLast) _afterLast->requestFocus();
        return;
    }
    _requestDigitFocus(_current + 1);
}

void PinWheelInput::_requestDigitFocus(int index) {
    const int i = std::clamp(index, 0, digitCount() - 1);
    // Set before setFocus, so the _digitFocused call that follows finds nothing to do. The proxy
    // follows too, which sends a later focus on the input back to this digit.
    _current = i;
    setFocusProxy(_wheels[static_cast<size_t>(i)]);
    _wheels[static_cast<size_t>(i)]->setFocus(Qt::OtherFocusReason);
}

void PinWheelInput::_digitFocused(int index) {
    if (index == _current) return;
    _current = index;
    setFocusProxy(_wheels[static_cast<size_t>(index)]);
}

void PinWheelInput::_wheelScrolled(int index, int steps) {
    const size_t i = static_cast<size_t>(index);
    // The pointer stores the wheel's new item and keeps every confirmation.
    _digits[i] = wrap(wheelItem(index) + steps);
    _wheels[i]->animateBy(steps);
    _syncControllerTextAndNotify();
}

void PinWheelInput::_syncControllerTextAndNotify() {
    for (PinDigitWheel* w : _wheels) w->update();
    if (_options.onChanged) _options.onChanged(currentText(), isComplete());
}

// ---------------------------------------------------------------------------------------------

namespace {

// The "決定" button of the inline widget and the dialog: the TV button style with a border.
QAbstractButton* makeSubmitButton(QWidget* parent, QSizeF size, std::optional<QColor> fill,
                                  std::function<void()> onPressed) {
    auto* b = new TvStyledButton(kSubmit, commonTvButtonStyle(fill, size, true),
                                 std::move(onPressed), parent);
    b->setObjectName(QStringLiteral("pinWheelSubmit"));
    return b;
}

}  // namespace

PinWheelWidget::PinWheelWidget(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("pinWheelWidget"));
    _wheelsNode = _options.wheelsNode != nullptr
                      ? _options.wheelsNode
                      : new FocusNode(QStringLiteral("pinWheelInput"), this);
    _submitNode = new FocusNode(QStringLiteral("pinWheelSubmit"), this);
    _below = _options.below;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    // Sets off the button's width on the other side, so the two stretches centre the wheels and
    // not the wheels plus button.
    _balance = new QSpacerItem(80, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(_balance);
    QPointer<PinWheelWidget> self(this);
    PinWheelInput::Options io;
    io.focusNode = _wheelsNode;
    io.digitCount = _options.digitCount;
    io.afterLast = _submitNode;
    io.onChanged = [self](const QString& text, bool complete) {
        if (!self) return;
        self->_text = text;
        self->_complete = complete;
    };
    _input = new PinWheelInput(std::move(io), this);
    row->addWidget(_input, 0, Qt::AlignVCenter);
    _submit = makeSubmitButton(this, QSizeF(80, 68), std::nullopt, [self] {
        // An incomplete entry makes the press do nothing; text and flag come from the last
        // notification.
        if (self && self->_complete && self->_options.onSubmit)
            self->_options.onSubmit(self->_text);
    });
    _submitNode->attach(_submit);
    _submit->installEventFilter(this);
    row->addWidget(_submit, 0, Qt::AlignVCenter);
    row->addStretch();
}

PinWheelWidget::~PinWheelWidget() {
    // The button is a child and outlives this destructor's body; without the unhooking its last
    // events could still be sent to a half-destroyed filter.
    if (_submit != nullptr) _submit->removeEventFilter(this);
}

void PinWheelWidget::showEvent(QShowEvent* e) {
    const double r = sizeRatio(this);
    // A spacer's new size takes effect only after the layout is invalidated, hence the call below.
    _balance->changeSize(px(80 * r), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _submit->setFixedSize(_submit->sizeHint());
    layout()->invalidate();
    QWidget::showEvent(e);
}

bool PinWheelWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _submit && e->type() == QEvent::KeyPress && _below) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Down is swallowed only if the focus really moved; otherwise the button handles it as
        // usual.
        if (k->key() == Qt::Key_Down && _below->requestFocus()) return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------

namespace {

// "暗証番号を入力" above a row of a 104-unit space, the wheels and "決定".
class PinWheelDialogPanel final : public DialogPanel {
  public:
    PinWheelDialogPanel(QWidget* context, std::function<void(const QString&)> onSubmit)
        : _context(context) {
        setObjectName(QStringLiteral("pinWheelDialog"));
        _title = new TextView(QStringLiteral("暗証番号を入力"), {}, this);
        _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _title->setObjectName(QStringLiteral("pinWheelDialogTitle"));
        _wheelsNode = new FocusNode(QStringLiteral("pinWheelDialogInput"), this);
        _submitNode = new FocusNode(QStringLiteral("pinWheelDialogSubmit"), this);
        PinWheelInput::Options io;
        io.focusNode = _wheelsNode;
        io.afterLast = _submitNode;
        io.onChanged = [this](const QString& text, bool complete) {
            _text = text;
            _complete = complete;
        };
        _input = new PinWheelInput(std::move(io), this);
        _submit = makeSubmitButton(this, QSizeF(104, 72), themeOf(context).colorScheme.primary,
                                   [this, onSubmit = std::move(onSubmit)] {
                                       if (_complete) onSubmit(_text);
                                   });
        _submitNode->attach(_submit);
    }

    [[nodiscard]] PinWheelInput* input() const { return _input; }

    double panelWidth(QSize screen) const override {
        const double r = sizeRatio(static_cast<double>(screen.width()));
        return std::min((isTv() ? 960.0 : 480.0) * r, static_cast<double>(screen.width()));
    }

    void applyMetrics(QSize screen) override {
        // place measures with _r and the sizes set here, so this has to come before the height is
        // asked for; until then _r is 1.
        _r = sizeRatio(static_cast<double>(screen.width()));
        setCornerRadius(isTv() ? 24 * _r : 0);
        _input->applyRatio(_r);
        _submit->setFixedSize(_submit->sizeHint());
        TextLook look;
        look.font = styleFont(themeOf(_context).textTheme.bodyMedium, (isTv() ? 30 : 16) * _r, 600);
        look.color = MyAppTheme::colorBTWhite(themeOf(_context));
        _title->setLook(look);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // With apply false, place only measures and moves no child, so the layout stays as it is
        // despite the cast.
        return const_cast<PinWheelDialogPanel*>(this)->place(width, false);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

  private:
    // One pass serves both measuring and layout, so the reported height and the real positions
    // cannot drift apart. With _r = 1, a title 30 high and a row 72 high, the row starts at 110
    // and the height is 230.
    int place(int width, bool apply) {
        double y = 48 * _r;
        const int th = _title->heightForWidth(std::max(0, width - px(32 * _r)));
        if (apply) _title->setGeometry(px(16 * _r), px(y), std::max(0, width - px(32 * _r)), th);
        y += th + 32 * _r;
        const QSize in = _input->sizeHint();
        const QSize sb = _submit->sizeHint();
        const int gap = px(24 * _r);
        // Left-hand counterpart of the button's 104. With _r = 1, a panel 960 wide, wheels 400 and
        // a button 104, rowW is 632 and x is 164, so the wheels start at 268 and the button at
        // 692.
        const int spacer = px(104 * _r);
        const int rowW = spacer + in.width() + gap + sb.width();
        const int rowH = std::max(in.height(), sb.height());
        const int x = (width - rowW) / 2;
        if (apply) {
            _input->setGeometry(x + spacer, px(y) + (rowH - in.height()) / 2, in.width(),
                                in.height());
            _submit->setGeometry(x + spacer + in.width() + gap, px(y) + (rowH - sb.height()) / 2,
                                 sb.width(), sb.height());
        }
        y += rowH + 48 * _r;
        return px(y);
    }

    QPointer<QWidget> _context;
    TextView* _title = nullptr;
    FocusNode* _wheelsNode = nullptr;
    FocusNode* _submitNode = nullptr;
    PinWheelInput* _input = nullptr;
    QAbstractButton* _submit = nullptr;
    QString _text;
    bool _complete = false;
    double _r = 1;
};

}  // namespace

Future<std::optional<QString>> showPinWheelDialog(QWidget* context) {
    Promise<std::optional<QString>> promise;
    // Stays empty unless submit fills it, so closing the dialog any other way resolves the future
    // with no PIN.
    auto result = std::make_shared<std::optional<QString>>();
    // The panel's callback needs the dialog, which is built only after the panel; this shared slot
    // is filled in later and does not keep the dialog alive.
    auto dialogRef = std::make_shared<QPointer<DialogOverlay>>();
    auto* panel = new PinWheelDialogPanel(context, [dialogRef, result](const QString& pin) {
        *result = pin;
        // The result is stored first, because the closed handler reads it.
        if (*dialogRef) (*dialogRef)->close();
    });
    auto* dialog = new DialogOverlay(context, panel);
    *dialogRef = dialog;
    dialog->setInitialFocus(panel->input());
    QObject::connect(dialog, &DialogOverlay::closed,
                     [promise, result]() mutable { promise.resolve(*result); });
    dialog->open();
    return promise.future();
}

}  // namespace korvane::ui
