#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::host {

class HlsProxyServer;

// The reply of a host call: its text, or the platform error that took its place.
struct HostReply {
    QString text;
    std::optional<QString> platformError;
    [[nodiscard]] bool ok() const { return !platformError; }
};

// The answer of "openTvInput": the text the user entered, none when they went back, or the
// platform error that took its place.
struct TvInputReply {
    std::optional<QString> text;
    std::optional<QString> platformError;
    [[nodiscard]] bool ok() const { return !platformError; }
};

// The host's method channel "device_methods", app to host: the methods below, named as on
// the channel; each answers later, on the event loop. The host's other parts have typed
// interfaces of their own: the power events (host/power_events.h) and the remote-tunnel
// agent with its callbacks (host/tunnel_agent.h), so that each listener connects to what
// it needs instead of competing for one handler of every call.
class DeviceMethods : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const HostReply&)>;
    using TvInputDone = std::function<void(const TvInputReply&)>;

    using QObject::QObject;
    ~DeviceMethods() override = default;

    virtual void clearFirebaseAuthAccessGroup() = 0;
    [[nodiscard]] virtual QString getDeviceName() = 0;

    virtual void startHlsProxyServer(const QString& serial, Done done) = 0;
    virtual void stopHlsProxyServer(Done done) = 0;
    // The proxy address for `url`; `text` empty when the host has none.
    virtual void reverseProxyUrl(const QString& url, Done done) = 0;
    // The same at once, for a host that has it without waiting (a tune's requests then
    // leave in the turn that asks for them); none: ask `reverseProxyUrl`.
    [[nodiscard]] virtual std::optional<QString> reverseProxyUrlNow(const QString& url) {
        (void)url;
        return std::nullopt;
    }
    virtual void stopDownloadThread(Done done) = 0;
    // The TV edition's text entry over the window, opened with `initial`; one at a time.
    virtual void openTvInput(const QString& initial, TvInputDone done) = 0;
};

// The Linux host: the local HLS proxy, and the text entry of the UI kit.
class LinuxDeviceMethods final : public DeviceMethods {
    Q_OBJECT
  public:
    // Shows a text entry with the initial text and answers the text entered or none; false
    // when it cannot open one now (one is open already). The host sits below the widgets:
    // the composition root gives it the UI kit's entry.
    using TvInputView = std::function<bool(const QString& initial,
                                           std::function<void(std::optional<QString>)> done)>;

    // `proxy` is not owned and may be null (the proxy calls then fail with a platform
    // error, which callers swallow).
    explicit LinuxDeviceMethods(HlsProxyServer* proxy, QObject* parent = nullptr);
    LinuxDeviceMethods() : LinuxDeviceMethods(nullptr) {}

    void clearFirebaseAuthAccessGroup() override {}
    [[nodiscard]] QString getDeviceName() override;
    void startHlsProxyServer(const QString& serial, Done done) override;
    void stopHlsProxyServer(Done done) override;
    void reverseProxyUrl(const QString& url, Done done) override;
    [[nodiscard]] std::optional<QString> reverseProxyUrlNow(const QString& url) override;
    void stopDownloadThread(Done done) override;
    // Without a view, or while its entry is open, the call fails with a platform error.
    void openTvInput(const QString& initial, TvInputDone done) override;
    void setTvInputView(TvInputView view) { _tvInput = std::move(view); }

  private:
    HlsProxyServer* _proxy;
    TvInputView _tvInput;
};

// Records the calls and answers them as configured; for tests.
class FakeDeviceMethods final : public DeviceMethods {
    Q_OBJECT
  public:
    struct Call {
        QString method;
        QVariantMap args;
    };
    using DeviceMethods::DeviceMethods;

    QString deviceName = QStringLiteral("test-host");
    // The text "reverseProxyUrl" answers for an address; empty maps to nothing.
    std::function<QString(const QString&)> mapUrl;
    // A method named here answers with a platform error.
    QStringList failing;
    QList<Call> calls;

    void clearFirebaseAuthAccessGroup() override {
        _record(QStringLiteral("clearFirebaseAuthAccessGroup"), {}, {});
    }
    [[nodiscard]] QString getDeviceName() override { return deviceName; }
    void startHlsProxyServer(const QString& serial, Done done) override {
        _record(QStringLiteral("startHlsProxyServer"), {{QStringLiteral("serial"), serial}},
                std::move(done));
    }
    void stopHlsProxyServer(Done done) override {
        _record(QStringLiteral("stopHlsProxyServer"), {}, std::move(done));
    }
    void reverseProxyUrl(const QString& url, Done done) override {
        _record(QStringLiteral("reverseProxyUrl"), {{QStringLiteral("url"), url}}, std::move(done),
                mapUrl ? mapUrl(url) : QString());
    }
    void stopDownloadThread(Done done) override {
        _record(QStringLiteral("stopDownloadThread"), {}, std::move(done));
    }

    // "openTvInput" answers `tvInputText` (none: the user went back), or a platform error
    // when listed in `failing`. With `holdTvInput` the answer waits in `pendingTvInput` until
    // the test gives it.
    std::optional<QString> tvInputText;
    bool holdTvInput = false;
    TvInputDone pendingTvInput;
    void openTvInput(const QString& initial, TvInputDone done) override;

  private:
    void _record(const QString& method, const QVariantMap& args, Done done,
                 QString text = QStringLiteral("ok"));
};

}  // namespace korvane::host
