#pragma once

#include "core/discovered_device.h"
#include "setup/setup_page.h"
#include "tuner/state_reader.h"

#include <QList>
#include <QVariantMap>

class QStackedWidget;

namespace korvane::ui {
class CommonButton;
class CustomTabBar;
class TabController;
}  // namespace korvane::ui

namespace korvane::setup {

// The number a channel row shows: `channel_id` padded to three digits, then "-" and
// `branch_number` when that is present and not 0.
[[nodiscard]] QString channelNumberText(const QVariantMap& channel);

// A read-only list of channels (number and name per row, thin rules between), or a text
// while it is empty.
class ReadOnlyChannelList final : public QWidget {
    Q_OBJECT
  public:
    explicit ReadOnlyChannelList(QWidget* parent = nullptr);
    void setChannels(const QList<QVariantMap>& channels, const QString& emptyText);
    [[nodiscard]] QStringList rowTexts() const;
    [[nodiscard]] QString emptyText() const;

  private:
    QWidget* _rows;
    class QVBoxLayout* _layout;
    ui::TextView* _empty;
    QStringList _texts;
};

// The channels the tuner has now, per wave in three tabs; "次へ" (wizard) or "完了する"
// (settings) saves the viewed channels and goes on, "もう一度スキャンする" and back return to
// the area page, or answer the confirmation page when it opened the list of existing
// channels (true: scan again, false: back).
class SetupKorvaneChannelList final : public SetupPage {
    Q_OBJECT
  public:
    SetupKorvaneChannelList(SetupEnvPtr env, DiscoveredDevice device, bool existingChannels,
                            bool inSetup, bool gradientBackground, QWidget* parent = nullptr);

    [[nodiscard]] bool isLoaded() const { return _loaded; }
    [[nodiscard]] ui::CommonButton* mainButton() const { return _main; }
    [[nodiscard]] ui::CommonButton* rescanButton() const { return _rescan; }
    [[nodiscard]] ReadOnlyChannelList* list(int wave) const { return _lists.at(wave); }
    [[nodiscard]] ui::TabController* tabs() const { return _tabs; }

    void returnScanPage(bool rescan = false);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _load();
    void _next();
    void _show();

    DiscoveredDevice _device;
    bool _existingChannels;
    bool _inSetup;
    bool _gradient;
    StateReaderPtr _reader;
    QList<QList<QVariantMap>> _channels{{}, {}, {}};
    bool _loaded = false;
    ui::TabController* _tabs = nullptr;
    QStackedWidget* _stack = nullptr;
    QList<ReadOnlyChannelList*> _lists;
    ui::CommonButton* _main = nullptr;
    ui::CommonButton* _rescan = nullptr;
};

}  // namespace korvane::setup
