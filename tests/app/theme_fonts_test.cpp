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

TEST(ThemeFontsTest, TheReaderWaitsForFontconfigWithoutHoldingTheGuiThreadUp) {
    const FontconfigLoader loader;
    // Qt links fontconfig here: the load starts, and ends.
    ASSERT_TRUE(loader.loaded().valid());
    EXPECT_EQ(loader.loaded().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // A load that has not ended: the reader's worker waits for it, and the GUI thread's own
    // look-ups go on meanwhile; the reader, going, waits for its worker once the load ends.
    std::promise<void> load;
    {
        const ThemeFontsReader reader(load.get_future().share());
        const QStringList families = themeFontFamilies({QStringLiteral("NormalFont")});
        ASSERT_FALSE(families.isEmpty());
        EXPECT_TRUE(QFontDatabase::families().contains(families.first(), Qt::CaseInsensitive))
            << families.first().toStdString();
        load.set_value();
    }
}

}  // namespace
