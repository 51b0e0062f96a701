// Writing a file whole or not at all, against a real directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/atomic_file.h"
#include "tests/support/fixture_server.h"

namespace velmora {
namespace {

// Each test gets a fresh directory from mkdtemp, removed as a whole by a shell rm -rf when the
// fixture is destroyed.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest() {
        char name[] = "/tmp/velmora-atomic-XXXXXX";
        // mkdtemp replaces the X's of name in place and returns it; dir_ copies the text before
        // name goes out of scope.
        dir_ = ::mkdtemp(name);
    }
    ~AtomicFileTest() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Lists the directory without "." and "..", sorted so comparisons do not depend on readdir
    // order; the tests use it to see that no temporary file is left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir_.c_str());
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string contents(const std::string& path) { return test::readFileBytes(path); }

    std::string dir_;
};

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOne) {
    const std::string path = dir_ + "/rows.csv";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error;
    EXPECT_EQ(contents(path), "first");
    // 3 << 20 is 3145728 bytes, so the replacement is far larger than the first content.
    const std::string big(3 << 20, 'x');
    ASSERT_TRUE(writeFileAtomically(path, big, &error)) << error;
    EXPECT_EQ(contents(path), big);
    // Only the target is left, with no temporary file beside it after two writes.
    EXPECT_EQ(entries(), std::vector<std::string>{"rows.csv"});
    // The mode a saved file usually has, not the temporary file's.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // For example, with umask 022 the file must have mode 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(AtomicFileTest, AFailureSaysWhyAndLeavesNothingBehind) {
    ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
    struct Case {
        std::string path;
        int errorCode;
    };
    // A missing parent folder gives ENOENT, a target that is a folder gives EISDIR, and an empty
    // path gives ENOENT.
    const Case cases[] = {
        {dir_ + "/missing/rows.csv", ENOENT},
        {dir_ + "/folder", EISDIR},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(writeFileAtomically(c.path, "data", &error));
        // The error text must be exactly strerror of the expected code.
        EXPECT_EQ(error, std::strerror(c.errorCode));
        // After each failure only the folder made above remains, so a failed write leaves no
        // partial or temporary file.
        EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
    }
}

}  // namespace
}  // namespace velmora
