/*
 * Builds fixed channel frequency tables for three waves and runs a widget that tunes to the chosen
 * entry and shows the level text the tuner sends back. A menu choice changes the selected wave or
 * channel, copies the matching wave and frequency into the tuning fields, and starts a
 * measurement; a poller repeats that measurement from the same fields. Each measurement is two
 * chained calls, tune and then read the tuner info, and its replies end in one setter for the
 * level text. The menus are rebuilt as a whole, on a later turn of the event loop, after a choice
 * or a change of the scanned channel list.
 */
#include "guide/signal_level_view.h"

#include "app/themes.h"
#include "core/app_env.h"
#include "core/logger.h"
#include "core/providers.h"
#include "reservations/svg_icon.h"
#include "store/channels/channel_helper.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/polling_service.h"
#include "tuner/provider_state_reader.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace korvane::guide {

namespace {

constexpr qint64 kMHz = 1'000'000;
// 1/7 MHz, cut to whole Hz: every terrestrial channel sits this far above a whole MHz.
constexpr qint64 kTerrestrialOffset = 142'857;
constexpr std::chrono::milliseconds kPollInterval{3'000};

// Builds the terrestrial table from runs with 6 MHz steps, then sorts it by frequency. In the
// sorted result "C13" to "C22" (111 to 167 MHz) fall between "3" and "4", and "C23" to "C63" (225
// to 465 MHz) between "12" and "13".
QList<Frequency> terrestrialTable() {
    QList<Frequency> t;
    // Takes whole MHz and stores Hz: 473 becomes 473,142,857.
    auto add = [&t](const QString& name, qint64 mhz) {
        t.append({name, mhz * kMHz + kTerrestrialOffset});
    };
    const qint64 low[] = {93, 99, 105};
    for (int i = 0; i < 3; ++i) add(QString::number(i + 1), low[i]);
    const qint64 mid[] = {173, 179, 185, 191};
    for (int i = 0; i < 4; ++i) add(QString::number(i + 4), mid[i]);
    // "8" lies only 4 MHz above "7".
    for (int i = 0; i < 5; ++i) add(QString::number(i + 8), 195 + 6 * i);
    // "13" is 473 MHz, "14" is 479 and "62" is 473 + 6 * 49 = 767.
    for (int n = 13; n <= 62; ++n) add(QString::number(n), 473 + 6 * (n - 13));
    for (int n = 13; n <= 21; ++n) add(QStringLiteral("C%1").arg(n), 111 + 6 * (n - 13));
    // "C22" lies 8 MHz above "C21".
    add(QStringLiteral("C22"), 167);
    for (int n = 23; n <= 63; ++n) add(QStringLiteral("C%1").arg(n), 225 + 6 * (n - 23));
    std::stable_sort(t.begin(), t.end(), [](const Frequency& a, const Frequency& b) {
        return a.frequency < b.frequency;
    });
    return t;
}

QList<Frequency> bsTable() {
    QList<Frequency> t;
    // Odd numbers only, 38.36 MHz apart. n - 1 is even, so multiplying before halving leaves no
    // remainder: "BS-3" is 1,049,480,000 + 38,360,000 * 2 / 2 = 1,087,840,000 Hz.
    for (int n = 1; n <= 23; n += 2)
        t.append({QStringLiteral("BS-%1").arg(n), 1'049'480'000LL + 38'360'000LL * (n - 1) / 2});
    return t;
}

QList<Frequency> csTable() {
    QList<Frequency> t;
    // Even numbers only, 40 MHz apart: "ND-4" is 1,613,000,000 + 40,000,000 = 1,653,000,000 Hz.
    for (int n = 2; n <= 24; n += 2)
        t.append({QStringLiteral("ND-%1").arg(n), 1'613'000'000LL + 40'000'000LL * (n - 2) / 2});
    return t;
}

// True for a name made of digits alone. toInt by itself would also take a sign or surrounding
// spaces, so the characters are checked too; "C13" fails at the conversion. `value` may be null.
bool isWholeNumber(const QString& s, int* value) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok && value != nullptr) *value = v;
    return ok && !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// The number after the first "C", so "C13" gives 13. A name without a "C", or with something other
// than a number after it, gives 0.
int numberAfterC(const QString& name) {
    const qsizetype at = name.indexOf(QLatin1Char('C'));
    bool ok = false;
    const int v = at < 0 ? 0 : name.mid(at + 1).toInt(&ok, 10);
    return ok ? v : 0;
}

// Any index other than 1 or 2 counts as terrestrial.
WaveSource waveOfIndex(int wave) {
    if (wave == 1) return WaveSource::BS;
    if (wave == 2) return WaveSource::CS;
    return WaveSource::TR;
}

// The environment is tested first because the short circuit keeps appEnv() from being read before
// it is set.
bool tvEdition() { return appEnvIsSet() && appEnv().isTv && !appEnv().isDesktop; }

const QColor kWhite(0xEC, 0xED, 0xEE);
const QColor kGrey(0xA2, 0xA4, 0xAA);

// One centred line: the main part, then " （second）" in grey, cut with "…" where it does not
// fit.
class FreqLabel final : public QWidget {
  public:
    // An invalid `mainColor` means the palette's text colour, looked up at paint time. The label
    // lets mouse events through, so a click on it reaches the widget it sits in.
    FreqLabel(std::pair<QString, QString> parts, QFont font, QColor mainColor,
              QWidget* parent = nullptr)
        : QWidget(parent), _parts(std::move(parts)), _font(std::move(font)), _main(mainColor) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("freqLabel"));
    }
    // The full text, even when painting cuts it short.
    [[nodiscard]] QString text() const {
        return _parts.second.isEmpty()
                   ? _parts.first
                   : _parts.first + QStringLiteral(" （") + _parts.second + QStringLiteral("）");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        const QFontMetrics fm(_font);
        const QString second = _parts.second.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" （") + _parts.second + QStringLiteral("）");
        const int avail = width();
        QString main = _parts.first;
        QString rest = second;
        const int mainW = fm.horizontalAdvance(main);
        // The main part has priority. If it fills the width by itself it is cut and the second
        // part dropped; otherwise the second part gets what is left. With 200 px, a main part of
        // 50 and a second part of 180, the second is cut to 150.
        if (mainW >= avail) {
            main = fm.elidedText(main, Qt::ElideRight, avail);
            rest.clear();
        } else if (mainW + fm.horizontalAdvance(rest) > avail) {
            rest = fm.elidedText(rest, Qt::ElideRight, avail - mainW);
        }
        const int total = fm.horizontalAdvance(main) + fm.horizontalAdvance(rest);
        // Both parts are centred as one run, measured after cutting. The lower bound keeps the
        // start of the text inside the widget.
        int x = std::max(0, (avail - total) / 2);
        // drawText takes the baseline, so the ascent and descent are balanced around the middle:
        // height 44, ascent 14 and descent 4 give y = 27, with 13 px free above and below.
        const int y = (height() + fm.ascent() - fm.descent()) / 2;
        p.setPen(_main.isValid() ? _main : palette().color(QPalette::WindowText));
        p.drawText(x, y, main);
        x += fm.horizontalAdvance(main);
        p.setPen(kGrey);
        p.drawText(x, y, rest);
    }

  private:
    std::pair<QString, QString> _parts;
    QFont _font;
    QColor _main;
};

QFont viewFont(const QWidget* context, double px, int weight) {
    return ui::styleFont(ui::themeOf(context).textTheme.bodyMedium, px, weight);
}

}  // namespace

// ---- tables and labels -------------------------------------------------------------------

QString signalWaveLabel(int wave) {
    switch (wave) {
        case 1:
            return QStringLiteral("BS");
        case 2:
            return QStringLiteral("CS");
        default:
            return QStringLiteral("地上");
    }
}

const QList<Frequency>& signalFrequencyTable(int wave) {
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here must match the wave indexes 0, 1 and 2.
    static const QList<Frequency> tables[] = {terrestrialTable(), bsTable(), csTable()};
    return tables[std::clamp(wave, 0, 2)];
}

QList<Frequency> freqListFor(int wave) {
    // A copy, so the sort below leaves the shared table in its stored order.
    QList<Frequency> list = signalFrequencyTable(wave);
    if (wave == 1 || wave == 2) return list;
    std::stable_sort(list.begin(), list.end(), [](const Frequency& a, const Frequency& b) {
        int na = 0;
        int nb = 0;
        const bool wa = isWholeNumber(a.name, &na);
        const bool wb = isWholeNumber(b.name, &nb);
        // Plain numbers come before the "C" names, and inside each group the values are compared
        // as integers, so "2" comes before "10" and "62" before "C13". Comparing the names as text
        // would break both groups' order.
        if (wa != wb) return wa;
        if (wa) return na < nb;
        return numberAfterC(a.name) < numberAfterC(b.name);
    });
    return list;
}

qint64 wholeMHz(qint64 hz) { return hz / kMHz; }

QString scannedChannelName(const QList<QVariantMap>& channels, qint64 hz) {
    // Comparison is in whole MHz because the channel's own frequency is matched in that unit:
    // 473,142,857 Hz looks for 473.
    const qint64 mhz = wholeMHz(hz);
    for (const QVariantMap& m : channels) {
        const store::ChannelHelper c(m);
        const auto* origin = c.origin();
        // Entries without an origin are skipped. The first match ends the search, even if its
        // service name is empty.
        if (origin == nullptr || static_cast<qint64>(origin->krfrequency()) != mhz) continue;
        return QString::fromStdString(origin->servicename());
    }
    return {};
}

std::pair<QString, QString> freqLabelParts(const QList<QVariantMap>& channels,
                                           const Frequency& entry, int wave) {
    const QString main = entry.name + QStringLiteral("ch");
    // Two decimals are enough for these tables: "BS-3" shows "1087.84 MHz".
    if (wave == 1 || wave == 2)
        return {main, QString::number(double(entry.frequency) / double(kMHz), 'f', 2) +
                          QStringLiteral(" MHz")};
    return {main, scannedChannelName(channels, entry.frequency)};
}

QString freqLabelText(const QList<QVariantMap>& channels, const Frequency& entry, int wave) {
    const auto [main, second] = freqLabelParts(channels, entry, wave);
    // Must give the same brackets and spacing as FreqLabel::text(), which joins the same two
    // parts.
    return second.isEmpty() ? main : main + QStringLiteral(" （") + second + QStringLiteral("）");
}

// ---- SignalLevelView ---------------------------------------------------------------------

SignalLevelView::SignalLevelView(ProviderScope& scope, DiscoveredDevice device,
                                 StateReaderPtr reader, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _device(std::move(device)),
      _url(krWebUrlWithPort(_device)),
      _tv(tvEdition()) {
    // The url was made from the member _device, as the parameter had been moved from by then. This
    // relies on _device being declared before _url in the class.
    setObjectName(QStringLiteral("signalLevelView"));
    QPointer<SignalLevelView> self(this);
    // A reader passed in is used as it is. The default one gets a check that turns false once the
    // view is gone, held through a weak pointer so that it does not keep or touch a deleted view.
    _reader = reader
                  ? std::move(reader)
                  : std::make_shared<ProviderStateReader>(scope, [self] { return !self.isNull(); });
    _poller = new PollingService(QStringLiteral("PollingService"), this);
    // A hidden or suspended app stops the refresh for good.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended) onAppPaused();
    });

