/*
 * Shows the collected licences as a list of packages and the text of one package, side by side on
 * a wide page and one at a time on a narrow one. Collected data becomes tiles, a tile click
 * selects a package, and _relayout() then decides which parts are visible and where they go.
 * Resizes, scale changes and back presses end in the same _relayout(), so the selection, open flag
 * and layout mode must be up to date before it runs. The package view adds its text in slices
 * across turns of the event loop, so a long licence does not block the UI.
 */
#include "settings/custom_license_page.h"

#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

const QColor kPrimary = QColor(0xEC, 0xED, 0xEE);
const QColor kSecondary = QColor(0xA2, 0xA4, 0xAA);
const QColor kHighlight = QColor(0x7A, 0x78, 0x82);

QFont licenseFont(const QWidget* w, int weight, double px = 14) {
    QFont f = w->font();
    // setPixelSize() needs a value above zero, so a tiny scale still gives 1 px.
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps QLabel from reading markup in a package name or an error message.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

void blackBackground(QWidget* w) {
    // A child widget does not fill its own background by default; without this the palette colour
    // would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
}

}  // namespace

QString licenseCountText(int count) { return QStringLiteral("%1件のライセンス").arg(count); }

// On TV a ratio of 0.5 gives 0.75, so 14 px text becomes 10.5 and rounds to 11. Elsewhere the
// ratio has no effect.
double licenseScale(double ratio) { return ui::isTv() ? 1.5 * ratio : 1.0; }

PackageLicenseView::PackageLicenseView(QString package, QList<ui::LicenseEntry> entries,
                                       bool withBack, QWidget* parent)
    : QWidget(parent), _package(std::move(package)), _entries(std::move(entries)) {
    setObjectName(QStringLiteral("packageLicenseView"));
    blackBackground(this);
    _layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    if (withBack) {
        _back = new ui::CommonBackButton([this] { emit backRequested(); }, this);
        _back->setObjectName(QStringLiteral("licenseDetailBack"));
        head->addWidget(_back, 0, Qt::AlignTop);
    }
    auto* titles = new QVBoxLayout;
    _name = textLabel(_package, licenseFont(this, 600, 16), kPrimary, this);
    _name->setObjectName(QStringLiteral("licensePackageName"));
    titles->addWidget(_name);
    _count = textLabel(licenseCountText(static_cast<int>(_entries.size())), licenseFont(this, 600),
                       kSecondary, this);
    _count->setObjectName(QStringLiteral("licenseCount"));
    titles->addWidget(_count);
    head->addLayout(titles, 1);
    _layout->addLayout(head);
    _text = new LicenseTextView(this);
    _text->setObjectName(QStringLiteral("licenseText"));
    // On the TV edition the remote's arrows scroll it.
    _text->setFocusPolicy(ui::isTv() ? Qt::StrongFocus : Qt::WheelFocus);
    if (ui::isTv()) _text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _layout->addWidget(_text, 1);
    _progress = textLabel(QStringLiteral("…"), licenseFont(this, 600), kSecondary, this);
    _progress->setAlignment(Qt::AlignCenter);
    _layout->addWidget(_progress);
    // Needs the labels and the text view above to exist. The caller may set another scale before
    // the first slice is added.
    setScale(1);
    QPointer<PackageLicenseView> self(this);
    // The first slice waits for the event loop, so the creator can connect to loadedChanged() and
    // set the scale first. Even an empty entry list reports itself loaded through that signal.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_step();
    });
}

void PackageLicenseView::setScale(double scale) {
    _layout->setContentsMargins(qRound(24 * scale), qRound(12 * scale), qRound(8 * scale), 0);
    _layout->setSpacing(qRound(8 * scale));
    _name->setFont(licenseFont(this, 600, 16 * scale));
    _count->setFont(licenseFont(this, 600, 14 * scale));
    _progress->setFont(licenseFont(this, 600, 14 * scale));
    _progress->setContentsMargins(0, qRound(24 * scale), 0, qRound(24 * scale));
    LicenseTextView::Style style;
    style.text = licenseFont(this, 600, 14 * scale);
    style.heading = licenseFont(this, QFont::Bold, 14 * scale);
    style.color = kSecondary;
    style.rule = QColor(0x3A, 0x3B, 0x40);
    style.indent = 16 * scale;
    style.headingGap = 16 * scale;
    style.paragraphGap = 8 * scale;
    style.ruleGap = 16 * scale;
    style.sidePadding = 4 * scale;
    _text->setStyle(style);
}

