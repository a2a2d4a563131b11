/*
 * Works out how much recording space is left on the tuner's disks and in the cloud store, and
 * shows it in a badge that opens a dialog with the details. One refresh runs as a chain: the disk
 * figures first, then the cloud user id, the plan and the quota. Its results land in the badge's
 * fields, from which the texts, the painting and the dialogs are derived. Refreshes can overlap,
 * so answers are checked against a generation number before they touch those fields. The badge
 * starts the chain when first shown and again when the plan page is left.
 */
#include "reservations/remaining_capacity.h"

#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/tuner_setting.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_list_openers.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/cloud_record_api_client.h"

#include <QTimeZone>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::reservations {

using ui::argb;

using dovur::v1::DMS_X_SRS_QUALITY;
using vendor::CloudStoragePlanStatus;

namespace {
const QString kCategory = QStringLiteral("reserve_list");
// Bytes in one GiB, for the cloud figures. The disk figures arrive in MiB and are divided by 1024
// instead, so both end up in GiB.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Empty, unreadable and negative texts count as 0, so a slot without a disk adds nothing to the
// sum and does not spoil the other slot.
qint64 parseMiB(const std::string& text) {
    bool ok = false;
    const qint64 v = QString::fromStdString(text).trimmed().toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

QLabel* label(const QString& text, int px, const QColor& color, int weight = 400,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // Made without a parent: the layout it is added to has to bring it under a widget.
    auto* l = new QLabel(text);
    QFont f = l->font();
    // Callers scale and truncate the size, which can reach 0 at a small ratio; a pixel size must
    // be at least 1.
    f.setPixelSize(std::max(1, px));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setAlignment(align);
    return l;
}

// A block with a rule under it.
class UnderlinedBlock final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), argb(0xFF585A60));
    }
};

// Walks up from a widget inside a dialog and closes the nearest overlay around it. Nothing happens
// when there is none.
void closeDialogAround(QWidget* w) {
    for (QWidget* at = w; at; at = at->parentWidget()) {
        if (auto* d = qobject_cast<ui::DialogOverlay*>(at)) {
            d->close();
            return;
        }
    }
}

}  // namespace

// Rounds down, so 50 of 465 GiB (10.75) reads as 10 and a nearly full share is not rounded up. The
// clamp covers a free amount above the total, and a total of 0 gives 0 instead of a division by
// zero.
int RemainingCapacity::percent() const {
    if (totalGiB <= 0) return 0;
    const double q = std::clamp(remainGiB / totalGiB * 100.0, 0.0, 100.0);
    return static_cast<int>(std::floor(q));
}

// Compares the unrounded share: 50 of 465 GiB shows as 10% but is not low, while 46 of 465 GiB is.
// An unknown total of 0 is not low either.
bool RemainingCapacity::isLow() const { return totalGiB > 0 && remainGiB / totalGiB <= 0.1; }

// Adds up two disk slots. Each of the three lists must have both entries, though of the state list
// just the length is looked at. Totals of "1024000" and "" with free "512000" and "" give 1000
// GiB, 500 of them free.
std::optional<RemainingCapacity> diskCapacity(const dovur::v1::TunerInfoProperty& info) {
    if (info.krstoragetotal_size() < 2 || info.krstoragefree_size() < 2 ||
        info.krstoragestate_size() < 2)
        return std::nullopt;
    qint64 total = 0;
    qint64 free = 0;
    for (int slot = 0; slot < 2; ++slot) {
        total += parseMiB(info.krstoragetotal(slot));
        free += parseMiB(info.krstoragefree(slot));
    }
    // No total means no disk, which is not the same as a full one: a full disk has a total and
    // keeps its value with 0 free.
    if (total <= 0) return std::nullopt;
    return RemainingCapacity{free / 1024.0, total / 1024.0};
}

// The amounts become doubles before the subtraction, because the unsigned difference would wrap
// when more is used than the plan holds. Such an overdrawn store has 0 left.
RemainingCapacity cloudCapacity(std::uint64_t used, std::uint64_t total) {
    const double t = static_cast<double>(total) / kGiB;
    const double u = static_cast<double>(used) / kGiB;
    return {std::max(0.0, t - u), t};
}

