#pragma once

// What the broadcast-wave chip offers: its entries, their texts and which may be chosen.
// The default offers all four waves; the enable-map form only the waves its owner enables
// (on the desktop without an entry for all waves).

#include "search/search_results.h"

#include <QString>
#include <map>

namespace korvane::search {

class BroadcastSelectorConfig {
  public:
    virtual ~BroadcastSelectorConfig() = default;
    [[nodiscard]] virtual int itemLength() const = 0;
    [[nodiscard]] virtual QString labelText0(int index) const = 0;
    [[nodiscard]] virtual QString buttonLabelText(int index) const = 0;
    [[nodiscard]] virtual BroadcastType toBroadcastType(int index) const = 0;
    [[nodiscard]] virtual int selectedIndex(BroadcastType type) const = 0;
    [[nodiscard]] virtual bool isEnabled(BroadcastType type) const = 0;
};

class BroadcastSelectorDefault final : public BroadcastSelectorConfig {
  public:
    [[nodiscard]] int itemLength() const override { return 4; }
    [[nodiscard]] QString labelText0(int index) const override;
    [[nodiscard]] QString buttonLabelText(int index) const override;
    [[nodiscard]] BroadcastType toBroadcastType(int index) const override;
    [[nodiscard]] int selectedIndex(BroadcastType type) const override;
    [[nodiscard]] bool isEnabled(BroadcastType) const override { return true; }
};

class BroadcastSelectorWithEnableMap final : public BroadcastSelectorConfig {
  public:
    // `tv`: the TV layout (an entry for all waves, always enabled).
    BroadcastSelectorWithEnableMap(std::map<BroadcastType, bool> enableMap, bool tv)
        : _map(std::move(enableMap)), _tv(tv) {}
    [[nodiscard]] int itemLength() const override { return _tv ? 4 : 3; }
    [[nodiscard]] QString labelText0(int index) const override;
    [[nodiscard]] QString buttonLabelText(int index) const override { return labelText0(index); }
    [[nodiscard]] BroadcastType toBroadcastType(int index) const override;
    [[nodiscard]] int selectedIndex(BroadcastType type) const override;
    [[nodiscard]] bool isEnabled(BroadcastType type) const override;

  private:
    std::map<BroadcastType, bool> _map;
    bool _tv;
};

}  // namespace korvane::search
