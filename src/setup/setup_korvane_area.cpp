/*
 * Lets the user choose an area and, if asked for, a broadcast wave, then opens the channel scan
 * with them. The desktop shows SmartDropdownSelector boxes and the TV the menus from _tvMenu; both
 * write the chosen key straight into _areaCode or _wave. Nothing else happens until the start
 * button is pressed, which reads the two members and turns the wave into a WaveSource through
 * toWaveSource. _guardPops makes a pop close an open TV menu before it leaves the page.
 */
#include "setup/setup_korvane_area.h"

#include "app/navigation/navigator.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_korvane_channel_scan.h"
#include "ui/common_button.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

// The table is built on the first call and shared by later ones. The order of the names is data: a
// name's position decides its code, so inserting or moving one shifts the codes after it.
const QList<std::pair<int, QString>>& areaTable() {
    static const QList<std::pair<int, QString>> table = [] {
        const char* names[] = {
            "北海道(札幌)", "北海道(函館)", "北海道(旭川)", "北海道(帯広)", "北海道(釧路)",
            "北海道(北見)", "北海道(室蘭)", "宮城",         "秋田",         "山形",
            "岩手",         "福島",         "青森",         "東京",         "神奈川",
            "群馬",         "茨城",         "千葉",         "栃木",         "埼玉",
            "長野",         "新潟",         "山梨",         "愛知",         "石川",
            "静岡",         "福井",         "富山",         "三重",         "岐阜",
            "大阪",         "京都",         "兵庫",         "和歌山",       "奈良",
            "滋賀",         "広島",         "岡山",         "島根",         "鳥取",
            "山口",         "愛媛",         "香川",         "徳島",         "高知",
            "福岡",         "熊本",         "長崎",         "鹿児島",       "宮崎",
            "大分",         "佐賀",         "沖縄"};
        QList<std::pair<int, QString>> t;
        // Codes count up from 10: 北海道(札幌) is 10, 東京 as the 14th name is 23, and 沖縄 as the 53rd and
        // last is 62.
        int code = 10;
        for (const char* n : names) t.append({code++, QString::fromUtf8(n)});
        return t;
    }();
    return table;
}

// Also serves as the test for a valid code: the page's constructor falls back to another area when
// this returns nothing.
std::optional<QString> areaName(int code) {
    for (const auto& [c, name] : areaTable()) {
        if (c == code) return name;
    }
    return std::nullopt;
}

const QList<std::pair<int, QString>>& waveChoices() {
    static const QList<std::pair<int, QString>> choices{{-1, QStringLiteral("すべて")},
                                                        {0, QStringLiteral("地上")},
                                                        {1, QStringLiteral("BS")},
                                                        {2, QStringLiteral("CS")}};
    return choices;
}

SmartDropdownSelector::SmartDropdownSelector(QList<std::pair<int, QString>> entries,
                                             std::function<void(int)> onChanged, int initialValue,
                                             QWidget* parent)
    : QComboBox(parent), _entries(std::move(entries)), _onChanged(std::move(onChanged)) {
    // An initial value that matches no key leaves the first entry selected.
    int index = 0;
    for (int i = 0; i < _entries.size(); ++i) {
        addItem(_entries.at(i).second, _entries.at(i).first);
        if (_entries.at(i).first == initialValue && index == 0) index = i;
    }
    // Done before the signal is connected, and activated comes only from the user's own choice, so
    // the starting selection is not reported through _onChanged.
    setCurrentIndex(index);
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(12);
    setStyleSheet(
        QStringLiteral("QComboBox { background: #202122; color: #ECEDEE; border: 1px solid #585A60;"
                       " border-radius: 4px; padding: 0 12px; font-size: 14px; }"
                       "QComboBox:focus { border: 2px solid #BBADFF; }"
                       "QComboBox QAbstractItemView { background: #1B1B1C; color: #ECEDEE;"
                       " selection-background-color: #414146; }"));
    // A choice from the list.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i >= 0 && i < _entries.size() && _onChanged) _onChanged(_entries.at(i).first);
    });
}

int SmartDropdownSelector::selectedKey() const {
    const int i = currentIndex();
    // An empty box has an index of -1 and gives 0.
    return i >= 0 && i < _entries.size() ? _entries.at(i).first : 0;
}

void SmartDropdownSelector::keyPressEvent(QKeyEvent* e) {
    // A held arrow key moves one step only: its repeats are accepted, so they neither change the
    // selection nor travel on to the parent.
    if (e->isAutoRepeat() && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Up) {
        _changeSelection(-1);
    } else if (e->key() == Qt::Key_Down) {
        _changeSelection(+1);
    } else {
        QComboBox::keyPressEvent(e);
        return;
    }
    e->accept();
}