// From 1024 GiB on the text is in TB with one decimal, below that in whole GB rounded down: 1536
// gives "1.5TB", 1023.9 gives "1023GB". Negative amounts read as "0GB".
QString capacitySizeText(double gib) {
    if (gib >= 1024) return QString::number(gib / 1024.0, 'f', 1) + QStringLiteral("TB");
    return QString::number(static_cast<qint64>(std::floor(std::max(0.0, gib)))) +
           QStringLiteral("GB");
}

double recordingRate(DMS_X_SRS_QUALITY quality) {
    switch (quality) {
        case dovur::v1::DMS_X_SRS_QUALITY_TC_HI_RES:
            return 6.5;
        case dovur::v1::DMS_X_SRS_QUALITY_TC_LOW_RES:
            return 2.5;
        // Also takes any number without a case of its own, in line with the stored quality, where
        // an unknown number reads as the middle one.
        default:
            return 4.5;
    }
}

// The higher the rate, the shorter the time. 100 GiB at the middle quality is 100 * 8092 / 4.5,
// about 179822 seconds, which recordableTimeText writes as "49時間57分".
double recordableSecondsExact(double freeGiB, DMS_X_SRS_QUALITY quality) {
    // 8092, as the tuner's own estimate states it.
    return std::max(0.0, freeGiB) * 8092.0 / recordingRate(quality);
}

// Seconds beyond the last full minute are dropped: 3599 gives "0時間59分". Hours are not turned into
// days.
QString recordableTimeText(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1時間%2分").arg(s / 3600).arg((s % 3600) / 60);
}

// Takes the untruncated time, since the limit is exact: 60.5 seconds still counts as little space,
// 60 as none.
QString lowSpaceWarning(double exactSeconds) {
    return exactSeconds > 60 ? QStringLiteral("残り容量が少なくなっています")
                             : QStringLiteral("ストレージに空きがありません");
}

// An unset status compares unequal to both values and so counts as usable. A plan that could not
// be read therefore does not hide a quota that was.
bool cloudPlanUsable(const std::optional<CloudStoragePlanStatus>& s) {
    return !(s == CloudStoragePlanStatus::unsubscribed ||
             s == CloudStoragePlanStatus::freePlanExpired);
}

// ---- the badge --------------------------------------------------------------------------

RemainingCapacitiesIndicator::RemainingCapacitiesIndicator(ProviderScope& scope, QWidget* parent)
    : QAbstractButton(parent), _scope(scope) {
    setObjectName(QStringLiteral("remainingCapacitiesIndicator"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The reader outlives a single call through the shared pointer, so it asks the guarded pointer
    // whether the badge still exists instead of holding the badge itself.
    QPointer<RemainingCapacitiesIndicator> self(this);
    _reader = std::make_shared<ProviderStateReader>(scope, [self] { return !self.isNull(); });
    // The device is picked here, once: the refreshes and dialogs below work with this copy and do
    // not read the provider again. With no device connected it stays unset.
    const auto devices = scope.read(connectedDevicesProvider).value();
    if (!devices.isEmpty()) _device = devices.first();
    connect(this, &QAbstractButton::clicked, this, [this] { _pressed(); });
}

RemainingCapacitiesIndicator::~RemainingCapacitiesIndicator() { _alive = false; }

void RemainingCapacitiesIndicator::showEvent(QShowEvent* e) {
    QAbstractButton::showEvent(e);
    // A widget gets a show event each time it reappears; the flag keeps the automatic refresh to
    // the first one.
    if (_firstShown) return;
    _firstShown = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { updateDrives(); });
}

void RemainingCapacitiesIndicator::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    _focused = true;
    update();
}

void RemainingCapacitiesIndicator::focusOutEvent(QFocusEvent* e) {
    QAbstractButton::focusOutEvent(e);
    _focused = false;
    update();
}

