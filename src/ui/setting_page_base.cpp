/*
 * Frames a settings page: a centred column with a header and a replaceable body, scaled by the
 * page's ratio, and the ways back out of it. The TV back keys, and the route's pop handler unless
 * direct pop is set, run _handlePop, which asks onBackPressed and leaves on a true answer; the
 * desktop back button leaves without asking. Sizes are worked out in one place, _applyMetrics,
 * which runs again on show, on resize and when the header or width settings change. It hands a
 * changed ratio on to the lists, the rows and the followRatio callbacks.
 */
#include "ui/setting_page_base.h"

#include "app/focus/directional_focus.h"
#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::ui {

namespace {

constexpr double kColumnWidth = 810;
// Desktop only, and not scaled by the ratio; the TV header gets its height from its margins and
// its title.
constexpr int kHeaderHeight = 56;

bool isBackKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_Backspace; }

}  // namespace

// ---- back keys ------------------------------------------------------------------------

SettingBackKeys::SettingBackKeys(QWidget* page, std::function<void()> onBack)
    : QObject(page), _page(page), _onBack(std::move(onBack)) {
    // A filter on the application sees a key before the focused widget does, so going back works
    // wherever the focus is in the page's window.
    qApp->installEventFilter(this);
}

SettingBackKeys::~SettingBackKeys() { qApp->removeEventFilter(this); }

// Each page may have its own filter on the application, so only a visible page whose route is the
// current one may answer; the pages beneath it let the key pass.
bool SettingBackKeys::takesBackKeys(const QWidget* page) {
    if (page == nullptr || !page->isVisible()) return false;
    Navigator* nav = Navigator::of(page);
    Route* route = nav != nullptr ? nav->routeOf(page) : nullptr;
    if (route == nullptr || !route->isCurrent()) return false;
    // A dialog over the window takes its own keys (Escape closes it).
    return topDialog(page) == nullptr;
}

bool SettingBackKeys::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !_page) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (!isBackKey(key->key())) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != _page->window()) return false;
    // Only the delivery to the focused widget (the window when nothing has the focus); its
    // propagation to the parents is not looked at again.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr ? target != focused : target != target->window()) return false;
    // Backspace has to delete characters while a text is edited; Escape still goes back there.
    if (key->key() == Qt::Key_Backspace && focus::isTextEditing(focused)) return false;
    if (!takesBackKeys(_page)) return false;
    // A held key goes back once, not once per repeat.
    if (!key->isAutoRepeat() && _onBack) {
        // Going back may destroy the page and this filter with it, so a copy is run that stays
        // alive until the call returns.
        const std::function<void()> back = _onBack;
        back();
    }
    // Repeats of a held key are swallowed too, or they would reach the focused widget.
    return true;
}

// ---- routes ---------------------------------------------------------------------------

Route* pageRoute(const QWidget* page) {
    Navigator* nav = Navigator::of(page);
    return nav != nullptr ? nav->routeOf(page) : nullptr;
}

// The navigator pops its current route, so this check keeps a late call from removing another page
// that was opened over this one in the meantime.
bool popIfCurrent(const QWidget* page) {
    Route* r = pageRoute(page);
    if (r == nullptr || !r->isCurrent()) return false;
    return r->navigator()->pop();
}

// The handler is a factory: sync calls it afresh each time, and what it returns, possibly an empty
// function, becomes the route's pop handler.
SettingPopGuard::SettingPopGuard(QWidget* page, std::function<std::function<void()>()> handler)
    : QObject(page), _page(page), _handler(std::move(handler)) {
    page->installEventFilter(this);
}

// Does nothing while the page has no route, which is why it is repeated after a parent change and
// on show. A change in what the factory returns takes effect only through another call.
void SettingPopGuard::sync() {
    Route* r = _page ? pageRoute(_page) : nullptr;
    if (r != nullptr) r->setPopHandler(_handler ? _handler() : std::function<void()>());
}

