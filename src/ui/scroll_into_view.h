#pragma once

// Scrolling a focused element into view as the TV edition does: every scroll area around it
// moves so that the element stands at `alignment` of the visible part (0 the leading edge,
// 1 the trailing edge, 0.5 the middle), animated with the kit's ease-out curve.

#include <chrono>

class QScrollBar;
class QWidget;

namespace korvane::ui {

// The scroll value that puts an element spanning [start, start + extent) of the content at
// `alignment` of a viewport `viewport` long, held to 0..maximum.
[[nodiscard]] int alignedScrollValue(int start, int extent, int viewport, double alignment,
                                     int maximum);

// Moves a scroll bar to `value` with the kit's ease-out curve; a new request replaces a running
// one, and no duration moves it at once.
void animateScroll(QScrollBar* bar, int value, std::chrono::milliseconds duration);

void scrollIntoView(QWidget* widget, double alignment = 0.35,
                    std::chrono::milliseconds duration = std::chrono::milliseconds(75));

}  // namespace korvane::ui
