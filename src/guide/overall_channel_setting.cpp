/*
 * Lets the user choose which channels are shown, with one list of check rows for each of three
 * waves. The page loads the saved selection, then fetches the channel lists device by device and
 * wave by wave into _merged, and builds its tabs only when the last fetch is done. A pressed row
 * reports to updateSavedChannel, which changes _saved and refreshes the rows; nextView stores the
 * selection and applies it to the channel list providers. The fetches are asynchronous, so their
 * callbacks hold a QPointer and stop once the page is gone.
 */
#include "guide/overall_channel_setting.h"

#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "store/channels/channel_helper.h"
#include "store/channels/channel_list_loader.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/dialogs.h"
#include "ui/loading_indicator.h"
#include "ui/size_ratio.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::guide {

namespace {

// Gives numbers and strings alike as text, so ids compare equal whichever type the map holds. A
// missing key gives an empty string.
QString text(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.isValid() ? v.toString() : QString();
}

// Text that is not a whole decimal number counts as 0 and so sorts before the positive numbers.
int numberOf(const QString& id) {
    bool ok = false;
    const int n = id.toInt(&ok, 10);
    return ok ? n : 0;
}

// appEnvIsSet() comes first, so that appEnv() is read only once it exists; until then the answer
// is false.
bool tvEdition() { return appEnvIsSet() && appEnv().isTv && !appEnv().isDesktop; }

QFont rowFont(double px) {
    QFont f;
    f.setFamilies(themeFontFamilies({QStringLiteral("NormalFont")}));
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

// The separator keeps neighbouring fields apart: 1 and 23 must not give the same key as 12 and 3.
// The source is part of the key, so a channel listed under two waves keeps a row in each, although
// the saved selection knows only channel and network.
QString channelCompareKey(const QVariantMap& c) {
    return text(c, "source") + QLatin1Char('|') + text(c, "network_id") + QLatin1Char('|') +
           text(c, "channel_id");
}

// The first occurrence wins and the order is kept. Adding each new key to the set also drops
// duplicates within the incoming list itself.
void mergeWithoutDuplicates(QList<QVariantMap>& target, const QList<QVariantMap>& incoming) {
    QSet<QString> keys;
    for (const QVariantMap& m : target) keys.insert(channelCompareKey(m));
    for (const QVariantMap& m : incoming) {
        const QString key = channelCompareKey(m);
        if (keys.contains(key)) continue;
        keys.insert(key);
        target.append(m);
    }
}

// Orders by wave, then by channel number as a number: "21" comes before "101", which a text
// comparison would reverse. The sort is stable, so channels with equal numbers keep the order in
// which they were fetched.
void sortMergedChannels(QList<QVariantMap>& channels) {
    std::stable_sort(channels.begin(), channels.end(),
                     [](const QVariantMap& a, const QVariantMap& b) {
                         const qint64 sa = a.value(QStringLiteral("source")).toLongLong();
                         const qint64 sb = b.value(QStringLiteral("source")).toLongLong();
                         if (sa != sb) return sa < sb;
                         return numberOf(text(a, "channel_id")) < numberOf(text(b, "channel_id"));
                     });
}

QList<QVariantMap> defaultChannelSelection(const QList<QVariantMap>& channels) {
    QList<QVariantMap> out;
    for (const QVariantMap& c : channels) {
        // An entry without an origin of this type yields a default-constructed message rather than
        // an error.
        const auto origin =
            c.value(QStringLiteral("origin")).value<dovur::v1::VideoBroadcastProp>();
        const auto type = origin.stream().krservicetype();
        const auto network = origin.stream().krnetworkid();
        if (type != 1 && type != 165) continue;
        const bool satellite = network == 4 || network == 6 || network == 7;
        // Channels on networks 4, 6 and 7 pass whatever their number. On other networks the direct
        // selection number must end in 1, so 11 and 101 pass while 12 is left out.
        if (!satellite && origin.directselectionnumber() % 10 != 1) continue;
        if (store::isStoppedChannelName(QString::fromStdString(origin.servicename()))) continue;
        // The entry carries just the two fields that SavedChannelSet compares.
        QVariantMap entry;
        entry.insert(QStringLiteral("channel_id"), text(c, "channel_id"));
        entry.insert(QStringLiteral("network_id"),
                     c.value(QStringLiteral("network_id")).toLongLong());
        out.append(entry);
    }
    return out;
}

// "11" becomes "011", and with branch number 2 "011-2". Longer ids are not cut, and a branch that
// is missing, null or 0 adds nothing.
QString channelNumberText(const QVariantMap& c) {
    QString n = text(c, "channel_id").rightJustified(3, QLatin1Char('0'));
    const QVariant branch = c.value(QStringLiteral("branch_number"));
    if (branch.isValid() && !branch.isNull() && branch.toLongLong() != 0)
        n += QLatin1Char('-') + QString::number(branch.toLongLong());
    return n;
}

// Channel ids are compared as text, so "11" and "011" are different channels. The network id is
// compared as a number, so it matches whether the entry holds it as a number or as digits.
bool SavedChannelSet::contains(const QString& channelId, qint64 networkId) const {
    return std::any_of(_entries.begin(), _entries.end(), [&](const QVariantMap& e) {
        return e.value(QStringLiteral("channel_id")).toString() == channelId &&
               e.value(QStringLiteral("network_id")).toLongLong() == networkId;
    });
}

bool SavedChannelSet::containsChannel(const QVariantMap& c) const {
    return contains(text(c, "channel_id"), c.value(QStringLiteral("network_id")).toLongLong());
}

void SavedChannelSet::add(const QString& channelId, qint64 networkId) {
    QVariantMap e;
    e.insert(QStringLiteral("channel_id"), channelId);
    e.insert(QStringLiteral("network_id"), networkId);
    _entries.append(e);
}

void SavedChannelSet::remove(const QString& channelId, qint64 networkId) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].value(QStringLiteral("channel_id")).toString() == channelId &&
            _entries[i].value(QStringLiteral("network_id")).toLongLong() == networkId) {
            _entries.removeAt(i);
            return;
        }
    }
}

