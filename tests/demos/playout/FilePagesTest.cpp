// What the on-air and the cued file pages share, run on each page: the DVE
// windows, the in and out points with their check, the file's length and
// size, and the DVD stream lists kept by the timer.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <functional>

#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Holds what differs between the two pages, so one test body runs on both: control ids in the
// order their values are sent, and the names under which the page's calls appear in the journal. A
// new page-specific control or call belongs here, not in a branch inside a test.
struct FilePage {
    const char* name;
    std::array<int, 4> dveSource, dveDest;
    int dveButton;
    std::string dveSourceCall, dveDestCall;
    // Four ids from the most to the least significant part of a point. The first field lands in
    // the top byte of the packed value and the fourth in the lowest.
    std::array<int, 4> in, out;
    int pointButton;
    // Doubles as the page's identity: OnAir() and the suite's name generator both compare it with
    // the on-air call, so the two must stay distinct.
    std::string seekCall;
    int length, width, height;
    std::string subPictureCall, audioCall;
};

// GoogleTest finds this by argument-dependent lookup, so a failure names the page instead of
// dumping the struct's bytes.
void PrintTo(const FilePage& page, std::ostream* os) { *os << page.name; }

// The window ids follow the sent order x, y, width, height, which is not numeric order: x is 1032
// on the on-air page while y is 1029. Sorting them would put the values into the wrong fields.
const FilePage kPages[] = {
    {"on air",
     {1021, 1022, 1023, 1024},
     {1032, 1029, 1030, 1031},
     1025,
     "Quarnel_MediaSetDveSourceWindow",
     "Quarnel_MediaSetDveDestWindow",
     {1066, 1068, 1069, 1070},
     {1071, 1072, 1073, 1074},
     1075,
     "Quarnel_MediaSeek",
     1026,
     1027,
     1028,
     "Quarnel_MediaSetDvdSubPictureIndex",
     "Quarnel_MediaSetDvdAudioIndex"},
    {"cued",
     {1044, 1041, 1042, 1043},
     {1048, 1045, 1046, 1047},
     1050,
     "Quarnel_MediaNextSetDveSourceWindow",
     "Quarnel_MediaNextSetDveDestWindow",
     {1085, 1086, 1087, 1088},
     {1089, 1090, 1091, 1092},
     1093,
     "Quarnel_MediaNextSeek",
     1033,
     1034,
     1035,
     "Quarnel_MediaNextSetDvdSubPictureIndex",
     "Quarnel_MediaNextSetDvdAudioIndex"},
};

class FilePages : public PlayoutTest, public ::testing::WithParamInterface<FilePage> {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
        // Ticks are driven by the test.
        View()->OnAir()->StopTimer();
        // A tick of its own between two steps could rebuild the lists or labels a test is about to
        // compare.
        View()->Cued()->StopTimer();
        // Comes after the start, so a timer tick during start-up may already have seen other
        // answers than `info_`.
        AnswerInformation();
    }
    // Both information calls answer `info_`.
    void AnswerInformation() {
        // The lambda captures the fixture and reads `info_` at call time, so a test changes the
        // next tick's answer by assigning fields, without replacing the calls again.
        const auto answer = [this](MediaFileInformation* info, uint32_t) {
            *info = info_;
            return 1u;
        };
        recorder_.Replace<&KitCalls::Quarnel_MediaGetFileInformation>(answer);
        recorder_.Replace<&KitCalls::Quarnel_MediaNextGetFileInformation>(answer);
    }
    bool OnAir() const { return GetParam().seekCall == "Quarnel_MediaSeek"; }
    QWidget* Page() const {
        // The pages have different types, so both branches are cast to the common base the
        // conditional operator needs.
        return OnAir() ? static_cast<QWidget*>(View()->OnAir()) : static_cast<QWidget*>(View()->Cued());
    }
    template <typename T>
    T* At(int id) const {
        // Searching below the page matters because both pages use the ids 1036 and 1059. The
        // result is null for an unknown id or a wrong type, and helpers such as Entries use it
        // unchecked.
        return Page()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    void Tick() { OnAir() ? View()->OnAir()->Tick() : View()->Cued()->Tick(); }
    QStringList Entries(int id) const {
        QStringList items;
        auto* list = At<QComboBox>(id);
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }
    // Pairs ids and texts by position and sets all four fields, so nothing typed for an earlier
    // case remains.
    void SetFields(const std::array<int, 4>& ids, const std::array<const char*, 4>& texts) {
        for (int i = 0; i < 4; ++i) At<QLineEdit>(ids[i])->setText(QString::fromUtf8(texts[i]));
    }

    // Value-initialised, so until a test assigns something the file has zero length, size and
    // stream counts.
    MediaFileInformation info_{};
};

