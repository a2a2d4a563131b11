/*
 * Turns a connection state into its prefixed text form, for example `connectLan` into
 * "KrConnectionState.connectLan"; each enumerator has its own case, so renaming one does not
 * change the text.
 */
#include "tuner/kr_connection_state.h"

namespace korvane {

QString toString(KrConnectionState s) {
    // This initial value is the result for a number outside the enumerators, which matches no
    // case. Leaving out a default branch lets compilers warn when a new state is not handled here.
    const char* name = "standby";
    switch (s) {
        case KrConnectionState::offline:
            name = "offline";
            break;
        case KrConnectionState::tunerless:
            name = "tunerless";
            break;
        case KrConnectionState::standby:
            name = "standby";
            break;
        case KrConnectionState::searching:
            name = "searching";
            break;
        case KrConnectionState::connectLan:
            name = "connectLan";
            break;
        case KrConnectionState::tryOutSide:
            name = "tryOutSide";
            break;
        case KrConnectionState::connectOutside:
            name = "connectOutside";
            break;
        case KrConnectionState::connectOutsideOnLan:
            name = "connectOutsideOnLan";
            break;
        case KrConnectionState::connectErrorLan:
            name = "connectErrorLan";
            break;
        case KrConnectionState::connectErrorOutside:
            name = "connectErrorOutside";
            break;
    }
    return QStringLiteral("KrConnectionState.") + QLatin1String(name);
}

}  // namespace korvane
