/*
 * Creates the real clock on the first call and hands out that one instance.
 */
#include "ui/ui_clock.h"

namespace korvane::ui {

const UiClock& steadyUiClock() {
    static const SteadyUiClock clock;
    return clock;
}

}  // namespace korvane::ui
