#pragma once

#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLineEdit;

namespace korvane {

namespace host {
class DeviceMethods;
}

// Where the host's text entry stands: `active` while it is open, `returning` right after it
// answered, `none` again from the next turn of the event loop. The TV edition's screens read
// it, so that the key that closed the entry does not act on the screen under it as well.
enum class NativeInputPhase { none, active, returning };

inline const StateProvider<NativeInputPhase> nativeInputPhaseProvider{"nativeInputPhaseProvider",
                                                                      NativeInputPhase::none};

// Opens the host's text entry ("openTvInput" on "device_methods") for a text field of the TV
// edition (search, first-run setup, the points code entry). One for the process; one entry at
// a time. It writes its trace lines to the debug console; what the user typed never goes
// there, only how long it is.
class TvTextInputHelper final {
  public:
    [[nodiscard]] static TvTextInputHelper& instance();

    // The host channel (not owned). Without one the entry fails like a platform error.
    void setDeviceMethods(host::DeviceMethods* device) { _device = device; }
    [[nodiscard]] host::DeviceMethods* deviceMethods() const { return _device; }

    // Opens the entry over `field`'s text and, on OK, puts the entered text into the field;
    // answers that text, or none when the user went back, the entry failed, `field` is gone
    // or an entry is open already (then at once, the phase left as it is). With a scope,
    // the scope's nativeInputPhaseProvider follows the entry.
    Future<std::optional<QString>> launch(QLineEdit* field, ProviderScope* providerCtrl = nullptr);
    // The host's entry with `initial`: the entered text, or none (also for a platform error,
    // which is traced).
    Future<std::optional<QString>> openNativeInput(const QString& initial);

    [[nodiscard]] bool isBusy() const { return _busy; }
    // Forgets the channel and the busy mark (tests).
    void resetForTests();

  private:
    TvTextInputHelper() = default;

    QPointer<host::DeviceMethods> _device;
    bool _busy = false;
};

}  // namespace korvane
