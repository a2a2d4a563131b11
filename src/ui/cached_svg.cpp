/*
 * Resolves an icon name to a local SVG file and paints it. A file already on disk answers a
 * request at once; otherwise requests for the same name wait together in _pending while one
 * download runs. Unless it is cancelled, the download ends in _finish, which answers them all,
 * with an empty path on failure. The widget asks again on each name change and uses a generation
 * number to drop answers for older names.
 */
#include "ui/cached_svg.h"

#include "core/app_config.h"
#include "core/http_exchange.h"
#include "core/logger.h"
#include "ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryFile>
#include <QUrl>

namespace korvane::ui {

SvgIconCache::SvgIconCache(QString cacheDir, QString containerUrl, QObject* parent)
    : QObject(parent), _dir(std::move(cacheDir)), _container(std::move(containerUrl)) {
    _setContainer(_container);
}

void SvgIconCache::_setContainer(QString containerUrl) {
    // The closing slash lets a file name be appended directly. An empty container stays empty,
    // which _download takes as having no source.
    _container = std::move(containerUrl);
    if (!_container.isEmpty() && !_container.endsWith(QLatin1Char('/')))
        _container += QLatin1Char('/');
}

SvgIconCache& SvgIconCache::shared() {
    // The application object is the parent and deletes the cache with its other children.
    static SvgIconCache* cache =
        new SvgIconCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                         AppConfig::instance().string(
                             QStringLiteral("vendor/object_store_container_url"), QString()),
                         QCoreApplication::instance());
    // The container follows the configuration (it may be read again while the app runs).
    cache->_setContainer(AppConfig::instance().string(
        QStringLiteral("vendor/object_store_container_url"), QString()));
    return *cache;
}

bool SvgIconCache::isPlainFileName(const QString& name) {
    // Two dots in a row are refused even inside a name: "a..b" fails, "a.b" passes.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) return false;
    return true;
}

QString SvgIconCache::containerFileName(const QString& url, const QString& container) {
    if (url.isEmpty() || container.isEmpty()) return {};
    QString base = container;
    // Without the closing slash a sibling folder such as /icons-old would pass the prefix test for
    // /icons.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QUrl in(url);
    const QUrl root(base);
    // port(-1) gives -1 when the address names no port, so one that spells out its scheme's
    // default port does not match a container that leaves it out.
    if (!in.isValid() || !root.isValid() || in.hasQuery() || in.hasFragment() ||
        in.scheme().compare(root.scheme(), Qt::CaseInsensitive) != 0 ||
        in.host().compare(root.host(), Qt::CaseInsensitive) != 0 || in.port(-1) != root.port(-1) ||
        !in.userInfo().isEmpty())
        return {};
    // Decoded before the checks, so an encoded slash or ".." is judged as what it stands for.
    // Under /icons/, the path /icons/a%20b.svg gives "a b.svg", while /icons/x%2Fa.svg gives
    // "x/a.svg" and is refused.
    const QString path = in.path(QUrl::FullyDecoded);
    const QString rootPath = root.path(QUrl::FullyDecoded);
    if (!path.startsWith(rootPath)) return {};
    const QString name = path.mid(rootPath.size());
    return isPlainFileName(name) ? name : QString();
}

QString SvgIconCache::fileNameOfUrl(const QString& url) const {
    if (url.isEmpty()) return {};
    const QString name = containerFileName(url, _container);
    if (name.isEmpty())
        Logger::e(
            QStringLiteral("icon outside the object store refused, host: %1")
                .arg(QUrl(url).host().isEmpty() ? QStringLiteral("(none)") : QUrl(url).host()),
            QStringLiteral("ui"));
    return name;
}

QString SvgIconCache::pathFor(const QString& name) const {
    if (!isPlainFileName(name)) return {};
    return _dir + QLatin1Char('/') + name;
}