bool SettingPopGuard::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _page) {
        if (e->type() == QEvent::ParentChange) {
            // The navigator makes the route once the page is on its stack.
            QPointer<SettingPopGuard> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self) self->sync();
                },
                Qt::QueuedConnection);
        } else if (e->type() == QEvent::Show) {
            sync();
        }
    }
    // The guard only watches; the page still gets its events.
    return false;
}

// ---- frame ----------------------------------------------------------------------------

SettingPageBase::SettingPageBase(const QString& title, QWidget* parent)
    : QWidget(parent), _title(title) {
    setAutoFillBackground(false);
    _column = new QWidget(this);
    _column->setObjectName(QStringLiteral("settingColumn"));
    // The TV and the desktop editions draw the column on black.
    _column->setAutoFillBackground(true);
    QPalette pal = _column->palette();
    pal.setColor(QPalette::Window, Qt::black);
    _column->setPalette(pal);
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 0, 0);
    _columnLayout->setSpacing(0);

    _topGap = new QWidget(_column);
    _topGap->setVisible(false);
    _columnLayout->addWidget(_topGap);

    _header = new QWidget(_column);
    _header->setObjectName(QStringLiteral("settingHeader"));
    auto* row = new QHBoxLayout(_header);
    row->setSpacing(0);
    TextLook look;
    look.color = argb(0xFFECEDEE);
    _titleView = new TextView(title, look, _header);
    _titleView->setObjectName(QStringLiteral("settingTitle"));
    _titleView->setSingleLine(true);
    _titleView->setAlignment(Qt::AlignCenter);
    if (!isTv()) {
        QPointer<SettingPageBase> self(this);
        _back = new CommonBackButton(
            [self] {
                // At once: the page is not asked.
                if (self) popIfCurrent(self);
            },
            _header);
        _back->setObjectName(QStringLiteral("settingBackButton"));
        row->addWidget(_back, 0, Qt::AlignVCenter);
        row->addWidget(_titleView, 1);
        // Keeps the title centred; does nothing.
        _backTwin = new QWidget(_header);
        _backTwin->setFixedSize(_back->sizeHint());
        row->addWidget(_backTwin, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(_titleView, 1);
    }
    _columnLayout->addWidget(_header);

    _headerGap = new QWidget(_column);
    _columnLayout->addWidget(_headerGap);

    _body = new QWidget(_column);
    _columnLayout->addWidget(_body, 1);

    QPointer<SettingPageBase> self(this);
    if (isTv()) {
        _keys = new SettingBackKeys(this, [self] {
            if (self) self->_handlePop();
        });
    }
    _popGuard = new SettingPopGuard(this, [self]() -> std::function<void()> {
        if (!self || self->_directPop) return {};
        return [self] {
            if (self) self->_handlePop();
        };
    });
    _applyMetrics();
}

// As a child object the key filter would otherwise live until the QWidget base deletes the
// children, when the members of this class are already gone.
SettingPageBase::~SettingPageBase() {
    // No key reaches a page on its way out.
    delete _keys;
    _keys = nullptr;
}

void SettingPageBase::setTitle(const QString& title) {
    if (_title == title) return;
    _title = title;
    _titleView->setText(title);
    // On TV the header's margins and height depend on whether the title is empty, so a new text
    // alone is not enough.
    _applyMetrics();
}

void SettingPageBase::setDirectPop(bool directPop) {
    _directPop = directPop;
    _popGuard->sync();
}

void SettingPageBase::setTvTopGap(bool gap) {
    _tvTopGap = gap;
    _applyMetrics();
}

void SettingPageBase::setHeaderMetrics(const HeaderMetrics& metrics) {
    _metrics = metrics;
    _applyMetrics();
}

// Takes the new body over and deletes the old one at once, so pointers to the old body's widgets
// end here. Null or the present body changes nothing.
void SettingPageBase::setBody(QWidget* body) {
    if (body == _body || body == nullptr) return;
    QWidget* old = _body;
    _body = body;
    _columnLayout->replaceWidget(old, body);
    _columnLayout->setStretchFactor(body, 1);
    body->setParent(_column);
    body->show();
    delete old;
    for (SettingList* list : body->findChildren<SettingList*>()) list->setRatio(_ratio);
    // findChildren looks at descendants only, so a body that is itself a list needs its own call.
    if (auto* list = qobject_cast<SettingList*>(body)) list->setRatio(_ratio);
}

