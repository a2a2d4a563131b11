#include "host/web_engine_view.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "host/app_module.h"
#include "host/web_engine_module.h"
#include "host/web_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QOpenGLContext>

#include <unistd.h>

#include <memory>
#include <stdexcept>

// Qt's process-wide OpenGL context that every other one shares with, set and read by the
// engine as by Qt's own widgets; exported by QtGui without a public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace korvane::host {

namespace {

const QString kCategory = QStringLiteral("HeadlessWebView");

// The engine module, opened once per file name; a module that cannot be opened is logged the
// first time and then answers with the same reason, without trying again.
struct ModuleLoad {
    const webengine::Module* module = nullptr;
    QString error;
};

// A program linked against the engine gets its shared context made as its QGuiApplication
// starts. Opened later, the engine finds none and reads it unchecked at its first page, so
// one is made here before the module is opened (the module then also keeps quiet about being
// loaded late). On a platform without OpenGL the context stays invalid and the engine draws
// without it, as it did when it was linked.
void deleteShareContext() {
    QOpenGLContext* context = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

void ensureShareContext() {
    if (qt_gl_global_share_context()) return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(deleteShareContext);
}

ModuleLoad openModule(const QString& name) {
    const OpenedModule opened = openAppModule(name, webengine::kModuleEntryPoint);
    if (opened.path.isEmpty()) return {nullptr, opened.error};
    const auto entry = reinterpret_cast<webengine::ModuleEntryPoint>(opened.entry);
    const webengine::Module* module = entry ? entry() : nullptr;
    if (!module || module->version != webengine::kModuleVersion || !module->createPage)
        return {nullptr,
                QStringLiteral("%1 is not this build's web engine module").arg(opened.path)};
    return {module, QString()};
}

const ModuleLoad& loadModule() {
    static QHash<QString, ModuleLoad> loads;
    const QString name =
        AppConfig::instance().string(settingkeys::webEngineModule, kDefaultWebEngineModule);
    auto it = loads.constFind(name);
    if (it == loads.constEnd()) {
        ensureShareContext();
        it = loads.insert(name, openModule(name));
        if (!it->module)
            Logger::e(QStringLiteral("the web engine module %1 cannot be loaded, so pages "
                                     "that need a browser do not load: %2")
                          .arg(name, it->error),
                      kCategory);
    }
    return *it;
}

// Why the engine may not start in this process now, or empty when it may; prepares its
// environment the first time.
QString engineRefusal() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QString reason = QStringLiteral("the web engine needs a GUI application");
        Logger::trace(reason + QStringLiteral("; nothing loads"), kCategory);
        return reason;
    }
    const bool root = ::geteuid() == 0;
    if (root && !AppConfig::instance().boolean(settingkeys::allowNoSandbox, false)) {
        const QString reason =
            QStringLiteral(
                "running as root, where Chromium refuses its sandbox; the page is not "
                "loaded (setting %1 allows it without one)")
                .arg(settingkeys::allowNoSandbox);
        Logger::trace(reason, kCategory);
        return reason;
    }
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // Read by the engine when it starts, which is at the first page the module makes.
        QStringList flags = webEngineChromiumFlags();
        if (root) flags << QStringLiteral("--no-sandbox");
        const QString existing = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!existing.isEmpty()) flags.prepend(existing);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toUtf8());
        if (root) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return QString();
}

class WebEngineHeadlessView final : public HeadlessWebView {
  public:
    WebEngineHeadlessView(const QUrl& url, Events events) : _url(url), _events(std::move(events)) {}
    ~WebEngineHeadlessView() override { dispose(); }

    void run() override {
        if (_disposed || _started) return;
        _started = true;
        QString refusal = engineRefusal();
        const webengine::Module* module = nullptr;
        if (refusal.isEmpty()) {
            const ModuleLoad& load = loadModule();
            module = load.module;
            if (!module) refusal = QStringLiteral("the web engine is not available: ") + load.error;
        }
        if (!module) {
            if (_events.onUnavailable) _events.onUnavailable(refusal);
            return;
        }
        webengine::Page::Events pageEvents;
        pageEvents.onLoadStop = [this](const QUrl& url) {
            if (!_disposed && _events.onLoadStop) _events.onLoadStop(url);
        };
        pageEvents.onCall = [this](const QString& name, const QVariantList& args) {
            _dispatch(name, args);
        };
        _page.reset(module->createPage(std::move(pageEvents)));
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
        // Closed, not deleted: this may run inside one of the page's own events.
        if (_page) _page->close();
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
    std::unique_ptr<webengine::Page> _page;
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

void installWebEngineViews() {
    setWebViewFactory([](WebView::Events events, QWidget* parent, QString* whyNot) -> WebView* {
        QString refusal;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !app->inherits("QApplication"))
            refusal = QStringLiteral("a view of the web engine needs a widget application");
        if (refusal.isEmpty()) refusal = engineRefusal();
        const webengine::Module* module = nullptr;
        if (refusal.isEmpty()) {
            const ModuleLoad& load = loadModule();
            module = load.module;
            if (!module) refusal = QStringLiteral("the web engine is not available: ") + load.error;
        }
        if (!module || !module->createView) {
            Logger::trace(QStringLiteral("a web page cannot be shown: ") + refusal, kCategory);
            if (whyNot) *whyNot = refusal;
            return nullptr;
        }
        return module->createView(std::move(events), parent);
    });
}

void installWebEngineHeadlessViews() {
    setHeadlessWebViewFactory([](const QUrl& url, HeadlessWebView::Events events) {
        return std::make_unique<WebEngineHeadlessView>(url, std::move(events));
    });
}

}  // namespace korvane::host
