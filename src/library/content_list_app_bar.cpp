/*
 * Builds the bar above the recording list and the callbacks its menu runs. The controls mostly
 * write to providers in the scope rather than change the bar; the bar listens to the selection
 * mode and the filter condition and follows them. A mode change goes through _refresh, which swaps
 * the back button, capacities and menu for the close and cancel buttons and then calls _place.
 * Visibility has to be set before placing, because the title's position depends on which controls
 * are shown.
 */
#include "library/content_list_app_bar.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "library/card_paint.h"
#include "reservations/remaining_capacity.h"
#include "store/recordings/library_providers.h"
#include "ui/common_button.h"
#include "ui/icons.h"
#include "ui/interactive_button.h"
#include "ui/ui_env.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace korvane::library {

using ui::argb;

namespace {

// The 40 x 40 close button of selection mode.
class CloseButton final : public ui::InteractiveButton {
  public:
    CloseButton() : ui::InteractiveButton(ui::InteractiveButtonOptions{}) {
        setObjectName(QStringLiteral("selectionCloseButton"));
        // The button paints a cross and has no text, so a screen reader needs this name.
        setAccessibleName(QStringLiteral("閉じる"));
        setFixedSize(40, 40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isFocused()) {
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0x33FFFFFF));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        // Taken from a QRectF to get the true middle, (20, 20); the integer QRect would give (19,
        // 19). The arms of the cross then run from 13 to 27.
        const QPointF c = QRectF(rect()).center();
        const double d = 7;
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    }
};

// "キャンセル": a text button, dark while focused or hovered.
class CancelButton final : public ui::InteractiveButton {
  public:
    CancelButton() : ui::InteractiveButton(ui::InteractiveButtonOptions{}) {
        setObjectName(QStringLiteral("selectionCancelButton"));
        setText(QStringLiteral("キャンセル"));
        setFixedSize(72, 32);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isFocused()) {
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0xFF2D2E2F));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        p.setFont(card::font(font(), 12, 500));
        p.setPen(MyAppTheme::colorBTWhite(ui::themeOf(this)));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// The callbacks hold plain pointers to the scope and its filter condition, so they must not run
// once either is gone. Without withViewMode the view mode callback stays unset.
ContentListMenuButton::Params contentListMenuParams(ProviderScope& scope, bool withViewMode) {
    ProviderScope* sc = &scope;
    auto& condition = scope.read(store::contentFilterConditionProvider);
    auto* cond = &condition;
    ContentListMenuButton::Params p;
    if (withViewMode)
        p.onViewModeChanged = [cond](store::ContentViewMode m) {
            // Each filter callback fills one position of copyWith and passes {} for those before
            // it: the second is the errors-only flag, the third the sort mode, the fourth the view
            // mode.
            cond->update([m](const auto& c) { return c.copyWith({}, {}, {}, m); });
        };
    p.onSortModeChanged = [cond](store::ContentSortMode m) {
        cond->update([m](const auto& c) { return c.copyWith({}, {}, m); });
    };
    // Entering selection mode keeps the ids chosen before.
    p.onToggleSelectModeChanged = [sc] {
        sc->read(store::selectionModeProvider).update([](bool v) { return !v; });
    };
    p.onShowErrorOnlyChanged = [cond](bool on) {
        cond->update([on](const auto& c) { return c.copyWith({}, on); });
    };
    return p;
}

