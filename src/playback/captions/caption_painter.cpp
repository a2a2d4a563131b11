#include "playback/captions/caption_painter.h"

#include <QEvent>
#include <QResizeEvent>

namespace korvane {

void CaptionPainter::paint(QPainter& painter, const QSize& size) const {
    if (!_notifier || !_notifier->value()) return;
    const host::CaptionFrame& frame = *_notifier->value();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(frame.destRect(QSizeF(size)), frame.image,
                      QRectF(0, 0, frame.image.width(), frame.image.height()));
}

SubtitleOverlay::SubtitleOverlay(host::CaptionFrameNotifier* notifier, QWidget* parent)
    : QWidget(parent), _notifier(notifier), _painter(notifier) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (notifier) notifier->listen(this, [this](const auto&) { update(); });
}

void SubtitleOverlay::paintEvent(QPaintEvent*) {
    ++_paints;
    if (!_notifier) return;
    QPainter p(this);
    _painter.paint(p, size());
}

namespace {

// Keeps the caption layer over the whole video view as the view is resized.
class CaptionStack final : public QWidget {
  public:
    CaptionStack(QWidget* video, SubtitleOverlay* overlay, QWidget* parent)
        : QWidget(parent), _video(video), _overlay(overlay) {
        video->setParent(this);
        overlay->setParent(this);
        overlay->raise();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        const QRect box(QPoint(0, 0), e->size());
        // The video may have been moved to another parent (the mini player takes it along).
        if (_video && _video->parentWidget() == this) _video->setGeometry(box);
        if (_overlay) _overlay->setGeometry(box);
    }
    QSize sizeHint() const override { return _video ? _video->sizeHint() : QWidget::sizeHint(); }

  private:
    QPointer<QWidget> _video;
    QPointer<SubtitleOverlay> _overlay;
};

}  // namespace

QWidget* wrapWithSubtitleOverlay(QWidget* video, host::CaptionFrameNotifier* notifier,
                                 QWidget* parent) {
    if (!notifier) return video;
    auto* overlay = new SubtitleOverlay(notifier);
    auto* stack = new CaptionStack(video, overlay, parent);
    stack->setObjectName(QStringLiteral("subtitleOverlayStack"));
    overlay->setObjectName(QStringLiteral("subtitleOverlay"));
    return stack;
}

}  // namespace korvane
