#pragma once

// One notice in full: its title, date and body, and its address as a link that opens
// outside the app (desktop) or as a QR code to read with a phone (TV edition). Every text
// of the backend is shown as plain text. Only an http or https address with a host becomes
// a link or a code; any other is shown as text and never opened. On the TV edition the
// remote's Up and Down scroll the page while it is the current route.

#include "ui/setting_page_base.h"
#include "vendor/vendor_providers.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;

namespace korvane::ui {
class TextView;
}

namespace korvane::points {

// The address of a notice as a link: underlined #64B5F6 text with the hand cursor; a click
// hands the address to the app's URL launcher.
class NoticeLink final : public QWidget {
    Q_OBJECT
  public:
    NoticeLink(const QString& address, double fontPx, QWidget* parent = nullptr);
    [[nodiscard]] const QString& address() const { return _address; }
    [[nodiscard]] ui::TextView* textView() const { return _text; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QString _address;
    ui::TextView* _text;
};

class NotificationDetailView final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit NotificationDetailView(const AppNotification& notice, QWidget* parent = nullptr);
    ~NotificationDetailView() override;

    // How the address shows.
    enum class AddressKind { none, link, qrCode, text };
    [[nodiscard]] AddressKind addressKind() const { return _addressKind; }
    // Whether an address may become a link or a code: http or https with a host.
    [[nodiscard]] static bool isOpenableAddress(const QString& address);

    [[nodiscard]] const AppNotification& notice() const { return _notice; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] ui::TextView* titleText() const { return _title; }
    [[nodiscard]] ui::TextView* dateText() const { return _date; }
    [[nodiscard]] ui::TextView* bodyText() const { return _body; }
    // The last widget of the column: the body, the link, the QR block or the address text.
    [[nodiscard]] QWidget* lastBlock() const { return _last; }
    // The TV scroll: where the running animation ends (the offset when none runs).
    [[nodiscard]] int scrollTarget() const;

    // The TV edition's scroll step and its duration.
    static constexpr int kScrollStep = 120;
    static constexpr int kScrollMs = 200;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _buildBody(double ratio);
    bool _onTvScrollKey(QKeyEvent* key);

    AppNotification _notice;
    AddressKind _addressKind = AddressKind::none;
    QScrollArea* _scroll = nullptr;
    ui::TextView* _title = nullptr;
    ui::TextView* _date = nullptr;
    ui::TextView* _body = nullptr;
    QWidget* _last = nullptr;
    QPropertyAnimation* _anim = nullptr;
};

}  // namespace korvane::points