ContentListAppBar::ContentListAppBar(ProviderScope& scope, Params params, QWidget* parent)
    : QWidget(parent), _scope(scope) {
    setObjectName(QStringLiteral("contentListAppBar"));
    setFixedHeight(56);
    // The back button's callback can find the bar already destroyed, so it goes through a guarded
    // pointer. It also does nothing when no navigator is found.
    QPointer<ContentListAppBar> self(this);
    _back = new ui::CommonBackButton(
        [self] {
            if (!self) return;
            if (Navigator* nav = Navigator::of(self)) nav->maybePop();
        },
        this);
    _back->setObjectName(QStringLiteral("backButton"));
    ProviderScope* sc = &scope;
    // Shared by the close and cancel buttons. The ids are cleared before the mode is switched off,
    // so whatever reacts to the mode change finds the selection empty. Without the clearing, the
    // old ids would return with the next selection, since the menu's toggle leaves them alone.
    auto leave = [sc] {
        sc->read(store::selectedContentIdsProvider).clear();
        sc->read(store::selectionModeProvider).set(false);
    };
    auto* close = new CloseButton;
    close->setParent(this);
    connect(close, &QAbstractButton::clicked, this, leave);
    _close = close;
    auto* cancel = new CancelButton;
    cancel->setParent(this);
    connect(cancel, &QAbstractButton::clicked, this, leave);
    _cancel = cancel;
    _title = new QLabel(QStringLiteral("録画リスト"), this);
    _title->setObjectName(QStringLiteral("contentListTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setFont(card::font(font(), 16, 500));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, MyAppTheme::colorBTWhite(ui::themeOf(this)));
    _title->setPalette(pal);
    _indicator = new reservations::RemainingCapacitiesIndicator(scope, this);
    // The group page gets no view mode callback, hence the negation.
    ContentListMenuButton::Params mp = contentListMenuParams(scope, !params.isGroupDetail);
    mp.onMenuOpened = std::move(params.onMenuOpened);
    mp.onMenuClosed = std::move(params.onMenuClosed);
    _menu = new ContentListMenuButton(std::move(mp), this);
    _menu->setErrorCount(params.errorCount);
    _menu->setMenuEnabled(params.enabled);
    // Sets the starting condition; the connection below only reports later changes.
    _menu->setCondition(scope.read(store::contentFilterConditionProvider).value());
    connect(&scope.read(store::selectionModeProvider), &NotifierBase::changed, this,
            [this] { _refresh(); });
    // The bar is the connection's context, so the connection ends with it. The scope can be
    // disposed earlier, which is why the handler checks before reading.
    connect(&scope.read(store::contentFilterConditionProvider), &NotifierBase::changed, this,
            [this] {
                if (!_scope.isDisposed())
                    _menu->setCondition(_scope.read(store::contentFilterConditionProvider).value());
            });
    // Sets the first visibility and positions from the current mode, which may already be
    // selection.
    _refresh();
}

void ContentListAppBar::setErrorCount(int errorCount) { _menu->setErrorCount(errorCount); }

void ContentListAppBar::setMenuEnabled(bool enabled) { _menu->setMenuEnabled(enabled); }

// Brings the controls in line with the selection mode. The scope is held by reference, so even
// when disposed the object must still exist for the check here.
void ContentListAppBar::_refresh() {
    if (_scope.isDisposed()) return;
    const bool selecting = _scope.read(store::selectionModeProvider).value();
    // Closed first, because the button the menu belongs to is hidden below.
    if (selecting) _menu->close();
    _back->setVisible(!selecting);
    _close->setVisible(selecting);
    _cancel->setVisible(selecting);
    _indicator->setVisible(!selecting);
    _menu->setVisible(!selecting);
    _place();
}

// Lays out from the right edge inwards: the menu, then the capacities beside it, then the title in
// what remains. The title asks isVisibleTo(this) rather than isVisible, because the latter is
// false for every child until the bar itself is on screen, and the first call comes from the
// constructor.
void ContentListAppBar::_place() {
    const int h = height();
    _back->setGeometry(4, (h - 40) / 2, 40, 40);
    _close->setGeometry(4, (h - 40) / 2, 40, 40);
    _cancel->move(width() - _cancel->width() - 12, (h - _cancel->height()) / 2);
    const int mw = _menu->width();
    _menu->move(width() - mw - 8, (h - _menu->height()) / 2);
    const QSize ind = _indicator->sizeHint();
    _indicator->setGeometry(_menu->x() - ind.width() - 4, (h - ind.height()) / 2, ind.width(),
                            ind.height());
    // Centred between what stands on the right (the capacities and the menu, or the cancel
    // button while selecting) and as much on the left.
    const int right = _indicator->isVisibleTo(this) ? _indicator->x() : _cancel->x();
    // While selecting in a bar 400 wide, the cancel button starts at 400 - 72 - 12 = 316, so each
    // side keeps 84 and the title gets 232. At least 56 is kept per side, and in a very narrow bar
    // the title shrinks to zero width instead of a negative one.
    const int side = std::max(56, width() - right);
    _title->setGeometry(side, 0, std::max(0, width() - 2 * side), h);
}

void ContentListAppBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _place();
}

ContentListAppBar* _contentListAppBar(ProviderScope& scope, ContentListAppBar::Params params,
                                      QWidget* parent) {
    return new ContentListAppBar(scope, std::move(params), parent);
}

}  // namespace korvane::library
