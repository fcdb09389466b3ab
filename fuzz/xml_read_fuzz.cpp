// Parses arbitrary bytes into a tree, whole or in chunks, and checks that
// the tree written back reads as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "xml/expatparser.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"

using zr::xml::ExpatParser;
using zr::xml::XmlDocReader;
using zr::xml::XmlNode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ExpatParser parser;
    if (size == 0) return 0;
    // The first byte chooses the chunk size (0: the whole text at once).
    const size_t chunk = data[0] % 8;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    std::unique_ptr<XmlNode> root;
    if (chunk == 0) {
        root.reset(zr::xml::ReadXmlDoc(text, length, &parser));
    } else {
        XmlDocReader reader;
        bool ok = reader.ReadStart(&parser);
        for (size_t at = 0; ok && at < length; at += chunk) {
            ok = reader.ReadChunk(text + at, length - at < chunk ? length - at : chunk);
        }
        if (ok) root.reset(reader.ReadEnd());
    }
    if (!root) return 0;

    const std::string written = root->WriteDoc();
    std::unique_ptr<XmlNode> again(zr::xml::ReadXmlDoc(written.data(), written.size(), &parser));
    if (!again || !(*again == *root)) std::abort();
    XmlNode copy(*root);
    if (!(copy == *root) || copy.WriteDoc() != written) std::abort();
    return 0;
}