    const double r = ui::widthRatio(this);
    // On a TV each size is doubled on top of the window's width ratio, and _buildMenus uses the
    // same rule.
    const double scale = _tv ? 2.0 * r : r;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(12 * scale));

    ui::TextLook lead;
    lead.font = viewFont(this, 14 * scale, 500);
    lead.color = kWhite;
    auto* leadText =
        new ui::TextView(QStringLiteral("チャンネルごとの受信レベルを確認します。"), lead, this);
    leadText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(leadText);

    _menuRow = new QWidget(this);
    _menuLayout = new QVBoxLayout(_menuRow);
    _menuLayout->setContentsMargins(0, 0, 0, 0);
    _menuLayout->setSpacing(qRound(8 * scale));
    column->addWidget(_menuRow);

    ui::TextLook big;
    big.font = viewFont(this, 48 * scale, 700);
    big.color = kWhite;
    // Starts with the initial "0" of _levelText, until the first measurement sets something else.
    _level = new ui::TextView(_levelText, big, this);
    _level->setObjectName(QStringLiteral("signalLevelText"));
    _level->setSingleLine(true);
    _level->setAlignment(Qt::AlignCenter);
    _level->setFixedHeight(qRound(72 * scale));
    column->addWidget(_level);

    // The legend: the level as the tuner reports it is shown as it is; only this reads it.
    static const std::pair<const char*, const char*> legend[] = {
        {"100 〜 70", "受信感度は良好です"},
        {"69 〜 40", "環境による影響で受信感度が低下しています"},
        {"39 〜 1", "アンテナ線かアンテナの向きを確認してください"},
        {"0", "アンテナ線を確認してください"},
    };
    ui::TextLook small;
    small.font = viewFont(this, 12 * scale, 500);
    small.color = kGrey;
    small.lineHeight = 1.4;
    for (const auto& [range, meaning] : legend) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(qRound(12 * scale));
        auto* left = new ui::TextView(QString::fromUtf8(range), small, row);
        left->setSingleLine(true);
        left->setAlignment(Qt::AlignRight | Qt::AlignTop);
        left->setFixedWidth(qRound(72 * scale));
        auto* right = new ui::TextView(QString::fromUtf8(meaning), small, row);
        // Room for two lines of the meaning: 12 px text at line height 1.4 is 33.6 px, plus 1 px
        // of slack, rounded to 35 at scale 1.
        right->setMaximumHeight(qRound(12 * scale * 1.4 * 2 + 1));
        h->addWidget(left, 0, Qt::AlignTop);
        h->addWidget(right, 1);
        column->addWidget(row);
    }

    // Needs _menuLayout, which was made above.
    _buildMenus();
    _watchChannels();
    // Installed on the application so that Back is seen before the focused widget handles it. The
    // destructor must remove it under the same condition.
    if (_tv) qApp->installEventFilter(this);
}

