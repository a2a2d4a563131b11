#pragma once

// The signal level view: the user picks a wave and a channel from fixed frequency tables,
// the view tunes the tuner there and shows the reception level the tuner reports, measured
// again every 3 s. Shown as the content of the one-button dialog "受信レベル".

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/state/provider_scope.h"
#include "core/wave_source.h"
#include "tuner/state_reader.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <utility>

class QLabel;
class QVBoxLayout;

namespace korvane {
class PollingService;
}

namespace korvane::ui {
class CustomMenuAnchorButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::guide {

// One entry of a frequency table: the channel's name as shown and its frequency in Hz.
struct Frequency {
    QString name;
    qint64 frequency = 0;
};

// The wave choices: 0 "地上", 1 "BS", 2 "CS".
[[nodiscard]] QString signalWaveLabel(int wave);
// The table of a wave as stored: terrestrial in frequency order (113 entries), BS and CS in
// channel order (12 each).
[[nodiscard]] const QList<Frequency>& signalFrequencyTable(int wave);
// The display list of a wave: BS and CS as stored; terrestrial "1" to "62" by number, then
// "C13" to "C63" by the number after the "C".
[[nodiscard]] QList<Frequency> freqListFor(int wave);
// The frequency in whole MHz, fractions cut off.
[[nodiscard]] qint64 wholeMHz(qint64 hz);
// The name of the first channel of `channels` whose tuner frequency is the entry's whole
// MHz; empty when none is.
[[nodiscard]] QString scannedChannelName(const QList<QVariantMap>& channels, qint64 hz);
// The label's two parts: "<name>ch", and the MHz text (BS, CS) or the scanned channel's name
// (terrestrial), which may be empty.
[[nodiscard]] std::pair<QString, QString> freqLabelParts(const QList<QVariantMap>& channels,
                                                         const Frequency& entry, int wave);
// The label on one line: "<main> （<second>）", or the main part alone.
[[nodiscard]] QString freqLabelText(const QList<QVariantMap>& channels, const Frequency& entry,
                                    int wave);

class SignalLevelView final : public QWidget {
    Q_OBJECT
  public:
    SignalLevelView(ProviderScope& scope, DiscoveredDevice device, StateReaderPtr reader = nullptr,
                    QWidget* parent = nullptr);
    ~SignalLevelView() override;

    // Opens the view in the one-button dialog "受信レベル"; closing the dialog closes it.
    static Future<void> showDialog(QWidget* context, ProviderScope& scope,
                                   const DiscoveredDevice& device, StateReaderPtr reader = nullptr);

    [[nodiscard]] int selectedWave() const { return _selectedWave; }
    [[nodiscard]] int selectedChannel() const { return _selectedChannel; }
    [[nodiscard]] const QString& levelText() const { return _levelText; }
    [[nodiscard]] bool isPolling() const;
    [[nodiscard]] ui::CustomMenuAnchorButton* waveMenu() const;
    [[nodiscard]] ui::CustomMenuAnchorButton* channelMenu() const;
    // The face texts of the two drop-down buttons.
    [[nodiscard]] QString waveFaceText() const;
    [[nodiscard]] QString channelFaceText() const;
    [[nodiscard]] QWidget* levelLabel() const;

    // A choice in the wave menu or the channel menu.
    void chooseWave(int wave);
    void chooseChannel(int index);
    // The app went to the background: the level stops refreshing for the rest of the view's
    // life; later choices still measure once.
    void onAppPaused();

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _changeSignal(int wave);
    void _updateSignal();
    void _setLevel(const QString& text);
    void _watchChannels();
    void _scheduleMenus();
    void _buildMenus();
    [[nodiscard]] QList<QVariantMap> _channels() const;

    ProviderScope& _scope;
    DiscoveredDevice _device;
    QString _url;
    StateReaderPtr _reader;
    PollingService* _poller = nullptr;
    bool _tv = false;
    bool _started = false;
    bool _paused = false;
    bool _menusPending = false;
    int _selectedWave = 0;
    int _selectedChannel = 0;
    QString _levelText = QStringLiteral("0");
    WaveSource _tuningWave = WaveSource::TR;
    qint64 _tuningFrequency = 0;
    QMetaObject::Connection _channelWatch;
    QWidget* _menuRow = nullptr;
    QVBoxLayout* _menuLayout = nullptr;
    QPointer<ui::CustomMenuAnchorButton> _waveMenu;
    QPointer<ui::CustomMenuAnchorButton> _channelMenu;
    ui::TextView* _level = nullptr;
};

}  // namespace korvane::guide
