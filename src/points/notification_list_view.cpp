/*
 * Turns the shared notices state into a tab bar and one page of rows per tab. _build is the single
 * path from state to widgets: it runs at construction, on state changes and when the scale
 * changes, and it reuses the controller, bar, pages and rows that still fit. Each tab's notices go
 * to its NotificationTabPage with a factory, which creates rows later, as they are needed. Because
 * of that delay, the factory looks up read ids in the view when it runs instead of capturing them.
 */
#include "points/notification_list_view.h"

#include "app/my_app.h"
#include "core/state/provider_scope.h"
#include "points/notice_date.h"
#include "points/notification_detail_view.h"
#include "points/notification_list_button.h"
#include "points/notification_pager.h"
#include "points/notification_tab_page.h"
#include "ui/custom_tab_bar.h"
#include "ui/loading_indicator.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::points {

namespace {
const QString kCampaign = QStringLiteral("campaign");
}

std::vector<NoticeTab> noticeTabs(const QList<AppNotification>& notices) {
    bool campaign = false;
    for (const AppNotification& n : notices) campaign = campaign || n.category == kCampaign;
    // The campaign tab comes last, so indexes 0 and 1 mean the same tabs in both sets and a kept
    // selection stays on the same category. The labels of the shared tabs differ between the sets.
    if (campaign)
        return {{QStringLiteral("important"), QStringLiteral("重要")},
                {std::nullopt, QStringLiteral("新着")},
                {kCampaign, QStringLiteral("キャンペーン")}};
    return {{QStringLiteral("important"), QStringLiteral("重要なお知らせ")},
            {std::nullopt, QStringLiteral("新着情報")}};
}

QList<AppNotification> noticesOfTab(const QList<AppNotification>& notices, const NoticeTab& tab) {
    QList<AppNotification> out;
    for (const AppNotification& n : notices) {
        if (n.category == tab.key) out.append(n);
    }
    return out;
}

NotificationListView::NotificationListView(ProviderScope& scope, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("お知らせ"), parent), _scope(scope) {
    setObjectName(QStringLiteral("notificationListView"));
    setDirectPop(true);
    setTvTopGap(false);
    auto* body = new QWidget;
    _layout = new QVBoxLayout(body);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // The layout holds the spinner box first and the pager last. A hidden widget takes no room, so
    // whichever of them is shown fills the space.
    _spinnerBox = new QWidget(body);
    auto* spinnerLayout = new QVBoxLayout(_spinnerBox);
    _spinner = ui::loadingIndicator(this, _spinnerBox);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _layout->addWidget(_spinnerBox, 1);
    _pager = new NotificationPager(body);
    _layout->addWidget(_pager, 1);
    setBody(body);
    NotificationsNotifier& notices = _scope.read(notificationsProvider);
    notices.listen(this, [this](const NotificationsState& state) { _build(state); });
    // Builds from the value already held, so notices loaded earlier appear without waiting for a
    // change.
    _build(notices.value());
    // The bar takes its sizes from the window it is shown in: a bar made while the page was
    // still being built is made again at the window's scale.
    followRatio([this](double) {
        if (_bar == nullptr) return;
        // Empty labels can't equal those of a real tab set, so the next _build that gets past the
        // loading state makes the bar again. Pages with unchanged notices keep their rows.
        _barLabels.clear();
        _build(_scope.read(notificationsProvider).value());
    });
}

NotificationListView::~NotificationListView() = default;

NotificationTabPage* NotificationListView::tabPage(int index) const {
    if (index < 0 || index >= _pager->count()) return nullptr;
    return qobject_cast<NotificationTabPage*>(_pager->widget(index));
}

// Asks for the explicit hidden flag, not for visibility, so the answer is also right before the
// page itself is shown.
bool NotificationListView::isShowingProgress() const { return !_spinnerBox->isHidden(); }

// A widget can be shown many times, for instance after being hidden; the flag keeps the refresh to
// one for each page. The timer has this view as its context, so the call is dropped if the view is
// deleted first.
void NotificationListView::showEvent(QShowEvent* e) {
    ui::SettingPageBase::showEvent(e);
    if (_refreshAsked) return;
    _refreshAsked = true;
    // After the first frame; the page does not wait for the answer.
    QTimer::singleShot(0, this, [this] { _scope.read(notificationsProvider).refresh(); });
}

// Keeps the controller while the tab count is unchanged, otherwise makes a new one and carries the
// selection over if that index still exists. Going from three tabs to two, index 1 stays 1, but
// index 2 falls back to 0.
ui::TabController* NotificationListView::_ensureTabController(int count) {
    if (_controller && _controller->length() == count) return _controller;
    const int selected = _controller ? _controller->index() : 0;
    delete _controller.data();
    _controller = new ui::TabController(count, selected < count ? selected : 0, this);
    _pager->setController(_controller);
    return _controller;
}

