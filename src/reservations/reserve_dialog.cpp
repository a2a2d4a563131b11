/*
 * Builds the modal dialog that registers a new reservation or edits a stored one, and answers its
 * caller through a future. showReserveRegisterDialog puts a panel in an overlay and queues the
 * loading, which asks for the tuner's storage state first and the cloud plan second; registration
 * stays disabled until both steps are over. The user's choices live in the panel's fields, and
 * _redraw copies them into the shared reservation item, then refreshes the rows, warnings and
 * register button from them. A press runs the checks for a new reservation, sends the item to the
 * tuner, refreshes the list and reports overlaps. The answer is true after storing or deleting,
 * false after cancelling or a failure that ends the dialog, and empty when the overlay closes
 * without either.
 */
#include "reservations/reserve_dialog.h"

#include "app/assets.h"
#include "app/themes.h"
#include "core/err_message.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_notices.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/recordings/content_helper.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/dazovare_helper.h"
#include "vendor/program_likes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include "reservations/svg_icon.h"

#include <array>
#include <cmath>

namespace korvane::reservations {

using namespace dovur::v1;
using vendor::CloudStoragePlanStatus;

namespace {

using StorageState = CdPropertyTunerInfoStorageState;

// QColor::fromRgba reads the value as alpha, red, green, blue, so the leading FF is full opacity
// and the red itself is FF5A5A.
const QColor kDeleteRed = QColor::fromRgba(0xFFFF5A5A);

// Pairs the value sent to the tuner with the label shown for it, so that the two cannot drift
// apart by position.
struct QualityChoice {
    DMS_X_SRS_QUALITY quality;
    const char* label;
};
// The position here is both the quality selector's row and the value of _qualityIndex. The
// selector's callback tests for i < 3 and _redraw uses row 3 for a stored quality outside this
// table, so those numbers have to change with the table's length.
constexpr std::array<QualityChoice, 3> kQualities{{
    {DMS_X_SRS_QUALITY_TC_HI_RES, "プレミアム"},
    {DMS_X_SRS_QUALITY_TC_MID_RES, "スタンダード"},
    {DMS_X_SRS_QUALITY_TC_LOW_RES, "ライト"},
}};

// QDate counts Monday as 1 and Sunday as 7, hence the minus one: a Wednesday is 3 and reads
// letters[2]. The date has to be valid, because an invalid one has day 0 and would index before
// the array.
QString weekdayLetterMondayFirst(const QDate& d) {
    static const char* letters[] = {"月", "火", "水", "木", "金", "土", "日"};
    return QString::fromUtf8(letters[d.dayOfWeek() - 1]);
}

// The estimate in MiB of a quality over `seconds`.
double estimateSizeMiBExact(DMS_X_SRS_QUALITY quality, qint64 seconds) {
    // A quality without a case below, such as DR, keeps this starting rate and so gets the same
    // estimate as the middle quality.
    double rate = 5;
    switch (quality) {
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            rate = 7;
            break;
        case DMS_X_SRS_QUALITY_TC_MID_RES:
            rate = 5;
            break;
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            rate = 3;
            break;
        case DMS_X_SRS_QUALITY_TC_LOW_2_RES:
            rate = 2;
            break;
        case DMS_X_SRS_QUALITY_TC_LOW_3_RES:
            rate = 1.7;
            break;
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            rate = 1.5;
            break;
        default:
            break;
    }
    // The factor equals 1,000,000 / 8 / 1,048,576, so the rates count as megabits per second and
    // the result as MiB. One hour at rate 5 gives 5 * 3600 * 0.1192..., about 2145.77 MiB.
    return rate * static_cast<double>(seconds) * 0.11920928955078125;
}

// The switch to GB comes strictly above 1024: exactly 1024 prints "1024MB", while 2145.77 prints
// "2.10GB". Below that the figure is rounded to a whole number, so an estimate under half a MiB
// prints "0MB".
QString estimateAndFormatSize(double mib) {
    if (mib > 1024) return QString::number(mib / 1024.0, 'f', 2) + QStringLiteral("GB");
    return QString::number(std::llround(mib)) + QStringLiteral("MB");
}

// Holds the replacement clock in a function-local static and hands out a reference, so
// setReserveDialogClockForTests can assign to it. An empty function means that nowUtc reads the
// system clock.
std::function<QDateTime()>& dialogClock() {
    static std::function<QDateTime()> clock;
    return clock;
}
QDateTime nowUtc() { return dialogClock() ? dialogClock()() : QDateTime::currentDateTimeUtc(); }

// A plain page over the window, until the reservation list has its own screen.
class PlainListPage final : public QWidget {
  public:
    // The page is a child of the window and takes its whole rectangle. A child does not follow its
    // parent's size by itself, so the page also installs itself as the window's event filter and
    // adjusts in eventFilter.
    explicit PlainListPage(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("plainReserveListPage"));
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, MyAppTheme::mainBackColor(defaultTheme()));
        setPalette(p);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        ui::CommonButtonOptions cancel;
        cancel.state = ui::CommonButtonState::cancel;
        auto* back = ui::commonButton(
            this, QStringLiteral("戻る"), [this] { close(); }, cancel);
        back->setObjectName(QStringLiteral("plainReserveListBack"));
        ui::TextLook look;
        look.font = ui::styleFont(defaultTheme().textTheme.bodyMedium, 20, 600);
        look.color = MyAppTheme::colorBTWhite(defaultTheme());
        auto* title = new ui::TextView(QStringLiteral("予約一覧"), look, this);
        title->setSingleLine(true);
        column->addWidget(back, 0, Qt::AlignLeft);
        column->addSpacing(16);
        column->addWidget(title);
        column->addStretch(1);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    // Resolves when the page is closed through closeEvent, which the back button, Escape and the
    // Back key all reach by calling close().
    Future<void> done() const { return _closed.future(); }

