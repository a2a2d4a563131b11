/*
 * Handles drawing, keys and mouse for the player's bar buttons, programme panel and chapter row,
 * which reach the rest of the player through optional std::function hooks. The buttons do not own
 * the open menu: they request a state through setMenuState, and a text button changes its look
 * when setSelected is called. ProgramMenu steers focus and scrolling from an event filter and
 * keeps its open or closed choice in a flag owned by the caller. ChapterMenu builds a card per cue
 * and fills its picture from the engine's fetch hook, or else from ThumbnailCache. Pictures arrive
 * asynchronously, so those callbacks hold QPointers to the cards.
 */
#include "player/player_menus.h"

#include "app/themes.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Shared by the bar buttons, the expand label and the chapter cards, so a key added here activates
// all of them.
bool isActivateKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
           key == Qt::Key_Space;
}

// The pixel size is cut to a whole number, so a scaled 12.9 becomes 12. The weight is on Qt's
// numeric scale, where 400 is normal.
QFont menuFont(double px, int weight) {
    QFont f;
    f.setFamilies(
        themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("Noto Sans CJK JP")}));
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Gives 1.0 off TV, so size formulas can multiply by it without asking for the platform first.
double ratio(const QWidget* w) { return ui::isTv() ? ui::sizeRatio(w) : 1.0; }

}  // namespace

// ---- MenuTextButton ----------------------------------------------------------------------

MenuTextButton::MenuTextButton(const QString& label, MenuState state, QWidget* parent)
    : ui::InteractiveButton({}, parent), _state(state) {
    setText(label);
    setObjectName(QStringLiteral("menu-button"));
}

// The only place that changes _selected. A press merely asks for a new state, so the owner has to
// call this for the highlight and the next toggle to be right.
void MenuTextButton::setSelected(bool selected) {
    _selected = selected;
    update();
}

void MenuTextButton::setMenuEnabled(bool enabled) { setActionable(enabled); }

// Measures with the same font that paintEvent uses; change both together or the label may no
// longer fit. With a TV ratio of 1 the font is 28 px and the height 76; off TV they are 14 and 38.
// The 24 px are side padding, and short labels still get 52 px.
QSize MenuTextButton::sizeHint() const {
    const double r = ratio(this);
    const QFontMetrics fm(menuFont(14 * (ui::isTv() ? 2 * r : 1), 600));
    const int h = ui::isTv() ? int(76 * r) : 38;
    return {std::max(52, fm.horizontalAdvance(text()) + 24), h};
}

void MenuTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = Qt::transparent;
    // Selection and focus win over hover, so the open menu's button keeps its light fill while the
    // pointer is on it. A disabled button gets no hover fill.
    if (_selected || hasFocus())
        bg = QColor(255, 255, 255, 60);
    else if (isHovered() && isEnabled())
        bg = QColor(0, 0, 0, 90);
    if (bg.alpha() > 0) {
        QPainterPath path;
        // Inset by one pixel so that the antialiased edge is not cut off at the widget's border.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.fillPath(path, bg);
    }
    p.setFont(menuFont(14 * (ui::isTv() ? 2 * ratio(this) : 1), 600));
    p.setPen(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 90));
    p.drawText(rect(), Qt::AlignCenter, text());
}

void MenuTextButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    // Pressing the button of the open menu asks for none, which closes it; otherwise the button
    // asks for its own state.
    if (setMenuState) setMenuState(_selected ? MenuState::none : _state);
    e->accept();
}

