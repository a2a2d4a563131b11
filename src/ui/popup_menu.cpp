#include "ui/popup_menu.h"

#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::ui {

namespace {

struct OptionInfo {
    PopupMenuOption option;
    const char* label;
    const char* icon;
};

const std::vector<OptionInfo>& optionTable() {
    static const std::vector<OptionInfo> t = {
        {PopupMenuOption::like, "Good!!", "assets/icons/menu_good_before.svg"},
        {PopupMenuOption::unlike, "Good!!", "assets/icons/menu_good_after.svg"},
        {PopupMenuOption::showProgramDetails, "番組詳細", "assets/icons/menu_Program.svg"},
        {PopupMenuOption::showProgramDetailsWithError, "番組詳細",
         "assets/icons/menu_Program_error.svg"},
        {PopupMenuOption::playFromStart, "はじめから再生", "assets/icons/menu_PlayFromStart.svg"},
        {PopupMenuOption::highlightPlay, "ハイライト再生", "assets/icons/menu_PlayHighlight.svg"},
        {PopupMenuOption::protectContents, "保護する", "assets/icons/menu_lock.svg"},
        {PopupMenuOption::unprotectContents, "保護を解除する", "assets/icons/menu_unlock.svg"},
        {PopupMenuOption::deleteContents, "削除する", "assets/icons/menu_trash.svg"},
        {PopupMenuOption::startRecording, "録画する", "assets/icons/menu_REC.svg"},
        {PopupMenuOption::startRecordingDisable, "録画する", "assets/icons/menu_REC_disable.svg"},
        {PopupMenuOption::stopRecording, "録画を停止", "assets/icons/menu_rec_stop.svg"},
        {PopupMenuOption::createReservation, "予約する", "assets/icons/menu_reserve.svg"},
        {PopupMenuOption::editReservation, "予約を編集", "assets/icons/menu_reserve_edit.svg"},
        {PopupMenuOption::checkOverlapped, "予約重複を確認",
         "assets/icons/menu_check_conflict.svg"},
        {PopupMenuOption::deleteReservation, "予約を削除", "assets/icons/menu_reserve_delete.svg"},
        {PopupMenuOption::showLive, "ライブを見る", "assets/icons/menu_play.svg"},
        {PopupMenuOption::showContent, "再生する", "assets/icons/menu_play.svg"},
    };
    return t;
}

const OptionInfo* infoOf(PopupMenuOption o) {
    for (const OptionInfo& i : optionTable())
        if (i.option == o) return &i;
    return nullptr;
}

}  // namespace

QString optionLabel(PopupMenuOption option) {
    const OptionInfo* i = infoOf(option);
    return i != nullptr ? QString::fromUtf8(i->label) : QString();
}

QString getPopupMenuIconPath(PopupMenuOption option) {
    const OptionInfo* i = infoOf(option);
    return i != nullptr ? QString::fromUtf8(i->icon) : QString();
}

const std::vector<PopupMenuOption>& allPopupMenuOptions() {
    static const std::vector<PopupMenuOption> all = [] {
        std::vector<PopupMenuOption> v;
        for (const OptionInfo& i : optionTable()) v.push_back(i.option);
        return v;
    }();
    return all;
}

// ---------------------------------------------------------------------------------------------
// PopupMenuEntry

PopupMenuEntry::PopupMenuEntry(int value, const PopupMenuItemView& item, const ThemeData& theme,
                               std::optional<QColor> color, std::optional<int> itemWidth,
                               std::optional<int> labelPadding, std::optional<QMargins> padding,
                               QWidget* parent)
    // Up and Down are the menu's: it moves the focus between its entries.
    : InteractiveButton({.keys = ActivationKeys::allClick, .upDownToParent = true}, parent),
      _value(value),
      _item(item),
      _white(MyAppTheme::colorBTWhite(theme)),
      _color(color),
      _width(itemWidth),
      _gap(labelPadding.value_or(8)),
      _padding(padding.value_or(QMargins(16, 8, 16, 8))),
      _enabledItem(item.enabled) {
    setText(item.label);
    setFont(styleFont(theme.textTheme.bodyMedium, 16, 400));
    setActionable(item.enabled);
}

