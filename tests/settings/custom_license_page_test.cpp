// The licence list: the list the build writes covers every library the program needs and
// names nothing else, the registry's fold and order, and the page in its two layouts, a
// resize that keeps the open licence, and a broken file.

#include "settings/custom_license_page.h"
#include "settings/setting_tuner_licenses.h"
#include "settings_fixture.h"
#include "ui/license_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

ui::LicenseEntry entry(QStringList packages, QList<ui::LicenseParagraph> paragraphs) {
    return {std::move(packages), std::move(paragraphs)};
}

TEST(LicenseData, TheFirstPackageFirstThenByLowerCaseName) {
    const auto d = ui::LicenseData::fold({
        entry({"zlib"}, {{"z", 0}}),
        entry({"Qt", "abseil"}, {{"q", 0}}),
        entry({"Beta", "zlib"}, {{"b", 0}}),
        entry({"alpha"}, {{"a", 0}}),
    });
    EXPECT_EQ(d.firstPackage, "zlib");
    EXPECT_EQ(d.packages, (QStringList{"zlib", "abseil", "alpha", "Beta", "Qt"}));
    EXPECT_EQ(d.bindings.value("zlib"), (QList<int>{0, 2}));
    EXPECT_EQ(d.entriesOf("Beta").size(), 1);
    EXPECT_EQ(licenseCountText(3), "3件のライセンス");
}

TEST(BuiltLicenseList, EveryNeededLibraryHasAnEntryAndNothingElseIsListed) {
    QFile file(QStringLiteral(KORVANE_LICENSES_JSON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KORVANE_LICENSES_JSON;
    const QJsonArray list =
        QJsonDocument::fromJson(file.readAll()).object().value("licenses").toArray();
    ASSERT_FALSE(list.isEmpty());
    QSet<QString> files;
    QStringList packages;
    for (const QJsonValue& v : list) {
        for (const QJsonValue& f : v.toObject().value("files").toArray())
            files.insert(QFileInfo(f.toString()).fileName());
        for (const QJsonValue& p : v.toObject().value("packages").toArray())
            packages << p.toString();
        EXPECT_FALSE(v.toObject().value("paragraphs").toArray().isEmpty());
    }
    for (const char* binary : {KORVANE_BINARY, KORVANE_WEB_ENGINE_MODULE, KORVANE_VOSKETA}) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromUtf8(binary)});
        ASSERT_TRUE(readelf.waitForFinished(60'000));
        const QString out = QString::fromUtf8(readelf.readAllStandardOutput());
        const QRegularExpression needed(
            QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
        int count = 0;
        for (auto it = needed.globalMatch(out); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++count;
            EXPECT_TRUE(files.contains(name)) << binary << " needs " << name.toStdString();
        }
        EXPECT_GT(count, 0) << binary;
    }
    // Opened at run time and linked in as archives.
    EXPECT_TRUE(files.contains("libmpv.so.2"));
    for (const char* p : {"sqlite3", "openssl", "fonts-vlgothic"}) {
        EXPECT_TRUE(packages.contains(p)) << p;
    }
    // Nothing is listed that the program does not contain: every entry but the fonts names
    // the files it stands for.
    for (const QJsonValue& v : list) {
        const QString package = v.toObject().value("packages").toArray().at(0).toString();
        if (package == "fonts-vlgothic") continue;
        EXPECT_FALSE(v.toObject().value("files").toArray().isEmpty()) << package.toStdString();
    }
}

class LicensePageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ui::LicenseRegistry::instance().resetForTests();
    }
    void TearDown() override {
        ui::LicenseRegistry::instance().resetForTests();
        SettingsTest::TearDown();
    }
    void addSample() {
        auto& r = ui::LicenseRegistry::instance();
        r.addEntry(entry({"korvane-first"}, {{"MIT", -1}, {"Permission is hereby granted.", 0}}));
        QList<ui::LicenseParagraph> many;
        for (int i = 0; i < 200; ++i) many.append({QStringLiteral("Paragraph %1").arg(i), i % 3});
        r.addEntry(entry({"beta-lib"}, many));
        r.addEntry(
            entry({"Alpha-lib", "beta-lib"}, {{"BSD-3-clause", -1}, {"Redistribution.", 1}}));
    }
    CustomLicensePage* open() {
        auto* page = push(new CustomLicensePage("Korvane", "1.2.3 (45)"), "/licenses");
        EXPECT_TRUE(waitUntil([&] { return page->loaded() || !page->errorText().isEmpty(); }, 10s));
        settle();
        return page;
    }
    void waitBuilt(CustomLicensePage* page) {
        ASSERT_TRUE(waitUntil([&] { return page->detail() && page->detail()->loaded(); }, 10s));
        settle();
    }
};