TEST_P(FilePages, DveButtonSendsBothWindowsAfterTheSwitch) {
    const FilePage& p = GetParam();
    for (int i = 0; i < 4; ++i) {
        // The parentheses around the list keep the preprocessor from taking its commas as
        // separators between macro arguments.
        EXPECT_EQ(At<QLineEdit>(p.dveSource[i])->text(), (QStringList{"0", "0", "720", "576"}[i]));
        EXPECT_EQ(At<QLineEdit>(p.dveDest[i])->text(), (QStringList{"0", "0", "720", "576"}[i]));
    }
    struct Case {
        std::array<const char*, 4> source, dest;
        std::string sent;  // source window; destination window
        std::string destSent;
    };
    // In the second case the empty y of the destination takes the source's y, itself 0 from "x",
    // and "abc" takes the width 360, giving 10, 0, 360, 100. In the third " 16px" reads as 16:
    // leading space and trailing letters do not matter.
    const Case cases[] = {
        {{"0", "0", "720", "576"}, {"180", "144", "360", "288"}, "0, 0, 720, 576", "180, 144, 360, 288"},
        // A source field without a number is 0; a destination field without
        // one repeats the source's value.
        {{"", "x", "360", "288"}, {"10", "", "abc", "100"}, "0, 0, 360, 288", "10, 0, 360, 100"},
        {{"8", " 16px", "64", "32"}, {"", "", "", ""}, "8, 16, 64, 32", "8, 16, 64, 32"},
    };
    for (const Case& c : cases) {
        SetFields(p.dveSource, c.source);
        SetFields(p.dveDest, c.dest);
        // Comparing the whole list pins the order as well as the values: the switch first, then
        // source, then destination, with no further call.
        EXPECT_EQ(CallsOf([&] { At<QPushButton>(p.dveButton)->click(); }),
                  (CallList{"Quarnel_MediaEnablePlaybackDve(0)", p.dveSourceCall + "(" + c.sent + ", 0)",
                            p.dveDestCall + "(" + c.destSent + ", 0)"}))
            << p.name << " " << c.sent;
    }
}

