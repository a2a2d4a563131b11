#pragma once

// The settings top page: which tuner the app uses and how it is connected (the tuner
// button, leading to the tuner connection page), the rows for channel display, viewing
// quality, recording, this device's remote-viewing registration, the tuner, the app and
// the help page, and at the foot the app's version, two notices and the maker's rights
// notice. Rows that need the tuner are enabled only while it is connected.
//
// It draws its own scaffold (an app bar outside the TV edition) and refuses the platform's
// pop requests: on the desktop the app's Back leaves it alone, only its back button closes
// it; on the TV edition Back, Escape and Backspace close it.

#include "connection/connection_providers.h"
#include "settings/settings_env.h"
#include "tuner/kr_connection_state.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

namespace korvane {
struct VideoInfoState;
}

namespace korvane::ui {
class CommonBackButton;
class SettingBackKeys;
class SettingPopGuard;
class SettingList;
class SettingNextViewButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

class OverallSettingTunerButton;

class OverallSettingView final : public QWidget {
    Q_OBJECT
  public:
    // `firmwareFlag`: a newer tuner firmware exists and was not applied (the tuner button
    // shows the badge and tells the connection page).
    explicit OverallSettingView(SettingsEnvPtr env, bool firmwareFlag = false,
                                QWidget* parent = nullptr);
    ~OverallSettingView() override;

    enum class Row { channelDisplay, quality, recording, registration, tuner, app, help };
    static constexpr int kRowCount = 7;

    [[nodiscard]] ui::SettingNextViewButton* row(Row which) const;
    [[nodiscard]] OverallSettingTunerButton* tunerButton() const { return _tunerButton; }
    [[nodiscard]] ui::CommonBackButton* backButton() const { return _back; }
    [[nodiscard]] ui::SettingList* list() const { return _list; }
    [[nodiscard]] ui::TextView* versionLine() const { return _versionLine; }
    [[nodiscard]] ui::TextView* fontNotice() const { return _fontNotice; }
    [[nodiscard]] ui::TextView* trendsNotice() const { return _trendsNotice; }
    [[nodiscard]] ui::TextView* rightsNotice() const { return _rightsNotice; }

    // Whether a video plays in the mini player (read once after the first frame); the
    // pages this page opens get it as their `inPinP`.
    [[nodiscard]] bool miniPlayerFlag() const { return _inPinP; }
    // This app's entry in the tuner's remote-viewing list, once read.
    [[nodiscard]] const std::optional<PairngDevice>& ownRegistration() const { return _own; }
    // Pairing loads finished since the page opened (with or without a list).
    [[nodiscard]] int pairingLoads() const { return _pairingLoads; }

    // The mini-player flag of a player state: a video address outside full screen.
    [[nodiscard]] static bool miniPlayerFlag(const VideoInfoState& info);
    // The notice that names the fonts the app draws with.
    static inline const QString kFontNotice =
        QStringLiteral("本製品はVLゴシック（字幕）とNoto CJKのフォントを使用しています");
    // The notice of the search-trends service at `url`.
    [[nodiscard]] static QString trendsNoticeText(const QString& url);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _build();
    void _loadVersion();
    void _loadState();
    void _loadPairingInfo();
    void _refresh();
    void _applyMetrics();
    [[nodiscard]] bool _isShown() const;
    void _push(QWidget* page, const QString& routeName);

    SettingsEnvPtr _env;
    ProviderScope& _scope;
    bool _firmwareFlag;
    AppVersion _version;
    bool _inPinP = false;
    std::optional<PairngDevice> _own;
    int _pairingLoads = 0;

    QWidget* _appBar = nullptr;
    QWidget* _column = nullptr;
    ui::CommonBackButton* _back = nullptr;
    ui::SettingList* _list = nullptr;
    ui::TextView* _tvTitle = nullptr;
    QWidget* _tunerHolder = nullptr;
    OverallSettingTunerButton* _tunerButton = nullptr;
    std::array<ui::SettingNextViewButton*, kRowCount> _rows{};
    ui::TextView* _versionLine = nullptr;
    ui::TextView* _fontNotice = nullptr;
    ui::TextView* _trendsNotice = nullptr;
    ui::TextView* _rightsNotice = nullptr;
    ui::SettingBackKeys* _keys = nullptr;
    ui::SettingPopGuard* _popGuard = nullptr;
    double _ratio = 1;
};

}  // namespace korvane::settings
