#pragma once

// The tuner's automatic display message over the picture: polled every 10 s while a stream
// plays (the first query 10 s after the start, then 10 s after each query has ended), and
// published to `autoMessage` for the player screen's label.

#include "core/state/provider_scope.h"
#include "tuner/grpc_polling_service.h"

#include "dovur/v1/dovur.pb.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace korvane {

// What the label shows: the text (CR LF turned into LF), where it sits, and whether it may
// be shown at all.
struct AutoMessageInfo {
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignBottom;
    bool enabled = false;

    // Takes the tuner's message; true when the text or the place changed.
    bool update(const dovur::v1::AutoMessageProperty& property);
    // Empties the text and sets the flag.
    void setEnable(bool enable);
    friend bool operator==(const AutoMessageInfo&, const AutoMessageInfo&) = default;
};

// Where a message with these positions sits: TOP and CENTER rows, RIGHT and CENTER columns;
// every other value (NO_DIRECTION, INVALID, unset, unknown) is the bottom row or the left
// column.
[[nodiscard]] Qt::Alignment autoMessageAlignment(
    dovur::v1::CdsPropertyAutoMessageVerticalPosition vertical,
    dovur::v1::CdsPropertyAutoMessageHorizontalPosition horizontal);

// The message of the stream that plays; none until a service has published one.
inline const StateProvider<std::optional<AutoMessageInfo>> autoMessage{"autoMessage", std::nullopt};

// The poll of one tuner's message. A failed query (the wrappers answer a non-zero result
// code) keeps the message shown.
class AutoMessageService final : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kInterval{10'000};

    AutoMessageService(ProviderScope& scope, QString tunerUri,
                       std::chrono::milliseconds interval = kInterval, QObject* parent = nullptr);
    ~AutoMessageService() override;

    // Enables the message with an empty text, publishes it and arms the poll.
    void start();
    // Disables and empties the message, disarms the poll and publishes it.
    void stop();
    [[nodiscard]] bool isStarted() const { return _poller.isRunning(); }
    [[nodiscard]] const QString& tunerUri() const { return _tunerUri; }
    [[nodiscard]] const AutoMessageInfo& info() const { return _info; }

    // One query, as the poll runs it.
    void _updateAutomessage(PollDone done);

  private:
    void _publish();

    ProviderScope& _scope;
    QString _tunerUri;
    AutoMessageInfo _info;
    GrpcPollingService _poller;
};

// One service per tuner address, kept for the life of the provider scope.
inline const ProviderFamily<AutoMessageService, QString> autoMessageService{
    "autoMessageService", [](ProviderScope& scope, const QString& uri) {
        return std::make_unique<AutoMessageService>(scope, uri);
    }};

}  // namespace korvane
