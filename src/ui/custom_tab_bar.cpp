/*
 * A tab bar whose selection lives in a TabController rather than in the bar. A click on a
 * TabBarButton goes through selectTab to the controller, whose indexChanged signal comes back to
 * _selectionChanged and fades the underlines, so a change made directly on the controller shows up
 * the same way. Hover and focus travel from the buttons to the bar, which keeps one index for each
 * and fades the tab backgrounds. The buttons hold no such state: they read colours, suffixes and
 * unread marks from the bar when they paint.
 */
#include "ui/custom_tab_bar.h"

#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane::ui {

// The start index is forced into range: with length 3, an initial 5 becomes 2. A length of 0 gives
// index 0, and animateTo then accepts nothing.
TabController::TabController(int length, int initialIndex, QObject* parent)
    : QObject(parent),
      _length(length),
      _index(std::clamp(initialIndex, 0, std::max(0, length - 1))) {}

// Out-of-range and unchanged indexes are dropped silently, so indexChanged is emitted only for a
// real change.
void TabController::animateTo(int index) {
    if (index < 0 || index >= _length || index == _index) return;
    _index = index;
    emit indexChanged(index);
}

// ---------------------------------------------------------------------------------------------

TabBarButton::TabBarButton(CustomTabBar* bar, int index)
    // Keyboard and remote focus only: a mouse press selects without taking the focus look.
    : InteractiveButton({.focusPolicy = bar->isTabEnabled(index) ? Qt::TabFocus : Qt::NoFocus,
                         .keys = ActivationKeys::allClick},
                        bar),
      _bar(bar),
      _index(index) {
    // The button reads its label and enabled flag from the bar while being constructed, so the bar
    // must have both set before it creates its tabs.
    setText(bar->label(index));
    setObjectName(QStringLiteral("tab%1").arg(index));
    // A disabled tab has no action: neither a press nor a key selects it (unless the bar only
    // dims it).
    connect(this, &QAbstractButton::clicked, this, [this] { _bar->selectTab(_index); });
}

QColor TabBarButton::currentBackground() const {
    const QVariantAnimation* a = _bar->_bgAnims.value(_index);
    return a != nullptr ? a->currentValue().value<QColor>() : QColor(0, 0, 0, 0);
}

// Focus outranks selection, because a focused tab has a white background and needs the surface
// colour to stand out on it.
QColor TabBarButton::labelColor() const {
    const ThemeData& t = _bar->theme();
    if (_bar->focusedIndex() == _index) return t.colorScheme.surface;
    if (_bar->controller() != nullptr && _bar->controller()->index() == _index)
        return t.colorScheme.primary;
    return argb(0xFFA2A4AA);
}

double TabBarButton::opacity() const {
    if (_bar->isTabEnabled(_index)) return 1.0;
    return _bar->disabledSelectable() ? 0.4 : 0.5;
}

bool TabBarButton::hasUnreadMark() const { return _bar->isUnread(_index); }

void TabBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = sizeRatio(this);
    p.setOpacity(opacity());
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 8 * r, 8 * r);
    p.fillPath(bg, currentBackground());

    const bool tv = isTv();
    const QFont f = styleFont(_bar->theme().textTheme.bodyMedium, tv ? 32 * r : 16, 500);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QString suffix = _bar->suffix(_index);
    const QFont sf = styleFont(_bar->theme().textTheme.bodyMedium, tv ? 24 * r : 12, 500);
    const QFontMetricsF sfm(sf);
    const double suffixW = suffix.isEmpty() ? 0 : sfm.horizontalAdvance(suffix);
    const double textW = fm.horizontalAdvance(text()) + suffixW;
    const double icon = hasUnreadMark() ? (tv ? 24 * r : 21) : 0;
    const double gap = hasUnreadMark() ? 4 * r : 0;
    // Icon, gap, label and suffix are centred as one block. With a ratio of 1 off TV, a marked tab
    // 200 wide with 100 of text has a total of 21 + 4 + 100 = 125, so the block starts at 37.5 and
    // the text at 62.5. Capping the total at the width keeps x from going negative.
    const double total = std::min<double>(width(), icon + gap + textW);
    double x = (width() - total) / 2.0;
    if (hasUnreadMark()) {
        const QRectF box(x, (height() - icon) / 2.0, icon, icon);
        const QPixmap pm = svgPixmap(assetFile(QStringLiteral("assets/icons/status_icons=new.svg")),
                                     QSize(qRound(icon), qRound(icon)), devicePixelRatioF());
        if (!pm.isNull()) p.drawPixmap(box.topLeft(), pm);
        x += icon + gap;
    }
    p.setPen(labelColor());
    const double room = std::max(0.0, width() - x);
    // The suffix gets its room first and the label is shortened to what remains. In a tab 100 wide
    // with the text starting at 25 and a suffix of 20, the label may take 55.
    const double labelRoom = std::max(0.0, room - suffixW);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, labelRoom);
    p.drawText(QRectF(x, 0, labelRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (!suffix.isEmpty()) {
        // Measured from the shortened label, so the suffix follows the visible text directly; it
        // is itself cut only when it still does not fit.
        const double sx = x + fm.horizontalAdvance(shown);
        p.setFont(sf);
        const QString cut = sfm.elidedText(suffix, Qt::ElideRight, std::max(0.0, width() - sx));
        p.drawText(QRectF(sx, 0, width() - sx, height()), Qt::AlignLeft | Qt::AlignVCenter, cut);
    }
}

// The bar keeps which tab is hovered and focused: it fades the tabs it leaves and enters.
void TabBarButton::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::hover)
        _bar->_setHovered(_index, isHovered());
    else
        _bar->_setFocused(_index, isFocused());
}

