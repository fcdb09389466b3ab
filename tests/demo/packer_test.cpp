// The packer's releases read back through the client's own code: the server
// map and the bootstrap's lists through the module-list reader, every packed
// file through the unpacker, every module archive through the archive
// reader, the packed map through LZSS, and a delta patch made by Debian's
// bsdiff through the client's bspatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/formats/ndrx.h"
#include "common/update/bspatch.h"
#include "common/update/modstatusfile.h"
#include "common/update/modulehandler.h"
#include "common/update/unpackfile.h"
#include "demo/packer/release.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using testenv::Crc32;
using testenv::ReadFile;
using testenv::WriteFile;

// Bytes that pack to something smaller, but not to nothing.
std::string Content(size_t size, unsigned seed) {
    // The number in each line moves with the length so far, so neighbouring lines differ while the
    // words around it repeat. With seed 1 the first line says 7919 and is 22 bytes long, so the
    // second says 7919 + 22 = 7941.
    std::string text;
    while (text.size() < size) text += "line " + std::to_string(seed * 7919 + text.size() % 977) + " of the file\n";
    // The last line usually runs past the size, and the cut makes the length exact, which the size
    // checks rely on.
    return text.substr(0, size);
}

// A File line gives a root, a path under it and, where it differs, the installed name:
// build/casinohost is installed as casino. Folder takes in the files of a folder under their paths
// below the root. In the bootstrap part, a Module line gives the module's status and then the
// files to hold; with no files named, as for Lang_en, the module's file comes along. Source swaps
// the file that a bootstrap copy is taken from.
const char kSpec[] =
    "; a small casino\n"
    "{ = module, Main\n"
    " Description = \"The casino\"\n"
    " MustDownload = TRUE\n"
    " File = build, libfoo.so\n"
    " File = build, casinohost, casino\n"
    " Held = casino\n"
    " Folder = kit, xrs\n"
    "}\n"
    "{ = module, Lang_en\n"
    " Description = English\n"
    " Classname = Language\n"
    " MustDownload = FALSE\n"
    " Pack = zpk\n"
    " Folder = kit, language/_en\n"
    "}\n"
    "{ = module, Chromium\n"
    " Description = Browser\n"
    " MustDownload = FALSE\n"
    "}\n"
    "{ = bootstrap\n"
    " Module = Lang_en, 1\n"
    " Module = Main, 2, libfoo.so, xrs/b.xrs\n"
    " Source = xrs/b.xrs, kit, old/b.xrs\n"
    "}\n";

// Lays out two source roots, build and kit, and a description naming them, all by relative paths.
// Each test packs from these into www/filemap/<release> and reads the result back.
class PackerTest : public FoundationTest {
protected:
    // The base class is set up first, and logging goes on before anything is packed, because
    // several assertions print logs/log.txt when they fail.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        fs::create_directories("build");
        WriteFile("build/libfoo.so", Content(70000, 1));
        WriteFile("build/casinohost", Content(40000, 2));
        fs::create_directories("kit/xrs");
        fs::create_directories("kit/language/_en/xrs");
        WriteFile("kit/xrs/b.xrs", Content(900, 3));
        // An empty file is part of the release on purpose: it has to survive packing, listing and
        // unpacking with a size of 0 like the others.
        WriteFile("kit/xrs/a.xrs", "");
        fs::create_directories("kit/old");
        // This lies outside kit/xrs, so Main's Folder line does not pick it up. It reaches the
        // bootstrap through the Source line alone.
        WriteFile("kit/old/b.xrs", "the older form");
        WriteFile("kit/language/_en/xrs/strings.xrs", Content(5000, 4));
        WriteFile("spec.lst", kSpec);
        roots = {{"build", "build"}, {"kit", "kit"}};
    }

    // Releases share one mirror folder and differ by name, so r1 and r2 can lie side by side and
    // the second can be patched from the first. The bootstrap, the previous release and the
    // patches stay unset until a test asks for them.
    packer::PackOptions Options(const std::string& release) {
        packer::PackOptions options;
        options.site = "https://127.0.0.1:8443";
        options.release = release;
        options.mirror = "www";
        return options;
    }
    // Reads the description afresh at each call, so a source file changed between two calls goes
    // into the second release with its new bytes. It returns void because gtest's ASSERT macros
    // need that.
    void Pack(const packer::PackOptions& options) {
        packer::ReleaseSpec spec;
        std::string error;
        ASSERT_TRUE(packer::ReadReleaseSpec("spec.lst", roots, spec, error)) << error;
        ASSERT_TRUE(packer::PackRelease(spec, options, error)) << error;
    }
    static void ReadList(const std::string& path, CFVModuleHandler& list) {
        CNDRX container;
        ASSERT_EQ(container.Load(path.c_str()), 1) << path;
        ASSERT_EQ(list.ReadModuleList(container, 1, 1), 1) << ReadFile("logs/log.txt");
    }
    // Installed name -> source file of the fixture.
    std::map<std::string, std::string> Sources() const {
        // Names are looked up with at(), which throws for a name that is not here, so a file
        // listed by the packer without a source in this table fails the test.
        return {{"libfoo.so", "build/libfoo.so"},
                {"casino", "build/casinohost"},
                {"xrs/a.xrs", "kit/xrs/a.xrs"},
                {"xrs/b.xrs", "kit/xrs/b.xrs"},
                {"language/_en/xrs/strings.xrs", "kit/language/_en/xrs/strings.xrs"}};
    }

    std::map<std::string, std::string> roots;
};

