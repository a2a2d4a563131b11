#pragma once

// The points history: one row per award, newest first, with its Japan wall-clock time, the
// mission's title and the points; a progress indicator while the shared history model loads
// and "履歴がありません" when it holds nothing. Rows are painted as they scroll into view, so
// a long history opens as fast as a short one. On the TV the first row takes the focus, with
// at most six tries and never while another page lies above this one.

#include "points/points_page.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

class QLabel;
class QListView;
class QStackedWidget;

namespace korvane {
class PointHistoryModel;
}
namespace korvane::ui {
class Spinner;
}

namespace korvane::points {

class ClearHistoryPage final : public PointsPage {
    Q_OBJECT
  public:
    static inline const QString kEmptyText = QStringLiteral("履歴がありません");
    static constexpr int kMaxFocusTries = 6;

    explicit ClearHistoryPage(PointsEnvPtr env, QWidget* parent = nullptr);

    // "yyyy/MM/dd HH:mm" of a row's time, which already holds Japan wall-clock fields.
    [[nodiscard]] static QString rowTime(const QDateTime& japanWallClock);

    enum class Shown { loading, rows, empty };
    [[nodiscard]] Shown shown() const;
    [[nodiscard]] QListView* list() const { return _list; }
    [[nodiscard]] int rowCount() const;
    // The texts of one row: time, description, points.
    [[nodiscard]] QStringList rowTexts(int row) const;
    // The margins above and below a row (48 above the first, 112 below the last).
    [[nodiscard]] QPair<int, int> rowMargins(int row) const;
    [[nodiscard]] int focusTries() const { return _tries; }
    [[nodiscard]] bool firstRowFocused() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void _sync();
    void _ensureInitialFocus();

    PointHistoryModel* _model = nullptr;
    QStackedWidget* _stack = nullptr;
    QListView* _list = nullptr;
    QAbstractListModel* _rows = nullptr;
    int _tries = 0;
};

}  // namespace korvane::points