// ---------------------------------------------------------------------------------------------

CustomTabBar::CustomTabBar(TabController* controller, QStringList labels, std::vector<bool> enables,
                           const ThemeData& theme, std::optional<std::vector<bool>> unreads,
                           QWidget* parent)
    : QWidget(parent),
      _labels(std::move(labels)),
      _enables(std::move(enables)),
      _theme(theme),
      _unreads(std::move(unreads)) {
    setObjectName(QStringLiteral("customTabBar"));
    for (int i = 0; i < count(); ++i) {
        auto* bg = new QVariantAnimation(this);
        bg->setDuration(150);
        bg->setStartValue(QColor(0, 0, 0, 0));
        bg->setEndValue(QColor(0, 0, 0, 0));
        // The lookup can come up empty, since the animation is created before its button is added.
        connect(bg, &QVariantAnimation::valueChanged, this, [this, i] {
            if (TabBarButton* t = tab(i)) t->update();
        });
        _bgAnims << bg;
        auto* line = new QVariantAnimation(this);
        line->setDuration(150);
        connect(line, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _lineAnims << line;
        _tabs << new TabBarButton(this, i);
    }
    setController(controller);
    for (int i = 0; i < count(); ++i) {
        // Attaching the controller may already have started a fade towards the selected tab.
        // Giving both ends the same colour and jumping to the end makes the first display show the
        // final underlines without animation.
        const QColor c = (_controller && _controller->index() == i) ? _theme.colorScheme.primary
                                                                    : QColor(0, 0, 0, 0);
        _lineAnims[i]->setStartValue(c);
        _lineAnims[i]->setEndValue(c);
        _lineAnims[i]->setCurrentTime(150);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(tabHeight() + underlineHeight() + 1);
}

void CustomTabBar::setController(TabController* controller) {
    if (_controller == controller) return;
    // Drops the old controller's connections to this bar, so that its later changes no longer
    // restart the underline fades.
    if (_controller) disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (_controller)
        connect(_controller, &TabController::indexChanged, this, [this] { _selectionChanged(); });
    _selectionChanged();
}

// A tab beyond the end of the flags counts as disabled, so a short vector is allowed.
bool CustomTabBar::isTabEnabled(int index) const {
    return index >= 0 && index < static_cast<int>(_enables.size()) && _enables[index];
}

bool CustomTabBar::isUnread(int index) const {
    return _unreads && index >= 0 && index < static_cast<int>(_unreads->size()) &&
           (*_unreads)[index];
}

int CustomTabBar::tabHeight() const { return isTv() ? qRound(72 * sizeRatio(this)) : 48; }

// At least 1 pixel, so the underline survives a small ratio. With a ratio of 1 it is 3 off TV,
// which makes the bar 48 + 3 + 1 = 52 high.
int CustomTabBar::underlineHeight() const {
    const double r = sizeRatio(this);
    return std::max(1, qRound((isTv() ? 6 : 3) * r));
}

QSize CustomTabBar::sizeHint() const {
    return {count() * 120, tabHeight() + underlineHeight() + 1};
}

QColor CustomTabBar::underlineColor(int index) const {
    const QVariantAnimation* a = _lineAnims.value(index);
    return a != nullptr ? a->currentValue().value<QColor>() : QColor(0, 0, 0, 0);
}

void CustomTabBar::selectTab(int index) {
    if (!_controller || index < 0 || index >= count()) return;
    if (!isTabEnabled(index) && !_disabledSelectable) return;
    _controller->animateTo(index);
    update();
}

void CustomTabBar::_selectionChanged() {
    for (int i = 0; i < _lineAnims.size(); ++i) {
        const QColor target = (_controller && _controller->index() == i)
                                  ? _theme.colorScheme.primary
                                  : QColor(0, 0, 0, 0);
        QVariantAnimation* a = _lineAnims[i];
        // Tabs whose target is unchanged are left alone, so a fade already heading to the right
        // colour is not restarted.
        if (a->endValue().value<QColor>() == target) continue;
        a->stop();
        // Starts from the colour now on screen, so interrupting a fade causes no jump. An
        // animation that has no value yet starts from transparent.
        a->setStartValue(a->currentValue().isValid() ? a->currentValue()
                                                     : QVariant(QColor(0, 0, 0, 0)));
        a->setEndValue(target);
        a->start();
    }
    for (TabBarButton* t : _tabs) t->update();
    update();
}

static QColor tabTargetBackground(const CustomTabBar* bar, int i) {
    // Focus wins over hover: a tab that loses focus while the pointer is on it fades to the hover
    // colour, not to transparent.
    if (bar->focusedIndex() == i) return QColor(Qt::white);
    if (bar->hoveredIndex() == i) return argb(0xFF202122);
    return QColor(0, 0, 0, 0);
}

// A tab losing focus clears the index only if it still owns it, so a late loss report cannot wipe
// out the tab that has just gained focus. The index is updated before the fades start because
// tabTargetBackground reads it.
void CustomTabBar::_setFocused(int index, bool hasFocus) {
    const int before = _focusedIndex;
    if (hasFocus)
        _focusedIndex = index;
    else if (_focusedIndex == index)
        _focusedIndex = -1;
    if (before == _focusedIndex) return;
    for (int i : {before, _focusedIndex}) {
        if (i < 0) continue;
        QVariantAnimation* a = _bgAnims[i];
        a->stop();
        a->setStartValue(a->currentValue());
        a->setEndValue(tabTargetBackground(this, i));
        a->start();
    }
    // The label colour depends on focus too and changes at once, without waiting for a fade step.
    for (TabBarButton* t : _tabs) t->update();
}

void CustomTabBar::_setHovered(int index, bool inside) {
    const int before = _hoveredIndex;
    _hoveredIndex = inside ? index : -1;
    if (before == _hoveredIndex) return;
    // Either entry may be -1, meaning no tab: entering from outside the bar fades one tab, and
    // moving straight from tab 0 to tab 1 fades both.
    for (int i : {before, _hoveredIndex}) {
        if (i < 0) continue;
        QVariantAnimation* a = _bgAnims[i];
        a->stop();
        a->setStartValue(a->currentValue());
        a->setEndValue(tabTargetBackground(this, i));
        a->start();
    }
}

void CustomTabBar::setDisabledSelectable(bool selectable) {
    _disabledSelectable = selectable;
    // Keyboard focus has to follow selectability, otherwise the Tab key would skip a dimmed tab
    // that can be chosen.
    for (int i = 0; i < count(); ++i)
        _tabs[i]->setFocusPolicy(isTabEnabled(i) || selectable ? Qt::TabFocus : Qt::NoFocus);
    for (TabBarButton* t : _tabs) t->update();
}

void CustomTabBar::setTabEnables(std::vector<bool> enables) {
    if (_enables == enables) return;
    _enables = std::move(enables);
    // Called with the unchanged flag to recompute each tab's focus policy from the new enables and
    // repaint.
    setDisabledSelectable(_disabledSelectable);
}

void CustomTabBar::setSuffixes(QStringList suffixes) {
    if (_suffixes == suffixes) return;
    _suffixes = std::move(suffixes);
    for (TabBarButton* t : _tabs) t->update();
}

void CustomTabBar::setTabWidths(std::optional<std::vector<int>> widths) {
    if (_widths == widths) return;
    _widths = std::move(widths);
    // The bar's own size has not changed, so no resize event would come to move the buttons. The
    // handler ignores its argument, which makes null acceptable here.
    resizeEvent(nullptr);
    update();
}

QRect CustomTabBar::tabRect(int index) const {
    const int n = count();
    if (index < 0 || index >= n) return {};
    const int h = tabHeight();
    // Custom widths count only when there is one per tab; otherwise the equal split below applies.
    // Widths 100, 120 and 80 in a bar of 400 leave 50 on the left, so tab 1 starts at 150. A total
    // wider than the bar starts at 0.
    if (_widths && static_cast<int>(_widths->size()) == n) {
        int total = 0;
        for (int w : *_widths) total += w;
        int x = std::max(0, (width() - total) / 2);
        for (int i = 0; i < index; ++i) x += (*_widths)[i];
        return {x, 0, (*_widths)[index], h};
    }
    // Both edges are computed from the full width, so rounding leaves no gaps between tabs: 100
    // split in 3 gives edges 0, 33, 66 and 100, and the last tab is one pixel wider.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return {x0, 0, x1 - x0, h};
}

void CustomTabBar::resizeEvent(QResizeEvent*) {
    for (int i = 0; i < count(); ++i) _tabs[i]->setGeometry(tabRect(i));
}

void CustomTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int n = count();
    const int h = tabHeight();
    const int lh = underlineHeight();
    for (int i = 0; i < n; ++i) {
        // The buttons cover only the top tabHeight pixels, so the bar paints the underlines and
        // the separator below them itself.
        const QRect r = tabRect(i);
        p.fillRect(QRect(r.x(), h, r.width(), lh), underlineColor(i));
    }
    p.fillRect(QRect(0, h + lh, width(), 1), argb(0xFF585A60));
}

}  // namespace korvane::ui
