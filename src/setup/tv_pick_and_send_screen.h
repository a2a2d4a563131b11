#pragma once

#include "connection/tv_common.h"
#include "core/discovered_device.h"
#include "setup/setup_env.h"
#include "ui/setting_page_base.h"

#include <QList>
#include <QPointer>

#include <optional>

class QStackedLayout;

namespace korvane {
class SsdpDiscoveryClient;
}

namespace korvane::ui {
class CommonButton;
class SettingNextViewButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::setup {

// Looks for TV editions waiting for a hand-off (one SSDP search per visit) and sends the
// saved tuner's connection data to the one the user picks: a JSON POST to the address the TV
// answered from, limited by `handoff/send_timeout_ms`. A 200 shows the finish view; any
// other answer, none in time or a failed connection the error view (a later failure keeps a
// finish view already shown). The rows react only once the saved tuner has been read and
// while no send runs; a saved tuner without uuid, address or serial is never sent. The TVs'
// names come from any host on the LAN: they are shown as plain text of at most 64 characters.
class TvPickAndSendScreen final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    enum class View { waiting, found, error, finish };
    static constexpr int kMaxNameLength = 64;
    static constexpr qint64 kMaxAnswerBytes = 65536;

    explicit TvPickAndSendScreen(SetupEnvPtr env, QWidget* parent = nullptr);
    ~TvPickAndSendScreen() override;

    [[nodiscard]] View view() const;
    [[nodiscard]] QString headerText() const;
    [[nodiscard]] const QList<TvCandidate>& candidates() const { return _candidates; }
    [[nodiscard]] QList<ui::SettingNextViewButton*> rows() const { return _rows; }
    [[nodiscard]] bool isSearching() const { return _searching; }
    [[nodiscard]] bool isSending() const { return _sending; }
    [[nodiscard]] bool sent() const { return _sent; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] bool savedTunerRead() const { return _savedRead; }
    [[nodiscard]] ui::CommonButton* button(const QString& label) const;

    // A TV's name as a row shows it: control characters as blanks, trimmed, at most 64
    // characters (the 64th an ellipsis when cut); "no name" when nothing is left.
    [[nodiscard]] static QString displayName(const QString& friendlyName);

    // Sends the saved tuner to `candidate` (what a row's tap does).
    void sendTo(TvCandidate candidate);

  signals:
    // The page's state changed (search ended, a send started or ended).
    void stateChanged();

  private:
    void _startDiscovery();
    void _readSavedTuner();
    void _rebuild();
    void _fillRows();
    void _refreshRows();
    void _finishSend(const TvCandidate& candidate, std::optional<int> status, const QString& error);
    void _backToAppSettings();
    void _openSupport();
    void _pop();

    SetupEnvPtr _env;
    SsdpDiscoveryClient* _client = nullptr;
    bool _searching = true;
    QList<TvCandidate> _candidates;
    bool _savedRead = false;
    std::optional<DiscoveredDevice> _savedTuner;
    QString _savedMissing;
    bool _sending = false;
    bool _sent = false;
    bool _failed = false;

    ui::TextView* _header = nullptr;
    QStackedLayout* _views = nullptr;
    QWidget* _waiting = nullptr;
    QWidget* _found = nullptr;
    QWidget* _error = nullptr;
    QWidget* _finish = nullptr;
    QWidget* _rowBox = nullptr;
    QList<ui::SettingNextViewButton*> _rows;
};

}  // namespace korvane::setup
