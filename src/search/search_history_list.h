#pragma once

// The recent searches shown under the search field while it is edited: "最近の検索" with
// "すべてを消す", then one row per keyword, newest first, each with a delete cross. Nothing
// here takes the focus, so a tap leaves it in the field.

#include "store/db/search_history.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace korvane::search {

class SearchHistoryList final : public QScrollArea {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(const QString&)> search;
        std::function<void(const QString&)> remove;
        std::function<void()> removeAll;
    };
    explicit SearchHistoryList(Actions actions, QWidget* parent = nullptr);

    // Rebuilds the rows (nothing at all for an empty history).
    void setEntries(const std::vector<store::SearchHistory>& entries);
    [[nodiscard]] QStringList keywords() const { return _keywords; }

  private:
    Actions _actions;
    QWidget* _column;
    QVBoxLayout* _layout;
    QStringList _keywords;
};

}  // namespace korvane::search