QSize PopupMenuEntry::sizeHint() const {
    if (_width) return {*_width, 52};
    const QFontMetrics fm(font());
    int w = _padding.left() + 20 + _gap + fm.horizontalAdvance(_item.label) + _padding.right();
    if (_item.submenu) w += 8 + 20;
    return {w, 52};
}

QColor PopupMenuEntry::currentColor() const {
    if (isHovered()) return _white;
    return _color.value_or(argb(0xFFECEDEE));
}

QColor PopupMenuEntry::currentBackground() const {
    return isHovered() ? argb(0xFF2D2E2F) : QColor(0, 0, 0, 0);
}

void PopupMenuEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentBackground());
    if (_item.divider) p.fillRect(QRect(0, height() - 1, width(), 1), argb(0xFF585A60));
    p.setOpacity(contentOpacity());
    const QColor c = currentColor();
    const QRect inner = rect().marginsRemoved(_padding);
    const QRect icon(inner.left(), inner.top() + (inner.height() - 20) / 2, 20, 20);
    const QPixmap pm = tintedSvg(assetFile(_item.iconPath), QSize(20, 20), c, devicePixelRatioF());
    if (!pm.isNull()) p.drawPixmap(icon.topLeft(), pm);
    int right = inner.right() + 1;
    if (_item.submenu) {
        paintGlyph(p, Glyph::chevronRight, QRectF(right - 20, icon.top(), 20, 20), c);
        right -= 28;
    }
    const QRect text(icon.right() + 1 + _gap, inner.top(),
                     std::max(0, right - icon.right() - 1 - _gap), inner.height());
    p.setFont(font());
    p.setPen(c);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font()).elidedText(_item.label, Qt::ElideRight, text.width()));
}

// ---------------------------------------------------------------------------------------------
// PopupMenuButton

PopupMenuButton::PopupMenuButton(std::function<QList<PopupMenuEntry*>()> itemBuilder,
                                 std::function<void(int)> onSelected, QWidget* parent)
    : InteractiveButton({}, parent),
      _builder(std::move(itemBuilder)),
      _onSelected(std::move(onSelected)),
      _controller(new MenuController(this)) {
    setFixedSize(30, 80);
    setToolTip(QString());
    // The panel is made at the first opening: a list shows many of these buttons and opens
    // few of them.
    _controller->attach(this, nullptr);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_controller->isOpen())
            _controller->close();
        else
            _open();
    });
    // Like every other menu, it is the one open menu while it is open (Back closes it).
    connect(_controller, &MenuController::opened, this, [this] {
        QPointer<MenuController> c(_controller);
        registerOpenMenu(this, [c] {
            if (c) c->close();
        });
    });
    connect(_controller, &MenuController::closed, this, [this] { unregisterOpenMenu(this); });
}

PopupMenuButton::~PopupMenuButton() { unregisterOpenMenu(this); }

void PopupMenuButton::_open() {
    MenuPopup* popup = _controller->popup();
    if (popup == nullptr) {
        popup = new MenuPopup(this);
        popup->setShape(8, argb(0xFF1B1B1C));
        // A pop-up list may use the window's height, less a small margin.
        popup->setHeightLimit([](int h) { return std::max(0, h - 16); });
        _controller->attach(this, popup);
    }
    for (QWidget* old : popup->items()) old->deleteLater();
    QList<QWidget*> items;
    QPointer<PopupMenuButton> self(this);
    for (PopupMenuEntry* entry : _builder ? _builder() : QList<PopupMenuEntry*>{}) {
        const int v = entry->value();
        connect(entry, &QAbstractButton::clicked, this, [self, v] {
            if (!self) return;
            self->_controller->close();
            if (self->_onSelected) self->_onSelected(v);
        });
        items << entry;
    }
    popup->setItems(items);
    _controller->open();
    if (!items.isEmpty()) {
        for (QWidget* w : items)
            if (w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
}

void PopupMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Centred, so a button given another size than its own keeps the glyph in view.
    paintGlyph(p, Glyph::moreVert, QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24),
               argb(0xFF7A7882));
}

// ---------------------------------------------------------------------------------------------
// ActionMenuItem