// Starts a new round of reads and returns at once; `updated` is sent when the round has ended. The
// capacities of the last round stay in their fields until new answers replace them, but the
// cleared flags make the badge show "…" meanwhile.
void RemainingCapacitiesIndicator::updateDrives() {
    ++_updates;
    // Each round remembers its own number. If round 2 starts while round 1 still waits, the field
    // is 2, and the late answers of round 1 no longer match and are dropped.
    const int generation = ++_generation;
    _loaded = _localLoaded = _cloudLoaded = false;
    update();
    // Without a device the round ends right away and still sends `updated`, so a listener is not
    // left waiting.
    if (!_device) {
        _loaded = true;
        update();
        emit updated();
        return;
    }
    const QString url = krWebUrlWithPort(*_device);
    QPointer<RemainingCapacitiesIndicator> self(this);
    // The pointer is tested before the field is read, as an answer can arrive after the badge is
    // gone.
    auto current = [self, generation] { return self && self->_generation == generation; };
    // Shared between the steps, which run after this function has returned. The cloud outcome is
    // collected here and moves to the fields in the last step.
    auto cloudError = std::make_shared<bool>(false);
    auto cloud = std::make_shared<std::optional<RemainingCapacity>>();
    StateReaderPtr reader = _reader;

    callCdsGetTunerInfoProperty(url, reader, UiContext(this))
        .then(this,
              [self, current](const dovur::v1::CdsGetTunerInfoProperty& r) {
                  if (!current()) return;
                  if (r.resultcode() != 0) {
                      self->_hasError = true;
                      // Drops the figure of an earlier round, so that an old value does not stand
                      // beside the error mark.
                      self->_localCapacity.reset();
                      Logger::e(
                          QStringLiteral("tuner information read failed: %1").arg(r.resultcode()),
                          kCategory);
                  } else {
                      // An answer without a disk leaves the capacity empty but is no error; this
                      // is how "not connected" and "unknown" are told apart.
                      self->_localCapacity = diskCapacity(r.property());
                  }
                  // Set before the cloud is asked, so the disk percentage can appear while the
                  // cloud part still shows "…".
                  self->_localLoaded = true;
                  self->update();
              })
        .then(this, [self] { return vendor::getDovUid(self->_scope, self->_reader); })
        .then(this,
              [self, current, cloudError, url,
               reader](const vendor::GetDovUidResult& uid) -> Future<void> {
                  // A finished future ends this step, not the chain: the next step runs all the
                  // same and has to make its own checks.
                  if (!current()) return makeReadyFuture();
                  if (uid.resultCode != 0) {
                      *cloudError = true;
                      Logger::e(QStringLiteral("cloud user id read failed: %1").arg(uid.resultCode),
                                kCategory);
                      return makeReadyFuture();
                  }
                  self->_cloudUserId = uid.userId;
                  // An empty id is a valid answer and means no cloud contract. The plan is not
                  // asked for, and the status set here makes the next step skip the quota.
                  if (uid.userId.isEmpty()) {
                      self->_planStatus = CloudStoragePlanStatus::unsubscribed;
                      return makeReadyFuture();
                  }
                  const QString id = uid.userId;
                  return vendor::CloudRecordApiClient::shared()
                      .requestCloudStorageFreePlanInfo(id)
                      .then([](const QJsonObject& o) { return std::optional<QJsonObject>(o); })
                      .onError([](std::exception_ptr) {
                          // The failure becomes an empty value, so the chain goes on and the quota
                          // is still read. The plan status then keeps what it had before.
                          Logger::e(QStringLiteral("cloud plan read failed"), kCategory);
                          return std::optional<QJsonObject>();
                      })
                      .then(self.data(), [self, current, id](const std::optional<QJsonObject>& o) {
                          if (!current() || !o) return;
                          try {
                              // Parsed before either field is written: if it throws, plan details
                              // and status both keep their former values and still belong
                              // together.
                              const CloudStoragePlanStatus s = vendor::parsePlanStatus(id, *o);
                              self->_planInfo = o->toVariantMap();
                              self->_planStatus = s;
                          } catch (const std::exception&) {
                              Logger::e(QStringLiteral("cloud plan unreadable"), kCategory);
                          }
                      });
              })
        .then(this,
              [self, current, cloudError, cloud, url, reader]() -> Future<void> {
                  // The quota needs a user id and a plan that is not unsubscribed. An expired or
                  // unread plan does not stop the query.
                  if (!current() || *cloudError || !self->_cloudUserId ||
                      self->_planStatus == CloudStoragePlanStatus::unsubscribed)
                      return makeReadyFuture();
                  return callXKrcX_GetCloudStorageStorageQuota(url, reader)
                      .then([cloudError,
                             cloud](const dovur::v1::XKrcX_GetCloudStorageStorageQuota& q) {
                          if (q.resultcode() != 0) {
                              *cloudError = true;
                              Logger::e(
                                  QStringLiteral("cloud quota read failed: %1").arg(q.resultcode()),
                                  kCategory);
                              // Leaving without a value keeps the shared result empty, which
                              // clears the cloud capacity in the last step.
                              return;
                          }
                          *cloud = reservations::cloudCapacity(q.used(), q.total());
                      });
              })
        .whenDone(this, [self, current, cloudError, cloud](const Future<void>& done) {
            // This step runs whether the chain succeeded or threw, so a broken step cannot leave
            // the badge loading. An outdated round ends here silently and leaves `updated` to the
            // newer one.
            if (!current()) return;
            if (done.hasError()) Logger::e(QStringLiteral("capacity update failed"), kCategory);
            if (*cloudError) self->_hasError = true;
            // Assigned even when empty: a round that skipped or failed the quota removes the cloud
            // figure of the round before.
            self->_cloudCapacity = *cloud;
            self->_cloudLoaded = true;
            // Repeated here because the first step does not get to set it when the tuner call
            // itself throws.
            self->_localLoaded = true;
            self->_loaded = true;
            self->update();
            // Sent last, when all fields of the round are in place.
            emit self->updated();
        });
}

