#pragma once

// The focus bookkeeping of the TV edition's result lists: one focus node per row, made and
// disposed as the list grows and shrinks, and the row that last had the focus, so that the
// left key in a filter column can return to it.

#include "app/focus/focus_node.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvane::search {

class ResultFocusNodes final : public QObject {
    Q_OBJECT
  public:
    // `prefix`: "epgResult" for the guide list, "contentResult" for the recorded list.
    explicit ResultFocusNodes(QString prefix, QObject* parent = nullptr);

    // The nodes, sized to `count`: new nodes (labelled "<prefix>_<index>") are appended, nodes
    // past it are detached and disposed. A list already of that size is left as it is.
    const std::vector<FocusNode*>& sync(std::size_t count);
    [[nodiscard]] const std::vector<FocusNode*>& nodes() const { return _nodes; }
    // The row whose node last gained the focus.
    [[nodiscard]] const std::optional<int>& lastFocused() const { return _last; }
    // Told the row's index each time its node gains the focus.
    void setOnFocused(std::function<void(int)> onFocused) { _onFocused = std::move(onFocused); }

  private:
    void _focusChanged(QWidget* now);

    QString _prefix;
    std::vector<FocusNode*> _nodes;
    std::optional<int> _last;
    std::function<void(int)> _onFocused;
};

// Returns the focus from a TV filter column to the results: the row `index` when its node is
// attached to a row still on screen; else the chosen category button (the recorded one when
// none was chosen) when it can take the focus; else the search field. Gives the node focused.
FocusNode* focusLastResultRowOrCategory(std::optional<int> index,
                                        const std::vector<FocusNode*>& rows,
                                        FocusNode* selectedCategory, FocusNode* contentButton,
                                        FocusNode* searchField);

}  // namespace korvane::search
