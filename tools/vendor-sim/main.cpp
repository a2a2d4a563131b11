// korvane-vendor-sim: the vendor's web services, simulated on loopback for tests and demos.
// Prints one JSON line when it is ready: the ports and the address of every app setting.

#include "vendor_scenario.h"
#include "vendor_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace korvane::vendorsim;

namespace {
void quitOnSignal(int) { QCoreApplication::quit(); }
}  // namespace

// Exits with 2 for bad arguments or an unusable scenario, 1 when the simulator cannot be set up,
// and otherwise with the event loop's code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-vendor-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The vendor's web services (TV API, object store, event ingestion), simulated."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Port of the services; 0 (default) picks a free one."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption control(
        QStringLiteral("control-port"),
        QStringLiteral("Port of the control interface on 127.0.0.1; 0 (default) picks one."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("A scenario file (JSON)."),
                                      QStringLiteral("file"));
    const QCommandLineOption dump(QStringLiteral("dump-scenario"),
                                  QStringLiteral("Print the scenario as JSON and exit."));
    const QCommandLineOption tls(
        QStringLiteral("tls"),
        QStringLiteral("Serve HTTPS with a certificate authority made at start; the ready line "
                       "names its file (the app's vendor/extra_ca_file)."));
    const QCommandLineOption tlsDir(
        QStringLiteral("tls-dir"),
        QStringLiteral("Where --tls writes its certificates (default: a temporary directory "
                       "removed at exit)."),
        QStringLiteral("dir"));
    parser.addOptions({address, port, control, scenario, dump, tls, tlsDir});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(app);

    QTextStream err(stderr);
    // Taken once, so the defaults and the scenario file are worked out from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    VendorScenario state = defaultVendorScenario(now);
    if (parser.isSet(scenario)) {
        QString error;
        if (!loadVendorScenarioFile(parser.value(scenario), now, &state, &error)) {
            err << "korvane-vendor-sim: " << error << Qt::endl;
            return 2;
        }
    }
    // Comes after loading, so with --scenario the output shows the state after the file was read.
    // No port is checked or opened before this exit.
    if (parser.isSet(dump)) {
        const QByteArray json = vendorScenarioToJson(state);
        std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
        return 0;
    }
    bool okPort = false;
    bool okControl = false;
    const uint servicePort = parser.value(port).toUInt(&okPort);
    const uint controlPort = parser.value(control).toUInt(&okControl);
    // The range is checked on the wide type because a cast to 16 bits would wrap: 65536 would
    // become 0 and silently ask for a free port. Negative input already fails the parse.
    if (!okPort || !okControl || servicePort > 65535 || controlPort > 65535) {
        err << "korvane-vendor-sim: --port and --control-port take a port number" << Qt::endl;
        return 2;
    }

    // state is moved from here and must not be read afterwards.
    VendorSim sim(std::move(state));
    QString error;
    // Declared outside the block below so that the directory lasts while the event loop runs;
    // clients need the authority's file after the ready line names it.
    std::optional<QTemporaryDir> temporary;  // removed with its certificates at exit
    // Has to happen before start(), which opens the ports. --tls-dir has no effect without --tls.
    if (parser.isSet(tls)) {
        QString dir = parser.value(tlsDir);
        if (dir.isEmpty()) {
            // The trailing X characters are replaced with a unique suffix, so several simulators
            // can run side by side.
            temporary.emplace(QDir::tempPath() + QStringLiteral("/korvane-vendor-sim-XXXXXX"));
            if (!temporary->isValid()) {
                err << "korvane-vendor-sim: cannot make a temporary directory" << Qt::endl;
                return 1;
            }
            dir = temporary->path();
        }
        SimTlsIdentity identity;
        if (!makeSimTlsIdentity(dir, parser.value(address), &identity, &error)) {
            err << "korvane-vendor-sim: " << error << Qt::endl;
            return 1;
        }
        sim.useTls(std::move(identity));
    }
    if (!sim.start(parser.value(address), static_cast<quint16>(servicePort),
                   static_cast<quint16>(controlPort), &error)) {
        err << "korvane-vendor-sim: " << error << Qt::endl;
        return 1;
    }
    // Printed only once start() has succeeded, so a reader may connect as soon as it sees the
    // line. Qt::endl flushes it, which matters when stdout is a pipe.
    QTextStream(stdout) << sim.readyLine() << Qt::endl;

    // Quitting through the event loop lets exec() return, so that stop() and the destructors run;
    // the default signal action would skip both.
    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    const int rc = QCoreApplication::exec();
    sim.stop();
    return rc;
}