// Hides the figure of an expired or unsubscribed plan from the badge. The field itself keeps it,
// and existStorage() and the dialog still look at the field.
std::optional<RemainingCapacity> RemainingCapacitiesIndicator::_shownCloud() const {
    if (!cloudPlanUsable(_planStatus)) return std::nullopt;
    return _cloudCapacity;
}

// Counts as present until a round has ended, so the badge does not claim "未接続" while it is still
// loading. The cloud figure counts here even if its plan has expired.
bool RemainingCapacitiesIndicator::existStorage() const {
    return !_loaded || _localCapacity || _cloudCapacity;
}

// Needs all three: the round ended, no capacity and an error. With one capacity read the badge
// shows that value and marks the error with a dot.
bool RemainingCapacitiesIndicator::unknown() const {
    // A failed read is not "no storage": the badge cannot tell.
    return _loaded && !_localCapacity && !_cloudCapacity && _hasError;
}

// The painting relies on the places in this list: the label, then disk, then cloud. A disk at 10%
// with the cloud pending gives "残り容量", "10%", "…"; a missing disk leaves an empty text, so the
// cloud stays third. The other states have two entries.
QStringList RemainingCapacitiesIndicator::badgeTexts() const {
    // Asked first, because a failed round without capacities would also pass the next test and
    // read as not connected.
    if (unknown()) return {QStringLiteral("残り容量"), QStringLiteral("不明")};
    if (!existStorage()) return {QStringLiteral("ストレージ"), QStringLiteral("未接続")};
    QStringList out{QStringLiteral("残り容量")};
    if (!_localLoaded && !_cloudLoaded) {
        out << QStringLiteral("…");
        return out;
    }
    auto part = [](bool loaded, const std::optional<RemainingCapacity>& c) {
        if (!loaded) return QStringLiteral("…");
        return c ? QString::number(c->percent()) + QLatin1Char('%') : QString();
    };
    out << part(_localLoaded, _localCapacity) << part(_cloudLoaded, _shownCloud());
    return out;
}

QSize RemainingCapacitiesIndicator::sizeHint() const {
    if (appEnv().isTv) {
        const double r = ui::sizeRatio(this);
        return {int(std::lround(200 * r)), int(std::lround(150 * r))};
    }
    return {110, 40};
}

