#include "synth/engine/sound/DataStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"

namespace fs = std::filesystem;

namespace {

class DataStreamFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_SCRATCH_DIR) / "DataStream" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Everything in the folder; a failed or abandoned save must leave no temporary file.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

std::vector<uint8_t> writtenBy(const std::function<void(DataStream&)>& write) {
    return captureWrite([&](DataStream& s) {
        write(s);
        return true;
    });
}

}  // namespace

TEST(DataStream, EncodesLittleEndian) {
    struct Case {
        const char* name;
        std::function<void(DataStream&)> write;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"IntOne", [](DataStream& s) { s.writeInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"IntMinusTwo", [](DataStream& s) { s.writeInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"IntVersion", [](DataStream& s) { s.writeInt(65541); }, {0x05, 0x00, 0x01, 0x00}},
        {"FloatOne", [](DataStream& s) { s.writeFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"FloatHalf", [](DataStream& s) { s.writeFloat(-0.5f); }, {0x00, 0x00, 0x00, 0xBF}},
        {"StringInit", [](DataStream& s) { s.writeString("Init"); }, {0x49, 0x6E, 0x69, 0x74, 0x00}},
        {"StringEmpty", [](DataStream& s) { s.writeString(""); }, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(writtenBy(c.write)), hexBytes(c.bytes));
    }
}

TEST(DataStream, ReadsBackWhatWasWritten) {
    ByteBuilder b;
    b.int32(INT_MIN).int32(INT_MAX).float32(3.25f).string("Init").float32Bits(0x7fc00001u).int32(7);
    DataStream s;
    ASSERT_TRUE(openOn(s, b));
    EXPECT_EQ(s.remaining(), static_cast<int32_t>(b.size()));
    EXPECT_EQ(s.readInt(), INT_MIN);
    EXPECT_EQ(s.readInt(), INT_MAX);
    EXPECT_EQ(s.readFloat(), 3.25f);
    char name[64];
    ASSERT_TRUE(s.readString(name));
    EXPECT_STREQ(name, "Init");
    float nan = s.readFloat();
    uint32_t bits;
    std::memcpy(&bits, &nan, 4);
    EXPECT_EQ(bits, 0x7fc00001u);  // bit pattern kept
    EXPECT_EQ(s.readInt(), 7);     // the string read stopped right after its zero
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_FALSE(s.failed());
    EXPECT_TRUE(s.close());
}

TEST(DataStream, ReadPastTheDataFailsAndStaysFailed) {
    ByteBuilder b;
    b.int32(5).raw({1, 2});  // an int, then half of one
    DataStream s;
    ASSERT_TRUE(openOn(s, b));
    EXPECT_EQ(s.readInt(), 5);
    EXPECT_EQ(s.readInt(), 0);
    EXPECT_TRUE(s.failed());
    EXPECT_GE(s.remaining(), 0);
    // Sticky: even a read that would fit is refused now.
    char text[8] = "xx";
    EXPECT_FALSE(s.readString(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s.readFloat(), 0.0f);
    EXPECT_FALSE(s.close());
}

TEST(DataStream, StringsAreBounded) {
    struct Case {
        const char* name;
        ByteBuilder bytes;
        int32_t capacity;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"Fits", ByteBuilder().string("Init").int32(9), 5, true, "Init"},
        {"EmptyString", ByteBuilder().string("").int32(9), 1, true, ""},
        {"OneTooLong", ByteBuilder().string("Init").int32(9), 4, false, ""},
        {"Unterminated", ByteBuilder().chars("Init"), 64, false, ""},
        {"UnterminatedLong", ByteBuilder().chars(std::string(3000, 'a')), 64, false, ""},
        {"NoData", ByteBuilder(), 64, false, ""},
        {"ZeroCapacity", ByteBuilder().string(""), 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataStream s;
        ASSERT_TRUE(openOn(s, c.bytes));
        std::vector<char> dest(static_cast<std::size_t>(c.capacity) + 8, '#');
        EXPECT_EQ(s.readString(dest.data(), c.capacity), c.ok);
        EXPECT_EQ(s.failed(), !c.ok);
        if (c.capacity > 0) {
            EXPECT_STREQ(dest.data(), c.text);
        }
        // Nothing beyond the capacity is touched.
        for (std::size_t i = std::max<int32_t>(c.capacity, 1); i < dest.size(); ++i)
            ASSERT_EQ(dest[i], '#') << i;
        if (c.ok) {
            EXPECT_EQ(s.readInt(), 9);
        }
    }
}

TEST(DataStream, SkipStringMovesPastTheZero) {
    ByteBuilder b;
    b.string("ignored text").string("").int32(3);
    DataStream s;
    ASSERT_TRUE(openOn(s, b));
    EXPECT_TRUE(s.skipString());
    EXPECT_TRUE(s.skipString());
    EXPECT_EQ(s.readInt(), 3);
    EXPECT_FALSE(s.skipString());
    EXPECT_TRUE(s.failed());

    DataStream u;
    ByteBuilder unterminated;
    unterminated.chars("abc");
    ASSERT_TRUE(openOn(u, unterminated));
    EXPECT_FALSE(u.skipString());
    EXPECT_TRUE(u.failed());
}

TEST(DataStream, MemoryWriteStopsAtItsCapacity) {
    std::vector<uint8_t> memory(16, 0xAA);
    DataStream s;
    ASSERT_TRUE(s.openMemoryWrite(memory.data(), 6));
    EXPECT_TRUE(s.writeInt(0x04030201));
    EXPECT_EQ(s.remaining(), 2);
    EXPECT_FALSE(s.writeInt(-1));  // does not fit: nothing of it is written
    EXPECT_TRUE(s.failed());
    EXPECT_FALSE(s.writeString(""));  // sticky
    EXPECT_EQ(s.position(), 4);
    EXPECT_FALSE(s.close());
    // The caller's memory keeps the data and nothing past what fitted changed.
    EXPECT_EQ(memory[0], 0x01);
    EXPECT_EQ(memory[3], 0x04);
    for (std::size_t i = 4; i < memory.size(); ++i)
        EXPECT_EQ(memory[i], 0xAA) << i;

    DataStream t;
    ASSERT_TRUE(t.openMemoryWrite(memory.data(), 8));
    EXPECT_FALSE(t.writeString("too long"));  // 9 bytes with the zero
    EXPECT_EQ(t.position(), 0);
    EXPECT_EQ(memory[4], 0xAA);
}

TEST(DataStream, MemoryWriteCloseKeepsTheCallersMemory) {
    std::vector<uint8_t> memory(DataStream::kBufferSize);
    {
        DataStream s;
        ASSERT_TRUE(s.openMemoryWrite(memory.data()));
        s.writeString("Init");
        EXPECT_TRUE(s.close());
        EXPECT_FALSE(s.isOpen());
    }
    EXPECT_EQ(std::memcmp(memory.data(), "Init", 5), 0);
    DataStream r;
    ASSERT_TRUE(r.openMemoryRead(memory.data(), 5));
    char text[8];
    EXPECT_TRUE(r.readString(text));
    EXPECT_STREQ(text, "Init");
    EXPECT_EQ(r.remaining(), 0);
    r.close();
}

TEST(DataStream, MemoryOpenRefusesNoMemory) {
    DataStream s;
    EXPECT_FALSE(s.openMemoryRead(nullptr, 4));
    EXPECT_FALSE(s.openMemoryWrite(nullptr));
    EXPECT_TRUE(s.openMemoryRead(nullptr, 0));  // an empty stream
    EXPECT_EQ(s.readInt(), 0);
    EXPECT_TRUE(s.failed());
}

TEST_F(DataStreamFiles, ReadAcceptsOnlyFilesShorterThanTheBuffer) {
    struct Case {
        const char* name;
        std::size_t size;
        bool ok;
    };
    const Case cases[] = {
        {"Empty", 0, false},
        {"OneByte", 1, true},
        {"LargestReadable", DataStream::kBufferSize - 1, true},
        {"BufferSize", DataStream::kBufferSize, false},
        {"Larger", DataStream::kBufferSize + 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.size, 0x5A);
        ASSERT_TRUE(writeFileBytes(path("f.bin"), bytes));
        DataStream s;
        ASSERT_EQ(s.openRead(path("f.bin").c_str()), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(s.isOpen());
            continue;
        }
        EXPECT_EQ(s.remaining(), static_cast<int32_t>(c.size));
        EXPECT_EQ(s.position(), 0);
        EXPECT_TRUE(s.close());
    }
    DataStream missing;
    EXPECT_FALSE(missing.openRead(path("missing.bin").c_str()));
    DataStream folder;
    EXPECT_FALSE(folder.openRead(dir_.string().c_str()));
}

TEST_F(DataStreamFiles, ReadingAWholeFileLeavesNothing) {
    ByteBuilder b;
    b.int32(65541).string("Piano").float32(0.25f);
    ASSERT_TRUE(b.writeFile(path("f.bin")));
    DataStream s;
    ASSERT_TRUE(s.openRead(path("f.bin").c_str()));
    EXPECT_EQ(s.readInt(), 65541);
    char name[64];
    EXPECT_TRUE(s.readString(name));
    EXPECT_EQ(s.readFloat(), 0.25f);
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_TRUE(s.close());
}

TEST_F(DataStreamFiles, SaveWritesTheFileAtClose) {
    const std::string target = path("new.fnv");
    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    s.writeInt(1);
    s.writeString("Init");
    EXPECT_FALSE(fs::exists(target));  // nothing appears before the commit
    EXPECT_TRUE(s.close());
    EXPECT_EQ(hexBytes(readFileBytes(target)), "01 00 00 00 49 6E 69 74 00");
    EXPECT_EQ(entries(), std::vector<std::string>{"new.fnv"});
}

TEST_F(DataStreamFiles, SaveReplacesAnOldFile) {
    const std::string target = path("old.fni");
    ASSERT_TRUE(writeFileBytes(target, std::vector<uint8_t>(100, 0x11)));
    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    s.writeInt(2);
    EXPECT_EQ(readFileBytes(target).size(), 100u);  // the old file stands until the commit
    EXPECT_TRUE(s.close());
    EXPECT_EQ(hexBytes(readFileBytes(target)), "02 00 00 00");
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(DataStreamFiles, OverfullSaveFailsAndKeepsTheOldFile) {
    const std::string target = path("big.fni");
    const std::vector<uint8_t> old = {1, 2, 3, 4, 5};
    ASSERT_TRUE(writeFileBytes(target, old));
    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    // Exactly the largest readable file fits...
    for (int i = 0; i < DataStream::kMaxFileSize / 4; ++i)
        ASSERT_TRUE(s.writeInt(i));
    for (int i = 0; i < DataStream::kMaxFileSize % 4; ++i)
        ASSERT_TRUE(s.writeString(""));
    EXPECT_EQ(s.remaining(), 0);
    // ...and one byte more fails the save.
    EXPECT_FALSE(s.writeString(""));
    EXPECT_TRUE(s.failed());
    EXPECT_FALSE(s.close());
    EXPECT_EQ(readFileBytes(target), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"big.fni"});
}

TEST_F(DataStreamFiles, LargestSaveCanBeReadBack) {
    const std::string target = path("largest.bin");
    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    for (int i = 0; i < DataStream::kMaxFileSize / 4; ++i)
        s.writeInt(i);
    for (int i = 0; i < DataStream::kMaxFileSize % 4; ++i)
        s.writeString("");
    ASSERT_TRUE(s.close());
    DataStream r;
    ASSERT_TRUE(r.openRead(target.c_str()));
    EXPECT_EQ(r.remaining(), DataStream::kMaxFileSize);
    EXPECT_EQ(r.readInt(), 0);
    EXPECT_EQ(r.readInt(), 1);
    r.close();
}

TEST_F(DataStreamFiles, AbandonedSaveLeavesTheOldFile) {
    const std::string target = path("kept.fnh");
    const std::vector<uint8_t> old = {9, 8, 7};
    ASSERT_TRUE(writeFileBytes(target, old));
    {
        DataStream s;
        ASSERT_TRUE(s.openWrite(target.c_str()));
        s.writeInt(123);
    }  // destroyed without close
    EXPECT_EQ(readFileBytes(target), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.fnh"});
}

TEST_F(DataStreamFiles, KilledSaveLeavesNothingInTheWayOfTheNext) {
    const std::string target = path("killed.fni");
    ASSERT_TRUE(writeFileBytes(target, {1, 2, 3}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataStream s;
        if (s.openWrite(target.c_str())) s.writeInt(7);
        ::kill(::getpid(), SIGKILL);  // dies mid-save
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(entries().size(), 2u);  // the old file and the dead save's temporary file
    EXPECT_EQ(readFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    // Left there a while ago.
    for (const auto& e : fs::directory_iterator(dir_))
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));

    // Names a live save (this process) could be using, a dead one's that is too young to be sure of,
    // and names that are no save's, stay.
    const std::vector<std::string> others = {"killed.fni.tmp" + std::to_string(::getpid()) + "-0badf00d",
                                             "killed.fni.tmp" + std::to_string(child) + "-0000beef",
                                             "killed.fni.tmp-mine", "other.fni.tmp1-00000000"};
    for (const std::string& name : others)
        ASSERT_TRUE(writeFileBytes(path(name.c_str()), {0}));

    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    s.writeInt(8);
    ASSERT_TRUE(s.close());
    EXPECT_EQ(hexBytes(readFileBytes(target)), "08 00 00 00");
    std::vector<std::string> left = entries();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.push_back("killed.fni");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST_F(DataStreamFiles, SaveRefusesPathsItCannotWrite) {
    DataStream s;
    EXPECT_FALSE(s.openWrite(path("no-such-folder/x.fni").c_str()));
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.openWrite(dir_.string().c_str()));
    EXPECT_FALSE(s.openWrite(""));
    EXPECT_TRUE(entries().empty());
}

TEST_F(DataStreamFiles, SaveReplacesLikeATruncatingOpen) {
    const std::vector<uint8_t> old = {7, 7};
    auto save = [](const std::string& target) {
        DataStream s;
        if (!s.openWrite(target.c_str())) return false;
        s.writeInt(3);
        return s.close();
    };
    // A replaced file keeps its permissions.
    const std::string kept = path("mode.fnv");
    ASSERT_TRUE(writeFileBytes(kept, old));
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(save(kept));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link stays a link; the file it names gets the data.
    const std::string real = path("real.fni");
    const std::string link = path("link.fni");
    ASSERT_TRUE(writeFileBytes(real, old));
    fs::create_symlink(real, link);
    ASSERT_TRUE(save(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(hexBytes(readFileBytes(real)), "03 00 00 00");

    // A file that could not be opened for writing is not replaced.
    const std::string locked = path("locked.fnh");
    ASSERT_TRUE(writeFileBytes(locked, old));
    fs::permissions(locked, fs::perms::owner_read);
    if (::access(locked.c_str(), W_OK) != 0) {  // not so for a privileged user
        EXPECT_FALSE(save(locked));
        EXPECT_EQ(readFileBytes(locked), old);
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(entries().size(), 4u);  // no temporary file left
}

TEST_F(DataStreamFiles, ReopeningReleasesTheFirstStream) {
    const std::string target = path("a.bin");
    DataStream s;
    ASSERT_TRUE(s.openWrite(target.c_str()));
    s.writeInt(1);
    ASSERT_TRUE(writeFileBytes(path("b.bin"), {1, 2, 3, 4}));
    ASSERT_TRUE(s.openRead(path("b.bin").c_str()));  // the unfinished save is dropped
    EXPECT_EQ(s.readInt(), 0x04030201);
    EXPECT_TRUE(s.close());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(entries(), std::vector<std::string>{"b.bin"});
}
