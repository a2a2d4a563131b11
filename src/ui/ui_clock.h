#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace korvane::ui {

// A monotonic clock in milliseconds for the kit's timed views, so tests can move time by hand.
class UiClock {
  public:
    virtual ~UiClock() = default;
    [[nodiscard]] virtual qint64 nowMs() const = 0;
};

// The real clock.
class SteadyUiClock final : public UiClock {
  public:
    SteadyUiClock() { _t.start(); }
    [[nodiscard]] qint64 nowMs() const override { return _t.elapsed(); }

  private:
    QElapsedTimer _t;
};

// A clock that only moves when told.
class ManualUiClock final : public UiClock {
  public:
    [[nodiscard]] qint64 nowMs() const override { return _now; }
    void advance(qint64 ms) { _now += ms; }
    void set(qint64 ms) { _now = ms; }

  private:
    qint64 _now = 0;
};

// The real clock shared by the kit.
[[nodiscard]] const UiClock& steadyUiClock();

}  // namespace korvane::ui