// Draws the label row, then one of three things: a short text, a loading arc, or the percentages.
// The first two return early, so the code at the end can count on three texts.
void RemainingCapacitiesIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = currentTheme(this);
    const bool tv = appEnv().isTv;
    const double r = tv ? ui::sizeRatio(this) : 1.0;
    const bool hovered = underMouse();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = tv ? 12 * r : 4;
    if (tv && (_focused || hovered)) {
        p.setBrush(MyAppTheme::cmnColorAtvButtonAFocusedFill());
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, radius, radius);
    } else if (hovered) {
        p.setBrush(argb(0xFF202122));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, radius, radius);
    }
    const QColor text = _focused ? theme.colorScheme.surface : argb(0xFFFFFFFF);
    const QColor grey = _focused ? theme.colorScheme.surface : argb(0xFFA2A4AA);
    const QStringList t = badgeTexts();
    const double pad = tv ? 16 * r : 8;
    QFont small = font();
    small.setPixelSize(int(std::lround((tv ? 22 : 10) * r)));
    QFont big = font();
    big.setPixelSize(int(std::lround((tv ? 32 : 16) * r)));
    big.setWeight(QFont::Bold);
    QFont pct = big;
    pct.setPixelSize(int(std::lround((tv ? 20 : 10) * r)));

    const bool present = existStorage() && !unknown();
    // The disk part is marked loaded no later than the cloud part, so "…" in second place means
    // that both are still pending.
    const bool showValues = present && t.size() > 1 && t[1] != QStringLiteral("…");
    // The label row.
    p.setFont(small);
    p.setPen(grey);
    const QFontMetricsF smallM(small);
    const double labelW = smallM.horizontalAdvance(t.value(0));
    const double contentW = width() - 2 * pad;
    double y = tv ? pad : 4;
    if (!present && !unknown()) {
        // "ストレージ" over "未接続", centred.
        p.drawText(QRectF(0, y, width(), smallM.height()), Qt::AlignHCenter, t.value(0));
        p.setPen(text);
        p.drawText(QRectF(0, y + smallM.height(), width(), smallM.height() + 4), Qt::AlignHCenter,
                   t.value(1));
        return;
    }
    // The 8 px are the room of the error dot, a gap of 2 and a diameter of 6, so label and dot are
    // centred together.
    const double labelX = (width() - labelW - (_hasError ? 8 : 0)) / 2;
    p.drawText(QPointF(labelX, y + smallM.ascent()), t.value(0));
    if (_hasError) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.colorScheme.error);
        p.drawEllipse(QRectF(labelX + labelW + 2, y + smallM.ascent() / 2 - 3, 6, 6));
    }
    y += smallM.height() + (tv ? 6 * r : 0);
    const QFontMetricsF bigM(big);
    const QFontMetricsF pctM(pct);
    if (!showValues) {
        if (unknown()) {
            p.setFont(small);
            p.setPen(text);
            p.drawText(QRectF(0, y, width(), bigM.height()), Qt::AlignHCenter, t.value(1));
            return;
        }
        // One small spinner arc while neither part has ended.
        p.setPen(QPen(theme.colorScheme.primary, 1.33));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise: this starts at the top
        // and runs three quarters round clockwise.
        p.drawArc(QRectF(width() / 2.0 - 7, y + 2, 14, 14), 90 * 16, -270 * 16);
        return;
    }
    QStringList values{t.value(1), t.value(2)};
    // Has to measure just what drawValue paints, or the centring is off: 14 for the arc, nothing
    // for an empty text, and for "10%" the "10" in the large font plus the sign in the small one.
    auto valueWidth = [&](const QString& v) {
        if (v == QStringLiteral("…")) return 14.0;
        if (v.isEmpty()) return 0.0;
        return bigM.horizontalAdvance(v.chopped(1)) + pctM.horizontalAdvance(QStringLiteral("%"));
    };
    auto drawValue = [&](const QString& v, double x, double baseline) {
        if (v == QStringLiteral("…")) {
            p.setPen(QPen(theme.colorScheme.primary, 1.33));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(x, baseline - 14, 14, 14), 90 * 16, -270 * 16);
            return;
        }
        if (v.isEmpty()) return;
        p.setPen(text);
        p.setFont(big);
        p.drawText(QPointF(x, baseline), v.chopped(1));
        p.setFont(pct);
        p.drawText(QPointF(x + bigM.horizontalAdvance(v.chopped(1)), baseline),
                   QStringLiteral("%"));
    };
    if (tv) {
        for (const QString& v : values) {
            // Empty parts take no height, so a lone cloud figure moves up to the first place.
            if (v.isEmpty()) continue;
            drawValue(v, (width() - valueWidth(v)) / 2, y + bigM.ascent());
            y += bigM.height();
        }
        return;
    }
    const double w0 = valueWidth(values[0]);
    const double w1 = valueWidth(values[1]);
    // The gap counts when both values are there, so a single one is centred by itself.
    const double gap = (w0 > 0 && w1 > 0) ? 4 : 0;
    // With a width of 110 the content has 94 px: values of 40 and 30 start at 8 + (94 - 74) / 2 =
    // 18 and at 62. Values too wide for the space start at the padding instead of left of it.
    double x = pad + std::max(0.0, (contentW - w0 - w1 - gap) / 2);
    drawValue(values[0], x, y + bigM.ascent());
    drawValue(values[1], x + w0 + gap, y + bigM.ascent());
}