void MenuTextButton::keyPressEvent(QKeyEvent* e) {
    // A held key would open and close the menu over and over, so repeats are left to the parent.
    if (e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    if (isEnabled() && isActivateKey(e->key())) {
        if (noteActivity) noteActivity();
        if (setMenuState) setMenuState(_selected ? MenuState::none : _state);
        e->accept();
        return;
    }
    // The programme button sits at the right end of the bar. Down hands over to onDown and is
    // consumed whatever that returns; Right is consumed so that focus does not leave the bar.
    if (_state == MenuState::program) {
        if (e->key() == Qt::Key_Down) {
            if (noteActivity) noteActivity();
            if (onDown) onDown();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Right) {
            e->accept();  // the last button of the bar
            return;
        }
    }
    e->ignore();
}

// ---- MenuIconButton ----------------------------------------------------------------------

MenuIconButton::MenuIconButton(const QString& iconPath, MenuState state,
                               std::function<void()> action, QWidget* parent)
    : ui::InteractiveButton({}, parent),
      _icon(iconPath),
      _state(state),
      _action(std::move(action)) {
    setObjectName(QStringLiteral("menu-icon-button"));
}

void MenuIconButton::setIconPath(const QString& path) {
    _icon = QIcon(path);
    update();
}

void MenuIconButton::setMenuEnabled(bool enabled) { setActionable(enabled); }

QSize MenuIconButton::sizeHint() const {
    if (ui::isTv()) {
        const int s = int(76 * ratio(this));
        return {s, s};
    }
    return {52, 38};
}

void MenuIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.fillPath(path, QColor(255, 255, 255, 60));
    }
    // A square icon with at least 6 px around it, centred. At 52 x 38 the side is 38 - 12 = 26,
    // drawn at (13, 6).
    const int s = std::min(width(), height()) - 12;
    _icon.paint(&p, QRect((width() - s) / 2, (height() - s) / 2, s, s));
}

// Unlike the key handler, a click leaves the menu state alone and does not call noteActivity.
void MenuIconButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    if (_action) _action();
    e->accept();
}

void MenuIconButton::keyPressEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat() && isEnabled() && isActivateKey(e->key())) {
        if (noteActivity) noteActivity();
        // Read before any hook runs, because setMenuState and the action may change the current
        // state. Without a currentState hook the button counts as not selected and requests its
        // own state.
        const bool selected = currentState && currentState() == _state;
        if (setMenuState) setMenuState(selected ? MenuState::none : _state);
        if (_action) _action();
        e->accept();
        return;
    }
    e->ignore();
}

// ---- ProgramMenu -------------------------------------------------------------------------

ProgramMenu::ProgramMenu(const ProgrammeTexts& texts, bool& showLongDesc, QWidget* parent)
    : QWidget(parent), _showLongDesc(showLongDesc) {
    // showLongDesc is held by reference, so the caller's flag must outlive this menu. Its value at
    // construction decides whether the long text starts open, and toggling writes back to it.
    setObjectName(QStringLiteral("program-menu"));
    const bool tv = ui::isTv();
    const double r = ratio(this);
    // Font scale for every label below: 1 off TV, twice the size ratio on TV, so a 12 px text
    // becomes 24 px at ratio 1.
    const double k = tv ? 2 * r : 1;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 8);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("_longDescScrollFocusNode"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::StrongFocus);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 4px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: #80FFFFFF; border-radius: 2px; min-height: "
        "24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The filter sees keys before the scroll area does, which lets eventFilter set its own scroll
    // step and move focus to the expand label.
    _scroll->installEventFilter(this);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const auto grey = QStringLiteral("color: #A2A4AA;");
    auto label = [&](const QString& text, double px, int weight, const QString& style, bool wrap) {
        auto* l = new QLabel(text, content);
        l->setFont(menuFont(px * k, weight));
        l->setStyleSheet(style);
        l->setWordWrap(wrap);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        return l;
    };
    auto* title = label(texts.title, 14, 500, QStringLiteral("color: white;"), true);
    title->setObjectName(QStringLiteral("program-title"));
    // Caps the title at two lines plus 2 px; a longer title wraps on but is cut off there.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    col->addWidget(title);
    col->addWidget(label(texts.range, 12, 400, grey, false));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(10);
    meta->addWidget(label(texts.channelName, 12, 400, grey, false));
    meta->addWidget(label(texts.channelNumber, 12, 400, grey, false));
    meta->addWidget(label(texts.genre, 12, 400, grey, false));
    meta->addStretch();
    col->addLayout(meta);
    auto* desc = label(texts.description, 12, 400, grey, true);
    desc->setObjectName(QStringLiteral("program-description"));
    col->addWidget(desc);
    // Without a long description neither the expand label nor the long text is created, and
    // _expand and _long stay null. Code that uses them has to check one of them or _hasLong first.
    _hasLong = !texts.longDescription.isEmpty();
    if (_hasLong) {
        auto* expand = new QLabel(content);
        expand->setObjectName(QStringLiteral("_longDescButtonNode"));
        expand->setFont(menuFont(12 * k, 600));
        expand->setFocusPolicy(Qt::StrongFocus);
        expand->setCursor(Qt::PointingHandCursor);
        // Makes Qt send HoverEnter and HoverLeave to the label; eventFilter relies on them to
        // restyle it.
        expand->setAttribute(Qt::WA_Hover);
        expand->setContentsMargins(8, 4, 8, 4);
        expand->installEventFilter(this);
        _expand = expand;
        auto* row = new QHBoxLayout;
        row->addWidget(expand);
        row->addStretch();
        col->addLayout(row);
        if (tv) col->addSpacing(int(38 * r));
        _long = label(texts.longDescription, 12, 400, grey, true);
        _long->setObjectName(QStringLiteral("program-long-description"));
        col->addWidget(_long);
    }
    col->addStretch();
    _scroll->setWidget(content);
    outer->addWidget(_scroll);
    setMaximumHeight(maxHeight());
    // Has to come after the label and long text exist: it sets the label's wording, which is still
    // empty, and hides the long text if the flag is off.
    _applyExpand();
}