TEST_F(LicensePageTest, WideTheFirstPackageIsHighlightedAndAResizeKeepsTheOpenLicence) {
    useEdition(EditionScope::desktop());
    openWindow({1000, 700});
    addSample();
    auto* page = open();
    ASSERT_TRUE(page->loaded());
    EXPECT_TRUE(page->lateral());
    ASSERT_EQ(page->tiles().size(), 3);
    EXPECT_EQ(page->data().packages, (QStringList{"korvane-first", "Alpha-lib", "beta-lib"}));
    EXPECT_TRUE(page->tiles().at(0)->highlighted());
    EXPECT_FALSE(page->tiles().at(1)->highlighted());
    EXPECT_EQ(page->openPackage(), "korvane-first");
    waitBuilt(page);
    // The heading paragraph is centred and bold under the divider.
    bool sawHeading = false;
    for (QTextBlock b = page->detail()->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text() == "MIT") {
            sawHeading = true;
            EXPECT_TRUE(b.blockFormat().alignment() & Qt::AlignHCenter);
            EXPECT_EQ(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);
        }
    }
    EXPECT_TRUE(sawHeading);
    shot(QStringLiteral("settings_licenses_wide_desktop"));

    QTest::mouseClick(page->tiles().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->openPackage(), "beta-lib");
    EXPECT_TRUE(page->tiles().at(2)->highlighted());
    EXPECT_FALSE(page->tiles().at(0)->highlighted());
    waitBuilt(page);
    EXPECT_EQ(page->detail()->builtParagraphs(), 202);
    shot(QStringLiteral("settings_licenses_wide_second_desktop"));

    // Narrow: the open licence stays open, over the list.
    window->resize(700, 700);
    nav->resize(700, 700);
    settle();
    EXPECT_FALSE(page->lateral());
    EXPECT_EQ(page->openPackage(), "beta-lib");
    ASSERT_TRUE(page->detail()->isVisible());
    shot(QStringLiteral("settings_licenses_narrow_detail_desktop"));
    // Back returns to the list, then leaves the page.
    EXPECT_TRUE(nav->maybePop());
    settle();
    EXPECT_FALSE(page->detailOpen());
    EXPECT_EQ(nav->currentPage(), page);
    shot(QStringLiteral("settings_licenses_narrow_list_desktop"));
    for (auto* t : page->tiles()) EXPECT_FALSE(t->highlighted());
    QTest::mouseClick(page->tiles().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->openPackage(), "Alpha-lib");
    ASSERT_NE(page->detail()->backButton(), nullptr);
    QTest::mouseClick(page->detail()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->detailOpen());
    EXPECT_TRUE(nav->maybePop());
    settle();
    EXPECT_NE(nav->currentPage(), page);
}

TEST_F(LicensePageTest, ABrokenFileShowsItsFailure) {
    useEdition(EditionScope::desktop());
    openWindow({1000, 700});
    const QString path = freshDir("licenses") + "/licenses.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"licenses\": [ {\"packages\": ");
    f.close();
    ui::LicenseRegistry::instance().addLicenseFile(path);
    auto* page = open();
    EXPECT_FALSE(page->loaded());
    EXPECT_EQ(page->errorText(), "ライセンス情報を読み込めませんでした（形式が正しくありません）");
    auto* status = page->findChild<QLabel*>("licenseStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    shot(QStringLiteral("settings_licenses_broken_desktop"));
    // A missing file says so too.
    ui::LicenseRegistry::instance().resetForTests();
    ui::LicenseRegistry::instance().addLicenseFile(path + ".missing");
    nav->popToFirst();
    settle();
    auto* again = open();
    EXPECT_TRUE(again->errorText().startsWith("ライセンス情報を読み込めませんでした"));
}

TEST_F(LicensePageTest, TheBuiltListOpensOnTv) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    ui::LicenseRegistry::instance().addLicenseFile(QStringLiteral(KORVANE_LICENSES_JSON));
    auto* page = open();
    ASSERT_TRUE(page->loaded());
    EXPECT_TRUE(page->lateral());
    waitBuilt(page);
    shot(QStringLiteral("settings_licenses_tv"));
}

TEST_F(LicensePageTest, OnTvTheTunersLicencesSayWhereToReadThem) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    auto* page = push(new SettingTunerLicenses(makeEnv(), device(), 8443), "/tuner_licenses");
    EXPECT_EQ(page->licensePageUrl().toString(), "https://127.0.0.1:8443/license");
    auto* text = page->findChild<ui::TextView*>("tunerLicenseText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "ライセンス情報はスマートフォンアプリで確認できます。");
    auto* image = page->findChild<QWidget*>("tunerLicenseIllust");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(124, 180));
    shot(QStringLiteral("settings_tuner_licenses_tv"));
}

}  // namespace