// Loading has to be ruled out first, since existStorage() is true then and the dialog would open
// on figures not yet read.
void RemainingCapacitiesIndicator::_pressed() {
    if (!_loaded || unknown()) return;
    if (existStorage())
        showRemainDialog();
    else
        showNoStorage();
}

double RemainingCapacitiesIndicator::_dialogWidth() const {
    if (appEnv().isTv) return 720;
    if (appEnv().isDesktop) return 380;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double sw = screen ? screen->geometry().width() : 402;
    // Keeps the proportion of 380 to 402 on narrow screens and stops at 380: a screen 360 wide
    // gives about 340.
    return std::min(sw, 402.0) * 380 / 402;
}

// Builds the block for one store, disk or cloud, and returns it without a parent for the caller to
// place. `quality` sets the rate behind the recordable time; `r` scales the text sizes.
QWidget* RemainingCapacitiesIndicator::_capacitySection(const QString& title,
                                                        const RemainingCapacity& c,
                                                        DMS_X_SRS_QUALITY quality, bool tv,
                                                        double r) {
    const ThemeData& theme = currentTheme(this);
    const QColor white = argb(0xFFFFFFFF);
    const QColor grey = argb(0xFFA2A4AA);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("capacitySection"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(label(title, int(14 * r), white, 600));
    // Both forms are needed: the whole seconds for the time shown, the exact value for the choice
    // of warning.
    const double exact = recordableSecondsExact(c.remainGiB, quality);
    const qint64 seconds = static_cast<qint64>(exact);
    const QString pct = QString::number(c.percent()) + QLatin1Char('%');
    const QString sizes =
        capacitySizeText(c.remainGiB) + QStringLiteral(" / ") + capacitySizeText(c.totalGiB);
    if (tv) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* left = new QVBoxLayout;
        left->addWidget(label(QStringLiteral("空き容量"), int(22 * r), grey));
        left->addWidget(label(pct, int(38 * r), white, 700));
        left->addWidget(label(sizes, int(24 * r), white));
        auto* right = new QVBoxLayout;
        right->addWidget(label(QStringLiteral("録画可能時間"), int(22 * r), grey));
        right->addWidget(label(recordableTimeText(seconds), int(38 * r), white, 700));
        right->addStretch();
        // The columns are wrapped in widgets because a layout has no fixed width of its own; equal
        // widths keep the two columns the same size.
        auto* lw = new QWidget;
        lw->setLayout(left);
        lw->setFixedWidth(int(264 * r));
        auto* rw = new QWidget;
        rw->setLayout(right);
        rw->setFixedWidth(int(264 * r));
        row->addWidget(lw);
        row->addWidget(rw);
        row->addStretch();
        col->addLayout(row);
    } else {
        // One row of the narrow form: name on the left, value on the right and a small note
        // beneath, all above the rule.
        auto block = [&](const QString& name, const QString& value, const QString& sub) {
            auto* b = new UnderlinedBlock;
            b->setFixedHeight(44);
            auto* v = new QVBoxLayout(b);
            v->setContentsMargins(0, 2, 0, 2);
            v->setSpacing(0);
            auto* line = new QHBoxLayout;
            line->addWidget(label(name, 12, grey));
            line->addStretch();
            line->addWidget(label(value, 16, white, 700));
            v->addLayout(line);
            v->addWidget(label(sub, 10, grey, 400, Qt::AlignRight | Qt::AlignVCenter));
            col->addWidget(b);
        };
        block(QStringLiteral("空き容量"), pct, sizes);
        // The note names the quality, as the time holds for that one alone.
        block(QStringLiteral("録画可能時間"), recordableTimeText(seconds),
              QualityConverter::toDisplayName(quality) + QStringLiteral("で録画した場合"));
    }
    // Two separate tests: the share of free space decides whether a warning appears, the
    // recordable time which one. 100 of 1000 GiB is low yet leaves hours, so it gets the milder
    // text.
    if (c.isLow()) {
        auto* warn = new QHBoxLayout;
        warn->setContentsMargins(0, 8, 0, 0);
        warn->addStretch();
        auto* icon = label(QStringLiteral("!"), int((tv ? 22 : 10) * r), theme.colorScheme.error,
                           700, Qt::AlignCenter);
        icon->setObjectName(QStringLiteral("lowSpaceIcon"));
        icon->setFixedSize(int((tv ? 28 : 12) * r), int((tv ? 28 : 12) * r));
        // The radius is half the icon's side (14 of 28, 6 of 12), which turns the border into a
        // circle.
        icon->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: %2px;")
                                .arg(theme.colorScheme.error.name())
                                .arg(int((tv ? 14 : 6) * r)));
        warn->addWidget(icon);
        auto* text =
            label(lowSpaceWarning(exact), int((tv ? 22 : 12) * r), theme.colorScheme.error);
        text->setObjectName(QStringLiteral("lowSpaceText"));
        warn->addWidget(text);
        col->addLayout(warn);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Screens lower than 422 get the smaller gap; without a screen the larger one is taken.
    const int gap = !screen || screen->geometry().height() >= 422 ? 32 : 12;
    col->addSpacing(gap);
    return box;
}

