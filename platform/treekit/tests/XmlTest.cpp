// The XML node helpers and the parser that reads documents from outside.
#include "fwktest/TempDir.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(XmlHelpers, BuildAndReadElements) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, root);
    xml::xmlNodeSetName(root, "relay-status");
    xml::xmlNodeAddAttr(root, "encoding", "b64");
    xmlNode* child = xml::xmlNodeAddChild(root, "relayName", "relay_s1 & <more>");

    std::string text;
    EXPECT_TRUE(xml::xmlNodeGetContentByName(child, text, "relayName"));
    EXPECT_EQ(text, "relay_s1 & <more>");
    EXPECT_FALSE(xml::xmlNodeGetContentByName(child, text, "priority"));
    EXPECT_FALSE(xml::xmlNodeGetContentByName(nullptr, text, "relayName"));
    EXPECT_TRUE(xml::xmlAttrGetContentByName(root, text, "encoding"));
    EXPECT_EQ(text, "b64");
    EXPECT_FALSE(xml::xmlAttrGetContentByName(root, text, "missing"));
    EXPECT_EQ(xml::xmlNodeGetName(root), "relay-status");
    EXPECT_EQ(xml::xmlNodeAddChild(nullptr, "a", "b"), nullptr);

    const std::string written = xml::xmlDocToString(doc);
    EXPECT_NE(written.find("<relayName>relay_s1 &amp; &lt;more&gt;</relayName>"), std::string::npos);
    xmlFreeDoc(doc);
}

TEST(XmlParseSafe, RefusesMalformedText) {
    EXPECT_EQ(xml::xmlParseSafe(""), nullptr);
    EXPECT_EQ(xml::xmlParseSafe("<a><b></a>"), nullptr);
}

TEST(XmlParseSafe, RefusesDocumentsWithADtd) {
    fwktest::TempDir dir;
    std::ofstream(dir.File("secret")) << "SECRET";
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + dir.File("secret") +
                             "\"><!ENTITY w \"WORD\">]><a>&e;&w;</a>";
    EXPECT_EQ(xml::xmlParseSafe(text), nullptr);
    EXPECT_EQ(xml::xmlParseSafe("<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\"><a/>"), nullptr);

    xmlDoc* plain = xml::xmlParseSafe("<a>text</a>");
    ASSERT_NE(plain, nullptr);
    xmlFreeDoc(plain);
}

} // namespace
