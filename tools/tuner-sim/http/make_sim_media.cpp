// Makes the simulator's media folder at build time, so tests and the demo start at once.

#include "sim_media.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    QString error;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!korvane::sim::SimMedia::generate(dir, &error) ||
        !korvane::sim::SimMedia::generateTransportStream(dir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