// Resumes from three cursors: the entry, the paragraph in it and the character offset in that
// paragraph. Each slice appends pieces until the budget is spent or the entries run out, then
// queues the next turn or reports the end.
void PackageLicenseView::_step() {
    // One slice per loop turn; the next turn follows the paint of this one.
    int budget = kSliceChars;
    while (budget > 0 && _entry < _entries.size()) {
        const ui::LicenseEntry& e = _entries.at(_entry);
        while (budget > 0 && _paragraph < e.paragraphs.size()) {
            const ui::LicenseParagraph& para = e.paragraphs.at(_paragraph);
            const QString& text = para.text;
            // The piece that fits the budget, up to a line break; at least one whole line.
            qsizetype end = text.size();
            // For "aaaa\nbbbb" with a budget of 6, the last break at or before index 6 is at 4, so
            // "aaaa" is appended, the budget drops to 1 and the offset moves to 5. No break lies
            // beyond that, so "bbbb" goes in whole and the budget ends at -4. A long line may thus
            // overrun the budget, but is not split.
            if (end - _offset > budget) {
                const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), _offset + budget);
                if (cut > _offset) {
                    end = cut;
                } else {
                    const qsizetype next = text.indexOf(QLatin1Char('\n'), _offset + 1);
                    if (next > _offset) end = next;
                }
            }
            // Two flags go with each piece: whether it opens the entry's first paragraph, and
            // whether it continues a paragraph already begun.
            const bool first = _offset == 0;
            _text->append(text.mid(_offset, end - _offset), para.indent, first && _paragraph == 0,
                          !first);
            // The extra 1 counts the line break and makes even an empty paragraph use up budget,
            // so a run of empty ones still ends the slice.
            budget -= static_cast<int>(end - _offset) + 1;
            // The line break at a cut goes with it.
            _offset = end < text.size() ? end + 1 : end;
            if (_offset >= text.size()) {
                ++_paragraph;
                ++_built;
                _offset = 0;
            }
        }
        // Also steps over an entry without paragraphs, which the inner loop does not enter.
        if (_paragraph >= e.paragraphs.size()) {
            ++_entry;
            _paragraph = 0;
        }
    }
    if (_entry >= _entries.size()) {
        _loaded = true;
        _progress->hide();
        emit loadedChanged();
        return;
    }
    QPointer<PackageLicenseView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_step();
    });
}

PackageTile::PackageTile(const QString& name, int count, QWidget* parent)
    : QAbstractButton(parent), _count(licenseCountText(count)) {
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PackageTile::setHighlighted(bool on) {
    if (_highlighted == on) return;
    _highlighted = on;
    update();
}

void PackageTile::setScale(double scale) {
    if (_scale == scale) return;
    _scale = scale;
    // The size hint depends on the scale, so the layout has to ask for it again; update() alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

QSize PackageTile::sizeHint() const { return {qRound(200 * _scale), qRound(64 * _scale)}; }

void PackageTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _highlighted ? kHighlight : QColor(Qt::black));
    // The focus and hover tint is translucent and goes over the highlight, so a selected tile
    // still shows focus.
    if (hasFocus() || underMouse()) p.fillRect(rect(), QColor(255, 255, 255, 24));
    const int pad = qRound(16 * _scale);
    const int vpad = qRound(10 * _scale);
    const QRect r = rect().adjusted(pad, vpad, -pad, -vpad);
    p.setPen(kPrimary);
    p.setFont(licenseFont(this, 600, 14 * _scale));
    const QFontMetrics fm(p.font());
    // The name takes the upper half and the count the lower. At scale 1 a 64 px tile has 44 px
    // between its paddings, 22 for each line.
    p.drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text(), Qt::ElideRight, r.width()));
    p.setPen(_highlighted ? kPrimary : kSecondary);
    p.setFont(licenseFont(this, 500, 12 * _scale));
    p.drawText(QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter, _count);
}

