#include "host/web_engine_view.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <unistd.h>

#include <stdexcept>

namespace korvane::host {

namespace {

const QString kCategory = QStringLiteral("HeadlessWebView");

// The page-side end of the script handlers: the page calls
// window.korvaneHost.callHandler(name, ...args); calls made before the channel is up wait.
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

QString bootstrapSource() {
    static const QString source = [] {
        QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString s;
        if (f.open(QIODevice::ReadOnly)) s = QString::fromUtf8(f.readAll());
        return s + QString::fromUtf8(kBootstrap);
    }();
    return source;
}

// Whether the engine may start in this process now; prepares its environment the first time.
bool engineMayStart() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Logger::trace(QStringLiteral("the web engine needs a GUI application; nothing loads"),
                      kCategory);
        return false;
    }
    const bool root = ::geteuid() == 0;
    if (root && !AppConfig::instance().boolean(settingkeys::allowNoSandbox, false)) {
        Logger::trace(QStringLiteral("running as root, where Chromium refuses its sandbox; the "
                                     "page is not loaded (setting %1 allows it without one)")
                          .arg(settingkeys::allowNoSandbox),
                      kCategory);
        return false;
    }
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // Read by the engine when it starts, which is at the first profile made below.
        QStringList flags = webEngineChromiumFlags();
        if (root) flags << QStringLiteral("--no-sandbox");
        const QString existing = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!existing.isEmpty()) flags.prepend(existing);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toUtf8());
        if (root) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return true;
}

class Bridge final : public QObject {
    Q_OBJECT
  public:
    explicit Bridge(std::function<void(const QString&, const QVariantList&)> call)
        : _call(std::move(call)) {}
    Q_INVOKABLE void callHandler(const QString& name, const QJsonArray& args) {
        if (_call) _call(name, args.toVariantList());
    }
    // Messages of the page may still arrive between dispose and the page's deletion.
    void detach() { _call = nullptr; }

  private:
    std::function<void(const QString&, const QVariantList&)> _call;
};

class WebEngineHeadlessView final : public HeadlessWebView {
  public:
    WebEngineHeadlessView(const QUrl& url, Events events) : _url(url), _events(std::move(events)) {}
    ~WebEngineHeadlessView() override { dispose(); }

    void run() override {
        if (_disposed || _started) return;
        _started = true;
        if (!engineMayStart()) return;
        _profile = new QWebEngineProfile();  // no storage name: off the record
        _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        _page = new QWebEnginePage(_profile);
        auto* channel = new QWebChannel(_page);
        _bridge = new Bridge(
            [this](const QString& name, const QVariantList& args) { _dispatch(name, args); });
        _bridge->setParent(channel);
        channel->registerObject(QStringLiteral("korvaneHost"), _bridge);
        _page->setWebChannel(channel, QWebEngineScript::MainWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("korvaneHost"));
        script.setSourceCode(bootstrapSource());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        _page->scripts().insert(script);
        QObject::connect(_page, &QWebEnginePage::loadFinished, _page, [this](bool) {
            if (_disposed) return;
            if (_events.onLoadStop) _events.onLoadStop(_page->url());
        });
        if (_events.onWebViewCreated) _events.onWebViewCreated();
        if (_disposed) return;
        _page->load(_url);
    }

    void addJavaScriptHandler(const QString& handlerName, JavaScriptHandler handler) override {
        _handlers.insert(handlerName, std::move(handler));
    }

    Future<QVariant> evaluateJavascript(const QString& source) override {
        if (_disposed || !_page)
            return makeFailedFuture<QVariant>(
                std::make_exception_ptr(std::runtime_error("HeadlessWebView: no page")));
        Promise<QVariant> done;
        _page->runJavaScript(source, [done](const QVariant& v) { done.resolve(v); });
        return done.future();
    }

    void dispose() override {
        if (_disposed) return;
        _disposed = true;
        _handlers.clear();
        if (_bridge) _bridge->detach();
        if (_page) {
            QWebEnginePage* page = _page;
            QWebEngineProfile* profile = _profile;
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

    bool isDisposed() const override { return _disposed; }

  private:
    void _dispatch(const QString& name, const QVariantList& args) {
        if (_disposed) return;
        const auto it = _handlers.constFind(name);
        if (it == _handlers.constEnd()) return;
        // A copy: the handler may dispose the view, which clears the table.
        const JavaScriptHandler handler = *it;
        handler(args);
    }

    QUrl _url;
    Events _events;
    QHash<QString, JavaScriptHandler> _handlers;
    QPointer<QWebEngineProfile> _profile;
    QPointer<QWebEnginePage> _page;
    QPointer<Bridge> _bridge;
    bool _started = false;
    bool _disposed = false;
};

}  // namespace

QStringList webEngineChromiumFlags() {
    return {QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-domain-reliability"),
            QStringLiteral("--disable-client-side-phishing-detection"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--no-pings"),
            QStringLiteral("--disable-breakpad"),
            QStringLiteral("--no-first-run")};
}

void installWebEngineHeadlessViews() {
    setHeadlessWebViewFactory([](const QUrl& url, HeadlessWebView::Events events) {
        return std::make_unique<WebEngineHeadlessView>(url, std::move(events));
    });
}

}  // namespace korvane::host

#include "web_engine_view.moc"