// ---- ChannelColumn ----------------------------------------------------------------------

ChannelColumn::ChannelColumn(int index, bool checkable, std::function<void(int, bool)> onChanged,
                             QString number, QString name, bool checked, QWidget* parent)
    : QWidget(parent),
      _index(index),
      _checkable(checkable),
      _onChanged(std::move(onChanged)),
      _number(std::move(number)),
      _name(std::move(name)),
      _checked(checked) {
    setObjectName(QStringLiteral("channelColumn%1").arg(index));
    const bool active = _checkable && _onChanged;
    // A row that is not checkable or has no callback is disabled and takes no focus, so keyboard
    // navigation passes over it.
    setEnabled(active);
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// Does not call _onChanged. The page can therefore refresh its rows from inside that callback
// without starting another round.
void ChannelColumn::setChecked(bool checked) {
    _checked = checked;
    update();
}

// Reports the wanted state but leaves _checked alone; the tick appears only when the owner answers
// with setChecked().
void ChannelColumn::press() {
    if (!_checkable || !_onChanged) return;
    _onChanged(_index, !_checked);
}

QSize ChannelColumn::sizeHint() const {
    const double r = tvEdition() ? ui::sizeRatio(this) : 1.0;
    const double e = ui::exRatio();
    // Padding of 15 r above and below, plus the taller of the 32-pixel check area and the text.
    // With r = 1 and e = 1 that is 30 + max(32, 21) = 62.
    return {200, int(std::lround(15 * r * 2 + std::max(32.0, 14 * e * r * 1.5)))};
}

void ChannelColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = currentTheme(this);
    const bool tv = tvEdition();
    const double r = tv ? ui::sizeRatio(this) : 1.0;
    const double e = ui::exRatio();
    const bool focused = hasFocus();
    if (focused || _hovered) p.fillRect(rect(), MyAppTheme::cmnColorAtvButtonAFocusedFill());
    const QColor textColor =
        focused && tv ? theme.colorScheme.surface : MyAppTheme::colorTextGrey(theme);
    double x = 22 * r;
    if (_checkable) {
        // The box is 18 wide with 7 free on each side, which makes the 32 that x moves on by
        // below. These sizes do not scale with r, unlike the gaps around them.
        const QRectF box(x + 7, (height() - 18) / 2.0, 18, 18);
        const QColor outline =
            focused ? theme.colorScheme.surface : MyAppTheme::colorBTWhite(theme);
        p.setPen(QPen(outline, 2));
        p.setBrush(_checked ? theme.colorScheme.primary : QColor(0, 0, 0, 0));
        p.drawRoundedRect(box, 2, 2);
        if (_checked) {
            p.setPen(QPen(theme.colorScheme.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawPolyline(QPolygonF({QPointF(box.left() + 4, box.center().y()),
                                      QPointF(box.left() + 7.5, box.bottom() - 4),
                                      QPointF(box.right() - 3.5, box.top() + 4)}));
        }
        x += 32 + 8 * e * r + (tv ? 2 * e * r : 0);
    }
    p.setPen(textColor);
    p.setFont(rowFont(14 * e * r));
    const QFontMetricsF fm(p.font());
    // The minimum width lines up the names of rows with short numbers; a longer number, such as
    // one with a branch, pushes its own name to the right instead of being cut.
    const double numberW = std::max(40.0 * e, fm.horizontalAdvance(_number) + 4);
    p.drawText(QRectF(x, 0, numberW, height()), Qt::AlignVCenter | Qt::AlignLeft, _number);
    x += numberW + 8 * e * r;
    // Leaves 22 r free on the right. The clamp to 0 covers a row too narrow to hold any of the
    // name.
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x - 22 * r), height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(_name, Qt::ElideRight, std::max(0.0, width() - x - 22 * r)));
}

