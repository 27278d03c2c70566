// Outside paths: what may be read (regular files only, opened without waiting
// and never through a link), and a replacement's life: the name shows the old
// file until the new one is committed, a replacement let go removes only the
// file it made, and a name that changed kind meanwhile is not replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/PlainFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Checks opening, staged replacement and whole-file writing on real files, FIFOs, folders and
// links in a temporary folder. The fixture owns that folder and builds paths in it; reading a file
// back shows which version a name holds, and counting entries exposes leftovers. Steps within a
// test build on each other, so each expected count depends on what the earlier steps left behind.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs on its own fixture object and so its own folder, which keeps entry counts from
// carrying over.
class PlainFiles : public ::testing::Test {
protected:
    fs::path At(const std::string& name) const { return fs::path(dir_.path()) / name; }
    size_t Entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++n;
        return n;
    }
    qn::test::TempDir dir_{"qn-plainfiles"};
};

TEST_F(PlainFiles, OnlyARegularFileIsOpenedForReadingAndNothingWaits) {
    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before it is opened again.
    std::ofstream(At("file.mpg"), std::ios::binary) << "bytes";
    std::ofstream(At("empty.mpg")).flush();
    ASSERT_EQ(::mkfifo(At("fifo.mpg").c_str(), 0600), 0);
    fs::create_directory(At("folder.mpg"));
    fs::create_symlink(At("file.mpg"), At("link.mpg"));
    fs::create_symlink(At("fifo.mpg"), At("fifolink.mpg"));
    struct Row {
        const char* name;
        std::string path;
        // Links give ELOOP whatever they point to, so the link to a FIFO is refused as a link and
        // not with the FIFO's EINVAL.
        int error;  // 0: opened
    };
    const Row rows[] = {
        {"a regular file", At("file.mpg").string(), 0},
        {"an empty file", At("empty.mpg").string(), 0},
        {"a missing file", At("missing.mpg").string(), ENOENT},
        {"an empty name", "", ENOENT},
        {"a FIFO no one writes", At("fifo.mpg").string(), EINVAL},
        {"a folder", At("folder.mpg").string(), EISDIR},
        {"a link to a regular file", At("link.mpg").string(), ELOOP},
        {"a link to a FIFO", At("fifolink.mpg").string(), ELOOP},
        {"a device", "/dev/zero", EINVAL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string refusal;
        const auto begin = std::chrono::steady_clock::now();
        errno = 0;
        const int fd = qn::os::OpenPlainFileToRead(r.path, &refusal);
        // Copied at once, before the checks below make calls that could change errno.
        const int error = errno;
        // A blocking open of the FIFO would hang, as it has no writer; this bound catches one that
        // merely waits for a while.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
        EXPECT_EQ(qn::os::IsPlainFileToRead(r.path, nullptr), r.error == 0);
        if (r.error == 0) {
            ASSERT_GE(fd, 0) << refusal;
            EXPECT_TRUE(refusal.empty());
            ::close(fd);
        } else {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(error, r.error) << refusal;
            EXPECT_FALSE(refusal.empty());
        }
    }
}

TEST_F(PlainFiles, AReplacementTakesTheNameOnlyWhenCommittedAndRemovesNothingElse) {
    const std::string old = "the old file";
    std::ofstream(At("kept.bin"), std::ios::binary) << old;
    {
        // Written and let go: the name keeps what it held, the new file goes.
        qn::os::PlainFileReplacement file;
        ASSERT_TRUE(file.Create(At("kept.bin").string(), nullptr));
        ASSERT_TRUE(qn::os::WriteAllTo(file.Descriptor(), "new", 3));
        EXPECT_EQ(Contents(At("kept.bin")), old);
        // kept.bin and the uncommitted file, which lives in the same folder under another name.
        EXPECT_EQ(Entries(), 2u);
    }
    EXPECT_EQ(Contents(At("kept.bin")), old);
    EXPECT_EQ(Entries(), 1u);
    {
        // Committed: the name shows the new file, which goes on being written.
        qn::os::PlainFileReplacement file;
        ASSERT_TRUE(file.Create(At("kept.bin").string(), nullptr));
        ASSERT_TRUE(qn::os::WriteAllTo(file.Descriptor(), "new", 3));
        std::string error;
        ASSERT_TRUE(file.Commit(&error)) << error;
        // The descriptor outlives the commit and still refers to the file now named kept.bin, so
        // "new" and " file" join up.
        ASSERT_TRUE(qn::os::WriteAllTo(file.Descriptor(), " file", 5));
    }
    EXPECT_EQ(Contents(At("kept.bin")), "new file");
    EXPECT_EQ(Entries(), 1u);
    {
        // The name became a FIFO while the new file was written: it stays one.
        qn::os::PlainFileReplacement file;
        // The name is free at this point, so Create succeeds. The FIFO appears only afterwards,
        // which makes Commit the step that must notice it.
        ASSERT_TRUE(file.Create(At("turned.bin").string(), nullptr));
        ASSERT_EQ(::mkfifo(At("turned.bin").c_str(), 0600), 0);
        std::string error;
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(fs::is_fifo(At("turned.bin")));
    // The two entries are kept.bin and the FIFO.
    EXPECT_EQ(Entries(), 2u) << "the new file is gone";
}

TEST_F(PlainFiles, AWholeFileIsWrittenOnlyToANewNameOrARegularFile) {
    std::ofstream(At("target.bin"), std::ios::binary) << "target";
    fs::create_symlink(At("target.bin"), At("link.bin"));
    ASSERT_EQ(::mkfifo(At("fifo.bin").c_str(), 0600), 0);
    std::string error;
    EXPECT_TRUE(qn::os::WritePlainFile(At("new.bin").string(), "abc", 3, &error)) << error;
    EXPECT_TRUE(qn::os::WritePlainFile(At("target.bin").string(), "xyz", 3, &error)) << error;
    // Had this written through the link, target.bin would read "abc" below instead of "xyz".
    EXPECT_FALSE(qn::os::WritePlainFile(At("link.bin").string(), "abc", 3, &error));
    EXPECT_FALSE(qn::os::WritePlainFile(At("fifo.bin").string(), "abc", 3, &error));
    // The parent folder is missing and must not be created on the way.
    EXPECT_FALSE(qn::os::WritePlainFile(At("missing/new.bin").string(), "abc", 3, &error));
    EXPECT_EQ(Contents(At("new.bin")), "abc");
    EXPECT_EQ(Contents(At("target.bin")), "xyz");
    EXPECT_TRUE(fs::is_symlink(At("link.bin")));
    EXPECT_TRUE(fs::is_fifo(At("fifo.bin")));
    // The four are new.bin, target.bin, link.bin and fifo.bin, so neither a refused nor a
    // successful write left a temporary file.
    EXPECT_EQ(Entries(), 4u) << "nothing else made";
}

}  // namespace
