#pragma once

#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace korvane::vendorsim {

struct SimCall;

// The likes API's block of the scenario.
struct LikesScenario {
    QString apiKey;   // wanted in "X-API-KEY"
    int delayMs = 0;  // every answer comes this late (a slow service)
    // Likes counted before the simulator started, by the programme's key
    // "<type>_<service>_<event>_<start>_<name>".
    QMap<QString, int> baseLikes;
};

[[nodiscard]] LikesScenario defaultLikesScenario();
bool likesScenarioFromJson(const QJsonObject& json, LikesScenario* out, QString* error);
[[nodiscard]] QJsonObject likesScenarioToJson(const LikesScenario& s);

// "/likes/api/v1/ProgramsLikes/": GET (with a body), POST (201) and DELETE of
// {"Program": {"BroadcastType", "ServiceId", "EventId", "StartTime", "Name"}, "UserId"};
// answers {"likes", "liked"}. Wants the key and "content-type: application/json" exactly.
class LikesService final {
  public:
    static inline const QString kPrefix = QStringLiteral("/likes");
    static inline const QString kName = QStringLiteral("likes");

    explicit LikesService(LikesScenario* scenario) : _scenario(scenario) {}
    SimResponse serve(const SimRequest& request, SimCall& call);
    void addSettings(const QString& base, QJsonObject* settings) const;
    void reset();

    // Requests that reached the API (any method, also refused ones).
    [[nodiscard]] int requests() const { return _requests; }
    // The request bodies, as sent.
    [[nodiscard]] const QList<QByteArray>& bodies() const { return _bodies; }

  private:
    LikesScenario* _scenario;
    QMap<QString, QSet<QString>> _likedBy;
    int _requests = 0;
    QList<QByteArray> _bodies;
};

}  // namespace korvane::vendorsim
