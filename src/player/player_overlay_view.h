#pragma once

#include "core/state/provider_scope.h"
#include "player/video_player_screen.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

// The desktop edition's layer above every route: while the overlay state says "fullscreen"
// it shows a player screen over the whole window; otherwise it is hidden and lets every
// event through. Closing the screen hides the overlay and writes the closed state. (The
// mini player and its glide come with the overlay host.)
class PlayerOverlayView final : public QWidget {
    Q_OBJECT
  public:
    PlayerOverlayView(ProviderScope& scope, VideoOutput output, QWidget* parent = nullptr);
    ~PlayerOverlayView() override;
    [[nodiscard]] VideoPlayerScreen* screen() const { return _screen; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _sync();
    void _close();

    ProviderScope& _scope;
    VideoOutput _output;
    QPointer<VideoPlayerScreen> _screen;
    QMetaObject::Connection _subscription;
};

}  // namespace korvane
