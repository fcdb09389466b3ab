/*
 * Checks CFVModuleHandler, which holds a module list with its files, restart files, FTP sites and
 * delta patches. Text is imported into a CNDRX container, ReadModuleList fills the handler from
 * it, and the tests query the handler or have WriteModuleList export it to a fresh container for
 * comparison. Queries work through cursors: a Find, or a First or Next followed by a Fetch,
 * selects the entry that the getters then read. One handler serves a whole test, and a new read
 * replaces what it held.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "common/update/modulehandler.h"
#include "tests/common/testtable.h"
#include "tests/support/tool.h"

namespace {

// A File line is six pairs of a flag and a value: name, CRC and size of the unpacked file, then
// the same for the packed one. Here xml.dll has CRC 678932189 and 188416 bytes, its packed form
// CRC 4200735401 and 74308 bytes. That last CRC is above 2^31, so it has to be kept unsigned.
const char* const kExample =
    "{ = module, Installer\n"
    "\tDescription = \"Main module! Must be installed for the system to function!\"\n"
    "\tClassname = Installer\n"
    "\tMode = Normal\n"
    "\tMustDownload = TRUE\n"
    "\n"
    "\tFile = TRUE, xml.dll, TRUE, 678932189, TRUE, 188416, TRUE, xml.dll.wpk, TRUE, 4200735401, TRUE, 74308\n"
    "}\n"
    "restartfile = db.dll, db.dll_, TRUE\n"
    "restartfile = xrs/config_common_main.xrs, \"\", TRUE\n"
    "{ = FileFtps\n"
    "}\n"
    "{ = Delta\n"
    "}\n";

// The example as the container exports it: one blank per level of indentation.
const char* const kExampleWritten =
    " \n"
    "{ = module, Installer\n"
    " Description = \"Main module! Must be installed for the system to function!\"\n"
    " Classname = Installer\n"
    " Mode = Normal\n"
    " MustDownload = TRUE\n"
    "  \n"
    " File = TRUE, xml.dll, TRUE, 678932189, TRUE, 188416, TRUE, xml.dll.wpk, TRUE, 4200735401, TRUE, 74308\n"
    "}\n"
    "restartfile = db.dll, db.dll_, TRUE\n"
    "restartfile = xrs/config_common_main.xrs, \"\", TRUE\n"
    "{ = FileFtps\n"
    "}\n"
    "{ = Delta\n"
    "}\n";

// The handler is a member, so a test can read, change and write the same list in steps, and can
// see whether a failed call left anything behind.
class ModuleListTest : public CommonTest {
protected:
    // Text that does not parse fails the test here, so a result of 0 comes from the rules of
    // ReadModuleList and not from the import. A full of 0 selects the short form; wpk then chooses
    // the ending of derived packed names.
    long Read(const std::string& text, long full = 1, int wpk = 1) {
        CNDRX c;
        EXPECT_TRUE(c.Import(text.c_str()));
        return handler.ReadModuleList(c, full, wpk);
    }
    // The container is new for each call, so the text holds just what this export wrote.
    std::string Write(long full = 1) {
        CNDRX c;
        EXPECT_EQ(handler.WriteModuleList(c, full), 1);
        return Text(c);
    }
    CFVModuleHandler handler;
};

TEST_F(ModuleListTest, ExampleReadsAndWritesBack) {
    ASSERT_EQ(Read(kExample), 1);
    EXPECT_EQ(handler.GetNumModules(), 1);
    EXPECT_EQ(handler.GetNumNormalFiles(), 1);
    // Module and file names are found in any case, and the hit becomes the current entry for the
    // getters below. The module has no PackedFile line, so its packed size is 0.
    ASSERT_TRUE(handler.FindModule("INSTALLER"));
    EXPECT_STREQ(handler.CurrModule_GetClassName(), "Installer");
    EXPECT_EQ(handler.CurrModule_GetMode(), 1);
    EXPECT_EQ(handler.CurrModule_GetForceDownload(), 1);
    EXPECT_EQ(handler.CurrModule_GetPackedFileSize(), 0);
    ASSERT_TRUE(handler.FindFile("XML.DLL"));
    EXPECT_EQ(handler.NormalFile_GetNormalCRC(), 678932189ul);
    EXPECT_EQ(handler.NormalFile_GetPackedCRC(), 4200735401ul);
    EXPECT_EQ(handler.NormalFile_GetPackedFileSize(), 74308ul);
    std::string unpack;
    long full = 0;
    ASSERT_TRUE(handler.DoRestartFileExists("xrs/config_common_main.xrs", unpack, full));
    EXPECT_EQ(unpack, "");
    EXPECT_EQ(full, 1);
    // Restart files, unlike modules and files, are compared with their case: the list has db.dll,
    // so DB.DLL is not found.
    EXPECT_FALSE(handler.DoRestartFileExists("DB.DLL", unpack, full));

    // The queries above moved the cursors and the current entries; the export must still start at
    // the beginning and give the whole list.
    EXPECT_EQ(Write(), kExampleWritten);
}

// A module chunk with the required items and the given extra lines.
std::string Module(const std::string& name, const std::string& mode, const std::string& extra,
                   const std::string& must = "TRUE") {
    // The items stand in the order the reader demands: Description, Classname, Mode, MustDownload.
    // Swapping two of them makes a later one "not found", which ReadFailures uses. The closing
    // brace follows extra directly, so extra has to be empty or end with a newline.
    return "{ = module, " + name + "\nDescription = d\nClassname = c\nMode = " + mode + "\nMustDownload = " + must +
           "\n" + extra + "}\n";
}

// The values 1, 2, 3 and 4 are CRC, size, packed CRC and packed size, all different so that a
// mixed-up field shows in the written text.
std::string FullFile(const std::string& name) {
    return "File = TRUE, " + name + ", TRUE, 1, TRUE, 2, TRUE, " + name + ".wpk, TRUE, 3, TRUE, 4\n";
}

TEST_F(ModuleListTest, WordsInAnyCaseAndWrittenBackCanonical) {
    // The two modules need each other: an IndFile must exist in an indirect module, and a file in
    // an indirect module must be used by some IndFile. Without either line the read would fail.
    // The ftp line stops after the folder, so both time-outs become -1.
    const std::string text = Module("Game", "nOrMaL", "IndFile = shared.dll\n", "1") +
                             Module("Pool", "indirect", FullFile("shared.dll"), "false") +
                             "{ = FileFtps\nftp = http://mirror, \"\", \"\", /filemap/r1/\n}\n";
    ASSERT_EQ(Read(text), 1);
    EXPECT_EQ(handler.GetNumIndirectFiles(), 1);
    EXPECT_EQ(Write(),
              " \n{ = module, Game\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = TRUE\n  \n"
              " IndFile = shared.dll\n}\n"
              " \n{ = module, Pool\n Description = d\n Classname = c\n Mode = Indirect\n MustDownload = FALSE\n  \n"
              " File = TRUE, shared.dll, TRUE, 1, TRUE, 2, TRUE, shared.dll.wpk, TRUE, 3, TRUE, 4\n}\n"
              "{ = FileFtps\n ftp = http://mirror, \"\", \"\", /filemap/r1/, -1, -1\n}\n{ = Delta\n}\n");
}

TEST_F(ModuleListTest, EmptyListAndPackedFiles) {
    ASSERT_EQ(Read("// nothing\n"), 1);
    EXPECT_EQ(handler.GetNumModules(), 0);
    EXPECT_EQ(Write(), "{ = FileFtps\n}\n{ = Delta\n}\n");

    // The second module has no packed file of its own, the third a FALSE one.
    const std::string packed = "PackedFile = TRUE, a.wpk, TRUE, 4294967295, TRUE, 77, FALSE, a.wpk, FALSE, 1, FALSE, 77\n";
    // B and C must end up the same: a FALSE before the name makes the reader drop C's name, CRC
    // and size, so 1 and 2 do not appear in the getters or in the written text.
    ASSERT_EQ(Read(Module("A", "NORMAL", packed) + Module("B", "NORMAL", "") +
                   Module("C", "NORMAL", "PackedFile = FALSE, x, TRUE, 1, TRUE, 2\n")),
              1);
    ASSERT_TRUE(handler.FindModule("A"));
    EXPECT_EQ(handler.CurrModule_GetPackedFileCRC(), 4294967295ul);
    EXPECT_EQ(handler.CurrModule_GetPackedFileSize(), 77);
    // A negative size is ignored and the old value stays, whereas AddModule turns a negative size
    // into 0.
    handler.CurrModule_SetPackedFileSize(-1);
    EXPECT_EQ(handler.CurrModule_GetPackedFileSize(), 77);
    for (const char* name : {"B", "C"}) {
        ASSERT_TRUE(handler.FindModule(name));
        EXPECT_STREQ(handler.CurrModule_GetPackedFileName(), "");
        EXPECT_EQ(handler.CurrModule_GetPackedFileSize(), 0);
        EXPECT_EQ(handler.CurrModule_GetPackedFileCRC(), 0ul);
    }
    // The second half of the PackedFile line is written from the values of the first. The input
    // had CRC 1 there; the output repeats 4294967295.
    EXPECT_EQ(Write(),
              " \n{ = module, A\n Description = d\n Classname = c\n"
              " PackedFile = TRUE, a.wpk, TRUE, 4294967295, TRUE, 77, FALSE, a.wpk, FALSE, 4294967295, FALSE, 77\n"
              " Mode = Normal\n MustDownload = TRUE\n}\n"
              " \n{ = module, B\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = TRUE\n}\n"
              " \n{ = module, C\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = TRUE\n}\n"
              "{ = FileFtps\n}\n{ = Delta\n}\n");
}

// In the short form a File line is just a name, and a module may name its packed file with
// PackedFileName. Without one the name is built from the module's: "Black Jack" becomes
// modules/Black_Jack, blanks turned into underscores, with wpk or zpk appended without a dot.
TEST_F(ModuleListTest, ShortForm) {
    const std::string text = "{ = module, \"Black Jack\"\nDescription = d\nClassname = c\nMode = NORMAL\n"
                             "MustDownload = 0\nFile = games/bj.dll\n}\n"
                             "{ = module, Poker\nDescription = d\nClassname = c\nPackedFileName = p/poker.zip\n"
                             "Mode = NORMAL\nMustDownload = 1\nFile = games/poker.dll\n}\n";
    // Both rounds read the same text, and the second replaces the first list instead of colliding
    // with its module names. The order matters for the check after the loop: the last round used
    // 0, so the derived name written there ends in zpk.
    for (int wpk : {1, 0}) {
        ASSERT_EQ(Read(text, 0, wpk), 1);
        ASSERT_TRUE(handler.FirstNormalModule() && handler.FetchNormalModule());
        ASSERT_STREQ(handler.CurrModule_GetName(), "Black Jack");
        ASSERT_TRUE(handler.FindModule("black jack"));
        EXPECT_STREQ(handler.CurrModule_GetPackedFileName(), wpk ? "modules/Black_Jackwpk" : "modules/Black_Jackzpk");
        ASSERT_TRUE(handler.FindFile("games/bj.dll"));
        EXPECT_EQ(handler.NormalFile_HaveNormalCRC(), 0);
        EXPECT_EQ(handler.NormalFile_HavePackedName(), 0);
        ASSERT_TRUE(handler.FindModule("Poker"));
        EXPECT_STREQ(handler.CurrModule_GetPackedFileName(), "p/poker.zip");
    }
    EXPECT_EQ(Write(0),
              " \n{ = module, \"Black Jack\"\n Description = d\n Classname = c\n PackedFileName = modules/Black_Jackzpk\n"
              " Mode = Normal\n MustDownload = FALSE\n  \n File = games/bj.dll\n}\n"
              " \n{ = module, Poker\n Description = d\n Classname = c\n PackedFileName = p/poker.zip\n"
              " Mode = Normal\n MustDownload = TRUE\n  \n File = games/poker.dll\n}\n"
              "{ = FileFtps\n}\n{ = Delta\n}\n");
}

// The two FileFtps chunks are merged into one on writing, with the sites in their order. A
// time-out that is missing or no number, such as the x of s2, does not fail the read but becomes
// -1. The MD5 is stored in small letters, so its text changes on the round trip.
TEST_F(ModuleListTest, SideListsRoundTrip) {
    const std::string text =
        "restartfile = a.exe, a.exe_, FALSE\n"
        "{ = FileFtps\nftp = s1, l, p, /d/, 5, 6\n}\n{ = FileFtps\nftp = s2, l, p, /d/, x\n}\n"
        "{ = Delta\nPatch = 1, a.dll, 4294967295, ABCDEF0123456789ABCDEF0123456789, a.dll.bsd, 2, 3\n}\n";
    ASSERT_EQ(Read(text), 1);
    ASSERT_TRUE(handler.FirstFtpSite());
    ASSERT_TRUE(handler.FetchFtpSite());
    EXPECT_EQ(handler.FtpSite_GetDataTimeout(), 6);
    ASSERT_TRUE(handler.NextFtpSite());
    ASSERT_TRUE(handler.FetchFtpSite());
    EXPECT_STREQ(handler.FtpSite_GetSiteName(), "s2");
    EXPECT_EQ(handler.FtpSite_GetConnectTimeout(), -1);
    // s2 is the last site: moving on from it reports the end.
    EXPECT_FALSE(handler.NextFtpSite());
    ASSERT_TRUE(handler.FirstPatchFile());
    ASSERT_TRUE(handler.FetchPatchFile());
    EXPECT_STREQ(handler.PatchFile_GetSrcMD5Hex(), "abcdef0123456789abcdef0123456789");
    EXPECT_EQ(handler.PatchFile_GetSrcCRC(), 4294967295ul);
    EXPECT_EQ(Write(),
              "restartfile = a.exe, a.exe_, FALSE\n"
              "{ = FileFtps\n ftp = s1, l, p, /d/, 5, 6\n ftp = s2, l, p, /d/, -1, -1\n}\n"
              "{ = Delta\n Patch = 1, a.dll, 4294967295, abcdef0123456789abcdef0123456789, a.dll.bsd, 2, 3\n}\n");
}

// Each broken rule fails the read with its own message and leaves the handler empty.
TEST_F(ModuleListTest, ReadFailures) {
    const std::string ok = Module("Ok", "NORMAL", FullFile("ok.dll"));
    // Each row breaks one rule, or two where the order of the checks matters: the File row with
    // both YES and 4294967296 must report the size, and the row after it, with the size mended,
    // the flag. 4294967296 is 2^32, one more than a 32-bit CRC or size can hold. "OK" after "Ok"
    // is a duplicate because case does not count. The last IndFile name has 4000 + 1 + 95 = 4096
    // bytes, one above the limit.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"restartfile = a\n", "CFVModuleHandler::ReadModuleList [restartfile]: Unable to read unpackfilename"},
        {"restartfile = a, b, YES\n",
         "CFVModuleHandler::ReadModuleList [restartfile]: fullrestartflag is invalid (not TRUE or FALSE)"},
        {"{ = FileFtps\nftp = a, b, c\n}\n", "CFVModuleHandler::ReadModuleList [FileFtps]: Unable to read ftp subdir"},
        {"{ = Delta\nPatch = 1, a, 2, m, p.bsd, 4294967296, 1\n}\n",
         "CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: missing PATCH_CRC"},
        {"{ = Delta\nPatch = x\n}\n", "CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: missing TYPE"},
        {"{ = Delta\n}\n{ = Delta\n}\n", "CFVModuleHandler::ReadModuleList [Delta]: more than one Delta chunk"},
        {"{ = module, M\nClassname = c\nDescription = d\nMode = NORMAL\nMustDownload = TRUE\n}\n",
         "CFVModuleHandler::ReadModuleList [module]: Unable to find classname (module: M)"},
        {"{ = module, M\nDescription = d\nClassname = c\nMustDownload = TRUE\n}\n",
         "CFVModuleHandler::ReadModuleList [module]: Unable to find Mode (module: M)"},
        {"{ = module, M\nDescription = d\nClassname = c\nMustDownload = TRUE\nMode = NORMAL\n}\n",
         "CFVModuleHandler::ReadModuleList [module]: Unable to find MustDownload (module: M)"},
        {Module("M", "SHARED", ""), "CFVModuleHandler::ReadModuleList [module]: Mode for this module is invalid (module: M)"},
        {Module("M", "NORMAL", "", "2"),
         "CFVModuleHandler::ReadModuleList [module]: MustDownload for this module is invalid (module: M)"},
        {Module("M", "NORMAL", "PackedFile = TRUE, a, TRUE, -1, TRUE, 2\n"),
         "CFVModuleHandler::ReadModuleList [reading PackedFile]: NormCRC string is invalid (module: M)"},
        {ok + Module("OK", "INDIRECT", ""),
         "CFVModuleHandler::AddModule:Unable to add module, modulename already exists (moduleName:OK moduleMode:2 "
         "forcedFlag:1)"},
        // Numbers first (3, 5, 9, 11), then presence, then flags.
        {Module("M", "NORMAL", "File = YES, a, TRUE, 1, TRUE, 2, TRUE, b, TRUE, 3, TRUE, 4294967296\n"),
         "CFVModuleHandler::ReadModuleList [adding files:File]: PackedFileSize string is invalid (module: M)"},
        {Module("M", "NORMAL", "File = YES, a, TRUE, 1, TRUE, 2, TRUE, b, TRUE, 3, TRUE, 4\n"),
         "CFVModuleHandler::ReadModuleList [adding files:File]: HaveNormName string is invalid (module: M)"},
        {Module("M", "NORMAL", "File = TRUE, a, TRUE, 1, TRUE, 2, TRUE, b, NO, 3, TRUE, 4\n"),
         "CFVModuleHandler::ReadModuleList [adding files:File]: HavePackedCRC string is invalid (module: M)"},
        {Module("M", "NORMAL", "File = TRUE, a, TRUE, x, TRUE, y\n"),
         "CFVModuleHandler::ReadModuleList [adding files:File]: NormCRC string is invalid (module: M)"},
        {Module("M", "NORMAL", FullFile("a") + FullFile("A")),
         "CFVModuleHandler::AddNormalFile:File already exists (>normalname< filename: A modulename: M)"},
        {Module("M", "INDIRECT", "IndFile = a\n"),
         "CFVModuleHandler::ReadModuleList [adding files:IndFile]: A module marked as a indirect module contains "
         "indirect files, and this is not permitted (module: M)"},
        {Module("M", "NORMAL", "IndFile = shared.dll\n"),
         "CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists: The indirect file shared.dll in module M do "
         "not exist in any indirect module"},
        {ok + Module("Pool", "INDIRECT", FullFile("lonely.dll")),
         "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: In indirect module Pool file lonely.dll is not used "
         "indirectly anywhere"},
        // Names that would leave the installation folder.
        {Module("M", "NORMAL", FullFile("../evil.dll")),
         "CFVModuleHandler::ReadModuleList [adding files:File]: Unsafe file name ../evil.dll (module: M)"},
        {Module("M", "NORMAL", FullFile("a\\..\\..\\b")),
         "CFVModuleHandler::ReadModuleList [adding files:File]: Unsafe file name a\\..\\..\\b (module: M)"},
        {Module("M", "NORMAL", "PackedFile = TRUE, /etc/x, TRUE, 1, TRUE, 2\n"),
         "CFVModuleHandler::ReadModuleList [module]: Unsafe file name /etc/x (module: M)"},
        {"restartfile = a.exe, c:evil, TRUE\n",
         "CFVModuleHandler::ReadModuleList [restartfile]: Unsafe file name c:evil (module: )"},
        {"{ = Delta\nPatch = 1, a, 2, m, ../p.bsd, 3, 4\n}\n",
         "CFVModuleHandler::ReadModuleList [Delta]: Unsafe file name ../p.bsd (module: )"},
        // Names longer than a path can be (4095 bytes): the log shows their start.
        {Module("M", "NORMAL", "File = TRUE, a, TRUE, 1, TRUE, 2, TRUE, " + std::string(1 << 20, 'n') +
                                   ", TRUE, 3, TRUE, 4\n"),
         "CFVModuleHandler::ReadModuleList [adding files:File]: File name of 1048576 bytes is longer than a path can "
         "be (" + std::string(40, 'n') + "...) (module: M)"},
        {"restartfile = " + std::string(4096, 'r') + ", x, TRUE\n",
         "CFVModuleHandler::ReadModuleList [restartfile]: File name of 4096 bytes is longer than a path can be"},
        {ok + Module("N", "NORMAL", "IndFile = " + std::string(4000, 'd') + "/" + std::string(95, 'i') + "\n"),
         "CFVModuleHandler::ReadModuleList [adding files:IndFile]: File name of 4096 bytes is longer than a path can "
         "be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A good list is loaded before each bad text. Otherwise the handler would be empty anyway,
        // and the checks below could not tell whether the failed read cleared it.
        ASSERT_EQ(Read(ok), 1);
        EXPECT_EQ(Read(c.text), 0);
        EXPECT_TRUE(Logged(c.message)) << c.message;
        EXPECT_EQ(handler.GetNumModules(), 0);
        // Restart files and patches are checked as well, because a text can fail after some of its
        // entries have been taken in.
        EXPECT_FALSE(handler.FirstRestartFile());
        EXPECT_FALSE(handler.FirstPatchFile());
    }
    // Names that only look like the refused ones pass, and a name as long
    // as a path can be.
    EXPECT_EQ(Read(Module("M", "NORMAL", FullFile("a..b/..c/d..")) + "restartfile = x, \"\", TRUE\n"), 1);
    // FullFile adds ".wpk" to the name, so the packed name has 4091 + 4 = 4095 bytes, exactly the
    // longest allowed.
    EXPECT_EQ(Read(Module("M", "NORMAL", FullFile(std::string(4091, 'f')))), 1);
}

// The same file in several normal modules does not fail the read, though twice within one module
// does. CheckConsistency is what reports it, by returning 0 and logging the files with the modules
// that hold them.
TEST_F(ModuleListTest, DuplicateFilesAcrossModules) {
    std::string text;
    for (int m = 0; m < 3; ++m) {
        std::string files;
        // Twelve names, f0 to f11, are one more than the report shows. The later modules spell
        // them with a capital F, so they count as duplicates only if case is ignored; the report
        // uses the first spelling.
        for (int f = 0; f < 12; ++f) files += FullFile((m == 0 ? "f" : "F") + std::to_string(f));
        text += Module("M" + std::to_string(m), "NORMAL", files);
    }
    ASSERT_EQ(Read(text), 1);
    EXPECT_EQ(handler.CheckConsistency(), 0);
    const std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("More than one instance of the following files was found:\nf0\t\t\t(num:3  M0 M1 M2)\n"),
              std::string::npos);
    // The report breaks off after f10 with "More....", so f11 must be missing from it.
    EXPECT_NE(log.find("f10\t\t\t(num:3  M0 M1 M2)\nMore...."), std::string::npos);
    EXPECT_EQ(log.find("f11\t"), std::string::npos);

    ASSERT_EQ(Read(Module("A", "NORMAL", FullFile("a")) + Module("B", "NORMAL", FullFile("b"))), 1);
    EXPECT_EQ(handler.CheckConsistency(), 1);
}

// Builds a list by single calls instead of reading one. Mode 1 is a normal module and 2 an
// indirect one; 3 is refused. The fifth and sixth arguments are packed size and CRC: the size -5
// becomes 0, while the CRC -1 keeps its bits.
TEST_F(ModuleListTest, AddAndRemove) {
    EXPECT_EQ(handler.AddModule("G", "d", "c", nullptr, -5, -1, 1, 0), 1);
    EXPECT_EQ(handler.AddModule("P", "d", "c", "p.wpk", 9, 0, 2, 1), 1);
    EXPECT_EQ(handler.AddModule("X", "d", "c", nullptr, 0, 0, 3, 0), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::AddModule:Unable to add module, unknown module type (moduleName:X "
                       "moduleMode:3 forcedFlag:0)"));
    ASSERT_TRUE(handler.FindModule("g"));
    EXPECT_EQ(handler.CurrModule_GetPackedFileCRC(), 0xFFFFFFFFul);  // low 32 bits of -1
    EXPECT_EQ(handler.CurrModule_GetPackedFileSize(), 0);
    EXPECT_EQ(handler.AddNormalFile("P", 1, "s.dll", 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0), 1);
    // Indirect files are looked up among the normal modules only, so P counts as not found
    // although it exists.
    EXPECT_EQ(handler.AddIndirectFile("P", "s.dll"), 0);  // an indirect module
    EXPECT_TRUE(Logged("CFVModuleHandler::AddIndirectFile:No module with the name P was found (filename:s.dll)"));
    EXPECT_EQ(handler.AddIndirectFile("G", "s.dll"), 1);
    EXPECT_EQ(handler.AddIndirectFile("G", "S.DLL"), 0);
    // Valid at this point because G refers to s.dll and P contains it; either half alone would
    // fail.
    EXPECT_EQ(handler.ValidateModuleList(), 1);

    // Removal needs the module's mode and forced flag as well as its name. P was added with 2 and
    // 1, so the two calls with one wrong value leave it in place.
    EXPECT_EQ(handler.RemoveModule("P", 1, 1), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::RemoveModule:Module found is other moduleMode than module wanted (moduleName: P)"));
    EXPECT_EQ(handler.RemoveModule("P", 2, 0), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::RemoveModule:ForcedDownload is not correct (moduleName: P)"));
    EXPECT_EQ(handler.RemoveNormalFile("P", 0, nullptr, 1, "s.dll"), 0);  // no packed name: no match, no message
    // Here the file goes while G still refers to it. Adding and removing do not check references
    // between modules; that is left to ValidateModuleList, so a caller may pass through states
    // that are not valid.
    EXPECT_EQ(handler.RemoveNormalFile("P", 1, "S.dll", 0, nullptr), 1);
    EXPECT_EQ(handler.RemoveIndirectFile("G", "x"), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::RemoveIndirectFile: Unable to find file to remove (module: G, filename:x)"));
    EXPECT_EQ(handler.RemoveIndirectFile("G", "s.dll"), 1);
    // Makes P the current module, so that its removal has to clear the current entry too. G is
    // still in the list afterwards but is not selected in its place: the getter returns null and
    // logs an error.
    ASSERT_TRUE(handler.FindModule("P"));
    EXPECT_EQ(handler.RemoveModule("p", 2, 1), 1);
    EXPECT_EQ(handler.CurrModule(), nullptr);  // its list is empty now
    EXPECT_EQ(handler.RemoveModule("P", 2, 1), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::RemoveModule:Module not found (moduleName: P)"));
    EXPECT_EQ(handler.GetNumModules(), 1);
    EXPECT_EQ(handler.CurrModule_GetName(), nullptr);
    EXPECT_TRUE(Logged("CFVModuleHandler::CurrModule_GetName: currModule is NULL"));
}

// A loop starts with First, goes on with Next until it returns 0, and fetches at each position
// before using the getters. Normal and indirect modules have separate cursors, so the first loop
// sees G and H but not P.
TEST_F(ModuleListTest, CursorsRunForward) {
    ASSERT_EQ(Read(Module("G", "NORMAL", "IndFile = a\nIndFile = b\n") + Module("H", "NORMAL", "") +
                   Module("P", "INDIRECT", FullFile("a") + FullFile("b"))),
              1);
    std::string names;
    for (long more = handler.FirstNormalModule(); more; more = handler.NextNormalModule()) {
        ASSERT_TRUE(handler.FetchNormalModule());
        names += handler.CurrModule_GetName();
    }
    EXPECT_EQ(names, "GH");
    // After the loop the cursor stands behind the last normal module, and asking whether there is
    // an entry says no.
    EXPECT_FALSE(handler.ExistsNormalModule());
    ASSERT_TRUE(handler.FirstIndirectModule() && handler.FetchIndirectModule());
    // The file cursor belongs to the module fetched just before, P, and stands on its second file
    // after one step.
    ASSERT_TRUE(handler.NormalFile_First() && handler.NormalFile_Next() && handler.NormalFile_Fetch());
    EXPECT_STREQ(handler.NormalFile_GetNormalName(), "b");
    EXPECT_FALSE(handler.NormalFile_Next());

    ASSERT_TRUE(handler.FindModule("g"));
    ASSERT_TRUE(handler.IndirectFile_First() && handler.IndirectFile_Fetch());
    EXPECT_STREQ(handler.IndirectFile_GetName(), "a");
    // Deletes the fetched entry from G. Nothing is current afterwards, so the name is null until
    // another entry is fetched; "b" remains as the one indirect file.
    ASSERT_TRUE(handler.IndirectFile_Delete());
    EXPECT_EQ(handler.IndirectFile_GetName(), nullptr);
    EXPECT_EQ(handler.GetNumIndirectFiles(), 1);
    // The pool's "a" is no longer referenced.
    CNDRX c;
    // Writing validates the list first. P still holds "a", which nothing uses since the deletion,
    // so the export is refused.
    EXPECT_EQ(handler.WriteModuleList(c, 1), 0);
    EXPECT_TRUE(Logged("In indirect module P file a is not used indirectly anywhere"));
}

// AddModule accepts the forced flag 2, but the export can only write TRUE or FALSE and fails on
// it. A failed write also clears the handler, so a caller cannot mend the list and write again; it
// has to be filled anew.
TEST_F(ModuleListTest, WriteFailureEmptiesTheHandler) {
    ASSERT_EQ(handler.AddModule("G", "d", "c", nullptr, 0, 0, 1, 2), 1);
    CNDRX c;
    EXPECT_EQ(handler.WriteModuleList(c, 1), 0);
    EXPECT_TRUE(Logged("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add mustdownload flag (module G)"));
    EXPECT_EQ(handler.GetNumModules(), 0);
}

TEST_F(ModuleListTest, DownloadItemNames) {
    SFVersionDownloadItem item;
    // An item without names converts to 0, one with its names set to nonzero.
    EXPECT_FALSE(static_cast<int>(item));
    item.SetNormalFileName("games/a b/x.dll");
    EXPECT_STREQ(item.GetUnpackFileName(), "games/a b/x.dll");
    item.SetPackedFileName("games/a b/x.dll.wpk");
    EXPECT_STREQ(item.GetRemotePackedFileName(), "games/a b/x.dll.wpk");
    // The local name is the remote one put below "download", with every slash turned into a
    // backslash. Blanks stay as they are, unlike in the packed names derived from module names.
    EXPECT_STREQ(item.GetDestinationPackedFileName(), "download\\games\\a b\\x.dll.wpk");
    EXPECT_TRUE(static_cast<int>(item));
    SFVersionDownloadItem other = item;
    EXPECT_TRUE(other == item);
    // Equality heeds case, so changing "games" to "GAMES" makes the copy differ, although the
    // handler's own file search would match both.
    other.SetNormalFileName("GAMES/a b/x.dll");
    EXPECT_FALSE(other == item);
}

// Looks for a patch that fits an installed file by name, CRC and MD5. The digest is taken with
// md5sum from a file written here, so the expected value does not come from the code under test.
// It is put in capitals to show that the comparison does not depend on the case of the list.
TEST_F(ModuleListTest, FindDeltaPatch) {
    ASSERT_TRUE(testenv::HaveTool("md5sum"));
    testenv::WriteFile("old.dll", "the installed release of a library\n");
    const testenv::ToolResult md5 = testenv::RunTool({"md5sum", "old.dll"});
    ASSERT_EQ(md5.exitCode, 0);
    std::string digest = md5.out.substr(0, 32);
    // toupper is defined for values of unsigned char and EOF, hence the cast before the call.
    for (char& ch : digest) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::string other(32, '0');
    // The first four lines each miss in one point: the case of the name, the extension, the patch
    // type, the MD5. The fifth fits, and its ending .BSD shows that the extension may be in any
    // case. It stands behind the others, so a search that stops at the first near match would
    // return a wrong name.
    const std::string text = "{ = Delta\n"
                             "Patch = 1, OLD.dll, 3000000000, " + digest + ", wrongcase.bsd, 1, 1\n"
                             "Patch = 1, old.dll, 3000000000, " + digest + ", old.dll.diff, 1, 1\n"
                             "Patch = 2, old.dll, 3000000000, " + digest + ", type2.bsd, 1, 1\n"
                             "Patch = 1, old.dll, 3000000000, " + other + ", othermd5.bsd, 1, 1\n"
                             "Patch = 1, old.dll, 3000000000, " + digest + ", patches/old.dll.BSD, 4000000000, 321\n"
                             "Patch = 1, gone.dll, 7, " + digest + ", gone.dll.bsd, 1, 1\n"
                             "}\n";
    ASSERT_EQ(Read(text), 1);
    SFVersionDownloadItem item;
    // Starts at a value that the search does not set, so that the 1 below must come from the call.
    int found = -1;
    // A CRC above 2^31 as a sign-extended long keeps its low 32 bits.
    const unsigned long crc = static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(3000000000u)));
    // The CRC passed in is 0xFFFFFFFFB2D05E00 where long has 64 bits; its low half, 0xB2D05E00, is
    // the 3000000000 of the list. Compared at full width the two would differ.
    EXPECT_EQ(handler.FindDeltaPatch("old.dll", crc, &item, found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(item.GetRemotePackedFileName(), "patches/old.dll.BSD");
    EXPECT_STREQ(item.GetDestinationPackedFileName(), "download\\patches\\old.dll.BSD");
    // The mask makes the check independent of whether 4000000000 was stored as a negative number.
    EXPECT_EQ(static_cast<unsigned long>(item.packedCRC) & 0xFFFFFFFFul, 4000000000ul);
    EXPECT_EQ(item.packedSize, 321);
    EXPECT_TRUE(Logged("Ignoring BSDIFF40 patch file with extension != .bsd: old.dll"));

    // The result and found say different things: the result is 1 when the search could be carried
    // out, found is 1 when it had a hit. No patch has CRC 5, so this gives 1 and 0.
    EXPECT_EQ(handler.FindDeltaPatch("old.dll", 5, &item, found), 1);
    EXPECT_EQ(found, 0);
    // Set to 1 beforehand, so the last check proves that the failing call resets it.
    found = 1;
    // The list has a patch with this name and CRC, so the search gets as far as the MD5 of the
    // file, and there it fails.
    EXPECT_EQ(handler.FindDeltaPatch("gone.dll", 7, &item, found), 0);  // no such file on disk
    EXPECT_TRUE(Logged("FindDeltaPatch: could not calculate MD5 for gone.dll"));
    EXPECT_EQ(found, 0);
}

} // namespace
