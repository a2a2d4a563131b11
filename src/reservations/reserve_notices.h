#pragma once

// The small dialogs of the reservation dialog: the notice, the delete confirmation, the
// drive-format dialog and the square icon button of the delete control.

#include "core/future.h"
#include "reservations/reservations_providers.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::reservations {

enum class NoticeAction { primary, secondary };

// One button (`primaryLabel`), or a row of `secondaryLabel` (cancel style, focused) and the
// primary one. None when a back request closed it.
Future<std::optional<NoticeAction>> showNoticeDialog(
    QWidget* context, const QString& primaryLabel, const QString& title,
    const std::optional<QString>& message = std::nullopt,
    const std::optional<QString>& secondaryLabel = std::nullopt);

// "予約を削除します、よろしいですか？" with "削除する" and "キャンセル"; "削除する" closes it
// and runs `onDelete`. Completes when the confirmation has closed (and the delete ran).
Future<void> showTwoButtonDialog(QWidget* context, std::function<Future<void>()> onDelete);

// Asks, then formats drive "2": true when the tuner answered 0, false otherwise (a failed
// call included), none when the user cancelled.
Future<std::optional<bool>> showFormatDriveDialog(QWidget* context, const ScheduleRef& ref,
                                                  const QString& tunerUrl);

// An outlined square button with a tinted icon.
class SquareIconButton final : public QPushButton {
    Q_OBJECT
  public:
    SquareIconButton(std::function<void()> onPressed, const QString& assetPath, int size,
                     int iconSize, QColor colour, double radius, const QString& tooltip,
                     QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _asset;
    int _iconSize;
    QColor _colour;
    double _radius;
};

}  // namespace korvane::reservations
