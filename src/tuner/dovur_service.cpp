#include "tuner/dovur_service.h"

namespace korvane {

namespace {

#define KORVANE_METHOD_INFO(kindValue, no, Name, lower, Req, Resp, role)                         \
    MethodInfo{                                                                                  \
        no,        #Name,         "/dovur.v1.DOVUR/" #Name, "dovur.v1." #Req, "dovur.v1." #Resp, \
        kindValue, PortRole::role},
#define KORVANE_U(...) KORVANE_METHOD_INFO(MethodKind::unary, __VA_ARGS__)
#define KORVANE_S(...) KORVANE_METHOD_INFO(MethodKind::serverStreaming, __VA_ARGS__)

const std::array<MethodInfo, kDovurMethodCount> kMethods = {
    KORVANE_DOVUR_METHODS(KORVANE_U, KORVANE_S)};

#undef KORVANE_U
#undef KORVANE_S
#undef KORVANE_METHOD_INFO

}  // namespace

const std::array<MethodInfo, kDovurMethodCount>& dovurMethods() { return kMethods; }

const MethodInfo* findDovurMethod(std::string_view nameOrPath) {
    for (const MethodInfo& m : kMethods) {
        if (m.name == nameOrPath || m.path == nameOrPath) return &m;
    }
    return nullptr;
}

QString portRoleName(PortRole role) {
    switch (role) {
        case PortRole::general:
            return QStringLiteral("general");
        case PortRole::epg:
            return QStringLiteral("epg");
        case PortRole::thumbnail:
            return QStringLiteral("thumbnail");
        case PortRole::content:
            return QStringLiteral("content");
        case PortRole::channel:
            return QStringLiteral("channel");
    }
    return QStringLiteral("general");
}

int GrpcPorts::port(PortRole role) const {
    switch (role) {
        case PortRole::general:
            return general;
        case PortRole::epg:
            return epg;
        case PortRole::thumbnail:
            return thumbnail;
        case PortRole::content:
            return content;
        case PortRole::channel:
            return channel;
    }
    return general;
}

}  // namespace korvane
