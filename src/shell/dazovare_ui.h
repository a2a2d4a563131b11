#pragma once

// The points programme's screens-side pieces: the toasts, message and bonus dialogs and the
// companion-app launch behind dazovareUiProvider, and the home page's points toast, notices
// refresh and bonus message.

#include "core/state/provider_scope.h"
#include "vendor/dazovare_helper.h"

namespace korvane {

class HomeView;

class WidgetDazovareUi final : public vendor::DazovareUi {
  public:
    explicit WidgetDazovareUi(ProviderScope& scope) : _scope(scope) {}
    [[nodiscard]] bool usageDataAgreed() const override;
    void showPointsToast(QObject* context, const QString& text) override;
    void showMessage(QObject* context, const QString& title, const QString& message) override;
    Future<void> showTallymoBonusMessage(QObject* context) override;
    Future<bool> launchTallymo(QObject* context) override;

  private:
    ProviderScope& _scope;
};

// Puts the widget implementation behind dazovareUiProvider in `scope`.
void installDazovareUi(ProviderScope& scope);

// The home page's part of the points programme and notices: after its first frame and on
// every resume the notices are refreshed; a pending points toast is shown whenever the page
// may show toasts (not while asleep or locked); with the bonus flag, the bonus message once
// after the first frame.
void attachHomeViewPoints(HomeView& view, ProviderScope& scope);

}  // namespace korvane
