#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace korvane {

// The one top-level window. It holds whatever start-up shows (the app root or the fallback
// screen), records the frame overhead after the first frame, keeps the content area at least
// 500 x 281 and stores the outer size whenever the user resizes it.
//
// Start-up may put the window up before it has content (`showLaunchFrame`): its first frame
// is then the bare background, and the content's own first frame comes later
// (`contentFrameDrawnSignal`).
class AppWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinContentWidth = 500;
    static constexpr int kMinContentHeight = 281;

    explicit AppWindow(QWidget* parent = nullptr);

    // Replaces the content; the window owns it from then on.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return _content; }

    // Called with the outer size after each resize has settled; start-up connects the
    // preference store here once it is loaded.
    void setSizeSaver(std::function<void(QSize)> saver) { _saver = std::move(saver); }
    // Restores an outer size saved earlier.
    void restoreOuterSize(QSize outer);
    // Runs once, after the first frame has been drawn.
    void setFirstFrameCallback(std::function<void()> callback) {
        _firstFrame = std::move(callback);
    }
    [[nodiscard]] bool firstFrameDrawn() const { return _firstFrameDone; }
    // True once a frame that paints the content has been drawn.
    [[nodiscard]] bool contentFrameDrawn() const { return _contentFrameDone; }
    // Shows the window, filled with `background` while it has no content, and draws it at
    // once if the display is ready for it. Nothing waits for that frame: on a display that
    // maps windows late, the content is built meanwhile and is the first frame.
    void showLaunchFrame(QColor background);
    // Draws the frame the display has asked for, if any and if none was drawn yet, without
    // waiting for one and without taking user input.
    void drawPendingFrame();
    // Shows the window in front, out of its minimised state, as far as the desktop lets an
    // app take the focus (a second start on the same data folder asks for it).
    void bringToFront();

  signals:
    void firstFrameDrawnSignal();
    // Once, after the first frame that paints the content (the app root or the fallback
    // screen); with content from the start, right after `firstFrameDrawnSignal`.
    void contentFrameDrawnSignal();
    void broughtToFront();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void _afterFirstFrame();
    void _afterContentFrame();
    void _watchPaints();
    void _saveSize();

    QPointer<QWidget> _content;
    std::function<void(QSize)> _saver;
    std::function<void()> _firstFrame;
    QTimer _saveTimer;
    QSize _restoredOuter;
    QColor _launchBackground;
    bool _watchingPaints = false;
    bool _firstFrameSeen = false;
    bool _firstFrameDone = false;
    bool _contentFrameSeen = false;
    bool _contentFrameDone = false;
};

}  // namespace korvane
