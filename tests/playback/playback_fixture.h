/*
 * Runs a simulated tuner on loopback, puts the real proxy in front of it and fills the providers
 * as a connected app would, so that a test only has to choose what plays and start a session.
 * Requests go from the session through the proxy to the simulator, whose log the tests read back.
 * Failures return as notices, collected from the tuner state's events. A test calls playLive or
 * playRecording first, then makeSession, then starts playback. The session, the scope and the host
 * objects share state by pointer, so they are taken down in that order.
 */
#pragma once

// The playback engine against the simulated tuner's HTTP side, through the real local HLS
// proxy and real libmpv players without picture or sound.

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/mpv_player_controller.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback/player_helpers.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"

#include "dovur/v1/dovur.pb.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

class PlaybackFixture : public ::testing::Test {
  protected:
    // The simulator has to run before the proxy's upstream list and the tuner entry are filled,
    // since both need its ports.
    void SetUp() override {
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        // The lock helper is one instance for the whole process and reads its level back from the
        // preferences after a reset, so this follows init with the new file.
        ParentalLockHelper::instance().reset();
        QString error;
        // Port 0 lets the system choose free ports; they are read back through sim.ports().
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        // Three poll intervals of 200 ms, so a live tune has to poll more than once before it is
        // ready.
        sim.setLiveReadyDelayMs(600);
        sim::TunerHttpSim::Recording rec;
        // Long enough for the tests that resume at 120 s or make segment 40 fail.
        rec.segments = 90;
        sim.setRecording(1001, rec);
        sim.setRecording(1002, rec);
        proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main},
                                   {"127.0.0.1", sim.ports().video},
                                   {"127.0.0.1", sim.ports().audio}});
        ASSERT_TRUE(proxy.start("TEST12345"));
        // Carries the proxy's report of a finished chunk to the stream state. Without it a segment
        // that fails at the simulator would not reach the session as a chunk failure.
        QObject::connect(&proxy, &host::HlsProxyServer::chunkDownloadFinished, &streamState,
                         [this](const QString& type, bool isNormal) {
                             streamState.invokeMethod("notifyChunkDownloadFinished",
                                                      {{"type", type}, {"isNormal", isNormal}});
                         });
        scope = std::make_unique<ProviderScope>();
        scope->read(playbackHostProvider).set({&device, &channels, &channels, &streamState});
        DiscoveredDevice tuner;
        // Address and port equal those in base(), so the conversion to the connected tuner finds
        // nothing to change in the test's addresses.
        tuner.address = QHostAddress(QStringLiteral("127.0.0.1"));
        tuner.port = sim.ports().main;
        tuner.deviceSerial = QStringLiteral("KRV-100_TEST12345");
        scope->read(connectedDevicesProvider).set({tuner});
        // Drops whatever else listens to the events, so the receiver below is the one left.
        scope->read(tunerStateProvider).events()->disconnect();
        QObject::connect(scope->read(tunerStateProvider).events(), &StreamItemSignals::itemReceived,
                         scope.get(), [this] {
                             const auto& v = scope->read(tunerStateProvider).value();
                             // Withdrawn notices are recorded too, with occurred false; the
                             // lookups below therefore test that flag.
                             notices.append({v.error->code(), v.error->subCode(), v.occurred});
                         });
    }
    // The session was made from the scope and has to go first; the servers stop once nothing plays
    // through them.
    void TearDown() override {
        session.reset();
        scope.reset();
        proxy.stop();
        sim.stop();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(sim.ports().main); }
    QVariantMap channel(const QString& key, int remoteProhibit = 0) const {
        return {{"key", key},
                {"target_uri", base() + "/live/" + key},
                {"remote_prohibit", remoteProhibit}};
    }
    // The folder and the bits of stateEx steer the cloud checks, the rating the parental one. The
    // resume position is in seconds and its key is left out when there is none.
    QVariantMap recording(qint64 key, const QString& folder = "rec",
                          std::optional<qint64> resume = std::nullopt, std::uint32_t stateEx = 0,
                          int rating = 0) const {
        dovur::v1::VideoItemProp origin;
        origin.set_krrecordedstateex(stateEx);
        origin.mutable_epgbase()->set_rating(rating);
        QVariantMap m{
            {"key", QString::number(key)},
            {"target_uri", base() + QStringLiteral("/%1/%2/index.m3u8").arg(folder).arg(key)},
            {"origin", QVariant::fromValue(origin)}};
        if (resume) m.insert("resume_position", *resume);
        return m;
    }
    // What plays: a live channel or a recording, as openVideoPlayer leaves it.
    void playLive(const QList<QVariantMap>& list, const QString& key) {
        VideoInfoState info;
        info.isLive = true;
        info.programList = list;
        info.liveId = key;
        info.contentId = 0;
        info.videoUrl = base() + "/live/" + key;
        // The playlist address is the same for every channel; the channel is chosen by the tune
        // request to videoUrl.
        info.liveUrl = base() + "/static/default_live/master.m3u8";
        info.isFullscreen = true;
        scope->read(videoInfoProvider).set(info);
    }
    void playRecording(const QList<QVariantMap>& list, const QVariantMap& item, bool resume) {
        VideoInfoState info;
        info.isLive = false;
        info.programList = list;
        info.contentId = item.value("key").toLongLong();
        info.videoUrl = item.value("target_uri").toString();
        info.isResumePlay = resume;
        info.isFullscreen = true;
        scope->read(videoInfoProvider).set(info);
        scope->read(contentListProvider).set(list);
    }
    void makeSession() {
        session = std::make_unique<PlaybackSession>(*scope, [this](const QString& url) {
            auto c = std::make_shared<host::MpvPlayerController>(
                url, host::MpvPlayerOptions{false, false}, &registry);
            // Held weakly, so a test can see whether the session let a player go without keeping
            // it alive itself.
            made.append(c);
            return c;
        });
        QObject::connect(session.get(), &PlaybackSession::firstFrame, scope.get(),
                         [this] { ++firstFrames; });
    }
    // Without a sub code any sub code matches; with one, a notice that has none does not.
    bool hasNotice(std::int64_t code, std::optional<int> sub = std::nullopt) const {
        for (const auto& n : notices) {
            if (n.code == code && n.occurred && (!sub || n.sub == sub)) return true;
        }
        return false;
    }
    int noticeCount(std::int64_t code) const {
        int k = 0;
        for (const auto& n : notices) k += n.code == code && n.occurred ? 1 : 0;
        return k;
    }
    // Picks the requests under a path that carried one session's id, which tells two tunes apart
    // although they share the same paths.
    QList<sim::TunerHttpSim::LoggedRequest> withSession(const QString& prefix,
                                                        const QString& id) const {
        QList<sim::TunerHttpSim::LoggedRequest> out;
        for (const auto& r : sim.requestsTo(prefix)) {
            if (QUrlQuery(r.query).queryItemValue("session_id") == id) out.append(r);
        }
        return out;
    }

    struct Notice {
        std::int64_t code = 0;
        std::optional<int> sub;
        bool occurred = false;
    };
    // Members are destroyed from the last to the first, so the session and the scope go before the
    // host objects they were given pointers to.
    sim::TunerHttpSim sim;
    host::HlsProxyServer proxy;
    host::LinuxDeviceMethods device{&proxy};
    host::VideoPlayerRegistry registry;
    host::PlayerChannels channels{&registry};
    host::StreamStateMethods streamState;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<PlaybackSession> session;
    QList<std::weak_ptr<host::VideoPlayerController>> made;
    QList<Notice> notices;
    int firstFrames = 0;
};

}  // namespace korvane::test
