// Programme likes for a screen of cards against the simulated likes API (run as its own
// process): 200 cards showing 20 programmes load their likes through the keyed provider
// (shared GETs, the hour-long cache, one request at a time), beside the same 20 requests
// sent directly, one at a time and all at once. Requests counted by the simulator; wall
// time until every card can show its likes. Twice: an instant service and one that answers
// after 20 ms.

#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "vendor/external_information.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace korvane;
using namespace korvane::vendor;

namespace {

// 200 cards over 20 programmes means ten cards per programme, so 20 requests is the count to
// expect when cards for the same programme share a GET.
constexpr int kCards = 200;
constexpr int kProgrammes = 20;
constexpr int kRounds = 5;

// Runs the event loop in slices of at most 5 ms until done() is true, so replies are delivered
// while the caller waits. It also returns after 60 s with done() still false, and nothing tells
// the caller which of the two happened. Callers can capture locals by reference because the
// predicate is not used after the return.
void spinUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One running simulator: its process, the JSON object it printed on starting and the control
// address built from that object's "control" port. The process lives as long as this struct.
struct Sim {
    QProcess process;
    QJsonObject ready;
    QString control;
};

// Starts the simulator and blocks until its first output line gives the ports and settings. False
// means that the process did not start within 5 s or that the line held no JSON object with
// members.
bool startSim(Sim& sim, const QString& scenario) {
    QStringList args;
    if (!scenario.isEmpty()) args << QStringLiteral("--scenario") << scenario;
    sim.process.start(QStringLiteral(KORVANE_VENDOR_SIM_BINARY), args);
    if (!sim.process.waitForStarted(5000)) return false;
    QByteArray line;
    QElapsedTimer t;
    t.start();
    // The line can arrive in pieces, so output is collected until a newline turns up or 10 s pass.
    // Without a newline indexOf gives -1, left(-1) keeps the whole text, and only a complete
    // object in it will parse.
    while (!line.contains('\n') && t.elapsed() < 10000) {
        sim.process.waitForReadyRead(100);
        line += sim.process.readAllStandardOutput();
    }
    sim.ready = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    sim.control = QStringLiteral("http://127.0.0.1:%1").arg(sim.ready.value("control").toInt());
    return !sim.ready.isEmpty();
}

// Asks the simulator for its own request count. Callers take the difference of two readings, one
// on each side of the work, and read the second after the clock so that this call is not timed.
int requestsSeen(const Sim& sim) {
    auto f = httpGet(QUrl(sim.control + QStringLiteral("/likes/requests")));
    spinUntil([&] { return f.isFinished(); });
    return f.value().body.trimmed().toInt();
}

void resetSim(const Sim& sim) {
    auto f = httpPost(QUrl(sim.control + QStringLiteral("/reset")), {}, {});
    spinUntil([&] { return f.isFinished(); });
}

// Builds programme i with its own title, service id, event id and start, each from i alone, so
// equal i gives equal programmes. For i = 3 the service is 1027, the event 5003 and the start 5400
// s after that of programme 0.
vendor::RankingInfo programme(int i) {
    vendor::RankingInfo r;
    r.title = QStringLiteral("番組 %1").arg(i);
    r.waveSource = WaveSource::TR;
    r.epgInfo.mutable_stream()->set_krserviceid(1024 + i);
    r.epgInfo.mutable_stream()->set_krpresenteventid(static_cast<std::uint32_t>(5000 + i));
    r.startEpoch = 1749124800 + i * 1800;
    return r;
}

// The cards: each builds, asks, and is done once its fetch answers true.
double cardsMs(const Sim& sim, int* requests) {
    // Both resets come before the first count and the clock, so each round begins from the same
    // state on the simulator's side and in the app's likes code.
    resetSim(sim);
    ExternalInformation::resetLikesForTests();
    const int before = requestsSeen(sim);
    ProviderScope scope;
    std::vector<std::unique_ptr<ProgramLikesRankingInfo>> cards;
    // Cards 0, 20, 40 and so on up to 180 all get programme 0. They are separate objects, so any
    // sharing of requests happens behind fetchProgramLikes.
    for (int i = 0; i < kCards; ++i)
        cards.push_back(std::make_unique<ProgramLikesRankingInfo>(programme(i % kProgrammes)));
    QElapsedTimer t;
    t.start();
    for (auto& c : cards) (void)c->fetchProgramLikes(scope);
    // The screen rebuilds whenever the likes state changes; each card fetches again.
    spinUntil([&] {
        // The count starts again at 0 on each pass. A card already marked fetched is not asked
        // again, because the || stops there; the others call fetchProgramLikes once per pass.
        int done = 0;
        for (auto& c : cards) done += c->fetched || c->fetchProgramLikes(scope);
        return done == kCards;
    });
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    *requests = requestsSeen(sim) - before;
    return ms;
}

// The same 20 GETs, built by hand and sent straight through the HTTP layer.
double directMs(const Sim& sim, bool oneAtATime, int* requests) {
    resetSim(sim);
    const int before = requestsSeen(sim);
    const QJsonObject settings = sim.ready.value("settings").toObject();
    const QUrl url(settings.value("vendor/likes_api_base").toString() +
                   QStringLiteral("/api/v1/ProgramsLikes/"));
    const HttpHeaders headers{
        {"content-type", "application/json"},
        {"X-API-KEY", settings.value("vendor/likes_api_key").toString().toUtf8()}};
    // The JSON travels as the body of a GET, which is why httpSend is given the method by name.
    // The ids repeat the arithmetic in programme(), so a change there has to be made here too.
    auto body = [](int i) {
        const vendor::RankingInfo r = programme(i);
        return QJsonDocument(
                   QJsonObject{{"Program", QJsonObject{{"BroadcastType", "tr"},
                                                       {"ServiceId", 1024 + i},
                                                       {"EventId", 5000 + i},
                                                       {"StartTime", "2025-06-05T21:00:00.000"},
                                                       {"Name", r.title}}},
                               {"UserId", AppPreferences::instance().getOrCreateId()}})
            .toJson(QJsonDocument::Compact);
    };
    QElapsedTimer t;
    t.start();
    if (oneAtATime) {
        // The next request is sent only once the previous reply has finished, so with a 20 ms
        // service the 20 calls take at least 400 ms.
        for (int i = 0; i < kProgrammes; ++i) {
            auto f = httpSend("GET", url, headers, body(i));
            spinUntil([&] { return f.isFinished(); });
        }
    } else {
        // All 20 futures are created before the loop runs again, and the clock stops when the last
        // has settled, whether it succeeded or failed.
        std::vector<Future<HttpReply>> all;
        for (int i = 0; i < kProgrammes; ++i) all.push_back(httpSend("GET", url, headers, body(i)));
        auto f = whenAllSettled(all);
        spinUntil([&] { return f.isFinished(); });
    }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    *requests = requestsSeen(sim) - before;
    return ms;
}

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty;
// with five rounds the result is v[2] after sorting.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    // The data, config and cache directories point into the temporary directory before the
    // application object and preferences exist, so the run does not touch the user's own files.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (sandbox.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8());
    QCoreApplication app(argc, argv);
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, sandbox.path() + QStringLiteral("/prefs.ini"));

    for (const int delay : {0, 20}) {
        const QString scenario = sandbox.path() + QStringLiteral("/scenario-%1.json").arg(delay);
        {
            // The inner block closes the file, and so flushes it, before the simulator is started
            // with its path.
            QFile f(scenario);
            f.open(QIODevice::WriteOnly);
            f.write(QJsonDocument(QJsonObject{{"extendDefault", true},
                                              {"likes", QJsonObject{{"delayMs", delay}}}})
                        .toJson());
        }
        Sim sim;
        if (!startSim(sim, scenario)) {
            std::fprintf(stderr, "the simulated services did not start\n");
            return 1;
        }
        const QString config = sandbox.path() + QStringLiteral("/config-%1.ini").arg(delay);
        {
            // Each delay has a new simulator process, so its settings are written out afresh. The
            // block ends before reload() because QSettings writes its pending values when
            // destroyed.
            QSettings ini(config, QSettings::IniFormat);
            const QJsonObject s = sim.ready.value("settings").toObject();
            for (auto it = s.begin(); it != s.end(); ++it)
                ini.setValue(it.key(), it.value().toString());
        }
        qputenv("KORVANE_CONFIG", config.toUtf8());
        AppConfig::instance().reload();
        resetHttpForTests();

        std::vector<double> cards, sequential, concurrent;
        int cardRequests = 0, seqRequests = 0, conRequests = 0;
        // The three ways are interleaved within a round, so a slow spell on the machine is spread
        // over them. The request counts are overwritten each time, so the figures printed are
        // those of the last round, while the times are medians.
        for (int round = 0; round < kRounds; ++round) {
            cards.push_back(cardsMs(sim, &cardRequests));
            sequential.push_back(directMs(sim, true, &seqRequests));
            concurrent.push_back(directMs(sim, false, &conRequests));
        }
        std::printf("service answering after %d ms (median of %d rounds)\n", delay, kRounds);
        std::printf("  %d cards of %d programmes via the likes provider: %d requests, %.1f ms\n",
                    kCards, kProgrammes, cardRequests, median(cards));
        std::printf("  %d direct GETs one at a time:                   %d requests, %.1f ms\n",
                    kProgrammes, seqRequests, median(sequential));
        std::printf("  %d direct GETs all at once:                     %d requests, %.1f ms\n",
                    kProgrammes, conRequests, median(concurrent));
        std::printf("  ratio cards / direct one at a time: %.2f; cards / all at once: %.2f\n",
                    median(cards) / median(sequential), median(cards) / median(concurrent));
        // Ends this simulator before the next delay starts its own, waiting up to 5 s for it to
        // exit.
        sim.process.terminate();
        sim.process.waitForFinished(5000);
    }
    return 0;
}
