// The licence list: the list the build writes covers every library the program needs and
// names nothing else, the registry's fold and order, and the page in its two layouts, a
// resize that keeps the open licence, and a broken file.

#include "settings/custom_license_page.h"
#include "settings/setting_tuner_licenses.h"
#include "settings/tuner_certificate_pins.h"
#include "settings_fixture.h"
#include "sim_tls.h"
#include "ui/license_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Both lists are taken by value and moved into the aggregate in the order packages, paragraphs. A
// paragraph is written as {text, indent}, and an indent of -1 marks a heading.
ui::LicenseEntry entry(QStringList packages, QList<ui::LicenseParagraph> paragraphs) {
    return {std::move(packages), std::move(paragraphs)};
}

// fold() turns the entries into an index by package. "zlib" leads because it is the first package
// of the first entry. The rest sort without regard to case, so "Beta" falls between "alpha" and
// "Qt"; a plain comparison would put both capitalised names before "abseil".
TEST(LicenseData, TheFirstPackageFirstThenByLowerCaseName) {
    const auto d = ui::LicenseData::fold({
        entry({"zlib"}, {{"z", 0}}),
        entry({"Qt", "abseil"}, {{"q", 0}}),
        entry({"Beta", "zlib"}, {{"b", 0}}),
        entry({"alpha"}, {{"a", 0}}),
    });
    EXPECT_EQ(d.firstPackage, "zlib");
    EXPECT_EQ(d.packages, (QStringList{"zlib", "abseil", "alpha", "Beta", "Qt"}));
    // The bindings are positions in the folded entry list: zlib is named by the first entry and
    // again by the third, hence 0 and 2, in entry order.
    EXPECT_EQ(d.bindings.value("zlib"), (QList<int>{0, 2}));
    EXPECT_EQ(d.entriesOf("Beta").size(), 1);
    EXPECT_EQ(licenseCountText(3), "3件のライセンス");
}