Future<QString> SvgIconCache::getOrDownload(const QString& name) {
    if (name.isEmpty()) return makeReadyFuture(QString());
    const QString path = pathFor(name);
    if (path.isEmpty()) {
        Logger::e(QStringLiteral("icon name refused: not a plain file name"), QStringLiteral("ui"));
        return makeReadyFuture(QString());
    }
    if (QFileInfo::exists(path)) return makeReadyFuture(path);
    Promise<QString> promise;
    const bool first = !_pending.contains(name);
    // Queued before the download starts, because _download can finish at once and answers only the
    // promises already in the list.
    _pending[name].push_back(promise);
    if (first) _download(name, path);
    return promise.future();
}

void SvgIconCache::_download(const QString& name, const QString& path) {
    // Encoding keeps a "#" or "?" in the name from starting a fragment or a query.
    const QUrl url(_container + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    const QString scheme = url.scheme().toLower();
    if (_container.isEmpty() || !url.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        _finish(name, QString());
        return;
    }
    ++_requests;
    HttpExchange::Request request;
    request.verb = "GET";
    request.url = url;
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = kMaxBytes;
    HttpExchange::start(
        std::move(request),
        [this, name, path](const HttpReply& reply) {
            if (reply.cancelled) return;  // the cache went first
            if (!reply.transportOk || reply.status != 200) {
                Logger::e(QStringLiteral("icon download failed: status %1, %2")
                              .arg(reply.status)
                              .arg(reply.error),
                          QStringLiteral("ui"));
                _finish(name, QString());
                return;
            }
            _store(name, path, reply.body);
        },
        this);
}

void SvgIconCache::_store(const QString& name, const QString& path, const QByteArray& body) {
    QDir().mkpath(_dir);
    // Created in the cache directory itself, so the later rename stays within one file system.
    QTemporaryFile tmp(_dir + QStringLiteral("/.svg-download-XXXXXX"));
    if (!tmp.open() || tmp.write(body) != body.size() || !tmp.flush()) {
        _finish(name, QString());
        return;
    }
    // Closing leaves the file on disk under its temporary name; on the early returns below the
    // destructor removes it.
    tmp.close();
    if (!QSvgRenderer(tmp.fileName()).isValid()) {
        Logger::e(QStringLiteral("icon download is not an SVG: ") + name, QStringLiteral("ui"));
        _finish(name, QString());
        return;
    }
    // Qt's rename does not replace an existing file, so one that has appeared meanwhile must go
    // first.
    QFile::remove(path);
    if (!tmp.rename(path)) {
        _finish(name, QString());
        return;
    }
    // tmp follows the file to its new name and would delete the cached icon on leaving the scope.
    tmp.setAutoRemove(false);
    _finish(name, path);
}

void SvgIconCache::_finish(const QString& name, const QString& path) {
    // The entry leaves the table before the promises resolve, so a request made meanwhile starts
    // afresh instead of joining a list that is already being answered.
    std::vector<Promise<QString>> waiting = _pending.take(name);
    for (Promise<QString>& p : waiting) p.resolve(path);
}

// ---------------------------------------------------------------------------------------------

CachedSvg::CachedSvg(const QString& fileName, SvgIconCache* cache, QWidget* parent)
    : QWidget(parent), _name(fileName), _cache(cache != nullptr ? cache : &SvgIconCache::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _load();
}

void CachedSvg::setFileName(const QString& fileName) {
    if (fileName == _name) return;
    _name = fileName;
    _file.clear();
    updateGeometry();
    update();
    _load();
}

void CachedSvg::_load() {
    const int generation = ++_generation;
    _cache->getOrDownload(_name).then(this, [this, generation](const QString& file) {
        if (generation != _generation) return;  // a newer name has been asked for
        _file = file;
        updateGeometry();
        update();
        if (!file.isEmpty()) emit loaded(file);
    });
}

QSize CachedSvg::sizeHint() const {
    if (_file.isEmpty()) return {0, 0};
    const QSvgRenderer r(_file);
    return r.isValid() ? r.defaultSize() : QSize(0, 0);
}

void CachedSvg::paintEvent(QPaintEvent*) {
    if (_file.isEmpty()) return;
    QPainter p(this);
    const QPixmap pm = tintedSvg(_file, size(), Qt::white, devicePixelRatioF());
    if (!pm.isNull()) p.drawPixmap(0, 0, pm);
}

}  // namespace korvane::ui
