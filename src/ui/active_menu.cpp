/*
 * Holds one close action app-wide, in an installed slot or a local fallback, so that opening a
 * menu closes the one before it. Handoff requests are counted apart from this, with or without a
 * handler.
 */
#include "ui/active_menu.h"

namespace korvane::ui {

namespace {

class LocalActiveMenuSlot final : public ActiveMenuSlot {
  public:
    [[nodiscard]] MenuCloser current() const override { return _closer; }
    void set(MenuCloser closer) override { _closer = std::move(closer); }

  private:
    MenuCloser _closer;
};

ActiveMenuSlot* g_slot = nullptr;
std::function<void()> g_handoff;
int g_handoffCount = 0;

}  // namespace

ActiveMenuSlot& activeMenuSlot() {
    static LocalActiveMenuSlot local;
    return g_slot != nullptr ? *g_slot : local;
}

void setActiveMenuSlot(ActiveMenuSlot* slot) { g_slot = slot; }

void registerOpenMenu(const void* owner, std::function<void()> close) {
    ActiveMenuSlot& slot = activeMenuSlot();
    const MenuCloser previous = slot.current();
    // The same owner registering again only replaces its action; its close is not called.
    if (previous && previous.owner != owner) previous.close();
    slot.set(MenuCloser{owner, std::move(close)});
}

void unregisterOpenMenu(const void* owner) {
    ActiveMenuSlot& slot = activeMenuSlot();
    if (slot.current().owner == owner) slot.set({});
}

bool closeActiveMenu() {
    ActiveMenuSlot& slot = activeMenuSlot();
    // A copy, because close() may lead the menu to unregister itself, which replaces the stored
    // function while it would still be running.
    const MenuCloser c = slot.current();
    if (!c) return false;
    c.close();
    slot.set({});
    return true;
}

void setHandoffToLeftHandler(std::function<void()> handler) { g_handoff = std::move(handler); }

void raiseHandoffToLeft() {
    ++g_handoffCount;
    if (g_handoff) g_handoff();
}

int handoffToLeftCount() { return g_handoffCount; }

}  // namespace korvane::ui
