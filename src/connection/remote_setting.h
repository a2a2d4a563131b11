#pragma once

// The remote-viewing registrations of a tuner: the one loader of its registered clients
// that the connection supervisor and the settings pages share, and the expiry texts and
// colour wherever a registration is shown.

#include "connection/connection_providers.h"
#include "core/discovered_device.h"
#include "core/future.h"
#include "tuner/state_reader.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace dovur::v1 {
class GetRegisteredRemotePlayClientListResponse;
}

class QWidget;

namespace korvane {

struct ThemeData;

struct RemoteSetting {
    // The tuner's registrations in its order: one per listed client, its expiry the
    // client's expiredTime as an instant (none when the tuner gave none).
    [[nodiscard]] static QList<PairngDevice> toPairingList(
        const dovur::v1::GetRegisteredRemotePlayClientListResponse& reply);

    // Asks the tuner (at its base address) for its registered clients, naming this app by
    // `id`. None when the call failed or answered a result code other than 0 (logged).
    [[nodiscard]] static Future<std::optional<QList<PairngDevice>>> updateList(
        const DiscoveredDevice& tuner, const StateReaderPtr& reader, const QString& id);

    struct Tries {
        int maxTries = 3;
        std::chrono::milliseconds delay{60'000};
        // Once this object is gone no further try is made and a wait between two tries
        // ends at once (with none). A try already asked still answers with its list.
        const QObject* stopWith = nullptr;
        // The wait between two tries: true once it has passed, false when it ended early.
        // Empty: a timer of the event loop that ends early when `stopWith` goes.
        std::function<Future<bool>(std::chrono::milliseconds delay, const QObject* stopWith)> wait;
    };
    // updateList until a try yields a list, at most `tries.maxTries` times, `tries.delay`
    // apart; none after the last failure.
    [[nodiscard]] static Future<std::optional<QList<PairngDevice>>> updateListWithTries(
        const DiscoveredDevice& tuner, const StateReaderPtr& reader, const QString& id,
        Tries tries);

    // Removes the registration `uuid` from the tuner after the user has confirmed it
    // ("この端末を解除します。よろしいですか？", "解除する"); `self` is whether it is this
    // computer's. Only a tuner that answers 0 has removed it: then "登録を解除しました"
    // follows (saying what this computer can no longer do, when it is this one); any other
    // answer shows "登録を解除できませんでした". Nothing more is shown once `context` is no
    // longer `shown()`. Answers whether the registration was removed (false when cancelled
    // or refused), after the last dialog has gone.
    [[nodiscard]] static Future<bool> unregist(QWidget* context, std::function<bool()> shown,
                                               const StateReaderPtr& reader,
                                               const DiscoveredDevice& tuner, const QString& uuid,
                                               bool self);

    // How the expiry of a registration reads, given the time left (expiry minus now) and
    // the expiry (an instant; invalid: none). Dates are Japan's ("yyyy/MM/dd"):
    //   no expiry                "未登録"
    //   expired                  "期限切れ：" and the date
    //   under one day            prefix "残り" + whole hours + "時間"
    //   under eleven days        prefix "残り" + whole days + "日"
    //   otherwise                the date + " まで"
    // The prefix is "有効期限：", or none when `simple` is set.
    [[nodiscard]] static QString expireDay(std::chrono::seconds remaining, const QDateTime& expiry,
                                           bool simple = false);
    // The theme's error colour while an expiry is under eleven days away and not yet
    // passed; otherwise none (the default colour), also for an expired registration.
    [[nodiscard]] static std::optional<QColor> expireColor(std::chrono::seconds remaining,
                                                           const QDateTime& expiry,
                                                           const ThemeData& theme);
    // Expiry minus now, in whole seconds; zero without an expiry.
    [[nodiscard]] static std::chrono::seconds remainingTime(const QDateTime& expiry,
                                                            const QDateTime& now);
};

}  // namespace korvane
