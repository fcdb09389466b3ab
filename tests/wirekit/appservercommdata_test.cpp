/*
 * Checks how a message record keeps its XML, HTTP character set, SOAP action and raw bytes, each
 * set together with a flag that says whether the record takes ownership of the memory. The small
 * readers turn the pointer-and-length getters into strings, so the tests can compare contents
 * after the source memory has changed. Copying duplicates the parts, assignment replaces them all,
 * and Move hands over only owned ones. The last test adds a service name and an age driven by the
 * fixture's clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basekit/foundation/formats/xstring.h"
#include "tests/support/testenv.h"
#include "wirekit/appserver/appservercommdata.h"

namespace {

std::string XML(const AppServerCommData& data) {
    char* text = nullptr;
    unsigned long size = 0;
    data.GetXML(text, size);
    return text ? std::string(text, size) : "<null>";
}

std::string CharSet(const AppServerCommData& data) {
    char* text = nullptr;
    unsigned long length = 0;
    data.GetHTTPCharSet(text, length);
    return std::string(text, length);
}

std::string SOAPAction(const AppServerCommData& data) {
    char* text = nullptr;
    unsigned long length = 0;
    data.GetSOAPAction(text, length);
    return std::string(text, length);
}

std::string Raw(const CAppServerCommRawData& data) {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    data.GetRaw(bytes, size);
    return bytes ? std::string(reinterpret_cast<char*>(bytes), size) : "<null>";
}

// No terminator is stored, so the caller must pass the exact count on: "data" gives 4 bytes. The
// array comes from new[], and SetRaw with true hands its release to the record.
unsigned char* OwnedBytes(const char* text) {
    size_t n = std::strlen(text);
    unsigned char* bytes = new unsigned char[n];
    std::memcpy(bytes, text, n);
    return bytes;
}

TEST(AppServerCommData, Defaults) {
    AppServerCommData data;
    EXPECT_FALSE(data.HasXML());
    EXPECT_FALSE(data.HasRaw());
    EXPECT_TRUE(data.HasHTTPCharSet());
    EXPECT_EQ(CharSet(data), "utf-8");
    EXPECT_FALSE(data.HasSOAPAction());
    EXPECT_EQ(SOAPAction(data), "");
    EXPECT_EQ(data.GetXMLSize(), 0u);
}

TEST(AppServerCommData, WhatCountsAsPresent) {
    AppServerCommData data;
    data.SetXML("", false);
    EXPECT_FALSE(data.HasXML());
    EXPECT_EQ(XML(data), "<null>");
    data.SetXML("<a/>", false);
    EXPECT_TRUE(data.HasXML());
    EXPECT_EQ(data.GetXMLSize(), 4u);
    data.SetXML("<a/>", 0ul, false);  // a length of 0 is no XML
    EXPECT_FALSE(data.HasXML());
    data.SetXML("<a/>tail", 4ul, false);
    EXPECT_EQ(XML(data), "<a/>");

    char empty[] = "";
    data.SetHTTPCharSet(empty, false);
    EXPECT_EQ(CharSet(data), "utf-8");  // the default stays
    char latin[] = "iso-8859-1";
    data.SetHTTPCharSet(latin, 3ul, false);
    EXPECT_EQ(CharSet(data), "iso");
    // An explicit length of 0 clears the character set, default included, whereas the empty string
    // above left utf-8 in place.
    data.SetHTTPCharSet(latin, 0ul, false);
    EXPECT_FALSE(data.HasHTTPCharSet());

    char action[] = "urn:Login";
    data.SetSOAPAction(action, false);
    EXPECT_TRUE(data.HasSOAPAction());
    EXPECT_EQ(SOAPAction(data), "urn:Login");

    unsigned char byte = 1;
    data.SetRaw(&byte, 0, false);
    EXPECT_FALSE(data.HasRaw());
    data.SetRaw(nullptr, 5, false);
    EXPECT_FALSE(data.HasRaw());
}

TEST(AppServerCommData, CopiesOwnTheirParts) {
    std::string buffer = "<r>answer</r>?";  // a receive buffer the data points into
    char charset[] = "latin1";
    char action[] = "urn:x";
    unsigned char raw[] = {0, 1, 2, 255};
    AppServerCommData data;
    // The 13 bytes end before the '?', so the source has no terminator at that point. The zero
    // found at text[size] below must come from the copy.
    data.SetXML(buffer.data(), 13ul, false);
    data.SetHTTPCharSet(charset, false);
    data.SetSOAPAction(action, false);
    data.SetRaw(raw, sizeof raw, false);

    AppServerCommData copy(data);
    // Overwriting every source after the copy exposes shared memory: a copied pointer would now
    // read X. The fills of 6 and 5 bytes leave the terminators in place.
    buffer.assign(buffer.size(), 'X');
    std::memset(charset, 'X', 6);
    std::memset(action, 'X', 5);
    std::memset(raw, 'X', sizeof raw);
    EXPECT_EQ(XML(copy), "<r>answer</r>");
    EXPECT_EQ(copy.GetXMLSize(), 13u);
    char* text = nullptr;
    unsigned long size = 0;
    copy.GetXML(text, size);
    EXPECT_EQ(text[size], '\0');
    EXPECT_EQ(CharSet(copy), "latin1");
    EXPECT_EQ(SOAPAction(copy), "urn:x");
    EXPECT_EQ(Raw(copy), std::string("\0\1\2\xff", 4));

    // Assignment replaces everything, defaults where the source has nothing.
    AppServerCommData other;
    other.SetXML("<o/>", false);
    copy = other;
    EXPECT_EQ(XML(copy), "<o/>");
    EXPECT_EQ(CharSet(copy), "utf-8");
    EXPECT_FALSE(copy.HasSOAPAction());
    EXPECT_FALSE(copy.HasRaw());

    // Source and target are one object here; an assignment that released its old parts before
    // reading the source would lose <o/>.
    const auto& self = copy;
    copy = self;
    EXPECT_EQ(XML(copy), "<o/>");
}

TEST(AppServerCommData, OnlyOwnedPartsMove) {
    AppServerCommData referenced;
    referenced.SetXML("<ref/>", false);
    referenced.SetRaw(reinterpret_cast<unsigned char*>(const_cast<char*>("bin")), 3, false);
    AppServerCommData target;
    target.SetXML(xStrdup("<mine/>"), true);
    // Both parts of the source are only referenced, so Move skips them: the target keeps its own
    // XML, and the source still has everything.
    target.Move(referenced);
    EXPECT_EQ(XML(target), "<mine/>");
    EXPECT_FALSE(target.HasRaw());
    EXPECT_EQ(XML(referenced), "<ref/>");
    EXPECT_EQ(Raw(referenced), "bin");

    AppServerCommData owned;
    owned.SetXML(xStrdup("<own/>"), true);
    owned.SetHTTPCharSet(xStrdup("ascii"), true);
    owned.SetSOAPAction(xStrdup("urn:a"), true);
    owned.SetRaw(OwnedBytes("data"), 4, true);
    // Each owned part changes hands, replacing <mine/>, and the source falls back to its defaults,
    // so its character set reads utf-8 rather than nothing.
    target.Move(owned);
    EXPECT_EQ(XML(target), "<own/>");
    EXPECT_EQ(CharSet(target), "ascii");
    EXPECT_EQ(SOAPAction(target), "urn:a");
    EXPECT_EQ(Raw(target), "data");
    EXPECT_FALSE(owned.HasXML());
    EXPECT_EQ(CharSet(owned), "utf-8");
    EXPECT_FALSE(owned.HasSOAPAction());
    EXPECT_FALSE(owned.HasRaw());
}

TEST(AppServerCommData, OwnedTextsThatAreNotKeptAreReleased) {
    // Leaks would show under the address sanitizer.
    AppServerCommData data;
    // Passing true gives up the memory even when the text is empty and not kept, so the setter has
    // to release it. Replacing <a/> by <b/> likewise has to free the first text.
    data.SetXML(xStrdup(""), true);
    data.SetHTTPCharSet(xStrdup(""), true);
    data.SetSOAPAction(xStrdup(""), true);
    data.SetXML(xStrdup("<a/>"), true);
    data.SetXML(xStrdup("<b/>"), true);
    EXPECT_EQ(XML(data), "<b/>");
}

class AppServerCommDataQueueTest : public FoundationTest {};

TEST_F(AppServerCommDataQueueTest, ServiceAndAge) {
    AppServerCommDataQueue entry;
    EXPECT_EQ(entry.GetService(), nullptr);
    EXPECT_TRUE(entry.SetService("APPMODLOGIN"));
    EXPECT_STREQ(entry.GetService(), "APPMODLOGIN");
    // An empty name is accepted and clears the service, so the getter returns null again, not an
    // empty string.
    EXPECT_TRUE(entry.SetService(""));
    EXPECT_EQ(entry.GetService(), nullptr);
    EXPECT_TRUE(entry.SetService("APPMODLOGIN"));
    entry.SetXML("<APPMODLOGIN/>", false);

    clock.Advance(1500);
    EXPECT_EQ(entry.Age(), 1500u);

    AppServerCommDataQueue copy(entry);  // its age starts again
    EXPECT_EQ(copy.Age(), 0u);
    EXPECT_STREQ(copy.GetService(), "APPMODLOGIN");
    EXPECT_NE(copy.GetService(), entry.GetService());
    EXPECT_EQ(XML(copy), "<APPMODLOGIN/>");

    // entry is 1500 ms old here and reaches 1500 + 100 + 50 = 1650. assigned is created after the
    // first step, so it counts only the last 50, even after taking entry's content.
    clock.Advance(100);
    AppServerCommDataQueue assigned;
    clock.Advance(50);
    assigned = entry;  // assignment keeps the target's age
    EXPECT_EQ(assigned.Age(), 50u);
    EXPECT_EQ(entry.Age(), 1650u);
    EXPECT_STREQ(assigned.GetService(), "APPMODLOGIN");
}

} // namespace
