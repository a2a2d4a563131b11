#pragma once

// The caption layer: the engine's current frame drawn over the video, the caption plane
// stretched over the whole box. The layer takes no mouse input, so clicks reach the video.

#include "host/captions/subtitle_engine.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace korvane {

class CaptionPainter final {
  public:
    explicit CaptionPainter(host::CaptionFrameNotifier* notifier) : _notifier(notifier) {}
    // Draws the whole frame image into its destRect of `size`, smoothly scaled (medium
    // filter quality); nothing without a frame.
    void paint(QPainter& painter, const QSize& size) const;
    [[nodiscard]] bool shouldRepaint(const CaptionPainter& old) const {
        return old._notifier != _notifier;
    }

  private:
    host::CaptionFrameNotifier* _notifier;
};

class SubtitleOverlay final : public QWidget {
    Q_OBJECT
  public:
    SubtitleOverlay(host::CaptionFrameNotifier* notifier, QWidget* parent = nullptr);
    [[nodiscard]] int paints() const { return _paints; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<host::CaptionFrameNotifier> _notifier;
    CaptionPainter _painter;
    int _paints = 0;
};

// The video view with the caption layer on top, filling the view's box ("_wrapWithSubtitle
// Overlay"); without a notifier the view itself is returned.
[[nodiscard]] QWidget* wrapWithSubtitleOverlay(QWidget* video, host::CaptionFrameNotifier* notifier,
                                               QWidget* parent = nullptr);

}  // namespace korvane
