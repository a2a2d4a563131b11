// Start-up's font workers: fontconfig loading on a thread of its own, and the theme fonts
// reader that waits for it before it reads.

#include "app/fontconfig_loader.h"
#include "app/themes.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace korvane;

namespace {

TEST(ThemeFontsTest, TheFirstLookUpOfTheFamiliesWaitsForTheFontconfigLoad) {
    const FontconfigLoader loader;
    // Qt links fontconfig here: the load starts, and ends.
    ASSERT_TRUE(loader.loaded().valid());
    EXPECT_EQ(loader.loaded().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // A load that has not ended: the first look-up waits for it, on the GUI thread too, rather
    // than load fontconfig a second time; the reader, going, waits for its worker.
    std::promise<void> load;
    {
        const ThemeFontsReader reader(load.get_future().share());
        auto lookUp = std::async(std::launch::async,
                                 [] { return themeFontFamilies({QStringLiteral("NormalFont")}); });
        EXPECT_EQ(lookUp.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        load.set_value();
        const QStringList families = lookUp.get();
        ASSERT_FALSE(families.isEmpty());
        EXPECT_TRUE(QFontDatabase::families().contains(families.first(), Qt::CaseInsensitive))
            << families.first().toStdString();
        EXPECT_EQ(themeFontFamilies({QStringLiteral("NormalFont")}), families);
    }
}

}  // namespace
