// The write-speed test: OK measures 1000 copies of the work frame into the
// overlay buffer and shows the result once; Cancel shows its padded texts;
// the status lines are painted at (0, 0) and (0, 30).
#include <QImage>
#include <QRegularExpression>

#include "tests/demos/overlay/OverlayHarness.h"

namespace qn::demo::overlay::test {
namespace {

class Speed : public OwnedCardTest {};

// The rows of the view's grab that hold anything other than its background.
std::vector<int> InkedRows(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST_F(Speed, OkMeasuresAndShowsTheResultOnce) {
    QString line0, line1;
    modals_.Expect([&](QWidget* question) {
        EXPECT_EQ(question->windowTitle(), QStringLiteral("Board Speed Test"));
        line0 = View()->StatusLine(0);
        line1 = View()->StatusLine(1);
        Press(1)(question);
    });
    Trigger(32778);
    EXPECT_EQ(line0, QStringLiteral(" Write 1000 frames data to board,please wait!"));
    EXPECT_EQ(line1, QStringLiteral("It is writing data to board.").leftJustified(74, QLatin1Char(' ')));
    EXPECT_EQ(line1.size(), 74);
    ASSERT_TRUE(WaitFor([&] { return !View()->SpeedResult().isEmpty(); }, 120000));
    const QRegularExpression form(QStringLiteral("^spend time：(\\d+) ms，([0-9.]+|inf) frame/second$"));
    const QRegularExpressionMatch m = form.match(View()->SpeedResult());
    ASSERT_TRUE(m.hasMatch()) << View()->SpeedResult().toStdString();
    const double ms = m.captured(1).toDouble();
    ASSERT_GT(ms, 0.0);
    EXPECT_NEAR(m.captured(2).toDouble(), 1000000.0 / ms, 1e-5);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CgUpdateOneFrame("), 0u) << "nothing is published";
    const uint32_t* buffer = ClientBuffer(recorder_, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 0u);
    EXPECT_EQ(buffer[720 * 576 - 1], 0u) << "the cleared work frame";

    // The status lines at (0, 0) and (0, 30), nothing below them.
    const QImage grab = View()->grab().toImage();
    const std::vector<int> rows = InkedRows(grab);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.front(), 10) << "the first line at the top";
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](int y) { return y >= 30 && y < 40; })) << "the second at 30";
    EXPECT_LT(rows.back(), 60);
    // The result is gone at this paint: the lines show their earlier texts.
    EXPECT_EQ(View()->StatusLine(0), line0);
}

TEST_F(Speed, CancelShowsItsPaddedTexts) {
    modals_.Expect(Press(2));
    Trigger(32778);
    EXPECT_EQ(View()->StatusLine(0),
              QStringLiteral("Board speed test is canceled!").leftJustified(70, QLatin1Char(' ')));
    EXPECT_EQ(View()->StatusLine(0).size(), 70);
    EXPECT_EQ(View()->StatusLine(1), QString(62, QLatin1Char(' ')));
    EXPECT_TRUE(View()->SpeedResult().isEmpty());
    EXPECT_EQ(View()->Worker().Finished(), 0u) << "nothing was copied";
    const std::vector<int> rows = InkedRows(View()->grab().toImage());
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.back(), 30) << "the second line is blank";
}

}  // namespace
}  // namespace qn::demo::overlay::test
