#pragma once

#include "core/discovered_device.h"
#include "setup/setup_env.h"
#include "ui/setting_page_base.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvane {
class LanHandoffServer;
class SsdpResponder;
}  // namespace korvane

namespace korvane::ui {
class TextView;
}

namespace korvane::setup {

// The TV edition waits here for a phone, tablet or desktop app to send the tuner's
// connection data. While the page is shown the hand-off server listens and the SSDP
// responder answers the senders' searches with the server's address (the port it really
// got, so a configured port of 0 works); the server only accepts a tuner that confirms its
// serial. The first accepted hand-off stops both and replaces the page with the received
// tuner's page; back stops both and returns to the start page. A server or responder that
// cannot start is said on the page with its reason; back still works and the start page's
// "次へ" tries again on a new waiting page.
class HandoffWaitScreen final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit HandoffWaitScreen(SetupEnvPtr env, QWidget* parent = nullptr);
    ~HandoffWaitScreen() override;

    // Both the server and the responder run.
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] LanHandoffServer* server() const { return _server.get(); }
    [[nodiscard]] SsdpResponder* responder() const { return _ssdp.get(); }
    // The server's port while it listens, else 0.
    [[nodiscard]] quint16 port() const;
    // Why the page is not listening, empty while nothing failed.
    [[nodiscard]] const QString& failure() const { return _failure; }
    [[nodiscard]] ui::TextView* failureLine() const { return _failureLine; }
    [[nodiscard]] bool handingOff() const { return _handingOff; }

  signals:
    // A hand-off was accepted; the result page replaces this one right after.
    void takingOver(const DiscoveredDevice& tuner);

  protected:
    Future<bool> onBackPressed() override;

  private:
    void _start();
    void _stop();
    void _onHandoff(const DiscoveredDevice& tuner);
    void _fail(const QString& reason);

    SetupEnvPtr _env;
    std::unique_ptr<LanHandoffServer> _server;
    std::unique_ptr<SsdpResponder> _ssdp;
    std::optional<QString> _deviceName;
    bool _handingOff = false;
    QString _failure;
    ui::TextView* _failureLine = nullptr;
};

}  // namespace korvane::setup
