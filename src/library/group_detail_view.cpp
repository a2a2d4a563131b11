/*
 * Keeps one list of recordings on screen in step with the library's shared state. Changes to the
 * contents, filter condition, selection or connection queue a rebuild, which reads the state
 * afresh, filters and sorts the rows, and refreshes the list, header, selection bar and overlays.
 * Bulk actions hold a busy flag while they run and queue a rebuild when they end. Continuations
 * reach the page through a QPointer, since it may be closed before they run. On TV the page has
 * two titles and the list, and the other widgets stay null.
 */
#include "library/group_detail_view.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "connection/connection_providers.h"
#include "library/card_paint.h"
#include "library/content_list_app_bar.h"
#include "library/content_list_rows.h"
#include "library/content_list_view.h"
#include "library/selection_control_bar.h"
#include "reservations/content_action_dialogs.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/store_providers.h"
#include "ui/connection_indicators.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::library {

using ui::argb;

namespace {

const QColor kGrey = argb(0xFFA2A4AA);

// A std::exception from the wrapper counts as no error, so one unreadable recording doesn't break
// off the rebuild of the whole list.
bool hasError(const QVariantMap& m) {
    try {
        return store::ContentWrapper(m).hasError();
    } catch (const std::exception&) {
        return false;
    }
}

// Takes every press while the view menu is open, or (the barrier) while the first
// connection is made.
class PressTaker final : public QWidget {
  public:
    explicit PressTaker(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // An accepted mouse event isn't passed on to the parent widget. With an empty callback, as
        // for the barrier, the press is simply swallowed.
        e->accept();
        if (_onTap) _onTap();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

  private:
    std::function<void()> _onTap;
};

}  // namespace

GroupDetailView::GroupDetailView(ProviderScope& scope, GroupDetailRequest request, QWidget* parent)
    : QWidget(parent), _scope(scope), _request(std::move(request)) {
    setObjectName(QStringLiteral("GroupDetailView"));
    if (_request.contents)
        for (const QVariantMap& m : *_request.contents) _ownKeys << m.value(QStringLiteral("key"));
    // Must come before the first _rebuild(), which uses the widgets made here without null checks.
    _build();
    auto rebuild = [this] { _scheduleRebuild(); };
    if (_request.contents)
        connect(&scope.read(contentListProvider), &NotifierBase::changed, this, rebuild);
    else
        connect(&scope.read(store::groupContentsByKeyProvider, _request.groupKey),
                &NotifierBase::changed, this, rebuild);
    connect(&scope.read(store::contentFilterConditionProvider), &NotifierBase::changed, this,
            rebuild);
    connect(&scope.read(store::selectionModeProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(store::selectedContentIdsProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(connectingTunerStateProvider), &NotifierBase::changed, this, rebuild);
    // Likes matter here only for the order by mostGood, so in other modes a change of likes costs
    // no rebuild.
    connect(&scope.read(programLikesProvider), &NotifierBase::changed, this, [this] {
        if (_scope.read(store::contentFilterConditionProvider).value().sortMode ==
            store::ContentSortMode::mostGood)
            _scheduleRebuild();
    });
    _rebuild();
    QPointer<GroupDetailView> self(this);
    _connection =
        scope.read(krConnectionStateProvider).listen(this, [self](const KrConnectionState& s) {
            if (!self) return;
            if (s == KrConnectionState::standby || s == KrConnectionState::searching ||
                s == KrConnectionState::tryOutSide) {
                // This can close the page itself, so nothing may touch its members afterwards.
                if (Navigator* nav = Navigator::of(self)) nav->popToFirst();
            }
        });
}

// Cuts the connection listener while the members are still whole; the QPointer it holds doesn't
// read as null until the base destructors run.
GroupDetailView::~GroupDetailView() { disconnect(_connection); }

void GroupDetailView::_build() {
    const bool tv = ui::isTv();
    _list = new ContentListRows(_scope, _request.onLinkPressed);
    QPointer<GroupDetailView> self(this);
    GroupPageRows page;
    page.groupKey = _request.groupKey;
    // The rows are fetched when asked for, not copied here, so zapping follows the sort and filter
    // in force at that moment.
    if (_request.contents)
        page.zappingList = [self] { return self ? self->_rows : QList<QVariantMap>{}; };
    QPointer<ContentListRows> list(_list);
    // The list pointer turns null once the list is destroyed, and _onDeleteContents() then does
    // nothing.
    page.onDeleteContents = [self, list](const QVariantMap&) {
        if (self) self->_onDeleteContents(list);
    };
    _list->setGroupPage(std::move(page));
    if (tv) {
        _tvTitle = new QLabel(QStringLiteral("録画リスト"), this);
        _tvTitle->setObjectName(QStringLiteral("groupDetailTitle"));
        _tvTitle->setAlignment(Qt::AlignCenter);
        _tvGroupTitle = new QLabel(_request.groupTitle, this);
        _tvGroupTitle->setObjectName(QStringLiteral("groupDetailGroupTitle"));
        _tvGroupTitle->setAlignment(Qt::AlignCenter);
        _tvGroupTitle->setAttribute(Qt::WA_StyledBackground, true);
        // TV uses no layout: _placeTv() positions the three widgets by hand. The members set below
        // stay null there, so code that also runs on TV must not use them unchecked.
        _list->setParent(this);
        return;
    }
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    ContentListAppBar::Params params;
    params.isGroupDetail = true;
    // _tapLayer doesn't exist yet at this point. The lambda reads the member when the menu opens,
    // not now.
    params.onMenuOpened = [this] {
        _isMenuOpen = true;
        _tapLayer->show();
        _tapLayer->raise();
    };
    params.onMenuClosed = [this] {
        _isMenuOpen = false;
        _tapLayer->hide();
    };
    _appBar = _contentListAppBar(_scope, std::move(params), this);
    col->addWidget(_appBar);
    _body = new QWidget(this);
    col->addWidget(_body, 1);
    auto* page2 = new QVBoxLayout(_body);
    page2->setContentsMargins(0, 0, 0, 0);
    page2->setSpacing(0);
    // Made without a parent, as are the list and the bar; adding them to _body's layout gives them
    // one.
    _sortLabel = new QLabel;
    _sortLabel->setObjectName(QStringLiteral("sortLabel"));
    _sortLabel->setFont(card::font(_sortLabel->font(), 12, 500));
    QPalette pal = _sortLabel->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    _sortLabel->setPalette(pal);
    _sortLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _sortLabel->setContentsMargins(16, 4, 16, 0);
    page2->addWidget(_sortLabel);
    page2->addSpacing(8);
    page2->addWidget(_list, 1);
    _bar = new SelectionControlBar;
    page2->addWidget(_bar);
    _tapLayer = new PressTaker([this] { menuMayClose(); });
    _tapLayer->setObjectName(QStringLiteral("groupDetailTapLayer"));
    // Covers _body only, so the header with its menu button still takes presses. The barrier is a
    // child of the page and covers the header too.
    _tapLayer->setParent(_body);
    _tapLayer->hide();
    _retry = ui::retryConnectionLoadingIcon(this, 8, _body);
    _retry->setObjectName(QStringLiteral("groupDetailRetry"));
    _retry->hide();
    _barrier = new PressTaker({});
    _barrier->setObjectName(QStringLiteral("groupDetailBarrier"));
    _barrier->setParent(this);
    _barrier->setFocusPolicy(Qt::StrongFocus);
    auto* indicator = ui::initialConnetionLoadingIcon(this, _barrier);
    auto* bl = new QVBoxLayout(_barrier);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(indicator);
    _barrier->hide();
}

QList<QVariantMap> GroupDetailView::groupContents() const {
    if (_scope.isDisposed()) return {};
    if (!_request.contents)
        return _scope.read(store::groupContentsByKeyProvider, _request.groupKey).value();
    // The given recordings as the list holds them now; the ones it no longer has are gone
    // for good (a key looked up in vain would have the list index itself again each time).
    const auto& all = _scope.read(contentListProvider);
    QList<QVariantMap> out;
    out.reserve(_ownKeys.size());
    QList<QVariant> kept;
    kept.reserve(_ownKeys.size());
    for (const QVariant& key : _ownKeys) {
        if (const QVariantMap* m = all.entryWithKey(key)) {
            out.push_back(*m);
            kept.push_back(key);
        }
    }
    // With keys a, b, c and b gone from the list, the result is a, c and _ownKeys shrinks to a, c.
    // Comparing sizes is enough, because kept is a subset in the same order. The field is mutable
    // so that this const getter can drop keys.
    if (kept.size() != _ownKeys.size()) _ownKeys = std::move(kept);
    return out;
}

void GroupDetailView::sortContents(QList<QVariantMap>& rows, store::ContentSortMode mode,
                                   const store::LikesLookup& likes) {
    // The sorted list replaces the caller's own; other QList copies that shared its data keep
    // their order.
    rows = store::content_list_helper::sortByMode(rows, mode, likes);
}

void GroupDetailView::_scheduleRebuild() {
    // Merges bursts of changes: clearing the selected ids and then leaving selection mode in one
    // handler gives one rebuild, not two.
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QPointer<GroupDetailView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Reset before the rebuild, so that a change raised while it runs queues another one
            // instead of being dropped.
            self->_rebuildQueued = false;
            self->_rebuild();
        },
        Qt::QueuedConnection);
}

void GroupDetailView::_rebuild() {
    // A queued call can arrive after the scope was disposed, when its providers must no longer be
    // read.
    if (_scope.isDisposed()) return;
    const auto& cond = _scope.read(store::contentFilterConditionProvider).value();
    QList<QVariantMap> rows = groupContents();
    int errors = 0;
    for (const QVariantMap& m : rows) errors += hasError(m) ? 1 : 0;
    _errorCount = errors;
    // Of 5 recordings with 2 failed, rows shrinks to 2 here while groupContents() still gives 5.
    // The checks that close an empty page therefore ask groupContents(), not _rows.
    if (cond.showErrorOnly) {
        QList<QVariantMap> failed;
        for (const QVariantMap& m : rows)
            if (hasError(m)) failed.push_back(m);
        rows = std::move(failed);
    }
    sortContents(rows, cond.sortMode, store::contentLikesLookup(_scope));
    // The selection figures, select-all and the zapping list work on _rows, so they cover just the
    // recordings shown.
    _rows = rows;
    _list->rows()->setContents(_rows);
    const bool selecting = !ui::isTv() && _scope.read(store::selectionModeProvider).value();
    _figures = selectionFigures(SelectionScope::ofContents(_rows),
                                _scope.read(store::selectedContentIdsProvider).value());
    // The widgets used from here on are null on TV.
    if (ui::isTv()) return;
    _sortLabel->setText(store::label(cond.sortMode));
    const auto connecting = _scope.read(connectingTunerStateProvider).value();
    _appBar->setErrorCount(errors);
    _appBar->setMenuEnabled(connecting != ConnectingTunerState::initialConnection);
    _bar->setVisible(selecting);
    if (selecting) {
        QPointer<GroupDetailView> self(this);
        SelectionControlBar::Params p;
        p.isAllSelected = _figures.allSelected;
        p.onSelectAllChanged = [self](bool v) {
            if (self) self->_onSelectAllChanged(v);
        };
        p.countText = _figures.countText;
        p.sizeText = _figures.sizeText;
        // With nothing selected or a bulk action running, both callbacks stay empty. Setting _busy
        // doesn't rebuild the bar at once, so the handlers test both conditions again.
        if (_figures.anySelected && !_busy) {
            p.onProtect = [self] {
                if (self) self->_protectPressed();
            };
            p.onDelete = [self] {
                if (self) self->_deletePressed();
            };
        }
        // The label follows the same flag that _protectPressed() passes on, so the text and the
        // action agree.
        p.protectLabel =
            _figures.protectMode ? QStringLiteral("保護する") : QStringLiteral("保護解除する");
        _bar->setParams(std::move(p));
    }
    _retry->setVisible(connecting == ConnectingTunerState::retryConnection);
    _barrier->setVisible(connecting == ConnectingTunerState::initialConnection);
    // Comes last because it raises the overlays according to the visibility just set.
    _placeOverlays();
}

void GroupDetailView::_onSelectAllChanged(bool value) {
    // Cleared in both cases, so that ids selected outside the shown rows don't stay selected
    // beside them.
    _scope.read(store::selectedContentIdsProvider).clear();
    if (value) selectAllContents(_scope, SelectionScope::ofContents(_rows));
}

void GroupDetailView::_protectPressed() {
    // A copy, because a rebuild may replace _figures while the action still uses the list handed
    // to it by reference.
    const SelectionFigures f = _figures;
    if (f.contents.isEmpty() || _busy) return;
    QPointer<GroupDetailView> self(this);
    // Captured apart from the page, so a successful action resets the shared selection even if the
    // page has closed meanwhile. A false result leaves the selection and the mode as they were.
    ProviderScope* scope = &_scope;
    (void)protectMultipleContents(f.contents, f.protectMode).then([self, scope](bool ok) {
        if (!ok || scope->isDisposed()) return;
        scope->read(store::selectedContentIdsProvider).clear();
        scope->read(store::selectionModeProvider).set(false);
    });
}

void GroupDetailView::_deletePressed() {
    const SelectionFigures f = _figures;
    if (f.contents.isEmpty() || _busy) return;
    QPointer<GroupDetailView> self(this);
    ProviderScope* scope = &_scope;
    (void)_deleteMultipleContents(f.contents).then([self, scope](bool ok) {
        if (!ok || scope->isDisposed()) return;
        scope->read(store::selectedContentIdsProvider).clear();
        scope->read(store::selectionModeProvider).set(false);
        // Reads the group afresh, since the rebuild queued by the action hasn't run yet and _rows
        // may still hold the deleted recordings.
        if (!self || !self->groupContents().isEmpty()) return;
        Navigator* nav = Navigator::of(self);
        // Pops only while this page is on top; otherwise the pop would close a route above it.
        if (nav && nav->top() == nav->routeOf(self)) nav->pop();
    });
}

Future<bool> GroupDetailView::protectMultipleContents(const QList<QVariantMap>& contents,
                                                      bool protect) {
    _busy = true;
    QPointer<GroupDetailView> self(this);
    return _protectMultipleContents(this, _scope, contents, protect).then([self](bool ok) {
        // Runs for either result, so the bar gets its buttons back after a failure too.
        if (self) {
            self->_busy = false;
            self->_scheduleRebuild();
        }
        return ok;
    });
}

Future<bool> GroupDetailView::_deleteMultipleContents(const QList<QVariantMap>& contents) {
    // Set before the call: if the future were already complete, its continuation could clear the
    // flag first and a later set would leave it stuck.
    _busy = true;
    QPointer<GroupDetailView> self(this);
    return reservations::deleteMultipleContentsWithDialogs(this, _scope, contents)
        .then([self](bool ok) {
            if (self) {
                self->_busy = false;
                self->_scheduleRebuild();
            }
            return ok;
        });
}

void GroupDetailView::_onDeleteContents(QWidget* rowContext) {
    if (!rowContext || _scope.isDisposed()) return;
    // Asks for the whole group: if error-only is on and the last failed recording is deleted, the
    // page stays open while others remain.
    if (!groupContents().isEmpty()) return;
    if (Navigator* nav = Navigator::of(this)) nav->pop(false);
}

void GroupDetailView::menuMayClose() {
    if (_appBar && _appBar->menuButton() && _appBar->menuButton()->isMenuOpen())
        _appBar->menuButton()->close();
    // Reset here as well, so the state is right whether or not closing the button reports back
    // through onMenuClosed.
    _isMenuOpen = false;
    if (_tapLayer) _tapLayer->hide();
}

// The overlays belong to no layout, so each rebuild and resize must place them. The last one
// raised lies on top: the open menu's tap layer above the retry icon, and the barrier above the
// whole body.
void GroupDetailView::_placeOverlays() {
    if (!_body) return;
    _tapLayer->setGeometry(_body->rect());
    _retry->setGeometry(_body->rect());
    _barrier->setGeometry(rect());
    if (_retry->isVisible()) _retry->raise();
    if (_isMenuOpen) _tapLayer->raise();
    if (_barrier->isVisible()) _barrier->raise();
}

void GroupDetailView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (ui::isTv())
        _placeTv();
    else
        _placeOverlays();
}

