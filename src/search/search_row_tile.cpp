/*
 * Carries the behaviour the search result rows share, while subclasses supply the menu entries,
 * the actions and the content. A click opens the action menu on the TV and calls tapped() on the
 * desktop, where a three-dot button holds the pop-up; a choice in either menu ends in runOption()
 * one event-loop turn later. Rows with the same parent share one pulse timer and one icon cache,
 * both found or made as children of that parent. The row holds them by QPointer, because the
 * parent may delete them before the row.
 */
#include "search/search_row_tile.h"

#include "app/themes.h"
#include "ui/active_menu.h"
#include "ui/card_action_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>

#include <cmath>

namespace korvane::search {

using ui::PopupMenuOption;

namespace {
// The TV action menu's entries are 200 wide (42 high).
constexpr int kTvMenuWidth = 200;
}  // namespace

// ---- the pulse ---------------------------------------------------------------------------

RecordingDotPulse::RecordingDotPulse(QObject* parent) : QObject(parent) {
    // The same beat as the reservation cards' dot.
    _timer.setInterval(50);
    connect(&_timer, &QTimer::timeout, this, [this] {
        const qint64 t = QDateTime::currentMSecsSinceEpoch() - _start;
        // The opacity swings between 1.0 and 0.1 over 1200 ms: 1.0 at t = 0, 0.55 at 300, 0.1 at
        // 600.
        _value = 0.55 + 0.45 * std::cos(double(t % 1200) / 1200.0 * 2 * M_PI);
        for (QWidget* w : std::as_const(_rows)) w->update();
    });
}

RecordingDotPulse* RecordingDotPulse::of(QWidget* list) {
    if (list == nullptr) return nullptr;
    // Looks at direct children only, so a list nested inside another one gets a pulse of its own.
    auto* found = list->findChild<RecordingDotPulse*>(QString(), Qt::FindDirectChildrenOnly);
    return found ? found : new RecordingDotPulse(list);
}

void RecordingDotPulse::attach(QWidget* row) {
    _rows.insert(row);
    // The first row starts the clock and later ones join its phase, so the dots of one list beat
    // together. The set holds plain pointers: a row has to detach before it is destroyed.
    if (!_timer.isActive()) {
        _start = QDateTime::currentMSecsSinceEpoch();
        _timer.start();
    }
}

void RecordingDotPulse::detach(QWidget* row) {
    _rows.remove(row);
    if (_rows.isEmpty()) {
        _timer.stop();
        // Back to full opacity, as no further beat will change the value.
        _value = 1;
    }
}

RowPictureCache* RowPictureCache::of(QWidget* list) {
    if (list == nullptr) return nullptr;
    auto* found = list->findChild<RowPictureCache*>(QString(), Qt::FindDirectChildrenOnly);
    return found ? found : new RowPictureCache(list);
}

QPixmap RowPictureCache::pixmap(const QString& assetPath, QSize size) {
    const QString key = assetPath + QLatin1Char('@') + QString::number(size.width()) +
                        QLatin1Char('x') + QString::number(size.height());
    auto it = _pixmaps.find(key);
    // Whatever svgPixmap() returns is kept under a key such as "a.svg@24x24", a null picture
    // included.
    if (it == _pixmaps.end())
        it = _pixmaps.insert(key, ui::svgPixmap(ui::assetFile(assetPath), size));
    return *it;
}

// ---- the row -----------------------------------------------------------------------------

SearchRowTile::SearchRowTile(std::shared_ptr<const SearchRowContext> ctx, QWidget* parent)
    : ui::InteractiveButton({ctx->tv ? Qt::StrongFocus : Qt::NoFocus, ui::ActivationKeys::allClick},
                            parent),
      _ctx(std::move(ctx)) {
    // Without a parent both stay null; pulse() then answers 1.0 and drawAsset() renders without
    // the cache.
    _pulse = RecordingDotPulse::of(parent);
    _pictures = RowPictureCache::of(parent);
    QPointer<SearchRowTile> self(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (tv())
            toggleTvMenu();
        else
            tapped();
    });
    if (!tv()) {
        _menuButton = ui::cmnPopupMenuButton<PopupMenuOption>(
            this,
            [self]() {
                QList<ui::PopupMenuEntry*> out;
                if (!self) return out;
                const ThemeData& theme = ui::themeOf(self);
                // popupMenu() is read inside the callback, since it is pure virtual here and the
                // derived row is not yet built when the button is made.
                for (const RowMenuEntry& e : self->popupMenu()) {
                    auto d = ui::popupMenuItemData(e.option, ui::getPopupMenuIconPath(e.option),
                                                   e.divider);
                    d.submenu = e.chevron;
                    d.enabled = e.enabled;
                    out << ui::createPopupMenuItem(d, theme);
                }
                return out;
            },
            [self](PopupMenuOption o) {
                // The action may rebuild the list (and this row): run it on the next turn.
                if (!self) return;
                QTimer::singleShot(0, self, [self, o] {
                    if (self) self->runOption(o);
                });
            });
        _menuButton->setObjectName(QStringLiteral("rowMenuButton"));
        _menuButton->setFocusPolicy(Qt::NoFocus);
    } else {
        _tvMenu = ui::attachCardActionMenu(this);
    }
}

