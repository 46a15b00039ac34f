#include "cipher/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cipher/faulty_disk.h"
#include "console/character_set.h"
#include "scratch_directory.h"

namespace kestralin {

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << static_cast<int>(failure.code) << " (" << messageFor(failure.code) << ")"
         << (failure.inDirectory ? " in the directory answer" : "");
}

namespace {

namespace fs = std::filesystem;
using testing_support::FaultyDisk;

// One byte through the output's ByteSink entry.
ErrorCode writeOne(OutputFile& output, uint8_t byte) { return output.write({&byte, 1}).code; }

// One byte taken from what fill() buffered; only when atEnd() is false.
uint8_t takeOne(InputFile& input) {
    const uint8_t byte = input.available()[0];
    input.consume(1);
    return byte;
}

// Each test works in a directory of its own, which is also the working directory.
class FileAccess : public testing::Test {
protected:
    static void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Everything the input gives, block by block, as the pass reads it.
    static std::vector<uint8_t> readAll(InputFile& input) {
        std::vector<uint8_t> bytes;
        for (;;) {
            EXPECT_EQ(input.fill(), ErrorCode::None);
            if (input.atEnd()) return bytes;
            const auto block = input.available();
            bytes.insert(bytes.end(), block.begin(), block.end());
            input.consume(block.size());
        }
    }