  protected:
    // The waiting caller is told first, then deletion is left to the event loop. Closing can start
    // in the click of the back button, a child of this page, or in the page's own key handler, and
    // deleting at once would destroy objects whose code is still running.
    void closeEvent(QCloseEvent* e) override {
        _closed.resolve();
        QWidget::closeEvent(e);
        deleteLater();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // Returning false lets the window handle the resize as usual; the filter merely watches it.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

  private:
    Promise<void> _closed;
};

// Without a widget to open above, the future is ready at once, so a chain waiting for the page
// goes on instead of hanging. Otherwise it resolves when the page closes. The page is raised and
// focused so that it lies over its siblings in the window and receives Escape.
Future<void> openPlainListPage(QWidget* above) {
    QWidget* window = above ? above->window() : nullptr;
    if (!window) return makeReadyFuture();
    auto* page = new PlainListPage(window);
    page->show();
    page->raise();
    page->setFocus();
    return page->done();
}

// A text in the dialog's look.
ui::TextView* text(QWidget* parent, const QString& s, double size, int weight, QColor colour,
                   const char* name = nullptr) {
    // A name is set just for texts that are given one. An invalid colour may be passed as well:
    // the selector's face does that to leave its label without a colour of its own.
    ui::TextLook look;
    look.font = ui::styleFont(defaultTheme().textTheme.bodyMedium, size, weight);
    look.color = colour;
    auto* t = new ui::TextView(s, look, parent);
    if (name) t->setObjectName(QString::fromLatin1(name));
    return t;
}

// One row of the choices menu: a check mark on the chosen one, then the label.
QWidget* choiceRow(const QString& label, bool chosen, int height) {
    // The row is made without a parent, so whoever asks for it has to take it over.
    auto* holder = new QWidget;
    holder->setFixedHeight(height);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(8);
    auto* check = new SvgIcon(QStringLiteral("icons/icon_check.svg"), holder);
    check->setFixedSize(18, 18);
    check->setVisible(chosen);
    auto* keep = new QWidget(holder);
    keep->setFixedSize(18, 18);
    keep->setVisible(!chosen);
    row->addWidget(check);
    row->addWidget(keep);
    auto* t =
        text(holder, label, ui::isTv() ? 24 : 14, 500, MyAppTheme::colorBTWhite(defaultTheme()));
    t->setSingleLine(true);
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(t, 1);
    return holder;
}

}  // namespace

// Replaces the time used by the check for a programme about to end. Passing an empty function
// brings the system clock back; the setting is shared by all dialogs of the process.
void setReserveDialogClockForTests(std::function<QDateTime()> clock) {
    dialogClock() = std::move(clock);
}

// One bit per weekday with Sunday lowest: the modulo turns Qt's Sunday, 7, into 0. Sunday gives 1,
// Monday 2, Wednesday 8 and Saturday 64. Monday to Friday therefore add up to 62, Monday to
// Saturday to 126 and the whole week to 127, the masks used by the repeat choices.
std::uint32_t repeatFlagFromDate(const QDate& date) { return 1u << (date.dayOfWeek() % 7); }

// Writes the date, the weekday and the start and end times. The Japanese clock fields are put into
// a UTC value before the duration is added, so the sum is plain arithmetic that no daylight saving
// rule of the machine can shift.
QString formatJpRange(const QDateTime& programStart, qint64 durationSec) {
    // Japan's calendar fields of the instant, whatever zone the value or the machine has.
    const QDateTime japan = KorvaneConverter::toJapanWallClock(programStart);
    const QDate d = japan.date();
    const QTime t = japan.time();
    const QDateTime wall(d, QTime(t.hour(), t.minute(), t.second()), QTimeZone::utc());
    const QDateTime end = wall.addSecs(durationSec);
    auto hm = [](const QTime& x) {
        return QStringLiteral("%1:%2")
            .arg(x.hour(), 2, 10, QLatin1Char('0'))
            .arg(x.minute(), 2, 10, QLatin1Char('0'));
    };
    // An end at midnight of a later day is written as 24:00 of the starting day: 23:30 plus 1800
    // seconds gives "23:30 - 24:00". One that runs past midnight keeps its clock time, so 23:00
    // plus 5400 seconds ends at "00:30". The day comparison leaves "00:00" for a zero duration at
    // midnight.
    const QString endText =
        end.date().day() != d.day() && end.time().hour() == 0 && end.time().minute() == 0
            ? QStringLiteral("24:00")
            : hm(end.time());
    return QStringLiteral("%1/%2/%3(%4) %5 - %6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(weekdayLetterMondayFirst(d), hm(t), endText);
}

// --- the dialog ---------------------------------------------------------------------------

namespace {

// What the caller hands over for one dialog. The item is held by pointer and written in place on
// each redraw, not just on registration, so whoever shares it sees the choices change while the
// dialog is open.
struct DialogArgs {
    QString tunerUrl;
    ScheduleRef ref;
    ReservationItemPtr item;
    QString title;
    QDateTime programStart;
    // Feeds the displayed range and the size estimate. The check for a programme about to end does
    // not use it; it takes the start and duration from the item.
    qint64 durationSec = 0;
    QString channelNumber;
    QString channelName;
    // Without it no plan is requested, and _validCloudAccount stays false whatever the plan status
    // holds.
    bool isCloudRegistered = false;
    bool isEdit = false;
};

// A selector: the chosen label with a drop-down arrow; its menu lists every label with a
// check mark on the chosen one.
class Selector final : public QWidget {
  public:
    // The callback receives the row's index in the labels last presented. The button is not made
    // here but in present, as its contents depend on the labels.
    Selector(QString name, std::function<void(int)> onChosen, QWidget* parent)
        : QWidget(parent), _onChosen(std::move(onChosen)) {
        setObjectName(name);
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Rebuilds the button for new contents, and returns early when labels, choice and width are
    // unchanged, so a redraw caused by something else leaves an open menu and the focus alone. The
    // item height is not part of that comparison; the panel sets it once, when it is built.
    void present(const QStringList& labels, int chosen, int width, int itemHeight) {
        if (labels == _labels && chosen == _chosen && width == _width && _button) return;
        _width = width;
        _labels = labels;
        _chosen = chosen;
        if (_button) {
            // Out of the tree at once, gone at the next turn of the loop.
            _button->close();
            _button->hide();
            _button->setParent(nullptr);
            _button->deleteLater();
        }
        ui::CustomMenuAnchorButton::Params p;
        p.menuWidth = width;
        p.itemHeight = itemHeight;
        p.count = static_cast<int>(labels.size());
        // The labels, the choice and the height are captured by value, so a row built later, when
        // the menu opens, matches the button it belongs to even if the selector's fields have
        // moved on.
        p.itemBuilder = [labels, chosen, itemHeight](int i) {
            return choiceRow(labels.value(i), i == chosen, itemHeight);
        };
        QPointer<Selector> self(this);
        // Choosing makes the panel redraw, which calls present and discards the very button whose
        // menu is reporting here. The guarded pointer and the timer's context also drop the choice
        // if the selector disappears in the meantime.
        p.onSelected = [self](int i) {
            // The menu is still unwinding: choose after it.
            QTimer::singleShot(0, self, [self, i] {
                if (self && self->_onChosen) self->_onChosen(i);
            });
        };
        auto* face = new QWidget;
        auto* row = new QHBoxLayout(face);
        row->setContentsMargins(12, 0, 8, 0);
        // Label and arrow in the face's own colour, which turns dark on the TV's light focus.
        auto* label = text(face, labels.value(chosen), ui::isTv() ? 24 : 14, 500, QColor(),
                           "selectorFaceText");
        label->setSingleLine(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(label, 1);
        auto* arrow =
            new ui::IconView(QStringLiteral("assets/icons/icon_arrow_drop_down.svg"), 20, {}, face);
        // Without this the arrow would be the target of presses that are meant for the button
        // behind it.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        arrow->setFixedSize(20, 20);
        row->addWidget(arrow);
        p.content = face;
        p.autofocusIndex = chosen;
        _button = new ui::CustomMenuAnchorButton(p, this);
        _button->setFixedSize(width, itemHeight);
        layout()->addWidget(_button);
        _button->show();
        setFixedSize(width, itemHeight);
    }
    [[nodiscard]] ui::CustomMenuAnchorButton* button() const { return _button; }
    // Gives an empty string before the first present, because value(-1) on a list returns a
    // default entry instead of failing.
    [[nodiscard]] QString chosenLabel() const { return _labels.value(_chosen); }
    [[nodiscard]] const QStringList& labels() const { return _labels; }

  private:
    std::function<void(int)> _onChosen;
    QStringList _labels;
    int _chosen = -1;
    int _width = -1;
    // Guarded, because the button is deleted later by the event loop; a null pointer makes present
    // build a new one even for unchanged labels.
    QPointer<ui::CustomMenuAnchorButton> _button;
};

// Holds the dialog's whole state and its actions. Changes follow one pattern: set the fields, then
// call _redraw, which derives visibility, texts and the enabled state from them. Callbacks that
// may run after closing hold a QPointer to the panel and test it first, since the tuner, the cloud
// service or a notice can answer when the panel is gone.
class ReserveDialogPanel final : public ui::DialogPanel {
  public:
    ReserveDialogPanel(DialogArgs args, Promise<std::optional<bool>> result)
        : _args(std::move(args)), _result(std::move(result)) {
        setObjectName(QStringLiteral("reserveDialog"));
        const X_ScheduledRecordingItem& item = *_args.item;
        // Opening: the choices come from the item. A stored value outside the choices is
        // kept as an extra chosen entry and sent unchanged unless the user changes it.
        _useCloudStorage = item.usecloudstorage() == 1;
        _qualityIndex = -1;
        for (int i = 0; i < static_cast<int>(kQualities.size()); ++i)
            if (kQualities[i].quality == item.quality()) _qualityIndex = i;
        // An index of -1 stands for the stored value, which _quality then returns unchanged. The
        // low-rate qualities and DR end up here, as kQualities does not list them.
        if (_qualityIndex < 0) _storedQuality = item.quality();
        const QDate startDay =
            QDateTime::fromSecsSinceEpoch(item.starttime().seconds(), QTimeZone::utc()).date();
        // The order has to match the labels in _redraw: once, daily, weekly, Monday to Friday,
        // Monday to Saturday. The weekly mask is that of the start's weekday, for example 8 for a
        // Wednesday. A stored mask of 2 on such a reservation matches none of the five and is kept
        // as the stored value instead.
        _repeatValues = {0u, 127u, repeatFlagFromDate(startDay), 62u, 126u};
        _repeatIndex = -1;
        for (int i = 0; i < _repeatValues.size(); ++i)
            if (_repeatValues[i] == item.repeat()) {
                _repeatIndex = i;
                break;
            }
        if (_repeatIndex < 0) _storedRepeat = item.repeat();
        // The widgets have to exist before _redraw fills them. At this point nothing is loaded and
        // no overlay is set, so the first pass builds a disabled register button, hides the
        // storage row and skips the overlay's layout.
        _build();
        _redraw();
    }

    // On TV 1200 design units are scaled to the screen, on the desktop the width is a fixed 420;
    // both are capped at the screen's width.
    double panelWidth(QSize screen) const override {
        const double w = ui::isTv() ? 1200.0 * ui::widthRatio(QSizeF(screen), true) : 420.0;
        return std::min(w, static_cast<double>(screen.width()));
    }
    void applyMetrics(QSize screen) override {
        setCornerRadius(12);
        if (!ui::isTv()) return;
        // The choices and the buttons span the panel (less its margins) at every size.
        const int content = static_cast<int>(panelWidth(screen)) - 48;
        // Stops when the width is unchanged. The new width is stored before _redraw asks the
        // overlay for a layout, so if that layout leads back here for the same screen, the call
        // ends at this test instead of going round again.
        if (content <= 0 || content == _selectorWidth) return;
        _selectorWidth = content;
        const bool edit = _args.isEdit;
        const double r = ui::sizeRatio(static_cast<double>(screen.width()));
        // The room left for cancel and register: 12 for the gap between them and, when editing,
        // the delete button's 144 design units plus another gap of 12. With a content width of
        // 1152 and a ratio of 1, editing leaves 984, or 492 for each; registering leaves 1140, or
        // 570 for each. Dividing by the ratio turns pixels back into design units.
        const double row = content - 12 - (edit ? 144 * r + 12 : 0);
        for (ui::CommonButton* b : {_cancel.data(), _register.data()})
            if (b) b->setSizedWidth(row / 2 / r);
        // Kept because _makeRegisterButton replaces the register button whenever its enabled state
        // changes, and the new one needs the same width.
        _buttonWidth = row / 2 / r;
        _redraw();
    }

    // Has to be set before the overlay is opened: _redraw asks it for a layout, notices are opened
    // on it and finish closes it.
    void setOverlay(ui::DialogOverlay* overlay) { _overlay = overlay; }

    // The loading task, right after the first build.
    void startLoading() {
        // Runs the tuner request, the plan request and the final redraw strictly one after
        // another. A tuner answer with an error code still leads on to the plan, but a call that
        // throws skips the rest: _loaded stays false and the register button stays disabled, while
        // cancelling remains possible.
        QPointer<ReserveDialogPanel> self(this);
        callCdsGetTunerInfoProperty(_args.tunerUrl, _args.ref.reader, UiContext(this))
            .then(self,
                  [self](const CdsGetTunerInfoProperty& r) -> Future<void> {
                      // Only an answer of the tuner is kept: a failed call means "unknown".
                      if (r.resultcode() == 0) self->_setTunerInfo(r, true);
                      return self->_loadPlan();
                  })
            .then(self,
                  [self] {
                      self->_loaded = true;
                      self->setProperty("loaded", true);
                      // The options depend on the slots and on the plan, so they are built after
                      // both are known and before _redraw, which reads them.
                      self->_buildStorageOptions();
                      self->_redraw();
                  })
            .onError([](std::exception_ptr e) {
                // A cancelled future is passed over in silence; any other standard exception is
                // logged.
                try {
                    if (e) std::rethrow_exception(e);
                } catch (const FutureCancelled&) {
                } catch (const std::exception& ex) {
                    Logger::e(
                        QStringLiteral("loading failed: %1").arg(QString::fromUtf8(ex.what())),
                        QStringLiteral("reservation"));
                }
            });
    }

    // The answer goes out before the overlay is closed, because the overlay's closed signal
    // resolves the same promise with no answer.
    void finish(std::optional<bool> answer) {
        _result.resolve(answer);
        if (_overlay) _overlay->close();
    }

  private:
    // --- state ------------------------------------------------------------------------------

    [[nodiscard]] bool _validCloudAccount() const {
        // False until _loadPlan has finished, since the plan status starts as unsubscribed. Being
        // registered is not enough without a free or paid plan.
        return _args.isCloudRegistered && (_planStatus == CloudStoragePlanStatus::freePlan ||
                                           _planStatus == CloudStoragePlanStatus::paidPlan);
    }
    // Slots 0 and 1 are the tuner's disks and slot 2 is the cloud. A missing answer or a list too
    // short for the slot gives nothing, which is different from any real state.
    [[nodiscard]] std::optional<StorageState> _slot(int i) const {
        if (!_tunerInfo) return std::nullopt;
        const auto& states = _tunerInfo->property().krstoragestate();
        if (i >= states.size()) return std::nullopt;
        return static_cast<StorageState>(states.Get(i));
    }
    // An unknown slot matches no state, so a failed tuner request makes a disk neither ready nor
    // unconnected, and no storage warning is shown for it.
    [[nodiscard]] bool _slotIs(int i, StorageState s) const {
        const auto v = _slot(i);
        return v && *v == s;
    }
    // Slot 1 being present means that slot 0 is present as well, since the list has no gaps.
    [[nodiscard]] bool _diskKnown() const { return _slot(1).has_value(); }
    [[nodiscard]] bool _cloudKnown() const { return _slot(2).has_value(); }
    // For the disks both slots have to be unconnected, so one connected disk is enough to record
    // to. An edit never counts as unconnected: its reservation already exists.
    [[nodiscard]] bool _isStorageUnconnected() const {
        if (_args.isEdit) return false;
        if (_useCloudStorage)
            return _cloudKnown() && _slotIs(2, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED);
        return _diskKnown() && _slotIs(0, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED) &&
               _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED);
    }
    // For the disks slot 1 alone decides, the same slot that leads to the format offer in
    // _register_.
    [[nodiscard]] bool _isStorageUninitialized() const {
        if (_args.isEdit) return false;
        return _useCloudStorage ? _slotIs(2, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED)
                                : _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED);
    }
    // A disk in slot 1 that needs formatting keeps the button enabled on purpose: pressing it is
    // the way into _formatFlow. A valid cloud account is enough by itself, whatever the disks
    // report. While a registration is running the result is false, which blocks a second press.
    [[nodiscard]] bool _canRegistReservation() const {
        if (!_loaded || _registering) return false;
        return _slotIs(0, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) ||
               _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) ||
               _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED) ||
               _validCloudAccount();
    }
    [[nodiscard]] DMS_X_SRS_QUALITY _quality() const {
        return _qualityIndex >= 0 ? kQualities[_qualityIndex].quality : _storedQuality;
    }
    [[nodiscard]] std::uint32_t _repeat() const {
        return _repeatIndex >= 0 ? _repeatValues[_repeatIndex] : _storedRepeat;
    }
    // The free GiB of the chosen storage, or none while no figure of it is known.
    [[nodiscard]] std::optional<double> _remainingGiB() const {
        // The cloud has one figure. The disks are added up, with an unknown one counted as 0: 120
        // GiB and an unknown disk give 120. Negative figures count as 0, and if neither disk is
        // known there is no result, so the dialog shows no invented number.
        if (_useCloudStorage) {
            if (!_free[2]) return std::nullopt;
            return std::max(0.0, *_free[2]);
        }
        if (!_free[0] && !_free[1]) return std::nullopt;
        return std::max(0.0, _free[0].value_or(0)) + std::max(0.0, _free[1].value_or(0));
    }
    [[nodiscard]] double _estimatedMiB() const {
        return estimateSizeMiBExact(_quality(), _args.durationSec);
    }
    // Unknown free space is never called insufficient. With 2 GiB free, 2048 MiB are compared with
    // the estimate, so an hour at the middle quality, about 2145.77 MiB, does not fit.
    [[nodiscard]] bool _insufficient() const {
        const auto free = _remainingGiB();
        return free && *free * 1024.0 < _estimatedMiB();
    }

    // Replaces the whole tuner answer, but takes free space from the first two slots only when
    // allSlots is false. The refresh after formatting uses that, so the cloud figure read while
    // loading is kept.
    void _setTunerInfo(const CdsGetTunerInfoProperty& r, bool allSlots) {
        _tunerInfo = r;
        const auto& states = r.property().krstoragestate();
        const auto& freeTexts = r.property().krstoragefree();
        // Bounded by both lists, since the states and the free figures may differ in length, and
        // by the three entries of _free.
        const int slotCount = std::min({states.size(), freeTexts.size(), allSlots ? 3 : 2});
        for (int i = 0; i < slotCount; ++i) {
            // A slot that is not ready is passed over and keeps its earlier figure, which is none
            // at first. For a ready one the text counts MiB, so "512000" becomes 500 GiB.
            if (states.Get(i) != CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) continue;
            bool ok = false;
            const qlonglong mib =
                QString::fromStdString(freeTexts.Get(i)).trimmed().toLongLong(&ok);
            // A figure the tuner did not write as a number is not known; it is not 0 GB.
            _free[i] = ok ? std::optional<double>(static_cast<double>(mib) / 1024.0) : std::nullopt;
        }
    }

    // Finds out whether the account may record to the cloud. Without a registered account no
    // request is made and the plan status stays unsubscribed; a reservation still marked for the
    // cloud is then moved to the disks by _buildStorageOptions.
    Future<void> _loadPlan() {
        if (!_args.isCloudRegistered) return makeReadyFuture();
        const auto uid = _args.ref.scope->read(dovCloudUserIdProvider).value().value_or(QString());
        QPointer<ReserveDialogPanel> self(this);
        return vendor::CloudRecordApiClient::shared()
            .requestCloudStorageFreePlanInfo(uid)
            .then(self,
                  [self, uid](const QJsonObject& info) {
                      self->_planStatus = vendor::parsePlanStatus(uid, info);
                      if (self->_args.isEdit && !self->_validCloudAccount())
                          self->_useCloudStorage = false;
                  })
            .onError([self](std::exception_ptr e) {
                // A plan the cloud service does not tell is no valid plan: the dialog still
                // finishes loading and records to the tuner's disks.
                try {
                    if (e) std::rethrow_exception(e);
                } catch (const FutureCancelled&) {
                    // A cancellation is passed on instead of being treated as a missing plan, so
                    // the steps that would finish loading do not run; the handler in startLoading
                    // takes it without logging.
                    throw;
                } catch (const std::exception& ex) {
                    Logger::e(
                        QStringLiteral("cloud plan unknown: %1").arg(QString::fromUtf8(ex.what())),
                        QStringLiteral("reservation"));
                }
                // The plan status keeps its starting value here, so the account counts as invalid
                // and an edited reservation falls back to the disks.
                if (self && self->_args.isEdit) self->_useCloudStorage = false;
            });
    }

    // Lists the places to record to as label and cloud flag, then checks the current choice
    // against them. A new reservation gets a list just with a valid cloud account, as there is
    // nothing to choose otherwise.
    void _buildStorageOptions() {
        // The item still carries the cloud flag written by the last _redraw, even if _loadPlan has
        // just cleared _useCloudStorage. An edited cloud reservation therefore still gets a list
        // here; running _redraw first would lose that.
        const bool show = _args.isEdit
                              ? (_args.item->usecloudstorage() == 1 || _validCloudAccount())
                              : _validCloudAccount();
        _storageOptions.clear();
        if (show) {
            const bool bothUnconnected =
                _slotIs(0, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED) &&
                _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED);
            // The disk entry is left out when both slots are known to be unconnected. If the slots
            // are unknown it stays, because _slotIs is then false.
            if (!bothUnconnected)
                _storageOptions.push_back({QStringLiteral("ハードディスク(HDD/SSD)"), false});
            if (_validCloudAccount()) _storageOptions.push_back({QStringLiteral("クラウド"), true});
        }
        if (_useCloudStorage) {
            int found = -1;
            for (int i = 0; i < _storageOptions.size(); ++i)
                if (_storageOptions[i].second) found = i;
            if (found >= 0) {
                _storageIndex = found;
            } else {
                // No cloud to record to: the reservation goes to the disks, and the dialog
                // shows that it does.
                Logger::e(QStringLiteral("can not find cloud storage from storag options"),
                          QStringLiteral("reservation"));
                _useCloudStorage = false;
                _storageFellBack = true;
                _storageIndex = 0;
            }
        }
    }

