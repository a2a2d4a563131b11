#pragma once

#include "ui/prepared_text.h"

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace korvane::ui {

// Prepares a screen's texts on a worker thread while the GUI thread does the rest of start-up:
// every text's measures first, which the screen's layout waits for, then every text's ink, in
// the order given, which its first paint waits for. Going, it waits for the worker.
class TextPreparer {
  public:
    using Texts = std::vector<std::shared_ptr<PreparedText>>;
    using Prepared = std::vector<std::shared_ptr<const PreparedText>>;

    // `texts` runs first on the worker and says what to prepare: making the texts' looks can
    // wait for the installed fonts. `beforeDrawing`, if any, runs on the worker before it draws:
    // for what the first text drawn must not race.
    explicit TextPreparer(std::function<Texts()> texts, std::function<void()> beforeDrawing = {});
    ~TextPreparer();
    TextPreparer(const TextPreparer&) = delete;
    TextPreparer& operator=(const TextPreparer&) = delete;

    // The texts, once the worker knows them; none when it failed to say.
    [[nodiscard]] std::shared_future<Prepared> texts() const { return _texts; }

  private:
    std::shared_future<Prepared> _texts;
    std::thread _thread;
};

}  // namespace korvane::ui
