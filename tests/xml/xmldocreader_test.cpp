/*
 * Checks how XML text becomes an XmlNode tree, either in one call of ReadXmlDoc or piecewise
 * through ReadStart, ReadChunk and ReadEnd. Underneath, an ExpatParser passes events to a
 * listener, and each thread with thread-local data has one parser that is used again for document
 * after document. Several tests therefore parse again after a failure to show that no state is
 * carried over. A finished tree belongs to the caller; a failure gives a null pointer and a log
 * message with the place of the error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/threads/threadlocal.h"
#include "tests/xml/xmltest.h"
#include "xml/expatparser.h"
#include "xml/xmldocreader.h"

using zr::xml::ExpatListener;
using zr::xml::ExpatParser;
using zr::xml::ReadXmlDoc;
using zr::xml::XmlDocReader;
using zr::xml::XmlNode;

namespace {

class XmlReaderTest : public XmlTest {
protected:
    // Takes ownership of the returned tree; the pointer is null if parsing failed. Without an
    // encoding the declaration in the text decides.
    static std::unique_ptr<XmlNode> Read(const std::string& text, const char* encoding = nullptr) {
        return std::unique_ptr<XmlNode>(ReadXmlDoc(text.data(), text.size(), nullptr, encoding));
    }
};

TEST_F(XmlReaderTest, KeepsTextOnlyOfElementsWithoutChildren) {
    // Element a has text on both sides of a child and loses it, while c keeps its single blank. In
    // d the entity, the character reference and the CDATA section are joined into one value.
    auto root = Read("<r><a>x<b>in</b>y</a><c> </c><d>1 &amp; &#x41;<![CDATA[<z>]]></d><e/></r>");
    ASSERT_TRUE(root);
    const XmlNode* a = root->GetNode("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetValue(), "");
    EXPECT_EQ(a->GetNode("b")->GetValue(), "in");
    EXPECT_EQ(root->GetNode("c")->GetValue(), " ");
    EXPECT_EQ(root->GetNode("d")->GetValue(), "1 & A<z>");
    EXPECT_EQ(root->GetNode("e")->GetValue(), "");
    EXPECT_EQ(root->GetValue(), "");
}

TEST_F(XmlReaderTest, NamespacesPrefixesAndAttributes) {
    auto root = Read("<p:e xmlns:p='u' p:k='1' k2='2' xmlns='d'><x/></p:e>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "e");
    EXPECT_EQ(root->GetPrefix(), "p");
    EXPECT_EQ(root->GetURI(), "u");
    ASSERT_NE(root->FindNSPrefix("p"), root->EndNS());
    EXPECT_EQ(root->FindNSPrefix("p")->GetURI(), "u");
    // The default namespace is stored under the empty prefix.
    EXPECT_EQ(root->FindNSPrefix("")->GetURI(), "d");
    // Attributes are looked up by local name and URI; the prefix is only kept along with them.
    auto k = root->FindAttr("k", "u");
    ASSERT_NE(k, root->EndAttr());
    EXPECT_EQ(k->GetPrefix(), "p");
    EXPECT_EQ(k->GetValue(), "1");
    // An attribute without prefix is in no namespace: xmlns='d' applies to elements only, so its
    // URI is empty.
    auto k2 = root->FindAttr("k2", "");
    ASSERT_NE(k2, root->EndAttr());
    EXPECT_EQ(k2->GetPrefix(), "");
    EXPECT_EQ(k2->GetValue(), "2");
    const XmlNode* x = root->GetNode("x");
    EXPECT_EQ(x->GetPrefix(), "");
    // The child inherits the default namespace from its parent without holding a declaration of
    // its own.
    EXPECT_EQ(x->GetURI(), "d");
    EXPECT_FALSE(x->HasNamespaces());
}

TEST_F(XmlReaderTest, WrittenTreeReadsBackEqual) {
    XmlNode root("r", "p", "urn:r", "");
    // The declaration has to be in the tree, or the prefix p in the written text could not be
    // resolved on reading.
    root.SetNS(zr::xml::XmlNS("p", "urn:r"));
    // A parser turns a literal tab or line feed in an attribute into a blank, so these survive
    // only if written as character references.
    root.SetAttr(zr::xml::XmlAttr("a", "tab\tlf\ncr\r<&>'\""));
    // Parsers reduce CR LF to LF, so the CR must be written as a reference. The ]]> must not
    // appear literally in text either.
    auto* text = new XmlNode("t", "line1\r\nline2 <&> ]]>");
    root.AddNode(text);
    // Neither ]]> nor a CR can be kept inside one CDATA section, so the writer has to split it;
    // the reader must join the pieces again.
    auto* cdata = new XmlNode("c", "x]]>y\rz", true);
    root.AddNode(cdata);
    root.AddNode(new XmlNode("u", "\xE2\x82\xAC \xC3\xA9"));
    std::string written = root.WriteDoc();
    auto back = Read(written);
    ASSERT_TRUE(back) << written;
    // Compares values and structure; whether a value was written as CDATA plays no part in the
    // comparison.
    EXPECT_TRUE(*back == root) << written << "\n---\n" << back->WriteDoc();
}

TEST_F(XmlReaderTest, LeadingWhiteSpaceIsSkippedAcrossChunks) {
    XmlDocReader reader;
    ASSERT_TRUE(reader.ReadStart(nullptr));
    // An XML declaration is only allowed at the very start, so blanks before it must be dropped,
    // even if they fill whole chunks. The reader has to remember across calls that nothing but
    // blanks has come yet.
    EXPECT_TRUE(reader.ReadChunk(" \n"));
    EXPECT_TRUE(reader.ReadChunk(""));
    EXPECT_TRUE(reader.ReadChunk("\t\r\n <?xml version=\"1.0\"?>\n<a>"));
    // Once the root is open, white space is content and stays.
    EXPECT_TRUE(reader.ReadChunk("  x</a>"));
    std::unique_ptr<XmlNode> root(reader.ReadEnd());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetValue(), "  x");
}

TEST_F(XmlReaderTest, ByteByByteGivesTheSameTree) {
    const std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<r a='1'><x>\xC3\xA9</x><y>2</y></r>";
    XmlDocReader reader;
    ASSERT_TRUE(reader.ReadStart(nullptr));
    // Chunk borders fall inside tags, the declaration and the two bytes of the accented letter, so
    // the parser must hold incomplete pieces between calls.
    for (char c : text) ASSERT_TRUE(reader.ReadChunk(&c, 1));
    std::unique_ptr<XmlNode> root(reader.ReadEnd());
    ASSERT_TRUE(root);
    EXPECT_TRUE(*root == *Read(text));
}

// The body holds raw bytes in the declared encoding; expected holds the same text as the tree must
// store it.
struct EncodingCase {
    std::string declared;
    std::string body;
    std::string expected;  // UTF-8
};

class XmlEncodingTest : public XmlReaderTest, public ::testing::WithParamInterface<EncodingCase> {};

// Lets GoogleTest show the encoding's name for a case instead of a dump of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.declared; }

// The byte A4 shows that the declaration counts: it becomes E2 82 AC under iso-8859-15 but C2 A4
// under ISO-8859-1. The table spells the first name in three ways, so its case must not matter.
TEST_P(XmlEncodingTest, DecodesToUtf8) {
    const EncodingCase& c = GetParam();
    auto root = Read("<?xml version='1.0' encoding='" + c.declared + "'?><t>" + c.body + "</t>");
    ASSERT_TRUE(root) << LogText();
    EXPECT_EQ(root->GetValue(), c.expected);
}

// The eight code points in which ISO-8859-15 differs from Latin-1, then
// bytes both share.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlEncodingTest,
    ::testing::Values(
        EncodingCase{"iso-8859-15", "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE",
                     "\xE2\x82\xAC\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\x92\xC5\x93\xC5\xB8"},
        EncodingCase{"ISO-8859-15", "\xE9\xA3\xA5\xFF", "\xC3\xA9\xC2\xA3\xC2\xA5\xC3\xBF"},
        EncodingCase{"Iso-8859-15", "\xA4", "\xE2\x82\xAC"},
        EncodingCase{"ISO-8859-1", "\xA4\xE9", "\xC2\xA4\xC3\xA9"},
        EncodingCase{"UTF-8", "\xE2\x82\xAC", "\xE2\x82\xAC"}));

TEST_F(XmlReaderTest, UnknownEncodingFailsWithItsError) {
    EXPECT_FALSE(Read("<?xml version='1.0' encoding='windows-1252'?><t>\x80</t>"));
    std::string log = LogText();
    size_t unknown = log.find("xml.parser - ERROR UnknownEncodingHandler: unknown encoding: windows-1252");
    size_t failed = log.find("XML Parse failed: unknown encoding");
    ASSERT_NE(unknown, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    // The message that names the encoding comes from the handler, which runs during the parse, so
    // it must precede the general failure.
    EXPECT_LT(unknown, failed);
}

TEST_F(XmlReaderTest, EncodingArgumentOverridesDeclaration) {
    // A lone A4 is not valid UTF-8, so this parse would fail if the declaration won over the
    // argument.
    auto root = Read("<?xml version='1.0' encoding='UTF-8'?><t>\xA4</t>", "iso-8859-15");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetValue(), "\xE2\x82\xAC");
}

TEST_F(XmlReaderTest, ParseErrorShowsLineAndCaret) {
    XmlDocReader reader;
    ASSERT_TRUE(reader.ReadStart(nullptr));
    ASSERT_TRUE(reader.ReadChunk("<r>\n<a/>"));
    EXPECT_FALSE(reader.ReadChunk("\n<b>\n  <c></b>\n</r>"));
    std::string log = LogText();
    EXPECT_NE(log.find("XML Parse failed: mismatched tag (line 4 col 7):\n  <c></b>\n       ^\n"), std::string::npos)
        << log;
    EXPECT_FALSE(reader.ReadEnd());
}

TEST_F(XmlReaderTest, ParseErrorOfWholeTextShowsItsLine) {
    EXPECT_FALSE(Read("<r>\n<a>\n<b x='1' x='2'/></a></r>"));
    EXPECT_NE(LogText().find("XML Parse failed: duplicate attribute (line 3 col 9):\n<b x='1' x='2'/></a></r>\n"
                             "         ^\n"),
              std::string::npos)
        << LogText();
}

TEST_F(XmlReaderTest, NestingDeeperThanTheLimitFails) {
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<a>";
        for (int i = 0; i < levels; ++i) text += "</a>";
        return text;
    };
    // Exactly kMaxDepth levels are still accepted and one more fails; the check after this line
    // makes sure that the limit itself logs nothing.
    EXPECT_TRUE(Read(nested(ExpatParser::kMaxDepth)));
    EXPECT_EQ(LogText().find("nested deeper"), std::string::npos);
    EXPECT_FALSE(Read(nested(ExpatParser::kMaxDepth + 1)));
    EXPECT_NE(LogText().find("XML Parse failed: elements nested deeper than 256 levels"), std::string::npos);
    // The thread's parser reads the next document as usual.
    EXPECT_TRUE(Read(nested(3)));
}

TEST_F(XmlReaderTest, IncompleteDocumentFailsAtEnd) {
    XmlDocReader reader;
    ASSERT_TRUE(reader.ReadStart(nullptr));
    // Nothing is wrong so far, so only ReadEnd can notice the open elements. Column 6 is the end
    // of the six characters read.
    ASSERT_TRUE(reader.ReadChunk("<r><a>"));
    EXPECT_EQ(reader.ReadEnd(), nullptr);
    EXPECT_NE(LogText().find("ParseEnd: parse failed: no element found (line 1 col 6)"), std::string::npos)
        << LogText();
    EXPECT_FALSE(Read(""));
    // After the leading blanks are skipped nothing is left, which counts as a document without a
    // root element.
    EXPECT_FALSE(Read("  \n "));
}

TEST_F(XmlReaderTest, ReaderStateErrors) {
    XmlDocReader reader;
    EXPECT_FALSE(reader.ReadChunk("<a/>"));
    EXPECT_EQ(reader.ReadEnd(), nullptr);
    std::string log = LogText();
    EXPECT_NE(log.find("XmlDocReader::ReadChunk: parse not started yet"), std::string::npos);
    EXPECT_NE(log.find("XmlDocReader::ReadEnd: parse not started yet"), std::string::npos);

    ASSERT_TRUE(reader.ReadStart(nullptr));
    ASSERT_TRUE(reader.ReadChunk("<a><b>1</b>"));
    // A refused start must not disturb the document in progress: the next chunk still completes
    // it.
    EXPECT_FALSE(reader.ReadStart(nullptr));
    EXPECT_NE(LogText().find("XmlDocReader::ReadStart: already reading a document"), std::string::npos);
    ASSERT_TRUE(reader.ReadChunk("</a>"));
    std::unique_ptr<XmlNode> root(reader.ReadEnd());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Write(), "<a>\n <b>1</b>\n</a>");
}

TEST_F(XmlReaderTest, ThreadParserWorksAfterAFailedParse) {
    ExpatParser* parser = ExpatParser::GetThreadLocalParser();
    ASSERT_TRUE(parser);
    EXPECT_EQ(ExpatParser::GetThreadLocalParser(), parser);
    // The failed parse leaves the shared parser with its listener set. The next start notices
    // this, logs it and begins afresh with the same parser object.
    EXPECT_FALSE(Read("<a><b></a>"));
    EXPECT_NE(parser->GetListener(), nullptr);  // stale, never called again
    auto root = Read("<c>ok</c>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetValue(), "ok");
    // A parse that ends well drops the listener.
    EXPECT_EQ(parser->GetListener(), nullptr);
    EXPECT_NE(LogText().find("ParseStart: previous parse not finished"), std::string::npos);
    EXPECT_EQ(ExpatParser::GetThreadLocalParser(), parser);
}

TEST_F(XmlReaderTest, EachThreadHasItsOwnParser) {
    ExpatParser* mine = ExpatParser::GetThreadLocalParser();
    ExpatParser* theirs = nullptr;
    // Starts as a non-null value, so that the null seen later must come from the call in the
    // thread. It is never dereferenced.
    ExpatParser* without = reinterpret_cast<ExpatParser*>(1);
    std::string value;
    std::thread([&] {
        without = ExpatParser::GetThreadLocalParser();  // no thread-local data yet
        // The thread has to set up its thread-local data before it can get a parser, and release
        // it before it ends.
        xThreadLocalData_LocalInit();
        theirs = ExpatParser::GetThreadLocalParser();
        std::unique_ptr<XmlNode> root(ReadXmlDoc("<t>w</t>"));
        if (root) value = root->GetValue();
        xThreadLocalData_LocalExit();
    }).join();
    EXPECT_EQ(without, nullptr);
    EXPECT_NE(theirs, nullptr);
    // Only the addresses are compared, as theirs must not be used once its thread is gone. The
    // value was copied into a string for the same reason.
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(value, "w");
    EXPECT_NE(LogText().find("GetThreadLocalParser: thread has no thread-local data"), std::string::npos);
}

TEST_F(XmlReaderTest, ExplicitParserAndDefaultListenerSlots) {
    // Overrides five of the listener's slots and leaves the others at their defaults, which must
    // cope with being called.
    struct Recorder : ExpatListener {
        std::vector<std::string> events;
        void XmlDeclaration(const char* version, const char* encoding) override {
            events.push_back(std::string("decl ") + version + " " + (encoding ? encoding : "-"));
        }
        void StartElement(const char* name, const char** attrs) override {
            std::string e = std::string("start ") + name;
            // The array holds names and values in turn and ends with a null pointer, hence the
            // step of two.
            for (const char** a = attrs; *a; a += 2) e += std::string(" ") + a[0] + "=" + a[1];
            events.push_back(e);
        }
        void EndElement(const char* name) override { events.push_back(std::string("end ") + name); }
        void StartNamespace(const char* prefix, const char* uri) override {
            events.push_back(std::string("ns ") + (prefix ? prefix : "-") + " " + (uri ? uri : "-"));
        }
        void EndNamespace(const char* prefix) override {
            events.push_back(std::string("endns ") + (prefix ? prefix : "-"));
        }
    } recorder;
    ExpatParser parser;
    ASSERT_TRUE(parser.Parse("  <?xml version='1.0'?><p:a xmlns:p='u' p:k='v' j='w'><b/></p:a>", &recorder));
    // Namespace events enclose the element that declares them. The attribute p:k arrives as URI,
    // local name and prefix joined by byte 1, whereas j, having no namespace, arrives as a bare
    // name. The missing encoding is passed as null and recorded as a dash.
    std::vector<std::string> expected = {
        "decl 1.0 -",     "ns p u", "start a u\x01k\x01p=v j=w", "start b", "end b", "end a", "endns p",
    };
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(parser.GetListener(), nullptr);
}

TEST_F(XmlReaderTest, ParserStateErrors) {
    ExpatParser parser;
    XmlDocReader reader;
    EXPECT_FALSE(parser.ParseChunk("<a/>"));
    EXPECT_FALSE(parser.ParseEnd());
    EXPECT_NE(LogText().find("ParseChunk: No listener object"), std::string::npos);
    ASSERT_TRUE(parser.ParseStart(&reader));
    // Reset ends a parse without ParseEnd and forgets the listener. This matters here because
    // reader, declared last, is destroyed before parser.
    parser.Reset();
    EXPECT_EQ(parser.GetListener(), nullptr);
}

// The result tells whether the tuple had a separator, not whether the URI is non-empty: "\x01n"
// gives true with an empty URI.
struct TupleCase {
    std::string tuple;
    bool result;
    std::string prefix, uri, name;
};

TEST(UnpackNSTuple, SplitsTriplets) {
    const TupleCase cases[] = {
        {"name", false, "", "", "name"},
        {"urn:x\x01name", true, "", "urn:x", "name"},
        {"urn:x\x01name\x01p", true, "p", "urn:x", "name"},
        {"\x01n", true, "", "", "n"},
        {"", false, "", "", ""},
    };
    for (const TupleCase& c : cases) {
        // The old contents show that all three strings are overwritten, also when the function
        // returns false or the tuple lacks a part.
        std::string prefix = "old", uri = "old", name = "old";
        EXPECT_EQ(zr::xml::UnpackNSTuple(c.tuple.c_str(), prefix, uri, name), c.result) << c.tuple;
        EXPECT_EQ(prefix, c.prefix) << c.tuple;
        EXPECT_EQ(uri, c.uri) << c.tuple;
        EXPECT_EQ(name, c.name) << c.tuple;
    }
}

} // namespace
