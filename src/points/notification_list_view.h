#pragma once

// The notices list: the app's own notices sorted into category tabs, the unread ones
// marked, each opening its detail page and marking it read on the way. It follows the
// notices state the home page and the bell share, and refreshes it once when it opens.

#include "ui/custom_tab_bar.h"
#include "ui/setting_page_base.h"
#include "vendor/vendor_providers.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvane {
class ProviderScope;
}

namespace korvane::ui {
class Spinner;
}  // namespace korvane::ui

namespace korvane::points {

class NotificationPager;
class NotificationTabPage;

// One tab: the category it lists (none: the notices without one) and its label.
struct NoticeTab {
    std::optional<QString> key;
    QString label;
    friend bool operator==(const NoticeTab&, const NoticeTab&) = default;
};

// Three tabs while any notice is a campaign, else two.
[[nodiscard]] std::vector<NoticeTab> noticeTabs(const QList<AppNotification>& notices);
// The notices of a tab, in the list's order; a notice of another category is in no tab.
[[nodiscard]] QList<AppNotification> noticesOfTab(const QList<AppNotification>& notices,
                                                  const NoticeTab& tab);

class NotificationListView final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit NotificationListView(ProviderScope& scope, QWidget* parent = nullptr);
    ~NotificationListView() override;

    static inline const QString kEmptyText = QStringLiteral("お知らせはありません");
    static inline const QString kFailedText = QStringLiteral("お知らせを取得できませんでした");

    [[nodiscard]] ui::TabController* tabController() const { return _controller; }
    [[nodiscard]] ui::CustomTabBar* tabBar() const { return _bar; }
    [[nodiscard]] NotificationPager* pager() const { return _pager; }
    [[nodiscard]] int tabCount() const { return static_cast<int>(_tabs.size()); }
    [[nodiscard]] NotificationTabPage* tabPage(int index) const;
    // Whether the progress indicator stands in for the tabs.
    [[nodiscard]] bool isShowingProgress() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void _build(const NotificationsState& state);
    ui::TabController* _ensureTabController(int count);
    void _rebuildBar(const QStringList& labels, const std::vector<bool>& unreads);

    ProviderScope& _scope;
    QVBoxLayout* _layout = nullptr;
    ui::Spinner* _spinner = nullptr;
    QWidget* _spinnerBox = nullptr;
    QPointer<ui::TabController> _controller;
    ui::CustomTabBar* _bar = nullptr;
    QStringList _barLabels;
    std::vector<bool> _barUnreads;
    NotificationPager* _pager = nullptr;
    std::vector<NoticeTab> _tabs;
    std::vector<QList<AppNotification>> _tabNotices;
    std::vector<QString> _tabEmptyTexts;
    QSet<QString> _readIds;
    bool _refreshAsked = false;
};

}  // namespace korvane::points