SignalLevelView::~SignalLevelView() {
    if (_tv) qApp->removeEventFilter(this);
    // The poller is a child object and is deleted later, by the base class destructor, so it is
    // still valid here.
    _poller->stopPolling();
}

Future<void> SignalLevelView::showDialog(QWidget* context, ProviderScope& scope,
                                         const DiscoveredDevice& device, StateReaderPtr reader) {
    // Made inside the context's window so that it scales for that window; the dialog then
    // takes it over.
    auto* view = new SignalLevelView(scope, device, std::move(reader),
                                     context != nullptr ? context->window() : nullptr);
    ui::DialogMessage1Options o;
    // The wider dialog goes with the doubled sizes of the TV layout.
    o.customWidth = tvEdition() ? 800 : 440;
    return ui::dialogMessage1(context, view, QStringLiteral("受信レベル"), o);
}

bool SignalLevelView::isPolling() const { return _poller->isPolling(); }

ui::CustomMenuAnchorButton* SignalLevelView::waveMenu() const { return _waveMenu; }

ui::CustomMenuAnchorButton* SignalLevelView::channelMenu() const { return _channelMenu; }

QString SignalLevelView::waveFaceText() const { return signalWaveLabel(_selectedWave); }

// Worked out from the selection and the current channel list, not read from the button, so it is
// already right while a menu rebuild is still pending.
QString SignalLevelView::channelFaceText() const {
    const QList<Frequency> list = freqListFor(_selectedWave);
    if (_selectedChannel < 0 || _selectedChannel >= list.size()) return {};
    return freqLabelText(_channels(), list.at(_selectedChannel), _selectedWave);
}