// Compares the generated JSON with what readelf reports for the built binaries, so it needs those
// files and readelf on the machine that runs it.
TEST(BuiltLicenseList, EveryNeededLibraryHasAnEntryAndNothingElseIsListed) {
    QFile file(QStringLiteral(KORVANE_LICENSES_JSON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KORVANE_LICENSES_JSON;
    const QJsonArray list =
        QJsonDocument::fromJson(file.readAll()).object().value("licenses").toArray();
    // Text that does not parse gives an empty document and so an empty array. Without this stop
    // the loops over the list would pass without checking a single entry.
    ASSERT_FALSE(list.isEmpty());
    QSet<QString> files;
    QStringList packages;
    for (const QJsonValue& v : list) {
        // Directories are dropped, because readelf reports bare library names and the lookup below
        // compares whole strings.
        for (const QJsonValue& f : v.toObject().value("files").toArray())
            files.insert(QFileInfo(f.toString()).fileName());
        for (const QJsonValue& p : v.toObject().value("packages").toArray())
            packages << p.toString();
        EXPECT_FALSE(v.toObject().value("paragraphs").toArray().isEmpty());
    }
    for (const char* binary :
         {KORVANE_BINARY, KORVANE_WEB_ENGINE_MODULE, KORVANE_KEYCHAIN_MODULE, KORVANE_VOSKETA}) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromUtf8(binary)});
        // False both when readelf could not be started and when it is still running after 60
        // seconds.
        ASSERT_TRUE(readelf.waitForFinished(60'000));
        const QString out = QString::fromUtf8(readelf.readAllStandardOutput());
        // Captures the name between the brackets: "(NEEDED) Shared library: [libz.so.1]" yields
        // "libz.so.1".
        const QRegularExpression needed(
            QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
        int count = 0;
        for (auto it = needed.globalMatch(out); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++count;
            EXPECT_TRUE(files.contains(name)) << binary << " needs " << name.toStdString();
        }
        // Output the pattern does not match, such as that for a missing binary, would leave the
        // loop above with nothing to check; the count turns that into a failure.
        EXPECT_GT(count, 0) << binary;
    }
    // Opened at run time and linked in as archives.
    EXPECT_TRUE(files.contains("libmpv.so.2"));
    EXPECT_TRUE(files.contains("libqrencode.so.4"));
    // These are looked up by package name, not by file name, since no NEEDED line gives them away.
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

// The licence registry is a single instance shared by the whole process. It is emptied before and
// after each test, so entries or files added by one test cannot show up in the next.
class LicensePageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ui::LicenseRegistry::instance().resetForTests();
    }
    // Undoes SetUp in reverse: the registry first, then the base fixture.
    void TearDown() override {
        ui::LicenseRegistry::instance().resetForTests();
        SettingsTest::TearDown();
    }
    // Three entries that fold to three packages. "beta-lib" is in two of them, so its licence has
    // 200 + 2 = 202 paragraphs, while "Alpha-lib" has only the 2 it shares. The indents of the
    // long entry cycle through 0, 1 and 2.
    void addSample() {
        auto& r = ui::LicenseRegistry::instance();
        r.addEntry(entry({"korvane-first"}, {{"MIT", -1}, {"Permission is hereby granted.", 0}}));
        QList<ui::LicenseParagraph> many;
        for (int i = 0; i < 200; ++i) many.append({QStringLiteral("Paragraph %1").arg(i), i % 3});
        r.addEntry(entry({"beta-lib"}, many));
        r.addEntry(
            entry({"Alpha-lib", "beta-lib"}, {{"BSD-3-clause", -1}, {"Redistribution.", 1}}));
    }
    // Pushes the page and waits until it has either loaded or failed, so the broken-file test can
    // use it too; callers check which of the two happened. Fill the registry before calling it.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    CustomLicensePage* open() {
        auto* page = push(new CustomLicensePage("Korvane", "1.2.3 (45)"), "/licenses");
        EXPECT_TRUE(waitUntil([&] { return page->loaded() || !page->errorText().isEmpty(); }, 10s));
        settle();
        return page;
    }
    // Waits for the text of the open licence, which is finished later than the page itself. The
    // detail may not exist yet, so it is tested first. A failed ASSERT here leaves only this
    // helper, not the calling test.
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
    // One tile per package, in the order of data().packages, so index 1 is "Alpha-lib" and index 2
    // is "beta-lib" in the clicks below.
    ASSERT_EQ(page->tiles().size(), 3);
    EXPECT_EQ(page->data().packages, (QStringList{"korvane-first", "Alpha-lib", "beta-lib"}));
    EXPECT_TRUE(page->tiles().at(0)->highlighted());
    EXPECT_FALSE(page->tiles().at(1)->highlighted());
    EXPECT_EQ(page->openPackage(), "korvane-first");
    waitBuilt(page);
    // The heading paragraph is centred and bold under the divider.
    LicenseTextView* text = page->detail()->textView();
    ASSERT_EQ(text->paragraphCount(), 2);
    EXPECT_EQ(text->paragraphText(0), "MIT");
    EXPECT_TRUE(text->isHeading(0));
    EXPECT_EQ(text->style().heading.weight(), QFont::Bold);
    const QRectF heading = text->textRect(0);
    const double middle = heading.center().x();
    // The heading's middle is compared with the viewport's, with two pixels allowed for rounding.
    EXPECT_NEAR(middle, text->viewport()->width() / 2.0, 2.0);
    EXPECT_FALSE(text->isHeading(1));
    EXPECT_NEAR(text->textRect(1).left(), text->style().sidePadding, 1.0);
    EXPECT_GT(text->textRect(1).top(), heading.bottom());
    shot(QStringLiteral("settings_licenses_wide_desktop"));

    QTest::mouseClick(page->tiles().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->openPackage(), "beta-lib");
    EXPECT_TRUE(page->tiles().at(2)->highlighted());
    EXPECT_FALSE(page->tiles().at(0)->highlighted());
    waitBuilt(page);
    // All 202 paragraphs from both entries that name "beta-lib", not just those of the first one.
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
    // The first back was used up by closing the licence, so the page itself is still the current
    // one.
    EXPECT_EQ(nav->currentPage(), page);
    shot(QStringLiteral("settings_licenses_narrow_list_desktop"));
    // A highlight marks the licence shown beside the list; with the list alone on screen no tile
    // carries one.
    for (auto* t : page->tiles()) EXPECT_FALSE(t->highlighted());
    QTest::mouseClick(page->tiles().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->openPackage(), "Alpha-lib");
    ASSERT_NE(page->detail()->backButton(), nullptr);
    QTest::mouseClick(page->detail()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->detailOpen());
    // With no licence open the same call now pops the page.
    EXPECT_TRUE(nav->maybePop());
    settle();
    EXPECT_NE(nav->currentPage(), page);
}

