#pragma once

// The header of the library and of its group page: the back button, the title "録画リスト",
// the remaining-capacity indicator and the view menu; in selection mode a close button and
// "キャンセル" instead, both leaving selection mode with nothing selected.

#include "core/state/provider_scope.h"
#include "library/content_list_menu_button.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace korvane::reservations {
class RemainingCapacitiesIndicator;
}

namespace korvane::library {

class ContentListAppBar final : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        int errorCount = 0;
        std::function<void()> onMenuOpened;
        std::function<void()> onMenuClosed;
        // The group page: no view-mode section in the menu.
        bool isGroupDetail = false;
        bool enabled = true;
    };
    ContentListAppBar(ProviderScope& scope, Params params, QWidget* parent = nullptr);

    void setErrorCount(int errorCount);
    void setMenuEnabled(bool enabled);
    [[nodiscard]] ContentListMenuButton* menuButton() const { return _menu; }
    [[nodiscard]] QWidget* backButton() const { return _back; }
    [[nodiscard]] QWidget* closeButton() const { return _close; }
    [[nodiscard]] QWidget* cancelButton() const { return _cancel; }
    [[nodiscard]] reservations::RemainingCapacitiesIndicator* indicator() const {
        return _indicator;
    }
    [[nodiscard]] QSize sizeHint() const override { return {400, 56}; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _refresh();
    void _place();

    ProviderScope& _scope;
    QWidget* _back;
    QWidget* _close;
    QWidget* _cancel;
    QLabel* _title;
    reservations::RemainingCapacitiesIndicator* _indicator;
    ContentListMenuButton* _menu;
};

// The header bar for a screen (the library passes isGroupDetail false, the group page true).
[[nodiscard]] ContentListAppBar* _contentListAppBar(ProviderScope& scope,
                                                    ContentListAppBar::Params params,
                                                    QWidget* parent = nullptr);

// The menu's callbacks over the shared providers: view mode, sort, selection mode, errors.
[[nodiscard]] ContentListMenuButton::Params contentListMenuParams(ProviderScope& scope,
                                                                  bool withViewMode);

}  // namespace korvane::library
