// The compiled-in icons and the translation catalogue of the framework library.
#include <QFile>
#include <QImage>
#include <QTranslator>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{
// One row of the icon table. The path picks the resource to load and also gives the test its name;
// width and height are in pixels and cover the whole strip, so four 32-pixel frames make 128 x 32.
struct IconCase
{
    const char* path;
    int width;
    int height;
};

// GoogleTest prints the parameter with this in its messages, in place of the struct's raw bytes.
// It is found through the argument's type, so it must stay in IconCase's namespace.
std::ostream& operator<<(std::ostream& out, const IconCase& c)
{
    return out << c.path;
}

class fwResourcesTest : public ::testing::TestWithParam<IconCase>
{
};

TEST_P(fwResourcesTest, IconHasItsSize)
{
    const QImage icon(GetParam().path);
    // A missing resource and an undecodable one both give a null image; stopping here keeps the
    // size checks from adding noise.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(GetParam().width, GetParam().height));
    // This asks about the pixel format only: a fully opaque image with an alpha channel passes.
    EXPECT_TRUE(icon.hasAlphaChannel());
}

// Four-state strips: 32-pixel frames for the step strip, 40-pixel frames for page bars.
INSTANTIATE_TEST_SUITE_P(Icons, fwResourcesTest,
                         ::testing::Values(IconCase{"://res/PNG/first_step.png", 128, 32},
                                           IconCase{"://res/PNG/prev_step.png", 128, 32},
                                           IconCase{"://res/PNG/play.png", 128, 32},
                                           IconCase{"://res/PNG/stop.png", 128, 32},
                                           IconCase{"://res/PNG/next_step.png", 128, 32},
                                           IconCase{"://res/PNG/last_step.png", 128, 32},
                                           IconCase{"://res/PNG/export_mp4.png", 128, 32},
                                           IconCase{"://res/PNG/ok.png", 160, 40},
                                           IconCase{"://res/PNG/cancel.png", 160, 40},
                                           IconCase{"://res/PNG/undo.png", 160, 40},
                                           IconCase{"://res/PNG/float_right.png", 160, 40},
                                           IconCase{"://res/PNG/float_left.png", 160, 40},
                                           IconCase{"://res/PNG/aligner_stage.png", 24, 24},
                                           IconCase{"://res/PNG/bracket_stage.png", 24, 24},
                                           IconCase{"://res/PNG/step_container.png", 32, 32},
                                           IconCase{":/res/icon/wire_mini.png", 22, 22}),
                         [](const ::testing::TestParamInfo<IconCase>& info)
                         {
                             const std::string path = info.param.path;
                             // The file name without folder and extension becomes the test's
                             // suffix: ":/res/icon/wire_mini.png" gives from = 11 and "wire_mini".
                             // Suffixes must be unique, so two icons of one name in different
                             // folders would clash, and may hold only letters, digits and
                             // underscores.
                             const size_t from = path.rfind('/') + 1;
                             return path.substr(from, path.rfind('.') - from);
                         });

TEST(fwTranslationTest, CatalogueIsCompiledIn)
{
    QFile catalogue(":/translations/MolvexAssembly_zh_CN.qm");
    ASSERT_TRUE(catalogue.exists());
    EXPECT_GT(catalogue.size(), 0);
    // The video export's title and its end are told in Chinese.
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/translations/MolvexAssembly_zh_CN.qm"));
    // The translator is asked directly, without being installed. Context and source text must
    // match the catalogue's entry letter for letter; without a match the result is empty.
    EXPECT_EQ(translator.translate("mVReviewPlanForm", "ExportMP4"), QStringLiteral("导出MP4视频"));
    EXPECT_EQ(translator.translate("mVReviewPlanForm", "AninimationExportFinish"),
              QStringLiteral("动画导出完成"));
}
} // namespace
