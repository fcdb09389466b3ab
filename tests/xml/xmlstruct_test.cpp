/*
 * Checks that XML read into a tree of declared tag objects yields the right values, failures and
 * log messages, and that such tags write themselves back as expected. A number leaf and an integer
 * attribute serve as the smallest real tags; each is tied to its parent when built. ParseBoth
 * sends one document through the tree reader and the text parser on the same objects, with a reset
 * before each run. The last tests drive the value parsers alone, without tags.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "tests/xml/xmltest.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"
#include "xml/xmlstruct.h"
#include "xml/xmltypetraits.h"

namespace {

using namespace zr::xml;

// A leaf holding a number; counts how often it was filled.
class NumberTag : public XmlTagBase {
public:
    // The tag registers itself, so the parent must be built first, and the order of construction
    // becomes the order a sequence expects. The name is kept as a pointer: the string has to
    // outlive the tag.
    NumberTag(XmlContainer& parent, const char* name, int flags = 0)
        : XmlTagBase(flags), m_name(name) {
        parent.AddTag(this);
    }
    bool MatchName(const char* name) const override { return std::strcmp(name, m_name) == 0; }
    // Leaves value as it was, so after a reset value means something only once HasValue is true
    // again.
    void Reset() override {
        XmlTagBase::Reset();
        m_hasValue = false;
        count = 0;
    }
    bool HasValue() const override { return m_hasValue; }
    using XmlTagBase::Write;
    void Write(std::ostream& out, int indent) const override {
        WriteStartElement(out, m_name, indent);
        out << value;
        WriteEndElement(out, m_name, 0, true);
    }
    // A leaf has no child tags to offer, so each element inside it is answered with an error.
    HandleEvent HandleElement(const char*, XmlTagBase**) override { return HANDLE_ERROR; }
    // Starts the text afresh for each occurrence. In a repeated tag the last number stays in value
    // while count tells how many came: 2 and then 3.5 leave value 3.5 and count 2.
    bool StartElement(const char*) override {
        m_parser.Start();
        return true;
    }
    // The text may come in several pieces, so it is turned into a number only here. On failure
    // neither the flag nor count changes.
    bool EndElement() override {
        if (!m_parser.ToValue(value)) return false;
        m_hasValue = true;
        ++count;
        return true;
    }
    bool CharacterData(const char* data, int length) override {
        return m_parser.AppendData(data, length);
    }

    double value = 0;
    int count = 0;

private:
    const char* m_name;
    bool m_hasValue = false;
    XmlTagStaticAsciiParser<double, 60, 1> m_parser;
};

class IntAttr : public XmlTagAttrBase {
public:
    IntAttr(XmlTagBase& tag, const char* name, Type type) : XmlTagAttrBase(tag, name, type) {}
    // Takes the text only if strtol used all of it: "5" passes, "x" and "" have no digits, and
    // "5x" leaves a rest. SetHasValue comes last, so a refused text does not mark the attribute as
    // present.
    bool ParseValue(const char* text) override {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end == text || *end != '\0') return false;
        value = v;
        SetHasValue();
        return true;
    }
    void WriteAttr(std::ostream& out) const override {
        out << ' ' << GetName() << "=\"" << value << '"';
    }
    long value = 0;
};

class XmlStructTest : public XmlTest {
protected:
    // Both ways in: the text, and the tree read from it.
    static bool ParseBoth(XmlTagBase& root, const char* text, bool& fromTree) {
        // The tree's result goes to fromTree, the text's is returned. The reset in between keeps
        // the tree pass out of the counts, and the objects end up holding what the text pass read.
        std::unique_ptr<XmlNode> tree(ReadXmlDoc(text));
        root.Reset();
        fromTree = tree != nullptr && ParseStruct(root, tree.get());
        root.Reset();
        return ParseStruct(root, text);
    }
};

// r: a required, b optional, c repeatable.
struct SequenceDecl {
    // Has to stay the first member: members are built in the order written here, and a, b and c
    // register with r from their constructors.
    XmlSequence r{"r", 0};
    NumberTag a{r, "a"};
    NumberTag b{r, "b", XmlTagBase::TAG_OPTIONAL};
    NumberTag c{r, "c", XmlTagBase::TAG_REPEATABLE};
};

// A sequence wants a, then at most one b, then any number of c, none included. A b without a, a b
// after c and a second a are refused as they open; the missing a of an empty r shows only at the
// end of r.
TEST_F(XmlStructTest, SequenceChecksOrderAndPresence) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {"<r><a>1</a><c>2</c><c>3</c></r>", true, nullptr},
        {"<r><a>1</a><b>2</b></r>", true, nullptr},
        {"<r><a>1</a></r>", true, nullptr},
        {"<r><a>1</a><b>2</b><c>3</c></r>", true, nullptr},
        {"<r><b>1</b></r>", false, "HandleElement(): unexpected tag: b"},
        {"<r><a>1</a><c>1</c><b>1</b></r>", false, "HandleElement(): unexpected tag: b"},
        {"<r><a>1</a><a>1</a></r>", false, "HandleElement(): unexpected tag: a"},
        {"<r/>", false, "EndElement(): missing one or more tags"},
        {"<r><a>x</a></r>", false, "EndNSElement(): m_currentTag->EndElement failed"},
        {"<q/>", false, "root tag not found (got q instead)"},
    };
    for (const Case& c : cases) {
        // New objects for each case, so that a failed parse cannot influence the next one.
        SequenceDecl d;
        bool fromTree = false;
        EXPECT_EQ(ParseBoth(d.r, c.text, fromTree), c.ok) << c.text;
        EXPECT_EQ(fromTree, c.ok) << c.text;
        EXPECT_EQ(d.r.HasValue(), c.ok) << c.text;
        if (c.message) {
            EXPECT_NE(LogText().find(c.message), std::string::npos) << c.message;
        }
    }

    SequenceDecl d;
    ASSERT_TRUE(ParseStruct(d.r, "<r><a>1</a><c>2</c><c>3.5</c></r>"));
    EXPECT_EQ(d.a.value, 1);
    EXPECT_EQ(d.c.count, 2);
    EXPECT_EQ(d.c.value, 3.5);
    EXPECT_FALSE(d.b.HasValue());
}

// A set does not fail over missing tags, even those declared with flags 0. In the second case the
// skipped x holds an a that is no number and another b: had they reached the tags, the parse would
// fail or b would be filled twice.
TEST_F(XmlStructTest, SetTakesAnyOrderAndSkipsUnknownSubtrees) {
    struct Case {
        const char* text;
        double a, b;
    } cases[] = {
        {"<s><b>2</b><a>1</a></s>", 1, 2},
        {"<s><a>1</a><x><a>bad</a><y><b>9</b></y></x><b>2</b></s>", 1, 2},
        {"<s>text<b>2</b></s>", 0, 2},
        {"<s/>", 0, 0},
    };
    for (const Case& c : cases) {
        XmlSet s("s", 0);
        NumberTag a(s, "a"), b(s, "b");
        bool fromTree = false;
        EXPECT_TRUE(ParseBoth(s, c.text, fromTree)) << c.text;
        EXPECT_TRUE(fromTree) << c.text;
        EXPECT_TRUE(s.HasValue());
        EXPECT_EQ(a.value, c.a) << c.text;
        EXPECT_EQ(b.value, c.b) << c.text;
        // One fill for each expected non-zero value: 1 and 2 give 1 + 1 = 2, 0 and 2 give 1.
        EXPECT_EQ(a.count + b.count, (c.a != 0) + (c.b != 0)) << c.text;
    }
}

// An undeclared attribute such as other is ignored and a missing optional one accepted, while a
// missing or unreadable id fails the parse.
TEST_F(XmlStructTest, Attributes) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {"<r id='5' other='x' n='2'><a>1</a></r>", true, nullptr},
        {"<r id='5'><a>1</a></r>", true, nullptr},
        {"<r n='2'><a>1</a></r>", false, "ParseAttrs: missing required attribute 'id'"},
        {"<r id='x'><a>1</a></r>", false, "ParseAttrs: invalid value for attribute 'id': 'x'"},
    };
    for (const Case& c : cases) {
        XmlSequence r("r", 0);
        IntAttr id(r, "id", XmlTagAttrBase::ATTR_REQUIRED);
        IntAttr n(r, "n", XmlTagAttrBase::ATTR_OPTIONAL);
        NumberTag a(r, "a");
        EXPECT_EQ(ParseStruct(r, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id.value, 5);
        } else {
            EXPECT_NE(LogText().find("failed to parse attributes of tag r"), std::string::npos);
        }
        if (c.message) {
            EXPECT_NE(LogText().find(c.message), std::string::npos) << c.message;
        }

        // A tree offers no attributes: the required one is always missing.
        std::unique_ptr<XmlNode> tree(ReadXmlDoc(c.text));
        ASSERT_TRUE(tree);
        // Drops the id that the text pass may have read, so that the checks below see just the
        // tree pass.
        r.Reset();
        EXPECT_FALSE(ParseStruct(r, tree.get()));
        EXPECT_FALSE(id.HasValue());
        EXPECT_NE(LogText().find("ParseStruct: faked attribute parse failed"), std::string::npos);
    }
}

TEST_F(XmlStructTest, BrokenDocumentFailsAndTheParserIsReusable) {
    SequenceDecl d;
    EXPECT_FALSE(ParseStruct(d.r, "<r><a>1</a>"));
    // The casts here and at the end choose between the text and the tree overload.
    EXPECT_FALSE(ParseStruct(d.r, static_cast<const char*>(nullptr)));
    const char text[] = "<r><a>7</a></r>trailing";
    // The first 15 characters end with the closing tag of r (3 + 3 + 1 + 4 + 4), so the text
    // behind it is not parsed.
    EXPECT_TRUE(ParseStruct(d.r, text, 15));
    EXPECT_EQ(d.a.value, 7);

    ExpatParser own;
    d.r.Reset();
    EXPECT_TRUE(ParseStruct(d.r, "<r><a>8</a></r>", &own));
    EXPECT_EQ(d.a.value, 8);
    EXPECT_FALSE(ParseStruct(d.r, static_cast<const XmlNode*>(nullptr)));
}

// b and opt got no value and are left out, while empty was present and is written as an empty
// element. Attributes come out in the reverse of their declaration order.
TEST_F(XmlStructTest, WritesOnlyWhatHasValues) {
    XmlSequence r("r", 0);
    IntAttr first(r, "first", XmlTagAttrBase::ATTR_OPTIONAL);
    IntAttr second(r, "second", XmlTagAttrBase::ATTR_OPTIONAL);
    XmlSet s(r, "s", 0);
    NumberTag a(s, "a"), b(s, "b");
    XmlSequence opt(r, "opt", XmlTagBase::TAG_OPTIONAL);
    NumberTag inner(opt, "inner");
    XmlSequence empty(r, "empty", 0);

    ASSERT_TRUE(ParseStruct(r, "<r first='1' second='2'><s><a>1.5</a></s><empty/></r>"));
    const char expected[] =
        "<r second=\"2\" first=\"1\">\n"
        " <s>\n"
        "  <a>1.5</a>\n"
        " </s>\n"
        " <empty/>\n"
        "</r>\n";
    EXPECT_EQ(r.Write(), expected);
    EXPECT_EQ(r.WriteDoc(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + expected);

    // Copies keep name, flags and value, not children.
    XmlSequence copy(r);
    EXPECT_EQ(copy.Write(), "<r/>\n");
    XmlSequence other("other", XmlTagBase::TAG_OPTIONAL);
    EXPECT_EQ(other.Write(), "");
    // Assignment takes over that r has a value, so other is now written, but under its own name.
    other = r;
    EXPECT_EQ(other.Write(), "<other/>\n");
}

// Leading blanks and line breaks are accepted, a trailing blank is not, and 60 characters are the
// most that fit. After a failure value still holds its 0.
TEST_F(XmlStructTest, DoubleParser) {
    using Parser = XmlTagStaticAsciiParser<double, 60, 1>;
    struct Case {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},   {"  -2", true, -2}, {"\n3e2", true, 300}, {"1x", false, 0},
        {"", false, 0},       {"1 ", false, 0},   {"abc", false, 0},    {std::string(60, '1'), true, 1.1111111111111111e59},
        {std::string(61, '1'), false, 0},
    };
    for (const Case& c : cases) {
        Parser p;
        p.Start();
        double value = 0;
        bool appended = p.AppendData(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(appended && p.ToValue(value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST_F(XmlStructTest, MoneyParser) {
    xmoney value;
    // The extra parentheses keep the macro from splitting its argument at the commas of the
    // template list.
    EXPECT_TRUE((XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(value, "12.50")));
    EXPECT_TRUE(value == xmoney("12.5"));
    EXPECT_FALSE((XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(value, "12,50x")));
    EXPECT_TRUE(value == xmoney("12.5"));
}

// The text given to q before its child r is gone from the result, while the pieces inside r are
// joined to yz.
TEST_F(XmlStructTest, SubtreeParserAndTraits) {
    XmlTypeParser<XmlNode*> parser;
    ASSERT_TRUE(parser.Start("v"));
    ASSERT_TRUE(parser.StartSubElement("p"));
    parser.AppendData("x", 1);
    parser.EndSubElement();
    ASSERT_TRUE(parser.StartSubElement("q"));
    parser.AppendData("lost", 4);
    ASSERT_TRUE(parser.StartSubElement("r"));
    parser.AppendData("y", 1);
    parser.AppendData("z", 1);
    parser.EndSubElement();
    parser.EndSubElement();
    XmlNode* node = nullptr;
    ASSERT_TRUE(parser.ToValue(node));
    // ToValue hands the tree to the caller. It gets its owner here, as node is overwritten further
    // down.
    std::unique_ptr<XmlNode> owned(node);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Write(), "<v>\n <p>x</p>\n <q>\n  <r>yz</r>\n </q>\n</v>");

    EXPECT_TRUE(XmlTypeTraits<XmlNode*>::EmptyValue(nullptr));
    XmlNode leaf("leaf", "text");
    // Empty means without children: a leaf counts as empty even when it holds text.
    EXPECT_TRUE(XmlTypeTraits<XmlNode*>::EmptyValue(&leaf));
    EXPECT_FALSE(XmlTypeTraits<XmlNode*>::EmptyValue(node));

    std::ostringstream out;
    XmlTypeTraits<XmlNode*>::OutputValue(out, nullptr, ESCAPE_TEXT);
    EXPECT_EQ(out.str(), "");
    XmlTypeTraits<XmlNode*>::OutputValue(out, node, ESCAPE_TEXT);
    EXPECT_EQ(out.str(), "\n     <p>x</p>\n     <q>\n      <r>yz</r>\n     </q>\n");

    // A new start drops what was built and not handed out.
    ASSERT_TRUE(parser.Start("a"));
    ASSERT_TRUE(parser.Start("b"));
    ASSERT_TRUE(parser.ToValue(node));
    std::unique_ptr<XmlNode> second(node);
    EXPECT_EQ(node->GetName(), "b");
}

} // namespace
