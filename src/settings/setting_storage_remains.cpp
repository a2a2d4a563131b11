/*
 * Shows each store's remaining space with a usage bar and the time it can still record. The
 * capacities arrive ready from the caller; after the first frame the page itself fetches only the
 * recording quality and the month's download quota. _build draws the rows once before that and
 * again when the quota has answered, each time from the members. Two accessors read texts and bar
 * fills back from the live widgets and must skip rows that a rebuild has replaced.
 */
#include "settings/setting_storage_remains.h"

#include "core/providers.h"
#include "core/tuner_setting.h"
#include "reservations/record_helper.h"
#include "settings/storage_page_parts.h"
#include "tuner/grpc_request.h"
#include "ui/loading_indicator.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

// The used share of a store as a thin bar.
class UsageBar final : public QWidget {
  public:
    // Takes the used share as a fraction, 0 for empty and 1 for full. The height is fixed and the
    // width follows the layout.
    explicit UsageBar(double fill, QWidget* parent = nullptr) : QWidget(parent), _fill(fill) {
        setObjectName(QStringLiteral("usageBar"));
        setFixedHeight(ui::isTv() ? 12 : 8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] double fill() const { return _fill; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Half the height as radius gives the bar fully round ends.
        const double radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x43, 0x45, 0x4A));
        p.drawRoundedRect(r, radius, radius);
        // The track is already painted, so an empty store shows it without a coloured stub.
        if (_fill <= 0) return;
        p.setBrush(QColor(0x3D, 0x9B, 0xF5));
        // The cap keeps the coloured part inside the track: a fill of 1.2 is drawn at full width.
        p.drawRoundedRect(QRectF(r.x(), r.y(), r.width() * std::min(1.0, _fill), r.height()),
                          radius, radius);
    }

  private:
    double _fill;
};

ui::TextLook look(double px, QFont::Weight weight, QColor color) {
    return storageTextLook(px, weight, color);
}

// A right-hand figure: one line, never squeezed into wrapping by the title beside it.
ui::TextView* figure(const QString& text, const ui::TextLook& l) {
    auto* view = new ui::TextView(text, l);
    view->setSingleLine(true);
    view->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Room for the text at its design size, which the TV edition only scales down from.
    view->setMinimumWidth(QFontMetrics(l.font).horizontalAdvance(text) + 8);
    view->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return view;
}

}  // namespace

SettingStorageRemains::SettingStorageRemains(SettingsEnvPtr env,
                                             std::optional<RemainingCapacity> internal,
                                             std::optional<RemainingCapacity> external,
                                             std::optional<RemainingCapacity> cloud,
                                             DiscoveredDevice tuner, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("ストレージの残り容量"), parent),
      _internal(internal),
      _external(external),
      _cloud(cloud),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("SettingStorageRemains"));
    // This way out leaves _content and _rows null and sends no quota request; _build and the
    // accessors check for that.
    if (!_internal && !_external && !_cloud) {
        setBody(noStorageInvitation());
        followStorageTextScale(this);
        return;
    }
    _content = new QWidget;
    _rows = new QVBoxLayout(_content);
    const int side = ui::isTv() ? 32 : 16;
    _rows->setContentsMargins(side, 8, side, 24);
    _rows->setSpacing(ui::isTv() ? 10 : 6);
    QScrollArea* scroll = storageScrollArea(_content);
    // On TV the remote scrolls the page: it has nothing else to focus.
    scroll->setFocusPolicy(ui::isTv() ? Qt::StrongFocus : Qt::NoFocus);
    setBody(scroll);
    // The first pass shows the known capacities at once, with a spinner where the playback time
    // will stand.
    _build();
    followStorageTextScale(this);

    QPointer<SettingStorageRemains> self(this);
    afterFirstFrame([self] {
        if (!self || !self->isShown()) return;
        // Changes nothing on screen yet; the new quality shows with the rebuild after the quota's
        // answer.
        self->_quality = reservations::getRecordQualityToSP();
        self->_downloadLoaded = false;
        callXKrcX_GetCloudStorageDownloadQuota(krWebUrlWithPort(self->_tuner), self->reader())
            .then(self.data(),
                  [self](const dovur::v1::XKrcX_GetCloudStorageDownloadQuota& q) {
                      if (!self->isShown()) return;
                      // Subtracts only when something is left, so the result cannot drop below
                      // zero: a total of 50 with 60 used gives 0.
                      if (q.resultcode() == 0)
                          self->_downloadRemaining =
                              q.total() > q.used() ? static_cast<qint64>(q.total() - q.used()) : 0;
                      // Set whatever the result code says, so that the spinner gives way to a
                      // figure.
                      self->_downloadLoaded = true;
                      self->_build();
                  })
            .onError([](std::exception_ptr) {});
    });
}