CustomLicensePage::CustomLicensePage(QString appName, QString versionText, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("ライセンス情報"), parent),
      _appName(std::move(appName)),
      _version(std::move(versionText)) {
    setObjectName(QStringLiteral("CustomLicensePage"));
    setFullWidth(true);
    setDirectPop(false);
    _area = new QWidget;
    blackBackground(_area);
    _master = new QScrollArea(_area);
    _master->setObjectName(QStringLiteral("licensePackages"));
    _master->setFrameShape(QFrame::NoFrame);
    _master->setWidgetResizable(true);
    _master->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport covers the scroll area, so it needs the black fill itself.
    blackBackground(_master->viewport());
    auto* inner = new QWidget;
    blackBackground(inner);
    _list = new QVBoxLayout(inner);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    auto* about = new QWidget(inner);
    _aboutLayout = new QVBoxLayout(about);
    auto* title = textLabel(_appName, licenseFont(this, 600), kPrimary, about);
    title->setObjectName(QStringLiteral("licenseAppName"));
    title->setAlignment(Qt::AlignHCenter);
    _aboutLayout->addWidget(title);
    _aboutTexts.append(title);
    if (!_version.isEmpty()) {
        auto* ver =
            textLabel(QStringLiteral("ver. ") + _version, licenseFont(this, 600), kPrimary, about);
        ver->setObjectName(QStringLiteral("licenseVersion"));
        ver->setAlignment(Qt::AlignHCenter);
        _aboutLayout->addWidget(ver);
        _aboutTexts.append(ver);
    }
    _list->addWidget(about);
    _status = textLabel(QStringLiteral("読み込み中…"), licenseFont(this, 600), kSecondary, inner);
    _status->setObjectName(QStringLiteral("licenseStatus"));
    _status->setAlignment(Qt::AlignCenter);
    _list->addWidget(_status);
    _list->addStretch();
    _master->setWidget(inner);
    setBody(_area);
    // Comes after the about block, the status line and the body are built, because _applyScale()
    // touches them.
    followRatio([this](double r) { _applyScale(licenseScale(r)); });

    QPointer<CustomLicensePage> self(this);
    ui::LicenseRegistry::instance()
        .collect()
        .then(this, [self](const ui::LicenseData& data) { self->_loadedWith(data); })
        .onError([self](std::exception_ptr e) {
            // This handler is not bound to the page as its context, so it checks that the page
            // still exists.
            if (!self) return;
            try {
                std::rethrow_exception(e);
            } catch (const FutureCancelled&) {
            } catch (const std::exception& ex) {
                // A cancelled collection leaves the status line as it is; other standard
                // exceptions put their message there.
                self->_failed(QString::fromUtf8(ex.what()));
            }
        });
}

int CustomLicensePage::_gutter() const { return width() >= 720 ? 24 : 12; }

void CustomLicensePage::_applyScale(double scale) {
    // Kept for tiles and package views created later, which take their scale from here.
    _scale = scale;
    _aboutLayout->setContentsMargins(qRound(24 * scale), qRound(46 * scale), qRound(24 * scale),
                                     qRound(46 * scale));
    for (QLabel* l : std::as_const(_aboutTexts)) l->setFont(licenseFont(this, 600, 14 * scale));
    _status->setFont(licenseFont(this, 600, 14 * scale));
    for (PackageTile* t : std::as_const(_tiles)) t->setScale(scale);
    if (_detail) _detail->setScale(scale);
    // The list's width in the wide layout follows the scale, so positions are worked out again.
    _relayout();
}

QString CustomLicensePage::openPackage() const { return _detail ? _detail->package() : QString(); }

// The error takes the place of the loading text. _loaded is left alone, so the wide layout does
// not open a package by itself.
void CustomLicensePage::_failed(const QString& error) {
    _error = error;
    _status->setText(error);
    _status->show();
}

void CustomLicensePage::_loadedWith(ui::LicenseData data) {
    _data = std::move(data);
    _loaded = true;
    _status->hide();
    QWidget* inner = _master->widget();
    // The hidden status line keeps its place in the layout. With the about block at 0 and the
    // status at 1, the tiles go in from 2 on and the stretch stays last.
    const int at = _list->indexOf(_status);
    for (int i = 0; i < _data.packages.size(); ++i) {
        const QString& name = _data.packages.at(i);
        auto* tile =
            new PackageTile(name, static_cast<int>(_data.bindings.value(name).size()), inner);
        tile->setObjectName(QStringLiteral("licenseTile%1").arg(i));
        tile->setScale(_scale);
        // The captured index is the package's position in _data.packages and the tile's position
        // in _tiles; the three must keep the same order.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { _choose(i); });
        _list->insertWidget(at + 1 + i, tile);
        _tiles.append(tile);
    }
    _relayout();
    emit dataLoaded();
}

