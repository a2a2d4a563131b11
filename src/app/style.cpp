/*
 * Picks the wide layout from 1008 on desktop (952 + 56), otherwise from 976.
 */
#include "app/style.h"

#include "app/global_env.h"

namespace korvane {

bool Style::isWideLayout(double maxWidth) {
    if (appEnv().isDesktop) return maxWidth - kLeftMenuWidth >= 952;
    return maxWidth >= 976;
}

}  // namespace korvane