// Stands in for the cloud figures when there is no usable plan. The wording follows the quota, not
// the plan status: without one the store reads as "未契約" with the free plan offered, otherwise as
// "期限切れ" with the paid one.
QWidget* RemainingCapacitiesIndicator::_registrationSection(bool, double r) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("cloudRegistration"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(label(QStringLiteral("クラウドストレージ"), int(14 * r), argb(0xFFFFFFFF), 600));
    auto* row = new QHBoxLayout;
    const bool none = !_cloudCapacity;
    row->addWidget(label(none ? QStringLiteral("未契約") : QStringLiteral("期限切れ"), int(14 * r),
                         argb(0xFFA2A4AA)));
    row->addStretch();
    QPointer<RemainingCapacitiesIndicator> self(this);
    // The callback is made before the button it needs to know, so it gets a shared holder that is
    // filled afterwards. The guarded pointer inside turns null when the button is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* button = ui::commonButtonMini1(
        box, none ? QStringLiteral("無料プランをはじめる") : QStringLiteral("有料プランを登録する"),
        [self, holder] {
            // The dialog is closed before the page opens, so that it does not stay open over the
            // new page.
            if (*holder) closeDialogAround(*holder);
            if (self) self->_openPlanPage();
        });
    *holder = button;
    button->setObjectName(QStringLiteral("planButton"));
    row->addWidget(button);
    col->addLayout(row);
    const QScreen* screen = QGuiApplication::primaryScreen();
    col->addSpacing(!screen || screen->geometry().height() >= 422 ? 32 : 12);
    return box;
}