// The open flag is set in the wide layout too, so a package picked there stays in view when the
// page becomes narrow.
void CustomLicensePage::_choose(int index) {
    _selected = index;
    _detailOpen = true;
    _showDetail(index);
    _relayout();
}

// Makes _detail show the package at this index. An index out of range, as with an empty package
// list, changes nothing. _lateral must already hold the current mode, since it decides whether the
// view gets a back button.
void CustomLicensePage::_showDetail(int index) {
    if (index < 0 || index >= _data.packages.size()) return;
    const QString& name = _data.packages.at(index);
    // Choosing the open package again keeps its view, with the text already built and its scroll
    // position.
    if (_detail && _detail->package() == name) return;
    if (_detail) _detail->deleteLater();
    _detail = new PackageLicenseView(name, _data.entriesOf(name), !_lateral, _area);
    _detail->setScale(_scale);
    QPointer<CustomLicensePage> self(this);
    connect(_detail, &PackageLicenseView::backRequested, this, [self] {
        // The view's back button takes the same path as a back press on the page; the answer is
        // not needed here.
        if (self) (void)self->onBackPressed();
    });
    _detail->show();
}

void CustomLicensePage::resizeEvent(QResizeEvent* e) {
    ui::SettingPageBase::resizeEvent(e);
    _relayout();
}

// Works out the whole arrangement from the page width, the selection, the open flag and the scale.
// It can be called repeatedly; the package view is rebuilt just when the layout mode changes.
void CustomLicensePage::_relayout() {
    if (_area == nullptr) return;
    const bool lateral = width() >= kLateralWidth;
    if (lateral != _lateral && _detail) {
        // The detail's own back button belongs to the narrow layout only: build it again.
        const QString open = _detail->package();
        _detail->deleteLater();
        _detail = nullptr;
        // Set before _showDetail(), which reads it to choose the back button.
        _lateral = lateral;
        const int i = static_cast<int>(_data.packages.indexOf(open));
        if (i >= 0) _showDetail(i);
    }
    _lateral = lateral;
    const int w = _area->width();
    const int h = _area->height();
    // Without a choice the first package counts as current. _selected itself stays unset, and so
    // does _detailOpen, so narrowing the page then shows the list.
    const int current = _selected < 0 ? 0 : _selected;
    if (_lateral) {
        if (!_detail && _loaded) _showDetail(current);
        const int master = qRound(kMasterWidth * _scale);
        _master->setGeometry(0, 0, std::min(master, w), h);
        _master->show();
        if (_detail) {
            // The view starts 4 px right of the list. If the list were 320 wide in an area of 1000
            // with a gutter of 24, the view would start at 324 and be 652 wide.
            const int x = master - 4 + 8;
            _detail->setGeometry(x, 0, std::max(0, w - x - _gutter()), h);
            _detail->show();
            _detail->raise();
        }
    } else {
        // Both are needed: after a back press the view still exists but stays hidden, ready to be
        // shown again.
        const bool showDetail = _detailOpen && _detail;
        _master->setGeometry(0, 0, w, h);
        _master->setVisible(!showDetail);
        if (_detail) {
            _detail->setGeometry(0, 0, w, h);
            _detail->setVisible(showDetail);
        }
    }
    // The highlight marks which package is open beside the list; the narrow layout shows one part
    // at a time and has no highlight.
    for (int i = 0; i < _tiles.size(); ++i) _tiles.at(i)->setHighlighted(_lateral && i == current);
}

// In the narrow layout an open package is closed first and the answer is false; the next press
// finds the list and answers true. The wide layout answers true at once, as the list is already
// visible there.
Future<bool> CustomLicensePage::onBackPressed() {
    if (!_lateral && _detailOpen) {
        _detailOpen = false;
        _relayout();
        return makeReadyFuture(false);
    }
    return makeReadyFuture(true);
}

}  // namespace korvane::settings
