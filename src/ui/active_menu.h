#pragma once

#include <functional>

namespace korvane::ui {

// The close action of the one menu that is open app-wide, with the identity of the menu
// that stored it, so a menu clears the slot only when the action there is still its own.
struct MenuCloser {
    const void* owner = nullptr;
    std::function<void()> close;
    [[nodiscard]] explicit operator bool() const { return owner != nullptr && close != nullptr; }
};

// Where the open menu keeps its close action. The app's provider scope supplies one (the
// shell reads it on Back); until one is installed the kit keeps its own.
class ActiveMenuSlot {
  public:
    virtual ~ActiveMenuSlot() = default;
    [[nodiscard]] virtual MenuCloser current() const = 0;
    virtual void set(MenuCloser closer) = 0;
};

// The slot in use; `setActiveMenuSlot(nullptr)` goes back to the kit's own.
[[nodiscard]] ActiveMenuSlot& activeMenuSlot();
void setActiveMenuSlot(ActiveMenuSlot* slot);

// Called by a menu as it opens: closes the menu registered before, then registers this one.
void registerOpenMenu(const void* owner, std::function<void()> close);
// Called by a menu as it closes: clears the slot when it still holds this menu.
void unregisterOpenMenu(const void* owner);
// The shell's Back: closes the open menu, if any, and clears the slot. True when one was open.
bool closeActiveMenu();

// A request to move the focus to the shell's left menu (the shell's counter provider). The app
// installs the handler; without one the request is only counted.
void setHandoffToLeftHandler(std::function<void()> handler);
void raiseHandoffToLeft();
[[nodiscard]] int handoffToLeftCount();

}  // namespace korvane::ui
