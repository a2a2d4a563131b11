#pragma once

namespace korvane::ui {

// The broadcast wave a programme belongs to (terrestrial, BS, CS).
enum class BroadcastWave { TR = 0, BS = 1, CS = 2 };

// The phases of the setup's firmware-update page.
enum class FwUpdateState { begin = 0, wait = 1, end = 2, skip = 3, error = 4 };

}  // namespace korvane::ui