    // Copies the choices into the shared item. A stored quality or repeat mask outside the listed
    // ones goes back as it came, because _quality and _repeat return it while their index is -1.
    void _writeChoices() {
        _args.item->set_usecloudstorage(_useCloudStorage ? 1 : 0);
        _args.item->set_quality(_quality());
        _args.item->set_repeat(_repeat());
    }

    // --- widgets ----------------------------------------------------------------------------

    void _build() {
        // Creates the fixed widgets once, with sizes for TV or desktop, and leaves changing texts
        // and visibility to _redraw. Of the register button just its holder is made, as the button
        // inside is exchanged later.
        const bool tv = ui::isTv();
        const QColor white = MyAppTheme::colorBTWhite(defaultTheme());
        const QColor grey = MyAppTheme::colorTextGrey(defaultTheme());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        auto* heading =
            text(this, _args.isEdit ? QStringLiteral("予約編集") : QStringLiteral("予約登録"),
                 tv ? 30 : 18, 600, white, "reserveDialogHeading");
        heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(heading);
        auto* programme = text(this, _args.title, tv ? 26 : 16, 600, white, "reserveDialogTitle");
        // Limits a long title to about two lines on TV and four on the desktop, at 1.4 times the
        // font size per line plus 2 spare pixels. On the desktop that is 16 * 1.4 * 4 + 2 = 91.6,
        // cut to 91.
        programme->setMaximumHeight((tv ? 26 : 16) * 1.4 * (tv ? 2 : 4) + 2);
        column->addWidget(programme);
        auto* when = text(this,
                          formatJpRange(_args.programStart, _args.durationSec) + QChar(0x3000) +
                              _args.channelNumber + QChar(0x3000) + _args.channelName,
                          tv ? 22 : 13, 500, grey, "reserveDialogRange");
        when->setSingleLine(true);
        column->addWidget(when);

        // On the desktop 372 is the panel's 420 less its two margins of 24. The TV's 656 is a
        // starting value that applyMetrics replaces once the screen is known.
        const int selectorWidth = tv ? 656 : 372;
        const int itemHeight = tv ? 56 : 40;
        // Builds a label above a selector. The row is handed back where asked for, so that hiding
        // it takes the label and the selector away together. The lambda captures locals by
        // reference and must not outlive _build.
        auto addSelector = [&](const QString& label, const char* name,
                               std::function<void(int)> chosen, QWidget** rowOut) {
            auto* row = new QWidget(this);
            auto* l = new QVBoxLayout(row);
            l->setContentsMargins(0, 4, 0, 0);
            l->setSpacing(6);
            l->addWidget(text(row, label, tv ? 22 : 13, 600, white));
            auto* s = new Selector(QString::fromLatin1(name), std::move(chosen), row);
            l->addWidget(s);
            column->addWidget(row);
            if (rowOut) *rowOut = row;
            return s;
        };
        QPointer<ReserveDialogPanel> self(this);
        _storageSelector = addSelector(
            QStringLiteral("保存先"), "storageSelector",
            [self](int i) {
                // The selector starts with a placeholder row while the options are still empty, so
                // an index is checked before use.
                if (!self || i < 0 || i >= self->_storageOptions.size()) return;
                self->_storageIndex = i;
                self->_useCloudStorage = self->_storageOptions[i].second;
                // An explicit choice of the user ends the automatic fallback, and with it the
                // reason to show the fallback.
                self->_storageFellBack = false;
                self->_redraw();
            },
            &_storageRow);
        // Gives the selector a button before the options are known; _redraw presents the real
        // labels once loading has finished.
        _storageSelector->present({QStringLiteral("-")}, 0, selectorWidth, itemHeight);
        _storageFallbackText = text(this, {}, tv ? 22 : 13, 500, white, "storageFallbackText");
        column->addWidget(_storageFallbackText);
        _repeatSelector = addSelector(
            QStringLiteral("繰り返し"), "repeatSelector",
            [self](int i) {
                if (!self) return;
                // Row 5 is the extra entry for a stored mask; choosing it changes nothing. After
                // one of the first five has been chosen, the next redraw leaves the extra entry
                // out, so the stored mask cannot be picked again in this dialog.
                self->_repeatIndex = i < 5 ? i : self->_repeatIndex;
                self->_redraw();
            },
            nullptr);
        _qualitySelector = addSelector(
            QStringLiteral("画質"), "qualitySelector",
            [self](int i) {
                if (!self) return;
                if (i < 3) self->_qualityIndex = i;
                self->_redraw();
            },
            nullptr);
        _selectorWidth = selectorWidth;
        _itemHeight = itemHeight;

        // Both layouts are cast to their common base, because the conditional operator needs one
        // type for its two branches. The figures stand side by side on TV and one below the other
        // on the desktop.
        auto* sizes = tv ? static_cast<QBoxLayout*>(new QHBoxLayout)
                         : static_cast<QBoxLayout*>(new QVBoxLayout);
        sizes->setSpacing(6);
        auto sizeRow = [&](const QString& label, ui::TextView** value, const char* name) {
            auto* row = new QWidget(this);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(
                text(row, tv ? label + QStringLiteral(":") : label, tv ? 22 : 13, 500, white));
            if (!tv) l->addStretch(1);
            *value = text(row, {}, tv ? 22 : 13, 600, white, name);
            (*value)->setSingleLine(true);
            (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->addWidget(*value);
            sizes->addWidget(row, 1, tv ? Qt::AlignHCenter : Qt::Alignment());
            return row;
        };
        sizeRow(QStringLiteral("録画容量"), &_sizeValue, "recordSizeValue");
        _remainingRow =
            sizeRow(QStringLiteral("ストレージ残り容量"), &_remainingValue, "remainingValue");
        column->addLayout(sizes);

        _warnings = new QWidget(this);
        auto* wl = new QVBoxLayout(_warnings);
        wl->setContentsMargins(0, 4, 0, 0);
        wl->setSpacing(4);
        column->addWidget(_warnings);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        if (_args.isEdit) {
            if (tv) {
                ui::CommonButtonOptions o;
                o.state = ui::CommonButtonState::alert;
                o.outlined = true;
                // The same 144 is subtracted from the button row in applyMetrics; the two have to
                // change together.
                o.constraintMaxWidth = 144;
                auto* del = ui::commonButton(
                    this, QStringLiteral("削除する"),
                    [self] {
                        if (self) self->_onDelete();
                    },
                    o);
                del->setObjectName(QStringLiteral("reserveDeleteButton"));
                buttons->addWidget(del);
            } else {
                auto* del = new SquareIconButton(
                    [self] {
                        if (self) self->_onDelete();
                    },
                    QStringLiteral("assets/icons/icon_trash.svg"), 40, 20, kDeleteRed, 4, QString(),
                    this);
                del->setObjectName(QStringLiteral("reserveDeleteButton"));
                buttons->addWidget(del);
            }
        }
        ui::CommonButtonOptions cancelOptions;
        cancelOptions.state = ui::CommonButtonState::cancel;
        cancelOptions.outlined = tv;
        auto* cancel = ui::commonButton(
            this, QStringLiteral("キャンセル"),
            [self] {
                if (self) self->finish(false);
            },
            cancelOptions);
        cancel->setObjectName(QStringLiteral("reserveCancelButton"));
        _cancel = cancel;
        buttons->addWidget(cancel, 1);
        // A holder, not the button: _makeRegisterButton puts the current button into its layout,
        // which keeps the place in the row while buttons are exchanged.
        _registerButton = new QWidget(this);
        auto* rl = new QHBoxLayout(_registerButton);
        rl->setContentsMargins(0, 0, 0, 0);
        buttons->addWidget(_registerButton, 1);
        column->addLayout(buttons);
    }

    // Builds a new button when the enabled state changes and does nothing otherwise, so ordinary
    // redraws do not disturb the focus. The old one is taken out at once but deleted by the event
    // loop.
    void _makeRegisterButton(bool enabled) {
        if (_registerEnabled == enabled && _register) return;
        _registerEnabled = enabled;
        // Read before the old button is hidden, since hiding a widget takes the focus away from it
        // and the answer would then be lost.
        const bool hadFocus = _register && _register->hasFocus();
        if (_register) {
            _register->hide();
            _register->setParent(nullptr);
            _register->deleteLater();
        }
        QPointer<ReserveDialogPanel> self(this);
        ui::CommonButtonOptions o;
        o.state = ui::CommonButtonState::prior;
        o.isValid = enabled;
        o.outlined = ui::isTv();
        _register = ui::commonButton(
            _registerButton, _args.isEdit ? QStringLiteral("更新する") : QStringLiteral("登録する"),
            [self] {
                if (self) self->_onPressed();
            },
            o);
        _register->setObjectName(QStringLiteral("reserveRegisterButton"));
        if (_buttonWidth) _register->setSizedWidth(*_buttonWidth);
        _register->setEnabled(enabled);
        _registerButton->layout()->addWidget(_register);
        _register->show();
        if (hadFocus || _focusUnplaced()) _register->setFocus(Qt::OtherFocusReason);
    }

    // The register button has the initial focus, but it is disabled until loading ends and
    // built hidden: until the user has moved the focus into the dialog, it takes it as soon as
    // it can. The dialog's overlay holds the focus meanwhile.
    [[nodiscard]] bool _focusUnplaced() const {
        // The focus counts as unplaced when nothing has it, or when the panel or its parent has
        // it. Any other widget, such as the cancel button, means that it was moved deliberately
        // and must not be pulled away.
        if (!isVisible()) return false;
        QWidget* f = QApplication::focusWidget();
        return f == nullptr || f == this || f == parentWidget();
    }

    void showEvent(QShowEvent* e) override {
        ui::DialogPanel::showEvent(e);
        // Shown by the overlay, which then focuses itself: the button takes it after that.
        QPointer<ReserveDialogPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_register && self->_register->isEnabled() && self->_focusUnplaced())
                self->_register->setFocus(Qt::OtherFocusReason);
        });
    }

    void _warning(const QString& s) {
        auto* row = new QWidget(_warnings);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        const bool tv = ui::isTv();
        l->setSpacing(tv ? 4 : 2);
        auto* icon = new SvgIcon(QStringLiteral("icons/icon_error_outline.svg"), row);
        icon->setFixedSize(14, 14);
        l->addWidget(icon, 0, Qt::AlignTop);
        auto* t = text(row, s, tv ? 22 : 12, tv ? 600 : 500, defaultTheme().colorScheme.error,
                       "warningLineText");
        l->addWidget(t, 1);
        _warnings->layout()->addWidget(row);
        // Shown now, not at the next turn of the loop: the panel is measured right after.
        row->show();
    }

    // Brings the whole dialog in line with the fields and can be called at any time after _build.
    // The choices are written first because the overlap check further down reads them from the
    // item.
    void _redraw() {
        _writeChoices();
        const bool tv = ui::isTv();
        const QColor white = MyAppTheme::colorBTWhite(defaultTheme());

        // For an edit the row also appears after a fallback from the cloud, so that the changed
        // destination is visible even though the account is not valid.
        const bool showStorage =
            _loaded && !_storageOptions.isEmpty() &&
            (_args.isEdit ? (_validCloudAccount() || _useCloudStorage || _storageFellBack)
                          : _validCloudAccount());
        _storageRow->setVisible(showStorage);
        if (showStorage) {
            QStringList labels;
            for (const auto& o : _storageOptions) labels << o.first;
            // The clamp needs at least one label, since its upper bound would otherwise lie below
            // the lower one; showStorage ensures that by requiring a non-empty list.
            _storageSelector->present(labels, std::clamp(_storageIndex, 0, int(labels.size()) - 1),
                                      _selectorWidth, _itemHeight);
        }
        _storageFallbackText->setText(QStringLiteral("保存先: ハードディスク(HDD/SSD)"));
        // Covers the fallback when there is no row to show it in, for example with both disks
        // unconnected and no valid cloud account, where the list of options is empty.
        _storageFallbackText->setVisible(_loaded && _storageFellBack && !showStorage);

        // The same order as _repeatValues, because the row's index is used directly in that list.
        QStringList repeats{QStringLiteral("1回"), QStringLiteral("毎日"), QStringLiteral("毎週"),
                            QStringLiteral("月-金"), QStringLiteral("月-土")};
        int repeatShown = _repeatIndex;
        if (_repeatIndex < 0) {
            // An unlisted mask is shown by its number and placed at index 5, after the five fixed
            // entries: a mask of 10 reads "その他(10)".
            repeats << QStringLiteral("その他(%1)").arg(_storedRepeat);
            repeatShown = 5;
        }
        _repeatSelector->present(repeats, repeatShown, _selectorWidth, _itemHeight);
        QStringList qualities;
        for (const auto& q : kQualities) qualities << QString::fromUtf8(q.label);
        int qualityShown = _qualityIndex;
        if (_qualityIndex < 0) {
            qualities << _storedQualityLabel();
            qualityShown = 3;
        }
        _qualitySelector->present(qualities, qualityShown, _selectorWidth, _itemHeight);

        _sizeValue->setText(QStringLiteral("約") + estimateAndFormatSize(_estimatedMiB()));
        const auto free = _remainingGiB();
        // A new reservation hides the figure when the chosen storage is unconnected or needs
        // formatting, since the warning below then says what matters. An edit shows any figure
        // that is known.
        const bool showRemaining =
            _loaded && free &&
            (_args.isEdit || (!_isStorageUnconnected() && !_isStorageUninitialized()));
        _remainingRow->setVisible(showRemaining);
        if (free) {
            // The TV cuts the fraction off instead of rounding, so 12.9 GiB is shown as 12; the
            // desktop shows 12.90.
            _remainingValue->setText(tv ? QStringLiteral("約%1GB").arg(static_cast<qint64>(*free))
                                        : QStringLiteral("約%1 GB").arg(*free, 0, 'f', 2));
            _remainingValue->setColor(_insufficient() ? defaultTheme().colorScheme.error : white);
        }

        // The old rows are deleted at once rather than later, because the visibility test further
        // down counts the container's children and would still find rows waiting for deletion.
        for (QWidget* w : _warnings->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete w;
        if (_loaded) {
            // At most one storage warning is shown, the most basic first: without a connected or
            // formatted storage, the free space says nothing useful.
            if (_isStorageUnconnected())
                _warning(QStringLiteral("ストレージが接続されていません。"));
            else if (_isStorageUninitialized())
                _warning(QStringLiteral("ストレージのフォーマットが必要です"));
            else if (_insufficient())
                _warning(QStringLiteral("残り容量が不足しています。録画番組を削除してください"));
        }
        // Overlaps are checked even while loading, as they do not depend on the storage. If the
        // check throws, the list stays empty and the dialog goes on without that warning.
        ReservationList overlaps;
        try {
            overlaps = reservationConflictCheck(*_args.ref.scope, *_args.item);
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("overlap check failed: %1").arg(QString::fromUtf8(e.what())),
                      QStringLiteral("reservation"));
        }
        if (!overlaps.isEmpty())
            _warning(QStringLiteral(
                "予約が重複しています。番組の一部またはすべてが録画されない可能性があります"));
        _warnings->setVisible(
            !_warnings->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        _makeRegisterButton(_canRegistReservation());
        // Rows came and went: measure again before the overlay sizes the panel.
        if (layout()) {
            layout()->invalidate();
            layout()->activate();
        }
        if (_overlay) _overlay->relayout();
    }

    // Names the extra row for a stored quality that kQualities does not offer. A quality not named
    // here either is shown as "その他", while its real value is still what gets sent.
    [[nodiscard]] QString _storedQualityLabel() const {
        switch (_storedQuality) {
            case DMS_X_SRS_QUALITY_DR:
                return QStringLiteral("DR");
            case DMS_X_SRS_QUALITY_TC_LOW_2_RES:
                return QStringLiteral("省ギガ2画質");
            case DMS_X_SRS_QUALITY_TC_LOW_3_RES:
                return QStringLiteral("省ギガ3画質");
            case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
                return QStringLiteral("省ギガ4画質");
            default:
                return QStringLiteral("その他");
        }
    }

    // --- actions ------------------------------------------------------------------------------

    QWidget* _context() { return _overlay ? static_cast<QWidget*>(_overlay) : this; }

    // Shows a message and drops the information which button closed it, for callers that just need
    // to wait.
    Future<void> _notice(const QString& title, const QString& message,
                         const QString& button = QStringLiteral("閉じる")) {
        return showNoticeDialog(_context(), button, title, message).then([](auto) {});
    }

    // Checks again, because the state may have changed since the button was drawn. _registering is
    // set before the deferred redraw, so that redraw makes the disabled button, and it is cleared
    // when the chain is over, which lets the user try again if the dialog is still open.
    void _onPressed() {
        if (!_canRegistReservation()) return;
        _writeChoices();
        _registering = true;
        QPointer<ReserveDialogPanel> self(this);
        // The button that was pressed is replaced by a disabled one after its click.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_redraw();
        });
        _register_().whenDone(nullptr, [self](const Future<void>&) {
            if (!self) return;
            self->_registering = false;
            self->_redraw();
        });
    }

    // Looks the programme up in the stored guide by network, transport stream, service and event.
    // A closed database, a missing programme or a failed query all give 0, so registration does
    // not depend on the guide.
    [[nodiscard]] std::int64_t _genre() const {
        const auto& it = *_args.item;
        if (!store::DatabaseService::instance().isOpen()) return 0;
        try {
            using namespace store::epg_conditions;
            store::EpgCollection epg(store::DatabaseService::instance().database());
            const auto found = epg.findFirst(
                stream(krNetworkIdEqualTo(it.networkid())) && stream(krTsIdEqualTo(it.tsid())) &&
                stream(krServiceIdEqualTo(it.serviceid())) && eventIdEqualTo(it.eventid()));
            if (found && found->stream) return found->stream->krGenreCode;
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("genre lookup failed: %1").arg(QString::fromUtf8(e.what())),
                      QStringLiteral("reservation"));
        }
        return 0;
    }

    Future<void> _register_() {
        QPointer<ReserveDialogPanel> self(this);
        const X_ScheduledRecordingItem& item = *_args.item;
        VideoKRStreamProp stream;
        stream.set_krgenrecode(static_cast<std::uint32_t>(_genre()));
        // The checks apply to new reservations alone. Each refusal shows a notice and returns
        // without calling finish, so the dialog stays open and the user can change a choice or try
        // again.
        if (!_args.isEdit) {
            const QDateTime end =
                KorvaneConverter::toJstDateTime(item.starttime()).addSecs(item.duration());
            // Exactly 30 seconds left is still accepted. A programme that has already ended gives
            // a negative number and is refused by the same test.
            if (nowUtc().secsTo(end) < 30)
                return _notice(
                    QStringLiteral("番組の終了が近いため、予約を登録できません"),
                    QStringLiteral("番組の放送終了まで30秒未満のため、録画できません。"));
            // The new reservation is not in this list yet: with 99 entries it becomes the
            // hundredth, with 100 it is refused.
            if (_args.ref.scope->read(filteredReserveListProvider).value().size() >= 100)
                return _notice(
                    QStringLiteral("予約が上限に達したため、登録できません"),
                    QStringLiteral(
                        "予約の登録が上限（100件）に達しているため、新しい予約を登録できま"
                        "せん。他の予約を削除すると、新しい予約を登録できます。"));
            if (_isStorageUnconnected())
                return _notice(
                    QStringLiteral("ストレージが接続されていません"),
                    QStringLiteral("ストレージが接続されていないため、予約を登録できません。"
                                   "ストレージを接続してから、再度お試しください。"));
            // Comes after the unconnected check, so formatting is offered just for a disk that is
            // there, and not when the cloud is chosen.
            if (!_useCloudStorage &&
                _slotIs(1, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED))
                return _formatFlow();
        }
        // The address, the reference and the item are copied into the continuation, so the list is
        // still refreshed after the panel has gone; what needs the panel tests self first.
        return createScheduleRecordingFromItem(_args.tunerUrl, _args.item, stream, _args.ref)
            .then([self, tunerUrl = _args.tunerUrl, ref = _args.ref,
                   item = _args.item](const CreateScheduleResult& r) -> Future<void> {
                // A refusal by the tuner ends the dialog with false once its notice is closed,
                // unlike the checks above, which leave it open.
                if (r.result != 0) {
                    if (!self) return makeReadyFuture();
                    const ErrorMessageBase& entry = getErr(r.rawResult);
                    return showNoticeDialog(
                               self->_context(), QStringLiteral("閉じる"), entry.title(),
                               entry.detail().isEmpty() ? std::nullopt
                                                        : std::optional<QString>(entry.detail()))
                        .then([self](auto) {
                            if (self) self->finish(false);
                        });
                }
                // The list is refreshed and the overlaps computed even when the dialog has gone.
                return updateRecordScheduleList(tunerUrl, ref)
                    .then([self, ref, item]() -> Future<void> {
                        ReservationList overlaps;
                        try {
                            // The scope may have ended while the tuner was working, so it is
                            // fetched again through live(). Without it, or if the check throws,
                            // the result counts as free of overlaps.
                            if (ProviderScope* scope = ref.live())
                                overlaps = reservationConflictCheck(*scope, *item);
                        } catch (const std::exception&) {
                        }
                        if (!self) return makeReadyFuture();
                        return self->_reportStored(!overlaps.isEmpty());
                    });
            });
    }

    // Tells the user that the reservation is stored and then finishes with true. An edit ends
    // after its notice; a new reservation also passes through _pointsHook, with or without an
    // overlap.
    Future<void> _reportStored(bool overlapping) {
        QPointer<ReserveDialogPanel> self(this);
        if (_args.isEdit) {
            return showNoticeDialog(_context(), QStringLiteral("OK"),
                                    overlapping
                                        ? QStringLiteral("予約を登録しましたが、重複があります")
                                        : QStringLiteral("予約を更新しました"))
                .then([self](auto) {
                    if (self) self->finish(true);
                });
        }
        Future<void> shown;
        if (overlapping) {
            shown =
                showNoticeDialog(
                    _context(), QStringLiteral("予約重複を確認"),
                    QStringLiteral("予約を登録しましたが、重複があります"),
                    QStringLiteral("予約が重複しています、番組の一部またはすべてが録画されない可"
                                   "能性があります。"),
                    QStringLiteral("閉じる"))
                    .then([self](std::optional<NoticeAction> a) -> Future<void> {
                        // Just the primary button opens the reservation list; the other button, or
                        // closing the notice without a choice, goes straight on. The dialog stays
                        // underneath until the list is closed, since finish waits for this future.
                        if (!self || a != NoticeAction::primary || !self->_args.ref.live())
                            return makeReadyFuture();
                        const auto openers =
                            self->_args.ref.live()->read(reservationOpenersProvider).value();
                        const std::optional<std::uint32_t> id = self->_args.item->id();
                        if (openers.openReserveList)
                            return openers.openReserveList(self->_context(), self->_args.tunerUrl,
                                                           id);
                        // Used when no opener for the list has been registered with the provider.
                        return openPlainListPage(self->_context());
                    });
        } else {
            shown = showNoticeDialog(_context(), QStringLiteral("OK"),
                                     QStringLiteral("予約を登録しました"))
                        .then([](auto) {});
        }
        return shown
            .then([self]() -> Future<void> {
                if (!self) return makeReadyFuture();
                return self->_pointsHook();
            })
            .then([self] {
                if (self) self->finish(true);
            });
    }

    // Reports a points mission for a programme the user has liked. It does nothing without a
    // cached like or without activation, and a key missing from the cache reads as not liked.
    Future<void> _pointsHook() {
        const auto& item = *_args.item;
        // Network 4 is BS, 6 and 7 are CS, and any other number is treated as terrestrial. The
        // result is part of the likes key, so a different mapping here would miss the cached
        // entry.
        const WaveSource wave = item.networkid() == 4                              ? WaveSource::BS
                                : (item.networkid() == 6 || item.networkid() == 7) ? WaveSource::CS
                                                                                   : WaveSource::TR;
        // The key the reservation cards cache their likes under.
        const QString key = ProgramLikesNotifier::buildId(
            wave, item.serviceid(), item.eventid(), vendor::japanLikesStartText(_args.programStart),
            _args.title);
        const auto& cache = _args.ref.scope->read(programLikesProvider).value();
        const bool liked = cache.value(key).value(QStringLiteral("liked")).toBool();
        auto& points = _args.ref.scope->read(reservationPointsProvider);
        if (!liked || !points.didActivateTallymo()) return makeReadyFuture();
        const QString mission = QStringLiteral("likeProgramEngaged");
        // The attempt is claimed before the request goes out, so a second one cannot slip in while
        // waiting; a failed request gives it back through rollback.
        if (!points.tryPerform(mission)) {
            Logger::e(QStringLiteral("[reserve_list] missionLimitOver"));
            return makeReadyFuture();
        }
        QPointer<QWidget> context(_args.ref.scope ? _context() : nullptr);
        QPointer<ProviderScope> scope(_args.ref.scope);
        QWidget* toastOn = _context()->window();
        QPointer<QWidget> toastTarget(toastOn);
        // The 10 sent here and the 10 in the success message are separate literals and have to
        // change together.
        return points.notifyPointRightsFromDovApp(QStringLiteral("10"), mission)
            .then([toastTarget, scope, mission](int r) {
                if (r == 0) {
                    if (toastTarget)
                        ui::showTopOverlayToast(
                            toastTarget,
                            vendor::getDazovareMessage(vendor::DazovareMessage::missionClear, 10),
                            3, ui::ToastType::dazovare);
                    return;
                }
                // The limit answer, -2, gets its own toast and then goes on to the rollback and
                // the log line like any other failure.
                if (r == -2 && toastTarget)
                    ui::showTopOverlayToast(
                        toastTarget,
                        QStringLiteral(
                            "ポイントが上限に達しました。タリモで交換してから再開してください。"),
                        3, ui::ToastType::dazovare);
                if (scope) scope->read(reservationPointsProvider).rollback(mission);
                Logger::e(QStringLiteral("[reserve_list] failSendPoint"));
            });
    }

    // Offers to format the disk and reports how it went. It does not register anything: afterwards
    // the dialog is still open with fresh storage states, and the user presses the button again.
    Future<void> _formatFlow() {
        QPointer<ReserveDialogPanel> self(this);
        return showNoticeDialog(
                   _context(), QStringLiteral("フォーマットする"),
                   QStringLiteral("ストレージのフォーマットが必要です"),
                   QStringLiteral(
                       "接続中のストレージが未フォーマットのため、予約を登録できません。 "
                       "フォーマットを行うと、ストレージ内のデータはすべて消去され元に戻せま"
                       "せん。"),
                   QStringLiteral("閉じる"))
            .then([self](std::optional<NoticeAction> a) -> Future<std::optional<bool>> {
                if (!self || a != NoticeAction::primary)
                    return makeReadyFuture(std::optional<bool>());
                return showFormatDriveDialog(self->_context(), self->_args.ref,
                                             self->_args.tunerUrl);
            })
            .then([self](std::optional<bool> formatted) -> Future<void> {
                // An empty value means that the user declined or left the format dialog, so no
                // notice follows; false means that formatting was tried and failed.
                if (!self || !formatted) return makeReadyFuture();
                Future<void> refreshed = makeReadyFuture();
                if (*formatted) {
                    refreshed = callCdsGetTunerInfoProperty(self->_args.tunerUrl,
                                                            self->_args.ref.reader, UiContext(self))
                                    .then(self,
                                          [self](const CdsGetTunerInfoProperty& r) {
                                              if (r.resultcode() == 0)
                                                  self->_setTunerInfo(r, false);
                                              self->_redraw();
                                          })
                                    .onError([](std::exception_ptr) {});
                }
                const bool ok = *formatted;
                return refreshed.then([self, ok]() -> Future<void> {
                    if (!self) return makeReadyFuture();
                    return ok ? self->_notice(QStringLiteral("ストレージをフォーマットしました"),
                                              {}, QStringLiteral("OK"))
                              : self->_notice(
                                    QStringLiteral("ストレージのフォーマットに失敗しました"), {});
                });
            });
    }

    // Asks for confirmation, then deletes. The id, the address and the reference are copied so
    // that the deletion and the list refresh can go on without the panel.
    void _onDelete() {
        QPointer<ReserveDialogPanel> self(this);
        const std::uint32_t id = _args.item->id();
        const QString url = _args.tunerUrl;
        const ScheduleRef ref = _args.ref;
        showTwoButtonDialog(_context(), [self, id, url, ref]() -> Future<void> {
            return deleteRecordSchedule(url, id, ref).then([self, url, ref](qint64 code) {
                // The list is refreshed after a failure too, and nothing waits for it.
                updateRecordScheduleList(url, ref);
                if (!self) return;
                // Fetched before finish, which closes the overlay that _context returns; the toast
                // is shown on the window afterwards.
                QPointer<QWidget> window(self->_context()->window());
                if (code != 0) {
                    if (window)
                        ui::showTopOverlayToast(
                            window, QStringLiteral("予約の削除に失敗しました (code:%1)").arg(code));
                    self->finish(false);
                    return;
                }
                // Deleting answers true like storing does, so the caller learns that the
                // reservation changed but not in which way.
                self->finish(true);
                if (!ui::isTv() && window)
                    ui::showTopOverlayToast(window, QStringLiteral("予約を削除しました"));
            });
        });
    }

    DialogArgs _args;
    Promise<std::optional<bool>> _result;
    QPointer<ui::DialogOverlay> _overlay;

    // Index into _storageOptions; it is meaningful once loading has filled that list.
    int _storageIndex = 0;
    // Index into _repeatValues, or -1 while the stored mask is the choice.
    int _repeatIndex = 0;
    int _qualityIndex = 1;
    DMS_X_SRS_QUALITY _storedQuality = DMS_X_SRS_QUALITY_TC_MID_RES;
    std::uint32_t _storedRepeat = 0;
    QList<std::uint32_t> _repeatValues;
    // Free GiB for the two disks and the cloud, in slot order; an empty entry means not known.
    std::array<std::optional<double>, 3> _free{};
    bool _loaded = false;
    bool _useCloudStorage = false;
    // Set when the cloud was the choice but is not on offer; cleared as soon as the user picks a
    // storage.
    bool _storageFellBack = false;
    bool _registering = false;
    std::optional<CdsGetTunerInfoProperty> _tunerInfo;
    CloudStoragePlanStatus _planStatus = CloudStoragePlanStatus::unsubscribed;
    // Label and cloud flag of each row in the storage selector, in display order.
    QList<std::pair<QString, bool>> _storageOptions;

    QWidget* _storageRow = nullptr;
    Selector* _storageSelector = nullptr;
    ui::TextView* _storageFallbackText = nullptr;
    Selector* _repeatSelector = nullptr;
    Selector* _qualitySelector = nullptr;
    int _selectorWidth = 372;
    QPointer<ui::CommonButton> _cancel;
    std::optional<double> _buttonWidth;  // the TV's design width of each button
    int _itemHeight = 40;
    ui::TextView* _sizeValue = nullptr;
    ui::TextView* _remainingValue = nullptr;
    QWidget* _remainingRow = nullptr;
    QWidget* _warnings = nullptr;
    QWidget* _registerButton = nullptr;
    QPointer<ui::CommonButton> _register;
    bool _registerEnabled = false;
};

}  // namespace