void RemainingCapacitiesIndicator::showRemainDialog() {
    if (!_device) return;
    // Read at each opening, so the times follow a quality changed since the last one.
    const DMS_X_SRS_QUALITY quality = getRecordQualityToSP();
    const bool tv = appEnv().isTv;
    const double r = ui::sizeRatio(this);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("remainDialogBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (_localCapacity) {
        col->addWidget(_capacitySection(QStringLiteral("内蔵 / 外付けストレージ"), *_localCapacity,
                                        quality, tv, r));
        col->addSpacing(int(48 * r));
    }
    // The figures appear when a quota is there and the plan is neither expired nor unsubscribed;
    // an unread plan status lets them through, as on the badge.
    if (!_cloudCapacity || _planStatus == CloudStoragePlanStatus::freePlanExpired ||
        _planStatus == CloudStoragePlanStatus::unsubscribed)
        col->addWidget(_registrationSection(tv, r));
    else
        col->addWidget(_capacitySection(QStringLiteral("クラウドストレージ"), *_cloudCapacity,
                                        quality, tv, r));
    col->addSpacing(int(48 * r));
    ui::DialogMessage1Options o;
    o.customWidth = _dialogWidth();
    o.closeButtonLabel = QStringLiteral("閉じる");
    o.buttonState = ui::CommonButtonState::control;
    (void)ui::dialogMessage1(this, body, QStringLiteral("ストレージ残り容量"), o);
}

// Reached when a round ended without storage and without an error. The television form has the
// text alone, the others also a button to the plan page.
void RemainingCapacitiesIndicator::showNoStorage() {
    if (!_device) return;
    const bool tv = appEnv().isTv;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("noStorageBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* text = label(
        QStringLiteral("外付けのハードディスクやSSDをつなげば、すぐに番組を録画できます。テレビチ"
                       "ューナーにUSBで接続してください。\n\nさらに、クラウドストレージをご契約い"
                       "ただくと、ケーブルでつなぐ必要もなく、容量も必要なときだけ契約できます。"),
        int((tv ? 22 : 12) * ui::sizeRatio(this)), argb(0xFFA2A4AA));
    // Without wrapping each paragraph would stay on one line and push the dialog's content wide.
    text->setWordWrap(true);
    col->addWidget(text);
    if (!tv) {
        QPointer<RemainingCapacitiesIndicator> self(this);
        auto holder = std::make_shared<QPointer<QWidget>>();
        auto* button =
            ui::commonButtonMini1(body, QStringLiteral("無料プランをはじめる"), [self, holder] {
                if (*holder) closeDialogAround(*holder);
                if (self) self->_openPlanPage();
            });
        *holder = button;
        button->setObjectName(QStringLiteral("planButton"));
        col->addSpacing(16);
        col->addWidget(button, 0, Qt::AlignHCenter);
    }
    ui::DialogMessage1Options o;
    o.customWidth = _dialogWidth();
    o.customButtonWidth = 480;
    o.closeButtonLabel = QStringLiteral("閉じる");
    o.buttonState = ui::CommonButtonState::control;
    (void)ui::dialogMessage1(this, body,
                             tv ? QStringLiteral("録画を楽しむために\nストレージを接続しよう")
                                : QStringLiteral("ストレージを接続して録画をはじめよう"),
                             o);
}

// Runs from a dialog button, by which time the scope may be gone, so that is checked before
// anything is read from it.
void RemainingCapacitiesIndicator::_openPlanPage() {
    if (!_device || _scope.isDisposed()) return;
    // Looked up from the badge, not from the button, whose dialog has just been closed.
    Navigator* nav = Navigator::of(this);
    if (nav == nullptr) return;
    const auto openers = _scope.read(reserveListOpenersProvider).value();
    // The registered opener gets the plan details and user id of the last round, which may be
    // unset; without an opener a plain page is shown.
    QWidget* page = openers.settingCloudStorage
                        ? openers.settingCloudStorage(_scope, *_device, _planInfo, _cloudUserId)
                        : plainCloudStoragePage();
    if (page == nullptr) return;
    QPointer<RemainingCapacitiesIndicator> self(this);
    nav->push(page)->whenPopped(this, [self](const QVariant&) {
        // The plan may have changed on that page, so a whole new round is read on return. The
        // badge itself can be gone by then, hence the guarded pointer.
        if (self) self->updateDrives();
    });
}

}  // namespace korvane::reservations