void NotificationListView::_rebuildBar(const QStringList& labels,
                                       const std::vector<bool>& unreads) {
    // Deleting the bar would lose the keyboard focus, so the focused tab's index is noted first
    // and given back below. If tab 2 of three had it and the new bar has two tabs, min(2, 1)
    // focuses tab 1.
    int focused = -1;
    if (_bar != nullptr) {
        for (int i = 0; i < _bar->count(); ++i) {
            if (_bar->tab(i) != nullptr && _bar->tab(i)->hasFocus()) focused = i;
        }
        delete _bar;
    }
    _bar = new ui::CustomTabBar(_controller, labels, std::vector<bool>(labels.size(), true),
                                currentTheme(this), unreads, _layout->parentWidget());
    _bar->setObjectName(QStringLiteral("notificationTabBar"));
    // Index 1 is between the spinner box and the pager.
    _layout->insertWidget(1, _bar);
    _barLabels = labels;
    _barUnreads = unreads;
    _bar->show();
    if (focused >= 0) {
        if (ui::TabBarButton* tab = _bar->tab(std::min(focused, _bar->count() - 1)))
            tab->setFocus(Qt::OtherFocusReason);
    }
}

void NotificationListView::_build(const NotificationsState& state) {
    // Stored before the early return and before any rows are made, because row factories read it.
    // A row first built after its notice was read therefore starts without the mark.
    _readIds = state.readIds;
    // The spinner is for a first load. A refresh with notices at hand leaves them on screen.
    if (state.isLoading && state.items.isEmpty()) {
        _spinnerBox->show();
        _pager->hide();
        if (_bar != nullptr) _bar->hide();
        return;
    }
    _spinnerBox->hide();
    _pager->show();

    const std::vector<NoticeTab> tabs = noticeTabs(state.items);
    _tabs = tabs;
    const int count = static_cast<int>(tabs.size());
    ui::TabController* before = _controller;
    _ensureTabController(count);
    const bool newController = before != _controller;

    QStringList labels;
    std::vector<bool> unreads;
    std::vector<QList<AppNotification>> lists;
    for (const NoticeTab& tab : tabs) {
        labels << tab.label;
        QList<AppNotification> list = noticesOfTab(state.items, tab);
        bool unread = false;
        // One unread notice marks the whole tab; an empty tab counts as read.
        for (const AppNotification& n : list) unread = unread || !state.readIds.contains(n.id);
        unreads.push_back(unread);
        lists.push_back(std::move(list));
    }
    // The two tab sets have different labels, so a change of set rebuilds the bar, as does a tab
    // turning read or unread.
    if (_bar == nullptr || newController || labels != _barLabels || unreads != _barUnreads)
        _rebuildBar(labels, unreads);
    _bar->show();

    // Surplus pages go from the end, which leaves the indexes of the others alone. removeWidget
    // does not delete the page, so that is done here.
    while (_pager->count() > count) {
        QWidget* last = _pager->widget(_pager->count() - 1);
        _pager->removeWidget(last);
        delete last;
    }
    while (_pager->count() < count) _pager->addWidget(new NotificationTabPage(_pager));
    _tabNotices.resize(static_cast<size_t>(count));
    _tabEmptyTexts.resize(static_cast<size_t>(count));

    const QString emptyText = state.failed ? kFailedText : kEmptyText;
    ProviderScope* scope = &_scope;
    for (int t = 0; t < count; ++t) {
        NotificationTabPage* page = tabPage(t);
        const QList<AppNotification>& list = lists[static_cast<size_t>(t)];
        // An unchanged list keeps its rows, and with them the scroll position and focus; just the
        // marks are updated. The empty text matters only for an empty list: a failed refresh that
        // leaves the notices in place rebuilds nothing, while an empty tab switches to the failure
        // text.
        const bool same = page->count() == list.size() &&
                          _tabNotices[static_cast<size_t>(t)] == list &&
                          (!list.isEmpty() || _tabEmptyTexts[static_cast<size_t>(t)] == emptyText);
        if (same) {
            for (int i = 0; i < list.size(); ++i) {
                if (NotificationListButton* row = page->row(i))
                    row->setUnread(!state.readIds.contains(list[i].id));
            }
            continue;
        }
        _tabNotices[static_cast<size_t>(t)] = list;
        _tabEmptyTexts[static_cast<size_t>(t)] = emptyText;
        const int last = static_cast<int>(list.size()) - 1;
        // The page keeps the factory and calls it long after _build has returned, so it holds its
        // own copy of the list and a guarded pointer to this view. If the view is gone it returns
        // null, which the page accepts as a row not built.
        QPointer<NotificationListView> self(this);
        page->setRows(
            static_cast<int>(list.size()),
            [self, list, last, scope](int index, QWidget* parent) -> NotificationListButton* {
                if (!self) return nullptr;
                const AppNotification notice = list[index];
                ui::SettingNextView next;
                next.pageBuilder = [notice] { return new NotificationDetailView(notice); };
                // Captures the id by value and the scope by pointer, so the scope must outlive the
                // row.
                next.beforeOpen = [scope, id = notice.id] {
                    scope->read(notificationsProvider).markAsRead(id);
                };
                ui::SettingRowOptions options;
                // With three notices last is 2, so rows 0 and 1 get a border and the bottom row
                // none.
                options.bottomBorder = index != last;
                auto* row = new NotificationListButton(
                    notice.title, formatNoticeDate(notice.createdAt),
                    !self->_readIds.contains(notice.id), std::move(next), options, parent);
                row->setObjectName(QStringLiteral("notificationRow_") + notice.id);
                return row;
            },
            emptyText);
    }
    // Needed after the pages are in place: a new controller was attached before missing pages were
    // added, when its index might not have had a page yet.
    _pager->setCurrentIndex(_controller->index());
}

}  // namespace korvane::points