Route* SettingPageBase::route() const { return pageRoute(this); }

bool SettingPageBase::isMounted() const {
    Route* r = route();
    return r != nullptr && r->isActive();
}

// The default lets the page go at once. An override may answer later, and false keeps the page
// open.
Future<bool> SettingPageBase::onBackPressed() { return makeReadyFuture(true); }

// The answer may come after the page is gone or covered, hence the guarded pointer and the second
// look at the route in popIfCurrent. A failed future counts as a refusal: the error is dropped and
// the page stays.
void SettingPageBase::_handlePop() {
    QPointer<SettingPageBase> self(this);
    onBackPressed()
        .then(this,
              [self](bool leave) {
                  if (leave && self) popIfCurrent(self);
              })
        .onError([](std::exception_ptr) {});
}

// The first call is made directly because the constructor has already measured, and the signal
// comes only on later changes. The connection lasts as long as the page, so whatever `apply`
// captures must live as long or be guarded.
void SettingPageBase::followRatio(std::function<void(double)> apply) {
    apply(_ratio);
    connect(this, &SettingPageBase::ratioChanged, this, std::move(apply));
}

void SettingPageBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _applyMetrics();
}

void SettingPageBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _applyMetrics();
}

void SettingPageBase::setFullWidth(bool full) {
    _fullWidth = full;
    _applyMetrics();
}

void SettingPageBase::_applyMetrics() {
    const double before = _ratio;
    _ratio = sizeRatio(this);
    const double r = _ratio;
    const bool tv = isTv();
    const ThemeData& theme = themeOf(this);

    // At ratio 1.5 the column is 1215 wide, so a page of 1920 starts it at x = 352; a page of 1000
    // gives it the full width.
    const int w =
        _fullWidth ? width() : std::min(width(), static_cast<int>(std::lround(kColumnWidth * r)));
    _column->setGeometry((width() - w) / 2, 0, w, height());

    _topGap->setFixedHeight(qRound(80 * r));
    _topGap->setVisible(tv && _tvTopGap);

    TextLook look = _titleView->look();
    look.font =
        styleFont(theme.textTheme.bodyMedium, tv ? _metrics.tvTitlePx * r : _metrics.titlePx, 400);
    _titleView->setLook(look);
    // The gap, like the title size, follows the ratio on TV only; the desktop takes the given
    // pixels as they are. A gap of zero or less is hidden.
    const int gap = qRound(tv ? _metrics.tvGap * r : _metrics.gap);
    _headerGap->setFixedHeight(std::max(0, gap));
    _headerGap->setVisible(gap > 0);
    auto* row = static_cast<QHBoxLayout*>(_header->layout());
    if (tv) {
        // At ratio 0.5 a titled header has margins of 24 and is 48 plus one text line high;
        // without a title the margins are 8 and the height 16.
        const int margin = qRound((_title.isEmpty() ? 15 : 48) * r);
        const int text = _title.isEmpty() ? 0 : QFontMetrics(look.font).height();
        row->setContentsMargins(0, margin, 0, margin);
        _header->setFixedHeight(2 * margin + text);
    } else {
        row->setContentsMargins(8, 0, 8, 0);
        _header->setFixedHeight(kHeaderHeight);
    }
    // The new ratio is already stored, so a resize set off by the calls below finds no change and
    // does not repeat them.
    if (before != _ratio) {
        // The body's rows and spaces follow the new scale.
        for (SettingList* list : findChildren<SettingList*>()) list->setRatio(_ratio);
        // Row heights depend on the ratio, and the layout asks for them again only when told that
        // they are out of date.
        for (SettingColumnButton* row : findChildren<SettingColumnButton*>()) row->updateGeometry();
        emit ratioChanged(_ratio);
    }
}

// Covers the whole page, but shows only beside the column, which paints itself black; the gradient
// is made for the current height.
void SettingPageBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::ui
