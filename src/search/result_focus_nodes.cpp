/*
 * Keeps one focus node per result row and remembers which row last held the focus. sync fits the
 * nodes to the row count, and the application's focus signal updates the remembered index through
 * _focusChanged. focusLastResultRowOrCategory takes such an index and the nodes as arguments and
 * tries its targets in order until one accepts the focus.
 */
#include "search/result_focus_nodes.h"

#include <QApplication>
#include <QWidget>

namespace korvane::search {

ResultFocusNodes::ResultFocusNodes(QString prefix, QObject* parent)
    : QObject(parent), _prefix(std::move(prefix)) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { _focusChanged(now); });
}

const std::vector<FocusNode*>& ResultFocusNodes::sync(std::size_t count) {
    while (_nodes.size() < count)
        _nodes.push_back(
            new FocusNode(QStringLiteral("%1_%2").arg(_prefix).arg(_nodes.size()), this));
    while (_nodes.size() > count) {
        FocusNode* node = _nodes.back();
        // The node leaves the list before it is detached, so a focus change from then on cannot
        // match it. deleteLater keeps the object alive until control returns to the event loop.
        _nodes.pop_back();
        node->detach();
        node->deleteLater();
    }
    // An index past the new end would name a row that is gone: with 5 rows left, 7 is cleared and
    // 4 stays.
    if (_last && *_last >= static_cast<int>(_nodes.size())) _last.reset();
    return _nodes;
}

void ResultFocusNodes::_focusChanged(QWidget* now) {
    // When no widget has the focus, the remembered row is kept.
    if (now == nullptr) return;
    for (std::size_t i = 0; i < _nodes.size(); ++i) {
        QWidget* row = _nodes[i]->widget();
        // Focus on a child inside the row counts as focus on the row.
        if (row != nullptr && (row == now || row->isAncestorOf(now))) {
            _last = static_cast<int>(i);
            if (_onFocused) _onFocused(static_cast<int>(i));
            return;
        }
    }
}

FocusNode* focusLastResultRowOrCategory(std::optional<int> index,
                                        const std::vector<FocusNode*>& rows,
                                        FocusNode* selectedCategory, FocusNode* contentButton,
                                        FocusNode* searchField) {
    if (index && *index >= 0 && *index < static_cast<int>(rows.size())) {
        FocusNode* row = rows[static_cast<std::size_t>(*index)];
        // hasContext comes first because the node's widget is used right after it. A refused
        // request falls through to the category.
        if (row->hasContext() && row->widget()->isVisible() && row->requestFocus()) return row;
    }
    FocusNode* category = selectedCategory != nullptr ? selectedCategory : contentButton;
    if (category != nullptr && category->canRequestFocus() && category->requestFocus())
        return category;
    if (searchField != nullptr && searchField->requestFocus()) return searchField;
    return nullptr;
}

}  // namespace korvane::search
