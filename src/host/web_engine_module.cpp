// The browser-engine module: Qt WebEngine pages and views behind the boundary of
// web_engine_module.h. Built as a shared module that only the app's web views open
// (web_engine_view.cpp), so that nothing else loads the engine. It links Qt alone and
// exports one symbol.

#include "host/web_engine_module.h"

#include <QFile>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

namespace korvane::host::webengine {

namespace {

// The page-side end of the bridge: the page calls window.korvaneHost.callHandler(name, ...args);
// calls made before the channel is up wait.
const char* const kBootstrap = R"JS(
(function () {
  if (window.korvaneHost) return;
  var host = null, pending = [];
  window.korvaneHost = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (host) host.callHandler(name, args); else pending.push([name, args]);
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.korvaneHost;
    pending.forEach(function (p) { host.callHandler(p[0], p[1]); });
    pending = [];
  });
})();
)JS";

// Puts Qt's channel script ahead of kBootstrap, which constructs a QWebChannel as soon as it runs.
// The joined text is built on the first call and reused by later pages.
QString bootstrapSource() {
    static const QString source = [] {
        QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString s;
        if (f.open(QIODevice::ReadOnly)) s = QString::fromUtf8(f.readAll());
        return s + QString::fromUtf8(kBootstrap);
    }();
    return source;
}

// The object that page scripts reach through the channel. A page call such as callHandler("a", 1,
// "b") arrives here as the name "a" and the array [1, "b"], and is passed on as a variant list.
// After detach() such calls are ignored.
class Bridge final : public QObject {
    Q_OBJECT
  public:
    explicit Bridge(std::function<void(const QString&, const QVariantList&)> call)
        : _call(std::move(call)) {}
    Q_INVOKABLE void callHandler(const QString& name, const QJsonArray& args) {
        if (_call) _call(name, args.toVariantList());
    }
    // Messages of the page may still arrive between close and the page's deletion.
    void detach() { _call = nullptr; }

  private:
    std::function<void(const QString&, const QVariantList&)> _call;
};

// A page with no view, driven by load() and runJavaScript() and answering through its events. The
// channel is a child of the page and the bridge a child of the channel, so deleting the page takes
// both along; the profile has no parent and is deleted separately by close().
class EnginePage final : public Page {
  public:
    explicit EnginePage(Events events) : _events(std::move(events)) {
        _profile = new QWebEngineProfile();  // no storage name: off the record
        _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        _page = new QWebEnginePage(_profile);
        auto* channel = new QWebChannel(_page);
        // Holds a bare pointer to this object, which the bridge can outlive because the page is
        // deleted later; close() must therefore detach the bridge.
        _bridge = new Bridge([this](const QString& name, const QVariantList& args) {
            if (!_closed && _events.onCall) _events.onCall(name, args);
        });
        _bridge->setParent(channel);
        channel->registerObject(QStringLiteral("korvaneHost"), _bridge);
        // The channel's transport and the script below have to share the main world, or the page's
        // own code would not see window.korvaneHost.
        _page->setWebChannel(channel, QWebEngineScript::MainWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("korvaneHost"));
        script.setSourceCode(bootstrapSource());
        // Runs before the page's own scripts, so they can call the handler at once; the bootstrap
        // queues such calls until the channel is ready.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        _page->scripts().insert(script);
        // The success flag is ignored: a failed load also reports onLoadStop.
        QObject::connect(_page, &QWebEnginePage::loadFinished, _page, [this](bool) {
            if (!_closed && _events.onLoadStop) _events.onLoadStop(_page->url());
        });
    }
    ~EnginePage() override { close(); }

    void load(const QUrl& url) override {
        if (!_closed && _page) _page->load(url);
    }

    // After close() the request is dropped and done is not called. A script started earlier may
    // still report afterwards, so done must not rely on this object being alive.
    void runJavaScript(const QString& source, std::function<void(const QVariant&)> done) override {
        if (_closed || !_page) return;
        _page->runJavaScript(source, [done = std::move(done)](const QVariant& v) {
            if (done) done(v);
        });
    }

    // Can be called more than once, and the destructor calls it too; only the first call does
    // anything.
    void close() override {
        if (_closed) return;
        _closed = true;
        if (_bridge) _bridge->detach();
        if (_page) {
            QWebEnginePage* page = _page;
            QWebEngineProfile* profile = _profile;
            // Must come before the connect below: it removes every connection to the page's
            // signals, and would take away the one that deletes the profile.
            page->disconnect();
            // Later, since this may run inside one of the page's own signals; the profile
            // goes only after its page, as the engine requires.
            QObject::connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
            page->deleteLater();
        } else if (_profile) {
            _profile->deleteLater();
        }
        _page = nullptr;
        _profile = nullptr;
        _bridge = nullptr;
    }

