/*
 * Lays out the install instructions between two numbered steps, with a QR code for each store, and
 * leads on to the code entry. The constructor reads the store addresses once and passes each
 * through a local builder that makes a TV or desktop card and returns its code view, kept for the
 * accessors. Numbered rows come from _stepItem, and desktop badges are painted by a small local
 * widget. The finish button opens step 3 with the same environment and setup flag.
 */
#include "points/setup_step2.h"

#include "app/assets.h"
#include "core/app_config.h"
#include "points/setup_step1.h"
#include "points/setup_step3.h"
#include "points/tallymo_picture.h"
#include "ui/common_button.h"
#include "ui/qr_code_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace korvane::points {

namespace {

// A store badge of the assets, scaled to fit its box.
class StoreBadge final : public QWidget {
  public:
    // The file suffix decides how the badge is drawn: an SVG gets a renderer, owned by this widget
    // as its child, and other files are loaded as a pixmap. paintEvent tells the two apart by
    // whether the renderer exists.
    StoreBadge(const QString& relative, QSize size, QWidget* parent) : QWidget(parent) {
        const QString path = assetPath(relative);
        if (path.endsWith(QLatin1String(".svg"))) {
            _svg = new QSvgRenderer(path, this);
        } else {
            _pixmap.load(path);
        }
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF natural = _svg != nullptr ? QSizeF(_svg->defaultSize()) : QSizeF(_pixmap.size());
        // An image that did not load has no size; the badge then stays blank but keeps its fixed
        // place in the layout.
        if (natural.isEmpty()) return;
        // Fits the image inside the widget without distortion, then centres it. A 300 x 100 image
        // in a 150 x 44 badge becomes 132 x 44, with (150 - 132) / 2 = 9 pixels free on each side.
        natural.scale(size(), Qt::KeepAspectRatio);
        const QRectF box((width() - natural.width()) / 2, (height() - natural.height()) / 2,
                         natural.width(), natural.height());
        if (_svg != nullptr) {
            _svg->render(&p, box);
        } else {
            p.drawPixmap(box, _pixmap, QRectF(_pixmap.rect()));
        }
    }

  private:
    QSvgRenderer* _svg = nullptr;
    QPixmap _pixmap;
};

const QString kAppStoreBadge =
    QStringLiteral("images/Download_on_the_App_Store_Badge_JP_RGB_blk_100317.svg");
const QString kGooglePlayBadge =
    QStringLiteral("images/GetItOnGooglePlay_Badge_Web_color_Japanese.png");

}  // namespace

StorePages StorePages::fromConfig() {
    const AppConfig& config = AppConfig::instance();
    // The braces fill the struct by position, so the App Store address must stay first, as the
    // members are declared.
    return {config.string(QStringLiteral("web/app_store_url"),
                          QStringLiteral("https://www.dovrel.jp/korvane/app/appstore/")),
            config.string(QStringLiteral("web/google_play_url"),
                          QStringLiteral("https://www.dovrel.jp/korvane/app/googleplay/"))};
}

QWidget* SetupStep2::_stepItem(int number, const QString& text) {
    const double k = r();
    auto* row = new QWidget(body());
    auto* h = new QHBoxLayout(row);
    // Centres a narrower block in the 810 wide column: the indent is (810 - 540) / 2 = 135 on the
    // desktop and (810 - 722) / 2 = 44 on the TV before scaling, so 22 at a scale of 0.5.
    const int indent = static_cast<int>((810 - (tv() ? 722 : 540)) / 2.0 * k);
    h->setContentsMargins(indent, 0, indent, static_cast<int>(11 * k));
    h->setSpacing(static_cast<int>((tv() ? 12 : 8) * k));
    auto* circle = label(QString::number(number), (tv() ? 24 : 20) * k, 800, Qt::black,
                         Qt::AlignCenter, false);
    const int d = static_cast<int>(32 * k);
    circle->setFixedSize(d, d);
    // A radius of half the side turns the square label into a disc: 32 pixels give a radius of 16.
    circle->setStyleSheet(
        QStringLiteral("QLabel { background: #D9D9D9; border-radius: %1px; }").arg(d / 2));
    // Top alignment keeps the number beside the first line when the text runs over several.
    h->addWidget(circle, 0, Qt::AlignTop);
    h->addWidget(label(text, (tv() ? 24 : 16) * k, 600, Qt::white, Qt::AlignLeft | Qt::AlignTop),
                 1);
    return row;
}

