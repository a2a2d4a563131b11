/*
 * Collects licence entries added in code and read from registered JSON files, and folds them into
 * one list indexed by package. Registration just records paths and entries; the parsing and
 * folding happen on a worker thread started by each collection, so a second call reads the files
 * again. The result or the first error is then posted to the application object's thread, where
 * the promise is settled.
 */
#include "ui/license_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace korvane::ui {

namespace {
// Far above the list of everything the app contains (about 2 MB).
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
}  // namespace

QList<LicenseEntry> LicenseData::entriesOf(const QString& package) const {
    QList<LicenseEntry> out;
    // An unknown package yields an empty index list, and so an empty result.
    for (const int i : bindings.value(package)) out.append(licenses.at(i));
    return out;
}

LicenseData LicenseData::fold(const QList<LicenseEntry>& entries) {
    LicenseData d;
    for (const LicenseEntry& e : entries) {
        for (const QString& p : e.packages) {
            if (!d.bindings.contains(p)) {
                if (d.firstPackage.isEmpty()) d.firstPackage = p;
                d.packages.append(p);
                d.bindings.insert(p, {});
            }
            // The entry is appended only after this loop, so the current size is the index it will
            // get. Entries naming [A, B] and then [B] give A the list [0] and B the list [0, 1].
            d.bindings[p].append(static_cast<int>(d.licenses.size()));
        }
        d.licenses.append(e);
    }
    const QString first = d.firstPackage;
    std::stable_sort(d.packages.begin(), d.packages.end(),
                     [&first](const QString& a, const QString& b) {
                         // The first package seen sorts ahead of the rest, which compare by
                         // lower-case name: zlib, Boost, abseil becomes zlib, abseil, Boost. The
                         // stable sort keeps names differing only in case in arrival order.
                         if (a == first || b == first) return a == first && b != first;
                         return a.toLower() < b.toLower();
                     });
    return d;
}

LicenseRegistry& LicenseRegistry::instance() {
    static LicenseRegistry registry;
    return registry;
}

void LicenseRegistry::addLicenseFile(const QString& path) {
    // A path registered twice is kept once, so its entries do not appear twice. The comparison is
    // on the exact string.
    if (!_files.contains(path)) _files.append(path);
}

void LicenseRegistry::addEntry(LicenseEntry entry) { _entries.append(std::move(entry)); }

void LicenseRegistry::resetForTests() {
    _files.clear();
    _entries.clear();
}

// Writes the error text only on failure and leaves it untouched on success, so the caller must
// pass in an empty string to tell the two apart.
QList<LicenseEntry> LicenseRegistry::parseFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("ライセンス情報を読み込めませんでした（%1）").arg(file.errorString());
        return {};
    }
    // Checked before readAll(), so an oversized file is refused without being loaded into memory.
    if (file.size() > kMaxFileBytes) {
        *error = QStringLiteral("ライセンス情報を読み込めませんでした（大きすぎるファイル）");
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // Reading the list before checking the parse error is fine: a failed parse gives a null
    // document, whose object is empty.
    const QJsonValue list = doc.object().value(QStringLiteral("licenses"));
    if (parse.error != QJsonParseError::NoError || !list.isArray()) {
        *error = QStringLiteral("ライセンス情報を読み込めませんでした（形式が正しくありません）");
        return {};
    }
    QList<LicenseEntry> out;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        LicenseEntry e;
        for (const QJsonValue& p : o.value(QStringLiteral("packages")).toArray()) {
            if (p.isString() && !p.toString().isEmpty()) e.packages.append(p.toString());
        }
        for (const QJsonValue& p : o.value(QStringLiteral("paragraphs")).toArray()) {
            const QJsonObject po = p.toObject();
            const int indent = po.value(QStringLiteral("indent")).toInt(0);
            // Indents are limited to -1 through 8, so 12 becomes 8 and -5 becomes -1; a missing or
            // non-numeric one counts as 0.
            e.paragraphs.append(
                {po.value(QStringLiteral("text")).toString(), std::clamp(indent, -1, 8)});
        }
        // An entry without a usable package name could not be reached through any package, so it
        // is dropped.
        if (!e.packages.isEmpty()) out.append(std::move(e));
    }
    return out;
}

Future<LicenseData> LicenseRegistry::collect() const {
    Promise<LicenseData> done;
    // The worker gets its own copies, so it never touches the registry's lists; files and entries
    // added after this call are not part of its result.
    const QStringList files = _files;
    const QList<LicenseEntry> entries = _entries;
    QCoreApplication* app = QCoreApplication::instance();
    std::thread([done, files, entries, app] {
        QList<LicenseEntry> all = entries;
        QString error;
        for (const QString& f : files) {
            all.append(parseFile(f, &error));
            // Stopping here keeps the first file's reason from being overwritten by a later one.
            // Nothing is folded then, not even the entries added in code.
            if (!error.isEmpty()) break;
        }
        LicenseData data = error.isEmpty() ? LicenseData::fold(all) : LicenseData{};
        if (app == nullptr) return;
        // The queued call runs in the application object's thread, so the promise is settled there
        // and not on the worker.
        QMetaObject::invokeMethod(
            app,
            [done, data = std::move(data), error] {
                if (error.isEmpty()) {
                    done.resolve(data);
                } else {
                    done.rejectWith(std::runtime_error(error.toStdString()));
                }
            },
            Qt::QueuedConnection);
    }).detach();
    return done.future();
}

}  // namespace korvane::ui