// Reads the window's shape at the time of the call. A square window counts as portrait: 1080 x
// 1920 gives 260, 1920 x 1080 gives 120. TV uses a fixed 160.
int ProgramMenu::maxHeight() const {
    if (ui::isTv()) return 160;
    const QWidget* w = window();
    const bool portrait = w && w->width() <= w->height();
    return portrait ? 260 : 120;
}

// One null check covers both widgets, since _expand and _long are created together. The cast holds
// because _expand is only ever given a QLabel.
void ProgramMenu::_applyExpand() {
    if (!_expand) return;
    static_cast<QLabel*>(_expand)->setText(_showLongDesc ? QStringLiteral("閉じる")
                                                         : QStringLiteral("すべてを表示"));
    _long->setVisible(_showLongDesc);
}

// Flips the caller's flag, updates the widgets, then reports through toggled, so the hook already
// sees the new state. Focus moves later, from the event loop.
void ProgramMenu::toggleLongDesc() {
    _showLongDesc = !_showLongDesc;
    _applyExpand();
    if (toggled) toggled();
    QPointer<ProgramMenu> self(this);
    // Waits for the event loop because a text that was just shown may not have its place in the
    // layout yet, and its y() is needed for scrolling. The flag is read again inside, so after two
    // quick toggles both callbacks act on the final state.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (!self->_showLongDesc) {
            if (self->_expand) self->_expand->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The long text at the top of the view, then the focus on the scroll area.
        if (self->_long) self->_scroll->verticalScrollBar()->setValue(self->_long->y());
        self->_scroll->setFocus(Qt::OtherFocusReason);
    });
}