void SmartDropdownSelector::_changeSelection(int step) {
    // Without this an empty list would lead to a division by zero in the wrap-around below.
    if (_entries.isEmpty()) return;
    const int n = static_cast<int>(_entries.size());
    // Wraps at both ends. With 4 entries, stepping up from 0 gives (-1 % 4 + 4) % 4 = 3, and
    // stepping down from 3 gives 0. The added n is needed because % keeps the minus sign in C++.
    const int next = ((currentIndex() + step) % n + n) % n;
    setCurrentIndex(next);
    // setCurrentIndex does not emit activated, so a step by key has to report its choice here.
    if (_onChanged) _onChanged(_entries.at(next).first);
}

// An area code that is not in the table is replaced by 23 (東京), so _areaCode names an existing
// entry from the start and the selector and the page agree.
SetupKorvaneArea::SetupKorvaneArea(SetupEnvPtr env, DiscoveredDevice device, int areaCode,
                                   bool showWaveChoice, bool gradientBackground, bool inSetup,
                                   QWidget* parent)
    : SetupPage(
          std::move(env), ui::isTv() ? AppBar::none : AppBar::back,
          [this] {
              if (Navigator* nav = navigator()) nav->pop();
          },
          parent),
      _device(std::move(device)),
      _areaCode(areaName(areaCode) ? areaCode : 23),
      _showWaveChoice(showWaveChoice),
      _gradient(gradientBackground),
      _inSetup(inSetup) {
    setObjectName(QStringLiteral("SetupKorvaneArea"));
    const bool tv = ui::isTv();
    const double s = tv ? designRatio() : 1.0;
    if (tv) addGap(qRound(48 * s));
    addText(QStringLiteral("チャンネルスキャン"), tv ? 26 * s : 18);
    if (tv) addGap(qRound(48 * s));
    addGap(tv ? qRound(16 * s) : 8);
    addText(QStringLiteral("地域を選択してから、スキャンを開始してください。"), 12, 500,
            QColor(0xA2, 0xA4, 0xAA));
    addGap(tv ? qRound(80 * s) : 40);
    const int choiceWidth = qRound(480 * s);
    auto label = [&](const QString& text) {
        auto* t = addText(text, 12, 500, QColor(0xA2, 0xA4, 0xAA), Qt::AlignLeft | Qt::AlignTop);
        // The caption is as wide as the selector below it and centred as a block, with its text to
        // the left. Its words therefore begin at the selector's left edge.
        t->setFixedWidth(choiceWidth);
        column()->setAlignment(t, Qt::AlignHCenter);
        addGap(8);
    };
    QPointer<SetupKorvaneArea> self(this);
    label(QStringLiteral("地域"));
    if (tv) {
        addCentred(_tvMenu(areaTable(), true));
    } else {
        _areaSelector = new SmartDropdownSelector(
            areaTable(),
            [self](int key) {
                // Only the key is stored; the scan reads it when the start button is pressed.
                if (self) self->_areaCode = key;
            },
            _areaCode, this);
        _areaSelector->setObjectName(QStringLiteral("areaSelector"));
        _areaSelector->setFixedSize(choiceWidth, 40);
        addCentred(_areaSelector);
    }
    if (_showWaveChoice) {
        addGap(tv ? qRound(64 * s) : 32);
        label(QStringLiteral("放送波"));
        if (tv) {
            addCentred(_tvMenu(waveChoices(), false));
        } else {
            _waveSelector = new SmartDropdownSelector(
                waveChoices(),
                [self](int key) {
                    if (self) self->_wave = key;
                },
                _wave, this);
            _waveSelector->setObjectName(QStringLiteral("waveSelector"));
            _waveSelector->setFixedSize(choiceWidth, 40);
            addCentred(_waveSelector);
        }
    }
    addStretch();
    addGap(10);
    // The area and the wave are read inside the callback, at the press, so the scan gets the
    // latest choice and not the one from when the page was built.
    _start = ui::sizedCommonButton(this, QStringLiteral("スキャンを開始"), [self] {
        if (!self || !self->isMounted()) return;
        self->pushPage(
            new SetupKorvaneChannelScan(self->env(), self->_device, self->_areaCode,
                                        self->toWaveSource(), self->_inSetup, self->_gradient),
            QStringLiteral("/setup_channel_scan"));
    });
    _start->setObjectName(QStringLiteral("startScanButton"));
    addCentred(_start);
    addGap(5);
    // Only the setup wizard offers to go on without a scan; _skip is set in this branch alone.
    if (_inSetup) {
        addGap(10);
        ui::SizedCommonButtonOptions o;
        o.state = ui::CommonButtonState::cancel;
        _skip = ui::sizedCommonButton(
            this, QStringLiteral("スキップ"),
            [self] {
                if (!self || !self->isMounted()) return;
                self->pushPage(new SetupKorvaneChannelList(self->env(), self->_device, false,
                                                           self->_inSetup, false),
                               QStringLiteral("/skip_to_list"));
            },
            o);
        _skip->setObjectName(QStringLiteral("skipButton"));
        addCentred(_skip);
        addGap(5);
    }
    addGap(44);
    // The page has no route while its constructor runs, because it can be pushed only afterwards.
    // The pop handler is therefore set on the next turn of the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_guardPops();
    });
}