QWidget* SignalLevelView::levelLabel() const { return _level; }

// Reads the list for the selected wave at the moment of the call.
QList<QVariantMap> SignalLevelView::_channels() const {
    return _scope.read(getKRChannelListProvider(waveOfIndex(_selectedWave))).value();
}

void SignalLevelView::_watchChannels() {
    // Drops the listener of the earlier wave, whose changes would otherwise go on rebuilding the
    // menus. On the first call the connection is still empty and this does nothing.
    disconnect(_channelWatch);
    _channelWatch = _scope.read(getKRChannelListProvider(waveOfIndex(_selectedWave)))
                        .listen(this, [this](const QList<QVariantMap>&) { _scheduleMenus(); });
}

void SignalLevelView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The view can be shown more than once, but the start below is scheduled a single time.
    if (_started) return;
    _started = true;
    // After the first frame, if still shown: measure 1ch and start the 3 s refresh, whose
    // first run is at once too.
    QPointer<SignalLevelView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible()) return;
        const QList<Frequency> tr = freqListFor(0);
        self->_tuningWave = WaveSource::TR;
        // The front of the display list is "1", so this tunes to 93,142,857 Hz, sent as 93 MHz. It
        // matches the initial selection of wave 0, channel 0.
        self->_tuningFrequency = tr.front().frequency;
        self->_updateSignal();
        // The app may have been paused between the show event and this callback; starting the
        // poller now would undo that stop.
        if (self->_paused) return;
        QPointer<SignalLevelView> guard(self);
        self->_poller->startPolling(kPollInterval, syncPollTask([guard] {
                                        if (guard) guard->_updateSignal();
                                    }));
    });
}

