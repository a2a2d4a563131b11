#pragma once

// How the simulated tuner answers each method from its scenario. Handlers run with the
// simulator's lock held and may change the scenario and push items onto open streams.

#include "sim_scenario.h"

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane::sim {

struct HandlerContext {
    SimScenario& scenario;
    qint64 nowUtc;
    // Sends an item on every open stream of a method.
    std::function<void(const std::string& method, const google::protobuf::Message& item)> push;
};

// What a server stream sends when it opens, and whether it ends after that or stays open
// for items pushed later.
struct StreamPlan {
    std::vector<std::unique_ptr<google::protobuf::Message>> items;
    bool finish = false;
};

using UnaryHandler = std::function<void(HandlerContext&, const google::protobuf::Message& request,
                                        google::protobuf::Message& reply)>;
using StreamHandler = std::function<void(HandlerContext&, const google::protobuf::Message& request,
                                         StreamPlan& plan)>;

[[nodiscard]] const std::unordered_map<std::string, UnaryHandler>& unaryHandlers();
[[nodiscard]] const std::unordered_map<std::string, StreamHandler>& streamHandlers();

}  // namespace korvane::sim
