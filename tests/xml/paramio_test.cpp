/*
 * Checks reading and writing an XML tree through delimited paths such as R:list:item:id. The tests
 * build a document with write, WriteAttribute, AddTree or readString, then compare its whole text
 * or single values. Searches start from cursors kept inside the document, so the order of reads
 * matters: a node before the cursor is not found until Restart. Refused calls are checked by their
 * return value, by unchanged text and by the logged message.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/xml/xmltest.h"
#include "xml/paramio.h"

using zr::xml::ParamIO;
using zr::xml::XmlNode;

namespace {

class ParamIOTest : public XmlTest {
protected:
    // The preset "unset" tells an output that was emptied from one that was not touched;
    // BadTextLeavesDocumentEmpty relies on this when it expects "".
    static std::string Text(const ParamIO& doc) {
        std::string out = "unset";
        doc.writeString(out);
        return out;
    }
    static std::string Value(ParamIO& doc, const char* path) {
        std::string out = "<none>";
        doc.read(path, out);
        return out;
    }
};

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST_F(ParamIOTest, WritesRequestDocument) {
    ParamIO doc;
    // Creates the root as well as the leaf. The dot is part of the root's name, since only the
    // colon separates components here.
    EXPECT_TRUE(doc.write("APPMODUser.AllowLogin:ServerType", "7"));
    EXPECT_TRUE(doc.write("APPMODUser.AllowLogin:Name", "a<b"));
    // Reuses the Name element just written, where another write to the same path would add a
    // second one.
    EXPECT_TRUE(doc.WriteAttribute("APPMODUser.AllowLogin:Name", "lang", "de"));
    EXPECT_TRUE(doc.write<int>("APPMODUser.AllowLogin:Count", -3));
    EXPECT_TRUE(doc.write("APPMODUser.AllowLogin:Rate", 0.25));
    EXPECT_EQ(doc.GetRootTag(), "APPMODUser.AllowLogin");
    EXPECT_EQ(Text(doc), kDecl +
                             "<APPMODUser.AllowLogin>\n <ServerType>7</ServerType>\n <Name lang=\"de\">a&lt;b</Name>\n"
                             " <Count>-3</Count>\n <Rate>0.25</Rate>\n</APPMODUser.AllowLogin>");
}

TEST_F(ParamIOTest, CursorsFindSiblingsInDocumentOrder) {
    ParamIO doc;
    doc.write("R:a", "1");
    doc.write("R:b", "2");
    EXPECT_EQ(Value(doc, "R:b"), "2");
    // The search includes the node under the cursor, so the same path can be read twice.
    EXPECT_EQ(Value(doc, "R:b"), "2");
    // The cursor of R stands on b and the search only runs forward, so a, which comes earlier, is
    // out of reach until Restart.
    EXPECT_EQ(Value(doc, "R:a"), "<none>");
    doc.Restart();
    EXPECT_EQ(Value(doc, "R:a"), "1");
    EXPECT_FALSE(doc.NodeExist("R:c"));
    EXPECT_EQ(Value(doc, "R:a"), "1");  // a failed search leaves the cursor
}

TEST_F(ParamIOTest, ComponentsMatchInFull) {
    ParamIO doc;
    doc.write("R:itemCount", "5");
    // A component matches neither as the beginning of a longer name (item) nor as an extension of
    // a shorter one (itemCountX).
    EXPECT_FALSE(doc.NodeExist("R:item"));
    EXPECT_FALSE(doc.NodeExist("R:itemCountX"));
    EXPECT_FALSE(doc.NodeExist("Rx:itemCount"));
    EXPECT_TRUE(doc.NodeExist("R:itemCount"));
}

TEST_F(ParamIOTest, RepeatedWritesMakeSiblings) {
    ParamIO doc;
    doc.write("R:x", "1");
    doc.write("R:x", "2");
    EXPECT_EQ(Text(doc), kDecl + "<R>\n <x>1</x>\n <x>2</x>\n</R>");
    // A write leaves the cursor on the node it added, so the read gives the second x, not the
    // first.
    EXPECT_EQ(Value(doc, "R:x"), "2");
    doc.Restart();
    EXPECT_EQ(Value(doc, "R:x"), "1");
}

TEST_F(ParamIOTest, NextNodeWalksReadList) {
    ParamIO doc;
    doc.readString("<R><x>1</x><y>between</y><x>2</x></R>");
    EXPECT_EQ(Value(doc, "R:x"), "1");
    // Moves on to the next sibling of the same name and so passes over y.
    doc.NextNode("R:x");
    EXPECT_EQ(Value(doc, "R:x"), "2");
    doc.NextNode("R:x");
    // Moving on from the last x leaves no x to find, which is what ends a read loop.
    EXPECT_EQ(Value(doc, "R:x"), "<none>");
    doc.NextNode("R");  // the root has no siblings: nothing happens
    doc.NextNode("R:missing");
    doc.Restart();
    EXPECT_EQ(Value(doc, "R:y"), "between");
}

TEST_F(ParamIOTest, WritesAndWalksListOfRecords) {
    ParamIO doc;
    doc.write("R:list:item:id", "1");
    doc.write("R:list:item:name", "one");
    // Makes the next write open a new item. Without it the second id would land in the first item,
    // because existing inner nodes are reused and only the leaf is added.
    doc.NextNode("R:list:item");
    doc.write("R:list:item:id", "2");
    doc.write("R:list:item:name", "two");
    EXPECT_EQ(Text(doc), kDecl +
                             "<R>\n <list>\n  <item>\n   <id>1</id>\n   <name>one</name>\n  </item>\n"
                             "  <item>\n   <id>2</id>\n   <name>two</name>\n  </item>\n </list>\n</R>");

    ParamIO answer;
    answer.readString(Text(doc));
    std::string seen;
    int id = 0;
    // Inner cursors hold the current item, so id and name come from the same record. Within an
    // item id must be read before name, in document order. After the second item NextNode leaves
    // nothing to find and the read fails, ending the loop.
    while (answer.read("R:list:item:id", id)) {
        seen += std::to_string(id) + "=" + Value(answer, "R:list:item:name") + ";";
        answer.NextNode("R:list:item");
    }
    EXPECT_EQ(seen, "1=one;2=two;");
}

TEST_F(ParamIOTest, RootComponent) {
    ParamIO doc;
    EXPECT_TRUE(doc.write("R", "v"));
    // A document has a single root, so a repeated write replaces its value instead of adding a
    // sibling.
    EXPECT_TRUE(doc.write("R", "w"));
    EXPECT_EQ(Text(doc), kDecl + "<R>w</R>");
    // The root keeps its name: a path that starts with another one is refused, whether S would be
    // an inner node or the leaf itself.
    EXPECT_FALSE(doc.write("S:x", "1"));
    EXPECT_FALSE(doc.write("S", "1"));
    EXPECT_FALSE(doc.WriteAttribute("S:x", "k", "1"));
    EXPECT_EQ(Text(doc), kDecl + "<R>w</R>");
    std::string log = LogText();
    EXPECT_NE(log.find("AddNodeHelper: attempting to change name of root from R to S"), std::string::npos);
    EXPECT_NE(log.find("AddNode: intermediate node 'S' could not be added for 'S:x'"), std::string::npos);
    EXPECT_NE(log.find("AddNode: leaf node could not be added for 'S'"), std::string::npos);
    EXPECT_NE(log.find("AddNodeAttribute: node 'S' could not be added for 'S:x'"), std::string::npos);
}

TEST_F(ParamIOTest, InvalidPathsChangeNothing) {
    ParamIO doc;
    doc.write("R:a", "1");
    const std::string before = Text(doc);
    // Covers an empty path and an empty component at the start, in the middle and at the end; one
    // empty component makes the whole path invalid, and no part of it may be created.
    for (const char* path : {"", ":R", "R::a", "R:", "R:a:", ":"}) {
        std::string out = "kept";
        EXPECT_FALSE(doc.read(path, out)) << path;
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(doc.write(path, "x")) << path;
        EXPECT_FALSE(doc.WriteAttribute(path, "k", "x")) << path;
        EXPECT_EQ(Text(doc), before) << path;
    }
    std::string out;
    EXPECT_FALSE(doc.read(nullptr, out));
    std::string log = LogText();
    EXPECT_NE(log.find("FindNode: invalid path 'R::a'"), std::string::npos);
    EXPECT_NE(log.find("AddNodeAttribute: invalid path 'R:'"), std::string::npos);
}

TEST_F(ParamIOTest, PrefixedRootNeedsAnotherDelimiter) {
    ParamIO doc;
    doc.readString("<q:Root xmlns:q='urn:q'><x>1</x><q:y>2</q:y></q:Root>");
    EXPECT_EQ(doc.GetRootTag(), "q:Root");
    // With the colon as delimiter this path splits into q, Root and x, and q alone does not match
    // the root tag q:Root.
    EXPECT_FALSE(doc.NodeExist("q:Root:x"));
    doc.SetDelimiter("/");
    EXPECT_EQ(Value(doc, "q:Root/x"), "1");
    EXPECT_EQ(Value(doc, "q:Root/q:y"), "2");
    // Components are compared with their prefix, so y does not find q:y.
    EXPECT_FALSE(doc.NodeExist("q:Root/y"));

    // A delimiter may be longer than one character.
    ParamIO multi("::");
    multi.write("R::a::b", "v");
    EXPECT_EQ(Value(multi, "R::a::b"), "v");
    EXPECT_EQ(Text(multi), kDecl + "<R>\n <a>\n  <b>v</b>\n </a>\n</R>");
}

TEST_F(ParamIOTest, TypedAccess) {
    ParamIO doc;
    doc.write("R:n", "42");
    doc.write("R:t", "abc");
    doc.write<long>("R:big", 2147483647L);
    doc.Restart();  // after writing, the cursor of R stands on its last child
    int n = 0;
    EXPECT_TRUE(doc.read("R:n", n));
    EXPECT_EQ(n, 42);
    int t = 5;
    EXPECT_TRUE(doc.read("R:t", t));  // true although the text is not a number
    long big = 0;
    EXPECT_TRUE(doc.read("R:big", big));
    EXPECT_EQ(big, 2147483647L);
    int missing = 7;
    EXPECT_FALSE(doc.read("R:missing", missing));
    EXPECT_EQ(missing, 7);
}

TEST_F(ParamIOTest, Attributes) {
    ParamIO doc;
    // Creates the missing nodes R, x and y on the way; the next call finds the same y and adds to
    // it.
    EXPECT_TRUE(doc.WriteAttribute("R:x:y", "p:k", "1"));
    EXPECT_TRUE(doc.WriteAttribute("R:x:y", "j", "0"));
    std::string out;
    EXPECT_TRUE(doc.ReadAttribute("R:x:y", "p:k", out));
    EXPECT_EQ(out, "1");
    EXPECT_FALSE(doc.ReadAttribute("R:x:y", "k", out));
    EXPECT_FALSE(doc.ReadAttribute("R:x:z", "j", out));
    // Attributes are written in the order of their names, so j precedes p:k although it was set
    // later.
    EXPECT_EQ(Text(doc), kDecl + "<R>\n <x>\n  <y j=\"0\" p:k=\"1\"/>\n </x>\n</R>");
    // Same local name without URI: replaces prefix and value.
    EXPECT_TRUE(doc.WriteAttribute("R:x:y", "k", "2"));
    EXPECT_TRUE(doc.FindNodeAttribute("R:x:y", "k", out));
    EXPECT_EQ(out, "2");
    EXPECT_FALSE(doc.FindNodeAttribute("R:x:y", "p:k", out));
}

TEST_F(ParamIOTest, AddTreeTakesSubtree) {
    ParamIO doc;
    auto* sub = new XmlNode("sub", "");
    sub->AddNode(new XmlNode("v", "1"));
    // The document takes over sub, which is why the test never deletes it.
    EXPECT_TRUE(doc.AddTree("R:box", sub));
    EXPECT_EQ(Value(doc, "R:box:sub:v"), "1");
    EXPECT_EQ(Text(doc), kDecl + "<R>\n <box>\n  <sub>\n   <v>1</v>\n  </sub>\n </box>\n</R>");

    XmlNode owner("o", "");
    auto* attached = new XmlNode("a", "");
    owner.AddNode(attached);
    // A node that already has a parent is refused, as two owners would both delete it.
    EXPECT_FALSE(doc.AddTree("R:box", attached));
    EXPECT_EQ(attached->GetParent(), &owner);
    // A local object: a document that took it over despite the bad path would later delete memory
    // that is not on the heap.
    XmlNode kept("kept", "");
    EXPECT_FALSE(doc.AddTree("", &kept));  // stays the caller's
    EXPECT_NE(LogText().find("AddTree: invalid path ''"), std::string::npos);
}

TEST_F(ParamIOTest, CopiesAreDeepWithFreshCursors) {
    ParamIO doc;
    doc.write("R:a", "1");
    doc.write("R:b", "2");
    ParamIO copy(doc);
    // The cursor of doc stands on b, where a could not be found; the copy finds it because it
    // starts with cursors of its own.
    EXPECT_EQ(Value(copy, "R:a"), "1");
    copy.write("R:c", "3");
    EXPECT_FALSE(doc.NodeExist("R:c"));
    ParamIO assigned(":");
    assigned.write("S", "x");
    assigned = copy;
    EXPECT_EQ(Text(assigned), Text(copy));
    // Assignment resets the cursors too: that of copy stands on c after its last write.
    EXPECT_EQ(Value(assigned, "R:a"), "1");
    const auto& self = assigned;
    // Assigning a document to itself must not clear the tree before copying it.
    assigned = self;
    EXPECT_EQ(Text(assigned), Text(copy));
}

TEST_F(ParamIOTest, BadTextLeavesDocumentEmpty) {
    ParamIO doc;
    doc.write("R:a", "1");
    // The end tag does not match, so parsing fails. The former tree is gone all the same, and a
    // later readString starts anew.
    doc.readString("<R><a>1</R>");
    EXPECT_EQ(doc.GetRootTag(), "");
    EXPECT_FALSE(doc.NodeExist("R:a"));
    EXPECT_EQ(Text(doc), "");
    EXPECT_NE(LogText().find("xml.paramio - ERROR writeString: no tree"), std::string::npos);
    doc.readString(std::string("<R><a>1</a></R>"));
    EXPECT_EQ(Value(doc, "R:a"), "1");
    doc.clear();
    EXPECT_EQ(doc.GetRootTag(), "");
}

} // namespace
