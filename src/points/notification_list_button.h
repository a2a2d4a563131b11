#pragma once

#include "ui/setting_buttons.h"

namespace korvane::points {

// A row of the notices list: the date (with the new mark while the notice is unread) above
// the title on one elided line, and a chevron at the right. 64 high on the desktop, 128 ×
// ratio on the TV edition.
class NotificationListButton final : public ui::SettingNextViewButton {
    Q_OBJECT
  public:
    NotificationListButton(const QString& title, const QString& dateText, bool unread,
                           ui::SettingNextView next, ui::SettingRowOptions options,
                           QWidget* parent = nullptr);

    [[nodiscard]] const QString& dateText() const { return _dateText; }
    [[nodiscard]] bool isUnread() const { return _unread; }
    void setUnread(bool unread);
    // The key of the new mark while it is drawn ("notificationRowUnreadIcon_" and the title),
    // else empty.
    [[nodiscard]] QString unreadIconKey() const;
    // The row height for a scale.
    [[nodiscard]] static int rowHeight(double ratio);

  protected:
    void rowItems(QPainter& painter, const QRect& content, bool focused) const override;
    void buttonLabel(QPainter& painter, const QRect& area, bool focused) const override;
    [[nodiscard]] std::optional<int> heightOverride() const override;

  private:
    QString _dateText;
    bool _unread;
};

}  // namespace korvane::points
