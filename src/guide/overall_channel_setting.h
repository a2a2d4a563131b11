#pragma once

// The channel display setting: the page on which the user chooses, across every given tuner,
// which channels the app shows, with the channel list tab and row that the first-run setup
// shows read-only.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"
#include "tuner/state_reader.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace korvane::ui {
class CommonButton;
class CustomTabBar;
class TabController;
}  // namespace korvane::ui

namespace korvane::guide {

// "<source>|<network_id>|<channel_id>" (2|4|101).
[[nodiscard]] QString channelCompareKey(const QVariantMap& channel);
// Appends the incoming maps whose compare key the target does not hold yet; the first map
// seen for a key stays.
void mergeWithoutDuplicates(QList<QVariantMap>& target, const QList<QVariantMap>& incoming);
// By "source", then "channel_id" read as a decimal number (0 when it is none).
void sortMergedChannels(QList<QVariantMap>& channels);
// The channels checked while nothing is saved: services of type 1 or 165 on a BS or CS
// network or with a direct number ending in 1, not named by a lone dash. As saved entries.
[[nodiscard]] QList<QVariantMap> defaultChannelSelection(const QList<QVariantMap>& channels);
// "011", or "011-2" with a branch number other than 0.
[[nodiscard]] QString channelNumberText(const QVariantMap& channel);

// The saved channel set: entries of "channel_id" and "network_id"; the wave is not part of
// an entry, so one channel under two waves is checked once for both.
class SavedChannelSet {
  public:
    SavedChannelSet() = default;
    explicit SavedChannelSet(QList<QVariantMap> entries) : _entries(std::move(entries)) {}
    [[nodiscard]] bool contains(const QString& channelId, qint64 networkId) const;
    [[nodiscard]] bool containsChannel(const QVariantMap& channel) const;
    void add(const QString& channelId, qint64 networkId);
    void remove(const QString& channelId, qint64 networkId);
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] const QList<QVariantMap>& entries() const { return _entries; }

  private:
    QList<QVariantMap> _entries;
};

// One row: an optional check box, the channel number and the name. Read-only rows are
// disabled buttons.
class ChannelColumn final : public QWidget {
    Q_OBJECT
  public:
    ChannelColumn(int index, bool checkable, std::function<void(int, bool)> onChanged,
                  QString number, QString name, bool checked, QWidget* parent = nullptr);
    [[nodiscard]] bool isChecked() const { return _checked; }
    [[nodiscard]] bool isCheckable() const { return _checkable; }
    [[nodiscard]] const QString& number() const { return _number; }
    [[nodiscard]] const QString& name() const { return _name; }
    void setChecked(bool checked);
    // A press, as by the mouse or the remote's OK.
    void press();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    [[nodiscard]] QSize sizeHint() const override;

  private:
    int _index;
    bool _checkable;
    std::function<void(int, bool)> _onChanged;
    QString _number;
    QString _name;
    bool _checked;
    bool _hovered = false;
};

// A list of channel rows, or its empty text.
class ChannelListTab final : public QWidget {
    Q_OBJECT
  public:
    ChannelListTab(QList<QVariantMap> channels, QString emptyText, int width, bool checkable,
                   std::optional<QList<bool>> checked = std::nullopt,
                   std::function<void(int, bool)> onChanged = {}, QWidget* parent = nullptr);
    [[nodiscard]] QList<ChannelColumn*> rows() const { return _rows; }
    [[nodiscard]] QLabel* emptyLabel() const { return _empty; }

  private:
    QList<ChannelColumn*> _rows;
    QLabel* _empty = nullptr;
};

class OverallChannelSetting final : public QWidget {
    Q_OBJECT
  public:
    OverallChannelSetting(ProviderScope& scope, QList<DiscoveredDevice> devices,
                          StateReaderPtr reader = nullptr, QWidget* parent = nullptr);
    ~OverallChannelSetting() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isChanged() const { return _changed; }
    [[nodiscard]] const QList<QVariantMap>& merged() const { return _merged; }
    [[nodiscard]] const SavedChannelSet& saved() const { return _saved; }
    [[nodiscard]] ui::CustomTabBar* tabBar() const { return _tabBar; }
    [[nodiscard]] ui::TabController* tabController() const { return _tabs; }
    [[nodiscard]] ChannelListTab* tab(int index) const;
    [[nodiscard]] ui::CommonButton* updateButton() const { return _update; }
    [[nodiscard]] bool isTabEnabled(int index) const;
    // Checks or unchecks a row's channel.
    void updateSavedChannel(const QVariantMap& channel, bool checked);
    // "更新する": saves, applies and says so; the page closes after the dialog.
    void nextView();

  signals:
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _fetchDevice(int device);
    void _fetchWave(int device, int wave);
    void _rebuild();
    void _onTabIndex(int index);
    void _close();

    ProviderScope& _scope;
    QList<DiscoveredDevice> _devices;
    StateReaderPtr _reader;
    QList<QVariantMap> _merged;
    SavedChannelSet _saved;
    bool _loading = true;
    bool _changed = false;
    int _lastValidTab = 0;
    bool _suppressTab = false;
    bool _tv = false;
    ui::TabController* _tabs = nullptr;
    ui::CustomTabBar* _tabBar = nullptr;
    QStackedWidget* _pages = nullptr;
    QWidget* _body = nullptr;
    QWidget* _spinner = nullptr;
    QLabel* _instruction = nullptr;
    ui::CommonButton* _update = nullptr;
    QList<ChannelListTab*> _tabPages;
};

}  // namespace korvane::guide
