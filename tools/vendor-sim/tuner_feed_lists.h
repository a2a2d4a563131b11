#pragma once

// The home feed's vendor lists made from a simulated tuner's scenario, so that the rankings
// and the special list name programmes the tuner really has: the reservation ranking from
// its guide, the playback rankings from its recordings, the special list from its guide
// around now.

#include "sim_scenario.pb.h"
#include "vendor_scenario.h"

#include <QDateTime>

namespace korvane::vendorsim {

// Writes "rankings/reservation/ranking_30.json", the three "rankings/file-play/*" lists and
// "special/special_list_v2.json" into `scenario`'s objects.
void addFeedListsFromTuner(VendorScenario& scenario, const sim::SimScenario& tuner,
                           const QDateTime& now);

}  // namespace korvane::vendorsim
