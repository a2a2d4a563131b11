/*
 * Builds plain titled pages for the screens the shell opens and, where a page has to lead
 * somewhere, wires its buttons to the navigator around it. The caller gets a widget without a
 * navigator and pushes it itself, so the click handlers look the navigator up when they run.
 * Opening the player builds no page here: it writes the request into videoInfoProvider, and the TV
 * shell, which listens to that provider, then asks for videoPlayerScreen.
 */
#include "shell/shell_screens.h"

#include "app/focus/focus_node.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "shell/app_root_home.h"

#include <QPointer>
#include <QPushButton>

namespace korvane {

QWidget* ShellScreens::setupBegin(ProviderScope& scope) {
    // Until the setup exists, its first page leads straight to the home, the way the setup's
    // last page will: setup is marked done and the home replaces every route.
    ProviderScope* sc = &scope;
    // The click handler keeps the scope and this object by address, so both must outlive the page.
    auto* page =
        new PlaceholderPage(QStringLiteral("初期設定"), {{QStringLiteral("はじめる"), {}}});
    QPointer<PlaceholderPage> guard(page);
    QObject::connect(page->actionButton(0), &QPushButton::clicked, page, [this, guard, sc] {
        if (!guard) return;
        AppPreferences::instance().setBool(prefkeys::skipSetup, true);
        if (Navigator* nav = Navigator::of(guard)) {
            nav->pushAndRemoveUntil(
                AppRootHome::create(*sc, *this), [](Route*) { return false; },
                RouteSettings{QStringLiteral("/"), {}});
        }
    });
    return page;
}

QWidget* ShellScreens::homeView(ProviderScope&) {
    return new PlaceholderPage(QStringLiteral("ホーム"));
}

QWidget* ShellScreens::searchScreen(ProviderScope&, const QString&, bool, PlayCallback) {
    return new PlaceholderPage(QStringLiteral("検索"));
}

QWidget* ShellScreens::contentListView(ProviderScope&, const QString&, PlayCallback) {
    return new PlaceholderPage(QStringLiteral("録画"));
}

QWidget* ShellScreens::reserveListView(ProviderScope&, const QString&) {
    return new PlaceholderPage(QStringLiteral("予約"));
}

QWidget* ShellScreens::programGuideView(ProviderScope&, FocusNode& waveNode, FocusNode& dateNode) {
    auto* page = new PlaceholderPage(
        QStringLiteral("番組表"), {{QStringLiteral("地上波"), {}}, {QStringLiteral("今日"), {}}});
    // The nodes are bound by button position: the wave selector is action 0 and the date selector
    // action 1, so the list above must keep that order.
    waveNode.attach(page->actionButton(0));
    dateNode.attach(page->actionButton(1));
    return page;
}

QWidget* ShellScreens::dazovareSettingScreen(ProviderScope&, std::function<void()> onStart) {
    std::vector<PlaceholderPage::Action> actions;
    // With an empty onStart the page gets no button, as when the shell opens it after setup.
    if (onStart) actions.push_back({QStringLiteral("はじめる"), std::move(onStart)});
    return new PlaceholderPage(QStringLiteral("ポイ活"), std::move(actions));
}

QWidget* ShellScreens::setupStep1(ProviderScope&) {
    auto* page = new PlaceholderPage(QStringLiteral("ポイ活の登録"));
    return page;
}

QWidget* ShellScreens::overallSettingView(ProviderScope&) {
    return new PlaceholderPage(QStringLiteral("設定"));
}

QWidget* ShellScreens::notificationListView(ProviderScope&) {
    return new PlaceholderPage(QStringLiteral("お知らせ"));
}

QWidget* ShellScreens::videoPlayerScreen(ProviderScope&, std::function<void()> onClose) {
    auto* page =
        new PlaceholderPage(QStringLiteral("プレーヤー"), {{QStringLiteral("閉じる"), {}}});
    QPointer<PlaceholderPage> guard(page);
    QObject::connect(page->actionButton(0), &QPushButton::clicked, page,
                     [guard, onClose = std::move(onClose)] {
                         // The callback runs first, while the page still exists, and may lead to
                         // its deletion; hence the guard is tested before the navigator is looked
                         // up.
                         if (onClose) onClose();
                         if (guard) {
                             if (Navigator* nav = Navigator::of(guard)) nav->pop();
                         }
                     });
    return page;
}

QWidget* ShellScreens::playerOverlay(ProviderScope&) { return nullptr; }

void ShellScreens::openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request) {
    auto& info = scope.read(videoInfoProvider);
    // A recording that is already open is left alone; a live request goes through even with the
    // same URL.
    if (request.url == info.value().videoUrl && !request.isLive) return;
    VideoInfoState next = info.value();
    next.programList = request.urlList;
    next.videoUrl = request.url;
    // A missing id, or one that does not parse as a number, becomes 0.
    next.contentId = request.keyId ? request.keyId->toLongLong() : 0;
    next.liveId = request.liveId;
    next.liveUrl = request.streamingUrl;
    next.isLive = request.isLive;
    next.waveSource = request.waveSource.value_or(WaveSource::TR);
    next.isHighlightPlayback = request.isHighlightPlayback;
    next.isFullscreen = true;
    next.isResumePlay = request.isResumePlay;
    // The finished copy is set in one go, so listeners do not see a half-filled state.
    info.set(std::move(next));
}

}  // namespace korvane