// Empties the layout and fills it again, so it can run any number of times.
void SettingStorageRemains::_build() {
    if (_rows == nullptr) return;
    // takeAt hands over the item, which must be deleted here, while its widget belongs to _content
    // and goes through deleteLater. Until the event loop runs, the old rows are therefore still
    // children of _content though no longer in the layout. The closing stretch has no widget.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (item->widget() != nullptr) item->widget()->deleteLater();
        delete item;
    }
    if (_internal) _storageRow(QStringLiteral("内蔵ハードディスク"), *_internal);
    if (_external) _storageRow(QStringLiteral("外付けハードディスク"), *_external);
    // Until the setting has been read, times are computed for the middle quality.
    const dovur::v1::DMS_X_SRS_QUALITY quality =
        _quality.value_or(dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES);
    if (_internal || _external) {
        // Both disks share one time row, and a missing disk adds nothing: 500 GiB internal and 250
        // GiB external give the time for 750 GiB.
        const double gib =
            (_internal ? _internal->remainGiB : 0) + (_external ? _external->remainGiB : 0);
        _remainTime(recordableSeconds(gib, quality), QStringLiteral("録画可能時間"), std::nullopt);
    }
    if (_cloud) {
        _storageRow(QStringLiteral("クラウドストレージ"), *_cloud);
        _remainTime(recordableSeconds(_cloud->remainGiB, quality), QStringLiteral("録画可能時間"),
                    std::nullopt);
        // An empty value stands for "still loading" and becomes a spinner. The playback time is
        // always labelled with the high quality, whatever quality is set for recording.
        _remainTime(_downloadLoaded ? std::optional<double>(playbackSeconds(_downloadRemaining))
                                    : std::nullopt,
                    QStringLiteral("今月の残り再生時間"), dovur::v1::DMS_X_SRS_QUALITY_TC_HI_RES);
    }
    _rows->addStretch();
    // The rebuilt widgets start at their design size, so the scale has to be applied after each
    // pass.
    applyStorageTextScale(_content, ratio());
}

void SettingStorageRemains::_storageRow(const QString& name, const RemainingCapacity& c) {
    const bool tv = ui::isTv();
    const QColor white(0xEC, 0xED, 0xEE);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("storageRow"));
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, tv ? 24 : 16, 0, 0);
    v->setSpacing(tv ? 10 : 6);
    auto* top = new QHBoxLayout;
    top->addWidget(new ui::TextView(name, look(tv ? 30 : 15, QFont::Bold, white)), 1);
    top->addWidget(
        figure(QStringLiteral("残り%1%").arg(c.percent()), look(tv ? 30 : 15, QFont::Bold, white)));
    v->addLayout(top);
    // percent() is the share left, whereas the bar shows the share used: 30 percent left gives a
    // fill of 0.7.
    v->addWidget(new UsageBar((100 - c.percent()) / 100.0));
    auto* sizes = new ui::TextView(usedOfTotalText(c),
                                   look(tv ? 24 : 12, QFont::Normal, QColor(0xA2, 0xA4, 0xAA)));
    sizes->setAlignment(Qt::AlignRight | Qt::AlignTop);
    v->addWidget(sizes);
    _rows->addWidget(row);
}

// Empty seconds put a spinner in place of the figure. An empty quality means the recording
// setting, with the same fallback as in _build, so the note names the quality the time was
// computed for.
void SettingStorageRemains::_remainTime(std::optional<double> seconds, const QString& title,
                                        std::optional<dovur::v1::DMS_X_SRS_QUALITY> quality) {
    const bool tv = ui::isTv();
    const QColor white(0xEC, 0xED, 0xEE);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("remainTimeRow"));
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, tv ? 16 : 10, 0, 0);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(new ui::TextView(title, look(tv ? 28 : 14, QFont::Normal, white)), 1);
    if (seconds) {
        top->addWidget(figure(remainTimeText(seconds), look(tv ? 30 : 15, QFont::Bold, white)));
    } else {
        top->addWidget(new ui::Spinner(tv ? 24 : 16, 2, white));
    }
    v->addLayout(top);
    const dovur::v1::DMS_X_SRS_QUALITY q =
        quality.value_or(_quality.value_or(dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES));
    auto* note =
        new ui::TextView(QualityConverter::toDisplayName(q) + QStringLiteral("で録画した場合"),
                         look(tv ? 22 : 11, QFont::Normal, QColor(0xA2, 0xA4, 0xAA)));
    note->setAlignment(Qt::AlignRight | Qt::AlignTop);
    v->addWidget(note);
    _rows->addWidget(row);
}

// Collects the visible texts depth first, with "…" for a spinner. Without any store there is no
// _content, and the walk starts at the page body with its invitation.
QStringList SettingStorageRemains::texts() const {
    QStringList out;
    const QWidget* root = _content != nullptr ? _content : body();
    if (root == nullptr) return out;
    // In layout order, skipping the rows already replaced.
    std::function<void(const QWidget*)> walk = [&](const QWidget* w) {
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child == nullptr) continue;
            // Applies to direct children of _content only; skipping a replaced row also skips
            // everything inside it.
            if (child->parent() == _content && _rows != nullptr && _rows->indexOf(child) < 0)
                continue;
            if (auto* t = qobject_cast<ui::TextView*>(child))
                out << t->text();
            else if (qobject_cast<ui::Spinner*>(child))
                out << QStringLiteral("…");
            walk(child);
        }
    };
    walk(root);
    return out;
}

// One fill per storage row, top to bottom; the time rows have no bar and add nothing.
QList<double> SettingStorageRemains::barFills() const {
    QList<double> out;
    if (_content == nullptr) return out;
    for (QObject* o : _content->children()) {
        auto* row = qobject_cast<QWidget*>(o);
        if (row == nullptr || _rows->indexOf(row) < 0) continue;
        // Found by object name because UsageBar has no Q_OBJECT macro for qobject_cast to use. The
        // cast relies on no other widget in these rows carrying that name.
        for (auto* bar : row->findChildren<QWidget*>(QStringLiteral("usageBar")))
            out << static_cast<UsageBar*>(bar)->fill();
    }
    return out;
}

}  // namespace korvane::settings