    testing_support::ScratchWorkingDirectory dir_{"files"};
};

TEST_F(FileAccess, TextModeEndsAtThe1AByteBinaryModeReadsWhole) {
    struct Case {
        std::vector<uint8_t> bytes;
        InputMode mode;
        std::vector<uint8_t> read;
    };
    for (const Case& c : std::vector<Case>{
             {{}, InputMode::Text, {}},
             {{0x1A, 0x41}, InputMode::Text, {}},
             {{0x41, 0x1A, 0x42}, InputMode::Text, {0x41}},
             {{0x0D, 0x0A, 0x00, 0xFF}, InputMode::Text, {0x0D, 0x0A, 0x00, 0xFF}},
             {{0x41, 0x1A, 0x42}, InputMode::Binary, {0x41, 0x1A, 0x42}},
         }) {
        put("in", c.bytes);
        InputFile input;
        ASSERT_EQ(input.open("", "in", c.mode), ErrorCode::None);
        EXPECT_EQ(readAll(input), c.read);
        // Once ended, it stays ended.
        EXPECT_EQ(input.fill(), ErrorCode::None);
        EXPECT_TRUE(input.atEnd());
    }
}

TEST_F(FileAccess, ALargeTextAcrossManyBlocksEndsAtItsFirst1A) {
    std::vector<uint8_t> bytes(3 * InputFile::kBlock + 123, 'x');
    bytes[2 * InputFile::kBlock + 7] = 0x1A;
    bytes.back() = 0x1A;
    put("big", bytes);
    InputFile input;
    ASSERT_EQ(input.open("", "big", InputMode::Text), ErrorCode::None);
    EXPECT_EQ(readAll(input).size(), 2 * InputFile::kBlock + 7);
}

TEST_F(FileAccess, OutputHoldsExactlyWhatWasWritten) {
    put("out", std::vector<uint8_t>(1000, 'o'));  // an existing output is emptied
    InputFile none;
    OutputFile output;
    ASSERT_EQ(output.open("", "out", &none), ErrorCode::None);
    for (uint8_t b : {0x0D, 0x0A, 0x1A, 0x00}) ASSERT_EQ(writeOne(output, b), ErrorCode::None);
    ASSERT_EQ(output.close(), ErrorCode::None);
    EXPECT_EQ(get("out"), (std::vector<uint8_t>{0x0D, 0x0A, 0x1A, 0x00}));
    EXPECT_EQ(output.close(), ErrorCode::None);  // closing again does nothing
}

TEST_F(FileAccess, OpenFailuresTable) {
    fs::create_directory("adir");
    put("present", {1, 2, 3});
    struct Case {
        std::string name;
        bool output;
        ErrorCode code;
    };
    for (const Case& c : std::vector<Case>{
             {"absent", false, ErrorCode::FileNotFound},
             {"nodir\\absent", false, ErrorCode::PathNotFound},
             {"present\\x", false, ErrorCode::PathNotFound},  // a file where a directory should be
             {"adir", false, ErrorCode::PathFileAccessError},
             {"", false, ErrorCode::BadFileNameOrNumber},
             {"a*b", false, ErrorCode::BadFileName},
             {"Q:absent", false, ErrorCode::DeviceUnavailable},
             {"nodir\\out", true, ErrorCode::PathNotFound},
             {"adir", true, ErrorCode::PathFileAccessError},
             {"", true, ErrorCode::BadFileNameOrNumber},
         }) {
        SCOPED_TRACE(c.name);
        if (c.output) {
            OutputFile output;
            EXPECT_EQ(output.open("", c.name, nullptr), c.code);
            EXPECT_FALSE(output.isOpen());
        } else {
            InputFile input;
            EXPECT_EQ(input.open("", c.name, InputMode::Text), c.code);
            EXPECT_FALSE(input.isOpen());
        }
    }
}

TEST_F(FileAccess, TheInputItselfIsRefusedAsOutputAndLeftWhole) {
    put("plain.txt", {'a', 'b', 'c'});
    fs::create_hard_link("plain.txt", "link.txt");
    fs::create_directory("sub");
    InputFile input;
    ASSERT_EQ(input.open("", "plain.txt", InputMode::Text), ErrorCode::None);
    for (const std::string name : {"plain.txt", "link.txt", "sub\\..\\plain.txt", "C:plain.txt"}) {
        OutputFile output;
        EXPECT_EQ(output.open("", name, &input), ErrorCode::FileAlreadyOpen) << name;
    }
    EXPECT_EQ(get("plain.txt"), (std::vector<uint8_t>{'a', 'b', 'c'}));
    OutputFile other;
    EXPECT_EQ(other.open("", "other.txt", &input), ErrorCode::None);
}

TEST_F(FileAccess, ReadOnlyAndLockedFilesAreRefused) {
    put("readonly", {1});
    fs::permissions("readonly", fs::perms::owner_read | fs::perms::group_read);
    OutputFile readOnly;
    EXPECT_EQ(readOnly.open("", "readonly", nullptr), ErrorCode::PathFileAccessError);
    EXPECT_EQ(get("readonly"), (std::vector<uint8_t>{1}));

    // Another holder of a lock: the input cannot be shared, the output not taken.
    put("locked", {2});
    const int holder = ::open("locked", O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const pid_t child = fork();
    if (child == 0) {  // locks of a process of its own, as another program's would be
        InputFile input;
        OutputFile output;
        const bool refused = input.open("", "locked", InputMode::Text) == ErrorCode::PermissionDenied &&
                             output.open("", "locked", nullptr) == ErrorCode::PermissionDenied;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(holder);
    EXPECT_EQ(get("locked"), (std::vector<uint8_t>{2}));
}

// Files made as under a strict umask: every mode given to a creating open
// loses the mask's bits.
class StrictUmask : public FileLayer {
public:
    explicit StrictUmask(mode_t mask) : mask_(mask) {}
    int open(const char* path, int flags, unsigned mode) override {
        return FileLayer::open(path, flags, mode & ~static_cast<unsigned>(mask_));
    }

private:
    mode_t mask_;
};

// A new output is written whatever the umask leaves of its write bits; the
// next job's open finds a file that was there, read-only, and refuses it.
TEST_F(FileAccess, ANewOutputIsWrittenUnderAStrictUmaskAndRefusedOnceItIsThere) {
    const std::vector<uint8_t> bytes{'e', 0x00, 0x1A, 0x0D, 0x0A, 0xFF};
    for (mode_t mask : {mode_t{0222}, mode_t{0277}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        fs::remove("new.out");
        StrictUmask layer(mask);
        OutputFile output(layer);
        ASSERT_EQ(output.open("", "new.out", nullptr), ErrorCode::None);
        for (uint8_t b : bytes) ASSERT_EQ(writeOne(output, b), ErrorCode::None);
        ASSERT_EQ(output.close(), ErrorCode::None);
        EXPECT_EQ(fs::status("new.out").permissions() & fs::perms::all, static_cast<fs::perms>(0666 & ~mask));

        OutputFile again(layer);
        EXPECT_EQ(again.open("", "new.out", nullptr), ErrorCode::PathFileAccessError);
        EXPECT_FALSE(again.isOpen());
        // Read back as its owner: a mode of 000 leaves it readable to root alone.
        fs::permissions("new.out", fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(get("new.out"), bytes);
    }
}

// The host's names in an operator's Latin-1 locale.
class Latin1Names : public FileLayer {
public:
    const GlyphSpelling& nameSpelling() override { return set_.nameSpelling(); }

private:
    CharacterSet set_{"ISO-8859-1", {}};
};

// A name is opened and made in the locale's bytes; one with a glyph the set
// lacks is an input not found and an output that cannot be made, and nothing
// is made for it.
TEST_F(FileAccess, NamesAreOpenedAndMadeInTheLocalesCharacterSet) {
    put("caf\xe9.txt", {'t', 'e', 'a'});
    put("caf\xc3\xa9.txt", {'u', 't', 'f'});
    Latin1Names layer;
    InputFile input(layer);
    ASSERT_EQ(input.open("", "caf\x82.txt", InputMode::Text), ErrorCode::None);
    ASSERT_EQ(input.fill(), ErrorCode::None);
    EXPECT_EQ(takeOne(input), 't');
    OutputFile output(layer);
    ASSERT_EQ(output.open("", "s\x82.enc", &input), ErrorCode::None);
    ASSERT_EQ(output.close(), ErrorCode::None);
    EXPECT_TRUE(fs::exists("s\xe9.enc"));

    InputFile missing(layer);
    EXPECT_EQ(missing.open("", "\xe0lpha.txt", InputMode::Text), ErrorCode::FileNotFound);
    OutputFile unmade(layer);
    EXPECT_EQ(unmade.open("", "\xe0lpha.enc", &input), ErrorCode::PathFileAccessError);
    EXPECT_FALSE(unmade.isOpen());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xc3\xa9.txt", "caf\xe9.txt", "s\xe9.enc"}));
}

// Another program at work on the name between the steps of the open: before
// it, beside each open, it may make or remove the file.
class Contested : public StrictUmask {
public:
    Contested() : StrictUmask(0222) {}
    std::function<void(int flags)> between;
    int open(const char* path, int flags, unsigned mode) override {
        if (between) between(flags);
        return StrictUmask::open(path, flags, mode);
    }
};

TEST_F(FileAccess, WhetherThisOpenMadeTheOutputIsKnownDespiteAnotherProgram) {
    {
        SCOPED_TRACE("made read-only by another program just before");
        Contested layer;
        layer.between = [](int flags) {
            if (flags & O_EXCL) put("raced.out", {'k'});
            fs::permissions("raced.out", fs::perms::owner_read);
        };
        OutputFile output(layer);
        EXPECT_EQ(output.open("", "raced.out", nullptr), ErrorCode::PathFileAccessError);
        EXPECT_EQ(get("raced.out"), (std::vector<uint8_t>{'k'}));
    }
    {
        SCOPED_TRACE("a read-only file removed between the two opens");
        put("gone.out", {'o', 'l', 'd'});
        fs::permissions("gone.out", fs::perms::owner_read);
        Contested layer;
        int opens = 0;
        layer.between = [&](int flags) {
            if (++opens == 2 && (flags & O_CREAT) == 0) fs::remove("gone.out");
        };
        OutputFile output(layer);
        ASSERT_EQ(output.open("", "gone.out", nullptr), ErrorCode::None);
        ASSERT_EQ(writeOne(output, 'n'), ErrorCode::None);
        ASSERT_EQ(output.close(), ErrorCode::None);
        EXPECT_EQ(get("gone.out"), (std::vector<uint8_t>{'n'}));
        EXPECT_EQ(opens, 3);
    }
    {
        SCOPED_TRACE("a symbolic link to nothing is refused, its target never made");
        fs::create_symlink("target.out", "link.out");
        OutputFile output;
        EXPECT_EQ(output.open("", "link.out", nullptr), ErrorCode::PathFileAccessError);
        EXPECT_FALSE(output.isOpen());
        EXPECT_FALSE(fs::exists(fs::symlink_status("target.out")));
        EXPECT_TRUE(fs::is_symlink("link.out"));
    }
}

// A link to a file that is there is written through, the link kept; a link
// to nothing, wherever it points, is refused and nothing is made.
TEST_F(FileAccess, ASymbolicLinkIsWrittenThroughOnlyToAFileThatIsThere) {
    fs::create_directory("sub");
    put("sub/there.out", std::vector<uint8_t>(100, 'o'));
    fs::create_symlink("sub/there.out", "to-file.out");
    fs::create_symlink("to-file.out", "to-link.out");
    OutputFile through;
    ASSERT_EQ(through.open("", "to-link.out", nullptr), ErrorCode::None);
    ASSERT_EQ(writeOne(through, 'n'), ErrorCode::None);
    ASSERT_EQ(through.close(), ErrorCode::None);
    EXPECT_EQ(get("sub/there.out"), (std::vector<uint8_t>{'n'}));
    EXPECT_TRUE(fs::is_symlink("to-link.out"));

    for (const std::string target : {"sub/absent.out", "nodir/absent.out", "dangling.out", "/nowhere-at-all/x"}) {
        SCOPED_TRACE(target);
        fs::remove("planted.out");
        fs::create_symlink(target, "planted.out");
        if (target == "dangling.out") fs::create_symlink("gone.out", "dangling.out");  // a link to a link to nothing
        OutputFile output;
        EXPECT_EQ(output.open("", "planted.out", nullptr), ErrorCode::PathFileAccessError);
        EXPECT_FALSE(output.isOpen());
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists("gone.out"));
        EXPECT_FALSE(fs::exists("nodir"));
    }
}

// Every open the output makes, with its flags, while another program works on
// the name between them.
class Recorded : public FileLayer {
public:
    std::function<void(int flags)> before;
    std::vector<int> flags;
    int open(const char* path, int openFlags, unsigned mode) override {
        flags.push_back(openFlags);
        if (before) before(openFlags);
        return FileLayer::open(path, openFlags, mode);
    }
    // No open that may create a file follows a symbolic link.
    ::testing::AssertionResult neverCreatedThroughALink() const {
        for (int f : flags)
            if ((f & O_CREAT) && !(f & O_EXCL)) return ::testing::AssertionFailure() << "an open with O_CREAT and no O_EXCL";
        return ::testing::AssertionSuccess();
    }
};

// Whatever another program does to the name between the output's calls, no
// file is ever made where a symbolic link points.
TEST_F(FileAccess, NoSequenceOfCallsCreatesAFileThroughASymbolicLink) {
    const auto plant = [] {
        std::error_code ignored;
        fs::remove("out", ignored);
        fs::create_symlink("elsewhere", "out");
    };
    const auto unplant = [] { fs::remove("out"); };
    {
        SCOPED_TRACE("a file there at the first open, a link to nothing at the second");
        put("out", {'f'});
        Recorded layer;
        layer.before = [&](int flags) {
            if (!(flags & O_CREAT)) plant();
        };
        OutputFile output(layer);
        EXPECT_EQ(output.open("", "out", nullptr), ErrorCode::PathFileAccessError);
        EXPECT_TRUE(layer.neverCreatedThroughALink());
        EXPECT_FALSE(fs::exists("elsewhere"));
    }
    {
        SCOPED_TRACE("a link to nothing at the first open, gone at the second: made new, as itself");
        plant();
        Recorded layer;
        layer.before = [&](int flags) {
            if (!(flags & O_CREAT) && fs::is_symlink("out")) unplant();
        };
        OutputFile output(layer);
        ASSERT_EQ(output.open("", "out", nullptr), ErrorCode::None);
        ASSERT_EQ(writeOne(output, 'm'), ErrorCode::None);
        ASSERT_EQ(output.close(), ErrorCode::None);
        EXPECT_TRUE(layer.neverCreatedThroughALink());
        EXPECT_FALSE(fs::is_symlink("out"));
        EXPECT_EQ(get("out"), (std::vector<uint8_t>{'m'}));
        EXPECT_FALSE(fs::exists("elsewhere"));
    }
    {
        SCOPED_TRACE("a link planted before every open and taken away before every other");
        Recorded layer;
        layer.before = [&](int flags) {
            if (flags & O_CREAT) plant();
            else unplant();
        };
        OutputFile output(layer);
        EXPECT_EQ(output.open("", "out", nullptr), ErrorCode::TooManyFiles);
        EXPECT_FALSE(output.isOpen());
        EXPECT_TRUE(layer.neverCreatedThroughALink());
        EXPECT_FALSE(fs::exists("elsewhere"));
    }
}

// The working directory as a sticky, world-writable one might be (its modes
// and owner shown as chosen), the links in it owned by whom the test says,
// and the operator a user of its choice: no privilege needed to try the rule
// for links planted by another user.
class SharedDirectory : public FileLayer {
public:
    static constexpr uint32_t kOperator = 1000;
    static constexpr uint32_t kDirectoryOwner = 0;
    static constexpr uint32_t kOther = 2000;

    SharedDirectory(bool sticky, bool worldWritable, uint32_t linkOwner)
        : sticky_(sticky), worldWritable_(worldWritable), linkOwner_(linkOwner), here_(inodeOf(".")) {}
    std::function<void(int flags)> before;  // another user at work on the name
    std::vector<int> flags;                  // of every open
    int opened = 0;                          // opens that gave a descriptor

    int open(const char* path, int openFlags, unsigned mode) override {
        flags.push_back(openFlags);
        if (before) before(openFlags);
        const int fd = FileLayer::open(path, openFlags, mode);
        opened += fd >= 0;
        return fd;
    }
    int status(const char* path, FileStatus& info) override {
        if (FileLayer::status(path, info) != 0) return -1;
        if (info.directory && info.inode == here_) {
            info.sticky = sticky_;
            info.worldWritable = worldWritable_;
            info.owner = kDirectoryOwner;
        }
        return 0;
    }
    int linkStatus(const char* path, FileStatus& info) override {
        if (FileLayer::linkStatus(path, info) != 0) return -1;
        if (info.symbolicLink) info.owner = linkOwner_;
        return 0;
    }
    uint32_t effectiveUser() override { return kOperator; }

private:
    static uint64_t inodeOf(const char* path) {
        struct stat info {};
        return ::stat(path, &info) == 0 ? info.st_ino : 0;
    }
    bool sticky_, worldWritable_;
    uint32_t linkOwner_;
    uint64_t here_;
};

// A link to an existing file of the operator's, planted where the output
// goes: in a sticky world-writable directory it is written through only when
// its owner is the operator or the directory's owner; anywhere else, as ever.
TEST_F(FileAccess, ALinkInASharedDirectoryIsFollowedOnlyWhenItsOwnerIsTrusted) {
    using D = SharedDirectory;
    struct Case {
        const char* what;
        bool sticky, worldWritable;
        uint32_t linkOwner;
        bool followed;
    };
    for (const Case& c : std::vector<Case>{
             {"sticky and world-writable, the operator's own link", true, true, D::kOperator, true},
             {"sticky and world-writable, the directory owner's link", true, true, D::kDirectoryOwner, true},
             {"sticky and world-writable, another user's link", true, true, D::kOther, false},
             {"sticky only, another user's link", true, false, D::kOther, true},
             {"world-writable only, another user's link", false, true, D::kOther, true},
             {"neither, another user's link", false, false, D::kOther, true},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove("report.enc");
        put("mine.txt", {'k', 'e', 'e', 'p'});
        fs::create_symlink("mine.txt", "report.enc");
        D layer(c.sticky, c.worldWritable, c.linkOwner);
        OutputFile output(layer);
        if (c.followed) {
            ASSERT_EQ(output.open("", "report.enc", nullptr), ErrorCode::None);
            ASSERT_EQ(writeOne(output, 'n'), ErrorCode::None);
            ASSERT_EQ(output.close(), ErrorCode::None);
            EXPECT_EQ(get("mine.txt"), (std::vector<uint8_t>{'n'}));
        } else {
            EXPECT_EQ(output.open("", "report.enc", nullptr), ErrorCode::PathFileAccessError);
            EXPECT_FALSE(output.isOpen());
            EXPECT_EQ(layer.opened, 0);
            EXPECT_EQ(get("mine.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        }
        EXPECT_TRUE(fs::is_symlink("report.enc"));
    }
}

// A name that is a plain file when looked at and another user's link by the
// open: the open does not follow it, and the rule refuses it on a second look.
TEST_F(FileAccess, ALinkPlantedInASharedDirectoryAfterTheLookIsNotFollowed) {
    put("mine.txt", {'k', 'e', 'e', 'p'});
    put("report.enc", {'o', 'l', 'd'});
    SharedDirectory layer(true, true, SharedDirectory::kOther);
    bool planted = false;
    layer.before = [&](int flags) {
        if ((flags & O_CREAT) || planted) return;
        fs::remove("report.enc");
        fs::create_symlink("mine.txt", "report.enc");
        planted = true;
    };
    OutputFile output(layer);
    EXPECT_EQ(output.open("", "report.enc", nullptr), ErrorCode::PathFileAccessError);
    EXPECT_FALSE(output.isOpen());
    EXPECT_TRUE(planted);
    EXPECT_EQ(layer.opened, 0);
    for (int f : layer.flags)
        EXPECT_TRUE((f & O_EXCL) || (f & O_NOFOLLOW)) << "an open of the name that follows a link";
    EXPECT_EQ(get("mine.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    SCOPED_TRACE("a plain file there stays an output there");
    fs::remove("report.enc");
    put("report.enc", {'o', 'l', 'd'});
    SharedDirectory plain(true, true, SharedDirectory::kOther);
    OutputFile again(plain);
    ASSERT_EQ(again.open("", "report.enc", nullptr), ErrorCode::None);
    ASSERT_EQ(writeOne(again, 'n'), ErrorCode::None);
    ASSERT_EQ(again.close(), ErrorCode::None);
    EXPECT_EQ(get("report.enc"), (std::vector<uint8_t>{'n'}));
}

// A host that refuses every open with one errno; `parentError`, when set,
// refuses every look at a path too.
class RefusingHost : public FileLayer {
public:
    int openError = 0;
    int parentError = 0;
    std::string refusedPrefix;  // looks at paths starting so are refused with ENAMETOOLONG
    int open(const char*, int, unsigned) override {
        errno = openError;
        return -1;
    }
    int status(const char* path, FileStatus& info) override {
        if (!refusedPrefix.empty() && std::string_view(path).starts_with(refusedPrefix)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (parentError != 0) {
            errno = parentError;
            return -1;
        }
        return FileLayer::status(path, info);
    }
};

// Opening the input: only a directory that is not there ends the program;
// refused access and a disk's failures have their own codes; every other
// refusal is "not found", with a new name to follow.
TEST_F(FileAccess, EachRefusalOfTheInputTable) {
    struct Case {
        int error;
        int parentError;
        Failure failure;
    };
    fs::create_directory("sub");
    using E = ErrorCode;
    for (const Case& c : std::vector<Case>{
             {ENOENT, 0, E::FileNotFound},
             {ENOENT, ENOENT, E::PathNotFound},
             {ENOENT, ELOOP, E::PathNotFound},
             {ENOTDIR, 0, E::PathNotFound},
             {ELOOP, 0, E::FileNotFound},
             {ELOOP, ELOOP, E::PathNotFound},  // the loop is the directory's
             {ELOOP, ENOENT, E::PathNotFound},
             {ENXIO, 0, E::FileNotFound},
             {ENODEV, 0, E::FileNotFound},
             {EINVAL, 0, E::FileNotFound},
             {ENOMEM, 0, E::OutOfMemory},
             {EOVERFLOW, 0, E::FileNotFound},
             {EFBIG, 0, E::FileNotFound},
             {EBUSY, 0, E::FileNotFound},
             {EOPNOTSUPP, 0, E::FileNotFound},
             {EACCES, 0, E::PathFileAccessError},
             {EPERM, 0, E::PathFileAccessError},
             {EISDIR, 0, E::PathFileAccessError},
             {EAGAIN, 0, E::PermissionDenied},
             {EROFS, 0, E::PermissionDenied},
             {EMFILE, 0, E::TooManyFiles},
             {ENFILE, 0, E::TooManyFiles},
             {EIO, 0, E::DeviceIoError},
             {ENOMEDIUM, 0, E::DiskNotReady},
             {EMEDIUMTYPE, 0, E::DiskMediaError},
             {ENAMETOOLONG, 0, E::BadFileName},
         }) {
        SCOPED_TRACE("errno " + std::to_string(c.error) + ", directory errno " + std::to_string(c.parentError));
        RefusingHost host;
        host.openError = c.error;
        host.parentError = c.parentError;
        InputFile input(host);
        EXPECT_EQ(input.open("sub\\", "in", InputMode::Text), c.failure);
        EXPECT_FALSE(input.isOpen());
    }
}

TEST_F(FileAccess, ASymbolicLinkLoopIsNotFoundUnlessItIsTheDirectory) {
    fs::create_symlink("loop", "loop");
    put("real", {'r'});
    InputFile input;
    EXPECT_EQ(input.open("", "loop", InputMode::Text), ErrorCode::FileNotFound);
    EXPECT_EQ(input.open("loop\\", "real", InputMode::Text), ErrorCode::PathNotFound);
    EXPECT_EQ(input.open("", "real", InputMode::Text), ErrorCode::None);
}

// A name the host refuses for its length is the directory answer's when the
// host refuses the directory's own path so too.
TEST_F(FileAccess, ALengthTheHostRefusesIsPlacedInTheDirectoryOrTheName) {
    for (bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        RefusingHost host;
        host.openError = ENAMETOOLONG;
        host.refusedPrefix = "long";
        const auto open = [&](std::string_view directory, std::string_view name) {
            if (output) return OutputFile(host).open(directory, name, nullptr);
            return InputFile(host).open(directory, name, InputMode::Text);
        };
        EXPECT_EQ(open("longdir\\", "x"), Failure(ErrorCode::BadFileName, true));
        EXPECT_EQ(open("sub\\", "longname"), Failure(ErrorCode::BadFileName, false));
        EXPECT_EQ(open("", "longdir\\x"), Failure(ErrorCode::BadFileName, false));
    }
}

// The name rules' refusals say which answer is at fault, for both files.
TEST_F(FileAccess, ABadDirectoryAnswerIsToldFromABadName) {
    fs::create_directory("sub");
    put("sub/in", {'i'});
    for (bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        const auto open = [&](std::string_view directory, std::string_view name) {
            if (output) return OutputFile().open(directory, name, nullptr);
            return InputFile().open(directory, name, InputMode::Text);
        };
        EXPECT_EQ(open("sub*\\", "in"), Failure(ErrorCode::BadFileName, true));
        EXPECT_EQ(open(std::string(256, 'd') + "\\", "in"), Failure(ErrorCode::BadFileName, true));
        EXPECT_EQ(open("sub\\", "in*"), Failure(ErrorCode::BadFileName, false));
        EXPECT_EQ(open("sub\\", "in"), ErrorCode::None);
    }
}

// A host with no memory for a file's block until it is given some; it counts
// the opens it is asked for.
class NoMemory : public FileLayer {
public:
    bool memory = false;
    int opens = 0;
    int open(const char* path, int flags, unsigned mode) override {
        ++opens;
        return FileLayer::open(path, flags, mode);
    }
    void* allocateBlock(size_t size) override { return memory ? FileLayer::allocateBlock(size) : nullptr; }
};

// No block, no file: the open fails before it touches anything, a new output
// is not made and an old one keeps its bytes; the same file opens once there
// is memory again.
TEST_F(FileAccess, NoMemoryForTheBlockIsOutOfMemoryBeforeAnythingIsOpened) {
    put("in", {'i', 'n'});
    put("old.out", {'o', 'l', 'd'});
    NoMemory host;
    InputFile input(host);
    EXPECT_EQ(input.open("", "in", InputMode::Text), ErrorCode::OutOfMemory);
    EXPECT_FALSE(input.isOpen());
    for (const char* name : {"new.out", "old.out"}) {
        SCOPED_TRACE(name);
        OutputFile output(host);
        EXPECT_EQ(output.open("", name, nullptr), ErrorCode::OutOfMemory);
        EXPECT_FALSE(output.isOpen());
    }
    EXPECT_EQ(host.opens, 0);
    EXPECT_FALSE(fs::exists("new.out"));
    EXPECT_EQ(get("old.out"), (std::vector<uint8_t>{'o', 'l', 'd'}));

    host.memory = true;
    ASSERT_EQ(input.open("", "in", InputMode::Text), ErrorCode::None);
    EXPECT_EQ(readAll(input), (std::vector<uint8_t>{'i', 'n'}));
    OutputFile output(host);
    ASSERT_EQ(output.open("", "new.out", &input), ErrorCode::None);
    EXPECT_EQ(writeOne(output, 'n'), ErrorCode::None);
    EXPECT_EQ(output.close(), ErrorCode::None);
    EXPECT_EQ(get("new.out"), (std::vector<uint8_t>{'n'}));
}

TEST_F(FileAccess, AFailedWriteKeepsEveryByteBeforeItAndTheRepeatLosesNoneDoublesNone) {
    std::mt19937 random(3);
    std::vector<uint8_t> data(3 * OutputFile::kBlock + 777);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    for (size_t failAfter : {size_t{0}, size_t{1}, OutputFile::kBlock - 1, OutputFile::kBlock + 5, data.size() - 1}) {
        SCOPED_TRACE(failAfter);
        FaultyDisk disk;
        disk.budget = failAfter;
        disk.writeFailures = FaultyDisk::kEveryWrite;
        OutputFile output(disk);
        ASSERT_EQ(output.open("", "out", nullptr), ErrorCode::None);
        // Small writes through the buffer and one large block straight out.
        size_t done = 0;
        int failures = 0;
        const auto writeFrom = [&](size_t length) {
            const Sent sent = output.write({data.data() + done, length});
            done += sent.count;
            return sent.code;
        };
        while (done < data.size()) {
            const size_t length = done < OutputFile::kBlock ? std::min<size_t>(1000, data.size() - done) : data.size() - done;
            const ErrorCode code = writeFrom(length);
            if (code != ErrorCode::None) {
                EXPECT_EQ(code, ErrorCode::DiskFull);
                ++failures;
                disk.budget = SIZE_MAX;  // the operator made space
            }
        }
        ASSERT_EQ(output.close(), ErrorCode::None);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(get("out"), data);
    }
}

TEST_F(FileAccess, ACloseThatCannotWriteOutIsRepeatedExactly) {
    FaultyDisk disk;
    disk.writeFailures = FaultyDisk::kEveryWrite;
    OutputFile output(disk);
    ASSERT_EQ(output.open("", "out", nullptr), ErrorCode::None);
    ASSERT_EQ(writeOne(output, 'a'), ErrorCode::None);
    ASSERT_EQ(writeOne(output, 'b'), ErrorCode::None);
    disk.budget = 1;
    EXPECT_EQ(output.close(), ErrorCode::DiskFull);
    disk.budget = SIZE_MAX;
    EXPECT_EQ(output.close(), ErrorCode::None);
    EXPECT_EQ(get("out"), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(FileAccess, AFailedReadIsRepeatedFromTheSameByte) {
    std::vector<uint8_t> data(2 * InputFile::kBlock + 10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    put("in", data);
    FaultyDisk disk;
    InputFile input(disk);
    ASSERT_EQ(input.open("", "in", InputMode::Binary), ErrorCode::None);
    std::vector<uint8_t> read;
    int failures = 0;
    for (;;) {
        if (read.size() == InputFile::kBlock) disk.readFailures = failures == 0 ? 1 : 0;
        const ErrorCode code = input.fill();
        if (code != ErrorCode::None) {
            EXPECT_EQ(code, ErrorCode::DeviceIoError);
            ++failures;
            continue;
        }
        if (input.atEnd()) break;
        read.push_back(takeOne(input));
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(read, data);
}

// A file layer that fails one of the calls the open makes with a given
// errno, and counts the descriptors it hands out and gets back.
class RefusingLayer : public FaultyDisk {
public:
    enum class Call { Open, Status, ParentStatus, Lock, Empty };
    Call failing;
    int error;

    RefusingLayer(Call call, int errnoValue) : failing(call), error(errnoValue) {}
    int open(const char* path, int flags, unsigned mode) override {
        if (failing == Call::Open) return refuse();
        return FaultyDisk::open(path, flags, mode);
    }
    int status(int fd, FileStatus& info) override {
        return failing == Call::Status ? refuse() : FileLayer::status(fd, info);
    }
    int status(const char* path, FileStatus& info) override {
        return failing == Call::ParentStatus ? refuse() : FileLayer::status(path, info);
    }
    int lock(int fd, bool exclusive) override { return failing == Call::Lock ? refuse() : FileLayer::lock(fd, exclusive); }
    int empty(int fd) override { return failing == Call::Empty ? refuse() : FileLayer::empty(fd); }

private:
    int refuse() {
        errno = error;
        return -1;
    }
};

// Every call of the open can fail; each failure maps onto its code and the
// descriptor the open had is given back.
TEST_F(FileAccess, EachCallOfTheOpenThatFailsGivesItsCodeAndLeavesNoFileOpen) {
    using Call = RefusingLayer::Call;
    struct Case {
        const char* what;
        bool output;
        Call call;
        int error;
        ErrorCode code;
    };
    put("in", {1, 2, 3});
    put("out", {4, 5, 6});
    for (const Case& c : std::vector<Case>{
             {"input: open, a missing file", false, Call::Open, ENOENT, ErrorCode::FileNotFound},
             {"input: open, no handles left", false, Call::Open, EMFILE, ErrorCode::TooManyFiles},
             {"input: open, drive not ready", false, Call::Open, ENOMEDIUM, ErrorCode::DiskNotReady},
             {"input: fstat", false, Call::Status, EIO, ErrorCode::PathFileAccessError},
             {"input: a lock held elsewhere", false, Call::Lock, EWOULDBLOCK, ErrorCode::PermissionDenied},
             {"input: lock, a device failure", false, Call::Lock, EIO, ErrorCode::DeviceIoError},
             {"output: open, write-protected", true, Call::Open, EROFS, ErrorCode::PermissionDenied},
             {"output: open, a missing directory", true, Call::Open, ENOENT, ErrorCode::PathNotFound},
             {"output: fstat", true, Call::Status, EIO, ErrorCode::DeviceIoError},
             {"output: a lock held elsewhere", true, Call::Lock, EWOULDBLOCK, ErrorCode::PermissionDenied},
             {"output: emptying, write-protected", true, Call::Empty, EROFS, ErrorCode::PermissionDenied},
             {"output: emptying, a device failure", true, Call::Empty, EIO, ErrorCode::DeviceIoError},
         }) {
        SCOPED_TRACE(c.what);
        RefusingLayer layer(c.call, c.error);
        if (c.output) {
            OutputFile output(layer);
            EXPECT_EQ(output.open("", "out", nullptr), c.code);
            EXPECT_FALSE(output.isOpen());
        } else {
            InputFile input(layer);
            EXPECT_EQ(input.open("", "in", InputMode::Text), c.code);
            EXPECT_FALSE(input.isOpen());
        }
        EXPECT_EQ(layer.closed, layer.opened) << "a descriptor was left open";
    }
    // Nothing was emptied on the way.
    EXPECT_EQ(get("out"), (std::vector<uint8_t>{4, 5, 6}));
}

// The directory of a missing input is looked at: when it cannot be seen the
// failure is the directory's, and no new name is asked for.
TEST_F(FileAccess, AMissingInputWhoseDirectoryCannotBeSeenIsPathNotFound) {
    RefusingLayer layer(RefusingLayer::Call::ParentStatus, ENOENT);
    InputFile input(layer);
    EXPECT_EQ(input.open("", "absent", InputMode::Text), ErrorCode::PathNotFound);
    EXPECT_EQ(InputFile().open("", "absent", InputMode::Text), ErrorCode::FileNotFound);
}

// Taken a byte at a time or a block at a time (as the pass takes them), a
// file gives the same bytes and stops at the same end, in either mode.
TEST_F(FileAccess, ReadingByteByByteAndByBlocksAgree) {
    std::vector<uint8_t> big(InputFile::kBlock + 300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 7) % 26);  // no 1A
    big[InputFile::kBlock + 100] = 0x1A;
    const std::vector<std::vector<uint8_t>> inputs{{}, {0x1A, 1}, {0x41, 0x1A, 0x42}, {0x0D, 0x0A, 0x00, 0xFF}, big};
    for (const InputMode mode : {InputMode::Text, InputMode::Binary}) {
        for (const auto& bytes : inputs) {
            SCOPED_TRACE(testing::Message() << bytes.size() << " bytes, " << (mode == InputMode::Text ? "text" : "binary"));
            put("in", bytes);
            InputFile blocks;
            ASSERT_EQ(blocks.open("", "in", mode), ErrorCode::None);
            const std::vector<uint8_t> byBlocks = readAll(blocks);
            InputFile single;
            ASSERT_EQ(single.open("", "in", mode), ErrorCode::None);
            std::vector<uint8_t> byBytes;
            for (;;) {
                ASSERT_EQ(single.fill(), ErrorCode::None);
                if (single.atEnd()) break;
                byBytes.push_back(takeOne(single));
            }
            EXPECT_EQ(byBytes, byBlocks);
            const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0x1A});
            EXPECT_EQ(byBlocks, mode == InputMode::Text ? std::vector<uint8_t>(bytes.begin(), end) : bytes);
        }
    }
}

// Written a byte at a time or in blocks (as the pass writes them), the
// file is the same, whatever the block sizes.
TEST_F(FileAccess, WritingByteByByteAndByBlocksAgree) {
    std::mt19937 random(11);
    std::vector<uint8_t> data(2 * OutputFile::kBlock + 99);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    {
        OutputFile single;
        ASSERT_EQ(single.open("", "single", nullptr), ErrorCode::None);
        for (uint8_t b : data) ASSERT_EQ(writeOne(single, b), ErrorCode::None);
        ASSERT_EQ(single.close(), ErrorCode::None);
    }
    for (size_t piece : {size_t{1}, size_t{777}, OutputFile::kBlock, data.size()}) {
        SCOPED_TRACE(piece);
        OutputFile blocks;
        ASSERT_EQ(blocks.open("", "blocks", nullptr), ErrorCode::None);
        for (size_t done = 0; done < data.size(); done += piece) {
            const size_t length = std::min(piece, data.size() - done);
            const Sent sent = blocks.write({data.data() + done, length});
            ASSERT_EQ(sent.code, ErrorCode::None);
            ASSERT_EQ(sent.count, length);
        }
        ASSERT_EQ(blocks.close(), ErrorCode::None);
        EXPECT_EQ(get("blocks"), get("single"));
    }
    EXPECT_EQ(get("single"), data);
}


// What the console does when a signal that ends the program cut a call short.
struct Ended {};

// A host whose first call of one kind is cut short by a signal (EINTR), and
// that counts the interruptions it was told of and the descriptors it hands
// out and gets back.
class Interrupting : public FaultyDisk {
public:
    enum class Call { Open, SecondOpen, Status, Lock, Empty, SetBlocking };
    Interrupting(Call call, bool signalEnds) : cut_(call), ends_(signalEnds) {}
    int interruptions = 0;

    int open(const char* path, int flags, unsigned mode) override {
        if (cutting(opens_++ == 0 ? Call::Open : Call::SecondOpen)) return -1;
        return FaultyDisk::open(path, flags, mode);
    }
    int status(int fd, FileStatus& info) override { return cutting(Call::Status) ? -1 : FileLayer::status(fd, info); }
    int lock(int fd, bool exclusive) override { return cutting(Call::Lock) ? -1 : FileLayer::lock(fd, exclusive); }
    int empty(int fd) override { return cutting(Call::Empty) ? -1 : FileLayer::empty(fd); }
    int setBlocking(int fd) override { return cutting(Call::SetBlocking) ? -1 : FileLayer::setBlocking(fd); }
    void interrupted() override {
        ++interruptions;
        if (ends_) throw Ended{};
    }

private:
    bool cutting(Call call) {
        if (call != cut_ || done_) return false;
        done_ = true;
        errno = EINTR;
        return true;
    }
    Call cut_;
    bool ends_;
    bool done_ = false;
    int opens_ = 0;
};

// A signal that cuts a call of the open short is never a failure: the call
// is made again, or the signal ends the program, with no descriptor left
// open and nothing emptied.
TEST_F(FileAccess, ACallCutShortByASignalIsMadeAgainOrEndsTheProgramNeverAFailure) {
    using Call = Interrupting::Call;
    struct Case {
        const char* what;
        bool output;
        Call call;
        bool emptiedBeforeIt;  // the existing output's bytes are gone by the time of the call
    };
    for (const Case& c : std::vector<Case>{
             {"input: open", false, Call::Open, false},
             {"input: fstat", false, Call::Status, false},
             {"input: lock", false, Call::Lock, false},
             {"input: back to waiting reads", false, Call::SetBlocking, false},
             {"output: the creating open", true, Call::Open, false},
             {"output: the open of the file that is there", true, Call::SecondOpen, false},
             {"output: fstat", true, Call::Status, false},
             {"output: lock", true, Call::Lock, false},
             {"output: emptying", true, Call::Empty, false},
             {"output: back to waiting writes", true, Call::SetBlocking, true},
         }) {
        for (const bool signalEnds : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (signalEnds ? ", a signal that ends the program" : ", another signal"));
            put("in", {1, 2, 3});
            put("out", {4, 5, 6});
            Interrupting layer(c.call, signalEnds);
            const auto open = [&] {
                if (c.output) {
                    OutputFile output(layer);
                    const Failure failure = output.open("", "out", nullptr);
                    if (failure == ErrorCode::None) {
                        EXPECT_EQ(writeOne(output, 'w'), ErrorCode::None);
                    }
                    return failure;
                }
                InputFile input(layer);
                const Failure failure = input.open("", "in", InputMode::Text);
                if (failure == ErrorCode::None) {
                    EXPECT_EQ(readAll(input), (std::vector<uint8_t>{1, 2, 3}));
                }
                return failure;
            };
            if (signalEnds) {
                EXPECT_THROW(open(), Ended);
                const std::vector<uint8_t> kept{4, 5, 6};
                EXPECT_EQ(get("out"), c.emptiedBeforeIt ? std::vector<uint8_t>() : kept);
            } else {
                EXPECT_EQ(open(), ErrorCode::None);
                const std::vector<uint8_t> written{'w'}, kept{4, 5, 6};
                EXPECT_EQ(get("out"), c.output ? written : kept);
            }
            EXPECT_EQ(layer.interruptions, 1);
            EXPECT_EQ(layer.closed, layer.opened) << "a descriptor was left open";
        }
    }
}

// A host where the other end of a FIFO comes while the open waits for it, or
// the wait is given up (as a break or a signal that ends the program gives
// it up).
class PartnerComes : public FaultyDisk {
public:
    std::function<void()> meanwhile;
    bool givenUp = false;
    int waits = 0;

    int awaitReadable(int fd) override {
        ++waits;
        if (meanwhile) meanwhile();
        if (givenUp) throw Ended{};
        return FileLayer::awaitReadable(fd);
    }
};

// An end of a FIFO this test holds, closed when it goes.
struct FifoEnd {
    int fd = -1;
    explicit FifoEnd(int flags) : fd(::open("fifo", flags | O_NONBLOCK | O_CLOEXEC)) {}
    ~FifoEnd() {
        if (fd >= 0) ::close(fd);
    }
    void write(std::string_view bytes) const { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), std::ssize(bytes)); }
};

// No helper process of an open is left, waiting or unreaped.
::testing::AssertionResult noChildLeft() {
    if (waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a child process is left";
}

// A FIFO as the input: the open waits for a writer only while there is none;
// once one is there the bytes come as from any input, 1A and all, the first
// of them read while the open looked for the writer.
TEST_F(FileAccess, AFifoAsInputWaitsForItsWriterOnlyWhileThereIsNone) {
    const std::string text{'a', 'b', '\x1A', 'c'};
    struct Case {
        const char* what;
        bool writerFirst;
        std::string before;  // written before the open
        InputMode mode;
        std::vector<uint8_t> read;
    };
    for (const Case& c : std::vector<Case>{
             {"no writer: the open waits", false, "", InputMode::Text, {'a', 'b'}},
             {"no writer, binary", false, "", InputMode::Binary, {'a', 'b', 0x1A, 'c'}},
             {"a writer with nothing written yet", true, "", InputMode::Binary, {'a', 'b', 0x1A, 'c'}},
             {"a writer that has written", true, text, InputMode::Text, {'a', 'b'}},
             {"a writer that has written, binary", true, text, InputMode::Binary, {'a', 'b', 0x1A, 'c'}},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkfifo("fifo", 0600), 0);
        PartnerComes layer;
        std::optional<FifoEnd> writer;
        if (c.writerFirst) {
            writer.emplace(O_RDWR);  // a writer, without waiting for a reader
            writer->write(c.before);
        }
        layer.meanwhile = [&] {
            writer.emplace(O_WRONLY);
            writer->write(text);
            writer.reset();
        };
        {
            InputFile input(layer);
            ASSERT_EQ(input.open("", "fifo", c.mode), ErrorCode::None);
            EXPECT_EQ(layer.waits, c.writerFirst ? 0 : 1);
            if (c.before.empty() && writer) writer->write(text);
            writer.reset();  // the writer goes: the input ends after its bytes
            EXPECT_EQ(readAll(input), c.read);
        }
        EXPECT_EQ(layer.closed, layer.opened);
        fs::remove("fifo");
    }
}

// A FIFO as the output: the open waits for a reader only while there is none,
// and the reader gets every byte; the helper that waited is gone.
TEST_F(FileAccess, AFifoAsOutputWaitsForItsReaderOnlyWhileThereIsNone) {
    for (const bool readerFirst : {false, true}) {
        SCOPED_TRACE(readerFirst ? "a reader there first" : "no reader: the open waits");
        ASSERT_EQ(::mkfifo("fifo", 0600), 0);
        PartnerComes layer;
        std::optional<FifoEnd> reader;
        if (readerFirst) reader.emplace(O_RDONLY);
        layer.meanwhile = [&] { reader.emplace(O_RDONLY); };
        {
            OutputFile output(layer);
            ASSERT_EQ(output.open("", "fifo", nullptr), ErrorCode::None);
            EXPECT_EQ(layer.waits, readerFirst ? 0 : 1);
            for (uint8_t b : {uint8_t{'o'}, uint8_t{0x1A}, uint8_t{'k'}}) ASSERT_EQ(writeOne(output, b), ErrorCode::None);
            ASSERT_EQ(output.close(), ErrorCode::None);
        }
        ASSERT_TRUE(reader);
        char got[8];
        EXPECT_EQ(::read(reader->fd, got, sizeof got), 3);
        EXPECT_EQ(std::string(got, 3), "o\x1A"
                                       "k");
        EXPECT_EQ(::read(reader->fd, got, sizeof got), 0) << "the writer is not gone";
        EXPECT_TRUE(noChildLeft());
        EXPECT_EQ(layer.closed, layer.opened);
        fs::remove("fifo");
    }
}

// A wait given up leaves nothing behind: no descriptor, no helper, and the
// FIFO never gets a partner from this program.
TEST_F(FileAccess, AnOpenWhoseWaitForAFifoIsGivenUpLeavesNothingBehind) {
    for (const bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        ASSERT_EQ(::mkfifo("fifo", 0600), 0);
        PartnerComes layer;
        layer.givenUp = true;
        if (output) {
            OutputFile file(layer);
            EXPECT_THROW(file.open("", "fifo", nullptr), Ended);
            EXPECT_FALSE(file.isOpen());
            EXPECT_TRUE(noChildLeft());
            // A reader now finds no writer at all: no hang-up, nothing to read.
            const FifoEnd reader(O_RDONLY);
            pollfd look{reader.fd, POLLIN, 0};
            EXPECT_EQ(::poll(&look, 1, 0), 0);
        } else {
            InputFile file(layer);
            EXPECT_THROW(file.open("", "fifo", InputMode::Text), Ended);
            EXPECT_FALSE(file.isOpen());
            // A writer now finds no reader.
            EXPECT_EQ(::open("fifo", O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
            EXPECT_EQ(errno, ENXIO);
        }
        EXPECT_EQ(layer.waits, 1);
        EXPECT_EQ(layer.closed, layer.opened) << "a descriptor was left open";
        fs::remove("fifo");
    }
}

}  // namespace
}  // namespace kestralin