TEST_P(FilePages, PointsAreCheckedAndPackedBeforeTheSeek) {
    const FilePage& p = GetParam();
    for (int id : p.in) EXPECT_EQ(At<QLineEdit>(id)->text(), QStringLiteral("00"));
    struct Case {
        std::array<const char*, 4> in, out;
        const char* sent;  // null: refused
    };
    // One byte per field: 1, 2, 3, 4 pack to 1 * 16777216 + 2 * 65536 + 3 * 256 + 4 = 16909060.
    // 255:59:59:59 gives 4282071867, which needs an unsigned 32-bit value. The first field goes up
    // to 255, the others to 59. Empty or non-numeric text is refused here, not read as 0 as in the
    // DVE fields, while an out point of zero below the in point is sent.
    const Case cases[] = {
        {{"00", "00", "01", "00"}, {"00", "00", "02", "00"}, "256, 512"},
        {{"00", "00", "00", "59"}, {"255", "59", "59", "59"}, "59, 4282071867"},
        {{"1", "2", "3", "4"}, {"00", "00", "00", "00"}, "16909060, 0"},
        {{"00", "60", "00", "00"}, {"00", "00", "02", "00"}, nullptr},
        {{"", "00", "00", "00"}, {"00", "00", "02", "00"}, nullptr},
        {{"00", "x", "00", "00"}, {"00", "00", "02", "00"}, nullptr},
        {{"256", "00", "00", "00"}, {"00", "00", "02", "00"}, nullptr},
        {{"-1", "00", "00", "00"}, {"00", "00", "02", "00"}, nullptr},
        {{"00", "00", "00", "00"}, {"00", "00", "00", "60"}, nullptr},
        {{"00", "00", "00", "00"}, {"00", "00", "", "00"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(p.name) + " in " + c.in[0] + ":" + c.in[1] + ":" + c.in[2] + ":" + c.in[3] + " out " +
                     c.out[0] + ":" + c.out[1] + ":" + c.out[2] + ":" + c.out[3]);
        SetFields(p.in, c.in);
        SetFields(p.out, c.out);
        // Without this the message of a refused case would still be there when the next case
        // checks its own.
        modals_.ForgetMessages();
        const CallList calls = CallsOf([&] { At<QPushButton>(p.pointButton)->click(); });
        if (c.sent != nullptr) {
            EXPECT_EQ(calls, CallList{p.seekCall + "(" + c.sent + ", 0)"});
            EXPECT_TRUE(modals_.Messages().isEmpty());
        } else {
            // A refusal makes no call at all, not even for the point that was valid, and shows
            // exactly one message.
            EXPECT_EQ(calls, CallList{});
            EXPECT_EQ(modals_.Messages(), QStringList{QStringLiteral("请检查参数设置是否正确！")});
        }
    }
}

TEST_P(FilePages, BeforeAnyFileTheLabelsShowZerosAndBothListsZero) {
    const FilePage& p = GetParam();
    // SetUp replaced both information calls, so they are put back to let the tick meet the kit's
    // own answer with no file opened.
    recorder_.Restore<&KitCalls::Quarnel_MediaGetFileInformation>();
    recorder_.Restore<&KitCalls::Quarnel_MediaNextGetFileInformation>();
    Tick();
    EXPECT_EQ(Text(At<QLabel>(p.length)), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(Text(At<QLabel>(p.width)), QStringLiteral("0"));
    EXPECT_EQ(Text(At<QLabel>(p.height)), QStringLiteral("0"));
    EXPECT_EQ(Entries(1036), QStringList{"0"});
    EXPECT_EQ(Entries(1059), QStringList{"0"});
}

TEST_P(FilePages, TimerShowsTheFileAndKeepsTheDvdLists) {
    const FilePage& p = GetParam();
    // One byte per field again, so the label must read 01:02:03:04.
    info_.duration = 0x01020304;
    info_.width = 352;
    info_.height = 288;
    struct Case {
        uint32_t subPictures, audio;
        QStringList subPictureList, audioList;
    };
    // The rows build on each other and cannot be reordered. A count that changes to 0 leaves a
    // lone "0" if the other count is 0 too: audio going from 3 to 0 beside two sub-pictures
    // empties its list, while going from (1, 3) to (0, 0) gives "0" in both.
    const Case cases[] = {
        // Each list follows its own count (DvdListKeeper's test has the
        // rule); the page's timer may have built both for (0, 0) already.
        {0, 0, {"0"}, {"0"}},
        {1, 3, {"0"}, {"0", "1", "2"}},
        {2, 0, {"0", "1"}, {}},
        {0, 0, {"0"}, {}},  // the audio count stayed 0: its list is kept
        {1, 3, {"0"}, {"0", "1", "2"}},
        {0, 0, {"0"}, {"0"}},
        {12, 3, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, {"0", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(p.name) + " " + std::to_string(c.subPictures) + ", " + std::to_string(c.audio));
        info_.dvdSubPictureStreams = c.subPictures;
        info_.dvdAudioStreams = c.audio;
        // Building the lists calls nothing but the information.
        EXPECT_EQ(CallsOf([&] { Tick(); }), CallList{});
        EXPECT_EQ(Text(At<QLabel>(p.length)), QStringLiteral("01:02:03:04"));
        EXPECT_EQ(Text(At<QLabel>(p.width)), QStringLiteral("352"));
        EXPECT_EQ(Text(At<QLabel>(p.height)), QStringLiteral("288"));
        EXPECT_EQ(Entries(1036), c.subPictureList);
        EXPECT_EQ(Entries(1059), c.audioList);
        // Qt reports -1 as the current index of an empty combo box; a filled list starts at its
        // first entry.
        EXPECT_EQ(At<QComboBox>(1036)->currentIndex(), c.subPictureList.isEmpty() ? -1 : 0);
    }
    // A choice sends its position and survives ticks of the same counts.
    EXPECT_EQ(CallsOf([&] { At<QComboBox>(1036)->setCurrentIndex(7); }), CallList{p.subPictureCall + "(7, 0)"});
    // The last row left 12 sub-picture and 3 audio entries, so positions 7 and 2 exist; a shorter
    // last row would break these steps.
    EXPECT_EQ(CallsOf([&] { At<QComboBox>(1059)->setCurrentIndex(2); }), CallList{p.audioCall + "(2, 0)"});
    Tick();
    Tick();
    EXPECT_EQ(At<QComboBox>(1036)->currentIndex(), 7);
    EXPECT_EQ(At<QComboBox>(1059)->currentIndex(), 2);
    // Only the list whose count changed is built again.
    info_.dvdAudioStreams = 2;
    Tick();
    EXPECT_EQ(At<QComboBox>(1036)->currentIndex(), 7);
    EXPECT_EQ(Entries(1059), (QStringList{"0", "1"}));
    // The earlier choice 2 is gone from the two entries left, and the rebuilt list starts again at
    // 0.
    EXPECT_EQ(At<QComboBox>(1059)->currentIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(OnAirAndCued, FilePages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<FilePage>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // page's own name "on air" cannot serve here.
                             return info.param.seekCall == "Quarnel_MediaSeek" ? std::string("OnAir")
                                                                               : std::string("Cued");
                         });

}  // namespace
}  // namespace qn::demo::playout::test
