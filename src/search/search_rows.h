#pragma once

// The rows the search screen's lists show: live channel rows, guide rows and recorded rows,
// over the screen's context (the tuner, the player callbacks, the recorded list's records).

#include "search/search_row_tile.h"
#include "search/search_screen.h"

#include <memory>

namespace korvane::search {

class SearchRows final : public SearchRowFactory {
  public:
    explicit SearchRows(std::shared_ptr<const SearchRowContext> ctx) : _ctx(std::move(ctx)) {}
    [[nodiscard]] QWidget* channelRow(const store::Channel& channel, QWidget* parent) override;
    [[nodiscard]] QWidget* epgRow(const store::VideoEPGInfoEntity& item, QWidget* parent) override;
    [[nodiscard]] QWidget* contentRow(const store::Content& content, QWidget* parent) override;
    [[nodiscard]] int rowHeight() const override;
    [[nodiscard]] const SearchRowContext& context() const { return *_ctx; }

  private:
    std::shared_ptr<const SearchRowContext> _ctx;
};

}  // namespace korvane::search