SetupStep2::SetupStep2(PointsEnvPtr env, bool fromSetup, QWidget* parent)
    : PointsPage(std::move(env), {Frame::column, kPointsTitle, 810, true}, parent),
      _fromSetup(fromSetup) {
    const double k = r();
    const StorePages stores = StorePages::fromConfig();
    auto* c = content();
    c->setContentsMargins(24, static_cast<int>(24 * k), 24, static_cast<int>((tv() ? 72 : 40) * k));
    c->setSpacing(static_cast<int>(16 * k));
    c->addWidget(label(QStringLiteral("タリモをセットアップ"), tv() ? 30 * k : 24, 600, Qt::white));
    auto* picture = new TallymoPicture(TallymoPicture::Kind::setup, body());
    picture->setFixedSize(static_cast<int>((tv() ? 663.77 : 402) * k),
                          static_cast<int>((tv() ? 200 : 128) * k));
    c->addWidget(picture, 0, Qt::AlignHCenter);
    c->addWidget(
        _stepItem(1, QStringLiteral("タリモをスマホまたはタブレットに\nインストールします。")));
    // The two store pages as QR codes: version 4 at the lowest correction.
    ui::QrCodeOptions qr;
    // Version 4 is 33 modules a side and at the low level holds at most 78 bytes in byte mode,
    // which matters when a longer store address is configured.
    qr.version = 4;
    qr.correction = ui::QrErrorCorrection::low;
    auto* stores_ = new QWidget(body());
    // The casts give both branches one type; pointers to the two layout classes have no common
    // type of their own for the conditional operator.
    QBoxLayout* area = tv() ? static_cast<QBoxLayout*>(new QVBoxLayout(stores_))
                            : static_cast<QBoxLayout*>(new QHBoxLayout(stores_));
    area->setSpacing(static_cast<int>(20 * k));
    area->setContentsMargins(0, 0, 0, 0);
    // Builds one store card and returns its code view. It captures the local options by reference
    // and changes their quiet zone, so it may only be called inside this constructor.
    auto store = [&](const QString& badge, const QString& url) {
        auto* card = new QWidget(stores_);
        auto* h = new QHBoxLayout(card);
        const int side = static_cast<int>((tv() ? 128 : 172) * k);
        ui::QrCodeView* code = nullptr;
        if (tv()) {
            // The white card already gives the code a light border, being 160 high around a code
            // of 128. On the desktop the body behind is black, so there the code keeps two quiet
            // modules of its own.
            qr.quietModules = 0;
            card->setFixedSize(static_cast<int>(400 * k), static_cast<int>(160 * k));
            card->setStyleSheet(QStringLiteral("background: white; border-radius: %1px;")
                                    .arg(static_cast<int>(10 * k)));
            auto* b = label(badge, 18 * k, 700, Qt::black);
            b->setStyleSheet(
                QStringLiteral("background: black; color: white; border-radius: 6px;"
                               " padding: 6px;"));
            h->addWidget(b, 1);
            code = new ui::QrCodeView(url, side, qr, card);
            h->addWidget(code);
        } else {
            qr.quietModules = 2;
            auto* v = new QVBoxLayout();
            code = new ui::QrCodeView(url, side, qr, card);
            code->setFixedSize(side, side);
            v->addWidget(code, 0, Qt::AlignHCenter);
            v->addWidget(new StoreBadge(badge, QSize(150, 44), card), 0, Qt::AlignHCenter);
            h->addLayout(v);
        }
        area->addWidget(card, 0, Qt::AlignHCenter);
        return code;
    };
    // Equal stretches at both ends keep the pair of cards centred on the desktop; the TV stacks
    // them vertically instead.
    if (!tv()) area->addStretch(1);
    _ios = store(kAppStoreBadge, stores.appStore);
    _android = store(kGooglePlayBadge, stores.googlePlay);
    if (!tv()) area->addStretch(1);
    c->addWidget(stores_, 0, Qt::AlignHCenter);
    c->addWidget(_stepItem(2, QStringLiteral("タリモの初回設定を画面にしたがって進めます。")));
    c->addStretch(1);
    QPointer<SetupStep2> self(this);
    ui::SizedCommonButtonOptions so;
    so.state = ui::CommonButtonState::dazovare;
    so.autoFocus = tv();
    _done = ui::sizedCommonButton(
        body(), QStringLiteral("初回設定を完了"),
        [self] {
            // The guard stops a click callback that outlives the page from reading its members.
            if (self)
                pushRegistrationPage(self, new SetupStep3(self->_env, self->_fromSetup),
                                     QStringLiteral("/points/step3"));
        },
        so);
    c->addWidget(_done, 0, Qt::AlignHCenter);
    if (!tv()) c->addStretch(1);
}

void SetupStep2::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    // Only the first show moves the focus, so returning from step 3 does not pull it back to the
    // button.
    if (tv() && !_focused) {
        _focused = true;
        _done->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace korvane::points
