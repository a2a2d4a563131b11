#pragma once

#include <QPointer>
#include <QWidget>

namespace korvane::ui {

class Spinner;
class TextView;

// The "接続中" indicator: a 60 x 60 black circle at 0.7 opacity holding a spinner, and the
// caption 4 below it. `initial` draws the caption at 0.7 opacity; the retry variant draws it
// opaque with a shadow, to stand over content.
class ConnectingIndicator final : public QWidget {
    Q_OBJECT
  public:
    ConnectingIndicator(QWidget* context, bool initial, QWidget* parent = nullptr);
    [[nodiscard]] TextView* caption() const { return _caption; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    Spinner* _spinner;
    TextView* _caption;
};

// The indicator centred in its parent (shown while the first connection is made).
[[nodiscard]] QWidget* initialConnetionLoadingIcon(QWidget* context, QWidget* parent = nullptr);

// The indicator centred horizontally at `top` from the top of its parent, over the parent's
// content (shown while reconnecting). The returned band covers the parent and lets the
// pointer through.
[[nodiscard]] QWidget* retryConnectionLoadingIcon(QWidget* context, int top, QWidget* parent);

}  // namespace korvane::ui
