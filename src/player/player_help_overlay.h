#pragma once

// The help overlay "視聴中の操作": the player's touch gestures in three groups over a dark
// layer; a tap anywhere closes it.

#include "player/player_layout.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace korvane {

struct HelpGestureGroup {
    QString illustration;                     // asset path
    QList<std::pair<QString, QString>> rows;  // gesture, action
};
[[nodiscard]] const QList<HelpGestureGroup>& helpGestureGroups();

class PlayerHelpOverlay final : public QWidget {
    Q_OBJECT
  public:
    PlayerHelpOverlay(std::function<void()> onClose, bool desktop, QWidget* parent = nullptr);
    // The window is in full screen (the close button moves clear of the window's corner).
    void setWindowFullScreen(bool full);
    [[nodiscard]] player_layout::HelpLayout layoutMode() const;
    // Where each of the three groups stands.
    [[nodiscard]] QList<QRect> groupRects() const;
    [[nodiscard]] QRect closeButtonRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::function<void()> _onClose;
    bool _desktop;
    bool _full = false;
};

}  // namespace korvane