void SignalLevelView::onAppPaused() {
    // Set as well as stopping the poller, so that a pause arriving before the first measurement
    // also keeps polling from starting.
    _paused = true;
    _poller->stopPolling();
}

// Picking a wave returns to its first channel, even if the wave is the same as before, and
// measures at once.
void SignalLevelView::chooseWave(int wave) {
    if (wave < 0 || wave > 2) return;
    const bool other = wave != _selectedWave;
    _selectedWave = wave;
    // Must come before _changeSignal, which reads it: an index from the 113 terrestrial entries
    // could lie far outside the 12 of BS or CS.
    _selectedChannel = 0;
    // Reads _selectedWave, so it has to follow the assignment above.
    if (other) _watchChannels();
    _changeSignal(wave);
    _scheduleMenus();
}

void SignalLevelView::chooseChannel(int index) {
    // The index counts in the display order of freqListFor, not in the stored order of the table.
    if (index < 0 || index >= freqListFor(_selectedWave).size()) return;
    _selectedChannel = index;
    _changeSignal(_selectedWave);
    _scheduleMenus();
}

// Copies the selection into the tuning fields, which the poller's later runs read too, then
// measures at once.
void SignalLevelView::_changeSignal(int wave) {
    _tuningWave = waveOfIndex(wave);
    const QList<Frequency> list = freqListFor(wave);
    _tuningFrequency = list.value(std::clamp(_selectedChannel, 0, int(list.size()) - 1)).frequency;
    // Clears the old channel's level, so that it is not taken for the new one's while the reply is
    // on its way.
    _setLevel(QStringLiteral("-"));
    _updateSignal();
}

void SignalLevelView::_updateSignal() {
    // Each measurement reads the choice at its start; several may be in flight at once.
    const WaveSource wave = _tuningWave;
    // The tuner is given whole MHz, and the same number is kept to check the reply against: BS-1,
    // at 1,049,480,000 Hz, is sent as 1049.
    const qint64 mhz = wholeMHz(_tuningFrequency);
    QPointer<SignalLevelView> self(this);
    const QString url = _url;
    const StateReaderPtr reader = _reader;
    callXKrcX_SetTuning(url, wave, mhz, reader)
        .then(this, [self, url, reader, mhz](const dovur::v1::XKrcX_SetTuning& tuned) {
            if (!self) return;
            // A refused tune shows "-" and ends this measurement, as there is no level to ask for.
            // If the poller is running, it tries again on its next run.
            if (tuned.resultcode() != 0) {
                self->_setLevel(QStringLiteral("-"));
                return;
            }
            // Asked only after the tune has been answered, so the info should be about the new
            // frequency.
            callXKrcX_GetOfdmTunerInfo(url, reader)
                .then(self.data(), [self, mhz](const dovur::v1::XKrcX_GetOfdmTunerInfo& info) {
                    if (!self) return;
                    if (info.resultcode() != 0) {
                        self->_setLevel(QStringLiteral("-"));
                        return;
                    }
                    // A reply for another frequency (the tuner still on an earlier one) is
                    // not this measurement's.
                    if (QString::fromStdString(info.frequency()) != QString::number(mhz)) return;
                    self->_setLevel(QString::fromStdString(info.signalstrength()));
                });
        });
}

