#pragma once

#include "core/future.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace korvane::ui {

// SVG icons downloaded once from the vendor's object-store container and kept in a cache
// directory under their own file names (no index, no expiry). A name from outside data is
// accepted only as a plain file name; a download is written to a temporary file that becomes
// the cached file only when it parses as SVG, so a cut or broken download leaves nothing.
class SvgIconCache final : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    static constexpr int kTimeoutMs = 20'000;

    SvgIconCache(QString cacheDir, QString containerUrl, QObject* parent = nullptr);

    // The app's: its cache directory and the configured container
    // ("vendor/object_store_container_url").
    [[nodiscard]] static SvgIconCache& shared();

    // No path separators, no "..", not empty.
    [[nodiscard]] static bool isPlainFileName(const QString& name);
    // The file name of an address inside the container `container` (a plain name right
    // under it); empty for any other address.
    [[nodiscard]] static QString containerFileName(const QString& url, const QString& container);
    // As containerFileName with this cache's container; an address elsewhere is logged by
    // its host and gives an empty name (so no icon).
    [[nodiscard]] QString fileNameOfUrl(const QString& url) const;
    // The cache file for a name, or empty for a refused name.
    [[nodiscard]] QString pathFor(const QString& name) const;

    // The cached file's path, downloading it first when missing; empty when there is none.
    [[nodiscard]] Future<QString> getOrDownload(const QString& name);

    [[nodiscard]] int requestsMade() const { return _requests; }
    [[nodiscard]] const QString& cacheDir() const { return _dir; }

  private:
    void _setContainer(QString containerUrl);
    void _download(const QString& name, const QString& path);
    void _store(const QString& name, const QString& path, const QByteArray& body);
    void _finish(const QString& name, const QString& path);

    QString _dir;
    QString _container;
    QHash<QString, std::vector<Promise<QString>>> _pending;
    int _requests = 0;
};

// Shows a cached icon painted white; an empty 0 x 0 box until the file is known.
class CachedSvg final : public QWidget {
    Q_OBJECT
  public:
    explicit CachedSvg(const QString& fileName, SvgIconCache* cache = nullptr,
                       QWidget* parent = nullptr);

    // Loads the new icon when the name differs; the same name changes nothing.
    void setFileName(const QString& fileName);
    [[nodiscard]] const QString& fileName() const { return _name; }
    [[nodiscard]] const QString& cachedFile() const { return _file; }
    [[nodiscard]] QSize sizeHint() const override;

  signals:
    void loaded(const QString& file);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _load();
    QString _name;
    QString _file;
    SvgIconCache* _cache;
    int _generation = 0;
};

}  // namespace korvane::ui