// Returning true consumes the event; returning false, or reaching the base call, lets the watched
// widget handle it as usual.
bool ProgramMenu::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _expand) {
        if (e->type() == QEvent::MouseButtonRelease) {
            toggleLongDesc();
            return true;
        }
        // Only restyles and does not return, so the label still receives its own hover and focus
        // events. Focus lights the label on TV alone; elsewhere only the pointer does.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave ||
            e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            const bool lit = _expand->underMouse() || (ui::isTv() && _expand->hasFocus());
            _expand->setStyleSheet(lit ? QStringLiteral("color: white; background: #40FFFFFF;")
                                       : QStringLiteral("color: white;"));
        }
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->isAutoRepeat()) return false;
            switch (k->key()) {
                case Qt::Key_Up:
                    if (focusInfoButton) focusInfoButton();
                    return true;
                // While the long text is hidden there is nowhere to go, but the key is still
                // consumed so that focus stays on the label.
                case Qt::Key_Down:
                    if (_showLongDesc) _scroll->setFocus(Qt::OtherFocusReason);
                    return true;
                case Qt::Key_Left:
                case Qt::Key_Right:
                    return true;
                default:
                    if (isActivateKey(k->key())) {
                        toggleLongDesc();
                        return true;
                    }
                    return false;
            }
        }
    }
    if (watched == _scroll && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Repeats from a held key go to the scroll area's own key handling instead of the 48 px
        // steps below.
        if (k->isAutoRepeat()) return false;
        QScrollBar* bar = _scroll->verticalScrollBar();
        switch (k->key()) {
            // Moves 48 px at a time, limited to the end: from 80 with a maximum of 100 it stops at
            // 100. At the end the key is consumed and focus stays.
            case Qt::Key_Down:
                if (bar->value() < bar->maximum())
                    bar->setValue(std::min(bar->maximum(), bar->value() + 48));
                return true;
            case Qt::Key_Up:
                // Scrolls up until the top is reached; only a further Up leaves the area, to the
                // expand label if there is one.
                if (bar->value() > bar->minimum()) {
                    bar->setValue(std::max(bar->minimum(), bar->value() - 48));
                    return true;
                }
                if (!_hasLong) {
                    k->ignore();
                    return false;  // passes on
                }
                _expand->setFocus(Qt::OtherFocusReason);
                return true;
            case Qt::Key_Left:
            case Qt::Key_Right:
                return true;
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- ThumbnailCache ----------------------------------------------------------------------

ThumbnailCache::ThumbnailCache(AddressMapper mapper, QObject* parent)
    : QObject(parent), _mapper(std::move(mapper)) {}

// The key is the path alone, so the same picture with a different query, such as a new signature,
// is not downloaded again. Addresses on different hosts with an equal path share one entry too.
Future<std::optional<QByteArray>> ThumbnailCache::get(const QUrl& address) {
    const QString key = address.path();
    if (auto it = _byPath.find(key); it != _byPath.end()) return *it;
    ++_started;
    Promise<std::optional<QByteArray>> p;
    // Stored before the mapping and download begin, so a second request made meanwhile gets the
    // same future. Entries are not removed, failed ones included.
    _byPath.insert(key, p.future());
    Future<QString> mapped =
        _mapper ? _mapper(address.toString()) : makeReadyFuture(address.toString());
    // The mapping may finish after the cache is destroyed. The promise is then resolved with
    // nullopt, so whoever waits on it still gets an answer.
    QPointer<ThumbnailCache> self(this);
    // An error from the mapping becomes nullopt as well, so callers have one kind of failure to
    // handle.
    mapped
        .then([self, p](const QString& url) {
            if (!self) {
                p.resolve(std::nullopt);
                return;
            }
            QNetworkReply* reply = self->_nam.get(QNetworkRequest(QUrl(url)));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, p] {
                // Deleted later because this runs inside the reply's own signal and the reply is
                // still read below.
                reply->deleteLater();
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // Both checks are needed: a 204, for example, is no network error but brings no
                // picture, and it counts as a failure here.
                if (reply->error() == QNetworkReply::NoError && status == 200)
                    p.resolve(reply->readAll());
                else
                    p.resolve(std::nullopt);
            });
        })
        .onError([p](std::exception_ptr) { p.resolve(std::nullopt); });
    return p.future();
}

