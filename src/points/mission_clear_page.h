#pragma once

// The missions page of a signed-in points user: the balance card (held points are the
// acquired minus the exchanged points), the cap warning, the two daily missions with the time
// until their Japan-midnight reset, and the rows to the history and the account pages. The
// balance and the history reload when the app comes back after being hidden or suspended.

#include "points/points_page.h"

#include <QVariantMap>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;

namespace korvane::points {

class FocusableListRow;
class MissionItem;
class PointsCard;

class MissionClearPage final : public PointsPage {
    Q_OBJECT
  public:
    static constexpr int kHeldPointsCap = 500;
    static inline const QString kCapWarning = QStringLiteral(
        "上限に達成しているためミッションを行えません、タリモでポイントを交換してください");

    explicit MissionClearPage(PointsEnvPtr env, QWidget* parent = nullptr);
    ~MissionClearPage() override;

    // The held points of a balance reply: "acquiredRights" minus "acquiredPointsPerProduct"
    // of the product, none unless both are integers. More exchanged than acquired reads as 0
    // (and is logged): a balance is never negative.
    [[nodiscard]] static std::optional<qint64> heldPointsOf(const QVariantMap& reply);
    // "00:00に更新 （あと<H>時間<M>分）".
    [[nodiscard]] static QString resetLineText(std::chrono::milliseconds left);

    [[nodiscard]] const std::optional<qint64>& heldPoints() const { return _held; }
    [[nodiscard]] PointsCard* card() const { return _card; }
    [[nodiscard]] QLabel* capWarning() const { return _capWarning; }
    [[nodiscard]] QLabel* resetLine() const { return _resetLine; }
    [[nodiscard]] MissionItem* mission(int index) const { return _missions[index]; }
    [[nodiscard]] FocusableListRow* historyRow() const { return _historyRow; }
    [[nodiscard]] FocusableListRow* accountRow() const { return _accountRow; }
    // Balance loads started so far.
    [[nodiscard]] int loadsStarted() const { return _loadsStarted; }
    // Balance loads answered so far (a dropped stale answer too).
    [[nodiscard]] int loadsAnswered() const { return _loadsAnswered; }

    // Starts a history refresh and a balance load; the newest load started decides.
    void loadPointInfo();
    // Reads the reset line afresh.
    void refreshResetLine();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void _apply();
    void _openDescription(const QString& actionId);
    void _onApplicationState(Qt::ApplicationState state);

    std::optional<qint64> _held;
    PointsCard* _card = nullptr;
    QLabel* _capWarning = nullptr;
    QLabel* _resetLine = nullptr;
    MissionItem* _missions[2] = {nullptr, nullptr};
    FocusableListRow* _historyRow = nullptr;
    FocusableListRow* _accountRow = nullptr;
    QScrollArea* _scroll = nullptr;
    int _loadsStarted = 0;
    int _loadsAnswered = 0;
    bool _wasAway = false;
    bool _focusedOnce = false;
};

}  // namespace korvane::points
