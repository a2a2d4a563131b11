// korvane-tuner-sim: a simulated Korvane tuner for tests and demos. Serves the tuner's gRPC
// service on five ports and, with --control-port, an HTTP control interface on loopback.

#include "sim_control_server.h"
#include "sim_scenario.h"
#include "tuner_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <csignal>
#include <cstdio>

using namespace korvane::sim;

namespace {

bool parsePorts(const QString& text, SimPorts* out) {
    const QStringList parts = text.split(QLatin1Char(','));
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-tuner-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Korvane tuner (gRPC service dovur.v1.DOVUR)."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption ports(QStringLiteral("ports"),
                                   QStringLiteral("The five ports general,epg,thumbnail,content,channel; 0 picks a free one."),
                                   QStringLiteral("list"));
    const QCommandLineOption basePort(QStringLiteral("base-port"),
                                      QStringLiteral("Ports base to base+4 (default 50051)."), QStringLiteral("port"));
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("A scenario file (JSON)."),
                                      QStringLiteral("file"));
    const QCommandLineOption control(QStringLiteral("control-port"),
                                     QStringLiteral("Port of the HTTP control interface on 127.0.0.1; 0 picks one."),
                                     QStringLiteral("port"));
    const QCommandLineOption dump(QStringLiteral("dump-scenario"),
                                  QStringLiteral("Print the scenario as JSON and exit."));
    parser.addOptions({address, ports, basePort, scenario, control, dump});
    parser.process(app);

    QTextStream err(stderr);
    SimScenario state;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (parser.isSet(scenario)) {
        QString error;
        if (!loadScenarioFile(parser.value(scenario), now, &state, &error)) {
            err << "korvane-tuner-sim: " << error << Qt::endl;
            return 2;
        }
    } else {
        state = defaultScenario(now);
    }
    if (parser.isSet(dump)) {
        std::fwrite(scenarioToJson(state).constData(), 1, static_cast<size_t>(scenarioToJson(state).size()), stdout);
        return 0;
    }

    SimPorts chosen;
    if (parser.isSet(ports)) {
        if (!parsePorts(parser.value(ports), &chosen)) {
            err << "korvane-tuner-sim: --ports takes five port numbers separated by commas" << Qt::endl;
            return 2;
        }
    } else if (parser.isSet(basePort)) {
        bool ok = false;
        const int base = parser.value(basePort).toInt(&ok);
        if (!ok || base <= 0 || base > 65531) {
            err << "korvane-tuner-sim: --base-port takes a port number" << Qt::endl;
            return 2;
        }
        chosen = SimPorts::fromBase(base);
    }

    TunerSim sim(std::move(state));
    QString error;
    if (!sim.start(parser.value(address), chosen, &error)) {
        err << "korvane-tuner-sim: " << error << Qt::endl;
        return 1;
    }

    SimControlServer controlServer(sim);
    quint16 controlPort = 0;
    if (parser.isSet(control)) {
        controlPort = controlServer.listenOnLoopback(static_cast<quint16>(parser.value(control).toUInt()));
        if (controlPort == 0) {
            err << "korvane-tuner-sim: cannot listen for control on 127.0.0.1:" << parser.value(control) << Qt::endl;
            return 1;
        }
    }

    // One line that scripts can read to learn the ports.
    const SimPorts bound = sim.ports();
    QJsonObject ready{{QStringLiteral("address"), sim.address()},       {QStringLiteral("general"), bound.general},
                      {QStringLiteral("epg"), bound.epg},               {QStringLiteral("thumbnail"), bound.thumbnail},
                      {QStringLiteral("content"), bound.content},       {QStringLiteral("channel"), bound.channel},
                      {QStringLiteral("control"), static_cast<int>(controlPort)}};
    QTextStream(stdout) << QJsonDocument(ready).toJson(QJsonDocument::Compact) << Qt::endl;

    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    const int rc = QCoreApplication::exec();
    sim.stop();
    return rc;
}