QUrl chapterThumbnailUrl(const QString& itemUri, const QString& name) {
    if (name.isEmpty() || itemUri.isEmpty()) return {};
    // The names come from the recording's thumbnail list: only a plain file name may reach
    // the address, so a name cannot lead the request to another path of the tuner.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('#')) ||
        name.contains(QLatin1Char('%')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return {};
    QUrl url(itemUri);
    if (!url.isValid()) return {};
    // For /rec/42/index.m3u8 the parts are an empty one, rec, 42 and index.m3u8. Dropping the last
    // and adding thumbnails and a.jpg gives /rec/42/thumbnails/a.jpg; the empty first part keeps
    // the leading slash.
    QStringList segments = url.path().split(QLatin1Char('/'));
    if (!segments.isEmpty()) segments.removeLast();
    segments << QStringLiteral("thumbnails") << name;
    url.setPath(segments.join(QLatin1Char('/')));
    // A null string removes the query altogether, so the playlist's parameters do not travel with
    // the thumbnail request.
    url.setQuery(QString());
    return url;
}

// ---- ChapterMenu -------------------------------------------------------------------------

ChapterMenu::ChapterMenu(const QList<ChapterCue>& cues, const QStringList& thumbnails,
                         const QString& itemUri, ThumbnailCache& cache, Hooks hooks,
                         QWidget* parent)
    : QWidget(parent), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("chapter-menu"));
    const bool tv = ui::isTv();
    const double r = ratio(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, tv ? int(10 * r) : 16, 0, tv ? int(36 * r) : 18);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    QPointer<ChapterMenu> self(this);
    // Cards are appended in cue order, so a card's index is also its position in _cards. The Left
    // and Right keys depend on that.
    for (int i = 0; i < cues.size(); ++i) {
        auto* card = new ChapterCard(this, i, cues[i], row);
        card->setObjectName(QStringLiteral("chapterNode%1").arg(i));
        h->addWidget(card);
        _cards.append(card);
        QPointer<ChapterCard> card_(card);
        // The engine's fetch comes first; a missing hook or a nullopt for this index falls through
        // to the download beside the playlist.
        if (auto engine = _hooks.fetch ? _hooks.fetch(i) : std::nullopt) {
            engine->then([card_](const std::optional<QByteArray>& bytes) {
                if (card_) card_->setThumbnail(bytes);
            });
            continue;
        }
        // The thumbnail list may be shorter than the cue list. A missing name gives an empty
        // address, and the card then shows the broken-image mark at once instead of loading
        // forever.
        QUrl url = chapterThumbnailUrl(itemUri, i < thumbnails.size() ? thumbnails[i] : QString());
        if (url.isEmpty()) {
            card->setThumbnail(std::nullopt);
            continue;
        }
        // Signed after the address is built, since building it drops the query. A signature in the
        // query does not affect the cache, which looks at the path.
        if (_hooks.sign) url = _hooks.sign(url);
        QPointer<ChapterCard> guard(card);
        cache.get(url).then([guard](const std::optional<QByteArray>& bytes) {
            if (guard) guard->setThumbnail(bytes);
        });
    }
    // Takes up the spare width, so a few cards stay together at the left.
    h->addStretch();
    scroll->setWidget(row);
    scroll->setWidgetResizable(true);
    // Must match ChapterCard::sizeHint, which adds the same 20 px: off TV a card is 128 + 20 = 148
    // px wide.
    const int cardW = int(128 * r * (tv ? 2 : 1));
    scroll->setFixedHeight(154);
    auto* wrap = new ui::HorizontalScrollButtons(scroll, cardW + 20.0);
    outer->addWidget(wrap);
}

// Repaints all cards, because both the one losing the border and the one gaining it have to
// change.
void ChapterMenu::_setHovered(std::optional<int> index) {
    _hovered = index;
    for (auto* c : _cards) c->update();
}