// Opens the dialog and returns at once; the answer comes through the future. The item is changed
// in place, so the caller should not use it for something else while the dialog is open.
Future<std::optional<bool>> showReserveRegisterDialog(
    QWidget* context, const QString& channelNumber, const QString& channelName, qint64 durationSec,
    bool isCloudRegistered, bool isEdit, const ReservationItemPtr& reserveItem,
    const ScheduleRef& ref, const QDateTime& programStart, const QString& title,
    const QString& tunerUrl) {
    // Copies of the promise share one result: the panel's copy carries the user's answer, and the
    // one captured by the closed handler covers a dialog closed without any.
    Promise<std::optional<bool>> result;
    DialogArgs args{tunerUrl,      ref,         reserveItem,       title, programStart, durationSec,
                    channelNumber, channelName, isCloudRegistered, isEdit};
    auto* panel = new ReserveDialogPanel(std::move(args), result);
    auto* overlay = new ui::DialogOverlay(context, panel);
    panel->setOverlay(overlay);
    // A back request closes it with no answer; the barrier never does.
    QObject::connect(overlay, &ui::DialogOverlay::closed,
                     [result] { result.resolve(std::nullopt); });
    overlay->open();
    // Queued, so the request starts after this function has returned and the panel is built and
    // open. With the panel as receiver, Qt drops the call if the panel is destroyed first.
    QMetaObject::invokeMethod(
        panel, [panel] { panel->startLoading(); }, Qt::QueuedConnection);
    QPointer<ReserveDialogPanel> guard(panel);
    QTimer::singleShot(0, panel, [guard] {
        if (guard) guard->update();
    });
    return result.future();
}

}  // namespace korvane::reservations