  private:
    Events _events;
    // Guarded pointers, which turn null if Qt deletes the object elsewhere; close() then skips
    // what is already gone.
    QPointer<QWebEngineProfile> _profile;
    QPointer<QWebEnginePage> _page;
    QPointer<Bridge> _bridge;
    bool _closed = false;
};

// A page that asks its view's user where its main frame may go.
class GuardedPage final : public QWebEnginePage {
  public:
    GuardedPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> allow, QObject* parent)
        : QWebEnginePage(profile, parent), _allow(std::move(allow)) {}
    void detach() { _allow = nullptr; }

  protected:
    // Subframes load without asking. A main frame goes ahead if the callback agrees or if none is
    // set, as after detach().
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || !_allow || _allow(url);
    }

  private:
    std::function<bool(const QUrl&)> _allow;
};

// The view: a widget holding the engine's view, its page and its off-the-record profile,
// which go in that order when the widget goes (the engine wants the profile last).
class EngineView final : public QWidget, public WebView {
  public:
    EngineView(Events events, QWidget* parent) : QWidget(parent), _events(std::move(events)) {
        _profile = new QWebEngineProfile();  // no storage name: off the record
        _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Given no parent, so that the destructor alone decides when the page goes.
        _page = new GuardedPage(
            _profile,
            [this](const QUrl& url) { return !_events.onNavigation || _events.onNavigation(url); },
            nullptr);
        QObject::connect(_page, &QWebEnginePage::certificateError, this,
                         [this](const QWebEngineCertificateError& error) {
                             // Accepting and rejecting are not const, so they are called on a copy
                             // of the signal's argument.
                             QWebEngineCertificateError e = error;
                             const QList<QSslCertificate> chain = e.certificateChain();
                             // The order matters: first() may not be called on an empty chain.
                             // Unless the error can be overridden, a certificate is present and
                             // the callback agrees, the certificate is rejected.
                             const bool trust = e.isOverridable() && !chain.isEmpty() &&
                                                _events.onCertificateError &&
                                                _events.onCertificateError(e.url(), chain.first());
                             if (trust) {
                                 e.acceptCertificate();
                             } else {
                                 e.rejectCertificate();
                             }
                         });
        QObject::connect(_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (_events.onLoadFinished) _events.onLoadFinished(_page->url(), ok);
        });
        _view = new QWebEngineView(this);
        _view->setPage(_page);
        _view->setFocusPolicy(Qt::StrongFocus);
        // Focus given to the outer widget goes on to the engine's view, so key presses reach the
        // page.
        setFocusProxy(_view);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_view);
    }
    // The callbacks are cut off first, since tearing down the engine's objects may still set them
    // off. The view is a child widget, but is deleted here by hand: left to QWidget's destructor
    // it would go after its page and profile.
    ~EngineView() override {
        _page->detach();
        _page->disconnect(this);
        _events = {};
        delete _view;
        delete _page;
        delete _profile;
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { _page->load(url); }
    void setBackgroundColor(const QColor& color) override { _page->setBackgroundColor(color); }
    QUrl url() const override { return _page->url(); }
    bool canGoBack() const override { return _page->history()->canGoBack(); }
    void back() override { _page->triggerAction(QWebEnginePage::Back); }
    void runJavaScript(const QString& source, std::function<void(const QVariant&)> done) override {
        // The result comes later; if the widget has gone by then, done is not called.
        QPointer<EngineView> self(this);
        _page->runJavaScript(source, [self, done = std::move(done)](const QVariant& v) {
            if (self && done) done(v);
        });
    }

  private:
    Events _events;
    QWebEngineProfile* _profile = nullptr;
    GuardedPage* _page = nullptr;
    QWebEngineView* _view = nullptr;
};

Page* createPage(Page::Events events) { return new EnginePage(std::move(events)); }

// The caller owns the result, unless a parent is given, which then deletes it as Qt does with any
// child widget.
WebView* createView(WebView::Events events, QWidget* parent) {
    return new EngineView(std::move(events), parent);
}

// The table and the functions it points to are valid only while this module stays loaded.
const Module kModule{kModuleVersion, &createPage, &createView};

}  // namespace

}  // namespace korvane::host::webengine

// C linkage keeps the name unmangled, so it can be looked up by name after loading. The result
// points to static data and must not be freed.
extern "C" __attribute__((visibility("default"))) const korvane::host::webengine::Module*
korvane_web_engine_module() {
    return &korvane::host::webengine::kModule;
}

#include "web_engine_module.moc"
