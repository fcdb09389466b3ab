/*
 * Checks the XmlNode tree: attaching and removing nodes, lookups, copying, comparing and writing,
 * along with the escaping used for output. A parent owns its attached nodes and deletes them, so
 * the tests create children with new and delete only those that are free or detached. Calls that
 * would break this ownership are refused and leave the tree as it was. Input that XML cannot hold
 * is repaired while writing, with a log message for each repair. The last test makes sure that
 * very deep trees are handled without deep recursion.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <string>

#include "tests/xml/xmltest.h"
#include "xml/xmlnode.h"

using zr::xml::EscapeType;
using zr::xml::XmlAttr;
using zr::xml::XmlNode;
using zr::xml::XmlNS;

namespace {

// Goes on one character after the start of each match, so overlapping matches count as well: "aa"
// is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using XmlTreeTest = XmlTest;

TEST_F(XmlTreeTest, WritesIndentedTreeWithoutTrailingLineFeed) {
    // A node with children is written without its value, so this text must not show up below.
    XmlNode root("r", "ignored: r has children");
    auto* a = new XmlNode("a", "x");
    auto* c = new XmlNode("c", "");
    a->SetValue("x");
    root.AddNode(a);
    root.AddNode(new XmlNode("b", ""));
    auto* list = new XmlNode("list", "");
    list->AddNode(c);
    root.AddNode(list);
    EXPECT_EQ(root.Write(), "<r>\n <a>x</a>\n <b/>\n <list>\n  <c/>\n </list>\n</r>");
    EXPECT_EQ(root.WriteDoc(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n <a>x</a>\n <b/>\n <list>\n  <c/>\n "
                               "</list>\n</r>");
    std::ostringstream nested;
    // The stream version starts at the given indentation and ends with a line feed, which the
    // string version leaves out.
    a->Write(nested, 2);
    EXPECT_EQ(nested.str(), "  <a>x</a>\n");
}

TEST_F(XmlTreeTest, WritesDeclarationsBeforeAttributesInKeyOrder) {
    XmlNode e("e", "p", "u1", "");
    // Set in the order b, q:a, a but written as a, q:a, b: sorted by local name, then by URI, with
    // the empty URI first. Declarations are sorted by prefix, so the default namespace leads.
    e.SetAttr(XmlAttr("b", "1"));
    e.SetAttr(XmlAttr("a", "q", "u", "2"));
    e.SetAttr(XmlAttr("a", "3"));
    e.SetNS(XmlNS("p", "u1"));
    e.SetNS(XmlNS("", "u0"));
    e.SetNS(XmlNS("q", "u"));
    EXPECT_EQ(e.Write(), "<p:e xmlns=\"u0\" xmlns:p=\"u1\" xmlns:q=\"u\" a=\"3\" q:a=\"2\" b=\"1\"/>");
    e.SetValue("v&");
    // The ampersand then goes into a CDATA section unescaped.
    e.SetCDATA(true);
    EXPECT_EQ(e.Write(),
              "<p:e xmlns=\"u0\" xmlns:p=\"u1\" xmlns:q=\"u\" a=\"3\" q:a=\"2\" b=\"1\"><![CDATA[v&]]></p:e>");
}

// In the table type 0 escapes for text, 1 for attribute values, 2 for names and 3 for CDATA
// sections. The field warnings is the number of repairs that must be logged for the input.
struct EscapeCase {
    int type;
    std::string in;
    std::string out;
    size_t warnings;
};

// Names the case by its mode and the bytes of its input in hex.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    static const char kHex[] = "0123456789abcdef";
    *os << "mode" << c.type << '_';
    // The bytes are taken as unsigned, since a negative char would index before the array: 0xE9
    // gives "e9".
    for (unsigned char b : c.in) *os << kHex[b >> 4] << kHex[b & 15];
}

class XmlEscapeTest : public XmlTreeTest, public ::testing::WithParamInterface<EscapeCase> {};

// A byte that does not form valid UTF-8 is taken as a character of its own and encoded anew, with
// one warning each: E9 becomes C3 A9. The cut-off sequence E2 82 gives C3 A2 and C2 82, so two
// warnings, and a < after it is still escaped. Control characters that XML forbids are dropped,
// also with a warning.
TEST_P(XmlEscapeTest, EscapesForItsPlace) {
    const EscapeCase& c = GetParam();
    std::ostringstream out;
    zr::xml::XmlEscape(out, c.in, static_cast<EscapeType>(c.type));
    EXPECT_EQ(out.str(), c.out);
    std::string log = LogText();
    EXPECT_EQ(CountOf(log, "Utf8Encode: invalid UTF-8 character") + CountOf(log, "XmlEscape: invalid XML name"),
              c.warnings)
        << log;
}

// Text keeps tabs and line feeds, attribute values turn them into references, and CR becomes a
// reference in both, because parsers would change it. References mean nothing inside CDATA, so for
// ]]> or CR the section is closed, the escaped form is written and a new section is opened; that
// is why "]]>]]>" yields empty sections. Names lose each character that is not allowed, while
// letters beyond ASCII stay.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlEscapeTest,
    ::testing::Values(
        EscapeCase{0, "a<b&c>d'e\"f", "a&lt;b&amp;c&gt;d'e\"f", 0},
        EscapeCase{1, "a<b&c>d'e\"f", "a&lt;b&amp;c&gt;d&apos;e&quot;f", 0},
        EscapeCase{1, "x\ty\nz\r", "x&#9;y&#10;z&#13;", 0},
        EscapeCase{0, "x\ty\nz\r\n", "x\ty\nz&#13;\n", 0},
        EscapeCase{0, std::string("a\x01" "b\x1f" "c\0d", 7), "abcd", 3},
        EscapeCase{1, "a\x0b" "b", "ab", 1},
        EscapeCase{3, "a]]>b", "<![CDATA[a]]>]]&gt;<![CDATA[b]]>", 0},
        EscapeCase{3, "]]>]]>", "<![CDATA[]]>]]&gt;<![CDATA[]]>]]&gt;<![CDATA[]]>", 0},
        EscapeCase{3, "<&\t\n", "<![CDATA[<&\t\n]]>", 0},
        EscapeCase{3, "a\rb\x02", "<![CDATA[a]]>&#13;<![CDATA[b]]>", 1},
        EscapeCase{3, "", "<![CDATA[]]>", 0},
        EscapeCase{2, "my name!", "myname", 2},
        EscapeCase{2, "p-1.x:y_z", "p-1.x:y_z", 0},
        EscapeCase{2, "a<b>\t", "ab", 3},
        EscapeCase{0, "A\xE9" "B", "A\xC3\xA9" "B", 1},
        EscapeCase{0, "\xC3\xA9", "\xC3\xA9", 0},
        EscapeCase{2, "n\xC3\xA9", "n\xC3\xA9", 0},
        EscapeCase{0, "\xF0\x9F\x82\xA1", "\xF0\x9F\x82\xA1", 0},
        EscapeCase{0, "\xFC\x80\x80\x80\x80\x80", "\xFC\x80\x80\x80\x80\x80", 0},
        EscapeCase{0, "\xC3" "A", "\xC3\x83" "A", 1},
        EscapeCase{0, "\xE2\x82", "\xC3\xA2\xC2\x82", 2},
        EscapeCase{0, "\xE2\x82<", "\xC3\xA2\xC2\x82&lt;", 2},
        EscapeCase{0, "\x80\xFE\xFF", "\xC2\x80\xC3\xBE\xC3\xBF", 3},
        EscapeCase{1, "\xE9\"", "\xC3\xA9&quot;", 1}));

TEST_F(XmlTreeTest, LogsEachRepairWithPositionAndText) {
    std::ostringstream out;
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape.
    zr::xml::XmlEscape(out, "A\xE9" "B", zr::xml::ESCAPE_TEXT);
    zr::xml::XmlEscape(out, "my name!", zr::xml::ESCAPE_NAME);
    std::string log = LogText();
    EXPECT_NE(log.find("xml.tree - WARN Utf8Encode: invalid UTF-8 character 0xe9 at pos 1 in 'A\xE9" "B'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("XmlEscape: invalid XML name 'my name!', removing char at pos 2"), std::string::npos);
    // Positions count from 0: the blank in "my name!" is at 2 and the exclamation mark at 7.
    EXPECT_NE(log.find("XmlEscape: invalid XML name 'my name!', removing char at pos 7"), std::string::npos);
}

TEST_F(XmlTreeTest, NameRepairIsLoggedOnceForStartAndEndTag) {
    XmlNode e("my name!", "v");
    EXPECT_EQ(e.Write(), "<myname>v</myname>");
    // Two bad characters make two messages. The name is written twice, so repairing it for the end
    // tag again would give four.
    EXPECT_EQ(CountOf(LogText(), "XmlEscape: invalid XML name"), 2u);
}

TEST_F(XmlTreeTest, AttachingRules) {
    XmlNode one("one", ""), two("two", "");
    auto* child = new XmlNode("c", "");
    one.AddNode(child);
    two.AddNode(child);  // attached elsewhere: refused
    EXPECT_EQ(child->GetParent(), &one);
    EXPECT_FALSE(two.HasNodes());
    // A refused insertion returns the end iterator, as there is no new node to point to.
    EXPECT_EQ(two.InsertNode(two.BeginNode(), child), two.EndNode());
    EXPECT_NE(LogText().find("AddNode: added node is already attached to some other one"), std::string::npos);

    // A node cannot become a child of itself or of its own subtree.
    auto* top = new XmlNode("top", "");
    auto* below = new XmlNode("below", "");
    top->AddNode(below);
    // Accepting this would close a ring in which each node owns the other, so that a walk or a
    // deletion would never end.
    below->AddNode(top);
    top->AddNode(top);
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_EQ(below->GetParent(), top);
    EXPECT_FALSE(below->HasNodes());
    // Nothing owns top, so the test deletes it, and below goes with it.
    delete top;

    EXPECT_EQ(two.DetachNode(child), two.EndNode());
    EXPECT_EQ(child->GetParent(), &one);
    EXPECT_NE(LogText().find("DetachNode: detached node isn't attached to this node"), std::string::npos);
    EXPECT_EQ(two.DeleteNode(child), two.EndNode());  // still one's: not deleted
    EXPECT_EQ(one.GetNode("c"), child);
}

TEST_F(XmlTreeTest, InsertDetachDeleteKeepOrder) {
    XmlNode root("r", "");
    auto* a = new XmlNode("a", "");
    auto* c = new XmlNode("c", "");
    root.AddNode(a);
    root.AddNode(c);
    auto* b = new XmlNode("b", "");
    // Inserts before the given position and returns an iterator to the new node.
    auto at = root.InsertNode(root.FindNode(c), b);
    EXPECT_EQ(&*at, b);
    auto* copySource = new XmlNode("d", "text");
    // The copying variants leave the source with the caller, so it can be used twice and has to be
    // deleted here.
    root.InsertNodeCopy(root.BeginNode(), copySource);
    root.AddNodeCopy(copySource);
    EXPECT_EQ(copySource->GetParent(), nullptr);
    delete copySource;
    EXPECT_EQ(root.Write(), "<r>\n <d>text</d>\n <a/>\n <b/>\n <c/>\n <d>text</d>\n</r>");

    // Returns the position after the removed node and hands the node back to the caller, who must
    // delete it.
    auto next = root.DetachNode(b);
    EXPECT_EQ(&*next, c);
    EXPECT_EQ(b->GetParent(), nullptr);
    delete b;
    // This one also frees the node. What follows a is now c, because b is already gone.
    next = root.DeleteNode(a);
    EXPECT_EQ(&*next, c);
    EXPECT_EQ(root.Write(), "<r>\n <d>text</d>\n <c/>\n <d>text</d>\n</r>");
    root.DeleteAllNodes();
    EXPECT_FALSE(root.HasNodes());
    EXPECT_EQ(root.Write(), "<r/>");
}

TEST_F(XmlTreeTest, LookupsByLocalNameKeyAndPrefix) {
    XmlNode root("r", "");
    auto* px = new XmlNode("x", "p", "u", "1");
    root.AddNode(px);
    root.AddNode(new XmlNode("x", "2"));
    // Looks at the local name only, so p:x matches, and of several matches the first in order
    // wins.
    EXPECT_EQ(root.GetNode("x"), px);
    EXPECT_EQ(px->GetNSName(), "p:x");
    EXPECT_EQ(root.GetNode("y"), nullptr);
    EXPECT_EQ(root.FindNode("y"), root.EndNode());

    root.SetAttr(XmlAttr("k", "p", "u", "old"));
    // The key is local name and URI without the prefix, so this replaces p:k, prefix included. The
    // k set next has an empty URI and is a separate attribute.
    root.SetAttr(XmlAttr("k", "q", "u", "new"));
    root.SetAttr(XmlAttr("k", "plain"));
    ASSERT_NE(root.FindAttr("k", "u"), root.EndAttr());
    EXPECT_EQ(root.FindAttr("k", "u")->GetNSName(), "q:k");
    EXPECT_EQ(root.FindAttr("k", "u")->GetValue(), "new");
    EXPECT_EQ(root.FindAttr("k")->GetValue(), "plain");
    EXPECT_EQ(root.FindAttr("k", "other"), root.EndAttr());
    root.DeleteAttr(root.FindAttr("k"));
    EXPECT_EQ(root.FindAttr("k"), root.EndAttr());

    root.SetNS(XmlNS("p", "u1"));
    // A prefix is declared once per node: the second call replaces the URI, and u1 can no longer
    // be found.
    root.SetNS(XmlNS("p", "u2"));
    root.SetNS(XmlNS("a", "u2"));
    EXPECT_EQ(root.FindNSPrefix("p")->GetURI(), "u2");
    EXPECT_EQ(root.FindNSURI("u2")->GetPrefix(), "a");  // first in prefix order
    EXPECT_EQ(root.FindNSURI("u1"), root.EndNS());
    root.DeleteNS(root.FindNSPrefix("a"));
    EXPECT_EQ(root.FindNSURI("u2")->GetPrefix(), "p");

    const XmlNode& constRoot = root;
    std::string names;
    for (auto it = constRoot.BeginNode(); it != constRoot.EndNode(); ++it) names += it->GetNSName() + ",";
    EXPECT_EQ(names, "p:x,x,");
    // A plain iterator converts to a const one, and stepping back from the end reaches the last
    // child.
    XmlNode::ConstNodeIterator last = root.EndNode();
    EXPECT_EQ((--last)->GetValue(), "2");
}

TEST_F(XmlTreeTest, DeepCopyComparesEqualIgnoringCdataAndParent) {
    XmlNode root("r", "p", "u", "");
    root.SetNS(XmlNS("p", "u"));
    root.SetAttr(XmlAttr("k", "v"));
    auto* item = new XmlNode("item", "x");
    root.AddNode(item);
    item->AddNode(new XmlNode("leaf", "y"));

    XmlNode copy(root);
    EXPECT_TRUE(copy == root);
    EXPECT_EQ(copy.Write(), root.Write());
    EXPECT_NE(copy.GetNode("item"), item);
    // Copied children must point to their new parent, not to the original's.
    EXPECT_EQ(copy.GetNode("item")->GetParent(), &copy);

    // The CDATA flag only affects how a value is written, so it does not make trees unequal.
    copy.GetNode("item")->GetNode("leaf")->SetCDATA(true);
    EXPECT_TRUE(copy == root);
    copy.GetNode("item")->GetNode("leaf")->SetValue("z");
    EXPECT_TRUE(copy != root);
    // Starts again from an equal copy, so that each check below sees a single difference.
    copy = root;
    copy.SetAttr(XmlAttr("k", "w"));
    EXPECT_FALSE(copy == root);
    copy = root;
    copy.GetNode("item")->AddNode(new XmlNode("extra", ""));
    EXPECT_FALSE(copy == root);
}

TEST_F(XmlTreeTest, AssignmentFromSelfOrOwnSubtree) {
    XmlNode root("r", "");
    auto* item = new XmlNode("item", "");
    root.AddNode(item);
    item->AddNode(new XmlNode("leaf", "y"));
    XmlNode& same = root;
    root = same;
    EXPECT_EQ(root.Write(), "<r>\n <item>\n  <leaf>y</leaf>\n </item>\n</r>");

    // The child x must disappear when holder is overwritten.
    auto* holder = new XmlNode("holder", "");
    holder->AddNode(new XmlNode("x", ""));
    root.AddNode(holder);
    *holder = *root.GetNode("item");  // the parent pointer stays
    EXPECT_EQ(holder->GetParent(), &root);
    EXPECT_EQ(root.Write(), "<r>\n <item>\n  <leaf>y</leaf>\n </item>\n <item>\n  <leaf>y</leaf>\n </item>\n</r>");

    // The source lies inside the tree being replaced, so its content must be taken over before the
    // old children are deleted. The pointer item is invalid after this line.
    root = *item;  // item is deleted on the way
    EXPECT_EQ(root.Write(), "<item>\n <leaf>y</leaf>\n</item>");
}

// Counts what is written and keeps only the end.
class TailBuffer : public std::streambuf {
public:
    size_t count = 0;
    std::string tail;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        count += static_cast<size_t>(n);
        tail.append(s, static_cast<size_t>(n));
        // The deep tree writes about 400 MB, so the text is cut to its last 64 bytes while count
        // goes on.
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        return n;
    }
    // The buffer has no space of its own, so single characters come through here and are passed on
    // to be counted like the rest.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            char ch = static_cast<char>(c);
            xsputn(&ch, 1);
        }
        return c;
    }
};

// Builds depth + 1 nested nodes in a loop, with the text in the innermost: Chain(1) is
// <d><d>end</d></d>.
std::unique_ptr<XmlNode> Chain(int depth) {
    auto root = std::make_unique<XmlNode>("d", "");
    XmlNode* at = root.get();
    for (int i = 0; i < depth; ++i) {
        auto* next = new XmlNode("d", "");
        at->AddNode(next);
        at = next;
    }
    at->SetValue("end");
    return root;
}

// Runs work on a thread with a stack of 256 KB, which a walk that recursed
// once per level would overflow long before the depths used here.
void OnSmallStack(std::function<void()> work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The stack size is set through pthread attributes, since std::thread offers no way to choose
    // it.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    // The thread gets only the address of work, so this function has to join it before returning.
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(XmlTreeTest, DeepTreesNeedNoDeepStack) {
    constexpr size_t kDepth = 20000;
    bool equal = false, changedEqual = true;
    size_t written = 0;
    std::string tail;
    // Building, copying, comparing, writing and destroying all happen on the small stack; the
    // results are carried out and checked afterwards.
    OnSmallStack([&] {
        auto root = Chain(kDepth);
        XmlNode copy(*root);
        equal = copy == *root;
        // This node has children, so its value would not be written, yet the comparison must
        // notice it.
        copy.GetNode("d")->GetNode("d")->SetValue("changed");
        changedEqual = copy == *root;
        TailBuffer buffer;
        std::ostream out(&buffer);
        root->Write(out, 0);
        written = buffer.count;
        tail = buffer.tail;
        // Deletes the chain while still on the small stack; the copy follows at the end of the
        // lambda.
        root.reset();
    });
    EXPECT_TRUE(equal);
    EXPECT_FALSE(changedEqual);
    // The blanks of the indentation grow with the square of the depth; the
    // outermost end tag has no line feed.
    size_t expected = std::string("<d>end</d>\n").size() + kDepth - 1;
    // Each outer level d adds d blanks before its start tag and d before its end tag, plus 9
    // characters for the tags and line feeds. Over 20000 levels that is 399980000 blanks and
    // 180000 characters, on top of the indented innermost line.
    for (size_t d = 0; d < kDepth; ++d) expected += 2 * d + std::string("<d>\n</d>\n").size();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(tail.substr(tail.size() - 11), "\n </d>\n</d>");
}

} // namespace
