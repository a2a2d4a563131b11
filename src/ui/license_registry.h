#pragma once

// The app's licence list: entries naming one or more packages, each a licence text as
// paragraphs with an indent level (-1: a centred heading). Files are registered at start-up
// and read when the list is first asked for, off the event loop; a file that cannot be read
// or parsed fails the collection with a text that says why.

#include "core/future.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::ui {

struct LicenseParagraph {
    QString text;
    int indent = 0;
    friend bool operator==(const LicenseParagraph&, const LicenseParagraph&) = default;
};

struct LicenseEntry {
    QStringList packages;
    QList<LicenseParagraph> paragraphs;
};

// The folded list: entries in arrival order, the entries of each package, the packages
// (the first one seen first, then by lower-case name).
struct LicenseData {
    QList<LicenseEntry> licenses;
    QHash<QString, QList<int>> bindings;
    QStringList packages;
    QString firstPackage;

    [[nodiscard]] QList<LicenseEntry> entriesOf(const QString& package) const;
    [[nodiscard]] static LicenseData fold(const QList<LicenseEntry>& entries);
};

class LicenseRegistry final {
  public:
    [[nodiscard]] static LicenseRegistry& instance();

    // A licences file ({"licenses": [{"packages": [...], "paragraphs": [{"text", "indent"}]}]}).
    void addLicenseFile(const QString& path);
    void addEntry(LicenseEntry entry);
    // Every entry, files read in a worker thread; fails with the reason of the first file
    // that cannot be read.
    [[nodiscard]] Future<LicenseData> collect() const;
    [[nodiscard]] static QList<LicenseEntry> parseFile(const QString& path, QString* error);
    void resetForTests();

  private:
    QStringList _files;
    QList<LicenseEntry> _entries;
};

}  // namespace korvane::ui
