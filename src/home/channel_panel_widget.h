#pragma once

// One channel of the feed's channel list: its name, logo and number in a box that grows a
// little while focused. A press gives the channel that carries the programme on air.

#include "ui/interactive_button.h"

#include <QVariantAnimation>
#include <QVariantMap>

#include <functional>

namespace korvane {
class Base64Image;
}

namespace korvane::home {

class ChannelPanelWidget final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    ChannelPanelWidget(QVariantMap channel, std::function<void(const QVariantMap&)> onTap,
                       QWidget* parent = nullptr);

    // A map of another service refreshes the name, number and logo; the same service keeps
    // them.
    void setChannel(const QVariantMap& channel);
    [[nodiscard]] const QVariantMap& channel() const { return _channel; }
    [[nodiscard]] const QString& nameText() const { return _name; }
    [[nodiscard]] const QString& numberText() const { return _number; }
    [[nodiscard]] bool hasLogo() const { return _logo != nullptr; }
    [[nodiscard]] double scale() const { return _scale.currentValue().toDouble(); }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    void _rebuildCache();
    [[nodiscard]] static QString identity(const QVariantMap& channel);

    QVariantMap _channel;
    QString _name;
    QString _number;
    Base64Image* _logo = nullptr;
    QVariantAnimation _scale;
};

}  // namespace korvane::home
