#pragma once

// The tuner information ("チューナー情報"): the tuner's model, serial number and firmware,
// its address and wired MAC address, and the state of its B-CAS card. It reads them from
// the tuner after its first frame: the device information, the card, the network, then the
// tuner information, each only while the page is still shown.
//
// A value the tuner has not given (not loaded yet, or a failed call) reads "-"; an unread
// card reads "正しく認識できません".

#include "core/discovered_device.h"
#include "dovur/v1/dovur.pb.h"
#include "settings/tuner_setting_base.h"

#include <optional>

class QHBoxLayout;

namespace korvane::ui {
class TextView;
}

namespace korvane::settings {

// One line of the page: the label in a column 150 wide, the value at the right (nothing
// when it is empty), a divider below.
class InfoLine final : public QWidget {
    Q_OBJECT
  public:
    InfoLine(const QString& label, const QString& value, QWidget* parent = nullptr);
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString value() const;
    void setValue(const QString& value);
    // The line's sizes at the page's `ratio`.
    void setRatio(double ratio);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QHBoxLayout* _row = nullptr;
    ui::TextView* _label = nullptr;
    ui::TextView* _value = nullptr;
};

class TunerInfoSetting final : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerInfoSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    enum class Line {
        model,
        serial,
        firmware,
        address,
        mac,
        cardState,
        cardIdentification,
        cardId
    };
    [[nodiscard]] InfoLine* line(Line which) const;
    [[nodiscard]] bool loaded() const { return _loaded; }

    // The wired MAC addresses of a network reply: every entry whose bytes are not all 0,
    // as upper-case hexadecimal pairs joined by ":", the entries joined by ", ".
    [[nodiscard]] static QString macText(const dovur::v1::CdsGetNetworkInfoProperty& reply);
    // The card's identification: the maker's letter and the version in three digits.
    [[nodiscard]] static QString cardIdentification(const dovur::v1::CardInfoProp& card);

    void update();

  private:
    void _refresh();

    DiscoveredDevice _tuner;
    std::optional<dovur::v1::XKrcGetDeviceInfo> _device;
    std::optional<dovur::v1::CdsGetCardInfoProperty> _card;
    std::optional<dovur::v1::CdsGetNetworkInfoProperty> _network;
    QString _mac;
    std::optional<dovur::v1::CdsGetTunerInfoProperty> _info;
    bool _loaded = false;
    InfoLine* _lines[8] = {};
};

}  // namespace korvane::settings
