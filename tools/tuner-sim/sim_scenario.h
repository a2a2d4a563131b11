#pragma once

// Scenarios of the simulated tuner: the built-in default (about thirty services on
// terrestrial, BS and CS with eight days of guide, a few hundred recordings, reservations,
// device information, storage and cloud quotas) and scenario files in JSON.

#include "sim_scenario.pb.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace korvane::sim {

// Tuner times carry Japan wall-clock time counted as if it were UTC.
inline constexpr qint64 kJstOffsetSeconds = 9 * 3600;

// The built-in scenario, with its guide and recordings placed around `nowUtc` (seconds
// since the epoch, UTC).
[[nodiscard]] SimScenario defaultScenario(qint64 nowUtc);

// The default scenario with a large line-up in place of its services and guide: 40
// transport streams, 140 services, 30 programmes a broadcast day each for eight days (and
// the hours up to eight days from now), series titles and long descriptions. About 34,000
// guide events; for benchmarks and volume tests. `scale` copies of the line-up, each on
// transport streams and services of its own.
[[nodiscard]] SimScenario largeGuideScenario(qint64 nowUtc, int scale = 1);

// Replaces the recordings with `count` generated ones in series (series of 1 to 500, every
// genre and none, protected, failed, unwatched, resumed, cloud and thumbnail-less ones, the
// two newest being recorded on two services by running reservations): the scenario's
// "recordingCount" and the simulator's --recordings.
void setRecordingCount(SimScenario& scenario, qint64 nowUtc, int count);

// Fills eight days of programmes, from the start of the broadcast day around `nowUtc`,
// for every service of `scenario` that has no event yet.
void generateGuide(SimScenario& scenario, qint64 nowUtc);

// Parses a scenario file's JSON. With `extendDefault`, the sections the file sets replace
// those of the built-in default. A guide is generated when `generateGuide` asks for it.
bool scenarioFromJson(const QByteArray& json, qint64 nowUtc, SimScenario* out, QString* error);
bool loadScenarioFile(const QString& path, qint64 nowUtc, SimScenario* out, QString* error);
[[nodiscard]] QByteArray scenarioToJson(const SimScenario& scenario);

// Writes `containerUrl` (the object store's cloud-recording container) for "{objects}" in
// the recordings' addresses, so that a cloud recording of the scenario lies in the
// simulated object store.
void placeInObjectStore(SimScenario& scenario, const QString& containerUrl);

// A small PNG: a colour field with a lighter band, different for each seed.
[[nodiscard]] QByteArray smallPng(QColor colour, int width, int height, int seed);

}  // namespace korvane::sim