void ChannelColumn::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go of the button outside the row cancels the press.
    if (rect().contains(e->position().toPoint())) press();
}

void ChannelColumn::keyPressEvent(QKeyEvent* e) {
    // Auto-repeat is ignored, so a held key toggles the row once and does not flicker.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
                               e->key() == Qt::Key_Select || e->key() == Qt::Key_Space)) {
        press();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChannelColumn::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (tvEdition()) {
        // Keep the focused row well inside the list.
        for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                // The vertical margin is 40% of the viewport, 200 pixels for a height of 500, so
                // focus stays near the middle and the rows that follow are in view. The search
                // stops at the nearest scroll area.
                area->ensureWidgetVisible(this, 0, int(area->viewport()->height() * 0.4));
                break;
            }
        }
    }
    update();
}

void ChannelColumn::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void ChannelColumn::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    _hovered = true;
    update();
}

void ChannelColumn::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    _hovered = false;
    update();
}

// ---- ChannelListTab ---------------------------------------------------------------------

ChannelListTab::ChannelListTab(QList<QVariantMap> channels, QString emptyText, int width,
                               bool checkable, std::optional<QList<bool>> checked,
                               std::function<void(int, bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("channelListTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    outer->addWidget(area);
    auto* column = new QWidget;
    auto* list = new QVBoxLayout(column);
    const bool tv = tvEdition();
    const double r = tv ? ui::sizeRatio(parent) : 1.0;
    const int pad = int(std::lround(16 * r * (tv ? 2 : 1)));
    list->setSpacing(0);
    area->setWidget(column);
    // With no channels the tab holds only the text and _rows stays empty, so code that indexes
    // rows has to check the size.
    if (channels.isEmpty()) {
        list->setContentsMargins(0, 40, 0, 40);
        _empty = new QLabel(emptyText, column);
        _empty->setObjectName(QStringLiteral("emptyText"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setStyleSheet(QStringLiteral("color: #A2A4AA; font-size: 12px;"));
        list->addWidget(_empty);
        list->addStretch(1);
        return;
    }
    list->setContentsMargins(0, pad, 0, pad);
    for (int i = 0; i < channels.size(); ++i) {
        const QVariantMap& c = channels[i];
        std::function<void(int, bool)> cb;
        // The callback stays empty unless the list is checkable, and an empty callback makes the
        // row inactive.
        if (checkable && onChanged) cb = onChanged;
        // A missing or too short list of states leaves the remaining rows unchecked.
        const bool on = checked && i < checked->size() ? (*checked)[i] : false;
        // The row's index is its position in channels. It comes back through the callback, so the
        // receiver must look it up in a list with the same order.
        auto* row =
            new ChannelColumn(i, checkable, cb, channelNumberText(c),
                              c.value(QStringLiteral("channel_name")).toString(), on, column);
        row->setMinimumWidth(std::min(width, 2000));
        list->addWidget(row);
        _rows.append(row);
        if (i + 1 < channels.size()) {
            auto* divider = new QFrame(column);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(162,164,170,90);"));
            list->addWidget(divider);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
}

// ---- OverallChannelSetting --------------------------------------------------------------

OverallChannelSetting::OverallChannelSetting(ProviderScope& scope, QList<DiscoveredDevice> devices,
                                             StateReaderPtr reader, QWidget* parent)
    : QWidget(parent), _scope(scope), _devices(std::move(devices)), _tv(tvEdition()) {
    setObjectName(QStringLiteral("overallChannelSetting"));
    // Becomes null when the page is destroyed; the callbacks that may run later test it before
    // touching any member.
    QPointer<OverallChannelSetting> self(this);
    // A reader that was passed in is used as it is. Otherwise one is made whose callback tells
    // whether the page still exists.
    _reader = reader
                  ? std::move(reader)
                  : std::make_shared<ProviderStateReader>(scope, [self] { return !self.isNull(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const double r = _tv ? ui::sizeRatio(this) : 1.0;
    if (!_tv) {
        auto* header = new QWidget(this);
        header->setFixedHeight(56);
        header->setAutoFillBackground(true);
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, Qt::black);
        header->setPalette(pal);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new ui::CommonBackButton(
            [self] {
                if (self) self->_close();
            },
            header));
        auto* title = new QLabel(QStringLiteral("チャンネルの表示切り替え"), header);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("color: #ECEDEE; font-size: 18px;"));
        row->addWidget(title, 1);
        row->addSpacing(48);
        layout->addWidget(header);
    } else {
        auto* title = new QLabel(QStringLiteral("チャンネルの表示切り替え"), this);
        title->setAlignment(Qt::AlignCenter);
        title->setContentsMargins(0, int(48 * r), 0, int(48 * r));
        title->setFixedHeight(int(std::lround(26 * r * 1.5 + 96 * r)));
        title->setStyleSheet(QStringLiteral("color: #ECEDEE; font-size: %1px;").arg(int(26 * r)));
        layout->addWidget(title);
    }
    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(_body, 1);
    _spinner = ui::loadingIndicator(this, _body);
    body->addWidget(_spinner, 0, Qt::AlignCenter);
    _tabs = new ui::TabController(3, 0, this);
    // The tab to return to when the user picks one without channels.
    _lastValidTab = _tabs->index();
    connect(_tabs, &ui::TabController::indexChanged, this, &OverallChannelSetting::_onTabIndex);
    // The filter sits on the application, because key events go to whichever widget has the focus.
    // The destructor removes it under the same condition.
    if (_tv) qApp->installEventFilter(this);

    // Queued, so loading begins from the event loop after the constructor has returned. The saved
    // selection is read before the first fetch, because _fetchWave fills in a default when it
    // finds the set empty.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->_saved = SavedChannelSet(AppPreferences::instance().loadSavedViewChannels());
            self->_fetchDevice(0);
        },
        Qt::QueuedConnection);
}

OverallChannelSetting::~OverallChannelSetting() {
    if (_tv) qApp->removeEventFilter(this);
}

void OverallChannelSetting::_fetchDevice(int device) {
    // Ends the chain of fetches: past the last device the page leaves its loading state and builds
    // the tabs. With no devices this happens on the first call.
    if (device >= _devices.size()) {
        _loading = false;
        _rebuild();
        return;
    }
    _fetchWave(device, 0);
}

// Fetches one list at a time and calls itself for the next: device 0 with TR, BS and CS, then
// device 1 in the same order. This fixed order decides which device's entry survives when two
// report the same channel.
void OverallChannelSetting::_fetchWave(int device, int wave) {
    static const WaveSource waves[] = {WaveSource::TR, WaveSource::BS, WaveSource::CS};
    if (wave >= 3) {
        sortMergedChannels(_merged);
        // A stored selection is kept as it is. Only an empty one is replaced by the default,
        // worked out from the channels merged so far.
        if (_saved.isEmpty()) _saved = SavedChannelSet(defaultChannelSelection(_merged));
        _fetchDevice(device + 1);
        return;
    }
    // The index is valid here because _fetchDevice has already compared it with the number of
    // devices.
    const QString address = krWebUrlWithPort(_devices[device]);
    QPointer<OverallChannelSetting> self(this);
    store::fetchChannelList(address, _reader, waves[wave], UiContext(this), wave == 0)
        .then(this,
              [self, device, wave](QList<QVariantMap> list) {
                  if (!self) return;
                  mergeWithoutDuplicates(self->_merged, list);
                  self->_fetchWave(device, wave + 1);
              })
        .onError([self, device, wave](std::exception_ptr) {
            // A failed list adds no channels and the chain goes on. Without this step a single
            // error would leave the page loading for good.
            if (self) self->_fetchWave(device, wave + 1);
        });
}

bool OverallChannelSetting::isTabEnabled(int index) const {
    // Tabs count from 0 and sources from 1, so tab 0 stands for source 1 and tab 2 for source 3.
    return std::any_of(_merged.begin(), _merged.end(), [index](const QVariantMap& m) {
        return m.value(QStringLiteral("source")).toLongLong() == index + 1;
    });
}

// Gives null for an index out of range and also before _rebuild has made the pages.
ChannelListTab* OverallChannelSetting::tab(int index) const { return _tabPages.value(index); }

void OverallChannelSetting::_onTabIndex(int index) {
    // animateTo below may change the index and bring control back here; the flag makes that nested
    // call do nothing.
    if (_suppressTab) return;
    if (isTabEnabled(index)) {
        _lastValidTab = index;
        if (_pages) _pages->setCurrentIndex(index);
        return;
    }
    // Returns to the last tab that had channels: with lists under tabs 0 and 2 only, choosing 1
    // from 0 leads back to 0. When no tab has channels there is nowhere to return to, and the
    // chosen empty page is shown.
    if (isTabEnabled(0) || isTabEnabled(1) || isTabEnabled(2)) {
        _suppressTab = true;
        _tabs->animateTo(_lastValidTab);
        _suppressTab = false;
    }
    if (_pages) _pages->setCurrentIndex(_tabs->index());
}

void OverallChannelSetting::updateSavedChannel(const QVariantMap& channel, bool checked) {
    const QString id = channel.value(QStringLiteral("channel_id")).toString();
    const qint64 network = channel.value(QStringLiteral("network_id")).toLongLong();
    if (checked) {
        _saved.add(id, network);
    } else {
        _saved.remove(id, network);
    }
    // Stays set even when the user toggles a row back to where it was.
    _changed = true;
    // One channel under two waves is one entry: every row of it follows.
    for (int t = 0; t < _tabPages.size(); ++t) {
        const auto rows = _tabPages[t]->rows();
        // Counts only the channels of this wave, which is how _rebuild numbered the rows. Both
        // walk _merged in the same order, so the list must not be sorted or extended once the
        // pages exist.
        int i = 0;
        for (const QVariantMap& m : _merged) {
            if (m.value(QStringLiteral("source")).toLongLong() != t + 1) continue;
            if (i < rows.size()) rows[i]->setChecked(_saved.containsChannel(m));
            ++i;
        }
    }
    // An empty set would mean "show all": nothing checked cannot be saved.
    if (_update) _update->setValid(_changed && !_saved.isEmpty());
}

// Adds widgets to the body without removing earlier ones, so it is meant to run to its end once,
// after the last fetch.
void OverallChannelSetting::_rebuild() {
    // The cast relies on the constructor having given _body a QVBoxLayout.
    auto* body = static_cast<QVBoxLayout*>(_body->layout());
    _spinner->setVisible(_loading);
    if (_loading) return;
    const bool tv = _tv;
    const double r = tv ? ui::sizeRatio(this) : 1.0;
    const int listWidth = tv ? int(592 * r) : 400;
    _instruction = new QLabel(
        QStringLiteral("表示するチャンネルにチェックを入れて、保存してください。"), _body);
    _instruction->setStyleSheet(
        QStringLiteral("color: #ECEDEE; font-size: %1px;").arg(int(12 * r * (tv ? 2 : 1))));
    body->addWidget(_instruction);
    std::vector<bool> enables{isTabEnabled(0), isTabEnabled(1), isTabEnabled(2)};
    _tabBar = new ui::CustomTabBar(
        _tabs, {QStringLiteral("地上"), QStringLiteral("BS"), QStringLiteral("CS")}, enables,
        currentTheme(this), std::nullopt, _body);
    _tabBar->setFixedWidth(listWidth);
    _tabBar->setEnabled(enables[0] || enables[1] || enables[2]);
    body->addWidget(_tabBar, 0, Qt::AlignHCenter);
    _pages = new QStackedWidget(_body);
    _pages->setFixedWidth(listWidth);
    static const QString empties[] = {QStringLiteral("地上波のチャンネル一覧はありません"),
                                      QStringLiteral("BSのチャンネル一覧はありません"),
                                      QStringLiteral("CSのチャンネル一覧はありません")};
    QPointer<OverallChannelSetting> self(this);
    for (int t = 0; t < 3; ++t) {
        QList<QVariantMap> channels;
        QList<bool> checked;
        for (const QVariantMap& m : _merged) {
            // The same wave test as in isTabEnabled, so an enabled tab has at least one row.
            if (m.value(QStringLiteral("source")).toLongLong() != t + 1) continue;
            channels.append(m);
            checked.append(_saved.containsChannel(m));
        }
        auto* page = new ChannelListTab(
            channels, empties[t], listWidth, true, checked,
            [self, channels](int index, bool on) {
                if (!self || index < 0 || index >= channels.size()) return;
                self->updateSavedChannel(channels[index], on);
            },
            _pages);
        _pages->addWidget(page);
        _tabPages.append(page);
    }
    // Start on a tab that has channels.
    if (!isTabEnabled(_tabs->index())) {
        for (int t = 0; t < 3; ++t) {
            if (isTabEnabled(t)) {
                // The handler is held back because _pages is set right after the loop. It would
                // also have recorded the tab, so _lastValidTab is set by hand here.
                _suppressTab = true;
                _tabs->animateTo(t);
                _suppressTab = false;
                _lastValidTab = t;
                break;
            }
        }
    }
    _pages->setCurrentIndex(_tabs->index());
    body->addWidget(_pages, 1, Qt::AlignHCenter);
    ui::CommonButtonOptions o;
    // The button starts inactive; updateSavedChannel enables it after a change, as long as
    // something is checked.
    o.isValid = false;
    _update = ui::commonButton(
        _body, QStringLiteral("更新する"),
        [self] {
            if (self && !self->_loading) self->nextView();
        },
        o);
    _update->setObjectName(QStringLiteral("updateButton"));
    _update->setFixedSize(tv ? int(480 * r) : 354, tv ? int(72 * r) : 46);
    body->addWidget(_update, 0, Qt::AlignHCenter);
}

void OverallChannelSetting::nextView() {
    // Repeats the button's own conditions, so a call from elsewhere cannot save an unchanged or
    // empty selection.
    if (_loading || !_changed || _saved.isEmpty()) return;
    AppPreferences::instance().saveViewChannels(_saved.entries());
    const QStringList texts = store::viewChannelTexts(_saved.entries());
    // The lists already held in the providers are updated as well, so the new selection applies
    // without another fetch.
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        auto& list = _scope.read(getChannelListProvider(w));
        list.set(store::applyViewChannels(list.value(), texts));
    }
    auto& custom = _scope.read(customChannelsProvider);
    // The number flips between 0 and 1, so each save leaves a different value from the one before.
    custom.set(custom.value() == 0 ? 1 : 0);
    QPointer<OverallChannelSetting> self(this);
    ui::DialogMessage1TextOptions ok;
    ok.closeButtonLabel = QStringLiteral("OK");
    // The page closes only after the message has been answered, and only if it still exists by
    // then.
    ui::dialogMessage1Text(this, QString(), QStringLiteral("表示するチャンネルを更新しました"), ok)
        .then(this, [self] {
            if (self) self->_close();
        });
}

void OverallChannelSetting::_close() {
    // Receivers must not delete the page directly, since it is used again on the next line.
    // Outside a navigator there is nothing to pop and the signal is all that happens.
    emit closeRequested();
    if (Navigator* nav = Navigator::of(this)) nav->pop();
}

bool OverallChannelSetting::eventFilter(QObject* watched, QEvent* e) {
    // False lets an event continue to its target; only a handled back key is swallowed.
    if (e->type() != QEvent::KeyPress || !isVisible()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ke->key() != Qt::Key_Escape && ke->key() != Qt::Key_Backspace) return false;
    QWidget* focused = QApplication::focusWidget();
    // An ignored key press travels up through the parent widgets, and an application filter sees
    // it at each of them. Accepting it only at the focused widget, or at the window when nothing
    // has focus, makes one press close one page.
    if (focused != nullptr ? watched != focused : watched != window()) return false;
    // Only while this page is the navigator's top page.
    Navigator* nav = Navigator::of(this);
    // Without a navigator the check is skipped and the page counts as the top one.
    if (nav != nullptr && nav->currentPage() != this) return false;
    _close();
    return true;
}

}  // namespace korvane::guide
