/*
 * Runs the callback, the measuring and the drawing in turn on one named thread; the destructor
 * joins it.
 */
#include "ui/text_preparer.h"

#include <pthread.h>

namespace korvane::ui {

TextPreparer::TextPreparer(std::function<Texts()> texts, std::function<void()> beforeDrawing) {
    std::promise<Prepared> known;
    _texts = known.get_future().share();
    _thread = std::thread([texts = std::move(texts), beforeDrawing = std::move(beforeDrawing),
                           known = std::move(known)]() mutable {
        pthread_setname_np(pthread_self(), "text preparer");
        Texts list;
        try {
            list = texts();
        } catch (...) {
            list.clear();
        }
        // The list is published before the measuring starts, and also after an exception, as an
        // empty one, so those waiting on the future are always answered.
        known.set_value(Prepared(list.begin(), list.end()));
        for (const auto& text : list) text->measure();
        if (beforeDrawing) beforeDrawing();
        for (const auto& text : list) text->draw();
    });
}

TextPreparer::~TextPreparer() {
    if (_thread.joinable()) _thread.join();
}

}  // namespace korvane::ui