void SignalLevelView::_setLevel(const QString& text) {
    // Stored as well as shown, so levelText() answers without asking the widget.
    _levelText = text;
    if (_level) _level->setText(text);
}

void SignalLevelView::_scheduleMenus() {
    // A menu's own choice arrives from inside it: it is rebuilt once that has returned.
    if (_menusPending) return;
    _menusPending = true;
    QPointer<SignalLevelView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before building, so a request made during the rebuild schedules another one and
        // is not lost.
        self->_menusPending = false;
        self->_buildMenus();
    });
}

// Replaces both menus with new ones made from the current selection and channel list. Anything
// that must survive, such as the keyboard focus, has to be noted before the old widgets go.
void SignalLevelView::_buildMenus() {
    // True if the focus is on the menu's button or elsewhere inside it.
    const bool focusWave = _waveMenu && _waveMenu->isAncestorOf(QApplication::focusWidget());
    const bool focusChannel =
        _channelMenu && _channelMenu->isAncestorOf(QApplication::focusWidget());
    // Taking an item out of the layout makes it ours to delete, but not its widget. The widget is
    // hidden at once, so old and new do not show together, and deleted later because its events
    // may still be running.
    while (QLayoutItem* item = _menuLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const double r = ui::widthRatio(this);
    const double scale = _tv ? 2.0 * r : r;
    const int width = qRound((_tv ? 320 : 320) * scale);
    const int height = qRound(44 * scale);
    const QFont font = viewFont(this, 14 * scale, 500);
    const QColor white = MyAppTheme::colorBTWhite(ui::themeOf(this));
    // The builders below keep their own copies of this list and of the frequency list, so they
    // stay valid after this method returns. New data reaches them through the next rebuild.
    const QList<QVariantMap> channels = _channels();
    const QList<Frequency> list = freqListFor(_selectedWave);
    QPointer<SignalLevelView> self(this);

    // One menu row: a check mark, shown for the current choice, and the label taking the rest of
    // the width.
    auto entryRow = [=](QWidget* label, bool chosen) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(qRound(12 * scale), 0, qRound(12 * scale), 0);
        row->setSpacing(qRound(8 * scale));
        auto* check = new reservations::SvgIcon(QStringLiteral("icons/icon_check.svg"), holder);
        check->setObjectName(QStringLiteral("checkMark"));
        check->setFixedSize(qRound(18 * scale), qRound(18 * scale));
        // Kept in the layout while hidden, so every label starts at the same place.
        QSizePolicy keep = check->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        check->setSizePolicy(keep);
        check->setVisible(chosen);
        row->addWidget(check);
        row->addWidget(label, 1);
        return holder;
    };
    // The closed button's content: the label and a drop-down arrow at the right.
    auto face = [=](QWidget* label) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(qRound(12 * scale), 0, qRound(8 * scale), 0);
        row->addWidget(label, 1);
        auto* arrow =
            new reservations::SvgIcon(QStringLiteral("icons/icon_arrow_drop_down.svg"), holder);
        arrow->setFixedSize(qRound(20 * scale), qRound(20 * scale));
        row->addWidget(arrow);
        return holder;
    };
    auto caption = [=, this](const QString& text) {
        ui::TextLook look;
        look.font = viewFont(this, 12 * scale, 500);
        look.color = kGrey;
        auto* t = new ui::TextView(text, look);
        t->setSingleLine(true);
        t->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return t;
    };
    auto textLabel = [=](const QString& text, QColor colour) {
        ui::TextLook look;
        look.font = font;
        look.color = colour;
        auto* t = new ui::TextView(text, look);
        t->setSingleLine(true);
        t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return t;
    };

    // Wave.
    _menuLayout->addWidget(caption(QStringLiteral("放送波")));
    {
        ui::CustomMenuAnchorButton::Params p;
        p.menuWidth = width;
        p.itemHeight = height;
        p.count = 3;
        p.autofocusIndex = _selectedWave;
        p.content = face(textLabel(signalWaveLabel(_selectedWave), QColor()));
        // Copied into a local so that the row builder compares with the choice this menu was made
        // for and needs no access to the view.
        const int chosen = _selectedWave;
        p.itemBuilder = [=](int i) {
            return entryRow(textLabel(signalWaveLabel(i), white), i == chosen);
        };
        // The callback can outlive the view, so it goes through the weak pointer.
        p.onSelected = [self](int i) {
            if (self) self->chooseWave(i);
        };
        p.onPressed = [self] {
            if (!self) return;
            // Opening one menu closes the other, so the two are not open together.
            if (self->_channelMenu) self->_channelMenu->close();
            self->update();
        };
        _waveMenu = new ui::CustomMenuAnchorButton(std::move(p), _menuRow);
        _waveMenu->setObjectName(QStringLiteral("waveMenu"));
        _waveMenu->setFixedSize(width, height);
        _menuLayout->addWidget(_waveMenu, 0, Qt::AlignHCenter);
    }
    // Channel.
    _menuLayout->addWidget(caption(QStringLiteral("チャンネル")));
    {
        ui::CustomMenuAnchorButton::Params p;
        p.menuWidth = width;
        p.itemHeight = height;
        p.count = static_cast<int>(list.size());
        p.autofocusIndex = _selectedChannel;
        const int wave = _selectedWave;
        const int chosen = _selectedChannel;
        // value() gives an empty entry for an index out of range, where at() would not allow one.
        const Frequency current = list.value(chosen);
        // The invalid colour makes the face use the palette's text colour; the rows below pass
        // white instead.
        auto* faceLabel = new FreqLabel(freqLabelParts(channels, current, wave), font, QColor());
        faceLabel->setObjectName(QStringLiteral("channelFace"));
        p.content = face(faceLabel);
        p.itemBuilder = [=](int i) {
            auto* label = new FreqLabel(freqLabelParts(channels, list.at(i), wave), font, white);
            label->setMinimumHeight(height);
            return entryRow(label, i == chosen);
        };
        p.onSelected = [self](int i) {
            if (self) self->chooseChannel(i);
        };
        p.onPressed = [self] {
            if (!self) return;
            if (self->_waveMenu) self->_waveMenu->close();
            self->update();
        };
        _channelMenu = new ui::CustomMenuAnchorButton(std::move(p), _menuRow);
        _channelMenu->setObjectName(QStringLiteral("channelMenu"));
        _channelMenu->setFixedSize(width, height);
        _menuLayout->addWidget(_channelMenu, 0, Qt::AlignHCenter);
    }
    // Gives the focus back to the same menu's new button. Without it, someone using a remote or
    // keyboard would lose their place after each choice.
    if (focusWave && _waveMenu->button()) _waveMenu->button()->setFocus(Qt::OtherFocusReason);
    if (focusChannel && _channelMenu->button())
        _channelMenu->button()->setFocus(Qt::OtherFocusReason);
}