void GroupDetailView::_placeTv() {
    const double r = ui::sizeRatio(double(width()));
    // Scales a design length and rounds halves up: at r = 0.5, px(47) is 24 and px(289) is 145.
    auto px = [r](double v) { return int(std::lround(v * r)); };
    _tvTitle->setFont(card::font(_tvTitle->font(), 26 * r, 600));
    QPalette pal = _tvTitle->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    _tvTitle->setPalette(pal);
    _tvTitle->setGeometry(0, px(47), px(289), px(96));
    _tvGroupTitle->setFont(card::font(_tvGroupTitle->font(), 26 * r, 400));
    // The selector must match the object name set in _build(). The radius of 48 is half the
    // label's height of 96, which makes its ends round.
    _tvGroupTitle->setStyleSheet(
        QStringLiteral("#groupDetailGroupTitle { background: #000000; color: %1; "
                       "border-radius: %2px; }")
            .arg(MyAppTheme::colorBTWhite(ui::themeOf(this)).name())
            .arg(px(48)));
    _tvGroupTitle->setGeometry(px(289 + 38), px(47), px(1110), px(96));
    const int top = px(47 + 96 + 48);
    // At r = 1 and a height of 1080, top is 191, so the list starts at 195 and is 835 high, ending
    // 50 above the bottom edge. The lower bounds of 0 keep a very small page from giving negative
    // sizes.
    _list->setGeometry(px(289 + 38), top + px(4),
                       std::min(px(1078), std::max(0, width() - px(327))),
                       std::max(0, height() - top - px(54)));
}

void GroupDetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Made from the current height on each paint, so it fits after a resize without any stored
    // state.
    const QLinearGradient g = ui::isTv() ? MyAppTheme::cmnGradientBgFillAtv(height())
                                         : MyAppTheme::cmnGradientBgFillGradation(height());
    p.fillRect(rect(), g);
}

}  // namespace korvane::library