TEST_F(PackerTest, AReleaseReadsBackThroughTheClientsOwnCode) {
    packer::PackOptions options = Options("r1");
    // Naming a bootstrap folder makes the same packing run write boot as well, which the last part
    // of this test reads.
    options.bootstrap = "boot";
    Pack(options);
    const std::string folder = "www/filemap/r1";

    CFVModuleHandler list;
    ReadList(folder + "/srvmap.lst", list);
    ASSERT_EQ(list.CheckConsistency(), 1);
    const std::map<std::string, std::string> sources = Sources();
    std::vector<std::string> modules, files;
    // The reader works as a cursor: First and Next move it, Exists tells whether it stands on an
    // entry, and Fetch loads that entry for the getters. The getters therefore come after Fetch,
    // here and in the loop over the module's files.
    for (long more = list.FirstNormalModule(); more && list.ExistsNormalModule(); more = list.NextNormalModule()) {
        list.FetchNormalModule();
        const std::string module = list.CurrModule_GetName();
        modules.push_back(module);
        EXPECT_EQ(list.CurrModule_GetForceDownload(), module == "Main" ? 1 : 0);
        // Main has no Pack line and gets wpk; Lang_en asks for zpk. The ending applies to the
        // module's single files and to its archive alike.
        const std::string pack = module == "Lang_en" ? ".zpk" : ".wpk";
        for (long file = list.NormalFile_First(); file && list.NormalFile_Exists(); file = list.NormalFile_Next()) {
            list.NormalFile_Fetch();
            const std::string name = list.NormalFile_GetNormalName();
            files.push_back(name);
            SCOPED_TRACE(name);
            const std::string original = ReadFile(sources.at(name));
            // The map carries two pairs of checksum and size for a file: this one for the bytes as
            // installed, the later one for the packed file as downloaded.
            EXPECT_EQ(list.NormalFile_GetNormalCRC(), Crc32(original));
            EXPECT_EQ(list.NormalFile_GetNormalFileSize(), original.size());
            const std::string packedName = list.NormalFile_GetPackedName();
            EXPECT_EQ(packedName, name + pack);
            const std::string packed = ReadFile(folder + "/" + packedName);
            EXPECT_EQ(list.NormalFile_GetPackedCRC(), Crc32(packed));
            EXPECT_EQ(list.NormalFile_GetPackedFileSize(), packed.size());
            // Unpacked as the downloader does, into a folder of its own.
            fs::create_directories(fs::path("unpacked/" + name).parent_path());
            // The unpacker takes plain char pointers, so the arguments live in strings that can be
            // written to. The unpacked name starts out empty and comes back as the name stored
            // with the file; with nullptr as the last argument there is no older file to patch.
            std::string src = folder, dst = "unpacked", packedFile = packedName, unpackedName;
            ASSERT_EQ(Callback_UnpackFile(src.data(), dst.data(), packedFile.data(), unpackedName, nullptr), 1);
            EXPECT_EQ(unpackedName, name);
            EXPECT_EQ(ReadFile("unpacked/" + name), original);
        }
        // The module's archive, as a first installation extracts it.
        const std::string archive = list.CurrModule_GetPackedFileName();
        // Chromium lists no files, so it has no archive and nothing to extract, but it still has
        // to appear among the modules.
        if (module == "Chromium") {
            EXPECT_EQ(archive, "");
            continue;
        }
        EXPECT_EQ(archive, "modules/" + module + pack);
        const std::string bytes = ReadFile(folder + "/" + archive);
        EXPECT_EQ(list.CurrModule_GetPackedFileSize(), static_cast<long>(bytes.size()));
        EXPECT_EQ(list.CurrModule_GetPackedFileCRC(), Crc32(bytes));
        CArchive reader;
        const std::string target = "extracted-" + module;
        fs::create_directories(target);
        ASSERT_EQ(reader.ExtractArchive((folder + "/" + archive).c_str(), target.c_str(), 0, 0, 1), 1);
        // Each archive holds only its own module's files, so the loop compares those that turned
        // up. That both archives really delivered something is checked after the module loop.
        for (const auto& source : sources) {
            if (fs::exists(target + "/" + source.first)) {
                EXPECT_EQ(ReadFile(target + "/" + source.first), ReadFile(source.second));
            }
        }
    }
    // Modules keep the order of the description. Within Main the files named singly come first and
    // the folder's follow, a.xrs before b.xrs.
    EXPECT_EQ(modules, (std::vector<std::string>{"Main", "Lang_en", "Chromium"}));
    EXPECT_EQ(files, (std::vector<std::string>{"libfoo.so", "casino", "xrs/a.xrs", "xrs/b.xrs",
                                               "language/_en/xrs/strings.xrs"}));
    EXPECT_TRUE(fs::exists("extracted-Main/xrs/b.xrs") && fs::exists("extracted-Lang_en/language/_en/xrs/strings.xrs"));

    // The held program is unpacked under its pending name; the site and the
    // release's folder on it.
    ASSERT_TRUE(list.FirstRestartFile() && list.FetchRestartFile());
    EXPECT_EQ(std::string(list.RestartFile_GetFileName()) + " " + list.RestartFile_GetUnpackName(), "casino casino_");
    EXPECT_EQ(list.RestartFile_GetFullRestartFlag(), 1);
    ASSERT_TRUE(list.FirstFtpSite() && list.FetchFtpSite());
    EXPECT_EQ(std::string(list.FtpSite_GetSiteName()) + list.FtpSite_GetSubDir(), "https://127.0.0.1:8443/filemap/r1/");
    EXPECT_EQ(std::string(list.FtpSite_GetLoginName()) + list.FtpSite_GetPassword(), "");
    EXPECT_EQ(list.FtpSite_GetConnectTimeout(), -1);
    const std::string map = ReadFile(folder + "/srvmap.lst");
    EXPECT_NE(map.find("restartfile = casino, casino_, TRUE"), std::string::npos) << map;

    // The packed map expands to the map, byte for byte.
    const std::string packedMap = ReadFile(folder + "/" + packer::kPackedMapName);
    LZSS coder;
    unsigned long size = 0;
    // The first call has no output buffer and only yields the expanded size. The string is then
    // made that long, and the second call fills it.
    coder.ExpandBuffer(reinterpret_cast<const unsigned char*>(packedMap.data()), packedMap.size(), nullptr, size, true);
    std::string expanded(size, '\0');
    ASSERT_TRUE(coder.ExpandBuffer(reinterpret_cast<const unsigned char*>(packedMap.data()), packedMap.size(),
                                   reinterpret_cast<unsigned char*>(expanded.data()), size, true));
    EXPECT_EQ(expanded, map);

    // Pointed at another site, the release keeps its files and lists.
    options.site = "https://127.0.0.1:9443";
    std::string error;
    ASSERT_TRUE(packer::SetReleaseSite(options, error)) << error;
    // A second reader is used so that the first still holds the old map for the comparison of file
    // counts.
    CFVModuleHandler moved;
    ReadList(folder + "/srvmap.lst", moved);
    ASSERT_TRUE(moved.FirstFtpSite() && moved.FetchFtpSite());
    EXPECT_EQ(std::string(moved.FtpSite_GetSiteName()) + moved.FtpSite_GetSubDir(), "https://127.0.0.1:9443/filemap/r1/");
    // The new site takes the place of the old one; it is not added as a second.
    EXPECT_FALSE(moved.NextFtpSite() && moved.ExistsFtpSite());
    EXPECT_EQ(moved.GetNumNormalFiles(), list.GetNumNormalFiles());
    const std::string movedMap = ReadFile(folder + "/srvmap.lst");
    // All the text ahead of the site section must be the same byte for byte, so modules, checksums
    // and sizes are untouched by the move.
    EXPECT_EQ(movedMap.substr(0, movedMap.find("{ = FileFtps")), map.substr(0, map.find("{ = FileFtps")));
    // The packed map holds the site too, so it has to be written again along with the plain one.
    EXPECT_NE(ReadFile(folder + "/" + packer::kPackedMapName), packedMap);

    // The bootstrap: what it holds, listed as installed, with its statuses.
    CFVModuleHandler local;
    ReadList("boot/filemap.lst", local);
    ASSERT_EQ(local.FindModule("Main"), 1);
    ASSERT_EQ(local.FindFile("libfoo.so"), 1);
    // Main's Module line in the bootstrap names two files and casino is not one of them. The
    // failed search must leave libfoo.so as the current file, since the checksum read next is
    // still expected to be its own.
    EXPECT_EQ(local.FindFile("casino"), 0);
    EXPECT_EQ(local.NormalFile_GetNormalCRC(), Crc32(ReadFile("build/libfoo.so")));
    EXPECT_EQ(ReadFile("boot/libfoo.so"), ReadFile("build/libfoo.so"));
    EXPECT_EQ(ReadFile("boot/language/_en/xrs/strings.xrs"), ReadFile("kit/language/_en/xrs/strings.xrs"));
    EXPECT_FALSE(fs::exists("boot/casino"));
    // The bootstrap's older copy of a file, listed as it is.
    EXPECT_EQ(ReadFile("boot/xrs/b.xrs"), "the older form");
    ASSERT_EQ(local.FindFile("xrs/b.xrs"), 1);
    EXPECT_EQ(local.NormalFile_GetNormalCRC(), Crc32("the older form"));
    // "the older form" is 14 bytes long, while the release's own xrs/b.xrs has 900, so the list
    // describes the copy in the bootstrap and not the released file.
    EXPECT_EQ(local.NormalFile_GetNormalFileSize(), 14u);
    ModStatusTable statuses;
    ASSERT_TRUE(ReadModStatusFile("boot/modstatus.lst", statuses));
    // The statuses are the second values of the bootstrap's Module lines.
    EXPECT_EQ(statuses, (ModStatusTable{{"Lang_en", 1}, {"Main", 2}}));
}