// Builds one licence far taller than the window, then checks how it is cut up, how much of it is
// painted, and that a resize lays out every paragraph again.
TEST_F(LicensePageTest, OnlyTheParagraphsInViewAreDrawnAndANewWidthLaysThemOutAgain) {
    useEdition(EditionScope::desktop());
    openWindow({1200, 700});
    QList<ui::LicenseParagraph> long_;
    long_.append({"Long Licence", -1});
    // With the heading at index 0, these clauses take indexes 1 to 300, which leaves 301 for the
    // long paragraph that follows.
    for (int i = 0; i < 300; ++i)
        long_.append({QStringLiteral("Clause %1. ").arg(i) +
                          QString(40, 'w').split(QString()).join(QStringLiteral("ord ")),
                      i % 2});
    // One paragraph of 150 lines goes in over several turns, cut at its line breaks.
    QStringList lines;
    // The number is padded to four characters, so each line has 26. With 149 line breaks the whole
    // is 150 * 26 + 149 = 4049 characters.
    for (int i = 0; i < 150; ++i) lines << QStringLiteral("src/3rdparty/file-%1.cpp").arg(i, 4);
    const QString big = lines.join('\n');
    // Keeps the sample meaningful: if the slice size were raised to 1350 or more, 4049 characters
    // would no longer exceed three slices, and this stops the test there.
    ASSERT_GT(big.size(), 3 * PackageLicenseView::kSliceChars);
    long_.append({big, 1});
    ui::LicenseRegistry::instance().addEntry(entry({"long-lib"}, long_));
    auto* page = open();
    ASSERT_TRUE(page->loaded());
    waitBuilt(page);
    // Counts the paragraphs of the licence, 1 + 300 + 1, however many pieces the last one is cut
    // into. paragraphCount() below counts the pieces, so more than 304 means at least four of them
    // from index 301 on.
    EXPECT_EQ(page->detail()->builtParagraphs(), 302);
    LicenseTextView* text = page->detail()->textView();
    ASSERT_GT(text->paragraphCount(), 304);
    QStringList pieces;
    for (int i = 301; i < text->paragraphCount(); ++i) {
        EXPECT_LE(text->paragraphText(i).size(), PackageLicenseView::kSliceChars);
        pieces << text->paragraphText(i);
    }
    // The line break at each cut belongs to neither piece, so joining with one gives back the
    // original text without loss or repetition.
    EXPECT_EQ(pieces.join('\n'), big);
    // repaint() paints before it returns, so the count read next belongs to this paint; update()
    // would only queue one.
    text->viewport()->repaint();
    EXPECT_GT(text->lastPaintedParagraphs(), 0);
    EXPECT_LT(text->lastPaintedParagraphs(), 40);
    // At the end, the last paragraphs are the ones drawn.
    QScrollBar* bar = text->verticalScrollBar();
    bar->setValue(bar->maximum());
    text->viewport()->repaint();
    EXPECT_GT(text->lastPaintedParagraphs(), 0);
    EXPECT_LT(text->lastPaintedParagraphs(), 40);
    const int last = text->paragraphCount() - 1;
    // textRect() is in the coordinates of the whole text, so the scroll position is subtracted to
    // get the place in the viewport.
    EXPECT_NEAR(text->textRect(last).bottom() - bar->value(), text->viewport()->height(), 1.0);

    // Narrower (still side by side): every line fits the new width, once laid out again.
    const double before = text->contentHeight();
    bar->setValue(0);
    window->resize(900, 700);
    nav->resize(900, 700);
    settle();
    // The view must survive the resize, since the checks below go on using the same pointer.
    ASSERT_EQ(page->detail()->textView(), text);
    // Laying out the text again may take longer than settle() waits, and until it is done the
    // rectangles can still belong to the old width.
    ASSERT_TRUE(waitUntil([&] { return text->laidOut(); }, 10s));
    // A narrower column wraps the clauses onto more lines, so the text grows taller.
    EXPECT_GT(text->contentHeight(), before);
    // The right edge of the text column, with one pixel of tolerance for rounding.
    const double right = text->viewport()->width() - text->style().sidePadding + 1;
    for (int i = 0; i < text->paragraphCount(); ++i) {
        ASSERT_LE(text->textRect(i).right(), right) << i;
        if (i > 0) {
            ASSERT_GE(text->textRect(i).top(), text->textRect(i - 1).bottom()) << i;
        }
    }
    shot(QStringLiteral("settings_licenses_long_desktop"));
}

