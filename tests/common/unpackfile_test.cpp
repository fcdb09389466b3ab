/*
 * Runs Callback_UnpackFile on files in the test's own folder. The extension of the packed name
 * chooses the way: wpk and zpk are compressed, rpk is a plain copy and bsd is a patch to an old
 * file. The name string goes in as the wanted target and comes back as the one used. SetUp writes
 * "plain", Pack turns it into the packed file and Unpack makes the call, which returns 1 on
 * success and 0 on failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/zzip.h"
#include "common/update/unpackfile.h"
#include "tests/common/patchmaker.h"
#include "tests/common/testtable.h"

namespace {

bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

// The long run of x gives the packers something to shrink, and the "end" behind it shows whether
// unpacking went on to the last byte.
const std::string kContent = "the installed file's content, long enough to pack: " + std::string(300, 'x') + "end";

class UnpackFileTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        ASSERT_EQ(mkdir("download", 0700), 0);
        testenv::WriteFile("plain", kContent);
    }
    // Packs "plain" into the packed file of that name.
    void Pack(const std::string& packed) {
        std::string path = packed;
        // The names carry backslashes, as the tested call receives them, but here the file has to
        // be created under a path with slashes.
        for (char& c : path)
            if (c == '\\') c = '/';
        // Only the text after the last dot counts, so "games.xrs.wpk" is a wpk.
        const std::string ext = path.substr(path.rfind('.') + 1);
        if (ext == "wpk" || ext == "WPK") {
            CZZip zip;
            // A failing ASSERT returns from Pack alone, and the calling test runs on.
            ASSERT_EQ(zip.CompressFile("plain", path.c_str()), 1);
        } else if (ext == "zpk") {
            LZSS lzss;
            ASSERT_TRUE(lzss.Compress("plain", path));
        } else {
            // Any other extension gets the content unpacked, which is what an rpk holds.
            testenv::WriteFile(path, kContent);
        }
    }
    long Unpack(const std::string& packed, std::string& name, const char* oldName = nullptr) {
        // Local copies, so that a callback that writes into its char arguments can't change the
        // caller's strings.
        std::string dir = Dir(), file = packed;
        return Callback_UnpackFile(&dir[0], &dir[0], &file[0], name, oldName);
    }
};

TEST_F(UnpackFileTest, EachPackedFormUnpacksToItsTarget) {
    struct Case {
        const char* packed;
        // Empty asks for the packed name without its last extension, which stays in download. A
        // given name counts from the base folder: "db.dll_" lands beside download, not in it.
        const char* unpackedName;
        const char* wantedName;  // unpackedName afterwards
        const char* target;      // the file written
    } cases[] = {
        {"download\\games.xrs.wpk", "", "download\\games.xrs", "download/games.xrs"},
        {"download\\db.dll.wpk", "db.dll_", "db.dll_", "db.dll_"},
        {"download\\big.dat.WPK", "", "download\\big.dat", "download/big.dat"},
        {"download\\xml.dll.zpk", "", "download\\xml.dll", "download/xml.dll"},
        {"download\\raw.txt.rpk", "raw.txt", "raw.txt", "raw.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        Pack(c.packed);
        std::string name = c.unpackedName;
        EXPECT_EQ(Unpack(c.packed, name), 1);
        EXPECT_EQ(name, c.wantedName);
        EXPECT_TRUE(testenv::ReadFile(c.target) == kContent);
    }
    EXPECT_TRUE(Logged("Callback_UnpackFile start file: download\\db.dll.wpk"));
    EXPECT_TRUE(Logged("Callback_Unpackfile: file has unpacked name db.dll_"));
    EXPECT_TRUE(Logged("Callback_UnpackFile ends"));
}

TEST_F(UnpackFileTest, DeltaPatchAppliesToTheOldFile) {
    testenv::WriteFile("app.bin", "abcdef");
    // The patch adds 1 to each of the 6 old bytes, which turns "abcdef" into "bcdefg", and then
    // appends the 2 extra bytes "gh". That makes the 8 bytes of "bcdefggh".
    testenv::WriteFile("download/app.bin.bsd", patchmaker::Make({{6, 2, 0}}, std::string(6, '\1'), "gh", 8));
    std::string name = "app.bin_";
    ASSERT_EQ(Unpack("download\\app.bin.bsd", name, "app.bin"), 1);
    EXPECT_EQ(name, "app.bin_");
    EXPECT_EQ(testenv::ReadFile("app.bin_"), "bcdefggh");

    // A missing old file fails both tries and creates nothing.
    name = "other_";
    // The same patch worked a moment ago, so the missing old file is the sole reason for the
    // failure.
    EXPECT_EQ(Unpack("download\\app.bin.bsd", name, "missing.bin"), 0);
    EXPECT_EQ(name, "other_");
    EXPECT_FALSE(Exists("missing.bin"));
    EXPECT_FALSE(Exists("other_"));
    EXPECT_TRUE(Logged("bspatch: second try: patching missing.bin\n    with download\\app.bin.bsd\n    to other_"));
    EXPECT_TRUE(Logged("bspatch failed: missing.bin\n    patching missing.bin"));

    // Without an old name there is nothing to patch, and the call fails although the patch itself
    // is readable.
    EXPECT_EQ(Unpack("download\\app.bin.bsd", name), 0);
    EXPECT_TRUE(Logged("No old name specified for bsdiff patch"));
}

TEST_F(UnpackFileTest, FailuresLeaveTheNameAndLogWhy) {
    struct Case {
        const char* packed;
        const char* logged;  // null: no message
    } cases[] = {
        {"download\\setup.exe", "Callback_UnpackFile: Invalid file extension"},
        {"download\\missing.wpk", nullptr},
        {"download\\missing.zpk", nullptr},
        {"download\\noext", "Callback_UnpackFile: Unable to find file extension (fullname)"},
        {"download\\dot.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        std::string name;
        EXPECT_EQ(Unpack(c.packed, name), 0);
        // For missing.wpk the target would have been "download\missing". A failed call must not
        // hand that name back, or the caller could take it for a written file.
        EXPECT_EQ(name, "");
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
    // A failed copy gives the copy's result.
    std::string name = "x";
    EXPECT_EQ(Unpack("download\\missing.rpk", name), 0);
    EXPECT_EQ(name, "x");
}

TEST_F(UnpackFileTest, NamesThatLeaveTheirFolderAreRefused) {
    // The names are relative to "inner"; "plain" lies beside it.
    ASSERT_EQ(mkdir("inner", 0700), 0);
    // A good packed file, so that the cases with ok.rpk can fail for no other reason than their
    // target name.
    Pack("inner/ok.rpk");
    struct Case {
        // Both kinds of slash separate folders, and a path may not start at the root or with a
        // drive. The steps are followed through: "download\..\..\plain.rpk" goes one level in and
        // two out.
        const char* packed;
        const char* unpackedName;
        const char* oldName;
    } cases[] = {
        {"..\\plain.rpk", "", nullptr},
        {"../plain.rpk", "", nullptr},
        {"/etc/passwd.rpk", "", nullptr},
        {"c:\\plain.rpk", "", nullptr},
        {"download\\..\\..\\plain.rpk", "", nullptr},
        {"ok.rpk", "..\\escaped", nullptr},
        {"ok.rpk", "sub/../../escaped", nullptr},
        {"ok.bsd", "new", "../plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        std::string name = c.unpackedName;
        // With inner as the base, "../plain" names a file that really exists, so its refusal is
        // not just a failed open.
        std::string dir = Dir() + "/inner", file = c.packed;
        EXPECT_EQ(Callback_UnpackFile(&dir[0], &dir[0], &file[0], name, c.oldName), 0);
        EXPECT_EQ(name, c.unpackedName);
    }
    // Both escaping targets, "..\escaped" and "sub/../../escaped", would end up here, next to
    // inner.
    EXPECT_FALSE(Exists("escaped"));
    EXPECT_TRUE(Logged("Callback_UnpackFile: Unsafe file name ..\\plain.rpk"));
    EXPECT_TRUE(Logged("Callback_UnpackFile: Unsafe file name sub/../../escaped"));
    // ok.bsd was never created, so this line shows that the old name stopped the call and not the
    // missing patch.
    EXPECT_TRUE(Logged("Callback_UnpackFile: Unsafe file name ../plain"));
}

}  // namespace
