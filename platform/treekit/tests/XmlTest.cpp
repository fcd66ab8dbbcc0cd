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

// Indentation is no content: an indented document reads as its compact form, while
// blank text that is an element's whole content stays.
TEST(XmlParseSafe, ReadsIndentedDocumentsAsCompactOnes) {
    xmlDoc* doc = xml::xmlParseSafe("<a>\n  <b x=\"1\"> </b>\n  <c>\n    <d>t</d>\n  </c>\n</a>\n");
    ASSERT_NE(doc, nullptr);
    xmlNode* root = xmlDocGetRootElement(doc);
    std::string text;
    xmlNode* b = root->children;
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(xml::xmlNodeGetContentByName(b, text, "b"));
    EXPECT_EQ(text, " ");
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(xml::xmlNodeGetName(b->next), "c");
    EXPECT_EQ(b->next->next, nullptr);
    EXPECT_EQ(xml::xmlNodeGetName(b->next->children), "d");
    EXPECT_EQ(b->next->children->next, nullptr);
    xmlFreeDoc(doc);
}

struct Bounded {
    const char* name;
    std::string text;
    bool within;
};

class XmlBounds : public testing::TestWithParam<Bounded> {};

TEST_P(XmlBounds, AreCheckedBeforeTheParse) {
    const Bounded& c = GetParam();
    EXPECT_EQ(xml::xmlWithinBounds(c.text), c.within);
    xmlDoc* doc = xml::xmlParseSafe(c.text);
    EXPECT_EQ(doc != nullptr, c.within);
    xmlFreeDoc(doc);
}

std::string Attributes(std::size_t count) {
    std::string text = "<a";
    for (std::size_t i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"=\"";
    }
    return text + "/>";
}

std::string Elements(std::size_t count) {
    std::string text = "<a>";
    for (std::size_t i = 1; i + 1 < count; ++i) {
        text += "<b/>";
    }
    return text + "</a>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlBounds,
    testing::Values(Bounded{"AttributesOfOneElementAtTheBound",
                            Attributes(xml::kMaxAttributesPerElement), true},
                    Bounded{"OneAttributeMore", Attributes(xml::kMaxAttributesPerElement + 1), false},
                    Bounded{"EqualSignsInTextAreNoAttributes", "<a>" + std::string(40000, '=') + "</a>",
                            true},
                    Bounded{"ElementsAtTheBound", Elements(xml::kMaxNodes), true},
                    Bounded{"OneElementMore", Elements(xml::kMaxNodes + 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