bool SignalLevelView::eventFilter(QObject* watched, QEvent* e) {
    // The TV remote's Back (Escape or Backspace) closes an open menu first, then the dialog.
    if (e->type() != QEvent::KeyPress || !isVisible()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ke->key() != Qt::Key_Escape && ke->key() != Qt::Key_Backspace) return false;
    QWidget* focused = QApplication::focusWidget();
    // An application-wide filter can see one key press several times, at the window and at each
    // parent it is passed on to. Acting at a single receiver, the focused widget or else the
    // window, keeps one press from closing a menu and then the dialog too.
    if (focused != nullptr ? watched != focused : watched != window()) return false;
    // A key meant for another top-level window is left alone.
    if (focused != nullptr && focused->window() != window()) return false;
    // The pointers are weak and may be null.
    for (ui::CustomMenuAnchorButton* menu : {_waveMenu.data(), _channelMenu.data()}) {
        if (menu != nullptr && menu->controller()->isOpen()) {
            menu->close();
            return true;
        }
    }
    // The dialog is found by walking up the parents, as the view holds no pointer to it. Returning
    // true ends the key's handling here; outside such a dialog the key goes on as usual.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<ui::DialogOverlay*>(w)) {
            dialog->close();
            return true;
        }
    }
    return false;
}

}  // namespace korvane::guide