SearchRowTile::~SearchRowTile() {
    ui::unregisterOpenMenu(this);
    // Otherwise the next beat would call update() on a destroyed row.
    if (_pulse) _pulse->detach(this);
}

QList<ui::ActionMenuItem*> SearchRowTile::actionMenuRows() const {
    QList<ui::ActionMenuItem*> out;
    for (const auto& r : _tvRows)
        if (r) out << r.data();
    return out;
}

bool SearchRowTile::isTvMenuOpen() const { return _tvMenu != nullptr && _tvMenu->isOpen(); }

void SearchRowTile::toggleTvMenu() {
    if (_tvMenu == nullptr) return;
    if (_tvMenu->isOpen()) {
        _tvMenu->close();
        return;
    }
    // The items of the previous opening are kept until the menu is opened again and are released
    // here.
    for (const auto& old : _tvRows)
        if (old) old->deleteLater();
    QList<ui::CardMenuRow> rows;
    // One flag for the whole menu, set when at least one entry is tinted.
    bool liked = false;
    for (const RowMenuEntry& e : actionMenu()) {
        rows << ui::CardMenuRow{e.option, e.divider, e.chevron, e.enabled, e.autofocus};
        liked = liked || e.tinted;
    }
    QPointer<SearchRowTile> self(this);
    _tvRows = ui::openCardActionMenu(
        this, _tvMenu, rows, liked,
        [self](PopupMenuOption o) {
            // The action may rebuild the list (and this row): run it on the next turn.
            QTimer::singleShot(0, self, [self, o] {
                if (self) self->runOption(o);
            });
        },
        kTvMenuWidth);
}

double SearchRowTile::ratio() const { return tv() ? ui::sizeRatio(this) : 1.0; }

QDateTime SearchRowTile::now() const {
    return _ctx->now ? _ctx->now() : QDateTime::currentDateTimeUtc();
}

// Has to agree with the button's left edge in resizeEvent(): a row 600 wide gives 550 with the
// button and 592 without it.
int SearchRowTile::contentRight() const { return _menuButton ? width() - 30 - 20 : width() - 8; }

void SearchRowTile::resizeEvent(QResizeEvent* e) {
    ui::InteractiveButton::resizeEvent(e);
    if (_menuButton) _menuButton->setGeometry(width() - 30 - 20, (height() - 80) / 2, 30, 80);
}

void SearchRowTile::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::focus && isFocused() && tv())
        ui::scrollIntoView(this, 0.35, std::chrono::milliseconds(75));
    update();
}

void SearchRowTile::paintFrame(QPainter& p) const {
    const ThemeData& theme = ui::themeOf(this);
    if (tv()) {
        // An open menu counts like focus, so the border stays while the menu is in use.
        if (isFocused() || isTvMenuOpen()) {
            p.setPen(QPen(MyAppTheme::colorBTWhite(theme), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    } else if (isHovered()) {
        p.fillRect(rect(), QColor(255, 255, 255, 18));
    }
}

void SearchRowTile::setPulsing(bool on) {
    // Repeating a call with the same value changes nothing, as the pulse keeps its rows in a set.
    if (!_pulse) return;
    if (on)
        _pulse->attach(this);
    else
        _pulse->detach(this);
}

double SearchRowTile::pulse() const { return _pulse ? _pulse->value() : 1.0; }

}  // namespace korvane::search

namespace korvane::search {

void SearchRowTile::drawAsset(QPainter& p, const QString& assetPath, const QRectF& box) const {
    // The picture is rendered at the rounded size and not scaled to the box afterwards: 17.6 x
    // 17.6 becomes 18 x 18.
    const QSize size(qRound(box.width()), qRound(box.height()));
    const QPixmap pm = _pictures ? _pictures->pixmap(assetPath, size)
                                 : ui::svgPixmap(ui::assetFile(assetPath), size);
    if (!pm.isNull()) p.drawPixmap(box.topLeft(), pm);
}

}  // namespace korvane::search
