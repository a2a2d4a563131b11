#pragma once

#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace korvane::vendorsim {

struct SimCall;

// One cloud recording kept in the object store.
struct CloudStoreRecording {
    qint64 id = 0;
    // The navigation files as served; empty: three chapters, one highlight.
    QByteArray chapterVtt;
    QByteArray highlightVtt;
};

// The object store's cloud-recording container block of the scenario.
struct CloudStoreScenario {
    QString tempUrlKey;  // the container's temporary-URL key
    QList<CloudStoreRecording> recordings;
};

[[nodiscard]] CloudStoreScenario defaultCloudStoreScenario();
bool cloudStoreScenarioFromJson(const QJsonObject& json, CloudStoreScenario* out, QString* error);
[[nodiscard]] QJsonObject cloudStoreScenarioToJson(const CloudStoreScenario& s);

// The object-store container of cloud recordings, as "/objstore/v1/AUTH_sim/recordings":
//   cloudrec/<id>/index.m3u8 and its MPEG-TS segments  the stream, readable by anyone who
//                                                       has the address
//   cloudrec/<id>/navigation/auto_chapter.vtt, highlight.vtt,
//   cloudrec/<id>/thumbnails/thumbnails.vtt and images  only with a valid temporary URL:
//       "temp_url_sig" the lowercase hex HMAC-SHA1 of "GET\n<expires>\n<path>" with the
//       container's key, "temp_url_expires" not yet passed on the simulator's clock;
//       401 otherwise.
// The media are the simulated tuner's (its media folder, KORVANE_SIM_MEDIA_DIR or the
// build's).
class CloudStoreService final {
  public:
    static inline const QString kPrefix = QStringLiteral("/objstore");
    static inline const QString kContainer = QStringLiteral("/objstore/v1/AUTH_sim/recordings");
    static inline const QString kName = QStringLiteral("objstore");

    CloudStoreService(CloudStoreScenario* scenario, std::function<qint64()> nowSeconds)
        : _scenario(scenario), _now(std::move(nowSeconds)) {}
    SimResponse serve(const SimRequest& request, SimCall& call);
    void addSettings(const QString& base, QJsonObject* settings) const;
    [[nodiscard]] static QString mediaDir();

  private:
    CloudStoreScenario* _scenario;
    std::function<qint64()> _now;
};

}  // namespace korvane::vendorsim
