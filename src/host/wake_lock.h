#pragma once

#include <QObject>
#include <QString>

namespace korvane::host {

// Keeps the display awake while held. Every lock is its own inhibition: releasing one never
// ends another's (the player's and the channel scan's are separate). Destroying a held lock
// releases it.
class WakeLock : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void acquire() = 0;
    virtual void release() = 0;
    [[nodiscard]] virtual bool isHeld() const = 0;
};

// The desktop's screen saver over D-Bus ("org.freedesktop.ScreenSaver" Inhibit / UnInhibit,
// one cookie per lock). Without a session bus or that service nothing is held; that is
// logged once per lock.
class ScreenSaverWakeLock final : public WakeLock {
    Q_OBJECT
  public:
    explicit ScreenSaverWakeLock(QString reason, QObject* parent = nullptr);
    ~ScreenSaverWakeLock() override;
    void acquire() override;
    void release() override;
    [[nodiscard]] bool isHeld() const override { return _cookie != 0; }

  private:
    QString _reason;
    quint32 _cookie = 0;
};

// For tests: counts the locks held across every fake.
class FakeWakeLock final : public WakeLock {
    Q_OBJECT
  public:
    using WakeLock::WakeLock;
    ~FakeWakeLock() override { release(); }
    void acquire() override {
        if (!_held) ++heldCount();
        _held = true;
    }
    void release() override {
        if (_held) --heldCount();
        _held = false;
    }
    [[nodiscard]] bool isHeld() const override { return _held; }
    [[nodiscard]] static int& heldCount() {
        static int count = 0;
        return count;
    }

  private:
    bool _held = false;
};

}  // namespace korvane::host