TEST_F(LicensePageTest, ABrokenFileShowsItsFailure) {
    useEdition(EditionScope::desktop());
    openWindow({1000, 700});
    const QString path = freshDir("licenses") + "/licenses.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The JSON stops right after a key, so the file opens but cannot be parsed.
    f.write("{\"licenses\": [ {\"packages\": ");
    // Closing flushes the text to disk before the page reads it.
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
    // The page that failed is popped, so that open() pushes a new one which reads the registry as
    // it is now.
    nav->popToFirst();
    settle();
    auto* again = open();
    // Only the common beginning is compared; the broken file's message continues with its own
    // reason in brackets.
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
    // Read from across the room: the desktop's sizes, one and a half times.
    EXPECT_DOUBLE_EQ(page->scale(), 1.5);
    // At a scale of 1.5 the expected sizes come from 64 for a tile's height, 320 for the list's
    // width, 14 for the text and 16 for the package name.
    EXPECT_EQ(page->tiles().at(0)->sizeHint().height(), 96);
    EXPECT_EQ(page->findChild<QScrollArea*>("licensePackages")->width(), 480);
    EXPECT_EQ(page->detail()->textView()->style().text.pixelSize(), 21);
    EXPECT_EQ(page->detail()->findChild<QLabel*>("licensePackageName")->font().pixelSize(), 24);
    EXPECT_EQ(page->findChild<QLabel*>("licenseAppName")->font().pixelSize(), 21);
    EXPECT_EQ(page->detail()->textView()->focusPolicy(), Qt::StrongFocus);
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

// check() has a side effect: the first certificate it sees for a tuner's uuid is kept, and later
// ones are compared with it. The rows of the table therefore depend on their order.
TEST_F(LicensePageTest, TheTunersCertificateIsTrustedOnlyAsTheOneItShowedFirst) {
    simtls::SimTlsIdentity a, b;
    QString error;
    ASSERT_TRUE(simtls::makeSimTlsIdentity(freshDir("pin-a"), "127.0.0.1", &a, &error));
    // Both identities are made for the same address, so only the certificate itself can tell them
    // apart.
    ASSERT_TRUE(simtls::makeSimTlsIdentity(freshDir("pin-b"), "127.0.0.1", &b, &error));
    using V = TunerCertificatePins::Verdict;
    const DiscoveredDevice tuner = device();
    DiscoveredDevice nameless = tuner;
    nameless.uuid.clear();
    // Port 8000 matches the last argument given to check(), so this is the tuner's own address.
    // The rows that differ in scheme, host or port get "elsewhere" and keep nothing, which is why
    // "first use" after them is still a first use. "localhost" counts as another host, because it
    // is not the address as written.
    const QUrl own("https://127.0.0.1:8000/license");
    struct Case {
        const char* what;
        QUrl url;
        QSslCertificate certificate;
        DiscoveredDevice tuner;
        V verdict;
    };
    // In order: each row sees what the rows before it kept.
    const Case cases[] = {
        {"another port", QUrl("https://127.0.0.1:8001/license"), a.certificate, tuner,
         V::elsewhere},
        {"another host", QUrl("https://127.0.0.2:8000/license"), a.certificate, tuner,
         V::elsewhere},
        {"plain http", QUrl("http://127.0.0.1:8000/license"), a.certificate, tuner, V::elsewhere},
        {"a host name", QUrl("https://localhost:8000/license"), a.certificate, tuner, V::elsewhere},
        {"no uuid", own, a.certificate, nameless, V::noTuner},
        {"first use", own, a.certificate, tuner, V::keptOnFirstUse},
        {"the same again", QUrl("https://127.0.0.1:8000/license/notices"), a.certificate, tuner,
         V::same},
        {"another certificate", own, b.certificate, tuner, V::changed},
        {"the kept one still", own, a.certificate, tuner, V::same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TunerCertificatePins::check(c.url, c.certificate, c.tuner, 8000), c.verdict);
    }
    // The certificate that got "changed" did not replace the kept one.
    EXPECT_EQ(TunerCertificatePins::kept(tuner.uuid),
              TunerCertificatePins::sha256Of(a.certificate));
    // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal digits.
    EXPECT_EQ(TunerCertificatePins::sha256Of(a.certificate).size(), 64);
    // Kept per tuner: another tuner's first certificate is its own.
    DiscoveredDevice second = tuner;
    second.uuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000002");
    // The same certificate was "changed" for the first tuner; under a new uuid there is nothing to
    // compare it with.
    EXPECT_EQ(TunerCertificatePins::check(own, b.certificate, second, 8000), V::keptOnFirstUse);
    // The app reset forgets them.
    AppPreferences::instance().wipeForReset();
    EXPECT_FALSE(TunerCertificatePins::kept(tuner.uuid).has_value());
    EXPECT_FALSE(TunerCertificatePins::kept(second.uuid).has_value());
    // After the reset even the certificate refused earlier is accepted as the first for this
    // tuner.
    EXPECT_EQ(TunerCertificatePins::check(own, b.certificate, tuner, 8000), V::keptOnFirstUse);
}

TEST_F(LicensePageTest, OnTheDesktopWithoutAnEngineThePageSaysSo) {
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = push(new SettingTunerLicenses(makeEnv(), device(), 8443), "/tuner_licenses");
    // No web view is created here, so the page must give a reason and show its message in a text
    // view instead.
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_FALSE(page->unavailableReason().isEmpty());
    auto* text = page->findChild<ui::TextView*>("tunerLicenseUnavailable");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "ライセンス情報を表示できませんでした");
    EXPECT_FALSE(page->directPop());
    shot(QStringLiteral("settings_tuner_licenses_unavailable_desktop"));
    // Back closes it.
    QPointer<SettingTunerLicenses> guard(page);
    nav->maybePop();
    settle();
    EXPECT_TRUE(guard.isNull() || nav->currentPage() != guard);
}

}  // namespace
