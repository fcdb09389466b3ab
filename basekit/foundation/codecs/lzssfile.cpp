// The file modes of the LZSS coder: whole files as one bare stream, with
// progress reports.
#include "basekit/foundation/files/bitfile.h"
#include "basekit/foundation/codecs/lzss.h"

namespace {

class FileSource final : public LZSS::ByteSource {
public:
    // Keeps a reference only, so the file must outlive the source.
    explicit FileSource(CFile& file) : file_(file) {}
    bool Get(uint8_t& byte) override {
        signed char c = 0;
        // A failed read returns before byte and the count are touched, so Taken() counts only the
        // bytes that were really handed over.
        if (!file_.ReadByte(&c)) return false;
        byte = static_cast<uint8_t>(c);
        ++taken_;
        return true;
    }
    unsigned long Taken() const override { return taken_; }

private:
    CFile& file_;
    unsigned long taken_ = 0;
};

class FileSink final : public LZSS::ByteSink {
public:
    explicit FileSink(CFile& file) : file_(file) {}
    void Put(uint8_t byte) override { file_.WriteByte(static_cast<signed char>(byte)); }

private:
    CFile& file_;
};

unsigned long SizeOf(CFile& file) {
    unsigned long size = 0;
    // A size that cannot be read becomes 0, the same as for an empty file, and the caller goes on
    // with that 0 as its total.
    return file.GetSize(&size) ? size : 0;
}

} // namespace

bool LZSS::CompressFile(CFile& source, CBitFile& target) {
    Reset(true);
    const unsigned long total = SizeOf(source);
    // The third argument is true on this opening report and false on the closing one, where the
    // position equals the total.
    Callback(0, total, true, true);
    FileSource in(source);
    FileSink out(target);
    // Must come before the sink's first byte: the sink writes whole bytes through the CFile
    // reference, not through the bit interface.
    target.FlushBitbuf();
    CompressStream(in, out, total, true);
    Callback(total, total, false, true);
    return true;
}

bool LZSS::ExpandFile(CBitFile& source, CFile& target) {
    Reset(true);
    // The total is the size of the compressed input, not of the expanded output, so a closing
    // report of total against total means that the input is used up.
    const unsigned long total = SizeOf(source);
    Callback(0, total, true, true);
    FileSource in(source);
    FileSink out(target);
    ExpandStream(in, out, total, true);
    Callback(total, total, false, true);
    return true;
}

bool LZSS::Compress(const std::string& sourcePath, const std::string& targetPath) {
    if (sourcePath.empty() || targetPath.empty()) return false;
    CFile source;
    // The source is opened first, so a source that cannot be opened returns before the target is
    // opened with kCreateFolders.
    if (!source.Open(sourcePath.c_str(), CFile::kRead)) return false;
    CBitFile target;
    if (!target.Open(targetPath.c_str(), CFile::kWrite | CFile::kCreateFolders)) return false;
    CompressFile(source, target);
    // The last bytes reach the disk only as the file closes.
    return target.Close();
}

bool LZSS::Expand(const std::string& sourcePath, const std::string& targetPath) {
    if (sourcePath.empty() || targetPath.empty()) return false;
    CBitFile source;
    if (!source.Open(sourcePath.c_str(), CFile::kRead)) return false;
    CFile target;
    if (!target.Open(targetPath.c_str(), CFile::kWrite | CFile::kCreateFolders)) return false;
    ExpandFile(source, target);
    return target.Close();
}