// Builds one TV menu for either choice. The area flag selects the member it reads and writes,
// _areaCode or _wave, and the member that keeps the button, _areaMenu or _waveMenu.
QWidget* SetupKorvaneArea::_tvMenu(const QList<std::pair<int, QString>>& entries, bool area) {
    const double r = designRatio();
    // With a design ratio of 0.5 the button is 240 pixels wide and 30 high, and its text keeps 12
    // pixels free on each side.
    const int width = qRound(480 * designRatio());
    auto currentText = [this, entries, area] {
        // Looked up on each call, so the same lambda gives the first text and the one after a new
        // choice.
        const int key = area ? _areaCode : _wave;
        for (const auto& [k, text] : entries) {
            if (k == key) return text;
        }
        return QStringLiteral("-");
    };
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 24 * r, 500);
    look.color = QColor(0xEC, 0xED, 0xEE);
    ui::TextLook faceLook = look;
    faceLook.color = QColor();  // the anchor's own colour, which follows its focus
    auto* face = new ui::TextView(currentText(), faceLook);
    face->setSingleLine(true);
    face->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    face->setFixedSize(width, qRound(60 * r));
    face->setContentsMargins(qRound(24 * r), 0, qRound(24 * r), 0);
    // The current choice gets the focus when the menu opens; a key that is not among the entries
    // leaves the first one.
    int selected = 0;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).first == (area ? _areaCode : _wave)) selected = i;
    }
    ui::CustomMenuAnchorButton::Params p;
    p.menuWidth = width;
    p.itemHeight = 52;
    p.count = static_cast<int>(entries.size());
    p.autofocusIndex = selected;
    p.content = face;
    p.itemBuilder = [entries, look](int i) {
        auto* t = new ui::TextView(entries.at(i).second, look);
        t->setSingleLine(true);
        t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return t;
    };
    QPointer<ui::TextView> faceGuard(face);
    p.onSelected = [this, entries, area, faceGuard, currentText](int i) {
        if (i < 0 || i >= entries.size()) return;
        (area ? _areaCode : _wave) = entries.at(i).first;
        // currentText reads the member, so this has to follow the assignment above. The guard
        // covers a face that was destroyed along with its button.
        if (faceGuard) faceGuard->setText(currentText());
    };
    p.onPressed = [this, area] {
        // Opening one menu closes the other.
        ui::CustomMenuAnchorButton* mine = area ? _areaMenu : _waveMenu;
        // Both members are read at the press, when the menus have been built. The other one is
        // null if the page shows no wave choice.
        ui::CustomMenuAnchorButton* other = area ? _waveMenu : _areaMenu;
        if (mine && other && mine->controller()->isOpen()) other->close();
    };
    auto* button = new ui::CustomMenuAnchorButton(std::move(p), this);
    button->setFixedSize(width, qRound(60 * r));
    button->setObjectName(area ? QStringLiteral("areaMenu") : QStringLiteral("waveMenu"));
    (area ? _areaMenu : _waveMenu) = button;
    return button;
}

void SetupKorvaneArea::_guardPops() {
    Navigator* nav = navigator();
    Route* route = nav != nullptr ? nav->routeOf(this) : nullptr;
    if (route == nullptr) return;
    // The Back key closes an open menu first.
    QPointer<SetupKorvaneArea> self(this);
    // A pop closes at most one thing: the area menu, else the wave menu, else the page itself. On
    // the desktop both menus are null, so the handler goes straight to the page.
    route->setPopHandler([self] {
        if (!self) return;
        if (self->_areaMenu && self->_areaMenu->controller()->isOpen()) {
            self->_areaMenu->close();
        } else if (self->_waveMenu && self->_waveMenu->controller()->isOpen()) {
            self->_waveMenu->close();
        } else if (Navigator* n = self->navigator()) {
            n->pop();
        }
    });
}

// Without the wave choice the scan is limited to TR. With it, the keys of waveChoices are
// translated: -1 (すべて) gives no value, which stands for no single wave, 0 gives TR, 1 gives BS and
// 2 gives CS.
std::optional<WaveSource> SetupKorvaneArea::toWaveSource() const {
    if (!_showWaveChoice) return WaveSource::TR;
    if (_wave < 0) return std::nullopt;
    if (_wave == 2) return WaveSource::CS;
    if (_wave == 1) return WaveSource::BS;
    return WaveSource::TR;
}

void SetupKorvaneArea::paintEvent(QPaintEvent* e) {
    if (!_gradient) {
        SetupPage::paintEvent(e);
        return;
    }
    QPainter p(this);
    // Built from the current height on each paint, so the gradient follows a resized page. It
    // covers the whole page and takes the place of the base class's painting.
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::setup
