// korvane-tuner-sim: a simulated Korvane tuner for tests and demos. Serves the tuner's gRPC
// service on five ports and, with --control-port, an HTTP control interface on loopback.

#include "sim_control_server.h"
#include "sim_scenario.h"
#include "tuner_http_sim.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <cstdio>

using namespace korvane::sim;

namespace {

// Writes to `out` only once all five values have passed, so a bad list leaves the caller's ports
// as they were. Spaces around a number are allowed.
bool parsePorts(const QString& text, SimPorts* out) {
    const QStringList parts = text.split(QLatin1Char(','));
    // Empty parts are kept by the split, so a trailing comma makes six parts and is refused.
    if (parts.size() != 5) return false;
    int values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || values[i] < 0 || values[i] > 65535) return false;
    }
    *out = {values[0], values[1], values[2], values[3], values[4]};
    return true;
}

void quitOnSignal(int) { QCoreApplication::quit(); }

}  // namespace

// Builds the scenario from the options, starts the gRPC, HTTP, SSDP and control sides in that
// order, prints the ready line and runs until told to quit. The exit code is 2 for a bad option or
// scenario file and 1 when a required side cannot start.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-tuner-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated Korvane tuner (gRPC service dovur.v1.DOVUR)."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption ports(
        QStringLiteral("ports"),
        QStringLiteral("The five ports general,epg,thumbnail,content,channel; 0 picks a free one."),
        QStringLiteral("list"));
    const QCommandLineOption basePort(QStringLiteral("base-port"),
                                      QStringLiteral("Ports base to base+4 (default 50051)."),
                                      QStringLiteral("port"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("A scenario file (JSON)."),
                                      QStringLiteral("file"));
    const QCommandLineOption control(
        QStringLiteral("control-port"),
        QStringLiteral("Port of the HTTP control interface on 127.0.0.1; 0 picks one."),
        QStringLiteral("port"));
    const QCommandLineOption dump(QStringLiteral("dump-scenario"),
                                  QStringLiteral("Print the scenario as JSON and exit."));
    const QCommandLineOption httpPorts(
        QStringLiteral("http-ports"),
        QStringLiteral(
            "The HTTP ports session,video,audio (default 8000,8002,8003); 0 picks a free one."),
        QStringLiteral("list"), QStringLiteral("8000,8002,8003"));
    const QCommandLineOption ssdpPort(
        QStringLiteral("ssdp-port"),
        QStringLiteral("SSDP port to answer on (default 1900); -1 answers no SSDP."),
        QStringLiteral("port"), QStringLiteral("1900"));
    const QCommandLineOption liveDelay(
        QStringLiteral("live-delay-ms"),
        QStringLiteral(
            "How long a tune takes before the live status reads complete (default 300)."),
        QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption largeGuide(
        QStringLiteral("large-guide"),
        QStringLiteral("Serve the large line-up: 40 transport streams, 140 services, "
                       "eight days of 30 programmes a day each."));
    const QCommandLineOption largeScale(
        QStringLiteral("large-guide-scale"),
        QStringLiteral("With --large-guide: the line-up this many times over (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption newTuner(
        QStringLiteral("new-tuner"),
        QStringLiteral("Start as a tuner never set up: no channels until a scan finds the "
                       "scenario's line-up (area 23), firmware 10.0.30 that an update takes "
                       "to 10.0.35 after a 4 s restart."));
    const QCommandLineOption objectStore(
        QStringLiteral("object-store"),
        QStringLiteral("The object-store container of cloud recordings: \"{objects}\" in a "
                       "recording's address stands for it."),
        QStringLiteral("url"));
    const QCommandLineOption recordings(
        QStringLiteral("recordings"),
        QStringLiteral("Serve N generated recordings in series (1 to 500 episodes each, every "
                       "genre, protected, failed, unwatched, cloud and resumed ones, two being "
                       "recorded) in place of the scenario's."),
        QStringLiteral("N"));
    parser.addOptions({address, ports, basePort, scenario, control, dump, httpPorts, ssdpPort,
                       liveDelay, largeGuide, largeScale, newTuner, objectStore, recordings});
    // Ends the program itself for --help and for options it does not know.
    parser.process(app);

    QTextStream err(stderr);
    SimScenario state;
    // Read once, so that each generator below builds its times from the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (parser.isSet(scenario)) {
        QString error;
        if (!loadScenarioFile(parser.value(scenario), now, &state, &error)) {
            err << "korvane-tuner-sim: " << error << Qt::endl;
            return 2;
        }
    } else {
        // The scale is looked at only together with --large-guide.
        state = parser.isSet(largeGuide) ? largeGuideScenario(now, parser.value(largeScale).toInt())
                                         : defaultScenario(now);
    }
    // Given both a file and --large-guide, the file keeps its recordings and device but has its
    // services and events replaced. A file already marked as a large guide is left alone. Swap
    // hands the lists over without copying them; what it leaves in `large` is thrown away.
    if (parser.isSet(largeGuide) && parser.isSet(scenario) && !state.largeguide()) {
        SimScenario large = largeGuideScenario(now, parser.value(largeScale).toInt());
        state.mutable_services()->Swap(large.mutable_services());
        state.mutable_events()->Swap(large.mutable_events());
        state.set_largeguide(true);
    }
    if (parser.isSet(recordings)) {
        bool ok = false;
        const int n = parser.value(recordings).toInt(&ok);
        // Text that is not a number is refused like one out of range, while 0 is valid.
        if (!ok || n < 0 || n > 1000000) {
            err << "korvane-tuner-sim: --recordings takes a count from 0 to 1000000" << Qt::endl;
            return 2;
        }
        setRecordingCount(state, now, n);
    }
    // Runs after the guide options so that the scan finds the line-up they chose. The services
    // must be copied into the scan line-up before they are cleared, or the scan would have nothing
    // to find.
    if (parser.isSet(newTuner)) {
        SimScanLineup* lineup = state.add_scanlineups();
        lineup->set_areacode(23);
        *lineup->mutable_services() = state.services();
        state.clear_services();
        state.mutable_device()->set_version("10.0.30");
        state.set_updatedversion("10.0.35");
        state.set_rebootms(4000);
        state.set_scanpassms(6000);
    }
    // Comes after --recordings, so generated recordings are already in the state when their
    // addresses are filled in.
    if (parser.isSet(objectStore)) placeInObjectStore(state, parser.value(objectStore));
    // Placed after the options that shape the scenario and before any port is opened: the output
    // includes their effect, and the port options are not even parsed.
    if (parser.isSet(dump)) {
        std::fwrite(scenarioToJson(state).constData(), 1,
                    static_cast<size_t>(scenarioToJson(state).size()), stdout);
        return 0;
    }

    SimPorts chosen;
    // --ports wins, and --base-port is then ignored. With neither, `chosen` keeps its defaults.
    if (parser.isSet(ports)) {
        if (!parsePorts(parser.value(ports), &chosen)) {
            err << "korvane-tuner-sim: --ports takes five port numbers separated by commas"
                << Qt::endl;
            return 2;
        }
    } else if (parser.isSet(basePort)) {
        bool ok = false;
        const int base = parser.value(basePort).toInt(&ok);
        // The highest base is 65531 because base + 4 must still be a port, 65535. Zero is refused
        // here; free ports are asked for with zeros in --ports.
        if (!ok || base <= 0 || base > 65531) {
            err << "korvane-tuner-sim: --base-port takes a port number" << Qt::endl;
            return 2;
        }
        chosen = SimPorts::fromBase(base);
    }

    // The state is moved away here, so later code reads the scenario through sim.scenario() and
    // changes it through mutateScenario().
    TunerSim sim(std::move(state));
    QString error;
    if (!sim.start(parser.value(address), chosen, &error)) {
        err << "korvane-tuner-sim: " << error << Qt::endl;
        return 1;
    }

    // The HTTP side: session endpoints and HLS on the session port, CMAF on the other two.
    const QStringList hp = parser.value(httpPorts).split(QLatin1Char(','));
    // The order is session, video, audio, the same as the fields of TunerHttpSim::Ports that the
    // start call fills by position.
    if (hp.size() != 3) {
        err << "korvane-tuner-sim: --http-ports takes three port numbers separated by commas"
            << Qt::endl;
        return 2;
    }
    TunerHttpSim http;
    http.setLiveReadyDelayMs(parser.value(liveDelay).toInt());
    if (!http.start(QHostAddress(parser.value(address)),
                    {static_cast<quint16>(hp[0].toUInt()), static_cast<quint16>(hp[1].toUInt()),
                     static_cast<quint16>(hp[2].toUInt())},
                    &error)) {
        err << "korvane-tuner-sim: " << error << Qt::endl;
        return 1;
    }
    // Resource addresses name the session port actually bound, and every recording of the
    // scenario can be played.
    sim.mutateScenario([&](SimScenario& sc) { sc.set_httpport(http.ports().main); });
    // Taken from the scenario as it stands now; a later change to the scenario does not pass
    // through this line.
    http.setLiveTransportStream(sim.scenario().livetransportstream());
    {
        // Not anchored, so the folder is found behind a scheme and host as well: an address
        // holding "/rec/42/" gives 42. The slash after the number is required, and the
        // "/content/rec.000/" form is not matched.
        static const QRegularExpression idIn(QStringLiteral("/(?:rec|cloudrec)/(\\d+)/"));
        // A copy of its own, which keeps the list in place while the loop refers to its items.
        const SimScenario sc = sim.scenario();
        for (const auto& item : sc.recordings()) {
            // Only the first resource of a recording is used. A recording with none, or with an
            // address of another form, is not registered, and its HTTP paths answer 404.
            if (item.res_size() == 0) continue;
            const auto m = idIn.match(QString::fromStdString(item.res(0).resuri()));
            if (!m.hasMatch()) continue;
            TunerHttpSim::Recording rec;
            // Two seconds to a segment, held between 5 segments (10 s) and 3600 (two hours): a
            // duration of 1800 gives 900, and one of 4 gives 5 instead of 2.
            rec.segments = std::clamp(item.res(0).duration() / 2, 5, 3600);
            rec.inProgress = item.krrecordingstate();
            // Matters only for a recording in progress: 60 s make 30 segments available at once,
            // if it is that long, and one more follows every 2 s.
            rec.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            // The scenario lists transport-stream recordings by id, so the id from the address is
            // looked up there.
            rec.transportStream =
                std::find(sc.transportstreamrecordings().begin(),
                          sc.transportstreamrecordings().end(),
                          m.captured(1).toUInt()) != sc.transportstreamrecordings().end();
            http.setRecording(m.captured(1).toLongLong(), rec);
        }
    }

    // The SSDP side, as the device information describes the tuner.
    TunerSsdpSim ssdp;
    // Stays -1 unless SSDP really answers; the restart watch, the control server and the ready
    // line all go by it.
    int ssdpAnswerPort = -1;
    if (parser.value(ssdpPort).toInt() >= 0) {
        TunerSsdpSim::Options o;
        o.port = static_cast<quint16>(parser.value(ssdpPort).toUInt());
        TunerSsdpSim::Identity id;
        const auto device = sim.scenario().device();
        // An empty field in the scenario keeps the default of Identity instead of blanking it.
        if (!device.model().empty()) id.model = QString::fromStdString(device.model());
        if (!device.serial().empty()) id.serial = QString::fromStdString(device.serial());
        if (!sim.scenario().ssdpuuid().empty())
            id.uuid = QString::fromStdString(sim.scenario().ssdpuuid());
        // Needs the port actually bound, so the HTTP side has to be started before this.
        id.descriptionPort = http.ports().main;
        ssdp.setIdentity(id);
        // Not fatal, unlike the other sides: the program goes on without discovery and reports -1
        // as the SSDP port.
        if (!ssdp.start(o, &error)) {
            err << "korvane-tuner-sim: SSDP not answered: " << error << Qt::endl;
        } else {
            ssdpAnswerPort = ssdp.port();
        }
    }

    // While the tuner restarts after an update its SSDP side is silent too. Only the start and
    // the end of a restart change that: a silence the control asked for stays.
    QTimer restartWatch;
    bool wasRestarting = false;
    if (ssdpAnswerPort >= 0) {
        // Compares the end of the restart with the present time on each tick and acts only when
        // the answer changes. The lambda refers to locals of main, which last until the event loop
        // has ended.
        QObject::connect(&restartWatch, &QTimer::timeout, [&] {
            const bool restarting =
                sim.scenario().rebootuntilms() > QDateTime::currentMSecsSinceEpoch();
            if (restarting == wasRestarting) return;
            wasRestarting = restarting;
            // Starts from the current faults, so that the other fault settings survive and just
            // `silent` changes.
            TunerSsdpSim::Faults f = ssdp.faults();
            f.silent = restarting;
            ssdp.setFaults(f);
        });
        // Looked at five times a second, so SSDP follows a restart with a lag of about 200 ms.
        restartWatch.start(200);
    }

    // Declared after the parts it is given, so it is destroyed before them.
    SimControlServer controlServer(sim);
    if (ssdpAnswerPort >= 0) controlServer.setSsdp(&ssdp);
    controlServer.setHttpSim(&http);
    quint16 controlPort = 0;
    if (parser.isSet(control)) {
        controlPort =
            controlServer.listenOnLoopback(static_cast<quint16>(parser.value(control).toUInt()));
        // Zero can only mean failure here: a request for port 0 is answered with the number that
        // was picked.
        if (controlPort == 0) {
            err << "korvane-tuner-sim: cannot listen for control on 127.0.0.1:"
                << parser.value(control) << Qt::endl;
            return 1;
        }
    }

    // One line that scripts can read to learn the ports.
    const SimPorts bound = sim.ports();
    // Printed once the servers are up, with the ports really bound, so a script that waits for
    // this line can connect at once. "control" is 0 without --control-port and "ssdp" is -1 when
    // SSDP is not answered.
    QJsonObject ready{{QStringLiteral("address"), sim.address()},
                      {QStringLiteral("general"), bound.general},
                      {QStringLiteral("epg"), bound.epg},
                      {QStringLiteral("thumbnail"), bound.thumbnail},
                      {QStringLiteral("content"), bound.content},
                      {QStringLiteral("channel"), bound.channel},
                      {QStringLiteral("control"), static_cast<int>(controlPort)},
                      {QStringLiteral("http"), static_cast<int>(http.ports().main)},
                      {QStringLiteral("cmaf_video"), static_cast<int>(http.ports().video)},
                      {QStringLiteral("cmaf_audio"), static_cast<int>(http.ports().audio)},
                      {QStringLiteral("ssdp"), ssdpAnswerPort}};
    // Compact JSON has no line breaks, and Qt::endl also flushes, so a reader on a pipe gets the
    // line immediately.
    QTextStream(stdout) << QJsonDocument(ready).toJson(QJsonDocument::Compact) << Qt::endl;

    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    // Blocks until quit() is called. The gRPC side is then stopped explicitly, while the other
    // servers still exist; those go as main's locals are destroyed, last declared first.
    const int rc = QCoreApplication::exec();
    sim.stop();
    return rc;
}
