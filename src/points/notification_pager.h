#pragma once

#include "ui/custom_tab_bar.h"

#include <QPoint>
#include <QPointer>
#include <QStackedWidget>

namespace korvane::points {

// The pages of a tab bar, one shown at a time, on the bar's controller: the controller
// picks the page, and a horizontal drag over the pages (or a sideways wheel, as a touchpad
// swipes) moves the controller to the neighbouring tab. A drag does not press the row it
// started on.
class NotificationPager final : public QStackedWidget {
    Q_OBJECT
  public:
    explicit NotificationPager(QWidget* parent = nullptr);
    ~NotificationPager() override;

    void setController(ui::TabController* controller);
    [[nodiscard]] ui::TabController* controller() const { return _controller; }
    // The distance a drag must cover sideways to change the tab.
    [[nodiscard]] static int swipeDistance() { return 48; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _step(int delta);

    QPointer<ui::TabController> _controller;
    QMetaObject::Connection _indexConnection;
    QPoint _pressAt;
    bool _pressed = false;
    bool _swiped = false;
    int _wheelX = 0;
};

}  // namespace korvane::points