TEST_F(PackerTest, ADeltaPatchOfBsdiffTurnsReleaseOneIntoReleaseTwo) {
    ASSERT_TRUE(testenv::HaveTool("bsdiff")) << "bsdiff is missing (scripts/install-deps installs it)";
    // Release 1 has to be packed before the source is overwritten below, because the patch is made
    // against what www/filemap/r1 holds.
    Pack(Options("r1"));
    const std::string release1 = ReadFile("build/casinohost");
    std::string release2 = release1;
    // The replacement is 12 bytes for 12, so what follows keeps its offset; the tail then adds 10
    // bytes, 40000 becoming 40010. The patch thus has to deal with changed bytes as well as a
    // longer file.
    release2.replace(1000, 12, "release two!");
    release2 += "and a tail";
    WriteFile("build/casinohost", release2);
    packer::PackOptions options = Options("r2");
    options.previous = "www/filemap/r1";
    // Patches are asked for by installed name, casino, not by the source's name casinohost.
    options.patches = {"casino"};
    Pack(options);

    CFVModuleHandler list;
    ReadList("www/filemap/r2/srvmap.lst", list);
    ASSERT_TRUE(list.FirstPatchFile() && list.FetchPatchFile());
    EXPECT_EQ(list.PatchFile_GetPatchFileType(), PATCHFILE_BSDIFF40);
    EXPECT_EQ(std::string(list.PatchFile_GetSrcFileName()), "casino");
    EXPECT_EQ(list.PatchFile_GetSrcCRC(), Crc32(release1));
    // md5sum gives a digest made apart from the project's own code. Its output starts with 32 hex
    // digits, and the rest of the line is cut off.
    const testenv::ToolResult md5 = testenv::RunTool({"md5sum"}, release1);
    EXPECT_EQ(std::string(list.PatchFile_GetSrcMD5Hex()), md5.out.substr(0, 32));
    const std::string patchName = list.PatchFile_GetPatchFileName();
    const std::string patch = ReadFile("www/filemap/r2/" + patchName);
    EXPECT_EQ(patch.substr(0, 8), "BSDIFF40");
    EXPECT_EQ(list.PatchFile_GetPatchCRC(), Crc32(patch));
    EXPECT_EQ(list.PatchFile_GetPatchSize(), patch.size());

    // An installation of release 1 finds the patch for its file and turns
    // it into release 2's bytes, as the downloader does.
    WriteFile("casino", release1);
    SFVersionDownloadItem item;
    item.SetNormalFileName("casino");
    int found = 0;
    // A patch fits one exact older file, so the search goes by name and by the checksum of the
    // installed bytes. The return value and found are separate results, and both must be 1 before
    // the item's names are used.
    ASSERT_EQ(list.FindDeltaPatch("casino", Crc32(release1), &item, found), 1);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(std::string(item.GetRemotePackedFileName()), patchName);
    fs::create_directories("download");
    fs::copy_file("www/filemap/r2/" + patchName, std::string("download/") + patchName);
    // Here the unpacked name is given beforehand, so the result goes to casino_ while casino, the
    // last argument, is read as the old file. The patch has to be in the download folder by then.
    std::string here = ".", packedFile = item.GetDestinationPackedFileName(), unpackedName = "casino_";
    ASSERT_EQ(Callback_UnpackFile(here.data(), here.data(), packedFile.data(), unpackedName, "casino"), 1)
        << ReadFile("logs/log.txt");
    EXPECT_EQ(ReadFile("casino_"), release2);
    // The whole packed file of release 2 is there too.
    ASSERT_EQ(list.FindModule("Main"), 1);
    // An installation whose file has some other checksum has no patch to use and needs this entry.
    ASSERT_EQ(list.FindFile("casino"), 1);
    EXPECT_EQ(list.NormalFile_GetNormalCRC(), Crc32(release2));
}

