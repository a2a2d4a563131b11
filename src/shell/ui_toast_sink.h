#pragma once

#include "tuner/state_reader.h"

namespace korvane {

// The request wrappers' failure toasts, shown with the shared UI kit's top toast over the
// window of the calling screen.
class UiRequestToastSink final : public RequestToastSink {
  public:
    // A messenger exists while the app has a window to show the toast on.
    [[nodiscard]] bool hasMessenger() const override;
    void showTopOverlayToast(QObject* context, const QString& text) override;
};

}  // namespace korvane
