#pragma once

#include "core/providers.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane {

class FocusNode;
class ProviderScope;

// The screens that the app root and the shell open, made by the subsystems that own them.
// Each call makes a new widget that the caller then owns. The defaults are plain pages with
// the screen's title, for the screens that are not built yet; the composition root gives a
// subclass that overrides what exists.
class ShellScreens {
  public:
    virtual ~ShellScreens() = default;

    // The first page of the first-run setup.
    [[nodiscard]] virtual QWidget* setupBegin(ProviderScope& scope);
    // The right pane's first page: the connection supervisor's home view.
    [[nodiscard]] virtual QWidget* homeView(ProviderScope& scope);
    [[nodiscard]] virtual QWidget* searchScreen(ProviderScope& scope, const QString& baseUrl,
                                                bool connected, PlayCallback play);
    [[nodiscard]] virtual QWidget* contentListView(ProviderScope& scope, const QString& baseUrl,
                                                   PlayCallback play);
    [[nodiscard]] virtual QWidget* reserveListView(ProviderScope& scope, const QString& baseUrl);
    // The guide attaches its broadcast-wave and date selectors to the two nodes.
    [[nodiscard]] virtual QWidget* programGuideView(ProviderScope& scope, FocusNode& waveNode,
                                                    FocusNode& dateNode);
    // The points programme's root screen; `onStart` (may be empty) replaces the signed-out
    // introduction's own start.
    [[nodiscard]] virtual QWidget* dazovareSettingScreen(ProviderScope& scope,
                                                         std::function<void()> onStart);
    // The first registration step, not started from the first-run setup.
    [[nodiscard]] virtual QWidget* setupStep1(ProviderScope& scope);
    // The settings top page (no newer firmware known).
    [[nodiscard]] virtual QWidget* overallSettingView(ProviderScope& scope);
    [[nodiscard]] virtual QWidget* notificationListView(ProviderScope& scope);
    // The TV edition's player page; `onClose` runs when the screen closes the player.
    [[nodiscard]] virtual QWidget* videoPlayerScreen(ProviderScope& scope,
                                                     std::function<void()> onClose);
    // The player overlay host of the desktop edition, or null.
    [[nodiscard]] virtual QWidget* playerOverlay(ProviderScope& scope);

    // Opens the player (the playback engine). The default only records what is open.
    virtual void openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request);
};

}  // namespace korvane