// Covers both stages of refusal: most descriptions fail while being read, whereas a source file
// that does not exist is noticed only when its bytes are needed for packing.
TEST_F(PackerTest, ABadDescriptionOrAMissingFileIsRefusedWithItsReason) {
    const struct {
        const char* item;     // added to the module Main
        const char* reason;   // part of the error
        bool whenPacking;     // read fine, refused when packing
    } cases[] = {
        {"File = nowhere, x", "no root named \"nowhere\"", false},
        {"File = kit, xrs/a.xrs, ../escape", "leaves the installation", false},
        {"File = kit, xrs/a.xrs, /etc/passwd", "leaves the installation", false},
        {"Held = xrs/missing.xrs", "is none of its files", false},
        {"Pack = rar", "not wpk or zpk", false},
        {"File = kit, xrs/missing.xrs", "cannot read kit/xrs/missing.xrs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::string text = kSpec;
        // The line goes in just before Main's Held line, so it belongs to Main. The text starts
        // from kSpec each time, so one case does not carry over into the next.
        text.insert(text.find(" Held = casino"), std::string(" ") + c.item + "\n");
        WriteFile("spec.lst", text);
        packer::ReleaseSpec spec;
        std::string error;
        const bool read = packer::ReadReleaseSpec("spec.lst", roots, spec, error);
        EXPECT_EQ(read, c.whenPacking);
        if (read) {
            EXPECT_FALSE(packer::PackRelease(spec, Options("bad"), error));
        }
        // Both calls write to the same error string, so this check serves whichever of the two
        // refused.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A delta patch without the previous release.
    WriteFile("spec.lst", kSpec);
    packer::ReleaseSpec spec;
    std::string error;
    ASSERT_TRUE(packer::ReadReleaseSpec("spec.lst", roots, spec, error));
    packer::PackOptions options = Options("r3");
    // Reading succeeds because patches are an option of packing and not part of the description.
    // With previous left unset, PackRelease has no older file to compare with and must refuse.
    options.patches = {"casino"};
    EXPECT_FALSE(packer::PackRelease(spec, options, error));
    EXPECT_NE(error.find("needs the previous release"), std::string::npos) << error;
}

}  // namespace