ActionMenuItem::ActionMenuItem(Params params, QWidget* parent)
    : InteractiveButton({.keys = ActivationKeys::allClick, .upDownToParent = true}, parent),
      _p(std::move(params)) {
    setActionable(_p.onPressed != nullptr);
    if (_p.theme == nullptr) _p.theme = &defaultTheme();
    setFont(_p.theme->textTheme.bodyMedium.font());
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_p.onPressed) _p.onPressed();
    });
    _rebuild();
}

QSize ActionMenuItem::sizeHint() const {
    int w = _p.width.value_or(182);
    if (_p.screenSize.width() > 0) w = std::min(w, _p.screenSize.width());
    return {w, 42};
}

QColor ActionMenuItem::currentBackground() const {
    if (_highlighted()) return _p.accentColor.value_or(argb(0xFFECEDEE));
    return isTv() ? argb(0xFF000000) : argb(0xFF1B1B1C);
}

QColor ActionMenuItem::currentText() const {
    if (_highlighted()) return argb(0xFF1B1B1C);
    if (_p.useAccent && _p.accentColor) return *_p.accentColor;
    return argb(0xFFA2A4AA);
}

QColor ActionMenuItem::currentIcon() const {
    if (_highlighted()) return _p.accentColor.value_or(argb(0xFF1B1B1C));
    return currentText();
}

void ActionMenuItem::_scheduleRebuild() {
    // Focus and hover change in the middle of other work (a window closing moves the focus):
    // the content is built again afterwards, once per burst of changes.
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        _rebuild();
    });
    update();
}

void ActionMenuItem::_rebuild() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, currentText());
    pal.setColor(QPalette::ButtonText, currentIcon());
    setPalette(pal);
    const bool highlighted = _highlighted();
    if (!_builtFor || *_builtFor != highlighted) {
        _builtFor = highlighted;
        if (_content != nullptr) _content->deleteLater();
        _content = _p.builder ? _p.builder(highlighted) : nullptr;
        if (_content != nullptr) {
            _content->setParent(this);
            _content->setAttribute(Qt::WA_TransparentForMouseEvents);
            _content->setGeometry(rect().adjusted(8, 0, -8, 0));
            _content->show();
        }
    }
    update();
}

void ActionMenuItem::resizeEvent(QResizeEvent*) {
    if (_content != nullptr) _content->setGeometry(rect().adjusted(8, 0, -8, 0));
}

void ActionMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentBackground());
}

void ActionMenuItem::interactionChanged(InteractionChange) { _scheduleRebuild(); }

// ---------------------------------------------------------------------------------------------
// actionMenu and PopActionMenu

QWidget* actionMenu(const QList<QWidget*>& rows, const MenuAnchorBuilder& anchorBuilder,
                    QWidget* context, MenuController* controller, std::function<void()> onClose,
                    std::function<void()> onOpen) {
    QWidget* anchor = anchorBuilder(context, controller);
    auto* popup = new MenuPopup(anchor);
    popup->setShape(0, QColor(0, 0, 0, 0));
    popup->setItems(rows);
    controller->attach(anchor, popup);
    QObject::connect(controller, &MenuController::opened, popup, [rows, onOpen] {
        for (QWidget* r : rows) {
            auto* item = qobject_cast<ActionMenuItem*>(r);
            if (item != nullptr && item->autofocusRow() && item->isEnabled()) {
                item->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        if (onOpen) onOpen();
    });
    if (onClose) QObject::connect(controller, &MenuController::closed, popup, onClose);
    return anchor;
}

PopActionMenu::PopActionMenu(QList<QWidget*> menuItems, AnchorBuilder builder, QWidget* parent)
    : QWidget(parent), _controller(new MenuController(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<PopActionMenu> self(this);
    _anchor = actionMenu(
        menuItems, [this, builder](QWidget* ctx, MenuController* c) { return builder(ctx, c); },
        this, _controller,
        [self] {
            if (!self) return;
            self->_isOpen = false;
            unregisterOpenMenu(self.data());
        },
        [self] {
            if (!self) return;
            self->_isOpen = true;
            registerOpenMenu(self.data(), [self] {
                if (self) self->menuClose();
            });
        });
    layout->addWidget(_anchor);
}

PopActionMenu::~PopActionMenu() { unregisterOpenMenu(this); }

void PopActionMenu::menuClose() {
    if (!_isOpen) return;
    _controller->close();
    _isOpen = false;
}

}  // namespace korvane::ui