ChapterCard::ChapterCard(ChapterMenu* menu, int index, const ChapterCue& cue, QWidget* parent)
    : QWidget(parent), _menu(menu), _index(index), _cue(cue) {
    // The card reads the hooks, the card list and the hovered index through the raw _menu pointer,
    // so it must not outlive the menu.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// The extra 20 px are the 10 px margins that paintEvent leaves on each side of the picture.
QSize ChapterCard::sizeHint() const {
    const double r = ratio(this);
    const int w = int(128 * r * (ui::isTv() ? 2 : 1));
    return {w + 20, 150};
}

// Ends the loading state for good. With nullopt, or with bytes that do not decode, the pixmap
// stays null, and that is what marks the picture as broken.
void ChapterCard::setThumbnail(std::optional<QByteArray> bytes) {
    _loading = false;
    _image = QPixmap();
    if (bytes) _image.loadFromData(*bytes);
    update();
}

// Platforms other than TV and desktop show no border, even with focus. An empty _hovered compares
// unequal to every index.
bool ChapterCard::showsBorder() const {
    if (!ui::isTv() && !ui::isDesktop()) return false;
    return hasFocus() || _menu->_hovered == _index;
}

void ChapterCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ratio(this);
    // Room above the picture for the border. On a 148 px wide desktop card b is 4 and the picture
    // is 128 x 72 at (10, 4).
    const int b = (ui::isTv() || ui::isDesktop()) ? int(4 * r) : 0;
    const int w = width() - 20;
    const QRect thumb(10, b, w, w * 9 / 16);
    if (_loading) {
        p.fillRect(thumb, QColor(0x30, 0x30, 0x30));
        p.setPen(QPen(QColor(255, 255, 255, 160), 2));
        // Qt counts angles in sixteenths of a degree, so this is a three-quarter circle.
        p.drawArc(QRect(thumb.center() - QPoint(8, 8), QSize(16, 16)), 0, 270 * 16);
    } else if (_image.isNull()) {
        p.fillRect(thumb, QColor(0x59, 0x59, 0x59));
        // The broken-image mark: a picture frame with a crack.
        const QRect icon(thumb.center() - QPoint(10, 8), QSize(20, 16));
        p.setPen(QPen(QColor(0xD4, 0xD4, 0xD4), 1.5));
        p.drawRect(icon);
        p.drawLine(icon.topLeft() + QPoint(6, 0), icon.bottomLeft() + QPoint(12, 0));
    } else {
        // Keeps the picture's proportions and fills the rest with black: a 4:3 image in 128 x 72
        // becomes 96 x 72 with 16 px bands at the sides.
        const QPixmap scaled =
            _image.scaled(thumb.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.fillRect(thumb, Qt::black);
        p.drawPixmap(thumb.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    }
    if (showsBorder()) {
        p.setPen(QPen(QColor(0xEC, 0xED, 0xEE), std::max(2, b)));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so moving it out by half the width puts the stroke
        // around the picture. With b = 4 it covers y 0 to 4, the room kept above.
        p.drawRect(thumb.adjusted(-b / 2, -b / 2, b / 2, b / 2));
    }
    QFont f = menuFont(12, 400);
    p.setFont(f);
    p.setPen(QColor(0xA2, 0xA4, 0xAA));
    const int y = thumb.bottom() + 12;
    p.drawText(QRect(10, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
               formatDuration(_cue.startUs / 1000));
    p.setPen(Qt::white);
    const QRect textRect(10, y + 18, w, 34);
    // Elided as one line of nearly double width, then wrapped into two. The 12 px are slack for
    // what is lost at the line break: 244 px of text for a 128 px card.
    const QString elided = QFontMetrics(f).elidedText(_cue.text, Qt::ElideRight, w * 2 - 12);
    p.drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, elided);
}

void ChapterCard::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    _menu->_setHovered(_index);
}

void ChapterCard::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // Clears the index only if it is still this card's, so a leave that comes after another card's
    // enter does not wipe the new hover.
    if (_menu->_hovered == _index) _menu->_setHovered(std::nullopt);
}

void ChapterCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Microseconds to seconds; the floating-point divisor keeps the fraction, so 1'500'000 seeks
    // to 1.5.
    if (_menu->_hooks.seek) _menu->_hooks.seek(_cue.startUs / 1'000'000.0);
}

void ChapterCard::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    const auto& cards = _menu->_cards;
    switch (e->key()) {
        case Qt::Key_Down:
            e->accept();
            return;
        case Qt::Key_Up:
            if (_menu->_hooks.focusSetting) _menu->_hooks.focusSetting();
            e->accept();
            return;
        case Qt::Key_Left:
            // At the first card, and for Right at the last, the key is not used and ends in
            // ignore() below, so the parent may handle it.
            if (_index == 0) break;
            cards[_index - 1]->setFocus(Qt::OtherFocusReason);
            e->accept();
            return;
        case Qt::Key_Right:
            if (_index + 1 >= cards.size()) break;
            cards[_index + 1]->setFocus(Qt::OtherFocusReason);
            e->accept();
            return;
        default:
            if (isActivateKey(e->key())) {
                if (_menu->_hooks.seek) _menu->_hooks.seek(_cue.startUs / 1'000'000.0);
                e->accept();
                return;
            }
    }
    e->ignore();
}

void ChapterCard::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
    if (ui::isTv()) {
        // Into view, at about a third from the left.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                // x() is relative to the row that the area scrolls, so it compares directly with
                // the scroll value. With a 1000 px viewport a card at 900 scrolls to 550 and
                // appears 350 px from the left; one at 148 gives -202, raised to 0.
                const int target = x() - int(area->viewport()->width() * 0.35);
                area->horizontalScrollBar()->setValue(std::max(0, target));
                break;
            }
        }
    }
}

void ChapterCard::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // Repaints because showsBorder depends on focus; otherwise the old border would stay on
    // screen.
    update();
}

}  // namespace korvane
