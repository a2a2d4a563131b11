#pragma once

// How much recording space is left on the tuner's disks and in the cloud store: the value
// type with its percent rule (the settings' storage page shares it), the text rules, and the
// badge of the reservation list's header with its two dialogs.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/state_reader.h"
#include "vendor/cloud_rec_helper.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantMap>

#include <optional>

namespace korvane::reservations {

// Free space and capacity in units of 2^30 bytes.
struct RemainingCapacity {
    double remainGiB = 0;
    double totalGiB = 0;
    // 0 without a capacity, else floor(remain / total x 100) held to 0..100.
    [[nodiscard]] int percent() const;
    // A tenth or less left.
    [[nodiscard]] bool isLow() const;
    friend bool operator==(const RemainingCapacity&, const RemainingCapacity&) = default;
};

// The two disk slots of the tuner information (texts in units of 2^20 bytes; a text that is
// no number counts 0); none with fewer than two entries in any of the three lists or without
// any capacity.
[[nodiscard]] std::optional<RemainingCapacity> diskCapacity(
    const dovur::v1::TunerInfoProperty& info);
// The cloud quota's byte counts; used above total leaves nothing free.
[[nodiscard]] RemainingCapacity cloudCapacity(std::uint64_t usedBytes, std::uint64_t totalBytes);

// "1.5TB" from 1024 GiB on, else the whole "931GB".
[[nodiscard]] QString capacitySizeText(double gib);
// GiB per hour of recording at a quality: 6.5 high, 2.5 low, 4.5 otherwise.
[[nodiscard]] double recordingRate(dovur::v1::DMS_X_SRS_QUALITY quality);
// free GiB x 8092 / rate, before cutting to whole seconds.
[[nodiscard]] double recordableSecondsExact(double freeGiB, dovur::v1::DMS_X_SRS_QUALITY quality);
// "3時間27分".
[[nodiscard]] QString recordableTimeText(qint64 seconds);
// The low-space warning: more than a minute left still reads "running low".
[[nodiscard]] QString lowSpaceWarning(double exactSeconds);

// Whether a cloud plan leaves the cloud store usable for the badge.
[[nodiscard]] bool cloudPlanUsable(const std::optional<vendor::CloudStoragePlanStatus>& status);

// The badge at the right of the reservation list's header: the percent left on the disks and
// in the cloud store, a red dot once a read failed, and on a press the remaining-space
// dialog, or the no-storage dialog when neither store is there. It reads the connected tuner
// once, updates after its first frame and again after the cloud plan page closes.
class RemainingCapacitiesIndicator final : public QAbstractButton {
    Q_OBJECT
  public:
    explicit RemainingCapacitiesIndicator(ProviderScope& scope, QWidget* parent = nullptr);
    ~RemainingCapacitiesIndicator() override;

    [[nodiscard]] bool hasError() const { return _hasError; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] bool localLoaded() const { return _localLoaded; }
    [[nodiscard]] bool cloudLoaded() const { return _cloudLoaded; }
    [[nodiscard]] const std::optional<RemainingCapacity>& localCapacity() const {
        return _localCapacity;
    }
    [[nodiscard]] const std::optional<RemainingCapacity>& cloudCapacity() const {
        return _cloudCapacity;
    }
    [[nodiscard]] const std::optional<vendor::CloudStoragePlanStatus>& planStatus() const {
        return _planStatus;
    }
    [[nodiscard]] int updates() const { return _updates; }
    // What the badge reads: {"残り容量", "50%", "-"}, {"ストレージ", "未接続"}, ...; a part
    // still loading reads "…".
    [[nodiscard]] QStringList badgeTexts() const;
    // Storage counts as present while loading and once either capacity is known.
    [[nodiscard]] bool existStorage() const;
    // Every read failed and nothing is known: the badge reads unknown.
    [[nodiscard]] bool unknown() const;

    [[nodiscard]] QSize sizeHint() const override;

    // The update (also run after the first frame).
    void updateDrives();
    void showRemainDialog();
    void showNoStorage();

  signals:
    void updated();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void _pressed();
    void _openPlanPage();
    [[nodiscard]] std::optional<RemainingCapacity> _shownCloud() const;
    [[nodiscard]] QWidget* _capacitySection(const QString& label, const RemainingCapacity& c,
                                            dovur::v1::DMS_X_SRS_QUALITY quality, bool tv,
                                            double r);
    [[nodiscard]] QWidget* _registrationSection(bool tv, double r);
    [[nodiscard]] double _dialogWidth() const;

    ProviderScope& _scope;
    StateReaderPtr _reader;
    bool _hasError = false;
    std::optional<QString> _cloudUserId;
    std::optional<vendor::CloudStoragePlanStatus> _planStatus;
    QVariantMap _planInfo;
    std::optional<RemainingCapacity> _localCapacity;
    std::optional<RemainingCapacity> _cloudCapacity;
    std::optional<DiscoveredDevice> _device;
    bool _loaded = false;
    bool _localLoaded = false;
    bool _cloudLoaded = false;
    bool _focused = false;
    bool _firstShown = false;
    bool _alive = true;
    int _updates = 0;
    int _generation = 0;
};

}  // namespace korvane::reservations
