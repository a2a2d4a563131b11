#pragma once

#include "tuner/state_reader.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

// The request wrappers' failure toasts of one screen: the UI kit's top toast over the
// window of the widget that made the call, while the screen's window is shown.
class PageToastSink final : public RequestToastSink {
  public:
    explicit PageToastSink(QWidget* page) : _page(page) {}
    [[nodiscard]] bool hasMessenger() const override;
    void showTopOverlayToast(QObject* context, const QString& text) override;

  private:
    QPointer<QWidget> _page;
};

}  // namespace korvane
