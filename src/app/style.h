#pragma once

namespace korvane {

struct Style {
    // Width of the desktop shell's left menu, which the wide-layout rule leaves out.
    static constexpr int kLeftMenuWidth = 56;
    // Whether a screen whose widest possible size is `maxWidth` uses its wide layout.
    [[nodiscard]] static bool isWideLayout(double maxWidth);
};

}  // namespace korvane
